// The DOS word-processor writers against their byte rules: one table of cases per writer
// (a fresh document each), appending to existing files, the refusals that leave a file as it
// was, the padding step, and three-page documents read back by independent readers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/output/output_host.h"
#include "app/output/testing/wp_fixtures.h"
#include "app/output/testing/wp_readers.h"
#include "app/output/wp_codes.h"
#include "app/output/wp_headers.h"
#include "app/output/wp_legacy.h"
#include "app/output/unicode_writer.h"

namespace {

using outtest::fmt;
using outtest::hex;
using Bytes = std::vector<uint8_t>;

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

WpDate march_7() { return {2026, 3, 7}; }
WpDate december_31() { return {1999, 12, 31}; }

class DosWriters : public ::testing::Test {
 protected:
  void SetUp() override {
    out_reset_default();
    outtest::use_legacy_resources();
    wp_set_clock(march_7);
    ASSERT_NE(wp_load_code_table(oem_, kWpTableOem), nullptr);
  }
  void TearDown() override {
    wp_set_clock(nullptr);
    out_reset_default();
  }
  std::vector<OutputReport> reports() const { return out_default_record().reports; }
  // The pseudo code whose OEM character is b.
  uint8_t pseudo_of(uint8_t b) const {
    for (int c = 1; c <= 240; ++c)
      if (oem_[c] == b) return uint8_t(c);
    return 0;
  }
  std::string path(const char* name) const { return testing::TempDir() + name; }

