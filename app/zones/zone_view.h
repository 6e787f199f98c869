// The page view's state as the zone operations see it: zoom divisors in eighths, page and
// canvas size, centring and scroll offsets, with the conversions between page pixels and view
// pixels; and the view's queries on the zone table (zone under a point, handle under a point,
// selected zones) with the overlay state bits they rely on. The painting itself is the page
// view's; here the canvas is reached through the host's draw hook.
#pragma once
#include <cstdint>

extern char g_zoom_mode;            // '1' 100 %, '2' 200 %, '5' 50 %, 'l' fit width, 'w' fit page
extern int16_t g_zoom_div_x, g_zoom_div_y;
extern int16_t g_view_page_w, g_view_page_h, g_view_page_dpi;
extern int16_t g_view_zoomed_w, g_view_zoomed_h;
extern int16_t g_view_off_x, g_view_off_y;
extern int16_t g_canvas_w, g_canvas_h;
extern int16_t g_pixel_aspect;
extern int32_t g_scroll_x, g_scroll_y;
// Overlay switches: all types shown; else only the type of the chosen zone-type row
// (g_type_list_map[g_type_list_sel]) when g_show_one_type is 1; reading-order arrows shown.
extern int16_t g_show_all_types, g_show_one_type, g_type_list_sel, g_show_order;
extern int16_t g_type_list_map[16];

int32_t pv_image_to_view_x(int32_t x);
int32_t pv_image_to_view_y(int32_t y);
int32_t pv_view_to_image_x(int32_t x);
int32_t pv_view_to_image_y(int32_t y);
// Divisors, zoomed size and offsets for a mode from the page, canvas and aspect.
void pv_set_zoom(char mode);

// Zone under the image point within `tolerance` image pixels (set to the distance found);
// only zones whose outline is shown count. -1 when none.
int32_t pv_find_zone_at(int32_t x, int32_t y, int32_t* tolerance);
// Selected zone whose vertex or edge middle lies within 8 view pixels of the image point; the
// part is the vertex's coordinate index o, or o + n for the middle of the edge from it. With
// part null: the first selected zone containing the point. -1 when none.
int32_t pv_hit_handle(int32_t x, int32_t y, int32_t* part);
int32_t pv_count_selected();

// The label points (image coordinates) of the zone one before `zone` in reading order and of
// `zone` itself in ends[0..3]; -1 when the zone's order minus 1 is 0 or less or no zone has it.
int32_t pv_order_arrow_ends(int32_t zone, int32_t* ends);

// Overlay toggles keeping the display bits of the flag words. Outlines: mode 1 draws every
// zone (or one) that the visible-type filter passes, with its band, and sets its bit (the
// others lose it), mode 0 removes the drawn ones. Selection: mode 0 removes the handles of the
// selected zones and unselects them, mode 1 selects every zone with a drawn outline, mode 2
// toggles the handles of the selected zones with a drawn outline. Arrows: mode 0 removes,
// mode 1 draws those that have a predecessor (all lose the bit while g_show_order is 0),
// mode 2 toggles the drawn ones.
void pv_draw_zone_outlines(void* window, int32_t mode, int32_t zone);
void pv_draw_selection(void* window, int32_t zone, int32_t mode);
void pv_draw_order_arrows(void* window, int32_t mode, int32_t zone);
