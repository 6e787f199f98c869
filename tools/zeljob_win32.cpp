// The main job's program: zeljob.exe PAGE OUTPUT. Until recognition exists it starts the
// engine with its own folder as data folder, shows the engine version, shuts the engine
// down and says plainly that nothing was recognised (exit code 3).
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "engine/frame/engine_types.h"

namespace {
typedef int32_t(ZEL_CALL* VersionFn)(void);
typedef void*(ZEL_CALL* InitFn)(ProgressCallback, const char*, StringCallback, ErrorCallback, void*);
typedef int32_t(ZEL_CALL* UpsetFn)(void*);

int32_t ZEL_CALL on_error(int32_t module, int32_t severity, int32_t code) {
  std::fprintf(stderr, "zeljob: engine error us:%x sev:%x code:%x\n", static_cast<unsigned>(module),
               static_cast<unsigned>(severity), static_cast<unsigned>(code));
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: zeljob PAGE OUTPUT\n");
    return 2;
  }
  HMODULE dll = LoadLibraryA("zelcore.dll");
  if (!dll) {
    std::fprintf(stderr, "zeljob: zelcore.dll cannot be loaded\n");
    return 1;
  }
  auto version = reinterpret_cast<VersionFn>(reinterpret_cast<void*>(GetProcAddress(dll, "get_zel_version")));
  auto init = reinterpret_cast<InitFn>(reinterpret_cast<void*>(GetProcAddress(dll, "zel7_init")));
  auto upset = reinterpret_cast<UpsetFn>(reinterpret_cast<void*>(GetProcAddress(dll, "zel7_upset")));
  if (!version || !init || !upset) {
    std::fprintf(stderr, "zeljob: zelcore.dll lacks its exports\n");
    return 1;
  }
  char folder[MAX_PATH];
  DWORD n = GetModuleFileNameA(dll, folder, sizeof folder);
  if (n == 0 || n >= sizeof folder) {
    std::fprintf(stderr, "zeljob: the engine's folder cannot be found\n");
    return 1;
  }
  char* slash = std::strrchr(folder, '\\');
  if (slash) slash[1] = 0;
  std::printf("zelcore version %d\n", static_cast<int>(version()));
  void* ins = init(nullptr, folder, nullptr, on_error, nullptr);
  if (!ins) {
    std::fprintf(stderr, "zeljob: the engine cannot be started\n");
    return 1;
  }
  upset(ins);
  std::printf("recognition is not built yet: nothing was recognised, %s was not written\n", argv[2]);
  FreeLibrary(dll);
  return 3;
}
