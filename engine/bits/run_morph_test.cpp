/*
 * Checks the run operations against a slow per-pixel model on random images, on small cases with
 * known pixels, and with an allocator that fails; rule removal is tried on a drawn line image.
 * kCases puts the operations behind one call form, with the direction and kind that tell reference
 * what to compute. reference reads an untouched original, so it cannot share a mistake in the
 * order of in-place painting. The fixture checks after each test that no block is left, so a test
 * must destroy any list it receives.
 */
#include "engine/bits/run_morph.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/bits/bitimage_testing.h"
#include "engine/bits/runs.h"
#include "engine/testing/error_capture.h"
#include "engine/testing/moving_allocator.h"

namespace {

using bitstest::Img;
using zeltest::MovingAllocator;

enum class Line { Row, Col, Anti, Diag };
// Dots have two kinds because rows widen them on both sides and columns only upwards.
enum class Kind { Rlsa, DropShort, DropLong, Dilate, Erode, DotsRow, DotsCol };

// One operation under test: line and kind select the model's behaviour and have to agree with the
// function in run; name appears in failure messages.
struct Case {
  const char* name;
  Line line;
  Kind kind;
  std::function<int32_t(const AllocatorTable*, int32_t, Img&, int32_t, int32_t, int32_t, int32_t)> run;
};

#define RECT_OP(f) [](const AllocatorTable* at, int32_t n, Img& m, int32_t x0, int32_t x1, int32_t y0, int32_t y1) { \
  return f(at, n, m.data(), m.bpr, x0, x1, y0, y1); }
// Supplies the image height that the diagonal operations take before the rectangle, so both macros
// yield the same call form.
#define DIAG_OP(f) [](const AllocatorTable* at, int32_t n, Img& m, int32_t x0, int32_t x1, int32_t y0, int32_t y1) { \
  return f(at, n, m.data(), m.bpr, m.h, x0, x1, y0, y1); }

const Case kCases[] = {
    {"rlsa_rows", Line::Row, Kind::Rlsa, RECT_OP(bm_rlsa_rows)},
    {"rlsa_cols", Line::Col, Kind::Rlsa, RECT_OP(bm_rlsa_cols)},
    {"rlsa_antidiag", Line::Anti, Kind::Rlsa, DIAG_OP(bm_rlsa_antidiag)},
    {"rlsa_diag", Line::Diag, Kind::Rlsa, DIAG_OP(bm_rlsa_diag)},
    {"drop_short_rows", Line::Row, Kind::DropShort, RECT_OP(bm_drop_short_runs_rows)},
    {"drop_short_cols", Line::Col, Kind::DropShort, RECT_OP(bm_drop_short_runs_cols)},
    {"drop_short_antidiag", Line::Anti, Kind::DropShort, DIAG_OP(bm_drop_short_runs_antidiag)},
    {"drop_short_diag", Line::Diag, Kind::DropShort, DIAG_OP(bm_drop_short_runs_diag)},
    {"drop_long_rows", Line::Row, Kind::DropLong, RECT_OP(bm_drop_long_runs_rows)},
    {"drop_long_cols", Line::Col, Kind::DropLong, RECT_OP(bm_drop_long_runs_cols)},
    {"dilate_rows", Line::Row, Kind::Dilate, RECT_OP(bm_dilate_rows)},
    {"dilate_cols", Line::Col, Kind::Dilate, RECT_OP(bm_dilate_cols)},
    {"erode_rows", Line::Row, Kind::Erode, RECT_OP(bm_erode_rows)},
    {"erode_cols", Line::Col, Kind::Erode, RECT_OP(bm_erode_cols)},
    {"dilate_dots_rows", Line::Row, Kind::DotsRow, RECT_OP(bm_dilate_dots_rows)},
    {"dilate_dots_cols", Line::Col, Kind::DotsCol, RECT_OP(bm_dilate_dots_cols)},
};

