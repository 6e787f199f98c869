// The output choice and delivery as real windows under Wine on an Xvfb display: the Text format
// dialog (Hebrew's rows, Word 97 in Recreate with its options, Cancel restoring the codes), the
// table dialog, the settings information, each kept as a PNG; and delivery (the summary read
// from its box, a two-page job copying, a failed copy keeping the temporary file with error 36,
// the clipboard's two formats, no summary with "-auto" alone, in batch or in DDE; the dispatcher's boxes
// shown to a user and to nobody in batch or DDE runs; WordPad opening a file
// whose path has blanks).
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/output/export_dispatch.h"
#include "app/output/format_tables.h"
#include "app/settings/settings_record.h"
#include "app/shell/delivery/clipboard_wait.h"
#include "app/shell/delivery/delivery.h"
#include "app/shell/services/box_gate.h"
#include "app/shell/services/later_parts.h"
#include "app/shell/services/shell_globals.h"
#include "app/shell/services/status_log.h"
#include "app/shell/start/startup.h"
#include "app/shell/testing/shell_test_util.h"
#include "app/shell/testing/window_capture.h"

namespace {

using shelltest::capture;

std::vector<GatedBox> g_boxes;
int32_t record_box(const GatedBox& box) {
  g_boxes.push_back(box);
  return IDOK;
}

INT_PTR run_answered(std::function<INT_PTR()> open, std::function<void(HWND)> step) {
  shelltest::Deadline deadline(60000, "output_window_test_dialog");
  shelltest::DialogAnswer answer(std::move(step), 400);
  return open();
}

std::string control_text(HWND d, int id) {
  char t[300] = {};
  GetDlgItemTextA(d, id, t, sizeof t);
  return t;
}

std::string slurp(const std::string& path) {
  std::string s;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char b[4096];
    size_t n;
    while ((n = std::fread(b, 1, sizeof b, f)) > 0) s.append(b, n);
    std::fclose(f);
  }
  return s;
}

// A visible top-level window whose title names "my page".
struct FoundWindow {
  HWND window = nullptr;
  std::string title;
};
BOOL CALLBACK find_my_page(HWND w, LPARAM out) {
  char t[300] = {};
  GetWindowTextA(w, t, sizeof t);
  if (!IsWindowVisible(w) || !std::strstr(t, "my page")) return TRUE;
  auto* f = reinterpret_cast<FoundWindow*>(out);
  f->window = w, f->title = t;
  return FALSE;
}

class OutputWindows : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { shelltest::start_watchdog(240000, "output_window_test: watchdog: a dialog was not answered"); }
  void SetUp() override {
    shelltest::reset_shell(false);
    g_boxes.clear();
    ui_set_box_answerer(record_box);
    g_settings_record.ocr_language = 1;
    g_settings_record.output_format = g_settings_record.file_output_format = 28;
    g_settings_record.file_format_name = 4792;
    g_settings_record.app_output_format = 158;
    g_settings_record.app_format_name = 6593;
  }
  void TearDown() override {
    ui_set_box_answerer(nullptr);
    shelltest::reset_shell(false);
  }
};

