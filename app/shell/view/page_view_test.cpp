// The page view painting into a plain test window under Wine on an Xvfb display: a corpus page
// at the five zooms with zones of the three default types (one selected, arrows on), kept as
// PNGs; the screen read back at 100 % against the page's bits in the ink and paper colours;
// the overlay drawn twice; a whole paint against the partial paints of scrolling; the
// two-colour screen; grey and colour source images; the three background roads; the
// once-per-page warnings answered through the box gate; the re-entry guard; and a printing
// context that gets outlines without bands while the canvas stays untouched.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/settings/settings_record.h"
#include "app/shell/services/box_gate.h"
#include "app/shell/frame/main_window.h"
#include "app/shell/view/page_view.h"
#include "app/shell/services/shell_globals.h"
#include "app/shell/testing/shell_test_util.h"
#include "app/shell/testing/window_capture.h"
#include "app/view/view_geometry.h"
#include "app/zones/zone_table.h"
#include "app/zones/zone_view.h"
#include "testing/message_pump_win32.h"
#include "testing/missing.h"

namespace {

using shelltest::Pixels;

constexpr COLORREF kPaper = 0xE0FFFF;   // light yellow
constexpr COLORREF kInk = 0x800000;     // navy
constexpr COLORREF kGround = 0x808080;  // the canvas around the page
constexpr int32_t kCanvasW = 800, kCanvasH = 600;

std::vector<GatedBox> g_boxes;
std::vector<int32_t> g_palette_enabled;  // the tool palette's state while each box was up
std::vector<int32_t> g_nested;           // g_view_painted after a paint asked for during a box
bool g_paint_in_box = false;
HWND g_canvas = nullptr;

int32_t answer_box(const GatedBox& box) {
  g_boxes.push_back(box);
  g_palette_enabled.push_back(IsWindowEnabled(g_tool_palette) ? 1 : 0);
  if (g_paint_in_box) {
    pv_paint_page(g_canvas, 0, 0, 0, 0);
    g_nested.push_back(g_view_painted);
  }
  return IDOK;
}

LRESULT CALLBACK canvas_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    BeginPaint(w, &ps);
    const RECT r = ps.rcPaint;
    EndPaint(w, &ps);
    pv_paint_page(w, r.left + g_scroll_x, r.top + g_scroll_y, r.right - r.left + 8, r.bottom - r.top + 8);
    return 0;
  }
  return DefWindowProcA(w, m, wp, lp);
}

using wintest::pump;

// The canvas as on the screen: Wine hands a window's drawing to the display when the thread
// next looks for messages after a short while, so wait for that first.
Pixels shot(HWND canvas, const char* name) {
  pump();
  Sleep(120);
  pump();
  return shelltest::capture(canvas, name);
}

bool black(PageBitmap* bm, int32_t x, int32_t y) { return (pbm_row(bm, y)[x / 8] >> (7 - x % 8)) & 1; }

int32_t add_zone(std::vector<int16_t> c, int32_t type, int32_t order) {
  return zt_add_zone(nullptr, c.data(), int32_t(c.size()), type, order, -1, 0);
}

