// Variant readings: counts and mixed-radix readings of elements, the twin class, stroke
// codes resolved from neighbouring cells, word totals and the word's reading.
#include <gtest/gtest.h>

#include "engine/decision/el_access.h"
#include "engine/testing/error_capture.h"
#include "engine/wordcorrect/testing/word_fixture.h"
#include "engine/wordcorrect/variant_readings.h"
#include "engine/wordcorrect/word_ops.h"

using wctest::codes;
using wctest::str;
using wctest::DecisionData;
using wctest::WordFixture;
using zeltest::ErrorCapture;

namespace {

// Adds to the latin tables the variants these tests need. 'O' gets three readings, so "Oo" can be
// counted as 3 x 2, and 1087 gets a class row and two readings, itself and 'n'.
DecisionData data_with_more_variants() {
  DecisionData d = DecisionData::latin();
  d.variants('O', 3, {'O', '0', 'Q'});
  d.code(1087) = wctest::CodeRow{0x0010, 0x04 | 0x40, 0, 0, 0, 0, 5, 4, 0};
  d.variants(1087, 3, {1087, 'n'});
  return d;
}

// Base of both fixtures in these tests. googletest constructs a new object for each test, so
// elements and words defined through f in one test are set up again in the next.
class Variants : public ::testing::Test {
 protected:
  Variants() : f(1, data_with_more_variants()) {}
  // Returns the reading count together with the second output of alt_variant_count, so one
  // comparison covers both.
  std::pair<int32_t, int32_t> count(int16_t el, int32_t filter) {
    int32_t n = 0, has = 0;
    alt_variant_count(f.ctx(), f.entry(el), &n, &has, 0, filter);
    return {n, has};
  }
  // The buffer starts zeroed and is read back as a terminated string. The request is filled by
  // position, so these values must keep the order of the fields of VariantRequest.
  std::u16string reading(int16_t el, int32_t n, int32_t filter = 0) {
    UCOD out[192] = {};
    VariantRequest req = {out, n, 31, filter, -1, 0};
    alt_variant_reading(f.ctx(), f.entry(el), &req);
    return str(out);
  }
  WordFixture f;
};

TEST_F(Variants, CountsAndMixedRadixReadings) {
  const int16_t plain = f.element("x"), stroke = f.element("\\1"), pair = f.element("Oo");
  EXPECT_EQ(count(plain, 0), std::make_pair(1, 0));
  EXPECT_EQ(count(stroke, 0), std::make_pair(4, 1));  // I l 1 and dotless i
  EXPECT_EQ(count(stroke, 28), std::make_pair(3, 1));
  // The second value stays 1 although the filter leaves a single reading. It differs here from the
  // plain "x", whose count is also 1.
  EXPECT_EQ(count(stroke, 32), std::make_pair(1, 1));
  EXPECT_EQ(count(pair, 0), std::make_pair(6, 1));
  // Reading 4: 4 mod 3 = 1 at the first code, (4 / 3) mod 2 = 1 at the second.
  EXPECT_EQ(reading(pair, 4), u"00");
  // 5 mod 3 = 2 picks 'Q' at the first code, and (5 / 3) mod 2 = 1 picks '0' at the second.
  EXPECT_EQ(reading(pair, 5), u"Q0");
  EXPECT_EQ(reading(pair, 0), u"Oo");
  EXPECT_EQ(reading(stroke, 0, 32), u"1");
  // A number past the count still gives a reading: "x" has one, and 3 mod 1 = 0.
  EXPECT_EQ(reading(plain, 3), u"x");
}

TEST_F(Variants, CyrillicPeHasNoVariantsUnderACyrillicLexicon) {
  const int16_t pe = f.element("\\1087;");
  EXPECT_EQ(count(pe, 0), std::make_pair(2, 1));
  f.state()->cyrillic_lexicon = 1;
  EXPECT_EQ(count(pe, 0), std::make_pair(1, 0));
}

TEST_F(Variants, ShortlistAlternativesAreTheReadings) {
  const int16_t el = f.element("a b c short=1,2");
  EXPECT_EQ(count(el, 0), std::make_pair(2, 1));
  EXPECT_EQ(reading(el, 1), u"c");
  // The work alternative is the index among all the element's alternatives, 2 for "c", not its
  // place 1 in the shortlist.
  EXPECT_EQ(el_work_alt(f.entry(el)), 2);
  // A reading of several codes with readings takes a shortlisted text once, whole.
  const int16_t two = f.element("Oo O m short=0,2");
  EXPECT_EQ(reading(two, 0), u"Oo");
  EXPECT_EQ(reading(two, 1), u"m");
  // A shortlisted stroke code stands for its variants.
  const int16_t s = f.element("\\1 l short=0,1");
  // "l" is already one of the four readings of the stroke code, so this count stays at 4, while
  // the shortlist count below adds it again and gets 5.
  EXPECT_EQ(count(s, 0), std::make_pair(4, 1));
  EXPECT_EQ(reading(s, 2), u"1");
  int32_t total = 0, has = 0;
  alt_shortlist_variant_count(f.ctx(), f.entry(s), &total, &has, 0, 0);
  EXPECT_EQ(total, 5);  // the stroke code's four readings, then "l"
  UCOD out[192] = {};
  // Readings 0 to 3 belong to the stroke code, so reading 4 is the first of the next shortlisted
  // alternative, and alt_used reports that one.
  VariantRequest req = {out, 4, 31, 0, -1, 0};
  EXPECT_EQ(alt_shortlist_reading(f.ctx(), f.entry(s), &req), 1);
  EXPECT_EQ(str(out), u"l");
  EXPECT_EQ(req.alt_used, 1);
}

TEST_F(Variants, CurrentTextOfAStrokeElementIsAVariant) {
  const int16_t el = f.element("\\1");
  uint8_t* e = f.entry(el);
  EXPECT_EQ(str(el_cur_text(f.ctx(), e)), u"I");
  // The mark is a position among the variants I, l, 1 and dotless i, so 2 selects "1".
  el_upd_cur_mark(f.ctx(), e, kElSet, 2);
  EXPECT_EQ(str(el_cur_text(f.ctx(), e)), u"1");
  EXPECT_EQ(el_has_variants(f.ctx(), f.entry(f.element("x"))), 0);
}

// "Ox" and "xO" hold the same codes and give different classes, which pins the dependence on their
// order.
TEST_F(Variants, TwinClass) {
  const struct {
    const char* element;
    int32_t cls;
  } cases[] = {{"\\1", 8}, {"O", 16}, {"x", 0}, {"Ox", 16}, {"xO", 0}, {"a b short=0,1", 28}, {"1 7 short=0,1", 32}};
  for (const auto& c : cases) EXPECT_EQ(alt_twin_class(f.ctx(), f.entry(f.element(c.element))), c.cls) << c.element;
}

// Order and shortlist both matter: "m rn" passes and "rn m" does not, and "a o" passes once the
// two are shortlisted ahead of a third alternative.
TEST_F(Variants, StrokeOrRound) {
  const struct {
    const char* element;
    int32_t result;
  } cases[] = {{"m rn", 1}, {"I l x", 1}, {"a o", 0}, {"a o c short=0,1", 1}, {"I x", 0}, {"rn m", 0}};
  for (const auto& c : cases) EXPECT_EQ(alt_stroke_or_round(f.ctx(), f.entry(f.element(c.element))), c.result) << c.element;
}

class StrokeWords : public Variants {
 protected:
  // A failed ASSERT leaves this helper but not the calling test. The helper must return void for
  // the macro to compile.
  void build(PageWordRecord& rec) { ASSERT_GE(f.build(buf, rec), 0); }
  // The base class is constructed first, so f exists when this initializer runs.
  WordBuffer* buf = f.buffer();
};

TEST_F(StrokeWords, StrokeCodeTakesTheCaseOfItsNeighbour) {
  f.define("#", "\\1");
  const struct {
    const char* word;
    int32_t cell;
    const char* reading;
    uint32_t mark;
  } cases[] = {
      {"a#", 1, "l", cell_flag::kStrokeMark1},
      {"A#", 1, "I", cell_flag::kStrokeMark1},
      {"4#", 1, "1", cell_flag::kStrokeMark},
      {"#a", 0, "l", cell_flag::kStrokeMark1},   // the first cell looks at the next one
      {"#B", 0, "I", cell_flag::kStrokeMark1},
      {"#7", 0, "1", cell_flag::kStrokeMark},
  };
  for (const auto& c : cases) {
    auto& recs = f.page(c.word);
    build(recs[0]);
    EXPECT_EQ(str(buf->cells[c.cell].text), codes(c.reading)) << c.word;
    // The mask covers more than kStrokeMark1: a letter choice leaves just that part set, a digit
    // choice sets the whole mask.
    EXPECT_EQ(buf->cells[c.cell].cell_flags & cell_flag::kStrokeMark, c.mark) << c.word;
  }
}

TEST_F(StrokeWords, WordTotalStopsAboveTheLimit) {
  f.define("#", "\\1");
  auto& recs = f.page("######## ##");
  build(recs[0]);
  int32_t counted = 0;
  // Six cells give 4^6 = 4096, still within the limit. The seventh passes it, so the eighth is not
  // counted.
  EXPECT_EQ(word_variant_total(f.ctx(), buf, &counted, 0, 0), 16384);  // 4^7, the first above 10,000
  EXPECT_EQ(counted, 7);
  build(recs[1]);
  EXPECT_EQ(word_variant_total(f.ctx(), buf, &counted, 32, 0), 1);
  EXPECT_EQ(word_variant_class(f.ctx(), buf, &recs[1], 0, 0), 28);  // the stroke code is a letter
  // Under the letter filter a cell has three readings, so two cells give 3 x 3 = 9.
  EXPECT_EQ(word_letter_total(&recs[1]), 9);                          // I, l and dotless i per cell
}

TEST_F(StrokeWords, WordReadingEnumeratesTheUndecidedCells) {
  f.define("#", "\\1");
  f.define("k", "k kind=3");
  auto& recs = f.page("k#");
  build(recs[0]);
  buf->cells[1].stroke_choice = 0;  // enumerate rather than keep the neighbour's choice
  EXPECT_EQ(word_build_reading(f.ctx(), &recs[0], buf, 2, 1), 2);
  EXPECT_EQ(str(buf->word_text), u"k1");
  // With vote 1 the chosen variant position is also stored in the element: combination 2 is "1",
  // at position 2.
  EXPECT_EQ(el_cur_mark(f.ctx(), f.entry(f.element_of(f.word_chars()[0][1]))), 2);
  // 5 mod 4 = 1 selects 'l', so a combination past the total wraps round.
  EXPECT_EQ(word_build_reading(f.ctx(), &recs[0], buf, 5, 0), 2);
  EXPECT_EQ(str(buf->word_text), u"kl");
  ErrorCapture errors;
  wa_set_cell_type(buf->cells[0], 10);
  EXPECT_EQ(word_build_reading(f.ctx(), &recs[0], buf, 0, 0), -1);
  EXPECT_TRUE(errors.has_code(0xA204));
}

TEST_F(StrokeWords, WordReadingIsCutAt255Codes) {
  // Five cells of 60 codes make 300, which passes the limit of 255. The kind makes the cells
  // decided, so no variants are involved.
  std::string long_text(60, 'x');
  f.define("x", long_text + " kind=3");
  auto& recs = f.page("xxxxx");
  ErrorCapture errors;
  build(recs[0]);
  EXPECT_EQ(word_build_reading(f.ctx(), &recs[0], buf, 0, 0), 256);
  EXPECT_EQ(str(buf->word_text).size(), 255u);
  EXPECT_TRUE(errors.has_code(0xA20E));
}

TEST_F(StrokeWords, SignCellsSettleTheWord) {
  f.define("a", "a kind=3");
  f.define("#", "\\1");
  auto& recs = f.page("aa a#");
  build(recs[0]);
  // Cleared so that a set flag can come from the call under test alone, not from the build.
  recs[0].flags_a = 0;
  word_mark_sign_cells(&recs[0], buf);
  EXPECT_NE(recs[0].flags_a & word_a::kSettled, 0u);
  build(recs[1]);
  recs[1].flags_a = 0;
  word_mark_sign_cells(&recs[1], buf);
  EXPECT_EQ(recs[1].flags_a & word_a::kSettled, 0u);
}

}  // namespace
