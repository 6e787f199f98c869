// Code conversion of the Asian recognizer's candidates: known values of each code page, the
// binding's own unmapped areas and the euro byte, and the language types' code pages.
#include "engine/asian/afe_codepage.h"

#include <gtest/gtest.h>

namespace {

struct Sample {
  int32_t codepage;
  uint16_t code;
  UCOD expected;
};

TEST(AfeCodePage, ConvertsKnownCodes) {
  const Sample samples[] = {
      {932, 0x82A0, 0x3042},  // hiragana a
      {949, 0xB1DB, 0xAE00},  // hangul geul
      {950, 0xA440, 0x4E00},  // one
      {936, 0xB0A1, 0x554A},
      {936, 0x0080, 0x20AC},  // the euro byte
      {932, 0x8140, 0x3000},  // ideographic space
      {932, 0x00B1, 0xFF71},  // half-width katakana
      {932, 0xFA40, 0x2170},  // the vendor extension after the user area stays mapped
      {950, 0xC67E, 0x7C72},  // just below the unmapped area
      {950, 0xC940, 0x4E42},  // just after it
      {950, 0xF9FE, 0x2593},
      {949, 0x0041, 0x0041},
      {936, 0x0041, 0x0041},
      {932, 0x005C, 0x005C},
  };
  for (const Sample& s : samples)
    EXPECT_EQ(afe_code_to_ucod(s.codepage, s.code), s.expected) << s.codepage << " " << std::hex << s.code;
}

TEST(AfeCodePage, UnmappedCodesGiveZero) {
  const Sample samples[] = {
      {932, 0xF040, 0}, {932, 0xF9FC, 0}, {932, 0x0080, 0}, {932, 0x00A0, 0}, {932, 0x00FD, 0},
      {932, 0x00FF, 0}, {932, 0xA040, 0},  // not a lead byte of 932
      {950, 0xC6A5, 0}, {950, 0xC6A1, 0}, {950, 0xC6FE, 0}, {950, 0xC740, 0}, {950, 0xC77E, 0},
      {950, 0xC7A1, 0}, {950, 0xC7FC, 0},
      {936, 0x8130, 0},  // a trail byte the page does not use
      {949, 0x0080, 0},
      {1252, 0x0041, 0}, {0, 0x82A0, 0}, {-1, 0x3042, 0},
  };
  for (const Sample& s : samples)
    EXPECT_EQ(afe_code_to_ucod(s.codepage, s.code), s.expected) << s.codepage << " " << std::hex << s.code;
  // The whole user-defined area of 932.
  for (uint32_t code = 0xF000; code <= 0xF9FF; ++code)
    ASSERT_EQ(afe_code_to_ucod(932, static_cast<uint16_t>(code)), 0) << std::hex << code;
}

TEST(AfeCodePage, LanguageTypesSelectTheirCodePages) {
  EXPECT_EQ(afe_lang_codepage(1), 936);
  EXPECT_EQ(afe_lang_codepage(2), 950);
  EXPECT_EQ(afe_lang_codepage(3), 932);
  EXPECT_EQ(afe_lang_codepage(4), 949);
  EXPECT_EQ(afe_lang_codepage(0), 0);
  EXPECT_EQ(afe_lang_codepage(5), 0);
  EXPECT_EQ(afe_lang_codepage(-1), 0);
}

}  // namespace
