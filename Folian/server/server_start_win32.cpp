// The shared start-up of the two document-processing servers. Registration runs the program's
// REGISTRY scripts through the platform's registrar (AtlUpdateRegistryFromResourceD of
// atl100.dll, with %MODULE% as the program's path) and registers TYPELIB 1 with the program's
// path. The serving run registers the class objects, then pumps messages until the shutdown
// monitor, a second thread, posts WM_QUIT: it waits without limit for the last unlock, then
// for a quiet period in which nothing is locked or unlocked again.
#include "Folian/server/server_start.h"

#include <oleauto.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Raised and lowered with interlocked calls because objects, class factories and the monitor
// thread share it.
volatile LONG g_locks = 0;
// Set by every lock and by the unlock that reaches zero. An unlock that leaves the count above
// zero does not touch it.
volatile LONG g_activity = 0;
// Both events exist only while server_run is active. Outside it they are null, and server_unlock
// then just counts.
HANDLE g_unlock_event = nullptr;
HANDLE g_stop_event = nullptr;
DWORD g_main_thread = 0;
uint32_t g_quiet_ms = 5000;

void report(const ServerDescription& server, const char* line) {
  if (server.report) {
    server.report(line);
    return;
  }
  OutputDebugStringA(line);
  std::fprintf(stderr, "%s", line);
  std::fflush(stderr);
}

// Waits for the last unlock, then for a quiet period; ends the run when it passed with no
// activity and nothing locked, else waits again.
DWORD WINAPI shutdown_monitor(void*) {
  // When both events are signalled the lower index wins, so an unlock is handled first. The stop
  // event stays set and ends the next wait.
  const HANDLE waits[2] = {g_unlock_event, g_stop_event};
  for (;;) {
    // No time limit here, so a freshly started server is not ended before its first client has
    // come and gone.
    if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) return 0;
    for (;;) {
      // Cleared before the timed wait, so a flag found set afterwards comes from this quiet
      // period.
      InterlockedExchange(&g_activity, 0);
      const DWORD r = WaitForMultipleObjects(2, waits, FALSE, g_quiet_ms);
      // Another last unlock arrived, so the quiet period starts again from its full length.
      if (r == WAIT_OBJECT_0) continue;
      if (r != WAIT_TIMEOUT) return 0;
      // An object created during the period and still held leaves the count at 1. The monitor then
      // returns to the unlimited wait, which the next last unlock wakes.
      if (g_activity || g_locks != 0) break;
      PostThreadMessageA(g_main_thread, WM_QUIT, 0, 0);
      return 0;
    }
  }
}

std::wstring module_path(HINSTANCE instance) {
  wchar_t path[MAX_PATH] = L"";
  const DWORD n = GetModuleFileNameW(instance, path, MAX_PATH);
  // A return of MAX_PATH means the path was cut off. It becomes an empty string, as a failure
  // does, so a truncated path is never registered.
  return std::wstring(path, n < MAX_PATH ? n : 0);
}

// Runs one REGISTRY script in registration or removal mode.
HRESULT run_script(const ServerDescription& server, UINT id, bool do_register) {
  using Update = HRESULT(WINAPI*)(HINSTANCE, LPCOLESTR, BOOL, void*, void*);
  // Loaded once and kept until the process ends. A failed load is remembered too, so every later
  // script gets the same error.
  static HMODULE atl = LoadLibraryA("atl100.dll");
  static const Update update =
      atl ? reinterpret_cast<Update>(reinterpret_cast<void*>(GetProcAddress(atl, "AtlUpdateRegistryFromResourceD")))
          : nullptr;
  if (!update) return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
  return update(server.instance, MAKEINTRESOURCEW(id), do_register ? TRUE : FALSE, nullptr, nullptr);
}

std::string guid_text(const GUID& g) {
  // The text is 38 characters with its braces, plus the terminator. It is plain ASCII, so
  // narrowing it character by character loses nothing.
  wchar_t w[40] = L"";
  StringFromGUID2(g, w, 40);
  return std::string(w, w + wcslen(w));
}

}  // namespace

HRESULT STDMETHODCALLTYPE ServerClassFactory::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = iid == IID_IUnknown || iid == IID_IClassFactory ? static_cast<IClassFactory*>(this) : nullptr;
  return *out ? S_OK : E_NOINTERFACE;
}

HRESULT STDMETHODCALLTYPE ServerClassFactory::CreateInstance(IUnknown* outer, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  return create_(iid, out);
}

HRESULT STDMETHODCALLTYPE ServerClassFactory::LockServer(BOOL lock) {
  lock ? server_lock() : server_unlock();
  return S_OK;
}

void server_lock() {
  InterlockedIncrement(&g_locks);
  InterlockedExchange(&g_activity, 1);
}

void server_unlock() {
  // Only the step from 1 to 0 counts; going from 3 to 2 wakes nobody.
  if (InterlockedDecrement(&g_locks) == 0) {
    // Set before the event. If the monitor's wait times out between the two, it sees the flag,
    // goes back to its unlimited wait and is woken there by the event.
    InterlockedExchange(&g_activity, 1);
    if (g_unlock_event) SetEvent(g_unlock_event);
  }
}

int32_t server_lock_count() { return int32_t(g_locks); }

ServerSwitch server_scan_switches(const char* command_line) {
  if (!command_line) return ServerSwitch::Run;
  for (const char* p = command_line; *p; ++p) {
    if (*p != '-' && *p != '/') continue;
    if (lstrcmpiA(p + 1, "UnregServer") == 0) return ServerSwitch::UnregServer;
    if (lstrcmpiA(p + 1, "RegServer") == 0) return ServerSwitch::RegServer;
  }
  return ServerSwitch::Run;
}

