// The component under Wine, driven as a client drives it, against the stand-in engine object
// (outside/fake_engine, registered for the run in the test prefix only): the COM object made
// through its class object in this process, reaching the engine over COM, with this test as
// its ICallBack_ForFNC client. A three-page document, progress and a stop relayed, an engine
// that cannot be made, a missing formatter, the log beside the output, and the parameter box
// of the DisplayFNCparameters switch answered by the window-test harness (PNG kept), and the
// input image's copy of the SaveInputImages switch.
#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Folian/FNC/folian_component_win32.h"
#include "app/shell/testing/program_runs.h"
#include "app/shell/testing/window_capture.h"
#include "testing/com_client_testing_win32.h"

namespace {

// Drives whole document runs through the component and checks them from three sides: the HRESULT
// and code the client gets, the calls the fake engine wrote to its log, and the files left on
// disk. The fixture registers the engine once for the suite and clears switches, log and script
// before each test. Switches must be set before make(), since the component reads them when it is
// constructed; a script must be written before the page run it is meant to steer.
constexpr DWORD kServerMs = 60000;
const char kFlags[] = "Software\\Tarvel-Quist\\Pictavo\\Folian\\FNCflags";

std::string bin_folder() { return comtest::program_folder(); }
// A file that cannot be opened reads as an empty string, so an engine log that was not written
// simply counts as no calls.
std::string read_file(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}
void write_file(const std::string& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }
// Runs the engine program to its end and expects exit code 0. A failed ASSERT leaves only this
// helper, and the caller carries on.
void run_engine(const char* args) {
  shelltest::Started s(bin_folder() + "fake_engine.exe", args);
  ASSERT_TRUE(s.started);
  EXPECT_EQ(s.wait(kServerMs), 0u);
}
// Creates the key when it is missing, which is the normal case because SetUp deletes the whole
// tree.
void set_switch(const char* name, DWORD value) {
  HKEY k;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kFlags, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(k);
}
// Widens byte by byte, which is right for ASCII paths only. The caller frees the result with
// SysFreeString.
BSTR bstr(const std::string& s) {
  std::wstring w(s.begin(), s.end());
  return SysAllocString(w.c_str());
}

// The client: records each report as "phase percentage done" and writes a stop code at one.
struct Client : ICallBack_ForFNC {
  std::vector<std::string> reports;
  // Index of the report to stop at, counted from 0; the default is the largest size_t, an index
  // the tests do not reach.
  size_t stop_at = size_t(-1);
  STDMETHODIMP QueryInterface(REFIID iid, void** out) override {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ICallBack_ForFNC)) {
      *out = static_cast<ICallBack_ForFNC*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The counts are constants because the fixture owns the client as a member; a Release from the
  // component must not delete it.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP ReportProgressPercentage(FOLIAN_PROGRESS_PHASE phase, LONG pct, FOLIAN_BOOLEAN done,
                                        ERROR_FOLIAN* error) override {
    // Stored before the stop test below, so the newest report has index size() - 1: with stop_at 1
    // the second report gets the stop code.
    reports.push_back(std::to_string(int(phase)) + " " + std::to_string(long(pct)) + " " + std::to_string(int(done)));
    *error = reports.size() - 1 == stop_at ? ERROR_FOLIAN(5) : Error_FOLIAN_None;
    return S_OK;
  }
  STDMETHODIMP ReportError(ERROR_FOLIAN) override { return S_OK; }
};

