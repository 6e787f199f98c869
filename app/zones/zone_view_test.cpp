// View state and the view's zone queries: zoom divisors and offsets, the conversions with
// their truncation toward zero, the zone under a point and the handle under a point.
#include "app/zones/zone_view.h"

#include "app/zones/zone_test_util.h"

namespace {

using namespace ztest;
using View = ZoneFixture;

TEST_F(View, ZoomAndConversions) {
  g_view_page_w = 2500;
  g_view_page_h = 3500;
  g_canvas_w = 800;
  g_canvas_h = 600;
  struct Case {
    char mode;
    int16_t aspect, div_x, div_y, zoomed_w, zoomed_h, off_x, off_y;
  } cases[] = {
      {'1', 8, 8, 8, 2500, 3500, 0, 0},       {'2', 8, 4, 4, 5000, 7000, 0, 0},
      {'5', 8, 16, 16, 1250, 1750, 0, 0},     {'5', 10, 16, 12, 1250, 2333, 0, 0},
      {'l', 8, 25, 25, 800, 1120, 0, 0},      {'w', 8, 48, 48, 416, 583, 192, 8},
      {'w', 16, 96, 48, 208, 583, 296, 8},
  };
  for (const auto& k : cases) {
    g_pixel_aspect = k.aspect;
    pv_set_zoom(k.mode);
    EXPECT_EQ(g_zoom_div_x, k.div_x) << k.mode << k.aspect;
    EXPECT_EQ(g_zoom_div_y, k.div_y) << k.mode << k.aspect;
    EXPECT_EQ(g_view_zoomed_w, k.zoomed_w) << k.mode << k.aspect;
    EXPECT_EQ(g_view_zoomed_h, k.zoomed_h) << k.mode << k.aspect;
    EXPECT_EQ(g_view_off_x, k.off_x) << k.mode << k.aspect;
    EXPECT_EQ(g_view_off_y, k.off_y) << k.mode << k.aspect;
  }
  g_pixel_aspect = 8;
  pv_set_zoom('w');
  EXPECT_EQ(pv_image_to_view_x(100), 100 * 8 / 48 + 192);
  EXPECT_EQ(pv_view_to_image_x(191), -6);  // (191 - 192) * 48 / 8, toward zero
  pv_set_zoom('2');
  g_view_off_x = 10;
  EXPECT_EQ(pv_view_to_image_x(9), 0);  // -1 * 4 / 8 truncates to 0, not -1
  EXPECT_EQ(pv_view_to_image_x(30), 10);
  pv_set_zoom('x');  // another character keeps the divisors and sets the offsets again
  EXPECT_EQ(g_zoom_div_x, 4);
  EXPECT_EQ(g_view_off_x, 0);
}

TEST_F(View, ZoneAndHandleUnderAPoint) {
  add({0, 0, 100, 50});
  add({200, 0, 300, 50});
  add({120, 100, 180, 150});
  show_all();
  int32_t t = 30;
  EXPECT_EQ(pv_find_zone_at(50, 25, &t), 0);
  EXPECT_EQ(t, 0);
  t = 30;
  EXPECT_EQ(pv_find_zone_at(150, 25, &t), -1);  // 50 from zones 0 and 1: out of reach
  EXPECT_EQ(t, 31);
  t = 60;
  EXPECT_EQ(pv_find_zone_at(150, 25, &t), 0);  // 25 from the top edges of 0 and 1: the earlier zone
  EXPECT_EQ(t, 25);
  t = 60;
  EXPECT_EQ(pv_find_zone_at(150, 85, &t), 2);  // 15 from zone 2's top edge, 35 from zone 0's bottom
  EXPECT_EQ(t, 15);
  t = 5;
  EXPECT_EQ(pv_find_zone_at(150, 85, &t), -1);
  EXPECT_EQ(t, 6);
  ze_set_flags(g_zone_table, 0, uint16_t(ze_flags(g_zone_table, 0) & ~kZfOutlineShown));
  t = 30;
  EXPECT_EQ(pv_find_zone_at(50, 25, &t), -1);  // a zone not shown is not found

  // Handles of the rectangle 0 0 100 50: corners and edge middles, only on selected zones.
  int32_t part = 0;
  EXPECT_EQ(pv_hit_handle(100, 50, &part), -1);
  select(0);
  struct Hit {
    int32_t x, y, part;
  } hits[] = {{0, 0, 0}, {100, 0, 1}, {100, 50, 2}, {0, 50, 3}, {50, 0, 4}, {100, 25, 5}, {50, 50, 6}, {0, 25, 7},
              {103, 47, 2}, {50, 25, -1}};
  for (const auto& h : hits) {
    const int32_t zone = pv_hit_handle(h.x, h.y, &part);
    EXPECT_EQ(part, h.part) << h.x << "," << h.y;
    EXPECT_EQ(zone, h.part < 0 ? -1 : 0) << h.x << "," << h.y;
  }
  EXPECT_EQ(pv_hit_handle(50, 25, nullptr), 0);  // without a part: the selected zone holding it
  EXPECT_EQ(pv_count_selected(), 1);
}

}  // namespace
