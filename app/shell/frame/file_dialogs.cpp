// The shell's three file dialogs: open images (several at once), save the text output, and the
// font dictionary. Each is the system's explorer-style dialog with a hook procedure on the
// program's child template: the hook labels its controls from the catalog, sets them from the
// settings, and checks the chosen name when the user presses Open or Save (refusing it keeps
// the dialog open). A chosen name is kept whole with its folders resolved.
#include <windows.h>
#include <cderr.h>
#include <commdlg.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/settings/settings_record.h"
#include "app/shell/services/box_gate.h"
#include "app/shell/services/catalog.h"
#include "app/shell/resources/catalog_ids.h"
#include "app/shell/services/later_parts.h"
#include "app/shell/frame/main_window.h"
#include "app/shell/services/settings_win32.h"
#include "app/shell/services/shell_globals.h"

// Runs the three choosers on a shared base: each app_ function prepares a filter, a title and a
// starting name, dialog_base joins them to a template and a hook, and the modal call returns the
// name. Hook and caller share state through the statics below and through g_settings_record, so
// only one such dialog can be in use at a time. Output and dictionary names go through store_path
// before the settings take them, while the images chosen stay in g_open_selection, which outlives
// the call.
char g_open_selection[2260];

namespace {

constexpr size_t kPathKept = 132;  // characters of a path the settings keep
constexpr int32_t kMaxOpenFiles = 100;
constexpr int32_t kBox1 = 5569, kBox2 = 5570, kBox3 = 5571;

// Keeps the file type last used in Open, counted from 1, for the next call.
DWORD g_open_filter_index = 1;
// app_save_output_dialog sets both before the dialog opens and reads the second after it closes;
// save_hook works in between.
bool g_append_enabled = false, g_append_checked = false;
int32_t g_dictionary_choice = 0;

std::string text_of(uint32_t id) {
  char t[512];
  return msg_get_id(id, t, sizeof t) ? std::string(t) : std::string();
}

void set_label(HWND hook, int32_t item, uint32_t id) { SetDlgItemTextA(hook, item, text_of(id).c_str()); }
bool checked(HWND hook, int32_t item) { return IsDlgButtonChecked(hook, item) == BST_CHECKED; }
void check(HWND hook, int32_t item, bool on) { CheckDlgButton(hook, item, on ? BST_CHECKED : BST_UNCHECKED); }

// Refuses the name the user chose: the dialog stays open.
INT_PTR refuse(HWND hook) {
  // The dialog needs both a nonzero message result and a nonzero return value to stay open;
  // otherwise it would accept the name and close.
  SetWindowLongPtrA(hook, DWLP_MSGRESULT, 1);
  return TRUE;
}

bool exists(const char* path) {
  const DWORD a = GetFileAttributesA(path);
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// The list with its '|' separators turned into NULs (the list ends in "|").
std::string filter_of(const std::string& list) {
  // For example "Text|*.txt|" becomes two strings, and the string's own terminator after the last
  // one gives the double NUL that ends a filter.
  std::string f = list;
  for (char& c : f)
    if (c == '|') c = '\0';
  return f;
}

std::string chosen_path(const OFNOTIFYA* n) { return n->lpOFN->lpstrFile ? n->lpOFN->lpstrFile : ""; }

UINT_PTR CALLBACK open_hook(HWND hook, UINT message, WPARAM, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    set_label(hook, kBox1, CAT_DIGITAL_CAMERA);
    set_label(hook, kBox2, CAT_FORCE_AS_300_DPI);
    check(hook, kBox1, g_settings_record.digital_camera != 0);
    check(hook, kBox2, g_settings_record.force_300dpi != 0);
    return TRUE;
  }
  // The two boxes reach the settings only on Open, so Cancel leaves them as they were.
  if (message == WM_NOTIFY && reinterpret_cast<NMHDR*>(lparam)->code == CDN_FILEOK) {
    g_settings_record.digital_camera = checked(hook, kBox1) ? 1 : 0;
    g_settings_record.force_300dpi = checked(hook, kBox2) ? 1 : 0;
  }
  return FALSE;
}

// Save on an existing file: it must open for reading and writing (Retry/Cancel while another
// program holds it), and without Append the user confirms overwriting it.
INT_PTR check_output_name(HWND hook, const std::string& path) {
  HWND dialog = GetParent(hook);
  if (exists(path.c_str())) {
    for (;;) {
      // Share mode 0 makes the open fail while anyone else holds the file, and OPEN_EXISTING
      // leaves its contents alone; the handle serves only as a test.
      HANDLE f = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
      if (f != INVALID_HANDLE_VALUE) {
        CloseHandle(f);
        break;
      }
      const std::string t = msg_fill(text_of(CAT_UNABLE_TO_WRITE_FILE).c_str(), {path});
      if (ui_message_box(dialog, t.c_str(), g_caption, MB_RETRYCANCEL | MB_ICONWARNING) != IDRETRY)
        return refuse(hook);
    }
    const bool append = g_append_enabled && checked(hook, kBox1);
    if (!append) {
      const std::string t = msg_fill(text_of(CAT_OUTPUT_FILE_ALREADY_EXISTS).c_str(), {path});
      if (ui_message_box(dialog, t.c_str(), g_caption, MB_OKCANCEL | MB_ICONQUESTION) != IDOK) return refuse(hook);
    }
  }
  g_append_checked = checked(hook, kBox1);
  return FALSE;
}

UINT_PTR CALLBACK save_hook(HWND hook, UINT message, WPARAM, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    set_label(hook, kBox1, CAT_APPEND);
    EnableWindow(GetDlgItem(hook, kBox1), g_append_enabled);
    // The saved Append choice comes back ticked only while kSourceFile equals kSourceScanner + 1,
    // the value app_save_output_dialog stores for it.
    check(hook, kBox1, g_append_enabled && g_settings_record.output_file_mode == kSourceFile);
    return TRUE;
  }
  if (message != WM_NOTIFY) return FALSE;
  const auto* n = reinterpret_cast<OFNOTIFYA*>(lparam);
  if (n->hdr.code == CDN_FILEOK) return check_output_name(hook, chosen_path(n));
  if (n->hdr.code == CDN_SHAREVIOLATION) {
    const std::string t = msg_fill(text_of(CAT_UNABLE_TO_WRITE_FILE).c_str(), {n->pszFile ? n->pszFile : ""});
    ui_message_box(GetParent(hook), t.c_str(), g_caption, MB_OK | MB_ICONWARNING);
    // Rejects the name without the system's own warning, since the box above has already told the
    // user.
    SetWindowLongPtrA(hook, DWLP_MSGRESULT, OFN_SHARENOWARN);
    return TRUE;
  }
  return FALSE;
}

