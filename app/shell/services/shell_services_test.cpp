// The shell's services without windows: the memory layer and the sticky job error, the
// error reporter's table, its "errpath" limit and detail line through the box gate, the
// page-image code reporting through it, the catalog's lookup roads (ids, library, language
// blocks, base texts) against the program's own string tables and the test library
// "msgfrn.r32", and the progress dialog in an automation run (no window, reports only).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "app/images/image_host.h"
#include "app/images/raster_reader.h"
#include "app/shell/services/box_gate.h"
#include "app/shell/services/catalog.h"
#include "app/shell/resources/catalog_ids.h"
#include "app/shell/services/com_progress.h"
#include "app/shell/services/error_reporter.h"
#include "app/shell/services/languages.h"
#include "app/settings/settings_record.h"
#include "app/shell/services/later_parts.h"
#include "app/shell/services/memory.h"
#include "app/shell/services/progress.h"
#include "app/shell/testing/progress_client_double.h"
#include "app/shell/services/shell_globals.h"
#include "app/shell/testing/shell_test_util.h"

namespace {

using shelltest::reset_shell;

// A missing text becomes the string "<null>", so a failed lookup shows up as a readable mismatch
// instead of a null pointer handed to std::string.
std::string text(uint32_t id) {
  char t[512];
  return msg_get_id(id, t, sizeof t) ? std::string(t) : std::string("<null>");
}

// The tests change program-wide variables, so the state is reset on both sides of each one. Many
// of them count the gated boxes without clearing the list first and depend on this.
class Shell : public ::testing::Test {
 protected:
  void SetUp() override { reset_shell(); }
  void TearDown() override { reset_shell(); }
};

// ---- memory layer and sticky error

TEST_F(Shell, MemoryBlocksAreZeroedAndZeroBytesGiveOne) {
  // A request for zero bytes must still give a block with one usable byte, so callers need no
  // special case for empty data.
  auto* one = static_cast<uint8_t*>(mem_alloc(0));
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one[0], 0);
  one[0] = 7;  // usable
  mem_free(one);
  mem_free(nullptr);  // beeps, frees nothing

  auto* grown = static_cast<uint8_t*>(mem_alloc(16));
  for (int i = 0; i < 16; ++i) ASSERT_EQ(grown[i], 0);
  // The last byte of the old block is marked, so the check after growing fails if fewer than all
  // 16 bytes were carried over.
  grown[15] = 42;
  grown = static_cast<uint8_t*>(mem_realloc(grown, 4096));
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(grown[15], 42);
  mem_free(grown);

  MemHandle h = mem_handle_alloc(8);
  // Locking gives back the handle itself: handle and pointer are the same value in this layer.
  EXPECT_EQ(mem_lock(h), h);
  mem_unlock(h);
  mem_handle_free(h);
  mem_handle_free(nullptr);
  // None of the calls above is a failure of the job, not even the two frees of null.
  EXPECT_EQ(g_last_error, 0);
}

// Allocators that fail every time, so the out-of-memory path runs without using up real memory.
void* no_calloc(size_t, size_t) { return nullptr; }
void* no_realloc(void*, size_t) { return nullptr; }

TEST_F(Shell, FirstFailureOfAJobStays) {
  // Allocated while the normal heap is still in force, because the later mem_realloc needs a valid
  // block to fail on.
  void* keep = mem_alloc(4);
  const MemHeap failing{no_calloc, no_realloc};
  mem_set_heap(&failing);
  EXPECT_EQ(mem_alloc(16), nullptr);
  EXPECT_EQ(g_last_error, kErrOutOfMemory);
  EXPECT_EQ(mem_reader_alloc(0), nullptr);
  // The error is sticky: kErrOutOfMemory is already recorded, so 36 must not replace it.
  pipe_set_error(36);
  EXPECT_EQ(g_last_error, kErrOutOfMemory);
  EXPECT_EQ(mem_realloc(keep, 64), nullptr);  // the old block stays the caller's
  // Null brings the normal heap back. The table `failing` is a local, so it must not stay
  // installed after the test.
  mem_set_heap(nullptr);
  mem_free(keep);

  // Only a value of 0 lets a new error in: 36 is taken, and the 37 after it is ignored.
  g_last_error = 0;  // the next job
  pipe_set_error(36);
  pipe_set_error(37);
  EXPECT_EQ(g_last_error, 36);
}

