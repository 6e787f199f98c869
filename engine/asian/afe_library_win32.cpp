// Opens the outside Asian recognizer "ov_fe.dll" by its full path in the folder of the module
// that holds the engine (never through the search path, so no other folder can plant it), with
// the system's file-error box suppressed during the load.
#include <windows.h>

#include <string>

#include "engine/asian/afe_binding.h"

namespace {

std::wstring library_path() {
  HMODULE self = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(&afe_platform_library_ops), &self))
    return {};
  std::wstring path(32768, L'\0');
  const DWORD n = GetModuleFileNameW(self, &path[0], static_cast<DWORD>(path.size()));
  if (n == 0 || n >= path.size()) return {};
  path.resize(n);
  const size_t slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return {};
  path.resize(slash + 1);
  return path + L"ov_fe.dll";
}

void* open_win32() {
  const std::wstring path = library_path();
  if (path.empty()) return nullptr;
  const UINT previous = SetErrorMode(SEM_NOOPENFILEERRORBOX);
  HMODULE lib = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  SetErrorMode(previous);
  return lib;
}

AfeProc symbol_win32(void* library, const char* name) {
  return reinterpret_cast<AfeProc>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void close_win32(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }

const AfeLibraryOps kWin32 = {open_win32, symbol_win32, close_win32};

}  // namespace

const AfeLibraryOps* afe_platform_library_ops() { return &kWin32; }
