// Format rules of the field types on hand-built item arrays: a table of cases per type
// (codes read, alternatives of chosen items, expected codes and check result), the
// prefix, maker-code and check-character tables, the type table and allowed sets, and
// the shared steps (case, umlauts, tall 'Ä', 'D' against round codes).
#include "engine/fieldreader/fld_rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct Alt {
  UCOD code;
  int16_t score;
  int16_t height = 30;
};

// An item with the given alternatives (alternative 0 the choice), box at column `x`.
FieldItem make_item(const std::vector<Alt>& alts, int32_t x) {
  FieldItem it{};
  it.x0 = static_cast<int16_t>(x * 20);
  it.x1 = static_cast<int16_t>(x * 20 + 18);
  for (size_t k = 0; k < alts.size(); ++k) {
    it.alt_code[k] = alts[k].code;
    it.alt_score[k] = alts[k].score;
    it.alt_mask[k] = static_cast<int16_t>(k);
    it.alt_x0[k] = it.x0;
    it.alt_x1[k] = it.x1;
    it.alt_y0[k] = 40;
    it.alt_y1[k] = static_cast<int16_t>(40 + alts[k].height);
  }
  it.count = static_cast<int16_t>(alts.size());
  if (alts.empty()) {
    it.code = kFldBlank;
    it.score = kFldNoScore;
    it.y0 = 1;
    it.y1 = 0;
  } else {
    fld_take_alt(&it, 0);
  }
  return it;
}

// One item per Latin-1 character; a space is a blank cell. Every read character has one
// alternative of score 10 unless `extra` gives the item more.
struct Extra {
  int32_t index;
  std::vector<Alt> alts;
};
std::vector<FieldItem> field(const std::string& read, const std::vector<Extra>& extra = {}) {
  std::vector<FieldItem> items;
  for (size_t i = 0; i < read.size(); ++i) {
    const UCOD c = static_cast<uint8_t>(read[i]);
    std::vector<Alt> alts;
    if (c != ' ') alts.push_back({c, 10});
    for (const Extra& e : extra)
      if (e.index == static_cast<int32_t>(i)) alts = e.alts;
    items.push_back(make_item(alts, static_cast<int32_t>(i)));
  }
  return items;
}

std::string codes(const std::vector<FieldItem>& items) {
  std::string s;
  for (const FieldItem& it : items) s += static_cast<char>(it.code & 0xFF);
  return s;
}

struct RuleCase {
  const char* name;
  int32_t type;
  std::string read;
  std::vector<Extra> extra;
  std::string want;
  int32_t check;
};

void run_cases(const std::vector<RuleCase>& cases) {
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<FieldItem> items = field(c.read, c.extra);
    int32_t check = -1;
    fld_apply_rules(c.type, items.data(), static_cast<int32_t>(items.size()), &check);
    EXPECT_EQ(codes(items), c.want);
    EXPECT_EQ(check, c.check);
    for (const FieldItem& it : items) {
      if (it.count > 0) {
        EXPECT_EQ(it.code, it.alt_code[0]) << "the choice is alternative 0";
        EXPECT_EQ(it.score, it.alt_score[0]);
      }
    }
  }
}

TEST(FieldRules, LetterPrefixThenDigits) {
  run_cases({
      {"valid prefix, two letters and digits", 1, "B-AB1234", {}, "B-AB1234", 0},
      {"blank separator becomes a dash", 1, "HP AB12", {}, "HP-AB12", 0},
      {"digit prefix repaired by a cheap letter alternative", 1, "8-AB12", {{0, {{'8', 10}, {'B', 20}}}}, "B-AB12", 0},
      // The prefix search refuses a cost of 766, so the field fails; the digit still takes
      // its letter alternative afterwards.
      {"repair costing 766 or more is refused", 1, "8-AB12", {{0, {{'8', 10}, {'B', 766}}}}, "B-AB12", 1},
      {"zero in the prefix is the letter O", 1, "0F-AB1", {}, "OF-AB1", 0},
      {"small umlaut in the prefix is a capital", 1, "L\xFC" "D-AB1", {}, "L\xDC" "D-AB1", 0},
      {"unlisted prefix without alternatives", 1, "QQ-AB12", {}, "QQ-AB12", 1},
      {"no separator among the first four", 1, "ABCDE123", {}, "ABCDE123", 1},
      {"nothing after the separator", 1, "B- -", {}, "B- -", 1},
      {"digit opening the second part becomes a letter", 1, "B-1B12", {{2, {{'1', 10}, {'I', 30}}}}, "B-IB12", 0},
      {"zero in the second part's letters", 1, "B-A012", {}, "B-AO12", 0},
      {"letter among the digits takes its digit", 1, "B-AB1Z34", {{5, {{'Z', 10}, {'2', 40}}}}, "B-AB1234", 0},
      {"letter among the digits without a digit", 1, "B-AB1Z34", {}, "B-AB1Z34", 1},
      {"digits end at the first blank", 1, "B-AB12 Z", {}, "B-AB12 Z", 0},
  });
}

