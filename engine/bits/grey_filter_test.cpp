#include "engine/bits/grey_filter.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using Bytes = std::vector<uint8_t>;

namespace {

// The transpose of a rows x width image (a column filter seen as a row filter).
Bytes transpose(const Bytes& img, int32_t rows, int32_t width) {
  Bytes t(img.size());
  for (int32_t y = 0; y < rows; ++y)
    for (int32_t x = 0; x < width; ++x) t[static_cast<size_t>(x) * rows + y] = img[static_cast<size_t>(y) * width + x];
  return t;
}

}  // namespace

TEST(GreyFilter, ThreeTapFilters) {
  const Bytes row = {50, 10, 80, 90, 20, 70};
  Bytes out(6);
  ASSERT_EQ(gf_min3_rows(row.data(), 1, 6, out.data()), 0);
  EXPECT_EQ(out, (Bytes{10, 10, 10, 20, 20, 20}));
  // The column filters do along a column what the row filter does along a row.
  ASSERT_EQ(gf_min3_cols(row.data(), 6, 1, out.data()), 0);
  EXPECT_EQ(out, (Bytes{10, 10, 10, 20, 20, 20}));
  ASSERT_EQ(gf_max3_cols(row.data(), 6, 1, out.data()), 0);
  EXPECT_EQ(out, (Bytes{255, 80, 90, 90, 90, 255}));

  // Two rows (or columns): only the end formulas apply.
  const Bytes two = {30, 200, 90, 40};  // 2 x 2
  Bytes o2(4);
  gf_min3_cols(two.data(), 2, 2, o2.data());
  EXPECT_EQ(o2, (Bytes{30, 40, 30, 40}));
  gf_min3_rows(two.data(), 2, 2, o2.data());
  EXPECT_EQ(o2, (Bytes{30, 30, 40, 40}));
  gf_max3_cols(two.data(), 2, 2, o2.data());
  EXPECT_EQ(o2, Bytes(4, 255));
}

TEST(GreyFilter, RadiusFilters) {
  Bytes img(7 * 3);
  for (size_t i = 0; i < img.size(); ++i) img[i] = static_cast<uint8_t>((i * 53) % 251);
  Bytes out(img.size());
  // Radius 0 copies.
  ASSERT_EQ(gf_min_cols(0, img.data(), 7, 3, out.data()), 0);
  EXPECT_EQ(out, img);
  ASSERT_EQ(gf_max_cols(0, img.data(), 7, 3, out.data()), 0);
  EXPECT_EQ(out, img);
  // Radius 2 against a direct window over the column.
  gf_min_cols(2, img.data(), 7, 3, out.data());
  Bytes want_max(img.size());
  for (int32_t y = 0; y < 7; ++y)
    for (int32_t x = 0; x < 3; ++x) {
      uint8_t mn = 255, mx = 0;
      for (int32_t k = y - 2; k <= y + 2; ++k) {
        if (k < 0 || k > 6) continue;
        mn = std::min(mn, img[static_cast<size_t>(k) * 3 + x]);
        mx = std::max(mx, img[static_cast<size_t>(k) * 3 + x]);
      }
      EXPECT_EQ(out[static_cast<size_t>(y) * 3 + x], mn);
      want_max[static_cast<size_t>(y) * 3 + x] = (y < 2 || y > 4) ? 255 : mx;
    }
  gf_max_cols(2, img.data(), 7, 3, out.data());
  EXPECT_EQ(out, want_max);
  // 2r >= rows: the minimum spans the whole column, the maximum is all white.
  gf_max_cols(4, img.data(), 7, 3, out.data());
  EXPECT_EQ(out, Bytes(img.size(), 255));
  gf_min_cols(23, img.data(), 7, 3, out.data());
  for (int32_t x = 0; x < 3; ++x) {
    uint8_t mn = 255;
    for (int32_t y = 0; y < 7; ++y) mn = std::min(mn, img[static_cast<size_t>(y) * 3 + x]);
    for (int32_t y = 0; y < 7; ++y) EXPECT_EQ(out[static_cast<size_t>(y) * 3 + x], mn);
  }
  EXPECT_EQ(gf_min_cols(-1, img.data(), 7, 3, out.data()), -1);
}

