// The page builder driven as the XML reader drives it (document start, page set-up, image,
// typefaces and words, finish), on page images made here, each PDF checked by qpdf and
// poppler: page sizes, image filters, sizes and resolutions, words in reading order and at
// their boxes, fonts and render modes; the per-page resolution, depth and text decisions,
// bad input, which files go and which stay, saving and dropping, and the log.
#include "Folian/TQPDF/pdf_builder.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "Folian/TQPDF/formatter_io.h"
#include "platform/imaging/imaging.h"
#include "platform/imaging/imaging_save.h"
#include "platform/pdf/pdf_tools_test_util.h"
#include "testing/missing.h"

namespace {

// A file that cannot be opened leaves the stream failed, so the result is an empty vector and the
// caller's own comparison is what reports it.
std::vector<uint8_t> read_all(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}
std::string read_text(const std::string& path) {
  const std::vector<uint8_t> b = read_all(path);
  return std::string(b.begin(), b.end());
}
bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}
// Names come back without their folder and in whatever order readdir gives, so a whole-list
// comparison suits only a folder expected to hold one file. A folder that cannot be opened gives
// an empty list.
std::vector<std::string> files_in(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] != '.' || (e->d_name[1] && e->d_name[1] != '.')) {
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
      }
    }
    closedir(d);
  }
  return names;
}

// A line of words on a page, in pixels of the page image at the PAGE resolution.
struct FixtureWord {
  std::u16string text;
  double x, w;
  int32_t tf = 1, bold = 0, italic = 0;
};
struct FixturePage {
  PdfPageAttributes attrs;
  // Key "1" matches the default `tf` of FixtureWord, so a word that names no typeface is set in
  // Times rather than in the Helvetica fallback.
  std::vector<std::pair<std::string, std::string>> typefaces{{"1", "Times New Roman"}};
  double line_top = 0, line_h = 0;
  std::vector<FixtureWord> words;
  int32_t point_size = 12;
};

// The words of the standard line: ink is drawn at their boxes on the fixture pages.
std::vector<FixtureWord> standard_words(int32_t res) {
  // The coordinates below are written for 300 dpi and scaled to `res`, which keeps the words at
  // the same physical place. At 100 dpi "Searchable" starts at pixel 100 and is about 186.7 pixels
  // wide.
  const double k = res / 300.0;
  return {{u"Searchable", 300 * k, 560 * k}, {u"page", 900 * k, 230 * k}, {u"words", 1170 * k, 300 * k}};
}

// A page image of `bits` at `res` dpi with black bars at the standard line's words.
void make_page(const std::string& path, int32_t w, int32_t h, int32_t bits, int32_t res, bool jpeg = false) {
  // Depths other than 1 and 8 are filled as three bytes a pixel, so pass only 1, 8 or 24. A failed
  // ASSERT in here returns from this helper alone; the calling test runs on and fails later for
  // want of the image.
  KitBitmap bm{};
  ASSERT_EQ(kit_create(&bm, w, h, bits, kKitTopDown), kKitOk);
  const double k = res / 300.0;
  const std::vector<FixtureWord> words = standard_words(res);
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = kit_row(&bm, y);
    // This band must agree with `line_top` and `line_h` in standard_page: rows 300 to 359 at 300
    // dpi, rows 100 to 119 at 100 dpi.
    const bool on_line = y >= int32_t(300 * k) && y < int32_t(360 * k);
    for (int32_t x = 0; x < w; ++x) {
      bool ink = false;
      for (const FixtureWord& fw : words) ink = ink || (on_line && x >= fw.x && x < fw.x + fw.w);
      if (bits == 1) {
        // The leftmost pixel is the high bit, and a set bit is ink: pixel 10 is mask 0x20 of byte
        // 1. Only ink is written in this branch, so it counts on the rows starting as zeros.
        if (ink) row[x / 8] |= uint8_t(0x80 >> (x % 8));
      } else if (bits == 8) {
        row[x] = ink ? 0 : 255;
      } else {
        // The paper is tinted so that the page has real colour for the 24-bit cases. The ramps end
        // at 200 + 55 and 180 + 75, both 255, so neither wraps around in a byte.
        row[3 * x] = ink ? 0 : uint8_t(200 + x % 56);
        row[3 * x + 1] = ink ? 0 : 230;
        row[3 * x + 2] = ink ? 0 : uint8_t(180 + y % 76);
      }
    }
  }
  // The bitmap carries its own resolution beside the one in the PAGE attributes; the callers give
  // both the same value.
  bm.x_res = bm.y_res = res;
  if (jpeg) {
    ASSERT_EQ(kit_save_jpeg(path.c_str(), &bm, bits, 90), kKitOk);
  } else {
    ASSERT_EQ(kit_save_cmp(path.c_str(), &bm), kKitOk);
  }
  kit_free(&bm);
}

