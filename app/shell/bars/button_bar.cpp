// Button bars' window side: class registration, the tooltip control and its tools, the buttons
// created by the portable placement walk with their pictures' sizes, the state message with the
// group rule, the press-tracking loop, and the picture and frame drawing the three bars share.
// The tracking loop captures the mouse and runs its own message loop; it also ends when the
// capture goes to another window (the release would never come) and hands WM_QUIT back.
#include "app/shell/bars/button_bar.h"

#include <commctrl.h>
#include <windowsx.h>

#include "app/shell/services/catalog.h"
#include "app/shell/bars/page_selector.h"
#include "app/shell/services/shell_globals.h"
#include "app/shell/bars/tool_palette.h"
#include "app/shell/bars/toolbar.h"

// Turns a table of BarRow entries into child windows and keeps each row's state and its button on
// screen in step. bar_build_buttons stores the row's address in the button, and bar_row_of reads
// it back for state changes and clicks. A press goes through bar_track_button into bar_track,
// whose callback writes the row and repaints. The classes must be registered before buttons are
// built, and the row table must outlive the windows that point into it.
BarServices g_bar_services;

void bar_close_logos(bool by_user) {
  if (g_bar_services.close_logos) g_bar_services.close_logos(by_user);
}

bool bar_register_classes(HINSTANCE instance) {
  const struct {
    const char* name;
    WNDPROC proc;
  } classes[] = {{"ToolBarClass", tb_wndproc},
                 {"ToolBarButtonClass", tb_button_wndproc},
                 {"PreviewToolClass", bar_palette_wndproc},
                 {"PreviewButtonClass", bar_palette_button_wndproc},
                 {"SelpageClass", bar_selpage_wndproc},
                 {"SelpageButtonClass", bar_selpage_button_wndproc}};
  bool all = true;
  for (const auto& c : classes) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = c.proc;
    wc.hInstance = instance;
    wc.lpszClassName = c.name;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    // Room for one pointer at offset 0; without it the row address could not be stored in a
    // button.
    wc.cbWndExtra = sizeof(LONG_PTR);
    // The registration stands left of `all` so that one failure does not short-circuit the
    // remaining classes. A class that already exists counts as success, so the function can be
    // called again.
    all = (RegisterClassA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS) && all;
  }
  return all;
}

HWND bar_make_tooltip(HWND owner) {
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES};
  InitCommonControlsEx(&icc);
  return CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                         CW_USEDEFAULT, owner, nullptr, g_instance, nullptr);
}

