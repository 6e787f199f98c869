// The automation engine object across apartments under Wine: the object lives on this
// program's main thread (a single-threaded apartment with a hidden stand-in main window that
// takes commands 5909 and 5549 and writes the page's text), and a client thread in the
// multithreaded apartment calls it through a proxy, so every call and every progress report
// crosses by type-library marshalling from the registered type libraries. Checked: one page to
// text with its progress, a second page appended, cancelling at the first report, the
// parameter errors, a user's open document (19, kept), a nested ShowUI and a second caller
// told to retry during a run, and the client's reference given back.
#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/pages/pipeline.h"
#include "app/settings/settings_record.h"
#include "app/shell/services/com_progress.h"
#include "app/shell/automation/folian_engine.h"
#include "app/shell/frame/page_commands.h"
#include "app/shell/services/progress.h"
#include "app/shell/testing/progress_client_double.h"
#include "app/shell/services/shell_globals.h"
#include "app/shell/testing/shell_test_util.h"
#include "app/shell/testing/window_capture.h"
#include "app/shell/runs/zel_binding.h"
#include "platform/imaging/imaging.h"
#include "testing/message_pump_win32.h"

namespace {

// ---- the stand-in main window: what the runs issue's commands do, reduced to a text file

std::vector<int32_t> g_commands;     // commands the window received
std::string g_page_text = "page one\r\n";
int32_t g_run_error = 0;             // recorded by the stand-in recognition

LRESULT CALLBACK stand_in_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m != WM_COMMAND) return DefWindowProcA(w, m, wp, lp);
  const int32_t id = LOWORD(wp);
  g_commands.push_back(id);
  if (id == 5549) {
    for (int32_t phase : {8, 11}) {
      if (com_progress_phase(phase) < 0) return 0;
      ui_progress(1, 0);
      ui_progress(8, 100);
      ui_progress(9, 50);
      ui_progress(9, 100);
      ui_progress(3, 0);
      if (g_job_stopped) return 0;
    }
    if (g_run_error) {
      if (g_last_error == 0) g_last_error = g_run_error;
      return 0;
    }
    const bool append = g_settings_record.output_file_mode == kSourceFile;
    FILE* f = std::fopen(g_settings_record.output_path, append ? "ab" : "wb");
    if (f) {
      std::fputs(g_page_text.c_str(), f);
      std::fclose(f);
    }
  }
  return 0;
}