// The line starts one inch down and is a fifth of an inch high: top 300 and height 60 at 300 dpi,
// top 100 and height 20 at 100 dpi. Passing 0 for `w` and `h` stands for a PAGE without its size.
FixturePage standard_page(const std::string& image, int32_t w, int32_t h, int32_t res, int32_t langid = 9) {
  FixturePage p;
  p.attrs.langid = langid;
  p.attrs.w = w;
  p.attrs.h = h;
  p.attrs.resolution = res;
  p.attrs.imagefile = image;
  p.line_top = 300 * res / 300.0;
  p.line_h = 60 * res / 300.0;
  p.words = standard_words(res);
  return p;
}

// Each test gets a fresh pair of folders. Page images in `temp_` count as the job's own and go
// once converted, while files in `out_` stand for the client's and stay, so the folder a test
// picks for an image decides its fate.
class Builder : public ::testing::Test {
 protected:
  void SetUp() override {
    char temp[] = "/tmp/tqpdf-temp-XXXXXX";
    char out[] = "/tmp/tqpdf-out-XXXXXX";
    // mkdtemp writes the unique name over the X's, which is why the templates are writable arrays
    // and not string constants. The closing slash lets tests append a bare file name.
    temp_ = std::string(mkdtemp(temp)) + "/";
    out_ = std::string(mkdtemp(out)) + "/";
    // The builder already exists here, but its constructor only binds the flags and the log, so
    // the variable is in place before any Initialize call. Temporary images then land in `temp_`,
    // where no_temp_images looks for them.
    setenv("TMPDIR", temp_.c_str(), 1);
    builder_.SetVersionText("Glyphora PDF formatter 1.0");
    builder_.settings.text_layer = true;
  }
  void TearDown() override {
    log_.Close();
    // After a failure both folders stay on disk with the images, PDFs and log that led to it.
    if (!::testing::Test::HasFailure()) {
      for (const std::string& d : {temp_, out_}) {
        for (const std::string& f : files_in(d)) std::remove((d + f).c_str());
        ::rmdir(d.c_str());
      }
    }
  }

  // The reader's calls for a document: 0 or the first failure code.
  int32_t run(const std::vector<FixturePage>& pages, const std::string& output, bool save = true) {
    builder_.SetOutputFilename(output);
    builder_.Initialize();
    for (const FixturePage& p : pages) {
      // Set-up comes first because it settles the page's language and box scale; text_layer_on()
      // and box_scale() asked earlier would answer for the page before. A failing page returns
      // without reaching Finish, so nothing is saved.
      int32_t r = builder_.SetupCurrentPDFPage(p.attrs);
      if (r != 0) return r;
      // Content is painted in the order it is added. Invisible words go in before the image,
      // visible ones must follow it or the image would cover them, and a page without a text layer
      // gets its image alone.
      const bool image_first = !builder_.text_layer_on() || flags_.text_over_image();
      if (image_first && builder_.CreateImageElement() != 0) return -1;
      if (builder_.text_layer_on()) {
        // Typefaces are added ahead of the words, since a word whose key is not in the table falls
        // back to Helvetica.
        for (const auto& t : p.typefaces) builder_.typefaces.AddTypeface(t.first, t.second);
        // Fixture boxes are in pixels of the page image, whereas the builder takes pixels of the
        // embedded one. With a 300 dpi page reduced to 150 the scale is 2, so x 300 and width 560
        // become 150 and 280.
        const double s = builder_.box_scale();
        for (const FixtureWord& fw : p.words) {
          PdfWord w;
          w.text = fw.text;
          w.typeface_id = fw.tf;
          w.bold = fw.bold;
          w.italic = fw.italic;
          w.point_size = p.point_size;
          // PdfBox is ordered top, left, width, height. The line's box carries just its top and
          // height; left and width are passed as 0.
          w.line = {pdfl_box_value(p.line_top, s), 0, 0, pdfl_box_value(p.line_h, s)};
          w.box = {pdfl_box_value(p.line_top, s), pdfl_box_value(fw.x, s), pdfl_box_value(fw.w, s),
                   pdfl_box_value(p.line_h, s)};
          if (builder_.CreateTextElement(w) != 0) return -1;
        }
      }
      if (!image_first && builder_.CreateImageElement() != 0) return -1;
    }
    return builder_.Finish(save);
  }

