// The recognition driver's rules that depend on nothing but their arguments: the map from the
// program's language numbers to the engine's, the resolution rule, the progress bar's value
// for each engine phase, the character-set string turned into engine codes through a code
// table, the choice of a run's temporary output, and the glyph-bank file names and their
// replacement. The program's driver (app/shell/runs/recognition.cpp, runs.cpp) applies them; the
// native tests check them as tables.
#pragma once
#include <cstdint>
#include <string>

// The engine language of a recognition language (Greek-English reads as Greek, Luxembourgish
// as French, the Cyrillic-English pairs as their Cyrillic language, Numeric as 0).
int32_t rec_engine_language(int32_t language);
// The language's code table is the Cyrillic one (its byte 128 is no euro sign).
bool rec_is_cyrillic(int32_t language);
// Languages that carry no character set (the Asian ones).
bool rec_has_charset(int32_t language);
int32_t rec_uses_zel_engine(int32_t language);  // 1 unless Arabic (58) or Hebrew (79)
int32_t rec_is_arabic(int32_t language);

// Who waits for the run: a user, an automation job, or a DDE command.
enum class RunKind : uint8_t { kUser, kJob, kDde };
// 200 to 800 dpi always; 150 to 199 in a job; anything under DDE once the warning was shown.
bool rec_resolution_accepted(int32_t dpi, RunKind kind, bool warned);

// The progress bar's value (range kRecProgressRange) for an engine report; -1 for phase 5,
// which closes the dialog.
constexpr int32_t kRecProgressRange = 180;
int32_t rec_progress_value(int32_t phase, int32_t done, int32_t total);

// Bytes until 0 into engine codes through a code table's back half (1792-byte table): byte
// 128 is the euro sign 8364 unless the table is Cyrillic. At most room - 1 codes and a 0;
// answers the codes written before the 0.
int32_t rec_chset_to_ucod(const uint8_t* text, uint16_t* out, int32_t room, const uint8_t* table, bool cyrillic);

// Where a run's pages are written (the first page decides for the run).
struct OutputChoice {
  bool temporary = false;  // pages go to a temporary file, the destination comes at delivery
  bool deleted = false;    // that file is deleted at the end of the run
  bool html_folder = false;  // an HTML run: a folder for its pictures and "rd.tmp"
  const char* extension = "";
};
OutputChoice run_output_choice(int32_t pages, int32_t code);

// The glyph-bank modes (dictionary_mode) and the bank files.
constexpr int32_t kBankNew = 5569, kBankAppend = 5570, kBankRead = 5571;
// The append mode's temporary bank: the file name's last extension becomes ".tm6" (a name
// without one gets ".tm6" added); the folders of the path are left alone.
std::string rec_bank_temp_path(const std::string& bank);
// Puts `from` in the place of `to` in one step: the old file is gone only when the new one is
// in its place. False (both files as they were) when the replacement fails.
bool rec_replace_file(const std::string& from, const std::string& to);
