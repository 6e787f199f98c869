// The main window as a real window under Wine on an Xvfb display, in one process under a
// watchdog: the menu bar read back against the list of the program's menu (ids, texts,
// positions, separators, states), the menu modes and the check marks after toggles, the
// accelerator table and what keys reach, the dispatcher's idle gate and commands, the layout of
// test children, the image filter, dropped files (an HDROP built here) and the three file
// dialogs answered from a thread timer that finds them. Boxes are answered through the box
// gate's answerer. Each window is kept as a PNG in the build tree.
#include <windows.h>
#include <commdlg.h>
#include <shlobj.h>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "app/pages/pipeline.h"
#include "app/settings/settings_record.h"
#include "app/shell/services/box_gate.h"
#include "app/shell/services/catalog.h"
#include "app/shell/services/later_parts.h"
#include "app/zones/zone_table.h"
#include "app/shell/frame/page_commands.h"
#include "app/images/bilevel_save.h"
#include "app/shell/frame/image_services.h"
#include "app/shell/frame/main_window.h"
#include "app/shell/services/progress.h"
#include "app/shell/services/settings_win32.h"
#include "app/shell/services/shell_globals.h"
#include "app/shell/testing/shell_test_util.h"
#include "app/shell/start/startup.h"
#include "app/shell/testing/window_capture.h"
#include "app/shell/runs/zel_binding.h"
#include "testing/message_pump_win32.h"

namespace {

using shelltest::capture;

// Boxes: each one is recorded and answered from the queue (OK when it is empty).
std::vector<GatedBox> g_boxes;
// Answers are used up in order: after {IDCANCEL} the first box gets Cancel, and the second finds
// the queue empty and gets OK.
std::deque<int32_t> g_answers;
// The box is recorded before its answer is picked, so a box answered by default still counts in
// g_boxes. SetUp clears both lists, which lets a test compare exact box counts.
int32_t answer_box(const GatedBox& box) {
  g_boxes.push_back(box);
  if (g_answers.empty()) return IDOK;
  const int32_t a = g_answers.front();
  g_answers.pop_front();
  return a;
}

// Stands in for one engine entry, so no test reaches the linked engine through it; it reports 0
// whatever instance it is given.
int32_t ZEL_CALL no_upset(EngineInstance*) { return 0; }
// Kept at namespace scope because zel_use_table is handed its address. SetUp refills it from the
// linked table and then replaces the single entry, and TearDown passes null before the next test.
ZelTable g_table;

// Registers and creates the window the way the program needs it: class name, title and instance
// come from the shell's globals, and app_main_wnd_proc is the real procedure. Each test calls it
// again; once the class exists, registering fails and the result is ignored, since the existing
// class serves.
HWND make_main_window() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = app_main_wnd_proc;
  wc.hInstance = g_instance;
  wc.lpszClassName = g_caption;
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  RegisterClassA(&wc);
  HWND w = CreateWindowExA(0, g_caption, g_caption, WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr, nullptr,
                           g_instance, nullptr);
  // The window must exist by now, because app_rebuild_menu takes no window argument and puts the
  // bar on the main window.
  app_rebuild_menu();
  ShowWindow(w, SW_SHOW);
  UpdateWindow(w);
  return w;
}

using wintest::pump;

// Gives every test a freshly reset shell with a real main window, an engine table with one entry
// replaced, and boxes answered by answer_box. Tests drive the window by sending messages and then
// read the globals, the menu, the recorded boxes and g_later.handled.
class MainWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { shelltest::start_watchdog(300000, "main_window_test: watchdog: a window step hung"); }
  // The order matters: the shell is reset first, then the table, the answerer and the idle flag
  // are set, and the window comes last, so that a box raised while it is being created would
  // already be answered.
  void SetUp() override {
    shelltest::reset_shell(false);
    g_table = zel_linked_table();
    g_table.zel6_upset = no_upset;
    zel_use_table(&g_table);
    ui_set_box_answerer(answer_box);
    g_boxes.clear();
    g_answers.clear();
    // The dispatcher answers 0 to every id while the UI is busy, so without this no command in the
    // tests would run.
    g_ui_idle = 1;
    window = make_main_window();
    ASSERT_NE(window, nullptr);
    // make_main_window never stores the handle itself, so equality shows that the program's own
    // code recorded it.
    ASSERT_EQ(g_main_window, window);
  }
  // Undoes what outlives a test. The exit test has already closed its window, hence the IsWindow
  // check; messages still queued are then pumped before the globals they may rely on are cleared.
  void TearDown() override {
    if (IsWindow(window)) DestroyWindow(window);
    pump();
    g_main_window = nullptr;
    // Child windows are destroyed together with their parent, so these handles are stale by now
    // and must not reach the next test.
    g_zone_canvas = g_toolbar = g_tool_palette = g_page_selector = nullptr;
    ui_set_box_answerer(nullptr);
    zel_use_table(nullptr);
    if (g_zone_table) zt_init(0);  // no zone left for the next test
  }
  // Sends rather than posts, so the dispatcher has finished and its return value is available when
  // this returns. Work that a command posts still needs a pump().
  LRESULT command(int32_t id, LPARAM lp = 0) { return SendMessageA(window, WM_COMMAND, WPARAM(id), lp); }
  HWND window = nullptr;
};

// ---- the menu bar ----

struct Expected {
  int32_t id;  // 0 separator, -1 nested popup
  const char* text;
};

// Reads a popup back by position, because separators and nested popups can't be looked up by a
// command id. The texts live in a static vector that keeps growing; Expected only points into it.
std::vector<Expected> read_popup(HMENU popup) {
  std::vector<Expected> items;
  static std::vector<std::string> texts;  // keeps the texts for the c_str pointers
  // The reserve keeps earlier c_str pointers valid, since a reallocation could move the strings.
  // The menu test reads 85 items from the seven popups and 5 from the two nested ones, 90 in all,
  // well below 200. Reading many more would need a larger reserve.
  texts.reserve(200);
  for (int i = 0; i < GetMenuItemCount(popup); ++i) {
    char t[100] = "";
    // Built anew for each item, because GetMenuItemInfoA writes the text length back into cch;
    // reusing it would shrink the buffer size for the next item.
    MENUITEMINFOA mi{};
    mi.cbSize = sizeof mi;
    mi.fMask = MIIM_ID | MIIM_FTYPE | MIIM_SUBMENU | MIIM_STRING;
    mi.dwTypeData = t;
    mi.cch = sizeof t;
    GetMenuItemInfoA(popup, UINT(i), TRUE, &mi);
    texts.push_back(t);
    // The separator flag is tested first, then the submenu handle, and only then is the id used: a
    // separator gives 0, "&Font Type" gives -1, "E&xit" gives 5492.
    items.push_back({(mi.fType & MFT_SEPARATOR) ? 0 : mi.hSubMenu ? -1 : int32_t(mi.wID), texts.back().c_str()});
  }
  return items;
}

