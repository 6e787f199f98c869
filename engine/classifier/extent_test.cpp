#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/classifier/classdata.h"
#include "engine/classifier/classdata_testing.h"
#include "engine/classifier/extent.h"
#include "engine/classifier/repertoire.h"
#include "engine/testing/error_capture.h"
#include "engine/testing/moving_allocator.h"

namespace {

using cdtest::MemoryHost;
using zeltest::MovingAllocator;

// Row r of group g of a trailer.
int8_t* row(classdata::Trailer& t, int g, int r) { return t.tables[6 + 3 * g + r].data(); }

void set(classdata::Trailer& t, int g, UCOD c, int up, int low, int width) {
  row(t, g, kExtentUpper)[c] = static_cast<int8_t>(up);
  row(t, g, kExtentLower)[c] = static_cast<int8_t>(low);
  row(t, g, kExtentWidth)[c] = static_cast<int8_t>(width);
}

class Extent : public ::testing::Test {
 protected:
  void SetUp() override {
    MovingAllocator::reset();
    cd_set_cells(MovingAllocator::table());
    std::memset(filter, 0, sizeof filter);
  }
  void TearDown() override {
    if (d) {
      cd_unlock(d);
      cd_free(d);
    }
    cs_release_extended_filter();
    cs_set_char_filter(nullptr);
    EXPECT_EQ(MovingAllocator::live_blocks(), 0);
    cd_set_cells(nullptr);
  }
  void load(const classdata::Trailer& t) {
    classdata::File f;
    f.trailer = t;
    d = MemoryHost::load(cdtest::bytes_of(f));
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(cd_lock(d), 0);
  }
  zeltest::ErrorCapture errors;
  ClassifierData* d = nullptr;
  uint8_t filter[kUcodRange];
};

TEST_F(Extent, TrailerIsReadAndAdjusted) {
  classdata::Trailer t = cdtest::trailer(7);
  for (int g = 0; g < 7; ++g) {
    set(t, g, 48, 10 + g, 0, 6);
    set(t, g, 108, 12, 0, 2);
    set(t, g, 951, 9, 3, 5);
    set(t, g, 110, 7, 0, 5);
  }
  t.tables[0][5652 % 1280] = 0;  // mark record of 942 lies in table 4
  t.tables[4][5652 - 4 * 1280] = 42;
  t.tables[5][6642 - 5 * 1280] = 17;
  load(t);
  int32_t n = 0;
  ASSERT_EQ(cd_language_count(d, &n), 0);
  EXPECT_EQ(n, 7);
  EXPECT_EQ(d->trailer_flag, 0);
  for (int g = 0; g < 7; ++g) {
    const int8_t* rows = cd_language_tables(d, g);
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows[12], 10 + g);  // the euro sign takes digit 0's extents
    EXPECT_EQ(rows[1], 12);       // the stroke takes l's
    EXPECT_EQ(rows[2 * 1280 + 12], 6);
    EXPECT_EQ(rows[1016], 7);     // η present: the alternate shape takes n's
  }
  EXPECT_EQ(cd_language_tables(d, 7), nullptr);
  EXPECT_EQ(cd_language_tables(nullptr, 0), nullptr);
  EXPECT_EQ(cd_language_count(nullptr, &n), -1);
  EXPECT_EQ(d->trailer[6102], 42);  // mark record of 1017 is that of 942
  EXPECT_EQ(d->trailer[60], 17);    // record of 10 is that of 1107
}

TEST_F(Extent, PairDistance) {
  classdata::Trailer t = cdtest::trailer(1);
  set(t, 0, 'a', 10, 0, 8);
  set(t, 0, '.', 2, 0, 3);
  load(t);
  const UCOD a[2] = {'a', 0}, dot[2] = {'.', 0}, none[2] = {'z', 0};
  int32_t dist = -1;
  // The period sits 8 lower than a's top in a 10-pixel line: exactly as expected.
  ASSERT_EQ(cs_pair_distance(d, a, dot, 10, -8, 0, &dist), 0);
  EXPECT_EQ(dist, 0);
  ASSERT_EQ(cs_pair_distance(d, a, dot, 10, 0, 0, &dist), 0);
  EXPECT_EQ(dist, 64);  // top' = 0 - (2 - 10) * 10 = 80; 80^2 / 100
  ASSERT_EQ(cs_pair_distance(d, none, none, 10, 5, 5, &dist), 0);
  EXPECT_EQ(dist, 0);  // no extent in any group
  const UCOD bad[2] = {1280, 0};
  EXPECT_EQ(cs_pair_distance(d, bad, a, 10, 0, 0, &dist), -1);
  int32_t s = 0, df = 0;
  EXPECT_EQ(cs_group_pair_distance(d, 1, a, dot, 10, 0, 0, &s, &df), -1);
}

TEST_F(Extent, WordDistanceTriesCapitalTwins) {
  classdata::Trailer t = cdtest::trailer(1);
  set(t, 0, 'o', 10, 0, 5);
  set(t, 0, 'O', 20, 0, 8);
  set(t, 0, 'x', 10, 0, 5);
  load(t);
  filter['O'] = filter['o'] = filter['x'] = 1;
  ASSERT_EQ(cs_set_char_filter(filter), 0);
  UCOD a[4] = {'o', 0}, b[4] = {'x', 0};
  int32_t dist = -1;
  // x's top lies 10 below A's in a 20-pixel pair: o gives 25, its twin O 0.
  ASSERT_EQ(cs_word_distance(d, 1, 0, a, b, 20, -10, 0, &dist), 0);
  EXPECT_EQ(dist, 0);
  EXPECT_EQ(a[0], 'O');
  UCOD c[4] = {'o', 0}, e[4] = {'x', 0};
  ASSERT_EQ(cs_word_distance(d, 1, 0, c, e, 20, -3, 0, &dist), 0);
  EXPECT_EQ(dist, 2);  // below 16 from the start: nothing changes
  EXPECT_EQ(c[0], 'o');
}

