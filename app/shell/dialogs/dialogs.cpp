// Dialog templates are read from the resources and, where the UI language asks for it,
// patched in a copy before the dialog is made from it: the extended style word of an
// extended template gets WS_EX_LAYOUTRTL; the font of a template is replaced by the system
// font (the items, which start on a 4-byte boundary, are copied unchanged after the new font).
#include "app/shell/dialogs/dialogs.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/shell/services/catalog.h"
#include "app/shell/resources/catalog_ids.h"
#include "app/shell/services/languages.h"
#include "app/shell/services/later_parts.h"
#include "app/shell/frame/main_window.h"
#include "app/shell/services/settings_win32.h"
#include "app/shell/services/shell_globals.h"

namespace {

// Turns dialog resources into byte vectors that can be edited, runs modal dialogs from them, and
// handles the two language choosers. ui_run_dialog picks the route by UI language: rebuild the
// font block, set one style bit, or use the resource untouched. Offsets come from find_font, which
// walks the variable-length header with bounds-checked readers, and an empty vector stands for a
// template that could not be loaded. Both choosers keep the language number as item data in the
// same combo box id, so list order never matters; one stores a recognition language, the other
// switches the interface language.
std::vector<uint8_t> load_template(HINSTANCE instance, int32_t id) {
  HRSRC found = FindResourceA(instance, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(5));  // RT_DIALOG
  if (!found) return {};
  HGLOBAL data = LoadResource(instance, found);
  const uint8_t* bytes = data ? static_cast<const uint8_t*>(LockResource(data)) : nullptr;
  if (!bytes) return {};
  return std::vector<uint8_t>(bytes, bytes + SizeofResource(instance, found));
}

// Little-endian read that gives 0 past the end. The header walk relies on this: a cut-off template
// reads as zeros instead of running out of the vector.
uint16_t word_at(const std::vector<uint8_t>& t, size_t at) {
  return at + 2 <= t.size() ? static_cast<uint16_t>(t[at] | t[at + 1] << 8) : 0;
}
uint32_t dword_at(const std::vector<uint8_t>& t, size_t at) {
  return static_cast<uint32_t>(word_at(t, at)) | static_cast<uint32_t>(word_at(t, at + 2)) << 16;
}
// An extended template starts with a version word and then 0xFFFF; a plain one has the high half
// of its style dword there.
bool is_extended(const std::vector<uint8_t>& t) { return word_at(t, 2) == 0xFFFF; }

// Skips a name-or-ordinal field or a text (UTF-16) at `at`.
size_t skip_field(const std::vector<uint8_t>& t, size_t at) {
  // 0xFFFF announces an ordinal in the next word, so the field is 4 bytes. A lone zero word is an
  // empty field of 2 bytes. The result can lie past the end, which find_font checks once after its
  // last step.
  const uint16_t first = word_at(t, at);
  if (first == 0xFFFF) return at + 4;
  while (at + 2 <= t.size() && word_at(t, at) != 0) at += 2;
  return at + 2;
}

// Offsets into the original template. Without a font, font_at is the end of the title, the place
// where a font block has to be inserted.
struct FontPlace {
  size_t style_at;   // offset of the style dword
  size_t font_at;    // where the font fields start (or would start)
  size_t items_at;   // first item (4-byte aligned)
  bool has_font;
  uint16_t points;
  std::string face;
};

// Expects a zeroed FontPlace, because the face name is appended to. False means the header runs
// past the data, and then the offsets must not be used.
bool find_font(const std::vector<uint8_t>& t, FontPlace* f) {
  const bool ex = is_extended(t);
  f->style_at = ex ? 12 : 0;
  // Size of the fixed header: version, signature, help id, two style dwords, item count and four
  // coordinates make 26 bytes; the plain form lacks the first three and has 18.
  size_t at = ex ? 26 : 18;
  if (t.size() < at) return false;
  at = skip_field(t, at);  // menu
  at = skip_field(t, at);  // class
  at = skip_field(t, at);  // title
  f->font_at = at;
  const uint32_t style = dword_at(t, f->style_at);
  f->has_font = (style & DS_SETFONT) != 0;
  if (f->has_font) {
    f->points = word_at(t, at);
    at += ex ? 6 : 2;  // points, and in the extended form weight, italic, charset
    const size_t face_at = at;
    at = skip_field(t, at);
    // After skip_field, at is past the terminator, so the loop stops one word early. "Helv" at
    // offset 30 ends at 40 and is read from 30, 32, 34 and 36. Keeping the low byte is enough for
    // the ASCII names compared later.
    for (size_t i = face_at; i + 2 < at; i += 2) f->face += static_cast<char>(word_at(t, i));
  }
  // Rounds up to a multiple of 4: 42 becomes 44, and 44 stays 44.
  f->items_at = (at + 3) & ~static_cast<size_t>(3);
  return f->items_at <= t.size();
}

void put_word(std::vector<uint8_t>& out, uint16_t w) {
  out.push_back(static_cast<uint8_t>(w));
  out.push_back(static_cast<uint8_t>(w >> 8));
}

}  // namespace