// The id of the ticked radio button is itself the mode, so the mode constants must lie within
// kBox1 to kBox3 for CheckRadioButton to tick one. With none ticked the saved mode stands.
int32_t chosen_dictionary_mode(HWND hook) {
  for (int32_t b : {kBox1, kBox2, kBox3})
    if (checked(hook, b)) return b;
  return g_settings_record.dictionary_mode;
}

UINT_PTR CALLBACK dictionary_hook(HWND hook, UINT message, WPARAM, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    set_label(hook, kBox1, CAT_NEW_DICTIONARY);
    set_label(hook, kBox2, CAT_APPEND_DICTIONARY);
    set_label(hook, kBox3, CAT_READ_DICTIONARY);
    CheckRadioButton(hook, kBox1, kBox3, g_dictionary_choice);
    return TRUE;
  }
  if (message != WM_NOTIFY || reinterpret_cast<NMHDR*>(lparam)->code != CDN_FILEOK) return FALSE;
  const std::string path = chosen_path(reinterpret_cast<OFNOTIFYA*>(lparam));
  const int32_t mode = chosen_dictionary_mode(hook);
  HWND dialog = GetParent(hook);
  // Only reading needs the file to be there, and only kSourceScanner asks before replacing one;
  // any other mode passes both tests.
  if (mode == kDictionaryRead && !exists(path.c_str())) {
    const std::string t = msg_fill(text_of(CAT_READ_MODE_THE_FILE).c_str(), {path});
    ui_message_box(dialog, t.c_str(), g_caption, MB_OK | MB_ICONWARNING | MB_SYSTEMMODAL);
    return refuse(hook);
  }
  if (mode == kSourceScanner && exists(path.c_str())) {
    const std::string t = msg_fill(text_of(CAT_REPLACE_EXISTING).c_str(), {path});
    if (ui_message_box(dialog, t.c_str(), g_caption, MB_OKCANCEL | MB_ICONQUESTION | MB_SYSTEMMODAL) != IDOK)
      return refuse(hook);
  }
  g_settings_record.dictionary_mode = mode;
  return FALSE;
}

