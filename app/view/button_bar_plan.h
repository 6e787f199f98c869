// The portable half of the button bars (main toolbar, tool palette, page selector): the button
// tables, the placement walk that turns a table's rows and layout directives into button
// rectangles, the state a tracked press leaves, the page selector's slot arithmetic and the
// small text helpers of captions and tooltips. The windows live in app/shell.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Row flags.
enum : uint16_t {
  kBarGroup = 0x1,       // one button of the group stays pressed
  kBarPush = 0x2,        // released again after the click
  kBarToggle = 0x4,      // flips between pressed and released
  kBarFlat = 0x8,        // no frame, no offset
  kBarDisable = 0x10,    // state 3 disables the button
  kBarHot = 0x20,        // drawn flat, framed while the mouse is over it
  kBarRight = 0x4000,    // the next button goes to the right instead of below
  kBarDirective = 0x8000 // a layout directive: command = code, state = dx, group = dy
};
// Button states.
enum : int32_t { kBarPressed = 1, kBarReleased = 2, kBarDisabled = 3 };

struct BarRow {
  const char* bitmap;
  const char* bitmap2;  // pressed (or disabled) picture, may be null
  uint16_t flags;
  int32_t command;
  int32_t state;
  int32_t group;
  int32_t hot;
};

constexpr int32_t kToolbarRowCount = 14, kPaletteRowCount = 16;
extern const BarRow kToolbarRows[kToolbarRowCount];
extern const BarRow kPaletteRows[kPaletteRowCount];

struct BarPlace {
  int32_t x = 0, y = 0, w = 0, h = 0;  // all 0 for a directive row or a missing picture
};
struct BarPlan {
  std::vector<BarPlace> places;  // one per row
  int32_t mx = 0, my = 0;        // the buttons' extent: widest column, lowest bottom
};
// Walks the rows from (0, 0): directives 3 (new column), 6, 7, 8, 9 move the point; a button is
// its picture's size + 2 each way, placed at the point, and moves it down (or right with
// kBarRight). size answers a picture's width and height, false when there is none.
BarPlan bar_place_rows(const BarRow* rows, int32_t n,
                       const std::function<bool(const char* bitmap, int32_t* w, int32_t* h)>& size);

// The state a counted press leaves: a group button stays pressed, a push button is released,
// a toggle flips from `before`; others keep `before`.
int32_t bar_state_after_click(uint16_t flags, int32_t before);

// The page selector's layout for a bar `width` pixels wide, `pages` pages, current page index
// `current` and the first shown page so far.
struct SelpagePlan {
  int32_t slots = 0;    // page buttons shown
  bool arrows = false;  // the previous- and next-page buttons are shown
  int32_t first = 0;    // page index on the first page button
  int32_t pressed = -1; // the page button (0-based) of the current page, -1 none
};
constexpr int32_t kSelpageButtons = 50, kSelpageStep = 22, kSelpageButtonW = 20, kSelpageButtonH = 24;
SelpagePlan bar_selpage_plan(int32_t width, int32_t pages, int32_t current, int32_t first);

// The text between '[' and ']' of text, at most 11 characters (empty without brackets).
std::string bar_bracket_text(const std::string& text);
// text without its first '&'.
std::string bar_strip_amp(std::string text);
// A menu item's text as a tooltip: cut at the first tab, its first '&' removed.
std::string bar_menu_caption(const std::string& text);
