// The real glyphora.exe recognising under Wine on an Xvfb display, driven as a user drives it:
// started with "-nologo", its settings restored from a boot file (English, UTF-8 text, an
// output path, Page Analysis and Detect Page Orientation on), a corpus page opened, Recognize, the
// output dialog and the summary answered. The output file, the status log and the engine's own
// text of the same page (the engine road, run in this process) are left in the test's output
// folder, where run_output_check.py reads the output with iconv and compares it with the
// engine's text, whitespace folded. A three-page TIFF gives one output of three pages and
// leaves no temporary output behind. A watchdog ends the client if a step hangs.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "app/settings/settings_record.h"
#include "app/shell/program_runs.h"
#include "app/shell/window_capture.h"
#include "tools/zeljob_core.h"
#include "tools/zeljob_dll.h"

namespace {

constexpr DWORD kWatchdogMs = 900000;
constexpr DWORD kStepMs = 180000;

std::string own_folder() {
  char path[MAX_PATH];
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::strrchr(path, '\\')[1] = 0;
  return path;
}
std::string read_file(const std::string& p) { return shelltest::read_whole_file(p); }
bool exists(const std::string& p) { return GetFileAttributesA(p.c_str()) != INVALID_FILE_ATTRIBUTES; }
std::string text_in(HWND dialog) { return shelltest::dialog_text(dialog); }

// A path with the system's separators (the file dialogs refuse a '/').
std::string windows_path(std::string p) {
  for (char& c : p)
    if (c == '/') c = '\\';
  return p;
}
const std::string kOut = windows_path(GLYPHORA_RUN_OUT);  // the test's output folder

// A visible dialog of the process, waited for.
HWND dialog_of(DWORD pid, DWORD ms = kStepMs) { return shelltest::wait_window(pid, "#32770", true, ms, 200); }

bool is_progress(HWND d) { return GetDlgItem(d, 5456) != nullptr; }  // the progress dialog's bar

// Until the process has shown a dialog and then none but for five seconds running (a page's
// loading, analysis and orientation).
void wait_quiet(DWORD pid) {
  int quiet = 0;
  bool seen = false;
  for (DWORD t = 0; t < kStepMs && quiet < 25; t += 200, Sleep(200)) {
    const bool shown = !shelltest::windows_of(pid, "#32770", true).empty();
    seen = seen || shown;
    quiet = shown || !seen ? 0 : quiet + 1;
    if (!seen && t > 10000) seen = true;  // nothing came: the step needed no dialog
  }
}

// A file dialog given its name and OK once its folder view is built.
void answer_file_dialog(HWND dialog, const std::string& path) {
  for (int i = 0; i < 100 && !FindWindowExA(dialog, nullptr, "SHELLDLL_DefView", nullptr); ++i) Sleep(100);
  Sleep(300);
  SetDlgItemTextA(dialog, 0x47C, path.c_str());
  SetDlgItemTextA(dialog, 0x480, path.c_str());
  PostMessageA(dialog, WM_COMMAND, IDOK, 0);
  for (int i = 0; i < 100 && IsWindow(dialog); ++i) Sleep(100);
}

void write_boot(const std::string& path, const std::string& output, int32_t format) {
  SettingsRecord r;
  set_defaults(&r);
  r.ocr_language = 1;
  r.output_format = r.file_output_format = format;
  r.output_file_mode = 5569;
  r.page_analysis = 1;
  r.detect_orientation = 1;
  r.interactive_learning = 0;  // no Learn dialog to answer
  r.dictionary_mode = 5571;  // read the banks, never write the user's file
  std::snprintf(r.output_path, sizeof r.output_path, "%s", output.c_str());
  ASSERT_EQ(set_write_boot_file(path, r), 0);
}

struct RunResult {
  std::vector<std::string> boxes;  // the texts of the boxes answered
  double seconds = 0;              // from Ctrl+R to the summary
};

// The program started, its settings restored, the page opened, Ctrl+R, the output dialog and
// the summary answered; the program closed.
RunResult recognise(const std::string& page, const std::string& boot, const std::string& output, const char* name) {
  RunResult run;
  shelltest::Started p(own_folder() + "glyphora.exe", "-nologo");
  EXPECT_TRUE(p.started);
  if (!p.started) return run;
  const DWORD pid = p.pi.dwProcessId;
  HWND main = shelltest::wait_window(pid, "FNE", true, kStepMs);
  EXPECT_NE(main, nullptr);
  if (!main) return run;
  PostMessageA(main, WM_COMMAND, 5403, 0);  // Restore Settings
  if (HWND d = dialog_of(pid)) answer_file_dialog(d, boot);
  wait_quiet(pid);
  PostMessageA(main, WM_COMMAND, 5488, 0);  // Open
  if (HWND d = dialog_of(pid)) answer_file_dialog(d, page);
  wait_quiet(pid);
  shelltest::capture(main, (std::string(name) + "_page").c_str());
  // Recognize (the command Ctrl+R sends; the key's mapping is main_window_test's).
  const DWORD start = GetTickCount();
  PostMessageA(main, WM_COMMAND, 5549, 0);
  // The output dialog (its name is the settings' path), then the summary; progress dialogs
  // are left alone.
  int boxes = 0;
  for (DWORD t = 0; t < 3 * kStepMs; t += 200, Sleep(200)) {
    HWND d = nullptr;
    for (HWND w : shelltest::windows_of(pid, "#32770", true))
      if (!is_progress(w)) d = w;
    if (!d) continue;
    if (FindWindowExA(d, nullptr, "SHELLDLL_DefView", nullptr) || GetDlgItem(d, 0x47C) || GetDlgItem(d, 0x480)) {
      answer_file_dialog(d, output);
      continue;
    }
    const std::string text = text_in(d);
    run.boxes.push_back(text);
    const bool summary = text.find("characters in") != std::string::npos;
    if (summary) run.seconds = (GetTickCount() - start) / 1000.0;
    shelltest::capture(d, (std::string(name) + (summary ? "_summary" : "_box" + std::to_string(boxes++))).c_str());
    PostMessageA(d, WM_COMMAND, IDOK, 0);
    for (int i = 0; i < 50 && IsWindow(d); ++i) Sleep(100);
    if (summary || boxes > 3) break;
  }
  wait_quiet(pid);
  PostMessageA(main, WM_CLOSE, 0, 0);
  EXPECT_EQ(p.wait(kStepMs), 0u);
  return run;
}

// The engine road's text of the page (zeljob's steps, in this process).
std::string engine_text(const std::string& page) {
  HMODULE dll = LoadLibraryA("zelcore.dll");
  if (!dll) return "";
  zeljob::Engine e;
  int32_t(ZEL_CALL* upset)(EngineInstance*) = nullptr;
  std::string text, message;
  if (zeljob::bind_engine_dll(dll, &e)) {
    char folder[MAX_PATH];
    GetModuleFileNameA(dll, folder, sizeof folder);
    *(std::strrchr(folder, '\\') + 1) = 0;
    using InitFn = EngineInstance*(ZEL_CALL*)(ProgressCallback, const char*, StringCallback, ErrorCallback, void*);
    auto init = zeljob::dll_entry<InitFn>(dll, "zel7_init");
    upset = zeljob::dll_entry<int32_t(ZEL_CALL*)(EngineInstance*)>(dll, "zel7_upset");
    e.ins = init && upset ? init(nullptr, folder, nullptr, zeljob::engine_report, nullptr) : nullptr;
    zeljob::Options o;
    o.page = page;
    o.quiet = true;
    zeljob::PageImage img;
    if (e.ins && zeljob::read_page(page, 0, &img, &message) && zeljob::binarise_page(&img))
      zeljob::recognise(e, o, &img, &text, &message);
    if (e.ins) upset(e.ins);
  }
  FreeLibrary(dll);
  return text;
}

class RecognitionRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    shelltest::start_watchdog(kWatchdogMs, "recognition_run_test: watchdog: a step did not end");
    CreateDirectoryA(kOut.c_str(), nullptr);
  }
};