TEST_F(OutputWindows, TextFormatDialog) {
  // Hebrew: seven file rows, body text only.
  g_settings_record.ocr_language = 79;
  LRESULT rows = 0;
  bool retain = true, body = false;
  run_answered([] { return static_cast<INT_PTR>(fmt_text_format_dialog(nullptr)); }, [&](HWND d) {
    rows = SendDlgItemMessageA(d, 6160, CB_GETCOUNT, 0, 0);
    retain = IsWindowEnabled(GetDlgItem(d, kModeRetain)) != 0;
    body = IsWindowEnabled(GetDlgItem(d, kModeBody)) != 0;
    capture(d, "text_format_hebrew");
    PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
  });
  EXPECT_EQ(rows, 7);
  EXPECT_FALSE(retain);
  EXPECT_TRUE(body);

  // English: Word 97 in Recreate stores 43 with merge and graphics on.
  g_settings_record.ocr_language = 1;
  g_settings_record.output_format = g_settings_record.file_output_format = 28;
  g_settings_record.merge_lines = g_settings_record.include_graphics = 0;
  std::snprintf(g_settings_record.output_path, sizeof g_settings_record.output_path, "C:\\out\\page.rtf");
  bool merge = false, graphics = false;
  INT_PTR r = run_answered([] { return static_cast<INT_PTR>(fmt_text_format_dialog(nullptr)); }, [&](HWND d) {
    const LRESULT item = SendDlgItemMessageA(d, 6160, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                             reinterpret_cast<LPARAM>("Microsoft Word 97, 2000, 2002 (*.doc)"));
    SendDlgItemMessageA(d, 6160, CB_SETCURSEL, static_cast<WPARAM>(item), 0);
    SendMessageA(d, WM_COMMAND, MAKEWPARAM(6160, CBN_SELCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(d, 6160)));
    SendMessageA(d, WM_COMMAND, kModeRecreate, 0);
    merge = IsDlgButtonChecked(d, 6164) == BST_CHECKED;
    graphics = IsDlgButtonChecked(d, 6165) == BST_CHECKED;
    capture(d, "text_format_word97");
    PostMessageA(d, WM_COMMAND, IDOK, 0);
  });
  EXPECT_EQ(r, IDOK);
  EXPECT_TRUE(merge && graphics);
  EXPECT_EQ(g_settings_record.output_format, 43);
  EXPECT_EQ(g_settings_record.file_format_name, 4817);
  EXPECT_EQ(g_settings_record.merge_lines, 1);
  EXPECT_EQ(g_settings_record.include_graphics, 1);
  EXPECT_STREQ(g_settings_record.output_path, "C:\\out\\page.doc");

  // Cancel after changing the kind restores the three codes.
  const int32_t app_code = g_settings_record.app_output_format;  // the OK stored the application row's too
  EXPECT_EQ(app_code, 156);
  r = run_answered([] { return static_cast<INT_PTR>(fmt_text_format_dialog(nullptr)); }, [&](HWND d) {
    SendMessageA(d, WM_COMMAND, 6163, 0);
    PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
  });
  EXPECT_EQ(r, 0);
  EXPECT_EQ(g_settings_record.output_format, 43);
  EXPECT_EQ(g_settings_record.file_output_format, 43);
  EXPECT_EQ(g_settings_record.app_output_format, app_code);
}

TEST_F(OutputWindows, TableAndSettingsDialogs) {
  WriteProfileStringA("intl", "sDecimal", ",");
  std::string caption;
  bool comma = false;
  const INT_PTR sep = run_answered([] { return static_cast<INT_PTR>(exp_ask_decimal_sep()); }, [&](HWND d) {
    char t[100];
    GetWindowTextA(d, t, sizeof t);
    caption = t;
    comma = IsDlgButtonChecked(d, 1345) == BST_CHECKED;
    capture(d, "table_separator_dialog");
    PostMessageA(d, WM_COMMAND, IDOK, 0);
  });
  WriteProfileStringA("intl", "sDecimal", nullptr);
  EXPECT_EQ(caption, "Formatting a table");
  EXPECT_TRUE(comma);
  EXPECT_EQ(sep, ',');

  g_settings_record.output_format = g_settings_record.file_output_format = 29;
  std::string format, layout;
  run_answered([] { return fmt_settings_info_dialog(nullptr); }, [&](HWND d) {
    format = control_text(d, 1287);
    layout = control_text(d, 1289);
    capture(d, "settings_information_dialog");
    PostMessageA(d, WM_COMMAND, IDOK, 0);
  });
  EXPECT_EQ(format, "Rich Text Format");
  EXPECT_EQ(layout, "Retain word and paragraph formatting");
}

