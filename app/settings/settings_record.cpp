// The settings record, its boot file and its WIN.INI keys. The record's bytes are written and
// read through one offset table (integers little-endian, strings and reserved bytes copied), the
// boot file is the magic and those bytes, and the profile keys are parsed with the checks the
// scan command relies on. Paths that stand for the program folder ("xxxxx\...") are expanded when
// they fit their field and emptied when they do not.
#include "app/settings/settings_record.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/files/file_replace.h"

// The record in use and the wizard flags, which are kept outside it. set_load_boot_file fills them
// from the boot file or the defaults and then lays the profile keys on top, so a key wins over the
// file. Saving goes file first, then keys. g_wizard_pending has no key of its own: it is copied
// from g_wizard_at_start when the profile is read.
SettingsRecord g_settings_record{};
int32_t g_wizard_at_start = 1;
int32_t g_wizard_on_toolbar = 1;
int32_t g_wizard_pending = 1;

namespace {

// Each hook is tested before it is called, so with an empty host texts and profile values fall
// back and notices are dropped. The folder strings are used as they are.
SettingsHost g_host;

// Catalog texts the settings use, with the program's own wording when the catalog has none.
constexpr int32_t kGroupFiles = 0x1500, kGroupNames = 0x1900;
std::string text(int32_t group, int32_t index, const char* fallback) {
  std::string t = g_host.text ? g_host.text(group, index) : std::string();
  return t.empty() ? std::string(fallback) : t;
}

std::string profile(const char* section, const char* key, const char* fallback) {
  return g_host.get_profile ? g_host.get_profile(section, key, fallback) : std::string(fallback);
}
// The fallback serves a missing key, not a malformed one: a value such as "abc" reads as 0, and
// "12x" as 12.
int32_t profile_int(const char* section, const char* key, int32_t fallback) {
  const std::string v = profile(section, key, std::to_string(fallback).c_str());
  return int32_t(std::strtol(v.c_str(), nullptr, 10));
}
void write_key(const char* key, const std::string& value) {
  if (g_host.write_profile) g_host.write_profile(key, value.c_str());
}

// One field of the record: its offset, and where it lives in SettingsRecord.
enum class Kind { I32, Bytes };
// offset is the place in the file and member the place in memory, so SettingsRecord can be
// reordered or padded without changing the file.
struct Field {
  size_t offset;
  Kind kind;
  size_t member;  // offsetof in SettingsRecord
  size_t size;    // bytes of a Bytes field
};

#define I32(off, m) Field{off, Kind::I32, offsetof(SettingsRecord, m), 4}
#define BYTES(off, m) Field{off, Kind::Bytes, offsetof(SettingsRecord, m), sizeof(SettingsRecord::m)}
// These offsets are the file format: moving one makes existing boot files load into the wrong
// members. A member must not outgrow the gap to the next offset; input_path at 168 has 144 bytes
// before output_path at 312.
const Field kFields[] = {
    BYTES(0, scanner_name),        I32(16, scanner_index),      I32(20, scan_resolution),
    I32(24, paper_size),           I32(28, brightness),         I32(32, contrast),
    I32(36, scan_mode),            I32(40, scan_option),        I32(44, landscape),
    I32(48, feeder),               I32(52, reserved_52),        I32(56, output_format),
    I32(60, merge_lines),          I32(64, format_switch),      I32(68, reserved_68),
    I32(72, app_output_format),    I32(76, file_output_format), I32(80, app_format_name),
    I32(84, file_format_name),     I32(88, include_graphics),   I32(92, bookmarks),
    I32(96, thumbnails),           I32(100, graphics_format),   I32(104, qfactor),
    I32(108, ocr_language),        I32(112, language_from_profile), I32(116, pitch),
    I32(120, reserved_120),        I32(124, digital_camera),    BYTES(128, force_300dpi),
    BYTES(129, reserved_129),      I32(132, reduce_resolution), I32(136, font_type),
    I32(140, reserved_140),        I32(144, input_source),      I32(148, output_file_mode),
    I32(152, reserved_152),        I32(156, dictionary_mode),   BYTES(160, reserved_160),
    BYTES(168, input_path),        BYTES(312, output_path),     BYTES(456, layout_path),
    BYTES(600, dictionary_path),   BYTES(744, reserved_744),    I32(888, auto_deskew),
    I32(892, page_analysis),       I32(896, view_after_scan),   I32(900, interactive_learning),
    I32(904, auto_mode),           I32(908, display_bilevel),   BYTES(912, reserved_912),
    I32(928, detect_orientation),  BYTES(932, colours),
};
#undef I32
#undef BYTES

// Lowest byte first, whatever the machine's own order: 300 (0x12C) is stored as 2C 01 00 00.
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
uint32_t get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

constexpr uint32_t kDefaultColours[kSettingsColours] = {
    0xFF0000, 0x0000FF, 0xFFFFFF, 0x808080, 0x000000, 0x0000FF, 0xBFBFBF, 0x3C3CFF, 0x808000, 0x00FFFF, 0x003F7F,
    0x007F3F, 0x00FF00, 0xFF0000, 0x0000FF, 0x007F7F, 0xFF00FF, 0x7F7F7F, 0x000000, 0x7F7FFF, 0xBFBFBF};

// Copies a string into a field when it fits with its terminator; otherwise empties the field.
bool put_path(char* field, size_t size, const std::string& s) {
  // The whole field is zeroed, not just terminated, so no tail of a longer earlier path gets into
  // the boot file.
  std::memset(field, 0, size);
  if (s.size() >= size) return false;
  std::memcpy(field, s.data(), s.size());
  return true;
}

bool is_sep(char c) { return c == '\\' || c == '/'; }

void reset_zones() {
  if (g_host.zones_reset) g_host.zones_reset();
}
void menu_changed() {
  if (g_host.menu_changed) g_host.menu_changed();
}
void warn(int32_t index, const char* fallback, const std::string& path) {
  if (!g_host.warn) return;
  std::string t = text(kGroupFiles, index, fallback);
  const size_t at = t.find("%s");
  if (at != std::string::npos) t.replace(at, 2, path);
  g_host.warn(t);
}

}  // namespace

