// The Latin classifier data as the Windows builds ship it: resource "LATIN" of type "OCR" in
// zelcore.dll, read from the DLL beside the running program (loaded as data only).
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

std::vector<uint8_t> shipped_latin_data() {
  char exe[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, exe, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return {};
  std::string dll(exe, n);
  dll = dll.substr(0, dll.find_last_of("\\/") + 1) + "zelcore.dll";
  HMODULE module = LoadLibraryExA(dll.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (module == nullptr) return {};
  std::vector<uint8_t> bytes;
  HRSRC info = FindResourceA(module, "LATIN", "OCR");
  if (info != nullptr) {
    const auto* data = static_cast<const uint8_t*>(LockResource(LoadResource(module, info)));
    if (data != nullptr) bytes.assign(data, data + SizeofResource(module, info));
  }
  FreeLibrary(module);
  return bytes;
}