std::string read_file(const std::string& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

void write_page(const std::string& path) {
  KitBitmap bm{};
  ASSERT_EQ(kit_create(&bm, 320, 200, 1, kKitTopDown), kKitOk);
  bm.x_res = bm.y_res = 300;
  for (int32_t y = 40; y < 60; ++y) std::memset(kit_row(&bm, y), 0xFF, size_t(bm.bytes_per_line) / 2);
  ASSERT_EQ(kit_save_cmp(path.c_str(), &bm), kKitOk);
  kit_free(&bm);
}

BSTR bstr(const std::string& s) {
  std::wstring w(s.begin(), s.end());
  return SysAllocString(w.c_str());
}

struct ClientJob {
  IStream* stream;
  const std::function<void(IFolianEngine*)>* client;
  HRESULT unmarshal = E_FAIL;
};
DWORD WINAPI client_thread(void* p) {
  ClientJob* j = static_cast<ClientJob*>(p);
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  IFolianEngine* proxy = nullptr;
  j->unmarshal = CoGetInterfaceAndReleaseStream(j->stream, IID_IFolianEngine, reinterpret_cast<void**>(&proxy));
  if (proxy) {
    (*j->client)(proxy);
    proxy->Release();
  }
  CoUninitialize();
  return 0;
}

// Runs `client` on a new thread of the multithreaded apartment with a proxy of `engine`,
// while this thread serves the calls.
void with_client(IFolianEngine* engine, const std::function<void(IFolianEngine*)>& client) {
  IStream* stream = nullptr;
  ASSERT_EQ(CoMarshalInterThreadInterfaceInStream(IID_IFolianEngine, engine, &stream), S_OK);
  ClientJob job{stream, &client};
  HANDLE thread = CreateThread(nullptr, 0, client_thread, &job, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  shelltest::Deadline deadline(120000, "folian_engine_client");
  wintest::pump_until_signalled(thread, INFINITE);
  CloseHandle(thread);
  EXPECT_EQ(job.unmarshal, S_OK);
}

struct PageArgs {
  std::string path;
  int32_t language = 1, direction = FOLIAN_TextDirection_LeftToRight;
  int32_t decomposition = FOLIAN_PageDecomp_IsText;
};
ERROR_FOLIAN set_page(IFolianEngine* e, const PageArgs& a) {
  ERROR_FOLIAN err = ERROR_FOLIAN(-1);
  BSTR p = bstr(a.path);
  EXPECT_EQ(e->SetPageWideParameters(FOLIAN_INPUT_FORMAT_TIF, p, 300, BIT_DEPTH_1BitBlackAndWhite, 300,
                                     BIT_DEPTH_SameAsInputImage, FOLIAN_OCRlanguageID(a.language),
                                     FOLIAN_Rotation_None, FOLIAN_BOOLEAN_NO, FOLIAN_BOOLEAN_NO,
                                     PAGE_DECOMPOSITION(a.decomposition), FOLIAN_RegionSelect_All,
                                     TEXT_DIRECTION(a.direction), 1, 0, &err),
            S_OK);
  SysFreeString(p);
  return err;
}
ERROR_FOLIAN set_document(IFolianEngine* e, int32_t format, const std::string& path, int32_t layout) {
  ERROR_FOLIAN err = ERROR_FOLIAN(-1);
  BSTR p = bstr(path);
  EXPECT_EQ(e->SetDocumentWideParameters(OUTPUT_FILE_FORMAT(format), p, FOLIAN_BOOLEAN_YES,
                                         OUTPUT_LAYOUT_OR_TYPE(layout), FOLIAN_BOOLEAN_NO, &err),
            S_OK);
  SysFreeString(p);
  return err;
}
ERROR_FOLIAN run(IFolianEngine* e, RecordingCallback* cb) {
  ERROR_FOLIAN err = ERROR_FOLIAN(-1);
  EXPECT_EQ(e->RunFolianEngine(cb, &err), S_OK);
  return err;
}

// Reports never fall, 100 comes only in the closing report, which is the last.
void expect_sound_progress(const RecordingCallback& cb) {
  ASSERT_GE(cb.reports.size(), 2u);
  for (size_t i = 0; i + 1 < cb.reports.size(); ++i) {
    EXPECT_LT(cb.reports[i].percent, 100) << i;
    EXPECT_FALSE(cb.reports[i].done) << i;
    EXPECT_LE(cb.reports[i].percent, cb.reports[i + 1].percent) << i;
  }
  EXPECT_EQ(cb.reports.back().percent, 100);
  EXPECT_TRUE(cb.reports.back().done);
}

IFolianEngine* g_client_proxy = nullptr;  // the client thread's proxy during one_page

uint32_t g_fake_tick = 1;
uint32_t fake_clock() { return g_fake_tick += 400; }  // every third step is a second later

class FolianEngineTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    shelltest::start_watchdog(300000, "folian_engine_test: watchdog: a call hung");
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    char self[MAX_PATH];
    GetModuleFileNameA(shelltest::this_module(), self, sizeof self);
    // The type libraries of this program's resources, as the program registers its own.
    ASSERT_EQ(com_register_server(self), S_OK);
  }
  static void TearDownTestSuite() {
    com_unregister_server();
    CoUninitialize();
  }
  void SetUp() override {
    shelltest::reset_shell(false);
    zel_use_table(nullptr);
    g_engine = nullptr;  // no engine: the pipeline's engine calls are skipped
    g_ui_idle = 1;
    WNDCLASSA wc{};
    wc.lpfnWndProc = stand_in_proc;
    wc.hInstance = g_instance;
    wc.lpszClassName = "folian_stand_in";
    RegisterClassA(&wc);
    g_main_window = CreateWindowExA(0, wc.lpszClassName, "stand-in", WS_OVERLAPPEDWINDOW, 0, 0, 320, 200, nullptr,
                                    nullptr, g_instance, nullptr);
    ASSERT_NE(g_main_window, nullptr);
    app_install_page_pipeline();
    dir_ = shelltest::fresh_program_folder("folian");
    CreateDirectoryA((dir_ + "temp").c_str(), nullptr);
    g_pt.folder = dir_ + "temp\\";
    page_ = dir_ + "page.tif";
    write_page(page_);
    out_ = dir_ + "out.txt";
    g_commands.clear();
    g_run_error = 0;
    com_set_clock(fake_clock);
    ASSERT_EQ(com_create_engine(IID_IFolianEngine, reinterpret_cast<void**>(&engine_)), S_OK);
  }
  void TearDown() override {
    if (engine_) engine_->Release();
    com_set_clock(nullptr);
    pipe_empty_page_table();
    DestroyWindow(g_main_window);
    g_main_window = nullptr;
  }
  // One text page through a client: the document, the page, the run.
  ERROR_FOLIAN one_page(RecordingCallback* cb) {
    ERROR_FOLIAN err = ERROR_FOLIAN(-1);
    with_client(engine_, [&](IFolianEngine* e) {
      g_client_proxy = e;
      set_document(e, FOLIAN_OUTPUT_FORMAT_TXT, out_, FOLIAN_LAYOUT_OR_TYPE_TEXT_Body);
      set_page(e, {page_});
      err = run(e, cb);
      g_client_proxy = nullptr;
    });
    return err;
  }
  IFolianEngine* engine_ = nullptr;
  std::string dir_, page_, out_;
};

