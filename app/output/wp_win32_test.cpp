// The legacy route on Windows (under Wine, 32-bit): the headers and code tables as resources of
// the program, the OEM form of "pseudo" through the system with code page 437 (the test's
// locale is fixed), and plain text through files opened as the export opens them: text mode
// for code 14 (CR LF), binary for code 19 (LF).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/output/output_host.h"
#include "app/output/testing/wp_fixtures.h"
#include "app/output/wp_body.h"
#include "app/output/wp_codes.h"
#include "app/output/wp_headers.h"
#include "app/output/wp_layout.h"

namespace {

using outtest::fmt;

std::string contents(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

TEST(LegacyResources, HeadersAreTheFixturesByteForByte) {
  for (int id = kWpHeaderWs2000; id <= kWpHeaderUnits; ++id) {
    SCOPED_TRACE(id);
    HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(id), kWpHeaderType);
    ASSERT_NE(found, nullptr);
    const auto* p = static_cast<const uint8_t*>(LockResource(LoadResource(nullptr, found)));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(p, p + SizeofResource(nullptr, found)), outtest::header_fixture(id));
  }
}

TEST(LegacyResources, CodeTablesAndTheOemFormOfCodePage437) {
  out_reset_default();
  ASSERT_EQ(GetOEMCP(), 437u);
  uint8_t ebcdic[kWpTableBytes], ansi[kWpTableBytes], oem[kWpTableBytes];
  ASSERT_EQ(wp_load_code_table(ebcdic, kWpTableEbcdic), ebcdic);
  EXPECT_EQ(std::vector<uint8_t>(ebcdic, ebcdic + 256), outtest::ebcdic_fixture());
  ASSERT_EQ(wp_load_code_table(ansi, kWpTableAnsi), ansi);
  ASSERT_EQ(wp_load_code_table(oem, kWpTableOem), oem);
  EXPECT_EQ(oem[ansi[256 + 0xE9]], 0x82);
  EXPECT_EQ(oem[ansi[256 + 'Z']], 'Z');
  std::fill(oem, oem + kWpTableBytes, 0x5A);
  EXPECT_EQ(wp_load_code_table(oem, 3), nullptr);
  EXPECT_EQ(std::count(oem, oem + kWpTableBytes, 0x5A), kWpTableBytes);
}

class WindowsPlainText : public ::testing::Test {
 protected:
  void SetUp() override {
    out_reset_default();
    ASSERT_NE(wp_load_code_table(table_, kWpTableAnsi), nullptr);
    std::remove(path_.c_str());
    std::ofstream(path_, std::ios::binary).flush();
  }
  void TearDown() override {
    clip_free(&clip_);
    std::remove(path_.c_str());
    out_reset_default();
  }
  // Lays out a byte stream (the table layout for code 19) and writes it as the export does:
  // the file opened for update in text mode for code 14, in binary mode for code 19.
  std::string page(const std::string& stream, int code, int32_t spacing = 7) {
    CountedText src{fmt(stream + "|"), 0}, formatted{{}, 20000}, staging{{}, 20000};
    const int32_t r = code == 19 ? wp_layout_table(src, formatted, ',') : wp_layout_text(src, formatted, 1, spacing);
    EXPECT_EQ(r, 0);
    FILE* f = std::fopen(path_.c_str(), code == 19 ? "rb+" : "r+");
    EXPECT_NE(f, nullptr);
    wp_body_text(formatted, staging, f, '~', table_, 1, nullptr);
    std::fclose(f);
    wp_body_memory(formatted, staging, nullptr, '~', table_, 1, &clip_);
    return contents(path_);
  }
  uint8_t table_[kWpTableBytes];
  ClipboardBlock clip_;
  std::string path_ = testing::TempDir() + "glyph_wp_plain.txt";
};

TEST_F(WindowsPlainText, Code14EndsLinesCrLfAndBreaksPagesWith0C) {
  EXPECT_EQ(page("ab,cd\na,,,b\n", 14), "ab,cd\r\na,,,b\r\n");
  EXPECT_EQ(page("ef\n", 14), "ab,cd\r\na,,,b\r\n\x0C\r\nef\r\n");
  EXPECT_EQ(std::string(clip_text(clip_), clip_length(clip_) + 1), std::string("ab,cd\r\na,,,b\r\nef\r\n") + '\0');
}

TEST_F(WindowsPlainText, Code19EndsLinesLfAndSeparatesCellsByTabs) {
  EXPECT_EQ(page("{&0}a\n{&1}b b\n{&2}1 2 , 5\n", 19), "a\tb b\t12,5\n");
  EXPECT_EQ(page("{&0}c\n", 19), "a\tb b\t12,5\n\x0C\nc\n");
}

TEST_F(WindowsPlainText, ParagraphsBecomeLines) {
  EXPECT_EQ(page("abcd efgh\nabcd efgh\nabcd efgh\n", 14), "abcd efgh abcd efgh abcd efgh\r\n");
  std::remove(path_.c_str());
  std::ofstream(path_, std::ios::binary).flush();
  EXPECT_EQ(page("abcdefghij\n\n    abcd\n    efgh\n    ijkl\n", 14, 1), "abcdefghij\r\n\r\n    abcd     efgh ijkl\r\n");
}

}  // namespace
