// The tests' message pump: PeekMessage until the queue is empty; the waits sleep in
// MsgWaitForMultipleObjects, which returns as soon as a message or the handle arrives.
#include "testing/message_pump_win32.h"

namespace wintest {

void pump() {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

bool pump_until(const std::function<bool()>& done, DWORD ms) {
  const DWORD start = GetTickCount();
  for (DWORD waited = 0; !done() && waited < ms; waited = GetTickCount() - start) {
    pump();
    const DWORD left = ms - waited;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, left < 10 ? left : 10, QS_ALLINPUT);
  }
  pump();
  return done();
}

bool pump_until_signalled(HANDLE handle, DWORD ms) {
  const DWORD start = GetTickCount();
  for (;;) {
    DWORD left = INFINITE;
    if (ms != INFINITE) {
      const DWORD waited = GetTickCount() - start;
      left = waited < ms ? ms - waited : 0;
    }
    const DWORD r = MsgWaitForMultipleObjects(1, &handle, FALSE, left, QS_ALLINPUT);
    if (r == WAIT_OBJECT_0) return true;
    if (r != WAIT_OBJECT_0 + 1) return false;  // the time is up, or the handle is not one to wait on
    pump();
  }
}

}  // namespace wintest
