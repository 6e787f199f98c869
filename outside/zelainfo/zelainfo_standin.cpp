// Stand-in of the outside event-hook library "zelainfo.dll": its entry ZelaInfo(event, data)
// appends one line per event to "zelainfo.log" beside the library ("<event>" and, for event 7,
// a blank and the boot file's path), so tests read back what the program told it. Answers 0.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {
HMODULE g_self = nullptr;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_self = instance;
  return TRUE;
}

extern "C" __declspec(dllexport) int32_t __cdecl ZelaInfo(int32_t event, const void* data) {
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(g_self, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return 0;
  char* slash = std::strrchr(path, '\\');
  if (!slash || size_t(slash - path) + 14 >= sizeof path) return 0;
  std::strcpy(slash + 1, "zelainfo.log");
  if (FILE* f = std::fopen(path, "ab")) {
    if (event == 7 && data) std::fprintf(f, "%d %s\n", int(event), static_cast<const char*>(data));
    else std::fprintf(f, "%d\n", int(event));
    std::fclose(f);
  }
  return 0;
}
