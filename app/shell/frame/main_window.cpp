// The main window's frame. The menu bar is built by walking one table of rows (popups,
// items, separators) with catalog texts; the menu modes grey whole popups by position and
// mirror them on the toolbar; the dispatcher looks the command up in a table of id ranges and
// calls the row's handler, the handlers of later parts of the program going through their
// stand-ins until those parts exist; the children are laid out from their "WIDE" and "HEIGHT"
// window properties; dropped files become the document's pages.
#include "app/shell/frame/main_window.h"

#include <shellapi.h>

#include <cstdio>
#include <cstring>

#include "app/settings/settings_record.h"
#include "app/shell/dialogs/about_box.h"
#include "app/shell/scan/printing.h"
#include "app/shell/dialogs/wizard.h"
#include "app/shell/services/box_gate.h"
#include "app/shell/services/catalog.h"
#include "app/shell/delivery/delivery.h"
#include "app/shell/resources/catalog_ids.h"
#include "app/shell/dialogs/dialogs.h"
#include "app/shell/dialogs/image_dialogs.h"
#include "app/shell/services/later_parts.h"
#include "app/zones/zone_table.h"
#include "app/shell/frame/page_commands.h"
#include "app/shell/services/settings_win32.h"
#include "app/shell/services/shell_globals.h"

// Holds the frame together: app_frame_proc receives the main window's messages and hands commands
// to the zone canvas when there is one, otherwise to app_command_proc, which finds a row of
// kCommands and runs its handler. The menu comes from kMenu; ui_set_menu_mode greys it by popup
// position and ui_update_ocr_commands by zone and page counts, so the order of the table's popups
// and those positions belong together. The window handles below are shared state, and null means
// the child does not exist. When the toolbar comes or goes, the layout runs again.
HMENU g_main_menu = nullptr;
HFONT g_ui_font = nullptr;
HWND g_toolbar = nullptr, g_tool_palette = nullptr, g_page_selector = nullptr;
// Stays -1 until ui_set_menu_mode first runs; app_rebuild_menu then has no mode to put back.
int32_t g_menu_mode = -1;
// Set to 1 by id 5599 on WM_USER + 1 and cleared when files are dropped.
int32_t g_stop_job = 0;
int32_t g_run_interactive = 0;

