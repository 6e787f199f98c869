// The zone canvas window. Mouse messages become editor events at view points (client point
// plus scroll offsets) with the Shift, Ctrl and Alt states; scroll messages move by image
// pixels and scroll the client area with ScrollDC, repainting the strip uncovered; a right
// click starts a timer of one double-click time and shows the context menu when it fires,
// while a second right click before then is a double-click for the editor; after a menu a
// second timer blocks clicks for one double-click time. The context menu is built from the
// catalog each time. The layout dialogs are the common file dialogs with the program's
// template 175 and a hook for the all-pages box.
#include "app/shell/view/zone_canvas.h"

#include <commdlg.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/pages/pipeline.h"
#include "app/settings/settings_record.h"
#include "app/shell/services/box_gate.h"
#include "app/shell/services/catalog.h"
#include "app/shell/services/error_reporter.h"
#include "app/shell/services/later_parts.h"
#include "app/shell/frame/main_window.h"
#include "app/shell/view/page_view.h"
#include "app/shell/scan/printing.h"
#include "app/shell/services/settings_win32.h"
#include "app/shell/services/shell_globals.h"
#include "app/shell/start/startup.h"
#include "app/shell/view/zone_editor.h"
#include "app/view/page_paint.h"
#include "app/view/view_geometry.h"
#include "app/zones/zone_edit.h"
#include "app/zones/zone_file.h"
#include "app/zones/zone_table.h"
#include "app/zones/zone_view.h"

// Created by the first pv_show_coordinates call and cleared in the dialog's own WM_DESTROY, so a
// non-null value means the window exists and mouse moves must update it.
HWND g_coords_dialog = nullptr;
int32_t g_mouse_captured = 0;
// Used as flags: non-zero while the timer runs. The timers are stopped by the ids kClickTimer and
// kBlockTimer, not by these values, so each stop has to zero its flag as well.
UINT_PTR g_click_timer = 0, g_menu_block_timer = 0;
// Client coordinates, without the scroll offsets, because the menu may open later than the click
// and the offsets are added at that moment.
int32_t g_last_click_x = 0, g_last_click_y = 0;
// Index in g_zone_table of the zone the context menu was opened on, -1 for none. It has to outlive
// the menu because the chosen command arrives as a separate WM_COMMAND; the handlers that use it
// set it back to -1.
int32_t g_menu_zone = -1;
int32_t g_layout_all_pages = 0;