  // Every PDF written passes qpdf's check; its pages are rendered into the build tree.
  void check_and_render(const std::string& pdf, const std::string& name) {
    std::string report;
    EXPECT_TRUE(pdf_tools::qpdf_ok(pdf, &report)) << report;
    const char* bin = std::getenv("GLYPHORA_BINARY_DIR");
    // The mkdir result is ignored because the folder usually exists from an earlier test. Without
    // the environment variable the pages go under the current directory.
    const std::string dir = std::string(bin ? bin : ".") + "/tqpdf-pages";
    ::mkdir(dir.c_str(), 0755);
    // The rendered pages are for looking at; the outcome of this command is not tested. Reusing a
    // `name` overwrites the earlier pictures.
    pdf_tools::run("pdftoppm -png -r 40 '" + pdf + "' '" + dir + "/" + name + "'");
  }

  // The file with its streams uncompressed, for reading the content operators.
  std::string uncompressed(const std::string& pdf) {
    // Object streams are disabled so that dictionaries, such as those holding /BaseFont, appear as
    // plain text along with the page content. The copy is removed again to keep listings of `out_`
    // exact.
    const std::string qdf = out_ + "qdf.pdf";
    pdf_tools::run("qpdf --qdf --object-streams=disable '" + pdf + "' '" + qdf + "'");
    const std::string text = read_text(qdf);
    std::remove(qdf.c_str());
    return text;
  }

  // Each word of page `page` lies at its box: x within 2 points, its middle on its line.
  void expect_words_at_boxes(const std::string& pdf, int page, const FixturePage& p) {
    const auto words = pdf_tools::bbox_words(pdf, page);
    // Being fatal, this check also guards the loop, which indexes both lists by the same `i`.
    ASSERT_EQ(words.size(), p.words.size());
    // Points per page pixel: 0.24 at 300 dpi, so "Searchable" at x 300 and width 560 should span
    // 72 to 206.4 points.
    const double pt = 72.0 / p.attrs.resolution;
    for (size_t i = 0; i < words.size(); ++i) {
      EXPECT_NEAR(words[i].x_min, p.words[i].x * pt, 2.0) << words[i].text;
      EXPECT_NEAR(words[i].x_max, (p.words[i].x + p.words[i].w) * pt, 2.0) << words[i].text;
      // Type is sized to the box's width, not its height, so the glyphs need not fill the line and
      // only their middle is tested. At 300 dpi the line runs from 72 to 86.4 points, which allows
      // a middle between 70 and 88.4.
      const double middle = (words[i].y_min + words[i].y_max) / 2;
      EXPECT_GT(middle, p.line_top * pt - 2) << words[i].text;
      EXPECT_LT(middle, (p.line_top + p.line_h) * pt + 2) << words[i].text;
    }
  }

  bool no_temp_images() {
    for (const std::string& f : files_in(temp_)) {
      // rfind with position 0 is a starts-with test. Images made by the tests never use this
      // prefix, so they do not count.
      if (f.rfind("~tqrg", 0) == 0) return false;
    }
    return true;
  }

  // Declaration order matters: the log refers to the flags, and the builder refers to both, so
  // they must be constructed in this order. Because the builder holds references, a test can
  // change a flag between runs and the builder sees it.
  CFormatterFlags flags_;
  CFormatterLog log_{flags_};
  CPDFLWrapper builder_{flags_, log_};
  std::string temp_, out_;
};