// Per-pixel reference: each line of the rectangle (pixels in order of x for rows, of y
// otherwise) is handled on its own, from the original pixels.
Img reference(const Img& orig, Line line, Kind kind, int32_t n, int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
  // Pixels are read from orig and written to out, so the result for one run cannot influence
  // another.
  Img out = orig;
  std::vector<std::vector<std::pair<int32_t, int32_t>>> lines;
  if (line == Line::Row) {
    for (int32_t y = y0; y < y1; ++y) {
      lines.emplace_back();
      for (int32_t x = x0; x < x1; ++x) lines.back().push_back({x, y});
    }
  } else {
    // Line through (x, y0) for columns; anti-diagonals and diagonals through every
    // start on the top row or the entering side.
    for (int32_t d = -1000; d < 1000; ++d) {
      std::vector<std::pair<int32_t, int32_t>> pts;
      for (int32_t y = y0; y < y1; ++y) {
        int32_t x = line == Line::Col ? d : line == Line::Anti ? d - y : d + y;
        if (x >= x0 && x < x1) pts.push_back({x, y});
      }
      // Line numbers that miss the rectangle give no points and are left out. The range tried is
      // ample for the random test's images, at most 70 by 30 before row padding.
      if (!pts.empty()) lines.push_back(pts);
    }
  }
  for (const auto& pts : lines) {
    const int32_t len = int32_t(pts.size());
    auto px = [&](int32_t i) { return orig.get(pts[size_t(i)].first, pts[size_t(i)].second); };
    // Positions count along the line, and the range is cut to the line's ends, so the cases below
    // may pass s - n or e + n unclipped.
    auto put = [&](int32_t a, int32_t b, bool v) {
      for (int32_t i = std::max(a, 0); i < std::min(b, len); ++i) out.set(pts[size_t(i)].first, pts[size_t(i)].second, v);
    };
    std::vector<std::pair<int32_t, int32_t>> runs;
    for (int32_t i = 0; i < len;) {
      if (!px(i)) {
        ++i;
        continue;
      }
      int32_t s = i;
      while (i < len && px(i)) ++i;
      runs.push_back({s, i});
    }
    for (size_t k = 0; k < runs.size(); ++k) {
      auto [s, e] = runs[k];
      switch (kind) {
        case Kind::Rlsa:
          if (k + 1 < runs.size() && runs[k + 1].first - e < n) put(e, runs[k + 1].first, true);
          break;
        case Kind::DropShort: {
          bool diag = line == Line::Anti || line == Line::Diag;
          // Only the first and last rows exempt a diagonal run; one that meets the left or right
          // side elsewhere is still dropped when short.
          bool exempt = diag && (pts[size_t(s)].second == y0 || pts[size_t(e - 1)].second == y1 - 1);
          if (e - s < n && !exempt) put(s, e, false);
          break;
        }
        case Kind::DropLong:
          if (e - s > n) put(s, e, false);
          break;
        case Kind::Dilate:
          // Repainting the run itself and overlapping a neighbour's margin are harmless, as this
          // case only ever sets black.
          put(s - n, e + n, true);
          break;
        case Kind::Erode:
          // The same condition as s + n < e - n in the code under test: with n = 2 a run of 5
          // keeps one pixel and a run of 4 vanishes.
          if (e - s > 2 * n) {
            put(s, s + n, false);
            put(e - n, e, false);
          } else {
            put(s, e, false);
          }
          break;
        case Kind::DotsRow:
          if (e - s == 1) put(s - n, e + n, true);
          break;
        case Kind::DotsCol:
          if (e - s == 1) put(s - n, s, true);
          break;
      }
    }
  }
  return out;
}

class RunMorphTest : public ::testing::Test {
 protected:
  void SetUp() override { MovingAllocator::reset(); }
  // Catches a work block that an operation did not give back, including on its failure path.
  void TearDown() override { EXPECT_EQ(MovingAllocator::live_blocks(), 0); }
  const AllocatorTable* at() { return MovingAllocator::table(); }
  zeltest::ErrorCapture errors;
};

