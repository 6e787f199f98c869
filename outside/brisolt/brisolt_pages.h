// The stand-in converter's work, portable: it keeps the parameters the program sets and, on
// process and write, writes what the document kind asks with the program's own writers,
// reading the page through the engine readers it was handed: RTF (kinds 23 and 24, appended
// when parameter 10 says so), HTML (kind 22: a page file in the HTML folder gathered later by
// brisolt_html_flush, or a document of its own), the page-description XML (kind 27): one
// well-formed document across per-page loads, its PAGE elements made as SAX events, and PDF
// (kinds 25 and 26) through the PDF writer: the first page a full save, each later page
// appended to the file by an incremental update.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Folian/TQPDF/sax_events.h"
#include "outside/brisolt/brisolt.h"
#include "outside/brisolt/brisolt_arabic.h"
#include "platform/pdf/pdf_writer.h"

struct BrisoltXmlPage {
  int32_t langid = 0, width = 0, height = 0, resolution = 0;
  std::string imagefile;
};

// The PAGE element of a result block as events: its typefaces, then per zone a TEXT with its
// box, one P, and per printed line an L of words W (typeface, point size, bold, italic) whose
// characters are C elements holding one S each; boxes relative to the enclosing one.
void brisolt_page_events(const uint16_t* block, uint32_t block_words, const BrisoltXmlPage& page, SaxEvents& out);

// Puts a PAGE element's text into the document at `path`: a new document when append is 0 or
// the file holds none, else before its closing tag; pagecount becomes the larger of
// page_count and the pages present (never 0). 0, or -1 when the file cannot be written.
int32_t brisolt_xml_add_page(const std::string& path, const std::string& page_xml, int32_t page_count, bool append);

// The page of a result block as a PDF page added to `doc`: width x rows pixels at `resolution`
// dpi; each word at its box in a Times face (bold and italic as recognised), its size from the
// line's height and stretched to the box's width. Kind 25 shows the words; kind 26 draws the
// bilevel page image `bits` (rows top first, 1 black, bit 7 leftmost, rows at a stride of whole
// 32-bit words) as Group 4 under the words, which it makes invisible. false on a bad page.
bool brisolt_pdf_page(const uint16_t* block, uint32_t block_words, int32_t kind, int32_t width, int32_t rows,
                      int32_t resolution, const uint8_t* bits, PdfDocument* doc);

// Writes the pages of `doc` to `path`: a new file unless `append` is set and `path` holds a PDF,
// which then gets them by an incremental update. 0, or -1 when the file cannot be read or written.
int32_t brisolt_pdf_write(const std::string& path, const PdfDocument& doc, bool append);

// A picture as an HTML paragraph holding an img element with the picture inline (base64).
std::string brisolt_base64(const uint8_t* data, uint32_t size);
std::string brisolt_html_img(const std::string& format, const uint8_t* data, uint32_t size, int32_t width,
                             int32_t height);

// Gathers the page files of an HTML export (folder\pageN.htm, N from 0) into one document; a
// page without its file (no text was handed for it) stays empty. -1 when no page file is there.
int32_t brisolt_html_flush(const char* destination, const char* folder, int32_t page_count);

class BrisoltJob {
 public:
  void set(int32_t id, BrisoltValue value) { params_[id] = value; }
  BrisoltValue get(int32_t id) const {
    auto it = params_.find(id);
    return it == params_.end() ? 0 : it->second;
  }
  // Process reads the page (on the Arabic route one zone); write puts it into the output.
  // Negative on failure; on the Arabic route write answers the characters written.
  int32_t process();
  int32_t write();
  // What the last call did besides (the pictures asked of the program), for the log.
  std::string take_note() { return std::move(note_); }

 private:
  std::string text(int32_t id) const {
    const char* s = reinterpret_cast<const char*>(get(id));
    return s ? s : "";
  }
  std::map<int32_t, BrisoltValue> params_;
  std::u16string page_text_;
  std::string page_pictures_;  // the HTML page's pictures, as img elements
  std::string page_xml_;
  PdfDocument pdf_;
  std::vector<BrisoltArabicZone> arabic_;
  std::string note_;
  bool processed_ = false;
  int32_t process_arabic();
  int32_t write_arabic();
};