TEST_F(Builder, ColourPageHalvedToJpegOrGroup4) {
  if (!pdf_tools::have("qpdf") || !pdf_tools::have("pdfimages")) GLYPH_MISSING() << "qpdf or poppler-utils missing";
  struct Case {
    int32_t bits;
    const char* colour;
    const char* enc;
  } cases[] = {{24, "rgb", "jpeg"}, {1, "gray", "ccitt"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    const std::string image = temp_ + "page1.cmp", pdf = out_ + "a4.pdf";
    // The page image is made anew for each case, because the previous run deleted it after
    // converting it.
    make_page(image, 2480, 3508, 24, 300);
    builder_.settings.desired_resolution = 150;
    builder_.settings.desired_bits = c.bits;
    const FixturePage page = standard_page(image, 2480, 3508, 300);
    ASSERT_EQ(run({page}, pdf), 0);
    EXPECT_DOUBLE_EQ(builder_.box_scale(), 2.0);
    EXPECT_FALSE(exists(image));  // the job's page image went once converted
    EXPECT_TRUE(no_temp_images());
    check_and_render(pdf, std::string("a4-150dpi-") + c.enc);
    const std::string info = pdf_tools::run("pdfinfo '" + pdf + "'");
    // The page keeps its physical size although the image is halved: 2480 * 72 / 300 = 595.2 and
    // 3508 * 72 / 300 = 841.92.
    EXPECT_NE(info.find("Page size:       595.2 x 841.92 pts (A4)"), std::string::npos) << info;
    EXPECT_NE(info.find("Creator:         Glyphora PDF formatter 1.0"), std::string::npos) << info;
    const auto images = pdf_tools::image_list(pdf);
    ASSERT_EQ(images.size(), 1u);
    // Columns follow the pdfimages listing: 3 and 4 are width and height, 5 the colour, 8 the
    // encoding, 12 the horizontal resolution.
    EXPECT_EQ(images[0][3], "1240");
    EXPECT_EQ(images[0][4], "1754");
    EXPECT_EQ(images[0][5], c.colour);
    EXPECT_EQ(images[0][8], c.enc);
    EXPECT_EQ(images[0][12], "150");
    if (c.bits == 1) {
      // A negative K marks Group 4 data, and Columns must equal the row width of 1240 for a reader
      // to decode the rows.
      EXPECT_NE(read_text(pdf).find("/K -1 /Columns 1240"), std::string::npos);
    }
    // pdftotext ends every page with a form feed, hence the \f here and in the later comparisons.
    EXPECT_EQ(pdf_tools::run("pdftotext -raw '" + pdf + "' -"), "Searchable page words\n\f");
    expect_words_at_boxes(pdf, 1, page);
    EXPECT_EQ(builder_.settings.desired_resolution, 150);
  }
}

TEST_F(Builder, ResolutionIsDecidedPerPage) {
  if (!pdf_tools::have("qpdf") || !pdf_tools::have("pdfimages")) GLYPH_MISSING() << "qpdf or poppler-utils missing";
  const std::string low = temp_ + "p100.cmp", high = temp_ + "p300.cmp", pdf = out_ + "two.pdf";
  make_page(low, 850, 1100, 8, 100);
  make_page(high, 1800, 1200, 8, 300);
  builder_.settings.desired_resolution = 150;
  builder_.settings.desired_bits = 8;
  // The low-resolution page comes first: if its decision to stay at 100 dpi leaked into the
  // settings or the next page, the second image would not come out at 150.
  const std::vector<FixturePage> pages = {standard_page(low, 850, 1100, 100), standard_page(high, 1800, 1200, 300)};
  ASSERT_EQ(run(pages, pdf), 0);
  check_and_render(pdf, "resolution-per-page");
  const auto images = pdf_tools::image_list(pdf);
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[0][3], "850");  // 100 dpi stays 100
  EXPECT_EQ(images[0][12], "100");
  EXPECT_EQ(images[1][3], "900");  // 300 dpi halved, as the client asked 150
  EXPECT_EQ(images[1][12], "150");
  EXPECT_EQ(images[1][5], "gray");
  EXPECT_EQ(images[1][8], "jpeg");
  expect_words_at_boxes(pdf, 1, pages[0]);
  expect_words_at_boxes(pdf, 2, pages[1]);
  EXPECT_EQ(builder_.settings.desired_resolution, 150);
}

