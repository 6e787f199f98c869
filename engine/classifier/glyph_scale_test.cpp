/*
 * Checks glyph scaling and stroke thickening against slow models that work one pixel at a time.
 * Hand-worked cases fix the exact result for small pictures, borders and refused sizes; seeded
 * random images then go through both the library call and its model, which must agree. The scaling
 * model takes its cell sizes from the library's own step table, so that table has a separate test
 * of its values and sums. Thickening changes an image in place, so the random tests copy the input
 * first and give the model the untouched original. Padding bits need checks of their own, because
 * image equality ignores them.
 */
#include "engine/classifier/glyph_scale.h"

#include <gtest/gtest.h>

#include <random>

#include "engine/classifier/glyph_test_image.h"

using glyphtest::Image;
using glyphtest::from_picture;

namespace {

// Splits a into n whole cells with the library table and widens the bytes to int32_t so they can
// be summed and compared. A cell is stored in one byte, so it can't exceed 255.
std::vector<int32_t> steps(int32_t a, int32_t n) {
  std::vector<uint8_t> t(static_cast<size_t>(n));
  cls_step_table(a, n, t.data());
  return std::vector<int32_t>(t.begin(), t.end());
}

// Pixel-at-a-time model of the scaler: block reduction against a threshold, crop to ink,
// then block enlargement, both from the step tables.
Image reference_scale(const Image& src, int32_t H, int32_t W) {
  int32_t h = src.rows, w = src.width;
  Image out(H, W);
  // Prefix sums: cell i covers the half-open range st[i] to st[i + 1]. Cells 2, 3, 2 give 0, 2, 5,
  // 7, so cell 1 covers positions 2, 3 and 4. A cell of 0 gives an empty range.
  auto starts = [](const std::vector<int32_t>& s) {
    std::vector<int32_t> st(s.size() + 1, 0);
    for (size_t i = 0; i < s.size(); ++i) st[i + 1] = st[i] + s[i];
    return st;
  };
  // Paints each black pixel as a block hs[x] wide and vs[y] high. Image::set has no bounds check,
  // so the cells in use must not add up to more than W across or H down.
  auto enlarge = [&](const Image& g, const std::vector<int32_t>& hs, const std::vector<int32_t>& vs) {
    auto hx = starts(hs), vy = starts(vs);
    for (int32_t y = 0; y < g.rows; ++y)
      for (int32_t x = 0; x < g.width; ++x)
        if (g.get(x, y))
          for (int32_t r = vy[static_cast<size_t>(y)]; r < vy[static_cast<size_t>(y) + 1]; ++r)
            for (int32_t c = hx[static_cast<size_t>(x)]; c < hx[static_cast<size_t>(x) + 1]; ++c) out.set(c, r);
  };
  // Only a strictly smaller output side counts as a reduction. An equal side goes the enlarging
  // way with cells of 1, which is why equal sizes give a plain copy.
  bool rx = W < w, ry = H < h;
  // This branch doesn't crop: blank margins are enlarged together with the ink.
  if (!rx && !ry) {
    enlarge(src, steps(W, w), steps(H, h));
    return out;
  }
  // An axis that isn't reduced keeps one source line per cell for now; it is enlarged only after
  // the crop.
  std::vector<int32_t> hs = rx ? steps(w, W) : std::vector<int32_t>(static_cast<size_t>(w), 1);
  std::vector<int32_t> vs = ry ? steps(h, H) : std::vector<int32_t>(static_cast<size_t>(h), 1);
  // The threshold is the mean of the two whole-number block sides, not a share of the block's
  // area. Going from 75 to 24 columns and from 10 to 30 rows gives qx = 3, qy = 1 and t = 2.
  int32_t qx = rx ? w / W : 1, qy = ry ? h / H : 1, t = std::max(1, (qx + qy) / 2);
  auto hx = starts(hs), vy = starts(vs);
  Image red(static_cast<int32_t>(vs.size()), static_cast<int32_t>(hs.size()));
  for (int32_t j = 0; j < red.rows; ++j)
    for (int32_t i = 0; i < red.width; ++i) {
      int32_t n = 0;
      for (int32_t y = vy[static_cast<size_t>(j)]; y < vy[static_cast<size_t>(j) + 1]; ++y)
        for (int32_t x = hx[static_cast<size_t>(i)]; x < hx[static_cast<size_t>(i) + 1]; ++x) n += src.get(x, y);
      if (n >= t) red.set(i, j);
    }
  // The box starts inside out, so a reduction without ink leaves x1 at -1 and the blank output is
  // returned before a crop size is computed.
  int32_t x0 = red.width, x1 = -1, y0 = red.rows, y1 = -1;
  for (int32_t y = 0; y < red.rows; ++y)
    for (int32_t x = 0; x < red.width; ++x)
      if (red.get(x, y)) {
        x0 = std::min(x0, x); x1 = std::max(x1, x); y0 = std::min(y0, y); y1 = std::max(y1, y);
      }
  if (x1 < 0) return out;
  Image crop(y1 - y0 + 1, x1 - x0 + 1);
  for (int32_t y = 0; y < crop.rows; ++y)
    for (int32_t x = 0; x < crop.width; ++x)
      if (red.get(x + x0, y + y0)) crop.set(x, y);
  // With both axes reduced the crop already fits in H x W. It is copied to the top left corner and
  // not stretched back to the full grid.
  if (rx && ry) {
    for (int32_t y = 0; y < crop.rows; ++y)
      for (int32_t x = 0; x < crop.width; ++x)
        if (crop.get(x, y)) out.set(x, y);
  } else if (rx) {
    // The steps come from the full source height h, not from the cropped height, so the crop uses
    // only the first entries and may end above the last output row. With 10 rows going to 30 each
    // cell is 3, and a crop of 9 rows fills 27.
    enlarge(crop, std::vector<int32_t>(static_cast<size_t>(crop.width), 1), steps(H, h));
  } else {
    enlarge(crop, steps(W, w), std::vector<int32_t>(static_cast<size_t>(crop.rows), 1));
  }
  return out;
}

// Runs the library scaler on a blank output image. The return code is dropped unless rc is given,
// so a test that cares about a refusal has to ask for it.
Image scale(Image src, int32_t H, int32_t W, int32_t* rc = nullptr) {
  Image out(H, W);
  int32_t r = cls_scale_glyph(src.data(), src.rows, src.width, out.data(), H, W);
  if (rc) *rc = r;
  return out;
}

// Ink box of an image as (width, height) measured from the top left.
std::pair<int32_t, int32_t> extent(const Image& g) {
  // Blank columns on the left and blank rows at the top count towards the size, so this equals the
  // ink box only for ink that touches the top left corner. A blank image gives (0, 0).
  int32_t w = 0, h = 0;
  for (int32_t y = 0; y < g.rows; ++y)
    for (int32_t x = 0; x < g.width; ++x)
      if (g.get(x, y)) { w = std::max(w, x + 1); h = std::max(h, y + 1); }
  return {w, h};
}

}  // namespace

