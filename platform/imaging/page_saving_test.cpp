// Page saves and the converter's pictures over a fixture host: the sample page (bilevel,
// 300 dpi), a grey and a colour page made from it, their "mlt" files written beside the
// test. Files are read back by libtiff's tools and netpbm; Group 4 pictures are wrapped in
// a TIFF header here and decoded by tifftopnm, so the rows are checked by another decoder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/imaging/imaging_write.h"
#include "platform/imaging/kit_test_util.h"
#include "platform/imaging/page_saving.h"
#include "platform/imaging/picture_export.h"
#include "testing/missing.h"

namespace {

std::string scratch(const std::string& name) { return kit_scratch("page_saving_test_", name); }
std::string run(const std::string& command) { return kit_run(command); }

bool exists(const std::string& path) { return std::ifstream(path).good(); }

// The text between the name and the end of its line, empty when the name is missing. tiffinfo
// prints width and length on one line, so asking for "Image Width: " answers "500 Image Length:
// 350". Without a closing newline, end is npos and substr runs to the end of the string.
std::string field(const std::string& info, const std::string& name) {
  const size_t at = info.find(name);
  if (at == std::string::npos) return "";
  const size_t end = info.find('\n', at);
  return info.substr(at + name.size(), end - at - name.size());
}

// Display pixel (x, y) of any depth as brightness.
int32_t shade(const KitBitmap* bm, int32_t x, int32_t y) {
  // y counts from the top of the displayed picture, so in a bottom-up bitmap row 0 is found at
  // storage row height - 1.
  const uint8_t* row = bm->data + int64_t(bm->row_order == kKitBottomUp ? bm->height - 1 - y : y) * bm->bytes_per_line;
  // The leftmost pixel is the byte's highest bit: x = 10 reads bit 5 of byte 1. Taking one palette
  // component as brightness relies on a grey palette.
  if (bm->bits_per_pixel == 1) return bm->palette[row[x >> 3] >> (7 - (x & 7)) & 1][0];
  if (bm->bits_per_pixel == 8) return bm->palette[row[x]][0];
  // The mean of the three bytes does not depend on whether they are stored red first or blue
  // first.
  return (row[3 * x] + row[3 * x + 1] + row[3 * x + 2]) / 3;
}

// The fixture: three pages; page 0 bilevel, 1 grey, 2 colour (sources made from the sample).
class Saving : public ::testing::Test {
 protected:
  // Builds the three sources from one another (bilevel, then grey, then colour), fills the page
  // records, and sets the host before writing the "mlt" files, since those writes read the
  // records.
  void SetUp() override {
    const char* src = std::getenv("GLYPHORA_SOURCE_DIR");
    ASSERT_NE(src, nullptr);
    ASSERT_EQ(kit_load((std::string(src) + "/samples/page.tif").c_str(), &bilevel_, 0, kKitRgb, 1), kKitOk);
    // A smaller page keeps the test quick: the top left 1001 x 700.
    KitBitmap part{};
    // 1001 is not a multiple of 8, so the picture tests can see the width being rounded up to
    // 1008.
    ASSERT_EQ(kit_copy_rect(&part, &bilevel_, nullptr, 100, 150, 1001, 700, 0xFFFFFF), kKitOk);
    // The loaded page is freed before the struct is overwritten. After the assignment bilevel_
    // owns the memory of part, which is therefore not freed here.
    kit_free(&bilevel_);
    bilevel_ = part;
    ASSERT_EQ(kit_copy(&grey_, &bilevel_), kKitOk);
    ASSERT_EQ(kit_convert_bits(&grey_, 8), kKitOk);
    for (int32_t y = 0; y < grey_.height; ++y) {  // a soft background so grey is really grey
      uint8_t* row = kit_row(&grey_, y);
      // Ink becomes 30 and paper 180 to 239, on either side of the 128 that count_differences
      // splits at, so the grey page still compares equal to its bilevel form.
      for (int32_t x = 0; x < grey_.width; ++x) row[x] = uint8_t(row[x] ? 180 + (x + y) % 60 : 30);
    }
    ASSERT_EQ(kit_copy(&colour_, &grey_), kKitOk);
    ASSERT_EQ(kit_convert_bits(&colour_, 24), kKitOk);
    for (int32_t y = 0; y < colour_.height; ++y) {
      uint8_t* row = kit_row(&colour_, y);
      // Replacing one of the three bytes with a ramp over x makes the channels differ, so a save
      // that dropped colour would not match.
      for (int32_t x = 0; x < colour_.width; ++x) row[3 * x + 2] = uint8_t(x % 256);
    }
    for (KitBitmap* b : {&bilevel_, &grey_, &colour_}) b->x_res = b->y_res = 300;
    pages_[0].source = &bilevel_;
    pages_[1].source = &grey_;
    pages_[1].depth_code = 1;
    pages_[2].source = &colour_;
    pages_[2].depth_code = 3;
    for (int i = 0; i < 3; ++i) {
      pages_[i].mlt = scratch("mlt" + std::to_string(i) + ".tif");
      pages_[i].cmp = scratch("cmp" + std::to_string(i));
    }
    host_.page_count = 3;
    host_.current = 0;
    // Hands out a copy of the record at each call, so a test may change pages_ at any time and the
    // next save sees the change.
    host_.page = [this](int32_t i) { return pages_[i]; };
    // Writes a 1-bit copy of the source at the page's resolution and counts the call, so a test
    // can tell whether a save renewed the "mlt" file or used the existing one.
    host_.save_bilevel = [this](int32_t i) {
      ++bilevel_saves_;
      KitBitmap b{};
      if (kit_copy_1bit(&b, pages_[i].source) < 0) return -1;
      b.x_res = b.y_res = pages_[i].resolution;
      const int32_t r = kit_save_file(pages_[i].mlt.c_str(), &b, kKitSaveTiff, 0, 0, nullptr);
      kit_free(&b);
      return r == kKitOk ? 0 : -1;
    };
    host_.qfactor = &qfactor_;
    host_.report_error = [this](int32_t, const std::string& path) { errors_.push_back(path); };
    // Stands in for the user: an empty answer_path_ is a cancelled dialog, and the mode is
    // recorded even then, so asked_ shows whether the dialog came up.
    host_.ask_path = [this](int32_t mode, bool* source, std::string* path, int32_t* format) {
      asked_.push_back(mode);
      if (answer_path_.empty()) return false;
      // A negative answer_source_ leaves the flag as the caller set it; 0 and 1 overrule it.
      if (answer_source_ >= 0) *source = answer_source_ != 0;
      *path = answer_path_;
      *format = answer_format_;
      // TIFF without the source means the bilevel TIFF format. This must come after the flag has
      // its final value.
      if (!*source && *format == kKitSaveTiff) *format = kKitSaveTiffBilevel;
      return true;
    };
    host_.beep = [this] { ++beeps_; };
    host_.graphic_zones = [this] { return zones_; };
    host_.zone_vertices = [this](int32_t i, std::vector<KitPoint>* v) {
      if (i < 0 || i >= int32_t(zones_.size())) return false;
      *v = zones_[size_t(i)];
      return true;
    };
    isave_set_host(&host_);
    for (int32_t i = 0; i < 3; ++i) ASSERT_EQ(host_.save_bilevel(i), 0);
    // The three setup writes are taken off the count, which then holds just the writes a test
    // causes.
    bilevel_saves_ = 0;
  }
  void TearDown() override {
    // The picture is released while the host is still set, because a block from picture_alloc goes
    // back through that host's picture_free.
    isave_free_picture();
    isave_set_host(nullptr);
    for (KitBitmap* b : {&bilevel_, &grey_, &colour_}) kit_free(b);
  }

