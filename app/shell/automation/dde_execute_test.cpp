// The DDE server's commands carried out in this process, where the answer codes can be read
// as the server gives them (Wine's DDEML hands a client only the acknowledge bit): a stand-in
// main window records the command ids it is sent and the DDE mode they arrive in. Failures
// answer 255 (a missing page, a settings file that cannot be read or written, [OCR] with
// nothing to read, a warning the box gate withheld), bad arguments 0 with nothing changed,
// refused paths 0 with a "dde.log" line, and the globals the switches set.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/output/export_dispatch.h"
#include "app/settings/settings_record.h"
#include "app/shell/services/box_gate.h"
#include "app/shell/automation/dde_server.h"
#include "app/shell/services/later_parts.h"
#include "app/shell/runs/runs.h"
#include "app/shell/services/settings_win32.h"
#include "app/shell/services/shell_globals.h"
#include "app/shell/testing/shell_test_util.h"
#include "app/shell/start/startup.h"
#include "platform/imaging/imaging.h"
#include "platform/imaging/imaging_write.h"

namespace {

struct Sent {
  int32_t id;
  LPARAM lparam;
  int32_t dde_mode;
};
std::vector<Sent> g_sent;

LRESULT CALLBACK stand_in_main(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_COMMAND) {
    g_sent.push_back({LOWORD(wp), lp, g_dde_mode});
    // 6180 stands for a command that fails behind the box gate.
    if (LOWORD(wp) == 6180) ui_message_box(w, "Deskew failed", "FNE", MB_OK | MB_ICONWARNING);
    return 0;
  }
  return DefWindowProcA(w, m, wp, lp);
}

class DdeExecute : public ::testing::Test {
 protected:
  void SetUp() override {
    shelltest::reset_shell(false);
    dir_ = shelltest::fresh_program_folder("dde_execute");
    WNDCLASSA wc{};
    wc.lpfnWndProc = stand_in_main;
    wc.hInstance = shelltest::this_module();
    wc.lpszClassName = "DdeStandInMain";
    RegisterClassA(&wc);
    g_main_window = CreateWindowA("DdeStandInMain", "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                                  wc.hInstance, nullptr);
    g_sent.clear();
    ui_clear_gated_boxes();
  }
  void TearDown() override {
    DestroyWindow(g_main_window);
    g_main_window = nullptr;
    g_close_enabled = 1;
  }
  std::string dir_;
};

TEST_F(DdeExecute, AnswersAreTheServersOwnCodes) {
  const std::string saved = dir_ + "s.obt";
  struct {
    std::string text;
    uint32_t answer;
  } rows[] = {
      {"[TEST]", 0x8000},
      {"[GOTO_PAGE](1)", 255},  // no page
      {"[GOTO_PAGE]", 255},
      {"[OCR]", 255},           // no page and no zones: nothing to read
      {"[LOADCONFIG](" + dir_ + "missing.obt)", 255},
      {"[SAVECONFIG](" + saved + ")", 0x8000},
      {"[SAVECONFIG](" + dir_ + "no folder\\s.obt)", 255},
      {"[SAVECONFIG](C:\\windows\\s.obt)", 0},  // outside the allowed folders
      {"[LOADCONFIG](" + saved + ")", 0x8000},
      {"[DO_DESKEW]", 255},     // its failure showed in a withheld warning
      {"[QFACTOR_JPEG](0)", 0},
      {"[S", 0},
      {"", 0},
  };
  WriteProfileStringA(g_app_name, "dde_folders", dir_.c_str());
  for (const auto& r : rows) EXPECT_EQ(dde_execute(r.text.c_str()), r.answer) << r.text;
  WriteProfileStringA(g_app_name, "dde_folders", nullptr);
  EXPECT_FALSE(g_sent.empty());
  for (const Sent& s : g_sent) EXPECT_EQ(s.dde_mode, 1) << s.id;
  EXPECT_EQ(g_dde_mode, 0) << "cleared at the end of each command";
  EXPECT_EQ(GetFileAttributesA("C:\\windows\\s.obt"), INVALID_FILE_ATTRIBUTES);
  std::stringstream log;
  log << std::ifstream(std::string(g_program_dir) + "dde.log").rdbuf();
  EXPECT_NE(log.str().find("\trefused: C:\\windows\\s.obt\n"), std::string::npos) << log.str();
}

// A settings file whose output or bank lies outside the allowed folders would let later runs
// write there: it is refused and changes nothing.
TEST_F(DdeExecute, ASettingsFileCannotCarryPathsOutsideTheAllowedFolders) {
  SettingsRecord& s = g_settings_record;
  WriteProfileStringA(g_app_name, "dde_folders", dir_.c_str());
  const std::string kept = dir_ + "out.txt";
  struct {
    const char* output;
    const char* bank;
    int32_t bank_mode;
    uint32_t answer;
  } rows[] = {
      {"C:\\windows\\out.txt", "", 5571, 0},
      {"", "C:\\windows\\b.dus", 5569, 0},         // a new bank
      {"", "C:\\windows\\b.dus", 5570, 0},         // an extended bank
      {"", "C:\\windows\\b.dus", 5571, 0x8000},    // a bank only read
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.output) + r.bank);
    std::snprintf(s.output_path, sizeof s.output_path, "%s", r.output[0] ? r.output : kept.c_str());
    std::snprintf(s.dictionary_path, sizeof s.dictionary_path, "%s", r.bank[0] ? r.bank : (dir_ + "b.dus").c_str());
    s.dictionary_mode = r.bank_mode;
    const std::string file = dir_ + "carried.obt";
    ASSERT_EQ(set_save_settings_to(file), 0);
    std::snprintf(s.output_path, sizeof s.output_path, "%s", kept.c_str());
    s.dictionary_mode = 5571;
    EXPECT_EQ(dde_execute(("[LOADCONFIG](" + file + ")").c_str()), r.answer);
    EXPECT_EQ(s.output_path, kept);
    EXPECT_EQ(s.dictionary_mode, r.answer ? r.bank_mode : 5571);
  }
  WriteProfileStringA(g_app_name, "dde_folders", nullptr);
  std::stringstream log;
  log << std::ifstream(std::string(g_program_dir) + "dde.log").rdbuf();
  EXPECT_NE(log.str().find("\trefused: C:\\windows\\b.dus\n"), std::string::npos) << log.str();
}

