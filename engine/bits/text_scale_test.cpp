// Text size and enlargement: the x-height read from synthetic text pages of known size (with
// a dot screen beside them), the plan's factors and resolutions, the enlargement of grey,
// colour and bilevel pages, and a small grey page carried through binarisation, measure,
// enlargement and binarisation again.
#include "engine/bits/text_scale.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/bits/binarize.h"
#include "engine/bits/binarize_testpage.h"
#include "engine/bits/bitimage.h"

namespace {

std::vector<uint8_t> pack(const bintest::Page& p) {
  const int32_t stride = bm_stride_for(p.width);
  std::vector<uint8_t> bits(static_cast<size_t>(stride) * static_cast<size_t>(p.height), 0);
  for (int32_t y = 0; y < p.height; ++y)
    for (int32_t x = 0; x < p.width; ++x)
      if (p.pixels[static_cast<size_t>(y) * p.width + x])
        bits[static_cast<size_t>(y) * stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  return bits;
}

TextSize measure(const bintest::Page& p) {
  const std::vector<uint8_t> bits = pack(p);
  return ts_measure(bits.data(), p.width, p.height, bm_stride_for(p.width));
}

bintest::Page binarise(const bintest::Page& grey) {
  bintest::MemorySource source;
  source.page = &grey;
  std::vector<uint8_t> bits(static_cast<size_t>(bm_stride_for(grey.width)) * static_cast<size_t>(grey.height));
  EXPECT_EQ(bin_adaptive_light(0, bintest::heap_alloc, bintest::heap_free, bintest::memory_row_reader, &source,
                               grey.channels == 3 ? 3 : 1, grey.width, 0, grey.width, 0, grey.height, bits.data()),
            0);
  return bintest::unpack_bits(bits.data(), grey.width, grey.height, bm_stride_for(grey.width));
}

TEST(TextScale, MeasuresTheXHeightOfTextPages) {
  for (int32_t size : {6, 9, 14, 22, 40}) {
    SCOPED_TRACE(size);
    const TextSize t = measure(bintest::make_text_page(900, 700, size, 3));
    EXPECT_NEAR(t.x_height, size, 1);
    EXPECT_GT(t.letters, 60);
  }
}

TEST(TextScale, ADotScreenBesideTheTextDoesNotSetTheSize) {
  // A tint screened in dots of 2 x 2 to 6 x 6 pixels, 2 apart, over half the page: far more
  // components than the text, none with white above and below.
  bintest::Page p = bintest::make_text_page(900, 700, 20, 5);
  for (int32_t y = 0; y < 700; ++y)
    for (int32_t x = 450; x < 900; ++x) {
      const int32_t dot = 2 + (x / 64 + y / 64) % 5, period = dot + 2;
      p.pixels[static_cast<size_t>(y) * 900 + x] = (x % period < dot && y % period < dot) ? 1 : 0;
    }
  EXPECT_NEAR(measure(p).x_height, 20, 1);
}

TEST(TextScale, ABlankOrNearlyBlankPageHasNoSize) {
  bintest::Page p;
  p.width = 300;
  p.height = 200;
  p.pixels.assign(300 * 200, 0);
  for (int32_t i = 0; i < 10; ++i)  // ten letter-sized blocks
    for (int32_t y = 20; y < 30; ++y)
      for (int32_t x = 20 * i + 5; x < 20 * i + 12; ++x) p.pixels[static_cast<size_t>(y) * 300 + x] = 1;
  EXPECT_EQ(measure(p).x_height, 0);
  const TextScale plan = ts_plan(measure(p), 300, 200, 300, false, true);
  EXPECT_EQ(plan.num, plan.den);
  EXPECT_EQ(plan.resolution, 300);
  EXPECT_EQ(ts_measure(nullptr, 10, 10, 4).x_height, 0);
}

TEST(TextScale, PlansTheEnlargementAndTheResolution) {
  struct Case {
    const char* what;
    int32_t x_height, width, rows, resolution;
    bool stated, grey;
    int32_t num, den, told;
  };
  const Case cases[] = {
      {"small grey text, stated", 9, 1200, 1460, 300, true, true, 10, 4, 750},
      {"small grey text, unstated: told the default enlarged", 9, 1200, 1400, 300, false, true, 10, 4, 750},
      {"grey text just small", 15, 2000, 2600, 200, true, true, 6, 4, 300},
      {"grey text of ordinary size", 16, 2000, 2600, 300, true, true, 1, 1, 300},
      {"bilevel text is enlarged only smaller", 14, 2000, 2600, 300, true, false, 1, 1, 300},
      {"small bilevel text", 8, 1000, 1300, 150, true, false, 11, 4, 412},
      {"unstated ordinary text keeps its size, resolution from the text", 22, 2000, 2600, 300, false, true, 1, 1, 352},
      {"tiny text: at most three times", 4, 1000, 1000, 300, true, true, 12, 4, 900},
      {"memory: a large page is enlarged less", 6, 3000, 4000, 300, true, true, 5, 4, 375},
      {"16-bit sizes and memory: a huge page stays", 6, 20000, 20000, 300, true, true, 1, 1, 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TextSize size;
    size.x_height = c.x_height;
    size.letters = 1000;
    const TextScale plan = ts_plan(size, c.width, c.rows, c.resolution, c.stated, c.grey);
    EXPECT_EQ(plan.num * c.den, c.num * plan.den);
    EXPECT_EQ(plan.resolution, c.told);
    EXPECT_LE(int64_t(ts_scaled(c.width, plan)) * ts_scaled(c.rows, plan),
              std::max<int64_t>(kTsMaxEnlargedBytes, int64_t(c.width) * c.rows));
  }
}

TEST(TextScale, EnlargesGreyAndColourByInterpolation) {
  // A ramp across 4 columns, 3 rows: enlarged by 5/2 it stays a ramp, the ends exact.
  const uint8_t grey[] = {0, 80, 160, 240, 0, 80, 160, 240, 0, 80, 160, 240};
  TextScale s;
  s.num = 10;
  s.den = 4;
  const std::vector<uint8_t> out = ts_enlarge_page(grey, 1, 4, 3, 4, s);
  ASSERT_EQ(out.size(), 10u * 7u);
  for (int32_t y = 0; y < 7; ++y) {
    EXPECT_EQ(out[static_cast<size_t>(y) * 10], 0);
    EXPECT_EQ(out[static_cast<size_t>(y) * 10 + 9], 240);
    for (int32_t x = 1; x < 10; ++x) EXPECT_GE(out[static_cast<size_t>(y) * 10 + x], out[static_cast<size_t>(y) * 10 + x - 1]);
  }
  // A colour page becomes the grey of its pixels, enlarged the same way.
  const uint8_t colour[] = {0, 0, 0, 255, 255, 255, 200, 30, 90, 255, 0, 0};
  uint8_t as_grey[4];
  std::vector<uint8_t> row(colour, colour + 12);
  bin_row_to_grey(row.data(), 3, 0, 4);
  std::copy(row.begin(), row.begin() + 4, as_grey);
  EXPECT_EQ(ts_enlarge_page(colour, 3, 2, 2, 6, s), ts_enlarge_page(as_grey, 1, 2, 2, 2, s));
  // No page, no enlargement.
  EXPECT_TRUE(ts_enlarge_page(nullptr, 1, 4, 3, 4, s).empty());
  TextScale shrink;
  shrink.num = 1;
  shrink.den = 2;
  EXPECT_TRUE(ts_enlarge_page(grey, 1, 4, 3, 4, shrink).empty());
}

TEST(TextScale, EnlargesBilevelStrokesAtTheirWeight) {
  // A 3-pixel vertical bar and a 1-pixel diagonal: enlarged by 2 and by 7/4, the bar keeps
  // its proportions and the diagonal stays one connected stroke.
  bintest::Page p;
  p.width = 40;
  p.height = 30;
  p.pixels.assign(40 * 30, 0);
  for (int32_t y = 5; y < 25; ++y)
    for (int32_t x = 6; x < 9; ++x) p.pixels[static_cast<size_t>(y) * 40 + x] = 1;
  for (int32_t i = 0; i < 20; ++i) p.pixels[static_cast<size_t>(5 + i) * 40 + 15 + i] = 1;
  const std::vector<uint8_t> bits = pack(p);
  for (int32_t q : {8, 7}) {
    SCOPED_TRACE(q);
    TextScale s;
    s.num = q;
    s.den = 4;
    const int32_t w = ts_scaled(40, s), h = ts_scaled(30, s);
    const std::vector<uint8_t> out = ts_enlarge_page(bits.data(), 0, 40, 30, bm_stride_for(40), s);
    ASSERT_EQ(out.size(), static_cast<size_t>(bm_stride_for(w)) * h);
    const bintest::Page e = bintest::unpack_bits(out.data(), w, h, bm_stride_for(w));
    int32_t bar = 0;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < 12 * q / 4; ++x) bar += e.pixels[static_cast<size_t>(y) * w + x];
    EXPECT_NEAR(bar, 3 * 20 * q * q / 16, 20 * q / 4 + 1);  // within a column
    // Every row the diagonal crosses holds ink touching the ink of the row above.
    const int32_t d0 = 5 * q / 4 + 2, d1 = 25 * q / 4 - 1;
    for (int32_t y = d0; y < d1; ++y) {
      bool touches = false;
      for (int32_t x = 14 * q / 4; x < w - 1 && !touches; ++x)
        touches = e.pixels[static_cast<size_t>(y) * w + x] &&
                  (e.pixels[static_cast<size_t>(y - 1) * w + x - 1] || e.pixels[static_cast<size_t>(y - 1) * w + x] ||
                   e.pixels[static_cast<size_t>(y - 1) * w + x + 1]);
      EXPECT_TRUE(touches) << "row " << y;
    }
  }
}

TEST(TextScale, SmallGreyTextIsEnlargedToTheAim) {
  // A scanned page of x-height 8: measured small on its own binarisation, enlarged, and
  // binarised again it measures near the aim, its strokes whole.
  const bintest::Page small = bintest::make_text_page(600, 500, 8, 7);
  bintest::ScanLook look;
  look.blur = 0;
  const bintest::Page grey = bintest::degrade(small, look);
  const TextSize before = measure(binarise(grey));
  EXPECT_NEAR(before.x_height, 8, 1);
  const TextScale plan = ts_plan(before, 600, 500, 300, false, true);
  ASSERT_GT(plan.num, 2 * plan.den);
  bintest::Page big;
  big.width = ts_scaled(600, plan);
  big.height = ts_scaled(500, plan);
  big.pixels = ts_enlarge_page(grey.pixels.data(), 1, 600, 500, 600, plan);
  ASSERT_EQ(big.pixels.size(), static_cast<size_t>(big.width) * big.height);
  const TextSize after = measure(binarise(big));
  EXPECT_NEAR(after.x_height, kTsAimXHeight, 2);
  EXPECT_GT(after.letters, before.letters * 9 / 10);
  // Measured at the enlarged size, the text is no longer small.
  const TextScale again = ts_plan(after, big.width, big.height, plan.resolution, true, true);
  EXPECT_EQ(again.num, again.den);
}

}  // namespace