TEST(StepTable, SpreadsTheRemainderEvenly) {
  // The first case has a quotient of 2 and a remainder of 4, so four of its ten cells are 3. The
  // expected lists also fix where the larger cells fall, which the sum check below can't see.
  struct Case { int32_t a, n; std::vector<int32_t> cells; } cases[] = {
      {24, 10, {2, 3, 2, 2, 3, 2, 3, 2, 2, 3}},
      {30, 24, {1, 1, 2, 1, 1, 1, 2, 1, 1, 1, 2, 1, 1, 1, 2, 1, 1, 1, 2, 1, 1, 1, 2, 1}},
      {40, 24, {1, 2, 2, 1, 2, 2, 1, 2, 2, 1, 2, 2, 1, 2, 2, 1, 2, 2, 1, 2, 2, 1, 2, 2}},
      {12, 6, {2, 2, 2, 2, 2, 2}},
      {5, 5, {1, 1, 1, 1, 1}},
  };
  for (const auto& c : cases) EXPECT_EQ(steps(c.a, c.n), c.cells) << c.a << " over " << c.n;
  for (int32_t a = 1; a < 256; a += 7)
    for (int32_t n = 1; n < 256; n += 11) {
      auto s = steps(a, n);
      int32_t sum = 0;
      // When a is less than n the quotient is 0, so the cells are 0 or 1 and some source lines get
      // no output at all.
      for (int32_t v : s) { sum += v; EXPECT_TRUE(v == a / n || v == a / n + 1); }
      EXPECT_EQ(sum, a);
    }
}

