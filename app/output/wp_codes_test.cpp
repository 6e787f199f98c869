// The legacy code tables as the program loads them: "ebcdt500" byte for byte with its inverse,
// "pseudo", the OEM form of the native build, and the selectors that give nothing.
#include "app/output/wp_codes.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/output/output_host.h"
#include "app/output/testing/wp_fixtures.h"

namespace {

class CodeTables : public ::testing::Test {
 protected:
  void SetUp() override {
    out_reset_default();
    outtest::use_legacy_resources();
  }
  void TearDown() override { out_reset_default(); }
};

TEST_F(CodeTables, EbcdicFirstHalfAsGivenSecondHalfItsInverse) {
  uint8_t t[kWpTableBytes];
  ASSERT_EQ(wp_load_code_table(t, kWpTableEbcdic), t);
  EXPECT_EQ(std::vector<uint8_t>(t, t + 256), outtest::ebcdic_fixture());
  EXPECT_EQ(t[0], 0x06);
  EXPECT_EQ(t[254], 0x40);
  for (int e = 0; e < 256; ++e) {
    const uint8_t back = t[256 + e];
    if (back != 255) {
      EXPECT_EQ(t[back], e) << "EBCDIC " << e;  // maps back to a code that gives it
    }
  }
  for (int p = 0; p < 256; ++p) {
    if (t[p] != 0xFF) {
      EXPECT_NE(t[256 + t[p]], 255) << "pseudo " << p;  // every byte written reads back
    }
  }
  EXPECT_EQ(t[256 + 0x81], 27);  // "a" and a letter shown as "a": the plain letter
}

TEST_F(CodeTables, PseudoAndItsOemForm) {
  uint8_t ansi[kWpTableBytes], oem[kWpTableBytes];
  ASSERT_EQ(wp_load_code_table(ansi, kWpTableAnsi), ansi);
  ASSERT_EQ(wp_load_code_table(oem, kWpTableOem), oem);
  EXPECT_EQ(ansi[256 + 'A'], 1);
  const uint8_t e_acute = ansi[256 + 0xE9];
  EXPECT_EQ(ansi[e_acute], 0xE9);
  EXPECT_EQ(oem[e_acute], 0x82);  // code page 437
  EXPECT_EQ(oem[1], 'A');
  EXPECT_EQ(std::vector<uint8_t>(oem + 256, oem + 512), std::vector<uint8_t>(ansi + 256, ansi + 512));
}

TEST_F(CodeTables, OtherSelectorsAndMissingTablesLeaveTheBufferAlone) {
  uint8_t t[kWpTableBytes];
  for (int32_t selector : {-1, 1, 7, 10, 255}) {
    std::fill(t, t + kWpTableBytes, 0xAB);
    EXPECT_EQ(wp_load_code_table(t, selector), nullptr) << selector;
    EXPECT_EQ(std::count(t, t + kWpTableBytes, 0xAB), kWpTableBytes);
  }
  out_reset_default();  // no resources at all
  std::fill(t, t + kWpTableBytes, 0xAB);
  EXPECT_EQ(wp_load_code_table(t, kWpTableAnsi), nullptr);
  EXPECT_EQ(std::count(t, t + kWpTableBytes, 0xAB), kWpTableBytes);
}

}  // namespace
