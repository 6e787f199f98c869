// Case and script decisions and the geometric case tests on words laid out by the fixture
// kit's font model (capitals and ascenders 30 pixels high, x-height letters 20), whose
// elements read the case the test gives them.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "engine/decision/dec_state.h"
#include "engine/wordcorrect/page_loop.h"
#include "engine/wordcorrect/word_ops.h"
#include "engine/decision/dec_tables.h"
#include "engine/decision/el_access.h"
#include "engine/wordcorrect/case_decide.h"
#include "engine/wordcorrect/testing/word_fixture.h"

using wctest::codes;
using wctest::str;
using wctest::WordFixture;

namespace {

constexpr int32_t kSlovak = 22;  // a language without a language number: the no-anchor fix runs

std::u16string u(const std::string& s) { return codes(s); }

class CaseStep : public ::testing::Test {
 protected:
  explicit CaseStep(int32_t language = 1) : f(language) {}
  // Lays out one word whose characters read as the definitions say, and builds it.
  PageWordRecord& word(const std::string& layout, const std::map<std::string, std::string>& reads = {}) {
    for (const auto& r : reads) f.define(r.first, r.second);
    auto& recs = f.page(layout);
    EXPECT_GE(f.build(buf, recs[0]), 0);
    return recs[0];
  }
  uint8_t* element_at(int32_t p) { return f.entry(static_cast<int16_t>(buf->cells[p].element)); }
  WordFixture f;
  WordBuffer* buf = f.buffer();
};

TEST(CaseWords, TwinShapedLettersTakeTheirCaseFromTheirNeighbours) {
  const struct {
    const char* layout;
    std::map<std::string, std::string> reads;
    const char* expected;
  } cases[] = {
      // Next to a capital of equal height o and s become capitals; next to an x-height
      // letter they stay small, and capitals read at x-height become small.
      {"NOS", {{"O", "o"}, {"S", "s"}}, "NOS"},
      {"Nos", {{"o", "O"}, {"s", "S"}}, "Nos"},
      {"Nos", {}, "Nos"},
      // An evident small letter anchors: the tall twin before it is a capital.
      {"Cat", {{"C", "c"}}, "Cat"},
      {"cat", {{"c", "C"}}, "cat"},
      {"Wax", {{"W", "w"}, {"x", "X"}}, "Wax"},
      // All twins: the first pair's twin variant that fits the heights anchors the rest.
      {"Cos", {{"C", "C"}, {"o", "O"}, {"s", "S"}}, "Cos"},
      // All twins of one height and no votes: no anchor, nothing changes.
      {"cos", {}, "cos"},
      {"COS", {{"C", "c"}, {"O", "o"}, {"S", "s"}}, "cos"},
      // A period settles against the letter after it but anchors nothing: without tall
      // letters the run's scale makes the drop to it look capital-deep, and the twins
      // before it would turn capital.
      {"ww.an", {{".", ".:0 ':10"}}, "ww.an"},
  };
  for (const auto& c : cases) {
    WordFixture g;
    for (const auto& r : c.reads) g.define(r.first, r.second);
    auto& recs = g.page(c.layout);
    WordBuffer* b = g.buffer();
    ASSERT_GE(g.build(b, recs[0]), 0) << c.layout;
    EXPECT_EQ(str(b->word_text), u(c.expected)) << c.layout;
  }
}

// A small letter compared with the small anchor after it: its top measured two units above
// the anchor's (the short run of a word without ascenders scales a few pixels up that far)
// turns it capital only when its box stands clearly taller than the anchor's; an anchor that
// reaches above the x-height ('t') gives no such measure, nor does a word with a sure tall
// letter ('h'), measured on a full run, where two units are no noise (the capitals of a
// monospaced face stand only a fifth over its x-height).
TEST(CaseWords, ALetterRisesToItsCapitalOnlyWhenClearlyTallerThanTheAnchor) {
  const struct {
    const char* anchor;
    int16_t letter_px;  // the letter's box height; the anchor's is 20
    int32_t rise;       // the letter's top over the anchor's, in units
    bool tall;          // an 'h' follows the anchor
    const char* expected;
  } cases[] = {
      {"s", 23, 2, false, "u"},  // noise on a degraded page: 3 pixels over the x-height
      {"s", 30, 2, false, "U"},  // capital height
      {"t", 23, 2, false, "U"},
      {"s", 23, 2, true, "U"},
      {"s", 23, 1, true, "u"},
  };
  for (const auto& c : cases) {
    WordFixture g;
    WordBuffer* b = g.buffer();
    if (c.tall)
      g.fill(b, {{"u", "u"}, {c.anchor, c.anchor}, {"h", "h"}});
    else
      g.fill(b, {{"u", "u"}, {c.anchor, c.anchor}});
    DecisionContext* ctx = g.ctx();
    const int32_t unit = dec_param_a(ctx, kDecParamMeasureUnit);
    for (int16_t p = 0; p < b->length; ++p) {
      b->position = p;
      case_cell_classes(ctx, b, 0, 0);
      WordCell& cell = b->cells[p];
      const int16_t h = p == 0 ? c.letter_px : p == 1 ? 20 : 30;
      cell.box[1] = static_cast<int16_t>(100 - h);
      cell.box[3] = 100;
      cell.run_extent = 30;
      cell.bottom_gap = 0;
      cell.top = static_cast<int16_t>(p == 0 ? (4 - c.rise) * unit : p == 1 ? 4 * unit : 0);
    }
    b->position = 0;
    b->anchor_position = 1;
    case_compare_with_anchor(ctx, b, 0);
    EXPECT_EQ(str(b->cells[0].text), u(c.expected)) << c.anchor << " " << c.letter_px << " " << c.rise << c.tall;
  }
}

// A 't' stands between the x-height and the capitals, so a twin beside it ties the class
// comparison either way ('caraCtères'). A capital reading whose top stands half a unit or
// more below the t's top is the small letter; one level with the t, or above it, keeps its
// reading, and a small reading never rises this way.
TEST(CaseWords, ATwinBelowTheTopOfAtIsSmall) {
  const struct {
    const char* letter;
    int32_t halves_below;  // the letter's top below the anchor's, in half units
    const char* expected;
  } cases[] = {
      {"C", 1, "c"}, {"C", 0, "C"}, {"C", -1, "C"}, {"c", -1, "c"},
  };
  for (const auto& c : cases) {
    WordFixture g;
    WordBuffer* b = g.buffer();
    g.fill(b, {{c.letter, c.letter}, {"t", "t"}});
    DecisionContext* ctx = g.ctx();
    const int32_t unit = dec_param_a(ctx, kDecParamMeasureUnit);
    for (int16_t p = 0; p < 2; ++p) {
      b->position = p;
      case_cell_classes(ctx, b, 0, 0);
      WordCell& cell = b->cells[p];
      cell.box[1] = static_cast<int16_t>(p == 0 ? 75 : 74);
      cell.box[3] = 100;
      cell.run_extent = 30;
      cell.bottom_gap = 0;
      cell.top = static_cast<int16_t>(4 * unit + (p == 0 ? c.halves_below * (unit / 2) : 0));
    }
    b->position = 0;
    b->anchor_position = 1;
    case_compare_with_anchor(ctx, b, 0);
    EXPECT_EQ(str(b->cells[0].text), u(c.expected)) << c.letter << " " << c.halves_below;
  }
}

// A word of twin letters only ("-w,") has no letter of sure case: its twins are read against
// the heights carried from the words before (capitals 30, x-height 20); a letter that shows
// its case leaves the word alone, and a box between the two heights keeps its reading.
TEST(CaseWords, TwinsOfAWordWithoutSureLettersFollowTheLineHeights) {
  const struct {
    std::vector<std::pair<std::string, std::string>> cells;
    int16_t twin_px;  // box height of the twin cell (the second)
    const char* expected;
  } cases[] = {
      {{{"-", "-"}, {"W", "W"}, {",", ","}}, 20, "-w,"},
      {{{"-", "-"}, {"w", "w"}, {",", ","}}, 30, "-W,"},
      {{{"-", "-"}, {"W", "W"}, {",", ","}}, 25, "-W,"},  // between: as read
      {{{"a", "a"}, {"W", "W"}}, 20, "aW"},               // a sure letter: the case step's
  };
  for (const auto& c : cases) {
    WordFixture g;
    WordBuffer* b = g.buffer();
    std::vector<wctest::CellSpec> specs;
    for (const auto& cell : c.cells) specs.push_back({cell.first, cell.second});
    g.fill(b, specs);
    DecisionContext* ctx = g.ctx();
    for (int16_t p = 0; p < b->length; ++p) {
      b->position = p;
      case_cell_classes(ctx, b, 0, 0);
      b->cells[p].box[1] = static_cast<int16_t>(100 - (p == 1 ? c.twin_px : 20));
      b->cells[p].box[3] = 100;
    }
    b->kept_tall = 30;
    b->kept_x = 20;
    case_twins_by_line_heights(ctx, b);
    std::u16string text;
    for (int32_t p = 0; p < b->length; ++p) text += str(b->cells[p].text);
    EXPECT_EQ(text, u(c.expected)) << c.expected << " " << c.twin_px;
  }
}

// A capital's mark may stand higher than its class says (a thickened acute): beside a sure
// capital without a mark the marked one does not anchor the twin after it, which stands as
// high as the capitals and is one ("EÁS", where the acute's top made the S look small).
TEST(CaseWords, ACapitalWithAMarkAboveAnchorsNoTwinBesideAnUnmarkedCapital) {
  constexpr UCOD kAAcute = 225, kAAcuteCapital = 193;
  wctest::DecisionData d = wctest::DecisionData::latin();
  d.code(kAAcute) = {reading_class::kAscender | reading_class::kAccented, kCcLower | kCcVowel, kAAcute,
                     kAAcuteCapital, 0, 'a', 3, 4, 0};
  d.code(kAAcuteCapital) = {reading_class::kMarkAbove | reading_class::kAccented, kCcUpper | kCcVowel, kAAcute,
                            kAAcuteCapital, 0, 'A', 1, 4, 0};
  WordFixture g(1, d);
  WordBuffer* b = g.buffer();
  g.fill(b, {{"E", "E"}, {"\\193;", "\\193;"}, {"s", "s"}});
  DecisionContext* ctx = g.ctx();
  const int32_t script = ctx->state->size_group_count;
  // Capitals 30 pixels high, the acute 16 above them: a run of 46 pixels.
  const int16_t tops[] = {45, 0, 45};
  for (int16_t p = 0; p < 3; ++p) {
    WordCell& c = b->cells[p];
    c.box[1] = static_cast<int16_t>(p == 1 ? 54 : 70);
    c.box[3] = 100;
    c.run_extent = 46;
    c.top = tops[p];
    c.height = static_cast<int16_t>(128 - tops[p]);
    c.bottom_gap = 0;
  }
  case_word_classes(ctx, b, script);
  int32_t result = 0;
  case_decide_word(ctx, b, script, &result, 0, 0);
  EXPECT_EQ(str(b->cells[2].text), u"S");
}

// An accented anchor that the word's refresh measures without its mark (its height cut to
// the extent of its body: a Greek ύ without a twin) is compared by its base letter's height
// class: the round twins beside it, as tall as its body, stay small.
TEST(CaseWords, AnchorMeasuredWithoutItsMarkStandsAtItsBaseLetter) {
  constexpr UCOD kOmicron = 959, kOmicronCapital = 927, kUpsilon = 965, kUpsilonCapital = 933;
  constexpr UCOD kUpsilonTonos = 973;
  constexpr uint16_t kSmall = kCcLower | kCcVowel, kCapital = kCcUpper | kCcVowel;
  wctest::DecisionData d = wctest::DecisionData::latin();
  d.code(kOmicron) = {reading_class::kTwinShape, kSmall, kOmicron, kOmicronCapital, kOmicronCapital, 0, 5, 4, 0};
  d.code(kOmicronCapital) = {reading_class::kTwinShape, kCapital, kOmicron, kOmicronCapital, kOmicron, 0, 3, 4, 0};
  d.code(kUpsilon) = {reading_class::kXHeight, kSmall, kUpsilon, kUpsilonCapital, 0, 0, 5, 4, 0};
  d.code(kUpsilonCapital) = {reading_class::kFullHeight, kCapital, kUpsilon, kUpsilonCapital, 0, 0, 3, 4, 0};
  d.code(kUpsilonTonos) = {reading_class::kAscender | reading_class::kAccented, kSmall, kUpsilonTonos, 0, 0, kUpsilon,
                           2, 4, 0};
  WordFixture g(1, d);
  g.define("\\973;", "\\973;:0 h=30 ext=20");
  auto& recs = g.page("\\959;\\973;\\959;");
  WordBuffer* b = g.buffer();
  ASSERT_GE(g.build(b, recs[0]), 0);
  case_rerun_word(g.ctx(), &recs[0], b, 1);
  EXPECT_EQ(wctest::cell_texts(b), (std::u16string{kOmicron, '|', kUpsilonTonos, '|', kOmicron, '|'}));
}

// An accented capital stands above the capitals by its mark: one no taller than the
// capitals (a grave ù the classifier read as Ù) is the small letter its element offers,
// also where the heights are only the word's own, none carried from the words before (a
// word of x-height letters).
TEST(CaseWords, AccentedCapitalNoTallerThanTheCapitalsIsSmall) {
  constexpr UCOD kUGrave = 249, kUGraveCapital = 217;
  constexpr uint16_t kSmall = kCcLower | kCcVowel, kCapital = kCcUpper | kCcVowel;
  const struct {
    int16_t height;  // pixels of the Ù's box; the capitals stand 30 high, x-height 20
    bool kept;
    UCOD expected;
  } cases[] = {{30, true, kUGrave},         {34, true, kUGrave},  {36, true, kUGraveCapital},
               {40, true, kUGraveCapital},  {34, false, kUGrave}, {40, false, kUGraveCapital}};
  for (const auto& c : cases) {
    wctest::DecisionData d = wctest::DecisionData::latin();
    d.code(kUGrave) = {reading_class::kAscender | reading_class::kAccented, kSmall, kUGrave, kUGraveCapital, 0, 'u',
                       2, 4, 0};
    d.code(kUGraveCapital) = {reading_class::kMarkAbove | reading_class::kAccented, kCapital, kUGrave, kUGraveCapital,
                              0, 'U', 0, 4, 0};
    WordFixture g(1, d);
    g.capital_height = c.height;
    g.define("\\217;", "\\249;:5 \\217;:0 cur=1");
    auto& recs = g.page("o\\217;");
    WordBuffer* b = g.buffer();
    ASSERT_GE(g.build(b, recs[0]), 0);
    b->kept_tall = c.kept ? 30 : 0;
    b->kept_x = c.kept ? 20 : 0;
    b->tall_height = 30;
    b->x_height = 20;
    case_rerun_word(g.ctx(), &recs[0], b, 1);
    const std::string at = std::to_string(c.height) + (c.kept ? " kept" : "");
    EXPECT_EQ(wctest::cell_texts(b), (std::u16string{'o', '|', c.expected, '|'})) << at;
    EXPECT_EQ(b->cells[1].reading_index, c.expected == kUGrave ? 0 : 1) << at;
    if (!c.kept) continue;
    // The page loop's first build of a word, before any re-run, decides the same.
    auto& mid = g.page("so\\217;h");
    ASSERT_GE(g.build(b, mid[0]), 0);
    EXPECT_EQ(wctest::cell_texts(b), (std::u16string{'s', '|', 'o', '|', c.expected, '|', 'h', '|'})) << at << " build";
  }
}

TEST_F(CaseStep, SwitchedCellVotesForItsCaseInItsElement) {
  word("Cat", {{"C", "c"}});
  ASSERT_EQ(str(buf->word_text), u("Cat"));
  EXPECT_EQ(buf->case_result, 7);
  // The anchor came from evidence: vote weight 1 for the upper case of 'C'.
  EXPECT_EQ(el_cur_vote_b(f.ctx(), element_at(0)), 1);
  EXPECT_EQ(el_cur_vote_a(f.ctx(), element_at(0)), 0);
}

TEST(CaseWords, ClassesAndCaseBitsOfOneCell) {
  const struct {
    const char* element;
    int32_t top, bottom;
    bool ambiguous, evident, fixed;
  } cases[] = {
      {"o", 5, 4, true, false, false},
      {"a", 5, 4, false, true, true},
      {"ag", 5, 2, false, true, true},
      {"Co", 3, 4, true, true, true},   // twins of mixed case show the case
      {".'", 3, 4, true, false, true},  // a period and an apostrophe together
      {"'s", 3, 4, true, true, true},  // the apostrophe and s are twins of different classes
      {"Y,", 3, 3, true, true, true},
      {".", 10, 4, false, false, false},  // the element offers no apostrophe: a lone period
      {". '", 10, 4, true, false, false},
  };
  for (const auto& c : cases) {
    WordFixture g;
    g.define("x", c.element);
    auto& recs = g.page("x");
    WordBuffer* b = g.buffer();
    ASSERT_GE(g.build(b, recs[0]), 0) << c.element;
    const WordCell& cell = b->cells[0];
    EXPECT_EQ(case_cell_top(cell), c.top) << c.element;
    EXPECT_EQ(case_cell_bottom(cell), c.bottom) << c.element;
    EXPECT_EQ(case_ambiguous(cell), c.ambiguous) << c.element;
    EXPECT_EQ(case_evident(cell), c.evident) << c.element;
    EXPECT_EQ((cell.cell_flags & cell_flag::kCaseFixed) != 0, c.fixed) << c.element;
  }
}

TEST_F(CaseStep, InitialCapitalMarkMakesCapitalThenLowerWithoutGeometry) {
  f.define("a", "o");
  f.define("b", "s");
  auto& recs = f.page("ab");
  const auto chars = f.word_chars()[0];
  f.set_stream({0x9600, static_cast<uint16_t>(chars[0]), kTagAttrToggle, static_cast<uint16_t>(chars[1])});
  PageWordRecord rec = recs[0];
  rec.code_offset = 1;
  rec.code_count = 3;
  ASSERT_EQ(f.build(buf, rec), 2);
  EXPECT_EQ(str(buf->word_text), u("Os"));
  EXPECT_TRUE(buf->cells[0].cell_flags & cell_flag::kToggleStart);
}

TEST_F(CaseStep, ScriptWithTheSmallestMismatchIsChosen) {
  // Two script tables: 0 the own classes with x-height letters two classes lower and no
  // dotless i; 1 the same with dotless i.
  DecBlock tables{};
  ASSERT_EQ(dec_block_alloc(f.ctx(), &tables, 2 * kDecSizeGroup), 0);
  auto* t = static_cast<uint8_t*>(tables.ptr);
  for (int32_t s = 0; s < 2; ++s)
    for (int32_t c = 0; c < kDecCodes; ++c) {
      uint8_t* g = t + s * kDecSizeGroup;
      g[c] = static_cast<uint8_t>(dec_pair_class_a(f.ctx(), c));
      g[kDecSizeRow + c] = static_cast<uint8_t>(dec_pair_class_b(f.ctx(), c));
      if (g[c] == 5) g[c] = 7;
    }
  t[305] = 255;
  f.state()->size_tables[0] = tables;
  f.state()->size_group_count = 2;
  word("Cat");
  // Own tables: C->a measured -5 against -2, a->t 5 against 1: 7. Tables 0 and 1: 1 + 2.
  EXPECT_EQ(case_choose_script(f.ctx(), buf), 1);
  EXPECT_EQ(buf->script_mismatch, 3);
  // Equal sums: the lower index wins.
  for (int32_t s = 0; s < 2; ++s)
    for (int32_t c = 0; c < kDecCodes; ++c) t[s * kDecSizeGroup + c] = static_cast<uint8_t>(dec_pair_class_a(f.ctx(), c));
  EXPECT_EQ(case_choose_script(f.ctx(), buf), 0);
  EXPECT_EQ(buf->script_mismatch, 7);
  f.state()->size_group_count = 0;
  f.state()->size_tables[0] = DecBlock{};
  dec_block_free(f.ctx(), &tables);
}

TEST(CaseWords, OneCellWordIsDecidedByItsElementVotes) {
  const struct {
    int32_t lower, upper;
    const char* expected;
  } cases[] = {{0, 0, "o"}, {0, 3, "O"}, {2, 0, "o"}, {1, 3, "o"}};
  for (const auto& c : cases) {
    WordFixture g(kSlovak);
    g.define("O", "o");
    auto& recs = g.page("O");
    uint8_t* e = g.entry(g.element_of(g.word_chars()[0][0]));
    el_add_cur_vote_a(g.ctx(), e, c.lower);
    el_add_cur_vote_b(g.ctx(), e, c.upper);
    WordBuffer* b = g.buffer();
    ASSERT_GE(g.build(b, recs[0]), 0);
    EXPECT_EQ(str(b->word_text), u(c.expected)) << c.lower << " " << c.upper;
  }
}

TEST(CaseWords, VotesOrTheSmallerMismatchDecideAWordWithoutAnchor) {
  const struct {
    const char* layout;
    int32_t lower0;
    const char* expected;
  } cases[] = {
      {"oO", 0, "OO"},  // all-lower and all-upper deviate alike: upper
      {"oO", 3, "oo"},  // a strict lower vote and no upper one: all lower
      {"oo", 0, "oo"},  // all lower fits exactly
  };
  for (const auto& c : cases) {
    WordFixture g(kSlovak);
    g.define("O", "o");
    auto& recs = g.page(c.layout);
    WordBuffer* b = g.buffer();
    ASSERT_GE(g.build(b, recs[0]), 0);
    el_add_cur_vote_a(g.ctx(), g.entry(static_cast<int16_t>(b->cells[0].element)), c.lower0);
    case_word_classes(g.ctx(), b, recs[0].group_count);
    case_measured_diffs(g.ctx(), b);
    case_fix_by_votes(g.ctx(), b, recs[0].group_count);
    EXPECT_EQ(str(b->cells[0].text) + str(b->cells[1].text), u(c.expected)) << c.layout << " " << c.lower0;
  }
}

TEST_F(CaseStep, PairVariantClassesCountSameCaseNeighboursOneClassApartAsEqual) {
  word("ct");
  buf->position = 0;
  int32_t diff = 9;
  // 'c' (5) and 't' (4), both small: equal.
  EXPECT_EQ(case_pair_variant_classes(f.ctx(), buf, 0, 0, 0, &diff), 0);
  EXPECT_EQ(diff, 0);
  // 'C' (3) and 't' (4): C reaches higher.
  EXPECT_EQ(case_pair_variant_classes(f.ctx(), buf, 1, 0, 0, &diff), -1);
  EXPECT_EQ(diff, -1);
  EXPECT_EQ(str(buf->scratch_a), u("C"));
  EXPECT_EQ(str(buf->scratch_b), u("t"));
}

TEST_F(CaseStep, OneCellWordHasNoPairsAndCountsAsAllAmbiguous) {
  word("a");
  buf->position = 0;
  wa_cell_neighbours(buf);
  EXPECT_EQ(case_next_pair_deviation(buf), -1);
  EXPECT_EQ(case_prev_pair_deviation(buf), -1);
  CaseAltCost entries[8] = {};
  entries[0].cost = 77;
  EXPECT_EQ(case_alt_costs_next(f.ctx(), &f.records()[0], buf, entries), -1);
  EXPECT_EQ(entries[0].cost, 77);
  EXPECT_TRUE(case_evident(buf->cells[0]));
  EXPECT_EQ(case_word_all_ambiguous(f.ctx(), buf), 1);
  EXPECT_EQ(case_word_all_caps(f.ctx(), buf), 0);
  // A one-code reading without a counting twin keeps its code.
  case_swap_to_twin(f.ctx(), &buf->cells[0]);
  EXPECT_EQ(str(buf->cells[0].text), u("a"));
}

TEST_F(CaseStep, AlternativeCostsAgainstTheNextCell) {
  // The second cell's element offers 'a' and 'A'; next to a small 'x' the small one fits.
  auto& rec = word("Hex", {{"e", "a:10 A:20"}});
  buf->position = 1;
  CaseAltCost entries[8] = {};
  ASSERT_EQ(case_alt_costs_next(f.ctx(), &rec, buf, entries), 2);
  EXPECT_EQ(entries[0].alt_index, 0);
  EXPECT_EQ(entries[0].cost, 0);
  EXPECT_GT(entries[1].cost, 0);
  EXPECT_EQ(str(buf->cells[1].text), u("a"));
  EXPECT_EQ(case_all_twin_convertible(f.ctx(), buf->cells[1].text), 0);
}

TEST_F(CaseStep, WholeWordTests) {
  word("NOS", {{"O", "O"}});
  EXPECT_EQ(case_word_all_caps(f.ctx(), buf), 1);
  EXPECT_EQ(case_word_all_ambiguous(f.ctx(), buf), 0);
  auto& recs = f.page("cos");
  f.build(buf, recs[0]);
  EXPECT_EQ(case_word_all_ambiguous(f.ctx(), buf), 1);
  EXPECT_EQ(case_word_all_caps(f.ctx(), buf), 0);
}

TEST_F(CaseStep, EqualBottomsCodeByCode) {
  const struct {
    const char* a;
    const char* b;
    int32_t same;
  } cases[] = {{"ab", "cd", 1}, {"ag", "ab", 0}, {"abc", "x", 1}, {"g", "ab", 0}, {"x", "gx", 0}};
  for (const auto& c : cases) {
    std::u16string a = u(c.a), b = u(c.b);
    std::vector<UCOD> va(a.begin(), a.end()), vb(b.begin(), b.end());
    va.push_back(0);
    vb.push_back(0);
    EXPECT_EQ(case_same_bottoms(f.ctx(), va.data(), vb.data(), 0), c.same) << c.a << " " << c.b;
  }
}

TEST_F(CaseStep, ReferenceHeightsOfAWord) {
  auto& recs = f.page("Hax");
  const char* texts[] = {"H", "a", "x"};
  for (int32_t i = 0; i < 3; ++i) f.set_text(f.word_chars()[0][i], texts[i], 0);
  HeightVote v{};
  ASSERT_EQ(case_reference_heights(f.ctx(), &recs[0], 0, &v), 1);
  EXPECT_EQ(v.cap_height, 30);
  EXPECT_EQ(v.x_height, 20);
  EXPECT_EQ(v.bottom_y, 100);
  EXPECT_EQ(v.cap_top, 70);
  EXPECT_EQ(v.x_top, 80);
  EXPECT_EQ(str(v.reading), u("a"));
  // Twin shapes are neither: nothing measured.
  auto& twins = f.page("cos");
  for (int32_t i = 0; i < 3; ++i) f.set_text(f.word_chars()[0][i], std::string(1, "cos"[i]), 0);
  HeightVote w{};
  EXPECT_EQ(case_reference_heights(f.ctx(), &twins[0], 0, &w), 0);
}

int32_t g_reports = 0;
int32_t g_stop_at = -1;
int32_t ZEL_CALL count_progress(int32_t, int32_t, int32_t) { return g_reports++ == g_stop_at ? -1 : 0; }

TEST_F(CaseStep, PageWordLoopWritesDecidedWordsAndReportsEveryTwentiethRecord) {
  f.define("C", "c");
  std::string layout;
  for (int32_t i = 0; i < 45; ++i) layout += i ? " Cat" : "Cat";
  auto& recs = f.page(layout);
  DecisionState* s = f.state();
  s->words.ptr = recs.data();
  s->word_count = static_cast<uint16_t>(recs.size());
  s->word_buffers[1].ptr = buf;
  s->progress_total = 10;
  f.ctx()->store->progress = count_progress;
  g_reports = 0;
  g_stop_at = -1;
  EXPECT_EQ(page_word_loop(f.ctx(), static_cast<int32_t>(recs.size())), 1);  // the last word done
  EXPECT_EQ(g_reports, 3);  // records 0, 20 and 40
  for (int16_t ch : f.word_chars()[44]) EXPECT_EQ(f.text_of(ch).size(), 1u);
  EXPECT_EQ(f.text_of(f.word_chars()[44][0]), u("C"));
  // A stop asked at the second report ends the page with -2.
  g_reports = 0;
  g_stop_at = 1;
  EXPECT_EQ(page_word_loop(f.ctx(), static_cast<int32_t>(recs.size())), -2);
  EXPECT_EQ(g_reports, 2);
  f.ctx()->store->progress = nullptr;
  s->words.ptr = nullptr;
  s->word_count = 0;
  s->word_buffers[1].ptr = nullptr;
}

}  // namespace
