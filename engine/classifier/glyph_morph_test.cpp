/*
 * Checks the glyph morphology routines on small drawn pictures, where '#' is ink, and the dilation
 * also against a pixel-by-pixel model on random images. Most expected values are worked out by
 * hand from the gap, limit and width arguments, so changing a threshold in the routines means
 * working them out again. Several cases sit right at a threshold, with a neighbouring case just
 * past it. Images come from the shared test helper, whose padding check shows whether ink leaked
 * past the width.
 */
#include "engine/classifier/glyph_morph.h"

#include <gtest/gtest.h>

#include <random>

#include "engine/classifier/glyph_test_image.h"

using glyphtest::Image;
using glyphtest::from_picture;

TEST(Dilate6, SinglePixelAndPixelModel) {
  Image g(5, 5), d(5, 5);
  g.set(2, 2);
  ASSERT_EQ(gm_dilate6(g.data(), d.data(), 5, 5), 0);
  EXPECT_EQ(d.picture(), from_picture({".....", ".#.#.", ".###.", ".#.#.", "....."}).picture());
  std::mt19937 rng(21);
  for (int32_t i = 0; i < 200; ++i) {
    // Heights run from 1 to 25 and the 200 widths all differ, from 1 to 300, so rows of one word
    // up to ten are covered.
    int32_t rows = 1 + i % 25, width = 1 + (i * 31) % 300;
    Image s = glyphtest::random_image(rng, rows, width, 3 + i % 40), o(rows, width);
    ASSERT_EQ(gm_dilate6(s.data(), o.data(), rows, width), 0);
    for (int32_t y = 0; y < rows; ++y)
      for (int32_t x = 0; x < width; ++x) {
        bool v = s.get(x, y);
        // The model also asks for pixels beyond the edges, which have to read as white to match
        // the zeros shifted in by the routine.
        for (int32_t dy = -1; dy <= 1; ++dy) v = v || s.get(x - 1, y + dy) || s.get(x + 1, y + dy);
        ASSERT_EQ(o.get(x, y), v) << x << "," << y;
      }
    ASSERT_TRUE(o.padding_clear());
  }
}

TEST(GreyMinFilter, SkipsMaskedBytes) {
  const uint8_t src[] = {200, 128, 90,  //
                         150, 140, 128,  //
                         10, 128, 160};
  uint8_t dst[9];
  ASSERT_EQ(gm_grey_min_filter(src, dst, 3, 3), 0);
  // The 150 becomes 140 from its right neighbour, not 10, because the byte straight below is
  // outside the neighbourhood. The centre 140 does become 10, which is diagonal to it.
  const uint8_t want[] = {140, 128, 90, 140, 10, 128, 10, 128, 140};
  for (int32_t i = 0; i < 9; ++i) EXPECT_EQ(dst[i], want[i]) << i;
}

TEST(Masked, ClearAndSetFollowTheCompanion) {
  Image g = from_picture({"#.#", "..."});
  const uint8_t bytes[] = {128, 0, 0, 0, 128, 200};
  gm_clear_masked(g.data(), bytes, 2, 3);
  EXPECT_EQ(g.picture(), from_picture({"..#", "..."}).picture());
  gm_set_masked(g.data(), bytes, 2, 3);
  EXPECT_EQ(g.picture(), from_picture({"#.#", ".#."}).picture());
}

TEST(AtMostHalfBlack, Cases) {
  Image solid(11, 8);
  for (int32_t y = 0; y < 11; ++y)
    for (int32_t x = 0; x < 8; ++x) solid.set(x, y);
  EXPECT_EQ(gm_at_most_half_black(solid.data(), 11, 8), 1);  // fewer than 12 rows
  Image half(12, 8), more(12, 8);
  for (int32_t y = 0; y < 12; ++y)
    for (int32_t x = 0; x < 4; ++x) { half.set(x, y); more.set(x, y); }
  // Makes 49 black pixels of 96, one more than half.
  more.set(7, 0);
  EXPECT_EQ(gm_at_most_half_black(half.data(), 12, 8), 1);
  EXPECT_EQ(gm_at_most_half_black(more.data(), 12, 8), 0);
}

TEST(ThickenAndClose, WidensThinStrokesAndClosesShortGaps) {
  struct Case { const char* in; const char* out; } cases[] = {
      {"...#......", "...##....."},
      {"##.....##.", "#########."},  // a gap of 5 closes with n = 5
      {"##......##", "##......##"},  // a gap of 6 stays
  };
  for (const auto& c : cases) {
    Image s = from_picture({c.in}), d(1, 10);
    ASSERT_EQ(gm_thicken_and_close(s.data(), d.data(), 5, 1, 10), 0);
    EXPECT_EQ(d.picture(), from_picture({c.out}).picture()) << c.in;
  }
  // Across a word boundary, and ink at the right edge stays inside the width.
  Image s(1, 70), d(1, 70);
  // The gap of columns 31 to 35 spans the first word boundary and closes with n = 5, while columns
  // 40 to 68 are too wide a gap. The lone pixel at 69 would widen into column 70, which is padding
  // and gets cleared.
  s.set(29, 0); s.set(30, 0);
  for (int32_t x = 36; x < 40; ++x) s.set(x, 0);
  s.set(69, 0);
  gm_thicken_and_close(s.data(), d.data(), 5, 1, 70);
  for (int32_t x = 0; x < 70; ++x) EXPECT_EQ(d.get(x, 0), (x >= 29 && x < 40) || x == 69) << x;
  EXPECT_TRUE(d.padding_clear());
}