namespace {

constexpr UINT_PTR kClickTimer = 1, kBlockTimer = 2;
constexpr int32_t kCanvasId = 3, kPaletteId = 2;

// GetKeyState sets the high bit of its 16-bit result while the key is down, which makes it
// negative. It reports the state at the time of the message being handled, not at the time of the
// call.
int32_t key(int vk) { return GetKeyState(vk) < 0 ? 1 : 0; }

void editor_event(HWND w, int32_t id, int32_t cx, int32_t cy) {
  zed_command(w, id, 0, cx + g_scroll_x, cy + g_scroll_y, key(VK_SHIFT), key(VK_CONTROL), key(VK_MENU), nullptr);
}

std::string text_of(uint32_t group, uint32_t index) {
  // The buffer starts as an empty string, so a lookup that writes nothing gives an empty text
  // instead of stack contents. Texts are limited to 255 characters.
  char t[256] = "";
  msg_get(group, index, t, sizeof t);
  return t;
}

// A menu text: the catalog text with the accelerator part after a tab cut off.
std::string menu_text(uint32_t group, uint32_t index) {
  std::string t = text_of(group, index);
  const size_t tab = t.find('\t');
  return tab == std::string::npos ? t : t.substr(0, tab);
}

bool has_page() { return pv_page().bitmap != nullptr; }

HMENU main_menu() { return g_main_window ? GetMenu(g_main_window) : nullptr; }

// State 1 comes from pv_menu_check and 2 from pv_menu_uncheck. Ids other than these three are
// dropped here, so callers can pass any menu id.
void palette_button(int32_t id, int32_t state) {
  if (g_tool_palette && (id == 5649 || id == 5651 || id == 5652))
    SendMessageA(g_tool_palette, kPaletteButtonState, WPARAM(id), state);
}

// One scroll step of a bar in image pixels: the new position, or INT32_MIN for default handling.
constexpr int32_t kNoScroll = INT32_MIN;
// p, page and end are image pixels, page being the visible extent. With p 1000 and page 600, a
// line down gives 1150 and a page down 1480. The result may be negative; scroll() raises it to 0.
// Codes not listed, such as SB_THUMBTRACK, give kNoScroll.
int32_t scroll_target(int32_t code, int32_t thumb, int32_t p, int32_t page, int32_t end) {
  switch (code) {
    case SB_LINEUP: return p - page / 4;
    case SB_LINEDOWN: return p + page / 4;
    case SB_PAGEUP: return p - 8 * page / 10;
    case SB_PAGEDOWN: return p + 8 * page / 10;
    case SB_THUMBPOSITION: return int16_t(thumb);
    case SB_TOP: return 0;
    case SB_BOTTOM: return end;
    default: return kNoScroll;
  }
}

// The bar position is kept in image pixels and the scroll offset in view pixels. The old and new
// positions are both converted to view pixels, and their difference is how far the pixels on the
// screen move.
LRESULT scroll(HWND w, UINT message, WPARAM wp, LPARAM lp) {
  const bool vertical = message == WM_VSCROLL;
  const int bar = vertical ? SB_VERT : SB_HORZ;
  RECT c;
  GetClientRect(w, &c);
  const int32_t p0 = GetScrollPos(w, bar);
  int32_t page, old;
  if (vertical) {
    // The difference of two converted points, not one conversion of the height, so that a constant
    // offset in the conversion (the page's centring) cancels out.
    page = pv_view_to_image_y(c.bottom) - pv_view_to_image_y(0);
    old = pv_image_to_view_y(p0);
  } else {
    page = pv_view_to_image_x(c.right) - pv_view_to_image_x(0);
    old = pv_image_to_view_x(p0);
  }
  int32_t p = scroll_target(LOWORD(wp), HIWORD(wp), p0, page, vertical ? g_view_page_h : g_view_page_w);
  if (p == kNoScroll) return DefWindowProcA(w, message, wp, lp);
  // At fit-page nothing scrolls, and at 'l' only the vertical bar does. The guard is needed even
  // without bars on the window, because WM_MOUSEMOVE sends scroll messages while the mouse is
  // captured, whatever the zoom.
  if (g_zoom_mode == 'w' || (!vertical && g_zoom_mode == 'l')) return 0;
  p = std::max(p, 0);
  SetScrollPos(w, bar, p, TRUE);
  // Called once here with the old offsets and once after the repaint with the new ones. The two
  // calls must stay on either side of the offset change and the pixel move.
  zed_redraw_band(w);
  const int32_t now = vertical ? pv_image_to_view_y(p) : pv_image_to_view_x(p);
  (vertical ? g_scroll_y : g_scroll_x) = now;
  HDC dc = GetDC(w);
  RECT uncovered{};
  // Moving forward makes old - now negative, which shifts the picture up or left: from view
  // position 1000 to 1150 the content moves by -150 and a strip 150 pixels high at the bottom is
  // uncovered.
  ScrollDC(dc, vertical ? 0 : old - now, vertical ? old - now : 0, nullptr, nullptr, nullptr, &uncovered);
  ReleaseDC(w, dc);
  InvalidateRect(w, &uncovered, TRUE);
  // Sends WM_PAINT at once, so the strip is painted with the new offsets before the second
  // zed_redraw_band call draws over it.
  UpdateWindow(w);
  zed_redraw_band(w);
  return 0;
}

// The client point places the menu on the screen, the view point finds the zone under it.
void show_menu_at(HWND w, int32_t cx, int32_t cy) {
  pv_context_menu(w, cx, cy, cx + g_scroll_x, cy + g_scroll_y);
}

void right_double_click(HWND w, int32_t cx, int32_t cy) {
  if (g_zoom_mode == 'w' && g_zed_state == kZedIdle) {
    HDC dc = GetDC(w);
    RECT r;
    GetClientRect(w, &r);
    // The class brush is the ground colour put there in WM_CREATE, so the fill matches the area
    // around the page.
    FillRect(dc, &r, reinterpret_cast<HBRUSH>(GetClassLongPtrA(w, GCLP_HBRBACKGROUND)));
    ReleaseDC(w, dc);
  }
  editor_event(w, 5883, cx, cy);
}

void context_request(HWND w, LPARAM lp) {
  // WM_CONTEXTMENU carries screen coordinates, which are negative on a monitor left of or above
  // the primary one; the signed cast keeps them so. The pair -1, -1 means the keyboard asked for
  // the menu, which then opens without delay at the last right click.
  const int32_t sx = int16_t(LOWORD(lp)), sy = int16_t(HIWORD(lp));
  if (sx == -1 && sy == -1) {
    show_menu_at(w, g_last_click_x, g_last_click_y);
    return;
  }
  POINT p{sx, sy};
  ScreenToClient(w, &p);
  // The timer of the first click is still running, so this is the second click of a pair. Stopping
  // the timer also cancels the menu the first click would have opened.
  if (g_click_timer) {
    KillTimer(w, kClickTimer);
    g_click_timer = 0;
    right_double_click(w, p.x, p.y);
    return;
  }
  // The first click is only remembered here; the menu opens from WM_TIMER once a double-click has
  // become impossible.
  g_last_click_x = p.x, g_last_click_y = p.y;
  g_click_timer = SetTimer(w, kClickTimer, GetDoubleClickTime(), nullptr);
}

// Commands are dropped while g_ui_idle is 0. The rest go one of three ways: to the editor through
// zed_command, to a handler in this switch, or on to app_command_proc.
LRESULT command(HWND w, WPARAM wp, LPARAM lp) {
  if (!g_ui_idle) return 0;
  const int32_t id = LOWORD(wp);
  POINT cursor{};
  GetCursorPos(&cursor);
  ScreenToClient(w, &cursor);
  const int32_t vx = cursor.x + g_scroll_x, vy = cursor.y + g_scroll_y;
  // Sends the command's own id to the editor. The modifier keys are read only when mods is
  // non-zero; otherwise they are passed as up. The editor's result is returned because 5681 and
  // 5682 depend on it.
  auto editor = [&](int32_t line = 0, int32_t x = 0, int32_t y = 0, int32_t mods = 0) {
    return zed_command(w, id, line, x, y, mods ? key(VK_SHIFT) : 0, mods ? key(VK_CONTROL) : 0,
                       mods ? key(VK_MENU) : 0, nullptr);
  };
  // These ids need neither a point nor modifier keys, so they reach the editor with zeros.
  if ((id >= 5633 && id <= 5638) || (id >= 5648 && id <= 5654) || id == 5657 || (id >= 5665 && id <= 5668) ||
      id == 5680 || (id >= 5712 && id <= 5714) || (id >= 5856 && id <= 5859)) {
    editor();
    return 0;
  }
  switch (id) {
    case 5379:
      // The editor gets 5682 at once, while the command itself is posted and so reaches the main
      // window after this handler has returned.
      zed_command(w, 5682, 0, 0, 0, 0, 0, 0, nullptr);
      PostMessageA(g_main_window, WM_COMMAND, wp, lp);
      return 0;
    case 5548:  // the page view as shown here, the job named by the editor's title
      prn_print_view(w, g_zed_title);
      return 0;
    case 5381:
    case 5551:
      return app_command_proc(w, WM_COMMAND, WPARAM(id), lp);
    case 5471:
      pv_show_coordinates(pv_view_to_image_x(int16_t(LOWORD(lp)) + g_scroll_x),
                          pv_view_to_image_y(int16_t(HIWORD(lp)) + g_scroll_y));
      return 0;
    case 5472:
      if (g_tool_palette) ShowWindow(g_tool_palette, SW_SHOWNOACTIVATE);
      return 0;
    case 5549:
      // In batch mode an empty zone table first gets a full-page zone. The count is then tested
      // again, so the command goes on if that produced a zone and ends here if there is still
      // none.
      if (g_batch_mode && g_zone_table && zt_count(g_zone_table) == 0) pipe_add_full_page_zone(1);
      if (!g_zone_table || zt_count(g_zone_table) == 0) {
        // Unattended (a job or a DDE command) there is nobody to tell: no box.
        if (!g_no_zone_warning_off && !ui_unattended()) msg_warning_box(text_of(0x1700, 98).c_str(), false);
        return 0;
      }
      return app_command_proc(w, WM_COMMAND, WPARAM(id), lp);
    case 5550:
      g_error_level = 0;
      return app_command_proc(w, WM_COMMAND, WPARAM(id), lp);
    case 5639: zf_open_dialog(w); return 0;
    case 5655:
    case 5656:
    case 5664: editor(0, vx, vy, 1); return 0;
    case 5681:
    case 5682:
      // A negative result from the editor keeps the command from reaching the main window.
      if (editor() >= 0) PostMessageA(g_main_window, WM_COMMAND, wp, lp);
      return 0;
    case 5683: zed_command(w, 5684, 0, 0, 0, 0, 0, 0, nullptr); return 0;
    default: return app_command_proc(w, WM_COMMAND, WPARAM(id), lp);
  }
}

}  // namespace

