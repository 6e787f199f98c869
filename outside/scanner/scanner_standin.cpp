// A scanner module that reads its pages from files: each start takes the next PBM, PGM, PPM or
// BMP file (name order) of the folder named in the module's INI file ("<module>.ini" beside
// the ".d32"), and hands it back row by row in the mode the program set (bilevel rows 1 =
// black, grey bytes, colour blue-green-red) or, when asked, whole as a packed DIB. The INI
// describes the imagined scanner: its sources, the resolutions, paper codes and modes it
// accepts, brightness and contrast ranges, a feeder (model, loaded, ready), one page at a
// time, a short scan, a failing open, pending scans and inversion. Every call the program
// makes is appended to the call log named by the INI's "log" key, one line each, for tests.
//
// The same source builds "twainfil.d32" (several sources) and the one-source modules; a
// variant built with SCAN_STANDIN_NO_MODEL_NAME lacks ordinal 10 (a module to be refused).
#include <windows.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/shell/scan/scan_module.h"
#include "platform/imaging/imaging.h"

namespace {

HINSTANCE g_self = nullptr;

std::string ini_path() {
  char p[MAX_PATH];
  GetModuleFileNameA(g_self, p, sizeof p);
  std::string s = p;
  const size_t dot = s.find_last_of('.');
  return (dot == std::string::npos ? s : s.substr(0, dot)) + ".ini";
}
int32_t ini_int(const char* key, int32_t fallback) {
  return int32_t(GetPrivateProfileIntA("scanner", key, fallback, ini_path().c_str()));
}
std::string ini_text(const char* key, const char* fallback = "") {
  char t[1024];
  GetPrivateProfileStringA("scanner", key, fallback, t, sizeof t, ini_path().c_str());
  return t;
}
// A comma-separated list of numbers; empty when the key is absent.
std::vector<int32_t> ini_list(const char* key) {
  std::vector<int32_t> out;
  const std::string t = ini_text(key);
  size_t i = 0;
  while (i < t.size()) {
    size_t e = t.find(',', i);
    if (e == std::string::npos) e = t.size();
    if (e > i) out.push_back(int32_t(std::strtol(t.substr(i, e - i).c_str(), nullptr, 0)));
    i = e + 1;
  }
  return out;
}
bool accepted(const char* key, int32_t v) {
  const std::vector<int32_t> l = ini_list(key);
  return l.empty() || std::find(l.begin(), l.end(), v) != l.end();
}

void log_line(const char* format, ...) {
  const std::string path = ini_text("log");
  if (path.empty()) return;
  char line[512];
  va_list a;
  va_start(a, format);
  std::vsnprintf(line, sizeof line, format, a);
  va_end(a);
  if (FILE* f = std::fopen(path.c_str(), "ab")) {
    std::fprintf(f, "%s\n", line);
    std::fclose(f);
  }
}

// The module's state across sessions (the files of the feeder are taken in turn).
int32_t g_source = 0;
int32_t g_next_file = 0;
int32_t g_invert = 0;

struct Context {
  int32_t mode = 0, feeder = 0, resolution = 0;
  KitBitmap page{};
  int32_t row = 0, deliver = 0;
};

std::vector<std::string> page_files() {
  std::vector<std::string> out;
  const std::string folder = ini_text("folder");
  if (folder.empty()) return out;
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return out;
  do {
    if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) out.push_back(folder + "\\" + fd.cFileName);
  } while (FindNextFileA(h, &fd));
  FindClose(h);
  std::sort(out.begin(), out.end());
  return out;
}
int32_t files_left() { return std::max(0, int32_t(page_files().size()) - g_next_file); }

uint8_t luminance(KitBitmap* bm, const uint8_t* row, int32_t x) {
  if (bm->bits_per_pixel == 24) {
    const uint8_t* p = row + 3 * x;
    const int32_t r = p[bm->colour_order == kKitBgr ? 2 : 0], g = p[1], b = p[bm->colour_order == kKitBgr ? 0 : 2];
    return uint8_t((r * 30 + g * 59 + b * 11) / 100);
  }
  const int32_t v = bm->bits_per_pixel == 1 ? (row[x >> 3] >> (7 - (x & 7))) & 1 : row[x];
  const uint8_t* c = bm->palette[v];
  return uint8_t((c[0] * 30 + c[1] * 59 + c[2] * 11) / 100);
}

