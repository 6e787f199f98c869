// Stroke rules for I, l and 1: one row per rule and outcome, on words built by hand from
// element descriptions (cells with their elements and readings), and on laid-out pages
// where the next word of the zone matters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/decision/el_access.h"
#include "engine/wordcorrect/stroke_rules.h"
#include "engine/wordcorrect/testing/word_fixture.h"

using wctest::codes;
using wctest::str;
using wctest::WordFixture;

namespace {

// Language indices as the decision state's language_index holds them. Most tests hand one to the
// fixture's constructor; OneStrokeWord stores it in the state itself.
constexpr int32_t kEng = 1, kFrn = 3, kDan = 8, kDut = 10;

using Cell = wctest::CellSpec;
using wctest::cell_texts;

// Takes the fixture by reference because the elements the cells point to are made in it. The
// buffer is therefore only meaningful while that fixture lives.
void make(WordFixture& f, WordBuffer* buf, const std::vector<Cell>& cells) { f.fill(buf, cells); }

// Copies the full kWordTextSize codes, terminator and tail included, so copy must have room for
// that many. The returned string is what the copy holds before any rule has touched it.
std::u16string copy_of(WordBuffer* buf, UCOD* copy) {
  for (int32_t i = 0; i < kWordTextSize; ++i) copy[i] = buf->word_text[i];
  return str(copy);
}

// The rows pin down the order of the criteria: observations first, corrected by the confirmations,
// then the lower alternative index on a tie. With obs=6,1,2 and confirm_c 3, the stroke code falls
// to 3 and l rises to 4, so l beats both the stroke and the 2 of the digit. Without the
// subtraction the stroke's 6 would still win and read as I.
TEST(StrokeRules, StrokeReadingByObservationsThenIndex) {
  const struct {
    const char* element;
    // The rows tie each counter to one reading: confirm_a supports I, confirm_b the digit 1 and
    // confirm_c the letter l. With obs=4,1 and confirm_b 4, the digit ends at 5 and the stroke at
    // 0.
    int32_t confirm_a, confirm_b, confirm_c;  // of the first alternative
    char reading;
  } cases[] = {
      {"l:10 I:20 obs=5,2", 0, 0, 0, 'l'},
      {"1:10 l:20 obs=1,3", 0, 0, 0, 'l'},
      {"I:10 l:20 obs=0,0", 0, 0, 0, 'I'},         // no observations: the lower index wins
      {"l:10 \\1:20 obs=0,0", 0, 0, 0, 'l'},
      {"\\1:10 l:20 obs=0,0", 0, 0, 0, 'I'},       // the stroke code reads as I
      {"\\1:10 1:20 obs=4,1", 0, 4, 0, '1'},       // confirmations move the stroke's count to 1
      {"\\1:10 l:20 1:30 obs=6,1,2", 0, 0, 3, 'l'},
      {"\\1:10 I:20 obs=2,0", 5, 0, 0, 'I'},       // the stroke's count does not go below 0
      {"a:10 l:20 obs=0,0", 0, 0, 0, 'l'},         // absent readings come after present ones
  };
  for (const auto& c : cases) {
    WordFixture f;
    WordBuffer* buf = f.buffer();
    make(f, buf, {{c.element, "l"}});
    uint8_t* e = f.entry(static_cast<int16_t>(buf->cells[0].element));
    // kElSet replaces the stored count instead of adding to it, and the last argument picks
    // alternative 0. Rows that give 0 therefore start from a known zero.
    el_upd_alt_confirm_a(e, kElSet, c.confirm_a, 0);
    el_upd_alt_confirm_b(e, kElSet, c.confirm_b, 0);
    // This counter is written as a plain byte of the element, with no alternative index, so a
    // row's value must fit in 0 to 255.
    e[kElConfirmC] = static_cast<uint8_t>(c.confirm_c);
    // The reading is taken at the buffer's current position, so it has to point at the only cell
    // before the call.
    buf->position = 0;
    EXPECT_EQ(wfix_stroke_reading(f.ctx(), buf), static_cast<UCOD>(c.reading)) << c.element;
  }
}

TEST(StrokeRules, OneCellRules) {
  const struct {
    int32_t language;
    const char* element;
    const char* text;
    // Given by hand and not counted from the element, so a row can combine a stroke count with
    // readings that wfix_count_strokes would judge differently.
    int32_t stroke_count;
    uint32_t buffer_flags;
    uint32_t type;
    const char* result;
    bool settled;
  } cases[] = {
      {kEng, "l:10 I:20", "l", 1, 0, cell_type::kAnew1, "I", true},     // English one-letter l
      {kEng, "l:10 I:20", "l", 0, 0, cell_type::kAnew1, "l", false},    // only with stroke count 1
      {kEng, "l:10 1:20", "l", 0, 0, cell_type::kAnew1, "1", false},    // l with the alternative 1
      {kDan, "l:10 I:20", "l", 1, 0, cell_type::kAnew1, "l", false},
      {kEng, "l:10 I:20", "l", 1, 0, cell_type::kFixed, "l", false},    // type 11 is never changed
      {kFrn, "II:10 Il:20", "II", 0, 0, cell_type::kAnew1, "Il", false},
      {kFrn, "II:10 \\1l:20", "II", 0, 0, cell_type::kAnew1, "Il", false},
      {kFrn, "II:10", "II", 0, 0, cell_type::kAnew1, "II", false},
      {kEng, "o:10", "o", 0, buffer_flag::kStatFlag, cell_type::kAnew1, "a", true},
      {kEng, "o:10", "o", 0, 0, cell_type::kAnew1, "o", false},
      {kDan, "O:10", "O", 0, buffer_flag::kStatFlag, cell_type::kAnew1, "O", false},
  };
  for (const auto& c : cases) {
    WordFixture f(c.language);
    WordBuffer* buf = f.buffer();
    make(f, buf, {{c.element, c.text}});
    // The type is set after the cells are filled in, because it is a property of the filled cell
    // and decides whether the rules may change it.
    wa_set_cell_type(buf->cells[0], c.type);
    buf->stroke_count = c.stroke_count;
    buf->flags = c.buffer_flags;
    // Starts zeroed, so a kSettled bit found afterwards can only have been set by the rule.
    PageWordRecord rec{};
    wfix_one_cell_rules(f.ctx(), buf, &rec);
    EXPECT_EQ(str(buf->cells[0].text), codes(c.result)) << c.language << " " << c.element;
    // The cell and the word text hold the reading separately; a rule that changes one must keep
    // the other in step.
    EXPECT_EQ(str(buf->word_text), codes(c.result)) << c.element;
    EXPECT_EQ((rec.flags_a & word_a::kSettled) != 0, c.settled) << c.element;
  }
}

// The votes go to alternative 1, the internal code, while u stays the first alternative and the
// current text. With 0 votes the u must survive; with 3 the code replaces it.
TEST(StrokeRules, BrokenUBecomesTheInternalCodeOnlyWithContextVotes) {
  for (int32_t votes : {0, 3}) {
    WordFixture f;
    WordBuffer* buf = f.buffer();
    make(f, buf, {{"u:10 \\6;:20", "u"}});
    el_add_ctx_votes_at(f.ctx(), buf->cells[0].element, kElAdd, votes, 1);
    // No word record is passed here, so this rule has to work without one.
    wfix_one_cell_rules(f.ctx(), buf, nullptr);
    EXPECT_EQ(str(buf->cells[0].text), codes(votes ? "\\6;" : "u"));
  }
}

// The change needs all three conditions together: Danish, a current text of S or s, and a cell
// type the rule may still alter. The kDecided row differs from the first only in its type and
// keeps its S.
TEST(StrokeRules, DanishFive) {
  const struct {
    int32_t language;
    const char* text;
    uint32_t type;
    const char* result;
  } cases[] = {
      {kDan, "S", cell_type::kAnew2, "5"}, {kDan, "s", cell_type::kAnew2, "5"}, {kDan, "S", cell_type::kDecided, "S"},
      {kEng, "S", cell_type::kAnew2, "S"}, {kDan, "B", cell_type::kAnew2, "B"},
  };
  for (const auto& c : cases) {
    WordFixture f(c.language);
    WordBuffer* buf = f.buffer();
    make(f, buf, {{"S:10 5:20", c.text}});
    wa_set_cell_type(buf->cells[0], c.type);
    wfix_danish_five(f.ctx(), buf);
    EXPECT_EQ(str(buf->cells[0].text), codes(c.result)) << c.text;
    EXPECT_EQ(str(buf->word_text), codes(c.result));
    // No row starts as 5, so a result of 5 means the rule fired and must have marked the cell
    // kKept. Otherwise the type has to be exactly what was set.
    EXPECT_EQ(wa_cell_type(buf->cells[0]), *c.result == '5' ? cell_type::kKept : c.type);
  }
}

// Strokes are summed over the cells: one stroke code plus an element of two gives 3. A single
// unsuitable cell makes the whole word 0, as does one element of four strokes.
TEST(StrokeRules, CountStrokes) {
  const struct {
    std::vector<Cell> cells;
    int32_t count;
  } cases[] = {
      {{{"\\1:10", "l"}, {"\\1\\1:10", "ll"}}, 3},
      {{{"\\1:10", "l"}, {"a:10", "a"}}, 0},
      {{{"\\1:10 kind=5", "l"}}, 0},
      {{{"\\1\\1\\1\\1:10", "llll"}}, 0},
  };
  for (const auto& c : cases) {
    WordFixture f;
    WordBuffer* buf = f.buffer();
    make(f, buf, c.cells);
    // A starting value that no row expects, so the rows with count 0 prove that the zero is stored
    // and not merely returned.
    buf->stroke_count = 7;
    EXPECT_EQ(wfix_count_strokes(f.ctx(), buf), c.count);
    EXPECT_EQ(buf->stroke_count, c.count);
  }
}

// The digit in the first cell and the l in the third both become I, while B and S stay. The match
// is on the whole pattern: with an a in the third cell, the leading 1 alone is not enough.
TEST(StrokeRules, BrandWord) {
  WordFixture f;
  WordBuffer* buf = f.buffer();
  make(f, buf, {{"1:10", "1"}, {"B:10", "B"}, {"l:10", "l"}, {"S:10", "S"}});
  EXPECT_EQ(wfix_brand_word(buf), 1);
  EXPECT_EQ(cell_texts(buf), u"I|B|I|S|");
  make(f, buf, {{"1:10", "1"}, {"B:10", "B"}, {"a:10", "a"}, {"S:10", "S"}});
  EXPECT_EQ(wfix_brand_word(buf), 0);
}

TEST(StrokeRules, ElisionIBeforeApostrophe) {
  const struct {
    int32_t language;
    const char* copy;
    int32_t result;
    const char* after;
  } cases[] = {
      {kFrn, "I'homme", 1, "l'homme"},
      {kFrn, "(I'eau", 2, "(l'eau"},
      {kFrn, "Il", 0, "Il"},
      {kEng, "I'm", 0, "I'm"},
  };
  for (const auto& c : cases) {
    WordFixture g(c.language);
    // Zero-filled so that the text is terminated after the loop below, which copies the codes
    // without a terminator.
    UCOD copy[kWordTextSize] = {};
    const std::u16string t = codes(c.copy);
    for (size_t i = 0; i < t.size(); ++i) copy[i] = t[i];
    EXPECT_EQ(wfix_elision_l(g.ctx(), copy), c.result) << c.copy;
    EXPECT_EQ(str(copy), codes(c.after));
  }
}

// The mark after an elided first letter and before a letter is the apostrophe, where it
// reads a comma or semicolon or its glyph matched one best ("d;exécuter", "déexécuter").
TEST(StrokeRules, ElisionMarkAfterAnElidedLetter) {
  // The result counts the codes up to and including the apostrophe: "d;ex" gives 2 and "qu,il"
  // gives 3. In the second row the current text is a letter, but the semicolon is the better
  // match, so the mark is still restored.
  const struct {
    int32_t language;
    std::vector<Cell> cells;
    int32_t result;
    const char* copy;
  } cases[] = {
      {kFrn, {{"d:10", "d"}, {";:10", ";"}, {"e:10", "e"}, {"x:10", "x"}}, 2, "d'ex"},
      {kFrn, {{"d:10", "d"}, {";:10 \\233;:20 cur=1", "é"}, {"e:10", "e"}}, 2, "d'e"},
      {kFrn, {{"q:10", "q"}, {"u:10", "u"}, {",:10", ","}, {"i:10", "i"}, {"l:10", "l"}}, 3, "qu'il"},
      {kFrn, {{"d:10", "d"}, {"\\233;:10 ;:20", "é"}, {"e:10", "e"}}, 0, "dée"},  // a letter matched best
      {kFrn, {{"a:10", "a"}, {";:10", ";"}, {"b:10", "b"}}, 0, "a;b"},            // no elided letter
      {kFrn, {{"d:10", "d"}, {",:10", ","}, {"2:10", "2"}}, 0, "d,2"},            // no letter after
      {kEng, {{"d:10", "d"}, {";:10", ";"}, {"e:10", "e"}}, 0, "d;e"},
  };
  for (const auto& c : cases) {
    WordFixture f(c.language);
    WordBuffer* buf = f.buffer();
    make(f, buf, c.cells);
    UCOD copy[kWordTextSize];
    copy_of(buf, copy);
    EXPECT_EQ(wfix_elision_mark(f.ctx(), buf, copy), c.result) << c.copy;
    EXPECT_EQ(str(copy), codes(c.copy)) << c.copy;
  }
}

TEST(StrokeRules, TwoStrokesInFrench) {
  const struct {
    std::vector<Cell> cells;
    // Only one row sets this. It repeats the elements of the row before it, so the change from Il
    // to 11 comes from the field mode alone.
    int16_t field_mode;
    int32_t result;
    const char* copy;
  } cases[] = {
      {{{"I:10", "I"}, {"I:10", "I"}}, 0, 2, "II"},
      // The second element's first stroke is I, but its reading was settled as l.
      {{{"I:10", "I"}, {"I:10 l:20 cur=1", "l"}}, 0, 2, "Il"},
      {{{"I:10", "I"}, {"l:10", "l"}}, 0, 2, "Il"},
      {{{"\\1:10", "l"}, {"\\1:10", "l"}}, 0, 2, "Il"},
      {{{"\\1:10 I:20 short=1", "l"}, {"I:10 l:20 short=1", "I"}}, 0, 2, "Il"},
      // Both first stroke alternatives l; shortlists I then l give Il, with field mode and
      // both shortlists offering 1 ahead of them: 11.
      {{{"1:5 l:8 I:20 short=0,2", "l"}, {"1:5 l:10 short=0,1", "l"}}, 0, 2, "Il"},
      {{{"1:5 l:8 I:20 short=0,2", "l"}, {"1:5 l:10 short=0,1", "l"}}, 1, 2, "11"},
      {{{"l:10 1:20 short=1", "l"}, {"l:10 1:20 short=1", "l"}}, 0, 2, "11"},
      {{{"l:10", "l"}, {"l:10", "l"}}, 0, 0, "ll"},
      {{{"1:10", "1"}, {"1:10", "1"}}, 0, 0, "11"},             // no stroke alternative: no decision
      {{{"Il:10 II:20 cur=1", "II"}}, 0, 2, "Il"},              // both strokes in one cell
      {{{"II:10 Il:20 cur=1", "Il"}}, 0, 2, "II"},
      {{{"ll:10 ab:20 \\1l:30", "ll"}}, 0, 2, "Il"},            // judged from a later alternative
      {{{"I:10", "I"}, {"I:10", "I"}, {"s:10", "s"}}, 0, 0, "IIs"},
  };
  for (const auto& c : cases) {
    WordFixture f(kFrn);
    f.state()->field_mode = c.field_mode;
    WordBuffer* buf = f.buffer();
    make(f, buf, c.cells);
    UCOD copy[kWordTextSize];
    const std::u16string before = copy_of(buf, copy);
    EXPECT_EQ(wfix_two_strokes(f.ctx(), buf, copy), c.result) << wctest::str(buf->word_text).size();
    EXPECT_EQ(str(copy), codes(c.copy)) << c.copy;
  }
  // The same two cells are decided as Il in French above; in English the rule must decline.
  WordFixture f(kEng);
  WordBuffer* buf = f.buffer();
  make(f, buf, {{"I:10", "I"}, {"l:10", "l"}});
  UCOD copy[kWordTextSize];
  copy_of(buf, copy);
  EXPECT_EQ(wfix_two_strokes(f.ctx(), buf, copy), 0);
}

TEST(StrokeRules, FrenchStrokeBeforeAnApostropheWordOfItsZone) {
  const struct {
    const char* layout;
    const char* result;
  } cases[] = {
      {"I 'est", "l"},
      {"I | 'est", "I"},  // the last word of its zone
      {"I est", "I"},
  };
  for (const auto& c : cases) {
    WordFixture f(kFrn);
    f.define("I", "I:10 \\1:20");
    auto& recs = f.page(c.layout);
    WordBuffer* buf = f.buffer();
    // Stops the test when the word cannot be unpacked, since the checks below would otherwise run
    // on a buffer without the word.
    ASSERT_GE(f.build(buf, recs[0]), 1);
    UCOD copy[kWordTextSize];
    copy_of(buf, copy);
    // The page's records as the run holds them.
    f.state()->words.ptr = recs.data();
    f.state()->word_count = static_cast<uint16_t>(recs.size());
    const int32_t n = wfix_french_strokes(f.ctx(), &recs[0], buf, copy);
    // The records belong to the vector behind recs, not to the state, so the state drops its
    // pointer and count before the fixture is torn down.
    f.state()->words.ptr = nullptr;
    f.state()->word_count = 0;
    EXPECT_EQ(n, *c.result == 'l' ? 1 : 0) << c.layout;
    EXPECT_EQ(str(copy), codes(c.result)) << c.layout;
  }
}

TEST(StrokeRules, FrenchStrokesFromShortlistsAndScores) {
  const struct {
    std::vector<Cell> cells;
    int32_t result;
    const char* copy;
  } cases[] = {
      {{{"I:10 short=0", "I"}, {"l:10 short=0", "l"}}, 2, "Il"},
      {{{"I:10 short=0", "I"}, {"\\1:10 short=0", "I"}}, 2, "Il"},
      {{{"I:10 short=0", "I"}, {"I:10 short=0", "I"}}, 2, "II"},
      {{{"I:10 1:20 short=1", "I"}, {"l:10 1:20 short=1", "l"}}, 2, "11"},
      {{{"I:10 l:20 obs=3,1", "I"}}, 1, "l"},         // one cell: the better first alternative
      {{{"1:10 l:20 obs=3,1", "1"}}, 1, "1"},
      {{{"l:10 I:20 obs=1,3", "l"}}, 0, "l"},         // fewer observations: no decision
      {{{"1:10", "1"}}, 0, "1"},                      // one alternative and no stroke
      {{{"II:10 Il:20 obs=1,1", "II"}}, 2, "II"},     // step 3: the first alternative II
  };
  for (const auto& c : cases) {
    WordFixture f(kFrn);
    WordBuffer* buf = f.buffer();
    make(f, buf, c.cells);
    UCOD copy[kWordTextSize];
    copy_of(buf, copy);
    // Without a record there is no next word to look at, so these rows are decided from the
    // elements alone.
    EXPECT_EQ(wfix_french_strokes(f.ctx(), nullptr, buf, copy), c.result) << c.copy;
    EXPECT_EQ(str(copy), codes(c.copy));
  }
}

TEST(StrokeRules, StrokeWords) {
  const struct {
    int32_t language;
    std::vector<Cell> cells;
    int32_t confirm_b;  // of the first cell's current alternative
    const char* cells_after;
    const char* copy;
    bool fired;
  } cases[] = {
      // One stroke confirmed only as a digit.
      {kEng, {{"\\1:10", "I"}}, 2, "1|", "1", true},
      // Each cell by its stroke reading; English l counts as I.
      {kEng, {{"\\1:10 l:20 obs=0,5", "l"}, {"\\1:10 l:20 obs=0,5", "l"}}, 0, "I|I|", "II", true},
      {kDan, {{"1:10 l:20 obs=1,5", "1"}, {"1:10 l:20 obs=1,5", "1"}}, 0, "l|l|", "ll", true},
      {kDan, {{"1:10 l:20 obs=5,1", "l"}, {"l:10 1:20 obs=1,5", "1"}}, 0, "1|1|", "11", true},
      // French two cells: I from the shortlist, then l.
      {kFrn, {{"l:10 I:20 short=1", "l"}, {"I:10 l:20 short=1", "I"}}, 0, "I|l|", "lI", true},
      {kFrn, {{"l:10", "l"}, {"l:10", "l"}}, 0, "l|l|", "ll", false},
      // French one cell of two strokes.
      {kFrn, {{"ll:10", "1l"}}, 0, "Il|", "1l", true},
  };
  for (const auto& c : cases) {
    WordFixture f(c.language);
    WordBuffer* buf = f.buffer();
    make(f, buf, c.cells);
    el_upd_alt_confirm_b(f.entry(static_cast<int16_t>(buf->cells[0].element)), kElSet, c.confirm_b, 0);
    buf->stroke_count = 0;
    // Counts codes and not characters of the row's string, since an escape such as \1 takes
    // several characters but stands for one code.
    for (const auto& x : c.cells) buf->stroke_count += static_cast<int32_t>(codes(x.text).size());
    // The text "1l" has two codes and would count as 2; this row needs the two-stroke cell to
    // arrive with a stroke count of 1.
    if (c.language == kFrn && c.cells.size() == 1) buf->stroke_count = 1;
    UCOD copy[kWordTextSize];
    copy_of(buf, copy);
    // Compared with zero because the function promises only a non-zero answer when it fires, not a
    // particular value.
    EXPECT_EQ(wfix_stroke_word(f.ctx(), copy, nullptr, buf) != 0, c.fired) << c.cells_after;
    EXPECT_EQ(cell_texts(buf), codes(c.cells_after));
    EXPECT_EQ(str(copy), codes(c.copy)) << c.cells_after;
  }
}

TEST(StrokeRules, OneStrokeWord) {
  const struct {
    int32_t language;
    const char* element;
    const char* text;
    int32_t stroke_count;
    const char* result;
  } cases[] = {
      {kEng, "l:10 I:20", "l", 1, "I"},
      {kEng, "l:10 I:20", "l", 0, "l"},
      {kDut, "l:10 1:20", "l", 0, "1"},
      {kDut, "I:10 1:20 obs=1,5", "I", 0, "1"},
      {kDut, "I:10 1:20 obs=5,1", "I", 0, "I"},
      {kDut, "I:10", "I", 0, "I"},
  };
  for (const auto& c : cases) {
    WordFixture f;
    // Sets only the language index, on a fixture built with its default language.
    f.state()->language_index = static_cast<int16_t>(c.language);
    WordBuffer* buf = f.buffer();
    make(f, buf, {{c.element, c.text}});
    buf->stroke_count = c.stroke_count;
    // Each text is a single letter, so comparing first characters tells whether the row expects a
    // change, and with it the return value.
    EXPECT_EQ(wfix_one_stroke_word(f.ctx(), buf, nullptr), *c.result != *c.text ? 1 : 0) << c.element;
    EXPECT_EQ(str(buf->word_text), codes(c.result)) << c.element;
  }
}

}  // namespace
