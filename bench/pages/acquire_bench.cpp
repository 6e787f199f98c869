// Time and peak memory to acquire one A4 page through the page pipeline (load, normalise,
// deskew, binarise, the "mlt" file; no engine): a page of text-like blocks, slightly skewed,
// written as the kit's own file in bilevel, grey and colour, and as a JPEG (stb's writer).
// One page per run, so the process's peak memory is the page's:
//   acquire_bench KIND DPI FOLDER   (KIND bilevel, grey, colour or jpeg; DPI 300 or 600)
//   acquire_bench file 0 FOLDER PATH (any page file, such as one too big for the address space)
// The page is written by a first run with MAKE as a fifth word, then acquired by a second, so
// that the process's peak memory is the acquisition's.
// Prints: kind dpi milliseconds peak-MB result last-error.
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "stb_image_write.h"

#include "app/pages/pipeline.h"
#include "app/settings/settings_record.h"

namespace {

int32_t g_error = 0;

// Grey values of an A4 page: rows of word blocks, falling 2 pixels in 512 to the right.
std::vector<uint8_t> page_pixels(int32_t w, int32_t h, int32_t dpi) {
  std::vector<uint8_t> g(size_t(w) * size_t(h), 235);
  const int32_t line = dpi / 6, xh = dpi / 25, margin = dpi;
  uint32_t seed = 12345;
  for (int32_t y0 = margin; y0 + line < h - margin; y0 += line) {
    for (int32_t x = margin; x < w - margin;) {
      seed = seed * 1103515245u + 12345u;
      const int32_t word = dpi / 8 + int32_t(seed >> 16) % (dpi / 3);
      for (int32_t xx = x; xx < x + word && xx < w - margin; ++xx) {
        const int32_t shift = xx * 2 / 512;
        for (int32_t y = y0 + shift; y < y0 + shift + xh && y < h; ++y) g[size_t(y) * size_t(w) + size_t(xx)] = 30;
      }
      x += word + dpi / 12;
    }
  }
  return g;
}

double now_ms() {
  LARGE_INTEGER f, c;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&c);
  return double(c.QuadPart) * 1000.0 / double(f.QuadPart);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: acquire_bench KIND DPI FOLDER\n");
    return 2;
  }
  const std::string kind = argv[1], folder = std::string(argv[3]) + "\\";
  const int32_t dpi = std::atoi(argv[2]);
  const int32_t w = dpi * 827 / 100, h = dpi * 1169 / 100;
  const bool make = argc > 4 && std::strcmp(argv[argc - 1], "MAKE") == 0;
  std::string path = folder + "page_" + kind + "_" + argv[2] + (kind == "jpeg" ? ".jpg" : ".cmp");
  if (kind == "file") {
    path = argv[4];
  } else if (make) {
    const std::vector<uint8_t> g = page_pixels(w, h, dpi);
    if (kind == "jpeg") {
      std::vector<uint8_t> rgb(g.size() * 3);
      for (size_t i = 0; i < g.size(); ++i) rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = g[i];
      stbi_write_jpg(path.c_str(), w, h, 3, rgb.data(), 90);
    } else {
      const int32_t bits = kind == "bilevel" ? 1 : kind == "grey" ? 8 : 24;
      KitBitmap bm{};
      if (kit_create(&bm, w, h, bits, kKitTopDown) != kKitOk) return 3;
      bm.x_res = bm.y_res = dpi;
      for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = kit_row(&bm, y);
        for (int32_t x = 0; x < w; ++x) {
          const uint8_t v = g[size_t(y) * size_t(w) + size_t(x)];
          if (bits == 1) row[x / 8] |= uint8_t(v < 128 ? 0x80 >> (x % 8) : 0);
          else if (bits == 8) row[x] = v;
          else row[3 * x] = v, row[3 * x + 1] = uint8_t(v * 9 / 10), row[3 * x + 2] = v;
        }
      }
      kit_save_cmp(path.c_str(), &bm);
      kit_free(&bm);
    }
    return 0;
  }
  PipeHost host{};
  host.set_error = [](int32_t code) {
    if (!g_error) g_error = code;
  };
  host.assume_resolution = [](const char*, int32_t) { return 1; };  // a JPEG states no resolution
  pipe_set_host(host);
  g_settings_record = SettingsRecord{};
  g_settings_record.auto_deskew = 1;
  pt_reset(&g_pt);
  g_pt.folder = folder;
  // The page's own memory only: the peak before the acquisition is subtracted.
  PROCESS_MEMORY_COUNTERS before{}, after{};
  EmptyWorkingSet(GetCurrentProcess());
  GetProcessMemoryInfo(GetCurrentProcess(), &before, sizeof before);
  const double t0 = now_ms();
  const int32_t r = pipe_add_pages(path.c_str());
  const double t1 = now_ms();
  GetProcessMemoryInfo(GetCurrentProcess(), &after, sizeof after);
  std::printf("%s %d %.0f ms peak %.1f MB (process %.1f MB) result %d error %d\n", kind.c_str(), dpi, t1 - t0,
              double(after.PeakPagefileUsage - before.PagefileUsage) / 1048576.0,
              double(after.PeakPagefileUsage) / 1048576.0, r, g_error);
  pipe_delete_temp_files();
  if (kind != "file") std::remove(path.c_str());
  return 0;
}
