// The catalog's lookup order with LoadStringA: the UI language's library (loaded as a data
// file on the first lookup after a change, or marked unavailable), the language block at
// id + (L - 1) * 0x1000 (0xD000 for 28, 0xE000 for 18), the base id. The library is only a
// resource source: loading it as a data file runs none of its code.
#include "app/shell/services/catalog.h"

#include <cstdio>
#include <cstring>

#include <shellapi.h>

#include "app/shell/services/box_gate.h"
#include "app/shell/resources/catalog_ids.h"
#include "app/shell/services/languages.h"
#include "app/shell/services/later_parts.h"
#include "app/shell/services/settings_win32.h"
#include "app/shell/services/shell_globals.h"
#include "app/shell/services/title.h"

namespace {

HMODULE g_library = nullptr;
bool g_library_tried = false;  // with g_library null: unavailable until the language changes

// LoadStringA returns the number of characters copied, so a missing string and an empty one both
// give null here and the search moves on. A text longer than the buffer is cut and still counts as
// found.
const char* load(HMODULE module, uint32_t id, char* buffer, uint32_t size) {
  if (LoadStringA(module, id, buffer, static_cast<int>(size)) > 0) return buffer;
  return nullptr;
}

void try_library() {
  // Set before the early returns, so a language without a code or a library file is tried once and
  // not again on each lookup.
  g_library_tried = true;
  const char* code = rec_language_code(g_ui_language);
  if (!code) return;
  char path[MAX_PATH];
  std::snprintf(path, sizeof path, "%smsg%s.r32", g_program_dir, code);
  if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) return;
  // These flags keep Windows from putting up its own error box over a bad file. The mode belongs
  // to the whole process, hence the restore straight after the load.
  const UINT old_mode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  g_library = LoadLibraryExA(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  SetErrorMode(old_mode);
}

// Language 3 gives 0x2000, so id 0x1700 is looked up at 0x3700. Zero has two meanings, language 1
// (whose block is the base text) and no block at all; `msg_get` tells them apart.
uint32_t block_offset(int32_t language) {
  if (language == 28) return 0xD000;
  if (language == 18) return 0xE000;
  if (language >= 1 && language <= 15) return static_cast<uint32_t>(language - 1) * 0x1000;
  return 0;
}

}  // namespace

char* msg_get(uint32_t group, uint32_t index, char* buffer, uint32_t size) {
  // Cleared on entry so that it describes this lookup alone; `msg_short_language_name` reads it
  // right after its call.
  g_catalog_hit = 0;
  if (!buffer || size == 0) return nullptr;
  const uint32_t id = (group + index) & 0xFFFF;
  if (g_ui_language == 0) {
    // The id is padded with spaces to four hex digits: 0x1700 shows as "x1700x".
    std::snprintf(buffer, size, "x%4xx", id);
    return buffer;
  }
  if (g_ui_language != 1 && !g_library_tried) try_library();
  if (g_library && load(g_library, id, buffer, size)) {
    g_catalog_hit = 1;
    return buffer;
  }
  const uint32_t offset = block_offset(g_ui_language);
  const bool has_block = g_ui_language == 1 || offset != 0;
  // String ids have 16 bits, so a sum beyond 0xFFFF is skipped: 0xF200 in language 2 would need
  // 0x10200 and goes on to the base id.
  if (has_block && id + offset <= 0xFFFF && load(g_instance, id + offset, buffer, size)) {
    // A text from another language's block is returned with the flag still 0; only language 1
    // counts as a hit here.
    g_catalog_hit = g_ui_language == 1;
    return buffer;
  }
  if (load(g_instance, id, buffer, size)) return buffer;
  buffer[0] = 0;
  return nullptr;
}

