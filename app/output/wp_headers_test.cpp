// The header writers on real files: a new file gets the header byte for byte, an existing file
// is accepted or refused by its size and (Word for DOS) its words, and every failure reports
// its code and leaves the file as it was.
#include "app/output/wp_headers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/output/output_host.h"
#include "app/output/testing/wp_fixtures.h"

namespace {

// Reads the file as raw bytes, since text mode on some platforms would change line ends and hide a
// difference from the fixture.
std::vector<uint8_t> contents(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

class Headers : public ::testing::Test {
 protected:
  // The reset comes first because it also drops the resources, which the last test relies on; in
  // the other order the writers would find no headers.
  void SetUp() override {
    out_reset_default();
    outtest::use_legacy_resources();
  }
  void TearDown() override {
    out_reset_default();
    std::remove(path_.c_str());
  }
  // Runs a writer on a file that holds bytes (opened for update, binary).
  int32_t run(int32_t (*writer)(FILE*), const std::vector<uint8_t>& bytes, const char* mode = "rb+") {
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before the writer's own handle opens it.
    std::ofstream(path_, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
    FILE* f = std::fopen(path_.c_str(), mode);
    EXPECT_NE(f, nullptr);
    const int32_t r = writer(f);
    // Closing flushes the handle, so a test may read the file back as soon as run returns.
    std::fclose(f);
    return r;
  }
  std::vector<OutputReport> reports() const { return out_default_record().reports; }
  std::string path_ = testing::TempDir() + "glyph_wp_header.bin";
};

// Fixes the path so that the two-argument writer fits the function pointer that run and the case
// table take.
int32_t multimate(FILE* f) { return wp_header_multimate(f, "C:\\letters\\report.mm"); }

TEST_F(Headers, NewFilesGetTheirHeaders) {
  struct Case {
    int32_t (*writer)(FILE*);
    int resource;
    size_t bytes;
  } cases[] = {{wp_header_wordstar2000, 141, 315}, {wp_header_msword, 143, 128}, {wp_header_dca, 144, 100},
               {wp_header_displaywrite, 145, 2560}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.resource);
    ASSERT_EQ(run(c.writer, {}), 0);
    std::vector<uint8_t> expected = outtest::header_fixture(c.resource);
    // A writer stores a fixed count of bytes from its resource, so the fixture is brought to that
    // count before the files are compared whole.
    expected.resize(c.bytes);
    EXPECT_EQ(contents(path_), expected);
  }
  EXPECT_TRUE(reports().empty());
}

// The name field is 20 bytes: "report" is 6 letters and 14 zeros, the 25 letters a to y are cut
// after t with no zero behind them, and "plain" is a path with neither folder nor extension.
TEST_F(Headers, MultimateCarriesTheDocumentName) {
  struct Case {
    const char* path;
    std::string name;  // bytes 0-19
  } cases[] = {{"C:\\letters\\report.mm", std::string("report") + std::string(14, '\0')},
               {"/tmp/abcdefghijklmnopqrstuvwxy.mm", "abcdefghijklmnopqrst"},
               {"plain", std::string("plain") + std::string(15, '\0')}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Leaves an empty file for each case; with content in it the writer would only check the size
    // and write no name.
    std::ofstream(path_, std::ios::binary).flush();
    FILE* f = std::fopen(path_.c_str(), "rb+");
    ASSERT_EQ(wp_header_multimate(f, c.path), 0);
    std::fclose(f);
    const std::vector<uint8_t> got = contents(path_);
    std::vector<uint8_t> expected = outtest::header_fixture(142);
    std::copy(c.name.begin(), c.name.end(), expected.begin());
    EXPECT_EQ(got, expected);
  }
}

std::vector<uint8_t> msword_file(std::vector<uint8_t> words) {
  // 256 bytes are two blocks of 128, so the size check passes and the words alone decide. Five
  // values land at 20, 22, 24, 26 and 28.
  std::vector<uint8_t> f(256, 0);
  for (size_t i = 0; i < words.size(); ++i) f[20 + 2 * i] = words[i];
  return f;
}

// Only the remainder counts for the sizes: 1000 leaves 488 over 512 and is refused, while 1024 is
// accepted even for DisplayWrite, whose new header is 2560 bytes.
TEST_F(Headers, ExistingFilesAcceptedOrRefused) {
  struct Case {
    const char* name;
    int32_t (*writer)(FILE*);
    std::vector<uint8_t> file;
    int32_t detail;  // 0: accepted
  } cases[] = {
      {"MultiMate 1000 bytes", multimate, std::vector<uint8_t>(1000, 7), kWpErrMultimateSize},
      {"MultiMate 1024 bytes", multimate, std::vector<uint8_t>(1024, 7), 0},
      {"DisplayWrite 1000 bytes", wp_header_displaywrite, std::vector<uint8_t>(1000, 7), kWpErrDisplaywriteSize},
      {"DisplayWrite 1024 bytes", wp_header_displaywrite, std::vector<uint8_t>(1024, 7), 0},
      {"Word words 5 5 5 5 5", wp_header_msword, msword_file({5, 5, 5, 5, 5}), 0},
      {"Word words 5 6 5 5 5", wp_header_msword, msword_file({5, 6, 5, 5, 5}), kWpErrMswordWords},
      {"Word 100 bytes", wp_header_msword, std::vector<uint8_t>(100, 5), kWpErrMswordSize},
      {"WordStar 2000 any length", wp_header_wordstar2000, std::vector<uint8_t>(7, 1), 0},
      {"DCA any length", wp_header_dca, std::vector<uint8_t>(3, 1), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reports pile up in the shared record, so each case starts from an empty list.
    out_default_record().reports.clear();
    EXPECT_EQ(run(c.writer, c.file), c.detail ? -1 : 0);
    EXPECT_EQ(contents(path_), c.file);  // nothing written either way
    const std::vector<OutputReport> expected =
        c.detail ? std::vector<OutputReport>{{0x1400, 0xC0, c.detail}} : std::vector<OutputReport>{};
    EXPECT_EQ(reports(), expected);
  }
}

TEST_F(Headers, ShortWriteAndMissingResource) {
  EXPECT_EQ(run(wp_header_dca, {}, "rb"), -1);  // a file that takes no bytes
  EXPECT_EQ(reports(), (std::vector<OutputReport>{{0x1400, 0xC0, kWpErrShortWrite}}));
  out_reset_default();  // no resources
  // The file is empty again, so both writers get as far as loading the resource and fail there,
  // before any byte is written.
  EXPECT_EQ(run(wp_header_msword, {}), -1);
  EXPECT_EQ(run(wp_header_displaywrite, {}), -1);
  EXPECT_EQ(reports(), (std::vector<OutputReport>{{0x1900, 0xC0, kWpErrNoHeader}, {0x1900, 0xC0, kWpErrNoHeaderIbm}}));
  EXPECT_TRUE(contents(path_).empty());
}

}  // namespace
