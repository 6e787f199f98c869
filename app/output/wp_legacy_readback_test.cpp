// Three-page documents of every legacy format read back by a reader that shares no code
// with the writers: the Debian readers for WordPerfect 4.2 (wpd2text of libwpd-tools) and
// Word for DOS (wps2text of libwps-tools, which reads Works, Write and Word for DOS), and
// LibreOffice headless for both (skipped where they are not installed); the tests' own
// structure readers for DCA, DisplayWrite, MultiMate, WordStar and WordStar 2000, which no
// Debian reader takes (LibreOffice opens none of them as what they are). The pages are
// appended one by one to one file, as a user adds pages to a document; each page must come
// back as a page of its own (split at the format's page ends), with its words in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>  // getpid: scratch files of concurrent test runs apart

#include "app/output/output_host.h"
#include "app/output/testing/wp_fixtures.h"
#include "app/output/testing/wp_readers.h"
#include "app/output/wp_headers.h"
#include "app/output/wp_layout.h"
#include "app/output/wp_legacy.h"
#include "app/output/unicode_writer.h"
#include "testing/missing.h"

namespace {

using outtest::words;

// Three pages as recognised lines; the layout converter makes the formatted text of each
// (width, paragraph brackets, margins, joined hyphens, the end mark).
const char* const kStreams[] = {
    "Alpha beta\ngamma delta\nepsilon zeta\n",
    "Second page words\n\n    still indented\n    and more words\n",
    "Third page here, and a hyph-\nenated word in it, and\nthe last line of it\n",
};

std::vector<uint8_t> laid_out(const char* stream) {
  CountedText source{outtest::fmt(std::string(stream) + "|"), 0}, target{{}, 20000};
  EXPECT_EQ(wp_layout_text(source, target, kWpMerge, kWpSpacingKeep), 0);
  return target.bytes;
}

// The words of each laid-out page: escapes, joins and the end mark are no text.
using PageWords = std::vector<std::vector<std::string>>;
PageWords words_by_page() {
  PageWords out;
  for (const char* p : kStreams) {
    const std::string text = outtest::show(laid_out(p));
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '{') i = text.find('}', i);
      else if (text[i] != '~' && text[i] != '|') plain += text[i];
    }
    out.push_back(words(plain));
  }
  return out;
}

[[maybe_unused]] std::vector<std::string> page_words() {
  std::vector<std::string> out;
  for (const auto& page : words_by_page()) out.insert(out.end(), page.begin(), page.end());
  return out;
}

PageWords words_of(const std::vector<std::string>& pages) {
  PageWords out;
  for (const std::string& p : pages) out.push_back(words(p));
  return out;
}

class Readback : public ::testing::Test {
 protected:
  void SetUp() override {
    out_reset_default();
    outtest::use_legacy_resources();
  }
  void TearDown() override { out_reset_default(); }
  void three_pages(const outtest::LegacyDoc& doc, outtest::BodyWriter body,
                   const outtest::HeaderWriter& header, bool pad = false) {
    for (const char* p : kStreams) {
      doc.page(body, laid_out(p), header);
      if (pad) {
        FILE* f = std::fopen(doc.path.c_str(), "rb+");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(wp_pad_to_128(f), 0);
        std::fclose(f);
      }
    }
    EXPECT_TRUE(out_default_record().reports.empty());
  }
};

TEST_F(Readback, OwnReadersGiveThreePagesWithTheirWords) {
  for (const outtest::ReaderFormat& c : outtest::reader_formats()) {
    SCOPED_TRACE(c.name);
    outtest::LegacyDoc doc(testing::TempDir() + "glyph_readback.doc");
    three_pages(doc, c.body, c.header, c.pad);
    const outtest::ReadBack r = c.reader(doc.bytes(), false);
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(words_of(r.pages), words_by_page());
    // One paragraph a line: the same words, and the merged lines of a page are one line.
    const outtest::ReadBack merged = c.reader(doc.bytes(), true);
    ASSERT_EQ(merged.error, "");
    EXPECT_EQ(words_of(merged.pages), words_by_page());
    std::vector<size_t> paragraphs;
    for (const std::string& p : merged.pages) {
      size_t n = 0;
      for (size_t from = 0; from < p.size();) {
        const size_t end = std::min(p.find('\n', from), p.size());
        n += words(p.substr(from, end - from)).empty() ? 0 : 1;
        from = end + 1;
      }
      paragraphs.push_back(n);
    }
    EXPECT_EQ(paragraphs, (std::vector<size_t>{1, 2, 1}));
  }
}