TEST_F(RunMorphTest, EveryOperationMatchesThePerPixelReference) {
  // A fixed seed makes a failure repeat with the same images.
  std::mt19937 rng(12);
  for (const Case& c : kCases) {
    for (int iter = 0; iter < 400; ++iter) {
      Img img(int32_t(1 + rng() % 70), int32_t(1 + rng() % 30));
      bitstest::fill_random(img, rng, int32_t(40 + rng() % 180), int32_t(1 + rng() % 5));
      // Rectangles anywhere, borders and whole images included.
      int32_t x0 = iter % 5 == 0 ? 0 : int32_t(rng() % uint32_t(img.w));
      // Every fifth round takes the full stride, 8 * bpr, so padding pixels take part too.
      // Otherwise x1 lies in x0 + 1..w, which keeps the rectangle from being empty.
      int32_t x1 = iter % 5 == 0 ? 8 * img.bpr : x0 + 1 + int32_t(rng() % uint32_t(img.w - x0));
      int32_t y0 = iter % 5 == 0 ? 0 : int32_t(rng() % uint32_t(img.h));
      int32_t y1 = iter % 5 == 0 ? img.h : y0 + 1 + int32_t(rng() % uint32_t(img.h - y0));
      // Amounts 0 to 6 include 0, where no run or gap is shorter than n and widening adds nothing.
      int32_t n = int32_t(rng() % 7);
      Img expect = reference(img, c.line, c.kind, n, x0, x1, y0, y1);
      // The operation overwrites img, so the dump needs its own copy of the input.
      Img before = img;
      ASSERT_EQ(c.run(at(), n, img, x0, x1, y0, y1), 0);
      // Comparing all the bits also shows up writes outside the rectangle.
      if (img.bits != expect.bits) {
        std::string dump;
        for (int32_t y = 0; y < img.h; ++y) {
          // Each row of the dump shows input, expected and actual pixels side by side.
          for (int32_t x = 0; x < 8 * img.bpr; ++x) dump += before.get(x, y) ? '#' : '.';
          dump += "  ";
          for (int32_t x = 0; x < 8 * img.bpr; ++x) dump += expect.get(x, y) ? '#' : '.';
          dump += "  ";
          for (int32_t x = 0; x < 8 * img.bpr; ++x) dump += img.get(x, y) ? '#' : '.';
          dump += "\n";
        }
        FAIL() << c.name << " n=" << n << " rect x " << x0 << ".." << x1 << " y " << y0 << ".." << y1 << "\n" << dump;
      }
    }
  }
}

TEST_F(RunMorphTest, StatedCases) {
  Img a(16, 1);
  for (int32_t x : {1, 2, 5, 6, 7, 11}) a.set(x, 0, true);  // gaps of 2 and 3
  ASSERT_EQ(bm_rlsa_rows(at(), 3, a.data(), a.bpr, 0, 16, 0, 1), 0);
  EXPECT_TRUE(a.get(3, 0) && a.get(4, 0));
  // Pixels 0 and 12 have black on one side only, and the gap 8..11 is exactly n wide, so all of
  // them stay white.
  EXPECT_FALSE(a.get(0, 0) || a.get(8, 0) || a.get(9, 0) || a.get(10, 0) || a.get(12, 0));

  Img d(16, 1);
  d.set(3, 0, true);
  // Unclipped, the dot at 3 would spread over 1..5; the rectangle starts at 2, so pixel 1 must
  // stay white.
  ASSERT_EQ(bm_dilate_rows(at(), 2, d.data(), d.bpr, 2, 16, 0, 1), 0);
  for (int32_t x = 0; x < 16; ++x) EXPECT_EQ(d.get(x, 0), x >= 2 && x < 6) << x;

  Img e(16, 1);
  for (int32_t x = 0; x < 5; ++x) e.set(x, 0, true);
  for (int32_t x = 8; x < 12; ++x) e.set(x, 0, true);
  // The run of 5 loses two pixels at each end and keeps x = 2; the run of 4 is no longer than 2n
  // and disappears.
  ASSERT_EQ(bm_erode_rows(at(), 2, e.data(), e.bpr, 0, 16, 0, 1), 0);
  for (int32_t x = 0; x < 16; ++x) EXPECT_EQ(e.get(x, 0), x == 2) << x;

  Img c(8, 6);
  c.set(0, 5, true);
  // Black in the last row can only grow upwards, to rows 3 and 4.
  ASSERT_EQ(bm_dilate_cols(at(), 2, c.data(), c.bpr, 0, 8, 0, 6), 0);
  for (int32_t y = 0; y < 6; ++y) EXPECT_EQ(c.get(0, y), y >= 3) << y;
}

