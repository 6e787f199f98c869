/*
 * Checks the slant and thinning routines for bit-packed glyphs against images drawn in code and
 * slow pixel-by-pixel models. Small helpers draw a leaning bar, mirror it and measure a row's ink.
 * The routines fill buffers the tests supply, or return a pointer, and report the new size
 * separately, so a test sets that size on an Image before reading pixels back. Random images use
 * fixed seeds, and their widths run over several words to exercise the carries between them.
 */
#include "engine/classifier/glyph_thin.h"

#include <gtest/gtest.h>

#include <random>

#include "engine/classifier/glyph_test_image.h"

using glyphtest::Image;

namespace {

// Columns with ink in a row: [first, last].
std::pair<int32_t, int32_t> ink_span(const Image& g, int32_t y) {
  // A blank row gives {-1, -1}. Gaps are not seen: ink at columns 0 and 2 alone gives {0, 2}, so
  // the span is a stroke width only where the row is a single run.
  int32_t a = -1, b = -1;
  for (int32_t x = 0; x < g.width; ++x)
    if (g.get(x, y)) { if (a < 0) a = x; b = x; }
  return {a, b};
}

Image bar(int32_t rows, int32_t width, int32_t thick, int32_t lean) {
  // Top row at x = lean, bottom row at x = 0: leaning right.
  Image g(rows, width);
  for (int32_t y = 0; y < rows; ++y) {
    // Rounds to the nearest column and needs at least two rows. With 20 rows and lean 8, row 2
    // gives (16 + 9) / 19 = 1, so x0 = 7; row 19 gives 161 / 19 = 8, so x0 = 0.
    int32_t x0 = lean - (y * lean + (rows - 1) / 2) / (rows - 1);
    for (int32_t x = x0; x < x0 + thick; ++x) g.set(x, y);
  }
  return g;
}

Image mirror(const Image& g) {
  Image m(g.rows, g.width);
  for (int32_t y = 0; y < g.rows; ++y)
    for (int32_t x = 0; x < g.width; ++x)
      if (g.get(x, y)) m.set(g.width - 1 - x, y);
  return m;
}

}  // namespace

TEST(SlantShifts, RoundedLineFromTheCountingEnd) {
  int32_t s[30];
  cls_slant_shifts(6, 30, s);
  // The steps follow (4 * y + 20) / 40, with the tangent of 6 degrees held as 4 fortieths. Row 24
  // gives 116 / 40 = 2, where the exact tangent would already round to 3, so the expected values
  // depend on the table's rounding.
  for (int32_t y = 0; y < 30; ++y) EXPECT_EQ(s[y], y < 5 ? 0 : (y < 15 ? 1 : (y < 25 ? 2 : 3))) << y;
  cls_slant_shifts(-6, 30, s);  // counted from the bottom row
  for (int32_t y = 0; y < 30; ++y) EXPECT_EQ(s[29 - y], y < 5 ? 0 : (y < 15 ? 1 : (y < 25 ? 2 : 3))) << y;
  cls_slant_shifts(45, 10, s);
  for (int32_t y = 0; y < 10; ++y) EXPECT_EQ(s[y], y);
  cls_slant_shifts(0, 10, s);
  for (int32_t y = 0; y < 10; ++y) EXPECT_EQ(s[y], 0);
  EXPECT_EQ(kSlantTangents[6], 4);
  EXPECT_EQ(kSlantTangents[45], 40);
}

TEST(RowProfile, MarginsRunsAndPixels) {
  Image g = glyphtest::from_picture({"..##..#...", "..........", "##.......#", "##########"});
  int32_t bp[4], br[4], lm[4], rm[4];
  ASSERT_EQ(cls_row_profile(g.data(), 4, 10, 1, bp, br, lm, rm), 0);
  // The blank second row reports the full width, 10, as both margins.
  const int32_t e_bp[] = {3, 0, 3, 10}, e_br[] = {2, 0, 2, 1}, e_lm[] = {2, 10, 0, 0}, e_rm[] = {3, 10, 0, 0};
  for (int32_t y = 0; y < 4; ++y) {
    EXPECT_EQ(bp[y], e_bp[y]) << y;
    EXPECT_EQ(br[y], e_br[y]) << y;
    EXPECT_EQ(lm[y], e_lm[y]) << y;
    EXPECT_EQ(rm[y], e_rm[y]) << y;
  }
}

