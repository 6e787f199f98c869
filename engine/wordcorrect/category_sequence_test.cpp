// Stroke words and category sequences: the category of a cell from its element and text,
// the decisions of ambiguous cells by the word around them (one row per context), words
// made of strokes, and the per-reading classification of an element.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/decision/el_access.h"
#include "engine/wordcorrect/case_decide.h"
#include "engine/wordcorrect/category_sequence.h"
#include "engine/wordcorrect/testing/word_fixture.h"

using wctest::CellSpec;
using wctest::codes;
using wctest::WordFixture;

namespace {

constexpr int32_t kEng = 1, kFrn = 3;

TEST(CategorySequence, CellCategories) {
  const struct {
    CellSpec cell;
    int32_t confirm_b;   // of the current alternative
    UCOD sign_code;
    uint32_t mark_word;
    uint8_t category;
  } cases[] = {
      {{"", ""}, 0, 0, 0, 0},                                   // no element
      {{"a:10", "a"}, 0, 0, 0, 8},
      {{"\\1:10 l:20", "l"}, 0, 0, 0, 7},                      // the stroke code
      {{"0:10 O:20", "0"}, 0, 0, 0, 5},
      {{"O:10 0:20", "O"}, 0, 0, 0, 6},                        // O whose variants offer 0
      {{"o:10 0:20", "o"}, 0, 0, 0, 8},
      {{"o:10 0:20", "o"}, 2, 0, 0, 6},                        // o confirmed as a zero before
      {{"o:10 O:20 0:30", "O"}, 0, 0, 0, 6},                   // o the case step raised: as O
      {{"1:10 l:20 short=0,1", "1"}, 0, 0, 0, 4},              // 1 and l lead the shortlist
      {{"l:10 I:20 short=0,1", "l"}, 0, 0, 0, 7},              // I among them: a stroke
      {{"l:10 150:20 short=1,0", "l"}, 0, 0, 0, 10},           // a reading 1 followed by digits
      {{"1:10", "1"}, 0, 0, 0, 10},                            // without shortlist: the reading
      {{"l:10", "l"}, 0, 0, 0, 8},
      {{"':10 ,:20", "'"}, 0, 0, 0, 39},                       // apostrophe: by the text
      {{"a:10", "x5"}, 0, 'x', 0, 9},                          // settled by the sign step
      {{"\\124;:10 l:20 I:30 short=1,2 cur=1", "l"}, 0, 'I', 0, 8},  // another stroke as sign code: read as it
      {{"\\124;:10 l:20 I:30 short=1,2 cur=1", "l"}, 0, 'l', 0, 8},  // the same stroke: settled
      {{"\\1:10", "1"}, 0, '1', mark_word::kEvidenceHigh, 10}, // a settled stroke keeps its text
      {{"\\1:10", "1"}, 0, '1', 0, 7},
      {{"7:10", "7", cell_type::kDecided}, 0, 0, 0, 10},
      {{".:10", ".", cell_type::kDecided}, 0, 0, 0, 46},
      {{",:10", ",", cell_type::kKept}, 0, 0, 0, 44},
      {{"ab:10", "ab", cell_type::kDecided}, 0, 0, 0, 8},
      {{"a.:10", "a.", cell_type::kDecided}, 0, 0, 0, 9},
      {{"(:10", "("}, 0, 0, 0, 9},                              // an undecided sign stays a sign
      {{".:10", "."}, 0, 0, 0, 46},
  };
  for (const auto& c : cases) {
    WordFixture f;
    WordBuffer* buf = f.buffer();
    f.fill(buf, {c.cell});
    WordCell& cell = buf->cells[0];
    if (wa_has_element(cell)) el_upd_alt_confirm_b(f.entry(static_cast<int16_t>(cell.element)), kElSet, c.confirm_b, 0);
    cell.sign_code = c.sign_code;
    cell.mark_word = c.mark_word;
    PageWordRecord rec{};
    wfix_cell_categories(f.ctx(), &rec, buf);
    EXPECT_EQ(buf->categories[0], c.category) << c.cell.element << " " << c.cell.text;
    if (c.sign_code == 'I' || c.sign_code == 'l') {
      EXPECT_EQ(cell.text[0], c.sign_code) << c.cell.text;
    }
  }
}

// Cells of the sequence tests: each letter or digit gets its own plain element; a sign is
// a decided cell.
CellSpec plain(const char* text) { return {std::string(text) + ":10", text}; }
CellSpec sign(const char* text) { return {std::string(text) + ":10", text, cell_type::kDecided}; }
const CellSpec kStroke{"\\1:10 l:20", "l"};
const CellSpec kLOrOne{"1:10 l:20 short=0,1", "l"};
const CellSpec kZero{"0:10 O:20", "0"};
const CellSpec kRoundO{"O:10 0:20", "O"};

TEST(CategorySequence, AmbiguousCellsByTheirWord) {
  const struct {
    const char* what;
    int32_t language;
    std::vector<CellSpec> cells;
    const char16_t* result;
  } cases[] = {
      {"l0 next to digits", kEng, {kLOrOne, kZero, plain("5")}, u"1|0|5|"},
      {"round shape among digits", kEng, {plain("2"), kRoundO, plain("5")}, u"2|0|5|"},
      {"round shape starting a letter word", kEng, {kZero, plain("f"), plain("t")}, u"0|f|t|"},
      {"round shape inside a letter word", kEng, {plain("w"), kRoundO, plain("r")}, u"w|O|r|"},
      {"stroke among digits", kEng, {plain("2"), kStroke, plain("5")}, u"2|1|5|"},
      {"l/1 in a letter word", kEng, {plain("a"), kLOrOne, plain("e")}, u"a|l|e|"},
      {"one stroke, English", kEng, {kStroke}, u"I|"},
      {"one stroke, French", kFrn, {kStroke}, u"l|"},
      {"two strokes, French", kFrn, {kStroke, kStroke}, u"I|l|"},
      {"three strokes", kEng, {kStroke, kStroke, kStroke}, u"I|I|I|"},
      {"five strokes", kEng, {kStroke, kStroke, kStroke, kStroke, kStroke}, u"1|1|1|1|1|"},
      {"stroke between capitals", kEng, {plain("A"), kStroke, plain("B")}, u"A|I|B|"},
      {"stroke between small letters", kEng, {plain("a"), kStroke, plain("b")}, u"a|l|b|"},
      {"leading stroke before a capital", kEng, {kStroke, plain("B"), plain("M")}, u"I|B|M|"},
      {"leading stroke before a vowel", kEng, {kStroke, plain("i"), plain("k"), plain("e")}, u"l|i|k|e|"},
      {"leading stroke before a consonant", kEng, {kStroke, plain("n")}, u"I|n|"},
      {"French stroke, apostrophe, vowel", kFrn, {kStroke, sign("'"), plain("a"), plain("m")}, u"l|'|a|m|"},
      {"stroke after a small letter before a sign", kEng, {plain("x"), kStroke, sign("-"), plain("y")},
       u"x|l|-|y|"},
      {"stroke after a digit before a sign", kEng, {sign("("), plain("2"), kStroke, sign(")"), plain("a")},
       u"(|2|1|)|a|"},
      {"capital word with a stroke", kEng, {plain("A"), plain("B"), kStroke, plain("C"), plain("D")}, u"A|B|I|C|D|"},
      {"l/1 in brackets after a letter word", kEng, {plain("g"), plain("r"), plain("("), kLOrOne, plain(")")},
       u"g|r|(|1|)|"},
      {"stroke in brackets after a letter word", kEng, {plain("M"), plain("A"), plain("("), kStroke, plain(")")},
       u"M|A|(|1|)|"},
      {"round shape in brackets stays", kEng, {plain("a"), plain("b"), plain("("), kRoundO, plain(")")},
       u"a|b|(|O|)|"},
      {"leading stop is no part of the leading run", kEng, {plain("."), kLOrOne, plain("i"), plain("s"), plain("t")},
       u".|l|i|s|t|"},
      {"numbered title", kEng, {kLOrOne, plain("."), plain("T"), plain("o")}, u"1|.|T|o|"},
      // A run of round shapes reads the letter and the digit around it, not each other.
      {"round run between a letter and digits", kEng, {plain("A"), kRoundO, kRoundO, plain("3"), plain("1")},
       u"A|0|0|3|1|"},
      {"round run inside a letter word", kEng, {plain("b"), kRoundO, kRoundO, plain("k")}, u"b|O|O|k|"},
      // Touching zeros read as one cell of round letters.
      {"round letters between digits", kEng, {plain("2"), {"OO:10", "OO", cell_type::kDecided}, plain("3")},
       u"2|00|3|"},
      {"round letters after a digit, before a letter", kEng,
       {plain("2"), {"OO:10", "OO", cell_type::kDecided}, plain("K")}, u"2|OO|K|"},
  };
  for (const auto& c : cases) {
    WordFixture f(c.language);
    WordBuffer* buf = f.buffer();
    f.fill(buf, c.cells);
    PageWordRecord rec{};
    wa_rule_step(f.ctx(), buf, &rec);
    EXPECT_EQ(wctest::cell_texts(buf), c.result) << c.what;
    EXPECT_EQ(wctest::str(buf->word_text), [&] {
      std::u16string w;
      for (char16_t ch : std::u16string(c.result))
        if (ch != u'|') w += ch;
      return w;
    }()) << c.what;
  }
}

// The Cyrillic round letter is a zero among a number's digits; a word of letters keeps it.
TEST(CategorySequence, CyrillicRoundShapeAmongDigits) {
  wctest::DecisionData d = wctest::DecisionData::latin();
  d.code(1054) = wctest::CodeRow{0x0020, kCcUpper | kCcVowel, 1086, 1054, 1086, 0, 3, 4, 0x04};
  d.code(1086) = wctest::CodeRow{0x0020, kCcLower | kCcVowel, 1086, 1054, 1054, 0, 5, 4, 0x04};
  d.variants(1054, 3, {1054, 'O', '0'});
  const CellSpec kCyrillicO{"\\1054;:10 0:20", "\\1054;"};
  const struct {
    const char* what;
    std::vector<CellSpec> cells;
    const char16_t* result;
  } cases[] = {
      {"zero of a year", {plain("2"), kCyrillicO, plain("2"), plain("4")}, u"2|0|2|4|"},
      {"one-letter word", {kCyrillicO}, u"\u041E|"},
      {"round letters alone", {kCyrillicO, kCyrillicO, kCyrillicO}, u"\u041E|\u041E|\u041E|"},
  };
  for (const auto& c : cases) {
    WordFixture f(kEng, d);
    WordBuffer* buf = f.buffer();
    f.fill(buf, c.cells);
    PageWordRecord rec{};
    wa_rule_step(f.ctx(), buf, &rec);
    EXPECT_EQ(wctest::cell_texts(buf), c.result) << c.what;
  }
}

// A round shape tied between O and zero is a zero when it is narrower than the capitals of
// its word, or, with no letter beside it, narrow for its height at the capitals' height.
TEST(CategorySequence, NarrowRoundShapeIsAZero) {
  const CellSpec kC{"C:0 c:1 h=34 w=30", "C"};
  const CellSpec kPeriod{".:0 h=5 w=5", ".", cell_type::kDecided};
  const CellSpec kNarrow{"o:0 O:0 0:0 kind=10 h=33 w=20", "O"};
  const CellSpec kWide{"o:0 O:0 0:0 kind=10 h=33 w=30", "O"};
  const CellSpec kNoTie{"o:0 O:0 0:6 kind=10 h=33 w=20", "O"};
  const CellSpec kSmall{"o:0 O:0 0:0 kind=10 h=22 w=20", "o"};
  const struct {
    const char* what;
    std::vector<CellSpec> cells;
    const char16_t* result;
  } cases[] = {
      {"narrower than the capitals", {kC, kC, kNarrow}, u"C|C|0|"},
      {"as wide as the capitals", {kC, kC, kWide}, u"C|C|O|"},
      {"the zero scored worse", {kC, kC, kNoTie}, u"C|C|O|"},
      {"alone, narrow for its height", {kNarrow, kPeriod}, u"0|.|"},
      {"alone, round", {kWide, kPeriod}, u"O|.|"},
      {"shorter than a letter of the word", {plain("b"), kSmall, plain("d")}, u"b|o|d|"},
      {"beside small letters only", {plain("x"), kNarrow}, u"x|O|"},
  };
  for (const auto& c : cases) {
    WordFixture f(kEng);
    WordBuffer* buf = f.buffer();
    f.fill(buf, c.cells);
    buf->tall_height = 34;
    buf->x_height = 22;
    PageWordRecord rec{};
    wa_rule_step(f.ctx(), buf, &rec);
    EXPECT_EQ(wctest::cell_texts(buf), c.result) << c.what;
  }
}

TEST(CategorySequence, OnlyAllowedCodesAreWritten) {
  WordFixture f(kEng);
  f.allow('I', false);
  WordBuffer* buf = f.buffer();
  f.fill(buf, {kStroke, kStroke, kStroke});
  PageWordRecord rec{};
  wa_rule_step(f.ctx(), buf, &rec);
  EXPECT_EQ(wctest::cell_texts(buf), u"1|1|1|");
  f.allow('1', false);
  f.allow('l', false);
  f.fill(buf, {plain("a"), {"\\1:10 l:20", "\\1"}, plain("b")});
  wa_rule_step(f.ctx(), buf, &rec);
  EXPECT_EQ(wctest::cell_texts(buf), u"a|\x01|b|");  // none allowed: the cell keeps its code
}

// A leading stroke before a small consonant read by its height: on a page whose ascenders
// (30 pixels) overtop its capitals, a stroke as tall as the ascenders is l and one as tall as
// the capitals is I; where both are one height the rule's I stands.
TEST(CategorySequence, LeadingStrokeBeforeASmallConsonantByItsHeight) {
  const struct {
    const char* what;
    int16_t capitals;
    const char* layout;   // the last word is judged; its first letter's element below
    const char* element;
    const char16_t* result;
  } cases[] = {
      {"stroke as tall as ascenders", 29, "Hen Den Ten bad dun hun ls", "\\1:10 l:20", u"ls"},
      {"I read by the classifier, ascender-tall", 29, "Hen Den Ten bad dun hun ls", "I:10 l:20", u"ls"},
      {"stroke as tall as capitals", 29, "Hen Den Ten bad dun hun Is", "I:10 l:20", u"Is"},
      {"capitals and ascenders of one height", 30, "Hen Den Ten bad dun hun ls", "\\1:10 l:20", u"Is"},
      {"nothing measured around the word", 29, "ls", "\\1:10 l:20", u"Is"},
      {"a heading of another size is no measure", 29, "HEN DEN TEN ls", "\\1:10 l:20", u"Is"},
  };
  for (const auto& c : cases) {
    WordFixture f(kEng);
    f.capital_height = c.capitals;
    const std::string layout(c.layout);
    const std::string first(1, layout[layout.rfind(' ') == std::string::npos ? 0 : layout.rfind(' ') + 1]);
    f.define(first, c.element);
    auto& recs = f.page(layout);
    std::string letters(layout);
    letters.erase(std::remove(letters.begin(), letters.end(), ' '), letters.end());
    size_t k = 0;
    for (const auto& word : f.word_chars())
      for (int16_t ch : word) f.set_text(ch, std::string(1, letters[k++]), 0);
    f.state()->words.ptr = recs.data();
    f.state()->word_count = static_cast<uint16_t>(recs.size());
    WordBuffer* buf = f.buffer();
    ASSERT_GE(f.build(buf, recs.back()), 0) << c.what;
    // Undecided, as a reading with stroke variants is in the real data.
    WordCell& stroke = buf->cells[0];
    stroke.class_word = (stroke.class_word & ~cell_type::kMask) | cell_type::kUndecided1;
    wa_rule_step(f.ctx(), buf, &recs.back());
    EXPECT_EQ(wctest::str(buf->word_text), c.result) << c.what;
  }
}

TEST(CategorySequence, ClassifiesEveryReadingOfAnElement) {
  WordFixture f;
  WordBuffer* work = f.buffer();
  const int16_t h = f.element("a:10 .:20 A:30 Jj:40 7:50 x:60 cur=2");
  uint8_t* e = f.entry(h);
  ElementChoices rec{};
  rec.reading_count = 6;
  const char* texts[] = {"a", ".", "A", "Jj", "7", "x"};
  for (int32_t i = 0; i < 6; ++i) {
    const std::u16string t = codes(texts[i]);
    for (size_t k = 0; k < t.size(); ++k) rec.readings[i].text[k] = t[k];
  }
  rec.readings[0].flags = reading_flag::kTallShape;  // an earlier shape bit is replaced
  alt_classify_candidates(f.ctx(), e, &rec, work);
  namespace rf = reading_flag;
  namespace cw = reading_class_word;
  EXPECT_EQ(rec.readings[0].flags, rf::kPeriodNotApostrophe | rf::kXShape);
  EXPECT_EQ(rec.readings[2].flags, rf::kPeriodNotApostrophe | rf::kTallShape);
  EXPECT_EQ(rec.readings[3].flags, rf::kPeriodNotApostrophe | rf::kHasJ);  // two codes: no shape bit
  EXPECT_EQ(el_cur_alt(e), 2);                                              // restored
  const uint32_t x = rec.readings[5].class_words[0];
  EXPECT_EQ((x >> cw::kTopShift) & 0xFF, 5u);
  EXPECT_EQ((x >> cw::kBottomShift) & 0xFF, 4u);
  EXPECT_TRUE(x & cw::kCaseAmbiguous);  // x has a twin X
  EXPECT_FALSE(x & cw::kExcluded);
  EXPECT_TRUE(rec.readings[2].class_words[0] & cw::kCaseEvident);
  EXPECT_EQ(rec.readings[4].class_words[0] & (cw::kDigitMark | cw::kExcluded), cw::kDigitMark | cw::kExcluded);
  // Without an apostrophe among the alternatives only; and no work buffer leaves the class words.
  const int16_t g = f.element("a:10 .:20 ':30");
  ElementChoices other{};
  other.reading_count = 1;
  other.readings[0].text[0] = 'a';
  alt_classify_candidates(f.ctx(), f.entry(g), &other, nullptr);
  EXPECT_EQ(other.readings[0].flags, rf::kXShape);
  EXPECT_EQ(other.readings[0].class_words[0], 0u);
}

}  // namespace
