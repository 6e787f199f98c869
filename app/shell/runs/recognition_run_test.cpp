// The real glyphora.exe recognising under Wine on an Xvfb display, driven as a user drives it:
// started with "-nologo", its settings restored from a boot file (English, UTF-8 or plain text,
// an output path, Page Analysis and Detect Page Orientation on), a page opened, Recognize. Each
// command is sent from a thread of its own, so its return marks the command's end, while the
// client answers the program's dialogs (file dialogs, boxes, dialog 192, Stop in the progress
// dialog) and keeps a PNG of each. Checked on the files written: the output and the status log;
// the opened page's paper and print and the title bar in the main window's picture; a
// three-page TIFF gives one output and leaves no temporary output; an HTML run leaves no folder
// of its own in the temporary folder, delivered or stopped; Stop delivers nothing; pages
// without zones warn and start no run; a blank page and a refused 150 dpi page write nothing.
// The outputs and the engine road's text of the same page (zeljob.exe) stay in the test's output
// folder for run_output_check.py, which compares them with iconv. A watchdog ends the client
// if a step hangs.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/settings/settings_record.h"
#include "app/shell/testing/program_runs.h"
#include "app/shell/testing/window_capture.h"

namespace {

constexpr DWORD kWatchdogMs = 900000;
constexpr DWORD kStepMs = 180000;
constexpr DWORD kPollMs = 100;  // how often the client looks at the program's dialogs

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

bool has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }
bool is_progress(HWND d) { return GetDlgItem(d, 5456) != nullptr; }  // the progress dialog's bar
bool is_file_dialog(HWND d) {
  return FindWindowExA(d, nullptr, "SHELLDLL_DefView", nullptr) || GetDlgItem(d, 0x47C) || GetDlgItem(d, 0x480);
}
bool is_resolution_question(HWND d) { return GetDlgItem(d, 7090) != nullptr; }  // dialog 192's Cancel

// A file dialog given its name and OK once its folder view is built; whether it closed. One
// that has not closed (an OK that came before the dialog could take it, as happens on a slow,
// emulated machine) is answered again at the next look.
bool answer_file_dialog(HWND dialog, const std::string& path) {
  const DWORD start = GetTickCount();
  while (IsWindow(dialog) && !FindWindowExA(dialog, nullptr, "SHELLDLL_DefView", nullptr) &&
         GetTickCount() - start < kStepMs)
    Sleep(kPollMs);
  SetDlgItemTextA(dialog, 0x47C, path.c_str());
  SetDlgItemTextA(dialog, 0x480, path.c_str());
  PostMessageA(dialog, WM_COMMAND, IDOK, 0);
  const DWORD posted = GetTickCount();
  while (IsWindow(dialog) && GetTickCount() - posted < 30000) Sleep(kPollMs);
  return !IsWindow(dialog);
}

void write_boot(const std::string& path, const std::string& output, int32_t format, bool page_analysis) {
  SettingsRecord r;
  set_defaults(&r);
  r.ocr_language = 1;
  r.output_format = r.file_output_format = format;
  r.output_file_mode = 5569;
  r.page_analysis = page_analysis ? 1 : 0;
  r.merge_lines = 0;  // lines kept as printed, as the engine road writes them
  // Orientation detection analyses the page too: off with Page Analysis, so that pages keep
  // no zones.
  r.detect_orientation = page_analysis ? 1 : 0;
  r.interactive_learning = 0;  // no Learn dialog to answer
  r.dictionary_mode = 5571;  // read the banks, never write the user's file
  std::snprintf(r.output_path, sizeof r.output_path, "%s", output.c_str());
  ASSERT_EQ(set_write_boot_file(path, r), 0);
}

// How a run's dialogs are answered.
struct Answers {
  std::string file;            // the name typed into a file dialog
  bool stop = false;           // Stop in the OCR progress dialog
  int resolution_button = 7089;  // dialog 192: 7089 OK (go on) or 7090 Cancel
};

struct RunResult {
  std::vector<std::string> boxes;  // the texts of the boxes and questions answered, in order
  bool stopped = false;            // Stop was pressed
  double seconds = 0;              // from Ctrl+R to the run's end
  std::vector<double> ocr_seconds;     // each page's OCR progress dialog shown, polled
  std::vector<double> output_seconds;  // from its close to the next dialog (the output step), polled
  // In the main window's picture after the page opened, the shares of the zone canvas's
  // pixels that are paper (white) and ink (dark); -1 without a canvas.
  double paper = -1, ink = -1;
  double caption_black = -1;  // the share of black pixels in the middle row of the title bar
};