TEST(ScaleGlyph, EnlargedLBecomesTwoByTwoBlocks) {
  Image l(8, 6);
  for (int32_t y = 0; y < 8; ++y) l.set(0, y);
  for (int32_t x = 0; x < 6; ++x) l.set(x, 7);
  // Both sides double, so column 0 becomes columns 0 and 1, and row 7 becomes rows 14 and 15.
  Image out = scale(l, 16, 12);
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 12; ++x) EXPECT_EQ(out.get(x, y), x < 2 || y >= 14) << x << "," << y;
}

TEST(ScaleGlyph, WideGlyphLosesAStrayPixelAndMovesUp) {
  Image g(10, 75);
  g.set(40, 0);  // alone in the top row: 1 of the 3 pixels of its block, below T = 2
  for (int32_t y = 1; y < 10; ++y)
    for (int32_t x = 0; x < 75; ++x) g.set(x, y);
  // The emptied top row is cropped away. The other nine rows are 3 output rows high each and start
  // at the top, so rows 0 to 26 are black and the last three stay white.
  Image out = scale(g, 30, 24);
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 24; ++x) EXPECT_EQ(out.get(x, y), y < 27) << x << "," << y;
  EXPECT_EQ(out, reference_scale(g, 30, 24));
}

TEST(ScaleGlyph, BothAxesReducedGivesTheCroppedReduction) {
  // A ring inset by one pixel on the right and bottom of a 40 x 44 image: the right and
  // bottom blocks of the last cells stay white, so the crop is 23 x 29.
  Image ring(44, 40);
  for (int32_t x = 0; x < 38; ++x) { ring.set(x, 0); ring.set(x, 41); }
  for (int32_t y = 0; y < 42; ++y) { ring.set(0, y); ring.set(37, y); }
  // Both quotients are 1, so the threshold is 1 and a single ring pixel blackens its cell. The
  // last column cell covers source columns 38 and 39, just past the ring's edge at 37.
  Image out = scale(ring, 30, 24);
  EXPECT_EQ(extent(out), std::make_pair(23, 29));
  EXPECT_EQ(out, reference_scale(ring, 30, 24));
  // A ring on the image border reaches the last cells: the full grid.
  Image full(44, 40);
  for (int32_t x = 0; x < 40; ++x) { full.set(x, 0); full.set(x, 43); }
  for (int32_t y = 0; y < 44; ++y) { full.set(0, y); full.set(39, y); }
  EXPECT_EQ(extent(scale(full, 30, 24)), std::make_pair(24, 30));
}

TEST(ScaleGlyph, SameSizeCopiesEvenBeyondTheLimit) {
  std::mt19937 rng(7);
  Image g = glyphtest::random_image(rng, 300, 20, 40);
  // Starts at -1 so that the 0 expected below can only come from the call.
  int32_t rc = -1;
  EXPECT_EQ(scale(g, 300, 20, &rc), g);
  EXPECT_EQ(rc, 0);
}