namespace {

using K = MenuRowKind;
// A marker, not a text: menu_text compares the pointer and puts g_caption in its place, so rows
// must use this very constant.
constexpr const char* kCaptionArg = "\1";
constexpr const char* kMaker = "O.R.V.A.";
constexpr uint32_t kFile = 0x1900, kImg = 0x1400, kApp = 0x1700, kGen = 0x1B00;
constexpr uint32_t kToolbarSetState = 1028;  // (command id, state 2 enabled or 3 greyed)

// The seven Popup rows are positions 0 to 6 for ui_enable_popup and ui_set_menu_mode, so moving or
// adding a popup means changing those numbers too. Rows belong to the last Popup above them, and a
// Sub must be closed by EndSub before another Sub or Popup begins, since app_build_menu attaches
// the submenu only there.
const MenuRow kMenu[] = {
    {K::Popup, 0, kFile + 0, nullptr},
    {K::Item, 360, kFile + 251, nullptr}, {K::Separator, 0, 0, nullptr},
    {K::Item, 5488, kFile + 1, nullptr}, {K::Item, 5908, kFile + 38, nullptr},
    {K::Item, 5912, kFile + 42, nullptr}, {K::Item, 362, kImg + 2, nullptr}, {K::Separator, 0, 0, nullptr},
    {K::Item, 1296, kFile + 2, nullptr}, {K::Separator, 0, 0, nullptr},
    {K::Greyed, 5494, kGen + 185, nullptr}, {K::Item, 5550, kGen + 186, nullptr}, {K::Separator, 0, 0, nullptr},
    {K::Item, 5639, kFile + 3, nullptr}, {K::Item, 5683, kFile + 4, nullptr}, {K::Item, 5403, kFile + 6, nullptr},
    {K::Item, 5402, kFile + 5, nullptr}, {K::Item, 5407, kFile + 7, nullptr}, {K::Separator, 0, 0, nullptr},
    {K::Item, 5492, kFile + 8, nullptr},

    {K::Popup, 0, kFile + 9, nullptr},
    {K::Item, 5633, kFile + 10, nullptr}, {K::Item, 5635, kFile + 12, nullptr}, {K::Item, 5636, kFile + 13, nullptr},
    {K::Item, 5637, kFile + 14, nullptr}, {K::Item, 5634, kFile + 15, nullptr}, {K::Item, 5680, kImg + 41, nullptr},
    {K::Item, 5638, kFile + 16, nullptr}, {K::Separator, 0, 0, nullptr},
    {K::Item, 351, kFile + 242, nullptr}, {K::Item, 355, kFile + 249, "1"}, {K::Item, 356, kFile + 250, "1"},

    {K::Popup, 0, kFile + 17, nullptr},
    {K::Item, 5381, kFile + 18, nullptr}, {K::Separator, 0, 0, nullptr},
    {K::Item, 5406, kFile + 21, nullptr},
    {K::Sub, 0, kFile + 53, nullptr}, {K::Item, 5565, kImg + 12, nullptr}, {K::Item, 5563, kFile + 123, nullptr},
    {K::EndSub, 0, 0, nullptr},
    {K::Sub, 0, kFile + 54, nullptr}, {K::Item, 5535, kImg + 12, nullptr}, {K::Item, 5536, kFile + 120, nullptr},
    {K::Item, 5537, kFile + 121, nullptr}, {K::EndSub, 0, 0, nullptr}, {K::Separator, 0, 0, nullptr},
    {K::Item, 5386, kFile + 19, nullptr}, {K::Separator, 0, 0, nullptr},
    {K::Item, 5552, kFile + 255, nullptr}, {K::Item, 5566, kImg + 40, nullptr}, {K::Item, 5544, kGen + 74, nullptr},
    {K::Separator, 0, 0, nullptr},
    {K::Item, 6178, kFile + 146, nullptr}, {K::Item, 6176, kFile + 144, nullptr}, {K::Separator, 0, 0, nullptr},
    {K::Item, 6152, kFile + 131, nullptr},

    {K::Popup, 0, kFile + 22, nullptr},
    {K::Item, 5649, kFile + 23, nullptr}, {K::Item, 5652, kApp + 229, nullptr}, {K::Item, 5650, kFile + 24, nullptr},
    {K::Item, 5651, kFile + 25, nullptr}, {K::Item, 5648, kFile + 26, nullptr}, {K::Separator, 0, 0, nullptr},
    {K::Item, 5714, kFile + 74, nullptr}, {K::Item, 5712, kFile + 75, nullptr}, {K::Item, 5713, kFile + 76, nullptr},
    {K::Separator, 0, 0, nullptr}, {K::Item, 361, kFile + 253, nullptr}, {K::Separator, 0, 0, nullptr},
    {K::Item, 350, kFile + 240, nullptr}, {K::Item, 352, kFile + 241, nullptr}, {K::Separator, 0, 0, nullptr},
    {K::Item, 5471, kFile + 29, nullptr},

    {K::Popup, 0, kFile + 30, nullptr},
    {K::Item, 6177, kFile + 145, nullptr}, {K::Item, 5907, kApp + 234, nullptr}, {K::Separator, 0, 0, nullptr},
    {K::Item, 5550, kFile + 32, nullptr}, {K::Item, 5665, kFile + 36, nullptr}, {K::Item, 5549, kFile + 33, nullptr},
    {K::Separator, 0, 0, nullptr},
    {K::Item, 6151, kFile + 37, nullptr}, {K::Item, 6180, kFile + 254, nullptr}, {K::Item, 369, kImg + 6, nullptr},

    {K::Popup, 0, kFile + 35, nullptr},
    {K::Item, 5558, kFile + 115, nullptr}, {K::Separator, 0, 0, nullptr},
    {K::Item, 5906, kFile + 116, nullptr}, {K::Item, 5905, kFile + 117, nullptr}, {K::Item, 5904, kFile + 118, nullptr},
    {K::Separator, 0, 0, nullptr}, {K::Item, 5545, kGen + 76, nullptr},

    {K::Popup, 0, kGen + 184, nullptr},
    {K::Item, 5491, kGen + 55, nullptr}, {K::Item, 5619, kGen + 41, nullptr}, {K::Item, 5618, kApp + 226, kMaker},
    {K::Item, 370, kImg + 18, kMaker}, {K::Separator, 0, 0, nullptr},
    {K::Item, 5393, kApp + 64, kCaptionArg},
};

std::string text_of(uint32_t id) {
  char t[512];
  return msg_get_id(id, t, sizeof t) ? std::string(t) : std::string();
}

// A menu text as shown: the catalog text (80 characters at most) with its argument filled in.
std::string menu_text(const MenuRow& row) {
  char t[80] = "";
  msg_get_id(row.text, t, sizeof t);
  if (!row.arg) return t;
  return msg_fill(t, {row.arg == kCaptionArg ? std::string(g_caption) : std::string(row.arg)});
}

void toolbar_state(int32_t id, bool grey) {
  if (g_toolbar) SendMessageA(g_toolbar, kToolbarSetState, WPARAM(id), grey ? 3 : 2);
}

void toolbar_enable(bool on) {
  if (g_toolbar) EnableWindow(g_toolbar, on);
}

// Before the window exists the bar built last stands in, so menu states can already be set.
HMENU current_menu() { return g_main_window ? GetMenu(g_main_window) : g_main_menu; }

// Keeps the face and size of the window's present font, or of the stock GUI font when it reports
// none, and changes only the character set to suit the interface language. A failed step leaves
// the font as it was.
void set_ui_font() {
  if (!g_main_window) return;
  HFONT font = reinterpret_cast<HFONT>(SendMessageA(g_main_window, WM_GETFONT, 0, 0));
  if (!font) font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  LOGFONTA lf;
  if (!GetObjectA(font, sizeof lf, &lf)) return;
  lf.lfCharSet = BYTE(ui_charset_for_ui_language());
  HFONT made = CreateFontIndirectA(&lf);
  if (!made) return;
  if (g_ui_font) DeleteObject(g_ui_font);
  g_ui_font = made;
  SendMessageA(g_main_window, WM_SETFONT, WPARAM(made), FALSE);
}

// ---- the dispatcher's handlers ----

using Handler = void (*)(HWND window, int32_t id, LPARAM lparam);

void later(HWND window, int32_t id, LPARAM lparam) { app_later_command(window, id, lparam); }

void input_source(HWND, int32_t id, LPARAM) {
  g_settings_record.input_source = id == 330 ? kSourceScanner : kSourceFile;
}

void display_colour(HWND, int32_t, LPARAM) {
  g_settings_record.display_bilevel = !g_settings_record.display_bilevel;
  set_menu_from_settings();
  if (g_zone_canvas) InvalidateRect(g_zone_canvas, nullptr, TRUE);
}

void settings_choice(HWND window, int32_t id, LPARAM) {
  set_command(window, id);
  tb_sync_with_settings();
}

// Changes no setting itself; it only brings menu and toolbar back in line with the settings.
void reserved_toggle(HWND, int32_t, LPARAM) {
  set_menu_from_settings();
  tb_sync_with_settings();
}

void save_default(HWND window, int32_t, LPARAM) { app_confirm_default_settings(window); }

void text_format(HWND window, int32_t, LPARAM) { fmt_text_format_dialog(window); }
void settings_info(HWND window, int32_t, LPARAM) { fmt_settings_info_dialog(window); }

void ocr_language(HWND window, int32_t, LPARAM) {
  ui_run_dialog(g_instance, kLanguageTemplate, window, ui_ocr_language_dialog_proc);
}
void ui_language(HWND window, int32_t, LPARAM) {
  ui_run_dialog(g_instance, kLanguageTemplate, window, ui_menu_language_dialog_proc);
}

void help(HWND, int32_t id, LPARAM) { ui_show_help(id == 5491 ? 101 : id == 5619 ? 102 : 103); }

// Posted rather than sent, so this handler has returned before the window starts to close.
void exit_program(HWND, int32_t, LPARAM) { PostMessageA(g_main_window, WM_CLOSE, 0, 0); }

// Toggles the toolbar. The handle is cleared or set before the layout runs, because
// app_layout_children takes a null toolbar as width 0 and gives its strip to the canvas. A failed
// creation ends up as "0" in the profile.
void toolbar(HWND, int32_t, LPARAM) {
  if (g_toolbar) {
    DestroyWindow(g_toolbar);
    g_toolbar = nullptr;
  } else if ((g_toolbar = tb_create_toolbar(g_main_window))) {
    ShowWindow(g_toolbar, SW_SHOW);
  }
  WriteProfileStringA(g_app_name, "Toolbar", g_toolbar ? "1" : "0");
  app_layout_children();
  if (g_main_window) DrawMenuBar(g_main_window);
}

void dictionary(HWND, int32_t id, LPARAM) {
  app_dictionary_dialog(id);
  // Runs whatever the dialog returned, as dictionary_hook can have stored a new mode even when the
  // name could not be kept.
  set_menu_from_settings();
}

void not_implemented(HWND window, int32_t, LPARAM) {
  ui_message_box(window, "QUIT_xxx_ID not implemented", g_caption, MB_OK);
}

void wizard_button(HWND, int32_t, LPARAM) {
  // Goes through the message queue and the normal routing, so a canvas still gets the command
  // first.
  PostMessageA(g_main_window, WM_COMMAND, g_wizard_on_toolbar ? 6177 : 5907, 0);
}

struct CommandRow {
  int32_t first, last;
  Handler handler;
};

// Both ends belong to a range and the first matching row wins, so ranges must not overlap. Menu
// ids without a row, such as 5633 or 5649, fall through to DefWindowProcA in app_command_proc.
const CommandRow kCommands[] = {
    {330, 330, input_source}, {335, 335, input_source},
    {350, 356, app_page_command},  // page navigation, deletion and moves
    {360, 360, app_page_command},  // new document
    {361, 361, display_colour},
    {362, 362, app_image_command}, {5912, 5912, app_image_command},  // image saves
    {5908, 5908, app_image_command}, {369, 369, app_image_command},  // graphics picture, Adjust Image
    {370, 370, about_command},    // the maker's web link
    {1296, 1296, settings_info},
    {5381, 5381, later},  // scanner options
    {5386, 5386, text_format},
    {5393, 5393, about_command},  // About
    {5402, 5403, settings_choice},
    {5406, 5406, ocr_language},
    {5407, 5407, save_default},
    {5488, 5488, app_page_command}, {5550, 5550, app_page_command},  // open, acquire
    {5491, 5491, help}, {5618, 5619, help},
    {5492, 5492, exit_program},
    {5494, 5494, later},  // select source
    {5495, 5495, toolbar},
    {5535, 5537, settings_choice}, {5544, 5545, settings_choice}, {5552, 5552, settings_choice},
    {5566, 5566, settings_choice}, {5563, 5563, settings_choice}, {5565, 5565, settings_choice},
    {6176, 6176, settings_choice}, {6178, 6178, settings_choice},
    {5546, 5547, reserved_toggle},
    {5549, 5549, later},  // recognition run
    {5551, 5551, prn_setup_command},  // printer set-up
    {5558, 5558, dictionary}, {5904, 5906, dictionary},
    {5681, 5682, not_implemented},
    {5907, 5907, later}, {5910, 5910, later}, {5909, 5909, later},  // automatic OCR, page to engine
    {5911, 5911, wizard_button},
    {6151, 6151, app_page_command}, {6177, 6177, wiz_command}, {6180, 6180, app_page_command},  // analyse, wizard, deskew
    {6152, 6152, ui_language},
};

// The page keys: with at least two pages, Page Up, Page Down, Home and End move through them.
void page_key(HWND window, WPARAM key) {
  const int32_t pages = pipe_page_count();
  if (pages < 2) return;
  switch (key) {
    case VK_PRIOR: app_command_proc(window, WM_COMMAND, 350, 0); break;
    case VK_NEXT: app_command_proc(window, WM_COMMAND, 352, 0); break;
    // The page for 353 travels in lparam and counts from 0, so with 5 pages End passes 4.
    case VK_HOME: app_command_proc(window, WM_COMMAND, 353, 0); break;
    case VK_END: app_command_proc(window, WM_COMMAND, 353, pages - 1); break;
  }
}

// Window properties hold handles, so the measure is a plain integer stored as one; a missing
// property or window reads as 0.
int32_t property(HWND window, const char* name) {
  return window ? int32_t(reinterpret_cast<INT_PTR>(GetPropA(window, name))) : 0;
}

}  // namespace