TEST(FieldRules, PrefixSearchTakesFirstCheapestCombination) {
  // "8P" is no prefix; alternatives give "BP" and "HP" at equal cost and "HP" cheaper
  // with the second item's 'R' (HR): the cheapest wins, the first met on a tie.
  std::vector<FieldItem> items =
      field("8P-A1", {{0, {{'8', 5}, {'B', 20}, {'H', 20}}}, {1, {{'P', 10}, {'R', 3}}}});
  int32_t check = -1;
  fld_apply_rules(1, items.data(), 5, &check);
  EXPECT_EQ(codes(items), "BR-A1");  // BR (20 + 3) beats BP and HP (20 + 10); HR ties BR later
  EXPECT_EQ(check, 0);
  EXPECT_EQ(items[0].count, 1);
  EXPECT_EQ(items[0].score, 20);
  EXPECT_EQ(items[0].alt_code[1], kFldBlank);
  EXPECT_EQ(items[0].x0, 0) << "taking an alternative keeps the item's columns";
}

TEST(FieldRules, LettersAndCase) {
  run_cases({
      {"zero is O in a letter field", 2, "B0B", {}, "BOB", 2},
      {"type 6 follows type 2", 6, "B0B", {}, "BOB", 2},
      {"capitals drop small alternatives", 2, "ABcD", {{2, {{'c', 10}, {'C', 12}, {'e', 30}}}}, "ABCD", 2},
      {"more small letters keep them", 2, "abcD", {{2, {{'c', 10}, {'C', 12}}}}, "abcD", 2},
      {"an item of small letters only stays", 2, "ABcD", {{2, {{'c', 10}, {'e', 12}}}}, "ABcD", 2},
      {"capital field makes umlauts capital", 2, "M\xFC" "LLER", {}, "M\xDC" "LLER", 2},
  });
  // Dropped small alternatives leave the others in order, with their scores.
  std::vector<FieldItem> items = field("ABC", {{1, {{'b', 10}, {'8', 15}, {'h', 20}, {'B', 25}}}});
  fld_fix_case(items.data(), 3);
  EXPECT_EQ(items[1].count, 2);
  EXPECT_EQ(items[1].code, '8');
  EXPECT_EQ(items[1].score, 15);
  EXPECT_EQ(items[1].alt_code[1], 'B');
  EXPECT_EQ(items[1].alt_mask[1], 3);
}

TEST(FieldRules, LettersAndDigits) {
  run_cases({
      {"digit between letters becomes a letter", 3, "A1B", {{1, {{'1', 10}, {'I', 20}}}}, "AIB", 0},
      {"digit at the edge stays", 3, "1AB", {{0, {{'1', 10}, {'I', 20}}}}, "1AB", 0},
      {"digit between digits stays", 3, "212", {{1, {{'1', 10}, {'I', 20}}}}, "212", 0},
  });
  // The umlaut step adds 'Ö' under an 'O' (the zero became 'O' first), once.
  std::vector<FieldItem> items = field("B0OT", {{2, {{'O', 10}, {'Q', 20}, {kFldOUml, 30}}}});
  int32_t check = -1;
  fld_apply_rules(3, items.data(), 4, &check);
  EXPECT_EQ(codes(items), "BOOT");
  ASSERT_EQ(items[1].count, 2);
  EXPECT_EQ(items[1].alt_code[1], kFldOUml);
  EXPECT_EQ(items[1].alt_score[1], items[1].alt_score[0]);
  EXPECT_EQ(items[2].count, 3) << "an umlaut already among the alternatives is not added";
  // Eight alternatives stay eight: the last falls off.
  std::vector<Alt> eight;
  for (UCOD c : {'u', 'n', 'v', 'w', 'y', 'a', 'e', 'h'}) eight.push_back({c, 10});
  items = field("u", {{0, eight}});
  fld_add_umlaut_alts(items.data(), 1);
  EXPECT_EQ(items[0].count, 8);
  EXPECT_EQ(items[0].alt_code[1], kFldUUmlSmall);
  EXPECT_EQ(items[0].alt_code[2], 'n');
  EXPECT_EQ(items[0].alt_code[7], 'e');
}

