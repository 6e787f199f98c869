// The DCA and DisplayWrite writers against their byte rules: page fields and numbers, the
// format block, the text unit, units and blocks of DisplayWrite, the refusals that leave the
// document as it was (foreign files, widths, the formats' page and block counters).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/output/output_host.h"
#include "app/output/testing/wp_fixtures.h"
#include "app/output/testing/wp_readers.h"
#include "app/output/wp_headers.h"
#include "app/output/wp_legacy.h"

namespace {

using outtest::contains;
using outtest::fmt;
using outtest::hex;
using Bytes = std::vector<uint8_t>;

// Checks the bytes that the DCA and DisplayWrite body writers put into a document file, one page
// per call. A test writes pages through dca() or dw(), reads the whole file back and compares byte
// runs, often at fixed offsets; several also let a structure reader recover the pages as text.
// Page calls add to the same file, so page numbers, index entries and refusals depend on the calls
// before them, and table-driven cases set the file afresh. Refusals show up in the default output
// record, shared state that the fixture resets around each test.
class IbmWriters : public ::testing::Test {
 protected:
  void SetUp() override {
    out_reset_default();
    outtest::use_legacy_resources();
  }
  void TearDown() override { out_reset_default(); }
  std::vector<OutputReport> reports() const { return out_default_record().reports; }
  // In the notation, braces hold an escape, ~ is a hyphen joined over a line end and | is the end
  // mark. {J} toggles: the first opens a justified paragraph, the second closes it.
  void dca(const std::string& formatted) { doc_.page(wp_body_dca, fmt(formatted), wp_header_dca); }
  void dw(const std::string& formatted) {
    doc_.page(wp_body_displaywrite, fmt(formatted), wp_header_displaywrite);
  }

  outtest::LegacyDoc doc_{testing::TempDir() + "glyph_ibm.doc"};
};

// Lines of 59 letters and a line end: n text bytes (the page end 0C counted).
std::string lines_of(size_t n) {
  std::string s;
  // Starts at 1 for the page end. For n = 371 six lines bring size to 361, and ten q without a
  // line end fill the rest: 360 + 10 + 1 = 371.
  size_t size = 1;
  for (char c = 'a'; size + 60 <= n; c = c == 'z' ? 'a' : char(c + 1))
    s += std::string(59, c) + "\n", size += 60;
  return s + std::string(n - size, 'q');
}

TEST_F(IbmWriters, DcaPageFieldsAndTextUnits) {
  dca("Ab\n");
  Bytes d = doc_.bytes();
  // The page field, the text unit (length from its length bytes to the 0C), the two end fields.
  const Bytes first = {0x00, 0x0B, 0xE1, 0x04, 0x00, 0xF0, 0xF0, 0xF0, 0xF1, 0xF0, 0xF0, 0x00, 0x05, 0xE3,
                       0x01, 0x00, 0x00, 0x0A, 0xE8, 0x07, 0x00, 0xC1, 0x82, 0x06, 0x3A, 0x0C, 0x00, 0x05,
                       0xE1, 0x06, 0x00, 0x00, 0x06, 0xE8, 0x07, 0x00, 0x0C};
  // The page takes 37 bytes after the 89 of the header: fields of 11, 5, 10, 5 and 6 bytes, each
  // opening with its own length, high byte first. C1 82 is "Ab" in EBCDIC.
  ASSERT_EQ(d.size(), 89 + first.size());
  EXPECT_EQ(hex(Bytes(d.begin() + 89, d.end())), hex(first));
  dca("cd\n");
  d = doc_.bytes();
  // The page number is written as four EBCDIC digits, here 0002.
  EXPECT_TRUE(contains(d, {0xE1, 0x04, 0x00, 0xF0, 0xF0, 0xF0, 0xF2, 0xF0, 0xF0}));
  const outtest::ReadBack r = outtest::read_dca(d);
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.pages, (std::vector<std::string>{"Ab\n", "cd\n"}));
  EXPECT_TRUE(reports().empty());
}