void bar_add_tool(HWND tooltip, HWND owner, HWND button) {
  if (!tooltip || !button) return;
  TOOLINFOA ti{};
  // The short structure size is also accepted by older common controls, which refuse a larger one.
  ti.cbSize = TTTOOLINFOA_V1_SIZE;
  // With this flag uId is the button's handle, which comes back as hdr.idFrom in
  // bar_tooltip_notify.
  ti.uFlags = TTF_IDISHWND;
  ti.hwnd = owner;
  ti.uId = reinterpret_cast<UINT_PTR>(button);
  ti.lpszText = LPSTR_TEXTCALLBACKA;
  SendMessageA(tooltip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
}

BarPlan bar_build_buttons(HWND bar, BarRow* rows, int32_t n, const char* button_class, HWND tooltip) {
  // The walk needs only sizes here, so each bitmap is deleted as soon as it is measured.
  const BarPlan plan = bar_place_rows(rows, n, [](const char* name, int32_t* w, int32_t* h) {
    HBITMAP b = LoadBitmapA(g_instance, name);
    if (!b) return false;
    BITMAP bm{};
    GetObjectA(b, sizeof bm, &bm);
    DeleteObject(b);
    *w = bm.bmWidth, *h = bm.bmHeight;
    return true;
  });
  for (int32_t i = 0; i < n; ++i) {
    const BarPlace& p = plan.places[size_t(i)];
    if ((rows[i].flags & kBarDirective) || p.w == 0) continue;
    // The command doubles as the child id, which is how GetDlgItem finds the button in
    // bar_set_state and bar_release_group.
    HWND b = CreateWindowExA(0, button_class, nullptr, WS_CHILD | WS_VISIBLE, p.x, p.y, p.w, p.h, bar,
                             reinterpret_cast<HMENU>(INT_PTR(rows[i].command)), g_instance, nullptr);
    if (!b) continue;
    // Set only after creation: messages sent during CreateWindowExA still find a null row. The
    // address points into the caller's array, which must not move.
    SetWindowLongPtrA(b, 0, reinterpret_cast<LONG_PTR>(&rows[i]));
    if ((rows[i].flags & kBarDisable) && rows[i].state == kBarDisabled) EnableWindow(b, FALSE);
    bar_add_tool(tooltip, bar, b);
  }
  return plan;
}

void bar_set_property(HWND bar, const char* name, int32_t value) {
  // The first value stays. A stored 0 reads back as null, so it counts as absent and can be
  // replaced.
  if (!GetPropA(bar, name)) SetPropA(bar, name, reinterpret_cast<HANDLE>(INT_PTR(value)));
}

BarRow* bar_row_of(HWND button) { return button ? reinterpret_cast<BarRow*>(GetWindowLongPtrA(button, 0)) : nullptr; }

void bar_release_group(HWND bar, BarRow* rows, int32_t n, const BarRow* row, int32_t skip) {
  if (!row || !(row->flags & kBarGroup)) return;
  for (int32_t i = 0; i < n; ++i) {
    BarRow& r = rows[i];
    // `row` is excluded by address, so it must point into `rows`; `skip` is a command id, not an
    // index.
    if (&r == row || (r.flags & kBarDirective) || r.command == skip || r.group != row->group) continue;
    if (r.state != kBarPressed) continue;
    r.state = kBarReleased;
    if (HWND b = GetDlgItem(bar, r.command)) InvalidateRect(b, nullptr, FALSE);
  }
}

LRESULT bar_set_state(HWND bar, BarRow* rows, int32_t n, int32_t id, int32_t state, int32_t skip) {
  if (!bar) return 0;
  HWND b = GetDlgItem(bar, id);
  BarRow* row = bar_row_of(b);
  if (!row) return 0;
  // Only the low 16 bits count: 0x10001 is stored as 1.
  row->state = state & 0xFFFF;
  if (row->flags & kBarDisable) EnableWindow(b, row->state != kBarDisabled);
  InvalidateRect(b, nullptr, FALSE);
  UpdateWindow(b);
  // Runs after the row is stored and leaves that row alone, so the group keeps its new pressed
  // button.
  if (row->state == kBarPressed) bar_release_group(bar, rows, n, row, skip);
  return 1;
}

bool bar_track(HWND button, const std::function<void(bool inside)>& show) {
  SetCapture(button);
  bool inside = true;
  show(true);
  RECT client;
  GetClientRect(button, &client);
  MSG m;
  for (;;) {
    // Checked before each wait, because GetMessageA could block for good once the capture is gone.
    if (GetCapture() != button) {  // taken by another window: the release will not come here
      inside = false;
      break;
    }
    const BOOL got = GetMessageA(&m, nullptr, 0, 0);
    if (got == 0) {
      // GetMessageA has removed the WM_QUIT, so it is posted again with its exit code for the
      // outer loop.
      PostQuitMessage(int(m.wParam));
      inside = false;
      break;
    }
    if (got < 0) {
      inside = false;
      break;
    }
    // Messages outside this mouse range are dispatched, so painting and timers go on during a
    // press. Those inside it are swallowed, apart from the move and left release handled below.
    if (m.message < WM_MOUSEFIRST || m.message > 0x209) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
      continue;
    }
    if (m.message != WM_MOUSEMOVE && m.message != WM_LBUTTONUP) continue;
    // The coordinates are signed: a release 20 pixels left of the button gives x = -20, which is
    // outside.
    POINT p{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)};
    if (m.hwnd != button) MapWindowPoints(m.hwnd, button, &p, 1);
    const bool now = PtInRect(&client, p) != 0;
    if (m.message == WM_LBUTTONUP) {
      inside = now;
      break;
    }
    if (now != inside) show(inside = now);
  }
  // Released only if still held here, otherwise the window that took the capture would lose it.
  if (GetCapture() == button) ReleaseCapture();
  if (!inside) show(false);
  return inside;
}

int32_t bar_track_button(HWND button) {
  BarRow* row = bar_row_of(button);
  if (!row || ((row->flags & kBarDisable) && row->state == kBarDisabled)) return 0;
  // A pressed group button cannot be clicked off; it is released when another of its group is
  // pressed.
  if ((row->flags & kBarGroup) && row->state == kBarPressed) return 0;
  const int32_t before = row->state;
  const auto show = [&](int32_t state) {
    if (state == row->state) return;
    row->state = state;
    InvalidateRect(button, nullptr, FALSE);
    UpdateWindow(button);
  };
  // Dragging off restores `before` and dragging back shows pressed again, so a release outside
  // leaves no trace.
  if (!bar_track(button, [&](bool inside) { show(inside ? kBarPressed : before); })) return 0;
  // Computed from the state before the press, since row->state now holds the tracking display. The
  // rest of the group is not released here; that is left to the caller.
  show(bar_state_after_click(row->flags, before));
  return 1;
}

