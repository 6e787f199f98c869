// The shutdown monitor: an auto-reset event signalled by the last unlock, an activity flag,
// and a stop event for the main thread; the thread waits on both without limit, then with the
// quiet period's time-out until a period passes in which no unlock signalled.
#include "app/shell/start/shutdown_monitor.h"

#include <windows.h>

#include <initializer_list>

#include "app/shell/services/shell_globals.h"

namespace {

volatile LONG g_locks = 0;
volatile LONG g_activity = 0;
HANDLE g_shutdown_event = nullptr;
HANDLE g_stop_event = nullptr;
HANDLE g_thread = nullptr;
uint32_t g_quiet_ms = kShutdownQuietMs;
bool (*g_end_run)() = nullptr;

// Closes the main window through its own procedure (sent, so the answer is known): the run
// ended when the window is gone.
bool close_main_window() {
  HWND main = g_main_window;
  if (!main || !IsWindow(main)) return true;
  DWORD_PTR answer = 0;
  SendMessageTimeoutA(main, WM_CLOSE, 0, 0, SMTO_NORMAL, 60000, &answer);
  return !IsWindow(main);
}

DWORD WINAPI monitor(void*) {
  const HANDLE waits[2] = {g_shutdown_event, g_stop_event};
  for (;;) {
    if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) return 0;
    OutputDebugStringA("after Wait infinite\n");
    for (;;) {
      InterlockedExchange(&g_activity, 0);
      const DWORD r = WaitForMultipleObjects(2, waits, FALSE, g_quiet_ms);
      if (r == WAIT_OBJECT_0) continue;  // signalled again: objects come and go
      if (r != WAIT_TIMEOUT) return 0;   // stopped
      OutputDebugStringA("Timed out\n");
      if (g_activity || g_locks != 0) break;  // back to waiting without limit
      OutputDebugStringA("Closing the main window ...\n");
      if ((g_end_run ? g_end_run : close_main_window)()) return 0;
      // The close was refused: try again after the next quiet period.
    }
  }
}

}  // namespace

void com_module_lock() { InterlockedIncrement(&g_locks); }

void com_module_unlock() {
  if (InterlockedDecrement(&g_locks) == 0 && g_shutdown_event) {
    InterlockedExchange(&g_activity, 1);
    SetEvent(g_shutdown_event);
    OutputDebugStringA("SetEvent shutdown launched\n");
  }
}

int32_t com_module_lock_count() { return int32_t(g_locks); }

bool app_start_shutdown_monitor(uint32_t quiet_ms, bool (*end_run)()) {
  app_stop_shutdown_monitor();
  g_quiet_ms = quiet_ms;
  g_end_run = end_run;
  g_shutdown_event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  g_stop_event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (g_shutdown_event && g_stop_event) g_thread = CreateThread(nullptr, 0, monitor, nullptr, 0, nullptr);
  if (!g_thread) app_stop_shutdown_monitor();
  return g_thread != nullptr;
}

void app_stop_shutdown_monitor() {
  if (g_thread) {
    SetEvent(g_stop_event);
    WaitForSingleObject(g_thread, INFINITE);
    CloseHandle(g_thread);
    g_thread = nullptr;
  }
  for (HANDLE* h : {&g_shutdown_event, &g_stop_event}) {
    if (*h) CloseHandle(*h);
    *h = nullptr;
  }
}
