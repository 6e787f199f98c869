// The Word for DOS writer: the text, run pages and header of new and appended documents, the
// refusals of foreign and damaged documents, and the work files (none left behind).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/output/output_host.h"
#include "app/output/testing/wp_fixtures.h"
#include "app/output/testing/wp_readers.h"
#include "app/output/wp_codes.h"
#include "app/output/wp_headers.h"
#include "app/output/wp_legacy.h"

#include <filesystem>

namespace {

using outtest::fmt;
using Bytes = std::vector<uint8_t>;

uint32_t u16(const Bytes& b, size_t at) { return uint32_t(b[at] | b[at + 1] << 8); }
uint32_t u32(const Bytes& b, size_t at) { return u16(b, at) | u16(b, at + 2) << 16; }

// One run page of a document: its runs (end, property or empty for the defaults).
struct RunEntry {
  uint32_t end;
  Bytes property;
};
std::vector<RunEntry> runs(const Bytes& doc, uint32_t page) {
  const size_t p = size_t(page) * 128;
  std::vector<RunEntry> out;
  for (int i = 0; i < doc[p + 127]; ++i) {
    const size_t e = p + 4 + 6 * size_t(i);
    const uint32_t off = u16(doc, e + 4);
    Bytes prop;
    if (off != 0xFFFF)
      prop.assign(doc.begin() + long(p + off + 5), doc.begin() + long(p + off + 5 + doc[p + off + 4]));
    out.push_back({u32(doc, e), prop});
  }
  return out;
}
std::string text_of(const Bytes& doc) {
  return std::string(doc.begin() + 128, doc.begin() + long(u32(doc, 14)));
}

// Sets an environment variable for the process (the CRT's copy and the system's).
void set_env(const char* name, const std::string& value) {
#ifdef _WIN32
  _putenv_s(name, value.c_str());
#else
  if (value.empty()) unsetenv(name);
  else setenv(name, value.c_str(), 1);
#endif
}

#ifdef _WIN32
constexpr const char* kTmp = "TMP";
#else
constexpr const char* kTmp = "TMPDIR";
#endif

class Msword : public ::testing::Test {
 protected:
  // The work files go to a temporary folder of this test, which must be empty afterwards.
  void SetUp() override {
    out_reset_default();
    outtest::use_legacy_resources();
    const char* old = std::getenv(kTmp);
    old_tmp_ = old ? old : "";
    work_dir_ = testing::TempDir() + "glyph_msword_work";
    std::filesystem::create_directories(work_dir_);
    set_env(kTmp, work_dir_);
  }
  void TearDown() override {
    EXPECT_EQ(work_files(), 0) << "work files left behind";
    set_env(kTmp, old_tmp_);
    std::filesystem::remove_all(work_dir_);
    out_reset_default();
  }
  int work_files() const {
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(work_dir_)) n += !entry.path().empty();
    return n;
  }
  void page(const std::string& formatted) { doc_.page(wp_body_msword, fmt(formatted), wp_header_msword); }
  std::vector<OutputReport> reports() const { return out_default_record().reports; }

  outtest::LegacyDoc doc_{testing::TempDir() + "glyph_msword.doc"};
  std::string old_tmp_, work_dir_;
};