// ---- the window procedure ----

LRESULT CALLBACK pv_canvas_wndproc(HWND w, UINT message, WPARAM wp, LPARAM lp) {
  switch (message) {
    case WM_NCCREATE:
      // Mirrored layout is taken off before the window is created, so client x keeps growing to
      // the right and client point plus scroll offset stays a valid view point in right-to-left
      // languages. The message still goes to DefWindowProc, without whose result creation would
      // fail.
      SetWindowLongPtrA(w, GWL_EXSTYLE, GetWindowLongPtrA(w, GWL_EXSTYLE) & ~LONG_PTR(WS_EX_LAYOUTRTL));
      break;
    case WM_CREATE: {
      // The brush belongs to the window class, not to this window: it outlives the window, and the
      // next WM_CREATE replaces and deletes it. The mask leaves the plain RGB value of the stored
      // colour.
      HBRUSH old = reinterpret_cast<HBRUSH>(
          SetClassLongPtrA(w, GCLP_HBRBACKGROUND, LONG_PTR(CreateSolidBrush(g_settings_record.colours[3] & 0xFFFFFF))));
      if (old && old != reinterpret_cast<HBRUSH>(GetClassLongPtrA(w, GCLP_HBRBACKGROUND))) DeleteObject(old);
      return 0;
    }
    case WM_ACTIVATE:
      if (LOWORD(wp) == WA_INACTIVE && lp && GetParent(reinterpret_cast<HWND>(lp)) == w) return 0;
      break;
    case WM_SIZE:
      // Only the two fitted zooms depend on the client size, and before the first paint there is
      // no view to refit. The canvas must be measured before pv_set_zoom, which works from the
      // measured size.
      if (g_view_painted && (g_zoom_mode == 'w' || g_zoom_mode == 'l')) {
        zed_end_mouse_op(w);
        pv_measure_canvas();
        pv_set_zoom(g_zoom_mode);
        return 0;
      }
      break;
    case kCanvasRemeasure:
      zed_command(w, 5877, 0, 0, 0, 0, 0, 0, nullptr);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // BeginPaint and EndPaint serve only to fetch and validate the dirty rectangle, since
      // pv_paint_page draws through its own device context. Validating first keeps Windows from
      // sending WM_PAINT again for the same area.
      BeginPaint(w, &ps);
      const RECT r = ps.rcPaint;
      EndPaint(w, &ps);
      // Until g_zed_painted is set, painting is left to the editor's event 5885. Later paints skip
      // an empty rectangle, which the added 8 pixels would otherwise turn into an 8 by 8 request.
      if (!g_zed_painted) zed_command(w, 5885, 0, 0, 0, 0, 0, 0, nullptr);
      else if (r.right > r.left && r.bottom > r.top)
        pv_paint_page(w, r.left + g_scroll_x, r.top + g_scroll_y, r.right - r.left + 8, r.bottom - r.top + 8);
      return 0;
    }
    case WM_HSCROLL:
    case WM_VSCROLL: return scroll(w, message, wp, lp);
    case WM_LBUTTONDOWN:
      app_close_logo_dialogs(true);
      if (!has_page() || g_menu_block_timer || !ui_ocr_language_not_rtl()) return 0;
      editor_event(w, 5884, int16_t(LOWORD(lp)), int16_t(HIWORD(lp)));
      return 0;
    case WM_LBUTTONUP:
      if (!has_page() || g_menu_block_timer) return 0;
      editor_event(w, 5878, int16_t(LOWORD(lp)), int16_t(HIWORD(lp)));
      return 0;
    case WM_MOUSEMOVE: {
      // While the mouse is captured the point can lie outside the client area, so the words are
      // read as signed: 65530 means -6, a point left of or above the canvas.
      const int32_t cx = int16_t(LOWORD(lp)), cy = int16_t(HIWORD(lp));
      if (g_coords_dialog) pv_show_coordinates(pv_view_to_image_x(cx + g_scroll_x), pv_view_to_image_y(cy + g_scroll_y));
      if (g_mouse_captured) {
        RECT c;
        GetClientRect(w, &c);
        // A drag beyond an edge scrolls one step per mouse move, in one direction at a time; below
        // the bottom wins over right of the edge. SendMessage finishes the scroll first, so
        // editor_event below adds the new offsets.
        if (cy > c.bottom) SendMessageA(w, WM_VSCROLL, SB_LINEDOWN, 0);
        else if (cx > c.right) SendMessageA(w, WM_HSCROLL, SB_LINERIGHT, 0);
        else if (cx < 0) SendMessageA(w, WM_HSCROLL, SB_LINELEFT, 0);
        else if (cy < 0) SendMessageA(w, WM_VSCROLL, SB_LINEUP, 0);
      }
      editor_event(w, (wp & MK_LBUTTON) ? 5881 : 5882, cx, cy);
      return 0;
    }
    case WM_CONTEXTMENU:
      app_close_logo_dialogs(true);
      if (!has_page() || g_menu_block_timer) return 0;
      context_request(w, lp);
      return 0;
    case WM_TIMER:
      // Makes both timers fire once. It must come before the menu opens, because the menu runs its
      // own message loop, in which a live timer would fire again.
      KillTimer(w, wp);
      if (wp == kClickTimer) {
        g_click_timer = 0;
        show_menu_at(w, g_last_click_x, g_last_click_y);
        // show_menu_at returns when the menu has closed, so the blocking time counts from then and
        // covers the click that dismissed the menu.
        g_menu_block_timer = SetTimer(w, kBlockTimer, GetDoubleClickTime(), nullptr);
      } else if (wp == kBlockTimer) {
        g_menu_block_timer = 0;
      }
      return 0;
    case WM_INITMENUPOPUP:
      // The low word is the submenu's position in its parent and the high word is 0 unless it is
      // the system menu. Position 1 is where pv_context_menu puts its zone submenu, so the order
      // of the entries there matters here.
      if (HIWORD(lp) == 0 && LOWORD(lp) == 1 && g_zed_tool != 'n')
        zed_command(w, 5886, 0, g_tool_span, 0, 0, 0, 0, nullptr);
      return 0;
    case kCanvasContextMenu:
      // In a job or a DDE command nobody is there to choose from a menu.
      if (!ui_unattended() && IsWindowVisible(w) && !IsIconic(g_main_window)) {
        POINT p;
        GetCursorPos(&p);
        ScreenToClient(w, &p);
        show_menu_at(w, p.x, p.y);
      }
      return 0;
    case WM_COMMAND: return command(w, wp, lp);
    default: break;
  }
  return DefWindowProcA(w, message, wp, lp);
}

