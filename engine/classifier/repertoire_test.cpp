/*
 * Checks the glyph-name parser, the repertoire's tables and filter routines, and the accent
 * routines against fixed expected codes. Tests that need a filter use the Repertoire fixture: they
 * mark codes with allow(), install the array with cs_set_char_filter and then query it, while the
 * fixture watches for leaked blocks. The remaining tests work without a filter. Texts are
 * zero-ended code vectors made by str().
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/classifier/accents.h"
#include "engine/classifier/classdata.h"
#include "engine/classifier/glyph_names.h"
#include "engine/classifier/repertoire.h"
#include "engine/testing/error_capture.h"
#include "engine/testing/moving_allocator.h"

namespace {

using U = std::vector<UCOD>;

// A refused name comes back as the single code 0xFFFF, so a failure compares as a plain value and
// can't be taken for an empty result.
U parse(const char* name) {
  UCOD out[kGlyphNameMaxCodes + 1];
  if (cd_parse_glyph_name(name, out) != 0) return U{0xFFFF};
  U v;
  for (int i = 0; out[i]; ++i) v.push_back(out[i]);
  return v;
}

// Keeps the closing zero in the vector, so comparing two of these also checks where the text ends.
U str(std::initializer_list<UCOD> codes) {
  U v(codes);
  v.push_back(0);
  return v;
}

// The filter array is a member and the code under test keeps a pointer to it, so TearDown has to
// uninstall it before the fixture goes away.
class Repertoire : public ::testing::Test {
 protected:
  void SetUp() override {
    zeltest::MovingAllocator::reset();
    cd_set_cells(zeltest::MovingAllocator::table());
    std::memset(filter, 0, sizeof filter);
  }
  void TearDown() override {
    // Blocks are released before the live count is read, and the test allocator is removed last,
    // after everything taken from it has gone back.
    cs_release_extended_filter();
    cs_set_char_filter(nullptr);
    EXPECT_EQ(zeltest::MovingAllocator::live_blocks(), 0);
    cd_set_cells(nullptr);
  }
  // Marks codes in the array alone. The completion pairs and the extended copy follow when
  // cs_set_char_filter is called, so allow() comes first.
  void allow(std::initializer_list<UCOD> codes) {
    for (UCOD c : codes) filter[c] = 1;
  }
  zeltest::ErrorCapture errors;
  uint8_t filter[kUcodRange];
};

// The cases cover one code, several codes and plain text. A prefix character standing alone is
// itself: "^" gives 94 and "/" gives 47. Four plain letters pass, and five are refused below.
TEST(GlyphNames, ParsesEveryRule) {
  struct Case {
    const char* name;
    U codes;
  } cases[] = {
      {"^i.n", {305, 110}},      {"/tn", {964, 951}},      {"\\", {92}},
      {"`", {96}},               {"^D-", {208}},           {"a", {97}},
      {"\\I", {1}},              {"\\A", {196}},           {"^E\"", {203}},
      {"`II", {1048}},           {"`g'", {10}},            {"`v%", {3}},
      {"/AL", {913}},            {"/h.", {1017}},          {"/cx.", {1018}},
      {"/ai", {945, 953}},       {"<<", {60, 60}},         {"fi", {102, 105}},
      {"^", {94}},               {"/", {47}},              {"^j.", {11}},
      {"^EU", {12}},             {"abcd", {97, 98, 99, 100}},
  };
  for (const Case& c : cases) EXPECT_EQ(parse(c.name), c.codes) << c.name;
  // Names that match no rule.
  for (const char* bad : {"^qq", "`qq", "/qq", "\\Q", "^a", "`I", "\x80", "abcde"})
    EXPECT_EQ(parse(bad), U{0xFFFF}) << bad;
}

TEST(GlyphNames, NameOfEveryNamedCodeParsesBack) {
  // Counted because unnamed codes are skipped: if no code had a name, the loop would pass without
  // checking anything.
  int named = 0;
  for (int c = 0; c < kUcodRange; ++c) {
    char name[5];
    if (cd_glyph_name_of(static_cast<UCOD>(c), name) != 0) continue;
    ++named;
    EXPECT_EQ(parse(name), U{static_cast<UCOD>(c)}) << c;
  }
  // 94 printable ASCII, 1, 3..12, the Latin mnemonics, Greek and Cyrillic, less 272.
  EXPECT_GT(named, 400);
  char name[5];
  EXPECT_EQ(cd_glyph_name_of(272, name), -1);  // shares ^D- with 208
}

TEST(Tables, SizesAndOrder) {
  int32_t n = 0;
  const CodePair* base = cs_base_letter_table(&n);
  ASSERT_EQ(n, 173);
  // First codes must differ, so the comparison is strict here, while look-alikes may share a key
  // and need just be non-decreasing.
  for (int i = 1; i < n; ++i) EXPECT_LT(base[i - 1].first, base[i].first);
  for (int i = 1; i < 139; ++i) EXPECT_LE(kLookAlikes[i - 1].second, kLookAlikes[i].second);
  int total = 0;
  for (int t = 0; t < kAccentTypes; ++t) {
    int32_t count = 0;
    const CodePair* p = cls_diacritic_table(t, &count);
    total += count;
    for (int i = 1; i < count; ++i) EXPECT_LT(p[i - 1].first, p[i].first) << t;
  }
  EXPECT_EQ(total, 177);
}

TEST_F(Repertoire, InstallingCompletesAndExtends) {
  // 'I' and 'l' both lead to 1, 946 leads to 976 and 1087 leads to 8. These land in the array
  // itself, not just in the copy.
  allow({'I', 'l', 946, 1087});
  ASSERT_EQ(cs_set_char_filter(filter), 0);
  EXPECT_EQ(filter[1], 1);
  EXPECT_EQ(filter[976], 1);
  EXPECT_EQ(filter[8], 1);
  // The extended copy also allows look-alike keys and base letters.
  std::memset(filter, 0, sizeof filter);
  allow({1040, 233});  // Cyrillic А, é
  ASSERT_EQ(cs_set_char_filter(filter), 0);
  // 'A' is allowed as the look-alike of 1040 and 'e' as the base of 233. The narrow filter still
  // refuses 'A', which shows that the two are kept apart.
  EXPECT_EQ(cs_text_allowed(str({'A', 'e'}).data()), 1);
  EXPECT_EQ(cs_text_in_filter(str({'A'}).data()), 0);
  EXPECT_EQ(cs_text_allowed(str({'B'}).data()), 0);
  EXPECT_EQ(cs_text_allowed(str({}).data()), 1);
  // 1280 is the first code outside the table: an error with a report, not a plain refusal.
  EXPECT_EQ(cs_text_allowed(str({1280}).data()), -1);
  EXPECT_TRUE(errors.has_code(96));
}

TEST_F(Repertoire, FailedCopyIsAFailure) {
  allow({'a'});
  zeltest::MovingAllocator::fail_at(0);
  EXPECT_EQ(cs_set_char_filter(filter), -1);
  EXPECT_TRUE(errors.has_code(147));
  // After the failure the new filter is installed without a copy, and the caller learns of it
  // through the -1.
  EXPECT_EQ(cs_active_filter(), filter);
  EXPECT_EQ(cs_extended_filter(), nullptr);
}

TEST_F(Repertoire, MappingIntoTheFilter) {
  for (UCOD c = 1040; c < 1072; ++c) filter[c] = 1;  // Cyrillic capitals
  ASSERT_EQ(cs_set_char_filter(filter), 0);
  // Each letter has several substitutes; the Cyrillic capital is taken because the others are not
  // in this filter.
  U s = str({'K', 'o', 'T'});
  EXPECT_EQ(cs_map_to_char_filter(s.data()), 1);
  EXPECT_EQ(s, str({1050, 1054, 1058}));
  // 'O' serves as a substitute for 'o' but is not itself a key, so it can't be mapped and stays as
  // it was.
  U o = str({'O'});
  EXPECT_EQ(cs_map_to_char_filter(o.data()), 0);
  EXPECT_EQ(o, str({'O'}));
  U p = str({1087});
  EXPECT_EQ(cs_map_to_char_filter(p.data()), 1);
  EXPECT_EQ(p, str({1055}));
  U big = str({4000});  // outside the filter's range: refused, never read
  EXPECT_EQ(cs_map_to_char_filter(big.data()), 0);
  EXPECT_EQ(cs_text_in_filter(big.data()), 0);
  // Only Greek capitals: A B becomes Α Β.
  std::memset(filter, 0, sizeof filter);
  for (UCOD c = 913; c <= 937; ++c) filter[c] = 1;
  ASSERT_EQ(cs_set_char_filter(filter), 0);
  U ab = str({'A', 'B'});
  EXPECT_EQ(cs_map_to_char_filter(ab.data()), 1);
  EXPECT_EQ(ab, str({913, 914}));
}

TEST_F(Repertoire, ScriptsAndConversion) {
  // Digits fit all three scripts, and Latin is tried first.
  EXPECT_EQ(cs_word_script(str({'1', '2', '3'}).data()), 1);
  EXPECT_EQ(cs_word_script(str({913, 946, 947}).data()), 2);
  EXPECT_EQ(cs_word_script(str({1040, 1073, '1'}).data()), 3);
  EXPECT_EQ(cs_word_script(str({'A', 1073}).data()), 0);
  EXPECT_EQ(cs_word_script(str({}).data()), 0);
  // 1024 is the shared edge of the Greek and Cyrillic ranges.
  EXPECT_EQ(cs_in_script(2, 1024), 1);
  EXPECT_EQ(cs_in_script(3, 1024), 1);
  allow({919, 927, 932});
  ASSERT_EQ(cs_set_char_filter(filter), 0);
  U dst(8);
  EXPECT_EQ(cs_to_script(2, str({'H', 'O', 'T'}).data(), dst.data()), 1);
  EXPECT_EQ(U(dst.begin(), dst.begin() + 4), str({919, 927, 932}));
  // 'A' has the Greek counterpart 913, but the filter lacks it, so the whole word fails.
  EXPECT_EQ(cs_to_script(2, str({'H', 'A', 'T'}).data(), dst.data()), 0);
  // 927 is already Greek and is kept; 'H' and 'T' are converted around it.
  U mixed = str({'H', 927, 'T'});
  EXPECT_EQ(cs_force_single_script(mixed.data()), 2);
  EXPECT_EQ(mixed, str({919, 927, 932}));
  EXPECT_EQ(cs_latin_to_script(3, 'C'), 1057);
  EXPECT_EQ(cs_script_to_latin(2, 927), 'o');
  // Script 1 has no table of its own, so the answer is 0.
  EXPECT_EQ(cs_script_to_latin(1, 927), 0);
  EXPECT_EQ(cs_base_letter(1081), 1080);
  EXPECT_EQ(cs_base_letter('a'), 0);
}

TEST_F(Repertoire, SmallForCapital) {
  allow({1082});
  ASSERT_EQ(cs_set_char_filter(filter), 0);
  EXPECT_EQ(cs_cyrillic_small_for_capital('K'), 1082);
  // 'M' would give 1084, which is not allowed here, so the capital comes back. 'K' in Greek falls
  // back in the same way, as 954 is missing.
  EXPECT_EQ(cs_cyrillic_small_for_capital('M'), 'M');
  EXPECT_EQ(cs_greek_small_for_capital('K'), 'K');
}

TEST_F(Repertoire, SizeTwins) {
  allow({'O', 'U', 'o'});
  ASSERT_EQ(cs_set_char_filter(filter), 0);
  // Filled with 0xFFFF so that the later comparison proves the closing zero was written.
  U dst(8, 0xFFFF);
  // Refused because 'o' and 'p' are of different size classes; "ou" is of one class and passes.
  EXPECT_EQ(cs_capital_twin(str({'o', 'p'}).data(), dst.data()), 0);
  EXPECT_EQ(cs_capital_twin(str({'o', 'u'}).data(), dst.data()), 1);
  EXPECT_EQ(U(dst.begin(), dst.begin() + 3), str({'O', 'U'}));
  EXPECT_EQ(cs_capital_twin(str({'a'}).data(), dst.data()), 0);
  EXPECT_EQ(cs_small_twin(str({'0'}).data(), dst.data()), 1);
  EXPECT_EQ(dst[0], 'o');
  EXPECT_EQ(cs_size_classes()['p'], 2);
  EXPECT_EQ(cs_size_classes()[1059], 0);
  // The sign carries the direction: small 1103 holds minus its capital, and capital 1036 holds
  // plus its small letter.
  EXPECT_EQ(cs_size_twins()[1103], -1071);
  EXPECT_EQ(cs_size_twins()[1036], 1116);
}

// Of two answers of equal score, a size twin goes before its capital or digit; other
// pairs, other scores and texts of several codes keep their order.
TEST(TwinTies, SmallThenCapitalThenDigit) {
  // The false rows each break one condition: order already right, different scores, no twin
  // relation, more than one code, or an empty text.
  const struct {
    int32_t score_a;
    U a;
    int32_t score_b;
    U b;
    bool b_first;
  } cases[] = {
      {20, str({'O'}), 20, str({'o'}), true},     {20, str({'0'}), 20, str({'O'}), true},
      {20, str({'0'}), 20, str({'o'}), true},     {20, str({'o'}), 20, str({'O'}), false},
      {20, str({'O'}), 21, str({'o'}), false},    {20, str({'C'}), 20, str({'c'}), true},
      {20, str({1054}), 20, str({1086}), true},   {20, str({336}), 20, str({337}), true},  // Cyrillic О о, Ő ő
      {20, str({'I'}), 20, str({'l'}), false},    {20, str({'/'}), 20, str({'l'}), false},
      {20, str({'O'}), 20, str({'c'}), false},    {20, str({'O', 'O'}), 20, str({'o', 'o'}), false},
      {20, str({}), 20, str({'o'}), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(cs_twin_goes_first(c.score_a, c.a.data(), c.score_b, c.b.data()), c.b_first) << c.a[0] << " " << c.b[0];
}

TEST(Accents, TypesAndComposition) {
  struct Case {
    UCOD mark, base, out;
  } cases[] = {
      {':', 'u', 252}, {'v', 'G', 286}, {'v', 'i', 301}, {'v', 'E', 282}, {'\'', 1, 237},
      {'^', 1, 206},   {'.', ',', 59},  {'o', 'e', 0},   {'|', 1016, 1017},
      // Diaeresis over Cyrillic Е and е gives Ё and ё.
      {':', 1045, 1025}, {':', 1077, 1105}, {':', 1025, 0},
      // The dialytika with tonos over ι and υ gives ΐ and ΰ, and only those.
      {'*', 953, 912}, {'*', 965, 944}, {'*', 945, 0},
      // A tonos cut alone from above the dialytika composes with the dotted letter.
      {'|', 970, 912}, {'|', 971, 944}, {'|', 938, 0},
  };
  for (const Case& c : cases) {
    const UCOD mark[2] = {c.mark, 0};
    int32_t type = -1;
    ASSERT_EQ(cls_accent_type(mark, &type), 0);
    // Preset so that an expected 0, meaning the mark and base don't compose, must have been
    // written by the call.
    UCOD out = 0xFFFF;
    EXPECT_EQ(cls_accent_compose(c.base, type, &out), 0);
    EXPECT_EQ(out, c.out) << c.mark << " over " << c.base;
  }
  const UCOD two[3] = {'\'', '\'', 0};
  int32_t type = 0;
  EXPECT_EQ(cls_accent_type(two, &type), -1);
  UCOD out = 77;
  // A type past the last one is an error and leaves the output as it was, hence the 77.
  EXPECT_EQ(cls_accent_compose('a', kAccentTypes, &out), -1);
  EXPECT_EQ(out, 77);
}

TEST(Accents, ShapePenalty) {
  EXPECT_EQ(cls_accent_shape_penalty(3, 3, 10), 0);
  EXPECT_EQ(cls_accent_shape_penalty(7, 2, 9), 22);
  EXPECT_EQ(cls_accent_shape_penalty(5, 8, 4), 7);
  EXPECT_EQ(cls_accent_shape_penalty(kAccentTypes, 8, 4), -1);
}

}  // namespace
