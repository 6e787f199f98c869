// The recognition driver's rules as tables: language map and code tables, the resolution rule,
// progress values, the output choice, character sets through the generated code tables (every
// generated "chset" reads back as its list but for what its code page lacks), and the bank
// files' names and replacement.
#include "app/runs/rec_rules.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "app/output/eightbit_text.h"
#include "app/output/lang_tables.h"
#include "data/charsets/charsets.h"

namespace {

std::vector<uint8_t> read_file(const std::string& path) {
  // A file that cannot be opened yields an empty vector rather than an error. The
  // generated-charsets test relies on this to tell which languages have no file.
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

std::vector<uint8_t> cvt(const char* name) { return read_file(std::string(GLYPHORA_CVT_DIR) + "/" + name + ".cvt"); }

TEST(RecRules, LanguageMapAndCodeTables) {
  struct Case {
    int32_t language, engine;
    const char* table;
    bool cyrillic;
  };
  const Case cases[] = {
      {1, 1, "ucod2lat", false},   {76, 17, "ucod2grk", false}, {17, 17, "ucod2grk", false},
      {28, 3, "ucod2lat", false},  {26, 0, "ucod2lat", false},  {70, 32, "ucod2cyr", true},
      {71, 34, "ucod2cyr", true},  {72, 36, "ucod2cyr", true},  {73, 33, "ucod2cyr", true},
      {74, 35, "ucod2cyr", true},  {75, 24, "ucod2cyr", true},  {24, 24, "ucod2cyr", true},
      {18, 18, "ucod2eas", false}, {25, 25, "ucod2eas", false}, {30, 30, "ucod2trk", false},
      {68, 68, "ucod2trk", false}, {39, 39, "ucod2bal", false}, {2, 2, "ucod2lat", false},
  };
  // The code table is looked up with the program's number, not the mapped one, so a pair such as
  // 70 must name the same table that its Cyrillic language uses.
  for (const Case& c : cases) {
    EXPECT_EQ(rec_engine_language(c.language), c.engine) << c.language;
    EXPECT_STREQ(exp_code_table_name(c.language), c.table) << c.language;
    EXPECT_EQ(rec_is_cyrillic(c.language), c.cyrillic) << c.language;
  }
  EXPECT_FALSE(rec_has_charset(37));
  EXPECT_FALSE(rec_has_charset(57));
  EXPECT_TRUE(rec_has_charset(1));
  // The two right-to-left languages add 0 each and language 1 adds 1, so one sum checks the three
  // answers.
  EXPECT_EQ(rec_uses_zel_engine(58) + rec_uses_zel_engine(79) + rec_uses_zel_engine(1), 1);
}

TEST(RecRules, ResolutionRule) {
  struct Case {
    int32_t dpi;
    RunKind kind;
    bool warned, accepted;
  };
  // Rows sit on both sides of each limit: 149/150 and 199/200 below, 800/801 above. The 801 rows
  // show that a job gets no allowance at the top, and that DDE passes there once warned is set.
  const Case cases[] = {
      {149, RunKind::kJob, false, false}, {150, RunKind::kJob, false, true},   {150, RunKind::kUser, false, false},
      {199, RunKind::kUser, false, false}, {199, RunKind::kJob, false, true},  {200, RunKind::kUser, false, true},
      {800, RunKind::kUser, false, true},  {801, RunKind::kUser, false, false}, {801, RunKind::kJob, false, false},
      {801, RunKind::kDde, false, false},  {801, RunKind::kDde, true, true},   {100, RunKind::kDde, true, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(rec_resolution_accepted(c.dpi, c.kind, c.warned), c.accepted) << c.dpi << " " << int(c.kind);
}

TEST(RecRules, ProgressValues) {
  // Columns are phase, done, total and the expected value. Phase 4 with 20 of 10 computes 120 +
  // 120 = 240 and is cut to 180; phase 6 matches no branch and gives 0; the last row has a total
  // of 0, which must not be divided by.
  const int32_t cases[][4] = {{1, 0, 10, 0},  {1, 5, 10, 60},   {1, 10, 10, 120}, {2, 3, 9, 120},
                              {3, 0, 1, 120}, {4, 0, 10, 120},  {4, 5, 10, 150},  {4, 10, 10, 180},
                              {4, 20, 10, 180}, {6, 1, 2, 0},   {5, 1, 1, -1},    {1, 3, 0, 0}};
  for (const auto& c : cases) EXPECT_EQ(rec_progress_value(c[0], c[1], c[2]), c[3]) << c[0] << " " << c[1];
}

TEST(RecRules, OutputChoice) {
  struct Case {
    int32_t pages, code;
    bool temporary, deleted, html;
    const char* extension;
  };
  // Code 413 is 384 + 29, so its high bits alone make a one-page run temporary, and its full value
  // then selects the kept .rtf file. Code 55 stays direct even with three pages because the XML
  // test comes before the page count.
  const Case cases[] = {
      {1, 14, false, false, false, ""},     {3, 14, true, true, false, ".tmp"},  {1, 52, false, false, false, ""},
      {2, 28, true, true, false, ".tmp"},   {1, 34, true, false, true, ".tmp"},  {1, 44, true, true, false, ".rtf"},
      {1, 156, true, false, false, ".rtf"}, {1, 413, true, false, false, ".rtf"}, {3, 55, false, false, false, ""},
      {1, 57, false, false, false, ""},     {1, 15 | 0x80, true, true, false, ".tmp"},
  };
  for (const Case& c : cases) {
    const OutputChoice o = run_output_choice(c.pages, c.code);
    EXPECT_EQ(o.temporary, c.temporary) << c.pages << " x " << c.code;
    EXPECT_EQ(o.deleted, c.deleted) << c.pages << " x " << c.code;
    EXPECT_EQ(o.html_folder, c.html) << c.pages << " x " << c.code;
    EXPECT_STREQ(o.extension, c.extension) << c.pages << " x " << c.code;
  }
}

TEST(RecRules, CharsetBytesToEngineCodes) {
  const std::vector<uint8_t> lat = cvt("ucod2lat"), cyr = cvt("ucod2cyr");
  ASSERT_EQ(lat.size(), 1792u);
  ASSERT_EQ(cyr.size(), 1792u);
  // Byte 128 takes the euro shortcut and the other three go through the table. 0x93 shows that a
  // byte can map to a code far from its own value, here 0x201C.
  const uint8_t text[] = {'A', 0xE9, 128, 0x93, 0};
  uint16_t out[8];
  EXPECT_EQ(rec_chset_to_ucod(text, out, 8, lat.data(), false), 4);
  EXPECT_EQ(out[0], 'A');
  EXPECT_EQ(out[1], 0xE9);
  EXPECT_EQ(out[2], 8364);
  EXPECT_EQ(out[3], 0x201C);
  EXPECT_EQ(out[4], 0);
  // On the Cyrillic table byte 128 is the table's own (Serbian Dje), its euro is byte 0x88.
  const uint8_t cyr_text[] = {128, 0x88, 0xC0, 0};
  EXPECT_EQ(rec_chset_to_ucod(cyr_text, out, 8, cyr.data(), true), 3);
  // With the Cyrillic flag set, byte 128 is looked up like the rest, so it gives 0x402 instead of
  // the euro.
  EXPECT_EQ(out[0], 0x402);
  EXPECT_EQ(out[1], 8364);
  EXPECT_EQ(out[2], 0x410);
  // The room is kept: three codes and the 0.
  EXPECT_EQ(rec_chset_to_ucod(text, out, 4, lat.data(), false), 3);
  EXPECT_EQ(out[3], 0);
}

TEST(RecRules, UnicodeTo8Bit) {
  const std::vector<uint8_t> lat = cvt("ucod2lat");
  // Eight codes go in and six bytes come out: 1280 and 0x3042 leave nothing behind, not even a
  // substitute, while 31 is the code whose result depends on the first flag.
  const uint16_t codes[] = {31, 'a', 13, 10, 8364, 1280, 0x3042, 0xE9, 0};
  uint8_t out[16];
  ASSERT_EQ(rec_unicode_to_8bit(lat.data(), codes, out, true, false), 6);
  // The string is built up to the first 0 byte, so this comparison also needs the output to be
  // terminated right after the sixth byte.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out)), std::string("~a\r\n\x80\xE9"));
  EXPECT_EQ(rec_unicode_to_8bit(lat.data(), codes, out, false, true), 6);  // 31 itself; the euro as 136
  EXPECT_EQ(out[0], 31);
  EXPECT_EQ(out[4], 136);
}

// Every generated character set, read through its language's code table, is its list of the
// engine road but for the characters its code page lacks, which are these.
std::u16string lacking(int32_t language) {
  // The exceptions come first from the code table, shared by the languages that use it, and then
  // from the single language. The later tests append, so Serbian (24 and 75) lacks both the
  // Cyrillic table's signs and its own Latin letters.
  const std::string table = exp_code_table_name(language);
  std::u16string l;
  if (table == "ucod2eas") l = u"£¥¢²³¼½¾";
  if (table == "ucod2cyr") l = u"£¥¢×÷²³¼½¾\u0400";  // the engine's number sign is 1024
  if (table == "ucod2grk") l = u"¢×÷¼¾";
  if (table == "ucod2bal") l = u"¥";
  if (language == 21) l += u"ȘȚșț";  // Romanian's comma-below letters (the page has the cedilla ones)
  if (language == 24 || language == 75) l += u"ČĆĐŠŽčćđšž";  // Serbian's Latin letters
  return l;
}

TEST(RecRules, GeneratedCharsetsReadBackAsTheirLists) {
  int32_t files = 0;
  // Files are numbered by the program's language, so a Cyrillic-English pair such as 70 has its
  // own file although its list is fetched under engine number 32.
  for (int32_t language = 1; language <= 140; ++language) {
    const std::vector<uint8_t> bytes =
        read_file(std::string(GLYPHORA_CHSET_DIR) + "/chset_" + std::to_string(language) + ".bin");
    // The check works both ways: a file missing for a language that should have one fails, and so
    // does a file present for a number expected to have none.
    EXPECT_EQ(bytes.empty(), !rec_has_charset(language) || language == 14 || language == 16 || language == 64 ||
                                 (language > 79 && language < 105) || language == 107 || language == 109 ||
                                 language == 116 || language == 122 || language == 127 || language == 131 ||
                                 language == 132 || language > 135)
        << language;
    if (bytes.empty()) continue;
    ++files;
    ASSERT_LE(bytes.size(), 260u) << language;
    // The closing 0 is what stops rec_chset_to_ucod, and the size taken from it gives the output
    // exactly enough room for one code per byte plus the terminator.
    ASSERT_EQ(bytes.back(), 0) << language;
    const std::vector<uint8_t> table = cvt(exp_code_table_name(language));
    std::vector<uint16_t> codes(bytes.size());
    rec_chset_to_ucod(bytes.data(), codes.data(), int32_t(codes.size()), table.data(), rec_is_cyrillic(language));
    // The final slot, the terminator, is left out. If a byte had no code, the conversion would
    // stop early and the untouched slots would put a 0 into the set, which the comparison below
    // then exposes.
    const std::set<uint16_t> got(codes.begin(), codes.end() - 1);
    const std::vector<uint16_t> list = charsets::language_charset(rec_engine_language(language));
    if (list.empty()) {  // no list: the code page's letters, ASCII and the signs
      for (uint16_t c = 33; c < 127; ++c) EXPECT_TRUE(got.count(c)) << language << " " << c;
      EXPECT_TRUE(got.count(8364)) << language;
      continue;
    }
    // The list's last element is dropped just as the codes' terminator was. Being sets, both sides
    // ignore order and repeats.
    std::set<uint16_t> want(list.begin(), list.end() - 1);
    const std::u16string l = lacking(language);
    // Each exception must really be in the list, since erase returns 0 otherwise. A stale or
    // doubled entry in lacking therefore fails instead of passing unnoticed.
    for (char16_t c : l) EXPECT_EQ(want.erase(uint16_t(c)), 1u) << language << " lists " << int(c);
    // Equality catches both a listed character that the file does not yield and an extra one that
    // the list does not name.
    EXPECT_EQ(got, want) << language;
  }
  // Of the 140 numbers, 44 are expected empty: 4 without a character set, 14, 16 and 64, the 25
  // from 80 to 104, 7 single ones above that, and the 5 from 136 to 140. That leaves 96.
  EXPECT_EQ(files, 96);
}

}  // namespace
