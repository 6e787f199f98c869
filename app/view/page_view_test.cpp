// The page view's portable half as tables: the zoom cases, the three row scalers against a
// bit-by-bit reference over every width 1-200 (and every divisor 9-64 for the fit modes),
// which rows a whole and a partial paint draw, the warnings owed once per page, and the
// overlay geometry: outline segments, handles, the arrow head, small zones and the page clip.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "app/view/page_paint.h"
#include "app/view/row_scale.h"
#include "app/view/view_geometry.h"
#include "app/zones/zone_test_util.h"

namespace {

using namespace ztest;
using Bytes = std::vector<uint8_t>;

int bit(const Bytes& b, int32_t i) { return (b[size_t(i / 8)] >> (7 - i % 8)) & 1; }

Bytes random_row(std::mt19937& g, int32_t width) {
  Bytes b(size_t((width + 7) / 8) * 2 + 16);
  for (auto& v : b) v = uint8_t(g());
  return b;
}

// Output pixels against `expect(o)`; bits after the last output pixel of the last byte are 0.
// The halving and doubling give just the bytes their pixels need (the fit modes may give one
// byte more: checked by the caller).
template <typename Expect>
void check_row(const Bytes& out, int32_t bytes, int32_t pixels, Expect expect, const char* what, int32_t w,
               int32_t d = 0) {
  if (d == 0) {
    ASSERT_EQ(bytes, (pixels + 7) / 8) << what << " width " << w;
  }
  for (int32_t o = 0; o < 8 * bytes; ++o)
    ASSERT_EQ(bit(out, o), o < pixels ? expect(o) : 0) << what << " width " << w << " divisor " << d << " pixel " << o;
}

TEST(RowScale, AgainstBitByBitReference) {
  std::mt19937 g(89);
  Bytes one = {0xA5, 0xC0};  // 10 pixels: 1010 0101 11 -> pairs 1 1 1 1 1
  EXPECT_EQ(pv_row_halve(one.data(), 10), 1);
  EXPECT_EQ(one[0], 0xF8);
  Bytes three = {0xA0};  // 3 pixels 1 0 1 -> 11 00 11
  EXPECT_EQ(pv_row_double(three.data(), 3), 1);
  EXPECT_EQ(three[0], 0xCC);
  for (int32_t w = 1; w <= 200; ++w) {
    const Bytes src = random_row(g, w);
    Bytes h = src;
    check_row(h, pv_row_halve(h.data(), w), w / 2, [&](int32_t o) { return bit(src, 2 * o) | bit(src, 2 * o + 1); },
              "halve", w);
    Bytes d2 = src;
    check_row(d2, pv_row_double(d2.data(), w), 2 * w, [&](int32_t o) { return bit(src, o / 2); }, "double", w);
    Bytes same = src;
    EXPECT_EQ(pv_row_reduce(same.data(), w, 8), (w + 7) / 8);
    EXPECT_EQ(same, src);
    for (int32_t d = 9; d <= 64; ++d) {
      // Output pixel o samples the last pixel of its group: byte o / 8 covers d pixels, its
      // bit k ends at ((k + 1) d) / 8 within them.
      auto sample = [&](int32_t o) { return (o / 8) * d + (((o % 8 + 1) * d) >> 3) - 1; };
      int32_t pixels = 0;
      while (sample(pixels) < w) ++pixels;
      Bytes r = src;
      const int32_t bytes = pv_row_reduce(r.data(), w, d);
      ASSERT_EQ(bytes, w / d + (w % d > 0)) << w << " " << d;
      check_row(r, bytes, pixels, [&](int32_t o) { return bit(src, sample(o)); }, "reduce", w, d);
    }
  }
}

using Zoom = ZoneFixture;

TEST_F(Zoom, ModesConversionsAndOffers) {
  g_view_page_w = 2480, g_view_page_h = 3508, g_canvas_w = 800, g_canvas_h = 600, g_pixel_aspect = 8;
  pv_set_zoom('w');
  EXPECT_EQ(g_zoom_div_x, 48);
  EXPECT_EQ(g_zoom_div_y, 48);
  EXPECT_EQ(g_view_zoomed_w, 413);
  EXPECT_EQ(g_view_zoomed_h, 584);
  EXPECT_EQ(g_view_off_x, 193);
  EXPECT_EQ(g_view_off_y, 8);
  g_view_page_w = 500;  // narrower than the canvas: fit-width stays at 100 %
  pv_set_zoom('l');
  EXPECT_EQ(g_zoom_div_x, 8);
  EXPECT_EQ(g_view_zoomed_w, 500);
  g_zoom_div_x = 12, g_view_off_x = 0;
  EXPECT_EQ(pv_view_to_image_x(-3), -4);  // toward zero, not down
  EXPECT_EQ(pv_view_to_image_x(-5), -7);
  EXPECT_EQ(pv_aspect_from(800, 600, 320, 240), 8);
  EXPECT_EQ(pv_aspect_from(800, 600, 320, 0), 1);

  // Keeping the centre: at 100 % the canvas centre (400, 300) + scroll (1000, 2000) is the
  // image point (1400, 2300); at 200 % it lies at view (2800, 4600).
  g_view_page_w = 2480, g_zoom_mode = '1';
  int32_t sx = 1000, sy = 2000;
  pv_zoom_keep_centre(&sx, &sy, '1', '2');
  EXPECT_EQ(sx, 2800 - 400);
  EXPECT_EQ(sy, 4600 - 300);
  EXPECT_EQ(g_zoom_div_x, 8);  // the divisors of g_zoom_mode again
  sx = sy = 0;
  pv_zoom_keep_centre(&sx, &sy, '1', '5');  // near the top-left corner: never negative
  EXPECT_EQ(sx, 0);
  EXPECT_EQ(sy, 0);

  struct Offer {
    int16_t w, h, canvas_w, canvas_h;
    bool half, twice;
  } offers[] = {
      {2480, 3508, 800, 600, true, true},     // fit-page divisor 48
      {1200, 1000, 800, 600, false, true},    // divisor 14: 50 % would not be smaller
      {8192, 1000, 800, 600, true, false},    // 8,192 pixels wide
      {8000, 1250, 800, 600, true, false},    // 1000 x 1250 = 1,250,000 bytes
      {8000, 1249, 800, 600, true, true},
  };
  for (const auto& o : offers) {
    g_view_page_w = o.w, g_view_page_h = o.h, g_canvas_w = o.canvas_w, g_canvas_h = o.canvas_h;
    EXPECT_EQ(pv_zoom_50_offered(), o.half) << o.w << "x" << o.h;
    EXPECT_EQ(pv_zoom_200_offered(), o.twice) << o.w << "x" << o.h;
  }
}

// A page whose odd rows are black and even rows white.
PageBitmap* striped(int32_t w, int32_t h) {
  PageBitmap* bm = pbm_create(300, w, h, 0);
  Bytes black(size_t(pbm_bytes_per_row(bm)), 0xFF);
  for (int32_t r = 1; r < h; r += 2) pbm_put_row(bm, r, black.data());
  return bm;
}

struct Drawn {
  std::vector<int32_t> ys;
  std::vector<int32_t> first_bytes, widths;
};

TEST_F(Zoom, RowsOfWholeAndPartialPaints) {
  PageBitmap* bm = striped(2480, 3508);
  pv_set_page({bm, 300, nullptr, nullptr});
  EXPECT_EQ(pv_take_page_size(), 0);
  g_canvas_w = 800, g_canvas_h = 600, g_pixel_aspect = 8, g_zoom_mode = '5';
  pv_set_zoom('5');
  Drawn d;
  auto blit = [&](const uint8_t* row, int32_t, int32_t, int32_t y, int32_t width) {
    d.ys.push_back(y), d.first_bytes.push_back(row[0]), d.widths.push_back(width);
    return y - g_scroll_y >= g_canvas_h ? -1 : 0;
  };
  // Whole page at 50 %: the even (white) rows, until a row falls below the canvas.
  PvPaintPlan whole = pv_plan_paint(0, 0, 0, 0);
  EXPECT_EQ(whole.partial, 0);
  EXPECT_EQ(pv_paint_rows(whole, bm, blit), 601);
  EXPECT_EQ(d.ys.front(), 0);
  EXPECT_EQ(d.ys.back(), 600);
  for (int32_t v : d.first_bytes) ASSERT_EQ(v, 0);
  EXPECT_EQ(d.widths.front(), 1240);
  // A partial paint from view (21, 51): image column 42 aligned down to 40, row 102 - its
  // first row is drawn whatever its parity, then every second.
  d = Drawn();
  PvPaintPlan part = pv_plan_paint(21, 51, 100, 40);
  EXPECT_EQ(part.partial, 1);
  EXPECT_EQ(part.first_col, 40);
  EXPECT_EQ(part.first_row, 102);
  EXPECT_EQ(part.dest_x, 20);
  EXPECT_EQ(part.dest_y, 51);
  pv_paint_rows(part, bm, blit);
  EXPECT_EQ(d.ys.front(), 51);
  for (int32_t v : d.first_bytes) ASSERT_EQ(v, 0);  // rows 102, 104, ...
  d = Drawn();
  part = pv_plan_paint(21, 50, 100, 40);  // from row 101 (odd): 101, 103, ... all black
  EXPECT_EQ(part.first_row, 100);  // 50 * 16 / 8
  part = pv_plan_paint(21, 51, 100, 40);
  part.first_row = 101, part.accumulator = 8 * 101 - 1;
  pv_paint_rows(part, bm, blit);
  for (int32_t v : d.first_bytes) ASSERT_EQ(v, 0xFF);
  // Right of or below the page: nothing is visible.
  pv_set_zoom('1');
  g_zoom_mode = '1';
  EXPECT_EQ(pv_plan_paint(2480, 0, 50, 50).visible, 0);
  EXPECT_EQ(pv_plan_paint(0, 3508, 50, 50).visible, 0);
  EXPECT_EQ(pv_plan_paint(-60, 0, 50, 50).visible, 0);
  pv_set_page({});
  pbm_destroy(bm);
}

TEST_F(Zoom, WarningsOncePerPageAndTheRowLimit) {
  PageBitmap* wide = pbm_create(300, 17000, 20, 0);
  Bytes black(size_t(pbm_bytes_per_row(wide)), 0xFF);
  for (int32_t r = 0; r < 20; ++r) pbm_put_row(wide, r, black.data());
  g_zoom_mode = '1';
  pv_set_page({wide, 300, nullptr, nullptr});
  EXPECT_EQ(pv_take_page_size(), 21);
  EXPECT_EQ(pv_take_page_size(), 0);  // not again on the next paint
  EXPECT_EQ(g_view_page_w, 17000);
  pv_set_zoom('1');
  int32_t widest = 0, bytes_seen = 0;
  pv_paint_rows(pv_plan_paint(0, 0, 0, 0), wide, [&](const uint8_t* row, int32_t bytes, int32_t, int32_t, int32_t w) {
    widest = w, bytes_seen = bytes;
    EXPECT_EQ(row[bytes - 1], 0xFF);
    return 0;
  });
  EXPECT_EQ(widest, 16384);  // its left 16,384 pixels
  EXPECT_EQ(bytes_seen, 2048);
  pv_set_page({wide, 300, nullptr, nullptr});  // the page entered again
  EXPECT_EQ(pv_take_page_size(), 21);
  PageBitmap* narrow = pbm_create(300, 9000, 10, 0);  // fits at 100 %, not at 200 %
  pv_set_page({narrow, 300, nullptr, nullptr});
  EXPECT_EQ(pv_take_page_size(), 0);
  g_zoom_mode = '2';
  EXPECT_EQ(pv_take_page_size(), 21);
  g_zoom_mode = '1';
  pbm_truncate_rows(narrow, 0);
  pv_set_page({narrow, 300, nullptr, nullptr});
  EXPECT_EQ(pv_take_page_size(), 22);
  EXPECT_EQ(pv_take_page_size(), 0);
  pv_set_page({});
  EXPECT_EQ(pv_take_page_size(), 0);
  EXPECT_EQ(g_view_page_w, 2500);
  EXPECT_EQ(g_view_page_h, 3500);
  pbm_destroy(wide);
  pbm_destroy(narrow);
}

using Geometry = ZoneFixture;

TEST_F(Geometry, SegmentsHandlesAndArrow) {
  const int16_t rect[] = {0, 0, 100, 50};
  const auto s = pv_polygon_segments(rect, 4, 1);
  ASSERT_EQ(s.size(), 4u);
  const PvSegment edges[] = {{0, 0, 100, 0}, {100, 0, 100, 50}, {100, 50, 0, 50}, {0, 50, 0, 0}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(s[i].x1, edges[i].x1) << i;
    EXPECT_EQ(s[i].y1, edges[i].y1) << i;
    EXPECT_EQ(s[i].x2, edges[i].x2) << i;
    EXPECT_EQ(s[i].y2, edges[i].y2) << i;
  }
  const int16_t pending[] = {0, 0, 100, 50, 30, 80};  // 4 coordinates and the pending pair
  EXPECT_EQ(pv_polygon_segments(pending, 4, 0).size(), 4u);  // open: no closing edges
  const auto h = pv_handle_points(rect, 4);
  const int32_t at[][2] = {{0, 0}, {100, 0}, {50, 0}, {100, 25}, {100, 50}, {0, 50}, {50, 50}, {0, 25}};
  ASSERT_EQ(h.size(), 8u);
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(h[i].x1, at[i][0]) << i;
    EXPECT_EQ(h[i].y1, at[i][1]) << i;
  }
  EXPECT_EQ(pv_handle_side(5), 4);
  EXPECT_EQ(pv_handle_side(1), 2);

