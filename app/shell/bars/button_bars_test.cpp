// The button bars and the zone field dialogs as real windows under Wine on an Xvfb display.
// Clicks are synthetic: the release is posted first, then the press is sent, so the button's
// tracking loop finds the release waiting. A recording main window keeps the commands the bars
// send or post; the toolbar's enter and leave messages are read through a subclass; tooltip
// texts are asked with TTN_NEEDTEXT. The field dialogs are driven by a thread timer that plays
// a queue of steps on each dialog as it opens. PNGs of the bars, a popup and each dialog.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "app/pages/page_table.h"
#include "app/settings/settings_record.h"
#include "app/shell/services/box_gate.h"
#include "app/shell/bars/button_bar.h"
#include "app/shell/frame/main_window.h"
#include "app/shell/bars/page_selector.h"
#include "app/shell/view/page_view.h"
#include "app/shell/services/settings_win32.h"
#include "app/shell/services/shell_globals.h"
#include "app/shell/testing/shell_test_util.h"
#include "app/shell/bars/tool_palette.h"
#include "app/shell/bars/toolbar.h"
#include "app/shell/testing/window_capture.h"
#include "app/shell/view/zone_canvas.h"
#include "app/shell/dialogs/zone_fields_win32.h"
#include "app/zones/zone_fields_fixture.h"
#include "app/zones/zone_host.h"
#include "app/zones/zone_table.h"
#include "testing/message_pump_win32.h"

namespace {

std::vector<std::pair<int32_t, LPARAM>> g_commands;  // WM_COMMAND ids and lParams at the main window
std::vector<std::pair<UINT, HWND>> g_hot_messages;    // 1031 / 1032 at the toolbar
std::vector<GatedBox> g_boxes;
WNDPROC g_toolbar_proc = nullptr;

LRESULT CALLBACK main_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_COMMAND) g_commands.push_back({int32_t(LOWORD(wp)), lp});
  return DefWindowProcA(w, m, wp, lp);
}

LRESULT CALLBACK toolbar_spy(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == kBarEnter || m == kBarLeave) g_hot_messages.push_back({m, reinterpret_cast<HWND>(wp)});
  return CallWindowProcA(g_toolbar_proc, w, m, wp, lp);
}

int32_t answer_box(const GatedBox& box) {
  g_boxes.push_back(box);
  return IDOK;
}

using wintest::pump;

// A click at (x, y) of the button: the release posted, then the press sent.
void click(HWND b, int32_t x = 3, int32_t y = 3, int32_t up_x = 3, int32_t up_y = 3) {
  PostMessageA(b, WM_LBUTTONUP, 0, MAKELPARAM(up_x, up_y));
  SendMessageA(b, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
  pump();
}

std::string tooltip(HWND bar, HWND button) {
  NMTTDISPINFOA n{};
  n.hdr.hwndFrom = nullptr;
  n.hdr.idFrom = reinterpret_cast<UINT_PTR>(button);
  n.hdr.code = TTN_NEEDTEXTA;
  SendMessageA(bar, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
  return n.lpszText && n.lpszText != LPSTR_TEXTCALLBACKA ? n.lpszText : "";
}

int32_t prop(HWND w, const char* name) { return int32_t(reinterpret_cast<INT_PTR>(GetPropA(w, name))); }
int32_t state(HWND bar, int32_t id) {
  const BarRow* r = bar_row_of(GetDlgItem(bar, id));
  return r ? r->state : -1;
}

class Bars : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { shelltest::start_watchdog(300000, "button_bars_test: watchdog: a bar hung"); }
  void SetUp() override {
    shelltest::reset_shell(false);
    ui_set_box_answerer(answer_box);
    g_boxes.clear();
    g_commands.clear();
    g_hot_messages.clear();
    g_ui_idle = 1;
    g_toolbar_active = 1;
    ASSERT_TRUE(bar_register_classes(g_instance));
    WNDCLASSA wc{};
    wc.lpfnWndProc = main_proc;
    wc.hInstance = g_instance;
    wc.lpszClassName = "BarsTestMain";
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
    RegisterClassA(&wc);
    main = CreateWindowExA(0, "BarsTestMain", "bars", WS_OVERLAPPEDWINDOW, 0, 0, 1270, 700, nullptr, nullptr,
                           g_instance, nullptr);
    ASSERT_NE(main, nullptr);
    g_main_window = main;
    ShowWindow(main, SW_SHOW);
    g_settings_record.input_source = kSourceFile;
    set_set_ocr_language(1);
  }
  void TearDown() override {
    if (IsWindow(main)) DestroyWindow(main);
    pump();
    g_main_window = nullptr;
    g_toolbar = g_tool_palette = g_page_selector = nullptr;
    g_bar_services = BarServices();
    pt_reset(&g_pt);
    ui_set_box_answerer(nullptr);
    UnregisterClassA("BarsTestMain", g_instance);
  }
  HWND toolbar() {
    HWND t = tb_create_toolbar(main);
    EXPECT_EQ(t, g_toolbar);
    ShowWindow(t, SW_SHOW);
    g_toolbar_proc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(t, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(toolbar_spy)));
    pump();
    return t;
  }
  HWND main = nullptr;
};

