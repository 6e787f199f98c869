// Button bars' portable half: the toolbar's and the palette's tables as the program's data,
// the placement walk over rows and directives with running maxima, the click's resulting
// state, and the page selector's slots, arrows and first shown page by the width arithmetic
// (22 pixels a slot, at most 50 page buttons, stepping by half the slots toward the current
// page and back so that no button is left empty).
#include "app/view/button_bar_plan.h"

#include <algorithm>

namespace {
// Turns button tables, click flags and page counts into plain values and keeps no state between
// calls. bar_place_rows reads a table in order and returns rectangles by row index, so row order
// decides the layout. bar_selpage_plan takes the previous first page as an argument and returns
// the new one, ready to be passed in again.
constexpr uint16_t D = kBarDirective;
}

const BarRow kToolbarRows[kToolbarRowCount] = {
    {nullptr, nullptr, D, 9, 2, 4, 0},
    {"AUTOOCR", nullptr, 0x32, 5911, 2, 0, 0},
    {nullptr, nullptr, D, 8, 2, 8, 0},
    {"SCAN", "SCFL", 0x32, 5550, 2, 0, 0},
    {"SORT", nullptr, 0x32, 5665, 2, 0, 0},
    {"OCR", nullptr, 0x32, 5549, 2, 0, 0},
    {nullptr, nullptr, D, 8, 2, 8, 0},
    {"globe", nullptr, 0x22, 5406, 2, 0, 0},
    {"flatb00", "file1", 0x24, 330, 1, 0, 0},
    {"anal00", "anal01", 0x24, 340, 1, 0, 0},
    {"auto00", "lrn00", 0x24, 341, 1, 0, 0},
    {"format", nullptr, 0x22, 5386, 2, 0, 0},
    {"scanset2", nullptr, 0x22, 5381, 2, 0, 0},
    {nullptr, nullptr, D, 8, 10, 0, 0},
};

// With 24-pixel pictures the twelve buttons take 26 pixels each and the three gaps 10, so the
// column runs from y = 15 to 357.
const BarRow kPaletteRows[kPaletteRowCount] = {
    {nullptr, nullptr, D, 9, 5, 15, 0},
    {"arrow", nullptr, 0x11, 6145, 2, 1, 0},
    {"texttool", nullptr, 0x11, 6146, 2, 1, 0},
    {"graptool", nullptr, 0x11, 6147, 2, 1, 0},
    {"tabltool", nullptr, 0x11, 6153, 2, 1, 0},
    {nullptr, nullptr, D, 8, 5, 10, 0},
    {"doblocks", nullptr, 0x2, 6151, 2, 1, 0},
    {"dodeskew", nullptr, 0x2, 6180, 2, 1, 0},
    {nullptr, nullptr, D, 8, 5, 10, 0},
    {"v_fit", nullptr, 0x2, 5649, 2, 1, 0},
    {"v_width", nullptr, 0x2, 5652, 2, 1, 0},
    {"v_100", nullptr, 0x2, 5651, 2, 1, 0},
    {nullptr, nullptr, D, 8, 5, 10, 0},
    {"rot270", nullptr, 0x12, 6150, 2, 1, 0},
    {"rot90", nullptr, 0x12, 6148, 2, 1, 0},
    {"rot180", nullptr, 0x12, 6149, 2, 1, 0},
};

BarPlan bar_place_rows(const BarRow* rows, int32_t n,
                       const std::function<bool(const char* bitmap, int32_t* w, int32_t* h)>& size) {
  BarPlan plan;
  if (!rows || n <= 0) return plan;
  plan.places.resize(size_t(n));
  // mx and my refer into the plan, so directive 3 starts at the rightmost edge the buttons have
  // reached so far.
  int32_t x = 0, y = 0, &mx = plan.mx, &my = plan.my;
  for (int32_t i = 0; i < n; ++i) {
    const BarRow& r = rows[i];
    if (r.flags & kBarDirective) {
      const int32_t dx = r.state, dy = r.group;
      switch (r.command) {
        case 3: x = mx, y = 0; break;
        case 6: x += dx, y += dy; break;
        case 7: x += dx, y = dy; break;
        case 8: x = dx, y += dy; break;
        case 9: x = dx, y = dy; break;
        default: break;
      }
      continue;
    }
    int32_t bw = 0, bh = 0;
    if (!r.bitmap || !size(r.bitmap, &bw, &bh)) continue;
    BarPlace& p = plan.places[size_t(i)];
    p = {x, y, bw + 2, bh + 2};
    if (r.flags & kBarRight) {
      x += p.w;
      mx = std::max(mx, x), my = std::max(my, y + p.h);
    } else {
      y += p.h;
      my = std::max(my, y), mx = std::max(mx, x + p.w);
    }
  }
  // A directive after the last button counts too: a button ending at 126 and then dy = 40 give my
  // = 166.
  my = std::max(my, y);
  return plan;
}

// The first matching flag decides, group before push before toggle.
int32_t bar_state_after_click(uint16_t flags, int32_t before) {
  if (flags & kBarGroup) return kBarPressed;
  if (flags & kBarPush) return kBarReleased;
  if (flags & kBarToggle) return before == kBarPressed ? kBarReleased : kBarPressed;
  return before;
}

SelpagePlan bar_selpage_plan(int32_t width, int32_t pages, int32_t current, int32_t first) {
  SelpagePlan p;
  const int32_t n = std::max<int32_t>(pages, 0);
  // The last button needs no gap after it, so 27 slots fit in 27 * 22 - 2 = 592 pixels.
  int32_t s = (width + 2) / kSelpageStep;
  p.arrows = s < n || n > kSelpageButtons;
  // The arrows use up two slots; on a narrow bar s falls below 0 here and is raised to 0 further
  // down.
  if (p.arrows) s = std::min(s - 2, kSelpageButtons);
  if (s >= n) s = n, first = 0;
  s = std::max<int32_t>(s, 0);
  if (p.arrows) {
    // A step of 0 would loop for ever. With 30 pages, 25 slots, first 0 and current 26, 0 + 24 <
    // 26 moves first to 12, then it backs up to 5, where 5 + 25 = 30 fills the slots.
    const int32_t step = std::max<int32_t>(s / 2, 1);
    const int32_t span = s == 0 ? s : s - 1;
    while (first + span < current) first += step;
    while (current < first) first -= step;
    while (first > 1 && first + s > n) --first;
    first = std::max<int32_t>(first, 0);
  } else {
    first = 0;
  }
  p.slots = s;
  p.first = first;
  const int32_t k = current - first;
  p.pressed = k >= 0 && k < s ? k : -1;
  return p;
}

// A '[' that is never closed gives the rest of the text, under the same limit.
std::string bar_bracket_text(const std::string& text) {
  const size_t open = text.find('[');
  if (open == std::string::npos) return "";
  const size_t close = text.find(']', open + 1);
  const size_t end = close == std::string::npos ? text.size() : close;
  return text.substr(open + 1, std::min<size_t>(end - open - 1, 11));
}

std::string bar_strip_amp(std::string text) {
  const size_t amp = text.find('&');
  if (amp != std::string::npos) text.erase(amp, 1);
  return text;
}

// Without a tab, find gives npos and substr keeps the whole text.
std::string bar_menu_caption(const std::string& text) { return bar_strip_amp(text.substr(0, text.find('\t'))); }