TEST_F(OutputWindows, Delivery) {
  char temp_dir[MAX_PATH];
  GetTempPathA(sizeof temp_dir, temp_dir);
  const std::string dir = std::string(temp_dir) + "glyph out\\";
  CreateDirectoryA(dir.c_str(), nullptr);
  const std::string temp = dir + "job.tmp", dest = dir + "result.txt";
  ASSERT_TRUE(pipe_status_use_path((dir + "status.log").c_str()));
  auto job = [&](int32_t code, int32_t pages, int32_t chars) {
    g_export_job = ExportJob{};
    g_export_job.output_code = code;
    g_export_job.temp_output_path = temp;
    g_export_job.page_count = pages;
    g_export_job.char_total = chars;
    std::snprintf(g_settings_record.output_path, sizeof g_settings_record.output_path, "%s", dest.c_str());
    g_boxes.clear();
    g_last_error = 0;
  };
  shelltest::write_bytes(temp, "page one\npage two\n");
  DeleteFileA(dest.c_str());
  // Two pages: the temporary output is copied; the summary names the destination.
  job(14, 2, 18);
  exp_deliver(nullptr);
  EXPECT_EQ(slurp(dest), "page one\npage two\n");
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].text, "18 characters in " + dest);
  char logged[300] = "";
  GetPrivateProfileStringA("Document", "Output", "", logged, sizeof logged, g_status_log_path);
  EXPECT_EQ(std::string(logged), dest);  // the status log names the destination
  // One page: the destination is the temporary output itself; no copy.
  DeleteFileA(dest.c_str());
  job(14, 1, 5);
  exp_deliver(nullptr);
  EXPECT_EQ(slurp(dest), "");
  EXPECT_EQ(g_boxes.size(), 1u);
  // A destination held open without sharing: error 36, the temporary file kept, no summary.
  shelltest::write_bytes(dest, "old");
  HANDLE held = CreateFileA(dest.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  job(14, 2, 18);
  exp_deliver(nullptr);
  CloseHandle(held);
  EXPECT_EQ(g_last_error, 36);
  EXPECT_EQ(g_delivery_kept_output, temp);
  EXPECT_EQ(slurp(temp), "page one\npage two\n");
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_NE(g_boxes[0].text.find(temp), std::string::npos);
  // A destination folder removed: the same.
  job(14, 2, 18);
  std::snprintf(g_settings_record.output_path, sizeof g_settings_record.output_path, "%s", (dir + "gone\\r.txt").c_str());
  exp_deliver(nullptr);
  EXPECT_EQ(g_last_error, 36);
  EXPECT_EQ(slurp(temp), "page one\npage two\n");
  // "-auto" alone, batch: no summary.
  job(14, 2, 18);
  g_auto_flags = 1;
  exp_deliver(nullptr);
  EXPECT_TRUE(g_boxes.empty());
  g_auto_flags = 1 | 4;
  exp_deliver(nullptr);
  EXPECT_EQ(g_boxes.size(), 1u);
  g_auto_flags = 0;
  for (int32_t* unattended : {&g_batch_mode, &g_dde_mode}) {
    job(14, 2, 18);
    *unattended = 1;
    exp_deliver(nullptr);
    *unattended = 0;
    EXPECT_TRUE(g_boxes.empty());
    EXPECT_EQ(slurp(dest), "page one\npage two\n");  // delivered all the same
  }
  // The clipboard: CF_TEXT with the text, CF_LOCALE with the language's LANGID; the summary
  // names "<Clipboard>"; the temporary output is never touched.
  g_main_window = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ClipboardBlock clip;
  ASSERT_TRUE(clip_append(&clip, "a\tb\r\n", 5));
  g_settings_record.ocr_language = 2;
  job(46, 1, 5);
  exp_deliver(&clip);
  clip_free(&clip);
  ASSERT_TRUE(clipboard_open_waiting(nullptr));
  HANDLE t = GetClipboardData(CF_TEXT), l = GetClipboardData(CF_LOCALE);
  const std::string text = t ? static_cast<const char*>(GlobalLock(t)) : "";
  const uint32_t langid = l ? *static_cast<const uint32_t*>(GlobalLock(l)) : 0;
  CloseClipboard();
  EXPECT_EQ(text, "a\tb\r\n");
  EXPECT_EQ(langid, 1031u);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].text, "5 characters in <Clipboard>");
  DestroyWindow(g_main_window);
  g_main_window = nullptr;
  // The word processor: the file handed over; no server answers in this prefix (automation_test
  // drives a stand-in one), so the hand-over's own box is the only one: no summary.
  g_boxes.clear();
  job(158, 1, 9);
  g_settings_record.app_format_name = 6593;
  exp_deliver(nullptr);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_NE(g_boxes[0].text.find("is not correctly installed"), std::string::npos) << g_boxes[0].text;
  g_boxes.clear();
  // The spreadsheet: the clipboard text pasted (name id recorded), the clipboard left empty.
  g_main_window = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ClipboardBlock sheet;
  ASSERT_TRUE(clip_append(&sheet, "1\t2\r\n", 5));
  job(302, 1, 3);
  g_settings_record.app_format_name = 6597;
  exp_deliver(&sheet);
  clip_free(&sheet);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_NE(g_boxes[0].text.find("is not correctly installed"), std::string::npos) << g_boxes[0].text;
  EXPECT_EQ(CountClipboardFormats(), 0);
  g_boxes.clear();
  DestroyWindow(g_main_window);
  g_main_window = nullptr;
  DeleteFileA(temp.c_str());
  DeleteFileA(dest.c_str());
  RemoveDirectoryA(dir.c_str());
}