TEST_F(Bars, ToolbarSizeCommandsAndReleaseOutside) {
  HWND t = toolbar();
  ASSERT_NE(t, nullptr);
  // Every button's picture is 80 x 52: one column of 82-pixel buttons from x = 2.
  RECT r;
  GetWindowRect(GetDlgItem(t, 5911), &r);
  EXPECT_EQ(r.right - r.left, 82);
  EXPECT_EQ(prop(t, "WIDE"), 2 + 82 + 2 + 2 * GetSystemMetrics(SM_CXBORDER));
  const int32_t tall = 4 + 10 * 54 + 8 + 8;  // ten buttons, the directives' gaps
  EXPECT_EQ(prop(t, "TALL"), tall + 3 * GetSystemMetrics(SM_CYBORDER));
  click(GetDlgItem(t, 5549));
  click(GetDlgItem(t, 5911));
  click(GetDlgItem(t, 5665), 3, 3, -20, 5);  // released outside: nothing
  EXPECT_EQ(g_commands, (std::vector<std::pair<int32_t, LPARAM>>{{5549, -1}, {5911, -1}}));
  EXPECT_EQ(state(t, 5665), kBarReleased);
  // A busy program or an inactive toolbar ignores clicks.
  g_ui_idle = 0;
  click(GetDlgItem(t, 5549));
  g_ui_idle = 1;
  g_toolbar_active = 0;
  click(GetDlgItem(t, 5549));
  EXPECT_EQ(g_commands.size(), 2u);
  // The main window's menu-state code greys and enables by message 1028.
  EXPECT_EQ(SendMessageA(t, kBarSetState, 5550, kBarDisabled), 1);
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(t, 5550)));
  EXPECT_EQ(SendMessageA(t, kBarSetState, 5550, kBarReleased), 1);
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(t, 5550)));
  EXPECT_EQ(SendMessageA(t, kBarSetState, 4242, 1), 0);
  EXPECT_EQ(SendMessageA(t, kBarQuery, 0, 0), 0);
}