// ---- error reporter

struct ReportCase {
  uint32_t group;
  int32_t type;
  uint32_t code;
  const char* text;  // null: silent
  // The value of g_error_level after one report that started from 0. A case with a text and 0 here
  // is shown but not counted.
  uint32_t level_after;
};

TEST_F(Shell, ReportTableChoosesTextCountAndSilence) {
  const std::string internal = "Internal ZEL error";
  // The rows pair up to show what decides the outcome. Code 124 is silent with type 16 but shown
  // with 0xC0, so the type matters; codes 413 and 705 share one text, yet only 413 is counted.
  const ReportCase cases[] = {
      {0x1800, 0xC0, 13, nullptr, 0},
      {0x1600, 0xC0, 1290, nullptr, 0},
      {0x1300, 0xC0, 4148, nullptr, 0},
      {0x1500, 16, 124, nullptr, 0},
      {0x1500, 0xC0, 124, "Internal ZEL error", 0},
      {0x1500, 10, 137, nullptr, 0},
      {0x1500, 0xC0, 137, "Internal ZEL error", 0},
      {0x1500, 0, 165, nullptr, 0},
      {0x1A00, 0xC0, 341, "Error: not enough memory to read the current dictionary (.dus)", 0},
      {0x1A00, 0xC0, 413, "Wrong dictionary file (.dus)", 1},
      {0x1A00, 0xC0, 705, "Wrong dictionary file (.dus)", 0},
      {0x1000, 0xC0, 43267, "Problem with linguistic data-base\r(check menu Language)", 1},
      {0x1500, 0xC0, 32, "Not Enough Memory   ", 1},
      {0x1500, 0xC0, 36, "Warning : Global Handle locked ", 0},
      {0x1500, 0xC0, 51, "Asian OCR: Unable to load OV_FE.DLL", 1},
      {0x1500, 5, 97, "Warning : remain 5 block allocated", 1},
      {0x1300, 0xC0, 6209, "Unsupported graphic file format", 1},
      {0x1400, 0xC0, 77, "Internal ZEL error", 0},
  };
  for (const ReportCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.group) + "/" + std::to_string(c.code) + " type " + std::to_string(c.type));
    // Both resets are needed for each row: a counted message left from an earlier row would
    // silence the later ones, and old boxes would spoil the count.
    g_error_level = 0;
    ui_clear_gated_boxes();
    EXPECT_EQ(ui_report_error(c.group, c.type, c.code), 0);
    if (!c.text) {
      EXPECT_TRUE(ui_gated_boxes().empty());
    } else {
      ASSERT_EQ(ui_gated_boxes().size(), 1u);
      char detail[48];
      ui_error_detail(c.group, c.type, c.code, detail, sizeof detail);
      // The detail part is built with the reporter's own function here; its literal form is
      // checked in the next test.
      EXPECT_EQ(ui_gated_boxes()[0].text, std::string(c.text) + detail);
      EXPECT_EQ(ui_gated_boxes()[0].style, static_cast<uint32_t>(MB_ICONWARNING | MB_OK));
    }
    EXPECT_EQ(g_error_level, c.level_after);
  }
}

TEST_F(Shell, DetailLineIsLowerCaseHexadecimal) {
  // 0x20 is the code 32 of the table above. The detail gives group, type and code in hexadecimal
  // without a prefix: 1500:c0:20.
  ui_report_error(0x1500, 0xC0, 0x20);
  ASSERT_EQ(ui_gated_boxes().size(), 1u);
  EXPECT_EQ(ui_gated_boxes()[0].text, "Not Enough Memory   \r\n    1500:c0:20");
}