class PageView : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { shelltest::start_watchdog(300000, "page_view_test: watchdog: a paint hung"); }
  void SetUp() override {
    shelltest::reset_shell(false);
    ui_set_box_answerer(answer_box);
    g_boxes.clear(), g_palette_enabled.clear(), g_nested.clear();
    g_paint_in_box = false;
    g_settings_record.colours[2] = kPaper;
    g_settings_record.colours[3] = kGround;
    g_settings_record.colours[4] = kInk;
    g_settings_record.display_bilevel = 1;
    g_colour_display = 1;
    zone_set_host(pv_zone_host());
    ztype_reset();
    WNDCLASSA wc{};
    wc.lpfnWndProc = canvas_proc;
    wc.hInstance = g_instance;
    wc.lpszClassName = "PageViewTestCanvas";
    wc.hbrBackground = CreateSolidBrush(kGround);
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    RegisterClassA(&wc);
    canvas = CreateWindowExA(WS_EX_TOPMOST, "PageViewTestCanvas", "", WS_POPUP | WS_VISIBLE, 0, 0, kCanvasW, kCanvasH,
                             nullptr, nullptr, g_instance, nullptr);
    ASSERT_NE(canvas, nullptr);
    g_zone_canvas = g_canvas = canvas;
    pump();
    ValidateRect(canvas, nullptr);
    pv_measure_canvas();
    g_scroll_x = g_scroll_y = 0;
    g_view_painted = 0;
    g_zoom_mode = '1';
  }
  void TearDown() override {
    pv_set_page({});
    for (PageBitmap* p : pages) pbm_destroy(p);
    for (KitBitmap& k : kits) kit_free(&k);
    if (IsWindow(canvas)) DestroyWindow(canvas);
    pump();
    UnregisterClassA("PageViewTestCanvas", g_instance);
    g_zone_canvas = g_canvas = nullptr;
    if (g_tool_palette) DestroyWindow(g_tool_palette);
    g_tool_palette = nullptr;
    zone_set_host(zone_default_host());
    ui_set_box_answerer(nullptr);
  }
  // The corpus page p01 as the current page; false when the corpus is not here.
  bool corpus(const char* name = "p01.tif") {
    kits.emplace_back();
    if (kit_load(shelltest::corpus_page(name).c_str(), &kits.back(), 1, kKitRgb, 1) != kKitOk) return false;
    pages.push_back(pv_page_from_kit(&kits.back()));
    pv_set_page({pages.back(), 300, nullptr, nullptr});
    return true;
  }
  // Zones of the three default types in reading order, display bits clear.
  static void three_zones() {
    add_zone({150, 200, 1250, 900}, 0, 1);
    add_zone({1350, 200, 2300, 900}, 1, 2);
    add_zone({150, 1000, 900, 1300, 500, 1600}, 2, 3);
    for (int32_t i = 0; i < zt_count(g_zone_table); ++i)
      ze_set_flags(g_zone_table, i, uint16_t(ze_flags(g_zone_table, i) & ~kZfDisplay));
  }
  // The first paint of the editor: the page, then arrows on and zone 1 selected.
  void open_overlay() {
    pv_paint_page(canvas, 0, 0, 0, 0);
    pv_draw_order_arrows(canvas, 1, -1);
    ze_set_flags(g_zone_table, 1, uint16_t(ze_flags(g_zone_table, 1) | kZfSelected));
    pv_draw_selection(canvas, 1, 2);
  }
  void whole() { pv_paint_page(canvas, 0, 0, 0, 0); }
  HWND canvas = nullptr;
  std::vector<PageBitmap*> pages;
  std::vector<KitBitmap> kits;
};

TEST_F(PageView, CorpusPageAtFiveZoomsWithTheOverlay) {
  if (!corpus()) GLYPH_MISSING() << "no corpus page";
  three_zones();
  g_zoom_mode = 'w';
  open_overlay();
  EXPECT_EQ(g_view_painted, 1);
  EXPECT_EQ(g_paint_busy, 0);
  EXPECT_NE(ze_flags(g_zone_table, 1) & kZfArrowShown, 0);
  EXPECT_EQ(ze_flags(g_zone_table, 0) & kZfArrowShown, 0);  // the first in reading order
  // Each zoom with the columns of the text zone's top edge (image row 200, columns 150 to 1250)
  // the canvas shows: all at the page and width zooms and at 50 %, 650 at 100 %, 250 at 200 %.
  const struct { char mode; int32_t columns; } zooms[] = {{'w', 1101}, {'l', 1101}, {'5', 1101}, {'1', 650}, {'2', 250}};
  for (const auto& zoom : zooms) {
    const char mode = zoom.mode;
    g_zoom_mode = mode;
    whole();
    const std::string name = std::string("page_view_zoom_") + (mode == '1' ? "100" : mode == '2' ? "200" : mode == '5' ? "50" : mode == 'l' ? "width" : "page");
    const Pixels p = shot(canvas, name.c_str());
    ASSERT_EQ(p.w, kCanvasW);
    // The edge in view pixels: every zoom shows its row, and each column shown is orange.
    const int32_t y = pv_image_to_view_y(200);
    ASSERT_TRUE(y >= 0 && y < kCanvasH) << mode << ": row " << y;
    int32_t shown = 0, orange = 0;
    for (int32_t ix = 150; ix <= 1250; ++ix) {
      const int32_t x = pv_image_to_view_x(ix);
      if (x < 0 || x >= kCanvasW || black(pages[0], ix, 200)) continue;
      ++shown;
      orange += p.is(x, y, 0x0080FF);
    }
    EXPECT_EQ(shown, zoom.columns) << mode;
    EXPECT_EQ(orange, shown) << mode;
  }
  // The same zones and bits as before the five paints.
  EXPECT_NE(ze_flags(g_zone_table, 1) & kZfSelected, 0);
  EXPECT_NE(ze_flags(g_zone_table, 2) & kZfOutlineShown, 0);
  // A repaint rectangle right of the page draws the overlay only and does not count as a paint.
  g_view_painted = 0;
  pv_paint_page(canvas, pv_image_to_view_x(2550) + 10, 0, 50, 50);
  EXPECT_EQ(g_view_painted, 0);
  EXPECT_NE(ze_flags(g_zone_table, 2) & kZfOutlineShown, 0);
}

