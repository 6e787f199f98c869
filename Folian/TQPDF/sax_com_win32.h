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