// A guillemet cut in two angle brackets is sized as the guillemet in every size lookup;
// a single bracket or a mixed pair keeps the bracket's extents.
TEST_F(Extent, BracketPairSizedAsGuillemet) {
  classdata::Trailer t = cdtest::trailer(1);
  set(t, 0, 'a', 10, 0, 8);
  set(t, 0, '>', 8, 0, 6);
  set(t, 0, '<', 8, 0, 6);
  set(t, 0, 187, 10, 0, 9);
  set(t, 0, 171, 10, 0, 9);
  load(t);
  const UCOD a[2] = {'a', 0}, right[3] = {'>', '>', 0}, left[3] = {'<', '<', 0},
             mixed[3] = {'<', '>', 0}, one[2] = {'>', 0};
  int32_t dist = -1;
  // Tops level with a's: right for the guillemet, 2 of 10 too high for the brackets.
  ASSERT_EQ(cs_pair_distance(d, a, right, 10, 0, 0, &dist), 0);
  EXPECT_EQ(dist, 0);
  ASSERT_EQ(cs_pair_distance(d, left, a, 10, 0, 0, &dist), 0);
  EXPECT_EQ(dist, 0);
  ASSERT_EQ(cs_pair_distance(d, a, mixed, 10, 0, 0, &dist), 0);
  EXPECT_EQ(dist, 4);
  ASSERT_EQ(cs_pair_distance(d, a, one, 10, 0, 0, &dist), 0);
  EXPECT_EQ(dist, 4);
  int32_t e = -1;
  ASSERT_EQ(cs_group_size_error(d, 0, right, 300, 0, 10, 9, &e), 0);
  EXPECT_EQ(e, 0);
  ASSERT_EQ(cs_group_size_error(d, 0, mixed, 300, 0, 10, 12, &e), 0);
  EXPECT_EQ(e, 0);  // two brackets side by side
}

TEST_F(Extent, AspectPenalty) {
  classdata::Trailer t = cdtest::trailer(1);
  set(t, 0, '-', 2, -1, 5);  // ratio 5 * 128 / 1 = 640
  set(t, 0, 'k', 4, 0, 10);  // ratio 320
  set(t, 0, '=', 4, 0, 10);
  set(t, 0, 'n', 8, 0, 12);  // 192... per unit: ratio 12 * 128 / 8 = 192
  load(t);
  UCOD hyphen[2] = {'-', 0}, k[2] = {'k', 0}, n[2] = {'n', 0};
  int32_t p = -1;
  // Hyphen against an expected 640: the range starts at 277, so 256 costs nothing.
  ASSERT_EQ(cs_aspect_penalty(d, hyphen, 300, 0, 10, 20, &p), 0);
  EXPECT_EQ(p, 0);
  ASSERT_EQ(cs_aspect_penalty(d, k, 300, 0, 10, 20, &p), 0);
  EXPECT_EQ(p, 320 - 32 - 256);
  ASSERT_EQ(cs_aspect_penalty(d, n, 300, 0, 10, 20, &p), 0);
  EXPECT_EQ(p, 256 - 192 - 32);
  UCOD quotes[3] = {60, 60, 0};
  ASSERT_EQ(cs_aspect_penalty(d, quotes, 300, 0, 10, 20, &p), 0);
  EXPECT_EQ(quotes[0], 60);
  EXPECT_EQ(quotes[1], 60);
  int32_t ratio = 0;
  EXPECT_EQ(cs_text_aspect(d, 0, k, &ratio), 0);
  EXPECT_EQ(ratio, 320);
  const UCOD bad[2] = {2000, 0};
  EXPECT_EQ(cs_text_aspect(d, 0, bad, &ratio), -1);
  const UCOD none[2] = {'q', 0};
  EXPECT_EQ(cs_text_aspect(d, 0, none, &ratio), 1);
}

TEST_F(Extent, ChequeSizePenalty) {
  classdata::Trailer t = cdtest::trailer(1, 1);
  set(t, 0, '5', 30, 0, 20);  // 1/300 inch
  load(t);
  const UCOD five[2] = {'5', 0};
  int32_t e = -1;
  ASSERT_EQ(cs_group_size_error(d, 0, five, 300, 0, 32, 20, &e), 0);
  EXPECT_EQ(e, 0);  // two pixels taller than expected
  ASSERT_EQ(cs_group_size_error(d, 0, five, 300, 0, 35, 26, &e), 0);
  EXPECT_EQ(e, 3 * 3 + 4 * 4);
  // Width mode 1 judges a narrow glyph leniently: (14*450 - 300*20)*2/600 = 1 >= 0.
  ASSERT_EQ(cs_group_size_error(d, 0, five, 300, 1, 30, 14, &e), 0);
  EXPECT_EQ(e, 0);
  UCOD s[2] = {'5', 0};
  ASSERT_EQ(cs_aspect_penalty(d, s, 300, 0, 35, 26, &e), 0);  // flag 1: size penalty
  EXPECT_EQ(e, 25);
  EXPECT_EQ(cs_group_size_error(d, 1, five, 300, 0, 30, 20, &e), -1);
}

}  // namespace
