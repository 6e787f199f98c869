// The export code tables: every CvtTable byte against iconv's mapping of its code page (native
// builds, where iconv is), the pseudo table against the pseudo code list and its inverse,
// loading for the current language, a missing table, the legacy byte of a character, and the
// double-byte tables' lookups.
#include "app/output/export_tables.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/output/lang_tables.h"
#include "app/output/output_host.h"
#include "app/output/testing/generated_tables.h"
#include "app/output/wide_code_pages.h"

#if !defined(_WIN32)
#include <iconv.h>
#endif

namespace {

std::vector<uint8_t> read_table(const char* name, size_t size) {
  std::vector<uint8_t> t(size);
  FILE* f = std::fopen(outtest::generated_table_path(name).c_str(), "rb");
  if (!f) return {};
  const size_t n = std::fread(t.data(), 1, size, f);
  std::fclose(f);
  return n == size ? t : std::vector<uint8_t>{};
}

#if !defined(_WIN32)
// Converts in_len bytes with iconv; the output when it is exactly out_len bytes, else -1.
int convert(iconv_t cd, const char* in, size_t in_len, size_t out_len) {
  char buf[4], out[4];
  std::memcpy(buf, in, in_len);
  char* ip = buf;
  char* op = out;
  size_t il = in_len, ol = sizeof out;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || static_cast<size_t>(op - out) != out_len) return -1;
  return out_len == 1 ? static_cast<uint8_t>(out[0]) : static_cast<uint8_t>(out[0]) | static_cast<uint8_t>(out[1]) << 8;
}
// iconv's byte for a character of the code page, and its character of a byte; -1 for none.
int iconv_byte(iconv_t cd, uint16_t u) {
  const char in[2] = {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
  return convert(cd, in, 2, 1);
}
int iconv_char(iconv_t cd, uint8_t b) {
  const char in[1] = {static_cast<char>(b)};
  return convert(cd, in, 1, 2);
}

TEST(ExportCodeTables, EveryByteAgreesWithIconv) {
  const struct {
    const char* table;
    const char* page;
  } pages[] = {{"ucod2lat", "CP1252"}, {"ucod2eas", "CP1250"}, {"ucod2bal", "CP1257"},
               {"ucod2cyr", "CP1251"}, {"ucod2grk", "CP1253"}, {"ucod2trk", "CP1254"}};
  for (const auto& p : pages) {
    SCOPED_TRACE(p.table);
    const std::vector<uint8_t> t = read_table(p.table, kCvtTableBytes);
    ASSERT_FALSE(t.empty());
    iconv_t to = iconv_open(p.page, "UCS-2LE");
    iconv_t from = iconv_open("UCS-2LE", p.page);
    ASSERT_NE(to, reinterpret_cast<iconv_t>(-1));
    ASSERT_NE(from, reinterpret_cast<iconv_t>(-1));
    for (int u = 1; u < kUcodRange; ++u) {
      const int b = iconv_byte(to, static_cast<uint16_t>(u));
      // A byte iconv leaves undefined stands for the C1 control of its value (0x81 -> U+0081).
      const bool undefined_c1 = u >= 0x80 && u <= 0x9F && iconv_char(from, static_cast<uint8_t>(u)) < 0;
      if (undefined_c1) {
        EXPECT_TRUE(t[u] == 0 || t[u] == u) << "U+" << std::hex << u;
      } else {
        EXPECT_EQ(t[u], b < 0 ? 0 : b) << "U+" << std::hex << u;
      }
    }
    for (int b = 1; b < 256; ++b) {
      const int c = iconv_char(from, static_cast<uint8_t>(b));
      const int back = t[kUcodRange + 2 * b] << 8 | t[kUcodRange + 2 * b + 1];
      if (c >= 0) {
        EXPECT_EQ(back, c) << "byte " << std::hex << b;
      }
    }
    iconv_close(to);
    iconv_close(from);
  }
}
#endif

TEST(ExportCodeTables, PseudoTableFollowsThePseudoCodeAndIsItsOwnInverse) {
  const std::vector<uint8_t> t = read_table("pseudo", kPseudoTableBytes);
  ASSERT_EQ(t.size(), 512u);
  const struct {
    int code, ansi;
  } cases[] = {{0, 0x0A},  {1, 'A'},   {26, 'Z'},   {27, 'a'},   {52, 'z'},   {53, '0'},  {62, '9'},
               {63, '`'},  {64, '!'},  {65, '"'},   {66, '$'},   {69, '\''},  {72, '+'},  {78, ';'},
               {82, '_'},  {83, 0},    {87, 0},     {88, 0xF0},  {103, 0xFF}, {104, 0},   {109, '*'},
               {110, '#'}, {114, '\\'}, {120, '@'}, {121, 0},    {127, 0},    {128, 0x80}, {239, 0xEF},
               {240, 0},   {248, 0},   {253, 0},    {254, 0x20}, {255, 0}};
  for (const auto& c : cases) EXPECT_EQ(t[c.code], c.ansi) << "pseudo " << c.code;
  for (int b = 0; b < 256; ++b) {
    const int code = t[256 + b];
    const bool control = b <= 0x09 || (b >= 0x0B && b <= 0x1F) || b == 0x7F;
    if (control) {
      EXPECT_EQ(code, 255) << "byte " << b;
    } else {
      EXPECT_EQ(t[code], b) << "byte " << b;  // the inverse of the first half
    }
  }
}

class ExportLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    out_reset_default();
    outtest::use_generated_tables();
  }
  void TearDown() override {
    exp_unload_tables();
    out_reset_default();
  }
};

