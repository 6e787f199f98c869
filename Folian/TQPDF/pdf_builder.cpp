// The page builder. A page's image is prepared once at page set-up: the file information
// gives its depth and resolution, the wanted values are the client's settings lowered to the
// image's for this page only, and the image is either taken as it is (a JPEG at full
// resolution and depth), or loaded, reduced by area averaging (bilevel pages averaged in grey
// and thresholded at half), and saved as Group 4 (depth 1) or JPEG (8 or 24 bits) under a
// unique name in the temporary folder. The PDF itself is built in memory by platform/pdf
// and written whole at the end.
#include "Folian/TQPDF/pdf_builder.h"

#include <algorithm>
#include <cstdlib>

#include "Folian/TQPDF/formatter_io.h"
#include "platform/imaging/imaging.h"
#include "platform/imaging/imaging_save.h"

namespace {

constexpr double kPointsPerInch = 72.0;
constexpr size_t kWordBuffer = 256;  // bytes for a word's code page text with its zero

// Code page 1252's codes 0x80..0x9F (0 where the code page has no character).
const uint16_t kCp1252High[32] = {0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                                  0x2039, 0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013,
                                  0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};

// Letters of code page 1252 written as a base letter and a combining mark.
struct Composite {
  uint16_t base, mark, letter;
};
const Composite kComposites[] = {
    {0x41, 0x0300, 0x0C0}, {0x41, 0x0301, 0x0C1}, {0x41, 0x0302, 0x0C2}, {0x41, 0x0303, 0x0C3}, {0x41, 0x0308, 0x0C4},
    {0x41, 0x030A, 0x0C5}, {0x43, 0x0327, 0x0C7}, {0x45, 0x0300, 0x0C8}, {0x45, 0x0301, 0x0C9}, {0x45, 0x0302, 0x0CA},
    {0x45, 0x0308, 0x0CB}, {0x49, 0x0300, 0x0CC}, {0x49, 0x0301, 0x0CD}, {0x49, 0x0302, 0x0CE}, {0x49, 0x0308, 0x0CF},
    {0x4E, 0x0303, 0x0D1}, {0x4F, 0x0300, 0x0D2}, {0x4F, 0x0301, 0x0D3}, {0x4F, 0x0302, 0x0D4}, {0x4F, 0x0303, 0x0D5},
    {0x4F, 0x0308, 0x0D6}, {0x55, 0x0300, 0x0D9}, {0x55, 0x0301, 0x0DA}, {0x55, 0x0302, 0x0DB}, {0x55, 0x0308, 0x0DC},
    {0x59, 0x0301, 0x0DD}, {0x61, 0x0300, 0x0E0}, {0x61, 0x0301, 0x0E1}, {0x61, 0x0302, 0x0E2}, {0x61, 0x0303, 0x0E3},
    {0x61, 0x0308, 0x0E4}, {0x61, 0x030A, 0x0E5}, {0x63, 0x0327, 0x0E7}, {0x65, 0x0300, 0x0E8}, {0x65, 0x0301, 0x0E9},
    {0x65, 0x0302, 0x0EA}, {0x65, 0x0308, 0x0EB}, {0x69, 0x0300, 0x0EC}, {0x69, 0x0301, 0x0ED}, {0x69, 0x0302, 0x0EE},
    {0x69, 0x0308, 0x0EF}, {0x6E, 0x0303, 0x0F1}, {0x6F, 0x0300, 0x0F2}, {0x6F, 0x0301, 0x0F3}, {0x6F, 0x0302, 0x0F4},
    {0x6F, 0x0303, 0x0F5}, {0x6F, 0x0308, 0x0F6}, {0x75, 0x0300, 0x0F9}, {0x75, 0x0301, 0x0FA}, {0x75, 0x0302, 0x0FB},
    {0x75, 0x0308, 0x0FC}, {0x79, 0x0301, 0x0FD}, {0x79, 0x0308, 0x0FF}, {0x53, 0x030C, 0x160}, {0x73, 0x030C, 0x161},
    {0x5A, 0x030C, 0x17D}, {0x7A, 0x030C, 0x17E}, {0x59, 0x0308, 0x178}};

char cp1252_byte(uint32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return char(c);
  for (int i = 0; i < 32; ++i) {
    if (kCp1252High[i] == c) return char(0x80 + i);
  }
  return '?';
}

// A full disk while the temporary image is made (beside the kit's own codes).
constexpr int32_t kPageImageDiskFull = -295;

int32_t temp_name_error(uint32_t error) {
  return error == kFioDiskFull || error == kFioHandleDiskFull ? kPageImageDiskFull : kKitWriteFailed;
}

// The imaging kit's failures as the formatter's codes.
int32_t page_image_error(int32_t kit_code) {
  switch (kit_code) {
    case kPageImageDiskFull: return kTqpdfDiskFull;
    case kKitNoMemory:
    case kKitTooBig: return kTqpdfOutOfMemory;
    default: return kTqpdfGeneralError;
  }
}

}  // namespace