  const auto a = pv_arrow_strokes(0, 0, 100, 0);  // u -64, v 64, root 90
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a[1].x1, 50);
  EXPECT_EQ(a[1].x2, 45);
  EXPECT_EQ(a[1].y2, 5);
  EXPECT_EQ(a[2].x2, 45);
  EXPECT_EQ(a[2].y2, -5);
  EXPECT_EQ(pv_arrow_strokes(7, 7, 7, 7).size(), 1u);  // no head without a direction
  EXPECT_EQ(pv_style_colour(9, 1), 0x0080FFu);
  EXPECT_EQ(pv_style_colour(9, 0), 0u);
  EXPECT_EQ(pv_style_tint(3, 1), 0xFFFF80u);
  EXPECT_EQ(pv_style_tint(10, 0), 0xFFC0FFu);
}

TEST_F(Geometry, OverlayBitsFollowTheSwitches) {
  add({0, 0, 100, 50}, 0, 1);
  add({200, 0, 300, 50}, 1, 2);
  add({0, 100, 100, 150}, 2, 4);  // order 3 is missing: no arrow
  for (int32_t i = 0; i < 3; ++i) ze_set_flags(g_zone_table, i, uint16_t(ze_flags(g_zone_table, i) & ~kZfDisplay));
  g_show_all_types = 0, g_show_one_type = 0;
  pv_draw_zone_outlines(nullptr, 1, -1);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(ze_flags(g_zone_table, i) & kZfOutlineShown, 0) << i;
  g_show_one_type = 1, g_type_list_sel = 1;  // the graphic row
  pv_draw_zone_outlines(nullptr, 1, -1);
  EXPECT_EQ(ze_flags(g_zone_table, 1) & kZfOutlineShown, kZfOutlineShown);
  EXPECT_EQ(ze_flags(g_zone_table, 0) & kZfOutlineShown, 0);
  g_show_all_types = 1, g_show_one_type = 0;
  pv_draw_zone_outlines(nullptr, 1, -1);
  pv_draw_selection(nullptr, -1, 1);
  EXPECT_EQ(pv_count_selected(), 3);
  pv_draw_order_arrows(nullptr, 1, -1);
  EXPECT_EQ(ze_flags(g_zone_table, 0) & kZfArrowShown, 0);  // order 1
  EXPECT_EQ(ze_flags(g_zone_table, 1) & kZfArrowShown, kZfArrowShown);
  EXPECT_EQ(ze_flags(g_zone_table, 2) & kZfArrowShown, 0);  // its order-3 zone does not exist
  int32_t ends[4];
  ASSERT_EQ(pv_order_arrow_ends(1, ends), 0);
  EXPECT_EQ(ends[0], 50);  // rectangle centres
  EXPECT_EQ(ends[1], 25);
  EXPECT_EQ(ends[2], 250);
  g_show_order = 0;
  pv_draw_order_arrows(nullptr, 1, -1);
  EXPECT_EQ(ze_flags(g_zone_table, 1) & kZfArrowShown, 0);
  g_show_order = 1;
}

