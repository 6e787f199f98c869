// Table text from synthetic pages: the cell, separator and quoting cases (a lone separator or
// double quote in a cell included), the euro byte, a two-page semicolon file read back by
// Python's csv module, a tab file, the clipboard block, the right-to-left bytes, and the
// failures (no tables, no file, no memory, an empty stream).
#include "app/output/table_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/output/converter_io.h"
#include "app/output/export_tables.h"
#include "app/output/output_host.h"
#include "app/output/table_adapters.h"
#include "app/output/testing/generated_tables.h"
#include "app/output/testing/synthetic_page.h"

namespace {

using outtest::block;
using outtest::kLineEnd;
using outtest::kSpace;
using Words = std::vector<uint16_t>;

// Builds a cell tag with five data words. The converter reads only the first and masks it with
// 0x0FFF, so the 0x8000 flag has no effect on the column: 0x8003 still means column 3. The row
// word never reaches the text; rows come from line ends alone.
Words cell(int column, int row) {
  return {0xA705, static_cast<uint16_t>(0x8000 | column), static_cast<uint16_t>(0x8000 | row), 0, 0, 0};
}

class TableText : public ::testing::Test {
 protected:
  // The order matters: the reset removes an installed file finder, so the generated tables are
  // hooked in after it, and loading the table for language 1 needs that hook.
  void SetUp() override {
    out_reset_default();
    outtest::use_generated_tables();
    ASSERT_TRUE(page.ready());
    ASSERT_EQ(exp_load_ucod_table(1), 0);
  }
  // Tests change the shared default host record (language, resources, allocation limit), so it is
  // reset here to keep one test's settings out of the next.
  void TearDown() override {
    exp_unload_tables();
    out_reset_default();
    for (const std::string& p : files) std::remove(p.c_str());
  }
  // Words of a text: one element per character, kSpace for a blank.
  Words text(const std::u16string& s) {
    Words w;
    for (char16_t c : s) w.push_back(c == u' ' ? kSpace : page.element(std::u16string(1, c)));
    return w;
  }
  // Only joins the parts. No line end is added, so a case can leave it out to test the end of the
  // stream.
  Words row(std::initializer_list<Words> parts) {
    Words w;
    for (const Words& p : parts) w.insert(w.end(), p.begin(), p.end());
    return w;
  }
  // Looks up the tables at each call, so the text follows the language loaded last. A null result
  // becomes "(null)" because a std::string cannot be built from a null pointer.
  std::string convert(const Words& words, char separator = ';') {
    const Words b = block(words);
    char* t = tl_tokens_to_text(1, exp_read_char, b.data(), static_cast<uint32_t>(b.size()), exp_tables().cvt, '~',
                                static_cast<uint8_t>(separator), exp_tables().euro_byte);
    if (!t) return "(null)";
    std::string s = t;
    mem_free(t);
    return s;
  }
  // Creates the file empty, since the writer refuses a path that does not exist, and makes it the
  // export path. The temporary stream is closed at the end of its statement, before a writer opens
  // the file.
  std::string new_file(const char* name) {
    std::string p = testing::TempDir() + name;
    std::ofstream(p, std::ios::binary).flush();
    files.push_back(p);
    g_export_path = p;
    return p;
  }
  // Reads in binary mode, so that a CR LF written by text mode stays visible to the comparison.
  static std::string contents(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }

