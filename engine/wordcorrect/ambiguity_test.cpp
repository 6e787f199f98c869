// The ambiguity pass on hand-made words (each cell's reading, element, top offset, bottom
// gap and height on the run's 0-128 scale, and its reference cells): the dispatcher, stroke
// marks, height steps, twin letters by size (with the first word of a zone, where no tall
// letter was measured yet), marks and letter pairs, and the stroke and g/9 decisions.
#include <gtest/gtest.h>

#include "engine/decision/dec_tables.h"
#include "engine/decision/el_access.h"
#include "engine/wordcorrect/testing/lex_search_testing.h"
#include "engine/wordcorrect/ambiguity.h"
#include "engine/wordcorrect/testing/word_fixture.h"
#include "engine/wordcorrect/word_context.h"

using wctest::codes;
using wctest::DecisionData;
using wctest::str;
using wctest::WordFixture;

namespace {

struct CellSpec {
  std::string text;     // the reading
  std::string element;  // the element's description ("" : the reading alone)
  int16_t t, g, h;      // top offset, bottom gap, height (0-128)
};

DecisionData with_extras() {
  DecisionData d = DecisionData::latin();
  d.code(231) = wctest::CodeRow{0x1200, 0x04, 231, 199, 199, 'c', 5, 1, 0};  // ç
  d.code(199) = wctest::CodeRow{0x1200, 0x08, 231, 199, 231, 'C', 3, 1, 0};  // Ç
  d.variants('1', 1, {'1', 'l', 'I'});  // a digit one with its stroke look-alikes
  return d;
}

class Ambiguity : public ::testing::Test {
 protected:
  Ambiguity() : f(1, with_extras()) {}

  void word(const std::vector<CellSpec>& cells) {
    wa_word_clear(buf);
    buf->length = static_cast<int32_t>(cells.size());
    for (size_t p = 0; p < cells.size(); ++p) {
      const CellSpec& s = cells[p];
      WordCell& c = buf->cells[p];
      c.element = static_cast<uint16_t>(f.element(s.element.empty() ? s.text : s.element));
      const std::u16string t = codes(s.text);
      for (size_t i = 0; i < t.size(); ++i) c.text[i] = t[i];
      c.top = s.t;
      c.bottom_gap = s.g;
      c.height = s.h;
      c.run_extent = 30;
      c.nearest_refs[0] = c.nearest_refs[1] = c.nearest_refs[2] = kNoRef;
      c.reading_class = c.class_bits = wa_reading_class(f.ctx(), c.text);
      wa_set_cell_type(c, cell_type::kUndecided1);
    }
    wa_word_text(buf);
  }
  void at(int32_t p) {
    buf->position = static_cast<int16_t>(p);
    wa_cell_neighbours(buf);
  }
  uint8_t* element(int32_t p) { return el_get(buf->cells[p].element); }
  std::u16string text(int32_t p) { return str(buf->cells[p].text); }