TEST_F(PageView, ScreenHoldsThePageAt100PercentAndScrollingMatchesAWholePaint) {
  if (!corpus()) GLYPH_MISSING() << "no corpus page";
  g_scroll_x = 600, g_scroll_y = 1000;
  whole();
  Pixels p = shot(canvas, "page_view_100_scrolled");
  int32_t wrong = 0, inked = 0;
  for (int32_t y = 0; y < kCanvasH; ++y)
    for (int32_t x = 0; x < kCanvasW; ++x) {
      const bool b = black(pages[0], x + g_scroll_x, y + g_scroll_y);
      inked += b;
      wrong += !p.is(x, y, b ? kInk : kPaper);
    }
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(inked, 1000);

  // The overlay drawn again after removing it leaves the screen as it was; removing it alone
  // does not.
  three_zones();
  g_scroll_x = g_scroll_y = 0;
  open_overlay();
  const Pixels before = shot(canvas, "page_view_overlay");
  pv_draw_order_arrows(canvas, 2, -1);
  pv_draw_selection(canvas, -1, 2);
  pv_draw_zone_outlines(canvas, 0, -1);
  EXPECT_NE(shot(canvas, "page_view_overlay_removed").rgb, before.rgb);
  pv_draw_zone_outlines(canvas, 1, -1);
  pv_draw_selection(canvas, -1, 2);
  pv_draw_order_arrows(canvas, 2, -1);
  EXPECT_EQ(shot(canvas, "page_view_overlay_again").rgb, before.rgb);

  // Scrolling down and right: the canvas moves its pixels and repaints the strips it uncovers.
  g_scroll_y = 150;
  ScrollWindowEx(canvas, 0, -150, nullptr, nullptr, nullptr, nullptr, SW_INVALIDATE);
  UpdateWindow(canvas);
  g_scroll_x = 90;
  ScrollWindowEx(canvas, -90, 0, nullptr, nullptr, nullptr, nullptr, SW_INVALIDATE);
  UpdateWindow(canvas);
  const Pixels scrolled = shot(canvas, "page_view_scrolled_partial");
  whole();
  const Pixels again = shot(canvas, "page_view_scrolled_whole");
  EXPECT_EQ(scrolled.rgb, again.rgb);
}

TEST_F(PageView, TwoColourScreenShowsBlackOnWhite) {
  if (!corpus()) GLYPH_MISSING() << "no corpus page";
  g_colour_display = 0;
  g_scroll_x = 300, g_scroll_y = 400;
  whole();
  const Pixels p = shot(canvas, "page_view_two_colours");
  int32_t wrong = 0;
  for (int32_t y = 0; y < kCanvasH; y += 3)
    for (int32_t x = 0; x < kCanvasW; x += 3)
      wrong += !p.is(x, y, black(pages[0], x + 300, y + 400) ? 0x000000 : 0xFFFFFF);
  EXPECT_EQ(wrong, 0);
}

// A PGM or PPM of 600 x 400 pixels: a gradient, and for colour three bands of hue.
std::string write_pnm(const std::string& folder, bool colour) {
  std::string data = std::string(colour ? "P6" : "P5") + "\n600 400\n255\n";
  for (int32_t y = 0; y < 400; ++y)
    for (int32_t x = 0; x < 600; ++x) {
      const char v = char((x * 255) / 599);
      if (!colour) {
        data += v;
      } else {
        data += char(y < 133 ? v : 0);
        data += char(y >= 133 && y < 266 ? v : 40);
        data += char(y >= 266 ? v : 200);
      }
    }
  const std::string path = folder + (colour ? "colour.ppm" : "grey.pgm");
  shelltest::write_bytes(path, data);
  return path;
}

