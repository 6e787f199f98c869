// Word-space threshold on lines of marks with known word gaps.
#include "engine/zonereader/zr_space.h"

#include <gtest/gtest.h>

#include "engine/testing/moving_allocator.h"
#include "engine/zonereader/zr_line_comp.h"
#include "engine/zonereader/zr_line_testing.h"

namespace {

struct Line {
  std::vector<int32_t> cells, gaps;
};

// Words of the given lengths (one cell a mark); letter gaps cycle through `inner`, word
// gaps through `outer`.
Line words(const std::vector<int32_t>& lengths, const std::vector<int32_t>& inner, const std::vector<int32_t>& outer) {
  Line l;
  size_t ki = 0, ko = 0;
  for (size_t w = 0; w < lengths.size(); ++w)
    for (int32_t k = 0; k < lengths[w]; ++k) {
      l.cells.push_back(1);
      if (l.gaps.empty()) l.gaps.push_back(0);
      else if (k == 0) l.gaps.push_back(outer[ko++ % outer.size()]);
      else l.gaps.push_back(inner[ki++ % inner.size()]);
    }
  return l;
}

int32_t threshold(const Line& l, int32_t s) {
  return zr_space_threshold(l.cells.data(), l.gaps.data(), int32_t(l.cells.size()), s, 64);
}

}  // namespace

TEST(SpaceThreshold, ShortAndEmptyLines) {
  const Line four = words({4}, {3}, {0});
  EXPECT_EQ(threshold(four, 30), 20);
  EXPECT_EQ(zr_space_threshold(nullptr, nullptr, 0, 30, 64), 12);
  zeltest::MovingAllocator::reset();
  RecordPool* none = pool_create(zeltest::MovingAllocator::table(), 8, int16_t(zr_component_record_size(4)));
  EXPECT_EQ(zr_space_threshold_components(zeltest::MovingAllocator::table(), none, 30), 12);
  pool_destroy(none);
  // One mark of many cells still counts its cells.
  const std::vector<int32_t> cells = {3, 1}, gaps = {0, 2};
  EXPECT_EQ(zr_space_threshold(cells.data(), gaps.data(), 2, 30, 64), 20);
}

TEST(SpaceThreshold, SeparatesWordGapsFromLetterGaps) {
  const std::vector<int32_t> lengths = {5, 3, 7, 2, 6, 4, 8, 3, 5, 6};
  struct Case {
    int32_t size;
    std::vector<int32_t> inner, outer;
  } cases[] = {
      {30, {2, 3, 1, 4, 2}, {13, 15, 12, 16}},     // proportional print, 10 pt at 300 dpi
      {16, {1, 2, 1, 2, 0}, {7, 8, 6, 9}},         // small print
      {60, {5, 7, 3, 8, 4}, {25, 30, 28, 34}},     // large print
      {30, {6, 6, 6}, {24, 24, 25}},               // fixed pitch: even letter gaps
      {30, {-1, 0, 2, 1}, {11, 14, 12}},           // kerned letters
      {30, {2, 3, 1}, {12, 10000, 14}},            // a gap far past the histogram
  };
  for (const Case& k : cases) {
    const Line l = words(lengths, k.inner, k.outer);
    const int32_t t = threshold(l, k.size);
    int32_t max_inner = -100, min_outer = 1 << 30;
    for (int32_t g : k.inner) max_inner = std::max(max_inner, g);
    for (int32_t g : k.outer) min_outer = std::min(min_outer, g);
    EXPECT_GE(t, max_inner) << "size " << k.size;
    EXPECT_LT(t, min_outer) << "size " << k.size;
  }
}

