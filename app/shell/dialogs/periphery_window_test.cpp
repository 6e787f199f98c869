// The shell's edges as real windows under Wine on an Xvfb display: the start-up picture and the
// About box (PNGs, no OK button, closed by a key or a click outside the link, the hand cursor
// over the link and the arrow one pixel right of it, the link's shortcut in the temporary
// folder with the shell called once through its seam), the pictures' palettes; printing a
// corpus page with zones to a test printer of the Wine PostScript driver whose port is a file
// (fit-page and 100 % scrolled, each job's PostScript and the points where ink and outlines
// must be left for the checker after this test, tools/check-print), Stop, the refusals and
// the view state restored on each road, and the printer's properties dialog; the OCR wizard
// driven by its buttons (the pages in each source's order, Cancel restoring the settings, page
// 1's flag written on every exit, page 3's automatic brightness, a refused language, Go,
// wiz_close) with a PNG of each page.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <winspool.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>

#include "app/images/page_bitmap.h"
#include "app/settings/settings_record.h"
#include "app/shell/dialogs/about_box.h"
#include "app/shell/services/box_gate.h"
#include "app/shell/services/dib_helpers.h"
#include "app/shell/services/later_parts.h"
#include "app/shell/view/page_view.h"
#include "app/shell/scan/printing.h"
#include "app/shell/services/progress.h"
#include "app/shell/services/settings_win32.h"
#include "app/shell/dialogs/wizard.h"
#include "app/zones/zone_table.h"
#include "app/zones/zone_view.h"
#include "app/shell/services/shell_globals.h"
#include "app/shell/testing/shell_test_util.h"
#include "app/shell/testing/window_capture.h"
#include "testing/message_pump_win32.h"
#include "testing/missing.h"

