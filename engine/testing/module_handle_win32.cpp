#include "engine/testing/module_handle_win32.h"

#include <windows.h>

namespace zeltest {
// The module that holds this code: the test program, or the test DLL that the 32-bit test
// runner loads, whichever this file was linked into.
void* this_module() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&this_module), &module);
  return module;
}
}  // namespace zeltest