TEST_F(IbmWriters, DcaFormatBlockAndLineEnds) {
  const Bytes block_start{0x2B, 0xD4, 0x02, 0x02, 0x2B, 0xD4, 0x1B, 0x05};
  // Lines inside a justified paragraph end in 15, the last one in 06. The first case sets no
  // margins and gets 02 D0 = 720 = (0 + 5) x 144 and 2A 30 = 10800 = (70 + 5) x 144; the second
  // gets 04 80 = 1152 = 8 x 144 and 24 90 = 9360 = 65 x 144.
  struct Case {
    const char* name;
    std::string formatted;
    Bytes expected;  // found in the text unit
    bool format_block;
  } cases[] = {
      {"justified paragraph of three lines: J = 4, 15 15 06",
       "{J}a\nb\nc\n{J}",
       {0x00, 0x00, 0x00, 0x0B, 0x00, 0x90, 0x01, 0x00, 0x00, 0x00, 0x00, 0x02, 0xD0, 0x2A, 0x30, 0x00,
        0xF0, 0x02, 0x01, 0x00, 0x06, 0x00, 0x64, 0x04, 0x04, 0x2B, 0xD2, 0x0C, 0x01, 0x00, 0x00, 0x00,
        0x06, 0x00, 0x00, 0x0B, 0x00, 0x00, 0x10, 0x2B, 0xD4, 0x02, 0x06, 0x81, 0x15, 0x82, 0x15, 0x83,
        0x06, 0x3A, 0x0C},
       true},
      {"left margin 3 and right 60: (column + 5) x 144", "{L3}{W60}a\n", {0x04, 0x80, 0x24, 0x90}, true},
      {"hyphen join: CA before the line end", "{J}a~b\n{J}", {0x81, 0xCA, 0x15, 0x82, 0x06}, true},
      {"width 75 is written, no format change; the end mark is no text", "{w75}a\n|",
       {0xE8, 0x07, 0x00, 0x81, 0x06, 0x3A, 0x0C}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without an empty file, the format block of an earlier case would still be found in the last
    // case, which expects none.
    doc_.set({});
    dca(c.formatted);
    const Bytes d = doc_.bytes();
    EXPECT_TRUE(contains(d, c.expected)) << hex(d);
    EXPECT_EQ(contains(d, block_start), c.format_block) << hex(d);
  }
  EXPECT_TRUE(reports().empty());
}

TEST_F(IbmWriters, DcaRefusalsLeaveTheFile) {
  dca("ab\n");
  const Bytes good = doc_.bytes();
  Bytes foreign = good, no_end = good, zero_field = good;
  // The first field is five bytes long: its length in bytes 0-1, then E1 03, so this spoils the
  // 03. Bytes 5-6, cleared below, are the length of the second field.
  foreign[3] = 0x04;
  // Keeps the header alone, so the end fields written behind the page are gone.
  no_end.resize(89);
  zero_field[5] = zero_field[6] = 0;  // a field of length 0
  // Width 76 is refused with severity 0x40, the other cases with 0xC0. {W152} fails because the
  // five-column offset makes it 157, and a unit's two length bytes cannot hold 70000.
  struct Case {
    const char* name;
    Bytes file;
    std::string formatted;
    OutputReport report;
  } cases[] = {
      {"width 76", good, "{w76}ab\n", {0x1400, 0x40, kWpErrDcaWidth}},
      {"width 157", good, "{w157}ab\n", {0x1400, 0xC0, kWpErrDcaWidthBad}},
      {"right margin beyond 156", good, "{W152}ab\n", {0x1400, 0xC0, kWpErrDcaRight}},
      {"first field not E1 03", foreign, "ab\n", {0x1400, 0xC0, kWpErrDcaFirst}},
      {"no end-of-unit field", no_end, "ab\n", {0x1400, 0xC0, kWpErrDcaNoEnd}},
      {"a field of length 0", zero_field, "ab\n", {0x1400, 0xC0, kWpErrDcaWalk}},
      {"shorter than the header",
       Bytes(good.begin(), good.begin() + 50),
       "ab\n",
       {0x1400, 0xC0, kWpErrDcaShort}},
      {"a text unit beyond 65535 bytes", good, std::string(70000, 'a'), {0x1400, 0xC0, kWpErrDcaUnit}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reports pile up in the record, and the comparison below expects exactly one.
    out_default_record().reports.clear();
    doc_.set(c.file);
    dca(c.formatted);
    EXPECT_EQ(doc_.bytes(), c.file);
    EXPECT_EQ(reports(), (std::vector<OutputReport>{c.report}));
  }
}

TEST_F(IbmWriters, DcaRefusesPage256) {
  for (int i = 0; i < 255; ++i) dca("p\n");
  ASSERT_TRUE(reports().empty());
  const Bytes full = doc_.bytes();
  dca("p\n");
  EXPECT_EQ(reports(), (std::vector<OutputReport>{{0x1400, 0xC0, kWpErrDcaPages}}));
  EXPECT_EQ(doc_.bytes(), full);
  const outtest::ReadBack r = outtest::read_dca(full);
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.pages.size(), 255u);
  // The last accepted page carries the digits 0255.
  EXPECT_TRUE(contains(full, {0xE1, 0x04, 0x00, 0xF0, 0xF2, 0xF5, 0xF5}));
}

TEST_F(IbmWriters, DisplaywriteUnitsAndBlocks) {
  // A block holds 510 bytes after its first two, and 139 of the first block's go before the text,
  // so 371 still fits and 372 needs a second block. At 1901 the unit is 139 + 1901 = 2040 bytes,
  // exactly four blocks; one byte more starts a second unit.
  struct Case {
    size_t text_bytes;
    size_t blocks;
    size_t units;
  } cases[] = {
      {371, 1, 1}, {372, 2, 1}, {371 + 510, 2, 1}, {1500, 4, 1}, {1901, 4, 1}, {1902, 5, 2}, {4000, 9, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text_bytes);
    doc_.set({});
    const std::string page = lines_of(c.text_bytes);
    dw(page);
    const Bytes d = doc_.bytes();
    // Five blocks of 512 bytes come before the first page block.
    EXPECT_EQ(d.size(), 2560 + 512 * c.blocks);
    EXPECT_EQ(d[0x55], 5 + c.units);
    const outtest::ReadBack r = outtest::read_displaywrite(d);
    ASSERT_EQ(r.error, "");
    ASSERT_EQ(r.pages.size(), 1u);
    EXPECT_EQ(outtest::words(r.pages[0]), outtest::words(page));
    if (c.units > 1) {
      // The first unit ends at a line end: its last byte (counted from byte 2 of its first
      // block, 510 bytes a block) is 06.
      const size_t last = size_t(d[0x6E + 2] << 8 | d[0x6E + 3]) - 1;
      // A unit length of 1999 would give last = 1998, so block 5 + 3 = 8 and byte 2 + 468 = 470.
      EXPECT_EQ(d[(5 + last / 510) * 512 + 2 + last % 510], 0x06);
    }
  }
  EXPECT_TRUE(reports().empty());
}

TEST_F(IbmWriters, DisplaywriteSecondPage) {
  dw("ab\n");
  dw("{J}cd\nef\n{J}");
  const Bytes d = doc_.bytes();
  // Page 2 opens a block of its own although page 1 leaves most of block 5 empty.
  ASSERT_EQ(d.size(), 2560u + 1024);
  const size_t second = 2560 + 512;
  EXPECT_EQ(d[second + 1], 6);  // its block number
  EXPECT_EQ(hex(Bytes(d.begin() + long(second) + 8, d.begin() + long(second) + 11)), hex({0xF0, 0xF0, 0xF2}));
  EXPECT_EQ(d[second + 0x2B], 0x02);
  // The index: page 1 in block 5 (139 + 4 bytes), page 2 in block 6, then the terminator.
  EXPECT_EQ(hex(Bytes(d.begin() + 0x6E, d.begin() + 0x6E + 21)),
            hex({0x00, 0x05, 0x00, 0x8F, 0x00, 0x01, 0x00, 0x00, 0x06, 0x00, 0xB9, 0x00, 0x02, 0x00,
                 0x00, 0x04, 0x00, 0x86, 0xFF, 0xFF, 0xFF}));
  // Index entries are seven bytes long, so 0x75 is the entry of page 2; its byte 5 holds the page
  // number.
  EXPECT_EQ(d[0x75 + 5], 0x02);
  const outtest::ReadBack r = outtest::read_displaywrite(d);
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.pages, (std::vector<std::string>{"ab\n", "cd\nef\n"}));
  // The justified paragraph: its format sequence with J = 4, then 15 and 06.
  EXPECT_TRUE(contains(d,
                       {0x06, 0x64, 0x04, 0x04, 0x2B, 0xD2, 0x03, 0x01, 0x00, 0x2B, 0xD4, 0x02, 0x06, 0x83,
                        0x84, 0x15, 0x85, 0x86, 0x06, 0x0C},
                       second));
  EXPECT_TRUE(reports().empty());
}

