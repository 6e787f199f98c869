// The PDF formatter object TQPDFFormatter (ITQPDFFormatter) and the two handler classes the
// server's object map serves. GeneratePDFFile parses one page-description XML file with the
// platform's SAX2 reader into the content handler, which builds the PDF through the page
// builder; progress goes to the caller's sink, whose S_FALSE stops the run. A failed or
// stopped run makes a clean-up pass over the XML that deletes the job's page images. An XML
// the reader rejects is left as it is: the error is logged with its line and column and the
// reader's failure returned.
#pragma once
#include <windows.h>
#include <objbase.h>

#include <string>

#include "Folian/TQPDF/formatter_flags.h"
#include "Folian/TQPDF/formatter_log.h"

// The formatter process's flags and log, opened by the program before COM and shared by every
// object it serves.
struct FormatterProcess {
  CFormatterFlags flags;
  CFormatterLog log{flags};
  std::string version_text = "version error";
};
FormatterProcess& formatter_process();

// "TQ PDF Formatter version a.b.c.d" from the module's version resource; "version error" when
// the resource cannot be read.
std::string CFileVersionText(HMODULE module = nullptr);

// The creators of the object map's classes (class objects of quirepress).
HRESULT create_tqpdf_formatter(REFIID iid, void** out);
HRESULT create_content_handler(REFIID iid, void** out);
HRESULT create_error_handler(REFIID iid, void** out);

// The HRESULT of a page builder code (TQPDFERR): 0x80040000 | code.
constexpr HRESULT tqpdf_hresult(int code) { return HRESULT(0x80040000u | unsigned(code)); }
// True for a failure that carries a TQPDFERR code (low word 512 to 768).
constexpr bool is_tqpdf_error(HRESULT hr) {
  return FAILED(hr) && (unsigned(hr) & 0xFFFFu) >= 512 && (unsigned(hr) & 0xFFFFu) <= 768;
}
