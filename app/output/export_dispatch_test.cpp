// The export dispatcher: the routing of every writer number 0-63 for Latin, Greek, CJK,
// Arabic and Hebrew pages as one table of cases (recorded by test writers, each route freeing
// the block once), the output file's preparation (append keeps, a missing file is created, a
// new file is emptied, the memory codes never touch the file), the byte stream and the count,
// the legacy run's buffers and the table separator, and the bad inputs (an empty stream, a file
// that cannot be opened, a layout that fails). Real writers: a curly apostrophe through the
// legacy text and the 8-bit text, the euro byte, and the double-byte text.
#include "app/output/export_dispatch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/output/eightbit_text.h"
#include "app/output/export_tables.h"
#include "app/output/lang_tables.h"
#include "app/output/output_host.h"
#include "app/output/testing/generated_tables.h"
#include "app/output/testing/layout_page.h"
#include "app/output/testing/wp_fixtures.h"
#include "app/output/wp_legacy.h"

namespace {

using outtest::block;
using outtest::kLineEnd;
using outtest::kSpace;
using Words = std::vector<uint16_t>;

// What the test writers saw.
struct Record {
  std::vector<std::string> calls;
  std::vector<std::string> boxes;
  int releases = 0;
  int decimal_asks = 0;
  int coords_freed = 0;
  uint32_t formatted_capacity = 0, staging_capacity = 0;
  uint8_t separator = 0;
};
Record g_rec;

void note(const std::string& s) { g_rec.calls.push_back(s); }
int32_t rec_ansi(const uint16_t*, uint32_t, uint8_t, const char*) { return note("ansi"), 5; }
int32_t rec_dbcs(const uint16_t*, uint32_t, uint8_t, const char*) { return note("dbcs"), 5; }
int32_t rec_rtl(const uint16_t*, uint32_t, uint8_t, const char*) { return note("rtl"), 5; }
int32_t rec_rtf(const uint16_t*, uint32_t, uint8_t, bool, int32_t, bool) { return note("rtf"), 5; }
int32_t rec_lwas(const uint16_t*, uint32_t, uint8_t) { return note("lwas"), 5; }
int32_t rec_uni(const uint16_t*, uint32_t, uint8_t, bool, int32_t, bool utf8) { return note(utf8 ? "utf8" : "utf16"), 5; }
int32_t rec_table(const uint16_t*, uint32_t, uint8_t sep) { return note(sep == ';' ? "csv" : "tab"), 5; }
int32_t rec_clip(const uint16_t*, uint32_t, ClipboardBlock*) { return note("clip"), 5; }
int32_t rec_arabic(ResultBlock& b, int32_t, bool) { return exp_release_block(b), note("arabic"), 5; }
int32_t rec_hebrew(ResultBlock& b, int32_t, bool) { return exp_release_block(b), note("hebrew"), 5; }
int32_t rec_converter(ResultBlock& b, int32_t, bool) { return exp_release_block(b), note("conv"), 5; }
const char* kLegacyNames[] = {"-", "dw", "msword", "mm", "wp42", "ws", "ws2000", "dca", "text", "memory"};
int32_t rec_header(Legacy w, FILE*, const char*) { return note(std::string("h:") + kLegacyNames[int(w)]), 0; }
int32_t rec_body(Legacy w, const CountedText& formatted, CountedText& staging, FILE*, uint8_t, const uint8_t*, int32_t,
                 ClipboardBlock*) {
  g_rec.formatted_capacity = formatted.capacity;
  g_rec.staging_capacity = staging.capacity;
  note(kLegacyNames[int(w)]);
  return 0;
}
int32_t rec_post(Legacy, FILE*) { return 0; }
void rec_box(ExportBox, const char* text) { g_rec.boxes.push_back(text); }
uint8_t rec_decimal() { return ++g_rec.decimal_asks, ','; }
void rec_free_coords() { ++g_rec.coords_freed; }
void no_chars(int32_t, int32_t) {}
void no_cursor(bool) {}

const ExportWriters kRecorders = {rec_ansi,   rec_dbcs,   rec_rtl,       rec_rtf,    rec_lwas, rec_uni,  rec_table,
                                  rec_clip,   rec_arabic, rec_hebrew,    rec_converter, rec_header, rec_body, rec_post,
                                  rec_box,    rec_decimal, no_chars,     rec_free_coords, no_cursor};

void count_release(void*) { ++g_rec.releases; }

std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

class Dispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    out_reset_default();
    outtest::use_generated_tables();
    ASSERT_TRUE(page.ready());
    g_rec = Record{};
    g_export_job = ExportJob{};
    g_export_job.temp_output_path = path;
    std::remove(path.c_str());
  }
  void TearDown() override {
    exp_set_writers(nullptr);
    exp_unload_tables();
    out_reset_default();
    std::remove(path.c_str());
  }
  Words text(const std::u16string& s) {
    Words w;
    for (char16_t c : s) w.push_back(c == u' ' ? kSpace : c == u'\n' ? kLineEnd : page.element(std::u16string(1, c)));
    return w;
  }
  int32_t run(const Words& b, ClipboardBlock* clip = nullptr) {
    return exp_export_page(ResultBlock{b.data(), static_cast<uint32_t>(b.size()), count_release, nullptr}, clip);
  }
  // Words of one laid-out line (boxes side by side), for the writers that rebuild the layout.
  Words laid_out(const std::u16string& s) {
    lp.words.clear();
    lp.zone(0);
    lp.line({{100, s}});
    return lp.words;
  }
  outtest::LayoutPage lp;
  outtest::SyntheticPage& page = lp.page;
  const std::string path = "dispatch_test_output.tmp";
};

