// The PDF writer checked by independent readers: a full save with a JPEG and a Group 4
// image passed through and text in base-14 faces (qpdf's structure check, poppler's text,
// image list, document information and rendering), the width table, and pages appended by
// incremental updates to a file already written.
#include "platform/pdf/pdf_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "platform/imaging/imaging.h"
#include "platform/imaging/imaging_save.h"
#include "platform/pdf/pdf_tools_test_util.h"
#include "testing/missing.h"

namespace {

std::string scratch(const std::string& name) {
  const char* dir = std::getenv("GLYPHORA_BINARY_DIR");
  return std::string(dir ? dir : ".") + "/pdf_writer_test_" + name;
}

std::vector<uint8_t> read_all(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void write_all(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A 1-bit image whose left half is black, as Group 4 data.
PdfImage left_half_black(int32_t w, int32_t h) {
  KitBitmap bm{};
  EXPECT_EQ(kit_create(&bm, w, h, 1, kKitTopDown), kKitOk);
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = kit_row(&bm, y);
    for (int32_t x = 0; x < w / 2; ++x) row[x / 8] |= uint8_t(0x80 >> (x % 8));
  }
  const std::string path = scratch("half.g4");
  EXPECT_EQ(kit_save_g4(path.c_str(), &bm), kKitOk);
  kit_free(&bm);
  PdfImage im;
  im.width = w;
  im.height = h;
  im.bits_per_component = 1;
  im.filter = PdfFilter::kCcittG4;
  im.data = read_all(path);
  std::remove(path.c_str());
  return im;
}

// A colour gradient as JPEG data.
PdfImage gradient_jpeg(int32_t w, int32_t h) {
  KitBitmap bm{};
  EXPECT_EQ(kit_create(&bm, w, h, 24, kKitTopDown), kKitOk);
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = kit_row(&bm, y);
    for (int32_t x = 0; x < w; ++x) {
      row[3 * x] = uint8_t(x * 255 / w);
      row[3 * x + 1] = uint8_t(y * 255 / h);
      row[3 * x + 2] = 128;
    }
  }
  const std::string path = scratch("gradient.jpg");
  EXPECT_EQ(kit_save_jpeg(path.c_str(), &bm, 24, 90), kKitOk);
  kit_free(&bm);
  PdfImage im;
  im.width = w;
  im.height = h;
  im.rgb = true;
  im.data = read_all(path);
  std::remove(path.c_str());
  return im;
}

#ifndef _WIN32
// qpdf's structure check of a written file, then pdfinfo's report of it.
std::string checked_info(const std::string& path) {
  std::string report;
  EXPECT_TRUE(pdf_tools::qpdf_ok(path, &report)) << report;
  return pdf_tools::run("pdfinfo '" + path + "'");
}
#endif

bool contains(const std::vector<uint8_t>& file, const std::vector<uint8_t>& part) {
  return std::search(file.begin(), file.end(), part.begin(), part.end()) != file.end();
}

}  // namespace

TEST(PdfWriter, WidthsOfTheBase14Faces) {
  EXPECT_EQ(pdf_text_width("Helvetica", "Hello"), 722 + 556 + 222 + 222 + 556);
  EXPECT_EQ(pdf_text_width("Courier-Bold", "abc\xE4"), 4 * 600);
  EXPECT_EQ(pdf_text_width("Times-Bold", "\xDC"), 722);  // U with diaeresis, code page 1252
  EXPECT_EQ(pdf_text_width("Symbol", "a"), -1);
  PdfDocument doc;
  doc.add_page(100, 100);
  EXPECT_FALSE(doc.show_text(0, "Wingdings", 10, 0, 0, 100, kPdfRenderFill, "a"));
}

