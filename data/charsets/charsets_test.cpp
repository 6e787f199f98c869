#include "data/charsets/charsets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

bool has(const std::vector<uint16_t>& list, uint16_t code) {
  return std::find(list.begin(), list.end(), code) != list.end();
}

TEST(Charsets, ListsAreTerminatedUniqueAndFitAHostBuffer) {
  for (int32_t language = 0; language < 200; ++language) {
    const std::vector<uint16_t> list = charsets::language_charset(language);
    if (list.empty()) continue;
    SCOPED_TRACE(language);
    EXPECT_EQ(list.back(), 0);
    EXPECT_LE(list.size(), 260u);  // the hosts' conversion buffer
    std::set<uint16_t> seen(list.begin(), list.end() - 1);
    EXPECT_EQ(seen.size(), list.size() - 1) << "a code twice";
    EXPECT_FALSE(seen.count(0));
    for (uint16_t c : seen) EXPECT_TRUE(c < 1280 || c == 8364) << c;
    for (uint16_t c = 33; c <= 126; ++c) EXPECT_TRUE(seen.count(c)) << c;
    EXPECT_TRUE(seen.count(0xAB) && seen.count(0xBB) && seen.count(0xB0) && seen.count(8364));
  }
}

TEST(Charsets, EachLanguageKeepsItsOwnLetters) {
  struct Case {
    int32_t language;
    uint16_t in, out;
  };
  const Case cases[] = {
      {1, 'f', 0xF1},      // English: no ñ
      {2, 0xDF, 0xF1},     // German: ß, no ñ
      {3, 0x153, 0xDF},    // French: œ, no ß
      {4, 0xF1, 0xE4},     // Spanish: ñ, no ä
      {30, 0x131, 0xDF},   // Turkish: dotless i
      {32, 0x44F, 0x456},  // Russian: я, no Ukrainian і
      {34, 0x491, 0x44B},  // Ukrainian: ґ, no ы
      {17, 0x3C9, 0x44F},  // Greek: ω, no Cyrillic
  };
  for (const Case& c : cases) {
    const std::vector<uint16_t> list = charsets::language_charset(c.language);
    EXPECT_TRUE(has(list, c.in)) << c.language;
    EXPECT_FALSE(has(list, c.out)) << c.language;
  }
  EXPECT_TRUE(has(charsets::language_charset(32), 'R')) << "Cyrillic pages keep Latin words";
  // The number sign (the engine's code 1024) on Cyrillic pages only.
  EXPECT_TRUE(has(charsets::language_charset(32), 1024));
  EXPECT_TRUE(has(charsets::language_charset(24), 1024));
  EXPECT_FALSE(has(charsets::language_charset(17), 1024));
  EXPECT_FALSE(has(charsets::language_charset(1), 1024));
  EXPECT_TRUE(charsets::language_charset(9999).empty());
}

}  // namespace
