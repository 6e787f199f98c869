// The PDF page builder of the formatter: driven element by element by the page-description
// XML reader, it starts a document, makes one PDF page per page image (the image reduced to
// the wanted resolution and depth by the imaging kit and stored as CCITT Group 4 or JPEG, or
// a JPEG taken as it is), places the image over the whole page, places each recognised word
// invisibly at its box in a base-14 face, sized to the box's width, and saves the file
// (through a temporary name beside it, renamed when whole) or drops it. The per-page
// decisions (resolution, depth, text layer) never change the client's settings.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "Folian/TQPDF/formatter_flags.h"
#include "Folian/TQPDF/formatter_log.h"
#include "platform/imaging/imaging_write.h"
#include "platform/pdf/pdf_writer.h"

// The formatter's result codes (TQPDFERR).
constexpr int32_t kTqpdfDiskFull = 512;
constexpr int32_t kTqpdfWriteProtected = 513;
constexpr int32_t kTqpdfAccessDenied = 514;
constexpr int32_t kTqpdfSharingViolation = 515;
constexpr int32_t kTqpdfOutOfMemory = 516;
constexpr int32_t kTqpdfDeviceNotReady = 517;
constexpr int32_t kTqpdfGeneralError = 518;
constexpr int32_t kTqpdfUnspecified = 768;

// The formatter's code for a failed save with the given Windows error, and the text of the
// log line that names it (the %ld is the error code).
int32_t tqpdf_save_error(uint32_t win32_error, const char** log_line);

// The JPEG quality of the formatter's quality factor 10 (factors run from 2, finest, to 255,
// smallest; 10 keeps print sharp at about a sixth of the raw size), by the kit's mapping.
constexpr int32_t kPdfJpegQuality = kit_jpeg_quality(10);

// Languages whose pages get no text layer (the base-14 faces do not cover their scripts).
bool pdfl_language_without_text(int32_t langid);

// A box value of the XML (pixels of the page image at the PAGE resolution) in pixels of the
// image the PDF embeds: divided by the box scale, rounded.
int32_t pdfl_box_value(double value, double box_scale);

// A word's UTF-16 text in code page 1252 (combining marks composed), or "" when it does not
// fit a 256-byte buffer with its terminating zero.
std::string pdfl_to_cp1252(const std::u16string& text);

struct PdfBox {
  int32_t top = 0, left = 0, width = 0, height = 0;
};

struct PdfPageAttributes {
  int32_t langid = 0;
  int32_t w = 0, h = 0;    // pixels of the page image
  int32_t resolution = 0;  // dots per inch
  std::string imagefile;   // in the system's code page
};

struct PdfWord {
  std::u16string text;
  int32_t typeface_id = 0, point_size = 0, bold = 0, italic = 0, underline = 0;
  PdfBox box;   // the word's box, pixels of the embedded image
  PdfBox line;  // its line's box
};

// The client's settings (the formatter object's properties).
struct PdfBuilderSettings {
  int32_t desired_resolution = 0;  // 0: the image's
  int32_t desired_bits = 0;        // 0: the image's
  bool compression = true;
  bool text_layer = false;
};

// The page's fonts by key: the typeface id, + 10 bold, + 20 italic, + 30 bold italic.
class CTypefaceTable {
 public:
  int32_t AddTypeface(const std::string& id_text, const std::string& name);
  // The base-14 face of the key; Helvetica for a key the table does not hold.
  std::string FindFont(int32_t id, int32_t bold, int32_t italic) const;
  void ReleaseAll() { fonts_.clear(); }
  size_t size() const { return fonts_.size(); }

 private:
  std::map<int32_t, std::string> fonts_;
};

class CPDFLWrapper {
 public:
  CPDFLWrapper(const CFormatterFlags& flags, CFormatterLog& log) : flags_(flags), log_(log) {}

  PdfBuilderSettings settings;
  CTypefaceTable typefaces;

  void SetOutputFilename(const std::string& path) { output_ = path; }
  void SetVersionText(const std::string& text) { version_ = text; }

  int32_t Initialize();
  // 0, or kTqpdfOutOfMemory, kTqpdfDiskFull, kTqpdfGeneralError (no page made).
  int32_t SetupCurrentPDFPage(const PdfPageAttributes& page);
  int32_t CreateImageElement();  // 0 or -1
  int32_t CreateTextElement(const PdfWord& word);  // 0 or -1
  // Saves (0 or a save code) or drops the document; either way the document is released.
  int32_t Finish(bool save);

  // This page's text layer: the client's setting, unless the page's language has none.
  bool text_layer_on() const { return settings.text_layer && !page_without_text_; }
  double box_scale() const { return box_scale_; }
  double page_scale() const { return page_scale_; }
  int32_t pages_made() const { return pages_made_; }
  // The file the current page embeds (the page image, or a temporary Group 4 or JPEG file).
  const std::string& embed_file() const { return embed_path_; }

 private:
  int32_t ProcessPageImageFile();
  int32_t ConvertPageImageToJpeg(struct KitBitmap* bm, int32_t bits);
  void delete_page_image();

  const CFormatterFlags& flags_;
  CFormatterLog& log_;
  std::unique_ptr<PdfDocument> doc_;
  std::string output_, version_, temp_folder_;
  PdfPageAttributes page_;
  int32_t page_w_ = 0, page_h_ = 0, page_res_ = 0;
  double box_scale_ = 1.0, page_scale_ = 0.0;
  int32_t pages_made_ = 0;
  bool page_open_ = false, page_without_text_ = false, temp_image_ = false;
  std::string embed_path_;
  // What is embedded: the file's format, size, depth and resolution.
  int32_t embed_format_ = 0, embed_w_ = 0, embed_h_ = 0, embed_bits_ = 0, embed_res_ = 0;
};