const MenuRow* app_menu_rows(size_t* count) {
  *count = sizeof kMenu / sizeof kMenu[0];
  return kMenu;
}

HMENU app_build_menu() {
  HMENU bar = CreateMenu();
  // target receives the items and popup remembers the bar's current menu: Sub points target at a
  // new submenu, EndSub hangs it into popup and sets target back.
  HMENU popup = nullptr, target = nullptr;
  uint32_t sub_text = 0;
  for (const MenuRow& row : kMenu) {
    switch (row.kind) {
      case K::Popup:
        popup = target = CreatePopupMenu();
        AppendMenuA(bar, MF_POPUP | MF_STRING, UINT_PTR(popup), menu_text(row).c_str());
        break;
      case K::Sub:
        target = CreatePopupMenu();
        sub_text = row.text;
        break;
      case K::EndSub:
        AppendMenuA(popup, MF_POPUP | MF_STRING, UINT_PTR(target), menu_text({K::Sub, 0, sub_text, nullptr}).c_str());
        target = popup;
        break;
      case K::Item:
      case K::Greyed:
        AppendMenuA(target, MF_STRING | (row.kind == K::Greyed ? MF_GRAYED : MF_ENABLED), UINT_PTR(row.id),
                    menu_text(row).c_str());
        break;
      case K::Separator: AppendMenuA(target, MF_SEPARATOR, 0, nullptr); break;
    }
  }
  g_main_menu = bar;
  set_ui_font();
  return bar;
}

