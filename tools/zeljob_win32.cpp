// The main job's program: zeljob.exe PAGE OUTPUT. It takes the road a page takes through the
// system as far as that road is built today: the page image is read, the engine is started
// with its own folder as data folder, English is set (its classifier and decision data), the page and one
// zone covering it are handed to the engine and a recognition run is asked for. The result
// stream is then read back through the engine's readers and written to OUTPUT as UTF-8, one
// line per printed line; OUTPUT is written whole through a temporary file, or not at all.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/images/raster_reader.h"
#include "engine/frame/engine_types.h"

namespace {
typedef int32_t(ZEL_CALL* VersionFn)(void);
typedef void*(ZEL_CALL* InitFn)(ProgressCallback, const char*, StringCallback, ErrorCallback, void*);
typedef int32_t(ZEL_CALL* UpsetFn)(void*);
typedef int32_t(ZEL_CALL* SetParamFn)(void*, ...);
typedef int32_t(ZEL_CALL* LanguageFn)(void*, int32_t);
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

typedef int32_t(ZEL_CALL* ReadOneFn)(int32_t, UCOD*);
typedef int32_t(ZEL_CALL* CoordsFn)(void);

void put_utf8(std::string* out, uint32_t c) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// The text of a result stream (words after the count and the second value): a word below
// 0x8000 is a character whose text the engine reads back; a separator is a space, a line end
// ends the line, a new zone starts after a blank line; counted tags 0xA0nn..0xAFnn skip their
// nn data words and every other tag carries no text.
std::string stream_text(const uint16_t* w, size_t n, ReadOneFn read_one) {
  std::string out;
  bool line_open = false;
  for (size_t i = 0; i < n; ++i) {
    const uint16_t v = w[i];
    if (v < 0x8000) {
      UCOD text[32] = {0};
      const int32_t k = read_one(v, text);
      for (int32_t j = 0; j < k && j < 31 && text[j]; ++j) put_utf8(&out, text[j]);
      line_open = true;
    } else if ((v & 0xF000) == 0xA000) {
      i += v & 0xFF;
    } else if (v == 0x9501) {
      if (line_open) out.push_back(' ');
    } else if (v == 0x8100 || v == 0x8101) {
      while (!out.empty() && out.back() == ' ') out.pop_back();
      if (line_open) out.push_back('\n');
      line_open = false;
    } else if ((v & 0xFF00) == 0x9600) {
      if (!out.empty() && out.back() != '\n') out.push_back('\n');
      if (!out.empty()) out.push_back('\n');
      line_open = false;
    }
  }
  if (line_open) out.push_back('\n');
  return out;
}

// Writes the whole text to path through a temporary file beside it; false when it cannot.
bool write_whole(const char* path, const std::string& text) {
  std::string tmp = std::string(path) + ".part";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  if (std::fclose(f) != 0 || !ok) {
    std::remove(tmp.c_str());
    return false;
  }
  if (!MoveFileExA(tmp.c_str(), path, MOVEFILE_REPLACE_EXISTING)) {
    std::remove(tmp.c_str());
    return false;
  }
  return true;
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
  auto set_language = entry<LanguageFn>(dll, "set_zel_language");
  auto do_ocr = entry<DoOcrFn>(dll, "do_ocr");
  auto read_one = entry<ReadOneFn>(dll, "zel6_read_one");
  auto prep_coords = entry<CoordsFn>(dll, "zel6_prep_coords");
  auto free_coords = entry<CoordsFn>(dll, "zel6_free_coords");
  if (!version || !init || !upset || !set_param || !set_language || !do_ocr || !read_one || !prep_coords ||
      !free_coords) {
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
  const int32_t english = 1;  // the engine's language number of English
  const int32_t lr = set_language(ins, english);
  std::printf("language English: %s\n", lr == 0 ? "set" : "not set");
  int16_t zone = -1;
  const int32_t w = page.width, h = page.rows;
  if (set_param(ins, 2, page.bits.data(), w, h, page.bytes_per_row, 38, page.resolution, 100, 0, 1, &zone,
                0) != 0 ||
      set_param(ins, 102, zone, 0, 0, w, 102, zone, h, w, 0, 0) != 0) {
    std::fprintf(stderr, "zeljob: the engine refused the page or its zone\n");
    rc = 1;
  } else {
    std::printf("page and one zone of %d x %d handed to the engine\n", w, h);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 0);
    const int32_t r = block ? do_ocr(ins, block) : -1;
    const uint16_t* words = (r == 0 && block) ? static_cast<const uint16_t*>(GlobalLock(block)) : nullptr;
    if (words) {
      const size_t bytes = GlobalSize(block);
      size_t n = words[0];
      if (bytes < 4) n = 0;
      else if (n > bytes / 2 - 2) n = bytes / 2 - 2;
      std::string text;
      if (prep_coords() == 0) {
        text = stream_text(words + 2, n, read_one);
        free_coords();
      }
      GlobalUnlock(block);
      if (text.empty()) {
        std::printf("the engine found no text on the page; %s was not written\n", argv[2]);
        rc = 3;
      } else if (!write_whole(argv[2], text)) {
        std::fprintf(stderr, "zeljob: %s cannot be written\n", argv[2]);
        rc = 1;
      } else {
        std::printf("text written to %s (%u bytes)\n", argv[2], static_cast<unsigned>(text.size()));
        rc = 0;
      }
    } else {
      std::printf("recognition run: result %d (engine reports above); nothing was recognised and %s was not "
                  "written\n",
                  static_cast<int>(r), argv[2]);
    }
    if (block) GlobalFree(block);
  }
  upset(ins);
  FreeLibrary(dll);
  return rc;
}