TEST(FieldRules, CodeAndName) {
  run_cases({
      {"five digits, a blank and a word", 7, "12345 MA1N", {{2, {{'S', 10}, {'3', 20}}}, {8, {{'1', 10}, {'I', 20}}}},
       "12345+MAIN", 2},
      {"type 8 follows type 7", 8, "1234 B0NN", {}, "1234+BONN", 2},
      {"a zero of the code stays a digit", 8, "10345 BONN", {{1, {{'0', 10}, {'D', 20}}}}, "10345+BONN", 2},
      {"three digits: the '+' only", 7, "12S AB", {{2, {{'S', 10}, {'5', 20}}}}, "12S+AB", 2},
      {"no word after the separator", 7, "12345  ", {}, "12345++", 2},
  });
  std::vector<FieldItem> items = field("12345 AB");
  int32_t check = -1;
  fld_apply_rules(7, items.data(), 8, &check);
  EXPECT_EQ(items[5].score, 0) << "the separator is reported";
  EXPECT_EQ(items[5].count, 1);
  EXPECT_EQ(items[5].y0, items[4].y0);
  EXPECT_EQ(items[5].y1, items[4].y1);
}

TEST(FieldRules, DigitGroupsAndDots) {
  run_cases({
      {"groups of 6, 4 and 7", 4, "123456 1234 1234567", {}, "123456 1234 1234567", 0},
      {"wide gaps and a trailing blank", 4, "123456   1234  1234567 ", {}, "123456   1234  1234567 ", 0},
      {"missing gap", 4, "1234561234 1234567", {}, "1234561234 1234567", 1},
      {"short last group", 4, "123456 1234 123456", {}, "123456 1234 123456", 1},
      {"short alternative dropped", 4, "123456 1234 1234567", {{0, {{'8', 5, 12}, {'1', 9}}}}, "123456 1234 1234567",
       0},
      {"an item of short alternatives becomes a blank", 4, "123456 1234 1234567", {{3, {{'7', 5, 12}}}},
       "123 56 1234 1234567", 1},
      {"blanks become dots", 9, "12 34  5", {}, "12.34..5", 2},
  });
  std::vector<FieldItem> items = field("123456 1234 1234567", {{0, {{'8', 5, 12}, {'1', 9}, {'7', 11}}}});
  int32_t check = -1;
  fld_apply_rules(4, items.data(), static_cast<int32_t>(items.size()), &check);
  EXPECT_EQ(items[0].score, 9);
  EXPECT_EQ(items[0].count, 1) << "every item keeps at most one alternative";
  EXPECT_EQ(items[0].alt_y1[0] - items[0].alt_y0[0], 30) << "boxes move with their codes";
}

TEST(FieldRules, CheckedIdentifier) {
  const std::string good = "WVWZZZ1JZ3W386752 4";  // check character 4
  run_cases({
      {"matching check character is hidden", 5, good, {}, "WVWZZZ1JZ3W386752  ", 0},
      {"short identifier with matching check", 5, "1        2", {}, "1         ", 0},
      {"mismatch repaired by one alternative", 5, "WVWZZZ1JZ3W386753 4", {{16, {{'3', 10}, {'2', 30}}}},
       "WVWZZZ1JZ3W386752  ", 1},
      {"cheapest repair wins", 5, "WVWZZZ1JZ3W386753 4",
       {{16, {{'3', 10}, {'2', 30}}}, {14, {{'7', 10}, {'1', 15}}}}, "WVWZZZ1JZ3W386153  ", 1},
      {"mismatch without a repair", 5, "WVWZZZ1JZ3W386753 4", {}, "WVWZZZ1JZ3W386753  ", 1},
      {"check character taken from its alternatives", 5, good, {{18, {{'A', 10}, {'4', 30}}}}, "WVWZZZ1JZ3W386752  ",
       0},
      {"check character that is no digit or X", 5, good, {{18, {{'A', 10}}}}, "WVWZZZ1JZ3W386752  ", 1},
      {"too short a field", 5, "WVWZZZ1 4", {}, "WVWZZZ1 4", 1},
      {"last but one not blank", 5, "WVWZZZ1JZ3W3867524", {}, "WVWZZZ1JZ3W3867524", 1},
      {"character after the blank", 5, "WVWZZZ1 Z3W386752 4", {}, "WVWZZZ1 Z3W386752  ", 1},
      {"maker code from alternatives", 5, good, {{1, {{'Y', 10}, {'V', 20}}}}, "WVWZZZ1JZ3W386752  ", 0},
      {"capital in the last five becomes a digit", 5, good, {{13, {{'G', 10}, {'6', 20}}}}, "WVWZZZ1JZ3W386752  ",
       0},
      {"7 under a Z at the fourth place", 5, good, {{3, {{'7', 10}, {'Z', 11}}}}, "WVWZZZ1JZ3W386752  ", 0},
  });
}

