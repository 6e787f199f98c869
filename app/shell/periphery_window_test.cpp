// The shell's edges as real windows under Wine on an Xvfb display: the start-up picture and the
// About box (PNGs, no OK button, closed by a key or a click outside the link, the hand cursor
// over the link and the arrow one pixel right of it, the link's shortcut in the temporary
// folder with the shell called once through its seam), the pictures' palettes.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/shell/about_box.h"
#include "app/shell/dib_helpers.h"
#include "app/shell/shell_globals.h"
#include "app/shell/shell_test_util.h"
#include "app/shell/window_capture.h"

namespace {

using shelltest::Pixels;

std::vector<std::string> g_opened;
void record_open(HWND, const char* path) { g_opened.push_back(path); }

void pump() {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

Pixels shot(HWND w, const char* name) {
  UpdateWindow(w);
  pump();
  Sleep(150);
  pump();
  return shelltest::capture(w, name);
}

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

LPARAM at(int32_t x, int32_t y) { return MAKELPARAM(x, y); }

class Edges : public testing::Test {
 protected:
  void SetUp() override {
    shelltest::reset_shell();
    g_main_window = nullptr;
    g_logo = g_logo_alt = 0;
    g_opened.clear();
    web_set_shell_open(record_open);
  }
  void TearDown() override {
    app_close_logo_dialogs(false);
    web_set_shell_open(nullptr);
  }
};

TEST_F(Edges, StartUpPictureClosesOnAKey) {
  app_show_logo_alt();
  ASSERT_NE(g_logo_alt_dialog, nullptr);
  const Pixels p = shot(g_logo_alt_dialog, "splash_start");
  RECT c;
  GetClientRect(g_logo_alt_dialog, &c);
  EXPECT_TRUE(p.is(10, 10, RGB(255, 255, 255)));                      // the white left part
  EXPECT_FALSE(p.is(c.right - 3, c.bottom / 2, RGB(255, 255, 255)));  // the blue band at the right
  SendMessageA(g_logo_alt_dialog, WM_KEYDOWN, VK_SPACE, 0);
  EXPECT_EQ(g_logo_alt_dialog, nullptr);
  EXPECT_EQ(g_logo_dialog, nullptr) << "the logo flag was clear: no About box follows";
}

TEST_F(Edges, AboutBoxLinesLinkCursorAndClicks) {
  app_show_logo();
  HWND about = g_logo_dialog;
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(GetDlgItem(about, IDOK), nullptr) << "opened as a logo: no OK button";
  const Pixels p = shot(about, "about_box");
  const RECT link = g_about_link;
  ASSERT_GT(link.right - link.left, 40);
  ASSERT_GT(link.bottom - link.top, 8);
  RECT c;
  GetClientRect(about, &c);
  EXPECT_GT(link.top, c.bottom / 3 + 5 * 18) << "below the version lines and the info text";
  // Blue link text inside the hot spot.
  bool blue = false;
  for (int32_t y = link.top; y < link.bottom; ++y)
    for (int32_t x = link.left; x < link.right; ++x) blue = blue || p.is(x, y, RGB(0, 0, 255));
  EXPECT_TRUE(blue);

  const HCURSOR hand = LoadCursorA(g_instance, "webhand");
  ASSERT_NE(hand, nullptr);
  SendMessageA(about, WM_MOUSEMOVE, 0, at(link.right - 1, link.top + 1));
  EXPECT_EQ(GetCursor(), hand);
  SendMessageA(about, WM_MOUSEMOVE, 0, at(link.right, link.top + 1));  // one pixel right of the text
  EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_ARROW));

  // A click on the link writes the shortcut in the temporary folder and calls the shell once;
  // the box stays.
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  const std::string shortcut = std::string(temp) + "zela.url";
  DeleteFileA(shortcut.c_str());
  SendMessageA(about, WM_LBUTTONDOWN, MK_LBUTTON, at(link.left + 2, link.top + 2));
  ASSERT_EQ(g_opened.size(), 1u);
  EXPECT_EQ(g_opened[0], shortcut);
  EXPECT_EQ(read_file(shortcut), "[InternetShortcut]\r\nURL=http://www.orva.example/\r\n");
  EXPECT_EQ(g_logo_dialog, about);
  // A click outside the link closes it.
  SendMessageA(about, WM_LBUTTONDOWN, MK_LBUTTON, at(link.right + 5, link.top - 20));
  EXPECT_EQ(g_logo_dialog, nullptr);
  EXPECT_FALSE(IsWindow(about));
  EXPECT_EQ(g_opened.size(), 1u);
}

TEST_F(Edges, AboutFromTheMenuCommandAndTheWebCommand) {
  about_command(nullptr, 5393, 0);
  ASSERT_NE(g_logo_dialog, nullptr);
  EXPECT_EQ(GetDlgItem(g_logo_dialog, IDOK), nullptr);
  SendMessageA(g_logo_dialog, WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_EQ(g_logo_dialog, nullptr);
  about_command(nullptr, 370, 0);
  EXPECT_EQ(g_opened.size(), 1u);
}

TEST_F(Edges, ShortcutThatCannotBeWrittenIsMinusOne) {
  char old[MAX_PATH] = "";
  GetEnvironmentVariableA("TMP", old, MAX_PATH);
  SetEnvironmentVariableA("TMP", "C:\\no such folder\\deeper");
  const int32_t r = web_open_site();
  SetEnvironmentVariableA("TMP", old[0] ? old : nullptr);
  EXPECT_EQ(r, -1);
  EXPECT_TRUE(g_opened.empty());
}

TEST_F(Edges, PicturesPaletteOnlyForTheirColourTable) {
  struct Case {
    const char* name;
    uint32_t colours;
  } cases[] = {{"splash", 256}, {"firstsplash", 0}, {"wizard1", 0}};
  for (const Case& c : cases) {
    HGLOBAL r = dib_load_resource(g_instance, c.name);
    ASSERT_NE(r, nullptr) << c.name;
    const void* header = LockResource(r);
    EXPECT_EQ(dib_colour_count(header), c.colours) << c.name;
    HPALETTE palette = dib_create_palette(header);
    EXPECT_EQ(palette != nullptr, c.colours != 0) << c.name;
    if (palette) {
      EXPECT_EQ(GetPaletteEntries(palette, 0, 0, nullptr), c.colours);
      DeleteObject(palette);
    }
  }
  EXPECT_EQ(dib_load_resource(g_instance, "nosuchpicture"), nullptr);
}

}  // namespace
