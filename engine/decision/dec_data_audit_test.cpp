// Audit of the generated decision data: read through the engine's own loader, every fact
// the format fixes (sizes, magics, parameter blocks, language tables, listed class and
// shape members, case maps, alternative sets, variant entries) holds.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/decision/dec_tables.h"
#include "engine/decision/dec_testing.h"
#include "engine/testing/error_capture.h"

namespace {

// Collects the codes below kDecCodes whose class word shares at least one bit with `bits`, so a
// mask of several bits gives the union of those classes. A set makes the result comparable with a
// listed set whatever the order.
std::set<int32_t> with_class(const DecisionContext* ctx, uint16_t bits) {
  std::set<int32_t> out;
  for (int32_t c = 0; c < kDecCodes; ++c)
    if (dec_char_class(ctx, c) & bits) out.insert(c);
  return out;
}

// The same scan as with_class over the shape flags, which are a table of their own: one code may
// appear in several shape sets.
std::set<int32_t> with_shape(const DecisionContext* ctx, uint16_t bits) {
  std::set<int32_t> out;
  for (int32_t c = 0; c < kDecCodes; ++c)
    if (dec_code_flags(ctx, c) & bits) out.insert(c);
  return out;
}

// Turns each 16-bit unit of the literal into one code; order and repeats in the literal do not
// matter.
std::set<int32_t> of(const std::u16string& s) { return std::set<int32_t>(s.begin(), s.end()); }

// Checks a subset only: further members of `big` are accepted. It stops at the first missing code
// and reports it, since the caller's EXPECT_TRUE alone would not say which one it was.
bool includes(const std::set<int32_t>& big, const std::set<int32_t>& small) {
  for (int32_t c : small)
    if (!big.count(c)) {
      ADD_FAILURE() << "missing code " << c;
      return false;
    }
  return true;
}

class DecAudit : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(dectest::generated_data().size(), static_cast<size_t>(kDecDataSize));
    ctx = st.load(1);
    ASSERT_NE(ctx, nullptr);
    // The state is locked before the tables because dec_tables_lock works through ctx->state and
    // returns -1 when that is null.
    ASSERT_NE(dec_state_lock(ctx), nullptr);
    ASSERT_EQ(dec_tables_lock(ctx), 0);
    s = ctx->state;
  }
  // Releases in the reverse order: dec_tables_unlock needs ctx->state, so the state lock has to be
  // given up last.
  void TearDown() override {
    dec_tables_unlock(ctx);
    dec_state_unlock(ctx);
  }
  // Declared ahead of the store, so it is constructed before it and destroyed after it.
  zeltest::ErrorCapture errors;
  dectest::Store st{dectest::generated_data()};
  DecisionContext* ctx = nullptr;
  DecisionState* s = nullptr;
};

TEST_F(DecAudit, ParameterBlocksAndLanguageTables) {
  const uint16_t a[32] = {1, 15, 255, 102, 70, 128, 26, 51, 8, 1, 60, 5, 64, 5, 1, 0,
                          5, 5,  4,   0,   1,  2,   2,  64, 128, 0, 5, 1, 6, 2047, 0, 0};
  const uint16_t b[32] = {2,  1, 0, 0, 4,  7,  15, 0, 0,   0,  96, 0, 0,   4,  6,  1,
                          10, 8, 6, 4, 20, 64, 2,  8, 128, 32, 1,  100, 40, 32, 0, 0};
  for (int32_t i = 0; i < 32; ++i) {
    EXPECT_EQ(s->param_block_a[i], a[i]) << i;
    EXPECT_EQ(s->param_block_b[i], b[i]) << i;
  }
  // Samples of used, "nop" and empty slots. A code does not imply a number: slot 105 holds "bem"
  // with number 0.
  const struct {
    int32_t index;
    const char* code;
    int32_t number;
  } langs[] = {{0, "nop", 0},    {1, "eng", 1},    {2, "grm", 2},    {14, "nop", 0},  {17, "grk", 25},
               {29, "fin", 16},  {32, "rus", 18},  {43, "cat", 17},  {50, "nyn", 15}, {80, "nop", 0},
               {104, "nop", 0},  {105, "bem", 0},  {137, "ccc", 0},  {138, "occ", 0}, {139, "", 0},
               {511, "", 0}};
  for (const auto& l : langs) {
    SCOPED_TRACE(l.index);
    EXPECT_EQ(std::string(s->language_codes[l.index]), l.code);
    EXPECT_EQ(s->language_numbers[l.index], l.number);
  }
  // The two counts are independent: slot 1 ("eng", 1) adds to both, slot 105 ("bem", 0) to `codes`
  // alone, and slot 0 ("nop", 0) to neither.
  int32_t numbered = 0, codes = 0;
  for (int32_t i = 0; i < kDecLanguages; ++i) {
    numbered += s->language_numbers[i] != 0;
    codes += s->language_codes[i][0] != 0 && std::string(s->language_codes[i]) != "nop";
  }
  EXPECT_EQ(numbered, 23);
  EXPECT_EQ(codes, 93);
}

