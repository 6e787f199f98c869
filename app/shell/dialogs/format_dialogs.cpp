// The output choice in the running program: the Text format dialog (173), the settings
// information dialog (118), the table's decimal separator dialog (127), and the settings-level
// services the rest of the shell asks of the format tables. The dialogs draw what the portable
// rules (app/output/format_tables.h) answer for the settings record and store the user's
// choice back into it.
#include <windows.h>

#include <cstdio>
#include <string>

#include "app/output/format_tables.h"
#include "app/shell/services/catalog.h"
#include "app/shell/resources/catalog_ids.h"
#include "app/shell/delivery/delivery.h"
#include "app/shell/dialogs/dialogs.h"
#include "app/shell/services/later_parts.h"
#include "app/shell/scan/scan_binding.h"
#include "app/shell/resources/output_ids.h"
#include "app/settings/settings_record.h"
#include "app/shell/services/settings_win32.h"
#include "app/shell/services/shell_globals.h"

namespace {

// Connects the settings record with the format rules and shows the result in three dialogs. The
// rules first reconcile the stored choice with the recognition language, and sync_settings writes
// the outcome back and returns the rows to offer. While the Text format dialog is open, g_tf holds
// those rows and the layout mode: opening fills it, each control change runs through update_modes,
// and OK copies the controls into the record. fmt_text_format_dialog wraps this and puts the old
// codes back on cancel where they still fit. Catalog texts that are not found become empty
// strings.
std::string text(uint32_t id) {
  char b[300];
  return msg_get_id(id, b, sizeof b) ? std::string(b) : std::string();
}
// Drops the first ampersand, the shortcut mark of a control caption, so that "&Color" can be shown
// as the plain value "Color".
std::string without_amp(std::string s) {
  const size_t at = s.find('&');
  if (at != std::string::npos) s.erase(at, 1);
  return s;
}
void set_text(HWND dialog, int id, const std::string& s) { SetDlgItemTextA(dialog, id, s.c_str()); }

FormatChoice choice_of(const SettingsRecord& s) {
  // Filled by position, so the order has to follow the fields of FormatChoice.
  return {s.output_format, s.file_output_format, s.file_format_name, s.app_output_format, s.app_format_name};
}
void store_choice(const FormatChoice& c) {
  g_settings_record.output_format = c.output_format;
  g_settings_record.file_output_format = c.file_output_format;
  g_settings_record.file_format_name = c.file_format_name;
  g_settings_record.app_output_format = c.app_output_format;
  g_settings_record.app_format_name = c.app_format_name;
}
// Works on a copy and stores it as the rules leave it. Calling this can therefore change the saved
// choice, even when the caller only wants something displayed.
FormatView sync_settings() {
  FormatChoice c = choice_of(g_settings_record);
  const FormatView v = fmt_sync_format_choice(c, g_settings_record.ocr_language);
  store_choice(c);
  return v;
}

// ---- dialog 173

constexpr int kFileCombo = 6160, kAppCombo = 6161, kFileRadio = 6162, kAppRadio = 6163, kPicture = 5572;
// The order is merge lines, graphics, thumbnails, bookmarks. The option arrays in
// open_text_format, update_modes and accept_text_format use the same index, so all must change
// together.
constexpr int kOptionBoxes[4] = {6164, 6165, 6166, 6167};

// The view's row lists map a combo position to a row of the format tables. The mode values double
// as the ids of the three layout radio buttons.
struct TextFormatState {
  FormatView view;
  int32_t mode = kModeBody;
};
// A single global copy, so the dialog supports one instance at a time; opening replaces the view
// and mode left from last time.
TextFormatState g_tf;

// Goes from combo position to view entry to table row: with file_rows {0, 2, 5}, item 1 gives
// kFileFormatRows[2]. The kind is reported through app even when the result is null.
const OutputFormatRow* selected_row(HWND d, bool* app) {
  *app = IsDlgButtonChecked(d, kAppRadio) == BST_CHECKED;
  const LRESULT item = SendDlgItemMessageA(d, *app ? kAppCombo : kFileCombo, CB_GETCURSEL, 0, 0);
  const std::vector<int>& rows = *app ? g_tf.view.app_rows : g_tf.view.file_rows;
  // No selection is reported as a negative item.
  if (item < 0 || static_cast<size_t>(item) >= rows.size()) return nullptr;
  return *app ? &kAppFormatRows[rows[item]] : &kFileFormatRows[rows[item]];
}

// Reads the controls, lets the rules decide for the selected row, and writes the answer back. With
// no row selected, nothing changes. The last argument tells the rules whether the user caused the
// call or the dialog is opening.
void update_modes(HWND d, bool user_change) {
  bool app = false;
  const OutputFormatRow* row = selected_row(d, &app);
  if (!row) return;
  bool on[4];
  // The ticks are collected before the loops below overwrite them, since they are input to the
  // rules.
  for (int k = 0; k < 4; ++k) on[k] = IsDlgButtonChecked(d, kOptionBoxes[k]) == BST_CHECKED;
  const ModeState s = fmt_update_modes(*row, g_settings_record.ocr_language, g_tf.mode, user_change, on);
  g_tf.mode = s.mode;
  for (int m = 0; m < 3; ++m) {
    // Relies on the three mode ids being consecutive, starting at kModeBody.
    EnableWindow(GetDlgItem(d, kModeBody + m), s.mode_enabled[m]);
    CheckDlgButton(d, kModeBody + m, kModeBody + m == s.mode ? BST_CHECKED : BST_UNCHECKED);
  }
  for (int k = 0; k < 4; ++k) {
    EnableWindow(GetDlgItem(d, kOptionBoxes[k]), s.option_enabled[k]);
    // An unavailable option is shown unticked whatever its stored value; accept_text_format leaves
    // such a setting alone.
    CheckDlgButton(d, kOptionBoxes[k], s.option_enabled[k] && s.option_on[k] ? BST_CHECKED : BST_UNCHECKED);
  }
  // The preview depends on the mode, which may just have changed.
  InvalidateRect(GetDlgItem(d, kPicture), nullptr, TRUE);
}

// Keeps the radio pair and the combos in step: the list of the kind not chosen is disabled but
// keeps its selection, which is still saved on OK.
void set_kind(HWND d, bool app) {
  CheckRadioButton(d, kFileRadio, kAppRadio, app ? kAppRadio : kFileRadio);
  EnableWindow(GetDlgItem(d, kFileCombo), !app);
  EnableWindow(GetDlgItem(d, kAppCombo), app);
}

// Items are added in the order of rows, and selected_row uses the item position as an index into
// the same list. The combos therefore must not sort.
void fill_combo(HWND d, int id, bool app, const std::vector<int>& rows) {
  SendDlgItemMessageA(d, id, CB_RESETCONTENT, 0, 0);
  for (int r : rows) {
    const OutputFormatRow& row = app ? kAppFormatRows[r] : kFileFormatRows[r];
    std::string s = text(static_cast<uint32_t>(row.name_id));
    if (!app && row.extension) s += std::string(" (*") + row.extension + ")";
    SendDlgItemMessageA(d, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()));
  }
}

