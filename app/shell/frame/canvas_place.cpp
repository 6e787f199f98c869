// Placing a window over the zone canvas and asking the canvas to measure itself again. A
// window goes to one of nine places of the canvas's client area (the owner's without a canvas),
// numbered like a numeric keypad, and is moved only when the whole of it then lies on the
// screen. The canvas re-measures on its private message, so the frame needs nothing of the
// page view here.
#include <windows.h>

#include <cstdint>

#include "app/shell/services/later_parts.h"
#include "app/shell/services/shell_globals.h"

void pv_place_window(HWND window, int32_t where) {
  if (!window) return;
  HWND over = g_zone_canvas ? g_zone_canvas : GetWindow(window, GW_OWNER);
  if (!over) return;
  RECT c, r;
  GetClientRect(over, &c);  // already without the scroll bars
  GetWindowRect(window, &r);
  const int32_t W = c.right - c.left, H = c.bottom - c.top, w = r.right - r.left, h = r.bottom - r.top;
  const int32_t column = (where - 1) % 3, row = (where - 1) / 3;  // row 0 is the bottom
  POINT p{column == 0 ? 0 : column == 1 ? (W - w) / 2 : W - w, row == 2 ? 0 : row == 1 ? (H - h) / 2 : H - h};
  ClientToScreen(over, &p);
  const int32_t sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  if (where < 1 || where > 9 || p.x < 0 || p.y < 0 || p.x + w > sw || p.y + h > sh) return;
  SetWindowPos(window, nullptr, p.x, p.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

void pv_remeasure_canvas() {
  if (g_zone_canvas) SendMessageA(g_zone_canvas, kCanvasRemeasure, 0, 0);
}