TEST_F(Shell, ErrpathLimitsCountedMessagesPerRun) {
  // Default "errpath" 0: the first counted message of a run, then nothing, also no uncounted one.
  ui_report_error(0x1500, 0xC0, 32);
  ui_report_error(0x1500, 0xC0, 32);
  // Code 36 is not counted itself, but the level is already 1 from the first message, so it is
  // withheld as well.
  ui_report_error(0x1500, 0xC0, 36);
  EXPECT_EQ(ui_gated_boxes().size(), 1u);
  g_error_level = 0;  // the next recognition run
  ui_report_error(0x1500, 0xC0, 32);
  EXPECT_EQ(ui_gated_boxes().size(), 2u);

  // Uncounted messages keep coming while nothing counted was shown.
  ui_clear_gated_boxes();
  g_error_level = 0;
  // Code 36 leaves the level at 0, so the limit is not reached however often it is reported.
  for (int i = 0; i < 3; ++i) ui_report_error(0x1500, 0xC0, 36);
  EXPECT_EQ(ui_gated_boxes().size(), 3u);

  // "errpath" 2 lets two more counted messages through.
  WriteProfileStringA(g_app_name, "errpath", "2");
  ui_clear_gated_boxes();
  g_error_level = 0;
  for (int i = 0; i < 5; ++i) ui_report_error(0x1500, 0xC0, 32);
  // Of the five reports the first is shown, then two more under the limit of 2; the last two are
  // withheld.
  EXPECT_EQ(ui_gated_boxes().size(), 3u);
}

TEST_F(Shell, EveryUnattendedFlagWithholdsTheBoxWithTheCautiousAnswer) {
  const struct {
    uint32_t style;
    int32_t answer;
  } answers[] = {{MB_OK, IDOK},       {MB_OKCANCEL, IDCANCEL},     {MB_YESNO, IDNO},
                 {MB_YESNOCANCEL, IDCANCEL}, {MB_RETRYCANCEL, IDCANCEL}, {MB_ABORTRETRYIGNORE, IDABORT}};
  for (const auto& a : answers) EXPECT_EQ(ui_message_box(nullptr, "t", "c", a.style | MB_ICONWARNING), a.answer);
  EXPECT_EQ(ui_gated_boxes().size(), 6u);

  int32_t* flags[] = {&g_batch_mode, &g_dde_mode, &g_com_started};
  for (int32_t* flag : flags) {
    // All flags are cleared and then one is set, which proves that each flag is enough on its own.
    g_batch_mode = g_dde_mode = g_com_started = 0;
    EXPECT_FALSE(ui_unattended());
    *flag = 1;
    ui_clear_gated_boxes();
    g_error_level = 0;
    // A nonzero error is set beforehand, so that a report or a box that overwrote it would be
    // noticed.
    g_last_error = 36;
    ui_report_error(0x1300, 0xC0, 6178);
    EXPECT_FALSE(msg_warning_box("Quit?", true));  // Cancel, the cautious answer
    ASSERT_EQ(ui_gated_boxes().size(), 2u);
    EXPECT_EQ(ui_gated_boxes()[1].caption, g_caption);
    EXPECT_EQ(g_last_error, 36);  // the job's error stays
  }
}

