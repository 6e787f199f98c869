// The event hook: LoadLibraryA on the program folder's "zelainfo.dll", GetProcAddress of
// "ZelaInfo", a cdecl entry taking the event number and its data.
#include "app/shell/services/event_hook.h"

#include <windows.h>

#include <cstdio>
#include <string>

#include "app/shell/services/box_gate.h"
#include "app/shell/services/shell_globals.h"

namespace {
using ZelaInfoEntry = int32_t(__cdecl*)(int32_t event, const void* data);
// The library handle and the entry live from a successful event 1 to event 2. A library without
// the entry stays loaded, and its events answer -1.
HMODULE g_library = nullptr;
ZelaInfoEntry g_entry = nullptr;
}  // namespace

int32_t app_event_hook(int32_t event, const void* data) {
  if (event == 1 && !g_library) {
    const std::string path = std::string(g_program_dir) + "zelainfo.dll";
    // A missing file is the normal case and ends quietly; nothing is stored, so a later event 1
    // looks again.
    if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) return -1;
    g_library = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!g_library) {
      char text[80];
      std::snprintf(text, sizeof text, "Error code when loading ZELAINFO.DLL : %i", 0);
      ui_message_box(nullptr, text, "", MB_OK);
      return -1;
    }
    g_entry = reinterpret_cast<ZelaInfoEntry>(reinterpret_cast<void*>(GetProcAddress(g_library, "ZelaInfo")));
  }
  const int32_t result = g_entry ? g_entry(event, data) : -1;
  // Unloading follows the call, so the hook still hears event 2. Both pointers are cleared because
  // the entry's address dies with the library.
  if (event == 2 && g_library) {
    FreeLibrary(g_library);
    g_library = nullptr;
    g_entry = nullptr;
  }
  return result;
}
