// The double-byte RTF, Asian RTF and right-to-left HTML writers and the Hebrew route: the
// exact header and escapes, the line feed after every 50th value, a page appended to a
// document, the Asian mapping (two escapes for a kanji, "\'00" for a character the code page
// lacks, one space for a run of blanks, 0 for a page of tags), the HTML document of one and
// of three pages with its escapes, write failures as error 36, an Arabic page on the 16-bit
// text routes, and independent readers (the office suite, unrtf, iconv, xmllint) giving the
// letters back.
#include "app/output/rtl_writers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/output/export_dispatch.h"
#include "app/output/export_tables.h"
#include "app/output/output_host.h"
#include "app/output/rtf_dbcs.h"
#include "app/output/rtl_results.h"
#include "app/output/testing/generated_tables.h"
#include "app/output/testing/synthetic_page.h"
#include "testing/missing.h"

namespace {

using Words = std::vector<uint16_t>;

std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}
// A file the writers wrote in text mode, with the CR LF of the Windows builds read as LF.
std::string text_file(const std::string& path) {
  std::string s = slurp(path), out;
  for (size_t i = 0; i < s.size(); ++i)
    if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) out += s[i];
#if defined(_WIN32)
  EXPECT_EQ(s.size() - out.size(), static_cast<size_t>(std::count(out.begin(), out.end(), '\n'))) << "every LF as CR LF";
#endif
  return out;
}
// The independent readers run in the native build only.
#ifdef _WIN32
bool have(const char*) { return false; }
std::string run_text(const std::string&) { return {}; }
#else
bool have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }
std::string run_text(const std::string& cmd) {
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}
#endif
// Word 0 the count, word 1 the capacity, then the values.
Words text_block(const Words& values) {
  Words b{static_cast<uint16_t>(values.size()), static_cast<uint16_t>(values.size() + 2)};
  b.insert(b.end(), values.begin(), values.end());
  return b;
}
Words bytes_block(const std::string& s) {
  Words v;
  for (unsigned char c : s) v.push_back(c);
  return text_block(v);
}

// Hebrew letters in Windows-1255 (alef bet gimel, shin lamed vav mem) and their UTF-8.
const std::string kAlefBetGimel = "\xE0\xE1\xE2", kShalom = "\xF9\xEC\xE5\xED";
const std::string kAlefBetGimelUtf8 = "\u05D0\u05D1\u05D2", kShalomUtf8 = "\u05E9\u05DC\u05D5\u05DD";

class RtlWriters : public ::testing::Test {
 protected:
  void SetUp() override {
    out_reset_default();
    outtest::use_generated_tables();
    g_export_job = ExportJob{};
    g_export_job.temp_output_path = path;
    g_export_path = path;
    std::remove(path.c_str());
  }
  void TearDown() override {
    exp_set_writers(nullptr);
    exp_unload_tables();
    out_reset_default();
    std::remove(path.c_str());
  }
  int32_t dbcs(const Words& values, int32_t code_page, int32_t fonts) {
    std::fclose(std::fopen(path.c_str(), "ab"));
    RtfDbcsWriter* w = rtf_dbcs_open(exp_file_io(false));
    if (!w) return -100;
    rtf_dbcs_set_option(w, 10, code_page);
    rtf_dbcs_set_option(w, 11, fonts);
    const Words b = text_block(values);
    const int32_t n = rtf_dbcs_write(w, b.data(), static_cast<uint32_t>(b.size()));
    rtf_dbcs_close(w);
    return n;
  }
  int32_t lwas(const Words& stream, int32_t code_page) {
    std::fclose(std::fopen(path.c_str(), "ab"));
    RtfDbcsWriter* w = rtf_lwas_open(exp_file_io(false), '~');
    if (!w) return -100;
    rtf_lwas_set_option(w, 10, code_page);
    rtf_lwas_set_option(w, 11, 0);
    const Words b = outtest::block(stream);
    const int32_t n = rtf_lwas_write(w, b.data(), static_cast<uint32_t>(b.size()), 1);
    rtf_lwas_close(w);
    return n;
  }
  // The body of a document without fonts: what follows the paragraph defaults.
  std::string body() {
    const std::string s = text_file(path), head = "\\cf0 ";
    const size_t at = s.find(head);
    return at == std::string::npos ? s : s.substr(at + head.size());
  }
  int32_t export_page(const Words& b) {
    return exp_export_page(ResultBlock{b.data(), static_cast<uint32_t>(b.size()), nullptr, nullptr}, nullptr);
  }
  const std::string path = "rtl_writers_test.tmp";
};

