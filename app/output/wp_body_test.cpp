// The plain-text and clipboard writers on formatted text: one table of cases for both (lines,
// joined paragraphs, indents, cells, soft line ends), a further page, the staging buffer
// written out in pieces, and the failures; and a 40,000-byte page laid out and written whole.
#include "app/output/wp_body.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/output/export_tables.h"
#include "app/output/output_host.h"
#include "app/output/testing/wp_fixtures.h"
#include "app/output/wp_codes.h"
#include "testing/missing.h"

namespace {

using outtest::fmt;

std::string contents(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

std::string crlf(const std::string& s) {
  std::string out;
  for (char c : s) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

class PlainWriters : public ::testing::Test {
 protected:
  void SetUp() override {
    out_reset_default();
    outtest::use_legacy_resources();
    ASSERT_NE(wp_load_code_table(table_, kWpTableAnsi), nullptr);
    std::remove(path_.c_str());
  }
  void TearDown() override {
    clip_free(&clip_);
    out_reset_default();
    std::remove(path_.c_str());
  }
  // Appends one page to the file (binary, so the bytes are the writer's own).
  void to_file(const std::vector<uint8_t>& text, uint32_t capacity = 20000, const char* mode = "ab+") {
    FILE* f = std::fopen(path_.c_str(), mode);
    ASSERT_NE(f, nullptr);
    CountedText formatted{text, 0}, staging{{}, capacity};
    wp_body_text(formatted, staging, f, '~', table_, 0, nullptr);
    std::fclose(f);
  }
  void to_memory(const std::vector<uint8_t>& text, uint32_t capacity = 20000) {
    CountedText formatted{text, 0}, staging{{}, capacity};
    wp_body_memory(formatted, staging, nullptr, '~', table_, 0, &clip_);
  }
  std::string memory() const { return std::string(clip_text(clip_), clip_length(clip_)); }
  std::vector<OutputReport> reports() const { return out_default_record().reports; }

  uint8_t table_[kWpTableBytes];
  ClipboardBlock clip_;
  std::string path_ = testing::TempDir() + "glyph_wp_body.txt";
};

TEST_F(PlainWriters, FileAndMemoryWriteTheSameText) {
  struct Case {
    const char* name;
    const char* formatted;
    const char* text;  // lines ended by LF (CR LF in memory)
  } cases[] = {
      {"lines", "abc\ndef|", "abc\ndef\n"},
      {"justified paragraph becomes one line", "{J}aa\nbb\ncc\n{J}|", "aa bb cc\n"},
      {"indent 4 before the first two lines", "{R}{L4}aa\nbb\ncc\n{R}|", "    aa     bb cc\n"},
      {"table row: tab-separated cells", "a\tb\tc\nd\t\t\n|", "a\tb\tc\nd\t\t\n"},
      {"soft line end joins the word", "{J}ab~cd\nef\n{J}|", "abcd ef\n"},
      {"paragraph, then a line", "{J}aa\nbb\n{J}cc\n|", "aa bb\ncc\n"},
      {"width header, blank line, unknown character", "{w60}x\n\ny#z|", "x\n\ny~z\n"},
      {"indent of lines outside paragraphs", "{L2}a\nb\n{L0}c|", "  a\n  b\nc\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(path_.c_str());
    clip_free(&clip_);
    to_file(fmt(c.formatted));
    to_memory(fmt(c.formatted));
    EXPECT_EQ(contents(path_), c.text);
    EXPECT_EQ(memory(), crlf(c.text));
    EXPECT_EQ(clip_text(clip_)[clip_length(clip_)], '\0');
  }
  EXPECT_TRUE(reports().empty());
}

TEST_F(PlainWriters, FurtherPagesFollowABreakInFilesAndAppendInMemory) {
  to_file(fmt("one|"));
  to_file(fmt("two|"));
  EXPECT_EQ(contents(path_), "one\n\x0C\ntwo\n");
  to_memory(fmt("one|"));
  to_memory(fmt("two|"));
  EXPECT_EQ(memory(), "one\r\ntwo\r\n");
}

TEST_F(PlainWriters, SmallStagingWritesTheSameText) {
  std::string para = "{J}";
  for (int i = 0; i < 200; ++i) para += "word" + std::to_string(i % 10) + " is here\n";
  para += "{J}last line|";
  to_file(fmt(para));
  const std::string whole = contents(path_);
  std::remove(path_.c_str());
  to_file(fmt(para), 260);
  EXPECT_EQ(contents(path_), whole);
  to_memory(fmt(para), 260);
  EXPECT_EQ(memory(), crlf(whole));
  EXPECT_EQ(whole.substr(0, 22), "word0 is here word1 is");
  EXPECT_EQ(whole.substr(whole.size() - 24), "word9 is here\nlast line\n");
}

TEST_F(PlainWriters, FailuresAreReported) {
  for (std::vector<uint8_t> cut : {fmt("ab\ncd"), fmt("ab{J}cd\n")}) {
    cut.push_back(253);  // cut off; then an unclosed bracket
    if (cut.size() > 8) cut.insert(cut.end(), {64, 1, 2});
    to_file(cut);
    to_memory(cut);
  }
  EXPECT_EQ(contents(path_), "");  // nothing of a refused text is written
  EXPECT_EQ(clip_length(clip_), 0u);
  EXPECT_EQ(reports(), std::vector<OutputReport>(4, {0x1400, 0xC0, kWpErrTextEscape}));

  out_default_record().reports.clear();
  to_file(fmt("abc|"), 20000, "rb");  // a file that takes no bytes
  std::string long_text;
  for (int i = 0; i < 200; ++i) long_text += "abcdefghi\n";
  to_file(fmt(long_text + "|"), 300, "rb");
  EXPECT_EQ(reports(), (std::vector<OutputReport>{{0x1400, 0xC0, kWpErrTextWriteEnd},
                                                  {0x1400, 0xC0, kWpErrTextWrite}}));
}

TEST_F(PlainWriters, ABlockThatCannotGrowKeepsItsTextAndFailsTheJob) {
  to_memory(fmt("first page|"));
  out_default_record().fail_alloc_after = 0;
  to_memory(fmt(std::string(100, 'b') + "|"));
  EXPECT_EQ(memory(), "first page\r\n");
  EXPECT_EQ(clip_text(clip_)[clip_length(clip_)], '\0');
  EXPECT_EQ(out_default_record().job_error, kWpJobErrorMemory);
}

TEST_F(PlainWriters, APageOf40000BytesIsLaidOutAndWrittenWhole) {
  std::string page;
  std::vector<std::string> words;
  for (int line = 0; page.size() < 40000; ++line) {
    std::string text;
    for (int w = 0; text.size() < 66; ++w) {
      words.push_back("w" + std::to_string(line) + "x" + std::to_string(w));
      text += (text.empty() ? "" : " ") + words.back();
    }
    page += text + (line % 12 == 11 ? "\n\n" : "\n");
  }
  CountedText source{fmt(page + "|"), 0};
  CountedText formatted{{}, 20000};
  ASSERT_EQ(wp_layout_text(source, formatted, 1, 7), 0);
  EXPECT_GT(formatted.bytes.size(), 40000u);
  to_file(formatted.bytes);
  std::istringstream in(contents(path_));
  std::vector<std::string> written{std::istream_iterator<std::string>(in), {}};
  EXPECT_EQ(written, words);
  EXPECT_TRUE(reports().empty());
}

// The words of a text.
[[maybe_unused]] std::vector<std::string> words_of(const std::string& text) {
  std::istringstream in(text);
  return {std::istream_iterator<std::string>(in), {}};
}

// Runs natively only: the readers are the build machine's programs, which a test program under
// Wine cannot start.
#ifndef _WIN32
// A corpus page's ground truth made into the byte stream as the export makes it (each character
// through the language's code table and "pseudo", a space 254, a line end 0), laid out, written
// as code 14, and read back by iconv from code page 1252: its words are the page's, in order,
// a word broken at a line end inside a paragraph joined again. Characters the export tables
// give no byte (those above the tables' range, such as the curly apostrophe) come out as "~".
TEST_F(PlainWriters, ACorpusPageComesBackWordForWord) {
  const char* source = std::getenv("GLYPHORA_SOURCE_DIR");
  const std::string truth_path = std::string(source ? source : ".") + "/../shared/corpus/p01.txt";
  const std::string truth = contents(truth_path);
  if (truth.empty() || std::system("iconv --version > /dev/null 2>&1") != 0)
    GLYPH_MISSING() << "no corpus page or no iconv";
  ASSERT_EQ(exp_load_ucod_table(1), 0);  // English
  std::vector<uint8_t> stream;
  std::string expected;
  size_t lost = 0;
  for (size_t i = 0; i < truth.size();) {  // UTF-8 to UCOD, then to the pseudo code
    const uint8_t c = static_cast<uint8_t>(truth[i]);
    const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    uint32_t u = n == 1 ? c : c & (0x3F >> (n - 1));
    for (int k = 1; k < n; ++k) u = u << 6 | (static_cast<uint8_t>(truth[i + k]) & 0x3F);
    const uint8_t b = u == '\n' ? 0 : u == ' ' ? 254 : exp_char_to_byte(static_cast<UCOD>(u));
    stream.push_back(b);
    expected += b == 255 ? std::string("~") : truth.substr(i, static_cast<size_t>(n));
    lost += b == 255;
    i += static_cast<size_t>(n);
  }
  stream.push_back(252);
  CountedText source_text{stream, 0}, formatted{{}, 20000};
  ASSERT_EQ(wp_layout_text(source_text, formatted, 1, 7), 0);
  to_file(formatted.bytes);
  const std::string utf8 = path_ + ".utf8";
  ASSERT_EQ(std::system(("iconv -f cp1252 -t utf-8 " + path_ + " > " + utf8).c_str()), 0);
  const std::string written = contents(utf8);
  std::remove(utf8.c_str());
  const std::vector<std::string> got = words_of(written), page = words_of(expected);
  size_t g = 0, p = 0, joined = 0;
  while (g < got.size() && p < page.size()) {
    const std::string& w = page[p];
    if (got[g] == w) {
      ++g, ++p;
    } else if (w.size() > 1 && w.back() == '-' && p + 1 < page.size() &&
               got[g] == w.substr(0, w.size() - 1) + page[p + 1]) {
      ++g, p += 2, ++joined;
    } else {
      break;
    }
  }
  EXPECT_EQ(g, got.size()) << "differs at written word " << g << ": " << (g < got.size() ? got[g] : "");
  EXPECT_EQ(p, page.size());
  const size_t lines = static_cast<size_t>(std::count(written.begin(), written.end(), '\n'));
  std::printf("p01: %zu words, %zu joined at hyphens, %zu characters without a byte, %zu printed lines "
              "into %zu lines\n", page.size(), joined, lost,
              static_cast<size_t>(std::count(truth.begin(), truth.end(), '\n')), lines);
}
#endif  // _WIN32

}  // namespace