  WordFixture f;
  WordBuffer* buf = f.buffer();
  PageWordRecord rec{};
};

// ---- dispatcher ----

TEST_F(Ambiguity, WordOfClassZeroCellsAnswersOne) {
  word({{"#", "", 0, 0, 100}, {"%", "", 0, 0, 100}});
  EXPECT_EQ(amb_word_pass(f.ctx(), &rec, buf, nullptr, 1), 1);
  word({{"#", "", 0, 0, 100}, {"a", "", 40, 0, 88}});
  EXPECT_EQ(amb_word_pass(f.ctx(), &rec, buf, nullptr, 1), 0);
}

TEST_F(Ambiguity, FlaggedRecordsAndCyrillicReadingsKeepTheirTwins) {
  // 'o' as tall as the capital B before it reads 'O' ...
  const std::vector<CellSpec> bo = {{"B", "", 0, 0, 128}, {"o", "o O", 0, 0, 128}};
  word(bo);
  buf->cells[1].nearest_refs[1] = 0;
  amb_word_pass(f.ctx(), &rec, buf, nullptr, 1);
  EXPECT_EQ(text(1), u"O");
  // ... but not in a record flagged 0x800000 or 0x1000000.
  for (uint32_t flag : {0x800000u, 0x1000000u}) {
    word(bo);
    buf->cells[1].nearest_refs[1] = 0;
    PageWordRecord flagged{};
    flagged.flags_a = flag;
    amb_word_pass(f.ctx(), &flagged, buf, nullptr, 1);
    EXPECT_EQ(text(1), u"o") << std::hex << flag;
  }
  // A reading whose code carries pair-test flag 0x04 (a Cyrillic letter) is skipped.
  f.state()->tables->pair_test['o'] |= 0x04;
  word(bo);
  buf->cells[1].nearest_refs[1] = 0;
  amb_word_pass(f.ctx(), &rec, buf, nullptr, 1);
  EXPECT_EQ(text(1), u"o");
}

TEST_F(Ambiguity, SignStepNeedsTwoCellsAndAStrokeReading) {
  word({{"l", "l , '", 0, 0, 100}});
  at(0);
  EXPECT_EQ(amb_sign_step(f.ctx(), &rec, buf, element(0)), 0);
  word({{"a", "a , '", 40, 0, 88}, {"b", "", 0, 0, 128}});
  at(0);
  EXPECT_EQ(amb_sign_step(f.ctx(), &rec, buf, element(0)), 0);
}

// ---- stroke marks ----

TEST_F(Ambiguity, StrokeMarksTable) {
  struct Row {
    std::vector<CellSpec> cells;
    int32_t position;
    int32_t tall_mean, x_mean;
    std::u16string expected;
  } rows[] = {
      // A '1' as tall as the capitals stays.
      {{{"A", "", 0, 0, 128}, {"1", "1 , ' kind=2", 0, 0, 128}}, 1, 128, 0, u"1"},
      // One below 80/128 of their mean that sits low becomes ','.
      {{{"A", "", 0, 0, 128}, {"1", "1 , ' kind=2", 68, 0, 60}}, 1, 128, 0, u","},
      // In English a short stroke before the last cell that sits high becomes an apostrophe.
      {{{"a", "", 60, 0, 64}, {"l", "l ' , kind=2", 10, 88, 30}, {"s", "", 60, 0, 64}}, 1, 0, 64, u"'"},
      // ... but only where the element offers a comma or an apostrophe.
      {{{"a", "", 60, 0, 64}, {"l", "l kind=2", 10, 88, 30}, {"s", "", 60, 0, 64}}, 1, 0, 64, u"l"},
  };
  for (const Row& r : rows) {
    word(r.cells);
    buf->tall_count = r.tall_mean ? 1 : 0;
    buf->tall_mean = r.tall_mean;
    buf->x_count = r.x_mean ? 1 : 0;
    buf->x_mean = r.x_mean;
    at(r.position);
    amb_stroke_mark(f.ctx(), &rec, buf, element(r.position));
    EXPECT_EQ(text(r.position), r.expected) << r.cells[r.position].t;
  }
}

TEST_F(Ambiguity, HeightStepsCarryADecidedCase) {
  word({{"O", "", 0, 0, 128}, {"c", "", 0, 0, 128}, {"s", "", 40, 0, 88}});
  buf->cells[0].case_state = kCaseUpper;
  buf->cells[1].case_state = kCaseBoth;
  buf->cells[2].case_state = kCaseBoth;
  amb_height_steps(f.ctx(), buf);
  EXPECT_EQ(text(1), u"C");  // as high as the capital before it
  EXPECT_EQ(text(2), u"s");  // lower than the capital before it
  EXPECT_EQ(buf->cells[2].case_state, kCaseLower);
}

TEST_F(Ambiguity, DescenderLettersFollowTheElementsTallies) {
  struct Row {
    const char* from;
    int32_t a, b;
    const char16_t* to;
    int32_t result;
  } rows[] = {
      {"Y", 3, 0, u"y", 1},  // lower-case tally well ahead: the element's current text
      {"y", 0, 3, u"Y", 1},  // upper-case tally at the weight and ahead
      {"y", 1, 1, u"y", 0},  // undecided
  };
  for (const Row& r : rows) {
    word({{r.from, "y:10 Y:20", 40, 0, 88}});
    el_add_alt_vote_a(f.ctx(), element(0), r.a, 0);
    el_add_alt_vote_b(f.ctx(), element(0), r.b, 0);
    at(0);
    EXPECT_EQ(amb_descender(f.ctx(), &rec, buf, element(0)), r.result) << r.from << r.a << r.b;
    EXPECT_EQ(text(0), r.to);
  }
}

// ---- twin letters by size ----

TEST_F(Ambiguity, TwinLetterAgainstItsTallReference) {
  struct Row {
    int16_t t, g, h;
    const char* from;
    const char16_t* to;
    int32_t result;
  } rows[] = {
      {0, 0, 128, "o", u"O", 8},    // tops and heights of the capital
      {40, 0, 88, "O", u"o", 16},   // clearly lower and smaller
      {0, 0, 128, "2", u"2", 0},    // digits of this class are never changed
  };
  for (const Row& r : rows) {
    word({{"B", "", 0, 0, 128}, {r.from, std::string(r.from) + " o O", r.t, r.g, r.h}});
    buf->cells[1].nearest_refs[1] = 0;
    at(1);
    EXPECT_EQ(amb_twin_size(f.ctx(), &buf->cells[1], buf, &rec), r.result) << r.from << " " << r.t;
    EXPECT_EQ(text(1), r.to);
  }
}

TEST_F(Ambiguity, TwinLetterSizeRuleUsesTheKeptHeights) {
  for (const auto& [h, to] : {std::pair<int16_t, const char16_t*>{128, u"O"}, {85, u"o"}}) {
    word({{"o", "o O", static_cast<int16_t>(128 - h), 0, h}});
    buf->kept_tall = 30;
    buf->kept_x = 20;
    at(0);
    amb_twin_size(f.ctx(), &buf->cells[0], buf, &rec);
    EXPECT_EQ(text(0), to) << h;
  }
}

TEST_F(Ambiguity, FirstWordOfAZoneNeverDividesByZero) {
  // No tall letter measured yet (kept values and reference heights 0, and the zone's first
  // record zeroes them anyway), no reference, no neighbour: the size rule is skipped and
  // the element's votes alone decide.
  struct Row {
    int32_t a, b, use;
    const char16_t* to;
    int32_t result;
  } rows[] = {
      {3, 0, 1, u"o", 16},      // more lower-case votes
      {0, 12, 200, u"O", 8},    // more than 9 upper-case votes
      {0, 5, 20, u"O", 8},      // matched at most 30 times
      {0, 60, 101, u"O", 8},    // matched more than 100 times, above half of them upper
      {0, 5, 50, u"o", 0},      // too few upper-case votes: undecided
  };
  for (const Row& r : rows) {
    word({{"o", "o:10 O:20 use=" + std::to_string(r.use), 0, 0, 100}});
    buf->cells[0].run_extent = 0;
    buf->kept_tall = buf->kept_x = buf->tall_height = buf->x_height = 0;
    el_add_alt_vote_a(f.ctx(), element(0), r.a, 0);
    el_add_alt_vote_b(f.ctx(), element(0), r.b, 0);
    PageWordRecord first{};
    first.flags_a = word_a::kZoneFirst | word_a::kLineStart;
    at(0);
    EXPECT_EQ(amb_twin_size(f.ctx(), &buf->cells[0], buf, &first), r.result) << r.use;
    EXPECT_EQ(text(0), r.to) << r.use;
  }
  // Kept heights with a zero run extent: skipped as well.
  word({{"o", "o O", 0, 0, 100}});
  buf->cells[0].run_extent = 0;
  buf->kept_tall = 30;
  buf->kept_x = 20;
  at(0);
  EXPECT_EQ(amb_twin_size(f.ctx(), &buf->cells[0], buf, &rec), 0);
}

TEST_F(Ambiguity, RaisedSmallOAfterNBecomesTheDegreeSign) {
  word({{"B", "", 0, 0, 128}, {"n", "", 40, 0, 88}, {"o", "o O", 0, 80, 48}});
  buf->cells[2].nearest_refs[1] = 0;
  at(2);
  amb_twin_size(f.ctx(), &buf->cells[2], buf, &rec);
  EXPECT_EQ(buf->cells[2].text[0], kDegree);
}

// ---- marks and letter pairs ----

TEST_F(Ambiguity, OneCellMarkReadsACommaWhenAllowed) {
  // High on its line the geometry says apostrophe; a one-cell word offering both reads ','.
  word({{"'", "' ,", 0, 98, 30}});
  at(0);
  EXPECT_EQ(amb_marks(f.ctx(), &rec, buf), 0);
  EXPECT_EQ(text(0), u",");
  f.allow(',', false);
  word({{"'", "' ,", 0, 98, 30}});
  at(0);
  amb_marks(f.ctx(), &rec, buf);
  EXPECT_EQ(text(0), u"'");
}

TEST_F(Ambiguity, HyphenBecomesUnderscoreOnlyBeforeAnotherCell) {
  word({{"a", "", 40, 0, 88}, {"-", "- _", 110, 0, 8}});
  buf->cells[1].nearest_refs[0] = 0;
  at(1);
  EXPECT_EQ(amb_hyphen(f.ctx(), &rec, buf, '-', '_'), 0);
  EXPECT_EQ(text(1), u"-");
  word({{"a", "", 40, 0, 88}, {"-", "- _", 110, 0, 8}, {"b", "", 0, 0, 128}});
  buf->cells[1].nearest_refs[0] = 0;
  at(1);
  EXPECT_EQ(amb_hyphen(f.ctx(), &rec, buf, '-', '_'), 1);
  EXPECT_EQ(text(1), u"_");
  EXPECT_EQ(buf->cells[1].reading_class, 0x2800);
}

// Between brackets, with no letter to measure by, the place in the word's run decides: an
// underscore at its bottom, a hyphen about its middle; marks as tall as the run stay.
TEST_F(Ambiguity, HyphenOrUnderscoreBetweenBrackets) {
  struct Row {
    const char* name;
    std::vector<CellSpec> cells;
    int32_t result;
    const char16_t* to;
  } rows[] = {
      {"underscore", {{"(", "", 0, 0, 128}, {"-", "- _", 118, 0, 10}, {")", "", 0, 0, 128}}, 1, u"_"},
      {"hyphen", {{"(", "", 0, 0, 128}, {"_", "_ -", 62, 54, 12}, {")", "", 0, 0, 128}}, 1, u"-"},
      {"alone in its run", {{"-", "- _", 0, 0, 128}, {"-", "- _", 0, 0, 128}}, 0, u"-"},
  };
  for (const Row& r : rows) {
    word(r.cells);
    at(1);
    EXPECT_EQ(amb_hyphen(f.ctx(), &rec, buf, '-', '_'), r.result) << r.name;
    EXPECT_EQ(text(1), r.to) << r.name;
  }
}

TEST_F(Ambiguity, LetterPairsAgainstTheirReferences) {
  struct Row {
    int16_t t, g, h;
    const char* from;
    const char16_t* to;
  } rows[] = {
      {40, 0, 88, "P", u"p"},   // top clearly below the capital's
      {0, 0, 128, "p", u"P"},   // the capital's place
  };
  for (const Row& r : rows) {
    word({{"B", "", 0, 0, 128}, {r.from, "p P", r.t, r.g, r.h}});
    buf->cells[1].nearest_refs[1] = 0;
    at(1);
    EXPECT_EQ(amb_pair_decision(f.ctx(), &rec, buf, 'p', 'P'), 1);
    EXPECT_EQ(text(1), r.to);
  }
  // Accented pairs: an x-height reference at the same top makes the small letter; an
  // element that also offers '.' leaves the cell alone.
  word({{"a", "", 40, 0, 88}, {"\\199;", "\\199; \\231;", 40, 0, 88}});
  buf->cells[1].nearest_refs[0] = 0;
  at(1);
  EXPECT_EQ(amb_accent_pair(f.ctx(), buf, 231, 199), 1);
  EXPECT_EQ(buf->cells[1].text[0], 231);
  word({{"a", "", 40, 0, 88}, {"\\199;", "\\199; \\231; .", 40, 0, 88}});
  buf->cells[1].nearest_refs[0] = 0;
  at(1);
  EXPECT_EQ(amb_accent_pair(f.ctx(), buf, 231, 199), 1);
  EXPECT_EQ(buf->cells[1].text[0], 199);
}

// ---- stroke and g/9 decisions ----

TEST(StrokeDecisions, AlphabetStateTable) {
  struct Row {
    const char16_t* text;
    int32_t answer;
  } rows[] = {{u"hg", 32}, {u"jk", 32}, {u"kj", 16}, {u"mn", 16}, {u"HG", 32}, {u"h-g", 32}, {u"hx", 64}, {u"", 64}};
  for (const Row& r : rows) {
    std::vector<UCOD> t(r.text, r.text + std::char_traits<char16_t>::length(r.text));
    t.push_back(0);
    EXPECT_EQ(wstk_alphabet_state(t.data(), 0), r.answer) << static_cast<int>(r.text[0]);
  }
}

TEST_F(Ambiguity, StrokeInsideAnAlphabeticRun) {
  struct Row {
    const char* before;
    const char* after;
    UCOD sign;
  } rows[] = {{"fgh", "jk", 'I'}, {"ijk", "mn", 'l'}};
  for (const Row& r : rows) {
    std::vector<CellSpec> cells;
    for (const char* p = r.before; *p; ++p) cells.push_back({std::string(1, *p), "", 40, 0, 88});
    cells.push_back({"\\1", "\\1 I l 1", 0, 0, 128});
    for (const char* p = r.after; *p; ++p) cells.push_back({std::string(1, *p), "", 40, 0, 88});
    word(cells);
    const int32_t p = static_cast<int32_t>(std::string(r.before).size());
    at(p);
    wstk_decide_char(f.ctx(), element(p), buf, nullptr);
    EXPECT_EQ(buf->cells[p].sign_code, r.sign) << r.before;
  }
}

TEST_F(Ambiguity, StrokeAndLookAlikesFromTheirContext) {
  // A stroke between two digits: '1' is suggested.
  word({{"2", "", 0, 0, 128}, {"\\1", "\\1 I l 1", 0, 0, 128}, {"3", "", 0, 0, 128}});
  at(1);
  wstk_decide_char(f.ctx(), element(1), buf, nullptr);
  EXPECT_EQ(buf->cells[1].proposed_code, '1');
  EXPECT_EQ(buf->suggestion_flag, 1);
  // '5'/'S' of kind 3 is never decided here; of kind 2 it is.
  for (const auto& [kind, expected] : {std::pair<int, UCOD>{3, 0}, {2, '5'}}) {
    word({{"2", "", 0, 0, 128}, {"S", "S 5 kind=" + std::to_string(kind), 0, 0, 128}, {"3", "", 0, 0, 128}});
    buf->suggestion_flag = 0;
    at(1);
    wstk_decide_char(f.ctx(), element(1), buf, nullptr);
    EXPECT_EQ(buf->cells[1].proposed_code, expected) << kind;
  }
  // 'o' between letters: 'o' with more small than capital votes, 'O' otherwise.
  for (const auto& [upper_votes, expected] : {std::pair<int, UCOD>{0, 'o'}, {5, 'O'}}) {
    word({{"a", "", 40, 0, 88}, {"o", "o O 0", 40, 0, 88}, {"b", "", 0, 0, 128}});
    el_add_alt_vote_b(f.ctx(), element(1), upper_votes, 0);
    at(1);
    wstk_decide_char(f.ctx(), element(1), buf, nullptr);
    EXPECT_EQ(buf->cells[1].sign_code, expected) << upper_votes;
  }
}

// A 1 closing a run of letters stays the digit where the lexicon follows the letters but not
// the letters and an l ("option1", "value1="); where an l goes on in the lexicon, where the
// letters leave it or where a letter follows, the letter context reads l.
TEST_F(Ambiguity, DigitClosingALexiconWordStaysADigit) {
  ASSERT_EQ(lexsearchtest::attach(f, lexsearchtest::lexicon(1, {"option", "value", "will"})), 0);
  const struct {
    const char* before;
    const char* after;
    UCOD sign;
  } rows[] = {
      {"option", "", '1'},
      {"value", "=", '1'},
      {"va1ue", "", '1'},   // the 1 inside the run is the l it will be
      {"wil", "", 'l'},     // "will" goes on in the lexicon
      {"qxzv", "", 'l'},    // no lexicon word
      {"option", "s", 'l'}, // not the run's last cell
      {"op", "", 'l'},      // too short a run to judge
  };
  for (const auto& r : rows) {
    std::vector<CellSpec> cells;
    for (const char* p = r.before; *p; ++p)
      cells.push_back(*p == '1' ? CellSpec{"1", "1 l", 40, 0, 88} : CellSpec{std::string(1, *p), "", 40, 0, 88});
    cells.push_back({"1", "1 l", 40, 0, 88});
    for (const char* p = r.after; *p; ++p) cells.push_back({std::string(1, *p), "", 40, 0, 88});
    word(cells);
    const int32_t p = static_cast<int32_t>(std::string(r.before).size());
    at(p);
    wstk_decide_char(f.ctx(), element(p), buf, nullptr);
    EXPECT_EQ(buf->cells[p].sign_code, r.sign) << r.before << r.after;
  }
}

// The lexicon's judgements vote for the shape of the 1 on the page: a run the lexicon does
// not know takes the digit when the same shape closed a lexicon run as the digit before
// ("[component1]" after "option1"), not when none did or when one closed a run as l.
TEST_F(Ambiguity, DigitClosingAnUnknownWordFollowsThePageVotes) {
  ASSERT_EQ(lexsearchtest::attach(f, lexsearchtest::lexicon(1, {"option", "model"})), 0);
  const struct {
    std::vector<const char*> before;  // the runs closed by the shared 1, in page order
    UCOD sign;                        // the 1 closing "compo" at the end
  } rows[] = {
      {{"option"}, '1'},
      {{}, 'l'},
      {{"option", "mode"}, 'l'},  // "model": the page read the shape both ways
  };
  for (const auto& r : rows) {
    const int16_t one = f.element("1 l");
    auto decide = [&](const std::string& letters) {
      std::vector<CellSpec> cells;
      for (char ch : letters) cells.push_back({std::string(1, ch), "", 40, 0, 88});
      cells.push_back({"1", "1 l", 40, 0, 88});
      word(cells);
      const int32_t p = static_cast<int32_t>(letters.size());
      buf->cells[p].element = static_cast<uint16_t>(one);
      at(p);
      wstk_decide_char(f.ctx(), element(p), buf, nullptr);
      return buf->cells[p].sign_code;
    };
    for (const char* b : r.before) decide(b);
    EXPECT_EQ(decide("compo"), r.sign) << r.before.size();
  }
}

// A stroke alone between brackets glued to a word is a manual section number ("nroff(1)"):
// not without the word before the bracket, without the closing bracket, or where the
// element offers no 1.
TEST_F(Ambiguity, StrokeBetweenBracketsAfterAWordIsASectionNumber) {
  const struct {
    const char* text;      // '|' marks the stroke
    const char* element;   // the stroke's
    bool digit;
  } rows[] = {
      {"nroff(|)", "I l 1", true},
      {"nroff(|)", "I l", false},
      {"(|)", "I l 1", false},
      {"nroff(|", "I l 1", false},
      {"nroff(|.", "I l 1", false},
  };
  for (const auto& r : rows) {
    std::vector<CellSpec> cells;
    int32_t p = -1;
    for (const char* c = r.text; *c; ++c) {
      if (*c == '|') p = static_cast<int32_t>(cells.size());
      cells.push_back(*c == '|' ? CellSpec{"I", r.element, 40, 0, 88} : CellSpec{std::string(1, *c), "", 40, 0, 88});
    }
    word(cells);
    at(p);
    wstk_decide_char(f.ctx(), element(p), buf, nullptr);
    EXPECT_EQ(buf->cells[p].sign_code == '1', r.digit) << r.text << " " << r.element;
  }
}

// Strokes read 1 closing a word part of one consonant (after a hyphen, at the word's start or
// after opening signs) stay digits ("groff-x11", "x11,", "«X11"); after a vowel, a lone
// stroke, more letters, or a letter following, the letter context reads l.
TEST_F(Ambiguity, StrokesAfterHyphenAndConsonantStayDigits) {
  ASSERT_EQ(lexsearchtest::attach(f, lexsearchtest::lexicon(1, {"all", "groff"})), 0);
  const struct {
    const char* before;
    int strokes;
    const char* after;
    UCOD sign;
  } rows[] = {
      {"groff-x", 2, ".", '1'},
      {"groff-X", 3, "", '1'},
      {"catch-a", 2, "", 'l'},  // a vowel and "ll" can be a word
      {"groff-x", 1, "", 'l'},  // one stroke is no run
      {"groff-xy", 2, "", 'l'}, // more than one letter
      {"groff-x", 2, "s", 'l'}, // the run does not close the part
      {"groffx", 2, "", 'l'},   // no hyphen
      {"x", 2, ",", '1'},
      {"(X", 2, "", '1'},
      {"a", 2, "", 'l'},
      {"gr-ox", 2, "", 'l'},    // two letters after the hyphen
  };
  for (const auto& r : rows) {
    std::vector<CellSpec> cells;
    for (const char* p = r.before; *p; ++p) cells.push_back({std::string(1, *p), "", 40, 0, 88});
    for (int i = 0; i < r.strokes; ++i) cells.push_back({"1", "1 l", 40, 0, 88});
    for (const char* p = r.after; *p; ++p) cells.push_back({std::string(1, *p), "", 40, 0, 88});
    word(cells);
    const int32_t p = static_cast<int32_t>(std::string(r.before).size()) + r.strokes - 1;
    at(p);
    wstk_decide_char(f.ctx(), element(p), buf, nullptr);
    EXPECT_EQ(buf->cells[p].sign_code, r.sign) << r.before << r.strokes << r.after;
  }
}

// A stroke's letter context picks I or l from the case of the letters around it; when that
// case says nothing, the stroke keeps no sign code (the word's stroke sequence decides).
TEST_F(Ambiguity, StrokeSignCodesFromTheLettersAround) {
  const CellSpec stroke{"\\1", "\\1 I l 1", 0, 0, 128};
  const CellSpec one{"1", "1:10 l:20 short=0,1", 0, 0, 128};
  auto cell = [](const char* t) { return CellSpec{t, "", 40, 0, 88}; };
  const struct {
    const char* what;
    std::vector<CellSpec> cells;
    int32_t position;
    UCOD sign;
  } rows[] = {
      {"small letters before, a neutral s after (utils)", {cell("t"), cell("i"), stroke, cell("s")}, 2, 0},
      {"a capital starting the word, a small g after (Alg)", {cell("A"), stroke, cell("g"), cell("e")}, 1, 0},
      {"a capital before, the word's end after", {cell("A"), cell("B"), stroke}, 2, 'I'},
      {"capitals on both sides", {cell("A"), stroke, cell("B")}, 1, 'I'},
      {"small letters on both sides", {cell("a"), stroke, cell("b"), cell("c")}, 1, 'l'},
      {"a 1 starting a decimal number after a letter (f-1.2)", {cell("f"), cell("-"), one, cell("."), cell("2")}, 2, 0},
      {"a 1 between a letter and a sign (al.)", {cell("a"), one, cell(".")}, 1, 'l'},
  };
  for (const auto& r : rows) {
    word(r.cells);
    at(r.position);
    wstk_decide_char(f.ctx(), element(r.position), buf, nullptr);
    EXPECT_EQ(buf->cells[r.position].sign_code, r.sign) << r.what;
  }
}

// ---- context test ----

TEST_F(Ambiguity, ContextOfANeighbourTable) {
  struct Row {
    const char* neighbour;
    int32_t direction;
    int32_t answer;
    int16_t deciding;  // the deciding code found (0: not checked)
  } rows[] = {
      {"7", 0, 1, 0}, {"x", 0, 8, 'x'}, {"!", 0, 4, 0}, {".", 0, 4, 0},
      {"5", 1, 1, '5'}, {"e", 1, 8, 'e'}, {"s", 1, 4, 0}, {"-", 1, 4, 0},
  };
  for (const Row& r : rows) {
    if (r.direction == 0)
      word({{r.neighbour, "", 0, 0, 128}, {"l", "", 0, 0, 128}});
    else
      word({{"l", "", 0, 0, 128}, {r.neighbour, "", 0, 0, 128}});
    const int32_t p = r.direction == 0 ? 1 : 0;
    at(p);
    const int32_t answer = r.direction == 0 ? wfix_context_left(f.ctx(), buf, p) : wfix_context_right(f.ctx(), buf, p);
    EXPECT_EQ(answer, r.answer) << r.neighbour << " " << r.direction;
    if (r.deciding) {
      EXPECT_EQ(r.direction == 0 ? buf->decide_back : buf->decide_forward, r.deciding) << r.neighbour;
    }
  }
}

TEST_F(Ambiguity, PairVotesAndCommaChoice) {
  // A word of one cell gets no pair vote.
  f.state()->options |= kDecOptPairTable;
  word({{"\"", "", 0, 0, 30}});
  at(0);
  wfix_guillemet_pair_vote(f.ctx(), buf);
  EXPECT_EQ(el_cur_pair_votes(f.ctx(), element(0)), 0);
  // Equal comma and apostrophe counts choose nothing.
  const int16_t el = f.element(", '");
  int32_t index = -1;
  EXPECT_EQ(wfix_comma_or_apostrophe_alt(f.ctx(), f.entry(el), &index), 0);
  el_add_sign_count(f.ctx(), f.entry(el), kElAdd, '\'', 2);
  EXPECT_EQ(wfix_comma_or_apostrophe_alt(f.ctx(), f.entry(el), &index), 1);
  EXPECT_EQ(index, 1);
}

TEST_F(Ambiguity, QuoteMarksBesideBracketsArePlausible) {
  // A quoted word in brackets, its quotes read as two apostrophes, and a manual section
  // "name(8)": the quote cells and the digit must pass the pair test where a letter reading
  // of the same element (tt, B) would, or the letter wins.
  word({{"r", "", 0, 0, 128}, {"''", "", 0, 0, 128}, {")", "", 0, 0, 128}});
  at(1);
  const struct {
    const char* s;
    bool passes;
  } rows[] = {{"r'')", true}, {"(''C", true}, {"(\"a", true}, {"a\"]", true}, {"(8)", true}, {"[1]", true}, {")''", false}, {"''(", false}, {"8(a", false}};
  for (const auto& r : rows) {
    const std::u16string s = codes(r.s);
    EXPECT_EQ(wfix_pair_plausible(f.ctx(), buf, reinterpret_cast<const UCOD*>(s.c_str()), static_cast<int32_t>(s.size())) > 0, r.passes) << r.s;
  }
}

}  // namespace
