// The shell's dialogs as real windows (under Wine, on an Xvfb display), in one process under
// a watchdog. Modal dialogs are answered by a thread timer that finds the open dialog and
// plays its step (mouse messages to the list, button clicks); each dialog is kept as a PNG
// in the build tree. Shown: the recognition-language dialog lists the program folder's
// lexicons (the build's, plus two that add nothing) and a double click applies; the
// UI-language dialog lists the base language and French; the progress bar at 37 of 100 and
// Stop; "animation" 0 opens the plain dialog without a timer; an Arabic UI dialog carries
// the right-to-left layout style.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/shell/services/catalog.h"
#include "app/shell/dialogs/dialogs.h"
#include "app/settings/settings_record.h"
#include "app/shell/services/later_parts.h"
#include "app/shell/frame/main_window.h"
#include "app/shell/services/progress.h"
#include "app/shell/scan/scan_binding.h"
#include "app/shell/services/shell_globals.h"
#include "app/shell/testing/shell_test_util.h"
#include "app/shell/services/title.h"
#include "app/shell/testing/window_capture.h"

namespace {

using shelltest::capture;
using shelltest::Pixels;

constexpr DWORD kWatchdogMs = 240000;  // the whole program; a dialog nobody answers ends it


INT_PTR run_answered(int32_t template_id, DLGPROC proc, std::function<void(HWND)> step) {
  shelltest::Deadline deadline(60000, "shell_window_test_dialog");
  shelltest::DialogAnswer answer(std::move(step), 400);
  return ui_run_dialog(g_instance, template_id, nullptr, proc);
}

std::vector<std::string> combo_items(HWND dialog) {
  HWND combo = GetDlgItem(dialog, kLanguageCombo);
  std::vector<std::string> items;
  const LRESULT n = SendMessageA(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    char t[100] = {};
    SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(t));
    items.push_back(t);
  }
  return items;
}

// A double click on list item `index` of the dialog's simple combo box, as the mouse gives it.
void double_click_item(HWND dialog, int32_t index) {
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  GetComboBoxInfo(GetDlgItem(dialog, kLanguageCombo), &info);
  RECT item;
  SendMessageA(info.hwndList, LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
  const LPARAM at = MAKELPARAM((item.left + item.right) / 2, (item.top + item.bottom) / 2);
  PostMessageA(info.hwndList, WM_LBUTTONDOWN, MK_LBUTTON, at);
  PostMessageA(info.hwndList, WM_LBUTTONUP, 0, at);
  PostMessageA(info.hwndList, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
  PostMessageA(info.hwndList, WM_LBUTTONUP, 0, at);
}

void click(HWND dialog, int32_t button) { PostMessageA(GetDlgItem(dialog, button), BM_CLICK, 0, 0); }

class ShellWindows : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { shelltest::start_watchdog(kWatchdogMs, "shell_window_test: watchdog: a dialog was not answered"); }
  void SetUp() override { shelltest::reset_shell(false); }
  void TearDown() override { shelltest::reset_shell(false); }
};

TEST_F(ShellWindows, RecognitionLanguageDialogListsTheLexiconsAndADoubleClickApplies) {
  // The program folder: the first bytes of each of the build's lexicons (all the list reads),
  // a file shorter than 2 bytes and one numbered 0.
  const std::string dir = shelltest::fresh_program_folder("lexicons");
  const std::string bin = shelltest::binary_folder();
  std::set<int32_t> numbers;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((bin + "???.ytr").c_str(), &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE) << "no lexicons beside the test in " << bin;
  do {
    FILE* f = std::fopen((bin + found.cFileName).c_str(), "rb");
    char head[16] = {};
    const size_t got = f ? std::fread(head, 1, sizeof head, f) : 0;
    if (f) std::fclose(f);
    shelltest::write_bytes(dir + found.cFileName, std::string(head, got));
    char name[100];  // lexicons of languages the program has no name for (Esperanto 107) are not listed
    if (got >= 2 && head[1] != 0 && msg_language_name(static_cast<uint8_t>(head[1]), name, sizeof name))
      numbers.insert(static_cast<uint8_t>(head[1]));
  } while (FindNextFileA(search, &found));
  FindClose(search);
  ASSERT_TRUE(numbers.count(1) && numbers.count(2));
  shelltest::write_bytes(dir + "zzs.ytr", std::string(1, '\x01'));
  shelltest::write_bytes(dir + "zz0.ytr", std::string("\x01\x00\x05\x06", 4));
  g_settings_record.ocr_language = 3;

  std::vector<std::string> items;
  int32_t german = -1;
  int32_t selected_before = -1;
  const INT_PTR r = run_answered(kLanguageTemplate, ui_ocr_language_dialog_proc, [&](HWND dialog) {
    items = combo_items(dialog);
    HWND combo = GetDlgItem(dialog, kLanguageCombo);
    selected_before = static_cast<int32_t>(SendMessageA(combo, CB_GETITEMDATA, SendMessageA(combo, CB_GETCURSEL, 0, 0), 0));
    capture(dialog, "shell_ocr_language_dialog");
    german = static_cast<int32_t>(SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("German")));
    double_click_item(dialog, german);
  });
  EXPECT_EQ(r, IDOK);
  EXPECT_EQ(items.size(), numbers.size());
  EXPECT_GE(german, 0);
  EXPECT_EQ(selected_before, 3);
  EXPECT_EQ(g_settings_record.ocr_language, 2);
  EXPECT_EQ(GetProfileIntA(g_app_name, "Language", 0), 2u) << "the settings' keys written";
  EXPECT_EQ(g_menu_mode, 1);
}

