// The DDE command language read natively: one table of texts through normalisation, match and
// argument readers (with the blanks, case, file-name forms and old format codes scripts use),
// the picture-format list as the resource holds it, and the path check of file commands.
#include "app/dde/dde_commands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

struct Case {
  const char* text;
  DdeCmd cmd;  // kCount: matches no command
  bool ok;
  int32_t number = -3, switch1 = -3, switch2 = -3, mode = 0;
  const char* file = "";
};

constexpr DdeCmd kNone = DdeCmd::kCount;

TEST(DdeCommands, TextsThroughTokeniserMatcherAndArguments) {
  const std::vector<Case> cases = {
      // Words: case and blanks around delimiters do not matter; the whole word must match.
      {"[SCAN]", DdeCmd::kScan, true},
      {" [ scan ] ", DdeCmd::kScan, true},
      {"[Scan+Ocr]", DdeCmd::kScanOcr, true},
      {"", kNone, false},                  // an empty text closes nothing
      {"[S", kNone, false},                // a piece of a word runs nothing
      {"[SCAN", kNone, false},
      {"[END", kNone, false},
      {"[SCAN]x", kNone, false},
      {"[SC AN]", kNone, false},           // a blank inside a word stays
      {"[TEST](1)", kNone, false},         // no arguments where none are taken
      {"[FOO]", kNone, false},
      {"[ENDAPPLICATION]", DdeCmd::kEndApplication, true},
      {"[scan_multipage]", DdeCmd::kScanMultipage, true},
      {"[ROTATE270]", DdeCmd::kRotate270, true},
      // Numbers: at least '(' and one more character; a missing page is the command's failure.
      {"[GOTO_PAGE](2)", DdeCmd::kGotoPage, true, 2},
      {"[GOTO_PAGE] ( 12 )", DdeCmd::kGotoPage, true, 12},
      {"[GOTO_PAGE]", DdeCmd::kGotoPage, true, -3},
      {"[GOTO_PAGE](", DdeCmd::kGotoPage, true, -3},
      {"[GOTO_PAGE]2", DdeCmd::kGotoPage, true, -3},
      {"[GOTO_PAGE](99999999999)", DdeCmd::kGotoPage, true, 2147483647},
      {"[LANGUAGE_OCR](7)", DdeCmd::kLanguageOcr, true, 7},
      {"[LANGUAGE_OCR](0)", DdeCmd::kLanguageOcr, false},
      {"[LANGUAGE_MENU](-2)", DdeCmd::kLanguageMenu, false},
      {"[QFACTOR_JPEG](10)", DdeCmd::kQfactorJpeg, true, 10},
      {"[QFACTOR_JPEG](11)", DdeCmd::kQfactorJpeg, false},
      {"[QFACTOR_JPEG](0)", DdeCmd::kQfactorJpeg, false},
      {"[DELIMITOR](44)", DdeCmd::kDelimitor, true, 44},
      {"[FMTGRAPH](257)", DdeCmd::kFmtGraph, true, 257},
      {"[FMTGRAPH](0)", DdeCmd::kFmtGraph, false},
      // Switches: ON, OFF, 1, 0 at the start, any case; anything else is refused.
      {"[VIEWAFTERSCAN](OFF)", DdeCmd::kViewAfterScan, true, -3, 0},
      {"[viewafterscan]( on )", DdeCmd::kViewAfterScan, true, -3, 1},
      {"[PAGE_DESKEW](1)", DdeCmd::kPageDeskew, true, -3, 1},
      {"[INTERLEARN](0)", DdeCmd::kInterLearn, true, -3, 0},
      {"[TOOLBAR](yes)", DdeCmd::kToolbar, false},
      {"[TOOLBAR]", DdeCmd::kToolbar, false},
      {"[DISPLAY_PROGRESS](Off)", DdeCmd::kDisplayProgress, true, -3, 0},
      {"[DOTMATRIX](ON)", DdeCmd::kDotMatrix, true, -3, -3, -3, 5563},
      {"[DOTMATRIX](aUtO)", DdeCmd::kDotMatrix, true, -3, -3, -3, 5565},
      {"[DOTMATRIX](OFF)", DdeCmd::kDotMatrix, false},
      {"[DOTMATRIX](0)", DdeCmd::kDotMatrix, false},
      {"[PITCH](fixed)", DdeCmd::kPitch, true, -3, -3, -3, 5536},
      {"[PITCH](PROP)", DdeCmd::kPitch, true, -3, -3, -3, 5537},
      {"[PITCH](auto)", DdeCmd::kPitch, true, -3, -3, -3, 5535},
      {"[PITCH](wide)", DdeCmd::kPitch, false},
      // Two switches, both checked before anything is stored.
      {"[PDF_PARAMS](ON,OFF)", DdeCmd::kPdfParams, true, -3, 1, 0},
      {"[PDF_PARAMS](ON,maybe)", DdeCmd::kPdfParams, false},
      {"[PDF_PARAMS](ON)", DdeCmd::kPdfParams, false},
      {"[PDF_PARAMS](ON,OFF", DdeCmd::kPdfParams, false},
      // The text format: a Latin language turns 20 into 28 with graphics on.
      {"[FMTTEXT](20,ON,OFF)", DdeCmd::kFmtText, true, 28, 1, 0},
      {"[FMTTEXT]( 14 , 0 , 1 )", DdeCmd::kFmtText, true, 14, 0, 1},
      {"[FMTTEXT](0,OFF,OFF)", DdeCmd::kFmtText, true, 27, 0, 0},
      {"[FMTTEXT](14,ON)", DdeCmd::kFmtText, false},
      {"[FMTTEXT](14,ON,OFF", DdeCmd::kFmtText, false},
      {"[FMTTEXT](14,ON,X)", DdeCmd::kFmtText, false},
      // Raw names keep their inner blanks; the output mode in any case; a comma in the name fails.
      {"[OUTPUT](C:\\my docs\\out file.txt,append)", DdeCmd::kOutput, true, -3, -3, -3, 5570,
       "C:\\my docs\\out file.txt"},
      {"[OUTPUT] ( out.txt , NEW )", DdeCmd::kOutput, true, -3, -3, -3, 5569, "out.txt"},
      {"[OUTPUT](a,b.txt,NEW)", DdeCmd::kOutput, false},
      {"[OUTPUT](out.txt,OLD)", DdeCmd::kOutput, false},
      {"[OUTPUT](out.txt)", DdeCmd::kOutput, false},
      {"[OUTPUT]( ,NEW)", DdeCmd::kOutput, false},
      {"[INPUT]( C:\\pages\\page one.tif )", DdeCmd::kInput, true, -3, -3, -3, 0, "C:\\pages\\page one.tif"},
      {"[INPUT](scanner)", DdeCmd::kInput, true, -3, -3, -3, 0, "scanner"},
      {"[INPUT](scanner2.tif)", DdeCmd::kInput, true, -3, -3, -3, 0, "scanner2.tif"},
      {"[INPUT]( )", DdeCmd::kInput, false},
      {"[SAVEIMG_MULTI](C:\\t\\all pages.tif, 257)", DdeCmd::kSaveimgMulti, true, 257, -3, -3, 0,
       "C:\\t\\all pages.tif"},
      {"[SAVEIMG_CURRENT](p.tif,-1)", DdeCmd::kSaveimgCurrent, false},
      {"[SAVEIMG_CURRENT](p,q.tif,257)", DdeCmd::kSaveimgCurrent, false},
      // Normalised names: up to the first ',' or ')'.
      {"[SAVEIMG](C:\\t\\b.tif,267)", DdeCmd::kSaveimg, true, 267, -3, -3, 0, "C:\\t\\b.tif"},
      {"[SAVEIMG](b.tif)", DdeCmd::kSaveimg, false},
      {"[DICO](C:\\t\\bank.dus,NEW)", DdeCmd::kDico, true, -3, -3, -3, 5569, "C:\\t\\bank.dus"},
      {"[DICO](bank.dus,READ)", DdeCmd::kDico, true, -3, -3, -3, 5571, "bank.dus"},
      {"[DICO](bank.dus,new)", DdeCmd::kDico, false},
      {"[LAYOUT](Default)", DdeCmd::kLayout, true, -3, -3, -3, 0, "Default"},
      {"[LAYOUT](form.wdw)", DdeCmd::kLayout, true, -3, -3, -3, 0, "form.wdw"},
      {"[SAVECONFIG](C:\\t\\a.cfg)", DdeCmd::kSaveConfig, true, -3, -3, -3, 0, "C:\\t\\a.cfg"},
      {"[SAVECONFIG](C:\\t\\a.cfg", DdeCmd::kSaveConfig, false},
      {"[LOADCONFIG]()", DdeCmd::kLoadConfig, false},
      {"[STATUSFILELOG](C:\\t\\s.log)", DdeCmd::kStatusFileLog, true, -3, -3, -3, 0, "C:\\t\\s.log"},
      {"[SAVEWDW](z.wdw)", DdeCmd::kSaveWdw, true, -3, -3, -3, 0, "z.wdw"},
      {"[TIFFSCAN](C:\\t\\scan.tif)", DdeCmd::kTiffScan, true, -3, -3, -3, 0, "C:\\t\\scan.tif"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const DdeRequest r = dde_parse(c.text, false);
    EXPECT_EQ(r.cmd, c.cmd);
    EXPECT_EQ(r.ok, c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(r.number, c.number);
    EXPECT_EQ(r.switch1, c.switch1);
    EXPECT_EQ(r.switch2, c.switch2);
    EXPECT_EQ(r.mode, c.mode);
    EXPECT_EQ(r.file, c.file);
  }
}

TEST(DdeCommands, NormalisationKeepsBlanksBetweenWordsOnly) {
  EXPECT_EQ(dde_tokenise("  [ OUTPUT ] (  my  file.txt ,  NEW )  "), "[OUTPUT](my  file.txt,NEW)");
  EXPECT_EQ(dde_tokenise("a b"), "a b");
  EXPECT_EQ(dde_tokenise("   "), "");
}

TEST(DdeCommands, SpecialFlagsAndTheOldFormatCodes) {
  const DdeRequest fmt = dde_parse("[FMTTEXT](20,ON,OFF)", false);
  EXPECT_TRUE(fmt.graphics_on);
  const DdeRequest rtl = dde_parse("[FMTTEXT](20,ON,OFF)", true);  // Arabic, Hebrew: the code stays
  EXPECT_EQ(rtl.number, 20);
  EXPECT_FALSE(rtl.graphics_on);
  const int32_t old_codes[][2] = {{13, 30}, {16, 47}, {17, 46}, {19, 47}, {21, 28}, {25, 29},
                                  {26, 30}, {37, 41}, {38, 41}, {39, 42}, {14, 14}, {52, 52}};
  for (const auto& c : old_codes) {
    bool graphics = true;
    EXPECT_EQ(dde_translate_text_format(c[0], false, &graphics), c[1]) << c[0];
    EXPECT_EQ(graphics, c[0] == 21) << c[0];
  }
  EXPECT_TRUE(dde_parse("[INPUT](SCANNER)", false).scanner);
  EXPECT_FALSE(dde_parse("[INPUT](scanner2.tif)", false).scanner);
  EXPECT_TRUE(dde_parse("[LAYOUT](default)", false).default_layout);
  EXPECT_FALSE(dde_parse("[LAYOUT](defaults.wdw)", false).default_layout);
  // Every command word matches itself, and only the file commands are path-checked.
  int32_t writers = 0;
  for (int32_t i = 0; i < kDdeCommandCount; ++i) {
    EXPECT_EQ(dde_match(dde_command_word(DdeCmd(i))), DdeCmd(i)) << dde_command_word(DdeCmd(i));
    writers += dde_command_writes_file(DdeCmd(i));
  }
  EXPECT_EQ(writers, 8);
}

TEST(DdeCommands, PictureFormatsAreTheCountedRecordsOnly) {
  // Count 4, then eight records: the four after the count are not listed.
  const int32_t codes[8] = {257, 256, 517, 267, 258, 1800, 259, 774};
  std::vector<uint8_t> res = {4, 0};
  for (int32_t c : codes) {
    const uint8_t rec[10] = {1, 0, '.', 't', 'i', 'f', 0, 0, uint8_t(c & 255), uint8_t(c >> 8)};
    res.insert(res.end(), rec, rec + 10);
  }
  for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(dde_picture_format_listed(res.data(), res.size(), codes[i]), i < 4);
  EXPECT_FALSE(dde_picture_format_listed(res.data(), 12, 256));  // a short resource reads no further
  EXPECT_FALSE(dde_picture_format_listed(nullptr, 0, 257));
}

TEST(DdeCommands, FilePathsMustBeFullAndInsideAnAllowedFolder) {
  struct P {
    const char* path;
    const char* folder;
    bool inside;
  } paths[] = {
      {"C:\\users\\me\\Documents\\out.txt", "C:\\users\\me\\Documents", true},
      {"c:\\USERS\\me\\documents\\sub\\out.txt", "C:\\users\\me\\Documents\\", true},
      {"C:\\users\\me\\DocumentsX\\out.txt", "C:\\users\\me\\Documents", false},
      {"C:\\users\\me\\Documents", "C:\\users\\me\\Documents", false},
      {"C:\\users\\me\\Documents\\..\\x.txt", "C:\\users\\me\\Documents", false},
      {"\\\\server\\share\\x.txt", "\\\\server\\share", false},
      {"out.txt", "C:\\t", false},
      {"C:\\t\\a:stream", "C:\\t", false},
      {"C:\\t\\x.txt", "", false},
  };
  for (const P& p : paths) EXPECT_EQ(dde_path_inside(p.path, p.folder), p.inside) << p.path << " in " << p.folder;
}

}  // namespace
