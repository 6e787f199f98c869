// Field line straightening on drawn lines: a level line stays, a sloped line becomes
// level, a short line is left alone, white stretches of the path end the line (11 columns
// left of the middle, 7 right of it), the column steps' tie rules, the column shifts of
// both image kinds, and the failures (memory, a single row).
#include "engine/fieldreader/fld_straighten.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/base/err.h"
#include "engine/testing/error_capture.h"
#include "engine/testing/moving_allocator.h"

using zeltest::ErrorCapture;
using zeltest::MovingAllocator;

namespace {

struct Bits {
  int32_t rows, cols, stride;
  std::vector<uint8_t> data;
  Bits(int32_t r, int32_t c) : rows(r), cols(c), stride((c + 31) / 32 * 4), data(size_t(r) * stride) {}
  void set(int32_t r, int32_t c) { data[size_t(r) * stride + c / 8] |= uint8_t(128 >> (c % 8)); }
  bool at(int32_t r, int32_t c) const { return (data[size_t(r) * stride + c / 8] & (128 >> (c % 8))) != 0; }
  int32_t top_ink(int32_t c) const {
    for (int32_t r = 0; r < rows; ++r)
      if (at(r, c)) return r;
    return -1;
  }
};

// A band 6 rows thick from column c0 to c1 (exclusive) whose top runs from row y0 at c0
// to row y1 at c1, with white gaps [g0, g1).
Bits line(int32_t rows, int32_t cols, int32_t c0, int32_t c1, int32_t y0, int32_t y1,
          std::vector<std::pair<int32_t, int32_t>> gaps = {}) {
  Bits b(rows, cols);
  for (int32_t c = c0; c < c1; ++c) {
    bool gap = false;
    for (auto g : gaps) gap = gap || (c >= g.first && c < g.second);
    if (gap) continue;
    const int32_t top = y0 + (y1 - y0) * (c - c0) / (c1 - c0);
    for (int32_t r = top; r < top + 6; ++r) b.set(r, c);
  }
  return b;
}

std::vector<int32_t> straighten(const Bits& b) {
  std::vector<int32_t> shifts(size_t(b.cols), 99);
  EXPECT_EQ(fld_straighten(MovingAllocator::table(), b.data.data(), b.rows, b.cols, shifts.data()), 0);
  EXPECT_EQ(MovingAllocator::live_blocks(), 0);
  return shifts;
}

TEST(FieldStraighten, ColumnStepTies) {
  struct Case {
    std::vector<uint8_t> white;
    std::vector<int32_t> prev, cost;
    std::vector<int8_t> choice;
  } cases[] = {
      {{1, 0, 1}, {0, 5, 0}, {2, 3, 2}, {0, -1, 0}},
      {{0, 0}, {1, 0}, {1, 0}, {1, 0}},           // equal costs: the edge row comes from its neighbour
      {{0, 0}, {0, 1}, {0, 1}, {0, -1}},
      {{0, 0, 0}, {3, 3, 1}, {3, 2, 1}, {0, 1, 0}},  // inner row: coming from below when cheaper
      {{0, 0, 0}, {1, 3, 1}, {1, 2, 1}, {0, -1, 0}}, // inner row: equal up and down, up wins
  };
  for (const Case& c : cases) {
    const int32_t rows = int32_t(c.white.size());
    std::vector<int32_t> next(size_t(rows), -7);
    std::vector<int8_t> choice(size_t(rows), 9);
    fld_dp_step(c.white.data(), c.prev.data(), next.data(), choice.data(), rows);
    EXPECT_EQ(next, c.cost);
    EXPECT_EQ(choice, c.choice);
  }
}

TEST(FieldStraighten, LevelLineStaysLevel) {
  MovingAllocator::reset();
  const std::vector<int32_t> s = straighten(line(40, 300, 0, 300, 15, 15));
  for (size_t j = 1; j < s.size(); ++j) EXPECT_LE(std::abs(s[j] - s[j - 1]), 1) << j;
  const auto mm = std::minmax_element(s.begin(), s.end());
  EXPECT_LE(std::abs(*mm.first + *mm.second), 1) << "centred around 0";
}

TEST(FieldStraighten, SlopedLineBecomesLevel) {
  // A band 6 rows thick falling 24 rows: the path may run anywhere inside the band and
  // moves only where it must, so the band's top after shifting may wander by the band's
  // thickness, but one row crosses the ink of every column.
  MovingAllocator::reset();
  Bits b = line(60, 320, 0, 320, 10, 34);
  const std::vector<int32_t> s = straighten(b);
  fld_shift_columns_bits(b.data.data(), b.rows, b.cols, s.data());
  int32_t common = 0;
  for (int32_t r = 0; r < b.rows; ++r) {
    int32_t c = 0;
    while (c < b.cols && (b.at(r, c) || (r > 0 && b.at(r - 1, c)) || (r + 1 < b.rows && b.at(r + 1, c)))) ++c;
    common += c == b.cols ? 1 : 0;
  }
  EXPECT_GE(common, 1) << "no row meets the ink of every column";
  int32_t lo = b.rows, hi = -1;
  for (int32_t c = 0; c < b.cols; ++c) {
    lo = std::min(lo, b.top_ink(c));
    hi = std::max(hi, b.top_ink(c));
  }
  EXPECT_LE(hi - lo, 5);
  const auto mm = std::minmax_element(s.begin(), s.end());
  EXPECT_GE(*mm.second - *mm.first, 18) << "the band's ends lie 18 rows apart at least";
  EXPECT_LE(std::abs(*mm.first + *mm.second), 1);
}

TEST(FieldStraighten, ShortLineIsLeftAlone) {
  MovingAllocator::reset();
  const std::vector<int32_t> s = straighten(line(60, 400, 140, 260, 10, 30));
  EXPECT_EQ(s, std::vector<int32_t>(400, 0));
}

TEST(FieldStraighten, WhiteStretchesEndTheLine) {
  MovingAllocator::reset();
  // Left of the middle a gap of 10 columns is crossed; one of 11 ends the line, and every
  // column left of the end keeps the same shift.
  auto flat_left = [](const std::vector<int32_t>& s, int32_t upto) {
    return std::all_of(s.begin(), s.begin() + upto, [&](int32_t v) { return v == s[0]; });
  };
  const std::vector<int32_t> crossed = straighten(line(60, 400, 0, 400, 5, 45, {{40, 50}}));
  EXPECT_FALSE(flat_left(crossed, 40));
  const std::vector<int32_t> ended = straighten(line(60, 400, 0, 400, 5, 45, {{40, 51}}));
  EXPECT_TRUE(flat_left(ended, 51));
  EXPECT_NE(ended[51], ended[0]);
  // Right of the middle 7 columns end it: from the gap on every column keeps one shift,
  // and the path is anchored at the column before the gap (whose shift is its own step,
  // so it may equal the unshifted columns').
  const std::vector<int32_t> right = straighten(line(60, 400, 0, 400, 5, 45, {{300, 307}}));
  EXPECT_TRUE(std::all_of(right.begin() + 300, right.end(), [&](int32_t v) { return v == right[300]; }));
  EXPECT_LE(std::abs(right[299] - right[300]), 1);
  EXPECT_GE(std::abs(right[0] - right[300]), 20);
  const std::vector<int32_t> six = straighten(line(60, 400, 0, 400, 5, 45, {{300, 306}}));
  EXPECT_NE(six[340], six[399]);
}

TEST(FieldStraighten, ColumnShifts) {
  // Column c holds a pattern of its own; shifts +3, -2, 0, +70 (more than the rows).
  const int32_t rows = 8, cols = 4;
  const int32_t shifts[cols] = {3, -2, 0, 70};
  Bits b(rows, cols);
  std::vector<uint8_t> grey(size_t(rows) * cols);
  for (int32_t r = 0; r < rows; ++r) {
    for (int32_t c = 0; c < cols; ++c) {
      if ((r + c) % 3 != 0) b.set(r, c);
      grey[size_t(r) * cols + c] = uint8_t(10 * r + c);
    }
  }
  const Bits before = b;
  fld_shift_columns_bits(b.data.data(), rows, cols, shifts);
  fld_shift_columns_grey(grey.data(), rows, cols, shifts);
  for (int32_t c = 0; c < cols; ++c) {
    for (int32_t r = 0; r < rows; ++r) {
      const int32_t from = r + shifts[c];
      const bool inside = from >= 0 && from < rows;
      EXPECT_EQ(b.at(r, c), inside && before.at(from, c)) << r << "," << c;
      EXPECT_EQ(grey[size_t(r) * cols + c], inside ? 10 * from + c : 255) << r << "," << c;
    }
  }
}

TEST(FieldStraighten, Failures) {
  MovingAllocator::reset();
  ErrorCapture errors;
  const Bits b = line(40, 300, 0, 300, 15, 15);
  std::vector<int32_t> shifts(300);
  MovingAllocator::fail_at(0);
  EXPECT_EQ(fld_straighten(MovingAllocator::table(), b.data.data(), 40, 300, shifts.data()), -1);
  EXPECT_TRUE(errors.has_code(1));
  MovingAllocator::fail_at(-1);
  const Bits one(1, 300);
  EXPECT_EQ(fld_straighten(MovingAllocator::table(), one.data.data(), 1, 300, shifts.data()), -1);
  EXPECT_TRUE(errors.has_code(40));
  EXPECT_EQ(MovingAllocator::live_blocks(), 0);
}

}  // namespace
