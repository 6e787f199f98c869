// The recognizer libraries and the exception guard (see rec_rtl_win32.h). The guard keeps a
// jump buffer; while a guarded call runs, the vectored handler rewrites the faulting thread's
// context to enter a function that jumps back to it, so the recognizer's remaining frames are
// abandoned and the driver goes on.
#include "app/runs/rec_rtl_win32.h"

#include <windows.h>

#include <string>

namespace {

// The compiler's own jump buffer: restoring it only resets the frame and stack pointers and
// jumps, with no unwinding through the recognizer's frames (whose chain the handler has cut).
void* g_guard_jump[5];
volatile LONG g_guard_active = 0;
PVOID g_guard_handler = nullptr;

[[noreturn]] __attribute__((noinline)) void guard_recover() { __builtin_longjmp(g_guard_jump, 1); }

LONG CALLBACK guard_handler(EXCEPTION_POINTERS* info) {
  if (!g_guard_active) return EXCEPTION_CONTINUE_SEARCH;
  const DWORD code = info->ExceptionRecord->ExceptionCode;
  // Debugger notices are not failures.
  if (code == DBG_PRINTEXCEPTION_C || code == 0x4001000Au || code == 0x406D1388u) return EXCEPTION_CONTINUE_SEARCH;
  g_guard_active = 0;
#if defined(_WIN64)
  info->ContextRecord->Rsp = (info->ContextRecord->Rsp & ~static_cast<DWORD64>(15)) - 8;
  info->ContextRecord->Rip = reinterpret_cast<DWORD64>(&guard_recover);
#else
  info->ContextRecord->Esp &= ~static_cast<DWORD>(15);
  info->ContextRecord->Eip = reinterpret_cast<DWORD>(&guard_recover);
#endif
  return EXCEPTION_CONTINUE_EXECUTION;
}

HMODULE load_from(const char* folder, const char* name) {
  const std::string path = std::string(folder ? folder : "") + name;
  // A bare name would be searched for; only a full path is loaded.
  if (path.find('\\') == std::string::npos && path.find('/') == std::string::npos) return nullptr;
  return LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

// Resolves every name into the table's slots in order; false when one is missing.
bool resolve(HMODULE m, const char* const* names, int32_t n, void* table) {
  auto* slots = static_cast<FARPROC*>(table);
  for (int32_t i = 0; i < n; ++i)
    if (!(slots[i] = GetProcAddress(m, names[i]))) return false;
  return true;
}
static_assert(sizeof(AocrEntries) == 9 * sizeof(FARPROC) && sizeof(KEntries) == 10 * sizeof(FARPROC),
              "entry tables are slots of function addresses");

HMODULE g_arabic = nullptr;
AocrEntries g_arabic_entries{};
bool g_arabic_ready = false;
HMODULE g_hebrew = nullptr;
KEntries g_hebrew_entries{};

}  // namespace

bool rec_guarded_call(void (*call)(void*), void* context) {
  if (!g_guard_handler) g_guard_handler = AddVectoredExceptionHandler(1, guard_handler);
  if (__builtin_setjmp(g_guard_jump)) {
    g_guard_active = 0;
    return false;
  }
  g_guard_active = 1;
  call(context);
  g_guard_active = 0;
  return true;
}

const AocrEntries* rec_arabic_load(const char* folder) {
  if (!g_arabic) {
    g_arabic = load_from(folder, kArabicLibrary);
    g_arabic_ready = g_arabic && resolve(g_arabic, kAocrEntryNames, 9, &g_arabic_entries);
  }
  return g_arabic_ready ? &g_arabic_entries : nullptr;
}

const KEntries* rec_hebrew_load(const char* folder) {
  rec_hebrew_unload();
  g_hebrew = load_from(folder, kHebrewLibrary);
  if (g_hebrew && resolve(g_hebrew, kKEntryNames, 10, &g_hebrew_entries)) return &g_hebrew_entries;
  rec_hebrew_unload();
  return nullptr;
}

void rec_hebrew_unload() {
  g_hebrew_entries = KEntries{};
  if (g_hebrew) FreeLibrary(g_hebrew);
  g_hebrew = nullptr;
}