TEST_F(Bars, ToolbarInputSourceAndToggles) {
  HWND t = toolbar();
  // An image file as input: the acquire button opens a file.
  EXPECT_EQ(bar_strip_amp(tb_caption(5550)), "Open");
  EXPECT_STREQ(tb_button_picture(GetDlgItem(t, 5550)), "SCFL");
  EXPECT_EQ(state(t, 330), kBarPressed);
  // Clicking the source button releases it: the main window is asked for the scanner (330).
  click(GetDlgItem(t, 330));
  EXPECT_EQ(g_commands.back(), (std::pair<int32_t, LPARAM>{330, -1}));
  g_settings_record.input_source = kSourceScanner;
  std::strcpy(g_settings_record.scanner_name, "TWAIN");
  tb_sync_with_settings();
  EXPECT_EQ(state(t, 330), kBarReleased);
  EXPECT_EQ(bar_strip_amp(tb_caption(5550)), "Scan");
  EXPECT_STREQ(tb_button_picture(GetDlgItem(t, 5550)), "SCAN");
  click(GetDlgItem(t, 330));
  EXPECT_EQ(g_commands.back(), (std::pair<int32_t, LPARAM>{335, -1}));
  // Page analysis: the toggle asks the main window to switch it.
  click(GetDlgItem(t, 340));
  EXPECT_EQ(g_commands.back(), (std::pair<int32_t, LPARAM>{5544, -1}));
  // Learning: the toggle writes the setting.
  g_settings_record.interactive_learning = 0;
  tb_sync_with_settings();
  EXPECT_EQ(state(t, 341), kBarReleased);
  click(GetDlgItem(t, 341));
  EXPECT_EQ(g_settings_record.interactive_learning, 1);
  EXPECT_EQ(state(t, 341), kBarPressed);
  EXPECT_STREQ(tb_button_picture(GetDlgItem(t, 341)), "lrn00");
}

