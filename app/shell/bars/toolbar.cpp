// The main toolbar's window and buttons. The rows of the toolbar table are laid out by the
// shared placement walk; each button draws its picture (the acquire button's by input source,
// a toggle's second picture while pressed), a one-pixel frame while the mouse is over it, and
// its caption below. A WH_GETMESSAGE hook follows the mouse from button to button (messages
// 1031 and 1032) and relays the moves to the tooltip control; tb_sync_with_settings brings the
// input-source, analysis, learning and language buttons in line with the settings.
#include "app/shell/bars/toolbar.h"

#include <commctrl.h>

#include <cstring>

#include "app/settings/settings_record.h"
#include "app/shell/bars/button_bar.h"
#include "app/shell/services/catalog.h"
#include "app/shell/services/later_parts.h"
#include "app/shell/frame/main_window.h"
#include "app/shell/scan/scan_binding.h"
#include "app/shell/services/settings_win32.h"
#include "app/shell/services/shell_globals.h"

// The toolbar window builds its buttons from a writable copy of the toolbar table, and their
// pictures, captions and tooltips are worked out anew from settings and globals when needed.
// Clicks run through bar_track_button into act, which sends or posts a command or changes a
// setting. tb_sync_with_settings works the other way, setting button states from the settings
// through kBarSetState. The message hook turns mouse moves into enter and leave messages, which
// set the hot mark that draw shows as a frame. All of this hangs on g_toolbar, set first in
// WM_CREATE and cleared in WM_DESTROY.
HWND g_toolbar_tooltip = nullptr;
// The button last seen under the mouse, or null. The hook compares against it to tell a change of
// button from a move within one.
HWND g_toolbar_hot = nullptr;
// Language whose name the 5406 caption shows. While it is 0 or less, the caption uses language 1.
int32_t g_toolbar_language = -1;
// Any value other than 1 stops clicks and hover frames while the buttons keep their states.
int32_t g_toolbar_active = 1;

namespace {

constexpr int32_t kToolbarChildId = 2;
constexpr int32_t kCaptionRise = 20;  // the caption's top above the button's bottom, pixels
constexpr COLORREF kGrey = RGB(128, 128, 128), kWhite = RGB(255, 255, 255);

BarRow g_rows[kToolbarRowCount];
HFONT g_toolbar_font = nullptr;
HPEN g_toolbar_pen = nullptr;
HHOOK g_toolbar_hook = nullptr;

void redraw(int32_t id) {
  if (HWND b = g_toolbar ? GetDlgItem(g_toolbar, id) : nullptr) InvalidateRect(b, nullptr, FALSE);
}

void set_state(int32_t id, int32_t state) {
  if (g_toolbar) SendMessageA(g_toolbar, kBarSetState, WPARAM(id), state);
}

LRESULT CALLBACK tb_hook(int code, WPARAM wp, LPARAM lp) {
  const MSG* m = reinterpret_cast<const MSG*>(lp);
  if (code == HC_ACTION && wp == PM_REMOVE && m && m->message == WM_MOUSEMOVE && g_toolbar) {
    // Just direct children of the toolbar count, so a move over any other window of this thread
    // yields null and ends the hover.
    HWND over = m->hwnd && GetParent(m->hwnd) == g_toolbar ? m->hwnd : nullptr;
    if (over != g_toolbar_hot) {
      HWND old = g_toolbar_hot;
      // Stored before the messages go out, so code they run already sees the new button. The old
      // one is told first, which leaves no moment with two frames.
      g_toolbar_hot = over;
      if (old) SendMessageA(g_toolbar, kBarLeave, WPARAM(old), 0);
      if (over) SendMessageA(g_toolbar, kBarEnter, WPARAM(over), 0);
    }
    if (over && g_toolbar_tooltip) {
      // The tooltip gets a copy, so the message that the application is about to handle stays
      // untouched.
      MSG copy = *m;
      SendMessageA(g_toolbar_tooltip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&copy));
    }
  }
  return CallNextHookEx(g_toolbar_hook, code, wp, lp);
}

