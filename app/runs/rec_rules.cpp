// The recognition driver's portable rules (see rec_rules.h): small tables and arithmetic, and
// the bank file's replacement through the file system's rename, which puts the new file in the
// place of the old one in one step.
#include "app/runs/rec_rules.h"

#include "platform/files/file_replace.h"

int32_t rec_engine_language(int32_t language) {
  // Each pair is {program number, engine number}. A number outside the table passes through
  // unchanged, so 28 gives 3 while 17 stays 17.
  static const int32_t kMap[][2] = {{28, 3},  {26, 0},  {70, 32}, {73, 33}, {71, 34},
                                    {72, 36}, {74, 35}, {75, 24}, {76, 17}};
  for (const auto& m : kMap)
    if (m[0] == language) return m[1];
  return language;
}

bool rec_is_cyrillic(int32_t language) {
  // The ranges cover both numberings, so the answer is the same before and after
  // rec_engine_language: 70 and its engine number 32 both qualify, as do 75 and 24.
  return language == 24 || (language >= 32 && language <= 36) || (language >= 70 && language <= 75);
}

bool rec_has_charset(int32_t language) { return language != 37 && language != 55 && language != 56 && language != 57; }
int32_t rec_uses_zel_engine(int32_t language) { return language != 58 && language != 79; }
int32_t rec_is_arabic(int32_t language) { return language == 58; }

bool rec_resolution_accepted(int32_t dpi, RunKind kind, bool warned) {
  if (dpi >= 200 && dpi <= 800) return true;
  if (kind == RunKind::kJob && dpi >= 150 && dpi < 200) return true;
  return kind == RunKind::kDde && warned;
}

int32_t rec_progress_value(int32_t phase, int32_t done, int32_t total) {
  int64_t v = 0;
  if (phase == 5) return -1;
  // The product is widened to 64 bits before the division, so a large done cannot overflow. A
  // total of 0 fails the test and leaves v at 0 instead of dividing by it.
  if (phase == 1 && total > 0) v = int64_t(done) * 120 / total;
  else if (phase == 2 || phase == 3) v = 120;
  else if (phase == 4 && total > 0) v = 120 + int64_t(done) * 60 / total;
  if (v < 0) v = 0;
  return static_cast<int32_t>(v > kRecProgressRange ? kRecProgressRange : v);
}

int32_t rec_chset_to_ucod(const uint8_t* text, uint16_t* out, int32_t room, const uint8_t* table, bool cyrillic) {
  int32_t n = 0;
  for (; room > 1 && n < room - 1 && text[n]; ++n) {
    const uint8_t b = text[n];
    // Codes are stored high byte first from offset 1280, so byte 255 reads offsets 1790 and 1791,
    // the last two of the table.
    out[n] = (b == 128 && !cyrillic) ? uint16_t(8364)
                                     : uint16_t(table[1280 + 2 * b] << 8 | table[1280 + 2 * b + 1]);
    // A byte whose table entry is 0 ends the output there, and that 0 is not counted.
    if (out[n] == 0) break;
  }
  if (room > 0) out[n] = 0;
  return n;
}

OutputChoice run_output_choice(int32_t pages, int32_t code) {
  OutputChoice c;
  // Bits 7 to 10 are masked off for the format tests, so 156 (128 + 28) counts as 28 here. The
  // last branch below compares the full code instead.
  const int32_t w = code & ~0x780;
  const bool word_doc = w >= 43 && w <= 45;
  const bool html = w == 34 || w == 35;
  if (w >= 55 && w <= 57) return c;  // XML writes straight to its file
  if (!(pages > 1 || (code & 0x780) || html || word_doc)) return c;
  c.temporary = true;
  c.deleted = true;
  c.extension = ".tmp";
  if (html) c.deleted = false, c.html_folder = true;
  else if (word_doc) c.extension = ".rtf";
  else if ((code >= 156 && code <= 158) || (code >= 412 && code <= 414)) c.deleted = false, c.extension = ".rtf";
  return c;
}

std::string rec_bank_temp_path(const std::string& bank) {
  const size_t name = bank.find_last_of("\\/:");
  const size_t start = name == std::string::npos ? 0 : name + 1;
  const size_t dot = bank.rfind('.');
  // A dot before the name's start belongs to a folder: "a.b\bank" becomes "a.b\bank.tm6", while
  // "x.y.bnk" becomes "x.y.tm6".
  if (dot != std::string::npos && dot >= start) return bank.substr(0, dot) + ".tm6";
  return bank + ".tm6";
}

bool rec_replace_file(const std::string& from, const std::string& to) { return file_move_replacing(from, to); }