class FolianComponentWine : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    // COM is set up for the thread that runs the tests, and it must stay so until
    // TearDownTestSuite has finished.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    shelltest::start_watchdog(600000, "folian_win32_test did not finish");
    run_engine("/regserver");
  }
  static void TearDownTestSuite() {
    run_engine("/unregserver");  // the prefix's other tests find the program's class, or none
    CoUninitialize();
  }

 protected:
  std::string dir_;
  IFolianComponent* component_ = nullptr;
  Client client_;

  void SetUp() override {
    // Leftovers from an earlier test would change this one: an old log would add to the call
    // counts, an old script would steer the engine, and old switches would be read by the next
    // component.
    RegDeleteTreeA(HKEY_CURRENT_USER, kFlags);
    DeleteFileA((bin_folder() + "fake_engine.log").c_str());
    DeleteFileA((bin_folder() + "fake_engine.script").c_str());
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    dir_ = std::string(temp) + "fnc_wine_" + std::to_string(GetCurrentProcessId()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name() + "\\";
    CreateDirectoryA(dir_.c_str(), nullptr);
    write_file(dir_ + "page.tif", "II*\0");
  }
  void TearDown() override {
    if (component_) component_->Release();
    RegDeleteTreeA(HKEY_CURRENT_USER, kFlags);
  }
  void make() {
    ASSERT_EQ(create_folian_component(IID_IFolianComponent, reinterpret_cast<void**>(&component_)), S_OK);
  }
  void document(OUTPUT_FILE_FORMAT format, const std::string& out) {
    // Starts at a value other than success, so the check at the end proves that the component
    // wrote the code.
    ERROR_FOLIAN e = Error_FOLIAN_Unknown;
    BSTR b = bstr(out);
    EXPECT_EQ(component_->SetDocumentWideParameters(format, b, FOLIAN_BOOLEAN_YES, FOLIAN_LAYOUT_OR_TYPE_RTF_HTM_Flow, &e),
              S_OK);
    SysFreeString(b);
    EXPECT_EQ(e, Error_FOLIAN_None);
  }
  // One page: the run's HRESULT and error code.
  std::pair<HRESULT, int> page(bool more) {
    ERROR_FOLIAN e = Error_FOLIAN_Unknown;
    BSTR b = bstr(dir_ + "page.tif");
    component_->SetPageWideParameters(FOLIAN_INPUT_FORMAT_TIF, b, 300, BIT_DEPTH_1BitBlackAndWhite, 300,
                                      BIT_DEPTH_24BitRGB, 80, FOLIAN_OCRlanguageID(1), FOLIAN_Rotation_Auto,
                                      FOLIAN_BOOLEAN_YES, more ? FOLIAN_BOOLEAN_YES : FOLIAN_BOOLEAN_NO,
                                      FOLIAN_PageDecomp_Auto, FOLIAN_RegionSelect_All, FOLIAN_TextDirection_Unknown, &e);
    SysFreeString(b);
    // Reset because a run that returns S_OK does not write the code; without this a successful
    // page would report the value left by the setter.
    e = Error_FOLIAN_None;
    const HRESULT hr = component_->RunFolianComponent(&client_, &e);
    return {hr, int(e)};
  }
  std::string engine_log() { return read_file(bin_folder() + "fake_engine.log"); }
  size_t engine_calls(const std::string& what) {
    std::istringstream in(engine_log());
    size_t n = 0;
    // Counts the lines that begin with the given text, so a longer text checks more arguments and
    // a trailing space makes the last one match whole.
    for (std::string line; std::getline(in, line);) n += line.compare(0, what.size(), what) == 0;
    return n;
  }
};

TEST_F(FolianComponentWine, ThreePagesThroughOneEngineWithTheirLog) {
  // Both switches come before make(); set later, they would not reach this component.
  set_switch("GenerateFNClogFile", 1);
  set_switch("SaveInputImages", 1);
  make();
  // The name is given without an extension; the engine is expected to receive doc.txt, and the log
  // and the image copy take the same stem.
  document(FOLIAN_OUTPUT_FORMAT_TXT, dir_ + "doc");
  write_file(bin_folder() + "fake_engine.script", "progress 80 100\n");
  EXPECT_EQ(page(true), std::make_pair(S_OK, 0));
  EXPECT_EQ(page(true), std::make_pair(S_OK, 0));
  EXPECT_EQ(page(false), std::make_pair(S_OK, 0));
  EXPECT_EQ(engine_calls("create"), 1u);
  EXPECT_EQ(engine_calls("ShowUI 0"), 1u);
  EXPECT_EQ(engine_calls("SetDocumentWideParameters 2 " + dir_ + "doc.txt 1 3 0"), 1u);
  EXPECT_EQ(engine_calls("SetPageWideParameters 0 " + dir_ + "page.tif 300 1 0 0 1 0 1 "), 3u);  // 300 and 3 sent as 0
  EXPECT_EQ(engine_calls("RunFolianEngine"), 3u);
  EXPECT_EQ(engine_calls("GenerateOutputFile"), 1u);
  EXPECT_EQ(read_file(dir_ + "doc.txt"), "page " + dir_ + "page.tif\n" + "page " + dir_ + "page.tif\n" + "page " +
                                             dir_ + "page.tif\n");
  // Three pages with the two scripted reports each, 80 and 100, make six; only the one at 100
  // carries the done flag.
  EXPECT_EQ(client_.reports.size(), 6u);
  EXPECT_EQ(client_.reports[0], "8 80 0");
  EXPECT_EQ(client_.reports[1], "8 100 1");
  const std::string log = read_file(dir_ + "doc.log");
  EXPECT_NE(log.find("<<Created 3-page output document from FolianEngine build 77>>"), std::string::npos) << log;
  EXPECT_NE(log.find("SetPageWideParameters(): ErrorCode: 0(No Error), HRESULT: 0"), std::string::npos);
  EXPECT_EQ(read_file(dir_ + "docK.tif"), read_file(dir_ + "page.tif"));  // the shell's copy of the input
}

