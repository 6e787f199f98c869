// Arabic and Hebrew pages through the running program's recognition and export under Wine,
// with the stand-in recognizers in the program folder: the page recognised into the page's
// result memory (the progress dialog up while it runs), then exported by the dispatcher: a
// Hebrew page as text (14), double-byte RTF (30) and HTML (36), an Arabic page as UTF-16 (52)
// and UTF-8 (58) text of its zone texts, and through the outside converter (the stand-in
// "brisolt.dll") as text (14), RTF (28, 31) and HTML (34, two pages): the converter's call log,
// and the documents kept in bin/rtl_arabic for the native readers (read_arabic_pages.py). A
// program folder without "ocr.dll" gives the box, gated in batch mode, and an "ocr.dll" in the
// current folder is not taken instead.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/images/page_bitmap.h"
#include "app/output/export_dispatch.h"
#include "app/output/export_tables.h"
#include "app/output/converter_binding.h"
#include "app/pages/pipeline.h"
#include "app/settings/settings_record.h"
#include "app/shell/services/box_gate.h"
#include "app/shell/runs/converter_host.h"
#include "app/shell/dialogs/image_dialogs.h"
#include "app/shell/testing/program_runs.h"
#include "app/shell/runs/recognition.h"
#include "app/shell/services/shell_globals.h"
#include "app/shell/testing/shell_test_util.h"
#include "app/shell/start/startup.h"
#include "app/zones/zone_table.h"
#include "platform/imaging/imaging.h"
#include "platform/imaging/page_saving.h"

namespace {

using ScriptFn = int32_t(__cdecl*)(const char*);

// The stand-in's script entry, through a reference of the test's own (the library stays
// loaded while the program loads and frees it for each page).
void script(const char* library, const char* entry, const char* text) {
  HMODULE m = LoadLibraryA((shelltest::binary_folder() + library).c_str());
  ASSERT_NE(m, nullptr) << library;
  auto f = reinterpret_cast<ScriptFn>(reinterpret_cast<void*>(GetProcAddress(m, entry)));
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f(text), 0);
}

class RtlPages : public ::testing::Test {
 protected:
  void SetUp() override {
    shelltest::reset_shell(true);
    g_auto_flags = 0;  // a page read by hand, not an automatic run
    std::strcpy(program_dir, g_program_dir);
    shelltest::set_pages({{"page.tif", 0, 0}}, 0);
    g_page_bitmap = pbm_create(300, 400, 200, 0);
    for (int32_t y = 0; y < 200; ++y) pbm_row(g_page_bitmap, y)[y % 50] = 0xFF;
    zt_init(0);
    ztype_reset();
    const int16_t text1[] = {10, 10, 200, 60}, graphic[] = {10, 70, 200, 120}, text2[] = {10, 130, 200, 190};
    zt_add_zone(nullptr, text1, 4, 0, 1, -1, 0);
    zt_add_zone(nullptr, graphic, 4, 1, 2, -1, 0);
    zt_add_zone(nullptr, text2, 4, 0, 3, -1, 0);
    result = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 10);
    output = shelltest::fresh_program_folder("rtl_out") + "page.out";
    // The program folder holds the stand-in recognizers.
    std::strcpy(g_program_dir, shelltest::binary_folder().c_str());
  }
  // The later tests of the runner find the shell as it was.
  void TearDown() override {
    if (result) GlobalFree(result);
    pbm_destroy(g_page_bitmap);
    g_page_bitmap = nullptr;
    zt_init(0);
    exp_unload_tables();
    g_export_job = ExportJob{};
    std::strcpy(g_program_dir, program_dir);
    shelltest::set_pages({}, -1);
    shelltest::reset_shell(true);
  }
  char program_dir[sizeof g_program_dir] = {};
  int32_t recognise(int32_t language) {
    g_settings_record.ocr_language = language;
    return rec_run_page(result);
  }
  // Exports a copy of the page's result as `code` into a new output file: its bytes.
  std::string export_as(int32_t code, int32_t language) {
    const SIZE_T size = GlobalSize(result);
    std::vector<uint16_t> words(size / 2);
    std::memcpy(words.data(), GlobalLock(result), words.size() * 2);
    GlobalUnlock(result);
    DeleteFileA(output.c_str());
    ExportJob& job = g_export_job;
    job = ExportJob{};
    job.output_code = job.settings_format = code;
    job.language = language;
    job.temp_output_path = output;
    EXPECT_EQ(exp_export_page(ResultBlock{words.data(), static_cast<uint32_t>(words.size()), nullptr, nullptr}, nullptr),
              0);
    return shelltest::read_whole_file(output);
  }
  HGLOBAL result = nullptr;
  std::string output;
};