// SetMenu does not free the bar it replaces, so the old handle is fetched first and destroyed only
// after the swap. The new bar starts with the table's states, hence the mode and the settings are
// applied again. Without a window the bar only waits in g_main_menu.
void app_rebuild_menu() {
  HMENU old = g_main_window ? GetMenu(g_main_window) : nullptr;
  HMENU bar = app_build_menu();
  if (g_main_window) {
    SetMenu(g_main_window, bar);
    if (old) DestroyMenu(old);
    if (g_menu_mode >= 0) ui_set_menu_mode(g_menu_mode);
    set_menu_from_settings();
  }
}

void ui_enable_menu_item(HMENU menu, UINT id_or_position, UINT flags) {
  if (menu) EnableMenuItem(menu, id_or_position, flags);
}
void ui_check_menu_item(HMENU menu, UINT id, UINT flags) {
  if (menu) CheckMenuItem(menu, id, flags);
}

// Switches one popup of the bar by position. Popup 4 takes 5550 on the toolbar and, through
// ui_update_ocr_commands, the recognition commands along; popup 2 takes 5381 on the toolbar.
// Opening popups 1 to 3 also enables a fixed list of commands one by one; ids the bar lacks, such
// as 5387, have no effect.
void ui_enable_popup(HMENU menu, int32_t position, bool grey) {
  ui_enable_menu_item(menu, UINT(position), MF_BYPOSITION | (grey ? MF_GRAYED : MF_ENABLED));
  if (position == 4) {
    toolbar_state(5550, grey);
    ui_update_ocr_commands(grey ? 0 : 1);
  } else if (position == 2) {
    toolbar_state(5381, grey);
  }
  if (grey) return;
  static const int32_t kEdit[] = {5633, 5635, 5636, 5637, 5634, 5638};
  static const int32_t kSettings[] = {5381, 5386, 5387, 5406, 5638};
  static const int32_t kView[] = {5649, 5650, 5651, 5648, 5665, 5667, 5666};
  auto enable = [&](const int32_t* ids, size_t n) {
    for (size_t i = 0; i < n; ++i) ui_enable_menu_item(menu, UINT(ids[i]), MF_BYCOMMAND | MF_ENABLED);
  };
  if (position == 1) enable(kEdit, 6);
  if (position == 2) enable(kSettings, 5);
  if (position == 3) enable(kView, 7);
}

