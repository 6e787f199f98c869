// The message catalog: every text of the program by (group, index), in the user-interface
// language. A text comes from the language's library "msg<code>.r32" in the program folder,
// else from the language's block of the program's own string table, else from the base text;
// UI language 0 shows each text as its id. Also the small text helpers, the language names,
// the UI-language switch and the help launcher.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// The text of group + index in `buffer`, or null when none exists. Sets `g_catalog_hit` when
// the text came from the UI language (its library, or its block when the language is 1).
char* msg_get(uint32_t group, uint32_t index, char* buffer, uint32_t size);
// The same for a packed id (group in the high byte).
inline char* msg_get_id(uint32_t id, char* buffer, uint32_t size) { return msg_get(id & 0xFF00, id & 0xFF, buffer, size); }

// A catalog text with its conversions filled in order: %s, %i and %d take the next of `args`
// (given as text), %% gives %. A conversion with no argument left, or of another kind, is
// copied as it stands, so a text from a language library cannot read arguments that are not there.
std::string msg_fill(const char* format, const std::vector<std::string>& args);

void msg_set_item_text(HWND dialog, int32_t item, uint32_t packed_id);
bool msg_box(const char* text, uint32_t style);  // false when the answer was Cancel
bool msg_warning_box(const char* text, bool with_cancel);
void msg_language_unavailable(HWND window);

char* msg_cut_at_tab(char* text);
char* msg_strip_mnemonic(char* text);
char* msg_cut_at_dots(char* text);

// A language's name; null (and the main window's title says so) when the catalog has none.
char* msg_language_name(int32_t language, char* buffer, uint32_t size);
char* msg_short_language_name(int32_t language, char* buffer, uint32_t size);

int32_t ui_charset_for_ui_language();
bool ui_is_rtl_language();
bool ui_ocr_language_not_rtl();
bool ui_language_allows_learning();
int32_t rec_uses_zel_engine();

// Reads "menu", sets the process's default layout and the main window's direction, and
// forgets the library so that the next lookup loads the new one.
void ui_set_ui_language(HWND apply_to);
void ui_free_language_library();
void ui_switch_ui_language(int32_t language);

// The help launcher: what it asks the shell to open, and the launch itself.
struct HelpCommand {
  std::string verb, file, parameters, folder;
};
HelpCommand ui_help_command(int32_t topic);
void ui_show_help(int32_t topic);
