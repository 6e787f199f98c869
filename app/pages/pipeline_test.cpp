// The page pipeline on real files (the imaging kit's fixtures, written by netpbm and libtiff)
// with an engine double: multi-page files, bad input that leaves the document as it was, the
// resolution rules on files that state 1200, 599 and 204 x 98 dpi, deletes and moves through
// the page commands, page analysis into the zone table (Arabic and Hebrew rules), and turning
// a page with hand-edited zones; the zone editor is handed each page entered.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/images/deskew_test_page.h"
#include "app/pages/pages_test_util.h"
#include "app/pages/pipeline.h"
#include "app/settings/settings_record.h"
#include "app/zones/zone_table.h"
#include "testing/missing.h"

namespace {

std::string fixture(const std::string& name) {
  const char* dir = std::getenv("GLYPHORA_BINARY_DIR");
  return std::string(dir ? dir : ".") + "/kit-fixtures/" + name;
}

// What the pipeline told the outside.
struct Record {
  std::vector<std::string> not_valid;
  std::vector<int32_t> errors;
  int32_t pages_given = 0, zonings = 0;
  int32_t assume_300 = 1;  // the answer to "Invalid resolution"
  int32_t proposed = 0;    // the resolution it proposed
  std::vector<std::pair<int32_t, int32_t>> values;
  int32_t status_pages = 0;
  bool batch = false, dde = false;
  int32_t questions = 0;  // the new-document question, answered Cancel
  std::vector<PageBitmap*> shown;  // the images handed to the zone editor
  int32_t mouse_ends = 0;          // the editor's mouse operation ended
  // The engine's zone list: type, order, box (left, right, top, bottom).
  struct Zone {
    int32_t type, order;
    int16_t box[4];
  };
  std::vector<Zone> zones;
};
Record g_rec;

PipeHost double_host() {
  PipeHost h{};
  h.give_page = [](PageBitmap*, int32_t) { ++g_rec.pages_given; };
  h.set_value = [](int32_t id, int32_t v) {
    g_rec.values.push_back({id, v});
    return 0;
  };
  h.do_zones = [] { return ++g_rec.zonings, 0; };
  h.zone_count = [] { return int32_t(g_rec.zones.size()); };
  h.read_zone = [](int32_t z, int16_t box[4], int16_t* kind, int16_t* edges, int32_t* type) {
    const Record::Zone& r = g_rec.zones[size_t(z)];
    for (int i = 0; i < 4; ++i) box[i] = r.box[i];
    *kind = int16_t(r.order), *edges = 2, *type = r.type;
    return 0;
  };
  // A rectangle: its top row from left to right, its bottom row from right to left.
  h.read_edge = [](int32_t z, int32_t first, int16_t* y, int16_t* x0, int16_t* x1) {
    const int16_t* b = g_rec.zones[size_t(z)].box;
    *y = first ? b[2] : b[3];
    *x0 = first ? b[0] : b[1];
    *x1 = first ? b[1] : b[0];
    return 0;
  };
  h.not_valid = [](const char* path) { g_rec.not_valid.push_back(path); };
  h.set_error = [](int32_t code) { g_rec.errors.push_back(code); };
  h.assume_resolution = [](const char*, int32_t dpi) { return g_rec.proposed = dpi, g_rec.assume_300; };
  h.new_status_document = [](const char*, int32_t pages) { g_rec.status_pages = pages; };
  h.batch_mode = [] { return g_rec.batch; };
  h.dde_mode = [] { return g_rec.dde; };
  h.ask_new_document = [] { return ++g_rec.questions, -1; };
  h.show_page = [] { g_rec.shown.push_back(g_page_bitmap); };
  h.end_mouse_op = [] { ++g_rec.mouse_ends; };
  return h;
}

class Pipeline : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ptest::read_bytes(fixture("three.tif")).size()) GLYPH_MISSING() << "no kit fixtures (netpbm, tiffcp)";
    g_rec = Record{};
    pipe_set_host(double_host());
    g_settings_record = SettingsRecord{};
    dir_ = ptest::fresh_folder("pipeline");
    pt_reset(&g_pt);
    g_pt.folder = dir_;
  }
  void TearDown() override { pipe_release_all(); }
  std::string file(PageFileKind k, int32_t i) { return pt_file_name(g_pt, k, i); }
  // A kit "cmp" file of a white page with the given resolutions.
  std::string page_at(int32_t x_res, int32_t y_res, int32_t bits = 8) {
    KitBitmap bm{};
    EXPECT_EQ(kit_create(&bm, 240, 160, bits, kKitTopDown), kKitOk);
    bm.x_res = x_res, bm.y_res = y_res;
    const std::string path = dir_ + "page" + std::to_string(x_res) + "x" + std::to_string(y_res) + ".cmp";
    EXPECT_EQ(kit_save_cmp(path.c_str(), &bm), kKitOk);
    kit_free(&bm);
    return path;
  }
  std::string dir_;
};