TEST_F(Builder, BoldWordWithUmlautsInTimes) {
  if (!pdf_tools::have("qpdf") || !pdf_tools::have("pdftotext")) GLYPH_MISSING() << "qpdf or poppler-utils missing";
  const std::string image = temp_ + "page.cmp", pdf = out_ + "umlaut.pdf";
  make_page(image, 1799, 600, 1, 300);  // rows that end inside a byte
  FixturePage page = standard_page(image, 1799, 600, 300);
  page.typefaces = {{"3", "Times New Roman"}};
  // After text, x and width come the key, bold and italic. The three words cover bold, italic and
  // a key missing from the table.
  page.words = {{u"Gr\u00F6\u00DFe", 300, 560, 3, 1, 0}, {u"U\u0308bel", 900, 230, 3, 0, 1}, {u"x", 1170, 300, 9}};
  ASSERT_EQ(run({page}, pdf), 0);
  check_and_render(pdf, "umlaut");
  const std::string qdf = uncompressed(pdf);
  EXPECT_NE(qdf.find("/BaseFont /Times-Bold"), std::string::npos);
  EXPECT_NE(qdf.find("/BaseFont /Times-Italic"), std::string::npos);
  EXPECT_NE(qdf.find("/BaseFont /Helvetica"), std::string::npos);  // key 9 is not in the table
  // Render mode 3 neither fills nor strokes, which makes the words invisible but searchable. Mode
  // 0 must not occur, as it would paint them.
  EXPECT_NE(qdf.find("3 Tr"), std::string::npos);
  EXPECT_EQ(qdf.find("0 Tr"), std::string::npos);
  EXPECT_NE(qdf.find("<4772f6df65> Tj"), std::string::npos);  // one byte of code page 1252 each
  EXPECT_NE(qdf.find("<dc62656c> Tj"), std::string::npos);  // U and a combining diaeresis composed
  // The literals are split because a hex escape takes in every hex digit that follows: the "e"
  // after \x9F and the "be" after \x9C would otherwise be read as part of the number.
  EXPECT_EQ(pdf_tools::run("pdftotext -raw '" + pdf + "' -"), "Gr\xC3\xB6\xC3\x9F" "e \xC3\x9C" "bel x\n\f");
}

TEST_F(Builder, TextLayerIsDecidedPerPageByLanguage) {
  if (!pdf_tools::have("qpdf") || !pdf_tools::have("pdftotext")) GLYPH_MISSING() << "qpdf or poppler-utils missing";
  std::vector<FixturePage> pages;
  // The language without a text layer sits in the middle, so the third page shows that the refusal
  // ends with its own page.
  for (int32_t langid : {9, 32, 1}) {
    const std::string image = temp_ + "lang" + std::to_string(langid) + ".cmp";
    make_page(image, 1800, 600, 1, 300);
    pages.push_back(standard_page(image, 1800, 600, 300, langid));
  }
  const std::string pdf = out_ + "lang.pdf";
  ASSERT_EQ(run(pages, pdf), 0);
  check_and_render(pdf, "language");
  EXPECT_EQ(pdf_tools::run("pdftotext -raw -f 1 -l 1 '" + pdf + "' -"), "Searchable page words\n\f");
  EXPECT_EQ(pdf_tools::run("pdftotext -raw -f 2 -l 2 '" + pdf + "' -"), "\f");
  EXPECT_EQ(pdf_tools::run("pdftotext -raw -f 3 -l 3 '" + pdf + "' -"), "Searchable page words\n\f");
  EXPECT_TRUE(builder_.settings.text_layer);
}

TEST_F(Builder, TextOverImageDrawsTheWordsVisiblyOverTheImage) {
  if (!pdf_tools::have("qpdf") || !pdf_tools::have("pdftoppm")) GLYPH_MISSING() << "qpdf or poppler-utils missing";
  flags_.TextOverImage = 1;
  const std::string image = temp_ + "page.tif", pdf = out_ + "visible.pdf";
  const char* src = std::getenv("GLYPHORA_SOURCE_DIR");
  ASSERT_NE(src, nullptr);
  // The run works on a copy in `temp_`, where a page image may be deleted after conversion, so the
  // sample in the source tree is left alone.
  const std::vector<uint8_t> tif = read_all(std::string(src) + "/samples/page.tif");
  ASSERT_EQ(fio_write_file(image, tif), kFioOk);
  FixturePage page = standard_page(image, 2550, 3300, 300);
  page.point_size = 20;
  ASSERT_EQ(run({page}, pdf), 0);
  check_and_render(pdf, "text-over-image");
  const std::string qdf = uncompressed(pdf);
  // With a single page, both operators belong to one content stream, so their offsets in the file
  // give the painting order.
  const size_t image_at = qdf.find("/Im1 Do"), text_at = qdf.find("0 Tr");
  ASSERT_NE(image_at, std::string::npos);
  ASSERT_NE(text_at, std::string::npos);
  EXPECT_LT(image_at, text_at);  // the words are painted over the image
}

