// The stand-in converter's writers. RTF goes through the program's RTF adapter, HTML through
// the Unicode text of the page in memory (one paragraph per line, escaped), the XML through
// brisolt_page_events and SaxXmlText, PDF through the PDF writer with the formatter's face table
// and code-page conversion; the engine readers of parameters 20 and 21 answer the
// elements' texts and boxes.
#include "outside/brisolt/brisolt_pages.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

#include "app/output/converter_io.h"
#include "app/output/export_tables.h"
#include "app/output/output_host.h"
#include "app/output/stream_walk.h"
#include "app/output/writer_adapters.h"
#include "Folian/TQPDF/pdf_builder.h"
#include "platform/imaging/imaging.h"
#include "platform/imaging/imaging_save.h"

namespace {

// A file that cannot be opened reads as an empty string, so callers that append treat a missing
// document like an empty one and start anew.
std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}
// Replaces the whole file. The close comes first in the result so that it runs even after a short
// write, and its answer counts because buffered bytes may fail only then.
bool write_file(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}
bool is_folder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && (st.st_mode & S_IFDIR);
}
// The body goes in as it stands, so text in it must be escaped beforehand.
std::string html_document(const std::string& body) {
  return "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>Recognised text</title>\n</head>\n<body>\n" +
         body + "</body>\n</html>\n";
}
std::u16string u(const std::string& s) { return sax_utf16(s); }
std::u16string num(int64_t v) { return u(std::to_string(v)); }

// Corners are inclusive, so a width is x1 - x0 + 1. The start values are inverted so that the
// first box added replaces them all.
struct Box {
  int32_t x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  void add(const Box& b) {
    x0 = std::min(x0, b.x0), y0 = std::min(y0, b.y0), x1 = std::max(x1, b.x1), y1 = std::max(y1, b.y1);
  }
  bool empty() const { return x1 < x0; }
};
struct Char {
  std::u16string text;
  Box box;
};
struct Word {
  std::vector<Char> chars;
  Box box;
  bool bold = false, italic = false;
};
struct Line {
  std::vector<Word> words;
  Box box;
};
struct Zone {
  std::vector<Line> lines;
  Box box;
};

// The page's zones, lines, words and characters from the stream.
std::vector<Zone> page_structure(const uint16_t* block, uint32_t block_words) {
  std::vector<Zone> zones;
  const uint16_t* words = nullptr;
  int32_t n = 0;
  // A block without a readable stream gives no zones, and the writers then produce a page without
  // text.
  if (!stream_words(block, block_words, &words, &n)) return zones;
  StreamWalker walk(words, n);
  StreamItem it;
  bool bold = false, bold2 = false, italic = false;  // the two bold attributes toggle apart
  // Makes a zone on demand, so characters that come before any zone start still have a place.
  auto zone = [&]() -> Zone& {
    if (zones.empty()) zones.emplace_back();
    return zones.back();
  };
  // Asking for the line creates one in a zone that has none, so code that only wants to look must
  // test the zone's lines first.
  auto line = [&]() -> Line& {
    if (zone().lines.empty()) zone().lines.emplace_back();
    return zone().lines.back();
  };
  bool word_open = false;
  while (walk.next(&it)) {
    switch (it.kind) {
      case StreamKind::Element: {
        // Both buffers start as zeros, and at most 15 units are taken, up to the first zero.
        UCOD text[16] = {};
        uint16_t c[4] = {};
        exp_read_char(0, it.value, text);
        exp_read_coords(0, it.value, c);
        Char ch;
        for (int k = 0; k < 15 && text[k]; ++k) ch.text += char16_t(text[k]);
        // An element without text is dropped before a word is opened for it, so a word always
        // holds at least one character.
        if (ch.text.empty()) break;
        // The far corner is raised to at least the near one: 50, 20, 0, 0 becomes the one-pixel
        // box 50, 20, 50, 20. Widths therefore never come out below 1.
        ch.box = Box{c[0], c[1], std::max<int32_t>(c[2], c[0]), std::max<int32_t>(c[3], c[1])};
        // A word takes its style from the state at its first character. An attribute toggled
        // inside the word neither splits it nor changes it; it shows from the next word on.
        if (!word_open) {
          line().words.emplace_back();
          line().words.back().bold = bold || bold2;
          line().words.back().italic = italic;
          word_open = true;
        }
        line().words.back().chars.push_back(ch);
        break;
      }
      // Each attribute item flips its flag, and nothing resets the flags at a line or zone end, so
      // a style runs on until its next item.
      case StreamKind::Bold: bold = !bold; break;
      case StreamKind::Bold2: bold2 = !bold2; break;
      case StreamKind::Italic: italic = !italic; break;
      case StreamKind::LineEnd:
        // A new line is opened only after one that has words, so repeated line ends add no blank
        // lines. The zone's lines are tested first because line() would create one.
        if (!zone().lines.empty() && !line().words.empty()) zone().lines.emplace_back();
        word_open = false;
        break;
      case StreamKind::ZoneStart:
        // A zone that has no lines yet is used again, so zone starts in a row do not pile up empty
        // zones.
        if (zones.empty() || !zone().lines.empty()) zones.emplace_back();
        word_open = false;
        break;
      // Separators only end the word and no space is stored; each writer makes the gap between
      // words in its own way.
      case StreamKind::Space: case StreamKind::Gap: case StreamKind::Spaces: word_open = false; break;
      default: break;
    }
  }
  // Drop empty lines and zones; measure the boxes.
  std::vector<Zone> out;
  for (Zone& z : zones) {
    Zone kept;
    for (Line& l : z.lines) {
      if (l.words.empty()) continue;
      // Boxes grow from the inside out: characters into the word, words into the line, the line
      // into the zone. Each must be complete before it is added to the next, and the line is
      // copied only after it is measured.
      for (Word& w : l.words) {
        for (const Char& c : w.chars) w.box.add(c.box);
        l.box.add(w.box);
      }
      kept.box.add(l.box);
      kept.lines.push_back(l);
    }
    if (!kept.lines.empty()) out.push_back(kept);
  }
  return out;
}