TEST(SpaceThreshold, ComponentsCountCellsByWidth) {
  // Marks two heights wide count two cells each: eight marks, no word gap (all gaps 2).
  zeltest::MovingAllocator::reset();
  zrtest::LineImage l = zrtest::blank_line(20, 8 * 42);
  for (int32_t m = 0; m < 8; ++m)
    for (int32_t y = 0; y < 20; ++y)
      for (int32_t x = 0; x < 40; ++x) l.set(42 * m + x, y);
  RecordPool* comps = pool_create(zeltest::MovingAllocator::table(), 8, int16_t(zr_component_record_size(20)));
  ASSERT_EQ(zr_find_components(zeltest::MovingAllocator::table(), 0, l.bits.data(), l.rows, l.words, 0, l.width(),
                               comps),
            0);
  ASSERT_EQ(pool_count(comps), 8);
  const std::vector<int32_t> cells(8, 2), gaps = {0, 2, 2, 2, 2, 2, 2, 2};
  EXPECT_EQ(zr_space_threshold_components(zeltest::MovingAllocator::table(), comps, 20),
            zr_space_threshold(cells.data(), gaps.data(), 8, 20, 64));
  pool_destroy(comps);
  EXPECT_EQ(zeltest::MovingAllocator::live_blocks(), 0);
}

TEST(SpaceThreshold, CentredBetweenLetterAndWordGaps) {
  struct Case {
    std::vector<int32_t> gaps;
    int32_t t, want;
  } cases[] = {
      {{3, 4, 3, 5, 4, 8, 16, 17, 15}, 6, 10},  // letters 4, words 16: a loose 8 stays inside
      {{3, 4, 3, 4, 5, 8, 16, 17, 15}, 4, 8},   // centre 9, held to twice the threshold
      {{1, 1, 1, 7, 7}, 6, 6},                  // a centre below the threshold keeps it
      {{3, 4, 5}, 6, 6},                        // no word gap
      {{16, 17}, 6, 6},                         // no letter gap
      {{}, 6, 6},
  };
  for (const Case& k : cases)
    EXPECT_EQ(zr_space_threshold_centred(k.gaps.data(), int32_t(k.gaps.size()), k.t), k.want)
        << "first gap " << (k.gaps.empty() ? -1 : k.gaps[0]) << ", t " << k.t;
}

// A line of long words: its histogram threshold lies among the loose letter gaps.
TEST(SpaceThreshold, FewLooseLetterGapsBelowWideSpacesStayInTheirWords) {
  const std::vector<int32_t> letters(20, 3);
  auto line = [&](std::vector<int32_t> more) {
    std::vector<int32_t> g = letters;
    g.insert(g.end(), more.begin(), more.end());
    return g;
  };
  struct Case {
    std::vector<int32_t> gaps;
    int32_t t, want;
  } cases[] = {
      {line({5, 6, 6, 13, 13}), 4, 8},  // loose 5, 6 rise the threshold to 6, then centre 8
      {line({5, 6, 7, 13, 13}), 4, 5},  // a 7 between the bands: the 5 and 6 may be spaces
      {{3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 5, 6, 6, 13, 13}, 4, 4},  // too many to be loose letters
      {line({5, 6, 6}), 4, 4},          // no wide space above them
  };
  for (const Case& k : cases)
    EXPECT_EQ(zr_space_threshold_centred(k.gaps.data(), int32_t(k.gaps.size()), k.t), k.want)
        << "first gap " << (k.gaps.empty() ? -1 : k.gaps[0]) << ", t " << k.t;
}

TEST(SpaceThreshold, ValleyAboveTheLetterGaps) {
  struct Case {
    std::vector<int32_t> gaps;
    int32_t want;
  } cases[] = {
      {{22, 2, 1, 1, 1, 1, 2, 3, 4, 3, 4, 1, 2, 7, 2, 1, 1, 1, 2, 2, 7, 1, 4, 2, 1, 5}, 3},  // 3 fewer than 4
      {{1, 8, 1, 5, 1, 2, 2, 2, 1, 2, 1, 2, 5, 1, 4, 1}, 3},                             // an empty 3
      {{1, 2, 1, 2, 1, 3, 1, 2}, 4},                                                     // no word space
      {{-2, 0, 0, 1, 0, 6, 0}, 2},                                                       // kerned letters
      {{2, 2, 1, 10000, 2}, 3},                                                          // a far gap
      {{1, 9, 1}, -1},                                                                   // too few gaps
  };
  for (const Case& k : cases)
    EXPECT_EQ(zr_space_threshold_valley(k.gaps.data(), int32_t(k.gaps.size())), k.want) << "first gap " << k.gaps[0];
}
