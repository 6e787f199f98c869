// The progress dialog on a modeless Win32 dialog. The bar is an owner-drawn static control:
// a black frame, and the percentage text drawn twice with clipped opaque output, once over
// the filled part (bar colour behind, text colour in front) and once over the rest with the
// two colours swapped. The pump takes only the dialog's own messages, so commands to the
// main window wait until the operation ends. The animation draws two pictures per 200 ms tick.
#include "app/shell/services/progress.h"

#include <cstdio>
#include <cstring>

#include "app/shell/services/catalog.h"
#include "app/shell/resources/catalog_ids.h"
#include "app/shell/services/com_progress.h"
#include "app/shell/services/later_parts.h"
#include "app/shell/services/memory.h"
#include "app/shell/services/shell_globals.h"

// At most one dialog record exists at a time; null means that none is open. The dialog procedure
// reaches its state through this pointer.
ProgressDialog* g_progress_dialog = nullptr;

namespace {

// The bar on `dc` (the bar control's client area), or the report to the automation client.
void paint_bar_on(ProgressDialog* p, HDC dc) {
  // Without a visible dialog the percentage goes to the automation client and `dc` is not touched,
  // so it may be null. A negative answer sets the same stop flag as the Cancel button. Position 0
  // is not reported.
  if (!g_progress_visible) {
    if (p->position != 0 && p->range != 0) {
      if (com_progress_step(p->position * 100 / p->range) < 0) p->stop = 1;
    }
    return;
  }
  // A zero range would divide by zero below.
  if (!p->bar_shown || !p->bar || p->range == 0) return;
  RECT r;
  GetClientRect(p->bar, &r);
  InflateRect(&r, -1, -1);
  FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  InflateRect(&r, -1, -1);
  const int32_t width = r.right - r.left;
  // For a control 204 pixels wide the two insets leave 2 to 202, a width of 200; position 50 of
  // 100 puts the edge at 101. At position 0 the result 1 is raised to 2, which makes the filled
  // part empty, and a position beyond the range is held at the right edge.
  int32_t end = p->position * width / p->range + 1;
  if (end < r.left) end = r.left;
  if (end > r.right) end = r.right;
  char text[16];
  std::snprintf(text, sizeof text, "%3d%%", static_cast<int>(static_cast<int16_t>(p->position * 100 / p->range)));
  HGDIOBJ old_font = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(p->window, WM_GETFONT, 0, 0)));
  SIZE extent;
  GetTextExtentPoint32A(dc, text, static_cast<int>(std::strlen(text)), &extent);
  const int32_t x = r.left + (width - extent.cx) / 2;
  const int32_t y = r.top + ((r.bottom - r.top) - extent.cy) / 2;
  const RECT filled = {r.left, r.top, end, r.bottom};
  const RECT rest = {end, r.top, r.right, r.bottom};
  SetBkColor(dc, p->bar_colour);
  SetTextColor(dc, p->text_colour);
  // Both calls use the same text origin and differ in the clip rectangle, so a digit crossed by
  // the edge joins up exactly, with its colours swapped at the edge.
  ExtTextOutA(dc, x, y, ETO_OPAQUE | ETO_CLIPPED, &filled, text, static_cast<UINT>(std::strlen(text)), nullptr);
  SetBkColor(dc, p->text_colour);
  SetTextColor(dc, p->bar_colour);
  ExtTextOutA(dc, x, y, ETO_OPAQUE | ETO_CLIPPED, &rest, text, static_cast<UINT>(std::strlen(text)), nullptr);
  SelectObject(dc, old_font);
}

void paint_bar(ProgressDialog* p) {
  if (!g_progress_visible || !p->bar) {
    // A null context is accepted because paint_bar_on returns before drawing in both of these
    // cases.
    paint_bar_on(p, nullptr);
    return;
  }
  HDC dc = GetDC(p->bar);
  paint_bar_on(p, dc);
  ReleaseDC(p->bar, dc);
}

void draw_picture(HDC dc, const char* name, int32_t x, int32_t y) {
  HBITMAP picture = LoadBitmapA(g_instance, name);
  if (!picture) return;
  BITMAP info;
  GetObjectA(picture, sizeof info, &info);
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, picture);
  StretchBlt(dc, x, y, kAnimationWidth, kAnimationHeight, mem, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
  // The bitmap has to leave the memory context before it is deleted, since GDI does not delete a
  // bitmap that is still selected.
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(picture);
}

void animate(ProgressDialog* p) {
  // The pump leaves the main window's paint messages waiting, so its pending repaint is forced
  // once, on the first tick.
  if (!p->main_repainted) {
    p->main_repainted = 1;
    if (g_main_window) UpdateWindow(g_main_window);
  }
  if (p->step == 0) p->step = 1, p->frame = 1;
  RECT client;
  GetClientRect(p->window, &client);
  const int32_t x = (client.right - kAnimationWidth) / 2;
  char car[16], keyboard[16];
  // Names run from "CAR101" to "CAR406" and from "KEYB01" to "KEYB06". Step counts 1 to 6 within
  // each frame 1 to 4, so the car pictures repeat after 24 ticks.
  std::snprintf(car, sizeof car, "CAR%i0%i", p->frame, p->step);
  std::snprintf(keyboard, sizeof keyboard, "KEYB0%i", p->step);
  HDC dc = GetDC(p->window);
  draw_picture(dc, car, x, 30);
  draw_picture(dc, keyboard, x, 30 + kAnimationHeight);
  ReleaseDC(p->window, dc);
  if (++p->step > 6) {
    p->step = 1;
    if (++p->frame > 4) p->frame = 1;
  }
}