// The dispatcher's boxes reach a user through the box gate; nobody sees them in batch or DDE runs.
TEST_F(OutputWindows, DispatcherBoxesOnlyForAUser) {
  char temp_dir[MAX_PATH];
  GetTempPathA(sizeof temp_dir, temp_dir);
  exp_install_shell_writers();
  std::vector<uint16_t> lines = {0, 0};
  for (int i = 0; i < 900; ++i) lines.push_back(0x8100);  // more lines than a page may have
  lines[0] = static_cast<uint16_t>(lines.size() - 2);
  for (int32_t* mode : {static_cast<int32_t*>(nullptr), &g_batch_mode, &g_dde_mode}) {
    if (mode) *mode = 1;
    g_boxes.clear();
    g_export_job = ExportJob{};
    g_export_job.temp_output_path = std::string(temp_dir) + "glyph_boxes.txt";
    g_export_job.dde_mode = g_dde_mode != 0;
    g_export_job.output_code = 8;  // "not implemented": 8-bit text
    exp_export_page(ResultBlock{lines.data(), static_cast<uint32_t>(lines.size()), nullptr, nullptr}, nullptr);
    g_export_job.output_code = 14;  // the layout converter refuses the page
    exp_export_page(ResultBlock{lines.data(), static_cast<uint32_t>(lines.size()), nullptr, nullptr}, nullptr);
    g_export_job.temp_output_path = std::string(temp_dir) + "no such folder\\out.txt";
    g_last_error = 0;
    EXPECT_EQ(exp_export_page(ResultBlock{lines.data(), static_cast<uint32_t>(lines.size()), nullptr, nullptr}, nullptr),
              -1);
    EXPECT_EQ(g_last_error, 36);
    // (The error reporter's boxes, with their detail line, are not the dispatcher's: this test
    // program does not carry the code tables.)
    g_boxes.erase(std::remove_if(g_boxes.begin(), g_boxes.end(),
                                 [](const GatedBox& b) { return b.text.find("\r\n    ") != std::string::npos; }),
                  g_boxes.end());
    if (mode) {
      EXPECT_TRUE(g_boxes.empty());
      *mode = 0;
    } else {
      ASSERT_EQ(g_boxes.size(), 3u);
      EXPECT_EQ(g_boxes[0].text, "WP not implemented -> ASCII");
      EXPECT_EQ(g_boxes[1].text, "fmt_par error ");
      EXPECT_EQ(g_boxes[2].text, "Error opening output file " + g_export_job.temp_output_path);
      EXPECT_EQ(g_boxes[2].style & MB_ICONMASK, UINT(MB_ICONEXCLAMATION));
    }
  }
  exp_set_writers(nullptr);
  DeleteFileA((std::string(temp_dir) + "glyph_boxes.txt").c_str());
  DeleteFileA("fmtbug.int");
}

// WordPad opens a file whose path has blanks: its window's title names the file.
TEST_F(OutputWindows, WordPadOpensAPathWithBlanks) {
  char temp_dir[MAX_PATH];
  GetTempPathA(sizeof temp_dir, temp_dir);
  const std::string dir = std::string(temp_dir) + "glyph word pad\\";
  CreateDirectoryA(dir.c_str(), nullptr);
  const std::string file = dir + "my page.rtf";
  shelltest::write_bytes(file, "{\\rtf1\\ansi Recognised text in WordPad.\\par}");
  exp_open_wordpad(file.c_str(), 6598);
  EXPECT_TRUE(g_boxes.empty()) << "WordPad could not be started";
  FoundWindow found;
  for (int i = 0; i < 600 && !found.window; ++i) {
    Sleep(100);
    EnumWindows(find_my_page, reinterpret_cast<LPARAM>(&found));
  }
  ASSERT_NE(found.window, nullptr) << "no WordPad window with the file";
  EXPECT_NE(found.title.find("my page.rtf"), std::string::npos) << found.title;
  Sleep(500);
  capture(found.window, "wordpad_path_with_blanks");
  DWORD pid = 0;
  GetWindowThreadProcessId(found.window, &pid);
  if (HANDLE p = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid)) {
    TerminateProcess(p, 0);
    WaitForSingleObject(p, 10000);
    CloseHandle(p);
  }
  DeleteFileA(file.c_str());
  RemoveDirectoryA(dir.c_str());
}

}  // namespace
