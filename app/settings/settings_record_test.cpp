// The settings record and its boot file: a file made byte by byte by an independent script reads
// into the expected fields, ours round-trips to the same bytes, bad files are refused with their
// codes, program-folder paths expand or are refused whole, and the WIN.INI keys are parsed,
// written and validated as the scan command needs.
#include "app/settings/settings_record.h"
#include "testing/missing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The host table takes plain function pointers, which cannot capture anything, so what the doubles
// read and record has to live at namespace scope. It outlasts each test, which is why SetUp
// empties it: a key written by one test would otherwise be read by the next.
std::map<std::string, std::string> g_ini;  // "section/key" -> value; section "" is the program's
std::vector<std::string> g_warnings;
int32_t g_zone_resets = 0;

// A null section becomes the empty prefix, so the program's own key "Language" is stored as
// "/Language" and a foreign one as "intl/iMeasure". Only a missing key gives the fallback; a key
// present with an empty value gives the empty string.
std::string get_profile(const char* section, const char* key, const char* fallback) {
  const auto it = g_ini.find(std::string(section ? section : "") + "/" + key);
  return it == g_ini.end() ? std::string(fallback) : it->second;
}
// Writes land under the same "/key" names that a null-section read looks up, so a value the
// settings write can be read back in the same test.
void write_profile(const char* key, const char* value) { g_ini[std::string("/") + key] = value; }
void warn(const std::string& t) { g_warnings.push_back(t); }
void zones_reset() { ++g_zone_resets; }

// TMPDIR unset and TMPDIR empty both lead to /tmp. Only the name is built, nothing is created, so
// a test can also use it for a path that must not exist.
std::string temp_path(const char* name) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir && *dir ? dir : "/tmp") + "/glyphora_settings_" + name;
}

// A file that cannot be opened gives an empty vector, just like an empty file, so the callers
// assert the write's return code before comparing contents.
std::vector<uint8_t> read_all(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}
// Opening for output truncates, so a shorter case written over a longer one leaves no old bytes
// behind it; the 1017-byte case depends on this.
void write_all(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Gives each test a freshly filled host table, an empty WIN.INI and zeroed counters. The reset has
// to come before the assignments, and the one in TearDown takes the doubles out again for tests
// that do not use this fixture.
class Settings : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_host_reset();
    SettingsHost& h = settings_host();
    h.program_dir = "C:\\Program\\bin\\";
    h.install_dir = "C:\\Program\\";
    h.documents_dir = "C:\\Users\\me\\Documents";
    h.short_name = "Glyphora";
    h.get_profile = get_profile;
    h.write_profile = write_profile;
    h.warn = warn;
    h.zones_reset = zones_reset;
    g_ini.clear();
    g_warnings.clear();
    g_zone_resets = 0;
    // Reading a missing "Scanner32" depends on this switch: with 1 it yields "noscan32" and code
    // 0, with 0 it fails with -1. Most tests set no scanner key, so they need the 1.
    g_wizard_at_start = 1;
  }
  void TearDown() override { settings_host_reset(); }
};