// [INPUT] stores any full path; the input's folder is open to the file commands only while it
// holds that page, an image the program reads. A path alone (the page missing, or not an
// image) widens nothing: each write there is refused with a "dde.log" line and leaves no file.
TEST_F(DdeExecute, TheInputFolderCountsOnlyForAPageThatIsThere) {
  const std::string folder = "C:\\glyphora_dde_input_" + std::to_string(GetCurrentProcessId());
  CreateDirectoryA(folder.c_str(), nullptr);
  const std::string page = folder + "\\x.tif", output = folder + "\\o.txt", config = folder + "\\s.obt",
                    bank = folder + "\\b.dus";
  const std::vector<std::string> writes = {"[OUTPUT](" + output + ",NEW)", "[SAVECONFIG](" + config + ")",
                                           "[DICO](" + bank + ",NEW)", "[SAVEWDW](" + folder + "\\z.wdw)"};
  const auto log_text = [] {
    std::stringstream log;
    log << std::ifstream(std::string(g_program_dir) + "dde.log").rdbuf();
    return log.str();
  };
  const std::string kept_output = g_settings_record.output_path;
  // No page there, then a file that is not an image under the page's name.
  for (const char* content : {"", "not a page image"}) {
    SCOPED_TRACE(content);
    if (content[0]) {
      FILE* f = std::fopen(page.c_str(), "wb");
      ASSERT_NE(f, nullptr);
      std::fputs(content, f);
      std::fclose(f);
    }
    ASSERT_EQ(dde_execute(("[INPUT](" + page + ")").c_str()), 0x8000u);
    EXPECT_EQ(g_settings_record.input_path, page);
    for (const std::string& w : writes) EXPECT_EQ(dde_execute(w.c_str()), 0u) << w;
    EXPECT_STREQ(g_settings_record.output_path, kept_output.c_str());
    for (const std::string& f : {output, config, bank, folder + "\\z.wdw"})
      EXPECT_EQ(GetFileAttributesA(f.c_str()), INVALID_FILE_ATTRIBUTES) << f;
    EXPECT_NE(log_text().find("\trefused: " + output + "\n"), std::string::npos) << log_text();
  }
  // The page itself: its folder takes the outputs beside it.
  KitBitmap bm{};
  ASSERT_GE(kit_create(&bm, 64, 32, 1, kKitTopDown), 0);
  ASSERT_GE(kit_save_file(page.c_str(), &bm, kKitSaveTiff, 1, 0, nullptr), 0);
  kit_free(&bm);
  EXPECT_EQ(dde_execute(("[INPUT](" + page + ")").c_str()), 0x8000u);
  EXPECT_EQ(dde_execute(writes[0].c_str()), 0x8000u);
  EXPECT_STREQ(g_settings_record.output_path, output.c_str());
  EXPECT_EQ(dde_execute(writes[1].c_str()), 0x8000u);
  EXPECT_NE(GetFileAttributesA(config.c_str()), INVALID_FILE_ATTRIBUTES);
  // [INPUT] of another path closes the folder again.
  EXPECT_EQ(dde_execute(("[INPUT](" + folder + "\\gone.tif)").c_str()), 0x8000u);
  EXPECT_EQ(dde_execute(writes[1].c_str()), 0u);
  for (const std::string& f : {page, config}) DeleteFileA(f.c_str());
  RemoveDirectoryA(folder.c_str());
  std::snprintf(g_settings_record.output_path, sizeof g_settings_record.output_path, "%s", kept_output.c_str());
  g_settings_record.input_path[0] = 0;
}