// Written out by hand instead of taken from app_menu_rows, so a slip in the program's table shows
// up as a difference. The order is the order on screen. 5550 appears twice, under File and under
// Process.
const std::vector<std::pair<const char*, std::vector<Expected>>> kMenuList = {
    {"&File", {{360, "&New Document\tCtrl+N"}, {0, ""}, {5488, "&Open..."}, {5908, "Save &Graphics..."},
               {5912, "Save &Full Page as Image..."}, {362, "Save All &Pages as Image..."}, {0, ""},
               {1296, "&Info...\tCtrl+I"}, {0, ""}, {5494, "Sele&ct Source..."}, {5550, "Ac&quire..."}, {0, ""},
               {5639, "&Load Layout..."}, {5683, "&Save Layout..."}, {5403, "Load Se&ttings..."},
               {5402, "S&ave Settings..."}, {5407, "Save &Default Settings"}, {0, ""}, {5492, "E&xit"}}},
    {"&Edit", {{5633, "&Undo\tAlt+BkSp"}, {5635, "Cu&t\tCtrl+X"}, {5636, "&Copy\tCtrl+C"}, {5637, "&Paste\tCtrl+V"},
               {5634, "C&lear\tDelete"}, {5680, "Delete &Small Windows\tCtrl+M"}, {5638, "Select &All\tCtrl+A"},
               {0, ""}, {351, "&Delete Page"}, {355, "&Move Page 1 Up"}, {356, "M&ove Page 1 Down"}}},
    {"&Settings", {{5381, "&Scanner...\tCtrl+Q"}, {0, ""}, {5406, "&Language...\tCtrl+L"}, {-1, "&Font Type"},
                   {-1, "&Character Pitch"}, {0, ""}, {5386, "&Text Format..."}, {0, ""}, {5552, "Page &Deskewing"},
                   {5566, "Detect Page &Orientation"}, {5544, "&Page Analysis"}, {0, ""},
                   {6178, "Enable Wizard on Tool&bar"}, {6176, "&Enable Wizard on Startup"}, {0, ""},
                   {6152, "&User Interface Language..."}}},
    {"&View", {{5649, "&Fit to Window\tCtrl+F"}, {5652, "Fit to &Width\tCtrl+W"}, {5650, "&50% Actual Size\tCtrl+5"},
               {5651, "Ac&tual Size\tCtrl+1"}, {5648, "&200% Actual Size\tCtrl+2"}, {0, ""}, {5714, "Rotate &Left"},
               {5712, "Rotate &Right"}, {5713, "Turn &Upside Down"}, {0, ""},
               {361, "&Display Document in Color\tCtrl+O"}, {0, ""}, {350, "&Previous Page\tPageUp"},
               {352, "&Next Page\tPageDown"}, {0, ""}, {5471, "&Coordinates..."}}},
    {"&Process", {{6177, "OCR &Wizard...\tCtrl+Z"}, {5907, "&Automatic OCR"}, {0, ""}, {5550, "&Scan\tCtrl+S"},
                  {5665, "Sor&t\tCtrl+T"}, {5549, "&Recognize\tCtrl+R"}, {0, ""}, {6151, "Analyse &Page"},
                  {6180, "&Deskew Page"}, {369, "Ad&just Image...\tCtrl+J"}}},
    {"&Learn", {{5558, "Font &Dictionary...\tCtrl+D"}, {0, ""}, {5906, "&New Font Dictionary"},
                {5905, "&Append Font Dictionary"}, {5904, "&Read Font Dictionary"}, {0, ""},
                {5545, "&Interactive Learning"}}},
    {"&Help", {{5491, "&Help Topics"}, {5619, "Product &Support"}, {5618, "&Contact O.R.V.A."},
               {370, "O.R.V.A. on the &Internet"}, {0, ""}, {5393, "A&bout %s..."}}},
};

// Takes an id or a position, depending on `by`. For an item that doesn't exist GetMenuState
// returns -1, which has both bits set, so a missing item reads as greyed; a false result is what
// proves that an item is there.
bool greyed(HMENU menu, UINT item, UINT by) { return (GetMenuState(menu, item, by) & (MF_GRAYED | MF_DISABLED)) != 0; }