// Every field of the record by its name, as the fixture script names them.
std::map<std::string, std::string> fields_of(const SettingsRecord& r) {
  std::map<std::string, std::string> m;
  // Each value is widened to int32_t, so the one-byte force_300dpi prints as a number and not as a
  // character. The reserved byte arrays are not listed; only the byte comparison of the round trip
  // covers them.
  const std::pair<const char*, int32_t> ints[] = {
      {"scanner_index", r.scanner_index}, {"scan_resolution", r.scan_resolution}, {"paper_size", r.paper_size},
      {"brightness", r.brightness}, {"contrast", r.contrast}, {"scan_mode", r.scan_mode},
      {"scan_option", r.scan_option}, {"landscape", r.landscape}, {"feeder", r.feeder},
      {"reserved_52", r.reserved_52}, {"output_format", r.output_format}, {"merge_lines", r.merge_lines},
      {"format_switch", r.format_switch}, {"reserved_68", r.reserved_68},
      {"app_output_format", r.app_output_format}, {"file_output_format", r.file_output_format},
      {"app_format_name", r.app_format_name}, {"file_format_name", r.file_format_name},
      {"include_graphics", r.include_graphics}, {"bookmarks", r.bookmarks}, {"thumbnails", r.thumbnails},
      {"graphics_format", r.graphics_format}, {"qfactor", r.qfactor}, {"ocr_language", r.ocr_language},
      {"language_from_profile", r.language_from_profile}, {"pitch", r.pitch}, {"reserved_120", r.reserved_120},
      {"digital_camera", r.digital_camera}, {"reduce_resolution", r.reduce_resolution},
      {"font_type", r.font_type}, {"reserved_140", r.reserved_140}, {"input_source", r.input_source},
      {"output_file_mode", r.output_file_mode}, {"reserved_152", r.reserved_152},
      {"dictionary_mode", r.dictionary_mode}, {"auto_deskew", r.auto_deskew}, {"page_analysis", r.page_analysis},
      {"view_after_scan", r.view_after_scan}, {"interactive_learning", r.interactive_learning},
      {"auto_mode", r.auto_mode}, {"display_bilevel", r.display_bilevel},
      {"detect_orientation", r.detect_orientation}, {"force_300dpi", r.force_300dpi}};
  for (const auto& [k, v] : ints) m[k] = std::to_string(v);
  // The char arrays are read up to their terminator, so this relies on the record having one in
  // every string field, as the reader guarantees.
  m["scanner_name"] = r.scanner_name;
  m["input_path"] = r.input_path;
  m["output_path"] = r.output_path;
  m["layout_path"] = r.layout_path;
  m["dictionary_path"] = r.dictionary_path;
  // Colours are unsigned and printed in decimal, so 0xFFFFFF appears as 16777215 in the map and
  // must appear so in the fixture text.
  for (int32_t i = 0; i < kSettingsColours; ++i) m["colour" + std::to_string(i)] = std::to_string(r.colours[i]);
  return m;
}

TEST_F(Settings, AnIndependentlyMadeBootFileReadsIntoItsFieldsAndWritesBackTheSameBytes) {
  const char* dir = std::getenv("GLYPHORA_BINARY_DIR");
  const std::string base = std::string(dir ? dir : ".") + "/app/settings/boot_fixture";
  std::ifstream want_file(base + ".txt");
  if (!want_file) GLYPH_MISSING() << "no fixture at " << base;
  // The scanner name comes from WIN.INI: give the file's own so the record is compared whole.
  g_ini["/Scanner32"] = "scanmod,3";
  g_ini["/Brightness"] = "120";
  g_ini["/Contrast"] = "130";
  SettingsRecord r{};
  ASSERT_EQ(set_read_boot_file(base + ".obt", &r), 0);
  const auto got = fields_of(r);
  std::string line;
  // Counts fixture lines. With no name repeated it reaches the size of the map, 43 integers, 5
  // strings and 21 colours, 69 in all, only if the script lists every field.
  size_t checked = 0;
  while (std::getline(want_file, line)) {
    // Splits at the first space only, so a path containing spaces stays whole, and a name followed
    // by a space and nothing else gives an empty value.
    const size_t sp = line.find(' ');
    const std::string name = line.substr(0, sp), value = line.substr(sp + 1);
    // Must stop the test here, because at() below would throw for a name the map does not hold.
    ASSERT_TRUE(got.count(name)) << name;
    EXPECT_EQ(got.at(name), value) << name;
    ++checked;
  }
  EXPECT_EQ(checked, got.size());  // the script and the reader know the same fields
  const std::string out = temp_path("roundtrip.obt");
  ASSERT_EQ(set_write_boot_file(out, r), 0);
  EXPECT_EQ(read_all(out), read_all(base + ".obt"));
  std::remove(out.c_str());
}

