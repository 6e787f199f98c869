// View state, zoom arithmetic and the zone queries of the page view. Conversions are 32-bit
// integer arithmetic truncating toward zero; the overlay toggles keep the flag words' display
// bits equal to what the canvas shows and hand the drawing to the host.
#include "app/zones/zone_view.h"

#include <algorithm>
#include <cstdlib>

#include "app/zones/poly.h"
#include "app/zones/zone_host.h"
#include "app/zones/zone_table.h"

char g_zoom_mode = 'w';
// The divisors count in eighths: 8 is full size, 16 half size, 4 double size.
int16_t g_zoom_div_x = 8, g_zoom_div_y = 8;
int16_t g_view_page_w = 2500, g_view_page_h = 3500, g_view_page_dpi = 300;
int16_t g_view_zoomed_w = 2500, g_view_zoomed_h = 3500;
int16_t g_view_off_x = 0, g_view_off_y = 0;
int16_t g_canvas_w = 100, g_canvas_h = 100;
int16_t g_pixel_aspect = 8;
int32_t g_scroll_x = 0, g_scroll_y = 0;
int16_t g_show_all_types = 1, g_show_one_type = 0, g_type_list_sel = 0, g_show_order = 1;
int16_t g_type_list_map[16] = {0, 1, 2};

// Scales by 8 / divisor and then adds the centring offset; scrolling is not included. With divisor
// 16 and offset 0, image x 100 becomes 50.
int32_t pv_image_to_view_x(int32_t x) { return x * 8 / g_zoom_div_x + g_view_off_x; }
int32_t pv_image_to_view_y(int32_t y) { return y * 8 / g_zoom_div_y + g_view_off_y; }
// Undoes pv_image_to_view_x except for what truncation lost: with divisor 16, image 101 goes to
// view 50 and comes back as 100.
int32_t pv_view_to_image_x(int32_t x) { return (x - g_view_off_x) * g_zoom_div_x / 8; }
int32_t pv_view_to_image_y(int32_t y) { return (y - g_view_off_y) * g_zoom_div_y / 8; }

// Sets divisors, zoomed size and centring offsets together from the page and canvas sizes, so it
// has to run again after any of these change. It leaves g_zoom_mode alone; the caller sets that.
void pv_set_zoom(char mode) {
  const int32_t W = g_view_page_w, H = g_view_page_h, CW = std::max<int32_t>(g_canvas_w, 1);
  const int32_t A = std::max<int32_t>(g_pixel_aspect, 1);
  int32_t dx = g_zoom_div_x, dy = g_zoom_div_y, zw = g_view_zoomed_w, zh = g_view_zoomed_h;
  switch (mode) {
    case '1': dx = dy = 8, zw = W, zh = H; break;
    case '2': dx = dy = 4, zw = 2 * W, zh = 2 * H; break;
    case '5':
      dx = 16, dy = std::max<int32_t>(128 / A, 1), zw = W / 2, zh = 8 * H / dy;
      break;
    case 'l':
      // Rounds 8 * W / CW up so that the zoomed width does not exceed the canvas; the lower bound
      // of 8 prevents enlargement. W 2500 on a canvas of 100 gives 200, and 20000 / 200 is 100
      // wide.
      dx = std::max<int32_t>((CW + 8 * W - 1) / CW, 8);
      dy = std::max<int32_t>(8 * dx / A, 1);
      zw = 8 * W / dx, zh = 8 * H / dy;
      break;
    case 'w': {
      dx = std::max<int32_t>((CW + 8 * W - 1) / CW, 8);
      const int32_t ch = std::max<int32_t>(g_canvas_h - 10, 1);
      dy = std::max<int32_t>((ch + 8 * H - 1) / ch, 8);
      // Keeps the stronger reduction of the two, so the page fits both ways, and derives the other
      // divisor from the pixel aspect. With page 2500 x 3500, canvas 100 x 100 and aspect 8, dx is
      // 200 and dy 312; both become 312 and the page shows as 64 x 89.
      if (dy * A > 8 * dx)
        dx = dy * A / 8;
      else
        dy = 8 * dx / A;
      zw = 8 * W / dx, zh = 8 * H / dy;
      break;
    }
    // An unknown mode keeps divisors and zoomed size, but the offsets below are still recomputed
    // for the current canvas.
    default: break;
  }
  g_zoom_div_x = int16_t(dx);
  g_zoom_div_y = int16_t(dy);
  g_view_zoomed_w = int16_t(zw);
  g_view_zoomed_h = int16_t(zh);
  // Centres a page smaller than the canvas, and pins a larger one to 0: width 64 on a canvas of
  // 100 gives offset 18.
  g_view_off_x = int16_t(std::max<int32_t>((g_canvas_w - zw) / 2, 0));
  g_view_off_y = int16_t(std::max<int32_t>((g_canvas_h - zh) / 2, 0));
}

