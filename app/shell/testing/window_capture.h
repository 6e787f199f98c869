// The window-test harness: a window's or the screen's pixels as a PNG under
// <build>/screenshots/ (the stb writer), with a pixel test for checks on the picture; dialogs
// answered from a thread timer that finds them; a deadline on every wait that, when it
// passes, fails the test with a PNG of the screen, lists the open windows, ends the processes
// the test started and closes the dialogs the wait is stuck in, so the run goes on; and a
// process watchdog that does the same and ends the test program when nothing else helps.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace shelltest {

struct Pixels {
  int32_t w = 0, h = 0;
  std::vector<uint8_t> rgb;  // top-down rows, 3 bytes a pixel
  const uint8_t* at(int32_t x, int32_t y) const { return rgb.data() + (size_t(y) * size_t(w) + size_t(x)) * 3; }
  bool is(int32_t x, int32_t y, COLORREF c) const {
    const uint8_t* p = at(x, y);
    return p[0] == GetRValue(c) && p[1] == GetGValue(c) && p[2] == GetBValue(c);
  }
};

// <build>/screenshots/<name>.png (the folder made when missing).
std::string screenshot_path(const char* name);
// The window's pixels as on the screen, written as screenshot_path(name); no pixels (w and h 0)
// and no file when the window is gone.
Pixels capture(HWND window, const char* name);
Pixels capture_screen(const char* name);
// The visible top-level windows of every process: process id, class, text and rectangle.
std::string list_open_windows();

// Plays `step` once on the next visible dialog (class "#32770") of this thread, found by a
// thread timer every period_ms while a modal loop runs. One at a time.
class DialogAnswer {
 public:
  explicit DialogAnswer(std::function<void(HWND)> step, UINT period_ms = 300);
  ~DialogAnswer();
  DialogAnswer(const DialogAnswer&) = delete;
  DialogAnswer& operator=(const DialogAnswer&) = delete;
  bool played() const;

 private:
  UINT_PTR timer_;
};
// A control of a dialog or of any of its child dialogs by id; null when there is none.
HWND find_control(HWND dialog, int32_t id);

// A deadline on one wait of this thread. When ms pass first: a PNG of the screen
// (<name>_timeout), the open windows on standard error, the started processes ended, the
// thread's dialogs cancelled until the wait returns, and the test failed at the end of scope.
class Deadline {
 public:
  Deadline(DWORD ms, const char* name);
  ~Deadline();
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;
  bool expired() const { return expired_ != 0; }

 private:
  static DWORD WINAPI watch(void* self);
  DWORD ms_, thread_id_;
  std::string name_;
  HANDLE done_, thread_;
  volatile LONG expired_ = 0;
};

// Ends the process with exit code 3 and the message on standard error after ms milliseconds
// (a later start in the same process re-arms the one watchdog with its own time and message),
// after a PNG of the screen ("watchdog"), the list of open windows and the end of the
// processes the test started.
void start_watchdog(DWORD ms, const char* message);

}  // namespace shelltest
