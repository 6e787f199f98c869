// The page view on the screen: the current page painted into the zone canvas at the zoom of
// g_zoom_mode, row by row through a one-row monochrome bitmap in the user's ink and paper
// colours, or the colour or grey source image, or a background picture when there is no page;
// and the zone overlay over it (outlines with a tinted band, handles, reading-order arrows),
// drawn with inverting pens so that drawing it again removes it. A target is the canvas
// window (g_zone_canvas), painted through its own device context, or any other device context
// (printing), which gets outlines without bands.
#pragma once
#include <windows.h>

#include <cstdint>

#include "app/view/page_paint.h"
#include "app/zones/zone_host.h"

// Canvas client size and pixel aspect from the canvas's device (100 x 100 and 1 without one).
int32_t pv_measure_canvas();
// Paints the view rectangle (x, y, w, h) (w or h 0 or less: the whole page); a null target
// only refreshes the view state. A paint asked for while one runs returns at once. Returns 0.
int32_t pv_paint_page(void* target, int32_t x, int32_t y, int32_t w, int32_t h);
// A picture of the kit fitted into the window's page area at fit-page.
void pv_paint_picture(const KitBitmap* picture, void* target);
// The row blitter: phase 0 opens (width pixels; partial 0 erases the canvas first), phase 1
// draws one row at view (x, y) (-1 when it lies below the canvas), phase 2 closes.
int32_t pv_row_blit(void* target, int32_t phase, const uint8_t* row, int32_t x, int32_t y, int32_t width,
                    int32_t partial, int32_t copy);
// Catalog message 0x1600 + index's text in a box captioned "Preview" while the tool palette
// is disabled: kind 2 asks OK/Cancel. 1 for OK.
int32_t pv_message_box(HWND window, int32_t kind, const char* text, const char* caption);
void pv_wait_cursor(void* target);
void pv_restore_cursor(void* target);

// Overlay drawing in view coordinates. pv_line phase 0 opens the canvas for inverting pens,
// 1 draws a line in the style's colour, 2 closes; nothing without a canvas.
void pv_line(void* target, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t phase, int32_t style);
void pv_draw_polygon(void* target, const int16_t* coords, int32_t n, int32_t closed, int32_t style);
void pv_fill_zone_band(void* target, const int16_t* coords, int32_t n, int32_t draw, int32_t style, int32_t order);
void pv_draw_handles(void* target, const int16_t* coords, int32_t n, int32_t style);
// The arrow into the zone from the zone before it in reading order; -1 when there is none.
int32_t pv_draw_order_arrow(void* target, int32_t zone);

// The zone model's hooks wired to this painter: catalog texts of group 0x1600, boxes through
// pv_message_box and the overlay drawn here.
ZoneHost pv_zone_host();
