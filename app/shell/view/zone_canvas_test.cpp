// The zone editor in its canvas under Wine on an Xvfb display: a corpus page opened in the
// editor inside the real main window, gestures played as mouse messages to the canvas (button
// down and up, moves with and without the button, right clicks within and beyond a shortened
// double-click time), and after each the zone table read back (count, outlines, types, order
// numbers, selection) with the Edit and View menu states. The context menu and the file
// dialogs are driven while open by thread timers (keys posted, names typed); boxes are answered
// and recorded through the box gate; PNGs of the canvas, the menu and the dialogs. Where pages
// matter (a layout on every page, a rotation) the document is made of real pages opened through
// the page pipeline, their files in a fresh folder.
#include <windows.h>
#include <commdlg.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/pages/pipeline.h"
#include "app/settings/settings_record.h"
#include "app/shell/services/box_gate.h"
#include "app/shell/bars/button_bar.h"
#include "app/shell/services/later_parts.h"
#include "app/shell/frame/main_window.h"
#include "app/shell/frame/page_commands.h"
#include "app/shell/view/page_view.h"
#include "app/shell/services/shell_globals.h"
#include "app/shell/testing/shell_test_util.h"
#include "app/shell/start/startup.h"
#include "app/shell/bars/tool_palette.h"
#include "app/shell/testing/window_capture.h"
#include "app/shell/runs/zel_binding.h"
#include "app/shell/view/zone_canvas.h"
#include "app/shell/view/zone_editor.h"
#include "app/view/page_paint.h"
#include "app/zones/zone_edit.h"
#include "app/zones/zone_file.h"
#include "app/zones/zone_table.h"
#include "app/zones/zone_view.h"
#include "testing/message_pump_win32.h"
#include "testing/missing.h"

