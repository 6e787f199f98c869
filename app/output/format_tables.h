// The output format choice: the two constant tables of rows a user picks from (29 file
// formats and 5 applications, each with up to three output codes, one per layout mode, and an
// option mask per mode), the codes each recognition language allows, and the rule that keeps
// a stored choice consistent with the language. Pure data and rules over a FormatChoice; the
// Text format dialog and the settings dialog of the shell are drawn from what these answer.
#pragma once
#include <cstdint>
#include <vector>

// Layout modes (the dialog's radio buttons).
constexpr int32_t kModeBody = 5569, kModeRetain = 5570, kModeRecreate = 5571;
// Option mask bits.
constexpr int32_t kOptMerge = 1, kOptGraphics = 2, kOptThumbnails = 4, kOptBookmarks = 8;

struct OutputFormatRow {
  int32_t name_id;        // catalog text
  const char* extension;  // null for rows without a file
  int32_t codes[3];       // per mode 5569, 5570, 5571; 0 = not offered
  int32_t masks[3];
};
constexpr int kFileRows = 29, kAppRows = 5;
extern const OutputFormatRow kFileFormatRows[kFileRows];
extern const OutputFormatRow kAppFormatRows[kAppRows];

// 1 when the language allows the code.
int32_t fmt_code_allowed(int32_t code, int32_t language);
// 0 for 0; for the XML codes 55-57 the profile switch "all_formats" (read once); 1 otherwise.
int32_t fmt_all_formats(int32_t code);
// The reader of "all_formats" (the shell's profile); null: 0. Installing one forgets the value read.
void fmt_set_all_formats_reader(int32_t (*reader)());
// 1 when the code is a retain or recreate code of a row whose mask for that mode has bit 2 and
// the language allows it.
int32_t fmt_supports_graphics(int32_t code, int32_t language);
// Whether appending to an existing output file is offered: never with two or more pages; 0 for
// HTML (34-36), Word 97 (43-45) and XML (55-57); 1 otherwise.
int32_t fmt_can_append(int32_t code, int32_t document_pages);

// The stored choice (the settings' fields of the same names).
struct FormatChoice {
  int32_t output_format, file_output_format, file_format_name, app_output_format, app_format_name;
};
// What the Text format dialog shows for a choice: the offered rows of each list (indexes into
// the tables, in order), the selected item of each list (-1 none), the checked kind and mode.
struct FormatView {
  std::vector<int> file_rows, app_rows;
  int file_item = -1, app_item = -1;
  bool app_kind = false;  // "Send to" checked, else "External file"
  int32_t mode = 0;       // the checked mode button, 0 when none was set
};
// Makes the choice consistent with the language and answers what the dialog shows.
FormatView fmt_sync_format_choice(FormatChoice& choice, int32_t language);
// The rows a list offers for a language (file rows pass fmt_all_formats too).
std::vector<int> fmt_offered_rows(bool applications, int32_t language);

// The mode buttons and options of the Text format dialog for a row and a checked mode: which
// modes and options are enabled, the mode that stays checked, and (for a user's change) the
// options switched on.
struct ModeState {
  bool mode_enabled[3];
  int32_t mode;  // the checked mode after the move
  bool option_enabled[4];  // merge, graphics, thumbnails, bookmarks
  bool option_on[4];
};
ModeState fmt_update_modes(const OutputFormatRow& row, int32_t language, int32_t checked_mode, bool user_change,
                           const bool options_on[4]);
// The row's code for a mode (0 when not offered).
int32_t fmt_row_code(const OutputFormatRow& row, int32_t mode);
// The layout mode of the code in the choice's row: kModeRetain when it is a row's second code,
// kModeRecreate its third, else kModeBody (the application rows decide when they match).
int32_t fmt_mode_of_code(int32_t code, int32_t language);
// The extension to give the output file: the row's extension up to its first blank.
const char* fmt_extension_text(const OutputFormatRow& row, char out[8]);