TEST(ScaleGlyph, RefusesSidesOfZeroOr256AndLeavesTheDestination) {
  for (auto hw : {std::make_pair(0, 10), std::make_pair(256, 10), std::make_pair(10, 0), std::make_pair(10, 256)}) {
    // The sizes under test go straight to the call; the image behind the pointer keeps at least
    // one row and one column.
    Image src(std::max(hw.first, 1), std::max(hw.second, 1));
    Image dst(30, 24);
    // One marked pixel, together with the count below, shows that a refused call neither clears
    // nor writes the destination.
    dst.set(5, 5);
    EXPECT_EQ(cls_scale_glyph(src.data(), hw.first, hw.second, dst.data(), 30, 24), -1);
    EXPECT_TRUE(dst.get(5, 5));
    EXPECT_EQ(dst.count(), 1);
  }
}

TEST(ScaleGlyph, ReductionBelowThresholdIsBlank) {
  Image g(90, 72);  // qx = qy = 3, T = 3: isolated pixels never reach it
  // Each 3 x 3 block holds just its top left pixel, a count of 1 against the threshold of 3.
  for (int32_t y = 0; y < 90; y += 3)
    for (int32_t x = 0; x < 72; x += 3) g.set(x, y);
  Image out = scale(g, 30, 24);
  EXPECT_EQ(out.count(), 0);
}

TEST(ScaleGlyph, MatchesThePixelModelOnRandomGlyphs) {
  std::mt19937 rng(1234);
  std::uniform_int_distribution<int32_t> side(1, 255), dens(5, 70);
  // Pairs of output rows and columns, some of them wider than they are high.
  const int32_t grids[][2] = {{30, 24}, {30, 16}, {30, 8}, {30, 4}, {10, 8}, {10, 3}, {24, 30}, {12, 24}, {6, 12}, {9, 12}, {80, 32}};
  for (int32_t i = 0; i < 600; ++i) {
    // Every third height and every fourth width is folded into 1 to 40, so enlargements and mixed
    // cases turn up beside the reductions. As 3, 4 and 11 share no factor, each grid meets each of
    // these combinations.
    int32_t h = i % 3 == 0 ? side(rng) % 40 + 1 : side(rng), w = i % 4 == 0 ? side(rng) % 40 + 1 : side(rng);
    const auto& g = grids[i % 11];
    Image src = glyphtest::random_image(rng, h, w, dens(rng));
    Image out = scale(src, g[0], g[1]);
    ASSERT_EQ(out, reference_scale(src, g[0], g[1])) << h << "x" << w << " to " << g[0] << "x" << g[1];
    ASSERT_TRUE(out.padding_clear());
  }
}

// ---- thickening ----

