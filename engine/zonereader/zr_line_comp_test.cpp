// Line components, gaps, merges and slant on drawn line images.
#include "engine/zonereader/zr_line_comp.h"

#include <gtest/gtest.h>

#include <random>

#include "engine/testing/error_capture.h"
#include "engine/testing/moving_allocator.h"
#include "engine/zonereader/zr_line_testing.h"

using zeltest::MovingAllocator;
using zrtest::Comp;
using zrtest::line_from_art;
using zrtest::LineImage;

namespace {

// Position 0 lies in the last byte, hence the pointer passed. Cutting the buffer to the returned
// count makes a comparison check the number of ends too.
std::vector<int32_t> runs_of_bytes(const std::vector<uint8_t>& bytes, int32_t start, int32_t length) {
  std::vector<int32_t> out(size_t(length) + 2, -1);
  const int32_t n = zr_bit_row_runs(bytes.data() + bytes.size() - 1, start, length, out.data());
  out.resize(size_t(n));
  return out;
}

// Each find leaves its pool in pool_, so a test can merge components in place and read them back.
// TearDown frees that pool before it counts live blocks, so a block still counted was left by the
// code under test.
class LineComponents : public ::testing::Test {
 protected:
  void SetUp() override { MovingAllocator::reset(); }
  void TearDown() override {
    if (pool_) pool_destroy(pool_);
    EXPECT_EQ(MovingAllocator::live_blocks(), 0);
    MovingAllocator::reset();
  }
  // The record size depends on the row count, hence a new pool for each image. The search covers
  // whole words: art of 12 columns is searched over 32. Result 0 is expected, so a failure test
  // has to call zr_find_components itself.
  std::vector<Comp> find(const LineImage& l, int32_t cls, int32_t* result = nullptr) {
    if (pool_) pool_destroy(pool_);
    pool_ = pool_create(MovingAllocator::table(), 8, int16_t(zr_component_record_size(l.rows)));
    const int32_t r = zr_find_components(MovingAllocator::table(), cls, l.bits.data(), l.rows, l.words, 0,
                                         l.width(), pool_);
    if (result) *result = r;
    EXPECT_EQ(r, 0);
    return zrtest::read_components(pool_, l.rows);
  }
  RecordPool* pool_ = nullptr;
};

}  // namespace

TEST(BitRowRuns, ByteTableCases) {
  // Positions go to lower addresses: the row's first byte is the last of the buffer.
  EXPECT_EQ(runs_of_bytes({0x0F}, 0, 8), (std::vector<int32_t>{4, 8}));
  // Ends count from the row's position 0, not from start: the white positions 2 and 3 end at 4.
  EXPECT_EQ(runs_of_bytes({0x0F}, 2, 6), (std::vector<int32_t>{4, 8}));
  EXPECT_EQ(runs_of_bytes({0xF0}, 0, 8), (std::vector<int32_t>{0, 4, 8}));
  // 0x01 blackens position 7 and the 0x80 before it position 8, so one black run crosses the
  // bytes: an empty white run ending at 7, black to 9, white to 17.
  EXPECT_EQ(runs_of_bytes({0x00, 0x80, 0x01}, 7, 10), (std::vector<int32_t>{7, 9, 17}));
  EXPECT_EQ(runs_of_bytes({0xFF}, 0, 0), (std::vector<int32_t>{}));
}

TEST(BitRowRuns, ReversedLineRowsAgreeWithPlainPixels) {
  std::mt19937 rng(7);
  for (int32_t trial = 0; trial < 200; ++trial) {
    const int32_t width = 1 + int32_t(rng() % 150);
    // Dense rows and sparse ones, whose long runs cross several bytes.
    const uint32_t one_in = trial % 2 ? 3 : 40;
    LineImage l = zrtest::blank_line(1, width);
    std::vector<bool> plain(static_cast<size_t>(width), false);
    for (int32_t x = 0; x < width; ++x)
      if (rng() % one_in == 0) {
        plain[size_t(x)] = true;
        l.set(x, 0);
      }
    const int32_t start = int32_t(rng() % uint32_t(width)), length = width - start;
    std::vector<int32_t> expect;
    bool black = false;
    for (int32_t x = start; x < start + length; ++x)
      if (plain[size_t(x)] != black) {
        // Counting starts from white, so a black pixel at start gives an end equal to start, which
        // is the empty first run.
        expect.push_back(x);
        black = !black;
      }
    expect.push_back(start + length);
    std::vector<int32_t> got(size_t(length) + 2);
    got.resize(size_t(zr_bit_row_runs(zr_line_first_byte(l.row(0), l.words), start, length, got.data())));
    ASSERT_EQ(got, expect) << "width " << width << " start " << start;
  }
}