TEST_F(FolianEngineTest, OnePageToTextThenASecondAppends) {
  g_settings_record.ocr_language = 7;  // the user's settings, restored after each run
  RecordingCallback first, second;
  ERROR_FOLIAN doc = ERROR_FOLIAN(-1), page = doc, run1 = doc, page2 = doc, run2 = doc;
  LONG build = 0, inc = 0;
  with_client(engine_, [&](IFolianEngine* e) {
    e->GetBuildNumber(&build);
    e->test_inc(41, &inc);
    doc = set_document(e, FOLIAN_OUTPUT_FORMAT_TXT, out_, FOLIAN_LAYOUT_OR_TYPE_TEXT_Body);
    page = set_page(e, {page_});
    run1 = run(e, &first);
    page2 = set_page(e, {page_});
    run2 = run(e, &second);
  });
  EXPECT_EQ(build, 2397);
  EXPECT_EQ(inc, 42);
  EXPECT_EQ(doc, Error_FOLIAN_None);
  EXPECT_EQ(page, Error_FOLIAN_None);
  EXPECT_EQ(run1, Error_FOLIAN_None);
  EXPECT_EQ(page2, Error_FOLIAN_None);
  EXPECT_EQ(run2, Error_FOLIAN_None);
  EXPECT_EQ(g_commands, (std::vector<int32_t>{5909, 5549, 5909, 5549}));
  EXPECT_EQ(read_file(out_), g_page_text + g_page_text);  // the second page appended
  expect_sound_progress(first);
  expect_sound_progress(second);
  EXPECT_EQ(first.reports.front().phase, Progress_LoadingImage);
  EXPECT_EQ(first.refs, 1);  // the run let go of the client's callback
  EXPECT_EQ(g_settings_record.ocr_language, 7);
  EXPECT_EQ(g_batch_mode, 0);
  EXPECT_EQ(pipe_page_count(), 0);
}

