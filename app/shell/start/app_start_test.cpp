// The program's start and end in one process, with an engine double in the engine table that
// logs each call: the version check (OK ends the start, Cancel goes on, a COM start ends
// without a box), app_startup's engine, window and settings (the "\bin\" rule finding the
// default boot file, automatic mode with "-learn"), the close that ends the engine, the
// engine's text 6452; the settings commands on a real menu and through the real WIN.INI; the
// shutdown monitor with a short quiet period; the private temporary folder and its lock.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "app/pages/pipeline.h"
#include "app/settings/settings_record.h"
#include "app/shell/services/box_gate.h"
#include "app/shell/automation/dde_server.h"
#include "app/shell/services/later_parts.h"
#include "app/zones/zone_table.h"
#include "app/shell/runs/private_temp.h"
#include "app/shell/services/settings_win32.h"
#include "app/shell/frame/main_window.h"
#include "app/shell/services/shell_globals.h"
#include "app/shell/testing/shell_test_util.h"
#include "app/shell/start/shutdown_monitor.h"
#include "app/shell/start/startup.h"
#include "app/shell/runs/zel_binding.h"
#include "testing/message_pump_win32.h"

namespace {

using shelltest::reset_shell;

// ---- the engine double

std::vector<std::string> g_calls;
// What d_version answers: the start accepts 2049, and the tests set 2048 to make the check fail.
// SetUp puts 2049 back.
int32_t g_version = 2049;
// The arguments of the latest zel6_init, kept so that a test can compare them once the start has
// returned.
struct InitArgs {
  std::string folder;
  StringCallback strings;
  ErrorCallback errors;
  void* window;
} g_init;
// Only an address to compare: the doubles hand it out and recognise it but do not read through it.
EngineInstance* const kFakeEngine = reinterpret_cast<EngineInstance*>(0x5A5A);

int32_t ZEL_CALL d_version() {
  g_calls.push_back("get_zel_version");
  return g_version;
}
// Logs the call and keeps its arguments. A null folder is kept as the empty text, because a
// std::string cannot be built from a null pointer.
EngineInstance* ZEL_CALL d_init(ProgressCallback, const char* folder, StringCallback s, ErrorCallback e, void* w) {
  g_calls.push_back("zel6_init");
  g_init = {folder ? folder : "", s, e, w};
  return kFakeEngine;
}
// An instance other than the one d_init gave out is logged under another name, so a check for
// plain "zel6_upset" also proves that the right engine was ended.
int32_t ZEL_CALL d_upset(EngineInstance* ins) {
  g_calls.push_back(ins == kFakeEngine ? "zel6_upset" : "zel6_upset(other)");
  return 0;
}
int32_t ZEL_CALL d_set_param(EngineInstance*, ...) {
  g_calls.push_back("set_param");
  return 0;
}

// The page pipeline's zoning and orientation calls.
int32_t ZEL_CALL d_do_zones(EngineInstance*) {
  g_calls.push_back("do_zones");
  return 0;
}
// This one and the next answer 0 without logging, so page work leaves no trace of them in g_calls.
int32_t ZEL_CALL d_language(EngineInstance*, int32_t) { return 0; }
int32_t ZEL_CALL d_rotate_zones(EngineInstance*, int32_t) { return 0; }

// Starts from a copy of the linked table, so an entry that is not replaced here still leads to the
// real engine.
ZelTable double_table() {
  ZelTable t = zel_linked_table();
  t.do_zones = d_do_zones;
  t.set_zel_language = d_language;
  t.zel_rotate_zones = d_rotate_zones;
  t.get_zel_version = d_version;
  t.zel6_init = d_init;
  t.zel6_upset = d_upset;
  t.set_param = d_set_param;
  return t;
}
const ZelTable kDouble = double_table();

// ---- boxes answered in place of the user

std::vector<GatedBox> g_boxes;
// The button that answer_box reports as pressed; a test sets it before the step that raises the
// box.
int32_t g_box_answer = IDOK;
// Records the box before answering, so that its text and style can be checked after the code that
// raised it has gone on.
int32_t answer_box(const GatedBox& box) {
  g_boxes.push_back(box);
  return g_box_answer;
}

using wintest::pump;

// Runs each test with the double engine and with boxes answered by answer_box, so no test waits
// for a user. The tests share the call log, the box list and the program's globals, which SetUp
// and TearDown put back.
class Start : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_shell(false);
    zel_use_table(&kDouble);
    ui_set_box_answerer(answer_box);
    g_calls.clear();
    g_boxes.clear();
    g_version = 2049;
    g_box_answer = IDOK;
    // A null value deletes the key, so a folder left by an earlier test cannot decide where this
    // one looks for its files.
    WriteProfileStringA("FNE", "InstallDir", nullptr);
  }
  void TearDown() override {
    // The window goes first and its messages are pumped while the double engine and the answerer
    // are still in place, so whatever its end calls reaches them. Only then are the two taken away
    // and the globals reset.
    if (g_main_window) DestroyWindow(g_main_window);
    pump();
    g_main_window = nullptr;
    app_remove_private_temp();
    ui_set_box_answerer(nullptr);
    zel_use_table(nullptr);
    WriteProfileStringA("FNE", "InstallDir", nullptr);
    g_com_started = 0;
    settings_host_reset();
    reset_shell();
  }
};

