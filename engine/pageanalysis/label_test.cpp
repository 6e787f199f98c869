#include "engine/pageanalysis/label.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/bits/bitimage_testing.h"
#include "engine/pageanalysis/layout_testing.h"
#include "engine/testing/error_capture.h"
#include "engine/testing/moving_allocator.h"

namespace {

using bitstest::Img;
using laytest::Box;
using laytest::Context;
using laytest::Edge;
using laytest::Region;
using zeltest::ErrorCapture;
using zeltest::MovingAllocator;

// An image from text rows: 'X' black, anything else white.
Img picture(const std::vector<std::string>& rows, int32_t width = 0) {
  int32_t w = width;
  for (const auto& r : rows) w = std::max(w, int32_t(r.size()));
  Img img(w, int32_t(rows.size()));
  for (size_t y = 0; y < rows.size(); ++y)
    for (size_t x = 0; x < rows[y].size(); ++x) img.set(int32_t(x), int32_t(y), rows[y][x] == 'X');
  return img;
}

// Per-pixel reference: inside-ness by the parity of the edge rows at or above each row,
// 8-connected flood fill, border by pixel position, then the keep rules.
struct RefComp {
  Box box;
  bool border = false;
};

struct Reference {
  std::vector<RefComp> comps;
  std::vector<int32_t> label;  // per pixel of the page, -1 outside any component
};

Reference reference(const Img& img, const std::vector<Edge>& edges, int32_t colour, bool border,
                    const Img* mask) {
  const int32_t width = 8 * img.bpr;
  int32_t top = 32767, bottom = -1;
  for (const Edge& e : edges) top = std::min(top, e.y), bottom = std::max(bottom, e.y);
  std::vector<char> in(size_t(width) * size_t(img.h), 0), lab(in.size(), 0);
  std::vector<int32_t> first(size_t(img.h), -1), last(size_t(img.h), -1);
  for (int32_t y = top; y < bottom; ++y)
    for (int32_t x = 0; x < width; ++x) {
      if (!laytest::inside(edges, x, y)) continue;
      if (first[size_t(y)] < 0) first[size_t(y)] = x;
      last[size_t(y)] = x;
      in[size_t(y) * width + size_t(x)] = 1;
      const bool black = img.get(x, y) || (mask && mask->get(x / 4, y / 4));
      lab[size_t(y) * width + size_t(x)] = black == (colour == 0);
    }
  Reference ref;
  ref.label.assign(lab.size(), -1);
  for (int32_t y = top; y < bottom; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const size_t at = size_t(y) * width + size_t(x);
      if (!lab[at] || ref.label[at] >= 0) continue;
      const int32_t id = int32_t(ref.comps.size());
      int32_t x0 = x, x1 = x + 1, y0 = y, y1 = y + 1, pixels = 0, runs = 0;
      bool touches = false;
      std::vector<std::pair<int32_t, int32_t>> stack{{x, y}};
      ref.label[at] = id;
      while (!stack.empty()) {
        auto [px, py] = stack.back();
        stack.pop_back();
        ++pixels;
        x0 = std::min(x0, px), x1 = std::max(x1, px + 1), y0 = std::min(y0, py), y1 = std::max(y1, py + 1);
        if (px == 0 || !lab[size_t(py) * width + size_t(px - 1)]) ++runs;
        if (py == top || py == bottom - 1 || px == first[size_t(py)] || px == last[size_t(py)]) touches = true;
        for (int32_t dy = -1; dy <= 1; ++dy)
          for (int32_t dx = -1; dx <= 1; ++dx) {
            const int32_t nx = px + dx, ny = py + dy;
            if (nx < 0 || nx >= width || ny < top || ny >= bottom) continue;
            const size_t n = size_t(ny) * width + size_t(nx);
            if (lab[n] && ref.label[n] < 0) {
              ref.label[n] = id;
              stack.emplace_back(nx, ny);
            }
          }
      }
      ref.comps.push_back({Box{x0, x1, y0, y1, pixels, runs}, border && touches});
    }
  return ref;
}

std::vector<Box> kept(const Reference& ref, int32_t min_pixels, int32_t size_limit) {
  std::vector<Box> out;
  for (const RefComp& c : ref.comps) {
    const auto [x0, x1, y0, y1, pixels, runs] = c.box;
    if (c.border || pixels <= min_pixels || (x1 - x0 >= size_limit && y1 - y0 >= size_limit)) continue;
    out.push_back(c.box);
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<Box> sorted(std::vector<Box> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// Every component's runs, painted alone, are exactly one reference component's pixels.
void expect_runs_match(RecordPool* list, RecordPool32* runs, const Img& img, const Reference& ref) {
  for (int16_t c = pool_first(list); c >= 0; c = pool_next(list, c)) {
    const ComponentBox b = *lay_comp(list, c);
    ASSERT_EQ(b.run_total, b.run_count);
    Img paint(img.w, img.h, img.bpr);
    lay_paint_runs(0, paint.data(), paint.bpr, b.first_run, runs);
    int32_t painted = 0, id = -2;
    for (int32_t y = 0; y < img.h; ++y)
      for (int32_t x = 0; x < 8 * img.bpr; ++x) {
        if (!paint.get(x, y)) continue;
        ++painted;
        const int32_t l = ref.label[size_t(y) * size_t(8 * img.bpr) + size_t(x)];
        if (id == -2) id = l;
        ASSERT_EQ(l, id) << "a run outside the component at " << x << "," << y;
      }
    ASSERT_EQ(painted, b.pixel_count);
    ASSERT_GE(id, 0);
    ASSERT_EQ(std::get<4>(ref.comps[size_t(id)].box), painted);
  }
}

class LabelTest : public ::testing::Test {
 protected:
  void SetUp() override { MovingAllocator::reset(); }
  void TearDown() override { EXPECT_EQ(MovingAllocator::live_blocks(), 0); }
  ErrorCapture errors_;
};

TEST_F(LabelTest, AgreesWithFloodFillInPolygonRegions) {
  std::mt19937 rng(7);
  for (int iter = 0; iter < 240; ++iter) {
    SCOPED_TRACE("case " + std::to_string(iter));
    const int32_t w = 24 + int32_t(rng() % 120), h = 8 + int32_t(rng() % 60);
    Img img(w, h);
    bitstest::fill_random(img, rng, 40 + int32_t(rng() % 120), 1 + int32_t(rng() % 6));
    const int32_t kind = iter % 3, colour = (iter / 3) % 2;
    const bool border = (iter / 6) % 2, use_mask = (iter / 12) % 2, keep_runs = (iter / 24) % 2;
    Img mask((8 * img.bpr + 3) / 4, (h + 3) / 4, lay_mask_stride(img.bpr, 4));
    if (use_mask) bitstest::fill_random(mask, rng, 20, 1);
    const std::vector<Edge> edges = laytest::random_region(rng, 8 * img.bpr, h, kind);
    const int32_t limit = 6 + int32_t(rng() % 60), least = int32_t(rng() % 3);
    Context ctx(limit, least);
    Region region(edges);
    RecordPool32* runs = nullptr;
    RecordPool* list = lay_label_components(ctx.get(), colour, border, img.data(), img.bpr, region.zone(),
                                            region.edges, use_mask ? mask.data() : nullptr,
                                            keep_runs ? &runs : nullptr);
    ASSERT_NE(list, nullptr);
    const Reference ref = reference(img, edges, colour, border, use_mask ? &mask : nullptr);
    EXPECT_EQ(sorted(laytest::boxes_of(list)), kept(ref, least, limit));
    if (keep_runs) {
      ASSERT_NE(runs, nullptr);
      expect_runs_match(list, runs, img, ref);
      pool32_destroy(runs);
    }
    pool_destroy(list);
  }
  EXPECT_TRUE(errors_.reports().empty());
}

TEST_F(LabelTest, CountersFollowTheLinkingRules) {
  struct Case {
    const char* name;
    std::vector<std::string> rows;
    int32_t runs, forks, pixels, edge;
  };
  const Case cases[] = {
      // Two arms merge on the bottom row: the merge subtracts the overlap with the second arm.
      {"U", {"X...X", "X...X", "XXXXX"}, 5, 2, 9, 26},
      // One run forks into two: the second run continues the same run above.
      {"cap", {"XXXXX", "X...X"}, 3, 2, 7, 20},
      {"corner touch", {"X.", ".X"}, 2, 1, 2, 10},
      // The second arm of an O is already merged: no overlap correction on the bottom row.
      {"ring", {"XXX", "X.X", "XXX"}, 4, 2, 8, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Img img = picture(c.rows);
    Context ctx;
    RecordPool* list = lay_components_in_rect(ctx.get(), 0, 0, img.data(), img.bpr, 0, img.w, 0, img.h, nullptr);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(pool_count(list), 1);
    const ComponentBox* b = lay_comp(list, pool_first(list));
    EXPECT_EQ(b->run_count, c.runs);
    EXPECT_EQ(b->fork_count, c.forks);
    EXPECT_EQ(b->pixel_count, c.pixels);
    EXPECT_EQ(b->edge_measure, c.edge);
    EXPECT_EQ(b->first_run, -1);
    EXPECT_EQ(b->run_total, 0);
    EXPECT_EQ(b->colour, 0);
    EXPECT_EQ(b->link, -1);
    EXPECT_EQ(b->owner, -1);
    EXPECT_EQ(b->next_member, -1);
    pool_destroy(list);
  }
}

TEST_F(LabelTest, RunsAreChainedStrandByStrand) {
  Img img = picture({"X...X", "X...X", "XXXXX"});
  Context ctx;
  RecordPool32* runs = nullptr;
  RecordPool* list = lay_components_in_rect(ctx.get(), 0, 0, img.data(), img.bpr, 0, img.w, 0, img.h, &runs);
  ASSERT_NE(list, nullptr);
  const ComponentBox* b = lay_comp(list, pool_first(list));
  std::vector<std::tuple<int32_t, int32_t, int32_t>> chain;
  for (int32_t r = b->first_run; r >= 0;) {
    const auto* cr = static_cast<const ComponentRun*>(pool32_item(runs, r));
    chain.emplace_back(cr->row, cr->x_start, cr->x_end);
    r = cr->next_run;
  }
  // The left arm's strand (with the bottom row) first, then the right arm's.
  const std::vector<std::tuple<int32_t, int32_t, int32_t>> want = {
      {0, 0, 1}, {1, 0, 1}, {2, 0, 5}, {0, 4, 5}, {1, 4, 5}};
  EXPECT_EQ(chain, want);
  EXPECT_EQ(b->run_total, 5);
  // Clearing the runs again leaves a white image.
  lay_paint_runs(1, img.data(), img.bpr, b->first_run, runs);
  EXPECT_TRUE(std::all_of(img.bits.begin(), img.bits.end(), [](uint8_t v) { return v == 0; }));
  pool32_destroy(runs);
  pool_destroy(list);
}

TEST_F(LabelTest, BorderSizeAndColourRules) {
  // A ring with a hole, a blob touching the left side, a big square and a long rule.
  Img img = picture({
      "..........................",
      "X.....XXXXX...............",
      "X.....X...X...XXXXXX......",
      "X.....X...X...XXXXXX......",
      "......XXXXX...XXXXXX......",
      "..............XXXXXX......",
      "..............XXXXXX......",
      "..............XXXXXX......",
      "..........................",
      ".XXXXXXXXXXXXXXXXXXXXXXX..",
      "..........................",
  });
  Context ctx(6);
  RecordPool* black = lay_components_in_rect(ctx.get(), 0, 1, img.data(), img.bpr, 0, img.w, 0, img.h, nullptr);
  ASSERT_NE(black, nullptr);
  // The left blob touches the border; the 6 x 6 square reaches the size limit both ways.
  EXPECT_EQ(sorted(laytest::boxes_of(black)), (std::vector<Box>{{1, 24, 9, 10, 23, 1}, {6, 11, 1, 5, 14, 6}}));
  pool_destroy(black);
  // White inside the ring's box: only the hole, the surround touches the border.
  RecordPool* white = lay_components_in_rect(ctx.get(), 1, 1, img.data(), img.bpr, 6, 11, 1, 5, nullptr);
  ASSERT_NE(white, nullptr);
  ASSERT_EQ(pool_count(white), 1);
  const ComponentBox* hole = lay_comp(white, pool_first(white));
  EXPECT_EQ(laytest::boxes_of(white)[0], Box(7, 10, 2, 4, 6, 2));
  EXPECT_EQ(hole->colour, 1);
  pool_destroy(white);
  // A region without rows gives an empty list.
  RecordPool* none = lay_components_in_rect(ctx.get(), 0, 0, img.data(), img.bpr, 0, img.w, 5, 5, nullptr);
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(pool_count(none), 0);
  pool_destroy(none);
}

TEST_F(LabelTest, ListRunsFromLastFinishedAndSortsByBottom) {
  Img img = picture({
      "XX....XX..",
      "XX........",
      "......XX..",
      "XX....XX..",
      "..........",
  });
  Context ctx;
  RecordPool* list = lay_components_in_rect(ctx.get(), 0, 0, img.data(), img.bpr, 0, img.w, 0, img.h, nullptr);
  ASSERT_NE(list, nullptr);
  auto bottoms = [&] {
    std::vector<std::pair<int32_t, int32_t>> v;
    for (int16_t c = pool_first(list); c >= 0; c = pool_next(list, c))
      v.emplace_back(lay_comp(list, c)->x0, lay_comp(list, c)->y1);
    return v;
  };
  // Finished: the top-right dot on row 1, the top-left block on row 2, then the two
  // bottom components on row 4 in the order they were started (right, then left); each
  // goes to the head of the list.
  EXPECT_EQ(bottoms(), (std::vector<std::pair<int32_t, int32_t>>{{0, 4}, {6, 4}, {0, 2}, {6, 1}}));
  for (int16_t c = pool_first(list); c >= 0; c = pool_next(list, c)) lay_comp(list, c)->owner = 3;
  ASSERT_EQ(lay_sort_by_bottom(MovingAllocator::table(), list), 0);
  const auto after = bottoms();
  EXPECT_TRUE(std::is_sorted(after.begin(), after.end(), [](auto a, auto b) { return a.second > b.second; }));
  EXPECT_EQ(after.front().second, 4);
  for (int16_t c = pool_first(list); c >= 0; c = pool_next(list, c)) EXPECT_EQ(lay_comp(list, c)->owner, -1);
  pool_destroy(list);
}

TEST_F(LabelTest, MaskPixelsWidenFourTimes) {
  Img page(64, 16);
  page.set(40, 9, true);  // a page pixel next to the masked square joins it
  Img mask(16, 4, lay_mask_stride(page.bpr, 4));
  mask.set(9, 2, true);   // page columns 36..39, rows 8..11
  Context ctx;
  Region region({{0, 0, 64}, {16, 64, 0}});
  RecordPool* list = lay_label_components(ctx.get(), 0, 0, page.data(), page.bpr, region.zone(), region.edges,
                                          mask.data(), nullptr);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(laytest::boxes_of(list), (std::vector<Box>{{36, 41, 8, 12, 17, 4}}));
  pool_destroy(list);
  uint8_t out[8] = {};
  EXPECT_EQ(lay_or_mask_row(out, page.data(), mask.data(), 8, 0, 64, 8), -1);
}

// A page of more than 31999 fragments keeps its larger components: the least kept pixel
// count rises until the list has room, instead of the page giving nothing.
TEST_F(LabelTest, TooManyFragmentsKeepTheLargest) {
  Img img(1024, 360);
  int32_t squares = 0;
  for (int32_t y = 0; y + 2 < img.h; y += 3)
    for (int32_t x = 0; x + 2 < img.w; x += 3) {
      img.set(x, y, true);
      if ((x / 3 + y / 3) % 4 == 0) {
        img.set(x + 1, y, true), img.set(x, y + 1, true), img.set(x + 1, y + 1, true);
        ++squares;
      }
    }
  Context ctx;
  RecordPool* list = lay_components_in_rect(ctx.get(), 0, 0, img.data(), img.bpr, 0, img.w, 0, img.h, nullptr);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(pool_count(list), squares);
  for (int16_t c = pool_first(list); c >= 0; c = pool_next(list, c)) EXPECT_EQ(lay_comp(list, c)->pixel_count, 4);
  EXPECT_TRUE(errors_.reports().empty());
  pool_destroy(list);
}

// A dithered area is one huge component built from tens of thousands of strands while its
// runs are kept (over 32000 strands at once); the small fragments around it still come
// out, and agree with the reference above the least kept pixel count.
TEST_F(LabelTest, DitheredPageWithRunList) {
  std::mt19937 rng(3);
  Img img(1400, 1400);
  for (int32_t y = 0; y < img.h; ++y)
    for (int32_t x = 0; x < img.w; ++x) img.set(x, y, rng() % 2);
  Context ctx;
  RecordPool32* runs = nullptr;
  RecordPool* list = lay_components_in_rect(ctx.get(), 0, 0, img.data(), img.bpr, 0, img.w, 0, img.h, &runs);
  ASSERT_NE(list, nullptr);
  ASSERT_GT(pool_count(list), 1000);
  const Reference ref = reference(img, {{0, 0, img.w}, {img.h, img.w, 0}}, 0, false, nullptr);
  const std::vector<Box> got = sorted(laytest::boxes_of(list));
  int32_t least_kept = 1 << 30;
  for (const Box& b : got) least_kept = std::min(least_kept, std::get<4>(b));
  std::vector<Box> want = kept(ref, least_kept - 1, 256);
  EXPECT_EQ(got, want);
  pool32_destroy(runs);
  pool_destroy(list);
}

TEST_F(LabelTest, EveryAllocationFailureIsReportedAndLeaksNothing) {
  Img img = picture({"X...X", "X...X", "XXXXX", ".....", "XX.XX"});
  Context ctx;
  bool succeeded = false;
  for (int32_t n = 0; n < 40 && !succeeded; ++n) {
    MovingAllocator::reset();
    errors_.clear();
    MovingAllocator::fail_at(n);
    RecordPool32* runs = nullptr;
    RecordPool* list = lay_components_in_rect(ctx.get(), 0, 0, img.data(), img.bpr, 0, img.w, 0, img.h, &runs);
    MovingAllocator::fail_at(-1);
    if (list) {
      succeeded = true;
      EXPECT_EQ(pool_count(list), 3);
      pool32_destroy(runs);
      pool_destroy(list);
    } else {
      EXPECT_EQ(runs, nullptr);
      EXPECT_FALSE(errors_.reports().empty()) << "failure " << n;
    }
    EXPECT_EQ(MovingAllocator::live_blocks(), 0) << "failure " << n;
  }
  EXPECT_TRUE(succeeded);
}

}  // namespace
