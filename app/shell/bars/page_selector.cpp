// The page selector's window and its 52 buttons (previous, next, and 50 page buttons). The
// layout takes the slot count, the arrows and the first shown page from the portable
// arithmetic and moves the buttons 22 pixels apart; a page button tracks its press and asks the
// main window for its page (command 353 with the page index), its popup menu for selecting,
// deleting and moving its page; tooltips describe the page. Numbers from 100 on use a smaller
// font.
#include "app/shell/bars/page_selector.h"

#include <commctrl.h>
#include <windowsx.h>

#include <cstdio>
#include <cstring>

#include "app/shell/bars/button_bar.h"
#include "app/shell/services/catalog.h"
#include "app/shell/services/later_parts.h"
#include "app/shell/frame/main_window.h"
#include "app/shell/services/shell_globals.h"
#include "app/shell/services/title.h"

// Creating the window stores its handle, makes the fonts and builds the child buttons once, all
// hidden. From then on bar_layout_selpage decides which of them show, where they stand and which
// one looks pressed. Each button carries a pointer to its row in g_rows, and the state in that row
// governs both its drawing and its clicks. g_selpage_first ties button ids to page indexes, so the
// layout has to run again when the page count or the current page changes.
HWND g_selpage_tooltip = nullptr;
// Both input and output of the layout: the plan gets the old value and returns the new one, so the
// shown range carries over from one layout to the next.
int32_t g_selpage_first = 0;