// Null selects the linked table. Both engines answer 2049, so the log tells them apart: its single
// entry comes from the call made after the double was put back.
TEST_F(Start, EngineTableIsTheLinkedOneUntilReplaced) {
  zel_use_table(nullptr);
  EXPECT_EQ(g_zel, &zel_linked_table());
  EXPECT_EQ(g_zel->get_zel_version(), 2049);  // zelcore.dll itself, bound by ordinal 63
  zel_use_table(&kDouble);
  EXPECT_EQ(g_zel->get_zel_version(), 2049);
  EXPECT_EQ(g_calls, std::vector<std::string>{"get_zel_version"});
}

// Each row sets the engine's version, whether COM started the program and the button pressed, then
// gives the expected result (1 goes on, 0 fails) and the number of boxes.
TEST_F(Start, VersionCheckAsksAndCancelGoesOn) {
  const struct {
    int32_t version;
    bool com;
    int32_t answer;
    int32_t want;
    size_t boxes;
  } cases[] = {
      {2049, false, IDOK, 1, 0},
      {2048, false, IDOK, 0, 1},      // OK: the start fails
      {2048, false, IDCANCEL, 1, 1},  // Cancel: it goes on
      {2048, true, IDCANCEL, 0, 0},   // a COM start fails without a box
  };
  for (const auto& c : cases) {
    g_version = c.version, g_com_started = c.com, g_box_answer = c.answer;
    g_boxes.clear();
    ui_clear_gated_boxes();
    EXPECT_EQ(app_check_engine_version(), c.want) << c.version << " " << c.com << " " << c.answer;
    // Counts a box whether the answerer received it or it landed in the gate's own list, so a COM
    // start has to leave both empty.
    EXPECT_EQ(g_boxes.size() + ui_gated_boxes().size(), c.boxes);
    if (!g_boxes.empty()) {
      EXPECT_EQ(g_boxes[0].text, "Incorrect version of ZELxxx.DLL. Reinstall the software");
      EXPECT_EQ(g_boxes[0].style & MB_TYPEMASK, UINT(MB_OKCANCEL));
    }
  }
}

// A program folder "<root>\bin\" whose install folder <root>\ holds the default boot file.
struct Install {
  std::string root, bin;
};
// Points "InstallDir" at the program inside bin. For a root of "X\" the value is
// "X\bin\glyphora.exe", from which the start takes "X\bin\" as program folder and "X\" as install
// folder.
Install make_install(const char* name) {
  Install i;
  i.root = shelltest::fresh_program_folder(name);
  i.bin = i.root + "bin\\";
  CreateDirectoryA(i.bin.c_str(), nullptr);
  WriteProfileStringA("FNE", "InstallDir", (i.bin + "glyphora.exe").c_str());
  return i;
}
// Writes a boot file of default settings with two values changed, by which a test can tell that
// the file was read. A failed ASSERT leaves only this helper, and the calling test runs on.
void write_boot(const std::string& path, int32_t output_format, int32_t learning) {
  settings_host_reset();
  SettingsRecord r;
  set_defaults(&r);
  r.output_format = output_format;
  r.interactive_learning = learning;
  ASSERT_EQ(set_write_boot_file(path, r), 0);
}

