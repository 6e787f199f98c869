// The shared pattern of the three button bars (main toolbar, tool palette, page selector): one
// child window per button holding its table row in window word 0, message 1028 to set a
// button's state, presses tracked with the mouse captured in a local message loop, one tooltip
// control per bar fed from a WH_GETMESSAGE hook, and the bar's extent in window properties.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

#include "app/view/button_bar_plan.h"

constexpr UINT kBarSetState = WM_USER + 4;  // 1028: (command id, state)
constexpr UINT kBarQuery = WM_USER + 2;     // 1026: answers 0
constexpr UINT kBarEnter = WM_USER + 7;     // 1031: the mouse came over a toolbar button
constexpr UINT kBarLeave = WM_USER + 8;     // 1032: it left
constexpr int32_t kTooltipTextSize = 200;

// What the bars ask of the program's start-up and of the zone editor, wired by the start-up:
// closing the start-up logo dialogs, and one editor command or event on the canvas. Null: nothing.
struct BarServices {
  void (*close_logos)(bool by_user) = nullptr;
  int32_t (*editor)(int32_t id, int32_t line, int32_t x) = nullptr;
};
extern BarServices g_bar_services;
void bar_close_logos(bool by_user);

// Registers the six window classes of the bars and their buttons (window word 0 for the row).
bool bar_register_classes(HINSTANCE instance);

// The tooltip control of a bar (common controls initialised first); null when it cannot be made.
HWND bar_make_tooltip(HWND owner);
// Registers a button with the tooltip control, its text asked by TTN_NEEDTEXT.
void bar_add_tool(HWND tooltip, HWND owner, HWND button);
// Creates the buttons of `rows` in `bar` by the placement walk (pictures loaded from the
// program's resources), each registered with the tooltip; answers the plan.
BarPlan bar_build_buttons(HWND bar, BarRow* rows, int32_t n, const char* button_class, HWND tooltip);
// Sets the property `name` to value unless the bar has it already.
void bar_set_property(HWND bar, const char* name, int32_t value);

BarRow* bar_row_of(HWND button);
// Message 1028: stores `state` in the button of command `id`, enables it unless a disabled
// button with kBarDisable, redraws it and for a group button releases the others of its group
// (all but `skip`); 1, or 0 without that button.
LRESULT bar_set_state(HWND bar, BarRow* rows, int32_t n, int32_t id, int32_t state, int32_t skip = 0);
// Releases the pressed buttons of row's group except row itself and `skip`.
void bar_release_group(HWND bar, BarRow* rows, int32_t n, const BarRow* row, int32_t skip = 0);

// Tracks a press on `button` with the mouse captured: `show`(true) while the mouse is over it,
// (false) outside. Ends on the left button's release, or when the capture is lost (which counts
// as a release outside); a WM_QUIT met on the way is posted again. True when released inside.
bool bar_track(HWND button, const std::function<void(bool inside)>& show);
// A click on a button of a table: a pressed group button or a disabled one does nothing (0);
// otherwise it shows pressed while tracked and, released over it, takes the state the click
// leaves (bar_state_after_click), redrawn: 1. Released outside, its state is as before: 0.
int32_t bar_track_button(HWND button);
// What the buttons of every bar do alike: wake a tracking loop whose capture was taken, drop
// the right-to-left layout at creation, and paint with `draw`. True when the message is
// handled, with its result.
bool bar_button_common(HWND button, UINT message, WPARAM wp, LPARAM lp, void (*draw)(HWND, HDC), LRESULT* result);
// WM_NCCREATE of a bar or button: the right-to-left layout removed; answers 1.
LRESULT bar_nccreate(HWND w, UINT message, WPARAM wp, LPARAM lp);
// TTN_NEEDTEXT at a bar: the button's text from `text`, held in a buffer of 300 characters.
void bar_tooltip_notify(LPARAM lp, std::string (*text)(HWND button));

// Catalog text group + index, empty when there is none.
std::string bar_text(uint32_t group, uint32_t index);
// Copies picture `name` into dc at (x, y); false when the program has no such picture.
bool bar_blit(HDC dc, const char* name, int32_t x, int32_t y);
// Draws a line through the points in colour.
void bar_polyline(HDC dc, COLORREF colour, std::initializer_list<POINT> points);
// The 3D frame of a button of client size w + 1 by h + 1; released, the inner light line on
// the top and left is drawn only with inner_light.
void bar_frame_3d(HDC dc, int32_t w, int32_t h, bool pressed, bool inner_light = true);

// A WH_GETMESSAGE hook body: relays the mouse messages WM_MOUSEMOVE..0x205 (no double click)
// aimed at children of bar to its tooltip.
void bar_relay_mouse(HWND bar, HWND tooltip, const MSG* m);