TEST_F(FolianEngineTest, CancelAtTheFirstReportGives37AndNoFile) {
  RecordingCallback cb;
  cb.answers.push_back(Error_FOLIAN_ImageFileReadFail);  // any non-zero answer cancels
  const ERROR_FOLIAN err = one_page(&cb);
  EXPECT_EQ(err, Error_FOLIAN_CancelFolianXform);
  EXPECT_EQ(GetFileAttributesA(out_.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(g_commands.empty());
  ASSERT_FALSE(cb.reports.empty());
  EXPECT_EQ(cb.reports.back().percent, 100);  // the closing report still comes
}

TEST_F(FolianEngineTest, PipelineFailureReachesTheClient) {
  g_run_error = 28;  // a run without text
  RecordingCallback cb;
  const ERROR_FOLIAN err = one_page(&cb);
  EXPECT_EQ(err, Error_FOLIAN_OCR_Internal);
}

TEST_F(FolianEngineTest, ParameterErrorsCrossTheProxy) {
  struct Doc {
    int32_t format, layout;
    std::string path;
    int32_t error;
  };
  const std::string gone = dir_ + "no folder\\out.txt";
  const Doc docs[] = {
      {FOLIAN_OUTPUT_FORMAT_TXT, FOLIAN_LAYOUT_OR_TYPE_TEXT_Body, out_, 0},
      {FOLIAN_OUTPUT_FORMAT_RTF, FOLIAN_LAYOUT_OR_TYPE_TEXT_Body, out_, 15},
      {FOLIAN_OUTPUT_FORMAT_TQD, FOLIAN_LAYOUT_OR_TYPE_RTF_HTM_Flow, out_, 16},
      {FOLIAN_OUTPUT_FORMAT_TXT, FOLIAN_LAYOUT_OR_TYPE_TEXT_Body, "", 17},
      {FOLIAN_OUTPUT_FORMAT_TXT, FOLIAN_LAYOUT_OR_TYPE_TEXT_Body, gone, 17},
      {FOLIAN_OUTPUT_FORMAT_TXT, FOLIAN_LAYOUT_OR_TYPE_TEXT_Body, dir_ + std::string(150, 'x') + ".txt", 17},
  };
  struct Page {
    PageArgs args;
    int32_t error;
  };
  const std::string missing = dir_ + "missing.tif";
  const Page pages[] = {
      {{page_, 58, FOLIAN_TextDirection_RightToLeft}, 0},   // Arabic to text, right to left
      {{page_, 58, FOLIAN_TextDirection_LeftToRight}, 14},
      {{page_, 1, FOLIAN_TextDirection_RightToLeft}, 14},
      {{page_, 0, FOLIAN_TextDirection_LeftToRight}, 13},
      {{page_, 69, FOLIAN_TextDirection_LeftToRight}, 13},
      {{missing, 1, FOLIAN_TextDirection_LeftToRight}, 4},
      {{"", 1, FOLIAN_TextDirection_LeftToRight}, 4},
      {{dir_ + std::string(150, 'p') + ".tif", 1, FOLIAN_TextDirection_LeftToRight}, 4},
  };
  std::vector<int32_t> doc_errors, page_errors;
  ERROR_FOLIAN pdf_arabic = ERROR_FOLIAN(-1), run_missing = pdf_arabic, update = ERROR_FOLIAN(99),
               generate = ERROR_FOLIAN(99);
  with_client(engine_, [&](IFolianEngine* e) {
    for (const Doc& d : docs) doc_errors.push_back(set_document(e, d.format, d.path, d.layout));
    set_document(e, FOLIAN_OUTPUT_FORMAT_TXT, out_, FOLIAN_LAYOUT_OR_TYPE_TEXT_Body);
    for (const Page& p : pages) page_errors.push_back(set_page(e, p.args));
    RecordingCallback cb;
    run_missing = run(e, &cb);  // the last page set was refused: 4 again
    set_document(e, FOLIAN_OUTPUT_FORMAT_PDF, out_, FOLIAN_LAYOUT_OR_TYPE_NotApplicable);
    pdf_arabic = set_page(e, {page_, 58, FOLIAN_TextDirection_RightToLeft});
    e->UpdateFNEinternalData(FOLIAN_BOOLEAN_YES, &update);
    e->GenerateOutputFile(&generate);
  });
  std::vector<int32_t> want_docs, want_pages;
  for (const Doc& d : docs) want_docs.push_back(d.error);
  for (const Page& p : pages) want_pages.push_back(p.error);
  EXPECT_EQ(doc_errors, want_docs);
  EXPECT_EQ(page_errors, want_pages);
  EXPECT_EQ(run_missing, Error_FOLIAN_InvalidInputFileFullPath);
  EXPECT_EQ(pdf_arabic, Error_FOLIAN_InvalidOutputFileFormat);
  EXPECT_EQ(update, Error_FOLIAN_None);
  EXPECT_EQ(generate, Error_FOLIAN_None);
  EXPECT_TRUE(g_commands.empty());
}

TEST_F(FolianEngineTest, UsersOpenDocumentIsKeptWith19) {
  ASSERT_EQ(pipe_add_pages(page_.c_str()), 0);  // the user's page
  RecordingCallback cb;
  const ERROR_FOLIAN err = one_page(&cb);
  EXPECT_EQ(err, Error_FOLIAN_Initialization);
  EXPECT_EQ(pipe_page_count(), 1);
  EXPECT_TRUE(g_commands.empty());
}

// During a run: the client's own call from inside its callback (nested) is served, ShowUI
// shows the window. A call from another thread (top level, a call pending) is answered
// "retry later" by the message filter; Wine does not carry that answer back to the caller
// yet and serves the call anyway, so a second run started that way is refused by the object
// itself (19) instead of emptying the running page.
HRESULT g_other_caller = E_FAIL;
ERROR_FOLIAN g_other_error = ERROR_FOLIAN(-1);
bool g_shown_during_run = false;
DWORD WINAPI second_run(void*) {
  RecordingCallback other;
  g_other_caller = g_client_proxy->RunFolianEngine(&other, &g_other_error);
  return 0;
}
void call_during_report() {
  if (!g_client_proxy || g_shown_during_run) return;
  g_client_proxy->ShowUI(1);
  g_shown_during_run = true;
  HANDLE t = CreateThread(nullptr, 0, second_run, nullptr, 0, nullptr);
  WaitForSingleObject(t, 60000);
  CloseHandle(t);
}

TEST_F(FolianEngineTest, NestedCallServedSecondRunRefused) {
  RecordingCallback cb;
  cb.during_report = call_during_report;
  const ERROR_FOLIAN err = one_page(&cb);
  EXPECT_EQ(err, Error_FOLIAN_None);
  EXPECT_TRUE(g_shown_during_run);
  EXPECT_TRUE(IsWindowVisible(g_main_window));
  // Told to retry (Windows), or refused by the object (Wine serves the call anyway).
  EXPECT_TRUE(g_other_caller == RPC_E_CALL_REJECTED || (g_other_caller == S_OK && g_other_error == 19))
      << std::hex << g_other_caller << " " << std::dec << g_other_error;
  EXPECT_EQ(read_file(out_), g_page_text);  // the first run's page written whole
}

}  // namespace