TEST(GreyFilter, Doublings) {
  const Bytes row = {10, 20, 41};
  Bytes out(6);
  ASSERT_EQ(gf_upscale_cols2(row.data(), 1, 3, out.data()), 0);
  EXPECT_EQ(out, (Bytes{10, 15, 20, 30, 41, 41}));
  ASSERT_EQ(gf_upscale_rows2(row.data(), 3, 1, out.data()), 0);
  EXPECT_EQ(out, (Bytes{10, 15, 20, 30, 41, 41}));

  // Both directions, into a separate buffer and in place alike.
  const Bytes img = {0, 100, 200, 50, 50, 50};  // 2 rows x 3
  Bytes sep(24), in_place(24);
  std::copy(img.begin(), img.end(), in_place.begin());
  ASSERT_EQ(gf_upscale2(img.data(), 2, 3, sep.data()), 0);
  ASSERT_EQ(gf_upscale2(in_place.data(), 2, 3, in_place.data()), 0);
  EXPECT_EQ(sep, in_place);
  EXPECT_EQ(Bytes(sep.begin(), sep.begin() + 6), (Bytes{0, 0, 50, 100, 150, 200}));
  EXPECT_EQ(Bytes(sep.begin() + 6, sep.begin() + 12), (Bytes{25, 25, 50, 75, 100, 125}));
}

TEST(GreyFilter, ThreeHalves) {
  struct Case {
    Bytes in, want;
  } cases[] = {
      {{0, 40, 80, 120}, {0, 30, 50, 80, 120}},                       // width 4 gives 5
      {{0, 40, 80, 120, 160}, {0, 30, 50, 80, 110, 130, 160}},        // width 5 gives 7
      {{7}, {7}},
      {{7, 9}, {7, 9}},
  };
  for (const Case& c : cases) {
    const int32_t n = static_cast<int32_t>(c.in.size());
    Bytes out(c.want.size() + 4, 0xEE);
    int32_t got = 0;
    ASSERT_EQ(gf_upscale_cols_3_2(c.in.data(), 1, n, out.data(), &got), 0);
    EXPECT_EQ(got, static_cast<int32_t>(c.want.size()));
    EXPECT_EQ(Bytes(out.begin(), out.begin() + got), c.want);
    ASSERT_EQ(gf_upscale_rows_3_2(c.in.data(), n, 1, out.data(), &got), 0);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + got), c.want);
  }
  // Whole rows at a time: a 4 x 2 image gives 5 x 2.
  const Bytes img = {0, 100, 40, 100, 80, 100, 120, 100};
  Bytes out(10);
  int32_t rows = 0;
  gf_upscale_rows_3_2(img.data(), 4, 2, out.data(), &rows);
  EXPECT_EQ(rows, 5);
  EXPECT_EQ(out, (Bytes{0, 100, 30, 100, 50, 100, 80, 100, 120, 100}));
}

TEST(GreyFilter, EnlargementsAlongEitherAxis) {
  // Columns and rows are the same enlargement of the transposed image, for images of many
  // rows and columns (rows enlarged whole at a time, columns row by row).
  for (const auto& [h, w] : {std::pair<int32_t, int32_t>{5, 7}, {19, 6}, {8, 33}}) {
    Bytes img(static_cast<size_t>(h * w));
    for (size_t i = 0; i < img.size(); ++i) img[i] = static_cast<uint8_t>((i * 151 + i / 3) % 256);
    const Bytes t = transpose(img, h, w);
    Bytes by_cols(static_cast<size_t>(2 * h * w)), by_rows(by_cols.size());
    ASSERT_EQ(gf_upscale_cols2(img.data(), h, w, by_cols.data()), 0);
    ASSERT_EQ(gf_upscale_rows2(t.data(), w, h, by_rows.data()), 0);
    EXPECT_EQ(by_cols, transpose(by_rows, 2 * w, h)) << h << "x" << w;
    int32_t cw = 0, rh = 0;
    ASSERT_EQ(gf_upscale_cols_3_2(img.data(), h, w, by_cols.data(), &cw), 0);
    ASSERT_EQ(gf_upscale_rows_3_2(t.data(), w, h, by_rows.data(), &rh), 0);
    ASSERT_EQ(cw, rh);
    by_cols.resize(static_cast<size_t>(h * cw));
    by_rows.resize(by_cols.size());
    EXPECT_EQ(by_cols, transpose(by_rows, rh, h)) << h << "x" << w;
  }
}