namespace {

using shelltest::Pixels;

std::vector<std::string> g_opened;
void record_open(HWND, const char* path) { g_opened.push_back(path); }

using wintest::pump;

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

TEST_F(Edges, TheWizardAskedForAtStartUpFollowsALogoTheUserDismissed) {
  g_main_window = CreateWindowExA(0, "STATIC", "main", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  for (bool by_user : {false, true}) {
    app_show_logo();
    g_wizard_after_logo = 1;
    app_close_logo_dialogs(by_user);
    MSG m;
    const bool posted = PeekMessageA(&m, g_main_window, WM_COMMAND, WM_COMMAND, PM_REMOVE) != 0;
    EXPECT_EQ(posted, by_user);
    if (posted) {
      EXPECT_EQ(LOWORD(m.wParam), 6177);
    }
    EXPECT_EQ(g_wizard_after_logo, 0);
  }
  DestroyWindow(g_main_window);
  g_main_window = nullptr;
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

// ---- printing ----

constexpr const char* kPrinter = "Glyphora Test Printer";
// A4 at 300 dpi with a quarter-inch margin: 2329 x 3358 printable pixels.
const char* const kPpd =
    "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n*LanguageVersion: English\n"
    "*LanguageEncoding: ISOLatin1\n*PCFileName: \"GLYPHTST.PPD\"\n*Manufacturer: \"Glyphora\"\n"
    "*Product: \"(Glyphora Test Printer)\"\n*ModelName: \"Glyphora Test Printer\"\n"
    "*NickName: \"Glyphora Test Printer\"\n*PSVersion: \"(3010.000) 0\"\n*LanguageLevel: \"3\"\n"
    "*ColorDevice: False\n*DefaultColorSpace: Gray\n*DefaultResolution: 300dpi\n"
    "*OpenUI *PageSize/Page Size: PickOne\n*OrderDependency: 10 AnySetup *PageSize\n*DefaultPageSize: A4\n"
    "*PageSize A4/A4: \"<</PageSize[595 842]/ImagingBBox null>>setpagedevice\"\n*CloseUI: *PageSize\n"
    "*DefaultImageableArea: A4\n*ImageableArea A4/A4: \"18 18 577 824\"\n*DefaultPaperDimension: A4\n"
    "*PaperDimension A4/A4: \"595 842\"\n";

// A file beside the screenshots: <name><extension>.
std::string beside_screenshots(const char* name, const char* extension) {
  std::string path = shelltest::screenshot_path(name);
  return path.replace(path.size() - 4, 4, extension);
}

// The test printer in this prefix: the PostScript driver with our PPD in the driver folder, a
// printer whose port is a file, made the default. False when the prefix will not take it.
bool install_test_printer(const std::string& port) {
  char folder[MAX_PATH];
  DWORD n = 0;
  if (!GetPrinterDriverDirectoryA(nullptr, nullptr, 1, reinterpret_cast<BYTE*>(folder), sizeof folder, &n))
    return false;
  shelltest::write_bytes(std::string(folder) + "\\glyphtst.ppd", kPpd);
  DRIVER_INFO_3A driver{};
  driver.cVersion = 3;
  driver.pName = const_cast<char*>("Wine PostScript Driver");
  driver.pDriverPath = const_cast<char*>("wineps.drv");
  driver.pDataFile = const_cast<char*>("glyphtst.ppd");
  driver.pConfigFile = const_cast<char*>("wineps.drv");
  AddPrinterDriverA(nullptr, 3, reinterpret_cast<BYTE*>(&driver));
  HANDLE printer = nullptr;
  if (OpenPrinterA(const_cast<char*>(kPrinter), &printer, nullptr)) {
    DeletePrinter(printer);
    ClosePrinter(printer);
  }
  PRINTER_INFO_2A info{};
  info.pPrinterName = const_cast<char*>(kPrinter);
  info.pPortName = const_cast<char*>(port.c_str());
  info.pDriverName = driver.pName;
  info.pPrintProcessor = const_cast<char*>("WinPrint");
  info.pDatatype = const_cast<char*>("RAW");
  info.Attributes = PRINTER_ATTRIBUTE_LOCAL;
  printer = AddPrinterA(nullptr, 2, reinterpret_cast<BYTE*>(&info));
  if (!printer) return false;
  ClosePrinter(printer);
  return SetDefaultPrinterA(kPrinter) != 0;
}

std::vector<GatedBox> g_print_boxes;
int32_t remember_box(const GatedBox& box) {
  g_print_boxes.push_back(box);
  return IDOK;
}

using shelltest::corpus_page;

bool ink(PageBitmap* bm, int32_t x, int32_t y) { return (pbm_row(bm, y)[x / 8] >> (7 - x % 8)) & 1; }

// The image's pixels around (x, y) all alike: a point whose printed pixel is sure.
int32_t uniform(PageBitmap* bm, int32_t x, int32_t y) {
  if (x < 2 || y < 2 || x + 2 >= pbm_width(bm) || y + 2 >= pbm_rows(bm)) return -1;
  const bool v = ink(bm, x, y);
  for (int32_t dy = -2; dy <= 2; ++dy)
    for (int32_t dx = -2; dx <= 2; ++dx)
      if (ink(bm, x + dx, y + dy) != v) return -1;
  return v;
}

struct ViewState {
  int16_t canvas_w, canvas_h, aspect;
  int32_t scroll_x, scroll_y;
  char zoom;
  bool operator==(const ViewState& o) const {
    return canvas_w == o.canvas_w && canvas_h == o.canvas_h && aspect == o.aspect && scroll_x == o.scroll_x &&
           scroll_y == o.scroll_y && zoom == o.zoom;
  }
};
ViewState view_state() { return {g_canvas_w, g_canvas_h, g_pixel_aspect, g_scroll_x, g_scroll_y, g_zoom_mode}; }

int32_t banding_caps(HDC) { return 0x0001 | 0x0002; }
int32_t no_bitblt_caps(HDC) { return 0x0002; }

int count_pages(const std::string& path) {
  const std::string ps = read_file(path);
  int n = 0;
  for (size_t at = ps.find("%%Page:"); at != std::string::npos; at = ps.find("%%Page:", at + 1)) ++n;
  return n;
}

// Presses Stop from another thread as soon as the job's progress dialog shows (at most 30 s).
DWORD WINAPI press_stop(void*) {
  for (int i = 0; i < 3000; ++i, Sleep(10)) {
    ProgressDialog* p = g_progress_dialog;
    if (p && p->window && IsWindow(p->window)) {
      PostMessageA(p->window, WM_COMMAND, IDCANCEL, 0);
      return 0;
    }
  }
  return 1;
}

// The zones printed with the page: two at the top, one in the middle of the page.
const std::vector<std::array<int16_t, 4>> kZones = {
    {150, 200, 1250, 900}, {1350, 200, 2300, 900}, {700, 1500, 2000, 2200}};

class Printing : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    shelltest::start_watchdog(400000, "periphery_window_test: watchdog: printing hung");
    installed_ = install_test_printer(port_path());
  }
  static std::string port_path() {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    return std::string(temp) + "glyphora_print_port.ps";
  }
  void SetUp() override {
    if (!installed_) GLYPH_MISSING() << "the prefix takes no test printer";
    shelltest::reset_shell(false);
    ui_set_box_answerer(remember_box);
    g_print_boxes.clear();
    g_settings_record.display_bilevel = 1;
    zone_set_host(pv_zone_host());
    ztype_reset();
    canvas = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr, nullptr, nullptr, nullptr);
    g_zone_canvas = canvas;
    pv_measure_canvas();
    g_scroll_x = g_scroll_y = 0;
    g_zoom_mode = 'w';
    GetProfileStringA("windows", "device", "", device_, sizeof device_);
    DeleteFileA(port_path().c_str());
  }
  void TearDown() override {
    WriteProfileStringA("windows", "device", device_[0] ? device_ : nullptr);
    prn_set_raster_caps(nullptr);
    pv_set_page({});
    if (page) pbm_destroy(page);
    kit_free(&kit);
    if (canvas) DestroyWindow(canvas);
    g_zone_canvas = nullptr;
    zone_set_host(zone_default_host());
    ui_set_box_answerer(nullptr);
  }
  bool corpus() {
    if (kit_load(corpus_page("p01.tif").c_str(), &kit, 1, kKitRgb, 1) != kKitOk) return false;
    page = pv_page_from_kit(&kit);
    pv_set_page({page, 300, nullptr, nullptr});
    pv_paint_page(nullptr, 0, 0, 0, 0);
    for (size_t i = 0; i < kZones.size(); ++i)
      zt_add_zone(nullptr, kZones[i].data(), 4, int32_t(i % 2), int32_t(i + 1), -1, 0);
    return true;
  }
  // Prints, keeps the job's PostScript as <name>.ps beside the screenshots and writes the
  // points the checker must find: the printable corner, then "p x y v" for sure page pixels
  // (device pixels; v 1 ink) and "o x y" on the zones' top edges where the page is blank.
  void print_and_expect(const char* name, int32_t image_x0, int32_t image_y0) {
    const ViewState before = view_state();
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(prn_print_view(canvas, name), 0);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_TRUE(view_state() == before) << "the view state is restored";
    EXPECT_TRUE(IsWindowEnabled(canvas));
    EXPECT_TRUE(g_print_boxes.empty());
    ASSERT_EQ(count_pages(port_path()), 1);
    ASSERT_TRUE(CopyFileA(port_path().c_str(), beside_screenshots(name, ".ps").c_str(), FALSE));
    HDC dc = CreateDCA("WINSPOOL", kPrinter, nullptr, nullptr);
    const int32_t w = GetDeviceCaps(dc, HORZRES), h = GetDeviceCaps(dc, VERTRES);
    const int32_t ox = GetDeviceCaps(dc, PHYSICALOFFSETX), oy = GetDeviceCaps(dc, PHYSICALOFFSETY);
    // The device-to-image mapping of the job: at fit-page the printer's zoom from the corner,
    // else one to one from the image point that was at the canvas's top-left.
    const ViewState saved = view_state();
    g_canvas_w = int16_t(w), g_canvas_h = int16_t(h);
    g_pixel_aspect = int16_t(pv_aspect_from(w, h, GetDeviceCaps(dc, HORZSIZE), GetDeviceCaps(dc, VERTSIZE)));
    DeleteDC(dc);
    pv_set_zoom(g_zoom_mode);
    const int32_t vx0 = g_zoom_mode == 'w' ? g_view_off_x : pv_image_to_view_x(image_x0);
    const int32_t vy0 = g_zoom_mode == 'w' ? g_view_off_y : pv_image_to_view_y(image_y0);
    std::string points = "corner " + std::to_string(ox) + " " + std::to_string(oy) + "\n";
    points += "size " + std::to_string(w) + " " + std::to_string(h) + "\n";
    points += "ms " + std::to_string(int(ms)) + "\n";
    int32_t inked = 0, blank = 0;
    for (int32_t y = 5; y < h - 5; y += 7)
      for (int32_t x = 5; x < w - 5; x += 11) {
        const int32_t ix = pv_view_to_image_x(x + vx0), iy = pv_view_to_image_y(y + vy0);
        const int32_t v = ix < pbm_width(page) && iy < pbm_rows(page) ? uniform(page, ix, iy) : -1;
        if (v < 0) continue;
        (v ? inked : blank)++;
        points += "p " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(v) + "\n";
      }
    for (const std::array<int16_t, 4>& zone : kZones)
      for (int32_t ix = zone[0] + 10; ix < zone[2] - 10; ix += 40) {
        const int32_t x = pv_image_to_view_x(ix) - vx0, y = pv_image_to_view_y(zone[1]) - vy0;
        if (x < 2 || y < 2 || x >= w - 2 || y >= h - 12) continue;
        bool blank_around = true;
        for (int32_t dy = -3; dy <= 12; ++dy) blank_around = blank_around && !ink(page, ix, zone[1] + dy);
        if (blank_around) points += "o " + std::to_string(x) + " " + std::to_string(y) + "\n";
      }
    g_canvas_w = saved.canvas_w, g_canvas_h = saved.canvas_h, g_pixel_aspect = saved.aspect;
    pv_set_zoom(g_zoom_mode);
    EXPECT_GT(inked, 50);
    EXPECT_GT(blank, 1000);
    shelltest::write_bytes(beside_screenshots(name, ".points"), points);
    std::printf("print %s: %.0f ms, %lu bytes of PostScript\n", name, ms,
                static_cast<unsigned long>(read_file(port_path()).size()));
  }
  HWND canvas = nullptr;
  PageBitmap* page = nullptr;
  KitBitmap kit{};
  char device_[400] = "";
  static bool installed_;
};
bool Printing::installed_ = false;

