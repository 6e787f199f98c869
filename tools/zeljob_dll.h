// The engine library's entry points of the main job's road, looked up by name in a loaded
// zelcore.dll (Windows only): the programs that load the library as the main program does.
#pragma once
#include <windows.h>

#include "tools/zeljob_core.h"

namespace zeljob {

template <typename Fn>
Fn dll_entry(HMODULE dll, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
}

// Fills the engine's six reader and run entry points (not ocr); true when every one is there.
inline bool bind_engine_dll(HMODULE dll, Engine* e) {
  e->set_param = dll_entry<decltype(e->set_param)>(dll, "set_param");
  e->set_language = dll_entry<decltype(e->set_language)>(dll, "set_zel_language");
  e->do_zones = dll_entry<decltype(e->do_zones)>(dll, "do_zones");
  e->prep_coords = dll_entry<decltype(e->prep_coords)>(dll, "zel6_prep_coords");
  e->read_one = dll_entry<decltype(e->read_one)>(dll, "zel6_read_one");
  e->free_coords = dll_entry<decltype(e->free_coords)>(dll, "zel6_free_coords");
  return e->set_param && e->set_language && e->do_zones && e->prep_coords && e->read_one && e->free_coords;
}

}  // namespace zeljob
