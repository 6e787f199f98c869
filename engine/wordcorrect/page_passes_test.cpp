// Page passes over word records: the class histogram's gap search, marking and spreading,
// the threshold kept across pages, bullets and bullet columns, words under attributes 1
// and 9, and the mean and spread of the word class values.
#include <gtest/gtest.h>

#include "engine/decision/dec_state.h"
#include "engine/wordcorrect/word_ops.h"
#include "engine/wordcorrect/word_fixes.h"
#include "engine/decision/el_access.h"
#include "engine/wordcorrect/page_passes.h"
#include "engine/wordcorrect/testing/word_fixture.h"

using wctest::WordFixture;

namespace {

class PagePasses : public ::testing::Test {
 protected:
  // Hands the fixture's records and buffer to the state as a page run does.
  void attach(std::vector<PageWordRecord>& recs) {
    f.state()->words.ptr = recs.data();
    f.state()->word_count = static_cast<uint16_t>(recs.size());
    f.state()->word_buffers[0].ptr = buf;
  }
  void TearDown() override {
    f.state()->words.ptr = nullptr;
    f.state()->word_count = 0;
    f.state()->word_buffers[0].ptr = nullptr;
  }
  // One record per character, each on its own line with the given left edge.
  std::vector<PageWordRecord>& column(const std::vector<std::pair<std::string, int16_t>>& items) {
    std::vector<uint16_t> words = {0x9600};
    recs.clear();
    int16_t y = 100;
    for (const auto& [text, x0] : items) {
      const int16_t ch = f.character(f.element(text), x0, y, static_cast<int16_t>(x0 + 4), static_cast<int16_t>(y + 4));
      PageWordRecord r{};
      r.number = static_cast<uint32_t>(recs.size());
      r.code_offset = static_cast<uint16_t>(words.size());
      r.code_count = 1;
      r.flags_a = word_a::kLineStart | word_a::kLineEnd;
      recs.push_back(r);
      words.push_back(static_cast<uint16_t>(ch));
      words.push_back(0x8100);
      y = static_cast<int16_t>(y + 40);
    }
    f.set_stream(words);
    return recs;
  }
  static bool marked(const PageWordRecord& r) {
    return (r.flags_a & (word_a::kClassMark | word_a::kClassMarkOff)) == word_a::kClassMark;
  }