TEST_F(Dispatch, RoutingTableByWriterAndLanguage) {
  exp_set_writers(&kRecorders);
  // Per writer: the route for Latin (and Greek), CJK, Arabic and Hebrew; "!" marks the box
  // "WP not implemented -> ASCII".
  struct Row {
    int lo, hi;
    const char* routes[4];
  };
  const Row rows[] = {
      {0, 0, {"ansi", "dbcs", "rtl", "ansi"}},
      {1, 1, {"h:dw dw", "h:dw dw", "h:dw dw", "h:dw dw"}},
      {2, 2, {"h:msword msword", "h:msword msword", "h:msword msword", "h:msword msword"}},
      {3, 3, {"h:mm mm", "h:mm mm", "h:mm mm", "h:mm mm"}},
      {4, 4, {"h:wp42 wp42", "h:wp42 wp42", "h:wp42 wp42", "h:wp42 wp42"}},
      {5, 5, {"h:ws ws", "h:ws ws", "h:ws ws", "h:ws ws"}},
      {6, 6, {"h:ws2000 ws2000", "h:ws2000 ws2000", "h:ws2000 ws2000", "h:ws2000 ws2000"}},
      {7, 7, {"h:dca dca", "h:dca dca", "h:dca dca", "h:dca dca"}},
      {8, 13, {"! ansi", "! dbcs", "! rtl", "! ansi"}},
      {14, 14, {"h:text text", "h:text text", "arabic", "hebrew"}},
      {15, 15, {"h:memory memory", "h:memory memory", "h:memory memory", "h:memory memory"}},
      {16, 16, {"ansi", "dbcs", "rtl", "ansi"}},
      {17, 17, {"h:memory memory", "h:memory memory", "h:memory memory", "h:memory memory"}},
      {18, 18, {"h:text text", "h:text text", "rtl", "ansi"}},
      {19, 19, {"h:text text", "h:text text", "h:text text", "h:text text"}},
      {20, 25, {"! ansi", "! dbcs", "! rtl", "! ansi"}},
      {26, 26, {"rtf", "lwas", "arabic", "rtf"}},
      {27, 27, {"ansi", "dbcs", "rtl", "ansi"}},
      {28, 36, {"conv", "conv", "arabic", "hebrew"}},
      {37, 39, {"rtf", "lwas", "arabic", "rtf"}},
      {40, 45, {"conv", "conv", "arabic", "hebrew"}},
      {46, 46, {"clip", "clip", "clip", "clip"}},
      {47, 47, {"csv", "csv", "csv", "csv"}},
      {48, 48, {"tab", "tab", "tab", "tab"}},
      {49, 49, {"! ansi", "! dbcs", "! rtl", "! ansi"}},
      {50, 51, {"conv", "conv", "arabic", "hebrew"}},
      {52, 52, {"utf16", "utf16", "utf16", "utf16"}},
      {53, 57, {"conv", "conv", "arabic", "hebrew"}},
      {58, 58, {"utf8", "utf8", "utf8", "utf8"}},
      {59, 61, {"conv", "conv", "arabic", "hebrew"}},
      {62, 63, {"! ansi", "! dbcs", "! rtl", "! ansi"}},
  };
  const Words b = block(text(u"Ab c\nd"));
  const int32_t languages[] = {1, 17, 37, 58, 79};
  for (const Row& row : rows)
    for (int w = row.lo; w <= row.hi; ++w)
      for (int32_t lang : languages) {
        g_rec = Record{};
        g_export_job.output_code = w;
        g_export_job.settings_format = w;
        g_export_job.language = lang;
        g_export_job.char_total = 0;
        EXPECT_EQ(run(b), 0);
        std::string got = g_rec.boxes.empty() ? "" : "! ";
        for (size_t k = 0; k < g_rec.calls.size(); ++k) got += (k ? " " : "") + g_rec.calls[k];
        const int column = lang == 37 ? 1 : lang == 58 ? 2 : lang == 79 ? 3 : 0;
        EXPECT_EQ(got, row.routes[column]) << "writer " << w << " language " << lang;
        EXPECT_EQ(g_rec.releases, 1) << "writer " << w << " language " << lang;
        EXPECT_GT(g_export_job.char_total, 0) << "writer " << w << " language " << lang;
      }
}