TEST_F(Settings, BadBootFilesAreRefusedWithTheirCodes) {
  SettingsRecord r{};
  set_defaults(&r);
  const std::string good = temp_path("good.obt"), bad = temp_path("bad.obt");
  ASSERT_EQ(set_write_boot_file(good, r), 0);
  const std::vector<uint8_t> bytes = read_all(good);
  ASSERT_EQ(bytes.size(), kBootFileSize);
  // 701 is 0x02BD, stored low byte first: 0xBD, then 0x02. The "magic 702" case below therefore
  // only has to change byte 0 to 0xBE.
  EXPECT_EQ(bytes[0], 0xBD);
  EXPECT_EQ(bytes[1], 0x02);
  // The edit takes its vector by value, so every case starts from the good file. Dropping one of
  // the 1018 bytes leaves the magic and 1015 record bytes, hence -3, while a single byte cannot
  // even hold the magic, hence -2.
  struct Case {
    const char* what;
    std::function<std::vector<uint8_t>(std::vector<uint8_t>)> edit;
    int32_t code;
  } cases[] = {
      {"whole", [](std::vector<uint8_t> b) { return b; }, 0},
      {"1017 bytes", [](std::vector<uint8_t> b) { b.pop_back(); return b; }, -3},
      {"magic 702", [](std::vector<uint8_t> b) { b[0] = 0xBE; return b; }, -2},
      {"one byte", [](std::vector<uint8_t> b) { b.resize(1); return b; }, -2},
      {"empty", [](std::vector<uint8_t>) { return std::vector<uint8_t>{}; }, -2},
  };
  for (const Case& c : cases) {
    write_all(bad, c.edit(bytes));
    SettingsRecord got{};
    EXPECT_EQ(set_read_boot_file(bad, &got), c.code) << c.what;
  }
  EXPECT_EQ(set_read_boot_file(temp_path("missing.obt"), &r), -1);
  // The parent folders do not exist and the writer does not make them, so creation fails with -1.
  EXPECT_EQ(set_write_boot_file(temp_path("no/such/folder.obt"), r), -1);
  std::remove(good.c_str());
  std::remove(bad.c_str());
}

TEST_F(Settings, FileFieldsAreCorrectedAsTheyAreRead) {
  SettingsRecord r{};
  set_defaults(&r);
  const std::string path = temp_path("fields.obt");
  // Scan modes 1 and 7 come back as 0, while 2 and 3 are kept. In the paths the five x's go
  // together with their separator, of either kind, because the program folder already ends with
  // one: "xxxxx/my.dus" becomes "C:\Program\bin\my.dus".
  struct Case {
    int32_t scan_mode_in, scan_mode_out;
    const char* dictionary_in;
    const char* dictionary_out;
  } cases[] = {
      {1, 0, "xxxxx\\dict\\my.dus", "C:\\Program\\bin\\dict\\my.dus"},
      {2, 2, "C:\\own\\my.dus", "C:\\own\\my.dus"},
      {3, 3, "xxxxx/my.dus", "C:\\Program\\bin\\my.dus"},
      {7, 0, "", ""},
  };
  for (const Case& c : cases) {
    r.scan_mode = c.scan_mode_in;
    // strcpy alone would leave the tail of a longer earlier path behind the new terminator.
    // Clearing first also leaves the field all zero after the last, empty case, which the byte
    // edits below build on.
    std::memset(r.dictionary_path, 0, sizeof r.dictionary_path);
    std::strcpy(r.dictionary_path, c.dictionary_in);
    ASSERT_EQ(set_write_boot_file(path, r), 0);
    SettingsRecord got{};
    ASSERT_EQ(set_read_boot_file(path, &got), 0);
    EXPECT_EQ(got.scan_mode, c.scan_mode_out) << c.scan_mode_in;
    EXPECT_STREQ(got.dictionary_path, c.dictionary_out) << c.dictionary_in;
  }
  // A program-folder path that would not fit its field is refused whole, never cut; strings
  // without their terminator in the file end at their field.
  std::vector<uint8_t> bytes = read_all(path);
  // The stored text is 6 + 130 = 136 characters and fits the field. Expanded, the 15 characters of
  // the program folder replace the first 6, giving 145, over the limit of 143.
  const std::string long_tail = "xxxxx\\" + std::string(130, 'd');
  // 600 is the field's offset in the record and 2 skips the magic. No terminator is copied; the
  // zeros already in the field end the string.
  std::memcpy(&bytes[2 + 600], long_tail.data(), long_tail.size());
  std::memset(&bytes[2 + 168], 'i', 144);  // input_path with no terminator
  std::memset(&bytes[2 + 0], 'S', 16);     // scanner_name with no terminator
  write_all(path, bytes);
  SettingsRecord got{};
  ASSERT_EQ(set_read_boot_file(path, &got), 0);
  EXPECT_STREQ(got.dictionary_path, "");
  // All 144 bytes were 'i'; the forced terminator takes the last one, leaving 143.
  EXPECT_EQ(std::string(got.input_path), std::string(143, 'i'));
  std::remove(path.c_str());
}

