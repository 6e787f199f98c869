// The tool palette's window and buttons: the palette table laid out by the shared placement
// walk, 3D-framed picture buttons with press tracking, their actions handed to the zone editor
// (tools, rotations) or to the main window (zooms, analysis, deskew), tooltips from the catalog,
// the menu and the drawing tools' zone counts, and the tool cursor of the canvas (the handle
// positions in keypad order, the arrow, and the program's "poly", "newcross" and "hand").
#include "app/shell/bars/tool_palette.h"

#include <commctrl.h>

#include <cstring>

#include "app/shell/bars/button_bar.h"
#include "app/shell/services/catalog.h"
#include "app/shell/services/later_parts.h"
#include "app/shell/frame/main_window.h"
#include "app/shell/services/shell_globals.h"
#include "app/shell/bars/toolbar.h"

// Buttons are built from a writable copy of the palette table, and each one's row holds the state
// that draw and act use. g_tool_button remembers which of the three drawing buttons is in force,
// and both a click here and the editor's calls to bar_press_tool or bar_set_tool_count can change
// it. State changes asked for from outside a click travel as kBarSetState messages to the palette
// window, so they do nothing while it does not exist. pv_set_tool_cursor keeps the pressed button
// in step with the canvas cursor.
HWND g_palette_tooltip = nullptr;
int32_t g_tool_button = 6146;

namespace {

// The position in this list is also the index into g_counts and the line number handed to the
// editor, so the order must stay the same in all three uses.
constexpr int32_t kDrawButtons[3] = {6146, 6147, 6153};
constexpr int32_t kCountChars = 11;

BarRow g_rows[kPaletteRowCount];
char g_counts[3][kCountChars + 1];
// Index of the count that the next bar_tool_take_count fills, from 0 to 2.
int32_t g_next_tool = 0;
HHOOK g_palette_hook = nullptr;

int32_t draw_index(int32_t id) {
  for (int k = 0; k < 3; ++k)
    if (kDrawButtons[k] == id) return k;
  return -1;
}

void press(int32_t id) {
  if (g_tool_palette) SendMessageA(g_tool_palette, kBarSetState, WPARAM(id), kBarPressed);
}

LRESULT CALLBACK hook(int code, WPARAM wp, LPARAM lp) {
  if (code == HC_ACTION && wp == PM_REMOVE)
    bar_relay_mouse(g_tool_palette, g_palette_tooltip, reinterpret_cast<const MSG*>(lp));
  return CallNextHookEx(g_palette_hook, code, wp, lp);
}

void build(HWND w) {
  HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  // The table is copied anew for each window, so states left over from an earlier palette do not
  // carry over.
  std::memcpy(g_rows, kPaletteRows, sizeof g_rows);
  g_palette_tooltip = bar_make_tooltip(w);
  const BarPlan plan = bar_build_buttons(w, g_rows, kPaletteRowCount, "PreviewButtonClass", g_palette_tooltip);
  bar_set_property(w, "TALL", plan.my + 3 * GetSystemMetrics(SM_CYBORDER));
  bar_set_property(w, "WIDE", plan.mx + 5);
  if (g_palette_tooltip) g_palette_hook = SetWindowsHookExA(WH_GETMESSAGE, hook, nullptr, GetCurrentThreadId());
  SetCursor(old);
  tb_sync_with_settings();
  app_layout_children();
}

void draw(HWND w, HDC dc) {
  const BarRow* row = bar_row_of(w);
  if (!row) return;
  const bool pressed = row->state == kBarPressed;
  // The disabled look needs both the flag and the state; a row in the disabled state without the
  // flag is drawn like a released one.
  const bool disabled = (row->flags & kBarDisable) && row->state == kBarDisabled;
  const char* picture = row->bitmap2 && (pressed || disabled) ? row->bitmap2 : row->bitmap;
  // A framed picture sits 1 pixel in, and 2 while pressed, so that it seems to sink with the
  // button. Flat and disabled buttons keep theirs at 0.
  const int32_t offset = (row->flags & kBarFlat) || disabled ? 0 : pressed ? 2 : 1;
  bar_blit(dc, picture, offset, offset);
  RECT c;
  GetClientRect(w, &c);
  if (!(row->flags & kBarFlat)) bar_frame_3d(dc, c.right - 1, c.bottom - 1, pressed || disabled);
}

// The editor is reached through an optional callback; without one the request is dropped.
void editor(int32_t id, int32_t line, int32_t x) {
  if (g_bar_services.editor) g_bar_services.editor(id, line, x);
}

void act(HWND button, BarRow* row) {
  const int32_t id = row->command;
  switch (id) {
    case 6148: editor(5712, 0, 0); break;
    case 6149: editor(5713, 0, 0); break;
    case 6150: editor(5714, 0, 0); break;
    case 6145: editor(5886, 0, 178); break;
    case 6146:
    case 6147:
    case 6153:
      // The editor may settle on another line (a type short of its minimum): its button stays.
      g_tool_button = id;
      editor(5886, 0, 1);
      editor(5887, draw_index(id), 0);
      // These calls can change g_tool_button through bar_set_tool_count. If 6147 was clicked and
      // the editor reports row 0, the variable now holds 6146, and the group is settled around
      // that button's row instead of the clicked one.
      if (g_tool_button != id) {
        HWND bar = GetParent(button);
        bar_release_group(bar, g_rows, kPaletteRowCount, bar_row_of(GetDlgItem(bar, g_tool_button)));
        return;
      }
      break;
    case 5649:
    case 5651:
    case 5652:
      // Pressed before the command goes out, because SendMessageA returns only after the main
      // window has handled it.
      press(id);
      SendMessageA(g_main_window, WM_COMMAND, WPARAM(id), -1);
      break;
    case 6151:
    case 6180: SendMessageA(g_main_window, WM_COMMAND, WPARAM(id), -1); break;
    default: break;
  }
  bar_release_group(GetParent(button), g_rows, kPaletteRowCount, row);
}

// Null counts as empty text. lstrcpynA keeps at most 11 characters and always ends the string, so
// a longer count is cut instead of overrunning its slot.
void keep_count(int32_t k, const char* text) {
  const std::string c = bar_bracket_text(text ? text : "");
  lstrcpynA(g_counts[k], c.c_str(), kCountChars + 1);
}

}  // namespace

