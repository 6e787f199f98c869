// The word-processor and spreadsheet deliveries against the stand-in automation server
// (outside/fake_office), registered for the run in the test prefix only, on an Xvfb display.
// The server's record of each delivery is compared whole with the calls the deliveries must
// make (member ids, kinds, argument types and values, order); a running server is reused;
// a failing call ends the delivery with its box (a PNG of the progress dialog behind it) and
// none in DDE mode; a missing file and a missing server give their texts.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/shell/delivery/automation.h"
#include "app/shell/delivery/clipboard_wait.h"
#include "app/shell/resources/catalog_ids.h"
#include "app/shell/resources/output_ids.h"
#include "app/shell/services/box_gate.h"
#include "app/shell/services/progress.h"
#include "app/shell/services/shell_globals.h"
#include "app/shell/testing/program_runs.h"
#include "app/shell/testing/shell_test_util.h"
#include "app/shell/testing/window_capture.h"

namespace {

constexpr DWORD kServerMs = 60000;  // a server's start or end
const std::string kWordName = "Microsoft Word 97 / Word 2000 / Word 2002";

std::string server() { return shelltest::binary_folder() + "fake_office.exe"; }
std::string server_file(const char* name) { return shelltest::binary_folder() + name; }
std::string read_file(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}
void run_server(const char* args) {
  shelltest::Started s(server(), args);
  ASSERT_TRUE(s.started);
  EXPECT_EQ(s.wait(kServerMs), 0u);
}

// The server's record: each line's process id apart from the rest of the line.
struct Line {
  DWORD pid;
  std::string text;
};
std::vector<Line> record() {
  std::istringstream in(read_file(server_file("fake_office.log")));
  std::vector<Line> out;
  std::string line;
  while (std::getline(in, line)) {
    const size_t blank = line.find(' ');
    out.push_back({DWORD(std::stoul(line.substr(0, blank))), line.substr(blank + 1)});
  }
  return out;
}
std::string texts(const std::vector<Line>& lines) {
  std::string all;
  for (const Line& l : lines) all += l.text + "\n";
  return all;
}
std::string missing(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += ", ref missing";
  return s;
}

std::vector<GatedBox> g_boxes;
std::string g_progress_text;
int32_t answer_box(const GatedBox& box) {
  g_boxes.push_back(box);
  if (g_progress_dialog && g_progress_dialog->window) {  // the progress dialog while loading
    char t[256] = "";
    GetDlgItemTextA(g_progress_dialog->window, kProgressText, t, sizeof t);
    g_progress_text = t;
    shelltest::capture(g_progress_dialog->window, "automation_progress");
  }
  return IDOK;
}

class Automation : public ::testing::Test {
 public:
  static void SetUpTestSuite() { run_server("/regserver"); }
  static void TearDownTestSuite() { run_server("/unregserver"); }

 protected:
  std::string folder_;
  void SetUp() override {
    shelltest::reset_shell(false);
    g_boxes.clear();
    g_progress_text.clear();
    ui_set_box_answerer(answer_box);
    DeleteFileA(server_file("fake_office.log").c_str());
    DeleteFileA(server_file("fake_office.script").c_str());
    folder_ = shelltest::fresh_program_folder("automation");
    shelltest::write_bytes(folder_ + "result.rtf", "{\\rtf1 recognised text}");
  }
  void TearDown() override {
    ui_set_box_answerer(nullptr);
    // The servers COM started end with their last object: wait, so that the next test's
    // server is a new one.
    for (const Line& l : record())
      if (l.text == "start embedded")
        if (HANDLE p = OpenProcess(SYNCHRONIZE, FALSE, l.pid)) {
          EXPECT_EQ(WaitForSingleObject(p, kServerMs), WAIT_OBJECT_0) << "the server did not end";
          CloseHandle(p);
        }
  }
  void script(const char* lines) { shelltest::write_bytes(server_file("fake_office.script"), lines); }
};

TEST_F(Automation, WordOpensAndShowsTheFile) {
  const std::string path = folder_ + "result.rtf";
  exp_word_open(path.c_str(), CAT_APP_WORD);
  EXPECT_TRUE(g_boxes.empty());
  EXPECT_EQ(texts(record()), "start embedded\n"
                             "word.application 6 get\n"
                             "documents 12 call ref BSTR:" + path + ", ref BOOL:0, ref missing, ref BOOL:1" + missing(6) + "\n"
                             "opened " + path + "\n"
                             "word.application 23 put BOOL:1\n"
                             "word.application 91 put I4:0\n"
                             "word.application 385 call\n"
                             "document 113 call\n"
                             "word.application 4 get\n"
                             "window 14 get\n"
                             "view 0 put I4:3\n");
  EXPECT_EQ(g_progress_dialog, nullptr);
}

// Converted into a Word document, never shown, closed without saving again.
TEST_F(Automation, WordSavesADocument) {
  const std::string source = folder_ + "result.rtf", destination = folder_ + "result.doc";
  exp_word_save_doc(source.c_str(), destination.c_str());
  EXPECT_TRUE(g_boxes.empty());
  EXPECT_EQ(texts(record()), "start embedded\n"
                             "word.application 6 get\n"
                             "documents 12 call ref BSTR:" + source + ", ref BOOL:0, ref missing, ref BOOL:0" + missing(6) + "\n"
                             "opened " + source + "\n"
                             "document 102 call ref BSTR:" + destination + ", ref I4:0" + missing(9) + "\n"
                             "saved " + destination + "\n"
                             "document 1105 call ref BOOL:0, ref missing, ref missing\n");
  EXPECT_EQ(read_file(destination), "document made of " + source + "\n{\\rtf1 recognised text}");
}

// The clipboard's text into sheet 1 (a 16-bit 1); a workbook added only when none is open.
TEST_F(Automation, SpreadsheetPastesTheClipboard) {
  for (const bool open_workbook : {false, true}) {
    SCOPED_TRACE(open_workbook ? "a workbook open" : "no workbook");
    TearDown();
    SetUp();
    if (open_workbook) script("workbooks 1\n");
    ASSERT_TRUE(clipboard_open_waiting(nullptr));
    EmptyClipboard();
    const char text[] = "Total;42";
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof text);
    memcpy(GlobalLock(block), text, sizeof text);
    GlobalUnlock(block);
    SetClipboardData(CF_TEXT, block);
    CloseClipboard();
    exp_excel_paste(CAT_APP_WORD);
    EXPECT_TRUE(g_boxes.empty());
    EXPECT_EQ(texts(record()), std::string("start embedded\n"
                                           "excel.application 993 put I4:1\n"
                                           "excel.application 572 get\n"
                                           "workbooks 118 get\n") +
                                   (open_workbook ? "" : "workbooks 181 call\n") +
                                   "excel.application 494 get\n"
                                   "worksheets 170 get I2:1\n"
                                   "worksheet 211 call\n"
                                   "pasted Total;42\n"
                                   "excel.application 558 put BOOL:1\n");
  }
}