// Splices a new font block between the header and the items when the template names no font, or
// when the system is double-byte and the face is one of three Western defaults. Otherwise the
// template runs as loaded. The local vectors may back the dialog because the call is modal and
// returns after it has closed.
INT_PTR ui_dialog_with_system_font(HINSTANCE instance, int32_t template_id, HWND owner, DLGPROC procedure,
                                   LPARAM parameter) {
  std::vector<uint8_t> t = load_template(instance, template_id);
  FontPlace f{};
  if (t.empty() || !find_font(t, &f)) return -1;
  const bool dbcs = GetSystemMetrics(SM_DBCSENABLED) != 0;
  const bool replace = !f.has_font || (dbcs && (f.face == "MS Shell Dlg" || f.face == "MS Sans Serif" || f.face == "Helv"));
  if (!replace) return DialogBoxIndirectParamA(instance, reinterpret_cast<LPCDLGTEMPLATEA>(t.data()), owner, procedure, parameter);
  LOGFONTA system{};
  GetObjectA(GetStockObject(SYSTEM_FONT), sizeof system, &system);
  HDC screen = GetDC(nullptr);
  const int32_t dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  // A LOGFONT height is negative for character height and positive for cell height; the size is
  // needed without its sign.
  const int32_t height = system.lfHeight < 0 ? -system.lfHeight : system.lfHeight;
  // Pixels to points: a height of 16 at 96 dpi gives 16 * 72 / 96 = 12. The fallback of 10 avoids
  // dividing by a zero dpi.
  const uint16_t default_points = static_cast<uint16_t>(dpi ? MulDiv(height, 72, dpi) : 10);
  // An 8-point or fontless template takes the system font's size; another size, such as 10, is
  // kept.
  const uint16_t points = !f.has_font || f.points == 8 ? default_points : f.points;

  std::vector<uint8_t> out(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(f.font_at));
  // The flag tells Windows to read a font block after the title. Without it, a template that had
  // no font would have the inserted bytes parsed as items.
  const uint32_t style = dword_at(t, f.style_at) | DS_SETFONT;
  std::memcpy(out.data() + f.style_at, &style, 4);
  put_word(out, points);
  // The second word packs two byte fields: the low byte is italic, 0, and the high byte is the
  // character set. Set 128 is written as the bytes 00 80.
  if (is_extended(t)) put_word(out, FW_NORMAL), put_word(out, static_cast<uint16_t>(system.lfCharSet << 8));
  // The cast to an unsigned byte prevents sign extension, which would turn characters above 0x7F
  // into 0xFFxx.
  for (const char* c = system.lfFaceName; *c; ++c) put_word(out, static_cast<uint8_t>(*c));
  put_word(out, 0);
  while (out.size() % 4) out.push_back(0);
  out.insert(out.end(), t.begin() + static_cast<std::ptrdiff_t>(f.items_at), t.end());
  return DialogBoxIndirectParamA(instance, reinterpret_cast<LPCDLGTEMPLATEA>(out.data()), owner, procedure, parameter);
}

