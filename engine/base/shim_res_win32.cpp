// The shim's resources: found by name and type in the library's own module, the handle
// its entry point stored (never the program's).
#include <windows.h>

#include "engine/base/globals.h"
#include "engine/base/shim.h"

namespace {

bool find(const char* name, const char* type, ShimResource* out) {
  HMODULE module = static_cast<HMODULE>(g_eng.module_handle);
  if (!module) return false;  // null would search the program, not the library
  HRSRC info = FindResourceA(module, name, type);
  if (!info) return false;
  HGLOBAL loaded = LoadResource(module, info);
  if (!loaded) return false;
  const void* data = LockResource(loaded);
  if (!data) {
    FreeResource(loaded);
    return false;
  }
  out->data = static_cast<const uint8_t*>(data);
  out->size = SizeofResource(module, info);
  out->handle = loaded;
  return true;
}

void release(ShimResource* res) {
  if (res->handle) FreeResource(static_cast<HGLOBAL>(res->handle));
}

const ShimResourceFinder kFinder = {find, release};

}  // namespace

const ShimResourceFinder* shim_win32_resource_finder() { return &kFinder; }
