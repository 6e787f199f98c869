// The library's entry point: keeps the module handle, where the shim finds resources.
#include <windows.h>

#include "engine/frame/instance.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_eng.module_handle = module;
  return TRUE;
}
