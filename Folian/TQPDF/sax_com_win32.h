// The platform's SAX2 reader (MSXML) driving SaxEvents: COM adapters of the content and error
// handler interfaces over the portable handlers, and one call that parses a file.
#pragma once
#include <windows.h>

#include <string>

#include "Folian/TQPDF/sax_events.h"
#include "Folian/TQPDF/xml_reader.h"

// Parses the XML file at `path` (a path or URL), handing every event to `events` and every
// error to `errors` (null: none kept). The reader's result: S_OK, the first handler's failure,
// or the parse error that stopped it.
HRESULT sax_parse_file(const std::wstring& path, SaxEvents& events, XmlErrorHandler* errors);

struct ISAXXMLReader;
// The platform's SAX2 reader (in process).
HRESULT sax_create_reader(ISAXXMLReader** reader);
// One parse with a reader the caller keeps: the handlers are installed for the parse and taken
// out afterwards. When installing one fails, its step (1 content, 2 error handler) goes to
// *failed_step and the installation's failure is the answer.
HRESULT sax_parse_with(ISAXXMLReader* reader, const std::wstring& path, SaxEvents& events, XmlErrorHandler* errors,
                       int* failed_step = nullptr);