SettingsHost& settings_host() { return g_host; }
void settings_host_reset() { g_host = SettingsHost(); }

void settings_to_bytes(const SettingsRecord& r, uint8_t out[kSettingsRecordSize]) {
  std::memset(out, 0, kSettingsRecordSize);
  const uint8_t* base = reinterpret_cast<const uint8_t*>(&r);
  for (const Field& f : kFields) {
    if (f.kind == Kind::I32) {
      int32_t v;
      std::memcpy(&v, base + f.member, 4);
      put32(out + f.offset, uint32_t(v));
    } else if (f.member == offsetof(SettingsRecord, colours)) {
      // The colours are listed as Bytes but hold integers, so they are stored one by one in the
      // file's byte order; the raw copy below would take the machine's.
      for (int32_t i = 0; i < kSettingsColours; ++i) put32(out + f.offset + 4 * size_t(i), r.colours[i]);
    } else {
      std::memcpy(out + f.offset, base + f.member, f.size);
    }
  }
}

void settings_from_bytes(const uint8_t in[kSettingsRecordSize], SettingsRecord* r) {
  *r = SettingsRecord{};
  uint8_t* base = reinterpret_cast<uint8_t*>(r);
  for (const Field& f : kFields) {
    if (f.kind == Kind::I32) {
      const int32_t v = int32_t(get32(in + f.offset));
      std::memcpy(base + f.member, &v, 4);
    } else if (f.member == offsetof(SettingsRecord, colours)) {
      for (int32_t i = 0; i < kSettingsColours; ++i) r->colours[i] = get32(in + f.offset + 4 * size_t(i));
    } else {
      std::memcpy(base + f.member, in + f.offset, f.size);
    }
  }
  // A file's strings may lack their terminator: the field's last byte ends them.
  r->scanner_name[kScannerNameSize - 1] = 0;
  for (char* p : {r->input_path, r->output_path, r->layout_path, r->dictionary_path}) p[kSettingsPathSize - 1] = 0;
}

// A path too long for its field gives an empty string rather than a cut one, which would name a
// different file.
std::string set_default_bank_path() {
  std::string p = g_host.documents_dir + "\\" + g_host.short_name + ".DUS";
  return p.size() < kSettingsPathSize ? p : std::string();
}

// The marker and one separator behind it are dropped and program_dir goes in front, so program_dir
// has to bring its own final separator: "xxxxx\a.wdw" with "C:\app\" becomes "C:\app\a.wdw". A
// field without the marker stays unchanged and counts as success.
bool set_expand_program_path(char field[kSettingsPathSize]) {
  if (std::strncmp(field, "xxxxx", 5) != 0) return true;
  // rest must be a copy, because put_path zeroes the field before it writes.
  const std::string rest = field[5] && is_sep(field[5]) ? std::string(field + 6) : std::string(field + 5);
  return put_path(field, kSettingsPathSize, g_host.program_dir + rest);
}

