// Screen capture of a window into a 32-bit DIB section, converted to RGB rows and written
// with stb_image_write; the dialog answer is a thread timer that looks for the thread's visible
// dialog; the deadline and the watchdog are threads that sleep on an event and act when it is
// not set in time (the deadline cancels the stuck thread's dialogs by posting IDCANCEL).
#include "app/shell/testing/window_capture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/shell/testing/program_runs.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace shelltest {

namespace {

BOOL CALLBACK owes_paint_one(HWND w, LPARAM owes) {
  if (IsWindowVisible(w) && GetUpdateRect(w, nullptr, FALSE)) *reinterpret_cast<bool*>(owes) = true;
  return TRUE;
}
bool owes_paint(HWND window) {
  bool owes = IsWindowVisible(window) && GetUpdateRect(window, nullptr, FALSE);
  EnumChildWindows(window, owes_paint_one, reinterpret_cast<LPARAM>(&owes));
  return owes;
}

// A window's pixels reach the screen only when its thread has painted what it owes: windows
// of this thread are painted here; for another thread's (a started program's), wait until no
// window of the tree has an update region left, then once more until that thread has gone
// back to its message loop, where Wine hands the painted pixels to the display.
void wait_painted(HWND window) {
  if (!window || window == GetDesktopWindow()) return;
  if (GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId()) {
    RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    return;
  }
  for (int waited = 0; waited < 2000 && owes_paint(window); waited += 20) Sleep(20);
  DWORD_PTR r = 0;
  SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 2000, &r);
  Sleep(100);
}

}  // namespace

Pixels capture(HWND window, const char* name) {
  wait_painted(window);
  // A window that closed meanwhile (a dialog the program ended) has no rectangle: no picture.
  RECT r{};
  Pixels px;
  if (!GetWindowRect(window, &r) || r.right <= r.left || r.bottom <= r.top) return px;
  px.w = r.right - r.left, px.h = r.bottom - r.top;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = px.w;
  bi.bmiHeader.biHeight = -px.h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP dib = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!dib || !bits) {
    if (dib) DeleteObject(dib);
    ReleaseDC(nullptr, screen);
    return Pixels{};
  }
  HDC mem = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(mem, dib);
  BitBlt(mem, 0, 0, px.w, px.h, screen, r.left, r.top, SRCCOPY);
  GdiFlush();
  px.rgb.resize(size_t(px.w) * size_t(px.h) * 3);
  const uint8_t* src = static_cast<const uint8_t*>(bits);
  for (size_t i = 0; i < size_t(px.w) * size_t(px.h); ++i) {
    px.rgb[i * 3] = src[i * 4 + 2], px.rgb[i * 3 + 1] = src[i * 4 + 1], px.rgb[i * 3 + 2] = src[i * 4];
  }
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(dib);
  ReleaseDC(nullptr, screen);
  stbi_write_png(screenshot_path(name).c_str(), px.w, px.h, 3, px.rgb.data(), px.w * 3);
  return px;
}

std::string screenshot_path(const char* name) {
  const char* dir = std::getenv("GLYPHORA_BINARY_DIR");
  const std::string folder = std::string(dir ? dir : ".") + "/screenshots";
  CreateDirectoryA(folder.c_str(), nullptr);
  return folder + "/" + name + ".png";
}

Pixels capture_screen(const char* name) { return capture(GetDesktopWindow(), name); }

namespace {

BOOL CALLBACK list_one(HWND w, LPARAM out) {
  if (!IsWindowVisible(w)) return TRUE;
  char cls[64] = "", text[128] = "";
  GetClassNameA(w, cls, sizeof cls);
  GetWindowTextA(w, text, sizeof text);
  RECT r;
  GetWindowRect(w, &r);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  char line[300];
  std::snprintf(line, sizeof line, "  process %lu: %s \"%s\" (%ld,%ld)-(%ld,%ld)\n", static_cast<unsigned long>(pid), cls,
                text, r.left, r.top, r.right, r.bottom);
  *reinterpret_cast<std::string*>(out) += line;
  return TRUE;
}

// What every watch does when its time is up: the screen, the windows, the started processes.
void report_expiry(const std::string& png, const char* what) {
  capture_screen(png.c_str());
  std::fprintf(stderr, "%s: time is up; screen in %s; open windows:\n%s", what, screenshot_path(png.c_str()).c_str(),
               list_open_windows().c_str());
  std::fflush(stderr);
  end_started_processes();
}

BOOL CALLBACK find_dialog(HWND w, LPARAM out) {
  char cls[16];
  GetClassNameA(w, cls, sizeof cls);
  if (IsWindowVisible(w) && std::string(cls) == "#32770") {
    *reinterpret_cast<HWND*>(out) = w;
    return FALSE;
  }
  return TRUE;
}

BOOL CALLBACK cancel_dialog(HWND w, LPARAM) {
  char cls[16];
  GetClassNameA(w, cls, sizeof cls);
  if (std::string(cls) == "#32770") PostMessageA(w, WM_COMMAND, IDCANCEL, 0);
  return TRUE;
}

std::function<void(HWND)> g_answer_step;
bool g_answer_played = false;

void CALLBACK answer_tick(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND dialog = nullptr;
  EnumThreadWindows(GetCurrentThreadId(), find_dialog, reinterpret_cast<LPARAM>(&dialog));
  if (!dialog || !g_answer_step) return;
  KillTimer(nullptr, timer);
  auto step = std::move(g_answer_step);
  g_answer_step = nullptr;
  g_answer_played = true;
  step(dialog);
}

BOOL CALLBACK find_id(HWND w, LPARAM out) {
  auto* p = reinterpret_cast<std::pair<int32_t, HWND>*>(out);
  if (GetDlgCtrlID(w) != p->first) return TRUE;
  p->second = w;
  return FALSE;
}

}  // namespace