TEST(RowProfile, MatchesPixelCountsOverWordBoundaries) {
  std::mt19937 rng(5);
  for (int32_t i = 0; i < 200; ++i) {
    int32_t rows = 1 + i % 30, width = 1 + (i * 37) % 500;
    Image g = glyphtest::random_image(rng, rows, width, i % 100);
    std::vector<int32_t> bp(static_cast<size_t>(rows)), br(bp), lm(bp), rm(bp);
    ASSERT_EQ(cls_row_profile(g.data(), rows, width, g.wpr, bp.data(), br.data(), lm.data(), rm.data()), 0);
    for (int32_t y = 0; y < rows; ++y) {
      int32_t pixels = 0, runs = 0, left = 0, right = 0;
      for (int32_t x = 0; x < width; ++x) {
        pixels += g.get(x, y);
        // A run is counted at its first pixel; at x = 0 this relies on get answering no ink for
        // column -1.
        runs += g.get(x, y) && !g.get(x - 1, y);
      }
      while (left < width && !g.get(left, y)) ++left;
      while (right < width && !g.get(width - 1 - right, y)) ++right;
      ASSERT_EQ(bp[static_cast<size_t>(y)], pixels);
      ASSERT_EQ(br[static_cast<size_t>(y)], runs);
      ASSERT_EQ(lm[static_cast<size_t>(y)], left);
      ASSERT_EQ(rm[static_cast<size_t>(y)], pixels ? right : width);
    }
  }
}

TEST(Deslant, RightsALeaningBar) {
  // The bar's ink takes 8 + 3 = 11 columns, so 16 leaves five blank ones on the right, which must
  // not change the result.
  for (int32_t width : {11, 16}) {  // cropped, and inside a wider image
  Image g = bar(20, width, 3, 8);
  Image out(20, 64);
  int32_t w = 0;
  ASSERT_EQ(cls_deslant_glyph(g.data(), 20, width, out.data(), &w), 0);
  // Whole-pixel shifts cannot line up every row of the rounded slope, so the three-pixel bar ends
  // one column wider.
  EXPECT_EQ(w, 4);
  out.width = w;
  // Four columns fit one word, and the rows come back packed at that width, not at the 64 columns
  // the buffer was made for.
  out.wpr = 1;
  for (int32_t y = 0; y < 20; ++y) {
    auto s = ink_span(out, y);
    EXPECT_GE(s.second - s.first + 1, 3) << y;
  }
  }
}

TEST(Deslant, KeepsAnUprightBar) {
  Image g(20, 3);  // glyphs come cropped to their ink
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 3; ++x) g.set(x, y);
  Image out(20, 64), untouched = out;
  // A value no width can take, to show that the answer 1 leaves both outputs alone.
  int32_t w = -7;
  EXPECT_EQ(cls_deslant_glyph(g.data(), 20, 3, out.data(), &w), 1);
  EXPECT_EQ(w, -7);
  EXPECT_EQ(out, untouched);
}

TEST(Deslant, RightsALeftLeaningBarOnTheNegativeSide) {
  Image g = mirror(bar(20, 11, 3, 8));
  Image out(20, 64);
  int32_t w = 0;
  ASSERT_EQ(cls_deslant_glyph(g.data(), 20, 11, out.data(), &w), 0);
  EXPECT_EQ(w, 4);
}