// The four font languages are tested first, so they never reach the mirroring branch. A plain or
// missing template in a right-to-left language falls through to the ordinary call, which itself
// reports a missing one as -1.
INT_PTR ui_run_dialog(HINSTANCE instance, int32_t template_id, HWND owner, DLGPROC procedure) {
  const int32_t l = g_ui_language;
  if (l == 37 || l == 55 || l == 56 || l == 57) return ui_dialog_with_system_font(instance, template_id, owner, procedure, 0);
  if (ui_is_rtl_language()) {
    std::vector<uint8_t> t = load_template(instance, template_id);
    if (t.size() >= 12 && is_extended(t)) {
      // Offset 8 is the extended style, after version, signature and help id (2 + 2 + 4). The size
      // test above keeps the 4-byte write inside the vector.
      const uint32_t ex_style = dword_at(t, 8) | WS_EX_LAYOUTRTL;
      std::memcpy(t.data() + 8, &ex_style, 4);
      return DialogBoxIndirectParamA(instance, reinterpret_cast<LPCDLGTEMPLATEA>(t.data()), owner, procedure, 0);
    }
  }
  return DialogBoxParamA(instance, MAKEINTRESOURCEA(template_id), owner, procedure, 0);
}

namespace {

// Shared by both choosers. If the catalog has no title, the one from the template stays.
void set_language_captions(HWND dialog) {
  char text[200];
  if (msg_get_id(CAT_LANGUAGE_TITLE, text, sizeof text)) SetWindowTextA(dialog, text);
  msg_set_item_text(dialog, IDOK, CAT_LANGUAGE_OK);
  msg_set_item_text(dialog, IDCANCEL, CAT_LANGUAGE_CANCEL);
  pv_place_window(dialog, 5);
}

// The number is attached at the index the combo returns, since a sorting combo may insert
// anywhere. A negative index means the item was not added, and no data is set.
int32_t add_item(HWND combo, const char* name, int32_t number) {
  const LRESULT at = SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
  if (at >= 0) SendMessageA(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), number);
  return static_cast<int32_t>(at);
}

// Selects the item holding `number`, else the first; the number selected, or -1 when empty.
int32_t select_number(HWND combo, int32_t number) {
  const LRESULT n = SendMessageA(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i)
    if (SendMessageA(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) == number) {
      SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
      return number;
    }
  // An empty list has no item to fall back on; callers read -1 as no language.
  if (n <= 0) return -1;
  SendMessageA(combo, CB_SETCURSEL, 0, 0);
  return static_cast<int32_t>(SendMessageA(combo, CB_GETITEMDATA, 0, 0));
}

// -1 means nothing is selected. 0 is a valid number in the interface list but not in the
// recognition list, so the two callers test the result differently.
int32_t selected_number(HWND combo) {
  const LRESULT at = SendMessageA(combo, CB_GETCURSEL, 0, 0);
  if (at == CB_ERR) return -1;
  return static_cast<int32_t>(SendMessageA(combo, CB_GETITEMDATA, static_cast<WPARAM>(at), 0));
}

// OK or a double-click in the list, which a combo box reports when its list is permanently shown.
bool applies(WPARAM wparam) {
  return LOWORD(wparam) == IDOK || (LOWORD(wparam) == kLanguageCombo && HIWORD(wparam) == CBN_DBLCLK);
}

// Window property marking that this dialog's list has been filled. Being tied to the window, it
// starts absent in each new dialog.
const char kFilledProperty[] = "GlyphoraFilled";

}  // namespace