  KitBitmap bilevel_{}, grey_{}, colour_{};
  IsavePage pages_[3];
  IsaveHost host_;
  // Quality 8 corresponds to the kit's 59.
  int32_t qfactor_ = 8;
  int32_t bilevel_saves_ = 0, beeps_ = 0;
  std::vector<std::string> errors_;
  std::vector<int32_t> asked_;
  std::string answer_path_;
  // -1 keeps the source flag the caller passed to the dialog.
  int32_t answer_format_ = kKitSaveTiff, answer_source_ = -1;
  std::vector<std::vector<KitPoint>> zones_;
};

// The PNM a tool made of `path`, loaded by the kit.
void load_pnm(const std::string& tool, const std::string& path, KitBitmap* bm) {
  const std::string pnm = path + ".pnm";
  // Removes the output of an earlier run, so an old picture cannot pass for this one.
  std::remove(pnm.c_str());
  run(tool + " " + path + " > " + pnm + " 2>/dev/null");
  // A failed ASSERT returns from this helper and not from the test that called it; the test goes
  // on with whatever bm holds.
  ASSERT_EQ(kit_load(pnm.c_str(), bm, 0, kKitRgb, 1), kKitOk) << tool << " " << path;
}

// Compares as black and white, split at 128, so bitmaps of different depth can be matched; smaller
// shifts in shade go unnoticed. A size mismatch answers -1, which also fails a check against 0.
int32_t count_differences(const KitBitmap* a, const KitBitmap* b) {
  if (a->width != b->width || a->height != b->height) return -1;
  int32_t n = 0;
  for (int32_t y = 0; y < a->height; ++y)
    for (int32_t x = 0; x < a->width; ++x) n += (shade(a, x, y) < 128) != (shade(b, x, y) < 128);
  return n;
}

// Group 4 data wrapped in a one-page TIFF (min-is-white, 1 black), written by hand.
void write_g4_tiff(const std::string& path, const uint8_t* data, uint32_t size, int32_t width, int32_t height) {
  // The byte order mark "II" for little-endian, the number 42, and the directory's offset 8,
  // directly after this header.
  std::vector<uint8_t> f = {'I', 'I', 42, 0, 8, 0, 0, 0};
  // Low byte first, to agree with the "II" mark.
  auto u16 = [&f](uint32_t v) {
    f.push_back(uint8_t(v));
    f.push_back(uint8_t(v >> 8));
  };
  auto u32 = [&](uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  // Each pair is a tag and its field type, 4 for a 32-bit and 3 for a 16-bit value. TIFF wants the
  // tags in ascending order.
  const uint16_t tags[][2] = {{256, 4}, {257, 4}, {258, 3}, {259, 3}, {262, 3}, {273, 4}, {277, 3}, {278, 4}, {279, 4}};
  // The strip offset is the header (8), the entry count (2), nine entries of 12 bytes and the
  // next-directory link (4): 122, where the coded data is appended. A change in the number of tags
  // must change this sum, the count below and the loop.
  const uint32_t values[] = {uint32_t(width), uint32_t(height), 1, 4, 0, 8 + 2 + 9 * 12 + 4, 1, uint32_t(height), size};
  u16(9);
  for (int i = 0; i < 9; ++i) {
    u16(tags[i][0]);
    u16(tags[i][1]);
    u32(1);
    // 16-bit fields may be written as 32 bits too: with the low half first, the value lands in the
    // first two bytes of the field, where a reader looks for it.
    u32(values[i]);
  }
  // A next-directory offset of 0 ends the file at one page.
  u32(0);
  f.insert(f.end(), data, data + size);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(f.data()), std::streamsize(f.size()));
}

}  // namespace