// ---- windows ----

void pv_create_windows(const char*, HWND main_window) {
  if (!main_window) return;
  UpdateWindow(main_window);
  // The toolbar keeps its width in the window property "WIDE"; the canvas starts right of it, or
  // at 0 without a toolbar. Width and height are kept at 1 or more, and app_layout_children lays
  // out the children at the end.
  const int32_t x = g_toolbar ? int32_t(reinterpret_cast<INT_PTR>(GetPropA(g_toolbar, "WIDE"))) : 0;
  RECT r;
  GetClientRect(main_window, &r);
  g_zone_canvas = CreateWindowExA(0, "ppc", "ppc",
                                  WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_VSCROLL | WS_HSCROLL,
                                  x, 0, std::max<int32_t>(r.right - x, 1), std::max<int32_t>(r.bottom, 1), main_window,
                                  reinterpret_cast<HMENU>(INT_PTR(kCanvasId)), g_instance, nullptr);
  g_tool_palette = CreateWindowExA(ui_is_rtl_language() ? WS_EX_NOINHERITLAYOUT : 0, "PreviewToolClass", "Tools",
                                   WS_CHILD | WS_BORDER, 0, 0, 200, 100, main_window,
                                   reinterpret_cast<HMENU>(INT_PTR(kPaletteId)), g_instance, nullptr);
  app_layout_children();
}