// Takes the point in the units of the outlines. A shown zone that contains it or has it on its
// border wins over a merely near one, and the lowest index wins among overlapping zones. On return
// *tolerance holds the distance found, or the given value + 1 when no zone is near enough; without
// a table it is untouched.
int32_t pv_find_zone_at(int32_t x, int32_t y, int32_t* tolerance) {
  if (!g_zone_table) return -1;
  const int32_t t = *tolerance, n = zt_count(g_zone_table);
  int16_t c[kZoneVertexPool];
  for (int32_t i = 0; i < n; ++i) {
    if (!(ze_flags(g_zone_table, i) & kZfOutlineShown)) continue;
    const int32_t m = ze_outline(g_zone_table, i, c);
    if (poly_point_position(x, y, c, m) != kPolyOutside) {
      *tolerance = 0;
      return i;
    }
  }
  // Starting one above the tolerance lets only distances up to t count, and the strict comparison
  // below keeps the lower index on a tie.
  int32_t best = -1, best_d = t + 1;
  for (int32_t i = 0; i < n; ++i) {
    if (!(ze_flags(g_zone_table, i) & kZfOutlineShown)) continue;
    const int32_t m = ze_outline(g_zone_table, i, c);
    int32_t d = t + 1;
    for (int32_t k = 0; k < m; ++k) {
      // Edge k runs from c[k] to c[k + 2] along one axis while c[k + 1] is fixed on the other;
      // even k are horizontal edges. For {0, 0, 100, 50}, edge 1 runs from y 0 to 50 at x 100.
      const int32_t a = c[k], b = c[(k + 2) % m], fixed = c[(k + 1) % m];
      const int32_t along = (k & 1) ? y : x, across = (k & 1) ? x : y;
      // The edge is lengthened by t at both ends, so a point diagonally off a corner still counts.
      if (along >= std::min(a, b) - t && along <= std::max(a, b) + t) d = std::min(d, std::abs(fixed - across));
    }
    if (d < best_d) {
      best_d = d;
      best = i;
    }
  }
  *tolerance = best_d;
  return best;
}