TEST_F(Saving, QualityTable) {
  const int32_t expect[] = {255, 227, 199, 171, 143, 115, 87, 59, 30, 2};
  for (int32_t q = 1; q <= 10; ++q) {
    // The host holds a pointer to qfactor_, so changing the member is enough to change the
    // setting.
    qfactor_ = q;
    EXPECT_EQ(isave_jpeg_quality(), expect[q - 1]) << q;
  }
  // Values just outside 1..10 on both sides fall back to setting 8, and so to 59.
  for (int32_t q : {0, 11}) {
    qfactor_ = q;
    EXPECT_EQ(isave_jpeg_quality(), 59) << q;
    EXPECT_EQ(qfactor_, 8) << "stored back";
  }
  host_.job.batch = true;
  // 140 does not occur in the table above, so it can only have come from the job, unmapped.
  host_.job.qfactor = 140;
  EXPECT_EQ(isave_jpeg_quality(), 140);
  EXPECT_EQ(isave_kit_format(1), 87);
  EXPECT_EQ(isave_kit_format(2), 1);
  EXPECT_EQ(isave_kit_format(3), 10);
}

TEST_F(Saving, ReduceBitmapHalvesAnEnlargedPageAndMeetsTheJob) {
  // Enlarged at 600 dpi: the save halves both the size, 1001 x 700 to 500 x 350, and the
  // resolution, 600 to 300. The odd width rounds down.
  pages_[0].enlarged = true;
  pages_[0].resolution = 600;
  const std::string path = scratch("half.tif");
  ASSERT_EQ(isave_current_page_as(path.c_str(), kKitSaveTiff), 0);
  std::string info = run("tiffinfo " + path + " 2>&1");
  EXPECT_EQ(field(info, "Image Width: "), "500 Image Length: 350") << info;
  EXPECT_EQ(field(info, "Resolution: "), "300, 300 pixels/inch");
  // The XML export's page image: the same save at the export's path, kit format 87.
  const std::string xml_page = scratch("xml_page.tif");
  host_.page_image_path = [&] { return xml_page; };
  ASSERT_EQ(isave_page_callback(), 0);
  EXPECT_EQ(field(run("tiffinfo " + xml_page + " 2>&1"), "Image Width: "), "500 Image Length: 350");
  // An automation job for 200 dpi, bilevel, on the grey page of 300 dpi: two thirds, 1 bit.
  host_.current = 1;
  host_.job.batch = true;
  // 200 of 300 dpi scales 1001 x 700 to 667.3 x 466.7, and the expected 667 x 466 shows that
  // fractions are dropped, not rounded.
  host_.job.resolution = 200;
  host_.job.depth_code = 1;
  ASSERT_EQ(isave_current_page_as(path.c_str(), kKitSaveTiff), 0);
  // The flag is expected on although the job's depth code makes the file bilevel: depth is reduced
  // separately from the choice of source.
  EXPECT_TRUE(isave_source_flag());
  info = run("tiffinfo " + path + " 2>&1");
  EXPECT_EQ(field(info, "Image Width: "), "667 Image Length: 466") << info;
  EXPECT_EQ(field(info, "Resolution: "), "200, 200 pixels/inch");
  EXPECT_EQ(field(info, "Bits/Sample: "), "1");
}