void make_font() {
  const int32_t charset = ui_charset_for_ui_language();
  g_toolbar_font = CreateFontA(14, 0, 0, 0, FW_LIGHT, 0, 0, 0, DWORD(charset), 0, 0, 0, 0,
                               charset == ANSI_CHARSET ? "Arial" : nullptr);
  // Second try without a face name: slightly taller, medium weight, any font of the swiss family.
  // If this fails too, draw uses the stock GUI font.
  if (!g_toolbar_font)
    g_toolbar_font = CreateFontA(15, 0, 0, 0, FW_MEDIUM, 0, 0, 0, DWORD(charset), 0, 0, 0, FF_SWISS, nullptr);
}

void build(HWND w) {
  HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  std::memcpy(g_rows, kToolbarRows, sizeof g_rows);
  g_toolbar_tooltip = bar_make_tooltip(w);
  const BarPlan plan = bar_build_buttons(w, g_rows, kToolbarRowCount, "ToolBarButtonClass", g_toolbar_tooltip);
  bar_set_property(w, "TALL", plan.my + 3 * GetSystemMetrics(SM_CYBORDER));
  bar_set_property(w, "WIDE", plan.mx + 2 + 2 * GetSystemMetrics(SM_CXBORDER));
  // Hover frames depend on this hook as well, so without a tooltip window the buttons do not light
  // up either.
  if (g_toolbar_tooltip) g_toolbar_hook = SetWindowsHookExA(WH_GETMESSAGE, tb_hook, nullptr, GetCurrentThreadId());
  SetCursor(old);
  tb_sync_with_settings();
  app_layout_children();
}

// A grey line 4 pixels above the top of button id with a white one above it.
void separator(HWND w, HDC dc, int32_t id) {
  HWND b = GetDlgItem(w, id);
  if (!b) return;
  RECT r, bar;
  GetWindowRect(b, &r);
  // Both corners are converted in one call, which lets Windows keep left and right in order when
  // the window is mirrored.
  MapWindowPoints(nullptr, w, reinterpret_cast<POINT*>(&r), 2);
  GetWindowRect(w, &bar);
  // A bar 200 pixels wide gets a line from 8 to 192. With the button's top at 60, the grey line is
  // at y = 56 and the white one at 55.
  const int32_t y = r.top - 4, right = (bar.right - bar.left) - 8;
  HGDIOBJ old = SelectObject(dc, g_toolbar_pen ? static_cast<HGDIOBJ>(g_toolbar_pen) : GetStockObject(BLACK_PEN));
  MoveToEx(dc, 8, y, nullptr);
  LineTo(dc, right, y);
  // The pen is deleted in WM_DESTROY, so it must not stay selected.
  SelectObject(dc, old);
  bar_polyline(dc, kWhite, {{8, y - 1}, {right, y - 1}});
}

void draw(HWND w, HDC dc) {
  const BarRow* row = bar_row_of(w);
  if (!row) return;
  const bool pressed = row->state == kBarPressed;
  const char* picture = tb_button_picture(w);
  RECT c;
  GetClientRect(w, &c);
  // Buttons with this flag have no lasting frame: the picture sits at 0, and the frame is drawn
  // over its edge just while hot is 1.
  if (row->flags & kBarHot) {
    bar_blit(dc, picture, 0, 0);
    if (row->hot == 1) {
      const int32_t x1 = c.right - 3, y1 = c.bottom - 3;  // the picture's last pixel
      // Light from the top left makes the button look raised; swapping the two colours while it is
      // pressed makes it look sunken.
      const COLORREF light = pressed ? kGrey : kWhite, dark = pressed ? kWhite : kGrey;
      // First the left and top edges, then the right and bottom ones. In a client area 40 wide, x1
      // is 37.
      bar_polyline(dc, light, {{0, y1}, {0, 0}, {x1, 0}});
      bar_polyline(dc, dark, {{x1, 0}, {x1, y1}, {0, y1}});
    }
  } else {
    const bool disabled = (row->flags & kBarDisable) && row->state == kBarDisabled;
    const int32_t offset = (row->flags & kBarFlat) || disabled ? 0 : pressed ? 2 : 1;
    bar_blit(dc, picture, offset, offset);
    if (!(row->flags & kBarFlat)) bar_frame_3d(dc, c.right - 1, c.bottom - 1, pressed || disabled);
  }
  const std::string caption = bar_strip_amp(tb_caption(row->command));
  HGDIOBJ old = SelectObject(dc, g_toolbar_font ? g_toolbar_font : GetStockObject(DEFAULT_GUI_FONT));
  SetBkMode(dc, TRANSPARENT);
  SIZE sz{};
  GetTextExtentPoint32A(dc, caption.c_str(), int(caption.size()), &sz);
  // Centred across the client width; a caption wider than the button gets a negative x and loses
  // both ends.
  TextOutA(dc, (c.right - sz.cx) / 2, c.bottom - kCaptionRise, caption.c_str(), int(caption.size()));
  SelectObject(dc, old);
}