SaxAttributes box_attributes(const Box& b, int32_t ox, int32_t oy) {
  // The origin ox, oy is the corner of the enclosing box. A box 100, 50, 149, 79 against origin
  // 90, 40 gives x 10, y 10, w 50, h 30.
  return {{u"x", num(b.x0 - ox)}, {u"y", num(b.y0 - oy)}, {u"w", num(b.x1 - b.x0 + 1)}, {u"h", num(b.y1 - b.y0 + 1)}};
}
// Point size from the line's height: capitals and descenders span about 1.2 em.
int32_t line_points(const Line& l, int32_t res) {
  return std::max<int32_t>(1, ((l.box.y1 - l.box.y0 + 1) * 72 * 10 / 12 + res / 2) / res);
}
void box_element(SaxEvents& out, const Box& b, int32_t ox, int32_t oy) {
  out.startElement(u"R", box_attributes(b, ox, oy));
  out.endElement(u"R");
}


// The picture zones of the page (zone type 1 with an outline of horizontal edges) through the
// program's picture callback, each an img element holding its PNG or JPEG.
std::string html_pictures(const uint16_t* block, uint32_t block_words, BrisoltZonePicture picture) {
  const uint16_t* words = nullptr;
  int32_t n = 0;
  std::string out;
  if (!picture || !stream_words(block, block_words, &words, &n)) return out;
  StreamWalker walk(words, n);
  StreamItem it;
  int32_t zone_type = 0;
  while (walk.next(&it)) {
    // The type is forgotten at each zone start, so a picture zone's type cannot carry over to a
    // following zone that states none.
    if (it.kind == StreamKind::ZoneStart) zone_type = 0;
    if (it.kind == StreamKind::ZoneType) zone_type = it.value;
    // The outline is a counted item whose word has the high byte 0xA3, with three values an edge;
    // fewer than two edges are passed over.
    if (it.kind != StreamKind::Counted || zone_type != 1 || (it.word & 0xFF00) != 0xA300 || it.count < 6) continue;
    std::vector<int16_t> edges;
    // Only whole edges are copied, so a count of 8 gives 6 values. The mask clears the top bit of
    // each, which keeps them non-negative as 16-bit numbers.
    for (int32_t k = 0; k < it.count / 3 * 3; ++k) edges.push_back(int16_t(it.data[k] & 0x7FFF));
    int32_t type = 0, height = 0, width = 0;
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    // A picture that is refused or comes without bytes is skipped and the walk goes on, so one
    // failure does not cost the page its other pictures.
    if (picture(nullptr, it.count / 3, edges.data(), &type, &data, &size, &height, &width) < 0 || !data || !size) continue;
    if (type != 3 && type != 4) continue;  // bilevel rows are no HTML picture
    out += brisolt_html_img(type == 4 ? "png" : "jpeg", data, size, width, height);
  }
  return out;
}

