// The print job: the page view painted into the printer's context at the printer's size and
// resolution. The view state is borrowed: the canvas becomes the printable area, the pixel
// aspect the printer's, and the scroll offsets the image point that was at the canvas's
// top-left corner (at fit-page the page starts at the paper's printable corner). A banding
// driver is fed band by band through NEXTBAND; a driver that takes bitmaps whole gets the page
// as one band. Stop in the progress dialog ends the job with AbortDoc; everything borrowed is
// put back on every road.
#include <windows.h>

#include <string>

#include "app/shell/view/page_view.h"
#include "app/shell/scan/printing.h"
#include "app/shell/services/progress.h"
#include "app/shell/frame/image_services.h"
#include "app/zones/zone_view.h"

namespace {

BOOL CALLBACK abort_proc(HDC, int) { return pbm_filter_continue() ? TRUE : FALSE; }

struct BorrowedView {
  int16_t canvas_w = g_canvas_w, canvas_h = g_canvas_h, aspect = g_pixel_aspect;
  int32_t scroll_x = g_scroll_x, scroll_y = g_scroll_y;
  void restore() const {
    g_canvas_w = canvas_w, g_canvas_h = canvas_h, g_pixel_aspect = aspect;
    g_scroll_x = scroll_x, g_scroll_y = scroll_y;
    pv_set_zoom(g_zoom_mode);
  }
};

// The bands NEXTBAND hands out, each painted unless BANDINFO says the band wants no graphics.
// False when NEXTBAND failed (the job then ends with the context).
bool print_bands(HDC dc) {
  int32_t escape = BANDINFO;
  const bool band_info =
      Escape(dc, QUERYESCSUPPORT, sizeof escape, reinterpret_cast<const char*>(&escape), nullptr) > 0;
  RECT band{};
  if (Escape(dc, NEXTBAND, 0, nullptr, &band) <= 0) return false;
  while (!IsRectEmpty(&band)) {
    bool paint = true;
    if (band_info) {
      struct {
        BOOL graphics, text;
        RECT rect;
      } in = {TRUE, FALSE, {0, 0, pv_image_to_view_x(g_view_page_w), pv_image_to_view_y(g_view_page_h)}}, out{};
      if (Escape(dc, BANDINFO, sizeof in, reinterpret_cast<const char*>(&in), &out) > 0) paint = out.graphics != 0;
    }
    if (paint)
      pv_paint_page(dc, band.left + g_scroll_x, band.top + g_scroll_y, band.right - band.left + 8,
                    band.bottom - band.top + 8);
    const LONG bottom = band.bottom;
    if (Escape(dc, NEXTBAND, 0, nullptr, &band) <= 0) return false;
    ui_progress(9, bottom);
  }
  return true;
}

}  // namespace

int32_t prn_print_view(HWND window, const char* document) {
  PrnRoad road = PrnRoad::kRefused;
  HDC dc = prn_get_printer_dc('g', &road);
  if (!dc) return -1;
  ui_progress(1, 0);
  const int32_t image_x = pv_view_to_image_x(g_scroll_x), image_y = pv_view_to_image_y(g_scroll_y);
  const BorrowedView saved;
  g_scroll_x = g_scroll_y = 0;
  const int32_t horz = GetDeviceCaps(dc, HORZRES), vert = GetDeviceCaps(dc, VERTRES);
  const int32_t aspect = pv_aspect_from(horz, vert, GetDeviceCaps(dc, HORZSIZE), GetDeviceCaps(dc, VERTSIZE));

  if (window) EnableWindow(window, FALSE);
  const std::string name = document ? document : "";
  DOCINFOA doc{sizeof(DOCINFOA), name.c_str(), nullptr, nullptr, 0};
  int32_t result = -1;
  if (SetAbortProc(dc, abort_proc) <= 0 || StartDocA(dc, &doc) <= 0) {
    prn_message(5);
  } else {
    const int32_t paper_h = GetDeviceCaps(dc, PHYSICALHEIGHT), offset_y = GetDeviceCaps(dc, PHYSICALOFFSETY);
    ui_progress(8, paper_h - offset_y);
    g_canvas_w = int16_t(horz), g_canvas_h = int16_t(vert), g_pixel_aspect = int16_t(aspect);
    pv_set_zoom(g_zoom_mode);
    if (g_zoom_mode == 'w') {
      // The page from the printable corner: the painter centres the page on the canvas, so the
      // scroll offsets take the centring back out.
      g_scroll_x = g_view_off_x, g_scroll_y = g_view_off_y;
    } else {
      g_scroll_x = pv_image_to_view_x(image_x), g_scroll_y = pv_image_to_view_y(image_y);
    }
    bool ended_normally = true;
    if (road == PrnRoad::kBands) {
      ended_normally = print_bands(dc);
    } else if (StartPage(dc) > 0) {
      pv_paint_page(dc, g_scroll_x, g_scroll_y, horz + 8, vert + 8);
      ui_progress(9, vert);
    } else {
      ended_normally = false;
    }
    if (ended_normally) {
      if (ui_progress(2, 0)) {
        AbortDoc(dc);
      } else {
        if (road == PrnRoad::kOnePage) EndPage(dc);
        result = EndDoc(dc) > 0 ? 0 : -1;
      }
    }
  }
  if (window) EnableWindow(window, TRUE);
  ui_progress(3, 0);
  DeleteDC(dc);
  saved.restore();
  return result;
}