TEST_F(Saving, AllPagesAsOneTiffInPageOrder) {
  const std::string path = scratch("all.tif");
  // Current page 2 (colour source): the source flag is set, the others come from "mlt".
  host_.current = 2;
  ASSERT_EQ(isave_all_pages_as(path.c_str(), kKitSaveTiff), 0);
  const std::string info = run("tiffinfo " + path + " 2>&1");
  size_t dirs = 0;
  // The condition moves at to the next match, and the increment steps past its first character so
  // the same match is not found again.
  for (size_t at = 0; (at = info.find("TIFF Directory", at)) != std::string::npos; ++at) ++dirs;
  EXPECT_EQ(dirs, 3u) << info;
  const std::string prefix = scratch("all_");
  // tiffsplit names its parts aaa, aab, aac in directory order, which ties each name to a page
  // index. Leftovers of an earlier run are removed first.
  run("rm -f " + prefix + "*; tiffsplit " + path + " " + prefix);
  const char* names[3] = {"aaa", "aab", "aac"};
  // Page 1 has a grey source but comes out with 1 bit, because only the current page, 2, is taken
  // from its source.
  const int32_t depth[3] = {1, 1, 24};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    KitBitmap back{};
    load_pnm("tifftopnm", prefix + names[i] + ".tif", &back);
    EXPECT_EQ(back.bits_per_pixel, depth[i]);
    EXPECT_EQ(count_differences(&back, pages_[i].source), 0);
    kit_free(&back);
  }
  // Page numbers in the file count from 0, so the third of three pages is 2 of 3.
  EXPECT_EQ(field(run("tiffinfo " + prefix + "aac.tif"), "Page Number: "), "2-3");
  // Format 29 clears the source flag: the current page is written to "mlt" first.
  bilevel_saves_ = 0;
  ASSERT_EQ(isave_all_pages_as(path.c_str(), kKitSaveTiffBilevel), 0);
  // One write: the current page's. The other two are read from the "mlt" files that SetUp left.
  EXPECT_EQ(bilevel_saves_, 1);
  EXPECT_EQ(run("tiffinfo " + path + " 2>&1").find("Bits/Sample: 8"), std::string::npos);
}