TEST_F(RecognitionRun, CorpusPageToUtf8TextLikeTheEngineRoad) {
  const std::string page = windows_path(GLYPHORA_RUN_PAGE), boot = kOut + "\\utf8.obt", out = kOut + "\\page.txt";
  const std::string log = own_folder() + "status.log";
  DeleteFileA(out.c_str());
  DeleteFileA(log.c_str());
  write_boot(boot, out, 58);
  const RunResult run = recognise(page, boot, out, "run_utf8");
  ASSERT_TRUE(exists(out)) << "no output";
  ASSERT_EQ(run.boxes.size(), 1u) << (run.boxes.empty() ? "" : run.boxes[0]);
  EXPECT_NE(run.boxes[0].find("characters in " + out), std::string::npos) << run.boxes[0];
  std::printf("recognition run: %.1f s from Ctrl+R to the summary (one page, UTF-8)\n", run.seconds);
  // The status log names the input, its page count, the page's characters and zones, the output.
  char v[300];
  GetPrivateProfileStringA("Document", "TifFname", "", v, sizeof v, log.c_str());
  EXPECT_EQ(std::string(v), page);
  EXPECT_EQ(GetPrivateProfileIntA("Document", "NbPages", -1, log.c_str()), 1);
  GetPrivateProfileStringA("Document", "Output", "", v, sizeof v, log.c_str());
  EXPECT_EQ(std::string(v), out);
  EXPECT_GT(GetPrivateProfileIntA("Page0", "nb_char", 0, log.c_str()), 1000);
  EXPECT_GT(GetPrivateProfileIntA("Page0", "nb_wdw", 0, log.c_str()), 0);
  CopyFileA(log.c_str(), (kOut + "\\status.log").c_str(), FALSE);
  const std::string text = engine_text(page);
  ASSERT_FALSE(text.empty());
  std::ofstream((kOut + "\\engine.txt").c_str(), std::ios::binary) << text;
}

TEST_F(RecognitionRun, ThreePagesGiveOneOutputAndNoTemporaryFile) {
  const std::string page = kOut + "\\three.tif", boot = kOut + "\\three.obt", out = kOut + "\\three.txt";
  ASSERT_TRUE(exists(page)) << "made by the test's set-up from three corpus pages";
  DeleteFileA(out.c_str());
  write_boot(boot, out, 58);
  char temp[MAX_PATH];
  GetTempPathA(sizeof temp, temp);
  const RunResult run = recognise(page, boot, out, "run_three");
  ASSERT_TRUE(exists(out));
  ASSERT_EQ(run.boxes.size(), 1u) << (run.boxes.empty() ? "" : run.boxes[0]);
  std::printf("recognition run: %.1f s from Ctrl+R to the summary (three pages, UTF-8)\n", run.seconds);
  const std::string text = read_file(out);
  EXPECT_GT(text.size(), 3000u);
  // The program's private folder went with the program; no output was left in the temporary folder.
  WIN32_FIND_DATAA f;
  HANDLE h = FindFirstFileA((std::string(temp) + "*.tmp").c_str(), &f);
  std::vector<std::string> left;
  if (h != INVALID_HANDLE_VALUE) {
    do left.push_back(f.cFileName); while (FindNextFileA(h, &f));
    FindClose(h);
  }
  for (const std::string& n : left) EXPECT_NE(n.rfind("ocr", 0), 0u) << n;
  std::ofstream((kOut + "\\three.pages").c_str()) << 3;
}

}  // namespace
