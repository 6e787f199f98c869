// The main job's Windows program: zeljob.exe [-l LANGUAGE] [-r DPI] [-q] PAGE [OUTPUT]. It
// loads zelcore.dll from its own folder, starts the engine with that folder as data folder
// and runs the road of tools/zeljob_core.h: the page is read, the language set, the zones
// found, the page recognised and the result stream written as UTF-8 to OUTPUT (whole,
// through a temporary file) or to standard output. The recognition memory is a movable
// global block, as for any caller of the library.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/zeljob_core.h"
#include "tools/zeljob_dll.h"

namespace {
typedef int32_t(ZEL_CALL* VersionFn)(void);
typedef EngineInstance*(ZEL_CALL* InitFn)(ProgressCallback, const char*, StringCallback, ErrorCallback, void*);
typedef int32_t(ZEL_CALL* UpsetFn)(EngineInstance*);
typedef int32_t(ZEL_CALL* DoOcrFn)(EngineInstance*, HGLOBAL);

DoOcrFn g_do_ocr = nullptr;

// do_ocr into a movable global block; its words copied out.
int32_t run_ocr(EngineInstance* ins, std::vector<uint16_t>* words) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 0);
  if (!block) return -1;
  const int32_t r = g_do_ocr(ins, block);
  if (r == 0) {
    const size_t bytes = GlobalSize(block);
    if (const uint16_t* w = static_cast<const uint16_t*>(GlobalLock(block))) {
      words->assign(w, w + bytes / 2);
      GlobalUnlock(block);
    }
  }
  GlobalFree(block);
  return r;
}

bool replace_file(const char* from, const char* to) { return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) != 0; }

using zeljob::dll_entry;

int fail(int code, const std::string& message) {
  std::fprintf(stderr, "zeljob: %s\n", message.c_str());
  return code;
}
}  // namespace

int main(int argc, char** argv) {
  zeljob::Options o;
  zeljob::PageImage page;
  if (const int rc = zeljob::prepare(argc, argv, &o, &page)) return rc;
  std::string message;
  HMODULE dll = LoadLibraryA("zelcore.dll");
  if (!dll) return fail(zeljob::kExitFailed, "zelcore.dll cannot be loaded");
  auto version = dll_entry<VersionFn>(dll, "get_zel_version");
  auto init = dll_entry<InitFn>(dll, "zel7_init");
  auto upset = dll_entry<UpsetFn>(dll, "zel7_upset");
  zeljob::Engine e;
  const bool bound = zeljob::bind_engine_dll(dll, &e);
  e.ocr = run_ocr;
  g_do_ocr = dll_entry<DoOcrFn>(dll, "do_ocr");
  if (!version || !init || !upset || !bound || !g_do_ocr)
    return fail(zeljob::kExitFailed, "zelcore.dll lacks its exports");
  char folder[MAX_PATH];
  const DWORD n = GetModuleFileNameA(dll, folder, sizeof folder);
  if (n == 0 || n >= sizeof folder) return fail(zeljob::kExitFailed, "the engine's folder cannot be found");
  if (char* slash = std::strrchr(folder, '\\')) slash[1] = 0;
  if (!o.quiet)
    std::fprintf(stderr, "zeljob: engine zelcore.dll version %d, %d-bit\n", static_cast<int>(version()),
                 static_cast<int>(sizeof(void*) * 8));
  e.ins = init(nullptr, folder, nullptr, zeljob::engine_report, nullptr);
  if (!e.ins) return fail(zeljob::kExitFailed, "the engine cannot be started");

  std::string text;
  int rc = zeljob::recognise(e, o, &page, &text, &message);
  if (rc == zeljob::kExitOk) {
    _setmode(_fileno(stdout), _O_BINARY);  // UTF-8 bytes and bare line ends, as written
    rc = zeljob::deliver(o, text, replace_file, &message);
  }
  upset(e.ins);
  FreeLibrary(dll);
  if (rc != zeljob::kExitOk) std::fprintf(stderr, "zeljob: %s; nothing was written\n", message.c_str());
  return rc;
}