// Looks at selected zones only. With a null `part`, a point inside a zone is enough; otherwise
// only the handles count, and *part tells which one was hit.
int32_t pv_hit_handle(int32_t x, int32_t y, int32_t* part) {
  if (!g_zone_table) return -1;
  const int32_t n = zt_count(g_zone_table);
  int16_t c[kZoneVertexPool];
  if (!part) {
    for (int32_t i = 0; i < n; ++i) {
      if (!(ze_flags(g_zone_table, i) & kZfSelected)) continue;
      const int32_t m = ze_outline(g_zone_table, i, c);
      if (poly_point_position(x, y, c, m) != kPolyOutside) return i;
    }
  }
  // Converts 8 view pixels to image units; taking a difference cancels the centring offset. With
  // divisor 16 the reach is 16 units.
  const int32_t tx = pv_view_to_image_x(8) - pv_view_to_image_x(0);
  const int32_t ty = pv_view_to_image_y(8) - pv_view_to_image_y(0);
  if (part) *part = -1;
  for (int32_t i = 0; i < n; ++i) {
    if (!(ze_flags(g_zone_table, i) & kZfSelected)) continue;
    const int32_t m = ze_outline(g_zone_table, i, c);
    if (m < 4) continue;
    // Step o tests the corner (c[o], c[o + 1]) and then the middle of edge o. Corners are numbered
    // from 0 and edge middles from m: for the rectangle {0, 0, 100, 50}, part 1 is the corner
    // (100, 0) and part 4 the point (50, 0).
    for (int32_t o = 0; o < m; ++o) {
      const int32_t p = (o & 1) ? y : x, q = (o & 1) ? x : y;
      const int32_t co = c[o], c1 = c[(o + 1) % m], c2 = c[(o + 2) % m];
      if (std::abs(co - p) <= tx && std::abs(c1 - q) <= ty) {
        if (part) *part = o;
        return i;
      }
      if (std::abs((co + c2) / 2 - p) <= tx && std::abs(c1 - q) <= ty) {
        if (part) *part = o + m;
        return i;
      }
    }
  }
  return -1;
}

int32_t pv_count_selected() {
  if (!g_zone_table) return 0;
  int32_t count = 0;
  for (int32_t i = 0; i < zt_count(g_zone_table); ++i) count += (ze_flags(g_zone_table, i) & kZfSelected) != 0;
  return count;
}

namespace {

// Applies `step` to zone `zone`, or to every zone when it is not a valid index.
template <typename Step>
void for_zones(int32_t zone, Step step) {
  if (!g_zone_table) return;
  // The count is read once, so a step may change flags but must not add or remove zones.
  const int32_t n = zt_count(g_zone_table);
  if (zone >= 0 && zone < n) {
    step(zone);
    return;
  }
  for (int32_t i = 0; i < n; ++i) step(i);
}

void draw_zone(void* window, ZoneDrawPiece piece, int32_t i) {
  // Without a window only the drawing is skipped; the callers still update the flags.
  if (!window) return;
  int16_t c[kZoneVertexPool];
  const int32_t m = ze_outline(g_zone_table, i, c);
  zone_host().draw(window, piece, i, c, m);
}

}  // namespace

namespace {

// Showing all types overrides the single-type choice, which goes through g_type_list_map from list
// row to type index. A row outside the map shows nothing.
bool type_visible(int32_t type) {
  if (g_show_all_types == 1) return true;
  if (g_show_one_type != 1 || g_type_list_sel < 0 || g_type_list_sel >= 16) return false;
  return type == g_type_list_map[g_type_list_sel];
}

void draw_arrow(void* window, int32_t i, const int32_t* ends) {
  if (!window) return;
  // Four coordinates that stand for two points, from and to, not for an outline.
  const int16_t c[4] = {int16_t(ends[0]), int16_t(ends[1]), int16_t(ends[2]), int16_t(ends[3])};
  zone_host().draw(window, kDrawArrow, i, c, 4);
}

}  // namespace

// The arrow runs from the label point of the zone one order number lower to that of `zone`. Order
// 3 looks for order 2; orders 0 and 1, or a gap in the numbering, give -1. On failure `ends` may
// already be partly written, so use it only after a 0.
int32_t pv_order_arrow_ends(int32_t zone, int32_t* ends) {
  if (!g_zone_table || zone < 0 || zone >= zt_count(g_zone_table)) return -1;
  const int32_t before = ze_read(g_zone_table, zone).order - 1;
  if (before <= 0) return -1;
  int16_t c[kZoneVertexPool];
  for (int32_t k = 0; k < zt_count(g_zone_table); ++k) {
    if (ze_read(g_zone_table, k).order != before) continue;
    int32_t m = ze_outline(g_zone_table, k, c);
    if (poly_label_point(c, m, &ends[0], &ends[1]) < 0) return -1;
    m = ze_outline(g_zone_table, zone, c);
    return poly_label_point(c, m, &ends[2], &ends[3]) < 0 ? -1 : 0;
  }
  return -1;
}