TEST_F(IbmWriters, DisplaywriteRefusalsLeaveTheFile) {
  dw("ab\n");
  const Bytes good = doc_.bytes();
  Bytes page_99 = good, no_index = good, cut = good;
  page_99[0x6E + 5] = 0x99;  // the last page's entry says 99
  // Wipes the FF bytes of block 0 behind the first 89, which removes the FF FF FF that ends the
  // index.
  for (size_t i = 89; i < 512; ++i)
    if (no_index[i] == 0xFF) no_index[i] = 0;
  // Leaves 3072 - 100 = 2972 bytes, not a multiple of 512.
  cut.resize(good.size() - 100);
  struct Case {
    const char* name;
    Bytes file;
    int32_t detail;
  } cases[] = {
      {"page 100", page_99, kWpErrDwLimit},
      {"no index terminator", no_index, kWpErrDwNoIndex},
      {"not whole blocks", cut, kWpErrDwRead},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    out_default_record().reports.clear();
    doc_.set(c.file);
    doc_.page(wp_body_displaywrite, fmt("cd\n"));
    EXPECT_EQ(doc_.bytes(), c.file);
    EXPECT_EQ(reports(), (std::vector<OutputReport>{{0x1400, 0xC0, c.detail}}));
  }

  // Pages until the index of block 0 is full: the page that does not fit is refused whole.
  doc_.set({});
  out_default_record().reports.clear();
  int pages = 0;
  // Entries of seven bytes from 0x6E leave room for fewer than 58 in block 0, so the index fills
  // long before page 99; 120 only bounds the loop.
  for (; pages < 120 && reports().empty(); ++pages) dw("p\n");
  EXPECT_EQ(reports().back(), (OutputReport{0x1400, 0xC0, kWpErrDwLimit}));
  const outtest::ReadBack r = outtest::read_displaywrite(doc_.bytes());
  ASSERT_EQ(r.error, "");
  // The counter also moves on after the refused call, so the file holds one page fewer.
  EXPECT_EQ(int(r.pages.size()), pages - 1);
}

}  // namespace