  WordFixture f;
  WordBuffer* buf = f.buffer();
  std::vector<PageWordRecord> recs;
};

TEST(PageGapSearch, LongestGapTable) {
  struct Row {
    std::vector<int32_t> full;  // one count per entry
    int32_t threshold;
    int32_t length, last;
  } rows[] = {
      {{0, 40}, 0, 39, 39},                // bins 1-39 empty
      {{0, 40}, 255, 0, 0},                // nothing above the highest full bin
      {{}, 0, 0, 0},                       // empty histogram
      {{5, 5, 40}, 2, 34, 39},             // no full bin at or below the threshold: from the median
      {{0, 3, 10, 30}, 0, 19, 29},         // the longest of three gaps
      {{0, 0, 5, 10}, 0, 4, 4},            // equal gaps: the first
      {{0, 0, 1, 2, 255}, 1, 252, 254},    // a gap may end at bin 255
      {{0, 50, 50, 60, 90}, 0, 29, 89},    // from the median (50), not from the lone 0
      {{0, 0, 0, 50, 60, 90}, 0, 49, 49},  // half the counts at 0: the median is 0
      {{0, 50, 60, 60, 60}, 0, 0, 0},      // nothing above the median's run
  };
  for (const Row& r : rows) {
    int32_t bins[256] = {};
    for (int32_t b : r.full) ++bins[b];
    const PageGap g = page_longest_gap(bins, r.threshold);
    EXPECT_EQ(g.length, r.length) << "threshold " << r.threshold;
    if (r.length) {
      EXPECT_EQ(g.last, r.last) << "threshold " << r.threshold;
    }
  }
}

TEST_F(PagePasses, HistogramMarksTheGroupAboveAGapAndKeepsItsThreshold) {
  auto& page = f.page("aaa bbb ccc ddd eee");
  attach(page);
  const uint8_t values[] = {0, 0, 40, 0, 40};
  for (size_t i = 0; i < page.size(); ++i) page[i].word_class = values[i];
  EXPECT_EQ(page_word_value_histogram(f.ctx()), 0);
  EXPECT_EQ(f.state()->page_class_threshold, 39);
  EXPECT_EQ(f.state()->page_class_off, 0);
  EXPECT_FALSE(marked(page[0]));
  EXPECT_TRUE(marked(page[2]));
  EXPECT_TRUE(marked(page[4]));

  // Values too close together: the marking switches off, and once at 255 it stays off.
  for (auto& r : page) r.flags_a &= ~word_a::kClassMark;
  const uint8_t close[] = {10, 12, 14, 16, 18};
  for (size_t i = 0; i < page.size(); ++i) page[i].word_class = close[i];
  page_word_value_histogram(f.ctx());
  EXPECT_EQ(f.state()->page_class_threshold, 255);
  EXPECT_EQ(f.state()->page_class_off, 255);
  for (size_t i = 0; i < page.size(); ++i) page[i].word_class = values[i];
  page_word_value_histogram(f.ctx());
  EXPECT_EQ(f.state()->page_class_threshold, 255);
  for (const auto& r : page) EXPECT_FALSE(marked(r));
}

TEST_F(PagePasses, HistogramMarksOnlyAGroupAboveTheBodyText) {
  // Body text spreads over 56-105 in steps of at most 5; a few words have no value (0).
  const std::vector<uint8_t> body = {56, 60, 64, 68, 72, 76, 80, 84, 88, 92, 96, 100, 105};
  const std::vector<uint8_t> heads = {124, 130, 138, 146, 153, 163};
  auto with = [](std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  struct Row {
    const char* name;
    std::vector<uint8_t> values;
    uint16_t threshold;  // 255: no marking
  } rows[] = {
      {"headings over body text and empty words", with(with({0, 0}, body), heads), 123},
      {"headings over body text", with(body, heads), 123},
      {"body text and empty words, no headings", with({0, 0}, body), 255},
      {"every word bold", with({0, 0}, heads), 255},
  };
  for (const Row& row : rows) {
    std::string layout;
    for (size_t i = 0; i < row.values.size(); ++i) layout += i ? " aaa" : "aaa";
    auto& page = f.page(layout);
    attach(page);
    for (size_t i = 0; i < page.size(); ++i) page[i].word_class = row.values[i];
    f.state()->page_class_threshold = 0;
    f.state()->page_class_off = 0;
    page_word_value_histogram(f.ctx());
    EXPECT_EQ(f.state()->page_class_threshold, row.threshold) << row.name;
    EXPECT_EQ(f.state()->page_class_off, row.threshold == 255 ? 255 : 0) << row.name;
    for (size_t i = 0; i < page.size(); ++i)
      EXPECT_EQ(marked(page[i]), row.values[i] > row.threshold) << row.name << ", value " << int{row.values[i]};
  }
}

TEST_F(PagePasses, MarkSpreadsToShortWordsBetweenMarkedOnes) {
  // "ab" inside the line between two marked words; "c" ends the line after a marked word;
  // "dd" between a marked and an unmarked word stays unmarked.
  auto& page = f.page("aaa ab bbb c/eee dd fff");
  attach(page);
  const uint8_t values[] = {60, 0, 60, 0, 60, 0, 0};
  for (size_t i = 0; i < page.size(); ++i) page[i].word_class = values[i];
  page_word_value_histogram(f.ctx());
  EXPECT_TRUE(marked(page[1]));
  EXPECT_TRUE(marked(page[3]));
  EXPECT_FALSE(marked(page[5]));
  EXPECT_FALSE(marked(page[6]));
}

TEST_F(PagePasses, BulletsAtOneLeftEdgeFormAColumn) {
  // Four bullets at 100, 103, 300, 104: three form a column, the one at 300 loses its flag.
  auto& four = column({{".", 100}, {".", 103}, {"*", 300}, {".", 104}});
  attach(four);
  for (auto& r : four) r.flags_c |= word_c::kBullet;
  EXPECT_EQ(page_keep_flag_in_groups(f.ctx()), 1);
  EXPECT_NE(four[0].flags_c & word_c::kBullet, 0u);
  EXPECT_NE(four[1].flags_c & word_c::kBullet, 0u);
  EXPECT_EQ(four[2].flags_c & word_c::kBullet, 0u);
  EXPECT_NE(four[3].flags_c & word_c::kBullet, 0u);

  // Two bullets: no column is looked for and both keep their flag.
  auto& two = column({{".", 100}, {".", 300}});
  attach(two);
  for (auto& r : two) r.flags_c |= word_c::kBullet;
  EXPECT_EQ(page_keep_flag_in_groups(f.ctx()), 0);
  for (const auto& r : two) EXPECT_NE(r.flags_c & word_c::kBullet, 0u);
}

TEST_F(PagePasses, LineStartBulletsAreFlagged) {
  auto& page = column({{".", 10}, {"a", 10}, {"*", 10}});
  attach(page);
  for (size_t i = 0; i < page.size(); ++i) f.set_text(static_cast<int16_t>(i), i == 1 ? "a" : i == 0 ? "." : "*", 0);
  ASSERT_EQ(page_flag_single_code_words(f.ctx()), 0);
  EXPECT_NE(page[0].flags_c & word_c::kBullet, 0u);
  EXPECT_EQ(page[1].flags_c & word_c::kBullet, 0u);
  EXPECT_NE(page[2].flags_c & word_c::kBullet, 0u);
}

TEST_F(PagePasses, WordsUnderAttributeNineMarkTheirCharacters) {
  auto& page = f.page("ab cd ef");
  attach(page);
  for (const auto& w : f.word_chars())
    for (int16_t ch : w) f.set_text(ch, "x", 0x0004);
  page[0].flags_c |= word_c::kAttribute9;
  page[1].flags_c |= word_c::kAttribute9;
  page[1].stored_form_count = 1;  // a word with stored forms keeps its values
  ASSERT_EQ(page_mark_flagged_word_codes(f.ctx(), static_cast<int32_t>(page.size())), 0);
  EXPECT_EQ(f.value_of(f.word_chars()[0][0]), 0x0204);
  EXPECT_EQ(f.value_of(f.word_chars()[0][1]), 0x0204);
  EXPECT_EQ(f.value_of(f.word_chars()[1][0]), 0x0004);
  EXPECT_EQ(f.value_of(f.word_chars()[2][0]), 0x0004);
  EXPECT_EQ(f.state()->marked_code_count, 2);
}

TEST_F(PagePasses, WordsUnderAttributeOneCountTheirElements) {
  auto& page = f.page("ab");
  attach(page);
  wa_word_unpack(f.ctx(), &page[0], buf);
  uint8_t* a = el_get(buf->cells[0].element);
  page_count_flagged_elements(f.ctx(), &page[0], buf);
  EXPECT_EQ(el_flagged_hits(f.ctx(), a), 0);
  page[0].flags_c |= word_c::kAttribute1;
  page_count_flagged_elements(f.ctx(), &page[0], buf);
  EXPECT_EQ(el_flagged_hits(f.ctx(), a), 1);
}

TEST_F(PagePasses, MeanAndSpreadOfWordClassValues) {
  auto& page = f.page("a b c d e");
  attach(page);
  const uint8_t values[] = {0, 10, 20, 0, 30};
  for (size_t i = 0; i < page.size(); ++i) page[i].word_class = values[i];
  wfix_word_value_mean(f.ctx(), nullptr);
  EXPECT_EQ(f.state()->page_value_mean, 20);    // zeros are left out
  EXPECT_EQ(f.state()->page_value_spread, 67);  // (1 + 200) / 3
  for (auto& r : page) r.word_class = 1;
  wfix_word_value_mean(f.ctx(), nullptr);
  EXPECT_EQ(f.state()->page_value_mean, 1);
  EXPECT_EQ(f.state()->page_value_spread, 1);   // a spread of 0 with mean 1 becomes 1
  PageZoneRecord zone{};
  zone.first_word = 1;
  zone.word_count = 2;
  page[1].word_class = 10;
  page[2].word_class = 14;
  wfix_word_value_mean(f.ctx(), &zone);
  EXPECT_EQ(zone.value_mean, 12);
  EXPECT_EQ(zone.value_spread, 4);
  EXPECT_EQ(f.state()->page_value_mean, 1);
}

}  // namespace