TEST_F(RtlPages, HebrewPageAsTextRtfAndHtml) {
  // Alef bet, CR LF, gimel in zone 1; shin lamed vav mem in zone 3 (the graphic is not read).
  script("ocr.dll", "hebocr_standin_script", "zone e0e10d0ae2\nzone f9ece5ed\n");
  EXPECT_EQ(recognise(79), 4);
  const uint16_t* w = static_cast<const uint16_t*>(GlobalLock(result));
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(std::vector<uint16_t>(w + 2, w + 2 + w[0]),
            (std::vector<uint16_t>{0xE0, 0xE1, 10, 0xE2, 10, 0xF9, 0xEC, 0xE5, 0xED, 10}));
  GlobalUnlock(result);
  EXPECT_EQ(export_as(14, 79), "\xE0\xE1\r\n\xE2\r\n\xF9\xEC\xE5\xED\r\n");
  const std::string rtf = export_as(30, 79);
  EXPECT_NE(rtf.find("\\ansicpg1255"), std::string::npos) << "the code page of its bytes";
  EXPECT_NE(rtf.find("\\'e0\\'e1\\par \\'e2\\par \\'f9\\'ec\\'e5\\'ed\\par }"), std::string::npos) << rtf;
  const std::string html = export_as(36, 79);
  EXPECT_NE(html.find("<font size=\"4\">\r\n\xE0\xE1</font></P>\r\n"), std::string::npos) << html;
  EXPECT_NE(html.find("</HTML>\r\n"), std::string::npos);
}

TEST_F(RtlPages, ArabicPageAsUnicodeText) {
  // Alef lam in zone 1, beh seen in zone 3 (Windows-1256).
  script("OpaOcr32.dll", "opaocr_standin_script", "zone c7e1\nzone c8d3\n");
  EXPECT_EQ(recognise(58), 0);
  const std::string utf8 = export_as(58, 58);
  EXPECT_NE(utf8.find("\xD8\xA7\xD9\x84"), std::string::npos) << utf8;  // U+0627 U+0644
  EXPECT_NE(utf8.find("\xD8\xA8\xD8\xB3"), std::string::npos) << utf8;  // U+0628 U+0633
  const std::string utf16 = export_as(52, 58);
  const std::string alef_lam("\x27\x06\x44\x06", 4), beh_seen("\x28\x06\x33\x06", 4);
  EXPECT_NE(utf16.find(alef_lam), std::string::npos);
  EXPECT_LT(utf16.find(alef_lam), utf16.find(beh_seen));
}

// The lines of the stand-in converter's log that name the Arabic route's zones and results.
std::vector<std::string> route_lines(const std::string& log) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < log.size()) {
    size_t end = log.find('\n', at);
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(at, end - at);
    at = end + 1;
    for (const char* key : {"Format_API_SetParam 100 ", "Format_API_SetParam 3 ", "Format_API_SetParam 114 ",
                            "Format_API_SetParam 115 ", "Format_API_SetParam 116 ", "picture", "Format_API_Process",
                            "Format_API_Write", "Format_CloseAPI"})
      if (line.rfind(key, 0) == 0) out.push_back(line);
  }
  return out;
}