TEST_F(Settings, DefaultsFollowTheHostAndThePlace) {
  SettingsRecord r{};
  set_defaults(&r);
  EXPECT_EQ(r.paper_size, 4);
  EXPECT_EQ(r.output_format, 28);
  EXPECT_EQ(r.ocr_language, 1);
  EXPECT_EQ(r.brightness, kAutomaticLevel);
  EXPECT_EQ(r.graphics_format, 257);
  EXPECT_EQ(r.reserved_120, 5539);
  EXPECT_EQ(r.colours[2], 0xFFFFFFu);
  EXPECT_EQ(r.colours[4], 0u);
  EXPECT_STREQ(r.output_path, "C:\\Users\\me\\Documents\\Untitled.rtf");
  EXPECT_STREQ(r.dictionary_path, "C:\\Users\\me\\Documents\\Glyphora.DUS");
  // The measurement system comes from the "intl" section and not the program's own; with 1 the
  // default paper size changes from 4 to 16.
  g_ini["intl/iMeasure"] = "1";
  settings_host().word_processor_installed = true;
  settings_host().ui_language = 5;
  // "C:\" and 140 characters make 143, which fills a path field alone, so a separator and file
  // name can no longer fit.
  settings_host().documents_dir = "C:\\" + std::string(140, 'x');  // the default paths would not fit
  // The same record is used again on purpose: output_path still holds the path from the first
  // call, so the empty string expected below shows that it is cleared and not merely skipped.
  set_defaults(&r);
  EXPECT_EQ(r.paper_size, 16);
  EXPECT_EQ(r.output_format, 156);
  EXPECT_EQ(r.ocr_language, 5);
  EXPECT_STREQ(r.output_path, "");
  EXPECT_EQ(set_default_bank_path(), "");
}

TEST_F(Settings, Scanner32IsParsedAndValidated) {
  // Names of 2 to 8 characters and indexes of 1 or 2 pass. The split is at the first comma:
  // "twain,0,x" gives the index "0,x", three characters, hence -3. Every failure also empties the
  // name.
  struct Case {
    const char* value;  // null: no key
    int32_t wizard, code;
    const char* name;
    int32_t index;
  } cases[] = {
      {nullptr, 1, 0, "noscan32", 1},   {nullptr, 0, -1, "", 0},        {"abcdefgh,12", 1, 0, "abcdefgh", 12},
      {"a,1", 1, -2, "", 0},            {"abcdefghi,1", 1, -2, "", 0},  {"abc,123", 1, -3, "", 0},
      {"abc,", 1, -3, "", 0},           {"abc", 1, -1, "", 0},          {"twain,0,x", 1, -3, "", 0},
  };
  for (const Case& c : cases) {
    g_ini.clear();
    if (c.value) g_ini["/Scanner32"] = c.value;
    g_wizard_at_start = c.wizard;
    SettingsRecord r{};
    // A name is put in beforehand so that a failing read which left the field untouched would be
    // noticed.
    std::strcpy(r.scanner_name, "old");
    EXPECT_EQ(set_read_profile(&r, false), c.code) << (c.value ? c.value : "(none)");
    EXPECT_STREQ(r.scanner_name, c.name) << (c.value ? c.value : "(none)");
    // On failure only the code and the emptied name are checked; the index is not part of what
    // this test promises.
    if (c.code == 0) {
      EXPECT_EQ(r.scanner_index, c.index);
    }
    EXPECT_EQ(set_read_profile(nullptr, false), c.code);  // validation alone
  }
}