TEST_F(Builder, BadInputGivesClearCodesAndLosesNothing) {
  if (!pdf_tools::have("qpdf") || !pdf_tools::have("pdfimages")) GLYPH_MISSING() << "qpdf or poppler-utils missing";
  const std::string garbage = temp_ + "garbage.tif";
  ASSERT_EQ(fio_write_file(garbage, std::vector<uint8_t>(64, 'x')), kFioOk);
  const std::string good = temp_ + "good.cmp";
  make_page(good, 600, 600, 8, 300);
  struct Case {
    const char* name;
    std::string image;
    int32_t resolution;
  } cases[] = {{"missing", temp_ + "none.tif", 300}, {"unreadable", garbage, 300}, {"no resolution", good, 0}};
  // The same builder serves all three cases: Finish(false) releases the failed document before the
  // next Initialize. The last case has a readable image but a resolution of 0, from which no page
  // size in points could be worked out.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    builder_.Initialize();
    PdfPageAttributes a;
    a.w = a.h = 600;
    a.resolution = c.resolution;
    a.imagefile = c.image;
    EXPECT_EQ(builder_.SetupCurrentPDFPage(a), kTqpdfGeneralError);
    EXPECT_EQ(builder_.pages_made(), 0);
    EXPECT_TRUE(no_temp_images());
    builder_.Finish(false);
  }
  EXPECT_TRUE(exists(good));  // nothing was taken from a page that failed
  // A depth the PDF does not hold as JPEG goes to 8 bits; a word too long for the buffer is
  // left out and the next word still goes in.
  builder_.settings.desired_bits = 4;
  FixturePage page = standard_page(good, 600, 600, 300);
  page.words = {{std::u16string(300, u'a'), 10, 200}, {u"after", 300, 200}};
  const std::string pdf = out_ + "bad.pdf";
  ASSERT_EQ(run({page}, pdf), 0);
  check_and_render(pdf, "depth-four");
  const auto images = pdf_tools::image_list(pdf);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0][5], "gray");
  EXPECT_EQ(images[0][8], "jpeg");
  EXPECT_EQ(pdf_tools::run("pdftotext -raw '" + pdf + "' -"), "after\n\f");
  // A PAGE without its size: the page takes the image's.
  make_page(good, 600, 600, 8, 300);  // the first run used up the page image
  FixturePage sizeless = standard_page(good, 0, 0, 300);
  ASSERT_EQ(run({sizeless}, pdf), 0);
  const std::string info = pdf_tools::run("pdfinfo '" + pdf + "'");
  // 600 pixels at 300 dpi are two inches, or 144 points.
  EXPECT_NE(info.find("Page size:       144 x 144 pts"), std::string::npos) << info;
  // The file to embed gone between page set-up and placing: the image fails, nothing else.
  const std::string jpeg = out_ + "gone.jpg";
  // The wanted depth is still 4 here, which for JPEG means 8 bits. This file is already an 8-bit
  // JPEG at full resolution, so it is embedded directly and embed_file() names it rather than a
  // temporary file.
  make_page(jpeg, 600, 600, 8, 300, true);
  builder_.Initialize();
  ASSERT_EQ(builder_.SetupCurrentPDFPage(standard_page(jpeg, 600, 600, 300).attrs), 0);
  EXPECT_EQ(builder_.embed_file(), jpeg);
  std::remove(jpeg.c_str());
  EXPECT_EQ(builder_.CreateImageElement(), -1);
  builder_.Finish(false);
}

TEST_F(Builder, CodePage1252Words) {
  EXPECT_EQ(pdfl_to_cp1252(u"\u20AC\u0153\u00FF"), "\x80\x9C\xFF");
  // A character outside the code page becomes one question mark, and so does a surrogate pair: its
  // two UTF-16 units count as a single character.
  EXPECT_EQ(pdfl_to_cp1252(u"a\u4E2Db\U0001F600"), "a?b?");
  EXPECT_EQ(pdfl_to_cp1252(std::u16string(255, u'x')).size(), 255u);  // 255 and the zero fit
  EXPECT_EQ(pdfl_to_cp1252(std::u16string(256, u'x')), "");
  CTypefaceTable t;
  t.AddTypeface("4", "Courier New");
  t.AddTypeface("4", "Arial");  // a key already present keeps its first face
  t.AddTypeface("5", "SimSun");
  t.AddTypeface("6", "Wingdings");
  // Bold italic is looked up under key 4 + 30 = 34. The Courier face also shows that the second
  // AddTypeface for id 4 changed nothing.
  EXPECT_EQ(t.FindFont(4, 1, 1), "Courier-BoldOblique");
  EXPECT_EQ(t.FindFont(4, 0, 0), "Courier");
  EXPECT_EQ(t.FindFont(5, 0, 0), "Helvetica");
  // The fallback ignores style: bold for an unmapped face still gives plain Helvetica, not its
  // bold cut.
  EXPECT_EQ(t.FindFont(5, 1, 0), "Helvetica");
  EXPECT_EQ(t.size(), 5u);
}