void pv_show_windows() {
  // Without a canvas the paint has no target and only refreshes the view state, so the page
  // geometry is there for later use.
  if (!g_zone_canvas) {
    pv_wait_cursor(nullptr);
    pv_paint_page(nullptr, 0, 0, 0, 0);
    pv_restore_cursor(nullptr);
    return;
  }
  ShowWindow(g_zone_canvas, SW_SHOW);
  if (g_tool_palette) ShowWindow(g_tool_palette, SW_SHOW);
  UpdateWindow(g_zone_canvas);
  pv_set_zoom(g_zoom_mode);
}

void pv_destroy_windows() {
  if (g_tool_palette) DestroyWindow(g_tool_palette);
  // Runs the dialog's WM_DESTROY, which enables its menu item again. The canvas goes last, as it
  // was given as the dialog's parent, and its timers end with it, so their flags only need
  // zeroing.
  if (g_coords_dialog) DestroyWindow(g_coords_dialog);
  if (g_zone_canvas) DestroyWindow(g_zone_canvas);
  g_tool_palette = g_coords_dialog = g_zone_canvas = nullptr;
  g_mouse_captured = 0;
  g_click_timer = g_menu_block_timer = 0;
}

void pv_invalidate() {
  if (g_zone_canvas) InvalidateRect(g_zone_canvas, nullptr, FALSE);
}

void pv_get_scroll(int32_t* x, int32_t* y) {
  *x = g_scroll_x;
  *y = g_scroll_y;
}

void pv_set_scroll_bars() {
  if (!g_zone_canvas) return;
  // Both bars are taken off first and then put back by zoom: none at fit-page, the vertical one at
  // 'l', both at the other zooms.
  LONG_PTR style = GetWindowLongPtrA(g_zone_canvas, GWL_STYLE) & ~LONG_PTR(WS_VSCROLL | WS_HSCROLL);
  if (g_zoom_mode == 'l') style |= WS_VSCROLL;
  else if (g_zoom_mode != 'w') style |= WS_VSCROLL | WS_HSCROLL;
  SetWindowLongPtrA(g_zone_canvas, GWL_STYLE, style);
  // A changed style shows only after SWP_FRAMECHANGED makes Windows recompute the frame. That
  // alters the client size, so the canvas is measured afterwards.
  SetWindowPos(g_zone_canvas, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
  pv_measure_canvas();
  if (g_main_window) PostMessageA(g_main_window, WM_NCPAINT, 0, 0);
}

void pv_scroll_to(int32_t x, int32_t y) {
  // The order matters: the bars change the client size, the zoom is worked out from that size, and
  // the ranges below use the page size in image pixels. x and y are view offsets and are ignored
  // where the zoom does not scroll.
  pv_set_scroll_bars();
  pv_set_zoom(g_zoom_mode);
  if (g_zoom_mode == 'w') {
    g_scroll_x = g_scroll_y = 0;
  } else if (g_zoom_mode == 'l') {
    g_scroll_x = 0, g_scroll_y = y;
    if (g_zone_canvas) SetScrollRange(g_zone_canvas, SB_VERT, 0, g_view_page_h, FALSE);
  } else {
    g_scroll_x = x, g_scroll_y = y;
    if (g_zone_canvas) {
      SetScrollRange(g_zone_canvas, SB_VERT, 0, g_view_page_h, FALSE);
      SetScrollRange(g_zone_canvas, SB_HORZ, 0, g_view_page_w, FALSE);
    }
  }
  if (!g_zone_canvas) return;
  InvalidateRect(g_zone_canvas, nullptr, TRUE);
  // Converts the view offset back to the image pixels the bars count in. A divisor of 8 is one to
  // one; with 16 an offset of 300 gives position 600.
  SetScrollPos(g_zone_canvas, SB_HORZ, g_zoom_div_x * g_scroll_x / 8, TRUE);
  SetScrollPos(g_zone_canvas, SB_VERT, g_zoom_div_y * g_scroll_y / 8, TRUE);
}

void pv_capture_mouse(int32_t on) {
  if (!g_zone_canvas) return;
  if (on && GetCapture() != g_zone_canvas) SetCapture(g_zone_canvas);
  // Capture is released only if the canvas holds it, so that of another window is left alone.
  if (!on && GetCapture() == g_zone_canvas) ReleaseCapture();
  g_mouse_captured = on ? 1 : 0;
}

void pv_show_coordinates(int32_t x, int32_t y) {
  if (!g_zone_canvas) return;
  if (!g_coords_dialog) {
    g_coords_dialog = CreateDialogParamA(g_instance, MAKEINTRESOURCEA(kCoordsTemplate), g_zone_canvas,
                                         pv_coords_dlgproc, 0);
    if (g_coords_dialog) ShowWindow(g_coords_dialog, SW_SHOWNOACTIVATE);
    // The menu item stays grey while the window is open; its WM_DESTROY enables the item again.
    pv_menu_gray(5471);
  }
  // A point off the page leaves the last coordinates standing. The far edges count as on the page.
  if (g_coords_dialog && x >= 0 && x <= g_view_page_w && y >= 0 && y <= g_view_page_h) {
    char t[40];
    std::snprintf(t, sizeof t, "X:%i Y:%i", int(x), int(y));
    SetDlgItemTextA(g_coords_dialog, 5471, t);
  }
}

INT_PTR CALLBACK pv_coords_dlgproc(HWND d, UINT message, WPARAM, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      SetWindowTextA(d, text_of(0x1B00, 144).c_str());
      SetDlgItemTextA(d, 5471, "");
      pv_place_window(d, 9);
      return TRUE;
    case WM_MOVE: app_keep_window_on_screen(d); return TRUE;
    case WM_CLOSE: DestroyWindow(d); return TRUE;
    case WM_DESTROY:
      // Cleared here and not in WM_CLOSE, so that pv_destroy_windows and a destroyed parent are
      // covered too, and the next pv_show_coordinates creates a new window.
      g_coords_dialog = nullptr;
      pv_menu_enable(5471);
      return TRUE;
    default: return FALSE;
  }
}

