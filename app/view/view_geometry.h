// The overlay's geometry, independent of the device: the segments of an orthogonal outline,
// the points of its handles, the reading-order arrow with its head, the colours of a zone
// style, and the checks the editor runs on the zone table: zones smaller than 5 mm and zones
// reaching past the page (clamped, simplified, dropped when they collapse or cross themselves).
#pragma once
#include <cstdint>
#include <vector>

struct PvSegment {
  int32_t x1, y1, x2, y2;
};

// The segments of an outline in image coordinates: for each pair the horizontal edge at
// y[i+1] and the vertical edge after it. A closed outline ends back at its first vertex; an
// open one of n coordinates also uses the two pending coordinates after them.
std::vector<PvSegment> pv_polygon_segments(const int16_t* c, int32_t n, int32_t closed);
// Handle centres (image coordinates) of an outline: per pair its two vertices and the middles
// of its horizontal and vertical edges, truncated.
std::vector<PvSegment> pv_handle_points(const int16_t* c, int32_t n);  // x1, y1 used
// Handle square side from the mark size: (size / 2) * 2 within 2..4.
int32_t pv_handle_side(int32_t mark_size);

// The arrow from view point A to view point B: the line, and, unless A and B coincide, the two
// head strokes from its middle, turned 135 degrees off the line and 8 pixels long (integer
// arithmetic with three Newton steps for the root).
std::vector<PvSegment> pv_arrow_strokes(int32_t ax, int32_t ay, int32_t bx, int32_t by);

// Line colour of a zone style (COLORREF 0x00BBGGRR); black on a two-colour screen.
uint32_t pv_style_colour(int32_t style, int32_t colour_display);
// Band tint of a zone style, stronger for a zone with a reading order.
uint32_t pv_style_tint(int32_t style, int32_t ordered);
// Drawing style of zone i: the high nibble of its type's style byte.
int32_t pv_zone_style(int32_t zone);

// Smallest zone side in pixels: 5 mm at the current page's resolution (300 dpi without one).
int32_t pv_min_zone_side();
// Selects exactly the zones narrower or lower than the smallest side: 1 when there are any,
// else 0 with the selection untouched.
int32_t pv_select_small_zones(void* target);
// Clamps every outline to the page (coordinates read unsigned) and removes zones that
// collapse; re-adds the simplified ones that do not cross themselves. Returns the number of
// zones removed or re-added.
int32_t pv_clip_zones_to_page(void* target);