TEST(FieldRules, MakerCodeSlack) {
  // "VVW": 'W' under the first 'V' costs 30 more; the slack is 24, or 64 for a field that
  // may read WVW.
  std::vector<FieldItem> items = field("VVW", {{0, {{'V', 10}, {'W', 40}}}});
  fld_fix_maker_code(items.data(), 24);
  EXPECT_EQ(codes(items), "VVW");
  EXPECT_EQ(items[0].count, 2) << "nothing changes when no code is below the limit";
  fld_fix_maker_code(items.data(), 64);
  EXPECT_EQ(codes(items), "WVW");
  EXPECT_EQ(items[0].count, 1);
  // Through the rule: alternative 1 of the first character being 'W' selects slack 64.
  items = field("VVWZZZ1JZ3W386752 4", {{0, {{'V', 10}, {'W', 40}}}});
  int32_t check = -1;
  fld_apply_rules(5, items.data(), static_cast<int32_t>(items.size()), &check);
  EXPECT_EQ(codes(items), "WVWZZZ1JZ3W386752  ");
  EXPECT_EQ(check, 0);
}

TEST(FieldRules, CommonSteps) {
  // A short 'Ä' reaches 34 rows up (not above row 0); the item's top follows alternative 0.
  std::vector<FieldItem> items = field("A", {{0, {{kFldAUml, 10, 20}, {kFldAUml, 12, 20}}}});
  items[0].alt_y0[0] = 10, items[0].alt_y1[0] = 30;
  int32_t check = -1;
  fld_apply_rules(2, items.data(), 1, &check);
  EXPECT_EQ(items[0].alt_y0[0], 0);
  EXPECT_EQ(items[0].y0, 0);
  EXPECT_EQ(items[0].alt_y0[1], 40 + 20 - 34);
  // 'D' tied with '0', 'O' or 'o' gives way to it; an untied 'D' stays.
  run_cases({
      {"D tied with O", 3, "ADA", {{1, {{'D', 10}, {'O', 10}}}}, "AOA", 0},
      {"D tied with zero", 2, "ADA", {{1, {{'D', 10}, {'0', 10}}}}, "AOA", 2},
      {"D ahead of O", 3, "ADA", {{1, {{'D', 10}, {'O', 11}}}}, "ADA", 0},
  });
  items = field("AB");
  fld_apply_rules(0, items.data(), 2, &check);
  EXPECT_EQ(check, 2);
  fld_apply_rules(10, items.data(), 2, &check);
  EXPECT_EQ(check, 2);
  EXPECT_EQ(codes(items), "AB");
}