TEST_F(Printing, TheTestPrinterIsTheDefaultAndTakesBitmapsWhole) {
  char value[400];
  GetProfileStringA("windows", "device", "", value, sizeof value);
  PrnDevice d;
  ASSERT_TRUE(prn_split_device(value, &d)) << value;
  EXPECT_EQ(d.name, kPrinter);
  EXPECT_EQ(d.port, port_path());
  PrnRoad road = PrnRoad::kRefused;
  HDC dc = prn_get_printer_dc('g', &road);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(road, PrnRoad::kOnePage);
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 2329);
  EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 3358);
  DeleteDC(dc);
}

TEST_F(Printing, FitPageFromThePapersCorner) {
  if (!corpus()) GLYPH_MISSING() << "no corpus page";
  g_zoom_mode = 'w';
  print_and_expect("print_fit_page", 0, 0);
}

TEST_F(Printing, HundredPercentFromTheImagePointAtTheCanvasCorner) {
  if (!corpus()) GLYPH_MISSING() << "no corpus page";
  g_zoom_mode = '1';
  pv_set_zoom('1');
  g_scroll_x = 600, g_scroll_y = 1200;
  const int32_t ix = pv_view_to_image_x(g_scroll_x), iy = pv_view_to_image_y(g_scroll_y);
  print_and_expect("print_100_middle", ix, iy);
}