int32_t tqpdf_save_error(uint32_t win32_error, const char** log_line) {
  struct Row {
    uint32_t error;
    int32_t code;
    const char* line;
  };
  static const Row kRows[] = {
      {kFioDiskFull, kTqpdfDiskFull, "CPDFLWrapper::Finish    Error code: %ld, <ErrSysASFile> Disk full!\r\n"},
      {kFioHandleDiskFull, kTqpdfDiskFull, "CPDFLWrapper::Finish    Error code: %ld, <ErrSysASFile> Disk full!\r\n"},
      {kFioWriteProtect, kTqpdfWriteProtected,
       "CPDFLWrapper::Finish    Error code: %ld, <ErrSysMDSystem> Write permission denied!\r\n"},
      {kFioAccessDenied, kTqpdfAccessDenied, "CPDFLWrapper::Finish    Error code: %ld, <ErrSysMDSystem> Access denied!\r\n"},
      {kFioSharingViolation, kTqpdfSharingViolation,
       "CPDFLWrapper::Finish    Error code: %ld, <ErrSysMDSystem> Sharing violation!\r\n"},
      {kFioNotEnoughMemory, kTqpdfOutOfMemory,
       "CPDFLWrapper::Finish    Error code: %ld, <ErrSysMDSystem> Not enough memory!\r\n"},
      {kFioNotReady, kTqpdfDeviceNotReady, "CPDFLWrapper::Finish    Error code: %ld, <ErrSysMDSystem> Device not ready error\r\n"},
      {kFioGenFailure, kTqpdfGeneralError, "CPDFLWrapper::Finish    Error code: %ld, <ErrSysMDSystem> General error\r\n"},
  };
  for (const Row& r : kRows) {
    if (r.error == win32_error) {
      if (log_line) *log_line = r.line;
      return r.code;
    }
  }
  if (log_line) *log_line = "CPDFLWrapper::Finish    Error code: %ld, <ErrSysMDSystem> Unspecified error!\r\n";
  return kTqpdfUnspecified;
}

bool pdfl_language_without_text(int32_t langid) {
  switch (langid) {
    case 17: case 32: case 34: case 36: case 37: case 55: case 56: case 57: return true;
    default: return false;
  }
}

// A box value of the XML in points, held to +-2^24 (far beyond any page) so that a value out of
// range, or not a number, cannot overflow the box sums.
int32_t pdfl_box_value(double value, double box_scale) {
  const double v = value / box_scale + 0.5;
  return v == v ? int32_t(std::max(-16777216.0, std::min(16777216.0, v))) : 0;
}

std::string pdfl_to_cp1252(const std::u16string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      ++i;  // one character outside the code page: one substitute
      out += '?';
      continue;
    }
    if (i + 1 < text.size()) {
      for (const Composite& k : kComposites) {
        if (k.base == c && k.mark == text[i + 1]) {
          c = k.letter;
          ++i;
          break;
        }
      }
    }
    out += cp1252_byte(c);
  }
  if (out.size() + 1 > kWordBuffer) return "";
  return out;
}

// ---- the typeface table ----

