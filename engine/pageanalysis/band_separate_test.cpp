// The line band separator on drawn bands: a line of stroke letters with the descenders of
// the line above and the ascenders of the line below reaching into the band, bands with
// nothing to separate, the table limits, a failed allocation, and random bands.
#include "engine/pageanalysis/band_separate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "engine/pageanalysis/band_testing.h"
#include "engine/testing/moving_allocator.h"

using namespace bandtest;  // NOLINT: the band helpers
using zeltest::MovingAllocator;

namespace {

struct LineShape {
  int32_t baseline, x_height, ascender, descender, stroke;
};

// Draws a line of stroke letters across the image: plain x-height letters, letters with an
// ascender stem and letters with a descender stem, in words. The same pixels go into
// `truth` when given.
void draw_line(Bits& img, Bits* truth, const LineShape& s, uint32_t seed, int32_t margin = 10) {
  std::mt19937 rng(seed);
  const int32_t letter = s.x_height * 3 / 4, space = s.stroke + 2;
  int32_t x = margin;
  while (x + letter < img.w - margin) {
    const int32_t word = 2 + int32_t(rng() % 5);
    for (int32_t i = 0; i < word && x + letter < img.w - margin; ++i) {
      for (Bits* b : {&img, truth}) {
        if (!b) continue;
        const int32_t top = s.baseline - s.x_height;
        box(*b, x, top, x + letter, top + s.stroke);                            // bowl top
        box(*b, x, s.baseline - s.stroke, x + letter, s.baseline);              // bowl bottom
        box(*b, x + letter - s.stroke, top, x + letter, s.baseline);            // right side
        const uint32_t kind = (seed + uint32_t(x)) % 4;
        if (kind == 1) box(*b, x, s.baseline - s.ascender, x + s.stroke, s.baseline);  // ascender
        else if (kind == 2) box(*b, x, top, x + s.stroke, s.baseline + s.descender);   // descender
        else box(*b, x, top, x + s.stroke, s.baseline);
      }
      x += letter + space;
    }
    x += letter;
  }
}

constexpr LineShape kMiddle{60, 22, 36, 12, 4};

struct Band {
  Bits img, own, others;
};

// A band of `rows` rows holding one full line, the bottoms of the line above and the tops
// of the line below (pitch rows apart).
Band make_band(int32_t rows, int32_t width, int32_t pitch, uint32_t seed) {
  Band b{bandtest::make(rows, width), bandtest::make(rows, width), bandtest::make(rows, width)};
  draw_line(b.img, &b.own, kMiddle, seed);
  LineShape above = kMiddle, below = kMiddle;
  above.baseline -= pitch;
  below.baseline += pitch;
  draw_line(b.img, &b.others, above, seed + 1);
  draw_line(b.img, &b.others, below, seed + 2);
  return b;
}

int32_t run(Bits& img, std::vector<uint8_t>* mask) {
  return band_line_mask(MovingAllocator::table(), img.data(), img.h, img.w, img.bpr, 300,
                        mask ? mask->data() : nullptr);
}

class BandSeparate : public ::testing::Test {
 protected:
  void SetUp() override { MovingAllocator::reset(); }
  void TearDown() override { EXPECT_EQ(MovingAllocator::live_blocks(), 0); }
};

TEST_F(BandSeparate, ClearsTheNeighbourLinesAndKeepsTheOwnLine) {
  // Pitches from touching-close to loose, several widths, narrow bands included.
  struct Case {
    int32_t h, w, pitch;
  } cases[] = {{100, 800, 58}, {110, 1200, 64}, {96, 640, 56}, {120, 1600, 70}, {100, 96, 58}};
  for (const Case& c : cases)
    for (uint32_t seed = 1; seed <= 3; ++seed) {
      SCOPED_TRACE(::testing::Message() << "rows " << c.h << " width " << c.w << " pitch " << c.pitch
                                        << " seed " << seed);
      Band b = make_band(c.h, c.w, c.pitch, seed);
      std::vector<uint8_t> mask(b.img.bits.size(), 0x5A);
      const Bits before = b.img;
      ASSERT_EQ(run(b.img, &mask), 0);
      EXPECT_EQ(kept_of(b.img, b.own), ink(b.own)) << "the line lost ink";
      EXPECT_EQ(kept_of(b.img, b.others), 0) << "neighbour ink left";
      // The image is the old one ANDed with the mask, and the mask is 0 or 255.
      for (size_t i = 0; i < mask.size(); ++i) {
        ASSERT_TRUE(mask[i] == 0 || mask[i] == 255);
        ASSERT_EQ(b.img.bits[i], before.bits[i] & mask[i]);
      }
    }
}

TEST_F(BandSeparate, ASingleLineOnWhiteLosesNothing) {
  Bits img(800, 90), own(800, 90);
  draw_line(img, &own, kMiddle, 7);
  std::vector<uint8_t> mask(img.bits.size(), 0);
  ASSERT_EQ(run(img, &mask), 0);
  EXPECT_EQ(img.bits, own.bits);
  // The band's mask is open on the line's rows and closed near the top and bottom edges.
  const int32_t mid = img.bpr / 2;
  EXPECT_EQ(mask[size_t(kMiddle.baseline - 5) * img.bpr + mid], 255);
  EXPECT_EQ(mask[size_t(1) * img.bpr + mid], 0);
  EXPECT_EQ(mask[size_t(img.h - 2) * img.bpr + mid], 0);
}

TEST_F(BandSeparate, LeavesBandsWithoutALineAlone) {
  struct Case {
    const char* name;
    int32_t h, w;
    void (*draw)(Bits&);
  } cases[] = {
      {"blank", 40, 256, [](Bits&) {}},
      {"two pixels", 40, 256, [](Bits& b) { dot(b, 3, 3), dot(b, 200, 30); }},
      {"three pixels far apart", 40, 256, [](Bits& b) { dot(b, 3, 3), dot(b, 100, 20), dot(b, 250, 30); }},
      {"all black", 30, 128, [](Bits& b) { box(b, 0, 0, 128, 30); }},
      {"one pixel row", 1, 64, [](Bits& b) { box(b, 0, 0, 40, 1); }},
      {"one byte column", 50, 8, [](Bits& b) { box(b, 2, 10, 6, 40); }},
      // Twenty-four thin rules: far more than ten white regions everywhere.
      {"many regions", 200, 512, [](Bits& b) {
         for (int32_t y = 4; y < 196; y += 8) box(b, 0, y, 512, y + 1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bits img(c.w, c.h);
    c.draw(img);
    const Bits before = img;
    std::vector<uint8_t> mask(img.bits.size(), 0x5A);
    ASSERT_EQ(run(img, &mask), 0);
    EXPECT_EQ(img.bits, before.bits);
    EXPECT_EQ(mask, std::vector<uint8_t>(img.bits.size(), 0x5A));
  }
}

TEST_F(BandSeparate, MaskStaysOpenOutsideTheInkedColumns) {
  // Ink only in the middle byte columns of a wide band.
  Bits img(1024, 100);
  LineShape s = kMiddle;
  Bits part(1024, 100);
  draw_line(part, nullptr, s, 3, 300);
  draw_line(part, nullptr, LineShape{s.baseline - 58, 22, 36, 12, 4}, 4, 300);
  img = part;
  std::vector<uint8_t> mask(img.bits.size(), 0);
  ASSERT_EQ(run(img, &mask), 0);
  for (int32_t y = 0; y < img.h; ++y) {
    EXPECT_EQ(mask[size_t(y) * img.bpr + 0], 255);
    EXPECT_EQ(mask[size_t(y) * img.bpr + size_t(img.bpr - 1)], 255);
  }
  EXPECT_EQ(mask[size_t(1) * img.bpr + size_t(img.bpr / 2)], 0);
}

TEST_F(BandSeparate, AFailedAllocationIsAnErrorAndChangesNothing) {
  Band b = make_band(100, 800, 58, 1);
  const Bits before = b.img;
  std::vector<uint8_t> mask(b.img.bits.size(), 0x5A);
  MovingAllocator::fail_at(0);
  EXPECT_EQ(run(b.img, &mask), -1);
  EXPECT_EQ(b.img.bits, before.bits);
  EXPECT_EQ(mask, std::vector<uint8_t>(mask.size(), 0x5A));
  MovingAllocator::fail_at(-1);
  EXPECT_EQ(band_line_mask(nullptr, b.img.data(), b.img.h, b.img.w, b.img.bpr, 300, nullptr), -1);
  EXPECT_EQ(band_line_mask(MovingAllocator::table(), nullptr, 10, 10, 4, 300, nullptr), -1);
}

TEST_F(BandSeparate, TableLimitsCutWithoutOverflow) {
  // A checker of white byte columns: thousands of wide gaps and pieces per band; and a
  // band where some columns hold many more than ten white regions.
  Bits gaps(2048, 200);
  for (int32_t y = 0; y < gaps.h; ++y)
    for (int32_t x = (y % 2) * 16; x < gaps.w; x += 32) box(gaps, x, y, x + 8, y + 1);
  Bits stacked(1024, 300);
  draw_line(stacked, nullptr, LineShape{150, 22, 36, 12, 4}, 5);
  for (int32_t y = 2; y < 298; y += 10) box(stacked, 0, y, 64, y + 1);
  for (Bits* img : {&gaps, &stacked}) {
    const Bits before = *img;
    std::vector<uint8_t> mask(img->bits.size(), 0x5A);
    ASSERT_EQ(run(*img, &mask), 0);
    for (size_t i = 0; i < mask.size(); ++i)
      if (mask[i] != 0x5A) {
        ASSERT_EQ(img->bits[i], before.bits[i] & mask[i]);
      }
  }
}

TEST_F(BandSeparate, RandomBandsOnlyLoseInk) {
  std::mt19937 rng(12345);
  for (int32_t iter = 0; iter < 300; ++iter) {
    const int32_t rows = 1 + int32_t(rng() % 120), width = 1 + int32_t(rng() % 700);
    Bits img(width, rows);
    const int32_t boxes = int32_t(rng() % 60);
    for (int32_t i = 0; i < boxes; ++i) {
      const int32_t x = int32_t(rng() % uint32_t(width)), y = int32_t(rng() % uint32_t(rows));
      box(img, x, y, x + 1 + int32_t(rng() % 40), y + 1 + int32_t(rng() % 30));
    }
    if (rng() % 3 == 0)
      for (int32_t i = 0; i < rows * width / 20; ++i) dot(img, int32_t(rng() % uint32_t(width)), int32_t(rng() % uint32_t(rows)));
    if (rng() % 3 == 0) draw_line(img, nullptr, LineShape{rows / 2, rows / 4 + 1, rows / 3 + 1, rows / 6, 1 + rows / 30}, iter);
    const Bits before = img;
    std::vector<uint8_t> mask(img.bits.size(), 0x5A);
    if (iter % 7 == 0) MovingAllocator::fail_at(0);
    const int32_t r = run(img, iter % 2 ? &mask : nullptr);
    MovingAllocator::fail_at(-1);
    ASSERT_TRUE(r == 0 || (r == -1 && iter % 7 == 0));
    for (size_t i = 0; i < img.bits.size(); ++i) ASSERT_EQ(img.bits[i] & ~before.bits[i], 0);
  }
}

}  // namespace