TEST_F(Pipeline, AThreePageTiffAddsThreePagesAndABilevelPageLeavesNoCmp) {
  ASSERT_EQ(pipe_add_pages(fixture("three.tif").c_str()), 0);
  ASSERT_EQ(pipe_page_count(), 3);
  EXPECT_EQ(pipe_current_page(), 2);
  EXPECT_EQ(g_rec.status_pages, 3);
  for (int32_t i = 0; i < 3; ++i) EXPECT_TRUE(pt_file_exists(file(kPageMlt, i))) << i;
  EXPECT_EQ(g_pt.pages[0].source_depth, 0u);
  EXPECT_EQ(g_pt.pages[1].source_depth, 1u);
  EXPECT_EQ(g_pt.pages[2].source_depth, 3u);
  EXPECT_FALSE(pt_file_exists(file(kPageCmp, 0))) << "leaving a bilevel page writes no cmp";
  EXPECT_TRUE(pt_file_exists(file(kPageCmp, 1))) << "the grey page's source was stored";
  EXPECT_TRUE(pipe_has_page_image());
  // Back to the grey page: its source comes back from the cmp file.
  pipe_page_command(350, 0);
  EXPECT_EQ(pipe_current_page(), 1);
  EXPECT_EQ(pipe_current_source_depth(), 8);
  EXPECT_TRUE(g_rec.errors.empty());
}

// A scanner double with a feeder: grey sheets while it holds any, then 0 (empty), or -1 when
// the scan fails at sheet `fail_at`.
int32_t g_sheets = 0, g_fail_at = -1, g_scanned = 0;
int32_t feed_sheet(bool, int32_t, KitBitmap* source, PageBitmap**, int32_t* resolution) {
  if (g_scanned == g_fail_at) return -1;
  if (g_scanned == g_sheets) return 0;
  ++g_scanned;
  *resolution = 300;
  return kit_create(source, 240, 160, 8, kKitTopDown) == kKitOk ? 160 : -1;
}

TEST_F(Pipeline, AFeederScanEndsWellWhenTheFeederRunsEmpty) {
  struct {
    int32_t sheets, fail_at, result, pages;
  } cases[] = {
      {3, -1, 0, 3},  // three sheets, then empty: the scan's normal end
      {1, -1, 0, 1},
      {0, -1, -1, 0},  // empty from the start: nothing scanned
      {3, 0, -1, 0},   // the first sheet fails
      {3, 2, -1, 2},   // a failure after two sheets is a failure; the two pages stay
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sheets * 10 + c.fail_at);
    pipe_release_all();
    pt_reset(&g_pt);
    g_pt.folder = dir_;
    PipeHost h = double_host();
    h.scan_page = feed_sheet;
    h.scan_feeder = [] { return true; };
    pipe_set_host(h);
    g_sheets = c.sheets, g_fail_at = c.fail_at, g_scanned = 0;
    g_rec.status_pages = -1;
    EXPECT_EQ(pipe_add_pages(nullptr), c.result);
    EXPECT_EQ(pipe_page_count(), c.pages);
    EXPECT_EQ(g_rec.status_pages, c.result == 0 ? c.pages : -1) << "the status log's document";
  }
}