TEST_F(RtlWriters, DbcsHeaderEscapesLineFeedsAndAppendedPage) {
  EXPECT_EQ(dbcs({}, 862, 0), 0);
  EXPECT_EQ(text_file(path),
            "{\\rtf1\\ansi\\ansicpg1255\\deftab720\\uc2 \\deff0\\deflang1033\\deflangfe1028{\\colortbl\\red0\\green0"
            "\\blue0;}{\\info{\\horzdoc }}\\pard\\nowwrap\\nooverflow\\plain\\f2\\fs20\\cf0 }");
  std::remove(path.c_str());
  EXPECT_EQ(dbcs({0xE0, 0x88EA, 32, 13, 10}, 932, 0), 5);
  EXPECT_EQ(body(), "\\'e0\\'88\\'ea \\'0d\\par }");

  // The 50th value is followed by a line feed, also when it is a line end.
  std::remove(path.c_str());
  Words fifty(49, 'a');
  fifty.push_back(10);
  fifty.push_back('b');
  EXPECT_EQ(dbcs(fifty, 862, 0), 51);
  std::string want;
  for (int i = 0; i < 49; ++i) want += "\\'61";
  EXPECT_EQ(body(), want + "\\par \n\\'62}");

  // A second page replaces the final brace.
  std::remove(path.c_str());
  dbcs({'a'}, 862, 0);
  dbcs({'b'}, 862, 0);
  EXPECT_EQ(body(), "\\'61\\page\\sect\\pard\\fs20 { \\par}\\pard\\'62}");
}

TEST_F(RtlWriters, DbcsFontsAndLanguageBlockOfEachCodePage) {
  const struct {
    int32_t cp;
    const char* block;
  } cases[] = {
      {862, "\\cf0 \\lang1037\\langfe1037\n\\f29\\qr\\rtlch\n}"},
      {864, "\\cf0 \\lang3073\\langfe1033\n\\f28\\rtlpar\\qr\\rtlch\n}"},
      {950, "\\cf0 \\lang1033\\langfe1028\\loch\\af22\\hich\\af2\\dbch\\f22\\langfenp1028\n}"},
      {1252, "\\cf0 }"},
  };
  for (const auto& c : cases) {
    std::remove(path.c_str());
    dbcs({}, c.cp, 1);
    const std::string s = text_file(path);
    EXPECT_NE(s.find("{\\fonttbl\n{\\f2\\fmodern"), std::string::npos) << c.cp;
    EXPECT_NE(s.find("{\\f29\\fbidi\\fnil\\fcharset177\\fprq2 Times New Roman (Hebrew);}\n}\n"), std::string::npos);
    EXPECT_EQ(s.substr(s.size() - std::string(c.block).size()), c.block) << c.cp;
  }
}

TEST_F(RtlWriters, LwasMapsCharactersAndCollapsesTags) {
  outtest::SyntheticPage page;
  ASSERT_TRUE(page.ready());
  using namespace outtest;
  // Japanese U+4E9C (0x88 0x9F in 932), a character 932 lacks (U+0E01), a space run of five,
  // an unrecognised mark, a counted block skipped with its words, a line end.
  const uint16_t kanji = page.element(u"\u4E9C"), thai = page.element(u"\u0E01"), a = page.element(u"A");
  EXPECT_EQ(lwas({kanji, spaces(5), thai, kUnknown, counted(0, 2), a, a, kLineEnd, a, kGap}, 932), 3);
  EXPECT_EQ(body(), "\\'88\\'9f \\'00~\\par \\'41}");
  std::remove(path.c_str());
  EXPECT_EQ(lwas({kLineEnd, kSpace, spaces(3), zone_start(1)}, 936), 0);
  EXPECT_EQ(body(), "\\par   }");
  // The line feed after the 49th character.
  std::remove(path.c_str());
  EXPECT_EQ(lwas(Words(50, a), 949), 50);
  std::string want;
  for (int i = 0; i < 49; ++i) want += "\\'41";
  EXPECT_EQ(body(), want + "\n\\'41}");
}

TEST_F(RtlWriters, HtmlOnePageAndThreePages) {
  const Words page = bytes_block("a<b\r\n\r\nc&d>\nlast");
  ASSERT_EQ(exp_write_html_hebrew(path.c_str(), page.data(), static_cast<uint32_t>(page.size()), 0, 1), 0);
  const std::string head =
      "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\n<HTML dir=\"RTL\">\n<HEAD>\n<TITLE></TITLE>\n<META HTTP-EQUIV=\"Content-Type\" "
      "CONTENT=\"text/html; charset=iso-8859-8-i\">\n</HEAD>\n<BODY BGCOLOR=WHITE>\n";
  auto para = [](const std::string& s) { return "<P dir=\"RTL\" align=\"right\"><font size=\"4\">\n" + s + "</font></P>\n"; };
  const std::string tail = "</BODY>\n</HTML>\n";
  EXPECT_EQ(text_file(path), head + para("a&lt;b") + para("c&amp;d&gt;") + para("last") + tail);

  const Words one = bytes_block("x\n");
  for (int32_t i = 0; i < 3; ++i)
    ASSERT_EQ(exp_write_html_hebrew(path.c_str(), one.data(), static_cast<uint32_t>(one.size()), i, 3), 0);
  EXPECT_EQ(text_file(path), head + para("x") + "<BR>\n<BR>\n" + para("x") + "<BR>\n<BR>\n" + para("x") + tail);
  if (have("xmllint")) {
    const std::string out = run_text("xmllint --html --noout '" + path + "' 2>&1");
    EXPECT_EQ(out, "") << out;
  }
  EXPECT_EQ(exp_write_html_hebrew("no/such/folder/x.htm", one.data(), 3, 0, 1), -1);
}