// A piece of the learning tooltip, cut so that the whole stays within 198 characters.
void add_cut(std::string& s, const std::string& piece) {
  constexpr size_t kMax = 198;
  // With 190 characters collected, at most 8 more of the piece are taken; at 198 further pieces
  // are dropped whole.
  if (s.size() < kMax) s += piece.substr(0, kMax - s.size());
}

void act(HWND button, BarRow* row) {
  switch (row->command) {
    case 330:
      // The row already holds the state after the click: pressed sends 335, released sends 330.
      SendMessageA(g_main_window, WM_COMMAND, row->state == kBarPressed ? 335 : 330, -1);
      // Sent, not posted, so the command is done by now and the button can be set to the source
      // that is really selected, even if the change did not go through.
      tb_sync_with_settings();
      break;
    case 340: SendMessageA(g_main_window, WM_COMMAND, 5544, -1); break;
    case 341:
      // The setting follows the button's new state, and the menu is then refreshed to agree with
      // it.
      g_settings_record.interactive_learning = row->state == kBarPressed ? 1 : 0;
      set_menu_from_settings();
      break;
    // Posted, so the click finishes and the group below is settled before the command runs.
    default: PostMessageA(g_main_window, WM_COMMAND, WPARAM(row->command), -1); break;
  }
  bar_release_group(GetParent(button), g_rows, kToolbarRowCount, row);
}

}  // namespace

const char* tb_button_picture(HWND button) {
  const BarRow* row = bar_row_of(button);
  if (!row) return nullptr;
  // This picture depends on the selected source and not on the button's state, so a change of
  // source needs a redraw, which tb_sync_with_settings asks for.
  if (row->command == 5550) return scan_scanner_selected() ? "SCAN" : "SCFL";
  const bool disabled = (row->flags & kBarDisable) && row->state == kBarDisabled;
  return row->bitmap2 && (row->state == kBarPressed || disabled) ? row->bitmap2 : row->bitmap;
}

std::string tb_caption(int32_t id) {
  switch (id) {
    case 5911: return g_wizard_on_toolbar ? bar_text(0x1900, 151) : bar_text(0x1900, 100);
    case 5550: {
      if (scan_scanner_selected()) return bar_text(0x1900, 97);
      std::string t = bar_text(0x1900, 1);
      // Keeps the text before the first full stop, so "Open..." would become "Open". Without a
      // full stop, find returns npos and the whole text stays.
      return t.substr(0, t.find('.'));
    }
    case 5665: return bar_text(0x1900, 98);
    case 5549: return bar_text(0x1900, 99);
    case 5406: {
      char name[64];
      return msg_short_language_name(g_toolbar_language <= 0 ? 1 : g_toolbar_language, name, sizeof name)
                 ? std::string(name)
                 : std::string();
    }
    case 330: return bar_text(0x1900, 101);
    case 340: {
      const std::string t = bar_text(0xFB00, 74);
      // The text from 0xFB00 is used only if it is not empty and g_catalog_hit is set after its
      // lookup; otherwise the one from 0x1B00 serves.
      return !t.empty() && g_catalog_hit ? t : bar_text(0x1B00, 74);
    }
    case 341: return bar_text(0x1B00, 142);
    case 5386: return bar_text(0x1900, 96);
    case 5381: return bar_text(0x1B00, 97);
    default: return "";
  }
}