TEST_F(ShellWindows, RecognitionLanguageRefusedByTheFormatStaysOpen) {
  const std::string dir = shelltest::fresh_program_folder("refused");
  shelltest::write_bytes(dir + "eng.ytr", std::string("\x00\x01", 2));
  shelltest::write_bytes(dir + "grm.ytr", std::string("\x00\x02", 2));
  g_settings_record.ocr_language = 1;
  g_settings_record.output_format = 59;  // Hangeul RTF: German refuses it, and the Text format dialog is cancelled
  bool still_open = false;
  run_answered(kLanguageTemplate, ui_ocr_language_dialog_proc, [&](HWND dialog) {
    HWND combo = GetDlgItem(dialog, kLanguageCombo);
    SendMessageA(combo, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("German"));
    shelltest::DialogAnswer cancel_format([](HWND d) {
      HWND format = FindWindowA("#32770", "Text Format");
      SendMessageA(format ? format : d, WM_COMMAND, IDCANCEL, 0);
    });
    SendMessageA(dialog, WM_COMMAND, IDOK, 0);
    still_open = IsWindow(dialog) != 0;
    click(dialog, IDCANCEL);
  });
  EXPECT_TRUE(still_open);
  EXPECT_EQ(g_settings_record.ocr_language, 1);
  EXPECT_EQ(GetProfileIntA(g_app_name, "Language", 0), 0u);
}

TEST_F(ShellWindows, UiLanguageDialogListsTheBaseLanguageAndFrench) {
  const std::string dir = shelltest::fresh_program_folder("uilanguage");
  ASSERT_TRUE(CopyFileA((shelltest::binary_folder() + "msgfrn.r32").c_str(), (dir + "msgfrn.r32").c_str(), FALSE));
  std::vector<std::string> items;
  const HMENU before = g_main_menu;
  const INT_PTR r = run_answered(kLanguageTemplate, ui_menu_language_dialog_proc, [&](HWND dialog) {
    items = combo_items(dialog);
    capture(dialog, "shell_ui_language_dialog");
    click(dialog, IDCANCEL);
  });
  EXPECT_EQ(r, IDCANCEL);
  EXPECT_EQ(items, (std::vector<std::string>{"English", "French"}));
  EXPECT_EQ(g_main_menu, before) << "Cancel builds no menu";

  // A double click on French switches the UI language: "menu" written, the library read, the menu rebuilt.
  run_answered(kLanguageTemplate, ui_menu_language_dialog_proc, [&](HWND dialog) { double_click_item(dialog, 1); });
  EXPECT_EQ(GetProfileIntA(g_app_name, "menu", 1), 3u);
  EXPECT_EQ(g_ui_language, 3);
  EXPECT_NE(g_main_menu, before) << "the menu bar built again";
  char t[64];
  EXPECT_STREQ(msg_get(0x1B00, 32, t, sizeof t), "Reconnaissance en cours");
}