void set_defaults(SettingsRecord* r) {
  *r = SettingsRecord{};
  r->scan_resolution = 300;
  // iMeasure is 0 for the metric system, and a missing key counts as metric too.
  r->paper_size = profile_int("intl", "iMeasure", 0) != 0 ? 16 : 4;
  r->brightness = kAutomaticLevel;
  r->contrast = kAutomaticLevel;
  r->scan_option = 1;
  r->output_format = g_host.word_processor_installed ? 156 : 28;
  r->merge_lines = 1;
  r->include_graphics = 1;
  r->graphics_format = 257;
  r->qfactor = 8;
  r->ocr_language = g_host.ui_language == 0 ? 1 : g_host.ui_language;
  r->pitch = kPitchAutomatic;
  r->reserved_120 = 5539;
  r->reduce_resolution = 1;
  r->input_source = kSourceScanner;
  r->output_file_mode = kSourceScanner;
  r->dictionary_mode = kSourceScanner;
  put_path(r->output_path, kSettingsPathSize,
           g_host.documents_dir + "\\" + text(kGroupNames, 130, "Untitled") + ".rtf");
  put_path(r->dictionary_path, kSettingsPathSize, set_default_bank_path());
  r->page_analysis = 1;
  r->view_after_scan = 1;
  r->interactive_learning = 1;
  for (int32_t i = 0; i < kSettingsColours; ++i) r->colours[i] = kDefaultColours[i];
  if (g_host.reconcile_output) g_host.reconcile_output(r);
}

// Answers -1 when the file cannot be opened, -2 for a wrong or short magic and -3 for a record cut
// short; r is untouched in these cases. Bytes behind the record are ignored.
int32_t set_read_boot_file(const std::string& path, SettingsRecord* r) {
  if (g_host.event) g_host.event(7, path);
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return -1;
  uint8_t magic[2] = {0, 0};
  if (std::fread(magic, 1, 2, f) != 2 || (magic[0] | magic[1] << 8) != kBootFileMagic) {
    std::fclose(f);
    return -2;
  }
  uint8_t bytes[kSettingsRecordSize];
  const size_t n = std::fread(bytes, 1, sizeof bytes, f);
  std::fclose(f);
  if (n != sizeof bytes) return -3;
  settings_from_bytes(bytes, r);
  for (char* p : {r->input_path, r->output_path, r->layout_path, r->dictionary_path}) set_expand_program_path(p);
  if (r->scan_mode != 0 && r->scan_mode != 2 && r->scan_mode != 3) r->scan_mode = 0;
  // The answer is ignored, so a missing scanner key does not make the file count as unreadable.
  // The language comes from the profile just when the file's own flag asks for it.
  set_read_profile(r, r->language_from_profile != 0);
  menu_changed();
  return 0;
}

int32_t set_write_boot_file(const std::string& path, const SettingsRecord& r) {
  FileReplacement out(path);
  if (!out.ok()) return -1;
  uint8_t bytes[kBootFileSize];
  bytes[0] = uint8_t(kBootFileMagic & 0xFF);
  bytes[1] = uint8_t(kBootFileMagic >> 8);
  settings_to_bytes(r, bytes + 2);
  out.put(bytes, sizeof bytes);
  if (!out.commit()) return -3;  // the earlier settings file stays as it was
  // The keys follow after the commit, so a failed save does not leave the profile with settings
  // that the file lacks.
  set_write_profile(r);
  return 0;
}