// A row outside 0 to 2 leaves the drawing button as it is and just presses it again.
void bar_press_tool(int32_t row) {
  if (row >= 0 && row < 3) g_tool_button = kDrawButtons[row];
  press(g_tool_button);
}

// Unlike bar_press_tool this ignores a row out of range altogether, and it records the drawing
// button without pressing it.
void bar_set_tool_count(int32_t row, const char* text) {
  if (row < 0 || row >= 3) return;
  g_tool_button = kDrawButtons[row];
  keep_count(row, text);
  ui_update_ocr_commands(1);
}

void bar_tool_reset() { g_next_tool = 0; }

void bar_tool_take_count(const char* text) {
  keep_count(g_next_tool, text);
  // The index stops at 2, so a fourth take without a reset overwrites the count of 6153.
  if (g_next_tool < 2) ++g_next_tool;
}

std::string bar_palette_tooltip_text(int32_t id) {
  std::string s;
  switch (id) {
    case 5649:
    case 5651:
    case 5652: {
      char buf[kTooltipTextSize];
      // The zooms borrow their text from the main menu. Without a main window the menu is null and
      // buf comes back as an empty string.
      tb_menu_item_text(g_main_window ? GetMenu(g_main_window) : nullptr, id, buf, sizeof buf);
      s = buf;
      break;
    }
    case 6145: s = bar_text(0x1700, 228); break;
    case 6146: s = bar_text(0x1900, 112) + ": " + g_counts[0]; break;
    case 6147: s = bar_text(0x1900, 113) + ": " + g_counts[1]; break;
    case 6153: s = bar_text(0x1900, 114) + ": " + g_counts[2]; break;
    case 6148: s = bar_strip_amp(bar_text(0x1900, 75)); break;
    case 6149: s = bar_strip_amp(bar_text(0x1900, 76)); break;
    case 6150: s = bar_strip_amp(bar_text(0x1900, 74)); break;
    case 6151: s = bar_text(0x1900, 37); break;
    case 6180: s = bar_text(0x1900, 254); break;
    default: break;
  }
  // Leaves room for the terminating zero within kTooltipTextSize.
  return s.substr(0, kTooltipTextSize - 1);
}

