// The text output on Windows (under Wine): the code tables load from the program's own "cvt"
// resources and a missing one fails the page with error 36 and no file; the text-mode file
// binding writes CR LF; the double-byte tables against WideCharToMultiByte without best fit
// over all 65536 values of each code page; two pages of RTF appended through the C runtime's
// text mode (CR LF, the seek back onto the closing brace) and two pages of UTF-16 with one
// mark. The RTF document is kept in the build tree for the office suite's reading
// (read_wine_pages.py, a test of its own that runs natively after this one).
#include <windows.h>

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
#include "app/output/testing/synthetic_page.h"
#include "app/output/wide_code_pages.h"
#include "app/output/writer_adapters.h"

namespace {

std::string contents(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

class WindowsOutput : public ::testing::Test {
 protected:
  void SetUp() override { out_reset_default(); }
  void TearDown() override {
    exp_unload_tables();
    out_reset_default();
    if (!path_.empty()) std::remove(path_.c_str());
  }
  std::string path_ = testing::TempDir() + "glyph_output_wine.txt";
};

TEST_F(WindowsOutput, CodeTablesLoadFromTheProgramsResources) {
  ASSERT_EQ(exp_load_ucod_table(1), 0);
  EXPECT_EQ(cvt_ucod_to_byte(exp_tables().cvt, 0xE9), 0xE9);
  EXPECT_EQ(exp_tables().pseudo[256 + 'A'], 1);
  ASSERT_EQ(exp_load_ucod_table(32), 0);
  EXPECT_EQ(cvt_ucod_to_byte(exp_tables().cvt, 0x416), 0xC6);
  EXPECT_EQ(exp_tables().euro_byte, 0x88);
  EXPECT_TRUE(out_default_record().reports.empty());
}

TEST_F(WindowsOutput, AMissingTableGivesError36AndNoFile) {
  outtest::SyntheticPage page;
  ASSERT_TRUE(page.ready());
  std::remove(path_.c_str());
  g_export_path = path_;
  EXPECT_EQ(exp_load_ucod_table(17), -5);  // Greek: "ucod2grk" is not among the resources
  EXPECT_EQ(out_default_record().job_error, 36);
  EXPECT_EQ(out_default_record().reports, (std::vector<OutputReport>{{0x1500, 200, 115}}));
  const std::vector<uint16_t> b = outtest::block({page.element(u"a"), outtest::kLineEnd});
  EXPECT_EQ(exp_write_table_text(b.data(), static_cast<uint32_t>(b.size()), ';'), -1);
  EXPECT_EQ(GetFileAttributesA(path_.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(WindowsOutput, TextModeBindingWritesCrLfAndBinaryKeepsLf) {
  for (bool binary : {false, true}) {
    std::ofstream(path_, std::ios::binary).flush();
    g_export_path = path_;
    const ConverterIo io = exp_file_io(binary);
    void* f = io.open(0, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(io.write(f, "a\nb\n", 4), 4);
    EXPECT_EQ(io.close(f), 0);
    EXPECT_EQ(contents(path_), binary ? "a\nb\n" : "a\r\nb\r\n");
  }
}

// Two pages written through an adapter into one file.
std::string two_pages(const std::string& path, int32_t (*write)(const std::vector<uint16_t>&)) {
  outtest::SyntheticPage page;
  EXPECT_TRUE(page.ready());
  std::ofstream(path, std::ios::binary).flush();
  g_export_path = path;
  for (const char16_t* text : {u"First page", u"Second page"}) {
    std::vector<uint16_t> words = {0x9601, 0xA204, 100, 100, 1500, 300};
    int16_t x = 100;
    for (const char16_t* c = text; *c; ++c, x = static_cast<int16_t>(x + 28))
      words.push_back(*c == u' ' ? outtest::kSpace : page.element(std::u16string(1, *c), {x, 110, static_cast<int16_t>(x + 22), 140}));
    words.push_back(outtest::kLineEnd);
    EXPECT_GT(write(outtest::block(words)), 0);
  }
  return contents(path);
}

TEST_F(WindowsOutput, TwoPagesOfRtfInTextMode) {
  ASSERT_EQ(exp_load_ucod_table(1), 0);
  const char* bin = std::getenv("GLYPHORA_BINARY_DIR");
  const std::string kept = bin ? std::string("Z:") + bin + "/test_output/wine_two_pages.rtf" : path_;
  CreateDirectoryA((std::string("Z:") + (bin ? bin : "") + "/test_output").c_str(), nullptr);
  const std::string rtf = two_pages(kept, [](const std::vector<uint16_t>& b) {
    return exp_write_rtf(b.data(), static_cast<uint32_t>(b.size()), '~', true, 37, false, RtfPageImage{});
  });
  EXPECT_EQ(rtf.find("{\\rtf1"), 0u);
  EXPECT_EQ(rtf.find("{\\rtf1", 1), std::string::npos);
  EXPECT_NE(rtf.find("\r\n"), std::string::npos);
  EXPECT_EQ(rtf.find("\n"), rtf.find("\r\n") + 1);
  // The second page starts over the first one's closing brace.
  EXPECT_NE(rtf.find("{\\pard\\par}\\page\\sect\\paperw"), std::string::npos) << rtf;
  EXPECT_EQ(rtf.substr(rtf.size() - 12), "{\\pard\\par}}");
  EXPECT_NE(rtf.find("Second page"), std::string::npos);
}

TEST_F(WindowsOutput, TwoPagesOfUtf16WithOneMark) {
  const std::string text = two_pages(path_, [](const std::vector<uint16_t>& b) {
    return exp_write_unicode(b.data(), static_cast<uint32_t>(b.size()), '~', true, 1, false);
  });
  std::wstring want = L"\uFEFFFirst page\r\n\r\nSecond page\r\n\r\n";
  EXPECT_EQ(text, std::string(reinterpret_cast<const char*>(want.data()), want.size() * 2));
}

// The code WideCharToMultiByte gives a character without best fit: its single byte or its two
// bytes as one value (lead byte high), 0 when the page has no character.
uint16_t windows_code(UINT page, wchar_t c) {
  char out[4];
  BOOL used_default = FALSE;
  const int n = WideCharToMultiByte(page, WC_NO_BEST_FIT_CHARS, &c, 1, out, sizeof out, nullptr, &used_default);
  if (n <= 0 || used_default) return 0;
  if (n == 1) return static_cast<uint8_t>(out[0]);
  if (n == 2) return static_cast<uint16_t>(static_cast<uint8_t>(out[0]) << 8 | static_cast<uint8_t>(out[1]));
  return 0xFFFF;
}

TEST(WideCodePagesUnderWindows, AgreeWithWideCharToMultiByteWithoutBestFit) {
  // Where the tables may differ from the platform: the user-defined areas (the platform maps
  // private-use characters into them; they hold no character of the page) and the C1 control
  // U+0080, which the platform passes through as the byte 0x80 in 949 and 950. Every other
  // value must agree; the differences are printed, grouped.
  for (UINT page : {932u, 936u, 949u, 950u}) {
    int32_t private_use = 0, c1 = 0;
    for (uint32_t u = 1; u < 0x10000; ++u) {
      const uint16_t ours = exp_unicode_to_wide(static_cast<int32_t>(page), static_cast<uint16_t>(u));
      const uint16_t theirs = (u >= 0xD800 && u <= 0xDFFF) ? 0 : windows_code(page, static_cast<wchar_t>(u));
      if (ours == theirs) continue;
      if (ours == 0 && u >= 0xE000 && u <= 0xF8FF) {
        ++private_use;
      } else if (ours == 0 && u == 0x80 && theirs == 0x80) {
        ++c1;
      } else {
        ADD_FAILURE() << "code page " << page << " U+" << std::hex << u << ": ours " << ours << ", platform "
                      << theirs;
      }
    }
    std::printf("code page %u: %d private-use characters and %d C1 control mapped by the platform only\n", page,
                static_cast<int>(private_use), static_cast<int>(c1));
  }
}

}  // namespace