TEST_F(Dispatch, OutputFilePreparation) {
  exp_set_writers(&kRecorders);
  const Words b = block(text(u"x"));
  g_export_job.output_code = 58;
  auto write_old = [&] { std::ofstream(path, std::ios::binary) << "OLD"; };
  write_old();
  g_export_job.write_mode = kWriteAppend;
  EXPECT_EQ(run(b), 0);
  EXPECT_EQ(slurp(path), "OLD");  // appending keeps the file
  g_export_job.write_mode = kWriteCreate;
  EXPECT_EQ(run(b), 0);
  EXPECT_EQ(slurp(path), "");  // a new file is emptied
  std::remove(path.c_str());
  g_export_job.write_mode = kWriteAppend;
  EXPECT_EQ(run(b), 0);
  EXPECT_TRUE(std::ifstream(path).good());  // a missing file is created
  std::remove(path.c_str());
  for (int32_t code : {15, 17, 46, 302}) {
    g_export_job.output_code = code;
    EXPECT_EQ(run(b), 0);
    EXPECT_FALSE(std::ifstream(path).good()) << code;  // memory output never creates the file
  }
}

TEST_F(Dispatch, ByteStreamAndCount) {
  ASSERT_EQ(exp_load_ucod_table(1), 0);
  const uint16_t a = page.element(u"A"), fi = page.element(u"fi");
  const Words words = {a, kSpace, 0x9503, fi, kLineEnd, 0x9602, a, 0x8001, 0x9B01, 0xA102, 0x1234, 0x1234, a};
  const Words b = block(words);
  const CountedText text = exp_make_byte_stream(b.data(), uint32_t(b.size()), 14);
  const std::vector<uint8_t> expected_text = {1, 254, 254, 254, 254, 32, 35, 0, 0, 1, 1, 252};
  EXPECT_EQ(text.bytes, expected_text);
  EXPECT_EQ(text.capacity, 20000u);
  const CountedText table = exp_make_byte_stream(b.data(), uint32_t(b.size()), 17);
  const std::vector<uint8_t> expected_table = {1, 254, 254, 254, 254, 32, 35, 0, 253, '&', 2, 1, 1, 252};
  EXPECT_EQ(table.bytes, expected_table);
  const CountedText marked = exp_make_byte_stream(b.data(), uint32_t(b.size()), 18);
  const std::string mark(marked.bytes.begin() + 11, marked.bytes.begin() + 23);
  std::string expected_mark;
  for (char c : std::string("///BLOCK[3]")) expected_mark += char(exp_char_to_byte(uint8_t(c)));
  EXPECT_EQ(mark.substr(0, expected_mark.size()), expected_mark);
  // A: 1, blanks 1 + 3, fi: 2, break 1, zone 1, A, A: 2 (the counted words are skipped).
  EXPECT_EQ(exp_count_chars(b.data(), uint32_t(b.size())), 11);
  EXPECT_EQ(exp_count_chars(nullptr, 0), 0);
}