// Opening: texts, lists, option states, the choice synchronised and shown.
void open_text_format(HWND d) {
  pv_place_window(d, 0);
  SetWindowTextA(d, text(CAT_FMT_CAPTION).c_str());
  const struct {
    int control;
    uint32_t id;
  } texts[] = {{IDOK, CAT_FMT_OK},        {IDCANCEL, CAT_FMT_CANCEL},    {1344, CAT_FMT_OUTPUT},
               {kAppRadio, CAT_FMT_SEND_TO}, {kFileRadio, CAT_FMT_EXTERNAL_FILE}, {1345, CAT_FMT_LAYOUT},
               {kModeBody, CAT_FMT_MODE_BODY}, {kModeRetain, CAT_FMT_MODE_RETAIN}, {kModeRecreate, CAT_FMT_MODE_RECREATE},
               {1346, CAT_FMT_OPTIONS}, {6164, CAT_FMT_MERGE},      {6165, CAT_FMT_GRAPHICS},
               {6166, CAT_FMT_THUMBNAILS}, {6167, CAT_FMT_BOOKMARKS}};
  for (const auto& t : texts) set_text(d, t.control, text(t.id));
  const SettingsRecord& s = g_settings_record;
  // Ticked from the record first, because the closing update_modes call reads the boxes as its
  // input.
  const int32_t options[4] = {s.merge_lines, s.include_graphics, s.thumbnails, s.bookmarks};
  for (int k = 0; k < 4; ++k) CheckDlgButton(d, kOptionBoxes[k], options[k] ? BST_CHECKED : BST_UNCHECKED);
  sync_settings();
  // The view has to be in place before the combos are filled and before update_modes looks up a
  // row.
  g_tf.view = sync_settings();
  fill_combo(d, kFileCombo, false, g_tf.view.file_rows);
  fill_combo(d, kAppCombo, true, g_tf.view.app_rows);
  SendDlgItemMessageA(d, kFileCombo, CB_SETCURSEL, static_cast<WPARAM>(g_tf.view.file_item), 0);
  SendDlgItemMessageA(d, kAppCombo, CB_SETCURSEL, static_cast<WPARAM>(g_tf.view.app_item), 0);
  // A view without a mode, 0, starts with the body layout.
  g_tf.mode = g_tf.view.mode ? g_tf.view.mode : kModeBody;
  set_kind(d, g_tf.view.app_kind);
  // A kind with no rows for this language cannot be chosen.
  EnableWindow(GetDlgItem(d, kFileRadio), !g_tf.view.file_rows.empty());
  EnableWindow(GetDlgItem(d, kAppRadio), !g_tf.view.app_rows.empty());
  // Comes last because it needs the radio pair, both selections and the mode already set.
  update_modes(d, false);
}