TEST_F(Printing, BandsThroughNextbandWhenTheDriverBands) {
  if (!corpus()) GLYPH_MISSING() << "no corpus page";
  prn_set_raster_caps(banding_caps);
  g_zoom_mode = 'w';
  print_and_expect("print_fit_page_bands", 0, 0);
}

TEST_F(Printing, StopEndsWithAbortDocAndNoPage) {
  if (!corpus()) GLYPH_MISSING() << "no corpus page";
  for (PrnRasterCaps caps : {PrnRasterCaps(nullptr), PrnRasterCaps(banding_caps)}) {
    prn_set_raster_caps(caps);
    DeleteFileA(port_path().c_str());
    const ViewState before = view_state();
    HANDLE stopper = CreateThread(nullptr, 0, press_stop, nullptr, 0, nullptr);
    EXPECT_EQ(prn_print_view(canvas, "stopped"), -1);
    WaitForSingleObject(stopper, 30000);
    CloseHandle(stopper);
    EXPECT_TRUE(view_state() == before);
    EXPECT_EQ(count_pages(port_path()), 0);
    EXPECT_EQ(g_progress_dialog, nullptr);
    EXPECT_TRUE(IsWindowEnabled(canvas));
  }
}

TEST_F(Printing, RefusalsShowTheirMessageAndPrintNothing) {
  struct Case {
    const char* device;  // null: the test printer
    PrnRasterCaps caps;
    const char* message;
  } cases[] = {
      {"", nullptr, "No device for printing available"},
      {"windows", nullptr, "No device for printing available"},
      {"Nowhere,nosuchdriver.drv,C:\\nowhere.ps", nullptr, "Can't use this printer (DC)"},
      {nullptr, no_bitblt_caps, "Can't use this printer for graphics"},
  };
  g_zoom_mode = '1';
  g_scroll_x = 40;
  for (const Case& c : cases) {
    if (c.device) WriteProfileStringA("windows", "device", c.device);
    else WriteProfileStringA("windows", "device", device_);
    prn_set_raster_caps(c.caps);
    g_print_boxes.clear();
    const ViewState before = view_state();
    EXPECT_EQ(prn_print_view(canvas, "refused"), -1) << c.message;
    ASSERT_EQ(g_print_boxes.size(), 1u) << c.message;
    EXPECT_EQ(g_print_boxes[0].text, c.message);
    EXPECT_TRUE(view_state() == before);
    EXPECT_EQ(GetFileAttributesA(port_path().c_str()), INVALID_FILE_ATTRIBUTES);
  }
}