// "%s of %d %%" with the single argument "2" gives "2 of %d %". Inserted arguments are not scanned
// again, so a percent sign inside one stays as it is. `format` must not be null.
std::string msg_fill(const char* format, const std::vector<std::string>& args) {
  std::string out;
  size_t used = 0;
  for (const char* p = format; *p; ++p) {
    const bool conversion = p[0] == '%' && (p[1] == 's' || p[1] == 'i' || p[1] == 'd');
    if (conversion && used < args.size()) {
      out += args[used++];
      ++p;
    } else if (p[0] == '%' && p[1] == '%') {
      out += '%';
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

// When the catalog has no such text the item keeps the one it already shows.
void msg_set_item_text(HWND dialog, int32_t item, uint32_t packed_id) {
  char text[200];
  if (msg_get_id(packed_id, text, sizeof text)) SetDlgItemTextA(dialog, item, text);
}

// Only Cancel gives false; a No or Abort still gives true. In an unattended run an OK/Cancel box
// therefore gives false and a plain OK box true.
bool msg_box(const char* text, uint32_t style) {
  // The zone tool palette is disabled by its own issue while a box is open.
  return ui_message_box(g_main_window, text, g_caption, style) != IDCANCEL;
}

bool msg_warning_box(const char* text, bool with_cancel) {
  return msg_box(text, MB_SYSTEMMODAL | MB_ICONWARNING | (with_cancel ? MB_OKCANCEL : MB_OK));
}

void msg_language_unavailable(HWND window) {
  char format[200] = "", name[100] = "", text[320];
  msg_get_id(CAT_LANGUAGE_UNAVAILABLE, format, sizeof format);
  msg_language_name(set_ocr_language(), name, sizeof name);
  std::snprintf(text, sizeof text, "%s", msg_fill(format, {name}).c_str());
  ui_message_box(window, text, nullptr, MB_OK);
}

char* msg_cut_at_tab(char* text) {
  if (char* t = std::strchr(text, '\t')) *t = 0;
  return text;
}

char* msg_strip_mnemonic(char* text) {
  // Only the first ampersand goes: "&File" becomes "File" and "R&&D" becomes "R&D". The extra 1 in
  // the length moves the terminator along, and memmove is needed because the ranges overlap.
  if (char* a = std::strchr(text, '&')) std::memmove(a, a + 1, std::strlen(a + 1) + 1);
  return text;
}

char* msg_cut_at_dots(char* text) {
  if (char* d = std::strstr(text, "..")) *d = 0;
  return text;
}

char* msg_language_name(int32_t language, char* buffer, uint32_t size) {
  uint32_t group, index;
  msg_language_name_id(language, &group, &index);
  if (msg_get(group, index, buffer, size)) return buffer;
  if (g_main_window) {
    char title[64];
    std::snprintf(title, sizeof title, "Language id %i not defined", language);
    SetWindowTextA(g_main_window, title);
  }
  return nullptr;
}

// Short names have ids of their own: language 40 is 0xF200 and language 39 is 0xF797. Such a text
// is taken only with `g_catalog_hit` set, so a base text in another language is refused. Otherwise
// the full name is cut one character after its last dash, "English-American" to "English-A".
char* msg_short_language_name(int32_t language, char* buffer, uint32_t size) {
  const uint32_t id = language >= 40 ? 0xF200 + static_cast<uint32_t>(language - 40)
                                     : 0xF700 + static_cast<uint32_t>(language + 112);
  if (id <= 0xFFFF && msg_get(id & 0xFF00, id & 0xFF, buffer, size) && g_catalog_hit) return buffer;
  if (!msg_language_name(language, buffer, size)) return nullptr;
  if (char* dash = std::strrchr(buffer, '-')) {
    // With the dash as last character, `dash[2]` would lie past the terminator.
    if (dash[1]) dash[2] = 0;
  }
  return buffer;
}

int32_t ui_charset_for_ui_language() { return ui_charset_for_language(g_ui_language); }
bool ui_is_rtl_language() { return g_ui_language == 58 || g_ui_language == 79; }
bool ui_ocr_language_not_rtl() {
  const int32_t l = set_ocr_language();
  return l != 58 && l != 79;
}
bool ui_language_allows_learning() {
  const int32_t l = set_ocr_language();
  return ui_ocr_language_not_rtl() && l != 37 && l != 55 && l != 56 && l != 57;
}
int32_t rec_uses_zel_engine() { return ui_ocr_language_not_rtl() ? 1 : 0; }

// Clearing the tried flag as well is what lets the next `msg_get` load again. Call it after every
// change of `g_ui_language`, or lookups keep using the former language's library.
void ui_free_language_library() {
  if (g_library) FreeLibrary(g_library);
  g_library = nullptr;
  g_library_tried = false;
}

void ui_set_ui_language(HWND apply_to) {
  g_ui_language = static_cast<int32_t>(GetProfileIntA(g_app_name, "menu", 1));
  const bool rtl = ui_is_rtl_language();
  typedef BOOL(WINAPI * SetLayoutFn)(DWORD);
  if (HMODULE user = GetModuleHandleA("user32.dll")) {
    // The process default applies to windows created from now on; a window that already exists
    // needs the style change below.
    auto set_layout = reinterpret_cast<SetLayoutFn>(reinterpret_cast<void*>(GetProcAddress(user, "SetProcessDefaultLayout")));
    if (set_layout) set_layout(rtl ? LAYOUT_RTL | LAYOUT_BITMAPORIENTATIONPRESERVED : 0);
  }
  // `g_rtl_layout` still holds the previous direction here, so the window is touched only when the
  // direction really changes. It must be updated after this test.
  if (apply_to && rtl != (g_rtl_layout != 0)) {
    LONG_PTR ex = GetWindowLongPtrA(apply_to, GWL_EXSTYLE);
    ex = rtl ? (ex | WS_EX_LAYOUTRTL) : (ex & ~static_cast<LONG_PTR>(WS_EX_LAYOUTRTL));
    SetWindowLongPtrA(apply_to, GWL_EXSTYLE, ex);
    InvalidateRect(apply_to, nullptr, TRUE);
  }
  g_rtl_layout = rtl;
  ui_free_language_library();
  char probe[200];
  // The text is thrown away: the lookup is made so that the new language's library is loaded now.
  msg_get(0x1700, 0, probe, sizeof probe);
  if (const uint16_t langid = exp_langid_of_language(g_ui_language)) SetThreadLocale(MAKELCID(langid, SORT_DEFAULT));
}

// The setting is written first because `ui_set_ui_language` reads the language back from the
// profile. The calls after it come last so that they run with the new language in place.
void ui_switch_ui_language(int32_t language) {
  char value[16];
  std::snprintf(value, sizeof value, "%i", language);
  WriteProfileStringA(g_app_name, "menu", value);
  ui_set_ui_language(g_main_window);
  app_rebuild_menu();
  tb_sync_with_settings();
  ui_set_title();
  if (g_main_window) DrawMenuBar(g_main_window);
}

HelpCommand ui_help_command(int32_t topic) {
  HelpCommand c;
  c.verb = "open";
  c.file = "hh.exe";
  // The names are joined without a separator, so `g_program_dir` has to end in one. A topic not
  // listed below opens the help file without naming a page.
  c.parameters = std::string(g_program_dir) + g_short_name + ".chm";
  switch (topic) {
    case 102: c.parameters += "::/html/Support.htm"; break;
    case 103: c.parameters += "::/html/ZELA.htm"; break;
    case 104: c.parameters += "::/html/AdjustIm.htm"; break;
    case 106: c.parameters += "::/html/lowres.htm"; break;
    default: break;
  }
  c.folder = g_program_dir;
  // The working folder is passed without its closing separator.
  if (!c.folder.empty() && (c.folder.back() == '\\' || c.folder.back() == '/')) c.folder.pop_back();
  return c;
}

void ui_show_help(int32_t topic) {
  const HelpCommand c = ui_help_command(topic);
  ShellExecuteA(g_main_window, c.verb.c_str(), c.file.c_str(), c.parameters.c_str(), c.folder.c_str(), SW_SHOWNORMAL);
}
