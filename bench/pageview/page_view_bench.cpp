// Paint figures of the page view: an A4 page at 300 dpi (the corpus page p02, or the page
// given) painted whole into an 800 x 600 canvas at fit-page and at 100 %, N times each; prints
// every run's milliseconds and the median of each zoom. Run it under Wine with a display
// (GLYPHORA_XVFB=1 tools/wine-run .../page_view_bench.exe [RUNS] [PAGE]).
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/shell/view/page_view.h"
#include "app/shell/services/shell_globals.h"
#include "app/zones/zone_view.h"
#include "bench/win32_clock.h"

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  const std::string page = argc > 2 ? argv[2] : "Z:\\work\\shared\\corpus\\p02.tif";
  KitBitmap kb{};
  if (kit_load(page.c_str(), &kb, 1, kKitRgb, 1) != kKitOk) {
    std::fprintf(stderr, "cannot load %s\n", page.c_str());
    return 1;
  }
  PageBitmap* bm = pv_page_from_kit(&kb);
  pv_set_page({bm, 300, nullptr, nullptr});
  g_instance = GetModuleHandleA(nullptr);
  g_colour_display = 1;
  zone_set_host(pv_zone_host());
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.hInstance = g_instance;
  wc.lpszClassName = "PageViewBench";
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
  RegisterClassA(&wc);
  g_zone_canvas = CreateWindowExA(0, "PageViewBench", "", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr, nullptr,
                                  g_instance, nullptr);
  pv_measure_canvas();
  std::printf("page %d x %d, canvas %d x %d\n", kb.width, kb.height, g_canvas_w, g_canvas_h);
  for (char mode : {'w', '1'}) {
    g_zoom_mode = mode;
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
      const double t0 = now_ms();
      pv_paint_page(g_zone_canvas, 0, 0, 0, 0);
      GdiFlush();
      ms.push_back(now_ms() - t0);
      MSG m;
      while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    }
    std::printf("%s:", mode == 'w' ? "fit-page" : "100 %");
    for (double v : ms) std::printf(" %.1f", v);
    std::printf("  median %.1f ms\n", median(ms));
  }
  DestroyWindow(g_zone_canvas);
  pbm_destroy(bm);
  kit_free(&kb);
  return 0;
}