// Mode 2 shuts everything, popups and toolbar alike. In the other modes popup 5 follows the
// language, and popups 1 and 3 are open in mode 1 alone. The mode is remembered so that a rebuilt
// menu can take it on again.
void ui_set_menu_mode(int32_t mode) {
  g_menu_mode = mode;
  HMENU menu = current_menu();
  if (mode == 2) {
    for (int32_t p = 0; p < 7; ++p) ui_enable_popup(menu, p, true);
    toolbar_enable(false);
  } else {
    for (int32_t p : {0, 4, 2, 6}) ui_enable_popup(menu, p, false);
    ui_enable_popup(menu, 1, mode != 1);
    ui_enable_popup(menu, 3, mode != 1);
    toolbar_enable(true);
    ui_enable_popup(menu, 5, !ui_language_allows_learning());
    // Must come after popup 3, whose list enables 5665 without looking at the zones; this call
    // greys it again when there are fewer than two text zones.
    ui_update_ocr_commands(1);
    for (UINT id : {5488u, 5402u, 5403u, 5407u}) ui_enable_menu_item(menu, id, MF_BYCOMMAND | MF_ENABLED);
  }
  // Changes to the bar's own entries do not show until it is redrawn.
  if (g_main_window) DrawMenuBar(g_main_window);
}