TEST(InkCluster, GapsSplitClusters) {
  Image g = from_picture({"###", "...", "...", "...", "###", "#.."});
  EXPECT_EQ(gm_ink_cluster_over(g.data(), 6, 3, 2, 4), 1);  // 3 | 4: gap of 3 splits
  EXPECT_EQ(gm_ink_cluster_over(g.data(), 6, 3, 3, 4), 0);  // one cluster of 7
}

TEST(TrimStrayRows, RemovesADotBehindALongGapOnly) {
  auto body = [](int32_t gap) {
    std::vector<std::string> rows = {"..#.."};
    for (int32_t i = 0; i < gap; ++i) rows.push_back(".....");
    for (int32_t i = 0; i < 16; ++i) rows.push_back(".###.");
    return from_picture(rows);
  };
  Image far = body(3), near = body(1);
  // Here 20 rows give a limit of 20 / 8 = 2. The dot's single pixel stays under it, the gap of 3
  // reaches g = 2, and the first body row of 3 pixels ends the walk, so rows 0 to 3 are cleared.
  ASSERT_EQ(gm_trim_stray_rows(far.data(), far.rows, 5, 2, 8), 0);
  EXPECT_FALSE(far.get(2, 0));
  EXPECT_EQ(far.count(), 48);
  // A gap of one row is shorter than g, so the dot counts as part of the body.
  ASSERT_EQ(gm_trim_stray_rows(near.data(), near.rows, 5, 2, 8), 0);
  EXPECT_TRUE(near.get(2, 0));
  Image empty(4, 5);
  EXPECT_EQ(gm_trim_stray_rows(empty.data(), 4, 5, 2, 8), -1);
  EXPECT_EQ(gm_trim_stray_rows(far.data(), far.rows, 0, 2, 8), -1);
  // A stray below the body goes as well.
  Image low = from_picture({".###.", ".###.", ".###.", ".###.", ".###.", ".###.", ".###.", ".###.", ".....", ".....", "#...."});
  // With 11 rows the limit is 1; the walk up from row 10 remembers row 8, and rows 8 to 10 go.
  gm_trim_stray_rows(low.data(), low.rows, 5, 2, 8);
  EXPECT_FALSE(low.get(0, 10));
  EXPECT_EQ(low.count(), 24);
}

TEST(TrimBottomRows, CutsASmallTailBelowAGap) {
  std::vector<std::string> rows;
  for (int32_t i = 0; i < 16; ++i) rows.push_back("####");
  rows.push_back("....");
  rows.push_back("....");
  rows.push_back(".#..");
  Image g = from_picture(rows);
  // Going up, the gap sets f to 16 with 2 empty rows met. The 16 rows above are at least 4 * (19 -
  // 2 - 16) = 4, so rows 16 to 18 are cleared.
  ASSERT_EQ(gm_trim_bottom_rows(g.data(), g.rows, 4, 2, 4), 0);
  EXPECT_EQ(g.count(), 64);
  Image blank(3, 4);
  EXPECT_EQ(gm_trim_bottom_rows(blank.data(), 3, 4, 2, 4), -1);
}

TEST(Boldness, WorkedExamples) {
  auto solid = [](int32_t rows, int32_t width) {
    Image g(rows, width);
    for (int32_t y = 0; y < rows; ++y)
      for (int32_t x = 0; x < width; ++x) g.set(x, y);
    return g;
  };
  uint8_t b = 99;
  Image s20 = solid(10, 20);
  gm_boldness(s20.data(), 10, 20, &b);
  // Rows 2 to 7 hold 120 black pixels and rows 3 to 6 hold 4 * 18 = 72 core pixels: 72 * 256 / 120
  // is 153 after rounding down.
  EXPECT_EQ(b, 153);
  Image s6 = solid(6, 20);
  gm_boldness(s6.data(), 6, 20, &b);
  // With 6 rows, 40 pixels are counted but no row is left for the core.
  EXPECT_EQ(b, 0);
  Image edge(10, 20);  // ink only in rows 0, 1, 8, 9
  for (int32_t x = 0; x < 20; ++x) { edge.set(x, 0); edge.set(x, 1); edge.set(x, 8); edge.set(x, 9); }
  gm_boldness(edge.data(), 10, 20, &b);
  EXPECT_EQ(b, 0);
}
