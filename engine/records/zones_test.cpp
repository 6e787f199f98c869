/*
 * Checks the zone list through its public calls, on a zone pool and an edge pool that draw on a
 * test allocator. The tests build outlines edge by edge, run one operation, then read the result
 * back as plain vectors of box values and walk edges, so a failure prints coordinates and not pool
 * indices. Pool order matters here: expectations name zones by index, and the indices follow the
 * order of insertion. The allocator also serves the failure and leak checks, by refusing a chosen
 * request and by counting blocks still held when a test ends.
 */
#include "engine/records/zones.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/testing/error_capture.h"
#include "engine/testing/moving_allocator.h"

namespace {

using zeltest::ErrorCapture;
using zeltest::MovingAllocator;

// An outline edge as a plain value, row first, in the argument order of zl_add_edge.
struct Edge {
  int16_t y, x0, x1;
  bool operator==(const Edge& o) const { return y == o.y && x0 == o.x0 && x1 == o.x1; }
};

class ZoneList : public ::testing::Test {
 protected:
  void SetUp() override {
    MovingAllocator::reset();
    at = MovingAllocator::table();
    zones = zl_create_zone_list(at);
    edges = zl_create_edge_list(at);
    ASSERT_TRUE(zones && edges);
  }
  // Both pools go before the block count is read. A test that creates further pools must destroy
  // them itself, or the count is not 0 here.
  void TearDown() override {
    pool_destroy(zones);
    pool_destroy(edges);
    EXPECT_EQ(MovingAllocator::live_blocks(), 0);
  }
  // Adds the top edge from l to r and the bottom edge back from r to l, which closes the walk:
  // each edge starts at the x where the other ends.
  int16_t add_rect(int16_t l, int16_t t, int16_t r, int16_t b, int16_t order = 0, int32_t type = 0) {
    int16_t z = -1;
    EXPECT_EQ(zl_add_zone(zones, type, order, &z), 0);
    EXPECT_EQ(zl_add_edge(zones, edges, z, t, l, r), 0);
    EXPECT_EQ(zl_add_edge(zones, edges, z, b, r, l), 0);
    return z;
  }
  // The caller holds no position: zl_first_edge starts the walk and zl_next_edge continues it
  // until it returns non-zero. A zone that cannot be read gives an empty vector.
  std::vector<Edge> walk(int16_t z) {
    std::vector<Edge> out;
    Edge e;
    if (zl_first_edge(zones, edges, z, &e.y, &e.x0, &e.x1) != 0) return out;
    do out.push_back(e);
    while (zl_next_edge(zones, edges, z, &e.y, &e.x0, &e.x1) == 0);
    return out;
  }
  // Seven values in the order x0, x1, y0, y1, order, edge count, type. Empty means the zone was
  // refused, so tests can tell that from a box of zeros.
  std::vector<int16_t> box(int16_t z) {
    int16_t x0, x1, y0, y1, order, count;
    int32_t type;
    if (zl_read_zone(zones, z, &x0, &x1, &y0, &y1, &order, &count, &type) != 0) return {};
    return {x0, x1, y0, y1, order, count, static_cast<int16_t>(type)};
  }
  const AllocatorTable* at = nullptr;
  RecordPool* zones = nullptr;
  RecordPool* edges = nullptr;
};

TEST_F(ZoneList, RectangleReadsBack) {
  const int16_t z = add_rect(10, 20, 110, 60, 3, 2);
  EXPECT_EQ(walk(z), (std::vector<Edge>{{20, 10, 110}, {60, 110, 10}}));
  // No sort ran, so adding edges alone must already have set the box to 10..110 by 20..60.
  EXPECT_EQ(box(z), (std::vector<int16_t>{10, 110, 20, 60, 3, 2, 2}));
  int16_t y, x0, x1;
  EXPECT_EQ(zl_next_edge(zones, edges, z, &y, &x0, &x1), -1);  // walk ended
}

TEST_F(ZoneList, RefusesBadValuesAndIndices) {
  int16_t z = -1;
  EXPECT_EQ(zl_add_zone(zones, 3, 0, &z), -1);
  // As a signed 16-bit value 0x8000 is negative, and negative orders clash with the -1 that marks
  // a deleted zone.
  EXPECT_EQ(zl_add_zone(zones, 0, 0x8000, &z), -1);
  EXPECT_EQ(pool_count(zones), 0);
  z = add_rect(1, 1, 5, 5);
  EXPECT_EQ(zl_add_edge(zones, edges, z, 0x8000, 1, 2), -1);
  EXPECT_EQ(zl_add_edge(zones, edges, z, 1, 1, 0x8001), -1);
  EXPECT_EQ(zl_add_edge(zones, edges, 7, 1, 1, 2), -1);
  EXPECT_EQ(zl_set_zone_kind(zones, z, 0x8000), -1);
  EXPECT_EQ(zl_set_zone_kind(zones, 0xFFFF, 1), -1);
  EXPECT_TRUE(box(0xFFFF).empty());
  // Still the two edges of the rectangle: refused calls must not leave a record behind.
  EXPECT_EQ(pool_count(edges), 2);
}

TEST_F(ZoneList, DeletedZoneUnreadableUntilReused) {
  const int16_t a = add_rect(0, 0, 10, 10);
  add_rect(20, 0, 30, 10);
  EXPECT_EQ(zl_delete_zone(zones, a, edges, nullptr, nullptr, nullptr), 0);
  EXPECT_TRUE(box(a).empty());
  EXPECT_TRUE(walk(a).empty());
  EXPECT_EQ(zl_delete_zone(zones, a, edges, nullptr, nullptr, nullptr), -1);
  // The two edges left belong to the second zone.
  EXPECT_EQ(pool_count(edges), 2);
  EXPECT_EQ(add_rect(5, 5, 6, 6), a);  // the freed index is taken again
  EXPECT_EQ(box(a).size(), 7u);
}

TEST_F(ZoneList, DeleteRemovesLinesAndComponents) {
  RecordPool* cells = zl_create_cell_list(at);
  RecordPool* lines = zl_create_line_list(at);
  RecordPool* comps = zl_create_line_list(at);
  const int16_t z = add_rect(0, 0, 100, 100);
  // two lines, the first with two components
  const int16_t l0 = pool_insert(lines, kPoolAppend), l1 = pool_insert(lines, kPoolAppend);
  const int16_t c0 = pool_insert(comps, kPoolAppend), c1 = pool_insert(comps, kPoolAppend);
  // Writes the link by byte offset, because the zone list knows a component only by that one
  // field.
  auto set_next = [&](int16_t c, int16_t next) {
    auto* p = static_cast<uint8_t*>(pool_item(comps, c)) + kComponentNextMemberOffset;
    *reinterpret_cast<int16_t*>(p) = next;
  };
  set_next(c0, c1);
  set_next(c1, -1);
  auto* line0 = static_cast<LineRecord*>(pool_item(lines, l0));
  line0->first = c0, line0->next_line = l1;
  auto* line1 = static_cast<LineRecord*>(pool_item(lines, l1));
  line1->first = -1, line1->next_line = -1;
  auto* zr = zl_zone(zones, z);
  zr->first_child = l0, zr->child_count = 2;
  // The refusal must come before anything is removed, since the next call deletes the same zone
  // with its lines intact.
  EXPECT_EQ(zl_delete_zone(zones, z, edges, cells, lines, nullptr), -1);  // lines without components
  EXPECT_EQ(zl_delete_zone(zones, z, edges, cells, lines, comps), 0);
  EXPECT_EQ(pool_count(lines), 0);
  EXPECT_EQ(pool_count(comps), 0);
  EXPECT_EQ(pool_count(edges), 0);
  EXPECT_EQ(pool_count(zones), 0);
  pool_destroy(cells);
  pool_destroy(lines);
  pool_destroy(comps);
}

TEST_F(ZoneList, OrderChain) {
  int16_t z;
  // Indices 0, 1, 2 get orders 2, 0, 1, so the reading order is 1, 2, 0.
  zl_add_zone(zones, 0, 2, &z);
  zl_add_zone(zones, 0, 0, &z);
  zl_add_zone(zones, 0, 1, &z);
  int32_t first = 99;
  ASSERT_EQ(zl_order_by_kind(at, zones, &first), 0);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(zl_zone(zones, 1)->order_link, 2);
  EXPECT_EQ(zl_zone(zones, 2)->order_link, 0);
  EXPECT_EQ(zl_zone(zones, 0)->order_link, -1);
  EXPECT_EQ(pool_first(zones), 0);  // the used list is untouched
  // Unlike zl_order_by_kind, this relinks the pool's own used list; the records keep their
  // indices.
  ASSERT_EQ(zl_sort_by_kind(at, zones), 0);
  EXPECT_EQ(pool_first(zones), 1);
  EXPECT_EQ(pool_next(zones, 1), 2);
}

TEST_F(ZoneList, EmptySortsAllocateNothing) {
  int32_t first = 77;
  const int32_t before = MovingAllocator::allocations();
  EXPECT_EQ(zl_order_by_kind(at, zones, &first), 0);
  EXPECT_EQ(zl_sort_by_top_left(at, zones), 0);
  // On an empty list the output is not written, so callers must set it beforehand.
  EXPECT_EQ(first, 77);
  EXPECT_EQ(MovingAllocator::allocations(), before);
}

TEST_F(ZoneList, SortEdgesRebuildsBoxAndChain) {
  // an L-shaped outline walked clockwise
  int16_t z;
  zl_add_zone(zones, 0, 0, &z);
  const Edge walk_in[] = {{10, 0, 50}, {30, 50, 20}, {60, 20, 0}};
  for (const auto& e : walk_in) zl_add_edge(zones, edges, z, e.y, e.x0, e.x1);
  ZoneRecord* zr = zl_zone(zones, z);
  ASSERT_EQ(zl_zone_sort_edges(at, zr, edges), 0);
  EXPECT_EQ(zr->x0, 0);
  EXPECT_EQ(zr->x1, 50);
  EXPECT_EQ(zr->y0, 10);
  EXPECT_EQ(zr->y1, 60);
  std::vector<int16_t> rows;
  // Follows the sorted chain, which is separate from the walk links.
  for (int16_t e = zr->first_sorted; e != -1; e = static_cast<ZoneEdge*>(pool_item(edges, e))->next_sorted)
    rows.push_back(static_cast<ZoneEdge*>(pool_item(edges, e))->y);
  EXPECT_EQ(rows, (std::vector<int16_t>{10, 30, 60}));
}

// Every turn of one rectangle on a page of height H and width W.
TEST_F(ZoneList, TurnsAsTable) {
  // Clockwise maps (x, y) to (H - y, x): the box becomes x 140..180, y 10..110. Counter-clockwise
  // maps it to (y, W - x): x 20..60, y 190..290.
  constexpr int16_t H = 200, W = 300, L = 10, T = 20, R = 110, B = 60;
  struct Case {
    const char* name;
    int32_t (*turn)(const AllocatorTable*, RecordPool*, RecordPool*, int32_t, int32_t);
    std::vector<int16_t> box;  // x0, x1, y0, y1
    std::vector<Edge> edges;
  };
  const Case cases[] = {
      {"cw", zl_rotate_zones_cw, {H - B, H - T, L, R}, {{L, H - B, H - T}, {R, H - T, H - B}}},
      {"ccw", zl_rotate_zones_ccw, {T, B, W - R, W - L}, {{W - R, T, B}, {W - L, B, T}}},
      {"180", zl_rotate_zones_180, {W - R, W - L, H - B, H - T}, {{H - T, W - L, W - R}, {H - B, W - R, W - L}}},
      {"mirror", zl_mirror_zones, {W - R, W - L, T, B}, {{T, W - L, W - R}, {B, W - R, W - L}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    zl_delete_all_zones(zones, edges, nullptr, nullptr, nullptr);
    const int16_t z = add_rect(L, T, R, B);
    ASSERT_EQ(c.turn(at, zones, edges, H, W), 0);
    auto b = box(z);
    b.resize(4);
    EXPECT_EQ(b, c.box);
    // Compares the starting edge too. The half turn keeps the old top edge first, now on row 180,
    // while the mirror reverses the walking direction.
    EXPECT_EQ(walk(z), c.edges);
  }
}

// Equal up to the starting edge: A B C matches B C A at shift 1. Direction still counts, and two
// empty walks are equal through the last return.
bool same_polygon(const std::vector<Edge>& a, const std::vector<Edge>& b) {
  if (a.size() != b.size()) return false;
  for (size_t shift = 0; shift < a.size(); ++shift) {
    bool all = true;
    for (size_t i = 0; i < a.size() && all; ++i) all = a[(i + shift) % a.size()] == b[i];
    if (all) return true;
  }
  return a.empty();
}

TEST_F(ZoneList, FourQuarterTurnsGiveZonesBack) {
  int16_t h = 200, w = 300;
  const int16_t a = add_rect(10, 20, 110, 60, 0);
  int16_t b;
  zl_add_zone(zones, 0, 1, &b);  // an L-shaped zone
  const Edge l_walk[] = {{100, 0, 50}, {130, 50, 20}, {160, 20, 0}};
  for (const auto& e : l_walk) zl_add_edge(zones, edges, b, e.y, e.x0, e.x1);
  zl_zone_sort_edges(at, zl_zone(zones, b), edges);
  const auto box_a = box(a), box_b = box(b);
  const auto walk_a = walk(a), walk_b = walk(b);
  for (auto turn : {zl_rotate_zones_cw, zl_rotate_zones_ccw}) {
    for (int i = 0; i < 4; ++i) {
      ASSERT_EQ(turn(at, zones, edges, h, w), 0);
      // A quarter turn swaps the page sides, and the next turn needs the size before it. After
      // four turns h and w are back at 200 and 300.
      std::swap(h, w);
    }
    EXPECT_EQ(box(a), box_a);
    EXPECT_EQ(box(b), box_b);
    // the same outline; a turn maps each edge to a neighbouring side, so the walk
    // may start at another edge of the polygon
    EXPECT_TRUE(same_polygon(walk(a), walk_a));
    EXPECT_TRUE(same_polygon(walk(b), walk_b));
  }
  ASSERT_EQ(zl_rotate_zones_180(at, zones, edges, h, w), 0);
  ASSERT_EQ(zl_rotate_zones_180(at, zones, edges, h, w), 0);
  // A half turn keeps the edge order, so this comparison is exact, starting edge included.
  EXPECT_EQ(walk(b), walk_b);
}

// A turn that cannot complete leaves every zone as it was.
TEST_F(ZoneList, FailedTurnChangesNothing) {
  ErrorCapture errors;
  const int16_t a = add_rect(10, 20, 110, 60);
  const int16_t b = add_rect(10, 100, 50, 150);
  const auto box_a = box(a);
  const auto walk_b = walk(b);
  MovingAllocator::fail_at(0);  // the sort buffer
  EXPECT_EQ(zl_rotate_zones_cw(at, zones, edges, 200, 300), -1);
  MovingAllocator::fail_at(-1);
  EXPECT_TRUE(errors.has_code(145));
  EXPECT_TRUE(errors.has_code(339));
  EXPECT_EQ(box(a), box_a);
  EXPECT_EQ(walk(b), walk_b);
  // Drops the codes of the first failure, so the next check sees only the second.
  errors.clear();
  // a zone reaching past the page cannot be turned: nothing moves
  EXPECT_EQ(zl_rotate_zones_ccw(at, zones, edges, 200, 100), -1);
  // With w at 100 the right side 110 would land on row 100 - 110 = -10. The second zone ends at 50
  // and would fit, yet it must stay put too.
  EXPECT_TRUE(errors.has_code(339));
  EXPECT_EQ(box(a), box_a);
  EXPECT_EQ(walk(b), walk_b);
}

TEST_F(ZoneList, PublishGivesOrderOfIndex) {
  RecordPool* found = zl_create_zone_list(at);
  int16_t z;
  zl_add_zone(found, 1, 9, &z);
  zl_add_zone(found, 0, 4, &z);
  add_rect(0, 0, 5, 5, 7);  // destination already holds one zone
  ASSERT_EQ(zl_publish_zones(found, zones, edges, nullptr, nullptr), 0);
  // The copies land at indices 1 and 2 and take these as their order; the source orders 9 and 4
  // are dropped. Zone 0 was there before and keeps 7.
  EXPECT_EQ(zl_zone(zones, 1)->order, 1);
  EXPECT_EQ(zl_zone(zones, 1)->type, 1);
  EXPECT_EQ(zl_zone(zones, 2)->order, 2);
  EXPECT_EQ(zl_zone(zones, 0)->order, 7);
  pool_destroy(found);
}

}  // namespace