// Greys commands by what there is to work on. The text count takes in pipe_other_pages_text_zones,
// while the graphic count is that of zt_count_zones alone. An allow of 0 turns off only 5549, 5665
// and 5908; the others do not look at it. With one text zone, a single page and allow 1, 5549 is
// on while 5665 and 362 are grey.
void ui_update_ocr_commands(int32_t allow) {
  HMENU menu = current_menu();
  int32_t text = 0, graphic = 0;
  zt_count_zones(&text, &graphic);
  text += pipe_other_pages_text_zones();
  const int32_t pages = pipe_page_count();
  auto set = [&](UINT id, bool on) { ui_enable_menu_item(menu, id, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED)); };
  // With no text zone, recognition is still offered when graphics are to be included and the
  // format supports them.
  const bool recognise =
      allow && (text > 0 || (g_settings_record.include_graphics && fmt_supports_graphics()));
  set(5549, recognise);
  toolbar_state(5549, !recognise);
  set(5665, allow && text >= 2);
  toolbar_state(5665, !(allow && text >= 2));
  set(5908, allow && graphic > 0);
  set(5912, pipe_has_page_image());
  set(362, pages >= 2);
  for (UINT id : {369u, 6180u, 6151u}) set(id, pages >= 1);
  for (UINT id : {5639u, 5683u}) set(id, pages >= 1 && rec_uses_zel_engine());
}

LRESULT app_command_proc(HWND window, UINT message, WPARAM id, LPARAM lparam) {
  // While the interface is busy the command is dropped, not queued, and reported as handled.
  if (!g_ui_idle) return 0;
  const int32_t command = int32_t(LOWORD(id));
  for (const CommandRow& row : kCommands) {
    if (command >= row.first && command <= row.last) {
      row.handler(window, command, lparam);
      return 0;
    }
  }
  return DefWindowProcA(window, message, id, lparam);
}