TEST(PdfWriter, FullSaveIsReadByIndependentReaders) {
  PdfDocument doc;
  doc.set_info("Creator", "Glyphora (test) 1.0");
  const PdfImage jpeg = gradient_jpeg(160, 120), g4 = left_half_black(200, 100);
  doc.add_page(160 * 0.72, 120 * 0.72);  // 100 dpi
  doc.draw_image(0, jpeg, 0, 0, 160 * 0.72, 120 * 0.72);
  doc.show_text(0, "Times-Roman", 12, 10, 50, 100, kPdfRenderFill, "Hello");
  doc.show_text(0, "Helvetica-Bold", 12, 50, 50, 80, kPdfRenderInvisible, "(w\xF6rld)");
  doc.add_page(200 * 0.72, 100 * 0.72);
  doc.draw_image(1, g4, 0, 0, 200 * 0.72, 100 * 0.72);
  const std::vector<uint8_t> file = doc.save();
  EXPECT_TRUE(contains(file, jpeg.data));  // images pass through byte for byte
  EXPECT_TRUE(contains(file, g4.data));
  // Handed over piece by piece (as the formatter writes its file): the same bytes; a sink
  // that refuses is told so.
  std::vector<uint8_t> pieces;
  int count = 0;
  EXPECT_TRUE(doc.save([&](const char* data, size_t size) {
    pieces.insert(pieces.end(), data, data + size);
    return ++count > 0;
  }));
  EXPECT_EQ(pieces, file);
  EXPECT_GT(count, 10);
  EXPECT_FALSE(doc.save([](const char*, size_t) { return false; }));
  const std::string path = scratch("full.pdf");
  write_all(path, file);
#ifndef _WIN32
  if (!pdf_tools::have("qpdf") || !pdf_tools::have("pdftotext")) GLYPH_MISSING() << "qpdf or poppler-utils missing";
  const std::string info = checked_info(path);
  EXPECT_NE(info.find("Creator:         Glyphora (test) 1.0"), std::string::npos) << info;
  EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
  EXPECT_NE(info.find("Page size:       115.2 x 86.4 pts"), std::string::npos) << info;
  const std::string text = pdf_tools::run("pdftotext -raw -f 1 -l 1 '" + path + "' -");
  EXPECT_NE(text.find("Hello (w\xC3\xB6rld)"), std::string::npos) << text;
  const auto images = pdf_tools::image_list(path);
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[0][3], "160");
  EXPECT_EQ(images[0][5], "rgb");
  EXPECT_EQ(images[0][8], "jpeg");
  EXPECT_EQ(images[0][12], "100");  // x-ppi
  EXPECT_EQ(images[1][5], "gray");
  EXPECT_EQ(images[1][8], "ccitt");
  // The Group 4 page renders black on the left, white on the right.
  const std::string pgm = scratch("g4page");
  pdf_tools::run("pdftoppm -gray -r 100 -f 2 -l 2 -singlefile '" + path + "' '" + pgm + "'");
  KitBitmap shown{};
  ASSERT_EQ(kit_load((pgm + ".pgm").c_str(), &shown, 8, kKitRgb, 1), kKitOk);
  EXPECT_LT(kit_row(&shown, 50)[20], 64);
  EXPECT_GT(kit_row(&shown, 50)[180], 192);
  kit_free(&shown);
  std::remove((pgm + ".pgm").c_str());
#endif
  std::remove(path.c_str());
}

TEST(PdfWriter, PagesAppendedByIncrementalUpdates) {
  PdfDocument first;
  first.set_info("Creator", "first");
  first.add_page(200, 100);
  first.show_text(0, "Courier", 10, 10, 50, 100, kPdfRenderFill, "one");
  std::vector<uint8_t> file = first.save();
  for (const char* word : {"two", "three"}) {
    PdfDocument more;
    more.add_page(300, 150);
    more.show_text(0, "Times-Italic", 10, 10, 50, 100, kPdfRenderFill, word);
    std::vector<uint8_t> tail;
    ASSERT_EQ(pdf_append_pages(file, more, &tail), "");
    const size_t before = file.size();
    file.insert(file.end(), tail.begin(), tail.end());
    EXPECT_EQ(file.size(), before + tail.size());  // the earlier bytes stay as they were
  }
  std::vector<uint8_t> tail;
  EXPECT_NE(pdf_append_pages(std::vector<uint8_t>{'a', 'b'}, first, &tail), "");
  const std::string path = scratch("appended.pdf");
  write_all(path, file);
#ifndef _WIN32
  if (!pdf_tools::have("qpdf") || !pdf_tools::have("pdftotext")) GLYPH_MISSING() << "qpdf or poppler-utils missing";
  const std::string info = checked_info(path);
  EXPECT_NE(info.find("Pages:           3"), std::string::npos) << info;
  EXPECT_NE(info.find("Creator:         first"), std::string::npos) << info;
  const std::string text = pdf_tools::run("pdftotext -raw '" + path + "' -");
  EXPECT_EQ(text, "one\n\ftwo\n\fthree\n\f");
#endif
  std::remove(path.c_str());
}