TEST_F(FolianComponentWine, ClientStopEndsTheRunWithCode37) {
  make();
  document(FOLIAN_OUTPUT_FORMAT_TXT, dir_ + "doc.txt");
  write_file(bin_folder() + "fake_engine.script", "progress 40 80 100\n");
  // Of the scripted 40, 80 and 100, index 1 is the report at 80.
  client_.stop_at = 1;
  // The client answered with 5, yet both the run's code and the answer the engine logs for that
  // report are 37.
  EXPECT_EQ(page(false), std::make_pair(E_FAIL, 37));
  EXPECT_EQ(engine_calls("progress 80 answer 37"), 1u);
  EXPECT_EQ(engine_calls("GenerateOutputFile"), 0u);
  EXPECT_EQ(GetFileAttributesA((dir_ + "doc.txt").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(FolianComponentWine, EngineThatCannotBeMadeGivesCode18) {
  make();
  document(FOLIAN_OUTPUT_FORMAT_TXT, dir_ + "doc.txt");
  // Written after document(), which still expects success: the engine's creation, and so its
  // failure, belongs to the page run.
  write_file(bin_folder() + "fake_engine.script", "fail create\n");
  EXPECT_EQ(page(false), std::make_pair(E_FAIL, 18));
}

TEST_F(FolianComponentWine, MissingFormatterGivesCode26AndNoTemporaryFile) {
  make();
  document(FOLIAN_OUTPUT_FORMAT_TQPDF, dir_ + "doc");
  EXPECT_EQ(page(false), std::make_pair(E_FAIL, 26));
  std::istringstream in(engine_log());
  std::string xml;
  // The compared prefix is 28 characters long, so the path starts at index 28 and is cut just
  // after ".xml". For C:\t\a.xml the match is at 34, and 34 + 4 - 28 gives its 10 characters.
  for (std::string line; std::getline(in, line);)
    if (line.compare(0, 28, "SetDocumentWideParameters 5 ") == 0) xml = line.substr(28, line.find(".xml") + 4 - 28);
  ASSERT_FALSE(xml.empty());
  EXPECT_EQ(GetFileAttributesA(xml.c_str()), INVALID_FILE_ATTRIBUTES) << xml;  // the engine wrote it, the run removed it
}

TEST_F(FolianComponentWine, ParameterBoxShownWhileLogging) {
  set_switch("GenerateFNClogFile", 1);
  set_switch("DisplayFNCparameters", 1);
  make();
  document(FOLIAN_OUTPUT_FORMAT_RTF, dir_ + "doc.rtf");
  std::string caption, text;
  // Must be in place before the run, because the message box holds page() until somebody closes
  // it.
  shelltest::DialogAnswer answer([&](HWND box) {
    char t[256] = "";
    GetWindowTextA(box, t, sizeof t);
    caption = t;
    char body[4096] = "";
    // 0xFFFF is the control id of the text inside a standard message box.
    GetDlgItemTextA(box, 0xFFFF, body, sizeof body);
    text = body;
    shelltest::capture(box, "folian_parameters_box");
    // Posted, not sent, so the handler returns without waiting for the box to close.
    PostMessageA(box, WM_COMMAND, IDOK, 0);
  });
  {
    shelltest::Deadline deadline(60000, "folian_parameters_box");
    EXPECT_EQ(page(false), std::make_pair(S_OK, 0));
  }
  EXPECT_TRUE(answer.played());
  EXPECT_EQ(caption, "DisplayFolianComponentParameters");
  EXPECT_NE(text.find("OutputFileFormat:\t\t\tRTF(0)"), std::string::npos) << text;
}

}  // namespace