TEST_F(ShellWindows, ProgressBarAt37AndStop) {
  ui_progress(1, 0);
  ASSERT_NE(g_progress_dialog, nullptr);
  HWND dialog = g_progress_dialog->window;
  ASSERT_NE(dialog, nullptr);
  char caption[32];
  GetWindowTextA(dialog, caption, sizeof caption);
  EXPECT_STREQ(caption, g_caption);
  ui_progress(6, reinterpret_cast<intptr_t>("Loading page 1"));
  ui_progress(8, 100);
  ui_progress(9, 37);
  for (int i = 0; i < 20; ++i) ui_progress(2, 0), Sleep(10);
  ui_progress(4, 0);
  capture(dialog, "shell_progress_dialog");
  HWND bar = GetDlgItem(dialog, kProgressBar);
  const Pixels px = capture(bar, "shell_progress_bar");
  // The inner rectangle starts 2 pixels in; its first row lies above the text.
  const int32_t inner = px.w - 4;
  int32_t filled = 0, text_in_rest = 0;
  for (int32_t x = 2; x < px.w - 2; ++x) filled += px.is(x, 3, RGB(0, 127, 127));
  for (int32_t y = 2; y < px.h - 2; ++y)
    for (int32_t x = 37 * inner / 100 + 2; x < px.w - 2; ++x) text_in_rest += px.is(x, y, RGB(0, 127, 127));
  EXPECT_NEAR(filled, 37 * inner / 100, 2);
  EXPECT_GT(text_in_rest, 10);  // " 37%" in the bar colour over the white rest
  EXPECT_EQ(ui_progress(2, 0), 0);
  click(dialog, IDCANCEL);
  EXPECT_EQ(ui_progress(2, 0), 1);
  ui_progress(3, 0);
  EXPECT_FALSE(IsWindow(dialog));
}

TEST_F(ShellWindows, AnimationKeyChoosesTheDialog) {
  WriteProfileStringA(g_app_name, "animation", "0");
  ui_progress(10, 0);
  ASSERT_NE(g_progress_dialog, nullptr);
  EXPECT_EQ(g_progress_dialog->timer, 0u);
  EXPECT_EQ(g_progress_dialog->animated, 0);
  RECT plain;
  GetClientRect(g_progress_dialog->window, &plain);
  ui_progress(3, 0);

  WriteProfileStringA(g_app_name, "animation", nullptr);
  ui_progress(10, 0);
  ASSERT_NE(g_progress_dialog, nullptr);
  EXPECT_NE(g_progress_dialog->timer, 0u);
  RECT animated;
  GetClientRect(g_progress_dialog->window, &animated);
  EXPECT_GT(animated.bottom, plain.bottom + 50);  // room for the pictures
  for (int i = 0; i < 60 && g_progress_dialog->step < 3; ++i) ui_progress(2, 0), Sleep(20);
  EXPECT_GE(g_progress_dialog->step, 3);  // ticks came
  // The car of the first frame is drawn in the picture area (red body).
  const Pixels px = capture(g_progress_dialog->window, "shell_progress_animated");
  int32_t red = 0;
  for (int32_t y = 0; y < px.h; ++y)
    for (int32_t x = 0; x < px.w; ++x) red += px.is(x, y, RGB(200, 30, 30));
  EXPECT_GT(red, 100);
  ui_progress(3, 0);
}