// Stores the selections of both kinds, so the one not in use is remembered; the radio button
// decides which code becomes the active output format.
void accept_text_format(HWND d) {
  SettingsRecord& s = g_settings_record;
  const LRESULT fi = SendDlgItemMessageA(d, kFileCombo, CB_GETCURSEL, 0, 0);
  const LRESULT ai = SendDlgItemMessageA(d, kAppCombo, CB_GETCURSEL, 0, 0);
  const bool app = IsDlgButtonChecked(d, kAppRadio) == BST_CHECKED;
  if (fi >= 0 && static_cast<size_t>(fi) < g_tf.view.file_rows.size()) {
    const OutputFormatRow& row = kFileFormatRows[g_tf.view.file_rows[fi]];
    s.file_format_name = row.name_id;
    s.file_output_format = fmt_row_code(row, g_tf.mode);
    char ext[8];
    // The output path follows the format only when output goes to a file.
    if (!app && row.extension) {
      std::string path = s.output_path;
      const size_t slash = path.find_last_of("\\/");
      const size_t dot = path.find_last_of('.');
      // A dot counts as the start of an extension only after the last separator.
      // "C:\docs\scan.txt" loses ".txt", while "C:\docs.old\scan" is left whole.
      if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.erase(dot);
      path += fmt_extension_text(row, ext);
      while (!path.empty() && path.back() == ' ') path.pop_back();
      // Cuts a path that is too long to the size of the record's field and keeps it terminated.
      std::snprintf(s.output_path, sizeof s.output_path, "%s", path.c_str());
    }
  }
  if (ai >= 0 && static_cast<size_t>(ai) < g_tf.view.app_rows.size()) {
    const OutputFormatRow& row = kAppFormatRows[g_tf.view.app_rows[ai]];
    s.app_format_name = row.name_id;
    s.app_output_format = fmt_row_code(row, g_tf.mode);
  }
  s.output_format = app ? s.app_output_format : s.file_output_format;
  // Same order as kOptionBoxes. A disabled box is skipped, since update_modes shows it unticked
  // and saving that would erase the user's earlier choice.
  int32_t* options[4] = {&s.merge_lines, &s.include_graphics, &s.thumbnails, &s.bookmarks};
  for (int k = 0; k < 4; ++k)
    if (IsWindowEnabled(GetDlgItem(d, kOptionBoxes[k]))) *options[k] = IsDlgButtonChecked(d, kOptionBoxes[k]) == BST_CHECKED;
}

