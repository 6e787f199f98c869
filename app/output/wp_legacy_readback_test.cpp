// Three-page documents of every legacy format read back by a reader that shares no code
// with the writers: the Debian readers for WordPerfect 4.2 (wpd2text of libwpd-tools) and
// Word for DOS (wps2text of libwps-tools, which reads Works, Write and Word for DOS), and
// LibreOffice headless for both (skipped where they are not installed); the tests' own
// structure readers for DCA, DisplayWrite, MultiMate, WordStar and WordStar 2000, which no
// Debian reader takes (LibreOffice opens none of them as what they are). Each page must
// come back with its words in order.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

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

// The words of the laid-out pages: escapes, joins and the end mark are no text.
std::vector<std::string> page_words() {
  std::vector<std::string> out;
  for (const char* p : kStreams) {
    const std::string text = outtest::show(laid_out(p));
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '{') i = text.find('}', i);
      else if (text[i] != '~' && text[i] != '|') plain += text[i];
    }
    for (const std::string& w : words(plain)) out.push_back(w);
  }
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
  using Reader = outtest::ReadBack (*)(const std::vector<uint8_t>&);
  struct Case {
    const char* name;
    outtest::BodyWriter body;
    outtest::HeaderWriter header;
    Reader reader;
    bool pad;
  } cases[] = {
      {"DCA", wp_body_dca, wp_header_dca, outtest::read_dca, false},
      {"DisplayWrite", wp_body_displaywrite, wp_header_displaywrite, outtest::read_displaywrite, false},
      {"MultiMate", wp_body_multimate, [](FILE* f) { return wp_header_multimate(f, "doc.mm"); },
       outtest::read_multimate, false},
      {"WordStar", wp_body_wordstar, nullptr, outtest::read_wordstar, true},
      {"WordStar 2000", wp_body_wordstar2000, wp_header_wordstar2000, outtest::read_wordstar2000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    outtest::LegacyDoc doc(testing::TempDir() + "glyph_readback.doc");
    three_pages(doc, c.body, c.header, c.pad);
    const outtest::ReadBack r = c.reader(doc.bytes());
    ASSERT_EQ(r.error, "");
    ASSERT_EQ(r.pages.size(), 3u);
    std::vector<std::string> got;
    for (const std::string& p : r.pages)
      for (const std::string& w : words(p)) got.push_back(w);
    EXPECT_EQ(got, page_words());
  }
}

bool installed(const std::string& tool) { return !outtest::command_output("command -v " + tool).empty(); }

// Drops the soft hyphens (UTF-8) the readers give for a word joined over a line end.
std::string unhyphenated(std::string text) {
  for (size_t at; (at = text.find("\xC2\xAD")) != std::string::npos;) text.erase(at, 2);
  return text;
}

// The text LibreOffice (headless) converts a document to, empty when it is not installed or
// does not take the document. Its own profile in the test folder keeps it off the user's.
const std::string& office_dir() {
  static const std::string dir = testing::TempDir() + "glyph_office";
  return dir;
}

std::string office_text(const std::string& path) {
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

TEST_F(Readback, DebianReadersGiveTheText) {
  struct Case {
    const char* name;
    outtest::BodyWriter body;
    outtest::HeaderWriter header;
    const char* tool;
    const char* file;
    bool office;  // LibreOffice opens it too
  } cases[] = {
      {"WordPerfect 4.2", wp_body_wordperfect42, nullptr, "wpd2text", "glyph_readback.wp", true},
      {"Word for DOS", wp_body_msword, wp_header_msword, "wps2text", "glyph_readback.doc", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!installed(c.tool)) GLYPH_MISSING() << c.tool << " is not installed (tools/setup installs it)";
    outtest::LegacyDoc doc(testing::TempDir() + c.file);
    three_pages(doc, c.body, c.header);
    const std::string text =
        unhyphenated(outtest::command_output(std::string(c.tool) + " '" + doc.path + "'"));
    EXPECT_EQ(words(text), page_words()) << text;
    if (c.office && installed("soffice")) {
      const std::string office = office_text(doc.path);
      EXPECT_EQ(words(office), page_words()) << office;
    }
  }
  std::filesystem::remove_all(office_dir());
}

}  // namespace