// The structure holds bare pointers into title and file, so both must live in the caller until the
// dialog has returned; a temporary title would dangle.
OPENFILENAMEA dialog_base(const std::string& title, char* file, DWORD size, int32_t templ, LPOFNHOOKPROC hook) {
  OPENFILENAMEA o{};
  o.lStructSize = sizeof o;
  o.hwndOwner = g_main_window;
  o.hInstance = g_instance;
  o.lpstrFile = file;
  o.nMaxFile = size;
  o.lpstrTitle = title.c_str();
  o.Flags = OFN_EXPLORER | OFN_ENABLEHOOK | OFN_ENABLETEMPLATE | OFN_HIDEREADONLY;
  o.lpTemplateName = MAKEINTRESOURCEA(templ);
  o.lpfnHook = hook;
  return o;
}

// Some dialogs hand back a selection cut at the end of the buffer instead of reporting it too
// small: a list that reaches the buffer's last bytes is taken as cut.
bool selection_cut(const char* list, size_t size) {
  // Looks for the first pair of NULs, which ends a multiple selection. In 2260 bytes a pair
  // starting at 2257 still passes, while one at 2258, or none, counts as cut.
  size_t end = 0;
  while (end + 1 < size && (list[end] || list[end + 1])) ++end;
  return end + 2 >= size;
}

// field must hold kPathKept + 1 bytes; on failure it keeps its old contents.
bool store_path(const char* chosen, char* field) {
  const std::string kept = app_canonical_path(chosen, kPathKept);
  if (kept.empty()) return false;
  std::snprintf(field, kPathKept + 1, "%s", kept.c_str());
  return true;
}

}  // namespace

std::string app_canonical_path(const char* chosen, size_t size) {
  char full[MAX_PATH];
  const DWORD n = GetFullPathNameA(chosen, sizeof full, full, nullptr);
  // On success n leaves out the terminator, and when full is too small it is the size needed, so
  // both cases are caught here. With size 132 a path of 132 characters passes; one of 133 gives an
  // empty string, not a shortened path.
  if (n == 0 || n >= sizeof full || n > size) return std::string();
  return full;
}

