// Zone measures (area, containment, ink) and the clean-up of candidate zones.
#include "engine/pageanalysis/zone_measures.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/pageanalysis/layout_testing.h"
#include "engine/pageanalysis/tables_records.h"
#include "engine/testing/error_capture.h"

namespace {

using laytest::Edge;
using zeltest::MovingAllocator;

// A zone list with its edge list over the moving allocator.
struct Zones {
  const AllocatorTable* at = MovingAllocator::table();
  RecordPool* zones = zl_create_zone_list(at);
  RecordPool* edges = zl_create_edge_list(at);
  ~Zones() {
    pool_destroy(edges);
    pool_destroy(zones);
  }
  int16_t add(int32_t type, const std::vector<Edge>& es) {
    int16_t z = -1;
    zl_add_zone(zones, type == 3 ? 0 : type, 0, &z);
    for (const Edge& e : es) zl_add_edge(zones, edges, uint16_t(z), uint16_t(e.y), uint16_t(e.x0), uint16_t(e.x1));
    zl_zone_sort_edges(at, zl_zone(zones, z), edges);
    zl_zone(zones, z)->type = int16_t(type);
    return z;
  }
  int16_t box(int32_t type, int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
    return add(type, {{y0, x1, x0}, {y1, x0, x1}});
  }
  bool alive(int16_t z) { return zl_zone(zones, z) != nullptr; }
};

class ZoneMeasuresTest : public ::testing::Test {
 protected:
  void SetUp() override { MovingAllocator::reset(); }
  void TearDown() override { EXPECT_EQ(MovingAllocator::live_blocks(), 0); }
};

// A U: 0..30 wide over rows 0..10, then two legs 0..10 and 20..30 over rows 10..30.
const std::vector<Edge> kU = {{0, 30, 0}, {30, 0, 10}, {10, 10, 20}, {30, 20, 30}};

TEST_F(ZoneMeasuresTest, AreaAndContainmentFollowTheOutline) {
  Zones zs;
  const int16_t u = zs.add(0, kU);
  int32_t area = 0;
  ASSERT_EQ(az_zone_area(zs.at, zl_zone(zs.zones, u), zs.edges, &area), 0);
  EXPECT_EQ(area, 30 * 10 + 2 * 10 * 20);  // both legs count
  const int16_t box = zs.box(0, 5, 25, 3, 7);
  EXPECT_EQ(az_zone_area(zs.at, zl_zone(zs.zones, box), zs.edges, &area), 0);
  EXPECT_EQ(area, 80);
  struct Case {
    int32_t x0, x1, y0, y1, inside;
  };
  const Case cases[] = {
      {5, 25, 3, 7, 1},     // in the U's top bar
      {2, 8, 15, 25, 1},    // in the left leg
      {5, 25, 12, 20, 0},   // across the gap between the legs
      {25, 35, 3, 7, 0},    // past the box
  };
  for (const Case& c : cases) {
    const int16_t b = zs.box(0, c.x0, c.x1, c.y0, c.y1);
    int32_t aa = -1, ab = -1;
    EXPECT_EQ(az_zone_inside(zs.at, zl_zone(zs.zones, u), zl_zone(zs.zones, b), zs.edges, &aa, &ab), c.inside)
        << c.x0 << " " << c.y0;
    if (c.inside) {
      EXPECT_EQ(aa, 700);
      EXPECT_EQ(ab, (c.x1 - c.x0) * (c.y1 - c.y0));
    }
  }
}

TEST_F(ZoneMeasuresTest, InkSpanCountAndBorder) {
  // A 64 x 40 image: a solid black rectangle 16..48 x 8..24, one black pixel at (3, 30).
  const int32_t bpr = 8;
  std::vector<uint8_t> img(size_t(bpr) * 40, 0), mask(img.size(), 0);
  auto set = [&](std::vector<uint8_t>& im, int32_t x, int32_t y) { im[size_t(y) * bpr + size_t(x / 8)] |= 0x80 >> (x % 8); };
  for (int32_t y = 8; y < 24; ++y)
    for (int32_t x = 16; x < 48; ++x) set(img, x, y), set(mask, x, y);
  set(img, 3, 30);
  Zones zs;
  const int16_t solid = zs.box(0, 16, 48, 8, 24);
  int32_t span = 0, black = 0, border = 0;
  ASSERT_EQ(az_zone_ink(zs.at, img.data(), bpr, zl_zone(zs.zones, solid), zs.edges, &span, &black, &border), 0);
  EXPECT_EQ(span, 32 * 16);
  EXPECT_EQ(black, 32 * 16);
  EXPECT_EQ(border, 1);  // the outline lies on black all round
  // The U over the image: the white parts add nothing to the span.
  const int16_t u = zs.add(0, {{0, 64, 0}, {40, 0, 10}, {20, 10, 60}, {40, 60, 64}});
  ASSERT_EQ(az_zone_ink(zs.at, img.data(), bpr, zl_zone(zs.zones, u), zs.edges, &span, &black, &border), 0);
  EXPECT_EQ(black, 32 * 12 + 1);  // rows 8..19 of the rectangle, and the lone pixel
  EXPECT_EQ(span, 32 * 12 + 1);
  EXPECT_EQ(border, 0);
  ASSERT_EQ(az_zone_ink_outside_mask(zs.at, img.data(), mask.data(), bpr, zl_zone(zs.zones, u), zs.edges, &span,
                                     &black), 0);
  EXPECT_EQ(black, 1);  // only the pixel the mask lacks
}

TEST_F(ZoneMeasuresTest, CleanUpDropsSmallEdgeAndNestedZones) {
  LayoutInstanceValues v = lay_default_instance_values();
  LayoutParams params{};
  lay_params_for_zoning(&v, &params);  // smallest zone side 12
  const LayoutContext ctx{MovingAllocator::table(), nullptr, &params, 0, 0};
  Zones zs;
  const int16_t graphic_kept = zs.box(1, 100, 200, 100, 300);    // 100 x 200
  const int16_t graphic_small = zs.box(1, 300, 427, 100, 227);   // 127 x 127
  const int16_t narrow_text = zs.box(0, 500, 511, 100, 200);     // 11 wide
  const int16_t low_at_top = zs.box(0, 600, 700, 31, 42);        // 11 high, 31 below the top
  const int16_t low_lower = zs.box(0, 600, 700, 40, 51);         // 11 high, 40 below the top
  const int16_t band_at_bottom = zs.box(3, 100, 900, 1980, 1995); // type 3 at the bottom
  const int16_t inner_graphic = zs.box(1, 120, 180, 120, 280);    // inside graphic_kept
  // A graphic zone holding a table: the graphic goes, the table stays.
  const int16_t holder = zs.box(1, 1000, 1400, 400, 800);
  const int16_t table = zs.box(2, 1100, 1200, 500, 600);
  // A graphic zone whose text covers a third or less loses the text, one with more goes.
  const int16_t picture = zs.box(1, 100, 400, 1000, 1300);       // 90000
  const int16_t caption = zs.box(0, 120, 380, 1200, 1290);        // 23400
  const int16_t mostly_text = zs.box(1, 500, 800, 1000, 1300);
  const int16_t body = zs.box(0, 510, 790, 1010, 1200);           // 53200
  ASSERT_EQ(az_clean_zones(&ctx, 0, 1000, 0, 2000, zs.zones, zs.edges, nullptr, nullptr, nullptr), 0);
  EXPECT_TRUE(zs.alive(graphic_kept));
  EXPECT_FALSE(zs.alive(graphic_small));
  EXPECT_FALSE(zs.alive(narrow_text));
  EXPECT_FALSE(zs.alive(low_at_top));
  EXPECT_TRUE(zs.alive(low_lower));
  EXPECT_FALSE(zs.alive(band_at_bottom));
  EXPECT_FALSE(zs.alive(inner_graphic));
  EXPECT_FALSE(zs.alive(holder));
  EXPECT_TRUE(zs.alive(table));
  EXPECT_TRUE(zs.alive(picture));
  EXPECT_FALSE(zs.alive(caption));
  EXPECT_FALSE(zs.alive(mostly_text));
  EXPECT_TRUE(zs.alive(body));
}

TEST_F(ZoneMeasuresTest, CleanUpDropsAZoneOfALoneDot) {
  // Text zones of one line each; a zone holding only a solid round dot (a speck 12 across)
  // goes with its line and component, a lone ring (o), a lone dash and a dot with a stem stay.
  LayoutInstanceValues v = lay_default_instance_values();
  LayoutParams params{};
  lay_params_for_zoning(&v, &params);
  const LayoutContext ctx{MovingAllocator::table(), nullptr, &params, 0, 0};
  Zones zs;
  RecordPool* lines = pool_create(zs.at, kLineGrowStep, int16_t(sizeof(LineRecord)));
  RecordPool* comps = pool_create(zs.at, kComponentGrowStep, int16_t(sizeof(ComponentBox)));
  struct Piece {
    int32_t x0, x1, y0, y1, pixels;
  };
  auto zone_of = [&](int32_t x, const std::vector<Piece>& pieces) {
    const int16_t z = zs.box(0, x - 2, x + 32, 98, 142);
    const int16_t l = tab_insert_cleared<LineRecord>(lines, kPoolAppend);
    LineRecord* line = lay_line(lines, l);
    line->first = line->last = line->prev_line = line->next_line = -1;
    for (const Piece& p : pieces) {
      const int16_t c = laytest::add_box(comps, x + p.x0, x + p.x1, p.y0, p.y1);
      lay_comp(comps, c)->pixel_count = p.pixels;
      lay_comp(comps, c)->owner = l;
      if (line->last >= 0) lay_comp(comps, line->last)->next_member = c; else line->first = c;
      line->last = c;
      line->count++;
    }
    zl_zone(zs.zones, z)->first_child = l;
    zl_zone(zs.zones, z)->child_count = 1;
    return z;
  };
  const int16_t dot = zone_of(100, {{0, 12, 120, 132, 106}});
  const int16_t ring = zone_of(200, {{0, 14, 120, 134, 90}});
  const int16_t dash = zone_of(300, {{0, 20, 124, 128, 80}});
  const int16_t i = zone_of(400, {{0, 6, 100, 106, 30}, {0, 6, 110, 132, 132}});
  ASSERT_EQ(az_clean_zones(&ctx, 0, 1000, 0, 2000, zs.zones, zs.edges, nullptr, lines, comps), 0);
  EXPECT_FALSE(zs.alive(dot));
  EXPECT_TRUE(zs.alive(ring));
  EXPECT_TRUE(zs.alive(dash));
  EXPECT_TRUE(zs.alive(i));
  EXPECT_EQ(pool_count(lines), 3);
  EXPECT_EQ(pool_count(comps), 4);
  pool_destroy(comps);
  pool_destroy(lines);
}

TEST_F(ZoneMeasuresTest, WorkingArrayFailureIsReported) {
  zeltest::ErrorCapture errors;
  Zones zs;
  const int16_t u = zs.add(0, kU);
  MovingAllocator::fail_at(0);
  int32_t area = 0;
  EXPECT_EQ(az_zone_area(zs.at, zl_zone(zs.zones, u), zs.edges, &area), -1);
  MovingAllocator::fail_at(-1);
  EXPECT_TRUE(errors.has_code(145));
}

}  // namespace
