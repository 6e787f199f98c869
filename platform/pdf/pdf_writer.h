// A small PDF writer for pages made of one already-encoded image and text runs in the
// base-14 faces. A document is built in memory (pages, their content operators, images and
// fonts) and serialised at once: a classic cross-reference table, content streams
// compressed with Flate (zlib), JPEG and CCITT Group 4 images passed through untouched as
// DCTDecode and CCITTFaxDecode streams, fonts as base-14 Type 1 fonts with
// WinAnsiEncoding and an Info dictionary. Pages can also be appended to a file this writer
// made by an incremental update: new objects, a new page tree node and a cross-reference
// section that points back to the previous one.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

enum class PdfFilter { kDct, kCcittG4 };

// An image stream as it is stored: the encoded bytes and what a reader needs to decode them.
struct PdfImage {
  int32_t width = 0, height = 0;
  int32_t bits_per_component = 8;  // 1 for CCITT data, 8 for JPEG
  bool rgb = false;                // DeviceRGB, else DeviceGray
  PdfFilter filter = PdfFilter::kDct;
  std::vector<uint8_t> data;
};

// Text render modes used here.
constexpr int32_t kPdfRenderFill = 0;
constexpr int32_t kPdfRenderInvisible = 3;

class PdfDocument {
 public:
  // An Info entry (such as "Creator"); the value is written as a literal string.
  void set_info(const std::string& key, const std::string& value);
  // A new page of width x height points, its index.
  int32_t add_page(double width, double height);
  int32_t page_count() const { return int32_t(pages_.size()); }
  // Draws the image over the rectangle (x, y, w, h) in points of page `page`.
  void draw_image(int32_t page, PdfImage image, double x, double y, double w, double h);
  // Shows `bytes` (WinAnsiEncoding codes) in the base-14 face `face` at `size` points with
  // the baseline starting at (x, y), horizontal scaling `hscale` per cent, render mode `mode`.
  // false for a face that is not one of the twelve text faces.
  bool show_text(int32_t page, const std::string& face, double size, double x, double y, double hscale,
                 int32_t mode, const std::string& bytes);
  // The whole file.
  std::vector<uint8_t> save() const;
  // The whole file handed to `sink` piece by piece (an image's bytes in one piece); false
  // when the sink refused a piece (nothing more is handed over then).
  bool save(const std::function<bool(const char*, size_t)>& sink) const;

 private:
  friend struct PdfSerializer;
  struct Page {
    double width, height;
    std::string ops;                  // content operators
    std::vector<PdfImage> images;     // /Im1, /Im2 ...
    std::vector<std::string> fonts;   // /F1, /F2 ... by face name
  };
  std::vector<Page> pages_;
  std::vector<std::pair<std::string, std::string>> info_;
};

// Advance width of `bytes` in thousandths of the font size in a base-14 text face, or -1
// for a face that is not one of the twelve.
int32_t pdf_text_width(const std::string& face, const std::string& bytes);

// Appends the pages of `pages` to `file`, a PDF this writer made (possibly already
// appended to), by an incremental update: `tail` receives the bytes to add at the end of the
// file. Info entries of `pages` are not carried over. "" on success, else what is wrong.
std::string pdf_append_pages(const std::vector<uint8_t>& file, const PdfDocument& pages,
                             std::vector<uint8_t>* tail);