TEST_F(Dispatch, APageHasTextOnlyWithACharacter) {
  // A picture zone's record (its box), zone starts, blanks and line breaks are no text: a
  // picture-only or blank page reads as "No characters were detected".
  const Words picture = {0x96FF, 0x9B01, 0xA306, 0x8000 | 200, 0x8000 | 800, 0x8000 | 300,
                         0x8000 | 800, 0x8000 | 200, 0x8000 | 600};
  const Words blank = {0x9600, 0x8100, 0x9503, 0x81FE, 0x8100, 0x9601, 0x8100};
  Words both = picture;
  both.insert(both.end(), {0x9600, page.element(u"a"), 0x8100});
  const struct {
    const char* name;
    Words words;
    int32_t language;
    bool text;
  } cases[] = {
      {"picture zone alone", block(picture), 1, false},
      {"blank text zones", block(blank), 1, false},
      {"a picture and a letter", block(both), 1, true},
      {"a letter", block(text(u"a")), 1, true},
      {"empty stream", block({}), 1, false},
      {"Hebrew bytes", block({0xE0, 0xE1}), 79, true},
      {"Arabic zone records", block({0x0001, 0x0203}), kLanguageArabic, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(exp_stream_has_text(c.words.data(), uint32_t(c.words.size()), c.language), c.text) << c.name;
  EXPECT_FALSE(exp_stream_has_text(nullptr, 0, 1));
}

TEST_F(Dispatch, LegacyRunBuffersAndTableSeparator) {
  exp_set_writers(&kRecorders);
  const Words b = block(text(u"one two\nthree"));
  g_export_job.output_code = 5;
  EXPECT_EQ(run(b), 0);
  EXPECT_EQ(g_rec.formatted_capacity, 20000u);  // a short page still gets 20000 bytes
  EXPECT_EQ(g_rec.staging_capacity, 20000u);
  EXPECT_EQ(g_export_job.char_total, 14);        // the byte stream's length, end mark included
  g_export_job.output_code = 19;
  g_export_job.settings_format = 19;
  EXPECT_EQ(run(b), 0);
  EXPECT_EQ(g_rec.decimal_asks, 1);  // dialog 127
  g_export_job.dde_mode = true;
  g_export_job.preset_decimal_sep = '.';
  EXPECT_EQ(run(b), 0);
  EXPECT_EQ(g_rec.decimal_asks, 1);  // the DDE preset: no dialog
}

TEST_F(Dispatch, BadInput) {
  exp_set_writers(&kRecorders);
  // An empty stream: -1, the coordinate tables released, the block freed, nothing written.
  const Words empty = block({});
  EXPECT_EQ(run(empty), -1);
  EXPECT_EQ(g_rec.coords_freed, 1);
  EXPECT_EQ(g_rec.releases, 1);
  EXPECT_FALSE(std::ifstream(path).good());
  // An output file that cannot be opened: -1, sticky error 36, the box hook told the path.
  g_export_job.temp_output_path = "no_such_folder/out.txt";
  g_rec = Record{};
  EXPECT_EQ(run(block(text(u"a"))), -1);
  EXPECT_EQ(out_default_record().job_error, kJobErrorOutput);
  ASSERT_EQ(g_rec.boxes.size(), 1u);
  EXPECT_EQ(g_rec.boxes[0], "no_such_folder/out.txt");
  EXPECT_EQ(g_rec.releases, 1);
  EXPECT_TRUE(g_rec.calls.empty());
}

TEST_F(Dispatch, LayoutFailureKeepsTheStreamAndFailsTheJob) {
  exp_set_writers(&kRecorders);
  Words lines;
  for (int i = 0; i < 900; ++i) lines.insert(lines.end(), {page.element(u"x"), kLineEnd});
  g_export_job.output_code = 14;
  std::remove(kLayoutDumpFile);
  EXPECT_EQ(run(block(lines)), 0);
  ASSERT_EQ(g_rec.boxes.size(), 1u);
  EXPECT_EQ(g_rec.boxes[0], kLayoutFailedText);
  EXPECT_TRUE(g_rec.calls.empty());  // nothing is written
  EXPECT_EQ(out_default_record().job_error, kJobErrorFormat);
  EXPECT_GT(slurp(kLayoutDumpFile).size(), 4u);
  std::remove(kLayoutDumpFile);
}

TEST_F(Dispatch, APageTheLegacyWriterRefusesCountsNoCharacters) {
  // DCA takes no page wider than 75 columns: a page of 80 is refused with the writer's warning,
  // counts nothing and fails the job; the output keeps its header alone. A page of 70 is written.
  outtest::use_legacy_resources();
  g_export_job.output_code = 7;
  g_export_job.settings_format = 7;
  EXPECT_EQ(run(block(text(std::u16string(80, u'w')))), 0);
  EXPECT_EQ(g_export_job.char_total, 0);
  EXPECT_EQ(out_default_record().job_error, kJobErrorFormat);
  ASSERT_EQ(out_default_record().reports.size(), 1u);
  EXPECT_EQ(out_default_record().reports[0], (OutputReport{kWpErrGroup, kWpSeverityWarning, kWpErrDcaWidth}));
  const size_t header = slurp(path).size();
  EXPECT_GT(header, 0u);

  out_reset_default();
  outtest::use_legacy_resources();
  g_export_job.write_mode = kWriteCreate;
  EXPECT_EQ(run(block(text(std::u16string(70, u'w')))), 0);
  EXPECT_GT(g_export_job.char_total, 70);
  EXPECT_EQ(out_default_record().job_error, 0);
  EXPECT_TRUE(out_default_record().reports.empty());
  EXPECT_GT(slurp(path).size(), header + 70);
}

TEST_F(Dispatch, CurlyApostropheAndDashReachThe8BitFiles) {
  // Legacy plain text (14) and the 8-bit text (27): code page 1252's 0x92 and 0x97, never '~'.
  const Words b = block(laid_out(u"it\u2019s \u2014 ok"));
  for (int32_t code : {14, 27}) {
    g_export_job.output_code = code;
    EXPECT_EQ(run(b), 0);
    const std::string got = slurp(path);
    EXPECT_NE(got.find("it\x92s \x97 ok"), std::string::npos) << code << ": " << got;
  }
}

TEST_F(Dispatch, UnicodeTo8BitTable) {
  ASSERT_EQ(exp_load_ucod_table(1), 0);
  const uint16_t codes[] = {'A', 31, 13, 10, 8364, 0x2019, 0x416, 0xE9, 0};
  uint8_t out[16];
  EXPECT_EQ(rec_unicode_to_8bit(exp_tables().cvt, codes, out, true, false), 7);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out)), "A~\r\n\x80\x92\xE9");  // Zhe: not in 1252, left out
  const uint16_t euro[] = {8364, 0};
  EXPECT_EQ(rec_unicode_to_8bit(exp_tables().cvt, euro, out, true, true), 1);
  EXPECT_EQ(out[0], 136);  // the euro of the Cyrillic tables
}

TEST_F(Dispatch, EuroByteByLanguage) {
  const Words euro = laid_out(u"\u20AC");
  for (auto [lang, byte] : {std::pair{32, 0x88}, std::pair{2, 0x80}}) {
    std::remove(path.c_str());
    g_export_job.language = lang;
    g_export_job.output_code = 27;
    EXPECT_EQ(run(block(euro)), 0);
    const std::string got = slurp(path);
    ASSERT_FALSE(got.empty()) << lang;
    EXPECT_EQ(uint8_t(got[0]), byte) << lang;
  }
}

TEST_F(Dispatch, DoubleByteText) {
  g_export_job.language = 37;  // code page 932
  g_export_job.output_code = 27;
  EXPECT_EQ(run(block(laid_out(u"A\u3042"))), 0);
  EXPECT_EQ(slurp(path).substr(0, 3), "A\x82\xA0");
  EXPECT_EQ(slurp(path).substr(slurp(path).size() - 2), "\r\n");
  // A page whose text is empty still gets its line end.
  std::remove(path.c_str());
  EXPECT_EQ(run(block({kSpace})), 0);
  EXPECT_NE(slurp(path).find("\r\n"), std::string::npos);
}

}  // namespace
