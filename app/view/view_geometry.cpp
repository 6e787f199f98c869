// Overlay geometry on the zone table's outlines, in plain integer arithmetic; the only
// floating-point value is the 5 mm side, kept single precision as the editor has always used it.
#include "app/view/view_geometry.h"

#include <algorithm>
#include <cstdlib>

#include "app/view/page_paint.h"
#include "app/zones/poly.h"
#include "app/zones/zone_table.h"
#include "app/zones/zone_view.h"

std::vector<PvSegment> pv_polygon_segments(const int16_t* c, int32_t n, int32_t closed) {
  std::vector<PvSegment> s;
  if (n < 2) return s;
  // The open form runs two past the whole pairs, so the buffer must also hold c[n] and c[n + 1]:
  // with n = 4 the last pass has i = 2 and reads c[5].
  const int32_t m = closed ? n : 2 * (n / 2) + 2;
  int32_t i = 0;
  for (; i < m - 2; i += 2) {
    s.push_back({c[i], c[i + 1], c[i + 2], c[i + 1]});
    s.push_back({c[i + 2], c[i + 1], c[i + 2], c[i + 3]});
  }
  // For even n, i now stands on the last vertex, so the closing corner takes its x from c[0] and
  // its y from that vertex.
  if (closed) {
    s.push_back({c[i], c[i + 1], c[0], c[i + 1]});
    s.push_back({c[0], c[i + 1], c[0], c[1]});
  }
  return s;
}

std::vector<PvSegment> pv_handle_points(const int16_t* c, int32_t n) {
  std::vector<PvSegment> h;
  if (n < 4) return h;
  // The modulo wraps the last pair onto the first vertex, so a rectangle (n = 4) yields eight
  // handles without reading past c.
  auto at = [&](int32_t k) { return int32_t(c[k % n]); };
  for (int32_t i = 0; i < n; i += 2) {
    h.push_back({at(i), at(i + 1), 0, 0});
    h.push_back({at(i + 2), at(i + 1), 0, 0});
    h.push_back({(at(i) + at(i + 2)) / 2, at(i + 1), 0, 0});
    h.push_back({at(i + 2), (at(i + 1) + at(i + 3)) / 2, 0, 0});
  }
  return h;
}

// Rounds down to even before clamping: 3 gives 2, 5 gives 4, 0 gives 2 and 9 gives 4.
int32_t pv_handle_side(int32_t mark_size) { return std::clamp(mark_size / 2 * 2, 2, 4); }

std::vector<PvSegment> pv_arrow_strokes(int32_t ax, int32_t ay, int32_t bx, int32_t by) {
  std::vector<PvSegment> s{{ax, ay, bx, by}};
  const int32_t dx = bx - ax, dy = by - ay, mx = (ax + bx) / 2, my = (ay + by) / 2;
  // (u, v) is the reversed direction plus its perpendicular, which gives the 135 degree turn; it
  // is zero only when A and B coincide.
  int32_t u = -dx - dy, v = dx - dy;
  const int32_t m = std::max(std::abs(u), std::abs(v));
  if (m == 0) return s;
  // With the larger component scaled to 64, sq stays within 4096..8192 and r starts at 64 or more,
  // so the divisions below never meet zero. For A (0, 0), B (100, 0), r goes 128, 96, 90, 90 and
  // the strokes end at (45, 5) and (45, -5).
  u = 64 * u / m, v = 64 * v / m;
  const int32_t sq = u * u + v * v;
  int32_t r = sq / 64;
  for (int32_t k = 0; k < 3; ++k) r = (r * r + sq) / (2 * r);
  s.push_back({mx, my, mx + 8 * u / r, my + 8 * v / r});
  s.push_back({mx, my, mx - 8 * v / r, my + 8 * u / r});
  return s;
}

uint32_t pv_style_colour(int32_t style, int32_t colour_display) {
  if (!colour_display) return 0;
  switch (style) {
    case 3: return 0xFF0000;
    case 9: return 0x0080FF;
    case 10: return 0x800080;
    default: return 0;
  }
}