TEST_F(RtlWriters, HebrewRoutesWriteTheLettersAndFailAsError36) {
  g_export_job.language = 79;
  const Words page = bytes_block(kAlefBetGimel + "\n" + kShalom + "\n");
  // Text (14): the bytes, each line feed as CR LF; iconv reads them as Hebrew.
  g_export_job.output_code = 14;
  ASSERT_EQ(export_page(page), 0);
  EXPECT_EQ(slurp(path), kAlefBetGimel + "\r\n" + kShalom + "\r\n");
  if (have("iconv")) {
    EXPECT_EQ(run_text("iconv -f WINDOWS-1255 -t UTF-8 '" + path + "'"), kAlefBetGimelUtf8 + "\r\n" + kShalomUtf8 + "\r\n");
  }
  // RTF (30): the letters as escapes of the code page the document declares, Windows-1255,
  // in a font of the Hebrew character set (177).
  std::remove(path.c_str());
  g_export_job.output_code = 30;
  g_export_job.char_total = 0;
  ASSERT_EQ(export_page(page), 0);
  std::string rtf = text_file(path);
  EXPECT_NE(rtf.find("\\ansicpg1255"), std::string::npos);
  EXPECT_NE(rtf.find("{\\f29\\fbidi\\fnil\\fcharset177"), std::string::npos);
  EXPECT_NE(rtf.find("\\'e0\\'e1\\'e2\\par \\'f9\\'ec\\'e5\\'ed\\par }"), std::string::npos);
  EXPECT_EQ(g_export_job.char_total, 9);
  // HTML (36): the letters as bytes in one paragraph per line.
  std::remove(path.c_str());
  g_export_job.output_code = 36;
  ASSERT_EQ(export_page(page), 0);
  EXPECT_NE(slurp(path).find(kAlefBetGimel + "</font></P>"), std::string::npos);
  EXPECT_EQ(out_default_record().job_error, 0);

  // An output that cannot take the bytes (natively a full device; in the Windows builds a
  // missing folder) fails the page with error 36.
#if defined(_WIN32)
  const char* full = "no\\such\\folder\\page.out";
#else
  const char* full = "/dev/full";
#endif
  for (int32_t code : {30, 36}) {
    out_reset_default();
    g_export_job.output_code = code;
    g_export_job.temp_output_path = g_export_path = full;
    ResultBlock b{page.data(), static_cast<uint32_t>(page.size()), nullptr, nullptr};
    EXPECT_EQ(exp_export_hebrew(b, code, true), -1) << code;
    EXPECT_EQ(out_default_record().job_error, kJobErrorOutput) << code;
  }
}

TEST_F(RtlWriters, ArabicPageOnTheSixteenBitRoutesGivesItsZoneTexts) {
  // Two text zones and a graphic; the graphic zone gives no line.
  std::vector<uint8_t> arabic = arb_make(3);
  const std::string first = "\xC7\xE1\r\n\xC8", second = "\xD3";
  arb_write(arabic, 0, {4, kArabicKindText, 0, 0, 10, 10, 0, 0});
  arb_add_text(arabic, 0, reinterpret_cast<const uint8_t*>(first.data()), static_cast<int32_t>(first.size()));
  arb_write(arabic, 1, {2, kArabicKindOther, 0, 20, 10, 30, 0, 0});
  arb_write(arabic, 2, {0, kArabicKindText, 0, 40, 10, 50, 0, 0});
  arb_add_text(arabic, 2, reinterpret_cast<const uint8_t*>(second.data()), 1);
  if (arabic.size() % 2) arabic.push_back(0);
  const Words text = arb_text_words(arabic.data(), static_cast<uint32_t>(arabic.size()));
  EXPECT_EQ(text[0], 7);
  EXPECT_EQ(Words(text.begin() + 2, text.end()), (Words{0xC7, 0xE1, 10, 0xC8, 10, 0xD3, 10}));

  g_export_job.language = 58;
  g_export_job.output_code = 58;
  Words words(arabic.size() / 2);
  std::memcpy(words.data(), arabic.data(), arabic.size());
  ASSERT_EQ(export_page(words), 0);
  // Alef lam, beh, seen in UTF-8, a line end after each zone.
  const std::string utf8 = slurp(path);
  EXPECT_NE(utf8.find("\u0627\u0644"), std::string::npos) << utf8;
  EXPECT_NE(utf8.find("\u0628"), std::string::npos);
  EXPECT_NE(utf8.find("\u0633"), std::string::npos);
  EXPECT_LT(utf8.find("\u0628"), utf8.find("\u0633"));
}