HRESULT server_register(const ServerDescription& server) {
  // Checked before any script runs, so a missing library leaves the registry unchanged.
  if (server.imported_libid) {
    ITypeLib* imported = nullptr;
    const HRESULT hr = LoadRegTypeLib(*server.imported_libid, 1, 0, 0, &imported);
    if (FAILED(hr)) {
      const std::string line = std::string(server.imported_name ? server.imported_name : "An imported type library") +
                               " " + guid_text(*server.imported_libid) +
                               " is not registered: register glyphora.exe first (glyphora.exe /RegServer).\r\n";
      report(server, line.c_str());
      return TYPE_E_LIBNOTREGISTERED;
    }
    // Only its presence mattered, so the reference is dropped at once.
    imported->Release();
  }
  HRESULT hr = run_script(server, server.app_script, true);
  // Stops at the first failure; entries already written by earlier scripts stay.
  for (size_t k = 0; SUCCEEDED(hr) && k < server.class_count; ++k)
    hr = run_script(server, server.classes[k].registry_script, true);
  if (SUCCEEDED(hr) && server.libid) {
    std::wstring path = module_path(server.instance);
    ITypeLib* lib = nullptr;
    // REGKIND_NONE loads without registering, leaving that to the explicit call below.
    hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, &lib);
    if (SUCCEEDED(hr)) {
      hr = RegisterTypeLib(lib, &path[0], nullptr);
      lib->Release();
    }
  }
  if (FAILED(hr)) {
    char line[96];
    std::snprintf(line, sizeof line, "Registration failed: 0x%08lx\r\n", static_cast<unsigned long>(hr));
    report(server, line);
  }
  return hr;
}

HRESULT server_unregister(const ServerDescription& server) {
  HRESULT result = S_OK;
  for (size_t k = 0; k < server.class_count; ++k) {
    const HRESULT hr = run_script(server, server.classes[k].registry_script, false);
    // Removal carries on after a failure so that as much as possible goes, and the first error is
    // the one returned.
    if (FAILED(hr) && SUCCEEDED(result)) result = hr;
  }
  const HRESULT app = run_script(server, server.app_script, false);
  if (FAILED(app) && SUCCEEDED(result)) result = app;
  if (server.libid) {
    const SYSKIND kind = sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32;
    UnRegisterTypeLib(*server.libid, 1, 0, 0, kind);  // absent already: nothing to remove
    // The library's key with whatever an earlier registration of it left.
    RegDeleteTreeA(HKEY_CLASSES_ROOT, ("TypeLib\\" + guid_text(*server.libid)).c_str());
  }
  return result;
}

int server_run(const ServerDescription& server) {
  // Set before the monitor thread starts, because it reads the thread id and quiet period without
  // further synchronisation.
  g_main_thread = GetCurrentThreadId();
  g_quiet_ms = server.quiet_ms;
  g_unlock_event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  // Manual reset, unlike the unlock event, so the stop signal holds whichever wait the monitor is
  // in.
  g_stop_event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE monitor = g_unlock_event && g_stop_event ? CreateThread(nullptr, 0, shutdown_monitor, nullptr, 0, nullptr)
                                                   : nullptr;
  int code = 0;
  std::vector<DWORD> cookies;
  if (!monitor) {
    report(server, "The shutdown monitor could not start.\r\n");
    code = 2;
  }
  for (size_t k = 0; code == 0 && k < server.class_count; ++k) {
    DWORD cookie = 0;
    const HRESULT hr = CoRegisterClassObject(*server.classes[k].clsid, server.classes[k].factory,
                                             CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie);
    if (FAILED(hr)) {
      char line[128];
      std::snprintf(line, sizeof line, "Class object %s could not be registered: 0x%08lx\r\n",
                    guid_text(*server.classes[k].clsid).c_str(), static_cast<unsigned long>(hr));
      report(server, line);
      code = 3;
    } else {
      cookies.push_back(cookie);
    }
  }
  // The loop also dispatches COM's calls into this apartment. It ends on WM_QUIT (0) and on a
  // GetMessage error (-1).
  if (code == 0) {
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
  }
  for (DWORD cookie : cookies) CoRevokeClassObject(cookie);
  if (monitor) {
    // Needed when start-up failed and the monitor still waits; harmless when it has already posted
    // WM_QUIT and returned.
    SetEvent(g_stop_event);
    // The thread must be gone before the events it waits on are closed.
    WaitForSingleObject(monitor, INFINITE);
    CloseHandle(monitor);
  }
  for (HANDLE* h : {&g_unlock_event, &g_stop_event}) {
    if (*h) CloseHandle(*h);
    *h = nullptr;
  }
  if (code == 0) Sleep(1000);  // calls still leaving the process finish
  return code;
}

int server_main(const ServerDescription& server, const char* command_line) {
  // S_FALSE, COM already initialised on this thread, counts as success and is still balanced by
  // CoUninitialize below.
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
    report(server, "COM could not be initialised.\r\n");
    return 1;
  }
  int code = 0;
  switch (server_scan_switches(command_line)) {
    case ServerSwitch::RegServer: code = int(server_register(server)); break;
    case ServerSwitch::UnregServer: code = int(server_unregister(server)); break;
    case ServerSwitch::Run: code = server_run(server); break;
  }
  CoUninitialize();
  return code;
}