TEST_F(Msword, NewDocumentTextRunsAndHeader) {
  struct Case {
    const char* name;
    std::string formatted;
    std::string text;
    std::vector<RunEntry> paragraphs;
  } cases[] = {
      {"justified paragraph of three lines: one run, alignment 3", "{J}aa\nbb\ncc\n{J}", "aa bb cc\r\n",
       {{138, {60, 3}}}},
      {"hyphen join", "{J}ab~cd\n{J}", "ab\x1F" "cd\r\n", {{135, {60, 3}}}},
      {"two lines, two paragraphs with the defaults", "ab\ncd\n", "ab\r\ncd\r\n", {{132, {}}, {136, {}}}},
      {"indents: left 2 columns, right edge 50", "{L2}{W50}ab\n", "ab\r\n",
       {{132, {60, 0, 30, 0, 0xA0, 0x05, 0x20, 0x01}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    doc_.set({});
    page(c.formatted);
    const Bytes d = doc_.bytes();
    ASSERT_EQ(d.size(), 4u * 128);
    EXPECT_EQ(text_of(d), c.text);
    EXPECT_EQ(u16(d, 18), 3u);  // paragraph runs
    EXPECT_EQ(u16(d, 20), 4u);
    const std::vector<RunEntry> chars = runs(d, 2);
    ASSERT_EQ(chars.size(), 1u);
    EXPECT_EQ(chars[0].end, u32(d, 14));
    const std::vector<RunEntry> paras = runs(d, 3);
    ASSERT_EQ(paras.size(), c.paragraphs.size());
    for (size_t i = 0; i < paras.size(); ++i) {
      EXPECT_EQ(paras[i].end, c.paragraphs[i].end);
      EXPECT_EQ(outtest::hex(paras[i].property), outtest::hex(c.paragraphs[i].property));
    }
  }
  EXPECT_TRUE(reports().empty());
}

TEST_F(Msword, ThreeHundredBytesTakeThreeTextPages) {
  std::string lines;
  for (int i = 0; i < 5; ++i) lines += std::string(58, char('a' + i)) + "\n";
  page(lines);
  const Bytes d = doc_.bytes();
  EXPECT_EQ(u32(d, 14), 128u + 300);
  EXPECT_EQ(runs(d, 4).size(), 1u);  // character runs at page 4
  EXPECT_EQ(u16(d, 18), 5u);
  EXPECT_EQ(runs(d, 5).size(), 5u);
  EXPECT_EQ(d.size(), 6u * 128);
}

TEST_F(Msword, FullRunPageGoesOnInANewOne) {
  std::string lines;
  for (int i = 0; i < 30; ++i) lines += std::string(1, char('a' + i % 26)) + "\n";
  page(lines);
  const Bytes d = doc_.bytes();
  EXPECT_EQ(u16(d, 18), 3u);
  EXPECT_EQ(u16(d, 20), 5u);  // two paragraph-run pages
  const std::vector<RunEntry> first = runs(d, 3), second = runs(d, 4);
  ASSERT_EQ(first.size(), 20u);
  ASSERT_EQ(second.size(), 10u);
  EXPECT_EQ(u32(d, 4 * 128), first.back().end);  // the new page starts where the full one ended
  EXPECT_EQ(second.back().end, u32(d, 14));
}

TEST_F(Msword, AppendingPages) {
  page("ab\n");
  page("{J}cd\nef\n{J}");
  Bytes d = doc_.bytes();
  EXPECT_EQ(text_of(d), "ab\r\n\x0C" "cd ef\r\n");
  const std::vector<RunEntry> paras = runs(d, u16(d, 18));
  ASSERT_EQ(paras.size(), 2u);
  EXPECT_EQ(paras[1].end, u32(d, 14));
  EXPECT_EQ(outtest::hex(paras[1].property), outtest::hex({60, 3}));
  // The two character runs: the first page's, then the new text.
  EXPECT_EQ(runs(d, (u32(d, 14) + 127) / 128).size(), 2u);

  // Text ending exactly at a page boundary: the new page starts a text page of its own.
  doc_.set({});
  page(std::string(62, 'x') + "\n" + std::string(62, 'y') + "\n");
  const Bytes first = doc_.bytes();
  ASSERT_EQ(u32(first, 14), 256u);
  page("zz\n");
  d = doc_.bytes();
  EXPECT_EQ(Bytes(d.begin() + 128, d.begin() + 256), Bytes(first.begin() + 128, first.begin() + 256));
  EXPECT_EQ(std::string(d.begin() + 256, d.begin() + 261), "\x0Czz\r\n");
  EXPECT_EQ(u16(d, 18), 4u);
  EXPECT_TRUE(reports().empty());
}

TEST_F(Msword, ForeignAndDamagedDocumentsAreLeftAlone) {
  page("ab\n");
  const Bytes good = doc_.bytes();
  Bytes foreign = good, wrong_pages = good, cut = good;
  foreign[1] = 0x00;
  wrong_pages[20] = 40;  // tables beyond the end of the file
  cut.resize(3 * 128);
  Bytes bad_run = good;
  bad_run[3 * 128 + 8] = 0x7C, bad_run[3 * 128 + 9] = 0;  // a property offset beyond the run page
  struct Case {
    const char* name;
    Bytes file;
    Bytes formatted;
    int32_t detail;
  } cases[] = {
      {"not a Word document", foreign, fmt("cd\n"), kWpErrMsForeign},
      {"page numbers beyond the file", wrong_pages, fmt("cd\n"), kWpErrMsForeign},
      {"truncated", cut, fmt("cd\n"), kWpErrMsForeign},
      {"a run property beyond its page", bad_run, fmt("cd\n"), kWpErrMsForeign},
      {"a section never closed", good, {27, 253, 70, 27}, kWpErrMsOpen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    out_default_record().reports.clear();
    doc_.set(c.file);
    doc_.page(wp_body_msword, c.formatted, wp_header_msword);
    EXPECT_EQ(doc_.bytes(), c.file);
    ASSERT_FALSE(reports().empty());
    EXPECT_EQ(reports().back(), (OutputReport{0x1400, 0xC0, c.detail}));
    EXPECT_EQ(work_files(), 0);
  }
}

}  // namespace

namespace {

TEST_F(Msword, WorkFilesLiveInTheTemporaryFolder) {
  page("ab\n");
  const Bytes one = doc_.bytes();
  // A temporary folder that cannot take them: the page is refused before anything is written.
  set_env(kTmp, work_dir_ + "/missing");
  page("cd\n");
  EXPECT_EQ(doc_.bytes(), one);
  EXPECT_EQ(reports(), (std::vector<OutputReport>{{0x1400, 0xC0, kWpErrMsOpen}}));
}

}  // namespace
