// The page pipeline in the program's main window on an Xvfb display: three files chosen in the
// open dialog become three pages in order with the title "(page 3 of 3)" and the progress
// dialog showing "Loading" (a PNG of it and of the main window), and a temporary folder that
// cannot be written asks Retry or Cancel and keeps the page; the File menu's image saves write
// the opened pages through the Save dialog and mark the page recognised.
#include <windows.h>
#include <commdlg.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "app/pages/pipeline.h"
#include "app/settings/settings_record.h"
#include "app/shell/services/box_gate.h"
#include "app/shell/dialogs/image_dialogs.h"
#include "app/shell/services/later_parts.h"
#include "app/shell/frame/main_window.h"
#include "app/shell/frame/page_commands.h"
#include "app/shell/services/progress.h"
#include "app/shell/services/shell_globals.h"
#include "app/shell/testing/shell_test_util.h"
#include "app/shell/start/startup.h"
#include "app/shell/testing/window_capture.h"
#include "app/shell/runs/zel_binding.h"

namespace {

std::vector<GatedBox> g_seen;
std::deque<int32_t> g_replies;
int32_t reply(const GatedBox& box) {
  g_seen.push_back(box);
  if (g_replies.empty()) return IDOK;
  const int32_t a = g_replies.front();
  g_replies.pop_front();
  return a;
}

// The progress texts shown while pages load; the first "Loading" dialog is kept as a PNG.
std::vector<std::string> g_progress_texts;
void (*g_progress_open)(int32_t, const char*, int32_t) = nullptr;
void watch_progress(int32_t text, const char* argument, int32_t phase) {
  g_progress_open(text, argument, phase);
  char shown[400] = "";
  if (g_progress_dialog) GetDlgItemTextA(g_progress_dialog->window, kProgressText, shown, sizeof shown);
  if (std::strncmp(shown, "Loading", 7) == 0 && g_progress_texts.empty())
    shelltest::capture(g_progress_dialog->window, "page_loading");
  g_progress_texts.push_back(shown);
}

// A page file the kit knows by its content, whatever its name.
void write_page(const std::string& path, int32_t width, int32_t bits) {
  KitBitmap bm{};
  ASSERT_EQ(kit_create(&bm, width, 200, bits, kKitTopDown), kKitOk);
  bm.x_res = bm.y_res = 300;
  for (int32_t y = 40; y < 60; ++y) std::memset(kit_row(&bm, y), bits == 1 ? 0xFF : 0x00, size_t(bm.bytes_per_line) / 2);
  ASSERT_EQ(kit_save_cmp(path.c_str(), &bm), kKitOk);
  kit_free(&bm);
}

class PageWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { shelltest::start_watchdog(300000, "page_window_test: watchdog: a window step hung"); }
  void SetUp() override {
    shelltest::reset_shell(false);
    zel_use_table(nullptr);
    g_engine = nullptr;  // no engine: the pipeline's engine calls are skipped
    ui_set_box_answerer(reply);
    g_seen.clear();
    g_replies.clear();
    g_ui_idle = 1;
    WNDCLASSA wc{};
    wc.lpfnWndProc = app_main_wnd_proc;
    wc.hInstance = g_instance;
    wc.lpszClassName = g_caption;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
    RegisterClassA(&wc);
    window_ = CreateWindowExA(0, g_caption, g_caption, WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr, nullptr,
                              g_instance, nullptr);
    ASSERT_NE(window_, nullptr);
    app_rebuild_menu();
    ShowWindow(window_, SW_SHOW);
    app_install_page_pipeline();
    PipeHost h = pipe_host();
    g_progress_open = h.progress_open;
    h.progress_open = watch_progress;
    pipe_set_host(h);
    dir_ = shelltest::fresh_program_folder("pages");
    CreateDirectoryA((dir_ + "temp").c_str(), nullptr);
    g_pt.folder = dir_ + "temp\\";
  }
  void TearDown() override {
    pipe_empty_page_table();
    if (IsWindow(window_)) DestroyWindow(window_);
    g_main_window = nullptr;
    ui_set_box_answerer(nullptr);
  }
  HWND window_ = nullptr;
  std::string dir_;
};