TEST_F(RunMorphTest, FullWidthAlternatingRows) {
  // A stride-filling dither row: n + 1 run entries; the work blocks hold them.
  Img img(2560, 4, 320);
  // 0xAA alternates black and white from the leftmost pixel, giving 1280 one-pixel runs in 2560
  // pixels.
  std::fill(img.bits.begin(), img.bits.end(), 0xAA);
  Img expect = img;
  // This and the next two calls must change nothing: erosion by 0, a limit of 100 on columns of 4
  // rows, and gaps shorter than 1. On the anti-diagonals these equal rows still change colour at
  // nearly every pixel, which exercises the states heavily.
  ASSERT_EQ(bm_erode_rows(at(), 0, img.data(), img.bpr, 0, 2560, 0, 4), 0);
  ASSERT_EQ(bm_drop_long_runs_cols(at(), 100, img.data(), img.bpr, 0, 2560, 0, 4), 0);
  ASSERT_EQ(bm_rlsa_antidiag(at(), 1, img.data(), img.bpr, 4, 0, 2560, 0, 4), 0);
  EXPECT_EQ(img.bits, expect.bits);
  // With n = 2 each one-pixel gap between two runs is filled.
  ASSERT_EQ(bm_rlsa_rows(at(), 2, img.data(), img.bpr, 0, 2560, 0, 4), 0);
  EXPECT_EQ(img.bits[0], 0xFF);
  EXPECT_EQ(img.bits[319], 0xFE);  // the trailing white pixel touches the end
}

TEST_F(RunMorphTest, WorkBlockFailureReportsAndLeavesTheImage) {
  std::mt19937 rng(1);
  Img img(40, 10);
  bitstest::fill_random(img, rng);
  Img before = img;
  for (const Case& c : kCases) {
    // Cleared for each case, so that a report left by the previous operation cannot satisfy the
    // check.
    errors.clear();
    // Makes the operation's first request for memory fail; -1 afterwards turns the failure off
    // again.
    MovingAllocator::fail_at(0);
    EXPECT_EQ(c.run(at(), 3, img, 0, 40, 0, 10), -1) << c.name;
    MovingAllocator::fail_at(-1);
    EXPECT_TRUE(errors.has_code(145)) << c.name;
    // img is shared by all the cases, so a change made by one would also spoil the next.
    EXPECT_EQ(img.bits, before.bits) << c.name;
  }
}

TEST_F(RunMorphTest, VerticalRuleRemoval) {
  // A 160-row line image: a rule 150 rows tall at x 40..42, a character stroke 60 rows
  // tall at x 100..102, and a bar across the rule on rows 70..72.
  Img img(200, 160);
  for (int32_t y = 5; y < 155; ++y)
    for (int32_t x = 40; x < 43; ++x) img.set(x, y, true);
  // Its 60 rows exceed the minimum run of 48 but not the minimum height of 119, so it is the
  // height test that has to spare this stroke.
  for (int32_t y = 50; y < 110; ++y)
    for (int32_t x = 100; x < 103; ++x) img.set(x, y, true);
  for (int32_t y = 70; y < 73; ++y)
    for (int32_t x = 10; x < 80; ++x) img.set(x, y, true);
  // The bar crosses the rule. Widening by 2 and then 1 marks x 37..45 there, so 9 bar pixels per
  // row are erased; that gap is below 16 and gets bridged. The restored bar run of 70 pixels
  // survives the limit of 15, while the 3-pixel pieces of rule above and below it do not.
  RecordPool* list = bm_remove_vertical_rules(at(), img.data(), 160, 200, img.bpr, 119, 48, 2, 1, 16);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(bm_boxes_count(list), 1);
  TraceBox b{};
  ASSERT_EQ(bm_boxes_get(list, pool_first(list), &b), 0);
  // Inequalities, because the box also takes in the bar pixels marked on either side of the rule.
  EXPECT_LE(b.x0, 40);
  EXPECT_GE(b.x1, 43);
  EXPECT_LE(b.y1 - b.y0, 160);
  EXPECT_GT(b.y1 - b.y0, 119);
  pool_destroy(list);
  // Both sampled rows lie far from the bar, since a little of the rule beside it may be kept.
  EXPECT_FALSE(img.get(41, 20));   // the rule is gone
  EXPECT_FALSE(img.get(41, 140));
  EXPECT_TRUE(img.get(101, 80));   // the stroke stays
  // Covers the stretch where the rule stood as well as both arms, so a bar left with a hole fails.
  for (int32_t x = 10; x < 80; ++x) EXPECT_TRUE(img.get(x, 71)) << x;  // the bar is whole again
}

}  // namespace