TEST_F(MainWindow, MenuBarFollowsTheListOfTheProgramsMenu) {
  HMENU bar = GetMenu(window);
  ASSERT_EQ(GetMenuItemCount(bar), 7);
  for (size_t p = 0; p < kMenuList.size(); ++p) {
    char t[40] = "";
    GetMenuStringA(bar, UINT(p), t, sizeof t, MF_BYPOSITION);
    EXPECT_STREQ(t, kMenuList[p].first);
    const std::vector<Expected> got = read_popup(GetSubMenu(bar, int(p)));
    // Fatal on purpose: the loop below indexes both lists with the same i.
    ASSERT_EQ(got.size(), kMenuList[p].second.size()) << t;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].id, kMenuList[p].second[i].id) << t << " item " << i;
      if (got[i].id != 0) {
        // Every text goes through msg_fill, though only the About item holds a %s, which becomes
        // the caption.
        const std::string want = msg_fill(kMenuList[p].second[i].text, {g_caption});
        EXPECT_EQ(got[i].text, want) << t << " item " << i;
      }
    }
  }
  // Separators count as positions: in Settings (popup 2) Scanner is 0, a separator 1, Language 2,
  // so Font Type is 3 and Character Pitch 4.
  const std::vector<Expected> fonts = read_popup(GetSubMenu(GetSubMenu(bar, 2), 3));
  const std::vector<Expected> pitch = read_popup(GetSubMenu(GetSubMenu(bar, 2), 4));
  ASSERT_EQ(fonts.size(), 2u);
  EXPECT_EQ(fonts[0].id, 5565);
  EXPECT_STREQ(fonts[1].text, "&Dot Matrix");
  ASSERT_EQ(pitch.size(), 3u);
  EXPECT_EQ(pitch[2].id, 5537);
  // Built: every item enabled but Select Source.
  HMENU built = app_build_menu();
  EXPECT_TRUE(greyed(built, 5494, MF_BYCOMMAND));
  EXPECT_FALSE(greyed(built, 5488, MF_BYCOMMAND));
  // A menu that was never attached to a window isn't destroyed with one, so it has to be freed
  // here.
  DestroyMenu(built);
  // The system menu's About item.
  char about[60] = "";
  // FALSE asks for the window's own copy of the system menu; TRUE would restore the default one
  // and drop the added About item.
  GetMenuStringA(GetSystemMenu(window, FALSE), 5393, about, sizeof about, MF_BYCOMMAND);
  EXPECT_EQ(std::string(about), std::string("A&bout ") + g_caption + "...");
  DrawMenuBar(window);
  pump();
  capture(window, "main_window");
}

// Checks the popups by position in each mode, then the OCR commands by id. The commands depend on
// zones and pages as well as on the mode, so the second half builds that state step by step.
TEST_F(MainWindow, MenuModesGreyThePopups) {
  HMENU bar = GetMenu(window);
  struct Case {
    int32_t mode;
    bool grey[7];
  };
  const bool learn_grey = false;  // English allows learning
  // Mode 0 greys Edit and View, mode 1 greys nothing and mode 2 greys all seven. Mode 1 follows
  // mode 0, so the row also shows that a greyed popup is enabled again.
  const Case cases[] = {
      {0, {false, true, false, true, false, learn_grey, false}},
      {1, {false, false, false, false, false, learn_grey, false}},
      {2, {true, true, true, true, true, true, true}},
  };
  for (const Case& c : cases) {
    ui_set_menu_mode(c.mode);
    for (int p = 0; p < 7; ++p) EXPECT_EQ(greyed(bar, UINT(p), MF_BYPOSITION), c.grey[p]) << "mode " << c.mode << " popup " << p;
  }
  // The OCR commands: no zones, no pages.
  ui_set_menu_mode(0);
  EXPECT_TRUE(greyed(bar, 5549, MF_BYCOMMAND));
  EXPECT_TRUE(greyed(bar, 369, MF_BYCOMMAND));
  // Starts from an empty zone table so that the zone added next is the only one on the current
  // page.
  zt_reset_zones(0);
  const int16_t text_zone[] = {10, 10, 200, 60};
  ASSERT_GE(zt_add_zone(nullptr, text_zone, 4, 0, 1, -1, 0), 0);  // a text zone on the current page
  shelltest::set_pages({{"a.tif", 1, 0}}, -1);
  // With the current page set to -1, page 0 counts as another page. Its one text zone and the one
  // in the zone table make two, which is what enables 5665 below.
  g_pt.pages[0].text_zone_count = 1;  // a page other than the current one
  ui_update_ocr_commands(1);
  EXPECT_FALSE(greyed(bar, 5549, MF_BYCOMMAND));
  EXPECT_FALSE(greyed(bar, 5665, MF_BYCOMMAND)) << "two text zones in the document";
  EXPECT_FALSE(greyed(bar, 369, MF_BYCOMMAND));
  EXPECT_TRUE(greyed(bar, 362, MF_BYCOMMAND)) << "one page";
  // Zones and pages are unchanged from the enabled case, so the greying comes from the argument 0
  // alone.
  ui_update_ocr_commands(0);
  EXPECT_TRUE(greyed(bar, 5549, MF_BYCOMMAND));
}

// Each toggle is compared with its state just before the command, so the test doesn't depend on
// which settings are on by default.
TEST_F(MainWindow, CheckMarksFollowTheSettingsAfterEachToggle) {
  HMENU bar = GetMenu(window);
  for (int32_t id : {5544, 5552, 5566, 5545}) {
    const bool before = (GetMenuState(bar, UINT(id), MF_BYCOMMAND) & MF_CHECKED) != 0;
    command(id);
    EXPECT_NE((GetMenuState(bar, UINT(id), MF_BYCOMMAND) & MF_CHECKED) != 0, before) << id;
  }
  // The pitch items work as a choice, not as toggles: the setting stores the chosen command id
  // itself, and the mark must sit on 5536 and not on 5535.
  command(5536);
  EXPECT_EQ(g_settings_record.pitch, 5536);
  EXPECT_TRUE(GetMenuState(bar, 5536, MF_BYCOMMAND) & MF_CHECKED);
  EXPECT_FALSE(GetMenuState(bar, 5535, MF_BYCOMMAND) & MF_CHECKED);
}

// ---- keys ----