std::string tb_tooltip_text(int32_t id) {
  std::string s;
  switch (id) {
    case 5911: s = g_wizard_on_toolbar ? bar_text(0x1900, 152) : bar_text(0x1900, 88); break;
    case 5550: s = bar_text(0x1900, 81); break;
    case 5665: s = bar_text(0x1900, 82); break;
    case 5549:
      s = bar_text(0x1900, 83);
      if (g_settings_record.font_type == 1) s += ": " + bar_strip_amp(bar_text(0x1900, 123));
      break;
    case 5406: s = bar_text(0x1900, 84); break;
    case 330: s = bar_text(0x1900, 86); break;
    case 340: s = bar_text(0x1900, 87); break;
    case 341: {
      const int32_t mode = g_settings_record.dictionary_mode;
      // The pieces build up as learning state, colon, dictionary path and mode in brackets. Each
      // goes through add_cut, so a long path costs the end of the text and not the limit.
      add_cut(s, g_settings_record.interactive_learning == 1 ? bar_text(0x1900, 89) : bar_text(0x1900, 90));
      add_cut(s, ": ");
      // strnlen stops at the end of the array, so a path that fills it without a terminating zero
      // is still read within bounds.
      add_cut(s, std::string(g_settings_record.dictionary_path,
                             strnlen(g_settings_record.dictionary_path, sizeof g_settings_record.dictionary_path)));
      add_cut(s, " (");
      // Modes 5569, 5570 and 5571 map to texts 164, 165 and 166; any other mode leaves the
      // brackets empty.
      add_cut(s, mode >= 5569 && mode <= 5571 ? bar_text(0x1500, uint32_t(164 + mode - 5569)) : std::string());
      add_cut(s, ")");
      break;
    }
    case 5386: s = bar_text(0x1900, 80); break;
    case 5381: s = bar_text(0x1900, 85); break;
    default: break;
  }
  return s.substr(0, kTooltipTextSize - 1);
}

// Returns the length of what was stored, after cutting to size. A null menu or a missing item
// gives an empty string, and a null buffer or a size of 0 or less is left untouched.
int32_t tb_menu_item_text(HMENU menu, int32_t id, char* buffer, int32_t size) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = 0;
  if (!menu) return 0;
  char raw[256] = "";
  GetMenuStringA(menu, UINT(id), raw, sizeof raw, MF_BYCOMMAND);
  const std::string t = bar_menu_caption(raw);
  lstrcpynA(buffer, t.c_str(), size);
  return int32_t(std::strlen(buffer));
}

HWND tb_create_toolbar(HWND main_window) {
  if (!main_window) return nullptr;
  // For a right-to-left language this style keeps a mirrored layout from passing on to the
  // buttons. The window is created hidden, as WS_VISIBLE is missing.
  return CreateWindowExA(ui_is_rtl_language() ? WS_EX_NOINHERITLAYOUT : 0, "ToolBarClass", "Tools",
                         WS_CHILD | WS_BORDER, 0, 0, 200, 100, main_window,
                         reinterpret_cast<HMENU>(INT_PTR(kToolbarChildId)), g_instance, nullptr);
}

void tb_sync_with_settings() {
  if (!g_toolbar) return;
  const SettingsRecord& s = g_settings_record;
  // This button stands for the source that is not a scanner, so it is pressed when no scanner is
  // selected.
  set_state(330, scan_scanner_selected() ? kBarReleased : kBarPressed);
  if (s.ocr_language != g_toolbar_language) {
    char name[64];
    // The new language is taken over only if its name can be found. Otherwise the caption keeps
    // the former one, and the next sync tries again.
    if (msg_short_language_name(s.ocr_language, name, sizeof name)) g_toolbar_language = s.ocr_language;
    redraw(5406);
  }
  // The looks of these two follow globals and not their states, so setting a state would not
  // refresh them.
  redraw(5550);
  redraw(5911);
  set_state(340, s.page_analysis ? kBarPressed : kBarReleased);
  // A language that does not allow learning wins over the stored setting, which itself stays
  // unchanged.
  set_state(341, !ui_language_allows_learning()       ? kBarDisabled
                 : s.interactive_learning == 1 ? kBarPressed
                                               : kBarReleased);
  UpdateWindow(g_toolbar);
}