[[maybe_unused]] bool installed(const std::string& tool) { return !outtest::command_output("command -v " + tool).empty(); }

// Drops the soft hyphens (UTF-8) the readers give for a word joined over a line end.
std::string unhyphenated(std::string text) {
  for (size_t at; (at = text.find("\xC2\xAD")) != std::string::npos;) text.erase(at, 2);
  return text;
}

// The document as the reader's raw tool (wpd2raw, wps2raw) walks it: the text of each page,
// a new page at every paragraph that opens with a page break, and the page count the reader
// gives the page span (0 when it gives none).
struct RawPages {
  std::vector<std::string> pages{""};
  int count = 0;
};

[[maybe_unused]] RawPages raw_pages(const std::string& raw) {
  RawPages out;
  size_t from = 0;
  for (size_t end; from < raw.size(); from = end + 1) {
    end = raw.find('\n', from);
    if (end == std::string::npos) end = raw.size();
    const std::string line = raw.substr(from, end - from);
    const size_t text = line.find("insertText(text: ");
    const size_t pages = line.find("librevenge:num-pages: ");
    if (line.find("openParagraph(") != std::string::npos &&
        line.find("fo:break-before: page") != std::string::npos)
      out.pages.emplace_back();
    if (text != std::string::npos) out.pages.back() += line.substr(text + 17) + "\n";
    if (pages != std::string::npos) out.count = std::atoi(line.c_str() + pages + 22);
  }
  return out;
}

// The text LibreOffice (headless) converts a document to, empty when it is not installed or
// does not take the document. Its own profile in the test folder keeps it off the user's.
const std::string& office_dir() {
  static const std::string dir = testing::TempDir() + "glyph_office." + std::to_string(getpid());
  return dir;
}

[[maybe_unused]] std::string office_text(const std::string& path) {
  const std::string& dir = office_dir();
  outtest::command_output("soffice -env:UserInstallation=file://" + dir +
                          "/profile --headless --convert-to txt:Text --outdir '" + dir + "' '" + path +
                          "' >/dev/null 2>&1");
  const size_t slash = path.find_last_of('/'), dot = path.find_last_of('.');
  const std::string txt = dir + "/" + path.substr(slash + 1, dot - slash - 1) + ".txt";
  const std::string text = outtest::command_output("cat '" + txt + "' 2>/dev/null");
  std::remove(txt.c_str());
  return unhyphenated(text);
}

// Runs natively only: the readers are the build machine's programs, which a test program under
// Wine cannot start.
#ifndef _WIN32
TEST_F(Readback, DebianReadersGiveTheText) {
  struct Case {
    const char* name;
    outtest::BodyWriter body;
    outtest::HeaderWriter header;
    const char* tool;
    const char* raw_tool;
    const char* file;
    // The page count the reader gives: every WordPerfect 4.2 page ends with a hard page, so
    // the reader sees an empty page after the last one.
    int count;
    bool office;  // LibreOffice opens it too
  } cases[] = {
      {"WordPerfect 4.2", wp_body_wordperfect42, nullptr, "wpd2text", "wpd2raw", "glyph_readback.wp", 4, true},
      {"Word for DOS", wp_body_msword, wp_header_msword, "wps2text", "wps2raw", "glyph_readback.doc", 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!installed(c.tool)) GLYPH_MISSING() << c.tool << " is not installed (tools/setup installs it)";
    outtest::LegacyDoc doc(testing::TempDir() + c.file);
    three_pages(doc, c.body, c.header);
    const std::string text =
        unhyphenated(outtest::command_output(std::string(c.tool) + " '" + doc.path + "'"));
    EXPECT_EQ(words(text), page_words()) << text;
    if (installed(c.raw_tool)) {
      const std::string raw = unhyphenated(outtest::command_output(std::string(c.raw_tool) + " '" + doc.path + "'"));
      const RawPages pages = raw_pages(raw);
      EXPECT_EQ(words_of(pages.pages), words_by_page()) << raw;
      EXPECT_EQ(pages.count, c.count);
    }
    if (c.office && installed("soffice")) {
      const std::string office = office_text(doc.path);
      EXPECT_EQ(words(office), page_words()) << office;
    }
  }
  std::filesystem::remove_all(office_dir());
}
#endif  // _WIN32

}  // namespace