TEST_F(MainWindow, AcceleratorTableIsVirtualKeysPlusCtrlX) {
  HACCEL acc = LoadAcceleratorsA(g_instance, "app_acc");
  ASSERT_NE(acc, nullptr);
  ACCEL got[40];
  // The table should have 28 entries; the 40 slots leave room for surplus ones, which would then
  // make the count comparison fail instead of being cut off.
  const int n = CopyAcceleratorTableA(acc, got, 40);
  const BYTE V = FVIRTKEY, C = FVIRTKEY | FCONTROL;
  // Five view keys send ids that differ from the menu item showing the same key: Ctrl+F stands
  // beside item 5649 but sends 5657. The others are Ctrl+W and Ctrl with 1, 2 and 5. Changing one
  // side doesn't change the other.
  const std::vector<ACCEL> want = {
      {V | FALT, VK_BACK, 5633}, {V | FSHIFT, VK_DELETE, 5635}, {C, VK_INSERT, 5636}, {V | FSHIFT, VK_INSERT, 5637},
      {V, VK_DELETE, 5634}, {C, 'M', 5680}, {C, 'D', 5558}, {C, 'A', 5638}, {C, 'Q', 5381}, {C, 'L', 5406},
      {C, 'F', 5657}, {C, 'W', 5668}, {V, VK_F1, 5491}, {C, '1', 5656}, {C, '2', 5664}, {C, '5', 5655},
      {C, 'R', 5549}, {C, 'C', 5636}, {C, 'V', 5637}, {C, 'P', 5392}, {C, 'S', 5550}, {C, 'T', 5665},
      {C, 'I', 1296}, {C, 'Z', 6177}, {C, 'N', 360}, {C, 'O', 361}, {C, 'J', 369}, {C, 'X', 5635}};
  ASSERT_EQ(size_t(n), want.size());
  for (int i = 0; i < n; ++i) {
    // Bit 0x80 marks the last entry of an accelerator resource and says nothing about the key, so
    // it is masked out before comparing.
    EXPECT_EQ(got[i].fVirt & ~0x80, want[size_t(i)].fVirt) << i;
    EXPECT_EQ(got[i].key, want[size_t(i)].key) << i;
    EXPECT_EQ(got[i].cmd, want[size_t(i)].cmd) << i;
  }
  // Keys through the translation the message loop does, with the commands' items enabled (a
  // greyed item's accelerator sends nothing).
  ui_set_menu_mode(1);
  zt_reset_zones(0);
  const int16_t text_zone[] = {10, 10, 200, 60};
  ASSERT_GE(zt_add_zone(nullptr, text_zone, 4, 0, 1, -1, 0), 0);  // a text zone on the current page
  ui_update_ocr_commands(1);
  // Checked first, so that a key that sends nothing later on can't be blamed on a greyed item.
  for (UINT id : {5680u, 1296u, 5549u}) ASSERT_FALSE(greyed(GetMenu(window), id, MF_BYCOMMAND)) << id;
  // Plays one key press as the message loop would see it. TranslateAcceleratorA takes Ctrl from
  // the thread's keyboard state, so the state is set first and cleared after. Both WM_KEYDOWN and
  // WM_CHAR are tried, because a table entry without FVIRTKEY matches only characters. The command
  // is sent, not posted, so g_later.handled is filled on return.
  auto key = [&](WPARAM vk, bool ctrl) {
    BYTE state[256];
    GetKeyboardState(state);
    state[VK_CONTROL] = ctrl ? 0x80 : 0;
    SetKeyboardState(state);
    g_later.handled.clear();
    MSG m{window, WM_KEYDOWN, vk, 1, 0, {0, 0}};
    const int translated = TranslateAcceleratorA(window, acc, &m);
    MSG c{window, WM_CHAR, vk == VK_RETURN ? 13u : vk == VK_TAB ? 9u : vk, 1, 0, {0, 0}};
    const int as_char = TranslateAcceleratorA(window, acc, &c);
    state[VK_CONTROL] = 0;
    SetKeyboardState(state);
    return translated || as_char;
  };
  // Enter produces character 13, the same as Ctrl+M, and Tab produces 9, the same as Ctrl+I. Were
  // those entries stored as characters, plain Enter would delete small windows and Tab would open
  // the info command.
  EXPECT_FALSE(key(VK_RETURN, false)) << "Enter runs nothing";
  EXPECT_FALSE(key(VK_TAB, false)) << "Tab runs nothing";
  EXPECT_TRUE(key('R', true));
  EXPECT_EQ(g_later.handled, std::vector<int32_t>{5549}) << "Ctrl+R reaches the recognition run";
  DestroyAcceleratorTable(acc);
}

// With a single page, PageDown must leave page 0 current. With three pages the keys move the
// current page and are consumed with result 0.
TEST_F(MainWindow, PageKeysMoveOnlyWithTwoPages) {
  shelltest::set_pages({{"a.tif", 1, 0}}, 0);
  SendMessageA(window, WM_KEYDOWN, VK_NEXT, 0);
  EXPECT_EQ(pipe_current_page(), 0);
  shelltest::set_pages({{"a.tif", 1, 0}, {"b.tif", 1, 0}, {"c.tif", 1, 0}}, 0);
  // Each row starts from the page the previous one left: from 0 PageUp stays at 0, PageDown goes
  // to 1, Home back to 0, End to 2 and PageUp to 1.
  struct Key {
    WPARAM key;
    int32_t page;
  } const keys[] = {{VK_PRIOR, 0}, {VK_NEXT, 1}, {VK_HOME, 0}, {VK_END, 2}, {VK_PRIOR, 1}};
  for (const Key& k : keys) {
    EXPECT_EQ(SendMessageA(window, WM_KEYDOWN, k.key, 0), 0);
    EXPECT_EQ(pipe_current_page(), k.page) << k.key;
  }
  EXPECT_TRUE(g_later.handled.empty());
  pipe_empty_page_table();
}

// ---- the dispatcher ----

TEST_F(MainWindow, DispatcherIgnoresEveryCommandWhileBusy) {
  g_ui_idle = 0;
  // The list mixes exit, recognition, a toggle, a command that asks a question and an id nobody
  // handles; all have to return 0.
  for (int32_t id : {5492, 5549, 5544, 5407, 12345}) EXPECT_EQ(command(id), 0) << id;
  // Lets a posted close take effect, so the check that the window still exists covers the exit
  // command too.
  pump();
  EXPECT_TRUE(IsWindow(window));
  EXPECT_TRUE(g_later.handled.empty());
  EXPECT_TRUE(g_boxes.empty());
  g_ui_idle = 1;
}

