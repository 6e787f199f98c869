// Template matching on small drawn fields: the positions a template fits (the last top
// row and left column are never tried), the allowed table, thin templates against the
// mask, an empty template, the match limit, and a template of more than 1024 pixels.
#include "engine/fieldreader/fld_match.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>
#include <vector>

#include "engine/fieldreader/fld_types.h"
#include "engine/testing/error_capture.h"
#include "engine/testing/moving_allocator.h"

using zeltest::MovingAllocator;

namespace {

struct Image {
  int32_t rows, cols, bpr;
  std::vector<uint8_t> bits;
  Image(int32_t r, int32_t c, uint8_t fill = 0) : rows(r), cols(c), bpr((c + 31) / 32 * 4), bits(size_t(r) * bpr, fill) {}
  void set(int32_t r, int32_t c, bool on = true) {
    uint8_t& b = bits[size_t(r) * bpr + c / 8];
    b = on ? uint8_t(b | (128 >> (c % 8))) : uint8_t(b & ~(128 >> (c % 8)));
  }
  void box(int32_t x0, int32_t x1, int32_t y0, int32_t y1, bool on = true) {
    for (int32_t r = y0; r < y1; ++r)
      for (int32_t c = x0; c < x1; ++c) set(r, c, on);
  }
};

// A font of glyphs given as strings of '#' and '.'.
struct Font {
  std::vector<UCOD> codes;
  std::vector<uint16_t> heights, widths;
  std::vector<uint8_t> bitmaps;
  FieldFont font{};
  void add(UCOD code, int32_t rows, int32_t cols, const char* pic) {
    codes.push_back(code);
    heights.push_back(uint16_t(rows));
    widths.push_back(uint16_t(cols));
    std::vector<uint8_t> bm(kFieldFontStride, 0);
    const int32_t rb = (cols + 7) / 8;
    for (int32_t r = 0; r < rows; ++r)
      for (int32_t c = 0; c < cols; ++c)
        if (pic == nullptr || pic[r * cols + c] == '#') bm[size_t(r * rb + c / 8)] |= uint8_t(128 >> (c % 8));
    bitmaps.insert(bitmaps.end(), bm.begin(), bm.end());
  }
  const FieldFont* get() {
    font.count = uint16_t(codes.size());
    font.stride = kFieldFontStride;
    font.codes = codes.data();
    font.heights = heights.data();
    font.widths = widths.data();
    font.bitmaps = bitmaps.data();
    return &font;
  }
};

using Hit = std::tuple<int32_t, int32_t, UCOD>;  // x0, y0, code

std::set<Hit> match(const FieldFont* font, const uint8_t* allowed, const Image& ink, const Image& mask,
                    int32_t* result = nullptr, int32_t x0 = 0, int32_t y0 = 0, int32_t x1 = -1, int32_t y1 = -1) {
  RecordPool* pool = nullptr;
  const int32_t r = fld_match_font(MovingAllocator::table(), font, allowed, 0, x0, x1 < 0 ? ink.cols : x1, y0,
                                   y1 < 0 ? ink.rows : y1, ink.bits.data(), mask.bits.data(), ink.bpr, &pool);
  if (result) *result = r;
  std::set<Hit> hits;
  if (pool == nullptr) return hits;
  for (int16_t k = pool_first(pool); k >= 0; k = pool_next(pool, k)) {
    const FieldMatch* m = static_cast<const FieldMatch*>(pool_item(pool, k));
    hits.insert({m->x0, m->y0, m->code});
  }
  pool_destroy(pool);
  return hits;
}

std::vector<uint8_t> allow(std::initializer_list<UCOD> codes) {
  std::vector<uint8_t> t(kUcodRange, 0);
  for (UCOD c : codes) t[c] = 1;
  return t;
}

const char kT[] = "#####"
                  "..#.."
                  "..#..";

TEST(FieldMatch, PositionsAndAllowedCodes) {
  MovingAllocator::reset();
  Font font;
  font.add('T', 3, 5, kT);
  font.add('8', 3, 5, nullptr);  // a solid block: only on solid ink
  Image ink(10, 20), mask(10, 20, 0xFF);
  ink.box(2, 7, 2, 3);
  ink.box(4, 5, 2, 5);  // a 'T' at (2, 2)
  ink.box(10, 15, 4, 7);  // a solid block at (10, 4)
  std::set<Hit> all = match(font.get(), allow({'T', '8'}).data(), ink, mask);
  EXPECT_EQ(all, (std::set<Hit>{{2, 2, 'T'}, {10, 4, 'T'}, {10, 4, '8'}}));
  EXPECT_EQ(match(font.get(), allow({'8'}).data(), ink, mask), (std::set<Hit>{{10, 4, '8'}}));
  // A window as high as the template, or one column too narrow, tries no position for it.
  EXPECT_TRUE(match(font.get(), allow({'T'}).data(), ink, mask, nullptr, 0, 2, 20, 5).empty());
  EXPECT_TRUE(match(font.get(), allow({'T'}).data(), ink, mask, nullptr, 2, 0, 7, 10).empty());
  EXPECT_EQ(match(font.get(), allow({'T'}).data(), ink, mask, nullptr, 1, 1, 8, 6), (std::set<Hit>{{2, 2, 'T'}}));
  EXPECT_EQ(MovingAllocator::live_blocks(), 0);
}

TEST(FieldMatch, ThinTemplatesAgainstTheMask) {
  MovingAllocator::reset();
  // A stroke and an 'I' of 30 rows on a bar of ink; the mask is clear over part of it.
  Font font;
  font.add(kFldStroke, 30, 1, nullptr);
  font.add('I', 30, 1, nullptr);
  font.add('-', 1, 30, nullptr);
  Image ink(40, 40), mask(40, 40, 0xFF);
  ink.box(5, 6, 0, 40);
  ink.box(0, 32, 35, 36);
  mask.box(5, 6, 0, 1, false);    // 1 pixel of the bar's top outside
  mask.box(0, 40, 35, 36, false);  // the rule outside entirely
  const std::set<Hit> hits = match(font.get(), allow({kFldStroke, 'I', '-'}).data(), ink, mask);
  std::set<Hit> want;
  // Tops 0..9 (the last, 10, is never tried). The stroke is rejected wherever one pixel
  // lies outside (row 0, and row 35 of the rule for tops from 6); the 'I' tolerates 24.
  for (int32_t y = 0; y < 10; ++y) {
    if (y > 0 && y < 6) want.insert({5, y, kFldStroke});
    want.insert({5, y, 'I'});
  }
  EXPECT_EQ(hits, want);
  // The 'I' over 25 pixels outside (top 0) is rejected, over 24 (top 1) kept.
  mask.box(5, 6, 0, 25, false);
  const std::set<Hit> far = match(font.get(), allow({'I'}).data(), ink, mask);
  EXPECT_EQ(far.size(), 9u);
  EXPECT_EQ(far.count({5, 0, 'I'}), 0u);
}

TEST(FieldMatch, EmptyTemplateLimitAndLargeTemplates) {
  MovingAllocator::reset();
  Font empty;
  empty.add('A', 2, 2, "....");
  Image ink(300, 100), mask(300, 100, 0xFF);
  int32_t r = 0;
  EXPECT_EQ(match(empty.get(), allow({'A'}).data(), ink, mask, &r, 0, 0, 10, 10).size(), 64u);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(match(empty.get(), allow({'A'}).data(), ink, mask, &r).size(), size_t(kFldMatchLimit));
  EXPECT_EQ(r, 1);
  // 36 x 40 solid: 1440 black pixels, beyond a list of 1024; a single white pixel inside
  // the ink must still reject every position that covers it.
  Font big;
  big.add('B', 36, 40, nullptr);
  Image solid(40, 44), m2(40, 44, 0xFF);
  solid.box(0, 44, 0, 40);
  solid.set(37, 41, false);
  const std::set<Hit> hits = match(big.get(), allow({'B'}).data(), solid, m2);
  EXPECT_EQ(hits.size(), 4u * 4u - 4u) << "positions x 0..3, y 0..3 less those over (41, 37)";
  EXPECT_EQ(hits.count({3, 3, 'B'}), 0u);
  EXPECT_EQ(MovingAllocator::live_blocks(), 0);
}

TEST(FieldMatch, MemoryFailures) {
  MovingAllocator::reset();
  zeltest::ErrorCapture errors;
  Font font;
  font.add('T', 3, 5, kT);
  Image ink(10, 20), mask(10, 20, 0xFF);
  for (int32_t at = 0; at < 2; ++at) {
    MovingAllocator::fail_at(at);
    RecordPool* pool = nullptr;
    EXPECT_EQ(fld_match_font(MovingAllocator::table(), font.get(), allow({'T'}).data(), 0, 0, 20, 0, 10,
                             ink.bits.data(), mask.bits.data(), ink.bpr, &pool),
              -1);
    EXPECT_EQ(pool, nullptr);
  }
  MovingAllocator::fail_at(-1);
  EXPECT_TRUE(errors.has_code(1));
  EXPECT_TRUE(errors.has_code(2));
  EXPECT_EQ(MovingAllocator::live_blocks(), 0);
}

}  // namespace
