// Joins of words read apart: each rule of the boundary judgement as a row of laid-out
// pages (contractions, elisions, marks standing apart, internet addresses, narrow gaps,
// the window's size), the merge in the code stream and the records, and the high and low
// marks of one-code cells.
#include "engine/wordcorrect/word_joins.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/records/result_records.h"
#include "engine/decision/dec_state.h"
#include "engine/wordcorrect/word_ops.h"
#include "engine/decision/el_access.h"
#include "engine/wordcorrect/testing/lex_search_testing.h"
#include "engine/lexicon/lex_verify.h"
#include "engine/wordcorrect/testing/word_fixture.h"

namespace {

using wctest::codes;
using wctest::WordFixture;

using Page = lexsearchtest::LexPage;

// The join step over every record with codes, in order, as the page word loop calls it.
void join_all(WordFixture& f) {
  for (auto& r : f.records())
    if (r.code_count > 0) wjoin_word_step(f.ctx(), &r, f.buffer());
}

std::vector<std::u16string> split(const std::string& words) {
  std::vector<std::u16string> out;
  std::u16string w;
  for (char16_t c : codes(words + " ")) {
    if (c != u' ') {
      w += c;
    } else if (!w.empty()) {
      out.push_back(w);
      w.clear();
    }
  }
  return out;
}

TEST(WordJoins, BoundaryRules) {
  const std::string long_word(51, 'a');
  const struct {
    const char* what;
    int32_t language;
    std::string layout;       // "_" a narrow space of `narrow` pixels more than the inner gap
    int16_t narrow;
    std::vector<std::string> lexicon;
    uint16_t extra_options;
    std::string expected;     // the words after the joins
    bool comma = false;       // the comma allowed (else the case step may read an apostrophe as one)
    int16_t line_gap = 12;    // the line gap value
  } cases[] = {
      // A gap of 4 pixels against word spaces of 12: too wide for the small-gap rule alone.
      {"contraction", 1, "I don_'t", 2, {}, 0, "I don't"},
      {"contraction, apostrophe on the left", 1, "I don'_t", 2, {}, 0, "I don't"},
      {"no contraction ending", 1, "I don_'x", 2, {}, 0, "I don 'x"},
      {"contraction of two letters", 1, "we_'ll go", 2, {}, 0, "we'll go"},
      {"a quoted word is no contraction", 1, "see man_'man' b", 2, {}, 0, "see man 'man' b"},
      {"contraction in French", 3, "I don_'t", 2, {}, 0, "I don 't"},
      {"elision", 3, "vu l_'Etat", 2, {}, 0, "vu l'Etat"},
      {"qu elision", 3, "vu qu_'il", 2, {}, 0, "vu qu'il"},
      {"no elision after a letter", 3, "vu lac_'il", 2, {}, 0, "vu lac 'il"},
      {"elision in English", 1, "vu l_'Etat", 2, {}, 0, "vu l 'Etat"},
      {"digits of one number", 1, "it is 1_,5 m", 2, {}, 0, "it is 1,5 m", true},
      {"letters, not digits", 1, "it is a_,b m", 2, {}, 0, "it is a ,b m", true},
      {"only marks with option 0x2000", 1, "I don_'t", 2, {}, kDecOptNoOwnLexicon, "I don 't"},
      // The small-gap rule: 3 pixels against the 12 before the word.
      {"narrow gap, a lexicon word", 1, "I saw the_re", 1, {"there"}, 0, "I saw there"},
      {"narrow gap, no lexicon word", 1, "I saw the_dog", 1, {"there"}, 0, "I saw the dog"},
      {"gap of 4 pixels", 1, "I saw the_dog", 2, {}, 0, "I saw the dog"},
      {"gap of 10 pixels", 1, "I saw the_dog", 8, {}, 0, "I saw the dog"},
      {"word space", 1, "I saw the dog", 1, {}, 0, "I saw the dog"},
      // A kerned pair (y before e) joins across a gap too wide for the small-gap rule, but a
      // one-letter word before a word space stays apart however the lexicon reads them joined.
      {"kerned pair", 3, "il y_en a", 4, {"yen"}, 0, "il yen a"},
      {"one-letter word before a word space", 3, "il y en a", 1, {"yen"}, 0, "il y en a"},
      // Marks standing apart, with a lexicon attached.
      {"opening mark", 1, "a ( word b", 1, {"word"}, 0, "a (word b"},
      {"opening mark far away", 1, "a (_word b", 30, {"word"}, 0, "a ( word b"},
      {"closing mark", 1, "a word . b", 1, {"word"}, 0, "a word. b"},
      {"empty brackets", 1, "a [_] b", 4, {"word"}, 0, "a [ ] b", false, 4},
      {"bracket before a word", 1, "a [_word] b", 4, {"word"}, 0, "a [word] b", false, 4},
      // A closing mark after a known word: attached unless its space is a printed one, by
      // the language's print (French spaces ; : ! ? and guillemets) or by the width of the
      // line's word spaces.
      {"mark close to the word", 1, "a b word_] b c", 2, {"word"}, 0, "a b word] b c", false, 4},
      {"mark as far as the line's word spaces", 1, "a b word ] b c", 2, {"word"}, 0, "a b word ] b c", false, 4},
      {"mark before the line's narrowest space", 1, "a b_c word_] b", 2, {"word"}, 0, "a b c word] b", false, 4},
      {"French semicolon", 3, "a b mot_; b c", 4, {"mot"}, 0, "a b mot ; b c", false, 4},
      {"French semicolon, near", 3, "a b mot_; b c", 4, {"mot"}, 0, "a b mot ; b c"},
      {"semicolon in English", 1, "a b mot_; b c", 4, {"mot"}, 0, "a b mot; b c", false, 4},
      {"French period", 3, "a b mot_. b c", 4, {"mot"}, 0, "a b mot. b c", false, 4},
      // French guillemets point outwards and stand apart on both sides; German ones point
      // inwards ("»Wort«") and close up to their word.
      {"French guillemet after a word", 3, "a b mot_« b c", 4, {"mot"}, 0, "a b mot « b c", false, 4},
      {"French guillemet before a word", 3, "a b »_mot b c", 4, {"mot"}, 0, "a b » mot b c", false, 4},
      {"German guillemet after a word", 2, "a b Wort_« b c", 4, {"Wort"}, 0, "a b Wort« b c", false, 4},
      {"German guillemet before a word", 2, "a b »_Wort b c", 4, {"Wort"}, 0, "a b »Wort b c", false, 4},
      {"internet address", 1, "see http_: %%x", 2, {}, 0, "see http://x"},
      {"window of 53 cells", 1, "I " + long_word + "_'t", 2, {}, 0, "I " + long_word + "'t"},
      {"window of 54 cells", 1, "I " + long_word + "a_'t", 2, {}, 0, "I " + long_word + "a 't"},
  };
  for (const auto& c : cases) {
    WordFixture f(c.language);
    f.narrow_gap = c.narrow;
    f.line_gap = c.line_gap;
    if (!c.comma) f.allow(',', false);
    Page page(f, c.layout, c.lexicon);
    f.state()->options |= c.extra_options;
    join_all(f);
    EXPECT_EQ(page.words(), split(c.expected)) << c.what;
  }
}

// Three words joined (a kerned capital W close to a one-letter word before the lexicon word's
// rest): the merge moves the earlier words' codes over the separators, the survivor spans
// one run of codes behind filler tags, takes the line start and asks for a re-read; the
// others are emptied.
TEST(WordJoins, ThreeWordsMergeInTheStream) {
  WordFixture f(1);
  Page page(f, "W_a ter x", {"water"});
  auto& r = f.records();
  ASSERT_EQ(wjoin_word_step(f.ctx(), &r[0], f.buffer()), 1);
  EXPECT_EQ(r[0].code_count, 0);
  EXPECT_EQ(r[1].code_count, 0);
  EXPECT_EQ(r[2].code_offset, 3);
  EXPECT_EQ(r[2].code_count, 5);
  EXPECT_NE(r[2].flags_a & word_a::kLineStart, 0u);
  EXPECT_EQ(r[0].flags_a & word_a::kLineStart, 0u);
  EXPECT_NE(r[2].flags_b & word_b::kRereadRequest, 0u);
  int32_t n = 0;
  const uint16_t* s = wa_page_stream(f.ctx(), &n);
  EXPECT_EQ(s[1], 0x8010);
  EXPECT_EQ(s[2], 0x8010);
  EXPECT_EQ(page.words(), split("Water x"));
}

// A word followed by a word that starts with an at sign becomes an internet word.
TEST(WordJoins, AtSignMarksTheInternetWord) {
  WordFixture f(1);
  Page page(f, "mail name @host x");
  auto& r = f.records();
  r[2].flags_c |= word_c::kAtSign;
  wjoin_word_step(f.ctx(), &r[1], f.buffer());
  EXPECT_NE(r[1].flags_b & word_b::kInternet, 0u);
  wjoin_word_step(f.ctx(), &r[0], f.buffer());
  EXPECT_EQ(r[0].flags_b & word_b::kInternet, 0u);
}

// A one-code cell much shorter than the letter before it gets the high mark when it sits
// in the letter's upper half and the low mark when it reaches below it; the record notes
// which.
TEST(WordJoins, HeightMarksOfOneCodeCells) {
  const struct {
    int16_t top, bottom;  // of the mark after an 'n' of the line 80..100
    uint32_t mark;
    uint32_t record_bit;
  } cases[] = {
      {80, 86, mark_word::kEvidenceHigh, word_b::kHighMark},
      {96, 104, mark_word::kEvidenceLow, word_b::kLowMark},
      {84, 100, 0, 0},  // not much shorter
  };
  for (const auto& c : cases) {
    WordFixture f(1);
    f.define("'", "\\39;:10 kind=3 h=6");
    auto& recs = f.page("n'n");
    const int16_t mark = f.word_chars()[0][1];
    int16_t box[4];
    res_char_box(f.engine(), mark, box);
    box[1] = c.top;
    box[3] = c.bottom;
    res_char_set_box(f.engine(), mark, box);
    WordBuffer* buf = f.buffer();
    ASSERT_GE(f.build(buf, recs[0]), 0);
    EXPECT_EQ(buf->cells[1].mark_word & mark_word::kEvidence, c.mark) << c.top;
    EXPECT_EQ(recs[0].flags_b & (word_b::kHighMark | word_b::kLowMark), c.record_bit) << c.top;
  }
}

}  // namespace