uint32_t pv_style_tint(int32_t style, int32_t ordered) {
  switch (style) {
    case 3: return ordered ? 0xFFFF80 : 0xFFFFC0;
    case 9: return ordered ? 0x80FFFF : 0xC0FFFF;
    default: return ordered ? 0xFF80FF : 0xFFC0FF;
  }
}

int32_t pv_zone_style(int32_t zone) {
  return ztype_read(ze_read(g_zone_table, zone).type).style >> 4;
}

int32_t pv_min_zone_side() {
  const int32_t dpi = pv_page().bitmap ? pv_page().resolution : 300;
  // 0.5 cm over 2.54 cm per inch, truncated: 59 pixels at 300 dpi.
  return int32_t(0.5f / 2.54f * float(dpi));
}

int32_t pv_select_small_zones(void*) {
  const int32_t side = pv_min_zone_side();
  if (side <= 0 || !g_zone_table) return 0;
  const int32_t n = zt_count(g_zone_table);
  std::vector<bool> small(size_t(n), false);
  bool any = false;
  int16_t c[kZoneVertexPool];
  for (int32_t i = 0; i < n; ++i) {
    const int32_t m = ze_outline(g_zone_table, i, c);
    // A zone without an outline never counts as small, yet it loses its selection when another
    // zone does.
    if (m < 2) continue;
    int32_t x0 = c[0], x1 = c[0], y0 = c[1], y1 = c[1];
    for (int32_t k = 0; k < m; k += 2) x0 = std::min<int32_t>(x0, c[k]), x1 = std::max<int32_t>(x1, c[k]);
    for (int32_t k = 1; k < m; k += 2) y0 = std::min<int32_t>(y0, c[k]), y1 = std::max<int32_t>(y1, c[k]);
    small[size_t(i)] = x1 - x0 < side || y1 - y0 < side;
    any = any || small[size_t(i)];
  }
  // Flags are written only after the whole table is measured, so finding nothing leaves the
  // selection alone.
  if (!any) return 0;
  for (int32_t i = 0; i < n; ++i) {
    const uint16_t f = ze_flags(g_zone_table, i);
    ze_set_flags(g_zone_table, i, small[size_t(i)] ? uint16_t(f | kZfSelected) : uint16_t(f & ~kZfSelected));
  }
  return 1;
}

int32_t pv_clip_zones_to_page(void* target) {
  if (!g_zone_table) return 0;
  const uint16_t W = uint16_t(g_view_page_w), H = uint16_t(g_view_page_h);
  int16_t c[kZoneVertexPool];
  for (int32_t i = 0; i < zt_count(g_zone_table); ++i) {
    const int32_t m = ze_outline(g_zone_table, i, c);
    bool changed = false;
    for (int32_t k = 0; k < m; ++k) {
      const uint16_t limit = (k & 1) ? H : W;
      // Clamps to the largest even coordinate inside the page: a limit of 2480 or 2479 gives 2478.
      if (uint16_t(c[k]) >= limit) c[k] = int16_t((limit - 1) / 2 * 2), changed = true;
    }
    if (changed) ze_set_outline(g_zone_table, i, c);
  }
  int32_t changes = 0;
  // Clamping can make neighbouring coordinates equal, which poly_simplify then removes. Deleting
  // and adding may shift indices, so each change restarts the scan; zones that need no simplifying
  // are left as they are, even if they cross themselves.
  for (bool again = true; again;) {
    again = false;
    for (int32_t i = 0; i < zt_count(g_zone_table); ++i) {
      int32_t m = ze_outline(g_zone_table, i, c);
      const int32_t removed = poly_simplify(c, m);
      if (removed == 0) continue;
      m -= removed;
      // Read before the deletion, because type and order are still needed afterwards.
      const ZoneEntry e = ze_read(g_zone_table, i);
      zt_delete_zone(target, i);
      ++changes;
      // A rectangle whose two x values were clamped together loses all four coordinates, so m is 0
      // and it is not added again.
      if (m > 0 && poly_self_intersects(c, m) == 0)
        zt_add_zone(target, c, m, e.type, e.order, -1, 1);
      else if (e.order > 0)
        zt_clear_orders(target);
      again = true;
      break;
    }
  }
  return changes;
}