TEST_F(Pipeline, BadInputGivesNotAValidImageFileAndKeepsTheDocument) {
  ASSERT_EQ(pipe_add_pages(fixture("page-g4.tif").c_str()), 0);
  const PageBitmap before = *g_page_bitmap;
  // Damaged forms of good files.
  const std::vector<unsigned char> jpeg = ptest::read_bytes(fixture("grey.jpg"));
  ptest::write_bytes(dir_ + "cut.jpg", {jpeg.begin(), jpeg.begin() + long(jpeg.size() / 3)});
  std::vector<unsigned char> png = ptest::read_bytes(fixture("page.png"));
  png[png.size() / 2] ^= 0x5A;
  ptest::write_bytes(dir_ + "crc.png", png);
  ptest::write_text(dir_ + "text.tif", "This is a letter, not a page image.\n");
  std::vector<unsigned char> tiff = ptest::read_bytes(fixture("page-g4.tif"));
  const bool le = tiff[0] == 'I';
  auto u32 = [&](size_t at) {
    return le ? uint32_t(tiff[at] | tiff[at + 1] << 8 | tiff[at + 2] << 16 | uint32_t(tiff[at + 3]) << 24)
              : uint32_t(uint32_t(tiff[at]) << 24 | tiff[at + 1] << 16 | tiff[at + 2] << 8 | tiff[at + 3]);
  };
  const uint32_t ifd = u32(4);
  const uint32_t entries = le ? uint32_t(tiff[ifd] | tiff[ifd + 1] << 8) : uint32_t(tiff[ifd] << 8 | tiff[ifd + 1]);
  const size_t next = ifd + 2 + 12 * entries;
  for (int b = 0; b < 4; ++b) tiff[next + size_t(b)] = tiff[4 + size_t(b)];  // the directory points at itself
  ptest::write_bytes(dir_ + "loop.tif", tiff);
  std::vector<unsigned char> zero = ptest::read_bytes(fixture("grey.bmp"));
  for (int b = 18; b < 22; ++b) zero[size_t(b)] = 0;  // width 0
  ptest::write_bytes(dir_ + "zero.bmp", zero);
  std::vector<unsigned char> huge = ptest::read_bytes(fixture("grey.bmp"));
  huge[21] = 0x7F;  // width near 2^31
  ptest::write_bytes(dir_ + "huge.bmp", huge);
  const std::string long_path = dir_ + std::string(300, 'n') + ".tif";

  const std::vector<std::string> bad = {dir_ + "cut.jpg",  dir_ + "crc.png",  dir_ + "text.tif", dir_ + "loop.tif",
                                        dir_ + "zero.bmp", dir_ + "huge.bmp", long_path};
  for (const std::string& path : bad) {
    g_rec.not_valid.clear();
    g_rec.errors.clear();
    EXPECT_EQ(pipe_add_pages(path.c_str()), -1) << path;
    EXPECT_EQ(g_rec.not_valid, std::vector<std::string>{path});
    ASSERT_EQ(g_rec.errors.size(), 1u) << path;
    EXPECT_EQ(pipe_page_count(), 1) << path;
    EXPECT_EQ(pipe_current_page(), 0);
    ASSERT_TRUE(pipe_has_page_image());
    EXPECT_EQ(g_page_bitmap->width, before.width);
    EXPECT_EQ(g_page_bitmap->rows, before.rows);
    EXPECT_FALSE(pt_file_exists(file(kPageMlt, 1))) << "no file of the removed page";
  }
  EXPECT_EQ(g_rec.errors[0], 4) << "the long path: an invalid input path";
}

TEST_F(Pipeline, ResolutionRulesOnLoadedFiles) {
  g_settings_record.reduce_resolution = 1;
  ASSERT_EQ(pipe_add_pages(page_at(1200, 1200).c_str()), 0);
  EXPECT_EQ(g_pt.pages[0].reduction, 4u);
  EXPECT_EQ(pipe_page_resolution(), 300);
  EXPECT_EQ(g_page_bitmap->width, 60);
  ASSERT_EQ(pipe_add_pages(page_at(599, 599).c_str()), 0);
  EXPECT_EQ(g_pt.pages[1].reduction, 0u);
  EXPECT_EQ(pipe_page_resolution(), 599);
  ASSERT_EQ(pipe_add_pages(page_at(204, 98, 1).c_str()), 0);
  EXPECT_EQ(g_page_bitmap->rows, 320) << "the rows of a 204 x 98 fax page doubled";
  EXPECT_EQ(g_page_bitmap->width, 240);
  // A file without a resolution, or with one no page is scanned at: the resolution its text
  // gives (300 for a page without text) is proposed; the user's OK takes it, Cancel refuses
  // the page; a job takes it without asking.
  for (const int32_t stated : {0, 20000}) {
    g_rec.proposed = 0;
    ASSERT_EQ(pipe_add_pages(page_at(stated, stated).c_str()), 0) << stated;
    EXPECT_EQ(g_rec.proposed, 300) << stated;
    EXPECT_EQ(pipe_page_resolution(), 300) << stated;
  }
  g_rec.assume_300 = 0;
  EXPECT_EQ(pipe_add_pages(page_at(0, 0).c_str()), -1);
  EXPECT_EQ(g_rec.errors, std::vector<int32_t>{6});
  EXPECT_EQ(pipe_page_count(), 5);
  g_rec.batch = true;
  g_rec.proposed = 0;
  EXPECT_EQ(pipe_add_pages(page_at(0, 0).c_str()), 0);
  EXPECT_EQ(g_rec.proposed, 0) << "nobody is asked in a job";
  EXPECT_EQ(pipe_page_resolution(), 300);
}