TEST_F(DecAudit, CaseMapsAndClasses) {
  // The dotless i is its own lower case, and its capital in this table is 304, not the plain I.
  EXPECT_EQ(dec_lower(ctx, 305), 305);
  EXPECT_EQ(dec_upper(ctx, 305), 304);
  EXPECT_EQ(dec_upper(ctx, 'a'), 'A');
  EXPECT_EQ(dec_lower(ctx, 1046), 1078);
  EXPECT_EQ(dec_lower(ctx, 913), 945);
  // A code that maps to itself counts as nonzero too, so these totals cover the identity entries
  // as well as the real case pairs.
  int32_t lower_nonzero = 0, upper_nonzero = 0;
  for (int32_t c = 0; c < kDecCodes; ++c) {
    lower_nonzero += dec_lower(ctx, c) != 0;
    upper_nonzero += dec_upper(ctx, c) != 0;
  }
  EXPECT_EQ(lower_nonzero, 1279);
  EXPECT_EQ(upper_nonzero, 1279);

  const std::set<int32_t> other = with_class(ctx, kCcOther);
  EXPECT_EQ(other.size(), 48u);
  // The literal gives 19 codes and the loop below adds 28 (30 codes from 162 to 191 less two), 47
  // in all. The class has 48 members, which is why it is tested for inclusion and not for
  // equality. The two codes left out, 171 and 176, belong to the punctuation class checked next.
  std::set<int32_t> listed = of(u"\x1B #&()*+<=>@[\\]^_|~");
  for (int32_t c = 162; c <= 191; ++c)
    if (c != 171 && c != 176) listed.insert(c);
  EXPECT_TRUE(includes(other, listed));
  EXPECT_EQ(with_class(ctx, kCcPunct), of(u"\x0C!\"$%',-./:;?`{}\u00A1\u00AB\u00B0"));
  EXPECT_EQ(with_class(ctx, kCcStroke), (std::set<int32_t>{1, 2}));
  EXPECT_EQ(with_class(ctx, kCcDigit), of(u"0123456789"));
  const std::set<int32_t> lower = with_class(ctx, kCcLower), upper = with_class(ctx, kCcUpper);
  EXPECT_TRUE(includes(lower, of(u"abcdefghijklmnopqrstuvwxyz\u00DF\u00E9\u0131\u03B1\u0436")));
  EXPECT_TRUE(includes(lower, {3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_TRUE(includes(upper, of(u"ABCDEFGHIJKLMNOPQRSTUVWXYZ\u00C9\u0130\u0391\u0416")));
  // The generated repertoire is the classifier's: these are its counts.
  EXPECT_EQ(lower.size(), 214u);
  EXPECT_EQ(upper.size(), 198u);
  // Either bit is enough: a lower-case code must be marked as a vowel or a consonant.
  for (int32_t c : lower) EXPECT_TRUE(dec_char_class(ctx, c) & (kCcVowel | kCcConsonant)) << c;
  EXPECT_TRUE(dec_char_class(ctx, 'a') & kCcVowel);
  EXPECT_TRUE(dec_char_class(ctx, 'K') & kCcConsonant);
}

TEST_F(DecAudit, ShapeClasses) {
  const struct {
    uint16_t bit;
    std::u16string members;
  } listed[] = {
      {kShapeMark, u"\u00C0\u00CF\u00D1\u00DF\u0105\u0119\u012F"},
      {kShapeTallSign, u"\x0C!$%&()/?[\\]^`{|}\u00A1"},
      {kShapeMiddleSign, u"*+:<=>\u00AB"},
      {kShapeFullHeight, u"0123456789AEMNRT\u00C6\u0130\u0152"},
      {kShapeXHeight, u"aemnr\u00E6\u0131\u0153"},
      {kShapeCapLike, u"COSUVWXZcosuvwxz\u00B0"},
      {kShapeAscender, u"BDFHIKLbdfhikl\u00E0\u00EF\u00F0\u00F1\u0110\u0111\u0117\u0141\u0142\u0144\u0155"},
      {kShapeCapDescender, u"GJQY\u00DE\u0423"},
      {kShapeDescender, u"gjqy\u00FE\u0443"},
      {kShapeBelow, u"',-P_p\u00C7\u00D8\u00E7\u00F8\u015E\u015F\u0172\u0173"},
      {kShapeQuote, u"\""},
      {kShapePeriod, u"."},
  };
  // The lists name required members, not whole classes; only the quote and the period are compared
  // exactly, after the loop.
  for (const auto& l : listed) {
    SCOPED_TRACE(l.bit);
    EXPECT_TRUE(includes(with_shape(ctx, l.bit), of(l.members)));
  }
  EXPECT_EQ(with_shape(ctx, kShapeQuote), of(u"\""));
  EXPECT_EQ(with_shape(ctx, kShapePeriod), of(u"."));
  // A code flagged as having a base letter must have a nonzero entry in the base table; the
  // reverse is not required.
  for (int32_t c : with_shape(ctx, kShapeHasBase)) EXPECT_NE(dec_base_letter(ctx, c), 0) << c;
}

TEST_F(DecAudit, TwinsBasesAndHeights) {
  const int32_t twins[][2] = {{'C', 'c'}, {'c', 'C'}, {'O', 'o'}, {'o', 'O'}, {39, ','}, {',', 39},
                              {'I', 305}, {'l', 305}, {176, 'o'}, {'.', 39},  {'3', 1079}};
  for (const auto& t : twins) EXPECT_EQ(dec_twin(ctx, t[0]), t[1]) << t[0];
  // Small Cyrillic letters shaped as their Latin-looking capitals (в, к, н) are size twins of
  // them and stand at x-height, as o does.
  const int32_t cyrillic[][2] = {{1074, 1042}, {1082, 1050}, {1085, 1053}};
  for (const auto& t : cyrillic) {
    EXPECT_EQ(dec_twin(ctx, t[0]), t[1]) << t[0];
    EXPECT_EQ(dec_twin(ctx, t[1]), t[0]) << t[1];
    EXPECT_EQ(dec_pair_class_a(ctx, t[0]), dec_pair_class_a(ctx, 'o')) << t[0];
    EXPECT_EQ(dec_pair_class_a(ctx, t[1]), dec_pair_class_a(ctx, 'O')) << t[1];
  }
  const int32_t bases[][2] = {{0xD2, 'O'}, {0xD6, 'O'}, {0xF9, 'u'}, {0xFC, 'u'}, {0x102, 'A'}, {0x10D, 'c'}};
  for (const auto& b : bases) EXPECT_EQ(dec_base_letter(ctx, b[0]), b[1]) << b[0];
  // Top classes grow downwards, bottom classes upwards.
  EXPECT_LT(dec_pair_class_a(ctx, 'A'), dec_pair_class_a(ctx, 'a'));
  EXPECT_LT(dec_pair_class_a(ctx, 0xC5), dec_pair_class_a(ctx, 0xC9));
  EXPECT_LT(dec_pair_class_b(ctx, 'g'), dec_pair_class_b(ctx, 'a'));
  EXPECT_EQ(dec_pair_class_a(ctx, '.'), 10);
  EXPECT_EQ(dec_pair_class_a(ctx, '_'), 13);
  // Guillemets stand where the angle brackets do, not as tall as a capital.
  for (int32_t g : {171, 187}) {
    EXPECT_EQ(dec_pair_class_a(ctx, g), dec_pair_class_a(ctx, '>')) << g;
    EXPECT_EQ(dec_pair_class_b(ctx, g), dec_pair_class_b(ctx, '>')) << g;
  }
  // Reads the stored byte directly, because the value tested is in its high four bits: the byte
  // for 't' lies between 0x10 and 0x1F.
  EXPECT_EQ(s->tables->pair_a['t'] >> 4, 1) << "the 't' flag value";
  EXPECT_TRUE(dec_pair_test_flag(ctx, 'a') == 0);
  // A mark below a small letter leaves its top at its base letter's: the ogonek of ą ę
  // does not make them as tall as a capital (their twin-shaped neighbours would turn
  // capital beside them), the cedilla of ţ ļ ķ does not bring them down to x-height.
  const int32_t below[][2] = {{261, 'a'}, {281, 'e'}, {351, 's'}, {231, 'c'}, {355, 't'}, {316, 'l'}, {311, 'k'}};
  for (const auto& b : below) EXPECT_EQ(dec_pair_class_a(ctx, b[0]), dec_pair_class_a(ctx, b[1])) << b[0];
}

TEST_F(DecAudit, AlternativeSetsAndVariants) {
  const AltSetTable* a = s->alt_sets;
  ASSERT_EQ(a->row_count, 7);
  // Each row pairs the text of list 0 with its alternative in list 1. A text may be several codes
  // long: "rn" fills two places of its list.
  const char* rows[7][2] = {{"m", "rn"}, {"s", "5"}, {"e", "c"}, {"c", "e"}, {"a", "o"}, {"D", "o"}, {"rn", "m"}};
  for (int32_t r = 0; r < 7; ++r) {
    EXPECT_EQ(a->heads[r] & 0x0F, 2);
    for (int32_t l = 0; l < 2; ++l)
      for (int32_t k = 0; rows[r][l][k]; ++k) EXPECT_EQ(a->lists[l][r][k], rows[r][l][k]);
    EXPECT_EQ(a->lists[2][r][0], 0);
  }
  // Row 7 is the first one past the row count, and its head is zero.
  EXPECT_EQ(a->heads[7], 0);
  std::set<int32_t> entries;
  for (int32_t c = 0; c < kDecCodes; ++c)
    if (dec_variant_entry(ctx, c)) entries.insert(c);
  EXPECT_EQ(entries, (std::set<int32_t>{1, 2, 79, 110, 111, 176, 918, 927, 959, 1054, 1055, 1066, 1086, 1087, 1111}));
  // In this layout word 1 is the number of codes and the codes start at word 8, after the slot
  // words. Code 1 has six, the most the loader accepts, so its entry takes 14 words.
  const uint16_t* one = dec_variant_entry(ctx, 1);
  EXPECT_EQ(one[0] & 0x0F, 1);
  EXPECT_EQ(std::vector<uint16_t>(one + 8, one + 8 + one[1]), (std::vector<uint16_t>{73, 921, 1030, 108, 305, '1'}));
  const uint16_t* two = dec_variant_entry(ctx, 2);
  EXPECT_EQ(two[0] & 0x0F, 2);
  EXPECT_EQ(std::vector<uint16_t>(two + 8, two + 8 + two[1]), (std::vector<uint16_t>{'g', '9'}));
  EXPECT_EQ(dec_variant_entry(ctx, 918)[0] & 0x0F, 0);
  EXPECT_EQ(dec_variant_entry(ctx, 1066)[0] & 0x0F, 0);
  int32_t second = 0;
  for (int32_t c = 0; c < kDecCodes; ++c) second += dec_variant2_entry(ctx, c) != nullptr;
  EXPECT_EQ(second, 48);
  // The second table's entries are laid out differently: the low byte of word 0 is the count n,
  // slots fill words 1 to n, and the codes run from word n + 2 up to 2n + 2. For '!' n is 3, so
  // its codes are words 5, 6 and 7 of an 8-word entry.
  const uint16_t* bang = dec_variant2_entry(ctx, '!');
  ASSERT_NE(bang, nullptr);
  const int32_t n = bang[0] & 0xFF;
  EXPECT_EQ(std::vector<uint16_t>(bang + n + 2, bang + 2 * n + 2), (std::vector<uint16_t>{'1', 'I', 'l'}));
  // Counts 16-bit words, not entries; the entries of both variant indexes share this one block.
  EXPECT_EQ(s->variant_item_count, 522);
}

}  // namespace
