// The layout converters on hand-written byte streams: one table of cases per converter (input
// stream, settings, expected formatted text), and the failures with their report codes.
#include "app/output/wp_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/output/output_host.h"
#include "app/output/testing/wp_fixtures.h"

namespace {

using outtest::fmt;
using outtest::show;

// One run of wp_layout_text per row. Each expected text starts with {w60}, because the lines of
// these rows are all narrower than the smallest page width.
struct TextCase {
  const char* name;
  const char* stream;  // fmt() notation; the end mark is added
  int32_t merge, spacing;
  const char* expected;  // show() notation
};

// The density in the case names is the share of letters in a line: ab,cd has 4 of 5 (80), a,,,b
// has 2 of 5 (40) and ab,,c has 3 of 5 (60). 80 beside 40 stays two paragraphs, 80 beside 60
// becomes one bracketed paragraph. The final line end goes outside a bracket but stays before a
// closing one. In the hyphen row, ~ replaces the hyphen and the line end after it.
const TextCase kTextCases[] = {
    {"narrow page still 60 wide", "short line\n", 0, 7, "{w60}short line|"},
    {"common indent removed, ends trimmed", "   abcd  \n     efgh\n", 0, 7, "{w60}abcd\n  efgh|"},
    {"unmerged keeps brackets and spaces", "{J}ab  cd\n{J}", 0, 7, "{w60}{J}ab  cd\n{J}|"},
    {"density 80 and 40: two paragraphs", "ab,cd\na,,,b\n", 1, 7, "{w60}ab,cd\na,,,b|"},
    {"density 80 and 60: justified", "ab,cd\nab,,c\n", 1, 7, "{w60}{J}ab,cd\nab,,c\n{J}|"},
    {"sentence end between aligned lines goes on", "abcd,\nabcd.\nabcd,\n", 1, 7,
     "{w60}{J}abcd,\nabcd.\nabcd,\n{J}|"},
    {"sentence end before a line two columns in ends", "abcd,\nabcd.\n  abc\n", 1, 7,
     "{w60}{J}abcd,\nabcd.\n{J}abc|"},
    {"right edges changing: ragged", "abcd\nabcde\nabcd\nabcde\nabcd\n", 1, 7,
     "{w60}{R}abcd\nabcde\nabcd\nabcde\nabcd\n{R}|"},
    {"right edges equal: justified", "abcd\nabcd\nabcd\nabcd\nabcd\n", 1, 7,
     "{w60}{J}abcd\nabcd\nabcd\nabcd\nabcd\n{J}|"},
    {"hyphen joins inner line, stays on the last", "abcd-\nefgh\nijkl-\n", 1, 7,
     "{w60}{R}abcd~efgh\nijkl-\n{R}|"},
    {"spacing 7 shrinks blank lines", "abcd\n\n\n\nefgh\n", 1, 7, "{w60}abcd\n\nefgh|"},
    {"spacing 1 keeps blank lines", "abcd\n\n\n\nefgh\n", 1, 1, "{w60}abcd\n\n\n\nefgh|"},
    {"spacing 7 shrinks runs of spaces", "ab   cd\n", 1, 7, "{w60}ab cd|"},
    {"spacing 1 keeps spaces of a line by itself", "ab   cd\n", 1, 1, "{w60}ab   cd|"},
    {"indented paragraph gets its margins (spacing 1)", "abcdefgh\n\n    abcd\n    abcd\n", 1, 1,
     "{w60}abcdefgh\n\n{J}{L4}abcd\nabcd\n{J}|"},
    {"spacing 7 drops margins", "abcdefgh\n\n    abcd\n    abcd\n", 1, 7, "{w60}abcdefgh\n\n{J}abcd\nabcd\n{J}|"},
    {"first-line indent kept with spacing 1", "  abcd efgh\nabcd efgh ij\nabcd efgh ij\n", 1, 1,
     "{w60}{R}  abcd efgh\nabcd efgh ij\nabcd efgh ij\n{R}|"},
    {"merge drops brackets already there", "{R}abcd\nabcd\n{R}", 1, 7, "{w60}{J}abcd\nabcd\n{J}|"},
};

class LayoutText : public ::testing::TestWithParam<TextCase> {
 protected:
  // The default host collects reports across tests, so it is emptied first; otherwise the check
  // that a successful layout reports nothing could fail on an earlier test's reports.
  void SetUp() override { out_reset_default(); }
  void TearDown() override { out_reset_default(); }
};

TEST_P(LayoutText, FormatsAsExpected) {
  const TextCase& c = GetParam();
  CountedText src{fmt(std::string(c.stream) + "|"), 0};
  CountedText dst{{}, 20000};
  ASSERT_EQ(wp_layout_text(src, dst, c.merge, c.spacing), 0);
  EXPECT_EQ(show(dst.bytes), c.expected);
  EXPECT_TRUE(out_default_record().reports.empty());
}

// The suffix is the row's index, since gtest allows no spaces or punctuation in parameter names. A
// row inserted in the middle therefore renumbers the tests after it.
INSTANTIATE_TEST_SUITE_P(Cases, LayoutText, ::testing::ValuesIn(kTextCases),
                         [](const ::testing::TestParamInfo<TextCase>& i) { return std::to_string(i.index); });

struct FailCase {
  const char* name;
  // Raw bytes, so that a row can hold a stream that breaks off inside an escape or has no end
  // mark.
  std::vector<uint8_t> stream;
  uint32_t capacity;
  int32_t result, detail;
};

// Runs a converter on each case: its result, its one report, and an emptied target below 20.
template <typename Layout>
void expect_failures(const std::vector<FailCase>& cases, Layout layout) {
  for (const FailCase& c : cases) {
    SCOPED_TRACE(c.name);
    out_reset_default();
    CountedText src{c.stream, 0};
    // The target starts with two bytes in it, so the emptiness check for result -1 proves that the
    // converter cleared it.
    CountedText dst{{9, 9}, c.capacity};
    EXPECT_EQ(layout(src, dst), c.result);
    // Comparing the whole list also fails on a second report, or on one with the wrong group or
    // severity.
    EXPECT_EQ(out_default_record().reports, (std::vector<OutputReport>{{0x1400, 0xC0, c.detail}}));
    if (c.result == -1) {
      EXPECT_TRUE(dst.bytes.empty());
    }
  }
  out_reset_default();
}

// Builds n lines of one character each and the end mark, 2n + 1 bytes: lines(2) is 1 0 1 0 252.
std::vector<uint8_t> lines(int n) {
  std::vector<uint8_t> s;
  for (int i = 0; i < n; ++i) s.insert(s.end(), {1, 0});
  s.push_back(252);
  return s;
}

// In the first cut-off row the byte after 253 is 252, which is the end mark and never a code; in
// the second, code 32 lacks its argument byte. In the indent row two leading spaces give a common
// indent of 2, and the section bracketed by 253 64 holds column 1, which cannot be moved left by
// 2.
TEST(LayoutTextFailures, RefusedWithTheirCodes) {
  expect_failures({
      {"target below 20", fmt("ab\n|"), 19, -1, kWpErrTarget},
      {"cut-off escape", {1, 2, 253, 252}, 100, -2, kWpErrMeasure},
      {"cut-off argument", {1, 2, 253, 32}, 100, -2, kWpErrMeasure},
      {"unclosed bracket", {1, 253, 64, 2, 3, 0, 252}, 100, -2, kWpErrMeasure},
      {"799th line", lines(799), 100, -2, kWpErrMeasure},
      {"bracketed column below the indent", {254, 254, 1, 253, 64, 1, 253, 64, 0, 252}, 100, -3, kWpErrIndent},
  }, [](CountedText& s, CountedText& d) { return wp_layout_text(s, d, 1, 7); });
  CountedText src{lines(798), 0};
  CountedText dst{{}, 100};
  EXPECT_EQ(wp_layout_text(src, dst, 1, 7), 0);  // 798 lines still fit
}

// Spacing 1 is needed here, because spacing 7 drops the margins this test looks for. The paragraph
// covers columns 270 to 280, beyond what an escape argument can carry, so both of its margins come
// out as 250.
TEST(LayoutText, WideLinesAreMeasuredWideButArgumentsStayBytes) {
  out_reset_default();
  // A 300-column line, a blank line, and a 10-column paragraph indented by 270.
  std::string s(300, 'a');
  s += "\n\n" + std::string(270, ' ') + "abcdefghij\n" + std::string(270, ' ') + "abcdefghij\n|";
  CountedText src{fmt(s), 0};
  CountedText dst{{}, 20000};
  ASSERT_EQ(wp_layout_text(src, dst, 1, 1), 0);
  EXPECT_EQ(dst.bytes[2], 255);  // the width header: one byte
  const std::string out = show(dst.bytes);
  EXPECT_NE(out.find("{J}{L250}{W250}abcdefghij"), std::string::npos) << out;
  EXPECT_NE(out.find(std::string(300, 'a')), std::string::npos);
}

struct TableCase {
  const char* name;
  const char* stream;
  const char* expected;
};

// The tab in the expected text is the cell separator. Columns of unequal length are filled up with
// empty cells: zones of 3, 1 and 2 lines give three rows, the last being c and two empty cells.
// Spaces inside a cell go when it is numeric, as in 1234,50, but stay in a b.
const TableCase kTableCases[] = {
    {"one zone, lines trimmed", "{&0}  ab cd  \nef\n", "ab cd\nef\n|"},
    {"second zone shorter: empty cells", "{&0}a\nb\nc\n{&1}d\n{&2}e\nf\n", "a\td\te\nb\t\tf\nc\t\t\n|"},
    {"lines before the first zone are column 0", "a\n{&1}b\n", "a\tb\n|"},
    {"numeric cell closes up", "{&0}1 2 3 4 , 5 0\n{&1}a b\n", "1234,50\ta b\n|"},
    {"escapes left out of cells", "{&0}a{J}b\n", "ab\n|"},
};

TEST(LayoutTable, CellsByZoneAndRow) {
  for (const TableCase& c : kTableCases) {
    SCOPED_TRACE(c.name);
    out_reset_default();
    CountedText src{fmt(std::string(c.stream) + "|"), 0};
    CountedText dst{{}, 20000};
    // A failure here leaves the whole test, so the rows after it do not run.
    ASSERT_EQ(wp_layout_table(src, dst, ','), 0);
    EXPECT_EQ(show(dst.bytes), c.expected);
    EXPECT_TRUE(out_default_record().reports.empty());
  }
}

TEST(LayoutTable, FailuresWithTheirCodes) {
  std::vector<uint8_t> many;
  for (int i = 0; i < 2048; ++i) many.insert(many.end(), {1, 0});
  many.push_back(252);
  // Zone numbers run from 0 to 47, so 48 is the first one refused.
  expect_failures({
      {"target below 20", fmt("a\n|"), 19, -1, kWpErrTarget},
      {"zone 48", fmt("{&48}a\n|"), 100, -2, kWpErrMeasure},
      {"2048th line", many, 100, -2, kWpErrMeasure},
      {"cut-off escape", {1, 253}, 100, -2, kWpErrMeasure},
      {"unclosed bracket", {1, 253, 70, 1, 0, 252}, 100, -2, kWpErrMeasure},
  }, [](CountedText& s, CountedText& d) { return wp_layout_table(s, d, '.'); });
  // Dropping two bytes removes one line, a character and its line end, which tests the limit from
  // its other side.
  many.erase(many.begin(), many.begin() + 2);  // 2047 lines fit
  CountedText src{many, 0};
  CountedText dst{{}, 100};
  EXPECT_EQ(wp_layout_table(src, dst, '.'), 0);
}

}  // namespace