INT_PTR CALLBACK progress_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  ProgressDialog* p = g_progress_dialog;
  switch (message) {
    case WM_INITDIALOG:
      if (p) p->bar = GetDlgItem(dialog, kProgressBar);
      SetWindowTextA(dialog, g_caption);
      if (g_zone_canvas) msg_set_item_text(dialog, kProgressText, CAT_PRINTING);
      pv_place_window(dialog, 5);
      SetFocus(GetDlgItem(dialog, IDCANCEL));
      // FALSE tells Windows to keep the focus set on the Cancel button just above.
      return FALSE;
    case WM_PAINT:
      if (p && p->window == dialog) paint_bar(p);
      return FALSE;
    case WM_DRAWITEM: {
      const DRAWITEMSTRUCT* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
      if (p && wparam == static_cast<WPARAM>(kProgressBar)) {
        // The background is cleared first because paint_bar_on may draw nothing, and then leaves
        // no old pixels behind.
        FillRect(item->hDC, &item->rcItem, GetSysColorBrush(COLOR_BTNFACE));
        paint_bar_on(p, item->hDC);
      }
      return TRUE;
    }
    case WM_COMMAND:
      // The buttons merely raise the flag. The window stays until the running operation sees it
      // through ui_progress(2) and closes the dialog with ui_progress(3).
      if (p && (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL)) p->stop = 1;
      return TRUE;
    case WM_TIMER:
      if (p && p->window == dialog && wparam == kProgressTimer) animate(p);
      return TRUE;
    case WM_DESTROY:
      if (p && p->timer) KillTimer(dialog, kProgressTimer), p->timer = 0;
      return FALSE;
    default:
      return FALSE;
  }
}

void open_dialog(int32_t operation) {
  ProgressDialog* p = static_cast<ProgressDialog*>(mem_alloc(sizeof(ProgressDialog)));
  if (!p) return;
  p->bar_colour = g_colour_display ? RGB(0, 127, 127) : RGB(0, 0, 0);
  p->text_colour = RGB(255, 255, 255);
  p->range = 100;
  p->bar_shown = 1;
  // Only operation 10 can be animated; with the profile entry "animation" set to 0 it uses the
  // plain template 114.
  p->animated = operation == 10 && GetProfileIntA(g_app_name, "animation", 1) != 0;
  const int32_t templ = p->animated ? 129 : operation == 11 ? 177 : operation == 12 ? 179 : 114;
  // The pointer must be set before the dialog is created, because WM_INITDIALOG arrives during
  // creation and stores the bar's handle through it. In the invisible mode the record remains
  // without a window, so positions and the stop flag still work.
  g_progress_dialog = p;
  if (!g_progress_visible) return;
  p->window = CreateDialogParamA(g_instance, MAKEINTRESOURCEA(templ), g_main_window, progress_proc, 0);
  if (p->window && p->animated) p->timer = SetTimer(p->window, kProgressTimer, kProgressTickMs, nullptr);
  if (p->window) ShowWindow(p->window, SW_SHOW);
}

int32_t pump(ProgressDialog* p) {
  if (!g_progress_visible) return p->stop;
  MSG msg;
  // A dispatched message may close the dialog and free `p`, so the global pointer is compared
  // before `p` is read, on every turn and again after the loop. A dialog that has gone answers 1,
  // which means stop.
  while (g_progress_dialog == p && p->window && IsWindow(p->window) && !p->stop &&
         PeekMessageA(&msg, p->window, 0, 0, PM_REMOVE)) {
    if (!IsDialogMessageA(p->window, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  if (g_progress_dialog != p || (p->window && !IsWindow(p->window))) return 1;
  return p->stop;
}

}  // namespace

intptr_t ui_progress(int32_t operation, intptr_t argument) {
  ProgressDialog* p = g_progress_dialog;
  const bool opens = operation == 1 || operation == 10 || operation == 11 || operation == 12;
  if (opens) {
    // Opening while a dialog exists leaves the existing one unchanged.
    if (!p) open_dialog(operation);
    return 0;
  }
  // If the record could not be allocated, or the dialog is already closed, polling answers 1, the
  // same as a stop request.
  if (!p) return operation == 2 ? 1 : 0;
  switch (operation) {
    case 2:
      return pump(p);
    case 3:
      p->position = p->range;
      // The window is destroyed while the global pointer is still set, so that WM_DESTROY can find
      // the record and stop the timer. The pointer is then cleared before the record is freed.
      if (p->window) DestroyWindow(p->window);
      g_progress_dialog = nullptr;
      mem_free(p);
      return 0;
    case 4:
      paint_bar(p);
      return 0;
    case 5:
      p->bar_shown = 0;
      if (p->bar) DestroyWindow(p->bar), p->bar = nullptr;
      // The repaint is forced at once, as the caller may not pump messages for some time.
      if (p->window) InvalidateRect(p->window, nullptr, TRUE), UpdateWindow(p->window);
      return 0;
    case 6:
      if (p->window) SetDlgItemTextA(p->window, kProgressText, reinterpret_cast<const char*>(argument));
      return 0;
    case 7:
      if (p->window) SetDlgItemTextA(p->window, IDCANCEL, reinterpret_cast<const char*>(argument));
      return 0;
    case 8:
      // Only the low 16 bits count, giving 0 to 65535. A range of 40 followed by operation 9 with
      // 10 shows 25%.
      p->range = static_cast<int32_t>(argument & 0xFFFF);
      p->position = 0;
      paint_bar(p);
      return 0;
    case 9:
      p->position = static_cast<int32_t>(argument & 0xFFFF);
      paint_bar(p);
      return 0;
    default:
      return 0;
  }
}