// Counts the canvas's white and dark pixels in the picture of the main window.
void page_on_screen(HWND main, const shelltest::Pixels& shot, RunResult* run) {
  HWND canvas = FindWindowExA(main, nullptr, "ppc", nullptr);
  if (!canvas) return;
  RECT m, c;
  if (!GetWindowRect(main, &m) || !GetWindowRect(canvas, &c)) return;
  // Only the pixels the picture holds, should the window have changed since it was taken.
  const LONG right = std::min<LONG>(m.right, m.left + shot.w), bottom = std::min<LONG>(m.bottom, m.top + shot.h);
  int64_t all = 0, paper = 0, ink = 0;
  for (LONG y = std::max(c.top, m.top); y < std::min(c.bottom, bottom); ++y)
    for (LONG x = std::max(c.left, m.left); x < std::min(c.right, right); ++x) {
      const uint8_t* p = shot.at(x - m.left, y - m.top);
      ++all;
      paper += p[0] == 255 && p[1] == 255 && p[2] == 255;
      ink += p[0] < 64 && p[1] < 64 && p[2] < 64;
    }
  if (all) run->paper = double(paper) / double(all), run->ink = double(ink) / double(all);
  // The frame is drawn: the title bar's row halfway down is not the bare black screen.
  POINT client{0, 0};
  ClientToScreen(main, &client);
  const int32_t y = int32_t(client.y - m.top - GetSystemMetrics(SM_CYMENU)) / 2;
  if (y < 0 || y >= shot.h) return;
  int32_t black = 0;
  for (int32_t x = 0; x < shot.w; ++x) black += shot.is(x, y, RGB(0, 0, 0));
  run->caption_black = shot.w ? double(black) / shot.w : -1;
}

// The boxes' texts on one line each, for a failure's message.
std::string all(const RunResult& run) {
  std::string t;
  for (const std::string& b : run.boxes) t += b + " | ";
  return t;
}

struct Sent {
  HWND window;
  UINT id;
};
DWORD WINAPI send_command(void* p) {
  const Sent* s = static_cast<const Sent*>(p);
  DWORD_PTR r = 0;
  return SendMessageTimeoutA(s->window, WM_COMMAND, s->id, 0, SMTO_NORMAL, 3 * kStepMs, &r) ? 0 : 1;
}

