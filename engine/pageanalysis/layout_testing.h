// Test helpers of the layout core: a labelling context over the moving allocator, a
// polygon region built through the zone list, and reading a component list into plain
// values. Used only by the tests of this folder.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <tuple>
#include <vector>

#include "engine/records/zones.h"
#include "engine/pageanalysis/label.h"
#include "engine/testing/moving_allocator.h"

namespace laytest {

struct Context {
  LayoutParams params{};
  LayoutContext ctx{};
  explicit Context(int32_t size_limit = 256, int32_t min_pixels = 0) {
    LayoutInstanceValues v = lay_default_instance_values();
    lay_params_for_recognition(&v, &params);
    params.size_limit = int16_t(size_limit);
    params.min_pixels = int16_t(min_pixels);
    ctx = LayoutContext{zeltest::MovingAllocator::table(), nullptr, &params, 0, 0};
  }
  const LayoutContext* get() const { return &ctx; }
};

// One edge row of an orthogonal polygon.
struct Edge {
  int32_t y, x0, x1;
};

// A zone with its edges, sorted as the labeller reads them.
struct Region {
  RecordPool* zones = nullptr;
  RecordPool* edges = nullptr;
  int16_t z = -1;
  explicit Region(const std::vector<Edge>& es) {
    const AllocatorTable* at = zeltest::MovingAllocator::table();
    zones = zl_create_zone_list(at);
    edges = zl_create_edge_list(at);
    zl_add_zone(zones, 0, 0, &z);
    for (const Edge& e : es) zl_add_edge(zones, edges, uint16_t(z), uint16_t(e.y), uint16_t(e.x0), uint16_t(e.x1));
    zl_zone_sort_edges(at, zl_zone(zones, z), edges);
  }
  ~Region() {
    pool_destroy(edges);
    pool_destroy(zones);
  }
  Region(const Region&) = delete;
  Region& operator=(const Region&) = delete;
  const ZoneRecord* zone() const { return zl_zone(zones, z); }
};

// A random rectangle, L shape (kind 1) or region with a notch cut from its top edge
// (kind 2) over a page `w` wide and `h` high; its right edge may reach past the page.
inline std::vector<Edge> random_region(std::mt19937& rng, int32_t w, int32_t h, int32_t kind) {
  auto pick = [&](int32_t lo, int32_t hi) { return lo + int32_t(rng() % uint32_t(std::max(1, hi - lo))); };
  const int32_t a = pick(0, w / 4), d = pick(3 * w / 4, w + 12);  // may reach past the stride
  const int32_t b = pick(a + 1, (a + d) / 2), c = pick((a + d) / 2 + 1, d);
  const int32_t y0 = pick(0, h / 4), y1 = pick(3 * h / 4, h + 1), ym = pick(y0 + 1, y1);
  switch (kind) {
    case 0:  // rectangle
      return {{y0, a, d}, {y1, d, a}};
    case 1:  // L shape: full width above ym, the left part below
      return {{y0, a, d}, {ym, d, c}, {y1, c, a}};
    default:  // a notch cut from the top edge between b and c
      return {{y0, a, b}, {ym, b, c}, {y0, c, d}, {y1, d, a}};
  }
}

// True when (x, y) lies inside the polygon: the parity of the edge rows at or above y
// whose columns span x.
inline bool inside(const std::vector<Edge>& edges, int32_t x, int32_t y) {
  bool in = false;
  for (const Edge& e : edges)
    if (e.y <= y && std::min(e.x0, e.x1) <= x && x < std::max(e.x0, e.x1)) in = !in;
  return in;
}

// A box as the tests compare it.
using Box = std::tuple<int32_t, int32_t, int32_t, int32_t, int32_t, int32_t>;  // x0 x1 y0 y1 pixels runs

inline std::vector<Box> boxes_of(RecordPool* list) {
  std::vector<Box> out;
  for (int16_t c = pool_first(list); c >= 0; c = pool_next(list, c)) {
    const ComponentBox* b = lay_comp(list, c);
    out.emplace_back(b->x0, b->x1, b->y0, b->y1, b->pixel_count, b->run_count);
  }
  return out;
}

// Adds a filled rectangle to a component list (counters from its size), for tests that
// start from boxes rather than pixels. The labeller puts each finished component at the
// head of its list; tests of the line chaining do the same (`position` kPoolPrepend).
inline int16_t add_box(RecordPool* list, int32_t x0, int32_t x1, int32_t y0, int32_t y1, uint8_t kind = 0,
                       int16_t position = kPoolAppend) {
  const int16_t c = pool_insert(list, position);
  ComponentBox* b = lay_comp(list, c);
  const PoolLinks links{b->prev, b->next};
  *b = ComponentBox{};
  b->prev = links.prev, b->next = links.next;
  b->x0 = int16_t(x0), b->x1 = int16_t(x1), b->y0 = int16_t(y0), b->y1 = int16_t(y1);
  b->run_count = int16_t(y1 - y0);
  b->fork_count = 1;
  b->pixel_count = int32_t(std::min<int64_t>(int64_t(x1 - x0) * (y1 - y0), 2147483647));
  b->edge_measure = 2 * (x1 - x0) + 2 * (y1 - y0);
  b->kind = kind;
  b->first_run = -1;
  b->link = b->owner = b->next_member = -1;
  return c;
}

// A fixture with empty component, line and block lists over the moving allocator; it
// checks that nothing leaks.
class ListsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zeltest::MovingAllocator::reset();
    at_ = zeltest::MovingAllocator::table();
    comps_ = pool_create(at_, kComponentGrowStep, int16_t(sizeof(ComponentBox)));
    lines_ = pool_create(at_, kLineGrowStep, int16_t(sizeof(LineRecord)));
    blocks_ = pool_create(at_, kBlockGrowStep, int16_t(sizeof(BlockRecord)));
  }
  void TearDown() override {
    pool_destroy(blocks_);
    pool_destroy(lines_);
    pool_destroy(comps_);
    EXPECT_EQ(zeltest::MovingAllocator::live_blocks(), 0);
  }
  const AllocatorTable* at_ = nullptr;
  RecordPool* comps_ = nullptr;
  RecordPool* lines_ = nullptr;
  RecordPool* blocks_ = nullptr;
};

}  // namespace laytest