TEST_F(DdeExecute, BadArgumentsChangeNothingAndSwitchesSetTheirGlobals) {
  SettingsRecord& s = g_settings_record;
  s.bookmarks = s.thumbnails = 0;
  EXPECT_EQ(dde_execute("[PDF_PARAMS](ON,maybe)"), 0u);
  EXPECT_EQ(s.bookmarks, 0) << "checked before anything is stored";
  EXPECT_EQ(dde_execute("[PDF_PARAMS](ON,ON)"), 0x8000u);
  EXPECT_EQ(s.bookmarks + s.thumbnails, 2);
  uint8_t before[kSettingsRecordSize], after[kSettingsRecordSize];
  settings_to_bytes(s, before);
  for (const char* bad : {"[OUTPUT](x,b.txt,NEW)", "[DICO](b.dus,new)", "[FMTTEXT](14,ON)", "[FMTGRAPH](1800)",
                          "[INPUT]( )", "[LANGUAGE_OCR](0)", "[VIEWAFTERSCAN](yes)"})
    EXPECT_EQ(dde_execute(bad), 0u) << bad;
  settings_to_bytes(s, after);
  EXPECT_EQ(std::memcmp(before, after, sizeof before), 0);

  // Hebrew keeps old codes as they are and takes three formats: another one is changed back.
  s.ocr_language = 79;
  EXPECT_EQ(dde_execute("[FMTTEXT](30,ON,OFF)"), 0x8000u);
  EXPECT_EQ(dde_execute("[FMTTEXT](20,ON,OFF)"), 255u);
  EXPECT_NE(s.output_format, 20);
  s.ocr_language = 1;
  EXPECT_EQ(dde_execute("[FMTGRAPH](517)"), 0x8000u);  // listed in the picture formats
  EXPECT_EQ(s.graphics_format, 517);
  EXPECT_EQ(dde_execute("[ENABLEUSERCLOSEAPP](OFF)"), 0x8000u);
  EXPECT_EQ(g_close_enabled, 0);
  EXPECT_EQ(dde_execute("[DISABLEWNGNOWINDOW](ON)"), 0x8000u);
  EXPECT_EQ(g_no_zone_warning_off + g_no_windows_warning_off, 2);
  EXPECT_EQ(dde_execute("[DELIMITOR](300)"), 0x8000u);
  EXPECT_EQ(g_export_job.preset_decimal_sep, 300 & 0xFF);
  EXPECT_EQ(dde_execute("[TIFFSCAN](C:\\scans\\a.tif)"), 0x8000u);
  EXPECT_STREQ(g_tiffscan_path, "C:\\scans\\a.tif");
  g_sent.clear();
  EXPECT_EQ(dde_execute("[ GOTO_PAGE ]( 1 )"), 255u);
  EXPECT_EQ(dde_execute("[Pitch](Prop)"), 0x8000u);
  EXPECT_EQ(dde_execute("[ROTATE90]"), 0x8000u);
  std::snprintf(s.scanner_name, sizeof s.scanner_name, "noscan32");  // whatever WIN.INI holds
  EXPECT_EQ(dde_execute("[INPUT](Scanner)"), 0x8000u);  // no scanner chosen yet: its options open
  EXPECT_EQ(s.input_source, kSourceScanner);
  ASSERT_EQ(g_sent.size(), 3u);
  EXPECT_EQ(g_sent[0].id, 5537);
  EXPECT_EQ(g_sent[1].id, 5712);
  EXPECT_EQ(g_sent[2].id, 5381);
  g_no_zone_warning_off = g_no_windows_warning_off = 0;
  g_export_job.preset_decimal_sep = 0;
}

}  // namespace
