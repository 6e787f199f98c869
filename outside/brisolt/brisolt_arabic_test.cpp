// The stand-in converter's Arabic route driven as the program drives it: the zones one by one,
// then the write, into text, RTF and HTML documents; a later page appended; markup escaped;
// a picture zone's picture asked of callback 116 and placed as an inline BMP; the HTML flush
// of a document with a blank page.
#include "outside/brisolt/brisolt_arabic.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "outside/brisolt/brisolt_pages.h"

namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A 9 x 2 picture: bottom row all black, top row white, 4 bytes a row.
const uint8_t kRows[8] = {0xFF, 0x80, 0, 0, 0, 0, 0, 0};
int32_t g_asked = -2;
int32_t BRISOLT_CALL picture(void*, int32_t index, int32_t* type, const uint8_t** data, uint32_t* size,
                             int32_t* height, int32_t* width) {
  g_asked = index;
  *type = 0, *data = kRows, *size = sizeof kRows, *height = 2, *width = 9;
  return 1;
}

struct Zone {
  const char* text;
  int32_t kind, index;
};

// One page through a job of its own: its write's answer.
int32_t page(const std::string& path, int32_t kind, bool append, std::initializer_list<Zone> zones,
             int32_t graphics = 0) {
  BrisoltJob job;
  job.set(100, 1);
  job.set(3, kind);
  job.set(2, reinterpret_cast<BrisoltValue>(path.c_str()));
  job.set(10, append);
  job.set(13, graphics);
  job.set(116, reinterpret_cast<BrisoltValue>(&picture));
  for (const Zone& z : zones) {
    job.set(108, reinterpret_cast<BrisoltValue>(z.text));
    job.set(107, z.text ? BrisoltValue(std::string(z.text).size()) : 0);
    job.set(114, z.kind);
    job.set(115, z.index);
    if (job.process() < 0) return -100;
  }
  return job.write();
}

class BrisoltArabic : public ::testing::Test {
 protected:
  void TearDown() override { std::remove(path.c_str()); }
  std::string path = testing::TempDir() + "brisolt_arabic.out";
};

TEST_F(BrisoltArabic, TextRtfAndHtmlOfTheZones) {
  // Alef lam, CR LF, beh in zone 1; a graphic; seen, with markup, in zone 3 (Windows-1256).
  const auto zones = {Zone{"\xC7\xE1\r\n\xC8", 0, -1}, Zone{nullptr, 1, 2}, Zone{"\xD3<&>", 0, -1}};
  EXPECT_EQ(page(path, kBrisoltArabicText, false, zones), 3 + 2 + 5);
  EXPECT_EQ(slurp(path), "\xC7\xE1\r\n\xC8\r\n\xD3<&>\r\n");
  page(path, kBrisoltArabicText, true, {Zone{"\xE3", 0, -1}});
  EXPECT_EQ(slurp(path), "\xC7\xE1\r\n\xC8\r\n\xD3<&>\r\n\xE3\r\n");

  page(path, kBrisoltRtf, false, zones);
  std::string rtf = slurp(path);
  EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi\\ansicpg1256", 0), 0u);
  EXPECT_NE(rtf.find("\\rtlpar\\qr \\'c7\\'e1\\par\n\\pard\\rtlpar\\qr \\'c8\\par"), std::string::npos) << rtf;
  page(path, kBrisoltRtf, true, {Zone{"{\xE3}", 0, -1}});
  rtf = slurp(path);
  EXPECT_NE(rtf.find("\\page\n\\pard\\rtlpar\\qr \\{\\'e3\\}\\par\n}\n"), std::string::npos) << rtf;
  EXPECT_EQ(rtf.find("{\\rtf1", 1), std::string::npos);  // one document

  g_asked = -2;
  page(path, kBrisoltHtml, false, zones);
  std::string html = slurp(path);
  EXPECT_EQ(g_asked, -2);  // no pictures unless asked for
  EXPECT_NE(html.find("charset=windows-1256"), std::string::npos);
  EXPECT_NE(html.find("<p dir=\"rtl\" align=\"right\">\xC7\xE1</p>\n<p dir=\"rtl\" align=\"right\">\xC8</p>"),
            std::string::npos);
  EXPECT_NE(html.find(">\xD3&lt;&amp;&gt;</p>"), std::string::npos);
  page(path, kBrisoltHtml, true, {Zone{"\xE3", 0, -1}});
  html = slurp(path);
  EXPECT_LT(html.find("\xD3&lt;"), html.find(">\xE3</p>\n</body>"));
  EXPECT_EQ(html.find("</html>"), html.rfind("</html>"));
}

TEST_F(BrisoltArabic, PictureZoneThroughCallback116) {
  page(path, kBrisoltHtml, false, {Zone{"\xC7", 0, -1}, Zone{nullptr, 1, 4}}, 1);
  EXPECT_EQ(g_asked, 4);
  const std::string html = slurp(path);
  const std::string bmp = brisolt_bmp_of_rows(kRows, sizeof kRows, 9, 2);
  ASSERT_EQ(bmp.size(), 62u + 8u);
  EXPECT_NE(html.find("data:image/bmp;base64," + brisolt_base64(reinterpret_cast<const uint8_t*>(bmp.data()),
                                                                  uint32_t(bmp.size()))),
            std::string::npos);
  EXPECT_TRUE(brisolt_bmp_of_rows(kRows, 7, 9, 2).empty());  // rows shorter than the picture
}

TEST_F(BrisoltArabic, KindsOutsideTheRouteAreRefused) {
  EXPECT_EQ(page(path, 0, false, {Zone{"\xC7", 0, -1}}), -100);
  EXPECT_EQ(page(path, kBrisoltPageXml, false, {Zone{"\xC7", 0, -1}}), -100);
}

// The HTML flush of a document whose middle page was blank: that page has no file and stays an
// empty page between the other two; a folder without any page file gives no document.
TEST(BrisoltHtmlFlush, BlankPageStaysEmptyNoPageFails) {
  const std::string folder = testing::TempDir() + "brisolt_flush";
  const std::string out = folder + ".htm";
  std::filesystem::remove_all(folder);
  ASSERT_TRUE(std::filesystem::create_directories(folder));
  EXPECT_EQ(brisolt_html_flush(out.c_str(), folder.c_str(), 3), -1);
  std::ofstream(folder + "/page0.htm") << "<p>one</p>\n";
  std::ofstream(folder + "/page2.htm") << "<p>three</p>\n";
  ASSERT_EQ(brisolt_html_flush(out.c_str(), folder.c_str(), 3), 0);
  const std::string html = slurp(out);
  const size_t one = html.find("<div class=\"page\">\n<p>one</p>\n</div>\n<div class=\"page\">\n</div>\n"
                               "<div class=\"page\">\n<p>three</p>\n</div>\n");
  EXPECT_NE(one, std::string::npos) << html;
  std::filesystem::remove_all(folder);
  std::remove(out.c_str());
}

}  // namespace