void ui_fill_ocr_languages(HWND, HWND combo) {
  WIN32_FIND_DATAA found;
  // The folder and pattern are joined without a separator, so g_program_dir has to end with one.
  const std::string pattern = std::string(g_program_dir) + "???.ytr";
  HANDLE search = FindFirstFileA(pattern.c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::string path = std::string(g_program_dir) + found.cFileName;
      uint8_t head[2] = {0, 0};
      FILE* f = std::fopen(path.c_str(), "rb");
      const size_t got = f ? std::fread(head, 1, 2, f) : 0;
      if (f) std::fclose(f);
      // The second byte of a lexicon is its language number. Unreadable files, files under two
      // bytes and number 0 are passed over; continue still runs the FindNextFileA condition.
      if (got < 2 || head[1] == 0) continue;
      char name[100];
      if (msg_language_name(head[1], name, sizeof name)) add_item(combo, name, head[1]);
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  const int32_t current = set_ocr_language();
  const int32_t chosen = select_number(combo, current);
  // When the current language has no lexicon, select_number falls back to the first item and that
  // number is stored at once, without waiting for OK. With an empty list chosen is -1 and the
  // setting stays.
  if (chosen > 0 && chosen != current) set_set_ocr_language(chosen);
}

int32_t ui_apply_ocr_language(HWND dialog, HWND combo) {
  const int32_t number = selected_number(combo);
  if (number <= 0) return -1;
  const int32_t old_language = set_ocr_language();
  // Read before the language changes, so the comparison below can tell whether the change also
  // switches the engine.
  const int32_t old_engine = rec_uses_zel_engine();
  set_set_ocr_language(number);
  // If the current output format does not suit the new language, the user has to pick another in
  // the Text format dialog. Cancelling there gives 0 and leads to the rollback below, before
  // anything is written to the profile.
  if (fmt_code_allowed(number) || fmt_text_format_dialog(dialog)) {
    set_write_profile();
    tb_sync_with_settings();
    ui_set_menu_mode(1);
    if (rec_uses_zel_engine() != old_engine) app_send_command(6151, -1);
    return 0;
  }
  set_set_ocr_language(old_language);
  return -1;
}

INT_PTR CALLBACK ui_ocr_language_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
  HWND combo = GetDlgItem(dialog, kLanguageCombo);
  switch (message) {
    case WM_INITDIALOG:
      set_language_captions(dialog);
      return TRUE;
    case WM_PAINT:
      // The folder scan waits for the first paint, so the dialog can appear before the files are
      // read. The mark is set before filling, so a paint arriving meanwhile does not fill the list
      // twice.
      if (!GetPropA(dialog, kFilledProperty)) {
        SetPropA(dialog, kFilledProperty, reinterpret_cast<HANDLE>(1));
        ui_fill_ocr_languages(dialog, combo);
        SetFocus(combo);
      }
      // FALSE leaves the painting to the dialog manager, which also validates the window.
      return FALSE;
    case WM_COMMAND:
      if (applies(wparam)) {
        // A refused language leaves the dialog open for another choice.
        if (ui_apply_ocr_language(dialog, combo) == 0) EndDialog(dialog, IDOK);
        return TRUE;
      }
      if (LOWORD(wparam) == IDCANCEL) EndDialog(dialog, IDCANCEL);
      return TRUE;
    case WM_DESTROY:
      // Properties have to be removed before their window is gone.
      RemovePropA(dialog, kFilledProperty);
      return FALSE;
    default:
      return FALSE;
  }
}

void ui_add_ui_language(HWND dialog, int32_t language) {
  // The initial text serves as the name of language 0, which is not looked up; another number
  // without a name is left out.
  char name[100] = "<internal_numbers>";
  if (language != 0 && !msg_language_name(language, name, sizeof name)) return;
  add_item(GetDlgItem(dialog, kLanguageCombo), name, language);
}

INT_PTR CALLBACK ui_menu_language_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
  HWND combo = GetDlgItem(dialog, kLanguageCombo);
  switch (message) {
    case WM_INITDIALOG: {
      set_language_captions(dialog);
      // Language 1 is offered without looking for a file, so the list does not depend on the
      // libraries found.
      ui_add_ui_language(dialog, 1);
      WIN32_FIND_DATAA found;
      HANDLE search = FindFirstFileA((std::string(g_program_dir) + "msg???.r32").c_str(), &found);
      if (search != INVALID_HANDLE_VALUE) {
        do {
          const int32_t n = ui_ui_language_of_file(found.cFileName);
          if (n >= 0) ui_add_ui_language(dialog, n);
        } while (FindNextFileA(search, &found));
        FindClose(search);
      }
      select_number(combo, static_cast<int32_t>(GetProfileIntA(g_app_name, "menu", 1)));
      SetFocus(combo);
      // FALSE because the focus was set here; TRUE would let the dialog manager move it to its
      // default control.
      return FALSE;
    }
    case WM_COMMAND:
      if (applies(wparam)) {
        const int32_t n = selected_number(combo);
        // Choosing the running language, or having no selection, closes the dialog without a
        // switch.
        if (n >= 0 && n != g_ui_language) ui_switch_ui_language(n);
        EndDialog(dialog, IDOK);
        return TRUE;
      }
      if (LOWORD(wparam) == IDCANCEL) EndDialog(dialog, IDCANCEL);
      return TRUE;
    default:
      return FALSE;
  }
}