// Runs the command twice: the single queued answer cancels the first box, and the second is
// answered OK by default. The file is looked for after each run.
TEST_F(MainWindow, SaveDefaultSettingsWritesTheBootFileOnOkOnly) {
  const std::string dir = shelltest::fresh_program_folder("defboot");
  // The file is expected directly under g_install_dir. The folder string already ends in a
  // separator, since names are appended to it without one.
  std::snprintf(g_install_dir, sizeof g_install_dir, "%s", dir.c_str());
  const std::string boot = dir + "defboot.obt";
  g_answers = {IDCANCEL};
  command(5407);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].text, "Save default settings?");
  EXPECT_EQ(GetFileAttributesA(boot.c_str()), INVALID_FILE_ATTRIBUTES);
  command(5407);
  EXPECT_NE(GetFileAttributesA(boot.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(MainWindow, ExitClosesTheWindowAndLaterCommandsReachTheirParts) {
  // These ids go out while g_zone_canvas is null, so they pass straight to the dispatcher's own
  // handlers.
  for (int32_t id : {5549, 5909, 360}) command(id);
  EXPECT_EQ(g_later.handled, (std::vector<int32_t>{5549, 5909})) << "360 is the page table's";
  command(5681);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].text, "QUIT_xxx_ID not implemented");
  // The stop request comes as a message of its own with 5599 in wparam, not as WM_COMMAND, and
  // shows up in g_stop_job.
  SendMessageA(window, WM_USER + 1, 5599, 0);
  EXPECT_EQ(g_stop_job, 1);
  command(5492);
  pump();
  EXPECT_FALSE(IsWindow(window));
}

// Holds what canvas_proc saw, in order: a command is recorded by its id, the other two messages by
// their message number.
std::vector<UINT> g_canvas_messages;
LRESULT CALLBACK canvas_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_COMMAND || m == 1124 || m == WM_INITMENUPOPUP) g_canvas_messages.push_back(m == WM_COMMAND ? UINT(wp) : m);
  return DefWindowProcA(w, m, wp, lp);
}

// With a canvas present, 5549 lands there and g_later.handled stays empty, while the exit test
// sends the same id without a canvas and finds it in the log. A right click reaches the canvas as
// message 1124.
TEST_F(MainWindow, TheCanvasTakesCommandsFirstAndAboutComesFromTheSystemMenu) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = canvas_proc;
  wc.hInstance = g_instance;
  wc.lpszClassName = "TestCanvas";
  RegisterClassA(&wc);
  g_canvas_messages.clear();
  g_zone_canvas = CreateWindowExA(0, "TestCanvas", "", WS_CHILD, 0, 0, 10, 10, window, nullptr, g_instance, nullptr);
  command(5549);
  POINT inside{200, 200};  // in the client area: the default handling opens no system menu there
  ClientToScreen(window, &inside);
  SendMessageA(window, WM_CONTEXTMENU, WPARAM(window), MAKELPARAM(inside.x, inside.y));
  EXPECT_EQ(g_canvas_messages, (std::vector<UINT>{5549, 1124}));
  EXPECT_TRUE(g_later.handled.empty()) << "the canvas passes back what it does not handle itself";
  // The canvas goes and its global is cleared at once, so that nothing below is forwarded to a
  // destroyed window.
  DestroyWindow(g_zone_canvas);
  g_zone_canvas = nullptr;
  // Items of the system menu arrive as WM_SYSCOMMAND, so About has to be recognised there as well
  // as among the ordinary commands.
  SendMessageA(window, WM_SYSCOMMAND, 5393, 0);
  EXPECT_NE(g_logo_dialog, nullptr) << "the About box";
  app_close_logo_dialogs(true);
}

// ---- layout ----

HWND child_with(HWND parent, const char* prop, int32_t value) {
  HWND c = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 0, 0, 1, 1, parent, nullptr, g_instance, nullptr);
  // The number itself is stored in the handle value; no object stands behind it and nothing has to
  // be freed.
  SetPropA(c, prop, reinterpret_cast<HANDLE>(INT_PTR(value)));
  return c;
}

// Gives the child's rectangle in the parent's client coordinates, the ones the layout works in. A
// RECT is mapped as its two corner points, hence the count of 2.
RECT rect_in(HWND parent, HWND child) {
  RECT r;
  GetWindowRect(child, &r);
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// The side bars take the full height at left and right; the canvas and the selector below it share
// the middle. In a client area of 600 by 400 the canvas would cover 40 to 570 across and 0 to 380
// down, with the selector from 380 to 400.
TEST_F(MainWindow, LayoutByTheChildrensSizeProperties) {
  RECT c;
  GetClientRect(window, &c);
  const LONG W = c.right, H = c.bottom;
  g_toolbar = child_with(window, "WIDE", 40);
  g_tool_palette = child_with(window, "WIDE", 30);
  g_page_selector = child_with(window, "HEIGHT", 20);
  g_zone_canvas = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 0, 0, 1, 1, window, nullptr, g_instance,
                                  nullptr);
  shelltest::set_pages({{"a.tif", 1, 0}}, 0);
  app_layout_children();
  auto eq = [](RECT r, LONG l, LONG t, LONG rr, LONG b) { return r.left == l && r.top == t && r.right == rr && r.bottom == b; };
  EXPECT_TRUE(eq(rect_in(window, g_toolbar), 0, 0, 40, H));
  EXPECT_TRUE(eq(rect_in(window, g_tool_palette), W - 30, 0, W, H));
  EXPECT_TRUE(eq(rect_in(window, g_zone_canvas), 40, 0, W - 30, H - 20));
  EXPECT_TRUE(eq(rect_in(window, g_page_selector), 40, H - 20, W - 30, H));
  // A selector as tall as the window gets nothing.
  SetPropA(g_page_selector, "HEIGHT", reinterpret_cast<HANDLE>(INT_PTR(H)));
  app_layout_children();
  EXPECT_TRUE(eq(rect_in(window, g_zone_canvas), 40, 0, W - 30, H));
  EXPECT_EQ(rect_in(window, g_page_selector).bottom - rect_in(window, g_page_selector).top, 0);
  g_zone_canvas = nullptr;  // the static control is no canvas for the commands
}

// ---- the image filter ----