TEST(GreyFilter, AreaResampling) {
  Bytes out(8);
  // Same size copies.
  const Bytes any = {3, 99, 254, 0};
  ASSERT_EQ(gf_resample_cols(any.data(), 1, 4, out.data(), 4), 0);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), any);
  // Halving truncates after every share: 1,1 gives 0 and 255,255 gives 254.
  const Bytes ones = {1, 1}, full = {255, 255};
  gf_resample_rows(ones.data(), 2, 1, out.data(), 1);
  EXPECT_EQ(out[0], 0);
  gf_resample_rows(full.data(), 2, 1, out.data(), 1);
  EXPECT_EQ(out[0], 254);
  gf_resample_cols(full.data(), 1, 2, out.data(), 1);
  EXPECT_EQ(out[0], 254);
  // 4 to 2: the mean of each pair.
  const Bytes four = {10, 20, 30, 40};
  gf_resample_cols(four.data(), 1, 4, out.data(), 2);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 2), (Bytes{15, 35}));
  // 3 to 2: the middle pixel is split between both outputs.
  const Bytes three = {30, 60, 90};
  gf_resample_cols(three.data(), 1, 3, out.data(), 2);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 2), (Bytes{40, 80}));
  // Enlargement 2 to 3: the middle output shares both sources.
  const Bytes pair = {100, 201};
  gf_resample_cols(pair.data(), 1, 2, out.data(), 3);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 3), (Bytes{100, 150, 201}));
  gf_resample_cols(pair.data(), 1, 1, out.data(), 4);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), Bytes(4, 100));

  // Rows and columns are the same operation on the transposed image.
  Bytes img(5 * 7);
  for (size_t i = 0; i < img.size(); ++i) img[i] = static_cast<uint8_t>((i * 71) % 256);
  for (int32_t n : {2, 3, 5, 9, 13}) {
    Bytes by_rows(static_cast<size_t>(n) * 7), by_cols(static_cast<size_t>(n) * 7);
    gf_resample_rows(img.data(), 5, 7, by_rows.data(), n);
    const Bytes t = transpose(img, 5, 7);
    gf_resample_cols(t.data(), 7, 5, by_cols.data(), n);
    EXPECT_EQ(by_rows, transpose(by_cols, 7, n)) << n;
  }
  // Also on a glyph-sized image, whose lanes are taken several at a time (turned side by
  // side first along rows), and on an image too large to be turned.
  for (const auto& [h, w] : {std::pair<int32_t, int32_t>{37, 29}, {100, 200}}) {
    Bytes glyph(static_cast<size_t>(h * w));
    for (size_t i = 0; i < glyph.size(); ++i)
      glyph[i] = static_cast<uint8_t>((i * 193 + i / static_cast<size_t>(w) * 7) % 256);
    for (int32_t n : {24, 30, 45, 90}) {
      Bytes by_rows(static_cast<size_t>(n * w)), by_cols(static_cast<size_t>(n * w));
      gf_resample_rows(glyph.data(), h, w, by_rows.data(), n);
      gf_resample_cols(transpose(glyph, h, w).data(), w, h, by_cols.data(), n);
      EXPECT_EQ(by_rows, transpose(by_cols, w, n)) << h << "x" << w << " to " << n;
    }
  }
  // A whole-number enlargement repeats every pixel, also along axes longer than a glyph's.
  const Bytes three_px = {7, 130, 250};
  Bytes wide(600), tall(600);
  gf_resample_cols(three_px.data(), 1, 3, wide.data(), 600);
  gf_resample_rows(three_px.data(), 3, 1, tall.data(), 600);
  for (size_t i = 0; i < 600; ++i) {
    ASSERT_EQ(wide[i], three_px[i / 200]) << i;
    ASSERT_EQ(tall[i], three_px[i / 200]) << i;
  }
}

TEST(GreyFilter, RefusedArguments) {
  Bytes b(4);
  int32_t n = 0;
  EXPECT_EQ(gf_min3_rows(nullptr, 1, 1, b.data()), -1);
  EXPECT_EQ(gf_min3_cols(b.data(), 0, 1, b.data()), -1);
  EXPECT_EQ(gf_upscale_cols_3_2(b.data(), 1, 4, b.data(), nullptr), -1);
  EXPECT_EQ(gf_resample_rows(b.data(), 2, 2, b.data(), 0), -1);
  EXPECT_EQ(gf_upscale2(b.data(), 1, -1, b.data()), -1);
  EXPECT_EQ(gf_upscale_rows_3_2(b.data(), -3, 1, b.data(), &n), -1);
}