// The Hangeul RTF (option bit 0x40000): the page's lines in a Korean face, each character
// outside ASCII as a Unicode escape (its 16 bits signed, as RTF writes them). A page appended
// to a document goes before its closing brace, after a page break.
std::string hangul_rtf(const uint16_t* block, uint32_t block_words, const std::string& before) {
  std::string body;
  for (const Zone& z : page_structure(block, block_words)) {
    for (const Line& l : z.lines) {
      for (size_t i = 0; i < l.words.size(); ++i) {
        if (i) body += ' ';
        for (const Char& c : l.words[i].chars)
          for (char16_t u : c.text) {
            // Backslash and braces are RTF syntax and get a backslash before them; they then pass
            // the ASCII test below and are written as themselves.
            if (u == '\\' || u == '{' || u == '}') body += '\\';
            if (u >= 32 && u < 128) body += char(u);
            else body += "\\u" + std::to_string(int16_t(u)) + "?";
          }
      }
      body += "\\par\n";
    }
  }
  // The earlier text counts as a document only if it begins with the RTF header and has a closing
  // brace. The cut at the last brace keeps the new page inside the outer group, and one brace
  // closes it again; otherwise a new document is made.
  const size_t end = before.rfind('}');
  if (before.rfind("{\\rtf1", 0) == 0 && end != std::string::npos)
    return before.substr(0, end) + "\\page\n" + body + "}\n";
  return "{\\rtf1\\ansi\\ansicpg949\\uc1\\deff0{\\fonttbl{\\f0\\fnil\\fcharset129 Batang;}}\n\\f0\\fs24\n" + body + "}\n";
}

}  // namespace

void brisolt_page_events(const uint16_t* block, uint32_t block_words, const BrisoltXmlPage& page, SaxEvents& out) {
  out.startElement(u"PAGE", {{u"langid", num(page.langid)}, {u"w", num(page.width)}, {u"h", num(page.height)},
                             {u"resolution", num(page.resolution)}, {u"imagefile", u(page.imagefile)}});
  out.startElement(u"TYPEFACETABLE", {});
  // The one typeface declared here has id 1, which the tf attribute of every word below refers to.
  out.startElement(u"TYPEFACEDEF", {{u"typefaceid", u"1"}, {u"typefacename", u"Times New Roman"}});
  out.endElement(u"TYPEFACEDEF");
  out.endElement(u"TYPEFACETABLE");
  // The fallback of 300 serves only the point sizes; the PAGE attribute above keeps the value it
  // was given.
  const int32_t res = page.resolution > 0 ? page.resolution : 300;
  for (const Zone& z : page_structure(block, block_words)) {
    out.startElement(u"TEXT", {});
    box_element(out, z.box, 0, 0);
    out.startElement(u"P", {});
    // The paragraph has the zone's own box, here relative to the zone, so its x and y are 0. With
    // a zone at x 100, a line at 120 and a word at 150, the values written are 100 for the zone,
    // 20 for the line and 30 for the word.
    box_element(out, z.box, z.box.x0, z.box.y0);
    for (const Line& l : z.lines) {
      out.startElement(u"L", {});
      box_element(out, l.box, z.box.x0, z.box.y0);
      const int32_t points = line_points(l, res);
      for (const Word& w : l.words) {
        out.startElement(u"W", {{u"tf", u"1"}, {u"ps", num(points)}, {u"b", num(w.bold)}, {u"i", num(w.italic)},
                                {u"u", u"0"}});
        box_element(out, w.box, l.box.x0, l.box.y0);
        for (const Char& c : w.chars) {
          out.startElement(u"C", {});
          out.startElement(u"S", {});
          out.characters(c.text.data(), c.text.size());
          out.endElement(u"S");
          out.endElement(u"C");
        }
        out.endElement(u"W");
      }
      out.endElement(u"L");
    }
    out.endElement(u"P");
    out.endElement(u"TEXT");
  }
  out.endElement(u"PAGE");
}