TEST_F(Printing, PropertiesDialogOpensAndCancels) {
  bool seen = false;
  shelltest::DialogAnswer answer([&](HWND dialog) {
    seen = true;
    shelltest::capture(dialog, "printer_properties");
    PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
  });
  {
    shelltest::Deadline deadline(60000, "printer_properties");
    prn_printer_setup(nullptr);
  }
  EXPECT_TRUE(seen);
  EXPECT_TRUE(g_print_boxes.empty());
  WriteProfileStringA("windows", "device", nullptr);
  prn_printer_setup(nullptr);
  ASSERT_EQ(g_print_boxes.size(), 1u);
  EXPECT_EQ(g_print_boxes[0].text, "No device for printing available");
}

// ---- the wizard ----

// The wizard's pages played from a queue: one step a tick of a thread timer, each on the page
// shown then (a step that presses a button ends that page; the next step meets the next one).
std::deque<std::function<void(HWND)>> g_steps;
std::vector<int32_t> g_pages_seen;

int32_t page_number(HWND page) { return int32_t(GetWindowLongPtrA(page, GWLP_USERDATA)); }

bool g_in_step = false;  // a step that pumps (a screenshot) meets the timer again

bool g_text_format_seen = false;  // the Text format dialog opened from the wizard's output page

VOID CALLBACK play_step(HWND, UINT, UINT_PTR, DWORD) {
  HWND page = g_wizard_page;
  if (g_in_step || g_steps.empty() || !page || !IsWindowVisible(page)) return;
  g_pages_seen.push_back(page_number(page));
  std::function<void(HWND)> step = std::move(g_steps.front());
  g_steps.pop_front();
  g_in_step = true;
  step(page);
  g_in_step = false;
}

void press(HWND page, int32_t id) {
  SendMessageA(page, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(page, id)));
}
std::function<void(HWND)> pressing(int32_t id) {
  return [id](HWND page) { press(page, id); };
}

std::string item_text(HWND page, int32_t id) {
  char t[300] = "";
  GetDlgItemTextA(page, id, t, sizeof t);
  return t;
}

// Selects the language `number` in page 4's combo box.
void choose_language(HWND page, int32_t number) {
  HWND combo = GetDlgItem(page, 5377);
  const int32_t n = int32_t(SendMessageA(combo, CB_GETCOUNT, 0, 0));
  for (int32_t i = 0; i < n; ++i)
    if (SendMessageA(combo, CB_GETITEMDATA, i, 0) == number) SendMessageA(combo, CB_SETCURSEL, i, 0);
}

