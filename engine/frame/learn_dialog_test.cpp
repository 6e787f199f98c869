// The Learn dialog's arithmetic and log without a window: the word's layout in the picture, the
// correction box under narrow and wide characters, the pending log text, the trimming of a long
// log with positions still counted from its first character, the answers and the font sets.
#include "engine/frame/learn_dialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// The log's edit control as a string with a selection.
class FakeLog : public LearnLogControl {
 public:
  int32_t length() override { return static_cast<int32_t>(text.size()); }
  void select(int32_t s, int32_t e) override {
    start = std::min<int32_t>(s, length());
    end = std::min<int32_t>(std::max(s, e), length());
  }
  void selection(int32_t* s, int32_t* e) override { *s = start, *e = end; }
  void replace_selection(const char* t) override {
    text.replace(static_cast<size_t>(start), static_cast<size_t>(end - start), t);
    start = end = start + static_cast<int32_t>(std::strlen(t));
  }
  std::string text;
  int32_t start = 0, end = 0;
};

TEST(LearnDialog, WordLayoutKeepsTheAspectAndCentres) {
  const struct {
    int32_t pw, ph, ww, wh;
    LearnLayout want;
  } cases[] = {
      {200, 100, 400, 100, {200, 50, 512, 10, 35}},  // wide word: full width
      {200, 100, 50, 100, {50, 100, 256, 85, 10}},   // tall word: full height
      {200, 100, 1, 1, {100, 100, 2, 60, 10}},
      {200, 100, 100000, 1, {200, 0, 128000, 10, 60}},  // display height 0, scale kept
  };
  for (const auto& c : cases) {
    const LearnLayout l = ldlg_layout_word(10, 10, c.pw, c.ph, c.ww, c.wh);
    EXPECT_EQ(l.width, c.want.width) << c.ww << "x" << c.wh;
    EXPECT_EQ(l.height, c.want.height) << c.ww << "x" << c.wh;
    EXPECT_EQ(l.scale, c.want.scale) << c.ww << "x" << c.wh;
    EXPECT_EQ(l.left, c.want.left) << c.ww << "x" << c.wh;
    EXPECT_EQ(l.top, c.want.top) << c.ww << "x" << c.wh;
  }
}

TEST(LearnDialog, CorrectionBoxIsFiveAverageWidthsAndNeverLeftOfTheEdge) {
  const LearnLayout l{200, 50, 512, 10, 35};  // two source pixels per screen pixel
  int32_t x = 0, w = 0;
  ldlg_box_place(100, 160, l, 6, &x, &w);  // 30 screen pixels wide
  EXPECT_EQ(x, 60);
  EXPECT_EQ(w, 30);
  ldlg_box_place(100, 102, l, 6, &x, &w);  // one screen pixel: 30 wide, centred on it
  EXPECT_EQ(w, 30);
  EXPECT_EQ(x, 60 - 29 / 2);
  ldlg_box_place(0, 2, l, 6, &x, &w);  // at the left edge: clamped at 0
  EXPECT_EQ(x, 0);
  EXPECT_EQ(w, 30);
}

TEST(LearnDialog, LongLogIsCutAtTheFrontAndPositionsStayCountedFromTheStart) {
  LearnLog log{};
  FakeLog edit;
  const std::string word(50, 'w');
  for (int32_t i = 0; i < 100; ++i) ldlg_log_text(&log, &edit, word.c_str());  // 5000 characters
  ldlg_log_text(&log, &edit, "abcdefghijk");                                  // 5011
  uint16_t range[2] = {};
  ldlg_log_get_selection(&log, &edit, range);  // flushes: 5011 > 5010 cuts 3000
  EXPECT_EQ(edit.length(), 2011);
  EXPECT_EQ(log.trimmed, 3000);
  EXPECT_EQ(range[0], 5011);
  EXPECT_EQ(range[1], 5011);
  EXPECT_EQ(log.pending_length, 0);
  // Deleting "abc" by its position in the whole log; selecting before the cut clamps to 0.
  const uint16_t del[2] = {5000, 5003};
  ldlg_log_delete(&log, &edit, del);
  EXPECT_EQ(edit.text.substr(edit.text.size() - 8), "defghijk");
  const uint16_t sel[2] = {100, 3010};
  ldlg_log_set_selection(&log, &edit, sel);
  EXPECT_EQ(edit.start, 0);
  EXPECT_EQ(edit.end, 10);
}

TEST(LearnDialog, PendingTextWaitsUntilItWouldReachTheBuffer) {
  LearnLog log{};
  FakeLog edit;
  ldlg_log_text(&log, &edit, std::string(150, 'a').c_str());
  ldlg_log_text(&log, &edit, std::string(49, 'b').c_str());  // 199 codes still wait
  EXPECT_EQ(edit.length(), 0);
  ldlg_log_text(&log, &edit, "c");  // would reach 200: the pending text goes first
  EXPECT_EQ(edit.length(), 199);
  EXPECT_EQ(log.pending_length, 1);
  ldlg_log_text(&log, &edit, std::string(300, 'd').c_str());  // too long to wait: straight in
  EXPECT_EQ(edit.length(), 500);
  EXPECT_EQ(log.pending_length, 0);
}

TEST(LearnDialog, AnswersAndFontSets) {
  const int32_t answers[][2] = {{5596, 1}, {5592, 2}, {5593, 3}, {5594, 4}, {5595, 5},
                                {5598, 6}, {5599, 7}, {5597, 0}, {5584, 0}};
  for (const auto& a : answers) EXPECT_EQ(ldlg_answer(a[0]), a[1]) << a[0];
  const int32_t sets[][2] = {{17, 161}, {18, 238}, {23, 238}, {25, 238}, {128, 238}, {24, 204}, {36, 204},
                             {30, 162}, {68, 162},  {38, 186}, {119, 186}, {124, 186}, {0, 0},   {37, 0}};
  for (const auto& s : sets) EXPECT_EQ(ldlg_charset(s[0]), s[1]) << s[0];
}

}  // namespace
