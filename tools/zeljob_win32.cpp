// The main job's program: zeljob.exe PAGE OUTPUT. It takes the road a page takes through the
// system as far as that road is built today: the page image is read, the engine is started
// with its own folder as data folder, the Latin classifier data are loaded, the page and one
// zone covering it are handed to the engine and a recognition run is asked for. It says
// plainly how far it got; it writes OUTPUT only when the engine has recognised text.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "app/images/raster_reader.h"
#include "engine/frame/engine_types.h"

namespace {
typedef int32_t(ZEL_CALL* VersionFn)(void);
typedef void*(ZEL_CALL* InitFn)(ProgressCallback, const char*, StringCallback, ErrorCallback, void*);
typedef int32_t(ZEL_CALL* UpsetFn)(void*);
typedef int32_t(ZEL_CALL* SetParamFn)(void*, ...);
typedef void*(ZEL_CALL* LoadOcrFn)(void*, const char*);
typedef int32_t(ZEL_CALL* UnloadOcrFn)(void*, void*);
typedef int32_t(ZEL_CALL* DoOcrFn)(void*, HGLOBAL);

int32_t ZEL_CALL on_error(int32_t module, int32_t severity, int32_t code) {
  std::fprintf(stderr, "zeljob: engine report us:%x sev:%x code:%x\n", static_cast<unsigned>(module),
               static_cast<unsigned>(severity), static_cast<unsigned>(code));
  return 0;
}

struct Page {
  int32_t width = 0, rows = 0, bytes_per_row = 0, resolution = 0;
  std::vector<uint8_t> bits;  // 1 black, rows padded to 4 bytes
};

// Reads a bilevel page image; false with a message when it cannot.
bool read_page(const char* path, Page* page) {
  ImageSource* src = ras_open_reader(path, nullptr, 4097);
  if (!src) return false;
  bool ok = src->ops->open(src, nullptr) == 0;
  if (ok) {
    page->width = src->params.width;
    page->rows = src->params.rows;
    page->resolution = src->params.resolution > 0 ? src->params.resolution : 300;
    page->bytes_per_row = (page->width + 31) / 32 * 4;
    page->bits.assign(static_cast<size_t>(page->bytes_per_row) * static_cast<size_t>(page->rows), 0);
    std::vector<uint8_t> row(static_cast<size_t>(src->params.bytes_per_row) + 8);
    const size_t take = static_cast<size_t>((page->width + 7) / 8);
    for (int32_t r = 0; r < page->rows && ok; ++r) {
      ok = src->ops->read_rows(src, row.data(), 1, static_cast<int32_t>(row.size())) == 1;
      if (ok) std::memcpy(&page->bits[static_cast<size_t>(r) * page->bytes_per_row], row.data(), take);
    }
    src->ops->close(src);
  }
  ras_close_reader(src);
  return ok;
}

template <typename Fn>
Fn entry(HMODULE dll, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: zeljob PAGE OUTPUT\n");
    return 2;
  }
  Page page;
  if (!read_page(argv[1], &page)) {
    std::fprintf(stderr, "zeljob: %s cannot be read as a bilevel page image\n", argv[1]);
    return 2;
  }
  std::printf("page %s: %d x %d pixels, %d dpi\n", argv[1], page.width, page.rows, page.resolution);

  HMODULE dll = LoadLibraryA("zelcore.dll");
  if (!dll) {
    std::fprintf(stderr, "zeljob: zelcore.dll cannot be loaded\n");
    return 1;
  }
  auto version = entry<VersionFn>(dll, "get_zel_version");
  auto init = entry<InitFn>(dll, "zel7_init");
  auto upset = entry<UpsetFn>(dll, "zel7_upset");
  auto set_param = entry<SetParamFn>(dll, "set_param");
  auto load_ocr = entry<LoadOcrFn>(dll, "zel_load_ocr");
  auto unload_ocr = entry<UnloadOcrFn>(dll, "zel_unload_ocr");
  auto do_ocr = entry<DoOcrFn>(dll, "do_ocr");
  if (!version || !init || !upset || !set_param || !load_ocr || !unload_ocr || !do_ocr) {
    std::fprintf(stderr, "zeljob: zelcore.dll lacks its exports\n");
    return 1;
  }
  char folder[MAX_PATH];
  DWORD n = GetModuleFileNameA(dll, folder, sizeof folder);
  if (n == 0 || n >= sizeof folder) {
    std::fprintf(stderr, "zeljob: the engine's folder cannot be found\n");
    return 1;
  }
  if (char* slash = std::strrchr(folder, '\\')) slash[1] = 0;
  std::printf("engine zelcore version %d\n", static_cast<int>(version()));
  void* ins = init(nullptr, folder, nullptr, on_error, nullptr);
  if (!ins) {
    std::fprintf(stderr, "zeljob: the engine cannot be started\n");
    return 1;
  }
  int rc = 3;
  void* latin = load_ocr(ins, "latin");
  std::printf("classifier data \"latin\": %s\n", latin ? "loaded" : "not loaded");
  int16_t zone = -1;
  const int32_t w = page.width, h = page.rows;
  if (set_param(ins, 2, page.bits.data(), w, h, page.bytes_per_row, 38, page.resolution, 53, latin, 100, 0, 1, &zone,
                0) != 0 ||
      set_param(ins, 102, zone, 0, 0, w, 102, zone, h, w, 0, 0) != 0) {
    std::fprintf(stderr, "zeljob: the engine refused the page or its zone\n");
    rc = 1;
  } else {
    std::printf("page and one zone of %d x %d handed to the engine\n", w, h);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 0);
    const int32_t r = block ? do_ocr(ins, block) : -1;
    if (r == 0) {
      std::printf("the engine ran; writing its text is not built yet: %s was not written\n", argv[2]);
    } else {
      std::printf("recognition run: result %d (engine reports above); the decision data and the zone reading "
                  "(lines, words, glyphs) are not built yet, so nothing was recognised and %s was not written\n",
                  static_cast<int>(r), argv[2]);
    }
    if (block) GlobalFree(block);
  }
  if (latin) unload_ocr(ins, latin);
  upset(ins);
  FreeLibrary(dll);
  return rc;
}