TEST_F(Start, StartupBuildsTheWindowReadsTheDefaultBootFileAndCreatesTheEngine) {
  const Install inst = make_install("start");
  // Format 4242 is the mark to look for: finding it in the settings record after the start proves
  // that this file was read from the install folder, not from bin.
  write_boot(inst.root + "defboot.obt", 4242, 1);
  ASSERT_EQ(app_startup(shelltest::this_module(), "-nologo", SW_HIDE, 0, true, false), 1);
  EXPECT_EQ(std::string(g_program_dir), inst.bin);
  EXPECT_EQ(std::string(g_install_dir), inst.root);
  EXPECT_EQ(g_settings_record.output_format, 4242);  // the install folder's defboot.obt
  ASSERT_TRUE(IsWindow(g_main_window));
  char cls[64];
  GetClassNameA(g_main_window, cls, sizeof cls);
  EXPECT_STREQ(cls, "FNE");
  RECT r;
  GetWindowRect(g_main_window, &r);
  EXPECT_GE(r.bottom - r.top, 500);
  EXPECT_GE(r.top, 0);
  EXPECT_EQ(g_logo_dialog, nullptr);  // "-nologo"
  EXPECT_TRUE(dde_server_running());
  ASSERT_NE(g_page_selector, nullptr);  // the page selector, a child of the main window
  EXPECT_EQ(GetParent(g_page_selector), g_main_window);
  EXPECT_NE(g_temp_dir[0], 0);
  // The engine: version first, then one instance with the program folder, our callbacks, the window.
  EXPECT_EQ(g_calls, (std::vector<std::string>{"get_zel_version", "zel6_init"}));
  EXPECT_EQ(g_init.folder, inst.bin);
  EXPECT_EQ(g_init.strings, &rec_string_callback);
  EXPECT_EQ(g_init.window, g_main_window);
  EXPECT_EQ(g_engine, kFakeEngine);

  EXPECT_NE(GetClassLongPtrA(g_main_window, GCLP_HICON), 0) << "the icon \"bird\"";

  // A close while the UI is busy is refused and keeps the engine; so is one the user cancels
  // while scanned pages are not recognised; an idle one ends it once.
  const std::string temp = g_temp_dir;
  g_ui_idle = 0;
  SendMessageA(g_main_window, WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindow(g_main_window));
  g_ui_idle = 1;
  // The main window's own handle serves as the canvas for the question about scanned pages. It is
  // set back to null before the last close, which destroys that window.
  g_zone_canvas = g_main_window;
  shelltest::set_pages({{"", 0, 0}}, 0);  // a scanned page, not recognised
  g_settings_record.input_source = kSourceScanner;
  g_box_answer = IDCANCEL;
  SendMessageA(g_main_window, WM_CLOSE, 0, 0);
  EXPECT_TRUE(IsWindow(g_main_window));
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].text, "These scanned pages have not yet been recognized.\nDo you want to quit anyway?");
  // The two entries are still get_zel_version and zel6_init; a third would mean that the cancelled
  // close had already ended the engine.
  EXPECT_EQ(g_calls.size(), 2u) << "the engine lives on";
  g_box_answer = IDOK;
  g_zone_canvas = nullptr;
  // A local copy of the handle, so that the check after the close does not depend on what the
  // close does to the global.
  HWND main = g_main_window;
  SendMessageA(main, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(main));
  EXPECT_EQ(g_calls.back(), "zel6_upset");
  EXPECT_FALSE(dde_server_running());
  MSG m;
  // Taking the quit message off the queue matters as much as seeing it: left there, it would end
  // the next message loop run on this thread.
  EXPECT_TRUE(PeekMessageA(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "WM_DESTROY posts the quit message";
  app_remove_private_temp();
  EXPECT_EQ(GetFileAttributesA(temp.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(Start, StartupVariants) {
  const Install inst = make_install("variants");
  // Learning is 0 in the file and 1 after the start, which shows that "-learn" wins over the boot
  // file.
  write_boot(inst.root + "auto.obt", 28, 0);
  // Automatic mode with "-learn": its boot file is read and learning is on.
  ASSERT_EQ(app_startup(shelltest::this_module(), ("-auto " + inst.root + "auto.obt -learn").c_str(), SW_HIDE, 0,
                        true, false), 1);
  EXPECT_EQ(g_auto_flags, kAutoMode | kAutoLearn);
  EXPECT_EQ(g_settings_record.interactive_learning, 1);
  EXPECT_EQ(g_logo_dialog, nullptr) << "no logo in automatic mode";
  // The test starts the program several times in one process, so each window is destroyed and its
  // messages drained before the next start.
  DestroyWindow(g_main_window);
  pump();

  // An automatic-mode boot file that cannot be read switches automatic mode off, with its warning.
  ASSERT_EQ(app_startup(shelltest::this_module(), "-auto missing.obt", SW_HIDE, 0, true, false), 1);
  EXPECT_EQ(g_auto_flags, 0);
  ASSERT_FALSE(g_boxes.empty());
  EXPECT_NE(g_boxes[0].text.find("Boot file missing.obt unavailable"), std::string::npos);
  EXPECT_NE(g_logo_dialog, nullptr) << "an interactive start shows the logo";
  EXPECT_EQ(g_wizard_after_logo, 1) << "WIN.INI \"Wizard\" unset: the wizard follows the logo";
  DestroyWindow(g_main_window);
  pump();
  // "0" turns the wizard off while the logo still shows. The key is deleted again after the check.
  WriteProfileStringA(g_app_name, "Wizard", "0");
  ASSERT_EQ(app_startup(shelltest::this_module(), "", SW_HIDE, 0, true, false), 1);
  EXPECT_NE(g_logo_dialog, nullptr);
  EXPECT_EQ(g_wizard_after_logo, 0) << "\"Wizard\" 0";
  WriteProfileStringA(g_app_name, "Wizard", nullptr);
  DestroyWindow(g_main_window);
  pump();

  // Started by COM: hidden, no logo, no box even for a wrong engine.
  g_boxes.clear();
  // SW_SHOW is passed on purpose: the window must stay hidden although the show command asks for
  // it, because the last argument marks a COM start.
  ASSERT_EQ(app_startup(shelltest::this_module(), "", SW_SHOW, 0, true, true), 1);
  EXPECT_FALSE(IsWindowVisible(g_main_window));
  EXPECT_EQ(g_logo_dialog, nullptr);
  DestroyWindow(g_main_window);
  pump();
  // The box answer is still OK, but it plays no part: a COM start with engine 2048 returns 0
  // without raising a box.
  g_version = 2048;
  EXPECT_EQ(app_startup(shelltest::this_module(), "", SW_SHOW, 0, true, true), 0);
  EXPECT_TRUE(g_boxes.empty());
  EXPECT_TRUE(ui_gated_boxes().empty());
}

TEST_F(Start, CommandLineFileMissingWarnsAndLeavesAnEmptyDocument) {
  const Install inst = make_install("cmdfile");
  ASSERT_EQ(app_startup(shelltest::this_module(), (inst.root + "no such page.tif").c_str(), SW_HIDE, 0, true, false), 1);
  // Drops whatever the start itself raised, so the count of one below belongs to the opening of
  // the file alone.
  g_boxes.clear();
  app_open_command_line_file();
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].text, "Unable to open input file " + inst.root + "no such page.tif (from the command line)");
  EXPECT_EQ(pipe_page_count(), 0);
  // The name is used up by the attempt even though it failed, so the same file is not waiting to
  // be opened again.
  EXPECT_TRUE(g_cmdline_file.empty());
  DestroyWindow(g_main_window);
  pump();

  // An existing one becomes the input and is handed to the engine.
  const std::string page = inst.root + "a page.tif";
  // A real picture file is needed here, since the page has to be accepted into the page table. Its
  // name contains a space, which the command line must keep as part of the path.
  KitBitmap bm{};
  ASSERT_EQ(kit_create(&bm, 64, 32, 1, kKitTopDown), kKitOk);
  bm.x_res = bm.y_res = 300;
  ASSERT_EQ(kit_save_cmp(page.c_str(), &bm), kKitOk);
  kit_free(&bm);
  ASSERT_EQ(app_startup(shelltest::this_module(), page.c_str(), SW_HIDE, 0, true, false), 1);
  app_open_command_line_file();
  ASSERT_EQ(pipe_page_count(), 1);
  EXPECT_EQ(std::string(g_pt.pages[0].name), page);
  EXPECT_EQ(g_settings_record.input_source, kSourceFile);
  EXPECT_EQ(std::string(g_settings_record.input_path), page);
  MSG m;
  // The command is posted, not sent, so it is still in the queue because the test has not pumped.
  // The low word of wParam carries the command number.
  EXPECT_TRUE(PeekMessageA(&m, g_main_window, WM_COMMAND, WM_COMMAND, PM_REMOVE));
  EXPECT_EQ(LOWORD(m.wParam), 5909);
}

// Asks the callback for text 6452 in each dictionary mode, then for a plain catalog text and for a
// number without one. The result is the length written, without the terminator.
TEST_F(Start, EngineTextsAndTheBankMode) {
  std::snprintf(g_settings_record.dictionary_path, kSettingsPathSize, "C:\\banks\\my.dus");
  char out[64];
  const struct {
    int32_t mode, size;
    const char* want;
  } cases[] = {
      {kSourceScanner, 64, "Ne&w Dictionary"},
      {kSourceFile, 64, "Append Dictionary: C:\\banks\\my.dus"},
      {kDictionaryRead, 64, "Read Dictionary: C:\\banks\\my.dus"},
      {kDictionaryRead, 8, "Read Di"},
  };
  for (const auto& c : cases) {
    g_settings_record.dictionary_mode = c.mode;
    std::string want = c.want;
    // The catalog piece is a menu text with its access key marked, "Ne&w Dictionary"; the callback
    // drops the '&' and appends the path. In the last row a size of 8 leaves room for 7
    // characters, so "Read Di" comes back with the result 7.
    if (c.mode == kSourceScanner) want = "New Dictionary: C:\\banks\\my.dus";  // the first '&' goes
    EXPECT_EQ(rec_string_callback(6452, out, c.size), int32_t(want.size()));
    EXPECT_EQ(std::string(out), want);
  }
  EXPECT_GT(rec_string_callback(0x1510, out, sizeof out), 0);
  EXPECT_EQ(std::string(out).substr(0, 12), "Incorrect ve");
  EXPECT_EQ(rec_string_callback(0x15FF, out, sizeof out), 0) << "no text";
}

// A window wholly beyond the right edge is pulled back until 10 pixels show: on a screen 1024 wide
// it goes from 1074 to 1014. Its size stays, and a second call finds nothing to move and returns
// 0.
TEST_F(Start, WindowKeptOnScreen) {
  HWND w = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
  const int32_t sw = GetSystemMetrics(SM_CXSCREEN);
  SetWindowPos(w, nullptr, sw + 50, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  EXPECT_EQ(app_keep_window_on_screen(w), 1);
  RECT r;
  GetWindowRect(w, &r);
  EXPECT_EQ(r.left, sw - 10);
  EXPECT_EQ(r.right - r.left, 200);
  EXPECT_EQ(app_keep_window_on_screen(w), 0);
  DestroyWindow(w);
}

// ---- settings in the running program

class SettingsInProgram : public Start {};

TEST_F(SettingsInProgram, TogglesFollowOnTheMenuAndPageItemsAreRenamed) {
  // A plain static window is enough, since the settings commands need only a window that carries
  // the menu.
  g_main_window = CreateWindowExA(0, "STATIC", "", WS_OVERLAPPEDWINDOW, 0, 0, 300, 300, nullptr, nullptr, nullptr, nullptr);
  HMENU bar = CreateMenu(), sub = CreatePopupMenu();
  for (int32_t id : {5544, 5545, 5552, 5566, 5535, 5536, 5537, 5563, 5565, 6176, 6178, 361, 350, 351, 352, 355, 356})
    AppendMenuA(sub, MF_STRING, UINT_PTR(id), "item");
  AppendMenuA(bar, MF_POPUP, UINT_PTR(sub), "&Options");
  SetMenu(g_main_window, bar);
  settings_host_reset();
  set_defaults(&g_settings_record);
  // Three pages with index 1 current, so the page items speak of page 2 and it can move both ways.
  shelltest::set_pages({{"a", 1, 0}, {"b", 1, 0}, {"c", 1, 0}}, 1);
  // A lookup by command also searches the submenus, so asking the bar finds items that hang in the
  // popup.
  auto checked = [&](int32_t id) { return (GetMenuState(bar, UINT(id), MF_BYCOMMAND) & MF_CHECKED) != 0; };
  auto grey = [&](int32_t id) { return (GetMenuState(bar, UINT(id), MF_BYCOMMAND) & MF_GRAYED) != 0; };

  EXPECT_TRUE(set_command(g_main_window, 5544));
  EXPECT_EQ(g_settings_record.page_analysis, 0);
  EXPECT_FALSE(checked(5544));
  EXPECT_TRUE(set_command(g_main_window, 5552));
  EXPECT_TRUE(checked(5552));
  EXPECT_TRUE(set_command(g_main_window, 5536));
  // The setting holds the command number of the chosen item itself, and the other two items of the
  // group lose their check marks.
  EXPECT_EQ(g_settings_record.pitch, 5536);
  EXPECT_TRUE(checked(5536) && !checked(5535) && !checked(5537));
  EXPECT_TRUE(set_command(g_main_window, 5563));
  EXPECT_TRUE(checked(5563) && !checked(5565));
  EXPECT_TRUE(checked(361)) << "display_bilevel 0";
  // A number that is no settings command is reported as not handled, which leaves it to the
  // caller.
  EXPECT_FALSE(set_command(g_main_window, 1234));
  char label[64];
  GetMenuStringA(bar, 355, label, sizeof label, MF_BYCOMMAND);
  EXPECT_STREQ(label, "&Move Page 2 Up");
  EXPECT_FALSE(grey(355));
  EXPECT_FALSE(grey(356));
  EXPECT_FALSE(grey(351));
  EXPECT_TRUE(grey(361)) << "a bilevel source";
  // Changing the global does not touch the menu; set_menu_from_settings has to run before the
  // labels and grey states follow.
  g_pt.current = 2;  // the last page
  set_menu_from_settings();
  GetMenuStringA(bar, 356, label, sizeof label, MF_BYCOMMAND);
  EXPECT_STREQ(label, "M&ove Page 3 Down");
  EXPECT_TRUE(grey(356));
  EXPECT_TRUE(grey(352));
  shelltest::set_pages({{"a", 1, 0}}, 0);
  set_menu_from_settings();
  EXPECT_TRUE(grey(355) && grey(350) && grey(351));
  // The wizard switches are written to WIN.INI with their toggles.
  const int32_t was = g_wizard_at_start;
  EXPECT_TRUE(set_command(g_main_window, 6176));
  EXPECT_NE(checked(6176), was != 0);
  set_command(g_main_window, 6176);
  DestroyWindow(g_main_window);
  g_main_window = nullptr;
}

TEST_F(SettingsInProgram, SaveDefaultAsksAndRestoreKeepsSettingsOnAFailure) {
  const Install inst = make_install("savedefault");
  // This test does not run app_startup, so the folder where the default boot file belongs is set
  // by hand.
  std::snprintf(g_install_dir, sizeof g_install_dir, "%s", inst.root.c_str());
  settings_install_host();
  set_defaults(&g_settings_record);
  const std::string def = inst.root + "defboot.obt";
  g_box_answer = IDCANCEL;
  set_command(nullptr, 5407);
  EXPECT_EQ(GetFileAttributesA(def.c_str()), INVALID_FILE_ATTRIBUTES);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].text, "Save default settings?");
  g_box_answer = IDOK;
  set_command(nullptr, 5407);
  EXPECT_NE(GetFileAttributesA(def.c_str()), INVALID_FILE_ATTRIBUTES);

  // The default file was saved before this change and holds 8. So 3 afterwards means the record
  // was left alone, and 8 means the file was read.
  g_settings_record.qfactor = 3;
  g_boxes.clear();
  const std::string bad = inst.root + "bad.obt";
  // The two bytes are the magic in little-endian order, 0x02BD or 701, so the file passes as a
  // boot file. Only 100 bytes follow, too few for a record, and the restore fails with -3.
  shelltest::write_bytes(bad, std::string("\xBD\x02", 2) + std::string(100, 'x'));
  EXPECT_EQ(set_restore_settings_from(bad), -3);
  EXPECT_EQ(g_settings_record.qfactor, 3) << "settings remain unchanged";
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].text, "Error while reading boot file " + bad + ".\nSettings remain unchanged");
  const int16_t text_zone[] = {10, 10, 200, 60};
  // Puts a zone in the table first; without it the count of 0 after the restore would prove
  // nothing.
  ASSERT_GE(zt_add_zone(nullptr, text_zone, 4, 0, 1, -1, 0), 0);
  EXPECT_EQ(set_restore_settings_from(def), 0);
  EXPECT_EQ(g_settings_record.qfactor, 8);
  EXPECT_EQ(zt_count(g_zone_table), 0) << "restored settings empty the zone table";
  // The length is given because the text contains zeros, at which a plain literal would stop: 12
  // characters, a zero, 5 characters and two zeros make 20.
  EXPECT_EQ(set_file_filter(), std::string("FNE settings\0*.obt\0\0", 20));
}

