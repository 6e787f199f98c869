// The page table's bookkeeping: growth in steps of 5, deletes and moves that rename the pages'
// files with their records, names that do not fit, and the preparation arithmetic (aspect,
// resolution, reduction, skew threshold, error map, palette normalisation).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/pages/page_prepare.h"
#include "app/pages/page_table.h"
#include "app/pages/pages_test_util.h"

namespace {

using ptest::read_text;
using ptest::write_text;

// Gives each test a table of its own in a fresh folder, with capacity 5 and no page, and releases
// the records afterwards. The add helper writes a page's name into its record and into its three
// files, so that reading a file after a delete or a swap shows which page it belongs to.
class Table : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ptest::fresh_folder("table");
    t_.folder = dir_;
    ASSERT_TRUE(pt_reset(&t_));
  }
  void TearDown() override { pt_release(&t_); }
  // Appends a page named `name` with its three files holding the name.
  void add(const std::string& name) {
    const int32_t i = pt_append(&t_);
    ASSERT_GE(i, 0);
    ASSERT_TRUE(pt_set_name(&t_.pages[i], name.c_str()));
    for (PageFileKind k : {kPageCmp, kPageMlt, kPageLyt}) write_text(pt_file_name(t_, k, i), name);
  }
  std::string dir_;
  PageTable t_;
};

// Index 10 is page number 11, which is 000B in hexadecimal; the scratch index -1 becomes number 0,
// so it cannot meet the first page's name.
TEST_F(Table, NamesFollowTheIndexAndTheScratchNameIsNumberZero) {
  EXPECT_EQ(pt_file_name(t_, kPageMlt, 0), dir_ + "mlt0001.TMP");
  EXPECT_EQ(pt_file_name(t_, kPageCmp, 10), dir_ + "cmp000B.TMP");
  EXPECT_EQ(pt_file_name(t_, kPageLyt, -1), dir_ + "lyt0000.TMP");
}

// Five pages fill the first block exactly; the sixth makes pt_append reallocate it, and the names
// read back show that the earlier records came along.
TEST_F(Table, TheSixthPageGrowsTheTableToTenAndPagesKeepTheirContents) {
  for (int i = 0; i < 5; ++i) add("p" + std::to_string(i));
  EXPECT_EQ(t_.capacity, 5);
  add("p5");
  EXPECT_EQ(t_.capacity, 10);
  EXPECT_EQ(t_.count, 6);
  EXPECT_EQ(t_.current, 5);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(std::string(t_.pages[i].name), "p" + std::to_string(i));
}

TEST_F(Table, DeletingTheMiddleOfThreeRenamesTheThirdsFiles) {
  for (const char* n : {"a", "b", "c"}) add(n);
  ASSERT_TRUE(pt_delete(&t_, 1));
  EXPECT_EQ(t_.count, 2);
  EXPECT_EQ(std::string(t_.pages[1].name), "c");
  for (PageFileKind k : {kPageCmp, kPageMlt, kPageLyt}) {
    EXPECT_EQ(read_text(pt_file_name(t_, k, 1)), "c");
    EXPECT_EQ(read_text(pt_file_name(t_, k, 0)), "a");
    EXPECT_FALSE(pt_file_exists(pt_file_name(t_, k, 2))) << "the third index's names are free again";
  }
  // Two pages are left, so index 2, valid before the delete, is now outside the table.
  EXPECT_FALSE(pt_delete(&t_, 2));
}

TEST_F(Table, SwapMovesFilesAndRecordsAndTheEndsRefuse) {
  for (const char* n : {"a", "b", "c"}) add(n);
  EXPECT_FALSE(pt_swap(&t_, 0, -1)) << "the first page cannot move up";
  EXPECT_FALSE(pt_swap(&t_, 2, 3)) << "the last page cannot move down";
  ASSERT_TRUE(pt_swap(&t_, 0, 1));
  EXPECT_EQ(std::string(t_.pages[0].name), "b");
  for (PageFileKind k : {kPageCmp, kPageMlt, kPageLyt}) {
    EXPECT_EQ(read_text(pt_file_name(t_, k, 0)), "b");
    EXPECT_EQ(read_text(pt_file_name(t_, k, 1)), "a");
    // The scratch file was renamed onto page 1's name as the last step, so nothing of it remains.
    EXPECT_FALSE(pt_file_exists(pt_file_name(t_, k, -1)));
  }
}

// The field holds 260 bytes with the terminator, so 259 characters are the longest name. The
// refused call leaves the earlier name as it was.
TEST(PageName, APathLongerThanTheFieldIsRefusedNotCut) {
  PageRecord p{};
  EXPECT_TRUE(pt_set_name(&p, std::string(259, 'x').c_str()));
  EXPECT_FALSE(pt_set_name(&p, std::string(260, 'y').c_str()));
  EXPECT_EQ(std::string(p.name), std::string(259, 'x'));
}