int32_t CTypefaceTable::AddTypeface(const std::string& id_text, const std::string& name) {
  const int32_t id = int32_t(std::strtol(id_text.c_str(), nullptr, 10));
  static const struct {
    const char* name;
    const char* faces[4];  // plain, bold, italic, bold italic
  } kFamilies[] = {
      {"Times New Roman", {"Times-Roman", "Times-Bold", "Times-Italic", "Times-BoldItalic"}},
      {"Arial", {"Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique"}},
      {"Arial Narrow", {"Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique"}},
      {"Courier New", {"Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique"}},
  };
  for (const auto& f : kFamilies) {
    if (name != f.name) continue;
    for (int k = 0; k < 4; ++k) fonts_.emplace(id + 10 * k, f.faces[k]);
    return 0;
  }
  // The system's Chinese face has no base-14 counterpart; its words stay findable in
  // Helvetica (their characters outside code page 1252 become substitutes).
  if (name == "SimSun") fonts_.emplace(id, "Helvetica");
  return 0;
}

std::string CTypefaceTable::FindFont(int32_t id, int32_t bold, int32_t italic) const {
  const int32_t key = id + (bold == 1 ? 10 : 0) + (italic == 1 ? 20 : 0);
  const auto it = fonts_.find(key);
  return it == fonts_.end() ? "Helvetica" : it->second;
}

// ---- the page builder ----

int32_t CPDFLWrapper::Initialize() {
  pages_made_ = page_w_ = page_h_ = page_res_ = 0;
  temp_image_ = page_open_ = page_without_text_ = false;
  box_scale_ = 1.0;
  page_scale_ = 0.0;
  page_ = PdfPageAttributes();
  embed_path_.clear();
  typefaces.ReleaseAll();
  doc_.reset(new PdfDocument);
  doc_->set_info("Creator", version_);
  temp_folder_ = fio_temp_folder();
  return 0;
}

int32_t CPDFLWrapper::SetupCurrentPDFPage(const PdfPageAttributes& page) {
  log_.WriteWithSource("CPDFLWrapper::SetupCurrentPDFPage\r\n", __LINE__);
  if (!doc_) Initialize();
  page_ = page;
  page_w_ = page.w;
  page_h_ = page.h;
  page_res_ = page.resolution;
  // A page without a resolution has no size in points: refused before anything is made.
  if (page_res_ <= 0) {
    log_.Printf("   - Page without a resolution: %s\r\n", page.imagefile.c_str());
    return kTqpdfGeneralError;
  }
  const int32_t r = ProcessPageImageFile();
  if (r < 0) return page_image_error(r);
  if (pages_made_ > 0) typefaces.ReleaseAll();
  doc_->add_page(page_w_ / page_scale_, page_h_ / page_scale_);
  ++pages_made_;
  log_.Printf(" -- Current page <%d>\r\n", pages_made_);
  page_without_text_ = pdfl_language_without_text(page.langid);
  page_open_ = true;
  return 0;
}

void CPDFLWrapper::delete_page_image() {
  if (flags_.save_temp_files()) return;
  // Only the job's own page images (written into the temporary folder for this run) go;
  // a client's scan named by the XML stays where it is.
  if (!fio_is_inside(page_.imagefile, temp_folder_)) return;
  fio_delete(page_.imagefile);
  log_.WriteWithSource(("   - Deleting page image file " + page_.imagefile + "\r\n").c_str(), __LINE__);
}