// One row of the page in the session's mode into out (bytes_per_row bytes).
void make_row(Context* c, int32_t y, uint8_t* out, int32_t bytes) {
  std::memset(out, 0, size_t(bytes));
  KitBitmap* bm = &c->page;
  const uint8_t* row = kit_row(bm, std::min(y, bm->height - 1));
  for (int32_t x = 0; x < bm->width; ++x) {
    if (c->mode == 3) {
      uint8_t rgb[3];
      if (bm->bits_per_pixel == 24) {
        const uint8_t* p = row + 3 * x;
        const bool bgr = bm->colour_order == kKitBgr;
        rgb[0] = p[bgr ? 2 : 0], rgb[1] = p[1], rgb[2] = p[bgr ? 0 : 2];
      } else {
        const int32_t v = bm->bits_per_pixel == 1 ? (row[x >> 3] >> (7 - (x & 7))) & 1 : row[x];
        std::memcpy(rgb, bm->palette[v], 3);
      }
      out[3 * x] = rgb[2], out[3 * x + 1] = rgb[1], out[3 * x + 2] = rgb[0];  // blue first
    } else if (c->mode == 2) {
      out[x] = luminance(bm, row, x);
    } else if (luminance(bm, row, x) < 128) {
      out[x >> 3] = uint8_t(out[x >> 3] | (0x80 >> (x & 7)));  // 1 = black
    }
  }
}

int32_t SCAN_CALL op_query(ScanSession* s, int32_t param, int32_t item, int32_t zero) {
  int32_t answer = 0;
  if (param == kScanParamFeeder && item == kScanFeederLoaded) answer = ini_int("loaded", files_left() > 0 ? 1 : 0);
  if (param == kScanParamFeeder && item == kScanFeederReady) answer = ini_int("ready", files_left() > 0 ? 1 : 0);
  log_line("query %d %d %d = %d", param, item, zero, answer);
  (void)s;
  return answer;
}
ScanQueryFn g_queries[1] = {op_query};

int32_t SCAN_CALL op_start(ScanSession* s, HGLOBAL* dib) {
  Context* c = static_cast<Context*>(s->context);
  const std::vector<std::string> files = page_files();
  log_line("start feeder=%d", c->feeder);
  if (g_next_file >= int32_t(files.size())) return c->feeder ? kScanFeederEmpty : -1;
  const std::string file = files[size_t(g_next_file++)];
  kit_free(&c->page);
  const size_t dot = file.find_last_of('.');
  const bool as_dib = ini_int("dib", 0) != 0;
  const bool raw_dib = as_dib && dot != std::string::npos && _stricmp(file.c_str() + dot, ".bmp") == 0;
  if (!raw_dib && kit_load(file.c_str(), &c->page, 0, kKitRgb, 1) < 0) {
    log_line("unreadable %s", file.c_str());
    return -2;
  }
  if (as_dib) {
    // A BMP file's own DIB (after its 14-byte file header) goes as it is, so a lying header
    // reaches the program; other files are written as a DIB by the kit.
    std::vector<uint8_t> bytes;
    if (raw_dib) {
      if (FILE* f = std::fopen(file.c_str(), "rb")) {
        uint8_t b[65536];
        size_t n;
        while ((n = std::fread(b, 1, sizeof b, f)) > 0) bytes.insert(bytes.end(), b, b + n);
        std::fclose(f);
      }
      if (bytes.size() > 14) bytes.erase(bytes.begin(), bytes.begin() + 14);
    } else {
      bytes.resize(kit_dib_size(&c->page));
      kit_write_dib(&c->page, bytes.data(), uint32_t(bytes.size()));
    }
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
    GlobalUnlock(h);
    *dib = h;
    return 0;
  }
  const int32_t w = c->page.width;
  s->width = uint32_t(w);
  s->rows = ini_int("announce_rows", c->page.height);
  s->bytes_per_row = ini_int("bytes_per_row", c->mode == 3 ? 3 * w : c->mode == 2 ? w : (w + 7) / 8);
  c->row = 0;
  c->deliver = std::min(s->rows, ini_int("deliver_rows", s->rows));
  return 0;
}
int32_t SCAN_CALL op_stop(ScanSession* s) {
  (void)s;
  log_line("stop");
  return 0;
}
int32_t SCAN_CALL op_read(ScanSession* s, uint8_t* buffer, int32_t rows, int32_t zero) {
  Context* c = static_cast<Context*>(s->context);
  if (rows != 1 || zero != 0) log_line("read %d %d", rows, zero);
  if (c->row >= c->deliver || !(c->page.flags & kKitAllocated)) return 0;
  make_row(c, c->row++, buffer, s->bytes_per_row);
  return 1;
}
int32_t SCAN_CALL op_release(ScanSession* s) {
  (void)s;
  log_line("release");
  return 0;
}
int32_t SCAN_CALL op_set_param(ScanSession* s, int32_t code, int32_t value) {
  Context* c = static_cast<Context*>(s->context);
  bool ok = true;
  switch (code) {
    case kScanParamResolution:
      ok = accepted("resolutions", value);
      if (ok) c->resolution = value, s->language_or_dpi = uint32_t(value);
      break;
    case kScanParamOption: ok = value == 0 || ini_int("option", 0) != 0; break;
    case kScanParamPaper:
      ok = accepted("papers", value & ~kScanLandscape) && (!(value & kScanLandscape) || ini_int("landscape", 1));
      break;
    case kScanParamMode:
      ok = accepted("modes", value);
      if (ok) c->mode = value;
      break;
    case kScanParamFeeder: c->feeder = value; break;
    case kScanParamEleven: ok = ini_int("eleven", 1) != 0 || value == 0; break;
    default: break;
  }
  log_line("param %d %d%s", code, value, ok ? "" : " refused");
  return ok ? 0 : -1;
}

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_self = self;
  return TRUE;
}