// Sends a command to the main window from a thread of its own: the send returns when the
// program's handler does, that is when the command is over; meanwhile its dialogs are answered
// here. Boxes and the resolution question are pictured (name + "_box" + n, "_192") and
// recorded.
void command(DWORD pid, HWND main, UINT id, const Answers& a, RunResult* run, const std::string& name) {
  Sent sent{main, id};
  HANDLE thread = CreateThread(nullptr, 0, send_command, &sent, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  std::vector<HWND> answered;
  std::string ocr_text;  // the progress dialog's line of the page being read ("OCR in progress (2/3)")
  std::string stopped_line;  // the page whose progress dialog was last told to stop
  DWORD ocr_start = 0, output_start = 0;
  while (WaitForSingleObject(thread, kPollMs) == WAIT_TIMEOUT) {
    std::string ocr_now;
    const std::vector<HWND> shown = shelltest::windows_of(pid, "#32770", true);
    // The output step of a page: from its reading's end to the next dialog (the next page's
    // loading, the output dialog or the summary).
    if (output_start && !shown.empty()) {
      run->output_seconds.push_back((GetTickCount() - output_start) / 1000.0);
      output_start = 0;
    }
    for (HWND d : shown) {
      bool seen = false;
      for (HWND w : answered) seen = seen || w == d;
      if (seen) continue;
      if (is_progress(d)) {
        const std::string t = text_in(d);
        const size_t at = t.find("OCR in progress"), close = t.find(')', at);
        if (at == std::string::npos) continue;  // loading a page, not reading it
        ocr_now = t.substr(at, close == std::string::npos ? 15 : close + 1 - at);
        // Stop, once a page: a press that comes as the page's reading ends is not seen by it.
        // The dialog is pictured before the press, while it is sure to be on the screen.
        if (a.stop && ocr_now != stopped_line) {
          if (!run->stopped) shelltest::capture(d, (name + "_progress").c_str());
          PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
          run->stopped = true;
          stopped_line = ocr_now;
        }
        continue;
      } else if (is_file_dialog(d)) {
        if (!answer_file_dialog(d, a.file)) continue;
      } else {
        run->boxes.push_back(text_in(d));
        const bool question = is_resolution_question(d);
        shelltest::capture(d, (name + (question ? "_192" : "_box" + std::to_string(run->boxes.size()))).c_str());
        PostMessageA(d, WM_COMMAND, question ? a.resolution_button : IDOK, 0);
      }
      answered.push_back(d);
    }
    // The OCR step of a page lasts while its progress line is shown.
    if (ocr_now != ocr_text) {
      if (!ocr_text.empty()) run->ocr_seconds.push_back((GetTickCount() - ocr_start) / 1000.0);
      if (!ocr_text.empty() && ocr_now.empty()) output_start = GetTickCount();
      ocr_text = ocr_now;
      ocr_start = GetTickCount();
    }
  }
  DWORD code = 1;
  GetExitCodeThread(thread, &code);
  CloseHandle(thread);
  EXPECT_EQ(code, 0u) << "command " << id << " did not end";
}

// The program started, its settings restored from the boot file, the page opened, Recognize
// (the command Ctrl+R sends; the key's mapping is main_window_test's) with its dialogs
// answered; the program closed.
RunResult recognise(const std::string& page, const std::string& boot, Answers a, const std::string& name) {
  RunResult run;
  shelltest::Started p(own_folder() + "glyphora.exe", "-nologo");
  EXPECT_TRUE(p.started);
  if (!p.started) return run;
  const DWORD pid = p.pi.dwProcessId;
  HWND main = shelltest::wait_window(pid, "FNE", true, kStepMs);
  EXPECT_NE(main, nullptr);
  if (!main) return run;
  RunResult before;
  command(pid, main, 5403, Answers{boot}, &before, name);  // Restore Settings
  command(pid, main, 5488, Answers{page}, &before, name);  // Open
  EXPECT_TRUE(before.boxes.empty()) << all(before);
  page_on_screen(main, shelltest::capture(main, (name + "_page").c_str()), &run);
  const DWORD start = GetTickCount();
  command(pid, main, 5549, a, &run, name);
  run.seconds = (GetTickCount() - start) / 1000.0;
  PostMessageA(main, WM_CLOSE, 0, 0);
  EXPECT_EQ(p.wait(kStepMs), 0u);
  return run;
}

// The engine road's text of the page: zeljob.exe, the main job's program, writes it as UTF-8.
std::string engine_text(const std::string& page, const std::string& out) {
  DeleteFileA(out.c_str());
  shelltest::Started job(own_folder() + "zeljob.exe", "-q \"" + page + "\" \"" + out + "\"");
  EXPECT_TRUE(job.started);
  EXPECT_EQ(job.started ? job.wait(kStepMs) : 1u, 0u);
  return read_file(out);
}

class RecognitionRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A fault in this client or in the program it starts ends that process at once instead of
    // leaving it in Wine's debugger, which nobody answers.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    shelltest::start_watchdog(kWatchdogMs, "recognition_run_test: watchdog: a step did not end");
    CreateDirectoryA(kOut.c_str(), nullptr);
  }
};

std::string log_value(const std::string& log, const char* section, const char* key) {
  char v[300];
  GetPrivateProfileStringA(section, key, "", v, sizeof v, log.c_str());
  return v;
}
int log_number(const std::string& log, const std::string& section, const char* key) {
  return int(GetPrivateProfileIntA(section.c_str(), key, -1, log.c_str()));
}
const std::string kLog = own_folder() + "status.log";

// A run of the program on a page of the test's set-up with the given boot settings; the
// output file removed first.
RunResult run_on(const std::string& page, const std::string& out, const char* name, Answers a = {},
                 bool page_analysis = true, int32_t format = 58) {
  const std::string boot = kOut + "\\" + name + ".obt";
  DeleteFileA(out.c_str());
  DeleteFileA(kLog.c_str());
  write_boot(boot, out, format, page_analysis);
  a.file = out;
  return recognise(page, boot, a, name);
}

