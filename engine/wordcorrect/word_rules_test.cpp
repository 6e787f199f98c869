// Word correction rules: one row per rule (and per outcome where one rule has several), on
// words built by hand from element descriptions; then the cell-rewriting helpers (type-11
// cells, the 249-code guard, checked replacement) and the slash passes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/decision/el_access.h"
#include "engine/wordcorrect/testing/lex_search_testing.h"
#include "engine/wordcorrect/testing/word_fixture.h"
#include "engine/wordcorrect/stroke_rules.h"
#include "engine/wordcorrect/word_rules.h"

using wctest::CellSpec;
using wctest::codes;
using wctest::str;
using wctest::WordFixture;

namespace {

constexpr int32_t kEng = 1, kGrm = 2, kFrn = 3, kItl = 5, kDut = 10, kGrk = 17, kPol = 20;

// The Latin test data with the signs only the word rules produce.
wctest::DecisionData rule_data() {
  wctest::DecisionData d = wctest::DecisionData::latin();
  for (UCOD c : {UCOD(171), UCOD(187), UCOD('%'), UCOD('<'), UCOD('>'), UCOD('['), UCOD(']'), UCOD('|'), UCOD(927),
                 UCOD(921)}) {
    d.code(c).shape = 0x0004;
    d.code(c).cls = 0x02;
    d.code(c).pair_a = 5;
    d.code(c).pair_b = 5;
  }
  return d;
}

// One cell per code of an ASCII text, each with its own element offering only that code.
std::vector<CellSpec> word(const std::string& text) {
  std::vector<CellSpec> cells;
  for (char ch : text) {
    const std::string s(1, ch);
    cells.push_back({s + ":10", s});
  }
  return cells;
}

std::u16string joined(const WordBuffer* buf) {
  std::u16string s;
  for (int32_t p = 0; p < buf->length; ++p) s += str(buf->cells[p].text);
  return s;
}

// The English word `text`, its cell at `at` given `element`, after `rules`, with a lexicon
// of `words` attached and `page` (unless empty) one more element of the page.
std::u16string after_rules(const char* text, int32_t at, const std::string& element,
                           const std::vector<std::string>& words, void (*rules)(DecisionContext*, WordBuffer*),
                           const std::string& page = "") {
  WordFixture f(kEng, rule_data());
  EXPECT_EQ(lexsearchtest::attach(f, lexsearchtest::lexicon(1, words)), 0);
  if (!page.empty()) f.element(page);
  WordBuffer* buf = f.buffer();
  std::vector<CellSpec> cells = word(text);
  cells[at].element = element;
  f.fill(buf, cells);
  rules(f.ctx(), buf);
  return joined(buf);
}

struct Row {
  const char* what;
  int32_t language;
  std::vector<CellSpec> cells;
  const char* result;              // the cells' texts joined
  uint32_t flags_a = 0;
  std::function<void(WordFixture&, WordBuffer*)> setup = nullptr;
};

void run_rows(const std::vector<Row>& rows) {
  for (const Row& r : rows) {
    WordFixture f(r.language, rule_data());
    WordBuffer* buf = f.buffer();
    f.fill(buf, r.cells);
    if (r.setup) r.setup(f, buf);
    PageWordRecord rec{};
    rec.flags_a = r.flags_a;
    wfix_apply_word_rules(f.ctx(), buf, &rec);
    EXPECT_EQ(joined(buf), codes(r.result)) << r.what;
  }
}

void evidence(WordBuffer* buf, int32_t p, uint32_t mark) { buf->cells[p].mark_word |= mark; }

TEST(WordRules, FirstCodesShortWordsAndArticles) {
  run_rows({
      {"8 before r reads B", kEng, word("8rown"), "Brown"},
      {"8 before a vowel, English", kEng, word("8eme"), "Beme"},
      {"8 before a vowel, French, 'm' third", kFrn, word("8eme"), "8eme"},
      {"8 before a consonant other than h r w y", kEng, word("8kx"), "8kx"},
      {"lone g whose element offers 9", kEng, {{"g:10 9:20", "g"}}, "9"},
      {"lone g without 9", kEng, {{"g:10", "g"}}, "g"},
      {"lI is II", kEng, word("lI"), "II"},
      {"comma and apostrophe make a double quote", kEng, word(",'"), "\""},
      {"1 before an apostrophe is l", kEng, word("1'"), "l'"},
      {"three strokes are III", kEng, word("lIl"), "III"},
      {"Dutch An is Al", kDut, word("An"), "Al"},
      {"7he first in its zone", kEng, word("7he"), "The", word_a::kZoneFirst | word_a::kConfidentAbove},
      {"7he without confidence", kEng, word("7he"), "7he", word_a::kZoneFirst},
      {"lhe inside a sentence", kEng, word("lhe"), "the"},
      {"lHE in capitals", kEng, word("lHE"), "THE"},
      {"degree sign by the element's sign counts", kEng, {{"o:10 use=2", "o"}}, "°",
       0, [](WordFixture& f, WordBuffer* b) {
         el_add_sign_count(f.ctx(), f.entry(static_cast<int16_t>(b->cells[0].element)), kElAdd, 176, 2);
       }},
      {"CO2 with a low third cell", kEng, word("C02"), "CO2", 0,
       [](WordFixture&, WordBuffer* b) { evidence(b, 2, mark_word::kEvidenceLow); }},
      {"C02 without the mark", kEng, word("C02"), "C02"},
      {"oF is of", kEng, word("oF"), "of"},
      {"02 with a low second cell", kEng, word("02"), "O2", 0,
       [](WordFixture&, WordBuffer* b) { evidence(b, 1, mark_word::kEvidenceLow); }},
      {"Greek 01", kGrk, word("01"), "ΟΙ"},
      {"lBM is IBM", kEng, word("lBM"), "IBM"},
      {"18M is IBM", kEng, word("18M"), "IBM"},
  });
}

TEST(WordRules, WordPatterns) {
  run_rows({
      {"lf", kEng, word("lf"), "If"},
      {"ln", kEng, word("ln"), "In"},
      {"ln, French", kFrn, word("ln"), "ln"},
      {"0// at the start", kEng, word("0//"), "all"},
      {"1'11 with a stroke cell", kEng, word("1'11"), "I'll", 0,
       [](WordFixture&, WordBuffer* b) { b->cells[0].mark_word |= mark_word::kStrokeCode; }},
      {"1'11 without", kEng, word("1'11"), "1'11"},
      {"lt", kEng, word("(lt"), "(It"},
      {"aS goes on", kEng, word("aS"), "as"},
      {"iS", kEng, word("iS"), "is"},
      {"t0", kEng, word("t0"), "to"},
      {"AI with l first among the strokes", kEng, {{"A:10", "A"}, {"l:10 I:20", "I"}}, "Al"},
      {"AI with I first", kEng, {{"A:10", "A"}, {"I:10 l:20", "I"}}, "AI"},
      {"Oj", kEng, word("Oj"), "OJ"},
      {"Jn", kEng, word("Jn"), "In"},
      {"8UT", kEng, {{"8:10", "8", cell_type::kUndecided1}, {"U:10", "U"}, {"T:10", "T"}}, "But"},
      {"8UT of a newly chosen first cell", kEng, word("8UT"), "BUT"},
      {"aIl", kEng, word("aIl"), "all"},
      {"it8", kEng, word("it8"), "its"},
      {"IT8", kEng, word("IT8"), "ITS"},
      {"wa8", kEng, word("wa8"), "was"},
      {"HA8", kEng, word("HA8"), "HAS"},
      {"patterns skip a word of no newly chosen elements", kEng, word("lt"), "lt", word_a::kNoneAnew},
  });
}

TEST(WordRules, AddressesUnitsModelsAndYears) {
  run_rows({
      {"ftp address", kEng, word("ftp:llx"), "ftp://x"},
      {"ca codes", kEng, word("ca1l1xy"), "call1xy"},
      {"ca codes before a digit", kEng, word("caIl5xy"), "call5xy"},
      {"OS/2 read with 0 and 5", kEng, word("05/2"), "OS/2"},
      {"Z before mb", kEng, word("Zmb"), "2mb"},
      {"two codes before MB", kEng, word("lZMB"), "12MB"},
      {"vt100", kEng, word("vtlOO"), "vt100"},
      {"vt220", kEng, word("vtZZO"), "vt220"},
      {"os/z of a confident word", kEng, word("os1z"), "OS/2", word_a::kConfidentAbove},
      {"PS/Z", kEng, word("PS/Z"), "PS/2"},
      {"lIsp", kEng, word("lIsp"), "IIsp"},
      {"three strokes before cx", kEng, word("lIlcx"), "IIIcx"},
      {"two strokes before p", kEng, word("lIp"), "IIp"},
      {"French Ils", kFrn, word("lIs"), "Ils"},
      {"lOg", kEng, word("lOg"), "109"},
      {"years", kEng, word("lg8S"), "1985"},
  });
}

TEST(WordRules, SectionNumbersAtALinesStart) {
  const CellSpec stroke{"l:10 1:10 I:17", "I"}, eight{"8:10 B:22", "B"}, dot{".:10", "."};
  const CellSpec l{"l:10 1:10 I:23", "l"}, roman{"I:10 1:17 l:17", "I"};
  const uint32_t start = word_a::kLineStart;
  run_rows({
      {"I.B.I. of strokes and an 8", kEng, {stroke, dot, eight, dot, stroke, dot}, "1.8.1.", start},
      {"l. of a stroke tied with 1", kEng, {l, dot}, "1.", start},
      {"1.B without its last period", kEng, {{"1:10", "1"}, dot, eight}, "1.8", start},
      {"inside a line", kEng, {stroke, dot, eight, dot}, "I.B.", 0},
      {"an I scored better than 1", kEng, {roman, dot}, "I.", start},
      {"a letter without a digit", kEng, {{"A:10", "A"}, dot, eight, dot}, "A.B.", start},
      {"two figures in a cell", kEng, {{"lI:10 11:10", "lI"}, dot}, "lI.", start},
      {"l. of a bare stroke, no digit offered", kEng, {{"]:0 l:0 I:0 |:0", "l"}, dot}, "1.", start},
      {"]. of a bare stroke, no digit offered", kEng, {{"]:0 l:0 I:0", "]"}, dot}, "1.", start},
      {"I. with no digit offered", kEng, {{"I:0 l:0 |:0", "I"}, dot}, "I.", start},
  });
}

TEST(WordRules, SignPairs) {
  const std::string gt = "):10 >:20";
  run_rows({
      {"9e is ge", kEng, word("a9e"), "age"},
      {"two commas before a letter", kEng, word(",,x"), "\"x"},
      {"two apostrophes before x", kEng, word("''x"), "\"x"},
      {"three apostrophes ending the word", kEng, word("a'''"), "a'\""},
      {"-Ii", kEng, word("a-Ii"), "a-li"},
      {"?. is ?", kEng, word("ab?."), "ab?"},
      {"o/o is %", kEng, word("5o/o"), "5%"},
      {"> and ) make a guillemet", kEng, word("a>)"), "a»"},
      {"<< make a guillemet", kEng, word("<<a"), "«a"},
      {"a bracket before << stays", kFrn, word("(<<a"), "(«a"},
      {"a bracket after >> stays", kFrn, word("a>>)"), "a»)"},
      {"a bracket before >> stays", kFrn, word("a)>>"), "a)»"},
      {"two ) only where both offer >", kEng, word("a))"), "a))"},
      {"two ) offering >", kEng, {{"a:10", "a"}, {gt, ")"}, {gt, ")"}}, "a»"},
  });
}

TEST(WordRules, HttpAddressGivesLaterCellsOfTheSlashElementsSlashes) {
  WordFixture f(kEng, rule_data());
  WordBuffer* buf = f.buffer();
  f.fill(buf, word("http:llaxl"));
  const uint16_t slash = buf->cells[5].element;
  buf->cells[6].element = buf->cells[9].element = slash;
  PageWordRecord rec{};
  wfix_apply_word_rules(f.ctx(), buf, &rec);
  EXPECT_EQ(joined(buf), u"http://ax/");
}

TEST(WordRules, ShortWordTrimmedToIIsCountedAsStrokes) {
  const struct {
    const char* text;
    int32_t copy;  // stroke count copy
    bool single;
  } cases[] = {{"(I)", 1, true}, {"\"I", 1, true}, {"(I)", 0, false}, {"In", 1, false}, {"-I-", 1, true}};
  for (const auto& c : cases) {
    WordFixture f(kEng, rule_data());
    WordBuffer* buf = f.buffer();
    f.fill(buf, word(c.text));
    buf->stroke_count_copy = static_cast<int16_t>(c.copy);
    PageWordRecord rec{};
    wfix_apply_word_rules(f.ctx(), buf, &rec);
    EXPECT_EQ((rec.flags_b & word_b::kSingleI) != 0, c.single) << c.text;
    if (c.single) {
      EXPECT_EQ(buf->stroke_count, buf->length) << c.text;
    }
  }
}

TEST(WordRules, UkrainianYiBeforeShortI) {
  for (int16_t top : {0, -2, -3}) {
    WordFixture f(kEng, rule_data());
    WordBuffer* buf = f.buffer();
    f.fill(buf, {{"Ї:10", "Ї"}, {"й:10", "й"}});
    buf->cells[0].box[1] = static_cast<int16_t>(50 + top);
    buf->cells[1].box[1] = 50;
    PageWordRecord rec{};
    wfix_apply_word_rules(f.ctx(), buf, &rec);
    EXPECT_EQ(joined(buf), top >= -2 ? u"їй" : u"Їй") << top;
  }
}

TEST(WordRules, RecordRulesNeedARecord) {
  WordFixture f(kEng, rule_data());
  WordBuffer* buf = f.buffer();
  f.fill(buf, word("8rown"));
  EXPECT_EQ(wfix_apply_word_rules(f.ctx(), buf, nullptr), 0);
  EXPECT_EQ(joined(buf), u"8rown");
  f.fill(buf, word("lI"));
  wfix_apply_word_rules(f.ctx(), buf, nullptr);
  EXPECT_EQ(joined(buf), u"II");  // a rule that needs no record still runs
}

TEST(WordRules, WriteBackKeepsTypeElevenCells) {
  WordFixture f(kEng, rule_data());
  WordBuffer* buf = f.buffer();
  f.fill(buf, {{"l:10", "l"}, {"l:10", "l", cell_type::kFixed}, {"", ""}, {"l:10", "l"}});
  const UCOD s[] = {'I', 'I', 'I', 0};
  wfix_write_back_codes(buf->cells, buf->length, s, 3);
  EXPECT_EQ(wctest::cell_texts(buf), u"I|l||I|");
}

TEST(WordRules, ReplaceInCells) {
  WordFixture f(kEng, rule_data());
  WordBuffer* buf = f.buffer();
  const UCOD pattern[] = {',', ',', 0}, repl[] = {'"', 0, 0}, check[] = {'>', '>', 0};
  // A pair across two cells: the second cell is left empty and removed.
  f.fill(buf, {{"a:10", "a,"}, {",:10", ","}});
  EXPECT_EQ(wfix_replace_in_cells(buf, buf->length, pattern, repl), 2);
  EXPECT_EQ(wctest::cell_texts(buf), u"a\"||");
  EXPECT_EQ(wa_cell_type(buf->cells[1]), cell_type::kRemoved);
  // More than 249 codes: nothing changes.
  std::vector<CellSpec> long_word(125, CellSpec{"ab:10", "ab"});
  long_word.push_back({",:10", ","});
  long_word.push_back({",:10", ","});
  f.fill(buf, long_word);
  EXPECT_EQ(wfix_replace_in_cells(buf, buf->length, pattern, repl), 0);
  EXPECT_EQ(str(buf->cells[125].text), u",");
  // Checked: only the places whose element offers the check code.
  f.fill(buf, {{",:10 >:20", ","}, {",:10", ","}});
  EXPECT_EQ(wfix_replace_in_cells_checked(f.ctx(), buf, buf->length, pattern, repl, check), 1);
  EXPECT_EQ(wctest::cell_texts(buf), u"\"|,|");
}

TEST(WordRules, BracketBalance) {
  const struct {
    const char* element;  // of the first cell
    const char* text;
    const char* result;
    uint32_t flags_c;
  } cases[] = {
      {"{:10 (:20", "{a)", "(a)", 0},                                           // brace offered as (
      {"{:10", "{a)", "{a)", word_c::kCloseUnmatched | word_c::kParenthesis},  // no ( offered
      {"(:10", "(ab", "(ab", word_c::kOpenUnmatched | word_c::kParenthesis},
      {"a:10", "ab}", "ab}", word_c::kCloseUnmatched | word_c::kBracket100},
  };
  for (const auto& c : cases) {
    WordFixture f(kEng, rule_data());
    WordBuffer* buf = f.buffer();
    std::vector<CellSpec> cells = word(c.text);
    cells[0].element = c.element;
    f.fill(buf, cells);
    PageWordRecord rec{};
    rec.flags_c = word_c::kBracket100;
    wfix_bracket_balance(f.ctx(), buf, &rec);
    EXPECT_EQ(joined(buf), codes(c.result)) << c.text;
    if (c.flags_c) {
      EXPECT_EQ(rec.flags_c & 0x1E0u, c.flags_c) << c.text;
    }
  }
}

TEST(WordRules, InnerBrackets) {
  // The cell read as a bracket is the one at index `at` of `text`; its element offers
  // `element`. A ']' closing nothing takes its element's first reading when that is one
  // letter or digit; a '[' that nothing closes takes an l offered as well.
  const struct {
    const char* text;
    int32_t at;
    const char* element;
    const char* result;
  } cases[] = {
      {"o.]x", 2, "1:10 ]:20", "o.1x"},  // a file name's section digit
      {"a]b", 1, "l:10 ]:20", "alb"},
      {"[a]b", 2, "1:10 ]:20", "[a]b"},  // closes the '[' before it
      {"a.]", 2, "1:10 ]:20", "a.]"},    // at the word's end
      {"a].", 1, "1:10 ]:20", "a]."},    // no letter or digit after it
      {"a]b", 1, "]:10 1:20", "a]b"},    // the zone reader's first reading is the bracket
      {"a]b", 1, "):10 ]:20", "a]b"},    // nor a letter or digit
      {"manipu[e", 6, "|:0 [:0 l:0", "manipule"},
      {"[es", 0, "|:0 [:0 l:0", "les"},          // the l makes a lexicon word
      {"'[es", 1, "[:0 l:0", "'les"},
      {"[option", 0, "|:0 [:0 l:0", "[option"},  // no word: a bracket a later word closes
      {"[nc", 0, "|:0 [:0 ]:0 l:0 I:1", "Inc"},  // a bare bar: both brackets and I offered
      {"[nc", 0, "[:0 ]:30 l:0 I:1", "[nc"},     // the closing bracket far behind
      {"[nc", 0, "[:0 ]:0 l:0 I:20", "[nc"},     // the I far behind
      {"a[i]", 1, "[:0 l:0", "a[i]"},            // closed in the word
      {"manipu[e", 6, "[:0 l:5", "manipu[e"},    // the l scores worse
      {"manipu[e", 6, "[:0 (:0", "manipu[e"},    // no l offered
      {"manipu[E", 6, "[:0 l:0", "manipu[E"},    // no small letter after it
  };
  const auto rules = [](DecisionContext* ctx, WordBuffer* buf) {
    wfix_inner_close_bracket(ctx, buf);
    wfix_inner_open_bracket(ctx, buf);
  };
  for (const auto& c : cases)
    EXPECT_EQ(after_rules(c.text, c.at, c.element, {"les", "manipule"}, rules), codes(c.result))
        << c.text << " " << c.element;
}

TEST(WordRules, BarBrackets) {
  // Bars whose elements offer brackets: cells index -> element.
  const std::string open = "[:10 |:10 l:10", close = "l:10 ]:10 |:10";
  const struct {
    const char* text;
    std::vector<std::pair<int32_t, std::string>> elements;
    const char* result;
  } cases[] = {
      {"|tg|roff", {{0, open}, {3, close}}, "[tg]roff"},  // a pair
      {"|tg]roff", {{0, open}}, "[tg]roff"},               // closed by a bracket read
      {"[a|b", {{2, close}}, "[a]b"},                      // closes a bracket read
      {"|tg", {{0, open}}, "|tg"},                         // nothing closes it
      {"a|b", {{1, close}}, "a|b"},                        // nothing opened before it
      {"|a|", {{0, "[:10 ]:10 |:10"}, {2, close}}, "|a|"},  // offers both brackets: no side
      {"|a|", {{0, "|:10 [:20"}, {2, "|:10 ]:20"}}, "|a|"},  // the brackets score worse
  };
  for (const auto& c : cases) {
    WordFixture f(kEng, rule_data());
    WordBuffer* buf = f.buffer();
    std::vector<CellSpec> cells = word(c.text);
    for (const auto& e : c.elements) cells[e.first].element = e.second;
    f.fill(buf, cells);
    wfix_bar_brackets(f.ctx(), buf);
    EXPECT_EQ(joined(buf), codes(c.result)) << c.text;
  }
}

TEST(WordRules, BarLetters) {
  // Bars on the line whose elements offer l and I; heights in 1/128 of the word: the
  // small letters end at 30 above the word's bottom, a descending bar at 0.
  const std::string bar = "|:0 l:0 [:0 I:2";
  const struct {
    const char* text;
    int32_t language;
    int32_t bar_bottom;  // of every bar
    int32_t bar_top;     // of the first bar, the other strokes at 0
    const char* result;
  } cases[] = {
      {"va|ore", kEng, 30, 0, "valore"},    // between small letters
      {"UR|s", kEng, 30, 0, "URIs"},        // closing capitals before a small letter
      {"X|Y", kEng, 30, 0, "XIY"},          // among capitals
      {"::|gnore", kEng, 30, 6, "::Ignore"},  // a word part starting before a consonant
      {"|n", kEng, 30, 0, "In"},
      {"|n", kPol, 30, 0, "|n"},            // Polish words start with l and a consonant
      {"|a", kEng, 30, 0, "|a"},            // before a vowel: l or I
      {"||", kEng, 30, 8, "Il"},            // lower than the l after it
      {"||", kEng, 30, 0, "||"},            // as tall: ll or Il
      {"yes|no", kEng, 0, 0, "yes|no"},     // a bar reaching below the line
      {"a|B", kEng, 30, 0, "a|B"},          // mixed case around it
  };
  for (const auto& c : cases) {
    WordFixture f(c.language, rule_data());
    WordBuffer* buf = f.buffer();
    std::vector<CellSpec> cells = word(c.text);
    for (auto& cell : cells)
      if (cell.text == "|") cell.element = bar;
    f.fill(buf, cells);
    bool first = true;
    for (int32_t p = 0; p < buf->length; ++p) {
      WordCell& w = buf->cells[p];
      const bool stroke = w.text[0] == '|';
      w.bottom_gap = static_cast<int16_t>(stroke ? c.bar_bottom : 30);
      w.top = static_cast<int16_t>(stroke && first ? c.bar_top : 0);
      first = first && !stroke;
    }
    wfix_bar_letters(f.ctx(), buf);
    EXPECT_EQ(joined(buf), codes(c.result)) << c.text << " " << c.language;
  }
}

TEST(WordRules, StrokeSigns) {
  // A stroke between small letters whose element reads a bar or slash first. The page's
  // other stroke elements, confirmed as l by lexicon words, read `page_l` first.
  const std::string confirmed_l = "l:0 |:0 obs=4,0 use=6", confirmed_bar = "|:0 l:0 obs=0,4 use=6";
  const struct {
    const char* text;
    std::string stroke;  // the element of the cell at `at`
    int32_t at;
    std::string page_l;
    const char* result;
  } cases[] = {
      {"archiveldirectory", "|:0 l:0 I:3", 7, confirmed_l, "archive|directory"},
      {"archive|directory", "|:0 l:0 I:3", 7, confirmed_l, "archive|directory"},
      {"debianlcontrol", "/:0 l:0 I:0", 6, confirmed_l, "debian/control"},
      {"installed", "/:0 l:0", 6, confirmed_l, "installed"},              // a lexicon word with l
      {"conflicts", "|:0 l:0 obs=0,1", 4, confirmed_l, "conflicts"},      // read as l in a lexicon word
      {"archiveldirectory", "|:4 l:0", 7, confirmed_l, "archiveldirectory"},  // the bar scores worse
      {"archiveldirectory", "|:0 l:0", 7, confirmed_bar, "archiveldirectory"},  // the face's l reads as a bar
      {"archiveldirectory", "|:0 l:0", 7, "", "archiveldirectory"},      // no l confirmed on the page
      {"ARCHIVElDIRECTORY", "|:0 l:0", 7, confirmed_l, "ARCHIVElDIRECTORY"},  // not between small letters
  };
  const auto rules = [](DecisionContext* ctx, WordBuffer* buf) {
    wfix_stroke_signs(ctx, buf);
    wfix_bar_letters(ctx, buf);
  };
  for (const auto& c : cases)
    EXPECT_EQ(after_rules(c.text, c.at, c.stroke, {"installed", "archive", "directory"}, rules, c.page_l),
              codes(c.result))
        << c.text << " " << c.stroke << " " << c.page_l;
}

TEST(WordRules, LoneBar) {
  // A word of one bar offering I; heights in pixels.
  const struct {
    int32_t language;
    int32_t bar, tall;  // the bar's height, the tall letters' of the words around
    const char* result;
  } cases[] = {
      {kItl, 30, 32, "I"},  // as tall as a capital
      {kItl, 33, 32, "I"},  // within a sixteenth
      {kItl, 35, 32, "|"},  // beyond it
      {kItl, 41, 29, "|"},  // a printed bar reaches above and below the letters
      {kItl, 30, 0, "|"},   // no tall letters measured around it
      {kGrm, 30, 32, "|"},  // German has no one-letter word i
  };
  for (const auto& c : cases) {
    WordFixture f(c.language, rule_data());
    WordBuffer* buf = f.buffer();
    f.fill(buf, {{"|:0 l:0 I:2", "|"}});
    buf->cells[0].element_height = static_cast<int16_t>(c.bar);
    buf->tall_height = static_cast<int16_t>(c.tall);
    wfix_lone_bar(f.ctx(), buf);
    EXPECT_EQ(joined(buf), codes(c.result)) << c.language << " " << c.bar << " " << c.tall;
  }
}

TEST(WordRules, DegreeSlashAndSplitSigns) {
  WordFixture f(kEng, rule_data());
  WordBuffer* buf = f.buffer();
  f.fill(buf, {{"°:10", "°"}, {"o:10 /o:20", "oo"}});
  wfix_degree_slash(f.ctx(), buf);
  EXPECT_EQ(joined(buf), u"°/o");
  f.fill(buf, {{"%:10", "%"}, {"", ""}, {"", ""}, {"a:10", "a"}});
  buf->cells[1].element = buf->cells[2].element = buf->cells[0].element;
  wfix_split_signs(f.ctx(), buf);
  EXPECT_EQ(wctest::cell_texts(buf), u"°|/|o|a|");
  f.fill(buf, {{"\":10", "\""}, {"a:10", ""}});
  wfix_split_signs(f.ctx(), buf);
  EXPECT_EQ(wctest::cell_texts(buf), u"'|'|");
}

// A guillemet cut into two halves that the page's choice shows as letters ("KK" for «,
// whose glyph reads best as '(').
TEST(WordRules, GuillemetCutIntoTwoLetters) {
  const CellSpec open{"(:0 <:10 K:60", "K"}, close{"):0 >:10 c:60", "c"}, near{"(:0 K:10", "K"};
  const CellSpec a{"a:10", "a"}, bracket{"(:10", "("}, dash{"-:10", "-"};
  run_rows({
      {"alone", kFrn, {open, open}, "«"},
      {"after a bracket", kFrn, {bracket, open, open}, "(«"},
      {"closing, before a dash", kFrn, {close, close, dash}, "»-"},
      {"a letter after it", kFrn, {open, open, a}, "KKa"},
      {"a letter before it", kFrn, {a, open, open}, "aKK"},
      {"halves of two sides", kFrn, {open, close}, "Kc"},
      {"the letter scored near the bracket", kFrn, {near, near}, "KK"},
      {"one half", kFrn, {bracket, open}, "(K"},
  });
}

// A capital glued between small letters whose element offers the slash in its place nearly
// as well: a '/' that took the foot of the 't' before it ("apt/preferences" read
// "aptZpreferences"), read in one cell with the 't' or in its own.
TEST(WordRules, CapitalBetweenSmallLettersOfferingASlash) {
  const CellSpec a{"a:10", "a"}, p{"p:10", "p"}, big_p{"P:10", "P"};
  const struct {
    std::vector<CellSpec> cells;
    const char16_t* result;
  } cases[] = {
      {{a, p, {"tZ:10 t/:25", "tZ"}, p}, u"apt/p"},
      {{a, {"Z:10 /:12", "Z"}, p}, u"a/p"},
      {{a, p, {"tZ:10 t/:35", "tZ"}, p}, u"aptZp"},  // the slash reads far worse
      {{a, p, {"tZ:10 t/:25", "tZ"}}, u"aptZ"},      // no small letter after it
      {{big_p, {"Z:10 /:12", "Z"}, p}, u"PZp"},      // a capital before it
      {{a, {"Z:10 z:12", "Z"}, p}, u"aZp"},          // no slash offered
      {{a, {"I:10 /:12", "I"}, p}, u"aIp"},          // a stroke: the stroke passes decide
      // Between capitals a stroke or capital whose glyph reads best as a slash is the slash
      // ("GNU/Linux" read "GNUILinux" at 200 dpi, "GNUZLinux" in an italic).
      {{{"U:10", "U"}, {"/:0 l:0 I:0", "I"}, {"L:10", "L"}}, u"U/L"},
      {{{"U:10", "U"}, {"/:4 Z:6", "Z"}, {"L:10", "L"}}, u"U/L"},
      {{{"U:10", "U"}, {"/:0 l:0", "l"}, {"L:10", "L"}}, u"U/L"},
      {{{"U:10", "U"}, {"I:0 /:0", "I"}, {"L:10", "L"}}, u"UIL"},  // the slash not first
      {{{"U:10", "U"}, {"/:8 I:2", "I"}, {"L:10", "L"}}, u"UIL"},  // the slash scored worse
      {{a, {"/:0 l:0", "l"}, p}, u"alp"},                         // small letters: an l stays
  };
  for (const auto& c : cases) {
    WordFixture f(kEng, rule_data());
    WordBuffer* buf = f.buffer();
    f.fill(buf, c.cells);
    wfix_capital_slash(f.ctx(), buf);
    EXPECT_EQ(joined(buf), c.result);
  }
}

// A hyphen between letters or digits lying on or under the base line is an underscore; one
// about the x-height's middle stays, as does one beside a sign.
TEST(WordRules, LowHyphenIsAnUnderscore) {
  const struct {
    const char* text;
    int16_t top;  // of the mark, 3 rows high; the neighbours stand from 100 to 130
    const char16_t* result;
  } cases[] = {
      {"a-b", 131, u"a_b"},  // under the base line
      {"a-1", 125, u"a_1"},  // on it
      {"a-b", 117, u"a-b"},  // about the middle
      {"a-b", 121, u"a-b"},
      {"(-b", 131, u"(-b"},  // a sign before it
  };
  for (const auto& c : cases) {
    WordFixture f(kEng, rule_data());
    WordBuffer* buf = f.buffer();
    f.fill(buf, word(c.text));
    for (int32_t p = 0; p < 3; ++p) {
      int16_t* box = buf->cells[p].box;
      box[0] = int16_t(20 * p);
      box[2] = int16_t(20 * p + 15);
      box[1] = p == 1 ? c.top : 100;
      box[3] = p == 1 ? int16_t(c.top + 3) : 130;
    }
    wfix_low_hyphen(f.ctx(), buf);
    EXPECT_EQ(joined(buf), c.result) << c.text << " " << c.top;
  }
}

// A round letter with no letter beside it in its word is the digit when its box is a zero's
// narrow oval; a round letter's box, a letter beside it or a word of one cell leave it.
TEST(WordRules, NarrowRoundAmongSignsIsZero) {
  const struct {
    const char* text;
    int16_t width;  // of the round cell, 30 rows high
    const char16_t* result;
  } cases[] = {
      {"(O", 20, u"(0"}, {"(o)", 20, u"(0)"}, {"O.5", 20, u"0.5"},
      {"(O", 28, u"(O"},  // as wide as tall: a letter
      {"(Ob", 20, u"(Ob"}, {"aO", 20, u"aO"},
      {"O", 20, u"O"},    // a lone shape is the o-or-zero decision's
  };
  for (const auto& c : cases) {
    WordFixture f(kEng, rule_data());
    WordBuffer* buf = f.buffer();
    f.fill(buf, word(c.text));
    for (int32_t p = 0; p < buf->length; ++p) {
      int16_t* box = buf->cells[p].box;
      const bool round = buf->cells[p].text[0] == 'O' || buf->cells[p].text[0] == 'o';
      box[0] = int16_t(30 * p);
      box[2] = int16_t(30 * p + (round ? c.width : 10));
      box[1] = 100;
      box[3] = 130;
    }
    wfix_zero_among_signs(f.ctx(), buf);
    EXPECT_EQ(joined(buf), c.result) << c.text << " " << c.width;
  }
}

// A stroke reading whose element the classifier scored as a slash or a t first, with no
// observation of the stroke, takes that reading when its box is wide; a narrow box, an
// observed stroke, a stroke scored as well or another first reading keep the stroke.
TEST(WordRules, WideStrokeTakesTheSlashOrTFirstScored) {
  const struct {
    const char* element;
    const char* stroke;  // the cell's reading
    int16_t width;       // of the stroke cell, 36 rows high
    const char16_t* result;
  } cases[] = {
      {"/:0 l:18", "l", 11, u"a/b"},
      {"/:0 }:12 I:18", "I", 11, u"a/b"},
      {"/:0 l:18", "l", 5, u"alb"},            // a stroke's narrow box
      {"/:0 l:18 obs=0,2", "l", 11, u"alb"},  // the page saw the stroke
      {"/:0 l:0", "l", 11, u"alb"},            // scored alike
      {"l:0 /:18", "l", 11, u"alb"},           // the stroke scored first
      {"t:0 l:46 I:88", "I", 11, u"atb"},
      {"f:0 l:46", "l", 11, u"alb"},           // another first reading
  };
  for (const auto& c : cases) {
    WordFixture f(kEng, rule_data());
    WordBuffer* buf = f.buffer();
    f.fill(buf, {{"a:10", "a"}, {c.element, c.stroke}, {"b:10", "b"}});
    for (int32_t p = 0; p < 3; ++p) {
      int16_t* box = buf->cells[p].box;
      box[0] = int16_t(30 * p);
      box[2] = int16_t(30 * p + (p == 1 ? c.width : 20));
      box[1] = 100;
      box[3] = 136;
    }
    wfix_wide_stroke(f.ctx(), buf);
    EXPECT_EQ(joined(buf), c.result) << c.element << " " << c.width;
  }
}

// A word of one underscore between two words of its line is a dash when it stands above
// their base line (the font model's: 100, the neighbours 30 and 20 high); one on the line,
// or at a line's start, stays.
TEST(WordRules, LoneUnderscoreAboveTheLineIsADash) {
  const struct {
    const char* layout;
    int16_t top;  // of the mark (the second word), 3 rows high
    const char16_t* result;
  } cases[] = {
      {"ab - cd", 88, u"-"},
      {"ab - cd", 98, u"_"},   // on the base line
      {"ab - cd", 101, u"_"},  // under it
      {"ab / - cd", 88, u"_"}, // first of its line
  };
  for (const auto& c : cases) {
    WordFixture f(kEng, rule_data());
    auto& recs = f.page(c.layout);
    ASSERT_EQ(recs.size(), 3u) << c.layout;
    WordBuffer* buf = f.buffer();  // the mark's word, read as an underscore
    f.fill(buf, {{"_:10 -:20", "_"}});
    int16_t* box = buf->cells[0].box;
    box[0] = 40, box[2] = 50, box[1] = c.top, box[3] = int16_t(c.top + 3);
    wfix_lone_dash(f.ctx(), buf, &recs[1]);
    EXPECT_EQ(joined(buf), c.result) << c.layout << " " << c.top;
  }
}

TEST(WordRules, SlashPasses) {
  // A stroke whose element offers '/' with a high delta, between two plain neighbours.
  const std::string slashy = "\\1:10 /:20 delta=200,0";
  const struct {
    std::vector<CellSpec> cells;
    uint32_t flags_a;
    const char16_t* result;
  } cases[] = {
      {{{"a:10 delta=0", "a"}, {slashy, "l"}, {"b:10 delta=0", "b"}}, 0, u"a/b"},
      {{{"r:10 delta=0", "r"}, {slashy, "l"}, {"s:10 delta=0", "s"}}, 0, u"rls"},  // not between r and s
      {{{"a:10 delta=200", "a"}, {slashy, "l"}, {"b:10 delta=100", "b"}}, 0, u"alb"},  // neighbours uncertain
      {{{"a:10 delta=0", "a"}, {slashy, "l"}, {"b:10 delta=0", "b"}}, word_a::kNoneAnew, u"alb"},
      // By height: a '1' offering '/' with a high delta among '1's of low delta.
      {{{"1:10 /:20 delta=200,0", "1"}, {"1:10 delta=10", "1"}}, word_a::kFormOther, u"/1"},
      {{{"1:10 /:20 delta=100,0", "1"}, {"1:10 delta=10", "1"}}, word_a::kFormOther, u"11"},
  };
  for (const auto& c : cases) {
    WordFixture f(kEng, rule_data());
    WordBuffer* buf = f.buffer();
    f.fill(buf, c.cells);
    PageWordRecord rec{};
    rec.flags_a = c.flags_a;
    wfix_slash_pass(f.ctx(), buf, &rec);
    EXPECT_EQ(joined(buf), c.result);
  }
}

}  // namespace
