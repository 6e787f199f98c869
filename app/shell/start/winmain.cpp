// The program's entry: COM and the server module first, the server switches of the command
// line (a registration run ends with the module's result and no window), the machine-wide
// instance counter in the shared data section "Shared" that makes the first copy start and a
// later copy hand its request over and end, the message loop, and the clean end (the counter
// given back, the private temporary folder removed). A failed start ends with exit code 1.
#include <windows.h>
#include <objbase.h>

#include "app/shell/automation/folian_engine.h"
#include "app/shell/services/later_parts.h"
#include "app/shell/runs/private_temp.h"
#include "app/shell/scan/scan_binding.h"
#include "app/shell/services/shell_globals.h"
#include "app/shell/start/shutdown_monitor.h"
#include "app/shell/start/startup.h"
#include "app/startup/start_rules.h"

// Shared by every process started from this program file; -1 when none runs.
__attribute__((section("Shared"), shared)) volatile LONG g_instance_counter = -1;

namespace {

// The COM module of the program: the automation engine object's class object and its
// registration (app/shell/automation/folian_engine.cpp).
struct ServerModule {
  DWORD main_thread = 0;
  HRESULT init(HINSTANCE) {
    main_thread = GetCurrentThreadId();
    return S_OK;
  }
  HRESULT register_server() { return com_register_server(); }
  HRESULT unregister_server() { return com_unregister_server(); }
  HRESULT register_class_objects() { return com_register_class_objects(); }
  void revoke_class_objects() { com_revoke_class_objects(); }
  void term() {}
};
ServerModule g_module;

const char* step(const char* p) { return CharNextA(p); }

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR command_line, int show) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  g_module.init(instance);
  int exit_code = 0;
  const char* line = command_line ? command_line : "";
  const ServerSwitch sw = app_scan_server_switches(line, step);
  const bool registration = sw == ServerSwitch::RegServer || sw == ServerSwitch::UnregServer;
  if (registration) {
    exit_code = int(sw == ServerSwitch::RegServer ? g_module.register_server() : g_module.unregister_server());
  } else {
    const bool com_started = sw == ServerSwitch::Embedding;
    if (InterlockedIncrement(&g_instance_counter) != 0) {
      // A later copy: the running one takes the request.
      InterlockedDecrement(&g_instance_counter);
      StartCommand cmd;
      app_parse_command_line(line, &cmd);
      dde_forward_to_running(line, cmd.file.c_str());
      g_module.term();
      CoUninitialize();
      return 0;
    }
    if (!app_startup(instance, com_started ? "" : line, show, 0, true, com_started)) {
      if (g_main_window) DestroyWindow(g_main_window);
      app_remove_private_temp();
      InterlockedDecrement(&g_instance_counter);
      g_module.term();
      CoUninitialize();
      return 1;
    }
    HACCEL accelerators = LoadAcceleratorsA(instance, "app_acc");
    if (g_auto_flags) PostMessageA(g_main_window, WM_COMMAND, 5550, 0);
    app_open_command_line_file();
    if (com_started) app_start_shutdown_monitor();
    g_module.register_class_objects();
    HWND main = g_main_window;
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
      if (scan_forward_message(&msg, main)) continue;  // the scanner module took it
      if (accelerators && main && TranslateAcceleratorA(main, accelerators, &msg)) continue;
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    g_module.revoke_class_objects();
    app_stop_shutdown_monitor();
    app_remove_private_temp();
    InterlockedDecrement(&g_instance_counter);
  }
  g_module.term();
  CoUninitialize();
  return exit_code;
}