TEST_F(RecognitionRun, CorpusPageToUtf8TextLikeTheEngineRoad) {
  const std::string page = windows_path(GLYPHORA_RUN_PAGE), out = kOut + "\\page.txt";
  const RunResult run = run_on(page, out, "run_utf8");
  ASSERT_TRUE(exists(out)) << "no output";
  ASSERT_EQ(run.boxes.size(), 1u) << all(run);
  EXPECT_TRUE(has(run.boxes[0], ("characters in " + out).c_str())) << run.boxes[0];
  std::printf("recognition run: %.1f s from Ctrl+R to the summary answered (one page, UTF-8)\n", run.seconds);
  // The opened page is on the screen: the zone canvas shows its paper and its print.
  EXPECT_GT(run.paper, 0.25) << "the page's paper in run_utf8_page.png";
  EXPECT_GT(run.ink, 0.002) << "the page's print in run_utf8_page.png";
  EXPECT_LT(run.caption_black, 0.5) << "the title bar in run_utf8_page.png";
  // The status log names the input, its page count, the page's characters and zones, the output.
  EXPECT_EQ(log_value(kLog, "Document", "TifFname"), page);
  EXPECT_EQ(log_number(kLog, "Document", "NbPages"), 1);
  EXPECT_EQ(log_value(kLog, "Document", "Output"), out);
  EXPECT_EQ(log_value(kLog, "Document", "Done"), "1");  // set once the output is delivered
  EXPECT_GT(log_number(kLog, "Page0", "nb_char"), 1000);
  EXPECT_GT(log_number(kLog, "Page0", "nb_wdw"), 0);
  CopyFileA(kLog.c_str(), (kOut + "\\status.log").c_str(), FALSE);
  EXPECT_FALSE(engine_text(page, kOut + "\\engine.txt").empty());
}

// The plain-text writer (code 14): the page's text in the language's code page (Windows-1252
// for English), which run_output_check.py decodes with iconv.
TEST_F(RecognitionRun, CorpusPageToPlainTextInItsCodePage) {
  const std::string out = kOut + "\\page.cp1252.txt";
  const RunResult run = run_on(windows_path(GLYPHORA_RUN_PAGE), out, "run_plain", {}, true, 14);
  ASSERT_EQ(run.boxes.size(), 1u) << all(run);
  EXPECT_TRUE(has(run.boxes[0], "characters in")) << run.boxes[0];
  EXPECT_GT(read_file(out).size(), 3000u);
}

// The output files of the system's temporary folder ("ocr*.tmp" and the like), or the HTML
// runs' folders ("thm*").
std::vector<std::string> temporary_outputs(const char* pattern = "ocr*") {
  char temp[MAX_PATH];
  GetTempPathA(sizeof temp, temp);
  WIN32_FIND_DATAA f;
  std::vector<std::string> left;
  HANDLE h = FindFirstFileA((std::string(temp) + pattern).c_str(), &f);
  if (h != INVALID_HANDLE_VALUE) {
    do left.push_back(f.cFileName); while (FindNextFileA(h, &f));
    FindClose(h);
  }
  return left;
}

TEST_F(RecognitionRun, ThreePagesGiveOneOutputAndNoTemporaryFile) {
  const std::string page = kOut + "\\three.tif", out = kOut + "\\three.txt";
  ASSERT_TRUE(exists(page)) << "made by the test's set-up from three corpus pages";
  const std::vector<std::string> before = temporary_outputs();
  const RunResult run = run_on(page, out, "run_three");
  ASSERT_TRUE(exists(out));
  ASSERT_EQ(run.boxes.size(), 1u) << all(run);
  EXPECT_TRUE(has(run.boxes[0], "characters in")) << run.boxes[0];
  std::printf("recognition run: %.1f s from Ctrl+R to the summary answered (three pages, UTF-8)\n", run.seconds);
  double ocr = 0;
  for (double t : run.ocr_seconds) ocr += t;
  EXPECT_EQ(run.ocr_seconds.size(), 3u);
  ASSERT_EQ(run.output_seconds.size(), 3u);
  std::printf("recognition run: OCR progress shown %.2f s a page; from its close to the next dialog (the output "
              "step) %.2f %.2f %.2f s; the rest (loading pages, the output dialog, delivery) %.1f s a page\n", ocr / 3,
              run.output_seconds[0], run.output_seconds[1], run.output_seconds[2],
              (run.seconds - ocr - run.output_seconds[0] - run.output_seconds[1] - run.output_seconds[2]) / 3);
  EXPECT_GT(read_file(out).size(), 3000u);
  EXPECT_EQ(log_number(kLog, "Document", "NbPages"), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_GT(log_number(kLog, "Page" + std::to_string(i), "nb_char"), 500) << i;
    EXPECT_GT(log_number(kLog, "Page" + std::to_string(i), "nb_wdw"), 0) << i;
  }
  // The run's temporary output lived in the program's private folder, which went with it.
  EXPECT_EQ(temporary_outputs(), before);
}