void paint_picture(const DRAWITEMSTRUCT* di) {
  char name[16];
  // The bitmap number follows the mode: 1 for body, 2 for retain, 3 for recreate.
  std::snprintf(name, sizeof name, "fmtopt%i", g_tf.mode == kModeRecreate ? 3 : g_tf.mode == kModeRetain ? 2 : 1);
  HBITMAP bitmap = LoadBitmapA(g_instance, name);
  // Painted before the bitmap is checked, so a missing picture leaves a white field.
  FillRect(di->hDC, &di->rcItem, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  if (!bitmap) return;
  BITMAP bm;
  GetObjectA(bitmap, sizeof bm, &bm);
  HDC mem = CreateCompatibleDC(di->hDC);
  HGDIOBJ old = SelectObject(mem, bitmap);
  StretchBlt(di->hDC, di->rcItem.left, di->rcItem.top, di->rcItem.right - di->rcItem.left,
             di->rcItem.bottom - di->rcItem.top, mem, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
  // A bitmap cannot be deleted while selected into a device context, so the old object goes back
  // first.
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(bitmap);
}

INT_PTR CALLBACK fmt_text_format_dlgproc(HWND d, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG: open_text_format(d); return TRUE;
    case WM_DRAWITEM:
      if (wparam == kPicture) paint_picture(reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
      return TRUE;
    case WM_COMMAND: {
      const int id = LOWORD(wparam);
      if (id == kFileRadio || id == kAppRadio) {
        // The radio pair is switched before update_modes, which reads it to decide which combo
        // counts.
        set_kind(d, id == kAppRadio);
        update_modes(d, true);
      } else if ((id == kFileCombo || id == kAppCombo) && HIWORD(wparam) == CBN_SELCHANGE) {
        update_modes(d, true);
      } else if (id >= kModeBody && id <= kModeRecreate) {
        // Set before the call, because the rules take the current mode from g_tf and not from the
        // radio buttons.
        g_tf.mode = id;
        update_modes(d, true);
      } else if (id == IDOK) {
        accept_text_format(d);
        EndDialog(d, IDOK);
      } else if (id == IDCANCEL) {
        // 0 marks cancel; the record is put back by fmt_text_format_dialog, not here.
        EndDialog(d, 0);
      }
      return TRUE;
    }
  }
  return FALSE;
}

// ---- dialog 118

void fill_settings_info(HWND d) {
  const SettingsRecord& s = g_settings_record;
  SetWindowTextA(d, text(CAT_INFO_CAPTION).c_str());
  // Control and text ids run in parallel: 1345 to 1348 take 0x1B61 to 0x1B64, and the next loop
  // gives 1350 to 1355 the texts 0x1B66 to 0x1B6B.
  for (int k = 0; k < 4; ++k) set_text(d, 1345 + k, text(0x1B61 + static_cast<uint32_t>(k)));
  for (int k = 0; k < 6; ++k) set_text(d, 1350 + k, text(0x1B66 + static_cast<uint32_t>(k)));
  const struct {
    int control;
    uint32_t id;
  } labels[] = {{1293, CAT_FMT_FONT_TYPE}, {kModeBody, CAT_INFO_MODE},   {1356, CAT_INFO_LANDSCAPE},
                {1360, CAT_INFO_CONTRAST}, {1358, CAT_INFO_DOCUMENT},    {1359, CAT_INFO_LANGUAGE},
                {IDOK, CAT_INFO_OK},       {1361, CAT_INFO_PAGE},        {1362, CAT_INFO_RESOLUTION}};
  for (const auto& l : labels) set_text(d, l.control, text(l.id));
  set_text(d, 1280, scan_settings_model_name());
  set_text(d, 1281, std::to_string(s.scan_resolution) + text(CAT_DPI));
  // The low 15 bits select the paper name and the top bit adds the "(L)" mark: 0x8009 shows text
  // 0x1559 followed by " (L)".
  std::string paper = text(0x1550 + static_cast<uint32_t>(s.paper_size & 0x7FFF));
  if (s.paper_size & 0x8000) paper += " (L)";
  set_text(d, 1282, paper);
  // An automatic level has no number to show, so the value is blanked and its label hidden;
  // contrast is treated the same way below.
  if (s.brightness == kAutomaticLevel) {
    set_text(d, 1283, "");
    ShowWindow(GetDlgItem(d, 1352), SW_HIDE);
  } else {
    set_text(d, 1283, std::to_string(s.brightness));
  }
  if (s.contrast == kAutomaticLevel) {
    set_text(d, 1286, "");
    ShowWindow(GetDlgItem(d, 1360), SW_HIDE);
  } else {
    set_text(d, 1286, std::to_string(s.contrast));
  }
  set_text(d, 1284, without_amp(text(s.scan_mode == 2 ? CAT_GREYSCALE : s.scan_mode == 3 ? CAT_COLOR : CAT_BLACK_AND_WHITE)));
  set_text(d, 1285, text(s.landscape ? CAT_ON : CAT_OFF));
  // Has to follow the label loops, because it replaces the text of control 1355. It also
  // synchronises the record, and s, being a reference, sees the result.
  fmt_fill_format_info(d);
  set_text(d, 1288, text(s.merge_lines ? CAT_ON : CAT_OFF));
  set_text(d, 1290, without_amp(text(s.font_type == 1 ? CAT_DOT_MATRIX : CAT_AUTOMATIC_142C)));
  char language[100] = "";
  msg_language_name(s.ocr_language, language, sizeof language);
  set_text(d, 1292, language);
  set_text(d, 1294, "");
}

INT_PTR CALLBACK fmt_settings_info_dlgproc(HWND d, UINT message, WPARAM wparam, LPARAM) {
  if (message == WM_INITDIALOG) {
    fill_settings_info(d);
    return TRUE;
  }
  // The dialog only displays, so OK and Cancel end it alike.
  if (message == WM_COMMAND && (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL)) {
    EndDialog(d, IDOK);
    return TRUE;
  }
  return FALSE;
}

}  // namespace

// ---- dialog 127

INT_PTR CALLBACK exp_decimal_sep_dlgproc(HWND d, UINT message, WPARAM wparam, LPARAM) {
  if (message == WM_INITDIALOG) {
    SetWindowTextA(d, text(CAT_TABLE_CAPTION).c_str());
    set_text(d, 1344, text(CAT_TABLE_SELECT));
    set_text(d, 1345, text(CAT_TABLE_COMMA));
    set_text(d, 1346, text(CAT_TABLE_DOT));
    char sep[4] = "";
    // The proposal comes from the user's regional settings. Only the first character counts, and
    // anything but a comma, including no entry, preselects the dot.
    GetProfileStringA("intl", "sDecimal", "", sep, sizeof sep);
    CheckRadioButton(d, 1345, 1346, sep[0] == ',' ? 1345 : 1346);
    return TRUE;
  }
  if (message == WM_COMMAND && LOWORD(wparam) == IDOK) {
    // The result is the character code itself, 44 or 46, so it cannot be mistaken for the 0 or -1
    // of a dialog that failed to start.
    EndDialog(d, IsDlgButtonChecked(d, 1345) == BST_CHECKED ? ',' : '.');
    return TRUE;
  }
  return FALSE;
}

// Anything but a comma, including a failed start, gives the dot, so callers receive a usable
// separator.
uint8_t exp_ask_decimal_sep() {
  const INT_PTR r = ui_run_dialog(g_instance, 127, g_main_window, exp_decimal_sep_dlgproc);
  return r == ',' ? ',' : '.';
}

// ---- services of the format tables for the shell

int32_t fmt_text_format_dialog(HWND owner) {
  SettingsRecord& s = g_settings_record;
  // Saved before the dialog runs, because opening it already synchronises the record and may
  // change these codes.
  const int32_t app = s.app_output_format, file = s.file_output_format, code = s.output_format;
  const INT_PTR r = ui_run_dialog(g_instance, 173, owner, fmt_text_format_dlgproc);
  // The old codes return only if the old active code still suits the recognition language. After a
  // language change that rules it out, the synchronised choice stays.
  if (r != IDOK && fmt_code_allowed(code, s.ocr_language)) {
    s.app_output_format = app, s.file_output_format = file, s.output_format = code;
  }
  tb_sync_with_settings();
  // Any other result, including -1 from a failed start, becomes 0, so callers such as
  // ui_apply_ocr_language can use it as a yes or no.
  return r == IDOK ? IDOK : 0;
}

void fmt_fill_format_info(HWND d) {
  // Synchronised first, so the name and layout shown belong to a choice the rules accept.
  sync_settings();
  const SettingsRecord& s = g_settings_record;
  // The record holds no separate kind flag here; the kind is deduced by comparing codes. If both
  // codes are equal, the application's name is shown.
  const int32_t name = s.output_format == s.app_output_format ? s.app_format_name : s.file_format_name;
  set_text(d, 1287, text(static_cast<uint32_t>(name)));
  set_text(d, 1355, text(CAT_FMT_LAYOUT));
  const int32_t mode = fmt_mode_of_code(s.output_format, s.ocr_language);
  set_text(d, 1289, without_amp(text(mode == kModeRetain ? CAT_FMT_MODE_RETAIN
                                     : mode == kModeRecreate ? CAT_FMT_MODE_RECREATE
                                                             : CAT_FMT_MODE_BODY)));
}

INT_PTR fmt_settings_info_dialog(HWND owner) {
  return ui_run_dialog(g_instance, 118, owner, fmt_settings_info_dlgproc);
}

// Tests the stored output format against a language passed in, so a caller can ask about a
// language other than the one in the settings.
int32_t fmt_code_allowed(int32_t language) { return fmt_code_allowed(g_settings_record.output_format, language); }
int32_t fmt_supports_graphics() {
  return fmt_supports_graphics(g_settings_record.output_format, g_settings_record.ocr_language);
}
void fmt_sync_format_choice() { sync_settings(); }
// Describes the stored file format even when output currently goes to an application. Both strings
// are cleared first and stay empty if no row matches; a row without an extension gives a name
// alone.
void fmt_output_row(std::string* name, std::string* extension) {
  const SettingsRecord& s = g_settings_record;
  name->clear(), extension->clear();
  for (const OutputFormatRow& r : kFileFormatRows)
    if (r.name_id == s.file_format_name) {
      *name = text(static_cast<uint32_t>(r.name_id));
      *extension = r.extension ? r.extension : "";
      return;
    }
}
// Combines the stored format with the current page count and leaves the decision to the
// two-argument rule.
int32_t fmt_can_append() { return fmt_can_append(g_settings_record.output_format, pipe_page_count()); }