namespace {

// Decides what becomes of a pixel put outside the image: Grid folds it back inside, while Strokes
// drops it unless it lands in the padding of the row's last word.
enum class Edge { Grid, Strokes };

// Black runs of one or two pixels, down a column or along a row, grow towards three; longer runs
// add nothing. Tests read g and writes go to out, so an added pixel never sets off another one.
Image reference_widen(const Image& g, Edge edge) {
  auto in = [&](int32_t x, int32_t y) { return g.get(x, y); };
  int32_t n = g.rows, a = g.width;
  // A marks the middle of three black pixels in a column. B also asks the pixels above and below,
  // so the ends of a long run count as part of it, and C is left with the pixels of runs of one or
  // two. Ah, Bh and Ch do the same along a row.
  auto A = [&](int32_t x, int32_t y) { return in(x, y) && in(x, y - 1) && in(x, y + 1); };
  auto B = [&](int32_t x, int32_t y) { return A(x, y) || A(x, y - 1) || A(x, y + 1); };
  auto C = [&](int32_t x, int32_t y) { return in(x, y) && !B(x, y); };
  auto Ah = [&](int32_t x, int32_t y) { return in(x, y) && in(x - 1, y) && in(x + 1, y); };
  auto Bh = [&](int32_t x, int32_t y) { return Ah(x, y) || Ah(x - 1, y) || Ah(x + 1, y); };
  auto Ch = [&](int32_t x, int32_t y) { return in(x, y) && !Bh(x, y); };
  Image out = g;
  auto put = [&](int32_t x, int32_t y) {
    if (edge == Edge::Grid) {
      // A line in row 0 already covers rows 0 and 1, so folding -1 to 2 gives it a third row; the
      // far side mirrors this with n - 3. In an image of fewer than three rows the folds end below
      // 0 and the pixel is dropped.
      if (y < 0) y = 2;
      if (y >= n) y = n - 3;
      if (x < 0) x = 2;
      if (x >= a) x = a - 3;
      if (x < 0 || y < 0 || x >= a || y >= n) return;
      out.set(x, y);
    } else {
      // The right limit is the stored words, not the width: at width 31 a pixel may spill into
      // column 31, at width 32 there is no room for one.
      if (y < 0 || y >= n || x < 0 || x >= out.wpr * 32) return;
      out.set(x, y);
    }
  };
  for (int32_t y = 0; y < n; ++y)
    for (int32_t x = 0; x < a; ++x) {
      // Acts once per short run, at its last pixel. A run in rows 4 and 5 acts at row 5 and sets
      // rows 4, 5 and 6, so a run of two grows downwards only.
      if (C(x, y) && !C(x, y + 1)) { put(x, y); put(x, y - 1); put(x, y + 1); }
      if (Ch(x, y) && !Ch(x + 1, y)) { put(x, y); put(x - 1, y); put(x + 1, y); }
    }
  return out;
}

Image reference_isolated(const Image& g) {
  Image out = g;
  for (int32_t y = 0; y < g.rows; ++y)
    for (int32_t x = 0; x < g.width; ++x) {
      if (!g.get(x, y)) continue;
      if (!g.get(x, y - 1) && !g.get(x, y + 1)) {
        // The partner is the pixel below, or the one above in the last row. An image of one row
        // gives -1 and adds nothing.
        int32_t yy = y + 1 < g.rows ? y + 1 : y - 1;
        if (yy >= 0) out.set(x, yy);
      }
      if (!g.get(x - 1, y) && !g.get(x + 1, y)) {
        // The partner is the pixel on the left, or the one on the right in column 0. An image one
        // column wide has neither.
        int32_t xx = x > 0 ? x - 1 : 1;
        if (xx < g.width) out.set(xx, y);
      }
    }
  return out;
}

// Raw bit compare, padding bits included.
bool same_bits(const Image& a, const Image& b) {
  // Both images must have the same size. The spare word behind the last row is left out.
  for (int32_t i = 0; i < a.rows * a.wpr; ++i)
    if (a.bits[static_cast<size_t>(i)] != b.bits[static_cast<size_t>(i)]) return false;
  return true;
}

}  // namespace