TEST(Shear, MovesLowerRowsRightForPositiveAngles) {
  Image g(10, 40);
  for (int32_t y = 0; y < 10; ++y) g.set(5, y);
  Image out(10, 64);
  int32_t w = 0;
  ASSERT_EQ(cls_shear_glyph(45, g.data(), 10, 40, out.data(), &w), 0);
  // The five blank columns on the left are dropped and the shifts run from 0 to 9, so row y has
  // its pixel at column y.
  EXPECT_EQ(w, 10);
  out.width = w;
  out.wpr = 1;
  for (int32_t y = 0; y < 10; ++y) EXPECT_TRUE(out.get(y, y)) << y;
  // A wide glyph over several words keeps every pixel, moved by its row's shift.
  std::mt19937 rng(11);
  Image wide = glyphtest::random_image(rng, 30, 300, 30);
  // With ink in column 0 of every row, the crop on the left equals the smallest shift, and the
  // comparison below can work out where each pixel lands.
  for (int32_t y = 0; y < 30; ++y) wide.set(0, y);  // left margin 0 everywhere
  Image sheared(30, 400);
  ASSERT_EQ(cls_shear_glyph(-20, wide.data(), 30, 300, sheared.data(), &w), 0);
  int32_t s[30];
  cls_slant_shifts(-20, 30, s);
  int32_t min_shift = 1000;
  for (int32_t v : s) min_shift = std::min(min_shift, v);
  sheared.width = w;
  sheared.wpr = (w + 31) / 32;
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 300; ++x) ASSERT_EQ(sheared.get(x + s[y] - min_shift, y), wide.get(x, y));
  // The refusal has to come before the rows are read: 512 columns need sixteen words a row and
  // wide holds ten.
  EXPECT_EQ(cls_shear_glyph(0, wide.data(), 30, 512, sheared.data(), &w), -1);
}

TEST(ThinHeavy, ErodesABoldRingToAboutThreePixelStrokes) {
  // A 40 x 40 square ring with strokes 5 thick inside a one-pixel blank border.
  Image g(42, 42);
  for (int32_t y = 1; y <= 40; ++y)
    for (int32_t x = 1; x <= 40; ++x)
      if (x <= 5 || x >= 36 || y <= 5 || y >= 36) g.set(x, y);
  int32_t rows = 0, width = 0;
  uint32_t* p = cls_thin_heavy_glyph(g.data(), 42, 42, &rows, &width);
  ASSERT_NE(p, nullptr);
  Image out(rows, width);
  for (int32_t i = 0; i < rows * out.wpr; ++i) out.bits[static_cast<size_t>(i)] = p[i];
  EXPECT_LE(rows, 40);
  EXPECT_LE(width, 40);
  auto mid = ink_span(out, rows / 2);
  int32_t stroke = 0;
  // Stops at the first gap, because the span from ink_span also covers the ring's hollow middle.
  // Only the left stroke is counted: five pixels, less one on either side, leave three.
  for (int32_t x = mid.first; x <= mid.second && out.get(x, rows / 2); ++x) ++stroke;
  EXPECT_EQ(stroke, 3);
  EXPECT_TRUE(out.get(mid.first, rows / 2));
  EXPECT_EQ(mid.first, 0);  // cropped to ink
}

TEST(ThinHeavy, LeavesThinStrokesUneroded) {
  Image g(22, 12);
  for (int32_t y = 1; y <= 20; ++y) g.set(5, y);
  int32_t rows = 0, width = 0;
  uint32_t* p = cls_thin_heavy_glyph(g.data(), 22, 12, &rows, &width);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(rows, 20);
  EXPECT_EQ(width, 3);  // widened to three columns and cropped
  // The leftmost pixel is the word's highest bit, so three inked columns are the top three bits.
  for (int32_t y = 0; y < rows; ++y) EXPECT_EQ(p[y], 0xE0000000u);
}

TEST(ThinHeavy, ErosionsMatchThePixelModel) {
  std::mt19937 rng(17);
  for (int32_t i = 0; i < 100; ++i) {
    int32_t rows = 3 + i % 20, width = 1 + (i * 29) % 120;
    Image g = glyphtest::random_image(rng, rows, width, 50 + i % 50);
    Image sq(rows, width), pl(rows, width);
    cls_erode_square(g.data(), rows, width, sq.data());
    cls_erode_plus(g.data(), rows, width, pl.data());
    for (int32_t y = 0; y < rows; ++y)
      for (int32_t x = 0; x < width; ++x) {
        // The top and bottom rows lack a neighbour row and must come out blank; the side columns
        // get the same through get answering no ink outside the image.
        bool all9 = y > 0 && y + 1 < rows, plus = all9;
        for (int32_t dy = -1; dy <= 1; ++dy)
          for (int32_t dx = -1; dx <= 1; ++dx) {
            all9 = all9 && g.get(x + dx, y + dy);
            if (dx == 0 || dy == 0) plus = plus && g.get(x + dx, y + dy);
          }
        ASSERT_EQ(sq.get(x, y), all9);
        ASSERT_EQ(pl.get(x, y), plus);
      }
    ASSERT_TRUE(sq.padding_clear());
  }
}
