// Word analysis: neighbour votes, case repair and consistency, ambiguous cells, pattern
// votes and reading predicates.
#include <gtest/gtest.h>

#include "engine/decision/el_access.h"
#include "engine/wordcorrect/testing/decision_data.h"
#include "engine/wordcorrect/testing/word_fixture.h"
#include "engine/wordcorrect/word_analysis.h"
#include "engine/wordcorrect/case_decide.h"
#include "engine/wordcorrect/word_ops.h"
#include "engine/wordcorrect/word_joins.h"

using wctest::codes;
using wctest::str;
using wctest::WordFixture;

namespace {

class WordAnalysis : public ::testing::Test {
 protected:
  // A word of elements laid out with their own boxes (x0, top, bottom per cell).
  PageWordRecord word(const std::vector<std::pair<std::string, std::array<int16_t, 3>>>& cells) {
    std::vector<uint16_t> words = {0x9600};
    for (const auto& [d, box] : cells) {
      const int16_t el = f.element(d);
      words.push_back(static_cast<uint16_t>(f.character(el, box[0], box[1], static_cast<int16_t>(box[0] + 8), box[2])));
    }
    f.set_stream(words);
    PageWordRecord rec{};
    rec.code_offset = 1;
    rec.code_count = static_cast<uint16_t>(cells.size());
    return rec;
  }
  int32_t build(PageWordRecord& rec) { return f.build(buf, rec); }
  WordFixture f;
  WordBuffer* buf = f.buffer();
};

TEST_F(WordAnalysis, StrokeAsHighAsItsXHeightNeighboursVotesSmall) {
  // a, stroke, n: the stroke between two x-height letters.
  PageWordRecord low = word({{"a", {10, 80, 100}}, {"\\1", {20, 80, 100}}, {"n", {30, 80, 100}}});
  build(low);
  EXPECT_NE(buf->cells[1].mark_word & mark_word::kStrokeVote, 0u);
  PageWordRecord tall = word({{"a", {10, 80, 100}}, {"\\1", {20, 70, 100}}, {"n", {30, 80, 100}}});
  build(tall);
  EXPECT_EQ(buf->cells[1].mark_word & mark_word::kStrokeVote, 0u);
  // No neighbour of any family: the vote stays 0 and the mark is cleared.
  PageWordRecord alone = word({{"\\1", {20, 70, 100}}, {"-", {30, 88, 92}}});
  build(alone);
  EXPECT_EQ(buf->cells[0].mark_word & mark_word::kStrokeVote, 0u);
}

TEST_F(WordAnalysis, FamiliesFindTheFarthestMatchesInTheRun) {
  PageWordRecord rec = word({{"a", {10, 80, 100}}, {"m", {20, 80, 100}}, {"B", {30, 70, 100}}, {"e", {40, 80, 100}},
                             {"r", {50, 80, 100}}});
  build(rec);
  buf->position = 2;
  buf->run_start = 0;
  wa_next_run(buf);
  EXPECT_EQ(wa_find_x_neighbours(f.ctx(), buf), 1);
  EXPECT_EQ(buf->prev_cell, 0);
  EXPECT_EQ(buf->next_cell, 4);
  EXPECT_EQ(wa_not_taller(f.ctx(), buf), 0);  // B is taller than the x-height letters
  EXPECT_EQ(wa_find_tall_neighbours(f.ctx(), buf), 0);
  buf->position = 1;
  EXPECT_EQ(wa_find_tall_neighbours(f.ctx(), buf), 1);
  EXPECT_EQ(wa_shorter_than_tall(f.ctx(), buf), 1);
}

TEST_F(WordAnalysis, CaseConsistencyRepairsPairsAndSingleLetters) {
  f.define("#", "lI LI li");
  auto& recs = f.page("AB# ab#");
  build(recs[0]);
  buf->case_repair = 1;
  wa_word_case_consistency(f.ctx(), buf, &recs[0]);
  EXPECT_EQ(str(buf->cells[2].text), u"LI");  // more capitals than small letters
  build(recs[1]);
  buf->case_repair = 1;
  wa_word_case_consistency(f.ctx(), buf, &recs[1]);
  EXPECT_EQ(str(buf->cells[2].text), u"li");
  f.define("#", "lI");
  auto& plain = f.page("AB#");
  build(plain[0]);
  buf->case_repair = 1;
  wa_word_case_consistency(f.ctx(), buf, &plain[0]);
  EXPECT_EQ(str(buf->cells[2].text), u"lI");  // the element does not offer "LI"
}

// A capital I after a small letter is the small l its element offers when it reaches the top
// of the word's full ascenders; one at the capital height below them stays, as does one
// beside a capital. In a word with no full ascender (t stands lower) a stroke a quarter taller
// than the small letters is an l, at the word's end too, even where the element also offers
// i; one no taller than the small letters is not made an l.
TEST_F(WordAnalysis, CaseRepairReadsIAsTallAsTheAscendersAsSmallL) {
  const struct {
    const char* left;   // the letter before the I; d stands at 70, t at 74, x-height at 80
    const char* first;  // the word's first letter
    const char* stroke; // the I's element
    int16_t top;        // the I's top
    bool last;          // the I ends the word
    const char16_t* expected;  // null: anything but l
  } cases[] = {{"e", "d", "I l", 70, false, u"l"}, {"e", "d", "I l", 69, false, u"l"},
               {"e", "d", "I l", 72, false, u"I"}, {"E", "d", "I l", 70, false, u"I"},
               {"e", "t", "I l", 70, false, u"l"}, {"e", "t", "I i l", 70, true, u"l"},
               {"e", "t", "I l", 80, false, nullptr}, {"E", "t", "I i l", 70, true, u"I"}};
  for (const auto& c : cases) {
    const int16_t first_top = c.first[0] == 'd' ? 70 : 74;
    const int16_t left_top = c.left[0] == 'E' ? 72 : 80;
    std::vector<std::pair<std::string, std::array<int16_t, 3>>> cells = {
        {c.first, {10, first_top, 100}}, {"o", {20, 80, 100}}, {c.left, {30, left_top, 100}}, {c.stroke, {40, c.top, 100}}};
    if (!c.last) cells.push_back({"e", {50, 80, 100}});
    PageWordRecord rec = word(cells);
    build(rec);
    buf->case_repair = 1;
    wa_word_case_consistency(f.ctx(), buf, &rec);
    if (c.expected)
      EXPECT_EQ(str(buf->cells[3].text), c.expected) << c.first << c.left << " " << c.stroke << " top " << c.top;
    else
      EXPECT_NE(str(buf->cells[3].text), u"l") << c.first << c.left << " " << c.stroke << " top " << c.top;
  }
}

TEST_F(WordAnalysis, CaseRepairOnlyWhileSwitchedOn) {
  f.define("#", "I i");
  auto& recs = f.page("a#b");
  build(recs[0]);
  buf->position = 1;
  UCOD s[] = {'I', 0};
  wa_case_repair_cell(f.ctx(), buf, s, 0);
  EXPECT_EQ(str(buf->cells[1].text), u"I");
  buf->case_repair = 1;
  wa_case_repair_cell(f.ctx(), buf, s, 0);
  EXPECT_EQ(str(buf->cells[1].text), u"i");
}

TEST_F(WordAnalysis, AmbiguousCellsWithStrokeAlternatives) {
  const int16_t l = f.element("l:10 1:12 I:14 kind=4");
  const int16_t one = f.element("1:10 l:12 kind=4");
  const int16_t x = f.element("x kind=3");
  wa_word_clear(buf);
  buf->length = 3;
  const int16_t els[3] = {x, l, one};
  const char* texts[3] = {"x", "l", "1"};
  for (int32_t p = 0; p < 3; ++p) {
    buf->cells[p].element = static_cast<uint16_t>(els[p]);
    const std::u16string t = codes(texts[p]);
    buf->cells[p].text[0] = t[0];
    buf->cells[p].text[1] = 0;
    wa_set_cell_type(buf->cells[p], cell_type::kUndecided1);
  }
  wa_word_mark_ambiguous_cells(f.ctx(), buf);
  EXPECT_EQ(wa_cell_type(buf->cells[1]), cell_type::kAnew2);
  EXPECT_EQ(wa_cell_type(buf->cells[2]), cell_type::kUndecided1);  // reads '1': no 'l'
}

TEST_F(WordAnalysis, ElementAmbiguousWithTwoStrokeAlternatives) {
  const struct {
    const char* element;
    int32_t ambiguous;
  } cases[] = {
      {"l:10 I:20", 1}, {"\\1:10 x:20 1:30", 1}, {"l:10 a:20", 0}, {"ll:10 I:20", 0}, {"x:10", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(wa_element_ambiguous(f.ctx(), f.entry(f.element(c.element))), c.ambiguous) << c.element;
  EXPECT_EQ(wa_element_ambiguous(f.ctx(), nullptr), 0);
}

TEST_F(WordAnalysis, PredicatesTable) {
  const UCOD abc[] = {'a', 'B', 'c', 0}, caps[] = {'A', 'B', 0}, mixed[] = {'-', 'a', '1', '.', 0};
  EXPECT_EQ(wa_ends_lower(f.ctx(), abc), 1);
  EXPECT_EQ(wa_ends_upper(f.ctx(), caps), 1);
  EXPECT_EQ(wa_first_letter_upper(f.ctx(), abc), 0);
  EXPECT_EQ(wa_has_plain_letter(f.ctx(), caps), 1);
  const UCOD strokes[] = {1, 'I', 'l', '1', 'x', 0};
  EXPECT_EQ(wa_stroke_count_codes(strokes), 4);
  EXPECT_EQ(wa_has_plain_letter(f.ctx(), strokes), 1);
  UCOD trim[8];
  for (int32_t i = 0; i < 5; ++i) trim[i] = mixed[i];
  int32_t n = 0;
  wa_trim_to_alnum(f.ctx(), trim, &n);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(str(trim), u"a1");
  EXPECT_EQ(alt_has_letter_candidate(f.ctx(), f.element("1 2 a"), 3), 1);
  EXPECT_EQ(alt_has_letter_candidate(f.ctx(), f.element("1 2 a"), 2), 0);
  EXPECT_EQ(wa_single_variant_count(f.ctx(), f.entry(f.element("\\1\\1O"))), 2);
}

TEST_F(WordAnalysis, PatternVotesGoToDigitCellsBetweenLetters) {
  f.define("0", "0 D");
  auto& recs = f.page("b0b");
  build(recs[0]);
  const int16_t zero = static_cast<int16_t>(buf->cells[1].element);
  wa_pattern_votes(f.ctx(), buf, zero, 1);
  EXPECT_EQ(el_alt_type_votes(f.ctx(), f.entry(zero), 1), 1);
  EXPECT_EQ(buf->cells[1].reading_index, 1);
}

TEST_F(WordAnalysis, TwinConvertibleReadings) {
  const struct {
    const char* reading;
    int32_t convertible;
  } cases[] = {{"", 1}, {"cos", 1}, {"Cos", 1}, {"\\176;", 1}, {"'", 1}, {"a", 0}, {"1", 0}, {".", 0}, {"p", 0}};
  for (const auto& c : cases) {
    const std::u16string t = codes(c.reading);
    std::vector<UCOD> s(t.begin(), t.end());
    s.push_back(0);
    EXPECT_EQ(case_all_twin_convertible(f.ctx(), s.data()), c.convertible) << c.reading;
  }
  f.allow(',', false);  // the apostrophe's twin must be allowed
  const UCOD apostrophe[] = {'\'', 0};
  EXPECT_EQ(case_all_twin_convertible(f.ctx(), apostrophe), 0);
}

TEST_F(WordAnalysis, WordStartingWithTheAttributeToggle) {
  const int16_t el = f.element("a");
  const uint16_t c0 = static_cast<uint16_t>(f.character(el, 0, 80, 8, 100));
  const uint16_t c1 = static_cast<uint16_t>(f.character(el, 10, 80, 18, 100));
  PageWordRecord rec{};
  rec.code_offset = 1;
  rec.code_count = 3;
  f.set_stream({0x9600, c0, kTagAttrToggle, c1});
  EXPECT_EQ(wjoin_starts_with_toggle(f.ctx(), &rec), 1);
  f.set_stream({0x9600, kTagAttrToggle, c0, c1});
  EXPECT_EQ(wjoin_starts_with_toggle(f.ctx(), &rec), 0);
}

TEST_F(WordAnalysis, TwinSizeCheckTable) {
  // The size class is the top class: a code that reaches more than one class higher than
  // the reading's first twin code fails the reading. Without a twin code there is nothing
  // to check: the reading does not pass (the second check wants all codes of one size).
  const struct {
    const char* reading;
    int32_t passes, passes_b;
  } cases[] = {
      {"", 1, 1},      {"So", 1, 1},   // empty; twin codes only
      {"oa", 1, 1},    {"Sa", 1, 1},   // other codes no taller than the twin allows
      {"o!", 0, 0},    {"o1", 0, 0},   // a tall sign or digit beside a small twin
      {"am", 0, 1},    {"ab", 0, 0},   // no twin code
  };
  for (const auto& c : cases) {
    const std::u16string t = codes(c.reading);
    std::vector<UCOD> s(t.begin(), t.end());
    s.push_back(0);
    PageWordRecord rec{};
    EXPECT_EQ(wa_twin_size_check(f.ctx(), &rec, s.data()), c.passes) << c.reading;
    EXPECT_EQ(wa_twin_size_check_b(f.ctx(), s.data(), 0), c.passes_b) << c.reading;
  }
  f.state()->tables->pair_test['a'] |= 0x01;
  const UCOD oa[] = {'o', 'a', 0};
  PageWordRecord rec{};
  EXPECT_EQ(wa_twin_size_check(f.ctx(), &rec, oa), 0);
}

TEST_F(WordAnalysis, UnknownExtentKeepsTheMeasuredHeight) {
  // A twin letter whose reading carries no extent (0) keeps its box height; a known
  // smaller extent becomes its height.
  f.define("o", "o ext=0 h=20");
  f.define("c", "c ext=10 h=20");
  auto& recs = f.page("oc");
  build(recs[0]);
  EXPECT_GT(buf->cells[0].height, 0);
  EXPECT_EQ(buf->cells[0].extent, 0);
  EXPECT_LT(buf->cells[1].height, buf->cells[0].height);
}

TEST_F(WordAnalysis, ReloadWritesBackSignAndCaseDifferences) {
  auto& recs = f.page("a'B");
  build(recs[0]);
  const auto& chars = f.word_chars()[0];
  f.set_text(chars[1], ",", 4);
  f.set_text(chars[2], "b", 4);
  ASSERT_EQ(wa_word_reload_repair(f.ctx(), buf, &recs[0]), 0);
  EXPECT_EQ(f.text_of(chars[1]), u"'");
  EXPECT_EQ(f.text_of(chars[2]), u"B");
}

TEST_F(WordAnalysis, ReanalysedWordKeepsItsReadingsAndGeometry) {
  auto& recs = f.page("Cos");
  build(recs[0]);
  const int16_t top = buf->cells[1].top, height = buf->cells[1].height;
  ASSERT_EQ(wa_word_reanalyse(f.ctx(), &recs[0], buf), 0);
  EXPECT_EQ(str(buf->word_text), u"Cos");
  EXPECT_EQ(buf->cells[1].top, top);
  EXPECT_EQ(buf->cells[1].height, height);
}

TEST(WordAnalysisGeometry, AccentedLatinLetterKeepsItsBoxUnlessItIsAnInitialCapital) {
  // 'ä' is 30 pixels high with its dots, its reading's ink 22: a Latin reading shrinks to
  // its extent only as a settled initial capital, never by the base-letter rule meant for
  // codes outside the Latin and Cyrillic ranges.
  const struct {
    uint32_t cell_flags;
    int16_t top, height;
  } cases[] = {{0, 0, 30}, {cell_flag::kInitialCapital, 8, 22}};
  wctest::DecisionData d = wctest::DecisionData::latin();
  wctest::CodeRow a_umlaut = d.code('a');
  a_umlaut.shape = static_cast<uint16_t>(a_umlaut.shape | 0x1000);  // accented
  a_umlaut.base = 'a';
  a_umlaut.twin = 0;
  d.code(228) = a_umlaut;
  for (const auto& c : cases) {
    WordFixture f(1, d);
    WordBuffer* buf = f.buffer();
    f.fill(buf, {{"\\228;:10 h=30 ext=22", "\\228;"}});
    WordCell& cell = buf->cells[0];
    cell.box[0] = 0, cell.box[1] = 0, cell.box[2] = 10, cell.box[3] = 30;
    cell.top = 0;
    cell.cell_flags = c.cell_flags;
    buf->position = 0;
    wa_cell_geometry_b(f.ctx(), buf, f.entry(static_cast<int16_t>(cell.element)), nullptr);
    EXPECT_EQ(cell.top, c.top) << c.cell_flags;
    EXPECT_EQ(cell.height, c.height) << c.cell_flags;
  }
}

}  // namespace