TEST_F(Saving, CurrentPageInEveryFormatReadByOtherTools) {
  host_.current = 2;
  // The type index goes through isave_kit_format as in the dialog. In the first case source 0
  // makes ask_path turn TIFF into its bilevel format, hence 1 bit from a colour page.
  struct Case {
    int32_t type_index, source;
    const char* name;
    const char* tool;
    int32_t bits;
  } cases[] = {
      {1, 0, "bilevel.tif", "tifftopnm", 1}, {1, 1, "colour.tif", "tifftopnm", 24},
      {2, 1, "colour.pcx", "pcxtoppm", 24},  {3, 1, "colour.jpg", "jpegtopnm", 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    answer_path_ = scratch(c.name);
    answer_format_ = isave_kit_format(c.type_index);
    answer_source_ = c.source;
    ASSERT_EQ(isave_current_page_dialog(), 0);
    KitBitmap back{};
    load_pnm(c.tool, answer_path_, &back);
    EXPECT_EQ(back.bits_per_pixel, c.bits);
    if (c.type_index == 3) {
      // JPEG is lossy, so closeness is measured instead of equality. 28 dB allows a mean squared
      // error of about 103, roughly 10 levels of 255.
      double se = 0;
      for (int32_t y = 0; y < back.height; ++y)
        for (int32_t x = 0; x < back.width; ++x) se += std::pow(shade(&back, x, y) - shade(&colour_, x, y), 2);
      const double psnr = 10 * std::log10(255.0 * 255 / (se / back.width / back.height));
      EXPECT_GT(psnr, 28.0);
    } else if (c.bits == 1) {
      // The file should match the kit's own 1-bit copy of the colour page, since that is how
      // save_bilevel makes the "mlt" file.
      KitBitmap mlt{};
      ASSERT_EQ(kit_copy_1bit(&mlt, &colour_), kKitOk);
      EXPECT_EQ(count_differences(&back, &mlt), 0);
      kit_free(&mlt);
    } else {
      EXPECT_EQ(count_differences(&back, &colour_), 0);
    }
    kit_free(&back);
  }
  answer_path_.clear();  // cancelled
  EXPECT_EQ(isave_current_page_dialog(), -1);
  host_.page_count = 0;  // no page: no dialog
  // Emptied because the calls above have recorded their modes; it must still be empty after the
  // call without pages.
  asked_.clear();
  EXPECT_EQ(isave_current_page_dialog(), -1);
  EXPECT_TRUE(asked_.empty());
  // Neither a cancelled dialog nor a missing page counts as a refused save, so report_error stays
  // silent.
  EXPECT_TRUE(errors_.empty());
}

TEST_F(Saving, RefusedSaveAnswersMinusOneAndLeavesNoFile) {
  const char* dir = std::getenv("GLYPHORA_BINARY_DIR");
  // Two ways to be refused: a folder that does not exist, and a path that names a directory.
  for (const std::string& path : {scratch("no-such-folder/page.tif"), std::string(dir ? dir : ".")}) {
    SCOPED_TRACE(path);
    errors_.clear();
    EXPECT_EQ(isave_current_page_as(path.c_str(), kKitSaveTiff), -1);
    // One report for one refusal, carrying the path as given. The list is compared before the
    // multi-page save below adds its own entry.
    EXPECT_EQ(errors_, std::vector<std::string>{path});
    EXPECT_EQ(isave_all_pages_as(path.c_str(), kKitSaveTiff), -1);
  }
  EXPECT_FALSE(exists(scratch("no-such-folder/page.tif")));
  // A read-only file (immutable, so that it holds for root too) keeps its bytes.
  const std::string locked = scratch("locked.tif");
  // An interrupted run may have left the file immutable, so the flag is cleared before the text is
  // written; otherwise printf would fail.
  run("chattr -i " + locked + " 2>/dev/null; printf old > " + locked);
  // The word "done" is printed only when chattr succeeds, which needs the right privilege and a
  // file system that supports the flag.
  if (run("chattr +i " + locked + " 2>&1 && echo done").find("done") == std::string::npos) {
    GLYPH_MISSING() << "no immutable files here";
  }
  errors_.clear();
  EXPECT_EQ(isave_current_page_as(locked.c_str(), kKitSaveTiff), -1);
  EXPECT_EQ(errors_.size(), 1u);
  std::ifstream f(locked);
  // The old text must survive whole: a save that emptied the file before failing would show up
  // here.
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>()), "old");
  // Clears the flag again so that the file can be deleted or rewritten later.
  run("chattr -i " + locked);
}