// The answer is 0 just for a named file that was read. An empty name loads the default boot file
// and answers -1 even on success. A file that cannot be opened gives -3 and an unreadable one -1;
// both leave the defaults in g_settings_record, so the program can go on.
int32_t set_load_boot_file(const std::string& given) {
  int32_t result = 0;
  std::string path = given;
  if (path.empty()) {
    path = g_host.install_dir + text(kGroupFiles, 20, "defboot.obt");
    result = -1;
  }
  // Opening the file once beforehand separates a missing file from a damaged one, which have
  // different warnings and answers.
  FILE* probe = std::fopen(path.c_str(), "rb");
  if (!probe) {
    if (!given.empty()) warn(15, "Boot file %s unavailable.\nWill apply default configuration", path);
    set_defaults(&g_settings_record);
    result = -3;
  } else {
    std::fclose(probe);
    SettingsRecord read{};
    if (set_read_boot_file(path, &read) != 0) {
      warn(17, "Error while reading boot file %s.\nWill apply default configuration", path);
      set_defaults(&g_settings_record);
      result = -1;
    } else {
      g_settings_record = read;
    }
  }
  reset_zones();
  // Here the profile's language wins whatever the record's flag says, unlike in
  // set_read_boot_file.
  set_read_profile(&g_settings_record, true);
  set_read_wizard_profile();
  // set_read_boot_file sent this notice too, but before g_settings_record and the wizard flags had
  // their new values, and the menu marks depend on both.
  menu_changed();
  return result;
}

// The key holds a name and an index, as in "noscan32,1". -1 means no comma, -2 a name outside 2 to
// 8 characters, -3 an index outside 1 to 2. The name is cleared before these checks, so after a
// failure it is empty and set_write_profile leaves the scanner keys alone. A null r just checks
// the key.
int32_t set_read_profile(SettingsRecord* r, bool with_language) {
  if (r && with_language) r->ocr_language = profile_int(nullptr, "Language", r->ocr_language);
  if (r) std::memset(r->scanner_name, 0, kScannerNameSize);
  std::string v = profile(nullptr, "Scanner32", "");
  if (v.size() > 130) v.resize(130);
  if (v.empty() && g_wizard_at_start) v = "noscan32,1";
  const size_t comma = v.find(',');
  if (comma == std::string::npos) return -1;
  const std::string name = v.substr(0, comma), index = v.substr(comma + 1);
  if (name.size() < 2 || name.size() > 8) return -2;
  if (index.empty() || index.size() > 2) return -3;
  if (r) {
    std::memcpy(r->scanner_name, name.data(), name.size());
    r->scanner_index = int32_t(std::strtol(index.c_str(), nullptr, 10));
    r->brightness = profile_int(nullptr, "Brightness", r->brightness);
    r->contrast = profile_int(nullptr, "Contrast", r->contrast);
  }
  return 0;
}

void set_write_profile(const SettingsRecord& r) {
  write_key("Language", std::to_string(r.ocr_language));
  // Without a scanner as the source, or without a name, the scanner, brightness and contrast keys
  // keep what they hold.
  if (r.input_source != kSourceScanner || r.scanner_name[0] == 0) return;
  const std::string scanner =
      r.scanner_name[0] == '<' ? std::string() : std::string(r.scanner_name) + "," + std::to_string(r.scanner_index);
  write_key("Scanner32", scanner);
  write_key("Scanner", scanner);
  write_key("Brightness", std::to_string(r.brightness));
  write_key("Contrast", std::to_string(r.contrast));
}

void set_read_wizard_profile() {
  g_wizard_at_start = profile_int(nullptr, "Wizard", 1);
  g_wizard_on_toolbar = profile_int(nullptr, "autoiswizard", 1);
  g_wizard_pending = g_wizard_at_start;
}

void set_write_wizard_profile() {
  write_key("Wizard", g_wizard_at_start ? "1" : "0");
  write_key("autoiswizard", g_wizard_on_toolbar ? "1" : "0");
}

// Pairs a menu command with whether it is marked. The three pitch entries test one field, so a
// value matching none leaves them all unmarked. Entry 361 is reversed, marked while
// display_bilevel is 0, and the wizard entries come from the globals, not from r.
std::vector<std::pair<int32_t, bool>> set_menu_marks(const SettingsRecord& r) {
  return {
      {5544, r.page_analysis != 0},
      {5552, r.auto_deskew != 0},
      {5566, r.detect_orientation != 0},
      {5545, r.interactive_learning != 0},
      {5535, r.pitch == kPitchAutomatic},
      {5536, r.pitch == kPitchFixed},
      {5537, r.pitch == kPitchProportional},
      {5563, r.font_type == 1},
      {5565, r.font_type == 0},
      {5906, r.dictionary_mode == kSourceScanner},
      {5905, r.dictionary_mode == kSourceFile},
      {5904, r.dictionary_mode == kDictionaryRead},
      {6176, g_wizard_at_start != 0},
      {6178, g_wizard_on_toolbar != 0},
      {361, r.display_bilevel == 0},
  };
}