TEST_F(LineComponents, DotsAndColonJoinTheInkBelow) {
  const std::vector<std::string> art = {
      ".##.....##..",
      "............",
      ".##.....##..",
      ".##.........",
      ".##.........",
      ".##.....##..",
  };
  for (int32_t cls : {0, 1}) {
    const std::vector<Comp> c = find(line_from_art(art), cls);
    ASSERT_EQ(c.size(), 2u) << "class " << cls;
    EXPECT_EQ(c[0].top, 0);
    EXPECT_EQ(c[0].bottom, 6);
    // Ink in rows 0, 2 and 5 of columns 8 and 9 comes out as one component; with class 0 the empty
    // run at column 9, the middle of 8 and 10, still lands in the ink below.
    EXPECT_EQ(c[1].first, 8);
    EXPECT_EQ(c[1].end, 10);
    EXPECT_EQ(c[1].bottom, 6);
  }
}

TEST_F(LineComponents, VirtualRunUnderAnAccentFollowsTheClass) {
  const std::vector<std::string> art = {
      "..########..",
      "............",
      "............",
  };
  const std::vector<Comp> middle = find(line_from_art(art), 0);
  ASSERT_EQ(middle.size(), 1u);
  // The middle of ink 2 .. 10 is 6, and equal edges mean a row with no width. bottom stays 1
  // because virtual runs do not count as ink rows.
  EXPECT_EQ(middle[0].left[2], 6);
  EXPECT_EQ(middle[0].right[2], 6);
  EXPECT_EQ(middle[0].bottom, 1);
  const std::vector<Comp> uni = find(line_from_art(art), 1);
  ASSERT_EQ(uni.size(), 1u);
  EXPECT_EQ(uni[0].left[2], 2);
  EXPECT_EQ(uni[0].right[2], 10);
  EXPECT_EQ(uni[0].bottom, 1);
}

TEST_F(LineComponents, RowLimitAndRunLimit) {
  LineImage tall = zrtest::blank_line(513, 8);
  for (int32_t y = 0; y < 513; ++y) tall.set(2, y);
  EXPECT_TRUE(find(tall, 0).empty());
  LineImage ok = zrtest::blank_line(512, 8);
  for (int32_t y = 0; y < 512; ++y) ok.set(2, y);
  EXPECT_EQ(find(ok, 0).size(), 1u);
  // A checkerboard of 40 rows x 1,024 runs passes 32,766 runs: no components, no error.
  LineImage busy = zrtest::blank_line(40, 2048);
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = (y & 1); x < 2048; x += 2) busy.set(x, y);
  zeltest::ErrorCapture errors;
  EXPECT_TRUE(find(busy, 0).empty());
  EXPECT_TRUE(errors.reports().empty());
}

TEST_F(LineComponents, OverlapMergesAndKeepsNeighbours) {
  // The right piece's centre lies left of the left piece's end: one component.
  const std::vector<Comp> merged = find(line_from_art({
                                            "###########....",
                                            "###########....",
                                            "...............",
                                            ".......######..",
                                            ".......######..",
                                        }),
                                        0);
  ASSERT_EQ(merged.size(), 1u);
  EXPECT_EQ(merged[0].first, 0);
  EXPECT_EQ(merged[0].end, 13);
  // Below its ink the left piece has just an empty run at column 5, which must not pull the merged
  // edge left of the real ink at 7.
  EXPECT_EQ(merged[0].left[3], 7);
  EXPECT_EQ(merged[0].right[0], 11);
  EXPECT_EQ(merged[0].right[3], 13);
  // Starting right of the left neighbour's centre: two components.
  const std::vector<Comp> apart = find(line_from_art({
                                           "##########..........",
                                           "##########..........",
                                           "....................",
                                           "......##############",
                                       }),
                                       0);
  // The pieces share columns 6 to 9: four of the left one's 10 and of the right one's 14, less
  // than half of either.
  EXPECT_EQ(apart.size(), 2u);
}

TEST_F(LineComponents, PieceUnderAnOverhangGetsAForcedCut) {
  std::vector<std::string> art(20, std::string(16, '.'));
  for (int32_t y = 0; y < 20; ++y) art[size_t(y)].replace(0, 3, "###");
  for (int32_t y = 0; y < 3; ++y) art[size_t(y)].replace(0, 15, std::string(15, '#'));
  for (int32_t y = 8; y < 20; ++y) art[size_t(y)].replace(8, 6, "######");
  const std::vector<Comp> c = find(line_from_art(art), 0);
  ASSERT_EQ(c.size(), 1u);
  // The block under the bar starts at column 8 and row 8, and the cut is expected at that corner,
  // while the component as a whole reaches the bar's end at 15.
  EXPECT_EQ(c[0].cut_col, 8);
  EXPECT_EQ(c[0].cut_row, 8);
  EXPECT_EQ(c[0].end, 15);
}