  uint8_t oem_[kWpTableBytes];
};

const Bytes kWp42End{0x0C};

TEST_F(DosWriters, WordPerfect42Bytes) {
  struct Case {
    const char* name;
    std::string formatted;
    Bytes page;
  } cases[] = {
      {"lines end with hard returns", "ab\ncd\n", cat({{0x9F}, text("ab\ncd\n"), kWp42End})},
      {"justified paragraph: soft return, hard at its end", "{J}ab\ncd\n{J}",
       cat({{0x9F}, text("ab\rcd\n"), kWp42End})},
      {"ragged paragraph: justification off, on again at the end", "{R}ab\n{R}",
       cat({{0x9F, 0x82}, text("ab\n"), {0x81}, kWp42End})},
      {"hyphen-joined line end", "{J}ab~cd\n{J}", cat({{0x9F}, text("ab"), {0xAD}, text("cd\n"), kWp42End})},
      {"margins changed and set back", "{L5}{W70}ab\n",
       cat({{0x9F, 0xC0, 10, 74, 15, 79, 0xC0}, text("ab\n"), {0xC0, 15, 79, 10, 74, 0xC0}, kWp42End})},
      {"the end mark is no text", "ab|", cat({{0x9F}, text("ab"), kWp42End})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    outtest::LegacyDoc doc(path("glyph_wp42.wp"));
    doc.page(wp_body_wordperfect42, fmt(c.formatted));
    EXPECT_EQ(hex(doc.bytes()), hex(c.page));
  }
  // A character of the upper half is wrapped in E1 x E1.
  outtest::LegacyDoc doc(path("glyph_wp42.wp"));
  const uint8_t e_acute = pseudo_of(0x82);
  ASSERT_NE(e_acute, 0);
  doc.page(wp_body_wordperfect42, {e_acute});
  EXPECT_EQ(hex(doc.bytes()), hex({0x9F, 0xE1, 0x82, 0xE1, 0x0C}));
  EXPECT_TRUE(reports().empty());
}

TEST_F(DosWriters, WordPerfect42AppendsAndRefusesCutEscapes) {
  outtest::LegacyDoc doc(path("glyph_wp42.wp"));
  doc.page(wp_body_wordperfect42, fmt("ab\n"));
  const Bytes one = doc.bytes();
  doc.page(wp_body_wordperfect42, {27, 253});  // "a" and an escape without its code
  EXPECT_EQ(doc.bytes(), one);
  ASSERT_EQ(reports().size(), 1u);
  EXPECT_EQ(reports()[0], (OutputReport{0x1400, 0xC0, kWpErrWp42Escape}));
  doc.page(wp_body_wordperfect42, fmt("cd\n"));
  EXPECT_EQ(hex(doc.bytes()), hex(cat({one, {0x9F}, text("cd\n"), kWp42End})));
}

const Bytes kWsEnd{0x0D, 0x0A, '.', 'P', 'A', 0x0D, 0x8A};

TEST_F(DosWriters, WordStarBytes) {
  struct Case {
    const char* name;
    std::string formatted;
    Bytes page;
  } cases[] = {
      {"paragraph: word ends and the CR marked, the last line's CR not",
       "{J}ab cd\nef\n{J}",
       cat({{0x61, 0xE2, 0x20, 0x63, 0xE4, 0x20, 0x8D, 0x0A, 0x65, 0xE6, 0x20, 0x0D, 0x0A}, kWsEnd})},
      {"a line outside paragraphs is not marked", "ab\n", cat({text("ab \r\n"), kWsEnd})},
      {"hyphen join: 1F and no space", "{J}ab~cd\n{J}",
       cat({{0x61, 0x62, 0x1F, 0x8D, 0x0A, 0x63, 0xE4, 0x20, 0x0D, 0x0A}, kWsEnd})},
      {"indent spaces begin every line", "{L3}ab\ncd\n", cat({text("   ab \r\n   cd \r\n"), kWsEnd})},
      {"indented paragraph: indent spaces marked; the line the end bytes close is indented too",
       "{J}{L2}ab\ncd\n{J}",
       cat({{0xA0, 0xA0, 0x61, 0xE2, 0x20, 0x8D, 0x0A, 0xA0, 0xA0, 0x63, 0xE4, 0x20, 0x0D, 0x0A, 0x20, 0x20},
            kWsEnd})},
      {"a last line without a line end", "ab", cat({text("ab"), kWsEnd})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    outtest::LegacyDoc doc(path("glyph_ws.ws"));
    doc.page(wp_body_wordstar, fmt(c.formatted));
    EXPECT_EQ(hex(doc.bytes()), hex(c.page));
  }
  outtest::LegacyDoc doc(path("glyph_ws.ws"));
  const uint8_t e_acute = pseudo_of(0x82);
  doc.page(wp_body_wordstar, {e_acute});
  EXPECT_EQ(hex(doc.bytes()), hex(cat({{0x1B, 0x82, 0x1C}, kWsEnd})));
  EXPECT_TRUE(reports().empty());
}

TEST_F(DosWriters, WordStarContinuesAtTheEndOfFileMarkAndPads) {
  outtest::LegacyDoc doc(path("glyph_ws.ws"));
  Bytes file(384, 'x');
  file[276] = 0x1A;
  std::fill(file.begin() + 277, file.end(), 0x1A);
  doc.set(file);
  doc.page(wp_body_wordstar, fmt("ab\n"));
  FILE* f = std::fopen(doc.path.c_str(), "rb+");
  ASSERT_EQ(wp_pad_to_128(f), 0);
  std::fclose(f);
  const Bytes out = doc.bytes();
  ASSERT_EQ(out.size(), 512u);  // whole records get one more record of padding
  EXPECT_EQ(hex(Bytes(out.begin() + 276, out.begin() + 276 + 12)), hex(cat({text("ab \r\n"), kWsEnd})));
  EXPECT_EQ(out[288], 0x1A);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 276), Bytes(file.begin(), file.begin() + 276));

  // A file padded by a record of its own after a record ending in padding: the text goes on
  // at the first end-of-file mark, none is left inside the text.
  Bytes padded(256, 0x1A);
  std::fill(padded.begin(), padded.begin() + 100, 'x');
  doc.set(padded);
  doc.page(wp_body_wordstar, fmt("ab\n"));
  const Bytes continued = doc.bytes();
  EXPECT_EQ(hex(Bytes(continued.begin() + 100, continued.begin() + 112)),
            hex(cat({text("ab \r\n"), kWsEnd})));

  // Padding: a partial record is filled, a whole one gets a record of its own.
  doc.set(text("abc"));
  f = std::fopen(doc.path.c_str(), "rb+");
  ASSERT_EQ(wp_pad_to_128(f), 0);
  std::fclose(f);
  EXPECT_EQ(doc.bytes(), cat({text("abc"), Bytes(125, 0x1A)}));
  f = std::fopen(doc.path.c_str(), "rb+");
  ASSERT_EQ(wp_pad_to_128(f), 0);
  std::fclose(f);
  EXPECT_EQ(doc.bytes().size(), 256u);

  // A file that is not whole records is refused and left alone.
  doc.set(Bytes(300, 'x'));
  doc.page(wp_body_wordstar, fmt("ab\n"));
  EXPECT_EQ(doc.bytes(), Bytes(300, 'x'));
  ASSERT_EQ(reports().size(), 1u);
  EXPECT_EQ(reports()[0], (OutputReport{kWpErrWsGroup, 0xC0, kWpErrWsSize}));
}

Bytes ws2_record(int left, int right) {
  Bytes r{uint8_t(left), uint8_t(right)};
  for (int col = left + 5; col < right; col += 5) r.push_back(0x01), r.push_back(uint8_t(col));
  r.resize(64, 0xFF);
  return r;
}

TEST_F(DosWriters, WordStar2000Bytes) {
  const Bytes off{0x7F, 0x62, 0x31, 0x30, 0x62, 0x7F}, on{0x7F, 0x62, 0x30, 0x31, 0x62, 0x7F};
  const Bytes end = cat({{0x0A, 0x7F, 0x47}, Bytes(15, ' '), {0x47, 0x7F}});
  const Bytes soft{0x7F, 0x03, 0x7F};
  const Bytes standard = ws2_record(1, 65), indented = ws2_record(5, 65);
  EXPECT_EQ(hex(Bytes(standard.begin(), standard.begin() + 6)), hex({1, 65, 1, 6, 1, 11}));
  struct Case {
    const char* name;
    std::string formatted;
    Bytes page;
  } cases[] = {
      {"a line", "ab\n", cat({off, text("ab\n"), end})},
      {"justified paragraph: soft returns, a hard one at its end", "{J}ab\ncd\n{J}",
       cat({off, on, text("ab "), soft, text("cd \n"), end})},
      {"hyphen join before the soft return", "{J}ab~cd\n{J}",
       cat({off, on, text("ab"), {0x7F, 0x1F, 0x7F}, soft, text("cd \n"), end})},
      {"a margin change, and back to the standard record at the end", "{L4}ab\n",
       cat({off, {0x7F, 0x5B}, standard, indented, {0x5B, 0x7F}, text("ab\n"), {0x7F, 0x5B}, indented,
            standard, {0x5B, 0x7F}, end})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    outtest::LegacyDoc doc(path("glyph_ws2.ws2"));
    doc.page(wp_body_wordstar2000, fmt(c.formatted), wp_header_wordstar2000);
    const Bytes out = doc.bytes();
    ASSERT_GE(out.size(), 315u);
    EXPECT_EQ(hex(Bytes(out.begin() + 315, out.end())), hex(c.page));
  }
  EXPECT_TRUE(reports().empty());
}

// MultiMate: the text of a page whose page text (FF 03, the default format line, the text)
// is n bytes: lines of 59 letters.
std::string mm_page_of(size_t n) {
  std::string s;
  size_t size = 2 + 75;
  while (size + 60 <= n) s += std::string(59, 'x') + "\n", size += 60;
  return s + std::string(n - size, 'y');
}

struct MmBlock {
  uint8_t next, prev;
};

TEST_F(DosWriters, MultimatePagesBlocksAndDates) {
  outtest::LegacyDoc doc(path("glyph_mm.mm"));
  const auto header = [&](FILE* f) { return wp_header_multimate(f, doc.path.c_str()); };
  doc.page(wp_body_multimate, fmt("ab\n"), header);
  Bytes out = doc.bytes();
  ASSERT_EQ(out.size(), 1024u + 512u);
  EXPECT_EQ(std::string(out.begin() + 0x194, out.begin() + 0x19C), "03/07/26");
  EXPECT_EQ(std::string(out.begin() + 0x19C, out.begin() + 0x1A4), "03/07/26");
  EXPECT_EQ(out[0x1FC], 1);
  EXPECT_EQ(out[0x1FE], 1);
  EXPECT_EQ(out[0x200], 2);  // page 0 starts at block 2
  EXPECT_EQ(out[0x302], 1);  // the last block of its page
  EXPECT_EQ(out[0x300], 2);  // the last block written
  Bytes line(75, '.');
  line[0] = 0xB3, line[1] = '1', line[4] = line[9] = line[14] = 0xAF, line[74] = 0xAE;
  EXPECT_EQ(hex(Bytes(out.begin() + 1024, out.begin() + 1024 + 2 + 2 + 75 + 4)),
            hex(cat({{0x01, 0x00, 0xFF, 0x03}, line, text("ab"), {0xAE, 0xAE}})));

  // A second page on another day: only the revision date moves on.
  wp_set_clock(december_31);
  doc.page(wp_body_multimate, fmt("{L4}cd\n"), header);
  out = doc.bytes();
  EXPECT_EQ(std::string(out.begin() + 0x194, out.begin() + 0x19C), "03/07/26");
  EXPECT_EQ(std::string(out.begin() + 0x19C, out.begin() + 0x1A4), "12/31/99");
  EXPECT_EQ(out[0x1FC], 2);
  EXPECT_EQ(out[0x201], 3);
  Bytes indented(75, '.');
  indented[0] = 0xB3, indented[1] = '1', indented[4] = 0xAF, indented[74] = 0xAE;
  // The format line of the changed margin, then 1A before the first character of the line.
  EXPECT_TRUE(outtest::contains(out, cat({{0xFF, 0x03}, indented, {0x1A}, text("cd"), {0xAE}}), 1536));
  const outtest::ReadBack r = outtest::read_multimate(out);
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.pages, (std::vector<std::string>{"ab\n\n", "cd\n\n"}));
  EXPECT_TRUE(reports().empty());
}

TEST_F(DosWriters, MultimateTwelveBlocksAPage) {
  struct Case {
    size_t page_bytes;
    size_t blocks, pages;
  } cases[] = {
      {509, 1, 1},                   // the AE still fits
      {510, 2, 1},                   // a full block, the AE alone in the next
      {11 * 510 + 509, 12, 1},       // eleven full blocks and 509 bytes
      {12 * 510, 12 + 1, 2},         // split after the last AE of the twelfth block
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page_bytes);
    outtest::LegacyDoc doc(path("glyph_mm.mm"));
    const std::string page = mm_page_of(c.page_bytes);
    doc.page(wp_body_multimate, fmt(page), [&](FILE* f) { return wp_header_multimate(f, doc.path.c_str()); });
    const Bytes out = doc.bytes();
    EXPECT_EQ(out.size(), 1024 + 512 * c.blocks);
    EXPECT_EQ(out[0x1FC], c.pages);
    const outtest::ReadBack r = outtest::read_multimate(out);
    ASSERT_EQ(r.error, "");
    ASSERT_EQ(r.pages.size(), c.pages);
    std::string all;
    for (const std::string& p : r.pages) all += p;
    EXPECT_EQ(outtest::words(all), outtest::words(page));
  }
}