TEST_F(Pipeline, PageCommandsDeleteAndMoveWithTheirFiles) {
  for (const char* f : {"page-g4.tif", "grey.png", "colour.png"}) ASSERT_EQ(pipe_add_pages(fixture(f).c_str()), 0);
  g_rec.shown.clear();
  g_rec.mouse_ends = 0;
  pipe_page_command(353, 0);
  EXPECT_EQ(pipe_current_page(), 0);
  // The page left ended the editor's gesture; the page entered is the editor's.
  EXPECT_EQ(g_rec.mouse_ends, 1);
  ASSERT_EQ(g_rec.shown.size(), 1u);
  EXPECT_EQ(g_rec.shown[0], g_page_bitmap);
  EXPECT_NE(g_page_bitmap, nullptr);
  pipe_page_command(355, 0);
  EXPECT_EQ(pipe_current_page(), 0) << "the first page does not move up";
  EXPECT_STREQ(g_pt.pages[0].name, fixture("page-g4.tif").c_str());
  pipe_page_command(353, 2);
  pipe_page_command(356, 0);
  EXPECT_EQ(pipe_current_page(), 2) << "the last page does not move down";
  const std::vector<unsigned char> third = ptest::read_bytes(file(kPageMlt, 2));
  pipe_page_command(354, 1);  // delete the middle page
  ASSERT_EQ(pipe_page_count(), 2);
  EXPECT_EQ(pipe_current_page(), 1);
  EXPECT_STREQ(g_pt.pages[1].name, fixture("colour.png").c_str());
  EXPECT_EQ(ptest::read_bytes(file(kPageMlt, 1)), third) << "the third page's image renamed to index 1";
  EXPECT_FALSE(pt_file_exists(file(kPageMlt, 2)));
  pipe_page_command(355, 0);  // the colour page moves up
  EXPECT_EQ(pipe_current_page(), 0);
  EXPECT_STREQ(g_pt.pages[0].name, fixture("colour.png").c_str());
  EXPECT_EQ(ptest::read_bytes(file(kPageMlt, 0)), third);
  pipe_page_command(351, 0);
  pipe_page_command(351, 0);
  EXPECT_EQ(pipe_page_count(), 0) << "deleting the only page empties the document";
  EXPECT_FALSE(pipe_has_page_image());
  ASSERT_FALSE(g_rec.shown.empty());
  EXPECT_EQ(g_rec.shown.back(), nullptr) << "the editor is left without a page";
  EXPECT_EQ(pipe_current_page(), -1);
}

TEST_F(Pipeline, AnalysisFillsTheZoneTableArabicGivesOneZoneHebrewNoGraphic) {
  g_rec.zones = {{0, 0, {10, 100, 10, 50}}, {1, 1, {120, 200, 60, 150}}, {0, 2, {10, 100, 160, 230}}};
  g_settings_record.page_analysis = 1;
  ASSERT_EQ(pipe_add_pages(fixture("page-g4.tif").c_str()), 0);
  EXPECT_EQ(g_rec.zonings, 1);
  ASSERT_EQ(zt_count(g_zone_table), 3);
  EXPECT_EQ(ze_read(g_zone_table, 1).engine_id, 1);
  EXPECT_EQ(ze_read(g_zone_table, 2).order, 3) << "the engine's order + 1";

  g_settings_record.ocr_language = 58;  // Arabic
  pipe_analyse_command();
  ASSERT_EQ(zt_count(g_zone_table), 1);
  int16_t c[kZoneVertexPool];
  const int32_t n = ze_outline(g_zone_table, 0, c);
  ASSERT_EQ(n, 4);
  EXPECT_EQ(std::vector<int16_t>(c, c + 4), (std::vector<int16_t>{10, 10, 200, 230})) << "around every zone";

  g_settings_record.ocr_language = 79;  // Hebrew
  pipe_analyse_command();
  ASSERT_EQ(zt_count(g_zone_table), 2);
  for (int32_t i = 0; i < 2; ++i) EXPECT_EQ(ztype_read(ze_read(g_zone_table, i).type).family, 1) << "no graphic zone";
}