int32_t SCAN_CALL scan_open(ScanSession* s, HWND) {
  log_line("open flags=%u magic=%08x language=%u mode=%u", s->flags, s->magic, s->language_or_dpi, s->mode);
  if (ini_int("fail_open", 0)) return -1;
  Context* c = new Context;
  s->context = c;
  s->queries = g_queries;
  s->ops.start = op_start;
  s->ops.stop = op_stop;
  s->ops.read_rows = op_read;
  s->ops.release = op_release;
  s->ops.set_param = op_set_param;
  s->language_or_dpi = uint32_t(ini_int("dpi", 0));
  return 0;
}
void SCAN_CALL scan_free(void* context) {
  log_line("free");
  Context* c = static_cast<Context*>(context);
  kit_free(&c->page);
  delete c;
}
#ifndef SCAN_STANDIN_NO_MODEL_NAME
const char* SCAN_CALL scan_model_name() {
  static char g_model[128];
  char key[16];
  std::snprintf(key, sizeof key, "model%d", g_source);
  char fallback[64];
  std::snprintf(fallback, sizeof fallback, "File scanner %d", g_source + 1);
  std::snprintf(g_model, sizeof g_model, "%s", ini_text(key, fallback).c_str());
  return g_model;
}
#endif
int32_t SCAN_CALL scan_command(int32_t code) {
  int32_t answer = 0;
  if (code >= kScanCmdSelectSource) {
    g_source = code - kScanCmdSelectSource;
  } else if (code == kScanCmdSourceCount) {
    answer = ini_int("sources", 1) - 1;
  } else if (code == kScanCmdBrightnessRange || code == kScanCmdContrastRange) {
    const std::vector<int32_t> r = ini_list(code == 0 ? "brightness" : "contrast");
    if (r.size() == 2) answer = int32_t((uint32_t(r[0]) & 0xFFFF) | (uint32_t(r[1]) << 16));
  } else if (code == kScanCmdMayConfigure) {
    answer = ini_int("config", 1);
  } else if (code == kScanCmdOnePage) {
    answer = ini_int("one_page", 0);
  }
  log_line("command %d = %d", code, answer);
  return answer;
}
void SCAN_CALL dsc_puthwnd(HWND) {}
void SCAN_CALL dsc_set_lang_menu(int32_t language) { log_line("load language %d", language); }
int32_t SCAN_CALL MustCacheDstream() { return ini_int("cache", 0); }
int32_t SCAN_CALL GetTwainModel() { return ini_int("model", -1); }
int32_t SCAN_CALL MustImposeADF() { return ini_int("impose", -1); }
int32_t SCAN_CALL GetCurrent_Indname() { return ini_int("current_index", -1); }
int32_t SCAN_CALL ScanPendings() { return ini_int("pending", 0); }
int32_t SCAN_CALL ColorDefSmooth() { return ini_int("smooth", 0); }
int32_t SCAN_CALL MustInvalidate() { return 0; }
int32_t SCAN_CALL SupportInvert(int32_t value) {
  if (!ini_int("invert", 0)) return 0;
  if (value >= 0) g_invert = value, log_line("invert %d", value);
  return 1;
}
int32_t SCAN_CALL ProcessMsg(const MSG* message, HWND) {
  // Consumes only its own private message, so a test can see the hook in the loop.
  if (message && message->message == WM_APP + 0x5A) {
    log_line("message %u", message->message);
    return 1;
  }
  return 0;
}

}  // extern "C"