TEST(ImageFilter, TypeIndexOfExtensions) {
  // The whole extension with its dot has to match: "tif" and ".ti" both give 0, while letter case
  // makes no difference.
  struct Case {
    const char* ext;
    int32_t index;
  } const cases[] = {{".tif", 1}, {".TIFF", 2}, {".bmp", 3}, {".Pcx", 4}, {".jpg", 5}, {".JPEG", 6},
                     {".txt", 0}, {".ti", 0},   {"tif", 0},  {"", 0},     {".png", 0}};
  for (const Case& c : cases) EXPECT_EQ(app_image_type_index(c.ext), c.index) << c.ext;
  char f[400];
  app_image_filter(f, sizeof f);
  EXPECT_STREQ(f, "All image files");
  // The filter is a list of strings, each ended by NUL, so the pattern begins one past the end of
  // the description.
  EXPECT_STREQ(f + std::strlen(f) + 1, "*.tif;*.tiff;*.bmp;*.pcx;*.jpg;*.jpeg");
  // The pattern takes 38 bytes with its NUL and the description 16, already more than 40. The
  // buffer starts as "x" to show that the failure clears it.
  char small[40] = "x";
  app_image_filter(small, sizeof small);
  EXPECT_STREQ(small, "") << "a filter that does not fit leaves the buffer empty";
}

// ---- dropped files ----

HDROP make_drop(const std::vector<std::string>& files) {
  // Starts at 1 for the closing NUL of the list: names of 5 and 7 characters need 1 + 6 + 8 = 15
  // bytes.
  size_t chars = 1;
  for (const auto& f : files) chars += f.size() + 1;
  HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + chars);
  auto* d = static_cast<DROPFILES*>(GlobalLock(g));
  // An offset from the start of the block, not a pointer: the names follow directly after the
  // header.
  d->pFiles = sizeof(DROPFILES);
  char* p = reinterpret_cast<char*>(d + 1);
  for (const auto& f : files) {
    std::memcpy(p, f.c_str(), f.size() + 1);
    p += f.size() + 1;
  }
  GlobalUnlock(g);
  return static_cast<HDROP>(g);
}

TEST_F(MainWindow, DroppedImageBecomesTheInputAndOtherFilesAreRefused) {
  const std::string dir = shelltest::fresh_program_folder("drop");
  app_install_page_pipeline();
  g_pt.folder = dir;
  const std::string page = dir + "page.TIF";  // a PBM page: the kit knows files by content
  // The length is given because the pixel data contains zero bytes, at which a plain C string
  // would stop. The header has 8 bytes, and two rows of 16 pixels add 4, which makes 12.
  shelltest::write_bytes(page, std::string("P4\n16 2\n\xFF\x00\x00\xFF", 12));
  const std::string notes = dir + "notes.txt";
  // One drop carries both files, so the refused one must not undo the accepted page, and the boxes
  // come in file order.
  SendMessageA(window, WM_DROPFILES, WPARAM(make_drop({page, notes})), 0);
  ASSERT_EQ(pipe_page_count(), 1) << page;
  EXPECT_EQ(std::string(g_pt.pages[0].name), page);
  EXPECT_EQ(std::string(g_settings_record.input_path), page);
  EXPECT_EQ(g_settings_record.input_source, kSourceFile);
  ASSERT_EQ(g_boxes.size(), 2u);
  EXPECT_EQ(g_boxes[0].text, "Invalid resolution in input file : assuming 300 DPI") << "a PBM states none";
  EXPECT_EQ(g_boxes[1].text, "Unsupported filetype");
  EXPECT_TRUE(g_boxes[1].style & MB_TOPMOST);
  EXPECT_EQ(g_later.handled, std::vector<int32_t>{5909}) << "the page goes to the engine";
  // A recognised document: declining the new document (Cancel) drops nothing.
  g_later = LaterPartsLog{};
  g_boxes.clear();
  // A recognised page is what makes the next drop ask before replacing the document.
  g_pt.pages[0].recognized = 1;
  g_answers = {IDCANCEL};
  SendMessageA(window, WM_DROPFILES, WPARAM(make_drop({page})), 0);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].text, "Are you ready to delete the current document?");
  EXPECT_EQ(pipe_page_count(), 1);
  EXPECT_TRUE(g_later.handled.empty());
  pipe_empty_page_table();
}

// ---- the file dialogs ----

// Runs a file dialog while the harness answers it, under a deadline.
template <typename F>
int32_t run_dialog(F dialog, std::function<void(HWND)> step) {
  shelltest::Deadline deadline(60000, "main_window_test_dialog");
  shelltest::DialogAnswer answer(std::move(step));
  return dialog();
}

// The hook's child dialog (the one holding control 5569).
HWND hook_of(HWND dialog) { return GetParent(shelltest::find_control(dialog, 5569)); }

std::string item_text(HWND hook, int32_t id) {
  char t[80] = "";
  GetDlgItemTextA(hook, id, t, sizeof t);
  return t;
}

// Types the name and presses the dialog's default button; true when the dialog stays open.
bool choose(HWND dialog, const std::string& name) {
  SendMessageA(dialog, CDM_SETCONTROLTEXT, 0x480, reinterpret_cast<LPARAM>(name.c_str()));
  SendMessageA(dialog, CDM_SETCONTROLTEXT, 0x47c, reinterpret_cast<LPARAM>(name.c_str()));
  SendMessageA(dialog, WM_COMMAND, IDOK, 0);
  // An accepted dialog may be hidden before it is destroyed, so existing alone doesn't mean that
  // it stayed open.
  return IsWindow(dialog) && IsWindowVisible(dialog);
}

// Posted, so the step can return before the dialog closes; a dialog that is already gone is
// skipped.
void cancel(HWND dialog) {
  if (IsWindow(dialog)) PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
}