TEST_F(Saving, GraphicsWhiteOutsideTwoZones) {
  host_.current = 1;
  answer_path_ = scratch("graphics.pcx");
  answer_format_ = kKitSavePcx;
  // With zones_ still empty the answer comes before the dialog: one beep and nothing in asked_,
  // even though a path is ready.
  EXPECT_EQ(isave_graphics_dialog(), -1) << "no graphic zone";
  EXPECT_EQ(beeps_, 1);
  EXPECT_TRUE(asked_.empty());
  // Vertex lists as the zone table keeps them: every other corner of the outline.
  zones_ = {{{10, 20}, {200, 120}}, {{300, 400}, {500, 600}, {400, 500}}};  // a rectangle and an L
  ASSERT_EQ(isave_graphics_dialog(), 0);
  EXPECT_EQ(isave_save_mode(), 0);
  KitBitmap back{};
  load_pnm("pcxtoppm", answer_path_, &back);
  // The picture is the box around both zones, ends included: 500 - 10 + 1 = 491 wide and 600 - 20
  // + 1 = 581 high.
  EXPECT_EQ(back.width, 491);
  EXPECT_EQ(back.height, 581);
  int32_t inside_same = 0, outside_white = 0, outside = 0;
  for (int32_t y = 0; y < back.height; ++y)
    for (int32_t x = 0; x < back.width; ++x) {
      // The picture's corner lies at page position (10, 20), so picture pixels are moved by that
      // much before they are compared with the page.
      const int32_t px = x + 10, py = y + 20;
      // The L is the square from (300, 400) to (500, 600) without its lower left part, where y is
      // over 500 and x under 400.
      const bool in = (px <= 200 && py <= 120) || (px >= 300 && py >= 400 && (py <= 500 || px >= 400));
      if (in) {
        inside_same += std::abs(shade(&back, x, y) - shade(&grey_, px, py)) <= 1;
      } else {
        ++outside;
        outside_white += shade(&back, x, y) == 255;
      }
    }
  // Pixel counts with both borders included: the rectangle is 191 x 101, the L's upper bar 201 x
  // 101, and its leg 101 wide over the 100 rows from 501 to 600.
  EXPECT_EQ(inside_same, 191 * 101 + 201 * 101 + 101 * 100);
  EXPECT_EQ(outside_white, outside);
  kit_free(&back);
}

TEST(Outline, Tracing) {
  std::vector<KitPoint> p;
  // The second edge runs right to left: the order of an edge's two ends must not matter.
  const OutlineEdge rect[] = {{100, 300, 50}, {300, 100, 250}};
  ASSERT_EQ(isave_trace_outline(2, rect, &p), 0);
  // The walk starts at the right end of the top edge, goes down and across, and closes at that
  // edge's left end, which appears twice.
  const std::vector<std::pair<int, int>> want = {{300, 50}, {300, 250}, {100, 250}, {100, 50}, {100, 50}};
  ASSERT_EQ(p.size(), want.size());
  for (size_t i = 0; i < p.size(); ++i) EXPECT_EQ(std::make_pair(int(p[i].x), int(p[i].y)), want[i]) << i;
  // An L: top edge 0..200 at 0, step 100..200 at 100, bottom 0..100 at 300.
  const OutlineEdge l[] = {{100, 200, 100}, {0, 200, 0}, {100, 0, 300}};
  ASSERT_EQ(isave_trace_outline(3, l, &p), 0);
  ASSERT_EQ(p.size(), 7u);
  std::vector<std::pair<int, int>> corners;
  // Drops the doubled last corner; sorting then makes the check independent of where the walk
  // starts and which way it turns.
  for (size_t i = 0; i + 1 < p.size(); ++i) corners.push_back({p[i].x, p[i].y});
  std::sort(corners.begin(), corners.end());
  EXPECT_EQ(corners, (std::vector<std::pair<int, int>>{{0, 0}, {0, 300}, {100, 100}, {100, 300}, {200, 0}, {200, 100}}));
  // No end of the second edge lies in column 300, where the walk leaves the first, so the outline
  // cannot be continued.
  const OutlineEdge broken[] = {{100, 300, 50}, {400, 500, 250}};
  EXPECT_EQ(isave_trace_outline(2, broken, &p), -1);
  EXPECT_EQ(isave_trace_outline(1, rect, &p), -1);
  EXPECT_EQ(isave_trace_outline(0, nullptr, &p), -1);
}