namespace {

std::vector<GatedBox> g_boxes;
int32_t answer_box(const GatedBox& box) {
  g_boxes.push_back(box);
  return IDOK;
}

using wintest::pump;

// Pumps until `done` or ms, under a deadline that cancels a dialog the pump is stuck in.
void pump_until(const std::function<bool()>& done, DWORD ms, const char* name) {
  shelltest::Deadline deadline(ms + 30000, name);
  wintest::pump_until(done, ms);
}

struct Zone {
  int32_t type, order;
  bool selected;
  std::vector<int16_t> c;
  int32_t box[4];  // x0, y0, x1, y1
};

std::vector<Zone> zones() {
  std::vector<Zone> out;
  for (int32_t i = 0; i < zt_count(g_zone_table); ++i) {
    const ZoneEntry e = ze_read(g_zone_table, i);
    Zone z{e.type, e.order, (e.flags & kZfSelected) != 0, std::vector<int16_t>(size_t(e.count)), {}};
    ze_outline(g_zone_table, i, z.c.data());
    z.box[0] = z.box[1] = 32767, z.box[2] = z.box[3] = -32768;
    for (size_t k = 0; k < z.c.size(); ++k) {
      z.box[k & 1] = std::min<int32_t>(z.box[k & 1], z.c[k]);
      z.box[(k & 1) + 2] = std::max<int32_t>(z.box[(k & 1) + 2], z.c[k]);
    }
    out.push_back(z);
  }
  return out;
}

// Type and outline of each zone, sorted (a layout file keeps them in reading order).
std::vector<std::pair<int32_t, std::vector<int16_t>>> outlines(const std::vector<Zone>& zs) {
  std::vector<std::pair<int32_t, std::vector<int16_t>>> out;
  for (const Zone& z : zs) out.push_back({z.type, z.c});
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<int32_t> box_of(const Zone& z) { return {z.box[0], z.box[1], z.box[2], z.box[3]}; }

int32_t add_zone(std::vector<int16_t> c, int32_t type, int32_t order = 0) {
  return zt_add_zone(nullptr, c.data(), int32_t(c.size()), type, order, -1, 0);
}

std::string box_text(size_t k) { return k < g_boxes.size() ? g_boxes[k].text : "(no box)"; }

class ZoneCanvas : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { shelltest::start_watchdog(400000, "zone_canvas_test: watchdog: a gesture hung"); }
  void SetUp() override {
    shelltest::reset_shell(false);
    ui_set_box_answerer(answer_box);
    g_boxes.clear();
    g_ui_idle = 1;
    g_later = LaterPartsLog();
    g_settings_record.colours[2] = 0xFFFFFF;
    g_settings_record.colours[3] = 0x808080;
    g_settings_record.colours[4] = 0;
    g_settings_record.display_bilevel = 1;
    g_colour_display = 1;
    g_zoom_mode = 'w';
    g_scroll_x = g_scroll_y = 0;
    g_view_painted = 0;
    WNDCLASSA wc{};
    wc.hInstance = g_instance;
    wc.lpfnWndProc = pv_canvas_wndproc;
    wc.lpszClassName = "ppc";
    wc.hCursor = LoadCursor(nullptr, IDC_CROSS);
    wc.hbrBackground = CreateSolidBrush(RGB(0, 0, 255));
    RegisterClassA(&wc);
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "PreviewToolClass";
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    RegisterClassA(&wc);
    wc.lpfnWndProc = app_main_wnd_proc;
    wc.lpszClassName = g_caption;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    RegisterClassA(&wc);
    main = CreateWindowExA(0, g_caption, g_caption, WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, nullptr, nullptr,
                           g_instance, nullptr);
    ASSERT_NE(main, nullptr);
    app_rebuild_menu();
    ShowWindow(main, SW_SHOW);
    UpdateWindow(main);
    ztype_reset();
    kit_ok = kit_load(shelltest::corpus_page("p01.tif").c_str(), &kit, 1, kKitRgb, 1) == kKitOk;
    if (kit_ok) page = pv_page_from_kit(&kit);
    pv_set_page({page, 300, nullptr, nullptr});
  }
  void TearDown() override {
    if (g_zone_canvas) pv_destroy_windows();
    if (IsWindow(main)) DestroyWindow(main);
    pump();
    g_main_window = nullptr;
    g_zone_canvas = g_toolbar = g_tool_palette = g_page_selector = nullptr;
    pipe_empty_page_table();
    pipe_set_host(PipeHost{});
    pv_set_page({});
    if (page) pbm_destroy(page);
    if (kit_ok) kit_free(&kit);
    UnregisterClassA("ppc", g_instance);
    UnregisterClassA("PreviewToolClass", g_instance);
    UnregisterClassA(g_caption, g_instance);
    zone_set_host(zone_default_host());
    ui_set_box_answerer(nullptr);
    SetDoubleClickTime(500);
    g_zoom_mode = 'w';
  }
  // The editor on the corpus page, painted once.
  bool open() {
    if (!page) return false;
    EXPECT_EQ(zed_edit_page(nullptr, g_instance, main, page), 0);
    pump_until([] { return g_zed_painted != 0; }, 5000, "zone_canvas_open");
    EXPECT_EQ(g_zed_painted, 1);
    return g_zone_canvas != nullptr;
  }
  // A document of `count` white pages of 1000 x 800 pixels opened through the page pipeline
  // (no engine), page `current` entered and edited: the view shows the page table's image.
  void document(int32_t count, int32_t current) {
    dir = shelltest::fresh_program_folder("pages");
    CreateDirectoryA((dir + "temp").c_str(), nullptr);
    zel_use_table(nullptr);
    g_engine = nullptr;
    g_settings_record.page_analysis = g_settings_record.detect_orientation = g_settings_record.auto_deskew = 0;
    app_install_page_pipeline();
    g_pt.folder = dir + "temp\\";
    for (int32_t i = 0; i < count; ++i) {
      KitBitmap bm{};
      ASSERT_EQ(kit_create(&bm, 1000, 800, 1, kKitTopDown), kKitOk);
      bm.x_res = bm.y_res = 300;
      const std::string path = dir + "page" + std::to_string(i) + ".tif";
      ASSERT_EQ(kit_save_cmp(path.c_str(), &bm), kKitOk);
      kit_free(&bm);
      ASSERT_EQ(pipe_add_pages(path.c_str()), 0) << i;
    }
    pipe_page_command(353, current);
    ASSERT_EQ(pipe_current_page(), current);
    ASSERT_EQ(zed_edit_page(nullptr, g_instance, main, g_page_bitmap), 0);
    painted("zone_canvas_document");
  }
  // The canvas's next paint prepares the view (5885).
  static void painted(const char* name) {
    pump_until([] { return g_zed_painted != 0; }, 5000, name);
    EXPECT_EQ(g_zed_painted, 1) << name;
  }
  std::string lyt(int32_t page) { return pt_file_name(g_pt, kPageLyt, page); }
  LRESULT command(int32_t id, LPARAM lp = 0) { return SendMessageA(main, WM_COMMAND, WPARAM(id), lp); }
  UINT state(int32_t id) { return GetMenuState(GetMenu(main), UINT(id), MF_BYCOMMAND); }
  bool grayed(int32_t id) { return (state(id) & MF_GRAYED) != 0; }
  bool checked(int32_t id) { return (state(id) & MF_CHECKED) != 0; }
  static POINT client(int32_t ix, int32_t iy) {
    return {pv_image_to_view_x(ix) - g_scroll_x, pv_image_to_view_y(iy) - g_scroll_y};
  }
  static void mouse(UINT message, int32_t ix, int32_t iy, WPARAM keys = 0) {
    const POINT p = client(ix, iy);
    SendMessageA(g_zone_canvas, message, keys, MAKELPARAM(p.x, p.y));
  }
  static void click(int32_t ix, int32_t iy) {
    mouse(WM_LBUTTONDOWN, ix, iy, MK_LBUTTON);
    mouse(WM_LBUTTONUP, ix, iy);
  }
  static void hover(int32_t ix, int32_t iy) { mouse(WM_MOUSEMOVE, ix, iy); }
  static void drag(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    mouse(WM_LBUTTONDOWN, x0, y0, MK_LBUTTON);
    mouse(WM_MOUSEMOVE, x1, y1, MK_LBUTTON);
    mouse(WM_LBUTTONUP, x1, y1);
  }
  static void right(int32_t ix, int32_t iy) {
    mouse(WM_RBUTTONDOWN, ix, iy, MK_RBUTTON);
    mouse(WM_RBUTTONUP, ix, iy);
  }
  // The tool from the palette's tool row: 'r', 'p' or 'n'.
  static void tool(char t) {
    SendMessageA(g_zone_canvas, WM_COMMAND, 0, 0);  // nothing: keeps the canvas alive for the next line
    zed_command(g_zone_canvas, 5886, 0, t == 'r' ? 10 : t == 'p' ? 90 : 170, 0, 0, 0, 0, nullptr);
  }
  // 100 % scrolled to the page's top-left corner, where image and client points agree.
  void actual_size() {
    command(5651);
    pv_scroll_to(0, 0);
    pump();
  }
  HWND main = nullptr;
  KitBitmap kit{};
  bool kit_ok = false;
  PageBitmap* page = nullptr;
  std::string dir;  // the document's folder
};

// ---- drawing ----

TEST_F(ZoneCanvas, DrawsRectanglesAndPolygonsWithTheRuleCheck) {
  if (!open()) GLYPH_MISSING() << "no corpus page";
  EXPECT_TRUE(checked(5649));
  EXPECT_TRUE(grayed(5633) && grayed(5635) && grayed(5636) && grayed(5637));
  EXPECT_EQ(g_zed_tool, 'r');
  actual_size();
  EXPECT_EQ(g_zoom_mode, '1');
  EXPECT_TRUE(checked(5651) && !checked(5649));
  // A rectangle: click, move without the button, click.
  click(100, 100);
  EXPECT_EQ(g_zed_state, kZedDrawing);
  hover(300, 200);
  click(300, 200);
  auto z = zones();
  ASSERT_EQ(z.size(), 1u);
  EXPECT_EQ(box_of(z[0]), (std::vector<int32_t>{100, 100, 300, 200}));
  EXPECT_EQ(z[0].type, 0);
  EXPECT_EQ(z[0].order, 1);
  EXPECT_EQ(g_zed_state, kZedIdle);
  EXPECT_FALSE(grayed(5633));  // undo
  EXPECT_FALSE(grayed(5638));  // select all
  EXPECT_TRUE(grayed(5635));   // nothing selected to cut
  // Zero size: the second click where the first was.
  click(400, 300);
  click(400, 300);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(box_text(0), "No empty polygons are allowed");
  EXPECT_EQ(zones().size(), 1u);
  // Overlapping the first: fused into one zone of both outlines.
  click(250, 150);
  hover(450, 250);
  click(450, 250);
  z = zones();
  ASSERT_EQ(z.size(), 1u);
  EXPECT_EQ(box_of(z[0]), (std::vector<int32_t>{100, 100, 450, 250}));
  EXPECT_GT(z[0].c.size(), 4u);
  // Inside it: refused.
  click(120, 120);
  hover(180, 180);
  click(180, 180);
  ASSERT_EQ(g_boxes.size(), 2u);
  EXPECT_EQ(box_text(1), "The window is included in another one\n of the same type and will be discarded.");
  EXPECT_EQ(zones().size(), 1u);
  // A polygon of six corners: clicks at the corners, a right double-click to close it.
  SetDoubleClickTime(2000);
  tool('p');
  EXPECT_EQ(g_zed_tool, 'p');
  click(500, 300);
  const int16_t corners[][2] = {{650, 300}, {650, 450}, {560, 450}, {560, 380}, {500, 380}};
  for (const auto& c : corners) {
    hover(c[0], c[1]);
    if (&c != &corners[4]) click(c[0], c[1]);
  }
  right(500, 380);
  right(500, 380);
  EXPECT_EQ(g_click_timer, 0u);
  z = zones();
  ASSERT_EQ(z.size(), 2u) << box_text(g_boxes.size() - 1);
  EXPECT_EQ(box_of(z[1]), (std::vector<int32_t>{500, 300, 650, 450}));
  // Six corners, kept as alternating x and y.
  EXPECT_EQ(z[1].c, (std::vector<int16_t>{500, 300, 650, 450, 560, 380}));
  EXPECT_EQ(g_zed_state, kZedIdle);
  EXPECT_EQ(g_zoom_mode, '1');  // the double-click closed the polygon and did not zoom
  shelltest::capture(g_zone_canvas, "zone_canvas_drawn_100");
  command(5649);
  pump();
  shelltest::capture(g_zone_canvas, "zone_canvas_drawn_fit_page");
}

// ---- dragging ----

TEST_F(ZoneCanvas, HandleDragMoveFusesAndKeepsOnThePage) {
  add_zone({100, 100, 300, 200}, 0, 1);
  add_zone({400, 100, 600, 200}, 0, 2);
  add_zone({100, 300, 300, 400}, 1, 0);
  if (!open()) GLYPH_MISSING() << "no corpus page";
  actual_size();
  tool('n');
  EXPECT_EQ(g_zed_tool, 'n');
  click(200, 150);  // selects the first
  auto z = zones();
  ASSERT_EQ(z.size(), 3u);
  EXPECT_TRUE(z[0].selected && !z[1].selected);
  EXPECT_FALSE(grayed(5635));
  // The handle in the middle of its right edge, dragged right.
  mouse(WM_LBUTTONDOWN, 300, 150, MK_LBUTTON);
  EXPECT_EQ(g_zed_state, kZedReshaping);
  EXPECT_EQ(g_mouse_captured, 1);
  mouse(WM_MOUSEMOVE, 350, 150, MK_LBUTTON);
  mouse(WM_LBUTTONUP, 350, 150);
  EXPECT_EQ(g_zed_state, kZedIdle);
  EXPECT_EQ(g_mouse_captured, 0);
  z = zones();
  ASSERT_EQ(z.size(), 3u);
  const auto text_zone = std::find_if(z.begin(), z.end(), [](const Zone& q) { return q.type == 0 && q.box[0] == 100; });
  ASSERT_NE(text_zone, z.end());
  EXPECT_EQ(box_of(*text_zone), (std::vector<int32_t>{100, 100, 350, 200}));
  EXPECT_TRUE(text_zone->selected);
  // The selection moved onto the other text zone: one zone of both.
  mouse(WM_LBUTTONDOWN, 200, 150, MK_LBUTTON);
  EXPECT_EQ(g_zed_state, kZedMoving);
  mouse(WM_MOUSEMOVE, 300, 150, MK_LBUTTON);
  mouse(WM_LBUTTONUP, 300, 150);
  z = zones();
  ASSERT_EQ(z.size(), 2u);
  int32_t texts = 0;
  for (const Zone& q : z)
    if (q.type == 0) {
      ++texts;
      EXPECT_EQ(box_of(q), (std::vector<int32_t>{200, 100, 600, 200}));
    }
  EXPECT_EQ(texts, 1);
  EXPECT_EQ(zt_invariant_fault(g_zone_table), "");
  // Dragged below the canvas while captured: one line down (a quarter of the visible height)
  // per mouse message.
  RECT c;
  GetClientRect(g_zone_canvas, &c);
  mouse(WM_LBUTTONDOWN, 300, 150, MK_LBUTTON);
  ASSERT_EQ(g_mouse_captured, 1);
  SendMessageA(g_zone_canvas, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(300, c.bottom + 20));
  EXPECT_EQ(g_scroll_y, c.bottom / 4);
  SendMessageA(g_zone_canvas, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(300, -20));
  EXPECT_EQ(g_scroll_y, 0);
  mouse(WM_LBUTTONUP, 300, 150);
  EXPECT_EQ(zones().size(), 2u);
  // The graphic zone dragged far past the left edge: held on the page.
  click(200, 350);
  mouse(WM_LBUTTONDOWN, 200, 350, MK_LBUTTON);
  mouse(WM_MOUSEMOVE, -600, 350, MK_LBUTTON);
  mouse(WM_LBUTTONUP, -600, 350);
  z = zones();
  const auto graphic = std::find_if(z.begin(), z.end(), [](const Zone& q) { return q.type == 1; });
  ASSERT_NE(graphic, z.end());
  EXPECT_EQ(box_of(*graphic), (std::vector<int32_t>{0, 300, 200, 400}));
}

// ---- clipboard and undo ----

TEST_F(ZoneCanvas, CutCopyPasteAndUndo) {
  add_zone({100, 100, 300, 200}, 0, 1);
  if (!open()) GLYPH_MISSING() << "no corpus page";
  actual_size();
  tool('n');
  click(200, 150);
  // Copied and pasted without moving: fused with the original.
  command(5636);
  EXPECT_FALSE(grayed(5637));
  command(5637);
  EXPECT_EQ(g_zed_state, kZedPasteWaiting);
  click(200, 150);
  EXPECT_EQ(g_zed_state, kZedIdle);
  auto z = zones();
  ASSERT_EQ(z.size(), 1u);
  EXPECT_EQ(box_of(z[0]), (std::vector<int32_t>{99, 99, 300, 200}));
  EXPECT_FALSE(grayed(5633));
  command(5633);
  z = zones();
  ASSERT_EQ(z.size(), 1u);
  EXPECT_EQ(box_of(z[0]), (std::vector<int32_t>{100, 100, 300, 200}));
  EXPECT_TRUE(grayed(5633));
  // Cut, pasted elsewhere, undone.
  click(200, 150);
  command(5635);
  EXPECT_EQ(zones().size(), 0u);
  command(5637);
  drag(200, 150, 700, 400);
  z = zones();
  ASSERT_EQ(z.size(), 1u);
  EXPECT_EQ(box_of(z[0]), (std::vector<int32_t>{599, 349, 799, 449}));
  command(5633);
  EXPECT_EQ(zones().size(), 0u);
  // Delete, undo, undo again (nothing more to undo).
  add_zone({100, 100, 300, 200}, 0, 1);
  pv_draw_zone_outlines(g_zone_canvas, 1, -1);
  click(200, 150);
  command(5634);
  EXPECT_EQ(zones().size(), 0u);
  command(5633);
  EXPECT_EQ(zones().size(), 1u);
  EXPECT_TRUE(grayed(5633));
  command(5633);
  EXPECT_EQ(zones().size(), 1u);
  EXPECT_EQ(zt_invariant_fault(g_zone_table), "");
}

// ---- numbering ----

TEST_F(ZoneCanvas, NumbersFourZonesByThreeClicksAndACommandEndsItKeepingTheRest) {
  add_zone({200, 200, 1000, 1000}, 0);
  add_zone({1200, 200, 2000, 1000}, 0);
  add_zone({200, 1200, 1000, 2000}, 0);
  add_zone({1200, 1200, 2000, 2000}, 0);
  if (!open()) GLYPH_MISSING() << "no corpus page";
  actual_size();
  command(5665);
  EXPECT_EQ(g_zoom_mode, 'w');
  EXPECT_EQ(g_zed_state, kZedNumbering);
  EXPECT_EQ(g_zed_tool, 'n');
  click(600, 1600);   // third zone first
  click(600, 600);    // then the first
  click(1600, 1600);  // then the fourth: the second is the last one left
  EXPECT_EQ(g_zed_state, kZedIdle);
  auto z = zones();
  ASSERT_EQ(z.size(), 4u);
  EXPECT_EQ(z[2].order, 1);
  EXPECT_EQ(z[0].order, 2);
  EXPECT_EQ(z[3].order, 3);
  EXPECT_EQ(z[1].order, 4);
  // Again, ended by a zoom after one click: the other three stay with order 0.
  command(5665);
  click(1600, 600);
  command(5651);
  EXPECT_EQ(g_zed_state, kZedIdle);
  z = zones();
  ASSERT_EQ(z.size(), 4u);
  EXPECT_EQ(z[1].order, 1);
  EXPECT_EQ(z[0].order + z[2].order + z[3].order, 0);
  for (const Zone& q : z) EXPECT_FALSE(q.selected);
}

// ---- context menu and right clicks ----

// Plays keys on the open context menu from a thread timer, with a PNG of it.
struct MenuPlayer {
  static std::vector<WORD> keys;
  static int32_t seen;
  static const char* png;
  static void CALLBACK tick(HWND, UINT, UINT_PTR id, DWORD) {
    HWND menu = FindWindowA("#32768", nullptr);
    if (!menu || !IsWindowVisible(menu)) return;
    KillTimer(nullptr, id);
    ++seen;
    if (png) shelltest::capture_screen(png);
    for (WORD k : keys) {
      PostMessageA(menu, WM_KEYDOWN, k, 0);
      PostMessageA(menu, WM_KEYUP, k, 0);
    }
  }
  MenuPlayer(std::vector<WORD> k, const char* picture) {
    keys = std::move(k);
    seen = 0;
    png = picture;
    timer = SetTimer(nullptr, 0, 100, tick);
  }
  ~MenuPlayer() { KillTimer(nullptr, timer); }
  UINT_PTR timer;
};
std::vector<WORD> MenuPlayer::keys;
int32_t MenuPlayer::seen = 0;
const char* MenuPlayer::png = nullptr;

TEST_F(ZoneCanvas, ContextMenuChangesTypeAndDeletesAndQuickRightClicksZoom) {
  add_zone({200, 200, 1000, 1000}, 0, 1);
  add_zone({1200, 200, 2000, 1000}, 0, 2);
  if (!open()) GLYPH_MISSING() << "no corpus page";
  SetDoubleClickTime(150);
  // One right click on the second zone: after the double-click time the menu; View, Window,
  // into Window (Type), into Type (Text), down to Graphic, Enter.
  {
    MenuPlayer play({VK_DOWN, VK_DOWN, VK_RIGHT, VK_RIGHT, VK_DOWN, VK_RETURN}, "zone_canvas_context_menu");
    right(1600, 600);
    EXPECT_NE(g_click_timer, 0u);
    pump_until([] { return zt_type_zones(g_zone_table, 1) == 1; }, 5000, "zone_canvas_menu_type");
    EXPECT_EQ(MenuPlayer::seen, 1);
  }
  auto z = zones();
  ASSERT_EQ(z.size(), 2u);
  EXPECT_EQ(z[1].type, 1);
  EXPECT_EQ(z[0].type, 0);
  EXPECT_EQ(zt_type_zones(g_zone_table, 0), 1);  // the counts follow the type change
  EXPECT_EQ(zt_invariant_fault(g_zone_table), "");
  EXPECT_EQ(g_menu_zone, -1);
  EXPECT_EQ(g_zed_tool, 'n');  // opening the Window submenu chose the selection tool
  // A left click right after a menu is ignored (the rectangle tool would start a drawing).
  tool('r');
  if (g_menu_block_timer) {
    click(1600, 1600);
    EXPECT_EQ(g_zed_state, kZedIdle);
  }
  pump_until([] { return g_menu_block_timer == 0; }, 2000, "zone_canvas_block");
  // Delete from the menu: Window, into it, down past Type to Delete.
  {
    MenuPlayer play({VK_DOWN, VK_DOWN, VK_RIGHT, VK_DOWN, VK_RETURN}, nullptr);
    right(600, 600);
    pump_until([] { return zt_count(g_zone_table) == 1; }, 5000, "zone_canvas_menu_delete");
  }
  z = zones();
  ASSERT_EQ(z.size(), 1u);
  EXPECT_EQ(z[0].type, 1);
  pump_until([] { return g_menu_block_timer == 0; }, 2000, "zone_canvas_block2");
  // Shift+F10 (a request without a point): the menu at once at the last right-click point.
  {
    MenuPlayer play({VK_ESCAPE}, nullptr);
    SendMessageA(g_zone_canvas, WM_CONTEXTMENU, WPARAM(g_zone_canvas), MAKELPARAM(-1, -1));
    EXPECT_EQ(MenuPlayer::seen, 1);
    EXPECT_EQ(g_click_timer, 0u);
  }
  // Outside the page (the grey border at fit-page): no menu.
  EXPECT_EQ(pv_context_menu(g_zone_canvas, 2, 2, 2, 2), -1);
  {
    MenuPlayer play({VK_ESCAPE}, nullptr);
    const POINT p{2, 2};
    SendMessageA(g_zone_canvas, WM_RBUTTONUP, 0, MAKELPARAM(p.x, p.y));
    pump_until([] { return false; }, 600, "zone_canvas_outside");
    EXPECT_EQ(MenuPlayer::seen, 0);
  }
  // The main window's context-menu request: no menu while a job runs.
  {
    MenuPlayer play({VK_ESCAPE}, nullptr);
    g_batch_mode = 1;
    SendMessageA(main, WM_CONTEXTMENU, WPARAM(main), MAKELPARAM(300, 300));
    g_batch_mode = 0;
    EXPECT_EQ(MenuPlayer::seen, 0);
  }
  // Two quick right clicks: fit-page to 100 % at the point and back, no menu.
  SetDoubleClickTime(3000);
  {
    MenuPlayer play({VK_ESCAPE}, nullptr);
    right(1600, 600);
    right(1600, 600);
    EXPECT_EQ(g_zoom_mode, '1');
    EXPECT_TRUE(checked(5651) && !checked(5649));
    right(1600, 600);
    right(1600, 600);
    EXPECT_EQ(g_zoom_mode, 'w');
    pump();
    EXPECT_EQ(MenuPlayer::seen, 0);
  }
}

// ---- zoom and scrolling ----

TEST_F(ZoneCanvas, ZoomsKeepTheCentreOrThePointAndScrollInImagePixels) {
  if (!open()) GLYPH_MISSING() << "no corpus page";
  RECT c;
  GetClientRect(g_zone_canvas, &c);
  // Menu zoom: the page point at the canvas centre stays there.
  const int32_t cx = pv_view_to_image_x(g_canvas_w / 2), cy = pv_view_to_image_y(g_canvas_h / 2);
  command(5651);
  EXPECT_EQ(g_zoom_mode, '1');
  EXPECT_NEAR(pv_view_to_image_x(g_canvas_w / 2 + g_scroll_x), cx, 1);
  EXPECT_NEAR(pv_view_to_image_y(g_canvas_h / 2 + g_scroll_y), cy, 1);
  EXPECT_TRUE(checked(5651));
  for (int32_t id : {5649, 5650, 5648, 5652}) EXPECT_FALSE(checked(id)) << id;
  // SB_LINEDOWN: a quarter of the visible height in image pixels.
  pv_scroll_to(0, 0);
  GetClientRect(g_zone_canvas, &c);
  SendMessageA(g_zone_canvas, WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(g_scroll_y, (pv_view_to_image_y(c.bottom) - pv_view_to_image_y(0)) / 4);
  EXPECT_EQ(GetScrollPos(g_zone_canvas, SB_VERT), g_scroll_y);
  SendMessageA(g_zone_canvas, WM_VSCROLL, SB_LINEUP, 0);
  SendMessageA(g_zone_canvas, WM_VSCROLL, SB_LINEUP, 0);
  EXPECT_EQ(g_scroll_y, 0);
  SendMessageA(g_zone_canvas, WM_VSCROLL, SB_PAGEDOWN, 0);
  EXPECT_EQ(g_scroll_y, 8 * (pv_view_to_image_y(c.bottom) - pv_view_to_image_y(0)) / 10);
  SendMessageA(g_zone_canvas, WM_VSCROLL, SB_TOP, 0);
  EXPECT_EQ(g_scroll_y, 0);
  // Key zoom at the mouse point: that point goes to the canvas centre.
  command(5649);
  const POINT at = client(1500, 2000);
  POINT screen = at;
  ClientToScreen(g_zone_canvas, &screen);
  SetCursorPos(screen.x, screen.y);
  const int32_t px = pv_view_to_image_x(at.x), py = pv_view_to_image_y(at.y);  // the point at fit-page
  command(5656);
  EXPECT_EQ(g_zoom_mode, '1');
  EXPECT_NEAR(pv_view_to_image_x(g_canvas_w / 2 + g_scroll_x), px, 1);
  EXPECT_NEAR(pv_view_to_image_y(g_canvas_h / 2 + g_scroll_y), py, 1);
  shelltest::capture(g_zone_canvas, "zone_canvas_100");
  // Fit-page: no scrolling; fit-width: only vertical.
  command(5649);
  SendMessageA(g_zone_canvas, WM_VSCROLL, SB_LINEDOWN, 0);
  SendMessageA(g_zone_canvas, WM_HSCROLL, SB_LINERIGHT, 0);
  EXPECT_EQ(g_scroll_x, 0);
  EXPECT_EQ(g_scroll_y, 0);
  command(5652);
  EXPECT_EQ(g_zoom_mode, 'l');
  SendMessageA(g_zone_canvas, WM_HSCROLL, SB_LINERIGHT, 0);
  EXPECT_EQ(g_scroll_x, 0);
  SendMessageA(g_zone_canvas, WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_GT(g_scroll_y, 0);
  // A canvas tall enough for half size at fit-page grays 50 %.
  command(5649);
  EXPECT_FALSE(grayed(5650));
  MoveWindow(g_zone_canvas, 0, 0, 1800, 2400, TRUE);
  pv_remeasure_canvas();
  EXPECT_TRUE(grayed(5650));
}

// ---- leaving ----

TEST_F(ZoneCanvas, LeavingWithTheMinimumCheckIsRefusedWhileATypeIsShort) {
  if (!open()) GLYPH_MISSING() << "no corpus page";
  ZoneType graphic = ztype_read(1);
  graphic.min_count = 1;
  ztype_write(1, graphic);
  EXPECT_EQ(zed_command(g_zone_canvas, 5681, 0, 0, 0, 0, 0, 0, nullptr), -1);
  ASSERT_FALSE(g_boxes.empty());
  EXPECT_NE(g_boxes.back().text.find("at least 1"), std::string::npos) << g_boxes.back().text;
  EXPECT_EQ(g_type_list_map[g_type_list_sel], 1);
  EXPECT_NE(g_zone_canvas, nullptr);
  EXPECT_EQ(zed_command(g_zone_canvas, 5682, 0, 0, 0, 0, 0, 0, nullptr), 0);
  EXPECT_EQ(g_zone_canvas, nullptr);
}

// ---- the tool palette ----

// The palette's drawing buttons follow the editor's type line: the line a click asks for, or
// the line of a type short of its minimum that the editor settles on instead.
TEST_F(ZoneCanvas, PaletteShowsTheDrawingButtonOfTheLineTheEditorSelects) {
  if (!open()) GLYPH_MISSING() << "no corpus page";
  // The real palette in place of the fixture's stand-in, its clicks going to this editor.
  DestroyWindow(g_tool_palette);
  UnregisterClassA("PreviewToolClass", g_instance);
  ASSERT_TRUE(bar_register_classes(g_instance));
  g_bar_services.editor = [](int32_t id, int32_t line, int32_t x) {
    return zed_command(g_zone_canvas, id, line, x, 0, 0, 0, 0, nullptr);
  };
  HWND p = CreateWindowExA(0, "PreviewToolClass", "Tools", WS_CHILD | WS_BORDER | WS_VISIBLE, 0, 0, 40, 480, main,
                           nullptr, g_instance, nullptr);
  ASSERT_EQ(p, g_tool_palette);
  auto pressed = [p](int32_t id) { return bar_row_of(GetDlgItem(p, id))->state == kBarPressed; };
  auto click = [p](int32_t id) {
    PostMessageA(GetDlgItem(p, id), WM_LBUTTONUP, 0, MAKELPARAM(3, 3));
    SendMessageA(GetDlgItem(p, id), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    pump();
  };
  zed_refresh_palette(g_zone_canvas);
  EXPECT_TRUE(pressed(6146));
  click(6147);
  EXPECT_EQ(g_type_list_map[g_type_list_sel], 1);
  EXPECT_TRUE(pressed(6147));
  EXPECT_FALSE(pressed(6146));
  // The text type short of its minimum: leaving is refused and selects its line; a click on the
  // table button settles on that line too.
  ZoneType text = ztype_read(0);
  text.min_count = 1;
  ztype_write(0, text);
  g_boxes.clear();
  EXPECT_EQ(zed_command(g_zone_canvas, 5681, 0, 0, 0, 0, 0, 0, nullptr), -1);
  EXPECT_EQ(g_type_list_map[g_type_list_sel], 0);
  EXPECT_TRUE(pressed(6146));
  EXPECT_FALSE(pressed(6147));
  click(6153);
  ASSERT_EQ(g_boxes.size(), 2u);
  EXPECT_NE(g_boxes[1].text.find("at least 1"), std::string::npos) << g_boxes[1].text;
  EXPECT_EQ(g_type_list_map[g_type_list_sel], 0);
  EXPECT_EQ(g_tool_button, 6146);
  EXPECT_TRUE(pressed(6146));
  EXPECT_FALSE(pressed(6153));
  shelltest::capture(p, "tool_palette_short_type");
  g_bar_services = BarServices();
}

// ---- coordinates ----

TEST_F(ZoneCanvas, CoordinatesDialogFollowsTheMouse) {
  if (!open()) GLYPH_MISSING() << "no corpus page";
  actual_size();
  command(5471);
  ASSERT_NE(g_coords_dialog, nullptr);
  EXPECT_TRUE(grayed(5471));
  hover(321, 123);
  char t[40] = "";
  GetDlgItemTextA(g_coords_dialog, 5471, t, sizeof t);
  EXPECT_STREQ(t, "X:321 Y:123");
  char caption[40] = "";
  GetWindowTextA(g_coords_dialog, caption, sizeof caption);
  EXPECT_STREQ(caption, "Coordinates");
  pump();
  Sleep(150);
  pump();
  EXPECT_TRUE(IsWindowVisible(g_coords_dialog));
  shelltest::capture_screen("zone_canvas_coordinates_115");
  SendMessageA(g_coords_dialog, WM_CLOSE, 0, 0);
  EXPECT_EQ(g_coords_dialog, nullptr);
  EXPECT_FALSE(grayed(5471));
}

// ---- layouts through the dialogs ----

HWND hook_of(HWND dialog) { return GetParent(shelltest::find_control(dialog, 5569)); }

void choose(HWND dialog, const std::string& name) {
  SendMessageA(dialog, CDM_SETCONTROLTEXT, 0x480, reinterpret_cast<LPARAM>(name.c_str()));
  SendMessageA(dialog, CDM_SETCONTROLTEXT, 0x47c, reinterpret_cast<LPARAM>(name.c_str()));
  SendMessageA(dialog, WM_COMMAND, IDOK, 0);
}

template <typename F>
void with_dialog(F run, std::function<void(HWND)> step) {
  shelltest::Deadline deadline(60000, "zone_canvas_dialog");
  shelltest::DialogAnswer answer(std::move(step));
  run();
}

TEST_F(ZoneCanvas, LayoutsThroughTheDialogs) {
  add_zone({100, 100, 300, 200}, 0, 1);
  add_zone({400, 100, 600, 200}, 1, 0);
  add_zone({100, 300, 300, 400}, 2, 2);
  if (!open()) GLYPH_MISSING() << "no corpus page";
  const std::string dir = shelltest::fresh_program_folder("layouts");
  const auto before = zones();
  // Saved as text through the save dialog ("Save Layout" is 5683).
  with_dialog([&] { command(5683); }, [&](HWND d) { choose(d, dir + "one.wdw"); });
  FILE* f = std::fopen((dir + "one.wdw").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  char head[10] = "";
  std::fread(head, 1, 9, f);
  std::fclose(f);
  EXPECT_STREQ(head, "WDW ASCII");
  EXPECT_STREQ(g_zed_layout_name, (dir + "one.wdw").c_str());
  // Emptied, then loaded back through Get Layout (the open dialog with its all-pages box).
  command(5638);
  command(5634);
  EXPECT_EQ(zones().size(), 0u);
  std::string box_label;
  BOOL box_enabled = TRUE;
  with_dialog([&] { command(5639); }, [&](HWND d) {
    HWND hook = hook_of(d);
    char t[100] = "";
    GetDlgItemTextA(hook, 5569, t, sizeof t);
    box_label = t;
    box_enabled = IsWindowEnabled(GetDlgItem(hook, 5569));
    shelltest::capture_screen("zone_canvas_open_layout_175");
    choose(d, dir + "one.wdw");
  });
  EXPECT_EQ(box_label, "Apply this layout on all existing pages of the document");
  EXPECT_FALSE(box_enabled);  // a document of one page
  auto after = zones();
  EXPECT_EQ(outlines(after), outlines(before));
  EXPECT_STREQ(g_settings_record.layout_path, (dir + "one.wdw").c_str());
  char title[400] = "";
  GetWindowTextA(main, title, sizeof title);
  EXPECT_EQ(std::string(title), std::string(g_caption) + " - " + dir + "one.wdw");
  // A binary layout, a damaged one and a missing one: 0x1600+18, the zones stay.
  ASSERT_EQ(zf_save_binary((dir + "bin.wdw").c_str()), 0);
  shelltest::write_bytes(dir + "bad.wdw", "WDW AS");
  for (const std::string name : {"bin.wdw", "bad.wdw"}) {
    g_boxes.clear();
    with_dialog([&] { command(5639); }, [&](HWND d) { choose(d, dir + name); });
    ASSERT_EQ(g_boxes.size(), 1u) << name;
    EXPECT_EQ(g_boxes[0].text, "Bad windowing (.wdw) file.\nPreview set in normal mode");
    EXPECT_EQ(zones().size(), before.size()) << name;
  }
  g_boxes.clear();
  EXPECT_EQ(zed_command(g_zone_canvas, 5641, 0, 0, 0, 0, 0, 0, (dir + "missing.wdw").c_str()), -1);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(zones().size(), before.size());
  // A name with ".." in it is the file chosen.
  command(5638);
  command(5634);
  add_zone({700, 700, 900, 900}, 0, 1);
  ASSERT_EQ(zf_save_text((dir + "a..b.wdw").c_str()), 0);
  command(5638);
  command(5634);
  with_dialog([&] { command(5639); }, [&](HWND d) { choose(d, dir + "a..b.wdw"); });
  after = zones();
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(box_of(after[0]), (std::vector<int32_t>{700, 700, 900, 900}));
  EXPECT_STREQ(g_settings_record.layout_path, (dir + "a..b.wdw").c_str());
}

TEST_F(ZoneCanvas, LayoutOnAllPagesGivesEachPageItsZonesAndReportsAFailedWrite) {
  ASSERT_NO_FATAL_FAILURE(document(3, 1));
  EXPECT_EQ(g_pt.pages[1].zone_state, 0u);
  add_zone({100, 100, 300, 200}, 0, 1);
  add_zone({400, 100, 600, 200}, 1, 0);
  // Zones added by hand mark the page edited: kept when it is left, back when it is entered.
  EXPECT_EQ(g_pt.pages[1].zone_state, 2u);
  const auto saved = zones();
  command(353, 0);
  EXPECT_TRUE(zones().empty());
  command(353, 1);
  EXPECT_EQ(outlines(zones()), outlines(saved));
  ASSERT_EQ(zf_save_text((dir + "all.wdw").c_str()), 0);
  command(5638);
  command(5634);
  with_dialog([&] { command(5639); }, [&](HWND d) {
    HWND hook = hook_of(d);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(hook, 5569)));
    CheckDlgButton(hook, 5569, BST_CHECKED);
    choose(d, dir + "all.wdw");
  });
  EXPECT_EQ(g_layout_all_pages, 1);
  EXPECT_EQ(pipe_current_page(), 1);
  EXPECT_EQ(outlines(zones()), outlines(saved));
  for (int32_t p = 0; p < 3; ++p) {
    EXPECT_EQ(g_pt.pages[p].zone_state, 2u) << p;
    EXPECT_EQ(g_pt.pages[p].text_zone_count, 1) << p;
    EXPECT_TRUE(pt_file_exists(lyt(p))) << p;
  }
  // Each page left and entered again by the page command: its zones come back from its file,
  // and the editor shows the page table's image, prepared again at the next paint.
  for (int32_t p : {0, 2, 1}) {
    command(353, p);
    ASSERT_EQ(pipe_current_page(), p);
    EXPECT_EQ(pv_page().bitmap, g_page_bitmap);
    EXPECT_EQ(g_zed_painted, 0) << p;
    painted("zone_canvas_page_entered");
    EXPECT_EQ(outlines(zones()), outlines(saved)) << p;
  }
  // The pages' files cannot be written: error 35 and the message for each, every page done.
  for (int32_t p = 0; p < 3; ++p) {
    DeleteFileA(lyt(p).c_str());
    ASSERT_TRUE(CreateDirectoryA(lyt(p).c_str(), nullptr)) << p;
  }
  g_boxes.clear();
  g_last_error = 0;
  with_dialog([&] { command(5639); }, [&](HWND d) {
    CheckDlgButton(hook_of(d), 5569, BST_CHECKED);
    choose(d, dir + "all.wdw");
  });
  EXPECT_EQ(g_last_error, 35);
  ASSERT_EQ(g_boxes.size(), 3u);
  EXPECT_EQ(g_boxes[0].text, "Unable to create windowing (.wdw) file");
  EXPECT_EQ(pipe_current_page(), 1);
  for (int32_t p = 0; p < 3; ++p) RemoveDirectoryA(lyt(p).c_str());
}

// ---- rotation ----

TEST_F(ZoneCanvas, RotatingRightTurnsThePageAndItsEditedZones) {
  ASSERT_NO_FATAL_FAILURE(document(1, 0));
  add_zone({100, 100, 300, 200}, 0, 1);
  EXPECT_EQ(g_pt.pages[0].zone_state, 2u);
  SendMessageA(g_zone_canvas, WM_COMMAND, 5712, 0);
  ASSERT_NE(g_page_bitmap, nullptr);
  EXPECT_EQ(g_page_bitmap->width, 800);
  EXPECT_EQ(g_page_bitmap->rows, 1000);
  EXPECT_EQ(pv_page().bitmap, g_page_bitmap);
  painted("zone_canvas_rotated");
  // The page's zones were turned with it and came back from its "lyt" file.
  const auto after = zones();
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(box_of(after[0]), (std::vector<int32_t>{600, 100, 700, 300}));
  EXPECT_EQ(g_pt.pages[0].zone_state, 2u);
}

// ---- the recognise command ----

TEST_F(ZoneCanvas, RecogniseWithoutZonesWarnsOnlyWhenSomeoneIsThere) {
  if (!open()) GLYPH_MISSING() << "no corpus page";
  command(5549);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].text, "No windows defined");
  EXPECT_TRUE(g_later.handled.empty());
  // In a job a graphic zone over the whole page (the page table's image) is added and the run
  // goes on.
  g_boxes.clear();
  g_batch_mode = 1;
  g_page_bitmap = page;
  command(5549);
  g_page_bitmap = nullptr;
  g_batch_mode = 0;
  EXPECT_TRUE(g_boxes.empty());
  const auto zs = zones();
  ASSERT_EQ(zs.size(), 1u);
  EXPECT_EQ(zs[0].type, ztype_first_of_class(3));
  EXPECT_EQ(box_of(zs[0]), (std::vector<int32_t>{0, 0, page->width - 1, page->rows - 1}));
  EXPECT_EQ(g_later.handled, (std::vector<int32_t>{5549}));
}

}  // namespace