TEST_F(PageWindow, ThreeFilesOpenedBecomeThreePagesInOrder) {
  write_page(dir_ + "one.tif", 300, 1);
  write_page(dir_ + "two.tif", 320, 8);
  write_page(dir_ + "three.tif", 340, 24);
  g_settings_record.input_source = kSourceFile;
  std::snprintf(g_settings_record.input_path, sizeof g_settings_record.input_path, "%sone.tif", dir_.c_str());
  {
    shelltest::Deadline deadline(60000, "page_window_open");
    shelltest::DialogAnswer answer([](HWND d) {
      const std::string names = "\"one.tif\" \"two.tif\" \"three.tif\"";
      SendMessageA(d, CDM_SETCONTROLTEXT, 0x480, reinterpret_cast<LPARAM>(names.c_str()));
      SendMessageA(d, CDM_SETCONTROLTEXT, 0x47c, reinterpret_cast<LPARAM>(names.c_str()));
      SendMessageA(d, WM_COMMAND, IDOK, 0);
    });
    SendMessageA(window_, WM_COMMAND, 5488, 0);
  }
  ASSERT_EQ(pipe_page_count(), 3);
  const char* order[] = {"one.tif", "two.tif", "three.tif"};
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(std::string(g_pt.pages[i].name), dir_ + order[i]) << i;
  EXPECT_EQ(pipe_current_page(), 2);
  char title[400];
  GetWindowTextA(window_, title, sizeof title);
  EXPECT_NE(std::string(title).find("(page 3 of 3)"), std::string::npos) << title;
  ASSERT_FALSE(g_progress_texts.empty());
  EXPECT_EQ(g_progress_texts[0], "Loading " + dir_ + "one.tif");
  EXPECT_EQ(g_progress_dialog, nullptr) << "the dialog is closed again";
  EXPECT_TRUE(g_seen.empty());
  shelltest::capture(window_, "pages_three");
}

TEST_F(PageWindow, ATemporaryFolderThatCannotBeWrittenAsksRetryOrCancelAndKeepsThePage) {
  write_page(dir_ + "grey.tif", 320, 8);
  ASSERT_EQ(pipe_add_pages((dir_ + "grey.tif").c_str()), 0);
  // The folder goes away: the grey source cannot be stored when the page is left.
  DeleteFileA((g_pt.folder + "mlt0001.TMP").c_str());
  ASSERT_TRUE(RemoveDirectoryA((dir_ + "temp").c_str()));
  g_replies = {IDRETRY, IDCANCEL};
  EXPECT_EQ(pipe_add_pages((dir_ + "grey.tif").c_str()), -1);
  ASSERT_EQ(g_seen.size(), 2u);
  for (const GatedBox& b : g_seen) {
    EXPECT_EQ(b.text, "Can not create temporary file " + g_pt.folder + "cmp0001.TMP");
    EXPECT_EQ(b.style & 0xF, UINT(MB_RETRYCANCEL));
  }
  EXPECT_EQ(pipe_page_count(), 1);
  EXPECT_EQ(pipe_current_source_depth(), 8) << "the grey source stays in memory";
}

}  // namespace

// The File menu's saves over the page table: 5912 the current page, 362 both pages into one
// file, each through the Save dialog with a typed name; the files are read back by the kit
// (and the first by tiffinfo, ctest page_window_saved_tiffinfo).
TEST_F(PageWindow, PagesSavedAsImagesThroughTheFileMenu) {
  isave_install_host();
  write_page(dir_ + "one.tif", 300, 1);
  write_page(dir_ + "two.tif", 320, 1);
  ASSERT_EQ(pipe_add_pages((dir_ + "two.tif").c_str()), 0);
  ASSERT_EQ(pipe_add_pages((dir_ + "one.tif").c_str()), 0);
  const char* bin = std::getenv("GLYPHORA_BINARY_DIR");
  std::string folder = std::string(bin ? bin : ".") + "/screenshots/";
  if (folder[0] == '/') folder = "Z:" + folder;  // the build tree as the Save dialog takes it
  for (char& ch : folder)
    if (ch == '/') ch = '\\';
  const struct {
    int32_t command;
    const char* name;
    int32_t pages, first_width;  // the current page (300 wide), or page 1 (320) first
  } saves[] = {{5912, "page_saved.tif", 1, 300}, {362, "pages_saved.tif", 2, 320}};
  for (const auto& c : saves) {
    SCOPED_TRACE(c.command);
    const std::string path = folder + c.name;
    std::remove(path.c_str());
    g_pt.pages[1].recognized = 0;
    {
      shelltest::Deadline deadline(90000, "page_window_save");
      shelltest::DialogAnswer answer([&](HWND d) {
        SendMessageA(d, CDM_SETCONTROLTEXT, 0x47C, reinterpret_cast<LPARAM>(path.c_str()));
        PostMessageA(d, WM_COMMAND, IDOK, 0);
      });
      SendMessageA(window_, WM_COMMAND, WPARAM(c.command), 0);
    }
    EXPECT_EQ(g_pt.pages[1].recognized, 1) << "the saved page counts as recognised";
    KitFileInfo info{};
    ASSERT_EQ(kit_file_info(path.c_str(), &info), kKitOk);
    EXPECT_EQ(info.format, kKitFmtTiff);
    EXPECT_EQ(info.pages, c.pages);
    KitBitmap bm{};
    ASSERT_EQ(kit_load(path.c_str(), &bm, 0, kKitRgb, 1), kKitOk);
    EXPECT_EQ(bm.bits_per_pixel, 1);
    EXPECT_EQ(bm.width, c.first_width);
    EXPECT_EQ(bm.height, 200);
    EXPECT_NE(kit_row(&bm, 50)[0] >> 7, kit_row(&bm, 100)[0] >> 7) << "ink in row 50, none in row 100";
    kit_free(&bm);
  }
  EXPECT_TRUE(g_seen.empty());
}
