// Button bars' portable half: the placement walk over the real tables and over every
// directive, the state a click leaves, the page selector's arithmetic as a table, and the
// caption helpers.
#include "app/view/button_bar_plan.h"

#include <gtest/gtest.h>

namespace {

bool square24(const char*, int32_t* w, int32_t* h) { return *w = 24, *h = 24, true; }

TEST(BarPlan, PaletteColumn) {
  const BarPlan p = bar_place_rows(kPaletteRows, kPaletteRowCount, square24);
  // Start (5, 15); four tools of 26, ten pixels, two, ten, three zooms, ten, three rotations.
  EXPECT_EQ(p.places[1].x, 5);
  EXPECT_EQ(p.places[1].y, 15);
  EXPECT_EQ(p.places[1].w, 26);
  EXPECT_EQ(p.places[6].y, 15 + 4 * 26 + 10);
  EXPECT_EQ(p.places[15].y, 15 + 11 * 26 + 30);
  EXPECT_EQ(p.mx, 5 + 26);                  // "WIDE" is this + 5
  EXPECT_EQ(p.my, 15 + 12 * 26 + 30);  // "TALL" is this + three borders
  EXPECT_EQ(p.places[0].w, 0);              // directive rows take no place
}

TEST(BarPlan, EveryDirectiveAndRightwardRows) {
  const uint16_t D = kBarDirective;
  const BarRow rows[] = {
      {nullptr, nullptr, D, 9, 4, 6, 0},         // x = 4, y = 6
      {"a", nullptr, kBarRight, 1, 2, 0, 0},     // (4, 6), next to the right
      {"b", nullptr, 0, 2, 2, 0, 0},             // (30, 6)
      {nullptr, nullptr, D, 6, 3, 5, 0},         // x += 3, y += 5
      {"c", nullptr, 0, 3, 2, 0, 0},             // (33, 37)
      {nullptr, nullptr, D, 3, 0, 0, 0},         // new column: x = widest, y = 0
      {"d", nullptr, 0, 4, 2, 0, 0},             // (59, 0)
      {nullptr, nullptr, D, 7, 1, 100, 0},       // x += 1, y = 100
      {"missing", nullptr, 0, 5, 2, 0, 0},       // no picture: skipped
      {"e", nullptr, 0, 6, 2, 0, 0},             // (60, 100)
      {nullptr, nullptr, D, 8, 2, 40, 0},        // x = 2, y += 40 (after e: 126 + 40)
  };
  const auto size = [](const char* name, int32_t* w, int32_t* h) {
    if (std::string(name) == "missing") return false;
    *w = 24, *h = 24;
    return true;
  };
  const BarPlan p = bar_place_rows(rows, int32_t(std::size(rows)), size);
  const int32_t want[][2] = {{1, 4}, {2, 30}, {4, 33}, {6, 59}, {9, 60}};
  const int32_t want_y[] = {6, 6, 37, 0, 100};
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(p.places[size_t(want[k][0])].x, want[k][1]) << "row " << want[k][0];
    EXPECT_EQ(p.places[size_t(want[k][0])].y, want_y[k]) << "row " << want[k][0];
  }
  EXPECT_EQ(p.places[8].w, 0);
  EXPECT_EQ(p.mx, 60 + 26);
  EXPECT_EQ(p.my, 166);  // the last directive's point counts toward the extent
}

TEST(BarPlan, StateAfterClick) {
  const struct {
    uint16_t flags;
    int32_t before, after;
  } cases[] = {{0x11, 2, 1}, {0x2, 2, 2}, {0x32, 2, 2}, {0x24, 1, 2}, {0x24, 2, 1}, {0x8, 1, 1}};
  for (const auto& c : cases) EXPECT_EQ(bar_state_after_click(c.flags, c.before), c.after) << c.flags;
}

TEST(BarPlan, SelectorLayout) {
  const struct {
    const char* what;
    int32_t width, pages, current, first;
    int32_t slots;
    bool arrows;
    int32_t shown_first, pressed;
  } cases[] = {
      {"20 pages fit", 600, 20, 3, 7, 20, false, 0, 3},
      {"30 pages between arrows", 600, 30, 0, 0, 25, true, 0, 0},
      {"page 27 of 30: by 12, then back", 600, 30, 26, 0, 25, true, 5, 21},
      {"back to page 1", 600, 30, 0, 5, 25, true, 0, 0},
      {"over 50 pages on a wide bar", 2000, 120, 0, 0, 50, true, 0, 0},
      {"page 120 of 120", 2000, 120, 119, 0, 50, true, 70, 49},
      {"51 pages, all would fit", 2000, 51, 50, 0, 50, true, 1, 49},
      {"no room", 10, 5, 2, 0, 0, true, 2, -1},
      {"no pages", 600, 0, -1, 3, 0, false, 0, -1},
      {"exactly fits", 592, 27, 26, 0, 27, false, 0, 26},
  };
  for (const auto& c : cases) {
    const SelpagePlan p = bar_selpage_plan(c.width, c.pages, c.current, c.first);
    EXPECT_EQ(p.slots, c.slots) << c.what;
    EXPECT_EQ(p.arrows, c.arrows) << c.what;
    EXPECT_EQ(p.first, c.shown_first) << c.what;
    EXPECT_EQ(p.pressed, c.pressed) << c.what;
  }
  EXPECT_EQ((600 + 2) / kSelpageStep, 27);
}

TEST(BarPlan, CaptionHelpers) {
  EXPECT_EQ(bar_bracket_text("Text [12]"), "12");
  EXPECT_EQ(bar_bracket_text("no count"), "");
  EXPECT_EQ(bar_bracket_text("[123456789012345]"), "12345678901");
  EXPECT_EQ(bar_menu_caption("&Fit to Window\tCtrl+F"), "Fit to Window");
  EXPECT_EQ(bar_menu_caption("A&&B"), "A&B");
  EXPECT_EQ(bar_strip_amp("&Open..."), "Open...");
}

}  // namespace
