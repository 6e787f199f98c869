// The plain-text and clipboard writers on formatted text: one table of cases for both (lines,
// joined paragraphs, indents, cells, soft line ends), a further page, the staging buffer
// written out in pieces, and the failures; and a 40,000-byte page laid out and written whole.
#include "app/output/wp_body.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "app/output/output_host.h"
#include "app/output/testing/wp_fixtures.h"
#include "app/output/wp_codes.h"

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
  std::vector<uint8_t> cut = fmt("ab");
  cut.push_back(253);
  to_file(cut);
  EXPECT_EQ(contents(path_), "ab\n");  // the text so far, then the report
  EXPECT_EQ(reports(), (std::vector<OutputReport>{{0x1400, 0xC0, kWpErrTextEscape}}));

  out_default_record().reports.clear();
  to_file(fmt("abc|"), 20000, "rb");  // a file that takes no bytes
  std::string long_text(2000, 'a');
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

}  // namespace