TEST_F(Saving, PicturesForTheConverter) {
  int32_t type, height, width;
  const uint8_t* data;
  uint32_t size;
  int32_t allocs = 0, frees = 0;
  std::vector<uint8_t> block;
  // The block belongs to the test and is overwritten by the next allocation, so data must be used
  // before another picture is made.
  host_.picture_alloc = [&](uint32_t n) {
    ++allocs;
    block.assign(n, 0);
    return block.data();
  };
  host_.picture_free = [&] { ++frees; };
  // The bilevel page for PDF: Group 4, type 0, the coded length; decoded by libtiff.
  ASSERT_EQ(isave_page_picture(nullptr, &type, &data, &size, &height, &width), 1);
  EXPECT_EQ(type, kPictureBilevel);
  // 1001 rounded up to a multiple of 8; the added seven columns are white.
  EXPECT_EQ(width, 1008);
  EXPECT_EQ(height, 700);
  // 126 bytes is one row of 1008 pixels. Staying below a quarter of the plain size shows that the
  // coded data was returned and not the uncoded rows.
  EXPECT_LT(size, uint32_t(126 * 700 / 4));
  write_g4_tiff(scratch("page_g4.tif"), data, size, width, height);
  KitBitmap back{};
  load_pnm("tifftopnm", scratch("page_g4.tif"), &back);
  EXPECT_EQ(back.height, 700);
  KitBitmap cut{};
  // The same cut with the same seven white columns, so that both bitmaps have one size and can be
  // compared.
  ASSERT_EQ(kit_copy_rect(&cut, &bilevel_, nullptr, 0, 0, 1008, 700, 0xFFFFFF), kKitOk);
  EXPECT_EQ(count_differences(&back, &cut), 0);
  kit_free(&back);
  kit_free(&cut);
  // A grey page 1001 wide is cut 1008 wide and sent as JPEG; the first picture is freed.
  host_.current = 1;
  ASSERT_EQ(isave_page_picture(nullptr, &type, &data, &size, &height, &width), 1);
  // The block of the first picture goes back to the host when the second is started.
  EXPECT_EQ(frees, 1);
  EXPECT_EQ(type, kPictureJpeg);
  EXPECT_EQ(width, 1008);
  const std::string jpg = scratch("picture.jpg");
  std::ofstream(jpg, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));
  load_pnm("jpegtopnm", jpg, &back);
  EXPECT_EQ(back.width, 1008);
  EXPECT_EQ(back.bits_per_pixel, 8);
  kit_free(&back);
  // A bilevel zone for HTML: the kit's 1-bit PNG, type 4.
  host_.current = 0;
  // The added 0x100 is one of the delivery bits and is masked off, which leaves 35, an HTML code.
  host_.job.output_code = 35 | 0x100;
  const OutlineEdge zone[] = {{10, 49, 5}, {49, 10, 40}};
  // The zone picture answers 0 for success, whereas the page picture and the picture by index
  // answer 1.
  ASSERT_EQ(isave_zone_picture(nullptr, 2, zone, &type, &data, &size, &height, &width), 0);
  EXPECT_EQ(type, kPicturePng1);
  // Columns 10 to 49 make 40 and rows 5 to 40 make 36; zone pictures traced from edges are not
  // widened to a multiple of 8.
  EXPECT_EQ(width, 40);
  EXPECT_EQ(height, 36);
  const std::string png = scratch("zone.png");
  std::ofstream(png, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));
  load_pnm("pngtopnm", png, &back);
  ASSERT_EQ(kit_copy_rect(&cut, &bilevel_, nullptr, 10, 5, 40, 36, 0xFFFFFF), kKitOk);
  EXPECT_EQ(count_differences(&back, &cut), 0);
  kit_free(&back);
  kit_free(&cut);
  // A bilevel zone 13 wide, rows uncoded: 4 bytes a row, bottom-up, bits past 13 cleared.
  host_.job.output_code = 20;
  for (int32_t y = 0; y < 30; ++y) {  // ink in the zone: a diagonal
    uint8_t* row = kit_row(&bilevel_, y);
    // Sets pixel y % 13 of row y: in row 9 that is byte 1, mask 0x80 >> 1.
    row[(y % 13) >> 3] = uint8_t(row[(y % 13) >> 3] | 0x80 >> (y % 13 & 7));
  }
  const OutlineEdge narrow[] = {{0, 12, 0}, {12, 0, 29}};
  ASSERT_EQ(isave_zone_picture(nullptr, 2, narrow, &type, &data, &size, &height, &width), 0);
  EXPECT_EQ(type, kPictureBilevel);
  EXPECT_EQ(width, 13);
  // 13 pixels need 2 bytes, padded to 4, for each of 30 rows.
  EXPECT_EQ(size, 30u * 4);
  int32_t black = 0;
  for (int32_t row = 0; row < 30; ++row) {
    const uint8_t* r = data + 4 * (29 - row);  // the top row is the last
    // Bits 13 to 15, past the width, are the low three bits of the second byte.
    EXPECT_EQ(r[1] & 7, 0);
    EXPECT_EQ(r[2] | r[3], 0);
    for (int32_t x = 0; x < 13; ++x) {
      const bool ink = r[x >> 3] >> (7 - (x & 7)) & 1;
      black += ink;
      EXPECT_EQ(ink, shade(&bilevel_, x, row) < 128);
    }
  }
  EXPECT_GT(black, 0);
  // For output codes 40 to 42 a grey page's zone comes from its bilevel "mlt" file.
  host_.current = 1;
  // 41 selects the "mlt" file, read with kit_load because this host has no load_image. 40 pixels
  // take 5 bytes, padded to 8, which gives the 36 x 8 checked below.
  host_.job.output_code = 41;
  ASSERT_EQ(isave_zone_picture(nullptr, 2, zone, &type, &data, &size, &height, &width), 0);
  EXPECT_EQ(type, kPictureBilevel);
  EXPECT_EQ(size, 36u * 8);
  host_.job.output_code = 20;
  ASSERT_EQ(isave_zone_picture(nullptr, 2, zone, &type, &data, &size, &height, &width), 0);
  EXPECT_EQ(type, kPictureJpeg) << "other codes: the grey source";
  host_.current = 0;
  // Bad index and short or broken outlines: -1, outputs 0.
  zones_ = {{{0, 0}, {20, 20}}};
  EXPECT_EQ(isave_zone_picture_by_index(nullptr, 0, &type, &data, &size, &height, &width), 1);
  // Columns 0 to 20 are 21 pixels, rounded up to 24. The height stays 21, as the colour case below
  // shows.
  EXPECT_EQ(width, 24);
  EXPECT_EQ(type, kPictureBilevel);
  // The colour page's zone: a colour JPEG.
  host_.current = 2;
  ASSERT_EQ(isave_zone_picture_by_index(nullptr, 0, &type, &data, &size, &height, &width), 1);
  EXPECT_EQ(type, kPictureJpeg);
  std::ofstream(jpg, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));
  load_pnm("jpegtopnm", jpg, &back);
  EXPECT_EQ(back.bits_per_pixel, 24);
  EXPECT_EQ(back.width, 24);
  EXPECT_EQ(back.height, 21);
  kit_free(&back);
  host_.current = 0;
  // One below the range, one just past the single zone, and one far outside.
  for (int32_t bad : {-1, 1, 250}) {
    EXPECT_EQ(isave_zone_picture_by_index(nullptr, bad, &type, &data, &size, &height, &width), -1);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(width, 0);
  }
  // A single edge cannot be traced into a polygon, and the call must fail rather than keep the
  // previous picture.
  EXPECT_EQ(isave_zone_picture(nullptr, 1, narrow, &type, &data, &size, &height, &width), -1);
  EXPECT_EQ(isave_zone_picture(nullptr, 0, nullptr, &type, &data, &size, &height, &width), -1);
  EXPECT_EQ(isave_zone_picture_pdf(nullptr, 1, narrow, &type, &data, &size, &height, &width), -1);
  EXPECT_EQ(size, 0u);
  isave_free_picture();
  // Each block taken from the host was given back, including those dropped when a later call
  // started.
  EXPECT_EQ(allocs, frees);
}