TEST_F(Pipeline, AHalfTurnKeepsHandEditedZonesTurned) {
  ASSERT_EQ(pipe_add_pages(fixture("grey.png").c_str()), 0);
  const int32_t w = g_pt.pages[0].source.width, h = g_pt.pages[0].source.height;
  const int16_t rect[4] = {10, 20, 110, 220};
  ASSERT_GE(zt_add_zone(nullptr, rect, 4, ztype_first_of_class(1), 1, -1, 0), 0);
  pipe_mark_zones_edited();
  EXPECT_EQ(g_pt.pages[0].engine_zones, 0);
  ASSERT_EQ(pipe_rotate_page(18000, 1), 0);
  EXPECT_EQ(g_pt.pages[0].zone_state, 2u);
  ASSERT_EQ(zt_count(g_zone_table), 1);
  int16_t c[kZoneVertexPool];
  const int32_t n = ze_outline(g_zone_table, 0, c);
  int32_t x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
  for (int32_t i = 0; i + 1 < n; i += 2) x0 = std::min<int32_t>(x0, c[i]), x1 = std::max<int32_t>(x1, c[i]),
                                           y0 = std::min<int32_t>(y0, c[i + 1]), y1 = std::max<int32_t>(y1, c[i + 1]);
  EXPECT_EQ(x0, w - 110);
  EXPECT_EQ(x1, w - 10);
  EXPECT_EQ(y0, h - 220);
  EXPECT_EQ(y1, h - 20);
  EXPECT_TRUE(pt_file_exists(file(kPageLyt, 0))) << "the turned zones were stored";
}

TEST_F(Pipeline, TheNewDocumentQuestionStopsNoHiddenRun) {
  ASSERT_EQ(pipe_add_pages(fixture("page-g4.tif").c_str()), 0);
  EXPECT_EQ(pipe_confirm_new_document(), 0) << "nothing recognised: no question";
  g_pt.pages[0].recognized = 1;
  EXPECT_EQ(pipe_confirm_new_document(), -1) << "the user cancels";
  EXPECT_EQ(g_rec.questions, 1);
  g_rec.batch = true;
  EXPECT_EQ(pipe_confirm_new_document(), 0) << "a job appends its pages";
  EXPECT_EQ(pipe_page_count(), 1);
  g_rec.batch = false, g_rec.dde = true;
  EXPECT_EQ(pipe_confirm_new_document(), 0) << "a DDE command starts a new document";
  EXPECT_EQ(pipe_page_count(), 0);
  EXPECT_EQ(g_rec.questions, 1);
}

TEST_F(Pipeline, DeskewStraightensAClearSkewAndLeavesASlightOne) {
  g_settings_record.auto_deskew = 1;
  const deskewtest::TextPage text = deskewtest::make_text_page(1200, 1600, 7);
  struct Case {
    int32_t slope512;  // the page's skew over 512
    int32_t bits;
    bool straightened;
  } const cases[] = {{1, 8, false}, {12, 8, true}, {1, 1, false}, {12, 1, true}};
  for (const Case& c : cases) {
    const double degrees = std::atan(c.slope512 / 512.0) * 180.0 / 3.14159265358979;
    KitBitmap bm{};
    ASSERT_EQ(kit_create(&bm, 1200, 1600, c.bits, kKitTopDown), kKitOk);
    bm.x_res = bm.y_res = 300;
    if (c.bits == 8) {
      const deskewtest::Grey g = deskewtest::rotate_reference(deskewtest::grey_from(text.bits), degrees);
      for (int32_t y = 0; y < 1600; ++y) std::memcpy(kit_row(&bm, y), &g.px[size_t(y) * 1200], 1200);
    } else {
      const deskewtest::Bits b = deskewtest::rotate_reference(text.bits, degrees);
      for (int32_t y = 0; y < 1600; ++y) std::memcpy(kit_row(&bm, y), &b.rows[size_t(y) * size_t(b.stride)], 150);
    }
    const std::string path = dir_ + "skew" + std::to_string(c.slope512) + "_" + std::to_string(c.bits) + ".cmp";
    ASSERT_EQ(kit_save_cmp(path.c_str(), &bm), kKitOk);
    kit_free(&bm);
    ASSERT_EQ(pipe_add_pages(path.c_str()), 0);
    EXPECT_EQ(g_pt.pages[g_pt.current].deskewed != 0, c.straightened) << c.slope512 << "/512, " << c.bits << " bits";
    // A turned page grows beyond the source (small text enlarged alike, its resolution told).
    EXPECT_EQ(int64_t(g_page_bitmap->width) * 300 > int64_t(1200) * pipe_page_resolution(), c.straightened)
        << "a turned page grows";
  }
}

}  // namespace