TEST_F(MainWindow, OpenDialogRoundTripsItsBoxesAndGivesFullPaths) {
  const std::string dir = shelltest::fresh_program_folder("open");
  for (const char* n : {"a.tif", "b.tif", "c.bmp"}) shelltest::write_bytes(dir + n, "x");
  g_settings_record.input_source = kSourceFile;
  std::snprintf(g_settings_record.input_path, sizeof g_settings_record.input_path, "%sa.tif", dir.c_str());
  // The two settings start as opposites and are both flipped in the dialog, so each must be
  // written back from its own box.
  g_settings_record.digital_camera = 1;
  g_settings_record.force_300dpi = 0;
  std::string camera, force;
  const int32_t r = run_dialog(app_open_dialog, [&](HWND d) {
    HWND hook = hook_of(d);
    camera = item_text(hook, 5569);
    force = item_text(hook, 5570);
    EXPECT_EQ(IsDlgButtonChecked(hook, 5569), BST_CHECKED);
    CheckDlgButton(hook, 5569, BST_UNCHECKED);
    CheckDlgButton(hook, 5570, BST_CHECKED);
    capture(d, "open_dialog");
    // If the names are refused, cancelling makes the dialog return 0, and the test fails at once
    // instead of waiting for the deadline.
    if (choose(d, "\"a.tif\" \"b.tif\" \"c.bmp\"")) cancel(d);
  });
  EXPECT_EQ(camera, "&Digital Camera");
  EXPECT_EQ(force, "Force as &300 dpi");
  ASSERT_NE(r, 0);
  EXPECT_EQ(g_settings_record.digital_camera, 0);
  EXPECT_EQ(g_settings_record.force_300dpi, 1);
  std::vector<std::string> parts;
  // The selection is the folder followed by the file names, each ended by NUL, with an empty
  // string closing the list: three files give four parts.
  for (const char* p = g_open_selection; *p; p += std::strlen(p) + 1) parts.push_back(p);
  ASSERT_EQ(parts.size(), 4u);
  for (size_t i = 1; i < 4; ++i)
    EXPECT_NE(GetFileAttributesA((parts[0] + "\\" + parts[i]).c_str()), INVALID_FILE_ATTRIBUTES) << parts[i];
}

TEST_F(MainWindow, OpenDialogRefusesMoreFilesThanTheBufferHolds) {
  const std::string dir = shelltest::fresh_program_folder("open101");
  std::string names;
  // Each name has 27 characters plus a NUL, so 101 of them need 2828 bytes, more than the 2260 of
  // g_open_selection. The selection therefore fails on size, and the user is told the limit in
  // files.
  for (int i = 0; i < 101; ++i) {
    char n[40];
    std::snprintf(n, sizeof n, "scanned_page_number_%03d.tif", i);
    shelltest::write_bytes(dir + n, "x");
    names += std::string("\"") + n + "\" ";
  }
  g_settings_record.input_source = kSourceFile;
  std::snprintf(g_settings_record.input_path, sizeof g_settings_record.input_path, "%s", dir.c_str());
  const int32_t r = run_dialog(app_open_dialog, [&](HWND d) {
    if (choose(d, names)) cancel(d);
  });
  std::vector<std::string> parts;
  for (const char* p = g_open_selection; *p; p += std::strlen(p) + 1) parts.push_back(p);
  EXPECT_EQ(r, 0) << parts.size() << " parts, first " << (parts.empty() ? "" : parts[0]) << " last "
                  << (parts.empty() ? "" : parts.back());
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].text, "No more than 100 files can be selected");
}

TEST_F(MainWindow, SaveOutputDialogAsksAndKeepsTheName) {
  const std::string dir = shelltest::fresh_program_folder("save");
  shelltest::write_bytes(dir + "held.rtf", "x");
  shelltest::write_bytes(dir + "old.rtf", "x");
  std::snprintf(g_settings_record.output_path, sizeof g_settings_record.output_path, "%sout.rtf", dir.c_str());
  g_settings_record.output_file_mode = kSourceScanner;

  // Append offered; an existing file without Append asks; Cancel keeps the dialog open.
  g_settings_record.output_format = 28;  // RTF: appending is offered
  shelltest::set_pages({}, -1);
  bool append_enabled = false, stayed = false;
  // Cancel on the overwrite question keeps the dialog open for a second try with the same name,
  // which OK then accepts.
  g_answers = {IDCANCEL, IDOK};
  int32_t r = run_dialog(app_save_output_dialog, [&](HWND d) {
    HWND hook = hook_of(d);
    // Has to be read inside the step, while the dialog's controls still exist.
    append_enabled = IsWindowEnabled(GetDlgItem(hook, 5569)) != 0;
    capture(d, "save_output_dialog");
    stayed = choose(d, dir + "old.rtf");
    if (choose(d, dir + "old.rtf")) cancel(d);
  });
  EXPECT_TRUE(append_enabled);
  EXPECT_TRUE(stayed);
  ASSERT_EQ(g_boxes.size(), 2u);
  EXPECT_EQ(g_boxes[0].text, "Output file " + dir + "old.rtf already exists.\nOverwrite it?");
  EXPECT_EQ(r, 1);
  EXPECT_EQ(std::string(g_settings_record.output_path), dir + "old.rtf");

  // A file another program holds: Retry/Cancel, Cancel refuses.
  g_boxes.clear();
  // Share mode 0 refuses every further open of the file, even from this process, so it acts like
  // another program holding it.
  HANDLE held = CreateFileA((dir + "held.rtf").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  // Exactly one Cancel is queued; a further box would be answered OK.
  g_answers = {IDCANCEL};
  r = run_dialog(app_save_output_dialog, [&](HWND d) {
    stayed = choose(d, dir + "held.rtf");
    cancel(d);
  });
  CloseHandle(held);
  EXPECT_TRUE(stayed);
  EXPECT_EQ(r, 0);
  ASSERT_FALSE(g_boxes.empty());
  // The low four bits of a box style hold its set of buttons; icon and modality lie above them.
  EXPECT_EQ(g_boxes[0].style & 0xF, UINT(MB_RETRYCANCEL));
  EXPECT_EQ(g_boxes[0].text, "Unable to write file " + dir + "held.rtf: file may be in use by other application");

  // No Append for this format; "a..b.rtf" kept whole.
  g_settings_record.output_format = 34;  // HTML: no appending
  CreateDirectoryA((dir + "sub").c_str(), nullptr);
  r = run_dialog(app_save_output_dialog, [&](HWND d) {
    append_enabled = IsWindowEnabled(GetDlgItem(hook_of(d), 5569)) != 0;
    // The folder part "sub\.." is resolved away, while the two dots inside the name must survive:
    // the kept path ends in "a..b.rtf".
    if (choose(d, dir + "sub\\..\\a..b.rtf")) cancel(d);
  });
  EXPECT_FALSE(append_enabled);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(std::string(g_settings_record.output_path), dir + "a..b.rtf");
}

TEST_F(MainWindow, DictionaryDialogPreselectsAndChecksTheMode) {
  const std::string dir = shelltest::fresh_program_folder("dictionary");
  shelltest::write_bytes(dir + "have.dus", "x");
  std::snprintf(g_settings_record.dictionary_path, sizeof g_settings_record.dictionary_path, "%shave.dus", dir.c_str());
  struct Case {
    int32_t command, preselected;
  } const cases[] = {{5904, 5571}, {5905, 5570}, {5906, 5569}};
  for (const Case& c : cases) {
    int32_t checked = 0;
    std::string read_label;
    // All three runs are cancelled, so only what the dialog shows on opening is checked and the
    // result is ignored.
    run_dialog([&] { return app_dictionary_dialog(c.command); }, [&](HWND d) {
      HWND hook = hook_of(d);
      for (int32_t b : {5569, 5570, 5571})
        if (IsDlgButtonChecked(hook, b) == BST_CHECKED) checked = b;
      read_label = item_text(hook, 5571);
      if (c.command == 5904) capture(d, "dictionary_dialog");
      cancel(d);
    });
    EXPECT_EQ(checked, c.preselected) << c.command;
    EXPECT_EQ(read_label, "&Read Dictionary");
  }
  // Read of a missing file is refused; New over an existing one asks (Cancel refuses, OK takes it).
  bool stayed = false;
  int32_t r = run_dialog([] { return app_dictionary_dialog(5904); }, [&](HWND d) {
    stayed = choose(d, dir + "missing.dus");
    cancel(d);
  });
  EXPECT_TRUE(stayed);
  EXPECT_EQ(r, 0);
  // A count of one also shows that the three cancelled dialogs above raised no box.
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].text, "Read mode: the file " + dir + "missing.dus does not exist");
  EXPECT_TRUE(g_boxes[0].style & MB_SYSTEMMODAL);
  g_boxes.clear();
  // The first try at replacing the file is declined and leaves the dialog open; the second is
  // confirmed and closes it with result 1.
  g_answers = {IDCANCEL, IDOK};
  r = run_dialog([] { return app_dictionary_dialog(5906); }, [&](HWND d) {
    stayed = choose(d, dir + "have.dus");
    if (choose(d, dir + "have.dus")) cancel(d);
  });
  EXPECT_TRUE(stayed);
  EXPECT_EQ(r, 1);
  ASSERT_EQ(g_boxes.size(), 2u);
  EXPECT_EQ(g_boxes[0].text, "Replace existing " + dir + "have.dus?");
  EXPECT_EQ(g_settings_record.dictionary_mode, kSourceScanner);
}