void pv_set_tool_cursor(HWND, int32_t tool) {
  if (!g_zone_canvas) return;
  LPCSTR system = nullptr;
  const char* own = nullptr;
  switch (tool) {
    case '1':
    case '9': system = IDC_SIZENESW; break;
    case '2':
    case '8': system = IDC_SIZENS; break;
    case '3':
    case '7': system = IDC_SIZENWSE; break;
    case '4':
    case '6': system = IDC_SIZEWE; break;
    case '5': system = IDC_SIZE; break;
    case 'n': system = IDC_ARROW; break;
    case 'p': own = "poly"; break;
    case 'r': own = "newcross"; break;
    case 's': own = "hand"; break;
    // An unknown tool changes neither the cursor nor the pressed button.
    default: return;
  }
  HCURSOR c = own ? LoadCursorA(g_instance, own) : LoadCursor(nullptr, system);
  if (!c) c = LoadCursor(nullptr, IDC_CROSS);
  // The class cursor is what Windows restores on later mouse moves over the canvas, while
  // SetCursor shows the new shape at once. With one of the two missing, the change would come late
  // or not last.
  SetClassLongPtrA(g_zone_canvas, GCLP_HCURSOR, reinterpret_cast<LONG_PTR>(c));
  SetCursor(c);
  // Arrow and hand press 6145. The cross presses the drawing button, or 6145 when
  // ui_ocr_language_not_rtl says no. The digits and 'p' leave the buttons alone.
  if (tool == 'n' || tool == 's') press(6145);
  else if (tool == 'r') press(ui_ocr_language_not_rtl() ? g_tool_button : 6145);
  if (g_tool_palette) UpdateWindow(g_tool_palette);
}

LRESULT CALLBACK bar_palette_wndproc(HWND w, UINT message, WPARAM wp, LPARAM lp) {
  switch (message) {
    case WM_NCCREATE: return bar_nccreate(w, message, wp, lp);
    case WM_CREATE:
      g_tool_palette = w;
      // Cleared before build, so the drawing tools' tooltips start with empty counts.
      std::memset(g_counts, 0, sizeof g_counts);
      build(w);
      return 0;
    case WM_DESTROY:
      if (g_tool_palette == w) g_tool_palette = nullptr;
      if (g_palette_hook) UnhookWindowsHookEx(g_palette_hook);
      g_palette_hook = nullptr;
      g_palette_tooltip = nullptr;
      RemovePropA(w, "TALL");
      RemovePropA(w, "WIDE");
      return 0;
    case WM_NOTIFY:
      bar_tooltip_notify(lp, [](HWND b) { return bar_palette_tooltip_text(GetDlgCtrlID(b)); });
      return 0;
    case WM_LBUTTONDOWN: bar_close_logos(true); break;
    case kBarQuery: return 0;
    case kBarSetState: return bar_set_state(w, g_rows, kPaletteRowCount, int32_t(wp), int32_t(lp));
    default: break;
  }
  return DefWindowProcA(w, message, wp, lp);
}

LRESULT CALLBACK bar_palette_button_wndproc(HWND w, UINT message, WPARAM wp, LPARAM lp) {
  LRESULT result = 0;
  if (bar_button_common(w, message, wp, lp, draw, &result)) return result;
  switch (message) {
    case WM_LBUTTONDOWN: {
      bar_close_logos(false);
      BarRow* row = bar_row_of(w);
      if (!row || !g_ui_idle) break;
      const int32_t id = row->command;
      // Asked before tracking, so that a refused tool shows its message without going down first.
      // Rotations, zooms and the other commands do not depend on the language.
      if ((id == 6145 || draw_index(id) >= 0) && !ui_ocr_language_not_rtl()) {
        msg_language_unavailable(w);
        break;
      }
      if (bar_track_button(w) == 1) act(w, row);
      break;
    }
    default: break;
  }
  return DefWindowProcA(w, message, wp, lp);
}