TEST(Prepare, ResolutionReductionSkewAndErrorRules) {
  EXPECT_EQ(pp_reduction_divisor(1200), 4);
  EXPECT_EQ(pp_reduction_divisor(599), 0);
  EXPECT_EQ(pp_reduction_divisor(600), 2);
  EXPECT_EQ(pp_reduction_divisor(900), 3);
  EXPECT_EQ(pp_reduction_divisor(1500), 5);
  EXPECT_EQ(pp_page_resolution(true, false, 5000, 72), 300);
  EXPECT_EQ(pp_page_resolution(false, true, 2400, 72), 300);
  // 2700 / 8 is 337, rounded down to 330; the 2400 above is exactly 8 inches at 300 and so stays
  // at 300.
  EXPECT_EQ(pp_page_resolution(false, true, 2700, 72), 330) << "wider than 8 inches at 300: width / 8 in tens";
  EXPECT_EQ(pp_page_resolution(false, false, 2700, 200), 200);
  // 3 / 512 is the limit itself and does not count as skew; 4 / 512 is the first slope over it.
  EXPECT_FALSE(pp_skew_matters(3, 512));
  EXPECT_FALSE(pp_skew_matters(-3, 512));
  EXPECT_TRUE(pp_skew_matters(4, 512));
  EXPECT_TRUE(pp_skew_matters(-1, 64)) << "-8/512";
  // Pairs of kit result and client code; -16 gives 0, the value that records no error.
  const int32_t map[][2] = {{-2, 6}, {-11, 6}, {-4, 5}, {-7, 5}, {-6, 4}, {-8, 4}, {-5, 36}, {-1, 35}, {-3, 35}, {-16, 0}};
  for (const auto& m : map) EXPECT_EQ(pp_map_error(m[0]), m[1]) << m[0];
}

TEST(Prepare, FaxAspectDoublesRowsOrColumns) {
  // 98 * 10 / 204 is 4, which doubles the rows and turns 98 dpi into 196; 204 * 10 / 98 is 20,
  // which doubles the columns; 200 by 200 gives 10 and changes nothing. An x of 0 has no ratio and
  // is left alone.
  struct Case {
    int32_t x, y, result, width, height;
  } cases[] = {{204, 98, 1, 40, 60}, {98, 204, 2, 80, 30}, {200, 200, 0, 40, 30}, {0, 98, 0, 40, 30}};
  for (const Case& c : cases) {
    KitBitmap bm{};
    ASSERT_EQ(kit_create(&bm, 40, 30, 1, kKitTopDown), kKitOk);
    bm.x_res = c.x, bm.y_res = c.y;
    EXPECT_EQ(pp_fix_aspect(&bm), c.result) << c.x << "x" << c.y;
    EXPECT_EQ(bm.width, c.width);
    EXPECT_EQ(bm.height, c.height);
    EXPECT_EQ(bm.y_res, c.result == 1 ? 196 : c.y);
    EXPECT_EQ(bm.x_res, c.result == 2 ? 196 : c.x);
    kit_free(&bm);
  }
}

TEST(Prepare, BlackAtPaletteIndexZeroReadsAsAtOne) {
  const std::string dir = ptest::fresh_folder("palette");
  KitBitmap bm{};
  ASSERT_EQ(kit_create(&bm, 16, 2, 1, kKitTopDown), kKitOk);
  const uint8_t pal[2][3] = {{0, 0, 0}, {255, 255, 255}};  // black at 0
  kit_set_palette(&bm, 0, 2, pal);
  kit_row(&bm, 0)[0] = 0xFF;  // row 0: the first 8 pixels white, the rest black
  const std::string path = dir + "inverse.cmp";
  // The bitmap goes through a file because the normalisation under test happens while loading.
  ASSERT_EQ(kit_save_cmp(path.c_str(), &bm), kKitOk);
  kit_free(&bm);
  KitBitmap n{};
  ASSERT_EQ(pp_load_image_file(path.c_str(), &n, 0, kKitRgb, 1), kKitOk);
  EXPECT_EQ(n.palette[1][0], 0) << "black at 1";
  EXPECT_EQ(n.palette[0][0], 255);
  EXPECT_EQ(kit_row(&n, 0)[0], 0x00) << "white pixels are index 0 now";
  EXPECT_EQ(kit_row(&n, 0)[1], 0xFF) << "black pixels index 1";
  // The source is bilevel, so the two levels play no part and the bits are expected to come
  // through as they are.
  PageBitmap* pb = pp_binarize(&n, 0, -1, false, nullptr);
  ASSERT_TRUE(pb);
  EXPECT_EQ(pbm_row(pb, 0)[0], 0x00);
  EXPECT_EQ(pbm_row(pb, 0)[1], 0xFF) << "1 black in the page bitmap";
  pbm_destroy(pb);
  kit_free(&n);
}

}  // namespace