void app_send_command(int32_t command, LPARAM lparam) {
  // Sent, not posted: the caller waits until app_frame_proc has dealt with it, by way of the
  // canvas when there is one.
  if (g_main_window) SendMessageA(g_main_window, WM_COMMAND, WPARAM(command), lparam);
}

int32_t app_confirm_default_settings(HWND window) {
  return set_command(window, 5407) ? 1 : 0;
}

// Puts the toolbar left, the tool palette right, the page selector at the bottom between them and
// the canvas in what is left. With a client area of 800 by 600 and measures 60, 40 and 50, the
// canvas gets 700 by 550 at (60, 0) and the selector 700 by 50 at (60, 550).
void app_layout_children() {
  if (!g_main_window) return;
  RECT c;
  GetClientRect(g_main_window, &c);
  const int32_t W = c.right, H = c.bottom;
  int32_t w1 = g_toolbar ? property(g_toolbar, "WIDE") : 0;
  if (w1 > W) w1 = W;
  int32_t w2 = g_tool_palette ? property(g_tool_palette, "WIDE") : 0;
  // The toolbar has first claim on the width: at 80 wide, its 60 leave 20 of the palette's 40 and
  // nothing for the canvas, so no width turns negative.
  if (w1 + w2 > W) w2 = W - w1 > 0 ? W - w1 : 0;
  int32_t h = g_page_selector ? property(g_page_selector, "HEIGHT") : 0;
  // Without pages, or in a window no taller than itself, the selector collapses to height 0.
  if (pipe_page_count() == 0 || h >= H) h = 0;
  if (g_toolbar) MoveWindow(g_toolbar, 0, 0, w1, H, TRUE);
  if (g_tool_palette) MoveWindow(g_tool_palette, W - w2, 0, w2, H, TRUE);
  if (g_zone_canvas) {
    MoveWindow(g_zone_canvas, w1, 0, W - w2 - w1, H - h, TRUE);
    // Comes after the move, since the canvas has to measure its new size.
    pv_remeasure_canvas();
  }
  if (g_page_selector) {
    MoveWindow(g_page_selector, w1, H - h, W - w2 - w1, h, TRUE);
    bar_layout_page_selector();
  }
}

// Leaves an empty string when the list does not fit, which a caller can tell by the first
// character; the list is not cut.
void app_image_filter(char* buffer, size_t size) {
  if (!buffer || size == 0) return;
  buffer[0] = '\0';
  const std::string filled = msg_fill(
      "%s|*.tif;*.tiff;*.bmp;*.pcx;*.jpg;*.jpeg|TIFF (*.tif)|*.tif;*.tiff|Windows Bitmap (*.bmp)|*.bmp|"
      "Zsoft Paintbrush (*.pcx)|*.pcx|JPEG (*.jpg)|*.jpg;*.jpeg|",
      {text_of(CAT_ALL_IMAGE_FILES)});
  // Two NULs end the list: the last '|' and the terminator.
  if (filled.size() + 1 > size) return;
  std::memcpy(buffer, filled.c_str(), filled.size() + 1);
  const char separator = filled.back();
  // The loop still runs to the true end, because a replaced character is stepped over before the
  // next test.
  for (char* p = buffer; *p; ++p)
    if (*p == separator) *p = '\0';
}

// Gives the place of the extension, dot included, in the first pattern list, counting from 1 and
// ignoring case: ".bmp" is 3 after "*.tif" and "*.tiff". 0 means an unsupported extension or no
// filter.
int32_t app_image_type_index(const char* extension) {
  if (!extension || !*extension) return 0;
  char filter[400];
  app_image_filter(filter, sizeof filter);
  if (!filter[0]) return 0;
  const char* patterns = filter + std::strlen(filter) + 1;  // the first pattern list
  int32_t index = 0;
  for (const char* p = patterns; *p;) {
    const char* end = p;
    while (*end && *end != ';') ++end;
    ++index;
    // Drops the star, so "*.tif" is compared as ".tif".
    const std::string pattern(p + (*p == '*' ? 1 : 0), end);
    if (lstrcmpiA(pattern.c_str(), extension) == 0) return index;
    p = *end ? end + 1 : end;
  }
  return 0;
}