TEST_F(Bars, ToolbarHotTrackingAndLearningDisabled) {
  HWND t = toolbar();
  HWND a = GetDlgItem(t, 5549), b = GetDlgItem(t, 5665);
  PostMessageA(a, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
  pump();
  EXPECT_EQ(g_toolbar_hot, a);
  EXPECT_EQ(bar_row_of(a)->hot, 1);
  shelltest::capture(t, "toolbar_hot");
  g_hot_messages.clear();
  PostMessageA(b, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
  pump();
  EXPECT_EQ(g_hot_messages, (std::vector<std::pair<UINT, HWND>>{{kBarLeave, a}, {kBarEnter, b}}));
  EXPECT_EQ(bar_row_of(a)->hot, 0);
  EXPECT_EQ(bar_row_of(b)->hot, 1);
  PostMessageA(t, WM_MOUSEMOVE, 0, MAKELPARAM(1, 1));  // the background
  pump();
  EXPECT_EQ(g_toolbar_hot, nullptr);
  EXPECT_EQ(bar_row_of(b)->hot, 0);
  // Japanese has no learning: the button is disabled and never lights up.
  set_set_ocr_language(37);
  g_settings_record.interactive_learning = 0;
  tb_sync_with_settings();
  HWND l = GetDlgItem(t, 341);
  EXPECT_EQ(state(t, 341), kBarDisabled);
  PostMessageA(l, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
  pump();
  EXPECT_EQ(g_toolbar_hot, l);
  EXPECT_EQ(bar_row_of(l)->hot, 0);
  click(l);  // and ignores clicks
  EXPECT_EQ(state(t, 341), kBarDisabled);
  EXPECT_EQ(g_settings_record.interactive_learning, 0);
  set_set_ocr_language(1);
}

TEST_F(Bars, ToolbarTooltips) {
  HWND t = toolbar();
  EXPECT_EQ(tooltip(t, GetDlgItem(t, 5550)), "Capture image");
  EXPECT_EQ(tooltip(t, GetDlgItem(t, 5911)), g_wizard_on_toolbar ? "OCR Wizard" : "Perform automatic recognition");
  g_settings_record.font_type = 1;
  EXPECT_EQ(tooltip(t, GetDlgItem(t, 5549)), "Perform text recognition: Dot Matrix");
  g_settings_record.interactive_learning = 1;
  g_settings_record.dictionary_mode = 5570;
  std::strcpy(g_settings_record.dictionary_path, "C:\\fonts\\my.dic");
  EXPECT_EQ(tooltip(t, GetDlgItem(t, 341)), "Interactive learning: C:\\fonts\\my.dic (&Append Dictionary)");
  // A long path is cut so that the text stays within 198 characters.
  std::memset(g_settings_record.dictionary_path, 'x', sizeof g_settings_record.dictionary_path - 1);
  EXPECT_LE(tooltip(t, GetDlgItem(t, 341)).size(), 198u);
}

// The tooltip control learns of the mouse only through the bar's message hook: a move over a
// button, with the cursor there, makes it show that button's text after its delay.
TEST_F(Bars, TooltipShowsAfterAHoverRelayedByTheHook) {
  HWND t = toolbar();
  HWND b = GetDlgItem(t, 5550);
  RECT r;
  GetWindowRect(b, &r);
  SetForegroundWindow(main);
  // The delay is the system's double-click time, which other tests of the prefix change: fix it.
  SendMessageA(g_toolbar_tooltip, TTM_SETDELAYTIME, TTDT_INITIAL, 200);
  SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  PostMessageA(b, WM_MOUSEMOVE, 0, MAKELPARAM((r.right - r.left) / 2, (r.bottom - r.top) / 2));
  const DWORD start = GetTickCount();
  while (!IsWindowVisible(g_toolbar_tooltip) && GetTickCount() - start < 10000) {
    pump();
    Sleep(20);
  }
  ASSERT_TRUE(IsWindowVisible(g_toolbar_tooltip)) << "no tooltip within 10 s of the hover";
  char text[kTooltipTextSize] = "";
  SendMessageA(g_toolbar_tooltip, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
  EXPECT_STREQ(text, "Capture image");
  shelltest::capture_screen("toolbar_tooltip");
}

// The mended fault: a tracking loop whose capture is taken away ends (as a release outside)
// instead of waiting for a release that never comes, and a WM_QUIT on the way is passed on.
HWND g_thief = nullptr;
void CALLBACK steal_capture(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  SetCapture(g_thief);
}

TEST_F(Bars, TrackingEndsWhenTheCaptureIsLost) {
  HWND t = toolbar();
  g_thief = CreateWindowExA(0, "STATIC", "thief", WS_POPUP | WS_VISIBLE, 700, 500, 20, 20, nullptr, nullptr,
                            g_instance, nullptr);
  {
    shelltest::Deadline deadline(20000, "bars_capture_lost");
    SetTimer(nullptr, 0, 50, steal_capture);
    SendMessageA(GetDlgItem(t, 5549), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
  }
  pump();
  EXPECT_TRUE(g_commands.empty());
  EXPECT_EQ(state(t, 5549), kBarReleased);
  ReleaseCapture();
  DestroyWindow(g_thief);
  {
    shelltest::Deadline deadline(20000, "bars_quit");
    PostQuitMessage(7);
    SendMessageA(GetDlgItem(t, 5549), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
  }
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(m.wParam, 7u);
  EXPECT_TRUE(g_commands.empty());
}

std::vector<std::vector<int32_t>> g_editor;
TEST_F(Bars, PaletteToolsZoomsCountsAndTheRightToLeftRefusal) {
  g_bar_services.editor = [](int32_t id, int32_t line, int32_t x) {
    g_editor.push_back({id, line, x});
    return 0;
  };
  g_editor.clear();
  HWND p = CreateWindowExA(0, "PreviewToolClass", "Tools", WS_CHILD | WS_BORDER | WS_VISIBLE, 0, 0, 200, 100, main,
                           nullptr, g_instance, nullptr);
  ASSERT_EQ(p, g_tool_palette);
  // 24 x 24 pictures: one column of 26-pixel buttons at x = 5.
  EXPECT_EQ(prop(p, "WIDE"), 5 + 26 + 5);
  EXPECT_EQ(prop(p, "TALL"), 15 + 12 * 26 + 30 + 3 * GetSystemMetrics(SM_CYBORDER));
  MoveWindow(p, 0, 0, prop(p, "WIDE"), prop(p, "TALL") + 10, TRUE);
  click(GetDlgItem(p, 6147));
  EXPECT_EQ(g_editor, (std::vector<std::vector<int32_t>>{{5886, 0, 1}, {5887, 1, 0}}));
  EXPECT_EQ(state(p, 6147), kBarPressed);
  click(GetDlgItem(p, 6145));
  EXPECT_EQ(g_editor.back(), (std::vector<int32_t>{5886, 0, 178}));
  EXPECT_EQ(state(p, 6145), kBarPressed);
  EXPECT_EQ(state(p, 6147), kBarReleased);  // the group rule
  g_editor.clear();
  click(GetDlgItem(p, 6145));  // already pressed: nothing
  EXPECT_TRUE(g_editor.empty());
  click(GetDlgItem(p, 6148));
  EXPECT_EQ(g_editor.back(), (std::vector<int32_t>{5712, 0, 0}));
  // A zoom button stays pressed and the main window gets its command; the others follow the
  // menu through message 1028, not the group rule.
  click(GetDlgItem(p, 5651));
  EXPECT_EQ(g_commands.back(), (std::pair<int32_t, LPARAM>{5651, -1}));
  EXPECT_EQ(state(p, 5651), kBarPressed);
  SendMessageA(p, kBarSetState, 5649, kBarPressed);
  EXPECT_EQ(state(p, 5651), kBarPressed);
  SendMessageA(p, kBarSetState, 5651, kBarReleased);
  EXPECT_EQ(state(p, 5651), kBarReleased);
  click(GetDlgItem(p, 6151));
  EXPECT_EQ(g_commands.back(), (std::pair<int32_t, LPARAM>{6151, -1}));
  // The editor's zoom keeps the menu's check marks and the palette's buttons together; the
  // zoom tooltips are the menu's texts.
  HMENU menu = CreateMenu();
  AppendMenuA(menu, MF_STRING, 5649, "&Fit to Window\tCtrl+F");
  AppendMenuA(menu, MF_STRING, 5651, "&Actual Size\tCtrl+1");
  SetMenu(main, menu);
  pv_menu_check(5649);
  pv_menu_uncheck(5651);
  EXPECT_EQ(state(p, 5649), kBarPressed);
  EXPECT_EQ(state(p, 5651), kBarReleased);
  EXPECT_EQ(GetMenuState(menu, 5649, MF_BYCOMMAND) & MF_CHECKED, UINT(MF_CHECKED));
  EXPECT_EQ(tooltip(p, GetDlgItem(p, 5651)), "Actual Size");
  EXPECT_EQ(tooltip(p, GetDlgItem(p, 5652)), "");  // no such menu item
  // The drawing tools' counts from the editor's type lines.
  bar_tool_reset();
  bar_tool_take_count("[12] Text");
  bar_tool_take_count("[3] Graphic");
  EXPECT_EQ(tooltip(p, GetDlgItem(p, 6146)), "Draw text window: 12");
  EXPECT_EQ(tooltip(p, GetDlgItem(p, 6147)), "Draw graphic window: 3");
  EXPECT_EQ(tooltip(p, GetDlgItem(p, 6148)), "Rotate Right");
  EXPECT_EQ(tooltip(p, GetDlgItem(p, 6145)), "Select window");
  shelltest::capture(p, "tool_palette");
  // Arabic recognition: the tools refuse with the language box.
  set_set_ocr_language(58);
  g_editor.clear();
  click(GetDlgItem(p, 6146));
  EXPECT_TRUE(g_editor.empty());
  ASSERT_EQ(g_boxes.size(), 1u);
  set_set_ocr_language(1);
  DestroyWindow(p);
  EXPECT_EQ(g_tool_palette, nullptr);
  EXPECT_EQ(prop(p, "WIDE"), 0);
}

void pages(int32_t n, int32_t current) {
  std::vector<shelltest::TablePage> ps;
  for (int32_t i = 0; i < n; ++i) ps.push_back({"C:\\scans\\page" + std::to_string(i + 1) + ".tif", 0, 0});
  shelltest::set_pages(ps, current);
}

void CALLBACK close_popup(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  shelltest::capture_screen("page_selector_popup");
  EndMenu();
}

bool shown(HWND bar, int32_t id) { return IsWindowVisible(GetDlgItem(bar, id)) != 0; }

TEST_F(Bars, SelectorLayoutClicksTooltipsAndPopup) {
  bar_create_page_selector(main);
  HWND s = g_page_selector;
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(prop(s, "HEIGHT"), 28 + 3 * GetSystemMetrics(SM_CYBORDER));
  RECT wr, cr;
  MoveWindow(s, 0, 0, 600, 40, TRUE);
  GetWindowRect(s, &wr);
  GetClientRect(s, &cr);
  MoveWindow(s, 0, 0, 600 + (wr.right - wr.left) - cr.right, 40, TRUE);  // a 600-pixel client
  pages(30, 26);
  ASSERT_EQ(bar_layout_selpage(), 0);
  EXPECT_EQ(g_selpage_first, 5);
  EXPECT_TRUE(shown(s, 350));
  EXPECT_TRUE(shown(s, 352));
  EXPECT_TRUE(shown(s, 1024));
  EXPECT_FALSE(shown(s, 1025));
  EXPECT_EQ(state(s, 1021), kBarPressed);
  shelltest::capture(s, "page_selector_30");

  // A page button asks for its page; the pressed one and a release outside do nothing.
  click(GetDlgItem(s, 1003));
  click(GetDlgItem(s, 1021));
  click(GetDlgItem(s, 1004), 3, 3, 300, 3);
  click(GetDlgItem(s, 352));
  EXPECT_EQ(g_commands, (std::vector<std::pair<int32_t, LPARAM>>{{353, 8}, {352, -1}}));
  EXPECT_EQ(tooltip(s, GetDlgItem(s, 1003)), "C:\\scans\\page9.tif");
  EXPECT_EQ(tooltip(s, GetDlgItem(s, 350)), "Previous Page\tPageUp");
  // The popup's enabling: Select greyed on the current page, Move Up only there.
  const struct {
    int32_t page;
    UINT select, move_up, move_down;
  } rows[] = {{26, MF_GRAYED, MF_ENABLED, MF_ENABLED}, {3, MF_ENABLED, MF_GRAYED, MF_GRAYED}};
  for (const auto& r : rows) {
    HMENU m = bar_selpage_menu(r.page);
    EXPECT_EQ(GetMenuState(m, 353, MF_BYCOMMAND) & MF_GRAYED, r.select) << r.page;
    EXPECT_EQ(GetMenuState(m, 355, MF_BYCOMMAND) & MF_GRAYED, r.move_up) << r.page;
    EXPECT_EQ(GetMenuState(m, 356, MF_BYCOMMAND) & MF_GRAYED, r.move_down) << r.page;
    char text[64];
    GetMenuStringA(m, 354, text, sizeof text, MF_BYCOMMAND);
    EXPECT_EQ(std::string(text), "&Delete Page " + std::to_string(r.page + 1));
    DestroyMenu(m);
  }
  // The popup on screen, its picture taken and the menu closed by a thread timer.
  {
    shelltest::Deadline deadline(20000, "bars_popup");
    SetTimer(nullptr, 0, 300, close_popup);
    RECT b;
    GetWindowRect(GetDlgItem(s, 1003), &b);
    SendMessageA(GetDlgItem(s, 1003), WM_CONTEXTMENU, 0, MAKELPARAM(b.left + 5, b.top + 5));
  }
  // 120 pages: at most 50 buttons between the arrows, numbers from 100 in the small font.
  MoveWindow(s, 0, 0, 1200, 40, TRUE);
  pages(120, 110);
  ASSERT_EQ(bar_layout_selpage(), 0);
  EXPECT_TRUE(shown(s, 1049));
  EXPECT_TRUE(shown(s, 352));
  EXPECT_EQ(g_selpage_first, 70);
  shelltest::capture(s, "page_selector_120");
}

// ---- the field dialogs ----

// Steps played on this thread's dialogs as they open, one step a dialog.
std::deque<std::function<void(HWND)>> g_steps;
BOOL CALLBACK dialog_of(HWND w, LPARAM lp) {
  char cls[16];
  GetClassNameA(w, cls, sizeof cls);
  if (std::string(cls) != "#32770" || !IsWindowVisible(w)) return TRUE;
  *reinterpret_cast<HWND*>(lp) = w;
  return FALSE;
}
HWND visible_dialog() {
  HWND found = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), dialog_of, reinterpret_cast<LPARAM>(&found));
  return found;
}
HWND g_last_dialog = nullptr;
void CALLBACK play(HWND, UINT, UINT_PTR, DWORD) {
  HWND d = visible_dialog();
  if (!d || d == g_last_dialog || g_steps.empty()) return;
  g_last_dialog = d;
  auto step = g_steps.front();
  g_steps.pop_front();
  step(d);
}

struct DialogRead {
  bool cancel = false, ok_enabled = false;
  std::string caption, prompt;
};
std::vector<DialogRead> g_reads;
void read(HWND d) {
  DialogRead r;
  r.cancel = GetDlgItem(d, IDCANCEL) != nullptr;
  r.ok_enabled = IsWindowEnabled(GetDlgItem(d, IDOK)) != 0;
  char t[256];
  GetWindowTextA(d, t, sizeof t);
  r.caption = t;
  GetDlgItemTextA(d, 5412, t, sizeof t);
  r.prompt = t;
  g_reads.push_back(r);
}
void type_into(HWND edit, const char* text) {
  SetWindowTextA(edit, "");
  for (const char* c = text; *c; ++c) SendMessageA(edit, WM_CHAR, WPARAM(uint8_t(*c)), 1);
}
void press_ok(HWND d) { SendMessageA(d, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), LPARAM(GetDlgItem(d, IDOK))); }

class Fields : public Bars {
 protected:
  void SetUp() override {
    Bars::SetUp();
    ASSERT_EQ(zt_init(0), 0);
    ztype_reset();
    zfix::layout_texts();
    // The program's zone host: catalog texts, boxes through the gate; the dialogs owned by the
    // test's main window.
    ZoneHost h = pv_zone_host();
    h.field_dialog = [this](void*, FieldPrompt& p) { return zt_field_dialog(main, p); };
    h.palette_line = [](int32_t, const std::string&) {};
    zone_set_host(h);
    g_steps.clear();
    g_reads.clear();
    g_last_dialog = nullptr;
    timer = SetTimer(nullptr, 0, 150, play);
  }
  void TearDown() override {
    KillTimer(nullptr, timer);
    zone_set_host(zone_default_host());
    Bars::TearDown();
  }
  // Adds a zone of type 3 of 300 x 300 pixels; its start and end mark-up and flags.
  std::vector<std::string> add() {
    shelltest::Deadline deadline(60000, "bars_field_dialogs");
    const int16_t c[] = {300, 300, 600, 600};
    const int32_t i = zt_add_zone(nullptr, c, 4, 3, 1, -1, 1);
    EXPECT_GE(i, 0);
    if (i < 0) return {};
    return {ze_start_markup(g_zone_table, i), ze_end_markup(g_zone_table, i),
            std::to_string(ze_flags(g_zone_table, i) & kZfContinues)};
  }
  UINT_PTR timer = 0;
};

TEST_F(Fields, ChoiceDialogsEnableOkOnAChoiceAndHideCancelWhenMandatory) {
  const uint32_t abc = zfix::choice_list(0, {{"Red", "0"}, {"Green", "0"}, {"Blue", "0"}});
  zfix::type(3, "Form", 0x0003, 0x04, 2, 0,
             {zfix::field(0, "C", "Colour", 1, 3, abc, 1), zfix::field(1, "M", "Mix", 2, 3, abc, 0)});
  g_steps.push_back([](HWND d) {
    read(d);
    shelltest::capture(d, "field_dialog_104");
    SendMessageA(GetDlgItem(d, 5441), BM_CLICK, 0, 0);
    read(d);
    EXPECT_FALSE(IsWindow(GetDlgItem(d, 5443)));
    press_ok(d);
  });
  g_steps.push_back([](HWND d) {
    read(d);
    SendMessageA(GetDlgItem(d, 5440), BM_CLICK, 0, 0);
    SendMessageA(GetDlgItem(d, 5442), BM_CLICK, 0, 0);
    read(d);
    shelltest::capture(d, "field_dialog_105");
    SendMessageA(GetDlgItem(d, 5440), BM_CLICK, 0, 0);
    SendMessageA(GetDlgItem(d, 5442), BM_CLICK, 0, 0);
    read(d);  // nothing checked: OK disabled again
    SendMessageA(GetDlgItem(d, 5442), BM_CLICK, 0, 0);
    press_ok(d);
  });
  const auto m = add();
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0], " C=Green M=Blue");
  EXPECT_EQ(m[1], "");
  ASSERT_EQ(g_reads.size(), 5u);
  EXPECT_FALSE(g_reads[0].cancel);  // mandatory
  EXPECT_FALSE(g_reads[0].ok_enabled);
  EXPECT_TRUE(g_reads[1].ok_enabled);
  EXPECT_EQ(g_reads[0].caption, "Window Form - Parameter Colour");
  EXPECT_EQ(g_reads[0].prompt, "Choose exactly one item:");
  EXPECT_TRUE(g_reads[2].cancel);
  EXPECT_FALSE(g_reads[2].ok_enabled);
  EXPECT_TRUE(g_reads[3].ok_enabled);
  EXPECT_FALSE(g_reads[4].ok_enabled);
}

TEST_F(Fields, NumberAndDateDialogsTakeDigitsAndAskAnInvalidDateAgain) {
  const uint32_t n = zfix::number_format(0, {4, 2});
  const uint32_t dmy = zfix::date_format(0, "DMY", 4);
  const uint32_t s = zfix::number_format(1, {6, 6});
  zfix::type(3, "Form", 0x0001 | 0x0002 | 0x0004, 0x01 | 0x04 | 0x08 | 0x10 | 0x20 | 0x80, 4, 0,
             {zfix::field(0, "N", "Num", 3, 2, n), zfix::field(1, "D", "Day", 7, 3, dmy),
              zfix::field(2, "S", "Name", 5, 2, s), zfix::field(3, "W", "WIDTH", 3, 0, 0, 0, 1)});
  g_steps.push_back([](HWND d) {
    type_into(GetDlgItem(d, 5424), "7a");  // the letter is refused
    type_into(GetDlgItem(d, 5425), "12345");  // two characters at most
    char t[16];
    GetWindowTextA(GetDlgItem(d, 5424), t, sizeof t);
    EXPECT_STREQ(t, "7");
    EXPECT_FALSE(IsWindow(GetDlgItem(d, 5426)));
    shelltest::capture(d, "field_dialog_106");
    press_ok(d);
  });
  const auto date = [](const char* y, const char* m, const char* dd, const char* png) {
    return [=](HWND d) {
      type_into(GetDlgItem(d, 5413), y);
      type_into(GetDlgItem(d, 5414), m);
      type_into(GetDlgItem(d, 5415), dd);
      if (png) shelltest::capture(d, png);
      press_ok(d);
    };
  };
  g_steps.push_back(date("1900", "2", "29", "field_dialog_117"));
  g_steps.push_back(date("2000", "2", "29", nullptr));
  g_steps.push_back([](HWND d) {
    type_into(GetDlgItem(d, 5424), "ab");
    type_into(GetDlgItem(d, 5425), "cd");
    press_ok(d);
  });
  const auto m = add();
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0], "< N=0007-12 D=29.02.2000 S=ab;'cd' W=025>");  // no type text: option 0x02 is off
  EXPECT_EQ(m[1], "</e>");
  EXPECT_EQ(m[2], std::to_string(kZfContinues));  // OK to the continuation question
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].text, "This last Form window is the continuation\nof a previous one of the same type.");
  EXPECT_EQ(g_boxes[0].style & MB_TYPEMASK, UINT(MB_OKCANCEL));
  EXPECT_TRUE(g_steps.empty());
}

TEST_F(Fields, TypeWithoutMarkupFlagsAsksNothing) {
  const uint32_t n = zfix::number_format(0, {4});
  zfix::type(3, "Plain", 0, 0xFF, 1, 0, {zfix::field(0, "N", "Num", 3, 1, n)});
  const auto m = add();
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0], "");
  EXPECT_EQ(m[1], "");
  EXPECT_EQ(g_last_dialog, nullptr);
}

}  // namespace
