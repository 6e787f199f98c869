// A page through the whole decision stage as the engine drives it: glyph-bank classes with
// the alternatives a recognition gives (a stroke that may be I, l or 1; a round letter that
// may be c or C by its size), character records with their boxes, an English lexicon file
// served to the language, and the engine's control sequence around the page run. The
// output stream, the characters' texts and the classes' kinds are checked, and a second
// page read with the same classes. A word broken by a line-end hyphen is read as the whole
// word: its second half takes the reading the lexicon gives the joined word.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/lexicon/lex_writer.h"
#include "engine/pagerun/dec_page_testing.h"
#include "engine/decision/dec_testing.h"
#include "engine/decision/el_access.h"
#include "engine/testing/error_capture.h"

namespace {

int32_t ZEL_CALL no_progress(int32_t, int32_t, int32_t) { return 0; }

std::vector<uint8_t> english(const std::vector<std::u16string>& words) {
  std::vector<std::vector<UCOD>> w;
  for (const auto& s : words) w.emplace_back(s.begin(), s.end());
  lexwriter::Options opt;
  opt.language = opt.lexicon_type = 1;
  return lexwriter::build(w, opt, {}, nullptr);
}

class PageEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    // Words of ten first letters or more: the lexicon checks words, it is not a fallback.
    dectest::host().files["eng.ytr"] = english({u"the", u"well", u"cat", u"sat", u"ill", u"we", u"call", u"example",
                                                u"is", u"all", u"do", u"for", u"go", u"he", u"just", u"of"});
    ctx = st.load(1);
    ASSERT_NE(ctx, nullptr);
    ASSERT_TRUE(page.ready());
  }

  // The class of a letter, made once: tall letters 30 pixels high, small ones 20.
  int16_t letter(char16_t c) {
    for (const auto& [code, id] : letters)
      if (code == c) return id;
    const bool tall = std::u16string(u"ABCDEFGHIJKLMNOPQRSTUVWXYZbdfhklt").find(c) != std::u16string::npos;
    const int16_t id = page.add_class({std::u16string(1, c)}, tall ? 30 : 20);
    letters.emplace_back(c, id);
    return id;
  }
  // Lays out lines of words (a character per code; '|' is the stroke class, 'C' the c/C
  // class read small, 'M' a class read rn before m) into the input stream; the character numbers of each word.
  std::vector<std::vector<int16_t>> lay_out(const std::vector<std::vector<std::u16string>>& lines) {
    return page.lay_out(lines, [&](char16_t c, bool* tall) -> int16_t {
      if (c == u'|') {
        *tall = true;
        return stroke;
      }
      if (c == u'C') return twin_c;
      if (c == u'M') return rn_m;
      const int16_t cls = letter(c);
      *tall = el_height(el_get(cls)) == 30;
      return cls;
    });
  }
  std::u16string text_of(const std::vector<int16_t>& chars) {
    std::u16string s;
    for (int16_t n : chars) s += page.text_of(n);
    return s;
  }
  int32_t run() {
    dectest::PageRun::Options o;
    o.progress = no_progress;
    return page.run(ctx, o);
  }

  zeltest::ErrorCapture errors;
  dectest::Store st{dectest::generated_data()};
  DecisionContext* ctx = nullptr;
  dectest::PageRun page{st};
  std::vector<std::pair<char16_t, int16_t>> letters;
  int16_t stroke = 0, twin_c = 0, rn_m = 0;
};

TEST_F(PageEndToEnd, LexiconWordsStrokesAndTwinsOverTwoPages) {
  stroke = page.add_class({u"\x01", u"l", u"1"}, 30);
  twin_c = page.add_class({u"C", u"c"}, 20);
  auto words = lay_out({{u"we||", u"the", u"Cat", u"sat"}, {u"we", u"Call", u"is", u"i||"}});
  ASSERT_GE(run(), 0);
  EXPECT_EQ(page.output(), page.input()) << "no word joined or split";
  const std::vector<std::u16string> expected = {u"well", u"the", u"cat", u"sat", u"we", u"call", u"is", u"ill"};
  for (size_t w = 0; w < expected.size(); ++w) EXPECT_EQ(text_of(words[w]), expected[w]) << w;
  const int32_t stroke_kind = el_kind(el_get(stroke)), twin_kind = el_kind(el_get(twin_c));
  EXPECT_EQ(stroke_kind, 2) << "the stroke is read word by word";
  EXPECT_EQ(twin_kind, 3) << "the twin is decided for the page";
  // The second page: the classes keep what the first page decided.
  auto second = lay_out({{u"all", u"Cat", u"ill", u"we||"}});
  ASSERT_GE(run(), 0);
  EXPECT_EQ(page.output(), page.input());
  const std::vector<std::u16string> again = {u"all", u"cat", u"ill", u"well"};
  for (size_t w = 0; w < again.size(); ++w) EXPECT_EQ(text_of(second[w]), again[w]) << w;
  EXPECT_EQ(el_kind(el_get(stroke)), stroke_kind);
  EXPECT_EQ(el_kind(el_get(twin_c)), twin_kind);
}

// "ex-" ends a line and "arnple" (m read as rn) starts the next: neither half is a lexicon
// word, the joined word is. The stream keeps the hyphen and the line end; the halves read
// example, on this page and on the next.
TEST_F(PageEndToEnd, HyphenAtALineEndJoinsTheWordOverTwoPages) {
  rn_m = page.add_class({u"rn", u"m"}, 20);
  auto words = lay_out({{u"the", u"cat", u"ex-"}, {u"aMple", u"is", u"all"}});
  ASSERT_GE(run(), 0);
  EXPECT_EQ(page.output(), page.input()) << "the hyphen and the line end stay";
  const std::vector<std::u16string> expected = {u"the", u"cat", u"ex-", u"ample", u"is", u"all"};
  for (size_t w = 0; w < expected.size(); ++w) EXPECT_EQ(text_of(words[w]), expected[w]) << w;
  const int32_t kind = el_kind(el_get(rn_m));
  // The second page: the same break, and the class as the first page left it.
  auto second = lay_out({{u"we", u"call", u"ex-"}, {u"aMple"}});
  ASSERT_GE(run(), 0);
  EXPECT_EQ(page.output(), page.input());
  EXPECT_EQ(text_of(second[2]) + text_of(second[3]), u"ex-ample");
  EXPECT_EQ(el_kind(el_get(rn_m)), kind);
}

}  // namespace