TEST_F(DosWriters, MultimateRefusalsLeaveTheFile) {
  outtest::LegacyDoc doc(path("glyph_mm.mm"));
  const auto header = [&](FILE* f) { return wp_header_multimate(f, doc.path.c_str()); };
  doc.page(wp_body_multimate, fmt("ab\n"), header);
  const Bytes one = doc.bytes();
  struct Case {
    std::string formatted;
    int32_t detail;
  } cases[] = {{"{W157}ab\n", kWpErrMmMarginRight}, {"{w157}ab\n", kWpErrMmMarginWidth},
               {"{L3}{W157}ab\n", kWpErrMmMarginIndent}};
  for (const Case& c : cases) {
    out_default_record().reports.clear();
    doc.page(wp_body_multimate, fmt(c.formatted));
    EXPECT_EQ(doc.bytes(), one);
    EXPECT_EQ(reports(), (std::vector<OutputReport>{{0x1400, 0xC0, c.detail}}));
  }
  // A right margin of 156 is taken.
  doc.page(wp_body_multimate, fmt("{W156}ab\n"));
  EXPECT_EQ(doc.bytes()[0x1FC], 2);

  // A file that is not whole blocks.
  out_default_record().reports.clear();
  Bytes cut = one;
  cut.resize(1000);
  doc.set(cut);
  doc.page(wp_body_multimate, fmt("ab\n"));
  EXPECT_EQ(doc.bytes(), cut);
  EXPECT_EQ(reports(), (std::vector<OutputReport>{{0x1400, 0xC0, kWpErrMmSize}}));
}

TEST_F(DosWriters, MultimateRefusesTheBlockAfter255) {
  outtest::LegacyDoc doc(path("glyph_mm.mm"));
  const auto header = [&](FILE* f) { return wp_header_multimate(f, doc.path.c_str()); };
  int pages = 0;
  for (; pages < 300 && reports().empty(); ++pages) doc.page(wp_body_multimate, fmt("p\n"), header);
  // Blocks 2 to 255 hold 254 pages; the next page is refused whole.
  EXPECT_EQ(pages, 255);
  EXPECT_EQ(reports(), (std::vector<OutputReport>{{0x1400, 0xC0, kWpErrMmBlocks}}));
  const Bytes out = doc.bytes();
  EXPECT_EQ(out.size(), 256u * 512);
  const outtest::ReadBack r = outtest::read_multimate(out);
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.pages.size(), 254u);
}

}  // namespace
