// The message pump of tests that drive windows, dialogs, DDE or COM on their own thread: the
// thread's waiting messages dispatched (translated first, as a program's loop does), alone,
// until a condition holds, or while a handle is waited for.
#pragma once
#include <windows.h>

#include <functional>

namespace wintest {

// Dispatches every message waiting for this thread.
void pump();
// Pumps until `done` holds or ms have passed, waking for each message and every 10 ms for a
// condition no message announces; pumps once more at the end. True when `done` held.
bool pump_until(const std::function<bool()>& done, DWORD ms);
// Pumps until `handle` is signalled or ms have passed (INFINITE: no limit); true when signalled.
bool pump_until_signalled(HANDLE handle, DWORD ms);

}  // namespace wintest