int32_t CPDFLWrapper::ProcessPageImageFile() {
  log_.Printf("CPDFLWrapper::ProcessPageImageFile\r\n");
  KitFileInfo info{};
  int32_t r = kit_file_info(page_.imagefile.c_str(), &info);
  if (r < 0) return r;
  // An image that states no resolution is taken at the page's; a page that states no size
  // takes the image's.
  const int32_t image_res = info.x_res > 0 ? info.x_res : page_res_;
  if (page_w_ <= 0 || page_h_ <= 0) {
    page_w_ = info.width;
    page_h_ = info.height;
  }
  // This page's wanted values: the client's, lowered to what the image has.
  const int32_t res = settings.desired_resolution <= 0 || settings.desired_resolution > image_res
                          ? image_res : settings.desired_resolution;
  int32_t bits = settings.desired_bits <= 0 || settings.desired_bits > info.bits_per_pixel ? info.bits_per_pixel
                                                                                           : settings.desired_bits;
  // Depths the PDF does not take as JPEG or Group 4 go to the next larger of 8 and 24.
  if (bits != 1) bits = bits <= 8 ? 8 : 24;
  const bool convert = info.format != kKitFmtJpeg && bits != 1;
  box_scale_ = 1.0;
  page_scale_ = page_res_ / kPointsPerInch;
  log_.Printf("   - Scale PDF:%8.3f Page:%8.3f\r\n", page_scale_, box_scale_);
  temp_image_ = false;
  if (bits >= info.bits_per_pixel && info.bits_per_pixel != 1 && res >= image_res && !convert) {
    embed_path_ = page_.imagefile;
    embed_format_ = info.format;
    embed_w_ = info.width;
    embed_h_ = info.height;
    embed_bits_ = info.bits_per_pixel;
    embed_res_ = image_res;
    return 0;
  }
  KitBitmap bm{};
  r = kit_load(page_.imagefile.c_str(), &bm, 0, kKitRgb, 1);
  if (r < 0) return r;
  bm.x_res = bm.x_res > 0 ? bm.x_res : image_res;
  bm.y_res = bm.y_res > 0 ? bm.y_res : image_res;
  if (res < image_res) {
    box_scale_ = double(page_res_) / res;
    page_res_ = res;
    page_scale_ = res / kPointsPerInch;
    log_.Printf("   - Scale (adjusted) PDF:%8.3f Page:%8.3f\r\n", page_scale_, box_scale_);
    r = kit_resize_averaged(&bm, int32_t(bm.width / box_scale_ + 0.5), int32_t(bm.height / box_scale_ + 0.5));
    if (r < 0) {
      kit_free(&bm);
      return r;
    }
    bm.x_res = int32_t(bm.x_res / box_scale_);
    bm.y_res = int32_t(bm.y_res / box_scale_);
    page_w_ = bm.width;
    page_h_ = bm.height;
  }
  if (bits == 1) {
    KitBitmap bilevel{};
    r = kit_copy_1bit(&bilevel, &bm);
    kit_free(&bm);
    uint32_t error = 0;
    std::string g4 = r < 0 ? "" : fio_unique_file(temp_folder_, "~tqrg", ".g4", &error);
    if (r >= 0 && g4.empty()) r = temp_name_error(error);
    if (r >= 0) r = kit_save_g4(g4.c_str(), &bilevel);
    if (r < 0 && !g4.empty()) fio_delete(g4);
    if (r >= 0) {
      embed_path_ = g4;
      embed_format_ = 0;
      embed_w_ = bilevel.width;
      embed_h_ = bilevel.height;
      embed_bits_ = 1;
      embed_res_ = bilevel.x_res;
      temp_image_ = true;
      log_.WriteWithSource(("Converting " + page_.imagefile + " to CCITT G4 file " + g4 + "\r\n").c_str(), __LINE__);
      delete_page_image();
    }
    kit_free(&bilevel);
    return r < 0 ? r : 0;
  }
  r = ConvertPageImageToJpeg(&bm, bits);
  kit_free(&bm);
  return r;
}

int32_t CPDFLWrapper::ConvertPageImageToJpeg(KitBitmap* bm, int32_t bits) {
  uint32_t error = 0;
  const std::string jpg = fio_unique_file(temp_folder_, "~tqrg", ".jpg", &error);
  if (jpg.empty()) return temp_name_error(error);
  int32_t r = kit_save_jpeg(jpg.c_str(), bm, bits, kPdfJpegQuality);
  KitFileInfo info{};
  if (r >= 0) r = kit_file_info(jpg.c_str(), &info);
  if (r < 0) {
    fio_delete(jpg);
    return r;
  }
  log_.WriteWithSource(("Converting " + page_.imagefile + " to JPEG file " + jpg + "\r\n").c_str(), __LINE__);
  temp_image_ = true;
  delete_page_image();
  embed_path_ = jpg;
  embed_format_ = kKitFmtJpeg;
  embed_w_ = info.width;
  embed_h_ = info.height;
  embed_bits_ = bits;
  embed_res_ = bm->x_res;
  return 0;
}