// A TIFF of 8-bit grey samples, 4 x 2, uncompressed.
std::string grey_tiff() {
  // The length is given because the literal contains a null, at which the string would otherwise
  // end after three characters. "II" announces little-endian numbers, so the helpers below write
  // the low byte first.
  std::string t = std::string("II*\0", 4);
  auto u16 = [&](uint16_t v) { t += char(v & 0xFF), t += char(v >> 8); };
  auto u32 = [&](uint32_t v) { u16(uint16_t(v & 0xFFFF)), u16(uint16_t(v >> 16)); };
  u32(8);
  // Pairs of tag and value, in ascending tag order as TIFF requires. The 0 of tag 273, the strip
  // offset, is replaced below by data_at; tag 279, the strip's byte count, is 8 for 4 x 2 samples.
  const uint16_t tags[][2] = {{256, 4}, {257, 2}, {258, 8}, {259, 1}, {262, 1}, {273, 0}, {277, 1}, {278, 2}, {279, 8}};
  // The samples follow the header (8 bytes), the entry count (2), nine entries of 12 bytes and the
  // next-directory offset (4): 8 + 2 + 108 + 4 = 122.
  const uint32_t data_at = 8 + 2 + 9 * 12 + 4;
  u16(9);
  for (const auto& tag : tags) {
    // Type 3 is a 16-bit number, count 1. The value field is four bytes wide; written
    // little-endian, a small number has its low half first, where a 16-bit value is expected.
    u16(tag[0]), u16(3), u32(1);
    u32(tag[0] == 273 ? data_at : tag[1]);
  }
  // A next-directory offset of 0 ends the file's list of pages.
  u32(0);
  t += std::string(8, '\x80');
  return t;
}

TEST_F(Shell, GreyTiffToTheBilevelReaderShowsUnsupportedFormat) {
  shell_install_image_host();
  const std::string dir = shelltest::fresh_program_folder("tiff");
  shelltest::write_bytes(dir + "grey.tif", grey_tiff());
  ImageSource* src = ras_open_reader((dir + "grey.tif").c_str(), nullptr, 4097);
  ASSERT_NE(src, nullptr);
  // Choosing a reader succeeds; the format is refused only when the file is opened, with a
  // negative result and one message.
  EXPECT_LT(ras_reader_open(src, (dir + "grey.tif").c_str()), 0);
  ras_close_reader(src);
  img_set_host(nullptr);
  ASSERT_EQ(ui_gated_boxes().size(), 1u);
  // The detail's 182b is code 6187, which shares its text with code 6209 of the report table.
  EXPECT_EQ(ui_gated_boxes()[0].text, "Unsupported graphic file format\r\n    1300:c0:182b");
}

// ---- catalog

TEST_F(Shell, UiLanguageZeroShowsIds) {
  // With language 0 a text is its own id between two x, as four lower-case hexadecimal digits, and
  // does not count as a hit.
  g_ui_language = 0;
  EXPECT_EQ(text(0x1510), "x1510x");
  EXPECT_EQ(text(0x1D00), "x1d00x");
  EXPECT_EQ(g_catalog_hit, 0);
}

TEST_F(Shell, BaseLanguageReadsItsOwnTableAndMissingIdsGiveNull) {
  EXPECT_EQ(text(CAT_WRONG_ENGINE_VERSION), "Incorrect version of ZELxxx.DLL. Reinstall the software");
  EXPECT_EQ(g_catalog_hit, 1);
  EXPECT_EQ(text(0x150F), "Boot file %s unavailable.\nWill apply default configuration");
  char buffer[16] = "keep";
  EXPECT_EQ(msg_get(0x1F00, 0xFF, buffer, sizeof buffer), nullptr);
  EXPECT_EQ(g_catalog_hit, 0);
  // Group 0x1500 with index 16 is an existing text, so the null here comes from the buffer size of
  // 0 alone.
  EXPECT_EQ(msg_get(0x1500, 16, buffer, 0), nullptr);
}