int32_t brisolt_xml_add_page(const std::string& path, const std::string& page_xml, int32_t page_count, bool append) {
  static const std::string kClose = "</DOCFORMAT>";
  std::string doc = append ? read_file(path) : std::string();
  // Both the closing tag and the root must be found to continue a document. A missing, empty or
  // foreign file is replaced by a new one.
  const size_t close = doc.rfind(kClose);
  const size_t root = doc.find("<DOCFORMAT");
  if (close == std::string::npos || root == std::string::npos) {
    doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DOCFORMAT title=\"\" author=\"\" date=\"\" version=\"1.0\" "
          "pagecount=\"0\">\n";
  } else {
    // Cuts the closing tag and whatever follows it; the tag is put back after the new page.
    doc.resize(close);
  }
  doc += page_xml + kClose + "\n";
  int32_t pages = 0;
  // The space in the search text matters: PAGE is written with attributes, so opening tags match
  // while closing tags do not.
  for (size_t at = doc.find("<PAGE "); at != std::string::npos; at = doc.find("<PAGE ", at + 1)) ++pages;
  // With page_count 5 and one page present the document says 5; with page_count 0 and two pages
  // present it says 2.
  pages = std::max({pages, page_count, 1});
  // The search starts at the root tag, so only text from there on can match. The 11 is the length
  // of the attribute's name, equals sign and opening quote, and the old number may have any number
  // of digits.
  const size_t attr = doc.find("pagecount=\"", doc.find("<DOCFORMAT"));
  const size_t end = doc.find('"', attr + 11);
  doc.replace(attr + 11, end - attr - 11, std::to_string(pages));
  return write_file(path, doc) ? 0 : -1;
}

bool brisolt_pdf_page(const uint16_t* block, uint32_t block_words, int32_t kind, int32_t width, int32_t rows,
                      int32_t resolution, const uint8_t* bits, PdfDocument* doc) {
  // Refused before a page is added, so doc is unchanged here. The resolution is divided by below
  // and must be positive.
  if (width <= 0 || rows <= 0 || resolution <= 0 || (kind == kBrisoltPdfImageText && !bits)) return false;
  const double scale = 72.0 / resolution;  // points per pixel
  const double page_h = rows * scale;
  // PDF pages are measured in points: 2550 pixels at 300 dpi make 2550 * 72 / 300 = 612.
  const int32_t page = doc->add_page(width * scale, page_h);
  if (kind == kBrisoltPdfImageText) {
    KitBitmap bm{};
    bm.flags = kKitAllocated;  // the program's rows, borrowed for the encoding
    bm.width = width;
    bm.height = rows;
    bm.bits_per_pixel = 1;
    // Whole bytes are rounded up to whole 32-bit words: 2550 pixels need 319 bytes and take 320.
    // It must agree with the stride of the caller's rows, or the picture shears.
    bm.bytes_per_line = ((width + 7) / 8 + 3) / 4 * 4;
    bm.row_order = kKitTopDown;
    bm.x_res = bm.y_res = resolution;
    bm.colours = 2;
    bm.palette[0][0] = bm.palette[0][1] = bm.palette[0][2] = 255;  // 0 white, 1 black
    bm.data = const_cast<uint8_t*>(bits);
    PdfImage image;
    image.width = width;
    image.height = rows;
    image.bits_per_component = 1;
    image.filter = PdfFilter::kCcittG4;
    if (kit_encode_g4(&bm, true, &image.data) < 0) return false;
    // The image fills the page and is drawn before the words, which follow it in the page's
    // content.
    doc->draw_image(page, std::move(image), 0, 0, width * scale, page_h);
  }
  CTypefaceTable faces;
  faces.AddTypeface("1", "Times New Roman");
  // Over the page image the words are laid invisibly, so a viewer can search and select them while
  // the scan is what shows.
  const int32_t mode = kind == kBrisoltPdfImageText ? kPdfRenderInvisible : kPdfRenderFill;
  for (const Zone& z : page_structure(block, block_words)) {
    for (const Line& l : z.lines) {
      const int32_t points = line_points(l, resolution);
      for (const Word& w : l.words) {
        std::u16string text;
        for (const Char& c : w.chars) text += c.text;
        const std::string bytes = pdfl_to_cp1252(text);
        // A word for which the code-page conversion gives no bytes is left out, as there is
        // nothing to show or measure.
        if (bytes.empty()) continue;
        const std::string face = faces.FindFont(1, w.bold, w.italic);
        // One size for the word, stretched horizontally to its box so that words keep their gaps.
        const double natural = pdf_text_width(face, bytes) * points / 1000.0;
        const double wanted = (w.box.x1 - w.box.x0 + 1) * scale;
        const double hscale = natural > 0 ? 100.0 * wanted / natural : 100.0;
        // PDF measures y upwards from the page's foot, hence the subtraction. The line's bottom,
        // not the word's, is the baseline, so words with and without descenders stand level: y1 of
        // 299 on a 792 point page at 300 dpi gives 720.
        doc->show_text(page, face, points, w.box.x0 * scale, page_h - (l.box.y1 + 1) * scale, hscale, mode, bytes);
      }
    }
  }
  return true;
}

