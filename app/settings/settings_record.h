// The user's settings that survive a session: one 1016-byte record (scanner and scan values,
// output format and options, recognition language and modes, four paths, processing switches,
// display colours) kept whole in a boot file after the 16-bit magic 701, and a few keys kept in
// the program's WIN.INI section. The record is a file format, so it is read and written field by
// field at its byte offsets, little-endian; the reserved words are kept as read, so a boot file
// read and written again gives the same bytes.
//
// What the settings need of the rest of the program (its folders and names, WIN.INI, catalog
// texts, the warning box, the event hook, the zone table, the output-format choice) comes
// through one host table; the program fills it at start-up, tests put doubles in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr size_t kSettingsRecordSize = 1016;
constexpr size_t kBootFileSize = 2 + kSettingsRecordSize;
constexpr uint16_t kBootFileMagic = 701;
constexpr size_t kSettingsPathSize = 144;  // the four path fields: 143 characters and the terminator
constexpr size_t kScannerNameSize = 16;
constexpr int32_t kSettingsColours = 21;

// Values of the list-like fields (they are the ids of the commands that choose them).
enum : int32_t {
  kPitchAutomatic = 5535,
  kPitchFixed = 5536,
  kPitchProportional = 5537,
  kSourceScanner = 5569,  // input_source; also output_file_mode "new file", dictionary_mode "new"
  kSourceFile = 5570,     // input_source; also output_file_mode "append", dictionary_mode "append"
  kDictionaryRead = 5571,
  kAutomaticLevel = 32767,  // brightness and contrast chosen by the scanner
};

struct SettingsRecord {
  char scanner_name[kScannerNameSize];
  int32_t scanner_index, scan_resolution, paper_size, brightness, contrast, scan_mode, scan_option, landscape,
      feeder, reserved_52;
  int32_t output_format, merge_lines, format_switch, reserved_68, app_output_format, file_output_format,
      app_format_name, file_format_name, include_graphics, bookmarks, thumbnails, graphics_format, qfactor,
      ocr_language, language_from_profile, pitch, reserved_120, digital_camera;
  uint8_t force_300dpi;
  uint8_t reserved_129[3];
  int32_t reduce_resolution, font_type, reserved_140, input_source, output_file_mode, reserved_152,
      dictionary_mode;
  uint8_t reserved_160[8];
  char input_path[kSettingsPathSize], output_path[kSettingsPathSize], layout_path[kSettingsPathSize],
      dictionary_path[kSettingsPathSize];
  uint8_t reserved_744[144];
  int32_t auto_deskew, page_analysis, view_after_scan, interactive_learning, auto_mode, display_bilevel;
  uint8_t reserved_912[16];
  int32_t detect_orientation;
  uint32_t colours[kSettingsColours];
};

// What the settings ask of the program. Strings are copied in; the functions may be null (then
// nothing happens, WIN.INI reads give their fallback).
struct SettingsHost {
  std::string program_dir;    // ends with a backslash or slash
  std::string install_dir;    // where the default boot file lies
  std::string documents_dir;  // the user's documents folder, without a final separator
  std::string short_name;     // the program's short name (default dictionary name)
  int32_t ui_language = 1;
  bool word_processor_installed = false;
  // WIN.INI: section null is the program's own section.
  std::string (*get_profile)(const char* section, const char* key, const char* fallback) = nullptr;
  void (*write_profile)(const char* key, const char* value) = nullptr;
  // A catalog text (group, index); empty when the catalog has none.
  std::string (*text)(int32_t group, int32_t index) = nullptr;
  void (*warn)(const std::string& text) = nullptr;                  // a system-modal warning
  void (*event)(int32_t event, const std::string& text) = nullptr;  // the outside event hook
  void (*zones_reset)() = nullptr;                                  // zone table emptied, engine told
  void (*reconcile_output)(SettingsRecord* r) = nullptr;  // output format choice against the language
  void (*menu_changed)() = nullptr;                       // the menu's marks follow the settings
};
SettingsHost& settings_host();
void settings_host_reset();

// The program's settings and the wizard switches kept beside them.
extern SettingsRecord g_settings_record;
extern int32_t g_wizard_at_start;    // WIN.INI "Wizard"
extern int32_t g_wizard_on_toolbar;  // WIN.INI "autoiswizard"
extern int32_t g_wizard_pending;     // the wizard's own start flag, set from "Wizard"

// The record as its 1016 bytes and back. Reading forces the string fields' terminators.
void settings_to_bytes(const SettingsRecord& r, uint8_t out[kSettingsRecordSize]);
void settings_from_bytes(const uint8_t in[kSettingsRecordSize], SettingsRecord* r);

void set_defaults(SettingsRecord* r);
// 0; -1 the file cannot be opened; -2 the magic is not 701 or missing; -3 the record is short.
int32_t set_read_boot_file(const std::string& path, SettingsRecord* r);
// 0; -1 the file cannot be created; -3 the record was not written whole.
int32_t set_write_boot_file(const std::string& path, const SettingsRecord& r);
// Fills g_settings_record: 0 the named file was read; -1 the default file was used or the file
// could not be read (defaults); -3 the file does not exist (defaults).
int32_t set_load_boot_file(const std::string& path);
// Reads "Scanner32" (and with a record the name, index, brightness, contrast, and with
// with_language "Language"). 0; -1 no comma; -2 a name of fewer than 2 or more than 8
// characters; -3 an index of no or more than 2 characters. A null record only validates.
int32_t set_read_profile(SettingsRecord* r, bool with_language);
void set_write_profile(const SettingsRecord& r);
void set_read_wizard_profile();
void set_write_wizard_profile();
// The default glyph-bank file: documents folder, separator, short name, ".DUS"; empty when it
// would not fit its field.
std::string set_default_bank_path();
// A path beginning with "xxxxx" and a separator stands for the program folder. The expanded path
// into the field, or false (field emptied) when it would not fit: a path is never cut.
bool set_expand_program_path(char field[kSettingsPathSize]);

// The main menu's check marks as (command id, checked) pairs, in a fixed order.
std::vector<std::pair<int32_t, bool>> set_menu_marks(const SettingsRecord& r);