// ---- menu helpers ----

void pv_menu_enable(int32_t id) {
  if (id != 5472 && main_menu()) EnableMenuItem(main_menu(), UINT(id), MF_BYCOMMAND | MF_ENABLED);
}
void pv_menu_gray(int32_t id) {
  if (id != 5472 && main_menu()) EnableMenuItem(main_menu(), UINT(id), MF_BYCOMMAND | MF_GRAYED);
}
void pv_menu_check(int32_t id) {
  if (id == 5472) return;
  if (main_menu()) CheckMenuItem(main_menu(), UINT(id), MF_BYCOMMAND | MF_CHECKED);
  // Sent even when there is no main menu, so the palette button follows the state by itself.
  palette_button(id, 1);
}
void pv_menu_uncheck(int32_t id) {
  if (id == 5472) return;
  if (main_menu()) CheckMenuItem(main_menu(), UINT(id), MF_BYCOMMAND | MF_UNCHECKED);
  palette_button(id, 2);
}
void pv_menu_toggle(int32_t id) {
  if (id == 5472 || !main_menu()) return;
  const UINT state = GetMenuState(main_menu(), UINT(id), MF_BYCOMMAND);
  // GetMenuState returns -1 for an id the menu does not hold; taken as flags it would look
  // checked.
  if (state == UINT(-1)) return;
  CheckMenuItem(main_menu(), UINT(id), MF_BYCOMMAND | ((state & MF_CHECKED) ? MF_UNCHECKED : MF_CHECKED));
}
void pv_update_commands() { ui_update_ocr_commands(1); }

// ---- the context menu ----

int32_t pv_context_menu(HWND w, int32_t cx, int32_t cy, int32_t vx, int32_t vy) {
  const int32_t ix = pv_view_to_image_x(vx), iy = pv_view_to_image_y(vy);
  if (ix < 0 || iy < 0 || ix > g_view_page_w || iy > g_view_page_h) return -1;
  // Ten view pixels expressed in image pixels, the larger of the two axes, so a near miss counts
  // the same on the screen at every zoom: 10 at one to one, 20 when one view pixel covers two
  // image pixels.
  int32_t tolerance = std::max(pv_view_to_image_x(10) - pv_view_to_image_x(0), pv_view_to_image_y(10) - pv_view_to_image_y(0));
  g_menu_zone = pv_find_zone_at(ix, iy, &tolerance);
  HMENU menu = CreatePopupMenu(), view = CreatePopupMenu(), window = CreatePopupMenu(), type = CreatePopupMenu();
  const struct {
    int32_t id;
    uint32_t group, index;
  } zooms[] = {{5649, 0x1900, 23}, {5652, 0x1700, 229}, {5650, 0x1900, 24}, {5651, 0x1900, 25}, {5648, 0x1900, 26}};
  for (const auto& z : zooms) AppendMenuA(view, MF_STRING, UINT_PTR(z.id), menu_text(z.group, z.index).c_str());
  int32_t family = -1, kind = -1;
  if (g_menu_zone >= 0) {
    const ZoneType t = ztype_read(ze_read(g_zone_table, g_menu_zone).type);
    family = t.family, kind = t.kind;
  }
  // Family and kind stay -1 without a zone, so no type is checked. The three entries match the ids
  // that pv_menu_set_type accepts.
  AppendMenuA(type, MF_STRING | (family == 1 && kind == 0 ? MF_CHECKED : 0), 5856, menu_text(0x1600, 53).c_str());
  AppendMenuA(type, MF_STRING | (family == 2 ? MF_CHECKED : 0), 5857, menu_text(0x1600, 55).c_str());
  AppendMenuA(type, MF_STRING | (family == 1 && kind == 8 ? MF_CHECKED : 0), 5858, menu_text(0x1600, 57).c_str());
  const UINT zone_state = g_menu_zone >= 0 ? 0 : MF_GRAYED;
  AppendMenuA(window, MF_POPUP | zone_state, UINT_PTR(type), menu_text(0x1400, 49).c_str());
  AppendMenuA(window, MF_STRING | zone_state, 5859, menu_text(0x1400, 50).c_str());
  std::string undo = menu_text(0x1900, 10);
  // Removes the first ampersand, so the entry shows no underlined access key.
  if (const size_t amp = undo.find('&'); amp != std::string::npos) undo.erase(amp, 1);
  AppendMenuA(window, MF_STRING | (g_zone_undo ? 0 : MF_GRAYED), 5633, undo.c_str());
  AppendMenuA(menu, MF_POPUP, UINT_PTR(view), menu_text(0x1900, 22).c_str());
  AppendMenuA(menu, MF_POPUP, UINT_PTR(window), menu_text(0x1400, 48).c_str());
  POINT p{cx, cy};
  ClientToScreen(w, &p);
  // Returns when the menu closes; the choice is posted to w as WM_COMMAND and handled in
  // command(). Destroying the top menu also frees the three others, since each is attached below
  // it.
  TrackPopupMenu(menu, TPM_RIGHTBUTTON, p.x, p.y, 0, w, nullptr);
  DestroyMenu(menu);
  return 0;
}