// Adds the supported files as pages, reports each of the others in a box, and then sends command
// 5909 once for the whole drop. Each way out calls DragFinish, since the receiver has to free the
// drop handle.
void app_drop_files(HWND window, HDROP drop) {
  SetActiveWindow(window);
  const UINT count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
  if (count == 0) {
    DragFinish(drop);
    return;
  }
  g_stop_job = 0;
  if (pipe_confirm_new_document() == -1) {
    DragFinish(drop);
    return;
  }
  for (UINT i = 0; i < count; ++i) {
    char name[MAX_PATH] = "";
    DragQueryFileA(drop, i, name, sizeof name);
    name[132] = '\0';
    const char* dot = std::strrchr(name, '.');
    const char* slash = std::strrchr(name, '\\');
    // A dot counts only after the last backslash, so "C:\a.b\scan" has no extension and is
    // refused.
    if (dot && (!slash || dot > slash) && app_image_type_index(dot)) {
      g_settings_record.input_source = kSourceFile;
      std::snprintf(g_settings_record.input_path, sizeof g_settings_record.input_path, "%s", name);
      set_menu_from_settings();
      pipe_add_pages(name);
    } else {
      ui_message_box(window, text_of(CAT_UNSUPPORTED_FILETYPE).c_str(), g_caption,
                     MB_OK | MB_ICONWARNING | MB_TOPMOST);
    }
  }
  DragFinish(drop);
  SendMessageA(window, WM_COMMAND, 5909, 0);
}

LRESULT app_frame_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_CREATE: {
      // WM_CREATE arrives before the creating call returns, so the handle is published here for
      // whatever runs during creation.
      g_main_window = window;
      g_zone_canvas = nullptr;
      HMENU system = GetSystemMenu(window, FALSE);
      AppendMenuA(system, MF_SEPARATOR, 0, nullptr);
      // Its command comes back as WM_SYSCOMMAND, not WM_COMMAND, and is passed to the dispatcher
      // below.
      AppendMenuA(system, MF_STRING, 5393, menu_text({K::Item, 5393, kApp + 64, kCaptionArg}).c_str());
      DragAcceptFiles(window, TRUE);
      return 0;
    }
    case WM_SIZE:
      // A minimised window has no client area to share out, so the children keep their places.
      if (wparam != SIZE_MINIMIZED) app_layout_children();
      break;
    case WM_KEYDOWN:
      page_key(window, wparam);
      return 0;
    case WM_COMMAND:
      // The canvas sees the whole wparam, notification code included; the direct path below keeps
      // only the id.
      if (g_zone_canvas) return SendMessageA(g_zone_canvas, WM_COMMAND, wparam, lparam);
      return app_command_proc(window, WM_COMMAND, LOWORD(wparam), lparam);
    case WM_INITMENUPOPUP:
      if (g_zone_canvas) SendMessageA(g_zone_canvas, message, wparam, lparam);
      break;
    case WM_CONTEXTMENU:
      if (g_zone_canvas) SendMessageA(g_zone_canvas, 1124, wparam, lparam);
      break;
    case WM_SYSCOMMAND:
      if (wparam == 5393) return app_command_proc(window, WM_COMMAND, 5393, 0);
      break;
    case WM_DROPFILES:
      app_drop_files(window, reinterpret_cast<HDROP>(wparam));
      return 0;
    case WM_USER + 1:
      if (LOWORD(wparam) == 5594) g_run_interactive = 0;
      else if (LOWORD(wparam) == 5599) g_stop_job = 1;
      return 0;
  }
  return DefWindowProcA(window, message, wparam, lparam);
}