TEST_F(Geometry, SmallZonesAndThePageClip) {
  pv_set_page({});
  EXPECT_EQ(pv_min_zone_side(), 59);  // 0.19685039 x 300
  add({0, 0, 100, 100});
  add({200, 0, 300, 58});
  EXPECT_EQ(pv_select_small_zones(nullptr), 1);
  EXPECT_EQ(pv_count_selected(), 1);
  EXPECT_NE(ze_flags(g_zone_table, 1) & kZfSelected, 0);

  struct Clip {
    int16_t page_w, x;
    int16_t want;
  } clips[] = {{2501, 2501, 2500}, {2500, 2500, 2498}, {2500, 2499, 2499}, {2500, -3, 2498}};
  for (const auto& k : clips) {
    zt_init(0);
    g_view_page_w = k.page_w, g_view_page_h = 3500;
    add({100, 100, k.x, 300});
    pv_clip_zones_to_page(nullptr);
    ASSERT_EQ(n(), 1) << k.x;
    EXPECT_EQ(outline(0)[2], k.want) << k.page_w << " " << k.x;
  }
  // A zone wholly beyond the page collapses to a line and is removed; losing an ordered zone
  // clears every order.
  zt_init(0);
  g_view_page_w = 1000, g_view_page_h = 1000;
  add({0, 0, 100, 100}, 0, 1);
  add({1200, 0, 1300, 100}, 0, 2);
  EXPECT_GT(pv_clip_zones_to_page(nullptr), 0);
  ASSERT_EQ(n(), 1);
  EXPECT_EQ(ze_read(g_zone_table, 0).order, 0);
}

}  // namespace