TEST_F(Shell, LanguageWithoutLibraryUsesItsBlockThenTheBase) {
  shelltest::fresh_program_folder("italian");
  // Language 5 has a block with the first two texts but not the third, which falls through to the
  // base table. Neither road sets the hit flag.
  g_ui_language = 5;
  EXPECT_EQ(text(CAT_OCR_IN_PROGRESS), "OCR in corso");
  EXPECT_EQ(text(CAT_LANGUAGE_CANCEL), "Annulla");
  EXPECT_EQ(g_catalog_hit, 0);
  EXPECT_EQ(text(CAT_WRONG_ENGINE_VERSION), "Incorrect version of ZELxxx.DLL. Reinstall the software");
  // A library arriving later is not tried until the language changes.
  ASSERT_TRUE(CopyFileA((shelltest::binary_folder() + "msgfrn.r32").c_str(), (std::string(g_program_dir) + "msgitl.r32").c_str(), FALSE));
  EXPECT_EQ(text(CAT_OCR_IN_PROGRESS), "OCR in corso");
  // Freeing the library also forgets that none was found, so the next lookup tries the file again.
  // The French file under the Italian name makes the source plain: only the library can give a
  // French text here.
  ui_free_language_library();
  EXPECT_EQ(text(CAT_OCR_IN_PROGRESS), "Reconnaissance en cours");
  EXPECT_EQ(g_catalog_hit, 1);
}

TEST_F(Shell, LibraryTextsComeFirstWithTheHitFlag) {
  const std::string dir = shelltest::fresh_program_folder("french");
  ASSERT_TRUE(CopyFileA((shelltest::binary_folder() + "msgfrn.r32").c_str(), (dir + "msgfrn.r32").c_str(), FALSE));
  WriteProfileStringA(g_app_name, "menu", "3");
  // With null the language is taken from the "menu" key just written.
  ui_set_ui_language(nullptr);
  EXPECT_EQ(g_ui_language, 3);
  EXPECT_EQ(text(CAT_OCR_IN_PROGRESS), "Reconnaissance en cours");
  EXPECT_EQ(g_catalog_hit, 1);
  // The literal is split because "a" is a hexadecimal digit and would be read as part of the \xe7
  // escape.
  EXPECT_EQ(text(6003), "Fran\xe7" "ais");
  // Not in the library: the French block, then the base text, without the hit flag.
  EXPECT_EQ(text(CAT_LANGUAGE_OK), "OK");
  EXPECT_EQ(g_catalog_hit, 0);
  EXPECT_EQ(text(CAT_UNSUPPORTED_GRAPHIC), "Format d'image non reconnu");
  EXPECT_EQ(text(CAT_ERR_INTERNAL), "Internal ZEL error");
  EXPECT_EQ(g_catalog_hit, 0);
}

TEST_F(Shell, AFileThatIsNoLibraryFallsBackSilently) {
  const std::string dir = shelltest::fresh_program_folder("broken");
  // A file with the right name that cannot be loaded is treated like a missing one: the language
  // block and the base table answer, and no box is raised.
  shelltest::write_bytes(dir + "msgitl.r32", "this is no library");
  g_ui_language = 5;
  EXPECT_EQ(text(CAT_OCR_IN_PROGRESS), "OCR in corso");
  EXPECT_EQ(text(0x1510), "Incorrect version of ZELxxx.DLL. Reinstall the software");
  EXPECT_TRUE(ui_gated_boxes().empty());
}

TEST_F(Shell, EveryNamedIdAndEveryLanguageHasAText) {
  // The header is read as text at run time, so the test needs this environment variable to find
  // the source folder.
  const char* src = std::getenv("GLYPHORA_SOURCE_DIR");
  ASSERT_NE(src, nullptr);
  std::ifstream header(std::string(src) + "/app/shell/resources/catalog_ids.h");
  ASSERT_TRUE(header.good());
  const std::regex define(R"(^#define\s+(CAT_\w+)\s+0x([0-9A-Fa-f]{4}))");
  std::string line;
  int32_t ids = 0;
  // The match refers into `line`, so its groups must be used before the next getline replaces the
  // text.
  for (std::smatch m; std::getline(header, line);) {
    if (!std::regex_search(line, m, define)) continue;
    ++ids;
    const std::string t = text(static_cast<uint32_t>(std::stoul(m[2], nullptr, 16)));
    EXPECT_TRUE(t != "<null>" && !t.empty()) << m[1];
  }
  // Guards the loop above, which would pass without checking anything if the pattern stopped
  // matching the header's lines.
  EXPECT_GT(ids, 200);

  int32_t count = 0;
  const LanguageRow* rows = rec_languages(&count);
  for (int32_t i = 0; i < count; ++i) {
    char name[100];
    EXPECT_NE(msg_language_name(rows[i].number, name, sizeof name), nullptr) << int(rows[i].number);
  }
  EXPECT_EQ(count, 100);
}