int32_t brisolt_pdf_write(const std::string& path, const PdfDocument& doc, bool append) {
  const std::string old = append ? read_file(path) : std::string();
  // Without append, or when the file is missing or no PDF, the pages are saved as a complete new
  // file.
  if (old.compare(0, 5, "%PDF-") != 0) {
    const std::vector<uint8_t> file = doc.save();
    return write_file(path, std::string(file.begin(), file.end())) ? 0 : -1;
  }
  std::vector<uint8_t> tail;
  // An empty answer means success; anything else leaves the file untouched.
  if (!pdf_append_pages(std::vector<uint8_t>(old.begin(), old.end()), doc, &tail).empty()) return -1;
  // Opened for appending because an incremental update keeps the old bytes in place and its
  // offsets count from the start of the whole file.
  FILE* f = std::fopen(path.c_str(), "ab");
  if (!f) return -1;
  const bool ok = std::fwrite(tail.data(), 1, tail.size(), f) == tail.size();
  return std::fclose(f) == 0 && ok ? 0 : -1;
}

std::string brisolt_base64(const uint8_t* data, uint32_t size) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (uint32_t i = 0; i < size; i += 3) {
    // Three bytes form 24 bits, cut into four digits of 6 bits. Missing bytes at the end count as
    // 0 and their digits become equals signs: the single byte 0xFF gives /w==.
    const uint32_t n = uint32_t(data[i]) << 16 | (i + 1 < size ? uint32_t(data[i + 1]) << 8 : 0) |
                       (i + 2 < size ? data[i + 2] : 0);
    out += kDigits[n >> 18 & 63];
    out += kDigits[n >> 12 & 63];
    out += i + 1 < size ? kDigits[n >> 6 & 63] : '=';
    out += i + 2 < size ? kDigits[n & 63] : '=';
  }
  return out;
}

// The picture travels inside the page, so no image file has to be kept beside it. The format is
// the image subtype and goes in unescaped.
std::string brisolt_html_img(const std::string& format, const uint8_t* data, uint32_t size, int32_t width,
                             int32_t height) {
  return "<p><img src=\"data:image/" + format + ";base64," + brisolt_base64(data, size) + "\" width=\"" +
         std::to_string(width) + "\" height=\"" + std::to_string(height) + "\" alt=\"\"></p>\n";
}

int32_t brisolt_html_flush(const char* destination, const char* folder, int32_t page_count) {
  if (!destination || !folder || page_count <= 0 || !is_folder(folder)) return -1;
  // A page the program handed no text (a blank page of a document) has no file: it stays an
  // empty page. A document none of whose pages came is refused.
  std::string body;
  bool any = false;
  for (int32_t p = 0; p < page_count; ++p) {
    // These are the files that write leaves in the folder, numbered by parameter 28. They hold
    // finished markup and are copied without escaping.
    std::ifstream f(std::string(folder) + "/page" + std::to_string(p) + ".htm", std::ios::binary);
    any = any || bool(f);
    body += "<div class=\"page\">\n" + std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()) +
            "</div>\n";
  }
  // The test for any page comes first, so a document without pages neither creates nor overwrites
  // the destination.
  return any && write_file(destination, html_document(body)) ? 0 : -1;
}