// Runs natively only: the readers are the build machine's programs, which a test program under
// Wine cannot start.
#ifndef _WIN32
// The office suite and unrtf read the Hebrew RTF and the Asian RTF back.
TEST_F(RtlWriters, OfficeSuiteAndUnrtfReadTheLettersBack) {
  if (!have("soffice")) GLYPH_MISSING() << "soffice missing";
  outtest::SyntheticPage page;
  ASSERT_TRUE(page.ready());
  const std::string dir = "rtl_readers";
  std::system(("rm -rf " + dir + " && mkdir -p " + dir).c_str());
  struct Doc {
    std::string name;
    std::string want;  // UTF-8
  };
  std::vector<Doc> docs;
  // Hebrew through the route of code 30.
  g_export_job.language = 79;
  g_export_job.output_code = 30;
  g_export_job.temp_output_path = g_export_path = dir + "/hebrew.rtf";
  const Words hebrew = bytes_block(kAlefBetGimel + "\n" + kShalom + "\n");
  ASSERT_EQ(export_page(hebrew), 0);
  docs.push_back({"hebrew", kAlefBetGimelUtf8 + "\n" + kShalomUtf8});
  // The Asian languages: Japanese 37 (932), Korean 55 (949), Chinese 56 (936) and 57 (950).
  const struct {
    int32_t language;
    std::u16string text;
  } asian[] = {{37, u"\u65E5\u672C\u8A9E"}, {55, u"\uD55C\uAD6D"}, {56, u"\u4E2D\u6587"}, {57, u"\u4E2D\u6587"}};
  for (const auto& a : asian) {
    g_export_job.language = a.language;
    g_export_job.output_code = 26;
    const std::string name = "asian" + std::to_string(a.language);
    g_export_job.temp_output_path = g_export_path = dir + "/" + name + ".rtf";
    ASSERT_EQ(export_page(outtest::block(page.elements(a.text))), 0) << a.language;
    std::string utf8;
    for (char16_t c : a.text) {
      utf8 += static_cast<char>(0xE0 | (c >> 12));
      utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (c & 0x3F));
    }
    docs.push_back({name, utf8});
  }
  std::string cmd = "cd " + dir + " && HOME=$PWD soffice --headless --convert-to 'txt:Text (encoded):UTF8'";
  for (const Doc& d : docs) cmd += " " + d.name + ".rtf";
  ASSERT_EQ(std::system((cmd + " >/dev/null 2>&1").c_str()), 0);
  for (const Doc& d : docs) {
    std::string got = slurp(dir + "/" + d.name + ".txt");
    if (got.rfind("\xEF\xBB\xBF", 0) == 0) got = got.substr(3);
    std::string flat;
    for (char c : got)
      if (c != '\r') flat += c;
    EXPECT_NE(flat.find(d.want), std::string::npos) << d.name << ": " << flat;
  }
  // unrtf's HTML gives the characters as entities; and the escaped bytes decoded through the
  // code page the document declares (iconv) are the letters.
  if (have("unrtf")) {
    const std::string got = run_text("unrtf --html " + dir + "/hebrew.rtf 2>/dev/null | tr -d '\\n' | sed 's/<br>//g'");
    EXPECT_NE(got.find("&#1488;&#1489;&#1490;"), std::string::npos) << got;  // alef bet gimel
  }
  if (have("iconv")) {
    const std::string rtf = slurp(dir + "/hebrew.rtf");
    const size_t at = rtf.find("\\ansicpg");
    ASSERT_NE(at, std::string::npos);
    const size_t digits = at + std::strlen("\\ansicpg");
    const std::string cp = rtf.substr(digits, rtf.find_first_not_of("0123456789", digits) - digits);
    std::string bytes;
    for (size_t i = rtf.find("\\rtlch"); i != std::string::npos && i + 3 < rtf.size(); ++i)
      if (rtf.compare(i, 2, "\\'") == 0) bytes += static_cast<char>(std::stoi(rtf.substr(i + 2, 2), nullptr, 16)), i += 3;
    std::FILE* f = std::fopen((dir + "/hebrew.bytes").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    EXPECT_EQ(run_text("iconv -f CP" + cp + " -t UTF-8 " + dir + "/hebrew.bytes 2>&1"), kAlefBetGimelUtf8 + kShalomUtf8)
        << "declared code page " << cp;
  }
}
#endif  // _WIN32

}  // namespace