TEST_F(Shell, LanguageNamesCodesAndCharsets) {
  char name[100];
  EXPECT_STREQ(msg_language_name(29, name, sizeof name), "Finnish");
  EXPECT_STREQ(msg_language_name(135, name, sizeof name), "Zapotec");
  // A number without a language gives null, not an empty name.
  EXPECT_EQ(msg_language_name(14, name, sizeof name), nullptr);
  EXPECT_STREQ(msg_short_language_name(56, name, sizeof name), "Chinese (S)");
  EXPECT_STREQ(msg_short_language_name(70, name, sizeof name), "Russian-E");
  EXPECT_STREQ(msg_short_language_name(3, name, sizeof name), "French");
  EXPECT_STREQ(rec_language_code(76), "gr2");
  EXPECT_EQ(rec_language_code(27), nullptr);

  const struct {
    const char* file;
    // Case does not matter, and both "ita" and "itl" mean 5. An unknown three-letter code gives
    // the base language 1, while a name without such a code gives -1.
    int32_t ui;
  } files[] = {{"msgfrn.r32", 3}, {"MSGITA.R32", 5}, {"msgitl.r32", 5}, {"msghex.r32", 0},
               {"msgzzz.r32", 1}, {"msgara.r32", 58}, {"msg.r32", -1}, {"abcdefghi", -1}};
  for (const auto& f : files) EXPECT_EQ(ui_ui_language_of_file(f.file), f.ui) << f.file;

  const int32_t charsets[][2] = {{76, 161}, {128, 238}, {75, 204}, {68, 162}, {37, 128}, {124, 186},
                                 {55, 129}, {56, 134},  {57, 136}, {58, 178}, {79, 177}, {1, 0}, {26, 0}};
  for (const auto& c : charsets) EXPECT_EQ(ui_charset_for_language(c[0]), c[1]) << c[0];
}

TEST_F(Shell, LanguageUnavailableNamesTheRecognitionLanguage) {
  g_settings_record.ocr_language = 58;
  msg_language_unavailable(nullptr);
  ASSERT_EQ(ui_gated_boxes().size(), 1u);
  EXPECT_EQ(ui_gated_boxes()[0].text, "This feature is not available for the Arabic language");
  EXPECT_EQ(ui_gated_boxes()[0].style, static_cast<uint32_t>(MB_OK));
}

TEST_F(Shell, CatalogTextsFromALibraryCannotReadMissingArguments) {
  // Two arguments meet four placeholders: "a" and "2" fill the first two, the surplus %x and %s
  // stay as written, and %% becomes a single percent sign.
  EXPECT_EQ(msg_fill("%s of %i: %x 100%% %s", {"a", "2"}), "a of 2: %x 100% %s");
}

TEST_F(Shell, HelpCommandLines) {
  // The folder ends in a backslash, which the file path needs; the command's working folder is
  // expected without it.
  std::snprintf(g_program_dir, sizeof g_program_dir, "C:\\Program\\Glyphora\\");
  const struct {
    int32_t topic;
    const char* parameters;
  } topics[] = {{101, "C:\\Program\\Glyphora\\FNE.chm"},
                {102, "C:\\Program\\Glyphora\\FNE.chm::/html/Support.htm"},
                {103, "C:\\Program\\Glyphora\\FNE.chm::/html/ZELA.htm"},
                {104, "C:\\Program\\Glyphora\\FNE.chm::/html/AdjustIm.htm"},
                {106, "C:\\Program\\Glyphora\\FNE.chm::/html/lowres.htm"},
                {105, "C:\\Program\\Glyphora\\FNE.chm"}};
  for (const auto& t : topics) {
    const HelpCommand c = ui_help_command(t.topic);
    EXPECT_EQ(c.verb, "open");
    EXPECT_EQ(c.file, "hh.exe");
    EXPECT_EQ(c.parameters, t.parameters);
    EXPECT_EQ(c.folder, "C:\\Program\\Glyphora");
  }
}