TEST_F(LineComponents, SpecksAndGaps) {
  // With class 0 a lone pixel goes; a two-pixel column stays. Gaps: touching in one row 1,
  // one white column 1, two white columns 2.
  const std::vector<Comp> c = find(line_from_art({
                                       "....#.......................",
                                       "##........#..####...####..####",
                                       "##......###..####...####..####",
                                       "##......###..........##.........#",
                                       "##.......#..........##..........#",
                                   }),
                                   0);
  ASSERT_EQ(c.size(), 6u);
  EXPECT_EQ(c[1].first, 8);
  EXPECT_EQ(c[2].first, 13);
  // The gap is held by the right one of two neighbours: c[1] ends at 11, c[2] starts at 13.
  EXPECT_EQ(c[2].gap, 2);
  std::vector<int16_t> l = {5, 5, 5}, r = {5, 9, 9};
  EXPECT_EQ(zr_component_gap(3, l.data(), r.data()), 1);
  r = {6, 9, 9};
  EXPECT_EQ(zr_component_gap(3, l.data(), r.data()), 1);
  r = {7, 9, 9};
  EXPECT_EQ(zr_component_gap(3, l.data(), r.data()), 2);
  r = {12, 12, 12};
  EXPECT_EQ(zr_component_gap(3, l.data(), r.data()), 7);
  // Neighbour rows help: the left edge spreads down a row on each of its moves.
  l = {10, 0, 0};
  r = {20, 11, 20};
  // Row 0 is 10 columns apart and row 1 is 11, yet row 0's edge at 10 spreads to row 1 in the
  // first move and meets the edge at 11.
  EXPECT_EQ(zr_component_gap(3, l.data(), r.data()), 1);
}

TEST_F(LineComponents, PitchCellsAndBrokenPiecesMerge) {
  // Three 2-column pieces of one 8-wide cell with 1-column gaps.
  const LineImage cell = line_from_art({
      "##.##.##......##",
      "##.##.##......##",
      "##.##.##......##",
      "##.##.##......##",
  });
  find(cell, 1);
  ASSERT_EQ(pool_count(pool_), 4);
  zr_merge_pitch_cells(pool_, cell.rows, 6, 1);  // widths up to 9: the first three join
  std::vector<Comp> c = zrtest::read_components(pool_, cell.rows);
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[0].end, 8);
  EXPECT_EQ(c[0].right[2], 8);
  find(cell, 1);
  zr_merge_broken_pieces(pool_, cell.rows, 4, 3, 2);  // 4 rows x 3 >= 2 x width: width <= 6
  c = zrtest::read_components(pool_, cell.rows);
  // Two pieces span 5 columns and join, as 12 >= 10; with the third they would span 8, and 12 <
  // 16.
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[0].end, 5);
}

TEST_F(LineComponents, FailuresAreReported) {
  zeltest::ErrorCapture errors;
  const LineImage l = line_from_art({"##..##", "##..##"});
  pool_ = pool_create(MovingAllocator::table(), 8, int16_t(zr_component_record_size(l.rows)));
  // Set after pool_create, so that the failing request is one made by the finder.
  MovingAllocator::fail_at(0);
  EXPECT_EQ(zr_find_components(MovingAllocator::table(), 0, l.bits.data(), l.rows, l.words, 0, 6, pool_), -1);
  EXPECT_TRUE(errors.has_code(373));
  MovingAllocator::fail_at(-1);
  EXPECT_EQ(pool_count(pool_), 0);
}

TEST(SegmentSlant, FollowsTheShear) {
  MovingAllocator::reset();
  // Parallel strokes leaning right by e/40 columns per row; e between the steps.
  struct Case {
    int32_t lean_per_40;
    // One step is 3 code units and about 2/40 column per row, so a lean of 4 is two steps, code 6.
    // The sixth shear has code 15, which also takes the lean of 16 beyond it.
    int32_t code;
  } cases[] = {{0, 0}, {2, 3}, {4, 6}, {6, 9}, {9, 12}, {11, 15}, {16, 15}};
  for (const Case& k : cases) {
    LineImage l = zrtest::blank_line(80, 200);
    for (int32_t y = 0; y < 80; ++y)
      for (int32_t s = 0; s < 5; ++s)
        for (int32_t x = 0; x < 3; ++x) l.set(20 + 30 * s + x + ((79 - y) * k.lean_per_40) / 40, y);
    EXPECT_EQ(zr_estimate_slant(MovingAllocator::table(), l.bits.data(), l.rows, l.words, 0, 200), k.code)
        << "lean " << k.lean_per_40;
  }
  // Blank columns: 0.
  LineImage blank = zrtest::blank_line(10, 64);
  EXPECT_EQ(zr_estimate_slant(MovingAllocator::table(), blank.bits.data(), 10, 2, 0, 64), 0);
  EXPECT_EQ(MovingAllocator::live_blocks(), 0);
}