TEST_F(Saving, GroupFourPictureOfADitheredPageKeepsEveryRow) {
  // A 600 dpi page dithered pixel by pixel: the costliest rows Group 4 can meet.
  KitBitmap dither{};
  // 4960 is 620 whole bytes, so the random bytes fill the row exactly and no white columns are
  // added.
  ASSERT_EQ(kit_create(&dither, 4960, 300, 1, kKitTopDown), kKitOk);
  // A fixed seed gives the same noise in each run, so a failure can be repeated.
  uint32_t seed = 1;
  for (int32_t y = 0; y < dither.height; ++y) {
    uint8_t* row = kit_row(&dither, y);
    for (int32_t i = 0; i < 620; ++i) {
      seed = seed * 1103515245u + 12345u;
      row[i] = uint8_t(y % 2 ? 0x55 ^ (seed >> 16) : seed >> 16);
    }
  }
  // The record now points at a local bitmap, so the picture has to be made before that bitmap is
  // freed at the end.
  pages_[0].source = &dither;
  pages_[0].resolution = 600;
  int32_t type, height, width;
  const uint8_t* data;
  uint32_t size;
  ASSERT_EQ(isave_page_picture(nullptr, &type, &data, &size, &height, &width), 1);
  EXPECT_EQ(height, 300);
  write_g4_tiff(scratch("dither_g4.tif"), data, size, width, height);
  KitBitmap back{};
  load_pnm("tifftopnm", scratch("dither_g4.tif"), &back);
  // Group 4 is lossless, and each row is coded against the one above it, so one wrong or missing
  // row would disturb what follows.
  EXPECT_EQ(count_differences(&back, &dither), 0);
  kit_free(&back);
  kit_free(&dither);
}