int32_t BrisoltJob::process_arabic() {
  const int32_t kind = int32_t(get(3));
  // Refused before the zone is stored, so an unsupported kind adds nothing to the page.
  if (kind != kBrisoltArabicText && kind != kBrisoltHtml && kind != kBrisoltRtf && kind != kBrisoltRtfOther) return -1;
  BrisoltArabicZone z;
  z.kind = int32_t(get(114));
  z.index = int32_t(get(115));
  z.left = int32_t(get(101)), z.right = int32_t(get(102)), z.top = int32_t(get(103)), z.bottom = int32_t(get(104));
  const char* text = reinterpret_cast<const char*>(get(108));
  // The text ends at the length in parameter 107 or at a zero byte, whichever comes first; a null
  // text gives an empty zone.
  for (int32_t i = 0, n = int32_t(get(107)); text && i < n && text[i]; ++i) z.text += text[i];
  // A picture zone's picture, when pictures are wanted in the HTML, from the program's callback.
  auto picture = reinterpret_cast<BrisoltZonePictureByIndex>(get(116));
  if (z.kind != 0 && kind == kBrisoltHtml && get(13) && picture) {
    // The type starts at -1 so that a callback that leaves it alone is not taken for type 0, the
    // bare rows that get a BMP header below.
    int32_t type = -1, height = 0, width = 0;
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    const int32_t r = picture(nullptr, z.index, &type, &data, &size, &height, &width);
    note_ = "picture " + std::to_string(z.index) + " -> " + std::to_string(r) + " type " + std::to_string(type) + " " +
            std::to_string(width) + "x" + std::to_string(height);
    const std::string bmp = r >= 0 && type == 0 ? brisolt_bmp_of_rows(data, size, width, height) : "";
    if (!bmp.empty())
      z.picture = brisolt_html_img("bmp", reinterpret_cast<const uint8_t*>(bmp.data()), uint32_t(bmp.size()), width,
                                   height);
  }
  // Zones gather here in call order until write_arabic puts them out. One whose picture failed is
  // still kept, just without a picture.
  arabic_.push_back(z);
  processed_ = true;
  return 0;
}

int32_t BrisoltJob::write_arabic() {
  const int32_t kind = int32_t(get(3));
  const std::string out = text(2);
  // Read before write_file empties the file. Plain text is simply joined on, while the HTML and
  // RTF makers get the old document to place the page inside it.
  const std::string before = get(10) ? read_file(out) : "";
  std::string doc;
  if (kind == kBrisoltArabicText) doc = before + brisolt_arabic_text(arabic_);
  else if (kind == kBrisoltHtml) doc = brisolt_arabic_html(arabic_, before);
  else doc = brisolt_arabic_rtf(arabic_, before);
  // Counted before the list is cleared. Clearing comes before the write, so the next page starts
  // empty even if this one fails.
  const int32_t chars = brisolt_arabic_chars(arabic_);
  arabic_.clear();
  return write_file(out, doc) ? chars : -1;
}

int32_t BrisoltJob::process() {
  if (get(100) == 1) return process_arabic();
  const auto* block = reinterpret_cast<const uint16_t*>(get(1));
  if (!block) return -1;
  // The readers must be in place before the stream is walked, since the texts and boxes of its
  // elements are asked of them.
  exp_set_engine_readers(reinterpret_cast<EngineReadOne>(get(20)), reinterpret_cast<EngineReadCoords>(get(21)));
  // The block's first word holds its size less two words, so 100 there means 102 in all. write
  // works it out the same way.
  const uint32_t block_words = uint32_t(block[0]) + 2;
  const int32_t kind = int32_t(get(3));
  page_text_.clear();
  page_xml_.clear();
  if (kind == kBrisoltHtml) {
    uint8_t* text = nullptr;
    const int32_t units = exp_uni_to_memory(block, block_words, '?', true, int32_t(get(30)), &text);
    if (!text) return -1;
    // The last unit counted is left off the text, and a count of 0 or less gives an empty page.
    // The assignment copies, so the buffer can be freed at once.
    page_text_.assign(reinterpret_cast<const char16_t*>(text), units > 0 ? units - 1 : 0);
    mem_free(text);
    // With pictures asked for (parameter 13), the picture zones through the program's callback.
    page_pictures_ = get(13) ? html_pictures(block, block_words, reinterpret_cast<BrisoltZonePicture>(get(15))) : "";
  } else if (kind == kBrisoltPageXml) {
    SaxXmlText xml;
    BrisoltXmlPage page{int32_t(get(12)), int32_t(get(5)), int32_t(get(6)), int32_t(get(7)), text(31)};
    brisolt_page_events(block, block_words, page, xml);
    page_xml_ = xml.text;
  } else if (kind == kBrisoltPdfText || kind == kBrisoltPdfImageText) {
    // Each page gets a document of its own; later pages join the file only when brisolt_pdf_write
    // appends them.
    pdf_ = PdfDocument();
    if (!brisolt_pdf_page(block, block_words, kind, int32_t(get(5)), int32_t(get(6)), int32_t(get(7)),
                          reinterpret_cast<const uint8_t*>(get(9)), &pdf_))
      return -1;
  } else if (kind != kBrisoltRtf && kind != kBrisoltRtfOther) {
    return -1;
  }
  processed_ = true;
  return 0;
}