int32_t CPDFLWrapper::CreateImageElement() {
  log_.WriteWithSource("CPDFLWrapper::CreateImageElement", __LINE__);
  if (!doc_ || !page_open_) return -1;
  PdfImage image;
  if (fio_read_file(embed_path_, &image.data) != kFioOk) {
    log_.Printf("CPDFLWrapper::CreateImageElement    Error code: %ld, Error Message: %s\r\n", 0L,
                "Unable to open input file");
    return -1;
  }
  image.width = embed_w_;
  image.height = embed_h_;
  const char* kind;
  if (embed_bits_ == 1) {
    image.bits_per_component = 1;
    image.filter = PdfFilter::kCcittG4;
    kind = "CCITTFaxDecode,DeviceGray";
  } else {
    image.rgb = embed_bits_ == 24;
    kind = image.rgb ? "DCTDecode,DeviceRGB" : "DCTDecode,DeviceGray";
  }
  log_.Printf("   - Page image file <%s> w:%d h:%d bpp:%d res:%ddpi\r\n\r\n", kind, embed_w_, embed_h_, embed_bits_,
              embed_res_);
  doc_->draw_image(doc_->page_count() - 1, std::move(image), 0, 0, embed_w_ / page_scale_, embed_h_ / page_scale_);
  if (temp_image_ && !flags_.save_temp_files()) {
    temp_image_ = false;
    fio_delete(embed_path_);
    log_.WriteWithSource(("   - Deleting temporary page image file " + embed_path_ + "\r\n").c_str(), __LINE__);
  }
  return 0;
}

int32_t CPDFLWrapper::CreateTextElement(const PdfWord& word) {
  log_.WriteWithSource("CPDFLWrapper::CreateTextElement\r\n", __LINE__);
  if (!doc_ || !page_open_) return -1;
  if (!text_layer_on()) return 0;
  const std::string face = typefaces.FindFont(word.typeface_id, word.bold, word.italic);
  const double x = word.box.left / page_scale_;
  const double y = (page_h_ - word.line.top - word.line.height) / page_scale_ + 1;
  const std::string bytes = pdfl_to_cp1252(word.text);
  log_.Printf("-------- Adding text >>>> %s <<<< at (%8.3f, %8.3f)\r\n\r\n", bytes.c_str(), x, y);
  if (bytes.empty()) return 0;
  // The font size is set once; the horizontal scaling stretches the word to its box, so
  // that the invisible text covers exactly the printed word and its gaps stay gaps.
  const double natural = pdf_text_width(face, bytes) * double(word.point_size) / 1000.0;
  const double wanted = word.box.width / page_scale_;
  const double hscale = natural > 0 && wanted > 0 ? 100.0 * wanted / natural : 100.0;
  const int32_t mode = flags_.text_over_image() ? kPdfRenderFill : kPdfRenderInvisible;
  doc_->show_text(doc_->page_count() - 1, face, word.point_size, x, y, hscale, mode, bytes);
  return 0;
}

int32_t CPDFLWrapper::Finish(bool save) {
  log_.Write(save ? "CPDFLWrapper::Finish  bSave = true\r\n" : "CPDFLWrapper::Finish  bSave = false\r\n");
  int32_t result = 0;
  if (save && doc_) {
    log_.Printf("CPDFLWrapper::Finish  Saving file %s\r\n", output_.c_str());
    // Written whole under a new name beside the output, then renamed over it: a failed
    // save leaves neither half a file nor a damaged earlier one.
    uint32_t error = kFioOk;
    const std::string temp = fio_unique_file(fio_folder_of(output_), "~tqp", ".tmp", &error);
    if (!temp.empty()) {
      if (FioWriter* w = fio_open_write(temp, &error)) {
        doc_->save([w](const char* data, size_t size) { return fio_write(w, data, size) == kFioOk; });
        error = fio_close(w);
      }
      if (error == kFioOk) error = fio_replace(temp, output_);
      if (error != kFioOk) fio_delete(temp);
    }
    if (error != kFioOk) {
      const char* line = nullptr;
      result = tqpdf_save_error(error, &line);
      log_.Printf("CPDFLWrapper::Finish    Error code: %ld, Error Message: %s\r\n", long(error),
                  fio_error_text(error).c_str());
      log_.Printf(line, long(error));
    }
  } else {
    // Nothing reaches the disk before a save, so a dropped document leaves no file behind
    // and never touches a file already at the output path.
    log_.Printf("CPDFLWrapper::Finish  >> CANCEL <<\r\n");
  }
  doc_.reset();
  page_open_ = false;
  typefaces.ReleaseAll();
  return result;
}