// Cancels the next dialog that opens over the wizard (a one-shot timer): the dialogs its
// Change buttons open are tested on their own.
VOID CALLBACK cancel_next_dialog(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND d = GetActiveWindow();
  if (!d || d == g_wizard_page || GetParent(g_wizard_page) == d) return;
  KillTimer(nullptr, timer);
  g_text_format_seen = true;
  SendMessageA(d, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
}
void cancelling_next_dialog() {
  g_text_format_seen = false;
  SetTimer(nullptr, 0, 200, cancel_next_dialog);
}

class Wizard : public testing::Test {
 protected:
  void SetUp() override {
    shelltest::reset_shell(false);
    const std::string dir = shelltest::fresh_program_folder("wizard");
    shelltest::write_bytes(dir + "eng.ytr", std::string("\x00\x01", 2));
    shelltest::write_bytes(dir + "grm.ytr", std::string("\x00\x02", 2));
    main = CreateWindowExA(0, "STATIC", "main", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr, nullptr, nullptr, nullptr);
    g_steps.clear();
    g_pages_seen.clear();
    g_settings_record.input_source = kSourceScanner;
    g_settings_record.scan_resolution = 300;
    g_settings_record.paper_size = 4;  // A4
    g_settings_record.brightness = 128;
    g_settings_record.output_format = 28;       // Rich Text Format, which every Latin language takes
    g_settings_record.file_format_name = 4792;
    // The settings' scanner: the file-reading module, its model named in its INI file.
    CopyFileA((shelltest::binary_folder() + "..\\outside\\scanner\\twainfil.d32").c_str(), (dir + "twainfil.d32").c_str(),
              FALSE);
    WritePrivateProfileStringA("scanner", "model0", "Flatbed 2400", (dir + "twainfil.ini").c_str());
    std::snprintf(g_settings_record.scanner_name, sizeof g_settings_record.scanner_name, "twainfil");
    g_settings_record.scanner_index = 0;
    g_wizard_at_start = 1;
    timer = SetTimer(nullptr, 0, 150, play_step);
  }
  void TearDown() override {
    KillTimer(nullptr, timer);
    DestroyWindow(main);
    WriteProfileStringA(g_app_name, "Wizard", nullptr);
    WriteProfileStringA(g_app_name, "autoiswizard", nullptr);
  }
  int32_t run(const char* name) {
    shelltest::Deadline deadline(60000, name);
    return wiz_run(main);
  }
  // The command posted to the main window, 0 when none.
  int32_t posted_command(LPARAM* lparam) {
    MSG m;
    if (!PeekMessageA(&m, main, WM_COMMAND, WM_COMMAND, PM_REMOVE)) return 0;
    *lparam = m.lParam;
    return LOWORD(m.wParam);
  }
  HWND main = nullptr;
  UINT_PTR timer = 0;
};

TEST_F(Wizard, ScannerSourceWalksSixPagesAndGoStartsAutomaticOcr) {
  for (int32_t page = 1; page <= 6; ++page)
    g_steps.push_back([page](HWND p) {
      shot(p, ("wizard_page" + std::to_string(page)).c_str());
      press(p, 5579);
    });
  EXPECT_EQ(run("wizard_scanner"), 0);
  EXPECT_EQ(g_pages_seen, (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
  LPARAM lparam = 0;
  EXPECT_EQ(posted_command(&lparam), 5910);
  EXPECT_EQ(lparam, -1);
  EXPECT_EQ(g_wizard_page, nullptr);
}

TEST_F(Wizard, AnImageFileSkipsTheScannerPageBothWays) {
  std::vector<std::string> texts;
  g_steps = {pressing(5579),
             [](HWND p) {
               SendMessageA(GetDlgItem(p, 5441), BM_CLICK, 0, 0);  // "&Image file"
               press(p, 5579);
             },
             pressing(5575), pressing(5575),
             [&](HWND p) {
               texts.push_back(item_text(p, 1344));
               EXPECT_FALSE(IsWindowEnabled(GetDlgItem(p, 5575))) << "no Back on the first page";
               press(p, IDCANCEL);
             }};
  EXPECT_EQ(run("wizard_file"), -1);
  EXPECT_EQ(g_pages_seen, (std::vector<int32_t>{1, 2, 4, 2, 1}));
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find(g_caption), std::string::npos) << "the welcome text names the program: " << texts[0];
  EXPECT_EQ(g_settings_record.input_source, kSourceScanner) << "Cancel puts the source back";
  LPARAM lparam = 0;
  EXPECT_EQ(posted_command(&lparam), 0);
}

TEST_F(Wizard, CancelAfterALanguageChangeRestoresTheRecordAndTheLanguage) {
  set_set_ocr_language(1);
  uint8_t before[kSettingsRecordSize], after[kSettingsRecordSize];
  settings_to_bytes(g_settings_record, before);
  int32_t language_on_page_5 = 0;
  g_steps = {pressing(5579),
             [](HWND p) {
               CheckDlgButton(p, 5442, BST_CHECKED);
               CheckDlgButton(p, 5443, BST_CHECKED);
               press(p, 5579);
             },
             pressing(5579),
             [](HWND p) {
               choose_language(p, 2);
               press(p, 5579);
             },
             [&](HWND p) {
               language_on_page_5 = set_ocr_language();
               press(p, IDCANCEL);
             }};
  EXPECT_EQ(run("wizard_language"), -1);
  EXPECT_EQ(g_pages_seen, (std::vector<int32_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(language_on_page_5, 2);
  EXPECT_EQ(set_ocr_language(), 1);
  settings_to_bytes(g_settings_record, after);
  EXPECT_EQ(std::memcmp(before, after, kSettingsRecordSize), 0);
}

TEST_F(Wizard, TheStartUpFlagIsWrittenEvenWhenCancelled) {
  g_steps = {[](HWND p) {
    CheckDlgButton(p, 5440, BST_UNCHECKED);
    press(p, IDCANCEL);
  }};
  EXPECT_EQ(run("wizard_flag"), -1);
  char value[8] = "";
  GetProfileStringA(g_app_name, "Wizard", "", value, sizeof value);
  EXPECT_STREQ(value, "0");
  EXPECT_EQ(g_wizard_at_start, 0);
}

TEST_F(Wizard, ScannerPageValuesAndAutomaticBrightness) {
  struct Seen {
    std::string model, resolution, format, brightness;
    bool label;
  };
  std::vector<Seen> seen;
  auto look = [&](HWND p) {
    seen.push_back({item_text(p, 1290), item_text(p, 1291), item_text(p, 1292), item_text(p, 1293),
                    IsWindowEnabled(GetDlgItem(p, 1349)) != 0});
  };
  g_steps = {pressing(5579), pressing(5579),
             [&](HWND p) {
               look(p);
               g_settings_record.brightness = kAutomaticLevel;
               g_settings_record.paper_size = 4 | 0x8000;
               cancelling_next_dialog();
               press(p, 5518);  // "&Change...": the scanner settings (cancelled), then the values again
               look(p);
               shot(p, "wizard_page3_automatic");
               press(p, IDCANCEL);
             }};
  EXPECT_EQ(run("wizard_scanner_page"), -1);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].model, "Flatbed 2400");
  EXPECT_EQ(seen[0].resolution, "300 dpi");
  EXPECT_EQ(seen[0].format, "A4");
  EXPECT_EQ(seen[0].brightness, "128");
  EXPECT_TRUE(seen[0].label);
  EXPECT_EQ(seen[1].format, "A4 (L)");
  EXPECT_EQ(seen[1].brightness, "");
  EXPECT_FALSE(seen[1].label);
  EXPECT_EQ(g_later.handled, std::vector<int32_t>{5381});
  EXPECT_EQ(g_settings_record.brightness, 128) << "Cancel restores it";
}

TEST_F(Wizard, ARefusedLanguageKeepsPageFour) {
  set_set_ocr_language(1);
  g_settings_record.output_format = 26;  // a format no Latin language takes
  g_steps = {pressing(5579), pressing(5579), pressing(5579),
             [](HWND p) {
               choose_language(p, 2);
               cancelling_next_dialog();  // the user keeps the format in the Text format dialog
               press(p, 5579);
             },
             [](HWND p) { press(p, IDCANCEL); }};
  EXPECT_EQ(run("wizard_refused"), -1);
  EXPECT_EQ(g_pages_seen, (std::vector<int32_t>{1, 2, 3, 4, 4}));
  EXPECT_EQ(set_ocr_language(), 1);
}

TEST_F(Wizard, OutputPageAndCloseFromOutside) {
  g_settings_record.merge_lines = 1;
  std::vector<std::string> seen;
  g_steps = {pressing(5579), pressing(5579), pressing(5579), pressing(5579),
             [&](HWND p) {
               seen = {item_text(p, 1294), item_text(p, 1295)};
               cancelling_next_dialog();
               press(p, 5518);  // the Text format dialog, cancelled
               wiz_close();
             }};
  g_wizard_pending = 1;
  EXPECT_EQ(run("wizard_close"), -1);
  EXPECT_EQ(g_pages_seen, (std::vector<int32_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(seen, (std::vector<std::string>{"Rich Text Format", "On"}));
  EXPECT_TRUE(g_text_format_seen);
  EXPECT_EQ(g_wizard_pending, 0);
  EXPECT_EQ(g_wizard_page, nullptr);
}

}  // namespace