TEST_F(ExportLoad, LoadsTheLanguagesTablesAndTheirEuroByte) {
  const struct {
    int32_t language;
    uint8_t euro, e_acute_or_zhe;
    UCOD letter;
  } cases[] = {{2, 0x80, 0xE9, 0xE9},      {32, 0x88, 0xC6, 0x416}, {17, 0x80, 0xC1, 0x391},
               {128, 0x80, 0xE9, 0xE9},    {119, 0x80, 0xE6, 0x119}, {30, 0x80, 0xFD, 0x131},
               {999, 0x80, 0xE9, 0xE9}};  // an unknown language takes the Latin table
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    ASSERT_EQ(exp_load_ucod_table(c.language), 0);
    EXPECT_TRUE(exp_tables().loaded);
    EXPECT_EQ(exp_tables().euro_byte, c.euro);
    EXPECT_EQ(cvt_ucod_to_byte(exp_tables().cvt, c.letter), c.e_acute_or_zhe);
  }
  EXPECT_TRUE(out_default_record().reports.empty());
}

TEST_F(ExportLoad, AMissingTableFailsThePageAndLeavesNoStaleTable) {
  ASSERT_EQ(exp_load_ucod_table(1), 0);
  out_default_record().resources = [](const char*, const char* name, uint8_t* out, uint32_t size) -> int32_t {
    return std::string(name) == "ucod2cyr" ? -1 : 0;
  };
  EXPECT_EQ(exp_load_ucod_table(32), -5);
  EXPECT_FALSE(exp_tables().loaded);
  EXPECT_EQ(out_default_record().reports, (std::vector<OutputReport>{{0x1500, 200, 115}}));
  EXPECT_EQ(out_default_record().job_error, 36);
  // A short resource counts as missing too.
  out_default_record().resources = [](const char*, const char*, uint8_t*, uint32_t) -> int32_t { return 100; };
  EXPECT_EQ(exp_load_ucod_table(1), -5);
  EXPECT_FALSE(exp_tables().loaded);
}

TEST_F(ExportLoad, CharToByte) {
  ASSERT_EQ(exp_load_ucod_table(1), 0);
  const struct {
    UCOD c;
    uint8_t byte;
  } latin[] = {{'A', 1}, {'z', 52}, {'5', 58}, {' ', 254}, {';', 78}, {0xE9, 0xE9}, {0xFC, 100},
               {31, 0xFF}, {0x20AC, 0x80}, {0x416, 255}, {0x2014, 0x97}, {0x2019, 0x92},
               {0x2603, 0xFF}};  // curly quote and dash through code page 1252; a snowman it lacks
  for (const auto& c : latin) EXPECT_EQ(exp_char_to_byte(c.c), c.byte) << std::hex << c.c;
  ASSERT_EQ(exp_load_ucod_table(32), 0);
  EXPECT_EQ(exp_char_to_byte(0x416), 0xC6);   // Zhe in 1251
  EXPECT_EQ(exp_char_to_byte(0x20AC), 0x88);  // the euro sign of code page 1251
}

TEST(WideCodePages, Lookups) {
  const struct {
    int32_t page;
    uint16_t unit, code;
  } cases[] = {
      {932, 'A', 'A'},       {932, 0x3042, 0x82A0}, {932, 0xFF71, 0xB1},   {932, 0x00A5, 0},
      {936, 0x20AC, 0x80},   {936, 0x4E2D, 0xD6D0}, {949, 0xAC00, 0xB0A1}, {949, 0x20AC, 0xA2E6},
      {950, 0x4E2D, 0xA4A4}, {950, 0x20AC, 0xA3E1}, {950, 0x00A5, 0},      {932, 0xD800, 0},
      {1252, 'A', 0},
  };
  for (const auto& c : cases) EXPECT_EQ(exp_unicode_to_wide(c.page, c.unit), c.code) << c.page << " " << c.unit;
  EXPECT_TRUE(exp_has_wide_table(949));
  EXPECT_FALSE(exp_has_wide_table(1251));
}

}  // namespace
