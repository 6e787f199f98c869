// The result stream turned into text: characters, separators, line ends, zone starts and
// counted tags, with a reader that answers element numbers as the engine does (0 included).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "data/charsets/charsets.h"
#include "tools/zeljob_core.h"

namespace {

// Item n reads as the letter 'A' + n, except item 3, which has no text (-1); the answer is
// the item's element number, here the item number itself.
int32_t ZEL_CALL fake_read_one(int32_t item, UCOD* text) {
  if (item == 3) return -1;
  text[0] = static_cast<UCOD>('A' + item);
  text[1] = 0;
  return item;
}

TEST(StreamText, CharactersOfEveryElementNumberSeparatorsLinesAndZones) {
  const std::vector<uint16_t> words = {
      0,      1,      0x9501, 2, 3, 0x8100,  // "AB C" (item 3 has no text), line end
      0xA002, 0x1234, 0x5678,                // a counted tag skips its two data words
      4,      0x9501, 0x9501, 0x8101,        // "E" and trailing separators dropped
      0x9600, 5,                             // a new zone: a blank line before it
      0x81FE, 6, 0x81F9, 0x9501, 7, 0x8100,  // spaces and blanks: one space between words
  };
  EXPECT_EQ(zeljob::stream_text(words.data(), words.size(), fake_read_one), "AB C\nE\n\nF G H\n");
}

// Every language the job names has its own character list, so none runs on the engine's
// default filter (which has no guillemets and lets every language's accents in).
TEST(Languages, EveryNamedLanguageHasACharacterList) {
  int named = 0;
  for (int32_t n = 0; n < 200; ++n) {
    if (zeljob::language_label(n) == "language " + std::to_string(n)) continue;
    ++named;
    EXPECT_FALSE(charsets::language_charset(n).empty()) << zeljob::language_label(n);
  }
  EXPECT_GT(named, 50);
}

}  // namespace
