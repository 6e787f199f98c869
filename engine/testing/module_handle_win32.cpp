#include "engine/testing/module_handle_win32.h"

#include <windows.h>

namespace zeltest {
void* this_module() { return GetModuleHandleW(nullptr); }
}  // namespace zeltest