int32_t app_open_dialog() {
  char filter[400];
  app_image_filter(filter, sizeof filter);
  const std::string title = text_of(CAT_INPUT);
  g_open_selection[0] = '\0';
  if (g_settings_record.input_source != kSourceScanner)
    std::snprintf(g_open_selection, sizeof g_open_selection, "%s", g_settings_record.input_path);
  OPENFILENAMEA o = dialog_base(title, g_open_selection, sizeof g_open_selection, kOpenTemplate, open_hook);
  o.lpstrFilter = filter;
  o.nFilterIndex = g_open_filter_index;
  o.Flags |= OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST;
  const BOOL chosen = GetOpenFileNameA(&o);
  if (!chosen || selection_cut(g_open_selection, sizeof g_open_selection)) {
    // A cut list gets the same message as the system's own too-small error; a plain Cancel gives 0
    // here and shows nothing.
    const DWORD e = chosen ? FNERR_BUFFERTOOSMALL : CommDlgExtendedError();
    if (e == FNERR_BUFFERTOOSMALL) {
      const std::string t = msg_fill(text_of(CAT_NO_MORE_THAN_FILES).c_str(), {std::to_string(kMaxOpenFiles)});
      ui_message_box(g_main_window, t.c_str(), g_caption, MB_OK);
    } else if (e) {
      const std::string t = "Error Open dlg : " + std::to_string(e);
      ui_message_box(g_main_window, t.c_str(), g_caption, MB_OK);
    }
    return 0;
  }
  g_settings_record.input_source = kSourceFile;
  g_open_filter_index = o.nFilterIndex;
  set_menu_from_settings();
  return 1;
}

int32_t app_save_output_dialog() {
  fmt_sync_format_choice();
  std::string name, extension;
  fmt_output_row(&name, &extension);
  // Only the first extension counts: ".htm .html" gives ".htm", the filter "*.htm" and the default
  // extension "htm". Without a blank, find returns npos and the whole text stays.
  extension = extension.substr(0, extension.find(' '));
  const std::string filter = filter_of(name + "|*" + extension + "|");
  const std::string title = text_of(CAT_OUTPUT_FILE);
  const std::string default_ext = extension.empty() ? "" : extension.substr(1);
  char file[256];
  std::snprintf(file, sizeof file, "%s", g_settings_record.output_path);
  g_append_enabled = fmt_can_append() != 0;
  g_append_checked = false;
  OPENFILENAMEA o = dialog_base(title, file, 255, kSaveOutputTemplate, save_hook);
  o.lpstrFilter = filter.c_str();
  o.lpstrDefExt = default_ext.empty() ? nullptr : default_ext.c_str();
  if (!GetSaveFileNameA(&o)) return 0;
  // A separate buffer, so a name that cannot be kept leaves both output settings untouched.
  char kept[kSettingsPathSize];
  if (!store_path(file, kept)) return 0;
  // A format that cannot append leaves the stored mode alone.
  if (g_append_enabled) g_settings_record.output_file_mode = kSourceScanner + (g_append_checked ? 1 : 0);
  std::snprintf(g_settings_record.output_path, sizeof g_settings_record.output_path, "%s", kept);
  return 1;
}

int32_t app_dictionary_dialog(int32_t command) {
  rec_check_bank_folder();
  const std::string title = text_of(CAT_DICTIONARY), ext = text_of(CAT_DUS);
  const std::string filter = filter_of(title + "|*" + ext + "|");
  const std::string default_ext = ext.empty() ? "" : ext.substr(1);
  // Three commands ask for a mode of their own; any other, such as 5558, starts from the saved
  // one.
  g_dictionary_choice = command == 5904   ? kDictionaryRead
                        : command == 5905 ? kSourceFile
                        : command == 5906 ? kSourceScanner
                                          : g_settings_record.dictionary_mode;
  char file[201];
  std::snprintf(file, sizeof file, "%s", g_settings_record.dictionary_path);
  OPENFILENAMEA o = dialog_base(title, file, 200, kDictionaryTemplate, dictionary_hook);
  o.lpstrFilter = filter.c_str();
  o.lpstrDefExt = default_ext.empty() ? nullptr : default_ext.c_str();
  // OFN_FILEMUSTEXIST is not set, so a name for a new dictionary can be typed here;
  // dictionary_hook demands the file only for reading.
  if (!GetOpenFileNameA(&o)) return 0;
  if (!store_path(file, g_settings_record.dictionary_path)) return 0;
  set_write_profile();
  return 1;
}