TEST_F(SettingsInProgram, KeysGoToTheRealWinIniAndAreLeftAsFound) {
  const char* keys[] = {"Language", "Scanner32", "Scanner", "Brightness", "Contrast", "Wizard", "autoiswizard"};
  // A default that no real value is expected to equal, so an absent key can be told from an empty
  // one. The literal is in two parts because the hex escape would otherwise take the "ab" of
  // "absent" as further digits.
  constexpr const char* kAbsent = "\x01" "absent";
  std::vector<std::string> before;
  for (const char* k : keys) {
    char v[256];
    GetProfileStringA("FNE", k, kAbsent, v, sizeof v);
    before.push_back(v);
  }
  settings_install_host();
  set_defaults(&g_settings_record);
  SettingsRecord& r = g_settings_record;
  std::snprintf(r.scanner_name, sizeof r.scanner_name, "twain32");
  r.scanner_index = 12, r.brightness = 140, r.contrast = 90, r.ocr_language = 7;
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  const std::string path = std::string(temp) + "keys_test.obt";
  // Saving to a file also writes the scanner and language keys to WIN.INI, which is what the rest
  // of the test looks at.
  ASSERT_EQ(set_save_settings_to(path), 0);
  // Read back from the file itself, as another program would.
  char windows[MAX_PATH];
  GetWindowsDirectoryA(windows, MAX_PATH);
  std::ifstream ini(std::string(windows) + "\\win.ini");
  const std::string text((std::istreambuf_iterator<char>(ini)), std::istreambuf_iterator<char>());
  for (const char* line : {"[FNE]", "Scanner32=twain32,12", "Scanner=twain32,12", "Brightness=140", "Contrast=90", "Language=7"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
  // And through the settings: a fresh record takes them.
  SettingsRecord fresh;
  set_defaults(&fresh);
  EXPECT_EQ(set_read_profile(&fresh, true), 0);
  EXPECT_STREQ(fresh.scanner_name, "twain32");
  EXPECT_EQ(fresh.scanner_index, 12);
  EXPECT_EQ(fresh.brightness, 140);
  EXPECT_EQ(fresh.ocr_language, 7);
  DeleteFileA(path.c_str());
  for (size_t i = 0; i < before.size(); ++i)
    WriteProfileStringA("FNE", keys[i], before[i] == kAbsent ? nullptr : before[i].c_str());
  for (size_t i = 0; i < before.size(); ++i) {
    char v[256];
    // Reads every key once more, so that a key which was absent at the start must be absent again
    // and not merely empty.
    GetProfileStringA("FNE", keys[i], kAbsent, v, sizeof v);
    EXPECT_EQ(std::string(v), before[i]) << keys[i];
  }
}

// ---- the shutdown monitor

HANDLE g_ended = nullptr;
// Changed on the monitor's thread while the test's thread waits, hence the interlocked calls.
volatile LONG g_end_calls = 0;
volatile LONG g_refusals = 0;
// The monitor's end callback. It counts each call, refusals included, and returns false while
// refusals remain; the first accepted call signals g_ended.
bool end_run() {
  InterlockedIncrement(&g_end_calls);
  if (g_refusals > 0) {
    InterlockedDecrement(&g_refusals);
    return false;
  }
  SetEvent(g_ended);
  return true;
}

class Monitor : public ::testing::Test {
 protected:
  void SetUp() override {
    // A manual-reset event: once signalled it stays so, and a wait that begins after the end still
    // sees it.
    g_ended = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    g_end_calls = 0, g_refusals = 0;
  }
  void TearDown() override {
    // The monitor stops before the event is closed, because end_run signals that event. The loop
    // then releases objects a failed test left locked, so the next test starts from a count of 0.
    app_stop_shutdown_monitor();
    while (com_module_lock_count() > 0) com_module_unlock();
    CloseHandle(g_ended);
  }
};
constexpr uint32_t kQuietMs = 200;

TEST_F(Monitor, EndsAfterAQuietPeriodOnlyWhenNoObjectIsLeft) {
  ASSERT_TRUE(app_start_shutdown_monitor(kQuietMs, end_run));
  // Nothing released yet: it waits without limit.
  EXPECT_EQ(WaitForSingleObject(g_ended, 4 * kQuietMs), WAIT_TIMEOUT);
  // Objects come and go; one is still alive: no end.
  com_module_lock();
  // Two locks and one release leave a count of 1. The loop moves it between 2 and 1, so it does
  // not reach 0 and the wait of 800 ms must time out.
  com_module_lock();
  com_module_unlock();
  for (int i = 0; i < 20; ++i) {
    com_module_lock();
    com_module_unlock();
    Sleep(10);
  }
  EXPECT_EQ(WaitForSingleObject(g_ended, 4 * kQuietMs), WAIT_TIMEOUT);
  EXPECT_EQ(g_end_calls, 0);
  // The last one goes: the run ends after the quiet period.
  com_module_unlock();
  // The 30 seconds are only a ceiling for a slow machine; the wait returns as soon as the run
  // ends.
  EXPECT_EQ(WaitForSingleObject(g_ended, 30000), WAIT_OBJECT_0);
  EXPECT_EQ(g_end_calls, 1);
}

// With one refusal the first call returns false and the second signals the event, hence 2 calls.
// No further object comes or goes in between, so the monitor tries again by itself.
TEST_F(Monitor, ARefusedCloseIsTriedAgainAfterTheNextQuietPeriod) {
  g_refusals = 1;
  ASSERT_TRUE(app_start_shutdown_monitor(kQuietMs, end_run));
  com_module_lock();
  com_module_unlock();
  EXPECT_EQ(WaitForSingleObject(g_ended, 30000), WAIT_OBJECT_0);
  EXPECT_EQ(g_end_calls, 2);
}

// ---- the private temporary folder

TEST(PrivateTemp, EarlierFoldersGoOnlyWhenTheirLockIsFree) {
  // Three folders with the same content: a free lock, a lock held below, and a free lock under a
  // name that does not begin with "glyphora.". Only the first may be removed.
  const std::string base = shelltest::fresh_program_folder("privtemp");
  const std::string ended = base + "glyphora.1\\", running = base + "glyphora.2\\", other = base + "other\\";
  for (const std::string& d : {ended, running, other}) {
    CreateDirectoryA(d.c_str(), nullptr);
    shelltest::write_bytes(d + "lock", "");
    shelltest::write_bytes(d + "mlt1", "page");
  }
  // Share mode 0 keeps others from opening or deleting the lock while this handle is open, just as
  // a running copy would.
  HANDLE held = CreateFileA((running + "lock").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(app_make_private_temp(base));
  EXPECT_EQ(GetFileAttributesA(ended.c_str()), INVALID_FILE_ATTRIBUTES) << "its copy ended";
  EXPECT_NE(GetFileAttributesA((running + "mlt1").c_str()), INVALID_FILE_ATTRIBUTES) << "its copy runs";
  EXPECT_NE(GetFileAttributesA((other + "mlt1").c_str()), INVALID_FILE_ATTRIBUTES) << "not ours";
  const std::string mine = g_temp_dir;
  // Searching backwards from position 0 can match only at the start, so this tests that the new
  // folder's path begins with the base and "glyphora.".
  EXPECT_EQ(mine.rfind(base + "glyphora.", 0), 0u);
  // Ours cannot be taken while we run; emptied, it keeps its lock; removed at the end.
  EXPECT_FALSE(DeleteFileA((mine + "lock").c_str()));
  shelltest::write_bytes(mine + "cmp1", "x");
  app_empty_private_temp();
  EXPECT_EQ(GetFileAttributesA((mine + "cmp1").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(GetFileAttributesA((mine + "lock").c_str()), INVALID_FILE_ATTRIBUTES);
  app_remove_private_temp();
  EXPECT_EQ(GetFileAttributesA(mine.c_str()), INVALID_FILE_ATTRIBUTES);
  CloseHandle(held);
}

}  // namespace
