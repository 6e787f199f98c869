// Script and code-lexicon word rules: one row per rule and outcome, on words built by hand
// from element descriptions (cells with their elements and readings). The code lexicon
// and the Cyrillic lexicon are stood in for by the state's first lexicon slot.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "engine/decision/el_access.h"
#include "engine/wordcorrect/script_rules.h"
#include "engine/wordcorrect/testing/classifier_filter.h"
#include "engine/wordcorrect/testing/word_fixture.h"
#include "engine/wordcorrect/word_ops.h"

using wctest::codes;
using wctest::DecisionData;
using wctest::str;
using wctest::WordFixture;

namespace {

constexpr uint16_t kCodeLexicon = 137;

struct Cell {
  std::string element;  // description of the element ("" one alternative: the text)
  std::string text;     // the cell's reading
};

// The Latin data with the Cyrillic letters the rules read.
DecisionData rule_data() {
  DecisionData d = DecisionData::latin();
  for (UCOD up : {1040, 1041, 1044, 1047, 1056, 1057, 1066, 1067, 1068, 1031}) {
    const UCOD lo = static_cast<UCOD>(up == 1031 ? 1111 : up + 32);
    wctest::CodeRow u = d.code('N'), l = d.code('n');
    u.upper = l.upper = up;
    u.lower = l.lower = lo;
    d.code(up) = u;
    d.code(lo) = l;
  }
  d.code(1081) = d.code('n');
  d.code(1075) = d.code('n');
  return d;
}

class ScriptRules : public ::testing::Test {
 protected:
  // The classifier's look-alike conversions read its character filter: the data's codes.
  ScriptRules() : f(1, rule_data()), filter(f.ctx()) {}
  ~ScriptRules() override { f.state()->lexicon_count = 0; }
  // One lexicon slot of the given type; cyrillic sets its Cyrillic flag.
  void lexicon(uint16_t type, bool cyrillic) {
    f.state()->lexicon_count = 1;
    f.state()->current_lexicon = 0;
    f.state()->lexicons.slots[0].lexicon_type = type;
    f.state()->lexicons.slots[0].cyrillic = cyrillic ? 1 : 0;
  }
  WordBuffer* make(const std::vector<Cell>& cells) {
    WordBuffer* buf = f.buffer();
    wa_word_clear(buf);
    buf->length = static_cast<int32_t>(cells.size());
    for (size_t i = 0; i < cells.size(); ++i) {
      WordCell& c = buf->cells[i];
      c.element = static_cast<uint16_t>(f.element(cells[i].element.empty() ? cells[i].text : cells[i].element));
      const std::u16string t = codes(cells[i].text);
      for (size_t k = 0; k <= t.size(); ++k) c.text[k] = k < t.size() ? t[k] : 0;
    }
    wa_word_text(buf);
    return buf;
  }
  // One cell per code of the text.
  WordBuffer* word(const std::string& text) {
    std::vector<Cell> cells;
    const std::u16string t = codes(text);
    for (char16_t c : t) {
      std::string s = c < 0x80 ? std::string(1, static_cast<char>(c)) : "\\" + std::to_string(int(c)) + ";";
      cells.push_back({"", s});
    }
    return make(cells);
  }
  static std::u16string cells_of(WordBuffer* buf) {
    std::u16string s;
    for (int32_t p = 0; p < buf->length; ++p) s += str(buf->cells[p].text) + u"|";
    return s;
  }
  WordFixture f;
  wctest::ClassifierFilter filter;
};

TEST_F(ScriptRules, HexadecimalNumbersOfTheCodeLexicon) {
  lexicon(kCodeLexicon, false);
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {
      {"Ox1f;", "0x1f;"},
      {"oxlO", "0x10"},
      {"0x1f", "0x1f"},    // a number found must start with o or O
      {"Ox", "Ox"},        // no digits
      {"Ox1fg", "Ox1fg"},  // the stopping code is a letter
      {"a=oxff+Oxl", "a=0xff+0x1"},
  };
  for (const auto& c : cases) {
    WordBuffer* buf = word(c.text);
    wfix_hex_numbers(f.ctx(), buf);
    wa_word_text(buf);
    EXPECT_EQ(str(buf->word_text), codes(c.expected)) << c.text;
  }
  f.state()->lexicon_count = 0;  // without the code lexicon nothing changes
  WordBuffer* buf = word("Ox1f;");
  EXPECT_EQ(wfix_hex_numbers(f.ctx(), buf), 0);
}

TEST_F(ScriptRules, BracketsOfTheCodeLexicon) {
  lexicon(kCodeLexicon, false);
  {  // balanced brackets: O, o and l between them become digits
    WordBuffer* buf = word("[lO]");
    EXPECT_EQ(wfix_square_bracket_j(f.ctx(), buf), 1);
    wfix_bracket_digits(f.ctx(), buf);
    EXPECT_EQ(cells_of(buf), u"[|1|0|]|");
  }
  {  // an unbalanced '[' changes nothing
    WordBuffer* buf = word("[lO");
    wfix_bracket_digits(f.ctx(), buf);
    EXPECT_EQ(cells_of(buf), u"[|l|O|");
  }
  {  // a letter between the brackets keeps them all
    WordBuffer* buf = word("[lOx]");
    wfix_bracket_digits(f.ctx(), buf);
    EXPECT_EQ(cells_of(buf), u"[|l|O|x|]|");
  }
  {  // 'J' closing an open bracket becomes ']' when its element offers one as good
    WordBuffer* buf = make({{"", "a"}, {"", "["}, {"", "0"}, {"J:10 ]:10", "J"}, {"", ";"}});
    EXPECT_EQ(wfix_square_bracket_j(f.ctx(), buf), 1);
    EXPECT_EQ(cells_of(buf), u"a|[|0|]|;|");
    WordBuffer* worse = make({{"", "["}, {"", "0"}, {"J:10 ]:30", "J"}});
    wfix_square_bracket_j(f.ctx(), worse);
    EXPECT_EQ(cells_of(worse), u"[|0|J|");
  }
}

// A ']' that cannot close a bracket (first before a digit, or between digits) is a one, and
// so are the other ']' beside digits in its word; a '[' in the word, or no ']' in such a
// place, keeps them all.
TEST_F(ScriptRules, BracketOnesInDigitRuns) {
  const struct {
    const char* text;
    const char16_t* expected;
  } cases[] = {
      {"]99],", u"1|9|9|1|,|"},
      {"]0-]30]", u"1|0|-|1|3|0|1|"},
      {"2]5", u"2|1|5|"},
      {"02]", u"0|2|]|"},     // a bracket may close after a number
      {"[2]5", u"[|2|]|5|"},  // an open bracket pairs it
      {"]a", u"]|a|"},
      {"(])", u"(|1|)|"},   // the list number: no bracket closes right after '('
      {"(]", u"(|]|"},
      {"(a])", u"(|a|]|)|"},
      {"[(])", u"[|(|]|)|"},
  };
  for (const auto& c : cases) {
    WordBuffer* buf = word(c.text);
    wfix_bracket_ones(f.ctx(), buf);
    EXPECT_EQ(cells_of(buf), c.expected) << c.text;
  }
  // The same three codes read as one touching glyph.
  WordBuffer* glued = make({{"", "(])"}});
  EXPECT_EQ(wfix_bracket_ones(f.ctx(), glued), 1);
  EXPECT_EQ(cells_of(glued), u"(1)|");
  // A stroke letter alone in brackets that its element reads as '1' no worse (or an l of a
  // bare stroke).
  const struct {
    const char* stroke;
    const char* reading;
    const char16_t* expected;
  } strokes[] = {
      {"l:0 1:0 I:13", "l", u"(|1|)|"},
      {"I:5 1:5", "I", u"(|1|)|"},
      {"l:0 1:20", "l", u"(|l|)|"},  // the one reads worse
      {"I:0 l:3", "I", u"(|I|)|"},   // no one offered
      // An l whose element offers no one and no other letter: a bare stroke, the one of a
      // print that lost its flag; beside a t it is a letter.
      {"]:0 l:0 I:0 |:0", "l", u"(|1|)|"},
      {"l:0 I:0 t:12", "l", u"(|l|)|"},
  };
  for (const auto& c : strokes) {
    WordBuffer* buf = make({{"", "("}, {c.stroke, c.reading}, {"", ")"}});
    wfix_bracket_ones(f.ctx(), buf);
    EXPECT_EQ(cells_of(buf), c.expected) << c.stroke;
  }
  // A lone l ("Section 1"); a lone I is the pronoun.
  const struct {
    const char* stroke;
    const char* reading;
    const char16_t* expected;
  } lone[] = {{"l:0 1:0 I:13", "l", u"1|"}, {"l:0 1:9", "l", u"l|"}, {"I:0 1:0", "I", u"I|"}};
  for (const auto& c : lone) {
    WordBuffer* buf = make({{c.stroke, c.reading}});
    wfix_bracket_ones(f.ctx(), buf);
    EXPECT_EQ(cells_of(buf), c.expected) << c.stroke;
  }
}

// Boxes (left, top, right, bottom) for the cells of a word, one per cell.
void set_boxes(WordBuffer* buf, const std::vector<std::array<int16_t, 4>>& boxes) {
  for (size_t i = 0; i < boxes.size(); ++i)
    for (int k = 0; k < 4; ++k) buf->cells[i].box[k] = boxes[i][k];
}

// A ']' right after a digit is a one when it stands level with that digit (a flag-and-bar one
// of the geometric sans faces); a printed bracket reaches above the digit and below its line.
TEST_F(ScriptRules, BracketAfterDigitByItsHeight) {
  const struct {
    const char* text;
    std::array<int16_t, 4> bracket;
    const char16_t* expected;
  } cases[] = {
      {"02]", {52, 27, 61, 58}, u"0|2|1|"},
      {"5],", {52, 28, 61, 57}, u"5|1|,|"},     // within the tolerance of a noisy edge
      {"02]", {52, 22, 61, 64}, u"0|2|]|"},     // a bracket: past the top and below the line
      {"02]", {52, 27, 61, 63}, u"0|2|]|"},     // below the line alone
      {"2,]", {52, 27, 61, 58}, u"2|,|1|"},     // after a point (still read as a comma)
      {"0a]", {52, 27, 61, 58}, u"0|a|]|"},     // not after a digit
  };
  for (const auto& c : cases) {
    WordBuffer* buf = word(c.text);
    set_boxes(buf, {{0, 27, 21, 58}, {24, 27, 44, 58}, c.bracket});
    wfix_bracket_ones(f.ctx(), buf);
    EXPECT_EQ(cells_of(buf), c.expected) << c.text << " " << c.bracket[1] << "-" << c.bracket[3];
  }
}

// A comma standing on the base line (no tail below it) whose element reads '.' no worse is a
// period: after a digit or a letter, at the word's end or before a digit or closing sign.
TEST_F(ScriptRules, LevelCommaIsAPeriod) {
  const std::array<int16_t, 4> digit = {0, 54, 20, 85}, on_line = {26, 80, 29, 85}, tail = {26, 80, 32, 88};
  const struct {
    const char* text;
    const char* mark;  // the comma cell's element
    std::array<int16_t, 4> box;
    const char16_t* expected;
  } cases[] = {
      {"2,", "':0 .:20 ,:40", on_line, u"2|.|"},
      {"2,1", "':0 .:20 ,:40", on_line, u"2|.|1|"},
      {"2,)", ",:0 .:0", on_line, u"2|.|)|"},
      {"2,", ",:2 .:104", on_line, u"2|,|"},        // the element reads the comma better
      {"2,", "':0 .:20 ,:40", tail, u"2|,|"},       // the tail below the line
      {"2,a", "':0 .:20 ,:40", on_line, u"2|,|a|"},  // a letter follows
      {"-,", "':0 .:20 ,:40", on_line, u"-|,|"},     // no digit or letter before
  };
  for (const auto& c : cases) {
    const std::string t = c.text;
    std::vector<Cell> cells = {{"", t.substr(0, 1)}, {c.mark, ","}};
    if (t.size() > 2) cells.push_back({"", t.substr(2)});
    WordBuffer* buf = make(cells);
    set_boxes(buf, {digit, c.box, {36, 54, 56, 85}});
    wfix_level_commas(f.ctx(), buf);
    EXPECT_EQ(cells_of(buf), c.expected) << c.text << " " << c.mark;
  }
  // The base line of a word is the middle bottom of its letters that stand on it: the
  // descender of the 'p' does not lower it ("GPL," with a tail-less mark after 'Lp').
  WordBuffer* buf = make({{"", "L"}, {"", "p"}, {"':0 .:20 ,:40", ","}});
  set_boxes(buf, {{0, 54, 20, 85}, {24, 62, 44, 95}, {50, 80, 53, 90}});
  EXPECT_EQ(wfix_level_commas(f.ctx(), buf), 0);
}

// In English a comma after a digit followed by one or two digits that end the number is the
// decimal point when the classifier offered the point as well; a group of three is thousands;
// a comma read as nothing else, a list of numbers and a language with the decimal comma keep it.
TEST_F(ScriptRules, DecimalCommaInEnglishIsAPoint) {
  const struct {
    const char* text;
    int32_t language;
    bool point_offered;  // every comma's element offers '.' after ','
    const char* expected;
  } cases[] = {
      {"498,4", 1, true, "498.4"},
      {"1,408,6", 1, true, "1,408.6"},
      {"33,1%", 1, true, "33.1%"},
      {"57,14", 6, true, "57.14"},      // British
      {"1,789", 1, true, "1,789"},      // thousands
      {"5,2012", 1, true, "5,2012"},    // four digits: no decimals
      {"a,4", 1, true, "a,4"},          // no digit before
      {"1.3,3", 1, true, "1.3,3"},      // the number has its point
      {"498,4", 2, true, "498,4"},      // the decimal comma
      {"1,2", 1, false, "1,2"},         // read as a comma alone: the page's comma
      {"498,4", 1, false, "498,4"},
      {"1,2,3", 1, false, "1,2,3"},     // "pages 1,2,3"
      {"1,2,3", 1, true, "1,2,3"},      // a list, not one number
      {"12,34,5", 1, true, "12,34,5"},  // groups that are not thousands
      {"1,2", 1, true, "1.2"},
  };
  for (const auto& c : cases) {
    f.state()->language_index = c.language;
    WordBuffer* buf = word(c.text);
    if (c.point_offered)
      for (int32_t p = 0; p < buf->length; ++p)
        if (buf->cells[p].text[0] == ',') buf->cells[p].element = static_cast<uint16_t>(f.element(",:10 .:30"));
    EXPECT_EQ(wfix_decimal_commas(f.ctx(), buf), std::strcmp(c.text, c.expected) != 0) << c.text;
    EXPECT_EQ(str(buf->word_text), codes(c.expected)) << c.text;
  }
  f.state()->language_index = 1;
}

TEST_F(ScriptRules, CodeLexiconMarksAndSemicolon) {
  lexicon(kCodeLexicon, false);
  {  // 'II' whose elements offer an apostrophe as good as the stroke code
    WordBuffer* buf = make({{"I:10 \\1:10 ':10", "I"}, {"I:10 \\1:10 ':10", "I"}, {"", "a"}});
    EXPECT_EQ(wfix_paired_i_marks(f.ctx(), buf), 1);
    EXPECT_EQ(cells_of(buf), u"'|'|a|");
  }
  {  // the slash when the apostrophe scores worse
    WordBuffer* buf = make({{"I:10 \\1:10 ':30 /:10", "I"}, {"I:10 \\1:10 /:5", "I"}});
    wfix_paired_i_marks(f.ctx(), buf);
    EXPECT_EQ(cells_of(buf), u"/|/|");
  }
  PageWordRecord rec{};
  rec.flags_a = word_a::kLineEnd;
  {  // a final 'j' at a line end whose element offers ';'
    WordBuffer* buf = make({{"", "x"}, {"j:10 ;:20", "j"}});
    EXPECT_EQ(wfix_code_semicolon(f.ctx(), buf, &rec), 1);
    EXPECT_EQ(cells_of(buf), u"x|;|");
    WordBuffer* seen = make({{"", "x"}, {"j:10 ;:20 obs=3,0", "j"}});
    EXPECT_EQ(wfix_code_semicolon(f.ctx(), seen, &rec), 0);
  }
}

TEST_F(ScriptRules, CyrillicLookAlikes) {
  lexicon(0, true);
  {  // the firm word's look-alikes in a two-letter word; not with a third letter
    WordBuffer* buf = word("\\1056;\\1057;");
    wfix_firm_word(f.ctx(), buf);
    EXPECT_EQ(cells_of(buf), u"P|C|");
    WordBuffer* longer = word("\\1056;\\1057;\\1041;");
    wfix_firm_word(f.ctx(), longer);
    EXPECT_EQ(cells_of(longer), u"\u0420|\u0421|\u0411|");
  }
  {  // be before a capital, and the next be after it
    WordBuffer* buf = word("\\1073;\\1056;\\1073;");
    EXPECT_EQ(wfix_capital_be(f.ctx(), buf), 1);
    EXPECT_EQ(cells_of(buf), u"\u0411|\u0420|\u0411|");
  }
  {  // ze read for '3' in a word of one letter
    WordBuffer* buf = make({{"", "1"}, {"\\1047;:10 3:20", "\\1047;"}});
    EXPECT_EQ(wfix_ze_to_three(f.ctx(), buf), 1);
    EXPECT_EQ(cells_of(buf), u"1|3|");
    WordBuffer* seen = make({{"", "1"}, {"\\1047;:10 3:20 obs=2,0", "\\1047;"}});
    EXPECT_EQ(wfix_ze_to_three(f.ctx(), seen), 0);
  }
  {  // 'r' replaced by the element's reading with ghe of as many codes
    WordBuffer* buf = make({{"ra:10 \\1075;a:20", "ra"}});
    buf->position = 0;
    EXPECT_EQ(wfix_ghe_for_r(f.ctx(), buf), 1);
    EXPECT_EQ(cells_of(buf), u"\u0433\u0430|");
  }
  {  // the part before the hyphen in Latin look-alikes, case kept
    WordBuffer* buf = word("\\1056;\\1089;-\\1041;");
    EXPECT_EQ(wfix_cyrillic_prefix_to_latin(f.ctx(), buf), 1);
    EXPECT_EQ(cells_of(buf), u"P|c|-|\u0411|");
    WordBuffer* none = word("\\1056;\\1089;");
    EXPECT_EQ(wfix_cyrillic_prefix_to_latin(f.ctx(), none), 0);
  }
}

TEST_F(ScriptRules, YeruNeedsANeighbourWordsHeights) {
  lexicon(0, true);
  // Without a neighbour word to measure, the cells keep their codes.
  PageWordRecord rec{};
  WordBuffer* buf = word("\\1068;I");
  wfix_yeru(f.ctx(), buf, &rec);
  EXPECT_EQ(cells_of(buf), u"\u042c|I|");
  EXPECT_EQ(str(buf->word_text), u"\u042cI");
}

}  // namespace