LRESULT CALLBACK tb_wndproc(HWND w, UINT message, WPARAM wp, LPARAM lp) {
  switch (message) {
    case WM_NCCREATE: return bar_nccreate(w, message, wp, lp);
    case WM_CREATE:
      // The handle comes first because build calls tb_sync_with_settings, which does nothing while
      // it is null. Font and pen are ready before any button is drawn.
      g_toolbar = w;
      make_font();
      g_toolbar_pen = CreatePen(PS_SOLID, 1, kGrey);
      build(w);
      return 0;
    case WM_DESTROY:
      // Window properties have to be removed before the window is gone.
      RemovePropA(w, "TALL");
      RemovePropA(w, "WIDE");
      if (g_toolbar_hook) UnhookWindowsHookEx(g_toolbar_hook);
      g_toolbar_hook = nullptr;
      if (g_toolbar_font) DeleteObject(g_toolbar_font);
      if (g_toolbar_pen) DeleteObject(g_toolbar_pen);
      g_toolbar_font = nullptr;
      g_toolbar_pen = nullptr;
      g_toolbar_hot = nullptr;
      g_toolbar_tooltip = nullptr;
      if (g_toolbar == w) g_toolbar = nullptr;
      return 0;
    case WM_PAINT: {
      // The default handling validates the window and must come first; the separators are then
      // drawn on top through a separate device context.
      DefWindowProcA(w, message, wp, lp);
      HDC dc = GetDC(w);
      separator(w, dc, 5550);
      separator(w, dc, 5406);
      ReleaseDC(w, dc);
      return 0;
    }
    case WM_NOTIFY:
      bar_tooltip_notify(lp, [](HWND b) { return tb_tooltip_text(GetDlgCtrlID(b)); });
      return 0;
    case WM_LBUTTONDOWN: bar_close_logos(true); break;
    case kBarQuery: return 0;
    case kBarSetState: return bar_set_state(w, g_rows, kToolbarRowCount, int32_t(wp), int32_t(lp), 5406);
    case kBarEnter:
    case kBarLeave: {
      HWND b = reinterpret_cast<HWND>(wp);
      // The handle comes from the hook's memory of the last button, so it is checked to be a child
      // of this bar before its row is used.
      BarRow* row = b && GetParent(b) == w ? bar_row_of(b) : nullptr;
      if (!row) return 0;
      // A leave clears the mark in every case, while an enter sets it only for a button that is
      // not disabled on an active toolbar.
      if (row->flags & kBarHot)
        row->hot = message == kBarEnter && row->state != kBarDisabled && g_toolbar_active == 1 ? 1 : 0;
      InvalidateRect(b, nullptr, FALSE);
      return 1;
    }
    default: break;
  }
  return DefWindowProcA(w, message, wp, lp);
}

LRESULT CALLBACK tb_button_wndproc(HWND w, UINT message, WPARAM wp, LPARAM lp) {
  LRESULT result = 0;
  if (bar_button_common(w, message, wp, lp, draw, &result)) return result;
  switch (message) {
    case WM_LBUTTONDOWN: {
      bar_close_logos(false);
      // Tracking stands last in the condition below, so a press begins only after the other checks
      // pass, and act runs only when tracking returns 1.
      BarRow* row = bar_row_of(w);
      // A disabled button ignores clicks, whether or not its row may be disabled as a window.
      if (row && g_ui_idle && g_toolbar_active == 1 && row->state != kBarDisabled && bar_track_button(w) == 1)
        act(w, row);
      break;
    }
    default: break;
  }
  return DefWindowProcA(w, message, wp, lp);
}