int32_t pv_menu_delete_zone(HWND w) {
  // The index was taken when the menu opened, so it is checked against the current count. The zone
  // is added to the selection, which keeps zones that were already selected.
  if (g_zone_table && g_menu_zone >= 0 && g_menu_zone < zt_count(g_zone_table)) {
    ze_set_flags(g_zone_table, g_menu_zone, uint16_t(ze_flags(g_zone_table, g_menu_zone) | kZfSelected));
    zed_delete_zones(w, 0);
    pv_invalidate();
  }
  g_menu_zone = -1;
  return 0;
}

int32_t pv_menu_set_type(HWND w, int32_t id) {
  if (!g_zone_table || g_menu_zone < 0 || g_menu_zone >= zt_count(g_zone_table)) return -1;
  if (id < 5856 || id > 5858) {
    g_menu_zone = -1;
    return -2;
  }
  // Text, graphic and table are the classes 1, 3 and 4 of the zone types.
  const int32_t type = ztype_first_of_class(id == 5856 ? 1 : id == 5857 ? 3 : 4);
  if (type >= 0) {
    // Saved before the first flag or type changes, so the undo copy holds the zones as they were.
    zed_undo_save(w);
    ze_set_flags(g_zone_table, g_menu_zone, uint16_t(ze_flags(g_zone_table, g_menu_zone) | kZfSelected));
    bool changed = false;
    for (int32_t i = 0; i < zt_count(g_zone_table); ++i) {
      // The type goes to every selected zone, not just the one under the menu.
      if (!(ze_flags(g_zone_table, i) & kZfSelected)) continue;
      if (ze_read(g_zone_table, i).type != type) {
        ZoneEntry e = ze_read(g_zone_table, i);
        if (e.engine_id >= 0) zone_host().engine(103, e.engine_id);
        e.engine_id = -1;
        // Must come before ze_set_type: e still holds the old type, and writing it afterwards
        // would undo the change.
        ze_write(g_zone_table, i, e);
        ze_set_type(g_zone_table, i, type);  // the per-type counts follow the zone
        changed = true;
      }
      pv_draw_selection(w, i, 0);
    }
    if (changed) {
      zone_host().zones_edited();
      zed_refresh_palette(w);
      pv_invalidate();
    }
  }
  g_menu_zone = -1;
  return 0;
}

// ---- layout dialogs ----

namespace {

// "Layout File|*.wdw|" with NULs for the bars.
std::string layout_filter() {
  std::string f = text_of(0x1500, 149) + "|*" + text_of(0x1500, 146) + "|";
  // The last bar becomes a NUL, and the string's own terminator supplies the second one that must
  // end a filter list.
  std::replace(f.begin(), f.end(), '|', '\0');
  return f;
}

int32_t run_file_dialog(HWND w, char* name, int32_t size, bool save, bool hooked) {
  // The dialog structure keeps bare pointers into filter and ext, so both must live until the
  // dialog returns.
  const std::string filter = layout_filter();
  const std::string ext = text_of(0x1500, 146);
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = w;
  ofn.hInstance = g_instance;
  ofn.lpstrFilter = filter.c_str();
  ofn.lpstrFile = name;
  ofn.nMaxFile = DWORD(size);
  // The default extension is expected without its dot: ".wdw" is passed as "wdw".
  ofn.lpstrDefExt = ext.empty() ? nullptr : ext.c_str() + (ext[0] == '.' ? 1 : 0);
  ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
  if (hooked) {
    ofn.Flags |= OFN_ENABLEHOOK | OFN_ENABLETEMPLATE;
    ofn.lpfnHook = zf_open_hook;
    ofn.lpTemplateName = MAKEINTRESOURCEA(kLayoutOpenTemplate);
  }
  const BOOL ok = save ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn);
  // Cancel and a failed dialog look the same to the caller, and the stored layout path stays as it
  // was.
  if (!ok) return 0;
  // The path is kept as chosen: a name or folder with ".." in it is a name like any other.
  std::snprintf(g_settings_record.layout_path, sizeof g_settings_record.layout_path, "%s", name);
  return 1;
}

// One page of a Get Layout: made current, given the layout, clipped, drawn and kept in its
// "lyt" file. A failed write leaves the page marked edited in memory only: the error is kept.
int32_t apply_to_page(HWND w, int32_t page, const char* name, bool all_pages) {
  int32_t result = 0;
  if (all_pages) {
    g_pt.pages[page].zone_state = 0;  // entered empty: the layout gives its zones
    zed_end_mouse_op(w);
    pipe_goto_page(page);
  }
  // The file is read again for each page, because the table still holds the zones clipped to the
  // page before.
  if (zf_load(name) < 0) {
    pv_message(w, 1, 18);
    result = -1;
  }
  zed_refresh_palette(w);
  pv_clip_zones_to_page(w);
  pv_draw_zone_outlines(w, 1, -1);
  pv_draw_order_arrows(w, 1, -1);
  g_pt.pages[page].zone_state = 2;
  if (zf_save_text(pt_file_name(g_pt, kPageLyt, page).c_str()) < 0) {
    pipe_set_error(35);
    pv_message(w, 1, 20);
    result = -1;
  }
  return result;
}

}  // namespace