std::string list_open_windows() {
  std::string out;
  EnumWindows(list_one, reinterpret_cast<LPARAM>(&out));
  return out;
}

DialogAnswer::DialogAnswer(std::function<void(HWND)> step, UINT period_ms) {
  g_answer_step = std::move(step);
  g_answer_played = false;
  timer_ = SetTimer(nullptr, 0, period_ms, answer_tick);
}
DialogAnswer::~DialogAnswer() {
  KillTimer(nullptr, timer_);
  g_answer_step = nullptr;
}
bool DialogAnswer::played() const { return g_answer_played; }

HWND find_control(HWND dialog, int32_t id) {
  std::pair<int32_t, HWND> p{id, nullptr};
  EnumChildWindows(dialog, find_id, reinterpret_cast<LPARAM>(&p));
  return p.second;
}

Deadline::Deadline(DWORD ms, const char* name)
    : ms_(ms), thread_id_(GetCurrentThreadId()), name_(name), done_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
  thread_ = CreateThread(nullptr, 0, watch, this, 0, nullptr);
}

DWORD WINAPI Deadline::watch(void* p) {
  auto* self = static_cast<Deadline*>(p);
  if (WaitForSingleObject(self->done_, self->ms_) != WAIT_TIMEOUT) return 0;
  InterlockedExchange(&self->expired_, 1);
  report_expiry(self->name_ + "_timeout", self->name_.c_str());
  // Cancel the stuck thread's dialogs (boxes included) until its wait returns.
  do EnumThreadWindows(self->thread_id_, cancel_dialog, 0);
  while (WaitForSingleObject(self->done_, 200) == WAIT_TIMEOUT);
  return 0;
}

Deadline::~Deadline() {
  SetEvent(done_);
  WaitForSingleObject(thread_, INFINITE);
  CloseHandle(thread_);
  CloseHandle(done_);
  if (expired_)
    ADD_FAILURE() << name_ << ": the wait did not end within " << ms_ << " ms; screen in "
                  << screenshot_path((name_ + "_timeout").c_str());
}

namespace {
// One watchdog per process: the window tests of the 32-bit tree share one runner process, each
// test program with its own copy of this file, so the deadline is a named waitable timer that
// every start re-arms, and its message lives in the process's environment.
constexpr const char* kWatchdogMessage = "GLYPHORA_WATCHDOG_MESSAGE";
DWORD WINAPI watchdog(void* timer) {
  WaitForSingleObject(timer, INFINITE);
  char message[512] = "";
  GetEnvironmentVariableA(kWatchdogMessage, message, sizeof message);
  report_expiry("watchdog", message);
  TerminateProcess(GetCurrentProcess(), 3);
  return 0;
}
}  // namespace

void start_watchdog(DWORD ms, const char* message) {
  char name[64];
  std::snprintf(name, sizeof name, "glyph_test_watchdog_%lu", static_cast<unsigned long>(GetCurrentProcessId()));
  HANDLE timer = CreateWaitableTimerA(nullptr, TRUE, name);
  if (!timer) return;
  const bool first = GetLastError() != ERROR_ALREADY_EXISTS;
  SetEnvironmentVariableA(kWatchdogMessage, message);
  LARGE_INTEGER due;
  due.QuadPart = -static_cast<LONGLONG>(ms) * 10000;  // relative, in 100 ns
  SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE);
  if (first) CloseHandle(CreateThread(nullptr, 0, watchdog, timer, 0, nullptr));
  else CloseHandle(timer);
}

}  // namespace shelltest