TEST_F(PageView, GreyAndColourSourceImagesThroughTheColourPath) {
  const std::string folder = shelltest::fresh_program_folder("page_view_colour");
  g_settings_record.display_bilevel = 0;
  for (bool colour : {false, true}) {
    kits.emplace_back();
    KitBitmap& kb = kits.back();
    ASSERT_EQ(kit_load(write_pnm(folder, colour).c_str(), &kb, 0, kKitRgb, 1), kKitOk);
    EXPECT_EQ(kb.bits_per_pixel, colour ? 24 : 8);
    pages.push_back(pbm_create(300, 600, 400, 0));
    void* palette = nullptr;
    pv_set_page({pages.back(), 300, &kb, &palette});
    g_zoom_mode = '1';
    whole();
    const Pixels p = shot(canvas, colour ? "page_view_colour_ppm" : "page_view_grey_pgm");
    // Centred: the page starts at (100, 100).
    int32_t wrong = 0;
    for (int32_t y = 0; y < 400; y += 7)
      for (int32_t x = 0; x < 600; x += 5) {
        const uint8_t v = uint8_t((x * 255) / 599);
        const COLORREF want = !colour ? RGB(v, v, v)
                                      : RGB(y < 133 ? v : 0, y >= 133 && y < 266 ? v : 40, y >= 266 ? v : 200);
        wrong += !p.is(100 + x, 100 + y, want);
      }
    EXPECT_EQ(wrong, 0) << (colour ? "colour" : "grey");
    EXPECT_TRUE(p.is(99, 100, kGround));
    if (palette) DeleteObject(static_cast<HPALETTE>(palette));
  }
}

TEST_F(PageView, BackgroundRoadsWithoutAPage) {
  const std::string folder = shelltest::fresh_program_folder("page_view_background");
  g_zoom_mode = 'w';
  // "bitmap.bck": a green picture of 100 x 140 pixels, shown at fit-page (never enlarged).
  {
    std::string bmp(54, '\0');
    const int32_t w = 100, h = 140, stride = 300;
    auto put32 = [&](size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) bmp[at + size_t(i)] = char(v >> (8 * i)); };
    bmp[0] = 'B', bmp[1] = 'M';
    put32(2, uint32_t(54 + stride * h)), put32(10, 54), put32(14, 40), put32(18, w), put32(22, h);
    bmp[26] = 1, bmp[28] = 24;
    for (int32_t i = 0; i < w * h; ++i) bmp += std::string("\x40\x90\x20", 3);  // blue, green, red
    shelltest::write_bytes(folder + "bitmap.bck", bmp);
  }
  whole();
  Pixels p = shot(canvas, "page_view_background_file");
  EXPECT_EQ(g_view_page_w, 100);
  EXPECT_TRUE(p.is(400, 300, RGB(0x20, 0x90, 0x40)));
  EXPECT_TRUE(p.is(349, 300, kGround));
  // The program's picture "NULL_BCK": 250 x 350, its blue-grey ground at the corner and the
  // white sheet in the middle.
  DeleteFileA((folder + "bitmap.bck").c_str());
  whole();
  p = shot(canvas, "page_view_background_resource");
  EXPECT_EQ(g_view_page_w, 250);
  EXPECT_EQ(g_view_page_h, 350);
  EXPECT_TRUE(p.is(g_view_off_x, g_view_off_y, RGB(200, 210, 225)));
  EXPECT_TRUE(p.is(g_view_off_x + 125, g_view_off_y + 175, RGB(255, 255, 255)));
  // Neither: the blank 2500 x 3500 page at the zoom, in the paper colour.
  const HINSTANCE own = g_instance;
  g_instance = GetModuleHandleA("kernel32.dll");
  whole();
  g_instance = own;
  p = shot(canvas, "page_view_background_blank");
  EXPECT_EQ(g_view_page_w, 2500);
  EXPECT_EQ(g_view_page_h, 3500);
  const int32_t x0 = g_view_off_x, y0 = g_view_off_y, x1 = x0 + g_view_zoomed_w - 1, y1 = y0 + g_view_zoomed_h - 1;
  EXPECT_TRUE(p.is(x0, y0, kPaper));
  EXPECT_TRUE(p.is(x1, y1, kPaper));
  EXPECT_TRUE(p.is(x0 - 1, y0, kGround));
  EXPECT_TRUE(p.is(x1 + 1, y1, kGround));
}

