// Scan figures: an A4 page at 300 dpi (2480 x 3508) scanned through the file-reading scanner
// module "twainfil.d32" in each way a page can come (bilevel rows, grey rows, colour rows, a
// packed DIB), N pages each, through the program's real binding (load, session, parameters,
// start, transfer, close); prints the median seconds per page of each way. Run it under Wine
// (tools/wine-run .../scan_bench.exe [PAGES]); the module is taken from the build tree.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/settings/settings_record.h"
#include "app/shell/scan/scan_binding.h"
#include "app/shell/services/settings_win32.h"
#include "app/shell/services/shell_globals.h"
#include "bench/win32_clock.h"

namespace {

constexpr int32_t kWidth = 2480, kHeight = 3508;  // A4 at 300 dpi

void write_page(const std::string& path, const char* magic, int32_t row_bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fprintf(f, "%s\n%d %d\n%s", magic, kWidth, kHeight, magic[1] == '4' ? "" : "255\n");
  std::vector<char> row(static_cast<size_t>(row_bytes));
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t i = 0; i < row_bytes; ++i) row[size_t(i)] = char((i * 13 + y * 7) & 0xFF);
    std::fwrite(row.data(), 1, row.size(), f);
  }
  std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
  const int32_t pages = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  char exe[MAX_PATH];
  GetModuleFileNameA(nullptr, exe, MAX_PATH);
  std::string bin = exe;
  bin.resize(bin.find_last_of('\\') + 1);
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  const std::string dir = std::string(temp) + "glyphora_scan_bench\\", folder = dir + "pages";
  CreateDirectoryA(dir.c_str(), nullptr);
  CreateDirectoryA(folder.c_str(), nullptr);
  CopyFileA((bin + "..\\outside\\scanner\\twainfil.d32").c_str(), (dir + "twainfil.d32").c_str(), FALSE);
  std::snprintf(g_program_dir, sizeof g_program_dir, "%s", dir.c_str());
  g_instance = GetModuleHandleA(nullptr);
  settings_install_host();
  WriteProfileStringA(g_app_name, "Scanner32", "twainfil,0");
  const std::string ini = dir + "twainfil.ini";
  WritePrivateProfileStringA("scanner", "folder", folder.c_str(), ini.c_str());
  SettingsRecord& r = g_settings_record;
  std::snprintf(r.scanner_name, sizeof r.scanner_name, "twainfil");
  r.scanner_index = 0, r.input_source = kSourceScanner, r.scan_resolution = 300, r.paper_size = 4;
  r.brightness = r.contrast = kAutomaticLevel;
  struct Way {
    const char* name;
    const char* magic;
    int32_t row_bytes, mode, dib;
  };
  const Way ways[] = {{"bilevel rows", "P4", (kWidth + 7) / 8, 0, 0},
                      {"grey rows", "P5", kWidth, 2, 0},
                      {"colour rows", "P6", 3 * kWidth, 3, 0},
                      {"colour DIB", "P6", 3 * kWidth, 3, 1}};
  for (const Way& w : ways) {
    DeleteFileA((folder + "\\page.pnm").c_str());
    write_page(folder + "\\page.pnm", w.magic, w.row_bytes);
    WritePrivateProfileStringA("scanner", "dib", w.dib ? "1" : "0", ini.c_str());
    r.scan_mode = w.mode;
    std::vector<double> seconds;
    for (int32_t i = 0; i < pages; ++i) {
      const double t0 = now_ms();
      int32_t rows = -1;
      if (pipe_scan_page(nullptr, 1, true) == 1) {
        ScanPage page;
        rows = pipe_scan_transfer(&page);
        pipe_scan_close();
        scan_page_free(&page);
      }
      scan_unload_module();  // the next page is the module's first file again
      seconds.push_back((now_ms() - t0) / 1000.0);
      if (rows != kHeight) std::fprintf(stderr, "%s: %d rows\n", w.name, rows);
    }
    std::printf("%-13s %d pages, median %.3f s per A4 page\n", w.name, pages, median(seconds));
  }
  return 0;
}
