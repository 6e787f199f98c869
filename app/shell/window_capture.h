// Helpers of the tests that open windows: a window's pixels as on the screen, kept as a PNG in
// the build tree (the stb writer), with a pixel test for checks on the picture; and a watchdog
// that ends the test program when a window step hangs.
#pragma once
#include <windows.h>

#include <cstdint>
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

// The window's pixels as on the screen; written as <build>/<name>.png.
Pixels capture(HWND window, const char* name);

// Ends the process with exit code 3 and the message on standard error after ms milliseconds.
void start_watchdog(DWORD ms, const char* message);

}  // namespace shelltest
