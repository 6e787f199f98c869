// Screen capture of a window into a 32-bit DIB section, converted to RGB rows and written
// with stb_image_write; the watchdog is a thread that sleeps and then ends the process.
#include "app/shell/window_capture.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace shelltest {

// Copies the window's rectangle from the screen through a memory DC into a DIB section, reorders
// the pixels to RGB, writes them as a PNG and returns them. The source is the screen itself, so
// whatever covers the window appears in the picture. Separately, a thread takes its delay and
// message from two globals and ends the process when the delay is over.
Pixels capture(HWND window, const char* name) {
  RECT r;
  GetWindowRect(window, &r);
  Pixels px;
  px.w = r.right - r.left, px.h = r.bottom - r.top;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = px.w;
  // A negative height makes the DIB top-down, which is the row order Pixels::at expects.
  bi.bmiHeader.biHeight = -px.h;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP dib = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC mem = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(mem, dib);
  BitBlt(mem, 0, 0, px.w, px.h, screen, r.left, r.top, SRCCOPY);
  // GDI may batch the blit, so it must be finished before the bits are read directly.
  GdiFlush();
  px.rgb.resize(size_t(px.w) * size_t(px.h) * 3);
  const uint8_t* src = static_cast<const uint8_t*>(bits);
  for (size_t i = 0; i < size_t(px.w) * size_t(px.h); ++i) {
    // The DIB stores blue, green, red and an unused byte.
    px.rgb[i * 3] = src[i * 4 + 2], px.rgb[i * 3 + 1] = src[i * 4 + 1], px.rgb[i * 3 + 2] = src[i * 4];
  }
  // A bitmap cannot be deleted while it is selected into a DC.
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(dib);
  ReleaseDC(nullptr, screen);
  const char* dir = std::getenv("GLYPHORA_BINARY_DIR");
  const std::string path = std::string(dir ? dir : ".") + "/" + name + ".png";
  stbi_write_png(path.c_str(), px.w, px.h, 3, px.rgb.data(), px.w * 3);
  return px;
}

namespace {
DWORD g_watchdog_ms = 0;
const char* g_watchdog_message = "";
DWORD WINAPI watchdog(void*) {
  Sleep(g_watchdog_ms);
  std::fprintf(stderr, "%s\n", g_watchdog_message);
  std::fflush(stderr);
  TerminateProcess(GetCurrentProcess(), 3);
  return 0;
}
}  // namespace

void start_watchdog(DWORD ms, const char* message) {
  g_watchdog_ms = ms;
  // Only the pointer is kept, so the text must stay alive until the thread prints it.
  g_watchdog_message = message;
  CloseHandle(CreateThread(nullptr, 0, watchdog, nullptr, 0, nullptr));
}

}  // namespace shelltest
