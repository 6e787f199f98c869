// Resources of the program's own module (the executable that carries them), for the default
// output host on Windows.
#include <windows.h>

#include <cstdint>
#include <cstring>

int32_t out_module_resource(const char* type, const char* name, uint8_t* out, uint32_t size) {
  HMODULE module = GetModuleHandleA(nullptr);
  HRSRC found = FindResourceA(module, name, type);
  if (!found) return -1;
  HGLOBAL loaded = LoadResource(module, found);
  const void* data = loaded ? LockResource(loaded) : nullptr;
  if (!data) return -1;
  uint32_t n = SizeofResource(module, found);
  if (n > size) n = size;
  std::memcpy(out, data, n);
  return static_cast<int32_t>(n);
}
