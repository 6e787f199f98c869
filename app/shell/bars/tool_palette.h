// The zone editor's tool palette: picture buttons for the zone tools, page analysis and deskew,
// the three zooms and the three rotations, docked at the main window's right edge while the
// editor is open; the zone counts of the three drawing tools for their tooltips, and the
// canvas cursor of each tool.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

extern HWND g_palette_tooltip;
extern int32_t g_tool_button;  // the drawing button of the current zone-type line: 6146, 6147 or 6153

LRESULT CALLBACK bar_palette_wndproc(HWND w, UINT message, WPARAM wp, LPARAM lp);
LRESULT CALLBACK bar_palette_button_wndproc(HWND w, UINT message, WPARAM wp, LPARAM lp);
// Row 0, 1, 2 choose 6146, 6147, 6153 as the drawing button; then it is pressed.
void bar_press_tool(int32_t row);
// Row 0, 1, 2 choose the drawing button as above and keep the count between the brackets of
// text for its tooltip; the command states are refreshed.
void bar_set_tool_count(int32_t row, const char* text);
// While the editor refills its zone-type lines: reset makes 6146 the next button; each take
// keeps a line's bracketed count for the next button and moves on (6146, 6147, 6153, staying).
void bar_tool_reset();
void bar_tool_take_count(const char* text);
std::string bar_palette_tooltip_text(int32_t id);
