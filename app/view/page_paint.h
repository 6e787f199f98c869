// The page view's portable half: the painter's inputs (the current page as the page table
// hands it over), its state beyond the zoom, the zoom helpers (pixel aspect, the zoom change
// that keeps the centre, which zooms are offered), the once-per-page warnings, and the paint
// plan with its row loop. The loop reads the rows of the repainted part, keeps one row per
// divisor / 8 image rows through an accumulator in eighths, scales each for the zoom and
// hands it to a blitter, which the window side supplies.
#pragma once
#include <cstdint>
#include <functional>

#include "app/images/page_bitmap.h"
#include "platform/imaging/imaging.h"

// The painter's row buffer: the widest row it shows, in bytes (16,384 pixels); half of it at
// 200 %, where each row is doubled in place.
constexpr int32_t kPvRowBufferBytes = 2048;

// The current page as the painter sees it. The page table fills it when a page is entered;
// tests fill it themselves.
struct PvPage {
  PageBitmap* bitmap = nullptr;  // the bilevel page, null without a page
  int32_t resolution = 300;      // dots per inch of the page
  KitBitmap* source = nullptr;   // the source image, shown when its allocated flag is set
  void** palette = nullptr;      // where the page keeps its display palette (made on the first colour paint)
};
// A new bilevel page (1 black) from a 1-bit kit picture, at its resolution (300 when unknown);
// null when it is not 1 bit or memory fails.
PageBitmap* pv_page_from_kit(const KitBitmap* picture);
// Makes `page` the current page; its warnings may be shown again.
void pv_set_page(const PvPage& page);
const PvPage& pv_page();

extern int32_t g_view_row_bytes;   // bytes per row of the shown page
extern int32_t g_view_painted;     // 1 after the first complete paint
extern int16_t g_view_mark_size;   // size of the vertex marks
extern uint8_t g_paint_busy;       // set while a paint runs

// The screen's pixel aspect in eighths from its resolution and size; 1 when it comes out 0.
int32_t pv_aspect_from(int32_t horz_res, int32_t vert_res, int32_t horz_size_mm, int32_t vert_size_mm);
// Scroll offsets for a zoom change that keep the image point at the canvas centre in place.
void pv_zoom_keep_centre(int32_t* scroll_x, int32_t* scroll_y, char old_mode, char new_mode);
// 50 % is offered while fit-page shrinks by more than 2; 200 % for pages under 1,250,000
// bytes and 8,192 pixels wide.
bool pv_zoom_50_offered();
bool pv_zoom_200_offered();

// Reads the page size of pv_page() into the view state (2500 x 3500 at 300 dpi without a
// page) and answers the warning owed for it: catalog index 21 (rows wider than the row buffer
// at this zoom), 22 (a page of no width or height) or 0. Each is owed once per page entered.
int32_t pv_take_page_size();

// What a paint covers, in image and view pixels.
struct PvPaintPlan {
  int32_t visible = 1;   // 0: the rectangle shows nothing of the page
  int32_t partial = 0;
  int32_t first_col = 0, cols = 0, first_row = 0, end_row = 0;
  int32_t dest_x = 0, dest_y = 0, dest_w = 0, dest_h = 0;
  int32_t accumulator = -1;  // in eighths of a row
};
// The plan of a repaint of the view rectangle (w or h 0 or less: the whole page) after
// pv_set_zoom(g_zoom_mode); w and h are cut to the canvas.
PvPaintPlan pv_plan_paint(int32_t x, int32_t y, int32_t w, int32_t h);

// Draws one row of `bytes` bytes at view (x, y), `width` pixels; -1 when the row lies below
// the canvas (the loop stops), else 0.
using PvRowBlit = std::function<int32_t(const uint8_t* row, int32_t bytes, int32_t x, int32_t y, int32_t width)>;
// The bilevel rows of the plan at g_zoom_mode, scaled, through `blit`. Columns beyond the row
// buffer are not shown. Returns the number of image rows drawn.
int32_t pv_paint_rows(const PvPaintPlan& plan, PageBitmap* bitmap, const PvRowBlit& blit);
// The plan's destination as blank rows (the paper colour), one blit per view row.
void pv_paint_blank(const PvPaintPlan& plan, const PvRowBlit& blit);
