// The Unicode text writer on synthetic pages: encodings, the byte-order mark of an empty
// output only, hyphens, blanks, the byte path of the right-to-left code pages, the failures,
// the padding to 128-byte records, and the two adapters (file and memory), the file read back
// by iconv.
#include "app/output/unicode_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/output/lang_tables.h"
#include "app/output/output_host.h"
#include "app/output/testing/layout_page.h"
#include "app/output/testing/memory_stream.h"
#include "app/output/writer_adapters.h"

namespace {

using outtest::LayoutPage;
using outtest::memory_stream;

// Drives the converter over synthetic pages and compares whole outputs byte for byte. The fixture
// collects a word list in page, and convert opens a writer, applies the options, converts once and
// closes it, so pages add up only in the shared memory stream. That stream and the default output
// record outlive a single test, which is why SetUp resets both and the case loops reset the stream
// again. The padding is tested on temporary files, and the two adapters are called directly.
std::string bytes(std::initializer_list<int> b) {
  std::string s;
  for (int v : b) s += static_cast<char>(v);
  return s;
}

class Unicode : public ::testing::Test {
 protected:
  void SetUp() override {
    out_reset_default();
    ASSERT_TRUE(page.page.ready());
    memory_stream() = outtest::MemoryStream();
  }
  void TearDown() override { out_reset_default(); }
  int32_t convert(const std::vector<std::pair<int, int>>& options, int32_t mode = 1) {
    // '~' differs from the '?' default of TextWalkOptions, so seeing it in the output proves that
    // the substitute passed here reaches the walk.
    UniConverter* w = uni_open(outtest::memory_stream_io(), '~');
    EXPECT_NE(w, nullptr);
    for (const auto& o : options) uni_set_option(w, o.first, o.second);
    const std::vector<uint16_t> b = outtest::block(page.words);
    const int32_t n = uni_convert(w, b.data(), static_cast<uint32_t>(b.size()), mode);
    uni_close(w);
    return n;
  }
  const std::string& out() const { return memory_stream().data; }
  LayoutPage page;
};

// Each expectation ends in two CR LF pairs: one from the end of the paragraph and one that the
// writer adds after the page. In UTF-16 the mark 0xFEFF comes out as FF FE and the euro U+20AC as
// AC 20. Merging drops the hyphen and joins "exam" and "ple"; option {1, 0} turns merging off, and
// the hyphen is written back before the break.
TEST_F(Unicode, FormattedPath) {
  struct Case {
    const char* name;
    std::vector<outtest::Line> lines;
    std::vector<std::pair<int, int>> options;
    std::string expect;
  } cases[] = {
      {"UTF-8 of the euro and of code 233", {{{0, u"\u20ac caf\u00e9"}}}, {{12, 1}},
       bytes({0xE2, 0x82, 0xAC, ' ', 'c', 'a', 'f', 0xC3, 0xA9, 13, 10, 13, 10})},
      {"UTF-16 with its mark", {{{0, u"\u20ac\u00e9"}}}, {},
       bytes({0xFF, 0xFE, 0xAC, 0x20, 0xE9, 0, 13, 0, 10, 0, 13, 0, 10, 0})},
      {"a hyphen at a merged line end joins the word",
       {{{0, u"a long and broken exam-"}}, {{0, u"ple of words"}}}, {{12, 1}},
       "a long and broken example of words\r\n\r\n"},
      {"a hyphen at an unmerged line end stays",
       {{{0, u"a long and broken exam-"}}, {{0, u"ple of words"}}}, {{12, 1}, {1, 0}},
       "a long and broken exam-\r\nple of words\r\n\r\n"},
      {"lines of a paragraph merged with a space",
       {{{0, u"a long and broken line"}}, {{0, u"of words"}}}, {{12, 1}},
       "a long and broken line of words\r\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    page.words.clear();
    memory_stream() = outtest::MemoryStream();
    page.zone(1, 0, 0, 2000, 400);
    page.lines(c.lines);
    EXPECT_GT(convert(c.options), 0);
    EXPECT_EQ(out(), c.expect);
  }
}

TEST_F(Unicode, BlanksTabsZonesAndUnrecognised) {
  page.zone(1, 0, 0, 2000, 400);
  page.words.push_back(page.page.element(u"a", {0, 10, 20, 40}));
  // Five blanks in three words come out as one, because the walk ignores further blanks until
  // something else is written.
  page.words.insert(page.words.end(), {outtest::kSpace, outtest::kSpace, outtest::spaces(3)});
  page.words.push_back(page.page.element(u"b", {40, 10, 60, 40}));
  page.words.push_back(outtest::kUnknown);
  // An element without codes gives the substitute just as kUnknown does, hence two of them in a
  // row.
  page.words.push_back(page.page.element(u"", {70, 10, 90, 40}));
  page.words.push_back(outtest::kLineEnd);
  page.zone(2, 0, 500, 2000, 900);
  page.line({{0, u"second zone"}});
  EXPECT_GT(convert({{12, 1}}), 0);
  EXPECT_EQ(out(), "a b~~\r\n\r\nsecond zone\r\n\r\n");
}

// Each convert call opens a new writer on the same memory stream; the second finds it non-empty
// and so adds no mark between the pages.
TEST_F(Unicode, MarkOnlyOnAnEmptyOutput) {
  page.zone(1, 0, 0, 2000, 400);
  page.line({{0, u"page"}});
  EXPECT_GT(convert({}), 0);
  EXPECT_GT(convert({}), 0);
  const std::string one = bytes({'p', 0, 'a', 0, 'g', 0, 'e', 0, 13, 0, 10, 0, 13, 0, 10, 0});
  EXPECT_EQ(out(), bytes({0xFF, 0xFE}) + one + one);
}

// Mode 0 takes the words as raw byte pairs: 0x41E0 is 0xE0, giving U+05D0, then 0x41, giving 'A'.
// In 0x0081 the high byte is zero and leaves nothing, so only U+067E remains, which is D9 BE in
// UTF-8. Code pages that have no table in the byte path still get the UTF-16 mark.
TEST_F(Unicode, BytePath) {
  struct Case {
    const char* name;
    int32_t code_page;
    int32_t utf8;
    std::vector<uint16_t> words;  // the bytes, two to a word, low byte first
    std::string expect;
  } cases[] = {
      {"Hebrew through 1255", 862, 0, {0x41E0}, bytes({0xFF, 0xFE, 0xD0, 0x05, 'A', 0})},
      {"Arabic through 1256", 864, 0, {0x0081}, bytes({0xFF, 0xFE, 0x7E, 0x06})},
      {"Arabic as UTF-8", 864, 1, {0x2081}, bytes({0xD9, 0xBE, ' '})},
      {"another code page: only the mark", 1252, 0, {0x4241}, bytes({0xFF, 0xFE})},
      {"a double-byte page: only the mark", 932, 0, {0x4241}, bytes({0xFF, 0xFE})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    memory_stream() = outtest::MemoryStream();
    page.words = c.words;
    // The result counts words, not characters, so 0x41E0 returns 1 though it yields two
    // characters.
    EXPECT_EQ(convert({{10, c.code_page}, {12, c.utf8}}, 0), static_cast<int32_t>(c.words.size()));
    EXPECT_EQ(out(), c.expect);
  }
}

TEST_F(Unicode, Failures) {
  // No zone: nothing, not even the mark.
  page.line({{0, u"no zone"}});
  EXPECT_EQ(convert({}), 0);
  EXPECT_EQ(out(), "");
  // A missing stream: -1, nothing written.
  UniConverter* w = uni_open(outtest::memory_stream_io(), '~');
  EXPECT_EQ(uni_convert(w, nullptr, 0, 1), -1);
  EXPECT_EQ(uni_convert(nullptr, nullptr, 0, 1), -1);
  uni_close(w);
  EXPECT_EQ(out(), "");
  memory_stream().refuse_open = true;
  EXPECT_EQ(uni_open(outtest::memory_stream_io(), '~'), nullptr);
  // A write that fails part way fails the page with the sticky output error.
  memory_stream() = outtest::MemoryStream();
  page.words.clear();
  page.zone(1, 0, 0, 2000, 400);
  page.line({{0, u"a page that does not fit"}});
  for (int64_t k : {0, 1, 2, 11}) {
    // The job error would carry over from the round before, so each round starts from a reset
    // record to prove its own failure.
    out_reset_default();
    memory_stream() = outtest::MemoryStream();
    memory_stream().fail_after = k;
    EXPECT_EQ(convert({}), -1) << k;
    EXPECT_EQ(out_default_record().job_error, kJobErrorOutput) << k;
  }
}

TEST(PadTo128, Lengths) {
  // The lengths cover a partial record (300 is 2 * 128 + 44), a full one that still gains 128
  // bytes, a single byte, and an empty file, which must stay empty.
  for (const auto& c : std::vector<std::pair<long, long>>{{300, 384}, {256, 384}, {1, 128}, {0, 0}}) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    for (long i = 0; i < c.first; ++i) std::fputc('a' + i % 26, f);
    EXPECT_EQ(wp_pad_to_128(f), 0);
    std::fseek(f, 0, SEEK_END);
    EXPECT_EQ(std::ftell(f), c.second) << c.first;
    std::rewind(f);
    std::string all(static_cast<size_t>(c.second), '\0');
    if (c.second) {
      EXPECT_EQ(std::fread(&all[0], 1, all.size(), f), all.size());
    }
    for (long i = 0; i < c.second; ++i)
      ASSERT_EQ(all[static_cast<size_t>(i)], i < c.first ? 'a' + i % 26 : 0x1A) << c.first << " at " << i;
    std::fclose(f);
  }
  EXPECT_EQ(wp_pad_to_128(nullptr), -1);
}

#ifndef _WIN32  // iconv reads the file in the native build
TEST_F(Unicode, FileAdapterReadByIconv) {
  const std::string path = ::testing::TempDir() + "unicode_pages.txt";
  g_export_path = path;
  // Empties a file left by an earlier run, since the mark is written only at the start of an empty
  // output.
  std::fclose(std::fopen(path.c_str(), "wb"));
  page.zone(1, 0, 0, 2000, 400);
  page.line({{0, u"caf\u00e9 \u20ac"}});
  const std::vector<uint16_t> b = outtest::block(page.words);
  const uint32_t nb = static_cast<uint32_t>(b.size());
  EXPECT_GT(exp_write_unicode(b.data(), nb, '~', true, 1, false), 0);
  EXPECT_GT(exp_write_unicode(b.data(), nb, '~', true, 1, false), 0);
  // iconv takes the leading mark as the byte order; a second one between the pages would come
  // through as a character and spoil the comparison.
  const std::string cmd = "iconv -f UTF-16 -t UTF-8 '" + path + "'";
  std::FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char buf[256];
  std::string text(buf, std::fread(buf, 1, sizeof(buf), p));
  EXPECT_EQ(pclose(p), 0);
  EXPECT_EQ(text, "caf\u00e9 \u20ac\r\n\r\ncaf\u00e9 \u20ac\r\n\r\n");
  std::remove(path.c_str());
}
#endif

TEST_F(Unicode, MemoryAdapter) {
  page.zone(1, 0, 0, 2000, 400);
  page.line({{0, u"ab"}});
  const std::vector<uint16_t> b = outtest::block(page.words);
  uint8_t* out = nullptr;
  // a b CR LF CR LF and the terminator; no mark in memory.
  ASSERT_EQ(exp_uni_to_memory(b.data(), static_cast<uint32_t>(b.size()), '~', true, 1, &out), 7);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 14), bytes({'a', 0, 'b', 0, 13, 0, 10, 0, 13, 0, 10, 0, 0, 0}));
  mem_free(out);
  // Hebrew: the recognizer's bytes through the byte path.
  const std::vector<uint16_t> rtl = {1, 0, 0xE1E0};
  // 0xE0 and 0xE1 give U+05D0 and U+05D1, and the terminator makes three units.
  ASSERT_EQ(exp_uni_to_memory(rtl.data(), 3, '~', true, kLanguageHebrew, &out), 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 6), bytes({0xD0, 0x05, 0xD1, 0x05, 0, 0}));
  mem_free(out);
  // A missing stream gives no block.
  EXPECT_EQ(exp_uni_to_memory(nullptr, 0, '~', true, 1, &out), 0);
  // out still held the block freed above, so the adapter has to clear it even when it returns 0.
  EXPECT_EQ(out, nullptr);
}

}  // namespace