// ---- the page-image services ----

TEST_F(MainWindow, PageSavedThroughTheHostWithCode267IsGroup4Tiff) {
  app_install_image_services();
  // No page bitmap exists yet, so the call must give up with -2 before it needs the null path.
  EXPECT_EQ(isave_save_bilevel(nullptr, kSaveTiffG4), -2) << "no page image";
  g_page_bitmap = pbm_create(200, 64, 40, 0);
  ASSERT_NE(g_page_bitmap, nullptr);
  std::vector<uint8_t> row(size_t(pbm_bytes_per_row(g_page_bitmap)), 0);
  for (int32_t y = 10; y < 30; ++y) {
    // Odd and even rows get different patterns, so the rows from 10 to 29 aren't all alike for the
    // compressor.
    row[2] = row[3] = uint8_t(y % 2 ? 0xFF : 0x0F);
    pbm_put_row(g_page_bitmap, y, row.data());
  }
  // Read by tiffinfo afterwards (ctest main_window_g4_tiffinfo).
  const char* bin = std::getenv("GLYPHORA_BINARY_DIR");
  // Falls back to the current folder when the variable isn't set. The file is left in place, since
  // a later test step reads it.
  const std::string path = std::string(bin ? bin : ".") + "/screenshots/host_g4.tif";
  EXPECT_EQ(isave_save_bilevel(path.c_str(), kSaveTiffG4), 0);
  pbm_destroy(g_page_bitmap);
  g_page_bitmap = nullptr;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  unsigned char magic[4] = {};
  EXPECT_EQ(std::fread(magic, 1, 4, f), 4u);
  std::fclose(f);
  // A little-endian TIFF starts with "II" followed by the number 42, low byte first.
  EXPECT_EQ(magic[0], 'I');
  EXPECT_EQ(magic[2], 42);
}

// The filter polls this function while it works: 1 means go on, 0 means stop. It depends on the
// progress dialog existing and on its stop flag.
TEST_F(MainWindow, FilterContinueStopsOnStopAndWithoutADialog) {
  EXPECT_EQ(pbm_filter_continue(), 0) << "no progress dialog: a beep and stop";
  ui_progress(1, 0);
  ASSERT_NE(g_progress_dialog, nullptr);
  EXPECT_EQ(pbm_filter_continue(), 1);
  // Pressing Stop only sets the flag; the dialog object is still there, so the next poll can read
  // it.
  SendMessageA(g_progress_dialog->window, WM_COMMAND, IDCANCEL, 0);
  EXPECT_EQ(g_progress_dialog->stop, 1) << "Stop pressed";
  EXPECT_EQ(pbm_filter_continue(), 0);
  ui_progress(3, 0);
}

// ---- the harness itself ----

// A box nobody answers: its test fails at the deadline with a PNG of the screen, the box is
// cancelled, and the run goes on with the next test.
TEST(Harness, BoxNobodyAnswersFailsAtTheDeadline) {
  const std::string png = shelltest::screenshot_path("harness_self_test_timeout");
  // Removes the picture of an earlier run, so that finding one at the end proves the deadline
  // wrote it.
  DeleteFileA(png.c_str());
  // Starts at 0, which is no button's id, so IDCANCEL at the end shows that the box really was
  // cancelled.
  static int answer = 0;
  // Turns the deadline's failure into the expected outcome: the block must report exactly one
  // nonfatal failure containing the given text, otherwise this test fails itself.
  EXPECT_NONFATAL_FAILURE(
      {
        shelltest::Deadline deadline(3000, "harness_self_test");
        answer = MessageBoxA(nullptr, "Nobody answers this box.", "Harness self-test", MB_OKCANCEL);
      },
      "did not end within 3000 ms");
  EXPECT_EQ(answer, IDCANCEL);
  EXPECT_NE(GetFileAttributesA(png.c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
