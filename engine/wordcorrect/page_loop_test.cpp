// Tests of the page word loop: progress to the host and the stop answer, the internet-word
// test, a lone l read as 1 among capitals, and the loop's result written to the character
// records.
#include "engine/wordcorrect/page_loop.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/lexicon/dec_hooks.h"
#include "engine/lexicon/dec_state.h"
#include "engine/lexicon/el_access.h"
#include "engine/wordcorrect/testing/word_fixture.h"

namespace {

using wctest::codes;
using wctest::WordFixture;

int g_calls = 0;
int g_answer = 0;
int32_t ZEL_CALL count_progress(int32_t, int32_t, int32_t) {
  ++g_calls;
  return g_answer;
}

std::string words(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += i ? " ab" : "ab";
  return s;
}

TEST(PageLoop, ProgressEveryTwentiethRecordAndStop) {
  const struct {
    int16_t learning;
    int answer;
    int32_t result;
    int calls;
  } cases[] = {
      {0, 0, 1, 3},   // records 0, 20 and 40 of 45
      {1, 0, 1, 0},   // learning: never
      {0, -1, -2, 1}, // the host stops the page at once
  };
  for (const auto& c : cases) {
    WordFixture f;
    auto& recs = f.page(words(45));
    ASSERT_EQ(recs.size(), 45u);
    f.ctx()->store->progress = count_progress;
    f.state()->learning = c.learning;
    g_calls = 0;
    g_answer = c.answer;
    int32_t stop = 0;
    EXPECT_EQ(pw_run_records(f.ctx(), nullptr, recs.data(), 45, f.buffer(), &stop, 1), c.result);
    EXPECT_EQ(g_calls, c.calls);
    f.ctx()->store->progress = nullptr;
  }
}

TEST(PageLoop, EmptyRecordIsSkippedAfterTheProgressTest) {
  WordFixture f;
  auto& recs = f.page(words(3));
  recs[0].code_count = 0;
  f.ctx()->store->progress = count_progress;
  g_calls = 0;
  g_answer = 0;
  int32_t stop = 0;
  EXPECT_EQ(pw_run_records(f.ctx(), nullptr, recs.data(), 3, f.buffer(), &stop, 1), 1);
  EXPECT_EQ(g_calls, 1);
  f.ctx()->store->progress = nullptr;
}

TEST(PageLoop, InternetWord) {
  const struct {
    const char* text;
    int32_t expected;
  } cases[] = {{"www", 1}, {"(HTTP://x", 1}, {"a.ftp", 1}, {"abcwww", 0}, {"ww", 0}, {"wwx", 0}};
  for (const auto& c : cases) {
    WordFixture f;
    WordBuffer* buf = f.buffer();
    const std::u16string t = codes(c.text);
    buf->length = static_cast<int32_t>(t.size());
    for (size_t i = 0; i < t.size(); ++i) {
      buf->cells[i].text[0] = t[i];
      buf->cells[i].text[1] = 0;
    }
    EXPECT_EQ(pw_internet_word(buf), c.expected) << c.text;
  }
}

TEST(PageLoop, LoneLBecomesOneAmongCapitals) {
  const struct {
    const char* word;
    const char* element;
    const char* expected;
  } cases[] = {
      {"ABlC", "l:0 1:12 kind=3 short=0,1", "AB1C"},
      {"ABlC", "l:0 1:12 I:14 kind=3 short=0,1,2", "ABlC"},  // I offered too
      {"able", "l:0 1:12 kind=3 short=0,1", "able"},          // lower-case context
  };
  for (const auto& c : cases) {
    WordFixture f;
    f.define("l", c.element);
    auto& recs = f.page(c.word);
    WordBuffer* buf = f.buffer();
    ASSERT_GE(f.build(buf, recs[0]), 0);
    pw_l_to_one(f.ctx(), &recs[0], buf);
    EXPECT_EQ(wctest::str(buf->word_text), codes(c.expected)) << c.word;
  }
}

// A one-letter word with a size twin takes the capital case its element's size tallies
// vote for (B capital, A small); a small vote must be confirmed by the neighbours'
// heights, which this page cannot give, so it changes nothing.
TEST(PageLoop, OneLetterCaseByTheElementsTallies) {
  const struct {
    const char* element;
    int32_t small, capital;
    int32_t result;
    const char* expected;
  } cases[] = {
      {"s:0 S:10 kind=2", 0, 3, 1, "S"},
      {"S:0 s:10 kind=2", 3, 0, 0, nullptr},
  };
  for (const auto& c : cases) {
    WordFixture f;
    f.define("s", c.element);
    auto& recs = f.page("Ab s cd");
    uint8_t* e = f.entry(f.element_of(f.word_chars()[1][0]));
    el_add_cur_vote_a(f.ctx(), e, c.small);
    el_add_cur_vote_b(f.ctx(), e, c.capital);
    WordBuffer* buf = f.buffer();
    ASSERT_GE(f.build(buf, recs[1]), 0);
    const std::u16string before = wctest::str(buf->cells[0].text);
    EXPECT_EQ(pw_case_by_heights(f.ctx(), &recs[1], buf), c.result) << c.element;
    EXPECT_EQ(wctest::str(buf->cells[0].text), c.expected ? codes(c.expected) : before) << c.element;
  }
}

TEST(PageLoop, WordResultsReachTheCharacterRecords) {
  WordFixture f;
  auto& recs = f.page("ab cd / ef");
  int32_t stop = 0;
  ASSERT_GE(pw_run_records(f.ctx(), nullptr, recs.data(), static_cast<int32_t>(recs.size()), f.buffer(), &stop, 0), 0);
  for (size_t w = 0; w < recs.size(); ++w)
    for (int16_t ch : f.word_chars()[w]) {
      EXPECT_FALSE(f.text_of(ch).empty());
      EXPECT_NE(f.value_of(ch), 0);
    }
}

}  // namespace