TEST_F(Settings, ProfileKeysAreWrittenWithTheBootFileAndReadBack) {
  SettingsRecord r{};
  set_defaults(&r);
  std::strcpy(r.scanner_name, "scanmod");
  r.scanner_index = 2;
  r.brightness = 40;
  r.ocr_language = 7;
  const std::string path = temp_path("keys.obt");
  // Writing the boot file writes the profile keys as well, and the scanner goes under both
  // "Scanner32" and "Scanner" with the same "name,index" value.
  ASSERT_EQ(set_write_boot_file(path, r), 0);
  EXPECT_EQ(g_ini["/Scanner32"], "scanmod,2");
  EXPECT_EQ(g_ini["/Scanner"], "scanmod,2");
  EXPECT_EQ(g_ini["/Brightness"], "40");
  EXPECT_EQ(g_ini["/Language"], "7");
  // A name beginning with "<" is written empty; a file source writes no scanner keys at all.
  g_ini.clear();
  std::strcpy(r.scanner_name, "<none>");
  set_write_profile(r);
  EXPECT_EQ(g_ini["/Scanner32"], "");
  g_ini.clear();
  r.input_source = kSourceFile;
  set_write_profile(r);
  // Asks count() because the [] operator would insert an empty entry and could not tell a missing
  // key from one written empty, the very difference between this case and the one above.
  EXPECT_EQ(g_ini.count("/Scanner32"), 0u);
  EXPECT_EQ(g_ini["/Language"], "7");
  // The wizard switches.
  g_ini = {{"/Wizard", "0"}};
  // Only "Wizard" is present, so the toolbar switch gets its 1 from the fallback, while the
  // pending flag follows "Wizard" to 0.
  set_read_wizard_profile();
  EXPECT_EQ(g_wizard_at_start, 0);
  EXPECT_EQ(g_wizard_on_toolbar, 1);
  EXPECT_EQ(g_wizard_pending, 0);
  set_write_wizard_profile();
  EXPECT_EQ(g_ini["/autoiswizard"], "1");
  std::remove(path.c_str());
}

TEST_F(Settings, LoadingFallsBackToDefaultsWithItsWarnings) {
  // Differs from the default interface language 1, so the check below can tell the profile's
  // language from the one set by the defaults.
  g_ini["/Language"] = "9";
  // A named file that does not exist: the warning names it, defaults, -3.
  EXPECT_EQ(set_load_boot_file(temp_path("none.obt")), -3);
  ASSERT_EQ(g_warnings.size(), 1u);
  EXPECT_EQ(g_warnings[0], "Boot file " + temp_path("none.obt") + " unavailable.\nWill apply default configuration");
  EXPECT_EQ(g_settings_record.ocr_language, 9);  // the profile's language after the defaults
  EXPECT_EQ(g_zone_resets, 1);
  // No name and no default file: no warning.
  g_warnings.clear();
  // With no name given the loader turns to the default file, so its folder must be one that does
  // not exist for this to end in -3.
  settings_host().install_dir = temp_path("nowhere/");
  EXPECT_EQ(set_load_boot_file(""), -3);
  EXPECT_TRUE(g_warnings.empty());
  // A file that cannot be read as a boot file.
  const std::string bad = temp_path("unreadable.obt");
  // The first two bytes read as 0x0201, 513, so the magic does not match. The reader's own code
  // for that is -2, but the loader reports an unreadable file as -1.
  write_all(bad, {1, 2, 3});
  EXPECT_EQ(set_load_boot_file(bad), -1);
  ASSERT_EQ(g_warnings.size(), 1u);
  EXPECT_NE(g_warnings[0].find("Error while reading boot file " + bad), std::string::npos);
  // A good one replaces the settings.
  SettingsRecord r{};
  set_defaults(&r);
  r.qfactor = 3;
  // Overwrites the unreadable file under the same name, so the change from -1 to 0 comes from the
  // contents alone.
  ASSERT_EQ(set_write_boot_file(bad, r), 0);
  EXPECT_EQ(set_load_boot_file(bad), 0);
  EXPECT_EQ(g_settings_record.qfactor, 3);
  std::remove(bad.c_str());
}

TEST(SettingsMarks, FollowTheRecord) {
  SettingsRecord r{};
  r.page_analysis = 1;
  r.pitch = kPitchFixed;
  r.font_type = 1;
  r.dictionary_mode = kDictionaryRead;
  r.display_bilevel = 0;
  // The wizard switches are globals that other tests change, so both are set here and the expected
  // marks do not depend on the order in which tests run.
  g_wizard_at_start = 0;
  g_wizard_on_toolbar = 1;
  std::vector<int32_t> checked;
  for (const auto& [id, on] : set_menu_marks(r))
    if (on) checked.push_back(id);
  // Compares the sequence as well as the set of ids, so moving a pair within the marks' fixed
  // order fails here even when the same commands stay checked.
  EXPECT_EQ(checked, (std::vector<int32_t>{5544, 5536, 5563, 5904, 6178, 361}));
}

}  // namespace
