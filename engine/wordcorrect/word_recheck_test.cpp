// The word re-check on words laid out by the fixture kit's font model (capitals and
// ascenders 30 pixels high, x-height letters 20): the elements' readings get their class
// words from the decision data's own height classes, and the re-check's scores show up in
// the elements' adjustments and re-check votes.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "engine/decision/el_access.h"
#include "engine/lexicon/lex_readings.h"
#include "engine/wordcorrect/case_decide.h"
#include "engine/wordcorrect/resegment.h"
#include "engine/wordcorrect/testing/word_fixture.h"
#include "engine/wordcorrect/word_recheck.h"

using wctest::codes;
using wctest::WordFixture;

namespace {

// Lays out one word, fills every element's reading choices and class words.
PageWordRecord& word(WordFixture& f, const std::string& layout, const std::map<std::string, std::string>& reads) {
  for (const auto& r : reads) f.define(r.first, r.second);
  auto& recs = f.page(layout);
  for (int16_t ch : f.word_chars()[0]) {
    uint8_t* e = f.entry(f.element_of(ch));
    ElementChoices* choices = el_choices(f.ctx(), e);
    lex_element_choices(f.ctx(), e, choices);
    const int32_t n = choices->reading_count < kElAlts ? choices->reading_count : kElAlts;
    for (int32_t i = 0; i < n; ++i)
      choices->readings[i].class_words[f.state()->size_group_count] = wctest::class_word(f.ctx(), choices->readings[i].text);
  }
  return recs[0];
}

uint8_t* element_of_char(WordFixture& f, int32_t position) { return f.entry(f.element_of(f.word_chars()[0][position])); }

TEST(WordRecheck, AlternativeThatFitsItsNeighboursKeepsNoAdjustment) {
  const struct {
    const char* layout;
    const char* ch;            // the laid-out character whose element is tried
    const char* reads;         // its element
    int32_t position;
    int32_t fitting, misfit;   // alternatives
  } cases[] = {
      // An x-height cell read as an ascender letter: the small letter fits.
      {"wan", "a", "d:10 a:12", 1, 1, 0},
      // A tall cell read as a small letter: the ascender fits.
      {"wdn", "d", "a:10 d:12", 1, 1, 0},
      // The first and the last cell: one pair each.
      {"dnn", "d", "n:10 d:12", 0, 1, 0},
      {"nnd", "d", "n:10 d:12", 2, 1, 0},
      // A descender read as an x-height letter.
      {"wqn", "q", "n:10 q:12", 1, 1, 0},
  };
  for (const auto& c : cases) {
    WordFixture f;
    PageWordRecord& rec = word(f, c.layout, {{c.ch, c.reads}});
    WordBuffer* buf = f.buffer();
    EXPECT_EQ(wfix_word_recheck(f.ctx(), &rec, buf), 0);
    uint8_t* e = element_of_char(f, c.position);
    EXPECT_EQ(el_alt_adjust(e, c.fitting), 0) << c.layout;
    EXPECT_GT(el_alt_adjust(e, c.misfit), 0) << c.layout;
    EXPECT_EQ(el_cur_alt(e), 0) << c.layout;  // the current alternative comes back
  }
}

TEST(WordRecheck, AdjustmentsAccumulateOverTheWordsOfAPage) {
  WordFixture f;
  PageWordRecord& rec = word(f, "wan", {{"a", "d:10 a:12"}});
  uint8_t* e = element_of_char(f, 1);
  wfix_word_recheck(f.ctx(), &rec, f.buffer());
  const int32_t once = el_alt_adjust(e, 0);
  ASSERT_GT(once, 0);
  wfix_word_recheck(f.ctx(), &rec, f.buffer());
  EXPECT_EQ(el_alt_adjust(e, 0), 2 * once);
  EXPECT_EQ(el_alt_adjust(e, 1), 0);
}

// A 't' standing between the small letters and the ascenders measures nearer the tall
// letters' class step than its own against a small neighbour; when it stands clearly below
// the ascenders around its word, the class steps put 'l' a step behind it, so the glyph
// class's occurrences that stand clearly low outvote those on lines whose ascenders measure
// within a pixel of the 't'. Two t's touching at the crossbar ("tt" against "ll") likewise.
// A capital reading falls behind only when the glyph stands clearly below the capitals too.
TEST(WordRecheck, ShortGlyphPutsATallReadingBehindT) {
  const struct {
    const char* what;
    const char* readings;
    const char* layout;  // the last word's last letter is the 't' under test
    int16_t height;      // of that 't' (ascenders 30, small letters 20)
    int16_t capitals;
    int lead;  // the tall reading against the 't': 1 ahead, 0 tie, -1 behind
  } cases[] = {
      {"well below the ascenders", "t:0 l:3", "bad dun hun nnt", 24, 30, -1},
      {"a pixel below the ascenders", "t:0 l:3", "bad dun hun nnt", 29, 30, 1},
      {"no ascenders measured around the word", "t:0 l:3", "nnt", 24, 30, 1},
      {"touching t's well below the ascenders", "tt:0 ll:3", "bad dun hun nnt", 24, 30, -1},
      {"half the ascenders' height: a mark, no t", "tt:0 ll:3", "bad dun hun nnt", 15, 30, 1},
      {"well below the capitals", "t:0 I:3", "BED DEN hun nnt", 24, 30, -1},
      {"as tall as capitals printed below the ascenders", "t:0 I:3", "BED DEN hun nnt", 24, 25, 0},
  };
  for (const auto& c : cases) {
    WordFixture f;
    f.define("t", c.readings);
    f.capital_height = c.capitals;
    auto& recs = f.page(c.layout);
    std::string letters(c.layout);
    letters.erase(std::remove(letters.begin(), letters.end(), ' '), letters.end());
    size_t k = 0;
    for (const auto& w : f.word_chars())
      for (int16_t ch : w) f.set_text(ch, std::string(1, letters[k++]), 0);
    const int16_t t = f.word_chars().back().back();
    f.set_height(t, c.height);
    f.state()->words.ptr = recs.data();
    f.state()->word_count = static_cast<uint16_t>(recs.size());
    for (int16_t ch : f.word_chars().back()) {
      ElementChoices* choices = el_choices(f.ctx(), f.entry(f.element_of(ch)));
      lex_element_choices(f.ctx(), f.entry(f.element_of(ch)), choices);
      for (int32_t i = 0; i < choices->reading_count && i < kElAlts; ++i)
        choices->readings[i].class_words[f.state()->size_group_count] = wctest::class_word(f.ctx(), choices->readings[i].text);
    }
    uint8_t* e = f.entry(f.element_of(t));
    wfix_word_recheck(f.ctx(), &recs.back(), f.buffer());
    const int32_t d = el_alt_adjust(e, 0) - el_alt_adjust(e, 1);
    EXPECT_EQ((d > 0) - (d < 0), c.lead) << c.what;
  }
}

TEST(WordRecheck, TwinOfTheWrongCaseVotesThroughTheRecheckCount) {
  // 'O' at x-height inside a small word: its pair fits only as the twin variant 'o', so the
  // capital reading earns re-check votes and the small one none.
  WordFixture f;
  PageWordRecord& rec = word(f, "kon", {{"o", "O:10 o:12"}});
  wfix_word_recheck(f.ctx(), &rec, f.buffer());
  uint8_t* e = element_of_char(f, 1);
  EXPECT_GT(el_alt_recheck_votes(f.ctx(), e, 0), 0);
  EXPECT_EQ(el_alt_recheck_votes(f.ctx(), e, 1), 0);
}

int32_t pair_votes(WordFixture& f, uint8_t* e, int32_t alt) {
  const int32_t saved = el_cur_alt(e);
  el_upd_cur_alt(e, kElSet, alt);
  const int32_t v = el_cur_pair_votes(f.ctx(), e);
  el_upd_cur_alt(e, kElSet, saved);
  return v;
}

TEST(WordRecheck, PairVotesAndAdjustmentsOnlyWhenTheAlternativesDiffer) {
  const struct {
    const char* layout;
    const char* ch;
    const char* reads;
    int32_t votes[2];   // pair votes of the two alternatives
    bool adjusted;
  } cases[] = {
      // '8' and 'B' are both full height: the pairs cannot tell them apart, and the pair
      // test, which likes a letter in brackets better than a digit, must not vote "(8)"
      // into "(B)".
      {"x(8)", "8", "8:10 B:12", {0, 0}, false},
      // An ascender at x-height misfits: adjustments, and both readings' votes.
      {"x(a)", "a", "d:10 a:12", {1, 1}, true},
  };
  for (const auto& c : cases) {
    WordFixture f;
    f.state()->options |= kDecOptPairTable;
    PageWordRecord& rec = word(f, c.layout, {{c.ch, c.reads}});
    wfix_word_recheck(f.ctx(), &rec, f.buffer());
    uint8_t* e = element_of_char(f, 2);
    for (int32_t alt = 0; alt < 2; ++alt) EXPECT_EQ(pair_votes(f, e, alt), c.votes[alt]) << c.layout << alt;
    EXPECT_EQ((e[kElFlags] & kElFlagAdjust) != 0, c.adjusted) << c.layout;
  }
}

TEST(WordRecheck, SplitWordIsRecheckedPartByPart) {
  // "wann" split into "wan" and "n": the whole word is marked as not to be re-checked, its
  // parts are, and the small 'a' of the first part wins there as it does in the whole word.
  WordFixture f;
  PageWordRecord& rec = word(f, "wann", {{"a", "d:10 a:12"}});
  ASSERT_EQ(wrs_new_sublist(f.ctx(), &rec, 3), 1);
  {
    WrsParts parts(f.ctx(), rec.subword_list);
    const int32_t counts[3] = {3, 0, 1};  // the empty middle part is skipped
    int32_t at = rec.code_offset;
    for (int32_t j = 0; j < 3; ++j) {
      PageWordRecord& p = parts.records()[j];
      p.number = rec.number;
      p.group_count = rec.group_count;
      p.code_offset = static_cast<uint16_t>(at);
      p.code_count = static_cast<uint16_t>(counts[j]);
      at += counts[j];
    }
  }
  rec.flags_a |= word_a::kNoneAnew;
  EXPECT_EQ(wfix_word_recheck(f.ctx(), &rec, f.buffer()), 0);
  uint8_t* e = element_of_char(f, 1);
  EXPECT_GT(el_alt_adjust(e, 0), 0);
  EXPECT_EQ(el_alt_adjust(e, 1), 0);
}

TEST(WordRecheck, RaisedCircleAfterDigitsBecomesTheDegreeSign) {
  // A '1' and a circle read '0' whose element offers the degree sign: the circle sits at the
  // top of the line (its bottom gap is that of a degree sign) and becomes one, unless its
  // extent matches the digit's.
  const struct {
    const char* what;
    uint32_t flags_a;
    int16_t extent;      // of the circle; the '1' has 100
    int32_t counted;     // degree signs counted on the circle's element
    const char16_t* result;
  } cases[] = {
      {"a small raised circle", word_a::kFormOther, 40, 1, u"1|\u00b0|"},
      {"as tall as the digit", word_a::kFormOther, 101, 1, u"1|0|"},
      {"never counted as a degree sign", word_a::kFormOther, 40, 0, u"1|0|"},
      {"a word without the degree pass", 0, 40, 1, u"1|0|"},
  };
  for (const auto& c : cases) {
    WordFixture f;
    WordBuffer* buf = f.buffer();
    f.fill(buf, {{"1:10", "1"}, {"0:10 \\176;:20", "0"}});
    WordCell &one = buf->cells[0], &circle = buf->cells[1];
    one.top = 0, one.height = 128, one.bottom_gap = 0, one.extent = 100;
    circle.top = 0, circle.height = 48, circle.bottom_gap = 40, circle.extent = c.extent;
    circle.choices.readings[1].text[0] = 176;
    circle.choices.try_list[0] = 1;
    circle.choices.try_index = 0;
    PageWordRecord rec{};
    rec.flags_a = c.flags_a;
    rec.group_count = static_cast<uint8_t>(f.state()->size_group_count);
    case_word_classes(f.ctx(), buf, rec.group_count);
    case_measured_diffs(f.ctx(), buf);
    el_add_sign_count(f.ctx(), f.entry(static_cast<int16_t>(circle.element)), kElAdd, 176, c.counted);
    EXPECT_EQ(wchk_degree_after_digits(f.ctx(), &rec, buf), 0);
    EXPECT_EQ(wctest::cell_texts(buf), c.result) << c.what;
  }
}

TEST(WordRecheck, RefreshKeepsTheWordsMeanHeight) {
  WordFixture f;
  PageWordRecord& rec = word(f, "wan", {});
  WordBuffer* buf = f.buffer();
  ASSERT_GE(f.build(buf, rec), 0);
  const int32_t mean = buf->mean_height, count = buf->height_count;
  wchk_refresh_tops(f.ctx(), &rec, buf);
  EXPECT_EQ(buf->mean_height, mean);
  EXPECT_EQ(buf->height_count, count);
}

TEST(WordRecheck, WordsAndCellsThatAreNotScored) {
  {  // the word's readings were not chosen anew
    WordFixture f;
    PageWordRecord& rec = word(f, "wan", {{"a", "d:10 a:12"}});
    rec.flags_a |= word_a::kNoneAnew;
    wfix_word_recheck(f.ctx(), &rec, f.buffer());
    uint8_t* e = element_of_char(f, 1);
    EXPECT_EQ(el_alt_adjust(e, 0), 0);
    EXPECT_FALSE(e[kElFlags] & kElFlagAdjust);
  }
  {  // an element with one alternative is left alone
    WordFixture f;
    PageWordRecord& rec = word(f, "wan", {});
    wfix_word_recheck(f.ctx(), &rec, f.buffer());
    EXPECT_FALSE(element_of_char(f, 1)[kElFlags] & kElFlagAdjust);
  }
  {  // a one-cell word is scored, its element's adjustments are not touched
    WordFixture f;
    PageWordRecord& rec = word(f, "a", {{"a", "d:10 a:12"}});
    wfix_word_recheck(f.ctx(), &rec, f.buffer());
    EXPECT_FALSE(element_of_char(f, 0)[kElFlags] & kElFlagAdjust);
  }
}

TEST(WordRecheck, UpdateNormalisesToTheBestAlternativeAndMarksUnscoredOnes) {
  WordFixture f;
  const int16_t h = f.element("a:10 b:20 c:30");
  uint8_t* e = f.entry(h);
  el_upd_alt_adjust(e, kElSet, 5, 0);
  RecheckEntry entries[3] = {{4, 0, 0, 0, 0}, {1, 1, 0, 2, 9}, {kRecheckNotScored, 2, 0, 0, 0}};
  wchk_update_adjustments(f.ctx(), e, entries, f.buffer(), 3);
  // a: 5 + (4 - 1) = 8, b: 0 + 0 = 0; the smallest (0) is subtracted.
  EXPECT_EQ(el_alt_adjust(e, 0), 8);
  EXPECT_EQ(el_alt_adjust(e, 1), 0);
  EXPECT_EQ(el_alt_adjust(e, 2), kRecheckNotScored);
  EXPECT_EQ(el_alt_recheck_votes(f.ctx(), e, 1), 9);
  EXPECT_EQ(el_alt_recheck_votes(f.ctx(), e, 0), 0);
}

}  // namespace

TEST(WordRecheck, SignsAloneTeachNoSizesToReadingsThatAreAllSigns) {
  const struct {
    const char* layout;
    const char* ch;
    const char* reads;
    int32_t position;
    bool adjusted;
  } cases[] = {
      // A guillemet beside a period, measured in the frame of the two signs alone, is not
      // taught that it is a low quote.
      {"».", "»", "»:10 ,:12", 0, false},
      // A letter in the word gives the frame: the same element learns.
      {"a»", "»", "»:10 ,:12", 1, true},
      // A sign that may be a letter learns beside signs alone: the letter's size tells.
      {"[.", "[", "[:10 E:12", 0, true},
  };
  for (const auto& c : cases) {
    WordFixture f;
    PageWordRecord& rec = word(f, c.layout, {{c.ch, c.reads}});
    wfix_word_recheck(f.ctx(), &rec, f.buffer());
    uint8_t* e = element_of_char(f, c.position);
    EXPECT_EQ((e[kElFlags] & kElFlagAdjust) != 0, c.adjusted) << c.layout;
  }
}
