// The stand-in recognizer as the Windows builds' tests reach it: the real ov_fe.dll beside the
// test module (the binding loads it itself; this side holds one more reference, so the script
// lives across the binding's loads and releases), and its variant without the language-type
// entry point, ov_fe_noentry.dll, loaded by operations of the test's own.
#include <windows.h>

#include <string>

#include "outside/ov_fe/ov_fe_testing.h"

namespace {

std::wstring beside_this_module(const wchar_t* file) {
  HMODULE self = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&beside_this_module), &self);
  wchar_t path[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameW(self, path, MAX_PATH);
  std::wstring p(path, n);
  return p.substr(0, p.find_last_of(L"\\/") + 1) + file;
}

HMODULE standin() {
  static HMODULE lib = LoadLibraryW(beside_this_module(L"ov_fe.dll").c_str());
  return lib;
}

void* open_partial() { return LoadLibraryW(beside_this_module(L"ov_fe_noentry.dll").c_str()); }
void* open_none() { return LoadLibraryW(beside_this_module(L"ov_fe_absent.dll").c_str()); }
AfeProc symbol(void* lib, const char* name) {
  return reinterpret_cast<AfeProc>(GetProcAddress(static_cast<HMODULE>(lib), name));
}
void close_lib(void* lib) { FreeLibrary(static_cast<HMODULE>(lib)); }

const AfeLibraryOps kPartial = {open_partial, symbol, close_lib};
const AfeLibraryOps kAbsent = {open_none, symbol, close_lib};

template <typename Fn>
Fn standin_entry(const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<AfeProc>(GetProcAddress(standin(), name)));
}

}  // namespace

namespace ovfe {

const AfeLibraryOps* ops() { return nullptr; }
const AfeLibraryOps* ops_absent() { return &kAbsent; }
const AfeLibraryOps* ops_without_lang_type() { return &kPartial; }

int32_t script(const char* text) {
  auto fn = standin_entry<int32_t(__cdecl*)(const char*)>("ov_fe_standin_script");
  return fn ? fn(text) : -1;
}

std::string calls() {
  auto fn = standin_entry<const char*(__cdecl*)()>("ov_fe_standin_calls");
  return fn ? fn() : "";
}

}  // namespace ovfe
