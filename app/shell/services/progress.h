// The progress dialog: at most one modeless dialog with a status text, a percentage bar,
// a Stop button and, for recognition, an animation. Long operations drive it through
// ui_progress(operation, argument) and learn from the pump whether the user pressed Stop.
// With `g_progress_visible` 0 (automation) no window is made and each repaint of the bar
// reports the percentage to the automation client instead.
#pragma once
#include <windows.h>

#include <cstdint>

constexpr int32_t kProgressText = 5568;    // status text
constexpr int32_t kProgressBar = 5456;     // the bar
constexpr int32_t kProgressTimer = 1;      // the animation's timer
constexpr UINT kProgressTickMs = 200;      // one animation step
constexpr int32_t kAnimationWidth = 120;   // pictures are stretched to 120 x 50 pixels
constexpr int32_t kAnimationHeight = 50;

struct ProgressDialog {
  HWND window;
  COLORREF bar_colour;
  COLORREF text_colour;
  int32_t position;
  int32_t range;
  int32_t bar_shown;
  int32_t animated;
  int32_t step, frame;
  UINT_PTR timer;
  HWND bar;
  int32_t main_repainted;
  int32_t stop;
};
extern ProgressDialog* g_progress_dialog;

// Operations: 1 open (template 114), 2 pump (the stop flag; 1 without a dialog), 3 close,
// 4 repaint the bar, 5 hide the bar, 6 status text, 7 Stop button text, 8 range (low 16 bits,
// position reset), 9 position (low 16 bits), 10 open animated (129; 114 when WIN.INI
// "animation" is 0), 11 open small (177), 12 open (179). The argument is a text pointer or a number.
intptr_t ui_progress(int32_t operation, intptr_t argument);