// Mode 1 shows and mode 0 hides. The flag decides whether the host is called, so repeating a mode
// does not draw a piece twice.
void pv_draw_zone_outlines(void* window, int32_t mode, int32_t zone) {
  for_zones(zone, [&](int32_t i) {
    const uint16_t f = ze_flags(g_zone_table, i);
    if (mode == 1 && !type_visible(ze_read(g_zone_table, i).type)) {
      // A type that is filtered out loses its flag without a draw call, which also takes the zone
      // out of pv_find_zone_at.
      ze_set_flags(g_zone_table, i, uint16_t(f & ~kZfOutlineShown));
    } else if (mode == 1 && !(f & kZfOutlineShown)) {
      draw_zone(window, kDrawOutline, i);
      draw_zone(window, kDrawBand, i);
      ze_set_flags(g_zone_table, i, f | kZfOutlineShown);
    } else if (mode == 0 && (f & kZfOutlineShown)) {
      draw_zone(window, kDrawOutline, i);
      ze_set_flags(g_zone_table, i, uint16_t(f & ~kZfOutlineShown));
    }
  });
}

// Mode 0 deselects, mode 1 selects the shown zones, and mode 2 redraws existing handles. Modes 1
// and 2 depend on kZfOutlineShown, so the outline flags must be up to date first.
void pv_draw_selection(void* window, int32_t zone, int32_t mode) {
  for_zones(zone, [&](int32_t i) {
    const uint16_t f = ze_flags(g_zone_table, i);
    if (mode == 0 && (f & kZfSelected)) {
      draw_zone(window, kDrawHandles, i);
      ze_set_flags(g_zone_table, i, uint16_t(f & ~kZfSelected));
    } else if (mode == 1) {
      // Select every shown zone; handles already on screen stay.
      if (!(f & kZfOutlineShown)) {
        ze_set_flags(g_zone_table, i, uint16_t(f & ~kZfSelected));
      } else if (!(f & kZfSelected)) {
        draw_zone(window, kDrawHandles, i);
        ze_set_flags(g_zone_table, i, f | kZfSelected);
      }
    } else if (mode == 2) {
      if ((f & kZfSelected) && (f & kZfOutlineShown))
        draw_zone(window, kDrawHandles, i);
      else
        ze_set_flags(g_zone_table, i, uint16_t(f & ~kZfSelected));
    }
  });
}

// Mode 0 removes arrows, mode 1 adds those not yet shown, and mode 2 redraws the shown ones.
void pv_draw_order_arrows(void* window, int32_t mode, int32_t zone) {
  for_zones(zone, [&](int32_t i) {
    const uint16_t f = ze_flags(g_zone_table, i);
    int32_t ends[4];
    if (mode == 0 && (f & kZfArrowShown)) {
      // The ends are worked out afresh from the current orders and outlines, so remove arrows
      // before changing either. The flag is cleared even when no ends are found.
      if (pv_order_arrow_ends(i, ends) == 0) draw_arrow(window, i, ends);
      ze_set_flags(g_zone_table, i, uint16_t(f & ~kZfArrowShown));
    } else if (mode == 1 && g_show_order != 1) {
      // With order display off, mode 1 only drops the flag and draws nothing.
      ze_set_flags(g_zone_table, i, uint16_t(f & ~kZfArrowShown));
    } else if (mode == 1 && !(f & kZfArrowShown) && pv_order_arrow_ends(i, ends) == 0) {
      draw_arrow(window, i, ends);
      ze_set_flags(g_zone_table, i, f | kZfArrowShown);
    } else if (mode == 2 && (f & kZfArrowShown) && pv_order_arrow_ends(i, ends) == 0) {
      draw_arrow(window, i, ends);
    }
  });
}