// A server already running is the one used; none is started.
TEST_F(Automation, ARunningServerIsReused) {
  shelltest::Started running(server(), "-running");
  ASSERT_TRUE(running.started);
  for (int i = 0; i < 600 && record().empty(); ++i) Sleep(50);
  const std::string path = folder_ + "result.rtf";
  exp_word_open(path.c_str(), CAT_APP_WORD);
  exp_excel_paste(CAT_APP_WORD);
  const std::vector<Line> lines = record();
  ASSERT_GT(lines.size(), 10u);
  EXPECT_EQ(lines[0].text, "start running");
  for (const Line& l : lines) EXPECT_EQ(l.pid, running.pi.dwProcessId) << l.text;
  EXPECT_TRUE(g_boxes.empty());
  // Ended as a user would end it: its running objects and classes withdrawn.
  PostThreadMessageA(running.pi.dwThreadId, WM_QUIT, 0, 0);
  EXPECT_EQ(running.wait(kServerMs), 0u);
}

// A failing call ends the delivery with "Cannot load"; in DDE mode no box is shown and the
// failure is kept by the box gate.
TEST_F(Automation, AFailingCallEndsTheDelivery) {
  script("fail 385\n");
  const std::string path = folder_ + "result.rtf";
  exp_word_open(path.c_str(), CAT_APP_WORD);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].text, "Cannot load " + kWordName + ". Try to reinstall it");
  EXPECT_EQ(g_progress_text, "Please wait while loading " + kWordName);
  const std::string calls = texts(record());
  EXPECT_NE(calls.find("word.application 385 call\n"), std::string::npos);
  EXPECT_EQ(calls.find("document 113"), std::string::npos) << "the delivery went on";
  EXPECT_EQ(g_progress_dialog, nullptr);

  TearDown();
  SetUp();
  script("fail 211\n");
  g_dde_mode = 1;
  exp_excel_paste(CAT_APP_WORD);
  g_dde_mode = 0;
  EXPECT_TRUE(g_boxes.empty());
  ASSERT_EQ(ui_gated_boxes().size(), 1u);
  EXPECT_EQ(ui_gated_boxes()[0].text, "Cannot load " + kWordName + ". Try to reinstall it");
  EXPECT_EQ(texts(record()).find("558"), std::string::npos);
}

TEST_F(Automation, AMissingFileOrServer) {
  const std::string path = folder_ + "none.rtf";
  exp_word_open(path.c_str(), CAT_APP_WORD);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].text, "Unable to open " + path + " in read mode");
  EXPECT_TRUE(record().empty()) << "no server for a missing file";

  EXPECT_EQ(exp_word_installed(), 1);
  run_server("/unregserver");
  EXPECT_EQ(exp_word_installed(), 0);
  g_boxes.clear();
  exp_excel_paste(CAT_APP_WORD);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].text, kWordName + " is not correctly installed");
  EXPECT_EQ(g_progress_dialog, nullptr);
  run_server("/regserver");
}

}  // namespace