TEST_F(RtlPages, ArabicPageThroughTheConverter) {
  // Alef lam in zone 1; beh seen, a blank, "<&" in zone 3 (Windows-1256); zone 2 a graphic.
  script("OpaOcr32.dll", "opaocr_standin_script", "zone c7e1\nzone c8d3203c26\n");
  EXPECT_EQ(recognise(58), 0);
  const ConverterHost* const converter = &exp_converter_host();
  exp_install_converter_host();
  const std::string log = shelltest::binary_folder() + "rtl_arabic_brisolt.log";
  DeleteFileA(log.c_str());
  SetEnvironmentVariableA("BRISOLT_LOG", log.c_str());
  const std::string kept = shelltest::binary_folder() + "rtl_arabic\\";
  CreateDirectoryA(kept.c_str(), nullptr);
  const std::string text = export_as(14, 58);
  EXPECT_EQ(text, "\xC7\xE1\r\n\xC8\xD3 <&\r\n");
  EXPECT_EQ(g_export_job.char_total, 9);  // the converter's count: letters and line ends
  const std::vector<std::string> want = {
      "Format_API_SetParam 100 1", "Format_API_SetParam 3 14",  "Format_API_SetParam 116 @",
      "Format_API_SetParam 114 0", "Format_API_SetParam 115 -1", "Format_API_Process -> 0",
      "Format_API_SetParam 114 1", "Format_API_SetParam 115 1",  "Format_API_Process -> 0",
      "Format_API_SetParam 114 0", "Format_API_SetParam 115 -1", "Format_API_Process -> 0",
      "Format_API_Write -> 9",     "Format_CloseAPI"};
  EXPECT_EQ(route_lines(shelltest::read_whole_file(log)), want);
  CopyFileA(output.c_str(), (kept + "arabic.txt").c_str(), FALSE);
  const std::string rtf = export_as(28, 58);
  EXPECT_NE(rtf.find("\\'c7\\'e1\\par"), std::string::npos) << rtf;
  CopyFileA(output.c_str(), (kept + "arabic.rtf").c_str(), FALSE);
  EXPECT_NE(export_as(31, 58).find("\\ansicpg1256"), std::string::npos);
  // Two pages of HTML with pictures: the second appended to the document, the graphic zone's
  // picture asked of the program by its index.
  DeleteFileA(log.c_str());
  // The pictures of the page's zones: the program's image services over a bilevel source.
  IsaveHost* const images = isave_host();
  isave_install_host();
  IsaveHost pictures = *isave_host();
  KitBitmap source{};
  ASSERT_EQ(kit_create(&source, 300, 200, 1, kKitTopDown), kKitOk);
  pictures.page_count = 1;
  pictures.current = 0;
  pictures.page = [&source](int32_t) {
    IsavePage p;
    p.source = &source;
    return p;
  };
  isave_set_host(&pictures);
  export_as(34, 58);
  g_export_job.write_mode = kWriteAppend;
  g_export_job.include_graphics = 1;
  const SIZE_T size = GlobalSize(result);
  std::vector<uint16_t> words(size / 2);
  std::memcpy(words.data(), GlobalLock(result), words.size() * 2);
  GlobalUnlock(result);
  g_export_job.current_page = 1;
  g_export_job.page_count = 2;
  EXPECT_EQ(exp_export_page(ResultBlock{words.data(), static_cast<uint32_t>(words.size()), nullptr, nullptr}, nullptr),
            0);
  const std::string html = shelltest::read_whole_file(output);
  EXPECT_NE(html.find(">\xC8\xD3 &lt;&amp;</p>"), std::string::npos) << html;
  EXPECT_EQ(html.find("</html>"), html.rfind("</html>"));
  EXPECT_NE(html.find("data:image/bmp;base64,"), std::string::npos);
  EXPECT_NE(shelltest::read_whole_file(log).find("picture 1 -> 1 type 0 "), std::string::npos);
  isave_set_host(images);
  kit_free(&source);
  CopyFileA(output.c_str(), (kept + "arabic.htm").c_str(), FALSE);
  EXPECT_EQ(g_last_error, 0);
  SetEnvironmentVariableA("BRISOLT_LOG", nullptr);
  exp_set_converter_host(converter);
}

TEST_F(RtlPages, MissingHebrewLibraryGivesItsBoxAndAPlantedOneIsNotTaken) {
  const std::string empty = shelltest::fresh_program_folder("rtl_empty");
  const std::string planted = shelltest::fresh_program_folder("rtl_planted");
  ASSERT_TRUE(CopyFileA((shelltest::binary_folder() + "ocr.dll").c_str(), (planted + "ocr.dll").c_str(), FALSE));
  char was[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, was);
  SetCurrentDirectoryA(planted.c_str());
  std::strcpy(g_program_dir, empty.c_str());
  EXPECT_EQ(recognise(79), -1);
  SetCurrentDirectoryA(was);
  ASSERT_EQ(ui_gated_boxes().size(), 1u);
  EXPECT_EQ(ui_gated_boxes()[0].text, "Can't load OCR.DLL for Hebrew recognition");
  DeleteFileA((planted + "ocr.dll").c_str());
}

}  // namespace