TEST_F(ShellWindows, ArabicUiDialogIsLaidOutRightToLeft) {
  LONG plain = 0, arabic = 0;
  run_answered(kLanguageTemplate, ui_menu_language_dialog_proc, [&](HWND dialog) {
    plain = GetWindowLongA(dialog, GWL_EXSTYLE);
    click(dialog, IDCANCEL);
  });
  g_ui_language = 58;
  run_answered(kLanguageTemplate, ui_menu_language_dialog_proc, [&](HWND dialog) {
    arabic = GetWindowLongA(dialog, GWL_EXSTYLE);
    capture(dialog, "shell_arabic_dialog");
    click(dialog, IDCANCEL);
  });
  EXPECT_EQ(plain & WS_EX_LAYOUTRTL, 0);
  EXPECT_NE(arabic & WS_EX_LAYOUTRTL, 0);

  // Switching the UI language to Arabic turns the main window and the process layout round.
  HWND main = CreateWindowExA(0, "STATIC", "main", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
  WriteProfileStringA(g_app_name, "menu", "58");
  ui_set_ui_language(main);
  EXPECT_NE(GetWindowLongA(main, GWL_EXSTYLE) & WS_EX_LAYOUTRTL, 0);
  DWORD layout = 0;
  GetProcessDefaultLayout(&layout);
  EXPECT_NE(layout & LAYOUT_RTL, 0u);
  WriteProfileStringA(g_app_name, "menu", "1");
  ui_set_ui_language(main);
  EXPECT_EQ(GetWindowLongA(main, GWL_EXSTYLE) & WS_EX_LAYOUTRTL, 0);
  GetProcessDefaultLayout(&layout);
  EXPECT_EQ(layout & LAYOUT_RTL, 0u);
  DestroyWindow(main);
}

std::string font_face(HWND window) {
  HFONT font = reinterpret_cast<HFONT>(SendMessageA(window, WM_GETFONT, 0, 0));
  LOGFONTA lf{};
  if (!font || !GetObjectA(font, sizeof lf, &lf)) return "<none>";
  return lf.lfFaceName;
}

TEST_F(ShellWindows, AsianUiDialogsTakeTheSystemFont) {
  LOGFONTA system{};
  GetObjectA(GetStockObject(SYSTEM_FONT), sizeof system, &system);
  std::string face;
  for (int32_t language : {37, 55, 56, 57}) {
    g_ui_language = language;
    run_answered(9001, ui_menu_language_dialog_proc, [&](HWND dialog) {
      face = font_face(dialog);
      click(dialog, IDCANCEL);
    });
    EXPECT_EQ(face, system.lfFaceName) << language;
  }
  // A template with a font of its own keeps it unless the system has double-byte support.
  g_ui_language = 37;
  run_answered(kLanguageTemplate, ui_menu_language_dialog_proc, [&](HWND dialog) {
    face = font_face(dialog);
    click(dialog, IDCANCEL);
  });
  if (!GetSystemMetrics(SM_DBCSENABLED)) {
    EXPECT_NE(face, system.lfFaceName);
  }
  EXPECT_EQ(ui_dialog_with_system_font(g_instance, 9999, nullptr, ui_menu_language_dialog_proc, 0), -1);
}

TEST_F(ShellWindows, TitleAndBusyText) {
  g_main_window = CreateWindowExA(0, "STATIC", "", WS_OVERLAPPEDWINDOW, 0, 0, 400, 200, nullptr, nullptr, nullptr, nullptr);
  shelltest::set_pages({{"C:\\scans\\first.tif", 0, 0}, {"", 4, 270}, {"third.tif", 0, 180}}, 1);
  // A scanned page is named by the model of the settings' scanner module (the file-reading one).
  const std::string folder = shelltest::fresh_program_folder("title");
  ASSERT_TRUE(CopyFileA((shelltest::binary_folder() + "..\\outside\\scanner\\twainfil.d32").c_str(),
                        (folder + "twainfil.d32").c_str(), FALSE));
  WritePrivateProfileStringA("scanner", "model0", "File scanner", (folder + "twainfil.ini").c_str());
  std::snprintf(g_settings_record.scanner_name, sizeof g_settings_record.scanner_name, "twainfil");
  g_settings_record.scanner_index = 0;
  ui_set_title();
  char title[300];
  GetWindowTextA(g_main_window, title, sizeof title);
  EXPECT_STREQ(title, "FNE for Tarvel-Quist - File scanner (reduced) (rotated left) (page 2 of 3) ");
  char page[100];
  EXPECT_STREQ(ui_page_description(page, sizeof page, 2), "third.tif (turned upside down)");
  EXPECT_STREQ(ui_page_description(page, sizeof page, 3), "");

  ui_busy_text("Rotation in progress...");
  ASSERT_NE(g_progress_dialog, nullptr);
  char shown[64];
  GetDlgItemTextA(g_progress_dialog->window, kProgressText, shown, sizeof shown);
  EXPECT_STREQ(shown, "Rotation in progress...");
  EXPECT_EQ(GetDlgItem(g_progress_dialog->window, kProgressBar), nullptr);
  ui_busy_text(nullptr);
  EXPECT_EQ(g_progress_dialog, nullptr);
  DestroyWindow(g_main_window);
  g_main_window = nullptr;
  scan_unload_module();
}

}  // namespace