namespace {

constexpr int32_t kSelectorChildId = 4;
constexpr int32_t kPrev = 350, kNext = 352, kFirstPage = 1000;
constexpr int32_t kButtonCount = kSelpageButtons + 2;
constexpr int32_t kTextTop = 8;  // the page number's top in the button, pixels

// Row 0 is the previous arrow, row 1 the next arrow, and page button k has row 2 + k. The buttons
// hold addresses into this array, so it must outlive them and stay in place.
BarRow g_rows[kButtonCount];
HFONT g_selpage_font = nullptr, g_selpage_small_font = nullptr;
HHOOK g_selpage_hook = nullptr;

// For a charset other than ANSI the face name is null, which lets GDI choose a face by charset
// instead of forcing Arial.
HFONT make_font(int32_t height) {
  const int32_t charset = ui_charset_for_ui_language();
  return CreateFontA(height, 0, 0, 0, FW_LIGHT, 0, 0, 0, DWORD(charset), 0, 0, 0, 0,
                     charset == ANSI_CHARSET ? "Arial" : nullptr);
}

// Messages peeked without removal are skipped; otherwise the same mouse message could be relayed
// twice, once when peeked and again when taken from the queue.
LRESULT CALLBACK hook(int code, WPARAM wp, LPARAM lp) {
  if (code == HC_ACTION && wp == PM_REMOVE)
    bar_relay_mouse(g_page_selector, g_selpage_tooltip, reinterpret_cast<const MSG*>(lp));
  return CallNextHookEx(g_selpage_hook, code, wp, lp);
}

// Zero-based page index: with g_selpage_first at 50, button 1003 stands for page index 53,
// labelled 54. The result means nothing for the arrows, so callers rule those out first.
int32_t page_of(HWND button) { return g_selpage_first + GetDlgCtrlID(button) - kFirstPage; }
bool is_page_button(int32_t id) { return id >= kFirstPage && id < kFirstPage + kSelpageButtons; }

void build(HWND w) {
  HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  g_selpage_tooltip = bar_make_tooltip(w);
  for (int32_t i = 0; i < kButtonCount; ++i) {
    // i = 0 gives 350, i = 1 gives 352, i = 2 gives 1000 and i = 51 gives 1049.
    const int32_t id = i == 0 ? kPrev : i == 1 ? kNext : kFirstPage + i - 2;
    g_rows[i] = {nullptr, nullptr, kBarPush, id, kBarReleased, 0, 0};
    // Without WS_VISIBLE the button stays hidden, at a dummy size, until the layout places it. For
    // a child window the menu argument carries the id.
    HWND b = CreateWindowExA(0, "SelpageButtonClass", nullptr, WS_CHILD, 0, 0, 10, 10, w,
                             reinterpret_cast<HMENU>(INT_PTR(id)), g_instance, nullptr);
    if (!b) continue;
    SetWindowLongPtrA(b, 0, reinterpret_cast<LONG_PTR>(&g_rows[i]));
    bar_add_tool(g_selpage_tooltip, w, b);
  }
  bar_set_property(w, "HEIGHT", 28 + 3 * GetSystemMetrics(SM_CYBORDER));
  // The hook serves just to feed the tooltip, so it is not installed without one.
  if (g_selpage_tooltip) g_selpage_hook = SetWindowsHookExA(WH_GETMESSAGE, hook, nullptr, GetCurrentThreadId());
  SetCursor(old);
  app_layout_children();
}

void draw(HWND w, HDC dc) {
  const BarRow* row = bar_row_of(w);
  if (!row) return;
  const int32_t id = row->command;
  const bool current = is_page_button(id) && page_of(w) == pipe_current_page();
  bar_blit(dc, id == kPrev ? "prevpage" : id == kNext ? "nextpage" : current ? "selpagea" : "selpage", 0, 0);
  RECT c;
  GetClientRect(w, &c);
  bar_frame_3d(dc, c.right - 1, c.bottom - 1, row->state == kBarPressed, false);
  if (!is_page_button(id)) return;
  const int32_t number = page_of(w) + 1;
  char label[16];
  std::snprintf(label, sizeof label, "%i", int(number));
  // Three digits need more width, so page index 99, labelled 100, is the first in the small font.
  HFONT font = number >= 100 ? g_selpage_small_font : g_selpage_font;
  HGDIOBJ old = SelectObject(dc, font ? font : GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  SIZE sz{};
  GetTextExtentPoint32A(dc, label, int(std::strlen(label)), &sz);
  // The client area starts at 0, so c.right is its width: 20 pixels with a 12 pixel text puts the
  // text at x = 4.
  TextOutA(dc, (c.right - sz.cx) / 2, kTextTop, label, int(std::strlen(label)));
  // The font must leave the device context again, since WM_DESTROY deletes it.
  SelectObject(dc, old);
}

std::string tooltip_text(HWND b) {
  const int32_t id = GetDlgCtrlID(b);
  if (id == kPrev) return bar_strip_amp(bar_text(0x1900, 240));
  if (id == kNext) return bar_strip_amp(bar_text(0x1900, 241));
  char d[300];
  return bar_strip_amp(ui_page_description(d, sizeof d, page_of(b)));
}

// Accepts a null button, so one whose creation failed is passed over. Neither move repaints; the
// layout redraws the whole bar once at the end.
void place(HWND b, bool shown, int32_t x) {
  if (!b) return;
  if (shown) {
    MoveWindow(b, x, 2, kSelpageButtonW, kSelpageButtonH, FALSE);
    ShowWindow(b, SW_SHOWNA);
  } else {
    ShowWindow(b, SW_HIDE);
    MoveWindow(b, 0, 0, 0, 0, FALSE);
  }
}

}  // namespace

HMENU bar_selpage_menu(int32_t page) {
  HMENU m = CreatePopupMenu();
  if (!m) return nullptr;
  const int32_t current = pipe_current_page(), count = pipe_page_count();
  const std::string number = std::to_string(page + 1);
  // Moving is offered just for the current page, and not past either end. With 3 pages and index 2
  // current, that page's menu greys 353 and 356 and enables 354 and 355.
  const struct {
    int32_t id;
    uint32_t index;
    bool enabled;
  } items[] = {{353, 247, page != current},
               {354, 248, true},
               {355, 249, page == current && page > 0},
               {356, 250, page == current && page < count - 1}};
  for (const auto& it : items) {
    const std::string t = msg_fill(bar_text(0x1900, it.index).c_str(), {number});
    AppendMenuA(m, MF_STRING | (it.enabled ? MF_ENABLED : MF_GRAYED), UINT_PTR(it.id), t.c_str());
  }
  return m;
}

int32_t bar_layout_selpage() {
  HWND bar = g_page_selector;
  if (!bar) return -1;
  RECT c;
  GetClientRect(bar, &c);
  if (c.right <= 0 || c.bottom <= 0) return -1;
  const SelpagePlan p = bar_selpage_plan(c.right, pipe_page_count(), pipe_current_page(), g_selpage_first);
  g_selpage_first = p.first;
  int32_t x = 2;
  // With arrows and 3 slots at a step of 22, the previous arrow stands at 2, the pages at 24, 46
  // and 68, and the next arrow at 90. Without arrows the pages start at 2.
  place(GetDlgItem(bar, kPrev), p.arrows, x);
  if (p.arrows) x += kSelpageStep;
  for (int32_t k = 0; k < kSelpageButtons; ++k) {
    place(GetDlgItem(bar, kFirstPage + k), k < p.slots, x);
    if (k < p.slots) x += kSelpageStep;
  }
  place(GetDlgItem(bar, kNext), p.arrows, x);
  for (BarRow& r : g_rows) r.state = kBarReleased;
  // p.pressed counts page buttons from the first shown one, and the 2 skips the arrow rows. A
  // negative value leaves every button released.
  if (p.pressed >= 0) g_rows[2 + p.pressed].state = kBarPressed;
  RedrawWindow(bar, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  return 0;
}

void bar_layout_page_selector() { bar_layout_selpage(); }

void bar_create_page_selector(HWND main_window) {
  if (!main_window) return;
  CreateWindowExA(0, "SelpageClass", "Selpage", WS_CHILD | WS_VISIBLE | WS_BORDER, 0, 0, 200, 100, main_window,
                  reinterpret_cast<HMENU>(INT_PTR(kSelectorChildId)), g_instance, nullptr);
}

LRESULT CALLBACK bar_selpage_wndproc(HWND w, UINT message, WPARAM wp, LPARAM lp) {
  switch (message) {
    case WM_CREATE:
      // Set before build, because build ends in app_layout_children and bar_layout_selpage gives
      // up while this handle is null.
      g_page_selector = w;
      g_selpage_font = make_font(14);
      g_selpage_small_font = make_font(10);
      build(w);
      return 0;
    case WM_DESTROY:
      if (g_selpage_font) DeleteObject(g_selpage_font);
      if (g_selpage_small_font) DeleteObject(g_selpage_small_font);
      g_selpage_font = g_selpage_small_font = nullptr;
      if (g_page_selector == w) g_page_selector = nullptr;
      if (g_selpage_hook) UnhookWindowsHookEx(g_selpage_hook);
      g_selpage_hook = nullptr;
      g_selpage_tooltip = nullptr;
      RemovePropA(w, "HEIGHT");
      return 0;
    case WM_NOTIFY:
      bar_tooltip_notify(lp, tooltip_text);
      return 0;
    case WM_LBUTTONDOWN: bar_close_logos(true); break;
    case kBarQuery: return 0;
    case kBarSetState: {
      // wp is the button's id and lp its new state. Just this one row changes; the other buttons
      // keep theirs.
      BarRow* row = bar_row_of(GetDlgItem(w, int(wp)));
      if (!row) return 0;
      row->state = int32_t(lp);
      InvalidateRect(GetDlgItem(w, int(wp)), nullptr, FALSE);
      return 1;
    }
    default: break;
  }
  return DefWindowProcA(w, message, wp, lp);
}

LRESULT CALLBACK bar_selpage_button_wndproc(HWND w, UINT message, WPARAM wp, LPARAM lp) {
  LRESULT result = 0;
  if (bar_button_common(w, message, wp, lp, draw, &result)) return result;
  switch (message) {
    case WM_LBUTTONDOWN: {
      bar_close_logos(false);
      BarRow* row = bar_row_of(w);
      // The layout marks the current page's button as pressed, so a click on it ends here and
      // sends no command.
      if (!row || !g_ui_idle || row->state == kBarPressed) break;
      if (bar_track_button(w) != 1) break;
      const int32_t id = row->command;
      if (is_page_button(id)) SendMessageA(g_main_window, WM_COMMAND, 353, page_of(w));
      else SendMessageA(g_main_window, WM_COMMAND, WPARAM(id), -1);
      break;
    }
    case WM_CONTEXTMENU: {
      if (!is_page_button(GetDlgCtrlID(w))) break;
      HMENU m = bar_selpage_menu(page_of(w));
      if (!m) return 0;
      // The button itself owns the menu, so the choice comes back to this procedure as WM_COMMAND,
      // where the page index is added. That message is posted, so destroying the menu right after
      // does not lose it.
      TrackPopupMenu(m, TPM_RIGHTBUTTON, GET_X_LPARAM(lp), GET_Y_LPARAM(lp), 0, w, nullptr);
      DestroyMenu(m);
      return 0;
    }
    case WM_COMMAND:
      if (LOWORD(wp) >= 353 && LOWORD(wp) <= 356) {
        SendMessageA(g_main_window, WM_COMMAND, LOWORD(wp), page_of(w));
        return 0;
      }
      break;
    default: break;
  }
  return DefWindowProcA(w, message, wp, lp);
}