// An HTML run gathers its pages in a folder of its own in the temporary folder: the folder
// goes when the run ends, delivered or stopped.
TEST_F(RecognitionRun, HtmlRunsLeaveNoFolderBehind) {
  const std::vector<std::string> before = temporary_outputs("thm*");
  const std::string out = kOut + "\\page.htm";
  const RunResult run = run_on(windows_path(GLYPHORA_RUN_PAGE), out, "run_html", {}, true, 34);
  EXPECT_TRUE(has(read_file(out), "<div class=\"page\">")) << all(run);
  EXPECT_EQ(temporary_outputs("thm*"), before) << "after a delivered run";
  Answers a;
  a.stop = true;
  const RunResult stopped = run_on(kOut + "\\three.tif", kOut + "\\stopped.htm", "run_html_stop", a, true, 34);
  EXPECT_TRUE(stopped.stopped);
  EXPECT_EQ(temporary_outputs("thm*"), before) << "after a stopped run";
}

TEST_F(RecognitionRun, StopInTheProgressDialogDeliversNothing) {
  const std::string out = kOut + "\\stopped.txt";
  Answers a;
  a.stop = true;
  const RunResult run = run_on(kOut + "\\three.tif", out, "run_stop", a);
  EXPECT_TRUE(run.stopped);
  EXPECT_TRUE(run.boxes.empty()) << all(run);  // neither the output dialog nor the summary
  EXPECT_FALSE(exists(out));
  EXPECT_EQ(log_value(kLog, "Document", "Output"), "");
  EXPECT_EQ(log_value(kLog, "Document", "Done"), "0");
}

// Without Page Analysis (and orientation detection) no page has zones: the zone editor's
// canvas, which shows the opened page, says "No windows defined" and starts no run, so nothing
// is read and no file is written.
TEST_F(RecognitionRun, PagesWithoutZonesWarnAndWriteNothing) {
  const std::string out = kOut + "\\nozones.txt";
  const RunResult run = run_on(kOut + "\\three.tif", out, "run_nozones", {}, false);
  ASSERT_EQ(run.boxes.size(), 1u) << all(run);
  EXPECT_TRUE(has(run.boxes[0], "No windows defined")) << run.boxes[0];
  EXPECT_FALSE(exists(out));
  EXPECT_NE(log_value(kLog, "Document", "Done"), "1");
}

// A blank page: page analysis finds no zone, so the same warning and no run.
TEST_F(RecognitionRun, BlankPageWarnsOfNoZonesAndWritesNoFile) {
  const std::string out = kOut + "\\blank.txt";
  const RunResult run = run_on(kOut + "\\blank.tif", out, "run_blank");
  ASSERT_EQ(run.boxes.size(), 1u) << all(run);
  EXPECT_TRUE(has(run.boxes[0], "No windows defined")) << run.boxes[0];
  EXPECT_FALSE(exists(out));
}

// A 150 dpi page asks (dialog 192); Cancel stops the run before anything is written.
TEST_F(RecognitionRun, LowResolutionPageAsksAndCancelStops) {
  const std::string out = kOut + "\\low.txt";
  Answers a;
  a.resolution_button = 7090;
  const RunResult run = run_on(kOut + "\\low.tif", out, "run_150dpi", a);
  ASSERT_EQ(run.boxes.size(), 1u) << all(run);
  EXPECT_TRUE(has(run.boxes[0], "minimal resolution of 300 dpi")) << run.boxes[0];
  EXPECT_FALSE(exists(out));
}

}  // namespace