bool bar_button_common(HWND button, UINT message, WPARAM wp, LPARAM lp, void (*draw)(HWND, HDC), LRESULT* result) {
  switch (message) {
    case WM_CAPTURECHANGED:  // a capture lost to another thread's window wakes the loop
      // WM_CAPTURECHANGED is sent, not posted, so it would not make GetMessageA return. The empty
      // message does, and bar_track then sees the lost capture.
      PostMessageA(button, WM_NULL, 0, 0);
      return false;
    case WM_NCCREATE: *result = bar_nccreate(button, message, wp, lp); return true;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(button, &ps);
      draw(button, dc);
      EndPaint(button, &ps);
      *result = 0;
      return true;
    }
    default: return false;
  }
}

LRESULT bar_nccreate(HWND w, UINT message, WPARAM wp, LPARAM lp) {
  // A child can inherit this style from a mirrored parent, and x would then count from the right
  // edge.
  SetWindowLongA(w, GWL_EXSTYLE, GetWindowLongA(w, GWL_EXSTYLE) & ~WS_EX_LAYOUTRTL);
  DefWindowProcA(w, message, wp, lp);
  // Zero would make the window's creation fail.
  return 1;
}

void bar_tooltip_notify(LPARAM lp, std::string (*text)(HWND button)) {
  auto* n = reinterpret_cast<NMTTDISPINFOA*>(lp);
  if (!n || n->hdr.code != TTN_NEEDTEXTA) return;
  // Static because the control reads the text after this function returns; the next request
  // overwrites it.
  static char buffer[300];
  lstrcpynA(buffer, text(reinterpret_cast<HWND>(n->hdr.idFrom)).c_str(), sizeof buffer);
  n->lpszText = buffer;
  n->hinst = nullptr;
}

std::string bar_text(uint32_t group, uint32_t index) {
  char buf[512];
  return msg_get(group, index, buf, sizeof buf) ? std::string(buf) : std::string();
}

bool bar_blit(HDC dc, const char* name, int32_t x, int32_t y) {
  HBITMAP b = name ? LoadBitmapA(g_instance, name) : nullptr;
  if (!b) return false;
  BITMAP bm{};
  GetObjectA(b, sizeof bm, &bm);
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, b);
  BitBlt(dc, x, y, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
  // A bitmap still selected into a device context cannot be deleted, so the old one goes back
  // first.
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(b);
  return true;
}

void bar_polyline(HDC dc, COLORREF colour, std::initializer_list<POINT> points) {
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ old = SelectObject(dc, pen);
  bool first = true;
  for (const POINT& p : points) {
    if (first) MoveToEx(dc, p.x, p.y, nullptr);
    else LineTo(dc, p.x, p.y);
    first = false;
  }
  SelectObject(dc, old);
  DeleteObject(pen);
}

// w and h are the last pixel's coordinates, so an 82-pixel wide client gives w = 81. Each line
// omits its last point, which settles the shared corners: released, the second outer line starts
// at (w, 0) and makes it grey, but stops short of (0, h), which stays white.
void bar_frame_3d(HDC dc, int32_t w, int32_t h, bool pressed, bool inner_light) {
  const COLORREF white = RGB(255, 255, 255), grey = RGB(128, 128, 128);
  if (!pressed) {
    bar_polyline(dc, white, {{0, h}, {0, 0}, {w, 0}});
    if (inner_light) bar_polyline(dc, white, {{w - 1, 1}, {1, 1}, {1, h - 1}});
    bar_polyline(dc, grey, {{w, 0}, {w, h}, {0, h}});
    bar_polyline(dc, grey, {{1, h - 1}, {w - 1, h - 1}, {w - 1, 1}});
  } else {
    bar_polyline(dc, grey, {{0, h}, {0, 0}, {w, 0}});
    bar_polyline(dc, grey, {{w - 1, 1}, {1, 1}, {1, h - 1}});
    bar_polyline(dc, white, {{w, 0}, {w, h}, {0, h}});
  }
}

void bar_relay_mouse(HWND bar, HWND tooltip, const MSG* m) {
  if (!bar || !tooltip || !m || m->message < WM_MOUSEMOVE || m->message > 0x205 || m->message == WM_LBUTTONDBLCLK)
    return;
  // Only direct children of the bar count; moves over its own background are not relayed.
  if (!m->hwnd || GetParent(m->hwnd) != bar) return;
  MSG copy = *m;
  SendMessageA(tooltip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&copy));
}