UINT_PTR CALLBACK zf_open_hook(HWND dialog, UINT message, WPARAM, LPARAM lp) {
  if (message == WM_INITDIALOG) {
    SetDlgItemTextA(dialog, 5569, text_of(0x1400, 39).c_str());
    EnableWindow(GetDlgItem(dialog, 5569), pipe_page_count() > 1);
  } else if (message == WM_NOTIFY && reinterpret_cast<NMHDR*>(lp)->code == CDN_FILEOK) {
    HWND box = GetDlgItem(dialog, 5569);
    // Read at the moment OK is accepted, while the box still exists. With a single page the box is
    // disabled and the 0 set by zf_open_dialog stands.
    if (IsWindowEnabled(box)) g_layout_all_pages = IsDlgButtonChecked(dialog, 5569) == BST_CHECKED;
  }
  return 0;
}

int32_t zf_open_dialog(HWND w) {
  g_layout_all_pages = 0;
  zed_end_mouse_op(w);
  char name[260] = "";
  if (!run_file_dialog(w, name, sizeof name, false, true)) return 0;
  std::snprintf(g_zed_layout_name, sizeof g_zed_layout_name, "%s", name);
  set_menu_from_settings();
  zed_end_mouse_op(w);
  // The overlay is drawn with inverting pens and goes away by being drawn again at the same place,
  // so it must be removed while the table still holds the old zones.
  pv_draw_order_arrows(w, 0, -1);
  pv_draw_selection(w, -1, 0);
  pv_draw_zone_outlines(w, 0, -1);
  int32_t result = 0;
  // This load decides whether any page is touched at all; on failure no page gets the layout.
  // apply_to_page then reads the file again for its own page.
  if (zf_load(name) < 0) {
    pv_message(w, 1, 18);
    result = -1;
  }
  zed_refresh_palette(w);
  const int32_t current = pipe_current_page(), pages = pipe_page_count();
  const bool all = g_layout_all_pages && pages > 1;
  if (result == 0) {
    if (all) pipe_leave_page(current);
    pv_draw_zone_outlines(w, 0, -1);
    if (all) {
      // Each page is left again once it has its zones: only the current page keeps its image
      // in memory, and its text-zone count is kept for the OCR command's state.
      for (int32_t p = 0; p < pages; ++p) {
        if (apply_to_page(w, p, name, true) < 0) result = -1;
        pipe_leave_page(p);
      }
      // The loop ends with the last page left, so the page the user was on is made current again.
      pipe_goto_page(current);
    } else if (current >= 0) {
      if (apply_to_page(w, current, name, false) < 0) result = -1;
    } else {
      // With no current page the layout is clipped and drawn, but there is no page file to write.
      pv_clip_zones_to_page(w);
      pv_draw_zone_outlines(w, 1, -1);
      pv_draw_order_arrows(w, 1, -1);
    }
  } else {
    pv_draw_zone_outlines(w, 1, -1);
  }
  if (g_zone_clip) std::memset(g_zone_clip->bytes, 0, kZoneTableBytes);
  pv_invalidate();
  return result;
}

int32_t zf_file_dialog(HWND w, char* buffer, int32_t size, const char*, int32_t save) {
  char name[260] = "";
  if (!run_file_dialog(w, name, sizeof name, save != 0, false)) return 0;
  // A size below 1 is treated as 1, and a longer path is cut to fit. On cancel the caller's buffer
  // is left untouched.
  std::snprintf(buffer, size_t(std::max(size, 1)), "%s", name);
  if (!save) {
    // Choosing a layout to open turns page analysis off in the settings, and the menu is brought
    // into line; saving leaves it alone.
    g_settings_record.page_analysis = 0;
    set_menu_from_settings();
  }
  return 1;
}

int32_t zf_layout_dialog(HWND w, char* buffer, int32_t size, int32_t index) {
  char title[64] = "";
  msg_get(0x1600, uint32_t(index), title, sizeof title);
  // Index 5 asks for a save dialog, any other index for an open dialog.
  return zf_file_dialog(w, buffer, size, title, index == 5);
}

// ---- entering the editor ----

int32_t zed_edit_page(const char* layout_name, HINSTANCE, HWND main_window, PageBitmap* bitmap) {
  // Sent before the page is replaced, so the editor handles it with the old page still in place.
  if (g_zone_canvas) zed_command(g_zone_canvas, 5682, 0, 0, 0, 0, 0, 0, nullptr);
  PvPage page = pv_page();
  // A null or invalid bitmap keeps the page's present one. pv_set_page is called either way, which
  // counts as entering the page anew, so its once-per-page warnings can appear again.
  if (bitmap && pbm_is_valid(bitmap)) page.bitmap = bitmap;
  pv_set_page(page);
  return zed_open(main_window, nullptr, layout_name);
}