TEST_F(PageView, WarningsOncePerPageAndPaintsDuringAPaint) {
  g_tool_palette = CreateWindowExA(0, "STATIC", "palette", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  PageBitmap* wide = pbm_create(300, 17000, 40, 0);
  pages.push_back(wide);
  std::vector<uint8_t> ink(size_t(pbm_bytes_per_row(wide)), 0xFF);
  for (int32_t r = 0; r < 40; ++r) pbm_put_row(wide, r, ink.data());
  pv_set_page({wide, 300, nullptr, nullptr});
  g_zoom_mode = '1';
  g_paint_in_box = true;
  whole();
  g_paint_in_box = false;
  whole();
  InvalidateRect(canvas, nullptr, FALSE);
  UpdateWindow(canvas);
  ASSERT_EQ(g_boxes.size(), 1u);
  EXPECT_EQ(g_boxes[0].text, "Not enough memory to read page file");
  EXPECT_EQ(g_boxes[0].caption, "Preview");
  EXPECT_EQ(g_palette_enabled[0], 0);  // disabled while the box is up
  EXPECT_TRUE(IsWindowEnabled(g_tool_palette));
  ASSERT_EQ(g_nested.size(), 1u);
  EXPECT_EQ(g_nested[0], 0);  // the paint asked for inside returned without painting
  EXPECT_EQ(g_view_painted, 1);
  // The left 16,384 pixels are shown: ink up to there.
  g_scroll_x = 16384 - 400;
  whole();
  const Pixels p = shot(canvas, "page_view_row_limit");
  EXPECT_TRUE(p.is(399, g_view_off_y + 10, kInk));
  EXPECT_TRUE(p.is(400, g_view_off_y + 10, kGround));
  EXPECT_EQ(g_boxes.size(), 1u);
  pv_set_page({wide, 300, nullptr, nullptr});  // entered again: shown again
  whole();
  EXPECT_EQ(g_boxes.size(), 2u);

  PageBitmap* empty = pbm_create(300, 100, 10, 0);
  pages.push_back(empty);
  pbm_truncate_rows(empty, 0);
  pv_set_page({empty, 300, nullptr, nullptr});
  g_scroll_x = 0;
  whole();
  whole();
  ASSERT_EQ(g_boxes.size(), 3u);
  EXPECT_EQ(g_boxes[2].text, "Bad or non-existent page file");
}

TEST_F(PageView, PrintingContextGetsOutlinesWithoutBands) {
  if (!corpus()) GLYPH_MISSING() << "no corpus page";
  three_zones();
  open_overlay();
  const Pixels canvas_before = shot(canvas, "page_view_before_print");
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), kCanvasW, -kCanvasH, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP dib = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, dib);
  pv_paint_page(dc, 0, 0, 0, 0);
  GdiFlush();
  auto at = [&](int32_t x, int32_t y) {
    const uint32_t v = static_cast<uint32_t*>(bits)[y * kCanvasW + x];
    return COLORREF(RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF));
  };
  // The text zone 150 200 1250 900: its top edge in the context's own pen (black), and inside
  // the band's width only the page, black on white whatever the screen's colours.
  EXPECT_EQ(at(700, 200), COLORREF(0));
  int32_t tinted = 0, inked = 0;
  for (int32_t y = 202; y < 209; ++y)
    for (int32_t x = 600; x < 790; ++x) tinted += at(x, y) != 0xFFFFFF && at(x, y) != 0;
  for (int32_t y = 0; y < kCanvasH; ++y)
    for (int32_t x = 0; x < kCanvasW; ++x) inked += black(pages[0], x, y) && at(x, y) == 0;
  EXPECT_EQ(tinted, 0);
  EXPECT_GT(inked, 1000);
  SelectObject(dc, old);
  DeleteObject(dib);
  DeleteDC(dc);
  EXPECT_EQ(shot(canvas, "page_view_after_print").rgb, canvas_before.rgb);
}

}  // namespace