TEST(Thicken, WorkedExamples) {
  {  // isolated: one pixel at (3, 2) gains (2, 2) and (3, 3)
    Image g(6, 8);
    g.set(3, 2);
    ASSERT_EQ(cls_thicken_isolated(g.data(), 6, 8), 0);
    EXPECT_EQ(g.picture(), from_picture({"........", "........", "..##....", "...#....", "........", "........"}).picture());
  }
  {  // isolated in the last row, column 0: the pixel above and the pixel right
    Image g(4, 5);
    g.set(0, 3);
    cls_thicken_isolated(g.data(), 4, 5);
    EXPECT_EQ(g.picture(), from_picture({".....", ".....", "#....", "##..."}).picture());
  }
  {  // grid: one pixel becomes a plus
    Image g(6, 8);
    g.set(3, 2);
    cls_thicken_grid(g.data(), 6, 8);
    EXPECT_EQ(g.picture(), from_picture({"........", "...#....", "..###...", "...#....", "........", "........"}).picture());
  }
  {  // grid: the hole of a 7 x 5 block is filled; a solid 5 x 3 block is kept
    // Above the hole, column 3 has a run of two in rows 0 and 1, which grows down into row 2 and
    // fills it. In the solid block every run is at least three long, so nothing is added.
    Image g = from_picture({"#######", "#######", "###.###", "#######", "#######"});
    cls_thicken_grid(g.data(), 5, 7);
    EXPECT_EQ(g.count(), 35);
    Image s = from_picture({"#####", "#####", "#####"});
    Image before = s;
    cls_thicken_grid(s.data(), 3, 5);
    EXPECT_EQ(s, before);
  }
  {  // a line in column 0: columns 0..2 on the grid, 0..1 in the stroke widening
    Image g(6, 10), s(6, 10);
    for (int32_t y = 0; y < 6; ++y) { g.set(0, y); s.set(0, y); }
    // The widening asks for column -1 here: the grid version folds it to column 2, the stroke
    // version drops it.
    cls_thicken_grid(g.data(), 6, 10);
    cls_thicken_strokes(s.data(), 6, 10);
    for (int32_t y = 0; y < 6; ++y)
      for (int32_t x = 0; x < 10; ++x) {
        EXPECT_EQ(g.get(x, y), x <= 2);
        EXPECT_EQ(s.get(x, y), x <= 1);
      }
  }
  {  // a line in row 0 of 6 rows becomes rows 0..2; in the last row, rows 3..5
    Image top(6, 8), bottom(6, 8);
    for (int32_t x = 0; x < 8; ++x) { top.set(x, 0); bottom.set(x, 5); }
    cls_thicken_grid(top.data(), 6, 8);
    cls_thicken_grid(bottom.data(), 6, 8);
    for (int32_t y = 0; y < 6; ++y) {
      EXPECT_EQ(top.get(4, y), y <= 2);
      EXPECT_EQ(bottom.get(4, y), y >= 3);
    }
  }
}

TEST(Thicken, RefusesImagesWiderThan30Unchanged) {
  std::mt19937 rng(3);
  Image g = glyphtest::random_image(rng, 20, 31, 30), before = g;
  EXPECT_EQ(cls_thicken_grid(g.data(), 20, 31), -1);
  EXPECT_EQ(cls_thicken_isolated(g.data(), 20, 31), -1);
  EXPECT_EQ(g, before);
}

TEST(Thicken, MatchesThePixelModelOnRandomImages) {
  std::mt19937 rng(99);
  for (int32_t i = 0; i < 400; ++i) {
    // 7 and 30 share no factor, so any 30 rounds in a row cover every width from 1 to 30. Heights
    // start at 1, which brings in images too small for the border fold.
    int32_t rows = 1 + i % 40, width = 1 + (i * 7) % 30;
    Image g = glyphtest::random_image(rng, rows, width, 10 + i % 60);
    Image grid = g, iso = g;
    ASSERT_EQ(cls_thicken_grid(grid.data(), rows, width), 0);
    ASSERT_EQ(grid, reference_widen(g, Edge::Grid)) << g.picture();
    ASSERT_TRUE(grid.padding_clear());
    ASSERT_EQ(cls_thicken_isolated(iso.data(), rows, width), 0);
    ASSERT_EQ(iso, reference_isolated(g)) << g.picture();
    ASSERT_TRUE(iso.padding_clear());
  }
  // The stroke widening over several words: word boundaries and the spill right of the
  // last column when the last word has room.
  for (int32_t i = 0; i < 300; ++i) {
    // Covers every width from 1 to 200, that is one to seven words per row.
    int32_t rows = 1 + i % 20, width = 1 + (i * 13) % 200;
    Image g = glyphtest::random_image(rng, rows, width, 10 + i % 60);
    Image s = g;
    ASSERT_EQ(cls_thicken_strokes(s.data(), rows, width), 0);
    // Compares raw words, because this widening may set padding bits that operator== would not
    // see.
    ASSERT_TRUE(same_bits(s, reference_widen(g, Edge::Strokes))) << rows << "x" << width;
  }
}