TEST_F(Builder, WhichFilesGoAndWhichStay) {
  if (!pdf_tools::have("qpdf")) GLYPH_MISSING() << "qpdf missing";
  // A client's own scan outside the temporary folder is converted but never deleted.
  const std::string client = out_ + "scan.cmp";
  make_page(client, 600, 600, 1, 300);
  ASSERT_EQ(run({standard_page(client, 600, 600, 300)}, out_ + "client.pdf"), 0);
  EXPECT_TRUE(exists(client));
  EXPECT_TRUE(no_temp_images());
  // A JPEG at full resolution and depth is embedded as it is, byte for byte, and stays.
  const std::string jpeg = temp_ + "photo.jpg", pdf = out_ + "photo.pdf";
  make_page(jpeg, 600, 600, 24, 300, true);
  ASSERT_EQ(run({standard_page(jpeg, 600, 600, 300)}, pdf), 0);
  EXPECT_TRUE(exists(jpeg));
  const std::vector<uint8_t> bytes = read_all(jpeg), file = read_all(pdf);
  // Finding the whole JPEG as one unbroken run inside the PDF proves that it was not decoded and
  // compressed again.
  EXPECT_NE(std::search(file.begin(), file.end(), bytes.begin(), bytes.end()), file.end());
  // SaveTempFiles 1 keeps the page images and the temporary Group 4 files.
  flags_.SaveTempFiles = 1;
  std::vector<FixturePage> pages;
  for (const char* name : {"k1.cmp", "k2.cmp"}) {
    make_page(temp_ + name, 600, 600, 1, 300);
    pages.push_back(standard_page(temp_ + name, 600, 600, 300));
  }
  ASSERT_EQ(run(pages, out_ + "kept.pdf"), 0);
  EXPECT_TRUE(exists(temp_ + "k1.cmp") && exists(temp_ + "k2.cmp"));
  int g4 = 0;
  for (const std::string& f : files_in(temp_)) g4 += f.rfind("~tqrg", 0) == 0 && f.find(".g4") != std::string::npos;
  EXPECT_EQ(g4, 2);  // unique names: the second page did not overwrite the first
}

TEST_F(Builder, SavingReplacesWholeAndDroppingTouchesNothing) {
  const std::string image = temp_ + "p.cmp", pdf = out_ + "doc.pdf";
  ASSERT_EQ(fio_write_file(pdf, {'o', 'l', 'd'}), kFioOk);
  flags_.SaveTempFiles = 1;  // the same page image serves every run
  make_page(image, 600, 600, 1, 300);
  ASSERT_EQ(run({standard_page(image, 600, 600, 300)}, pdf, false), 0);
  EXPECT_EQ(read_text(pdf), "old");  // a dropped document leaves the earlier file
  ASSERT_EQ(run({standard_page(image, 600, 600, 300)}, pdf), 0);
  EXPECT_EQ(read_text(pdf).compare(0, 5, "%PDF-"), 0);
  EXPECT_EQ(files_in(out_), std::vector<std::string>{"doc.pdf"});  // no temporary name left
  // A folder that does not exist: the error's code and lines, and no file anywhere.
  flags_.GenerateLogFile = 1;
  // The log is kept in `temp_` so that `out_` can still be checked for holding doc.pdf and nothing
  // else.
  log_.Open(temp_ + kFormatterLogName, "1.0");
  // The missing folder surfaces as error 2, which has no formatter code of its own and so ends as
  // kTqpdfUnspecified, 768.
  ASSERT_EQ(run({standard_page(image, 600, 600, 300)}, out_ + "missing/doc.pdf"), kTqpdfUnspecified);
  log_.Close();
  const std::string log = read_text(temp_ + kFormatterLogName);
  EXPECT_NE(log.find("CPDFLWrapper::Finish    Error code: 2, Error Message: "), std::string::npos) << log;
  EXPECT_NE(log.find("CPDFLWrapper::Finish    Error code: 2, <ErrSysMDSystem> Unspecified error!\r\n"),
            std::string::npos);
  EXPECT_EQ(files_in(out_), std::vector<std::string>{"doc.pdf"});
}

