// Start-up rules as tables: the server switch scan, the command line's file and automatic-mode
// switches (switches never become part of a file name), the "bin" folder rule, the names, the
// main window's placement and the glyph-bank text the engine asks for.
#include "app/startup/start_rules.h"

#include <gtest/gtest.h>

namespace {

// Checks the start-up rules mostly by tables of inputs and expected results, run in a loop that in
// most tests prints the input on a mismatch. Each test builds its own data, so the order of the
// tests does not matter. Single checks beside the tables cover what a table row does not carry,
// such as a custom step function or the list-file flag.
TEST(ServerSwitches, WholeRestOfTheLineAfterADashOrSlash) {
  const struct {
    const char* line;
    ServerSwitch want;
  } cases[] = {
      {"/RegServer", ServerSwitch::RegServer},     {"-regserver", ServerSwitch::RegServer},
      {"-UNREGSERVER", ServerSwitch::UnregServer}, {"-Embedding", ServerSwitch::Embedding},
      {"/embedding", ServerSwitch::Embedding},     {"-RegServer now", ServerSwitch::None},
      {"x-y /Embedding", ServerSwitch::Embedding}, {"page.tif", ServerSwitch::None},
      {"", ServerSwitch::None},                    {"-", ServerSwitch::None},
  };
  // "-RegServer now" finds nothing because the whole rest is compared, not its first word.
  for (const auto& c : cases) EXPECT_EQ(app_scan_server_switches(c.line), c.want) << c.line;
  // A stepping function that treats a lead byte and the byte after it as one character: the
  // dash inside the pair is not a switch.
  auto dbcs_step = [](const char* p) -> const char* { return (static_cast<unsigned char>(*p) >= 0x81 && p[1]) ? p + 2 : p + 1; };
  EXPECT_EQ(app_scan_server_switches("\x81-Embedding", dbcs_step), ServerSwitch::None);
  // With byte steps the same text does match, since the scan then reaches the dash inside the
  // pair.
  EXPECT_EQ(app_scan_server_switches("\x81-Embedding"), ServerSwitch::Embedding);
  EXPECT_EQ(com_find_one_of(nullptr, "-"), nullptr);
}

// Every row checks all outputs, also on failure: the file stays empty for a nonzero code, while
// switches already read keep their effect, as in "-input -nologo" with -2 and nologo true.
TEST(CommandLine, FilesAndSwitches) {
  const struct {
    const char* line;
    int32_t code;
    const char* file;
    bool nologo;
    int32_t auto_flags;
    const char* auto_boot;
  } cases[] = {
      {"", -1, "", false, 0, ""},
      {"   ", -1, "", false, 0, ""},
      {"C:\\pages\\page one.tif", 0, "C:\\pages\\page one.tif", false, 0, ""},
      {"\"C:\\my pages\\a.tif\"", 0, "C:\\my pages\\a.tif", false, 0, ""},
      {"-input \"C:\\my pages\\a.tif\" -nologo", 0, "C:\\my pages\\a.tif", true, 0, ""},
      {"-input C:\\a.tif", 0, "C:\\a.tif", false, 0, ""},
      {"-INPUT", -2, "", false, 0, ""},
      {"-input -nologo", -2, "", true, 0, ""},
      {"-input \"C:\\a.tif", -3, "", false, 0, ""},
      {"\"C:\\a.tif", -3, "", false, 0, ""},
      {"-input ab", -4, "", false, 0, ""},
      {"a.tf", -1, "", false, 0, ""},  // under 5 characters
      {"x.obt", -1, "", false, 0, ""},
      {"job.LST", -1, "", false, 0, ""},
      {"-nologo", -1, "", true, 0, ""},
      {"-nologo C:\\a.tif", 0, "C:\\a.tif", true, 0, ""},
      {"C:\\a.tif -nologo", 0, "C:\\a.tif", true, 0, ""},
      {"-auto x.obt -learn", -1, "", false, kAutoMode | kAutoLearn, "x.obt"},
      {"-auto x.obt -next -learn", -1, "", false, kAutoMode | kAutoLearn | kAutoNext, "x.obt"},
      {"-AUTO -next", -1, "", false, kAutoMode | kAutoNext, ""},
      {"-learn -next C:\\a.tif", 0, "C:\\a.tif", false, 0, ""},  // no automatic mode: no bits
      {"-auto run.obt C:\\scan in.tif", 0, "C:\\scan in.tif", false, kAutoMode, "run.obt"},
      {"C:\\a b -nologo c.tif", 0, "C:\\a b c.tif", true, 0, ""},
  };
  for (const auto& c : cases) {
    StartCommand got;
    EXPECT_EQ(app_parse_command_line(c.line, &got), c.code) << c.line;
    EXPECT_EQ(got.file, c.file) << c.line;
    EXPECT_EQ(got.nologo, c.nologo) << c.line;
    EXPECT_EQ(got.auto_flags, c.auto_flags) << c.line;
    EXPECT_EQ(got.auto_boot, c.auto_boot) << c.line;
  }
  // The table has no column for list_file, so the flag is checked here; it is set even though a
  // list file is not accepted as an input file.
  StartCommand got;
  app_parse_command_line("pages.lst", &got);
  EXPECT_TRUE(got.list_file);
}

// The rows that must stay unchanged probe the edges of the rule: "binaries" only begins with bin,
// "cabin" only ends with it, and "bin\" alone is four characters, too short to have a separator in
// front.
TEST(Folders, BinRuleAndProgramFolder) {
  const struct {
    const char* program_dir;
    const char* install;
  } cases[] = {
      {"C:\\Glyphora\\bin\\", "C:\\Glyphora\\"}, {"C:\\Glyphora\\BIN\\", "C:\\Glyphora\\"},
      {"C:\\Glyphora\\", "C:\\Glyphora\\"},      {"C:\\binaries\\", "C:\\binaries\\"},
      {"C:\\cabin\\", "C:\\cabin\\"},             {"bin\\", "bin\\"},
      {"/opt/app/bin/", "/opt/app/"},
  };
  for (const auto& c : cases) EXPECT_EQ(app_install_dir_of(c.program_dir), c.install) << c.program_dir;
  EXPECT_EQ(app_folder_of("C:\\Glyphora\\bin\\glyphora.exe"), "C:\\Glyphora\\bin\\");
  // A bare file name has no separator and therefore gives an empty folder.
  EXPECT_EQ(app_folder_of("glyphora.exe"), "");
}

TEST(Names, FromTheCatalog) {
  AppNames n = app_names_from("Glyphora Desktop OCR Pro", "", "");
  EXPECT_EQ(n.caption, "Glyphora Desktop OC");  // 19 characters
  EXPECT_EQ(n.app_name, "Glyphora");
  EXPECT_EQ(n.short_name, "Glyphora ");  // the caption's first 9 characters
  EXPECT_EQ(n.title_name, n.caption);
  // "FNE" has no blank, so it is its own application name. The nine-letter short name loses its
  // last letter, because a catalog text is cut to 8 characters while the fallback from the caption
  // keeps 9.
  n = app_names_from("FNE", "Glyphoras", "Glyphora 1.0");
  EXPECT_EQ(n.app_name, "FNE");
  EXPECT_EQ(n.short_name, "Glyphora");
  EXPECT_EQ(n.title_name, "Glyphora 1.0");
}

// In the first case the height is 300, so the top would go from 20 to -180; it stops at 0 and the
// bottom becomes 500. In the second the top has room to rise from 400 to 200, which leaves the
// bottom at 700.
TEST(Windows, PlacementRules) {
  // Less than 500 tall near the top: grown to 500 without going above 0; far down: raised.
  WindowRect r = app_fit_main_window({10, 20, 610, 320});
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.bottom, 500);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.right, 610);
  r = app_fit_main_window({0, 400, 600, 700});
  EXPECT_EQ(r.top, 200);
  EXPECT_EQ(r.bottom, 700);
  r = app_fit_main_window({0, 0, 600, 600});
  EXPECT_EQ(r.bottom, 600);

  const struct {
    WindowRect in;
    bool moved;
    WindowRect out;
  } cases[] = {
      {{1020, 5, 1220, 105}, true, {1014, 5, 1214, 105}},  // off the right
      {{-300, 5, 5, 105}, true, {-295, 5, 10, 105}},       // off the left
      {{5, 800, 105, 900}, true, {5, 758, 105, 858}},      // below the bottom
      {{5, -300, 105, 2}, true, {5, -292, 105, 10}},       // above the top
      {{5, 5, 105, 105}, false, {5, 5, 105, 105}},
  };
  for (const auto& c : cases) {
    // The function changes the rectangle in place and the table is const, so each row works on a
    // copy.
    WindowRect w = c.in;
    // With a 1024 by 768 screen the limits are 1014 and 758. A top of 800 moves by -42, taking the
    // bottom from 900 to 858; a bottom of 2 moves by 8 to reach 10.
    EXPECT_EQ(app_keep_rect_on_screen(&w, 1024, 768), c.moved);
    EXPECT_EQ(w.left, c.out.left);
    EXPECT_EQ(w.top, c.out.top);
    EXPECT_EQ(w.right, c.out.right);
    EXPECT_EQ(w.bottom, c.out.bottom);
  }
}

TEST(BankText, ModeAndPathCutToTheBuffer) {
  EXPECT_EQ(rec_bank_mode_text("&Read Font Dictionary", "C:\\my.dus", 100), "Read Font Dictionary: C:\\my.dus");
  // A size of 8 leaves 7 characters, the last place being for the terminating null, so the path is
  // cut after "C:".
  EXPECT_EQ(rec_bank_mode_text("&New", "C:\\my.dus", 8), "New: C:");
  EXPECT_EQ(rec_bank_mode_text("&New", "C:\\my.dus", 0), "");
}

}  // namespace