int32_t BrisoltJob::write() {
  if (!processed_) return -1;
  // Cleared before any work, so every write needs a process of its own, even after a write that
  // failed.
  processed_ = false;
  if (get(100) == 1) return write_arabic();
  const int32_t kind = int32_t(get(3));
  const bool append = get(10) != 0;
  const std::string out = text(2);
  if (kind == kBrisoltRtf || kind == kBrisoltRtfOther) {
    struct stat st;
    // A new document starts from an emptied file, and so does an append to a file that does not
    // exist yet. An existing file is left whole when appending.
    if ((!append || ::stat(out.c_str(), &st) != 0) && !write_file(out, "")) return -1;
    const auto* block = reinterpret_cast<const uint16_t*>(get(1));
    const int32_t options = int32_t(get(4));
    // The old text is read while the arguments are evaluated, before write_file opens and empties
    // the same file.
    if (options & 0x40000) return write_file(out, hangul_rtf(block, uint32_t(block[0]) + 2, append ? read_file(out) : "")) ? 0 : -1;
    // Recreated frames, retained frames or body text, as the option word's base says.
    const int32_t code = (options & 0x107FE) == 0x107FE ? 37 : (options & 0x1067C) == 0x1067C ? 38 : 26;
    g_export_path = out;
    exp_load_ucod_table(int32_t(get(30)));
    return exp_write_rtf(block, uint32_t(block[0]) + 2, '?', (options & 0x1000) == 0, code, false, RtfPageImage{});
  }
  if (kind == kBrisoltHtml) {
    std::string body;
    std::string line;
    const std::string utf8 = sax_utf8(page_text_);
    // Runs one step past the end so that a last line without a line feed is written too. Splitting
    // by bytes is sound because UTF-8 never uses the line feed's value inside a longer character.
    for (size_t i = 0; i <= utf8.size(); ++i) {
      if (i == utf8.size() || utf8[i] == '\n') {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Blank lines give no paragraph: ab, an empty line and cd make two.
        if (!line.empty()) body += "<p>" + sax_escape(line) + "</p>\n";
        line.clear();
      } else {
        line += utf8[i];
      }
    }
    body += page_pictures_;
    // In a folder the page is written as a bare fragment, which brisolt_html_flush later wraps;
    // any other path gets a complete document holding this page alone.
    if (is_folder(out)) return write_file(out + "/page" + std::to_string(get(28)) + ".htm", body) ? 0 : -1;
    return write_file(out, html_document(body)) ? 0 : -1;
  }
  if (kind == kBrisoltPageXml) {
    // The page image goes beside the XML first, through the program's callback.
    if (auto save = reinterpret_cast<BrisoltSavePage>(get(32))) {
      // The image is saved under the name the PAGE element carries. If that fails, the XML file
      // has not been touched.
      if (save(text(31).c_str()) < 0) return -1;
    }
    return brisolt_xml_add_page(out, page_xml_, int32_t(get(29)), append);
  }
  if (kind == kBrisoltPdfText || kind == kBrisoltPdfImageText) return brisolt_pdf_write(out, pdf_, append);
  // Reached when the kind in parameter 3 was changed after process to one that has no writer.
  return -1;
}