TEST(FieldTables, PrefixTableHoldsExactly779Prefixes) {
  const uint8_t* t = fld_prefix_table();
  int32_t bits = 0;
  for (int32_t i = 0; i < kFldPrefixBytes; ++i)
    for (uint8_t b = t[i]; b != 0; b = static_cast<uint8_t>(b & (b - 1))) ++bits;
  EXPECT_EQ(bits, 779);
  auto value = [](const char* p) {
    int32_t v = 0, mul = 1;
    for (; *p != 0; ++p, mul *= 30) v += fld_prefix_letter_value(static_cast<uint8_t>(*p)) * mul;
    return v;
  };
  for (const char* p : {"A", "HP", "HOT", "HR", "A\xD6", "\xD6HR", "\xDC" "B", "ZZ", "QLB", "D\xDCW"})
    EXPECT_TRUE(fld_is_prefix(value(p))) << p;
  for (const char* p : {"O", "I", "HQ", "ZZZ", "AAA", "\xC4"}) EXPECT_FALSE(fld_is_prefix(value(p))) << p;
  EXPECT_EQ(value("HP"), 488);
  EXPECT_TRUE(t[488 / 8] & (128 >> (488 % 8)));
  EXPECT_FALSE(fld_is_prefix(0));
  EXPECT_FALSE(fld_is_prefix(-1));
  EXPECT_FALSE(fld_is_prefix(kFldPrefixValues));
  EXPECT_EQ(fld_prefix_letter_value('a'), 0);
  EXPECT_EQ(fld_prefix_letter_value(kFldUUml), 29);
  EXPECT_EQ(fld_prefix_letter_value(0x1DC), 0);
}

TEST(FieldTables, MakerCodes) {
  ASSERT_EQ(fld_maker_code_count(), 300);
  for (int32_t i = 0; i < 300; ++i) {
    ASSERT_EQ(std::strlen(fld_maker_code(i)), 3u);
    EXPECT_TRUE(fld_is_maker_code(fld_maker_code(i))) << fld_maker_code(i);
    if (i > 0) {
      EXPECT_LT(std::strcmp(fld_maker_code(i - 1), fld_maker_code(i)), 0) << i;
    }
  }
  EXPECT_STREQ(fld_maker_code(0), "J81");
  EXPECT_STREQ(fld_maker_code(299), "ZX1");
  EXPECT_EQ(fld_maker_code(300), nullptr);
  for (const char* s : {"", "WV", "WVWX", "WVX", "J80", "ZX2", "AAA", "wvw"}) EXPECT_FALSE(fld_is_maker_code(s)) << s;
}

TEST(FieldTables, CheckCharacter) {
  const struct {
    const char* s;
    char want;
  } cases[] = {
      {"", '0'},       {"1", '2'},          {"5", 'X'},  {"12", '7'},  {"O", '0'},  {"A", '2'},
      {"J", '2'},      {"S", '4'},          {"JSAZ", '1'}, {"00000000100000000", 'X'},
      {"WVWZZZ1JZ3W386752", '4'}, {"WDB1234567F000001", '4'}, {"000000000000000000", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(fld_check_char(c.s), c.want) << c.s;
}

TEST(FieldTypes, SetsAndTable) {
  const struct {
    int32_t type;
    int32_t chars;
    const char* gaps;
    bool straighten, pieces;
  } cases[] = {
      {1, 40, "-", true, false},     {2, 59, "\x01-./", false, true}, {3, 68, "\x01-./", false, true},
      {4, 10, "\x01", true, true},   {5, 33, "\x01", true, true},     {6, 59, "\x01-./", false, true},
      {7, 68, "\x01-./", false, true}, {8, 68, "\x01-./", false, true}, {9, 10, ".", true, true},
  };
  uint8_t table[kUcodRange];
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    const FieldTypeInfo* info = fld_type_info(c.type);
    ASSERT_NE(info, nullptr);
    fld_allowed_table(info->chars, table);
    int32_t n = 0;
    for (uint8_t f : table) n += f;
    EXPECT_EQ(n, c.chars);
    EXPECT_EQ(table['O'], 0) << "no set holds the capital O";
    EXPECT_EQ(table['0'], 1);
    std::string gaps;
    for (const UCOD* g = info->gaps; *g != 0; ++g) gaps += static_cast<char>(*g);
    EXPECT_EQ(gaps, c.gaps);
    EXPECT_EQ(info->straighten, c.straighten);
    EXPECT_EQ(info->pieces, c.pieces);
  }
  fld_allowed_table(fld_type_info(5)->chars, table);
  EXPECT_EQ(table['I'] + table['Q'], 0);
  fld_allowed_table(fld_type_info(2)->chars, table);
  EXPECT_EQ(table['5'], 0);
  EXPECT_EQ(table[kFldSharpS], 1);
  EXPECT_TRUE(fld_type_info(1)->half_width_first);
  EXPECT_EQ(fld_type_info(9)->band_margin, 24);
  EXPECT_EQ(fld_type_info(0), nullptr);
  EXPECT_EQ(fld_type_info(10), nullptr);
}

}  // namespace