TEST_F(Shell, AnimationPicturesAre120By50) {
  std::vector<std::string> names;
  // Four sets of six pictures, CAR101 to CAR406, and KEYB01 to KEYB06 make 30 names.
  for (int f = 1; f <= 4; ++f)
    for (int s = 1; s <= 6; ++s) names.push_back("CAR" + std::to_string(f) + "0" + std::to_string(s));
  for (int s = 1; s <= 6; ++s) names.push_back("KEYB0" + std::to_string(s));
  for (const std::string& name : names) {
    HBITMAP picture = LoadBitmapA(g_instance, name.c_str());
    ASSERT_NE(picture, nullptr) << name;
    BITMAP info;
    GetObjectA(picture, sizeof info, &info);
    EXPECT_EQ(info.bmWidth, 120) << name;
    EXPECT_EQ(info.bmHeight, 50) << name;
    DeleteObject(picture);
  }
}

// ---- progress in an automation run

TEST_F(Shell, AutomationProgressMakesNoWindowAndReportsPercentages) {
  // Without a dialog the pump answers 1, the same value as a pressed Stop.
  EXPECT_EQ(ui_progress(2, 0), 1);  // no dialog
  EXPECT_EQ(ui_progress(9, 5), 0);
  g_progress_visible = 0;
  ui_progress(1, 0);
  // The dialog record exists even though it has no window, so position, range and stop flag work
  // as usual.
  ASSERT_NE(g_progress_dialog, nullptr);
  EXPECT_EQ(g_progress_dialog->window, nullptr);
  std::vector<int32_t> steps;
  // Position 37 reports 37 percent, as with a range of 100.
  ui_progress(9, 37);
  steps.push_back(g_progress.step);
  ui_progress(8, 0);   // range 0: position reset, nothing reported
  ui_progress(9, 12);  // still range 0
  steps.push_back(g_progress.step);
  ui_progress(8, 200);
  // 50 of 200 is 25 percent. With the range at 0 the step before it stayed at the old 37, since
  // nothing was divided or reported.
  ui_progress(9, 50);
  steps.push_back(g_progress.step);
  EXPECT_EQ(steps, (std::vector<int32_t>{37, 37, 25}));
  EXPECT_EQ(ui_progress(2, 0), 0);
  RecordingCallback client;  // the client cancels at its first report
  client.answers.push_back(Error_FOLIAN_ImageFileReadFail);
  // The client is asked only for a running automation job, so callback, batch flag and job flag
  // are all set before the repaint.
  g_job_callback = &client;
  g_batch_mode = g_job_running = 1;
  com_progress_begin(false, 1);
  g_last_error = 0;
  ui_progress(4, 0);
  g_batch_mode = g_job_running = 0;
  g_job_callback = nullptr;
  EXPECT_EQ(client.reports.size(), 1u);
  // The client's refusal becomes job error 37 and also sets the dialog's stop flag, which the pump
  // returns even after g_last_error is cleared.
  EXPECT_EQ(g_last_error, 37);
  g_last_error = 0;
  EXPECT_EQ(ui_progress(2, 0), 1);
  ui_progress(3, 0);
  EXPECT_EQ(g_progress_dialog, nullptr);
  ui_progress(10, 0);  // the next dialog starts without the stop
  EXPECT_EQ(ui_progress(2, 0), 0);
  ui_progress(3, 0);
}

}  // namespace