// Errors 112 and 39 share the disk-full code, and 3 stands for errors with no mapping, which give
// 768. Only the end of each line is compared, because the line is a format string that still holds
// its %ld.
TEST(SaveErrors, WindowsErrorsMapToTheFormattersCodes) {
  const struct {
    uint32_t error;
    int32_t code;
    const char* tail;
  } cases[] = {{112, 512, "<ErrSysASFile> Disk full!"}, {39, 512, "<ErrSysASFile> Disk full!"},
               {19, 513, "Write permission denied!"},  {5, 514, "Access denied!"},
               {32, 515, "Sharing violation!"},         {8, 516, "Not enough memory!"},
               {21, 517, "Device not ready error"},     {31, 518, "General error"},
               {3, 768, "Unspecified error!"}};
  for (const auto& c : cases) {
    const char* line = nullptr;
    EXPECT_EQ(tqpdf_save_error(c.error, &line), c.code);
    EXPECT_NE(std::string(line).find(c.tail), std::string::npos) << c.error;
  }
}

TEST_F(Builder, LogFileHeaderEntriesAndCuts) {
  flags_.GenerateLogFile = 2;  // only 1 switches the log on
  log_.Open(temp_ + kFormatterLogName, "1.0");
  EXPECT_FALSE(exists(temp_ + kFormatterLogName));
  flags_.GenerateLogFile = 1;
  log_.Open(temp_ + kFormatterLogName, "Glyphora 1.0");
  const std::string image = temp_ + "p.cmp";
  make_page(image, 600, 600, 1, 300);
  ASSERT_EQ(run({standard_page(image, 600, 600, 300)}, out_ + "logged.pdf"), 0);
  log_.Printf("%s\r\n", std::string(3000, 'a').c_str());
  log_.Write("<<<< Closing log file >>>>");
  log_.Close();
  const std::string log = read_text(temp_ + kFormatterLogName);
  int mo, d, y, h, mi, s;
  char by[64] = {};
  // The scan must fill all seven fields. %63 leaves room for the terminating zero in `by`, and the
  // set stops at the carriage return, so the version text is taken with its spaces.
  ASSERT_EQ(std::sscanf(log.c_str(), "----- TQ PDF Formatter Log File -----\r\n  Created on %d/%d/%d at %d:%d:%d by %63[^\r]",
                        &mo, &d, &y, &h, &mi, &s, by), 7) << log;
  EXPECT_STREQ(by, "Glyphora 1.0");
  EXPECT_NE(log.find("] -- CPDFLWrapper::SetupCurrentPDFPage\r\n\r\n<file: PDFLWrapper   line:"), std::string::npos);
  EXPECT_NE(log.find("]   CPDFLWrapper::ProcessPageImageFile\r\n"), std::string::npos);
  // Positions are in points from the page's lower left corner. x is 300 * 0.24 = 72; the line's
  // bottom edge is at 144 - 360 * 0.24 = 57.6, and the word is placed one point above it.
  EXPECT_NE(log.find("]   -------- Adding text >>>> Searchable <<<< at (  72.000,   58.600)\r\n"), std::string::npos)
      << log;
  EXPECT_NE(log.find("   - Page image file <CCITTFaxDecode,DeviceGray> w:600 h:600 bpp:1 res:300dpi\r\n"),
            std::string::npos);
  const size_t cut = log.find("aaaa");
  ASSERT_NE(cut, std::string::npos);
  // The entry is measured from the indent before its opening bracket through its line end, so the
  // limit covers the prefix and the closing \r\n as well as the text. Cutting the 3000 letters
  // must still leave that line end in place.
  const size_t entry_start = log.rfind("   [", cut), entry_end = log.find("\r\n", cut) + 2;
  EXPECT_EQ(entry_end - entry_start, kFormatterLogEntryMax);
  EXPECT_NE(log.find("] -- <<<< Closing log file >>>>\r\n"), std::string::npos);
}

}  // namespace