  outtest::SyntheticPage page;
  std::vector<std::string> files;
};

TEST_F(TableText, CellsSeparatorsAndQuoting) {
  struct Case {
    const char* what;
    Words words;
    std::string text;
  };
  // A lone double quote shows both quoting steps: the element is written as two quotes, then the
  // finished cell is enclosed, which makes four. Separators follow only after the previous cell is
  // finished, so they stay outside its quotes; going from column 0 to column 3 writes three. In
  // the skipped blocks, the line end word behind 0xA001 is data and starts no new line.
  const Case cases[] = {
      {"a;b in a cell is quoted", row({cell(0, 0), text(u"a;b"), {kLineEnd}}), "\"a;b\"\n"},
      {"a;b outside a table is not", row({text(u"a;b"), {kLineEnd}}), "a;b\n"},
      {"a lone ; in a cell is quoted", row({cell(0, 0), text(u"x"), cell(1, 0), text(u";"), cell(2, 0),
                                            text(u"y"), {kLineEnd}}),
       "x;\";\";y\n"},
      {"a lone double quote in a cell", row({cell(0, 0), text(u"\""), cell(1, 0), text(u"z"), {kLineEnd}}),
       "\"\"\"\";z\n"},
      {"a cell at column 3 after column 0", row({cell(0, 0), text(u"a"), cell(3, 0), text(u"d"), {kLineEnd}}),
       "a;;;d\n"},
      {"columns start again on each row", row({cell(1, 0), text(u"b"), {kLineEnd}, cell(2, 1), text(u"c"), {kLineEnd}}),
       ";b\n;;c\n"},
      {"a doubled quote outside a table", row({text(u"say \"hi\""), {kLineEnd}}), "say \"\"hi\"\"\n"},
      {"a quote inside a longer cell", row({cell(0, 0), text(u"5\" x"), {kLineEnd}}), "\"5\"\" x\"\n"},
      {"the last cell is quoted without a line end", row({cell(0, 0), text(u"a;b")}), "\"a;b\""},
      {"blanks, spaces tags and unrecognised", row({text(u"a"), {0x9503, 0x81FF, 0x81F9, 0x8004}, text(u"b")}),
       "a   ~b"},
      {"counted blocks are skipped", row({text(u"a"), {0xA203, 1, 2, 3, 0xA001, kLineEnd}, text(u"b")}), "ab"},
      {"euro, foreign and unknown codes", row({{page.element(u"\u20AC"), page.element(u"\u0416"),
                                                page.element(u"\u2014"), page.element(u"\u001F"), page.element(u"")}}),
       "\x80~~~~"},
      {"a stream of count 0", {}, "(null)"},
  };
  for (const Case& c : cases) EXPECT_EQ(convert(c.words), c.text) << c.what;
  // With the tab separator a semicolon needs no quotes, a tab would.
  EXPECT_EQ(convert(row({cell(0, 0), text(u"a;b"), cell(1, 0), text(u"\t")}), '\t'), "a;b\t\"\t\"");
}

// Each call spoils one argument and keeps the others valid, so each null result has a single
// cause. The converter returns before it allocates, and nothing needs freeing.
TEST_F(TableText, RefusesMissingArguments) {
  const Words b = block(text(u"a"));
  const auto n = static_cast<uint32_t>(b.size());
  const uint8_t* t = exp_tables().cvt;
  EXPECT_EQ(tl_tokens_to_text(0, exp_read_char, b.data(), n, t, '~', ';', 0x80), nullptr);
  EXPECT_EQ(tl_tokens_to_text(1, nullptr, b.data(), n, t, '~', ';', 0x80), nullptr);
  EXPECT_EQ(tl_tokens_to_text(1, exp_read_char, nullptr, n, t, '~', ';', 0x80), nullptr);
  EXPECT_EQ(tl_tokens_to_text(1, exp_read_char, b.data(), n, nullptr, '~', ';', 0x80), nullptr);
}

// The first buffer holds 301 bytes, one more than the word count, and 1200 blanks outgrow it. It
// grows by 256 at a time, to 557, 813, 1069 and 1325 bytes.
TEST_F(TableText, LongTextGrowsTheBufferAndNoMemoryGivesNull) {
  Words words;
  for (int i = 0; i < 300; ++i) words.push_back(0x9504);  // 1200 blanks from 300 words
  EXPECT_EQ(convert(words), std::string(1200, ' '));
  out_default_record().fail_alloc_after = 1;  // the first buffer, then no growth
  EXPECT_EQ(convert(words), "(null)");
}

#if !defined(_WIN32)
// An independent csv reader checks that quoting can be undone. Page 1 gives 21 bytes and page 2
// gives 14; three rows in the result show that the second page was appended.
TEST_F(TableText, TwoPageSemicolonFileReadsBackWithPythonsCsvModule) {
  const std::string path = new_file("glyph_two_pages.csv");
  const Words page1 = row({cell(0, 0), text(u"Name"), cell(1, 0), text(u"Note"), {kLineEnd}, cell(0, 1),
                          text(u"a;b"), cell(1, 1), text(u"\""), {kLineEnd}});
  // Column 1 has no tag. The jump from 0 to 2 writes two separators, which read back as an empty
  // middle field.
  const Words page2 = row({cell(0, 0), text(u"p2"), cell(2, 0), text(u"x \"y\""), {kLineEnd}});
  const Words b1 = block(page1), b2 = block(page2);
  EXPECT_GT(exp_write_table_text(b1.data(), static_cast<uint32_t>(b1.size()), ';'), 0);
  EXPECT_GT(exp_write_table_text(b2.data(), static_cast<uint32_t>(b2.size()), ';'), 0);
  const std::string cmd = "python3 -c \"import csv,sys; r=list(csv.reader(open(sys.argv[1], newline=''), "
                          "delimiter=';')); print(repr(r))\" " + path;
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char buf[512] = {};
  const size_t n = std::fread(buf, 1, sizeof buf - 1, p);
  // A non-zero exit, as when python3 is not installed, stops the test before the output is
  // compared.
  ASSERT_EQ(pclose(p), 0);
  EXPECT_EQ(std::string(buf, n),
            "[['Name', 'Note'], ['a;b', '\"'], ['p2', '', 'x \"y\"']]\n");
}
#endif

// The result 4 counts the characters of "1", tab, "2" and line feed before text mode turns the
// line feed into CR LF, so it is the same on Windows, where five bytes reach the disk.
TEST_F(TableText, TabFileAppendsEachPage) {
  const std::string path = new_file("glyph_page.txt");
  const Words b = block(row({cell(0, 0), text(u"1"), cell(1, 0), text(u"2"), {kLineEnd}}));
  EXPECT_EQ(exp_write_table_text(b.data(), static_cast<uint32_t>(b.size()), '\t'), 4);
  EXPECT_EQ(exp_write_table_text(b.data(), static_cast<uint32_t>(b.size()), '\t'), 4);
#if defined(_WIN32)
  EXPECT_EQ(contents(path), "1\t2\r\n1\t2\r\n");  // text mode: CR LF
#else
  EXPECT_EQ(contents(path), "1\t2\n1\t2\n");
#endif
  EXPECT_TRUE(out_default_record().reports.empty());
}

TEST_F(TableText, TableTextFailuresWriteNothing) {
  const Words b = block(text(u"abc"));
  const auto n = static_cast<uint32_t>(b.size());
  // An empty stream: no text, nothing written, no error.
  const std::string path = new_file("glyph_fail.txt");
  // Two words are the bare header: a count of 0 and the ignored word.
  const Words empty = block({});
  EXPECT_EQ(exp_write_table_text(empty.data(), 2, ';'), 0);
  EXPECT_EQ(contents(path), "");
  EXPECT_TRUE(out_default_record().reports.empty());
  // An output file that does not exist is neither created nor counted as written.
  g_export_path = testing::TempDir() + "glyph_no_such_file.txt";
  std::remove(g_export_path.c_str());
  EXPECT_EQ(exp_write_table_text(b.data(), n, ';'), -1);
  EXPECT_EQ(std::fopen(g_export_path.c_str(), "rb"), nullptr);
  EXPECT_EQ(out_default_record().reports, (std::vector<OutputReport>{{0x1500, 192, 0x3006}}));
  EXPECT_EQ(out_default_record().job_error, 36);
  // Tables that failed to load: nothing is written (the load reported it).
  g_export_path = path;
  // With the existing file as export path again, the missing tables are the only reason left for
  // the -1. The failed load of language 2 also leaves the tables of language 1 unusable.
  out_default_record().resources = [](const char*, const char*, uint8_t*, uint32_t) -> int32_t { return -1; };
  EXPECT_EQ(exp_load_ucod_table(2), -5);
  EXPECT_EQ(exp_write_table_text(b.data(), n, ';'), -1);
  EXPECT_EQ(contents(path), "");
}

TEST_F(TableText, ClipboardBlockEuroByteOfTheLanguage) {
  ClipboardBlock clip;
  const Words latin = block(row({cell(0, 0), text(u"\u20AC5"), cell(1, 0), text(u"x"), {kLineEnd}}));
  ASSERT_EQ(exp_clipboard_table_text(latin.data(), static_cast<uint32_t>(latin.size()), &clip), 5);
  // The literal is split because a hex escape takes every hex digit that follows, so the 5 would
  // become part of it.
  EXPECT_EQ(std::string(clip_text(clip)), "\x80" "5\tx\n");
  EXPECT_EQ(clip_length(clip), 5u);
  // The block grows to 5 + 32 bytes in all, and the capacity leaves out the 8 header bytes: 29.
  EXPECT_EQ(clip_capacity(clip), 5u + 32 - 8);

  out_default_record().language = 32;  // Russian: "ucod2cyr", code page 1251
  ASSERT_EQ(exp_load_ucod_table(32), 0);
  const Words cyr = block(row({text(u"\u0416\u20AC"), {kLineEnd}}));
  // The result counts only the 3 bytes added by this call; the block's length goes from 5 to 8.
  ASSERT_EQ(exp_clipboard_table_text(cyr.data(), static_cast<uint32_t>(cyr.size()), &clip), 3);
  EXPECT_EQ(std::string(clip_text(clip)), "\x80" "5\tx\n\xC6\x88\n");
  EXPECT_EQ(clip_length(clip), 8u);
  EXPECT_EQ(clip_capacity(clip), 29u);  // 5 + 3 + 2 < 29: no growth
  const std::string rest(30, 'z');
  const Words more = block(text(std::u16string(rest.begin(), rest.end())));
  ASSERT_EQ(exp_clipboard_table_text(more.data(), static_cast<uint32_t>(more.size()), &clip), 30);
  // 8 + 30 + 2 = 40 reaches the capacity of 29, so the block grows to 70 bytes, 62 of them for
  // text.
  EXPECT_EQ(clip_capacity(clip), 8u + 30 + 32 - 8);
  EXPECT_EQ(std::string(clip_text(clip)), "\x80" "5\tx\n\xC6\x88\n" + rest);

  // No memory to grow: the block keeps its text, the failure is reported.
  out_default_record().fail_alloc_after = 1;  // the text, not the larger block
  const Words big = block(text(std::u16string(100, u'q')));
  EXPECT_EQ(exp_clipboard_table_text(big.data(), static_cast<uint32_t>(big.size()), &clip), -1);
  // 5 + 3 + 30 from the three successful calls; the failed one added nothing.
  EXPECT_EQ(clip_length(clip), 38u);
  EXPECT_EQ(out_default_record().job_error, 36);
  // ClipboardBlock has no destructor, so its memory must be released by hand.
  clip_free(&clip);
}

TEST_F(TableText, RightToLeftBytes) {
  // The five units become 1 + 2 + 2 + 2 + 1 = 8 bytes: the line feed turns into CR LF, the two
  // units with a high byte take two bytes each, and the zero unit is kept as a byte.
  const Words units = {'a', 10, 0x05D0, 0x0120, 0};
  const Words b = block(units);
  uint32_t len = 0;
  uint8_t* bytes = exp_rtl_to_bytes(b.data(), static_cast<uint32_t>(b.size()), &len);
  ASSERT_NE(bytes, nullptr);
  // The explicit length keeps the final zero byte, which would otherwise end the string.
  const std::string expect("a\r\n\x05\xD0\x01\x20\x00", 8);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), len), expect);
  EXPECT_EQ(bytes[len], 0);
  EXPECT_EQ(bytes[len + 1], 0);
  mem_free(bytes);

  const std::string path = new_file("glyph_rtl.txt");
  // The existing content shows that the writer appends and does not truncate.
  std::ofstream(path, std::ios::binary) << "old";
  // The file writer answers the 5 units, while the clipboard call below answers the 8 bytes for
  // the same text.
  EXPECT_EQ(exp_append_rtl_text(b.data(), static_cast<uint32_t>(b.size()), '~', path.c_str()), 5);
  EXPECT_EQ(contents(path), "old" + expect);
  // The clipboard takes the same bytes for a Hebrew page.
  out_default_record().language = 79;
  ClipboardBlock clip;
  EXPECT_EQ(exp_clipboard_table_text(b.data(), static_cast<uint32_t>(b.size()), &clip), 8);
  EXPECT_EQ(std::string(clip_text(clip), 8), expect);
  clip_free(&clip);
  // A file that cannot be opened is reported, not counted.
  EXPECT_EQ(exp_append_rtl_text(b.data(), static_cast<uint32_t>(b.size()), '~', "/no/such/dir/x.txt"), -1);
  EXPECT_EQ(out_default_record().job_error, 36);
}

}  // namespace
