// The OCR wizard's pages as one dialog procedure told its page number at creation, and the
// loop that shows them one at a time: a page ends with Back, Next or Cancel, and the loop picks
// the next page from the image source (app/periphery/wizard_steps.h). The settings record and
// the recognition language are copied when the wizard starts and written back on Cancel.
#include "app/shell/dialogs/wizard.h"

#include <cstdio>

#include "app/periphery/wizard_steps.h"
#include "app/settings/settings_record.h"
#include "app/shell/services/catalog.h"
#include "app/shell/resources/catalog_ids.h"
#include "app/shell/dialogs/dialogs.h"
#include "app/shell/services/dib_helpers.h"
#include "app/shell/services/later_parts.h"
#include "app/shell/scan/scan_binding.h"
#include "app/shell/services/settings_win32.h"
#include "app/shell/services/shell_globals.h"

// Shows the wizard's pages as modal dialogs and edits the live settings as the user moves through
// them. On WM_INITDIALOG, page_proc fills the controls from g_settings_record, and leave_page
// stores pages 2 and 4 back before EndDialog hands the button's id to wiz_run. Later pages and the
// choice of the next page therefore see the new values at once, and only the copies held by
// wiz_run can undo them. g_wizard_page lets wiz_close reach the page from outside that loop.
HWND g_wizard_page = nullptr;

namespace {

constexpr int32_t kBack = 5575, kNext = 5579, kChange = 5518, kPicture = 5471, kText = 1344;
// Page n uses template 181 + n - 1, so page 6 is 186; the template ids must stay consecutive.
constexpr int32_t kFirstTemplate = 181;
// 5440 serves twice: the start-up check box on page 1 and the scanner radio button on page 2.
constexpr int32_t kCheckA = 5440, kRadioFile = 5441, kCheckOrientation = 5442, kCheckDeskew = 5443;
constexpr int32_t kModel = 1290, kResolution = 1291, kFormat = 1292, kBrightness = 1293, kBrightnessLabel = 1349;
constexpr int32_t kOutputName = 1294, kParagraph = 1295, kLanguageCombo = 5377;
constexpr int32_t kCommandScannerSettings = 5381, kCommandAutoOcr = 5910;
constexpr int32_t kCentre = 5;
constexpr int32_t kLandscapeBit = 0x8000;

struct PageText {
  int32_t first, last;
};
// Entry n - 1 belongs to page n, both ends included: page 1 joins 0x1900 + 160 to 0x1900 + 162.
const PageText kPageTexts[] = {{160, 162}, {165, 167}, {169, 171}, {174, 175}, {178, 179}, {181, 183}};

std::string text(uint32_t id) {
  char t[512];
  return msg_get_id(id, t, sizeof t) ? std::string(t) : std::string();
}

int32_t page_of(HWND page) { return int32_t(GetWindowLongPtrA(page, GWLP_USERDATA)); }

void show_output(HWND page) {
  std::string name, extension;
  fmt_output_row(&name, &extension);
  SetDlgItemTextA(page, kOutputName, name.c_str());
  SetDlgItemTextA(page, kParagraph, text(g_settings_record.merge_lines ? CAT_ON : CAT_OFF).c_str());
}

void init_controls(HWND page, int32_t n) {
  SettingsRecord& r = g_settings_record;
  switch (n) {
    case 1:
      CheckDlgButton(page, kCheckA, g_wizard_at_start ? BST_CHECKED : BST_UNCHECKED);
      // Page 1 has no page before it, so wiz_run never asks for the one before.
      EnableWindow(GetDlgItem(page, kBack), FALSE);
      break;
    case 2:
      CheckRadioButton(page, kCheckA, kRadioFile, r.input_source == kSourceFile ? kRadioFile : kCheckA);
      CheckDlgButton(page, kCheckOrientation, r.detect_orientation ? BST_CHECKED : BST_UNCHECKED);
      CheckDlgButton(page, kCheckDeskew, r.auto_deskew ? BST_CHECKED : BST_UNCHECKED);
      break;
    case 3:
      wiz_show_scanner(page);
      break;
    case 4:
      ui_fill_ocr_languages(page, GetDlgItem(page, kLanguageCombo));
      break;
    case 5:
      show_output(page);
      break;
    case 6:
      // Replaces the label wiz_init_page has just set, so it must run after it. The id stays
      // kNext, which is why wiz_run tests for page 6.
      SetDlgItemTextA(page, kNext, text(CAT_GO).c_str());
      break;
  }
}

// What a page keeps when it ends by `button`; false when the page must stay open.
bool leave_page(HWND page, int32_t n, int32_t button) {
  SettingsRecord& r = g_settings_record;
  if (n == 1) {  // on every exit
    g_wizard_at_start = IsDlgButtonChecked(page, kCheckA) == BST_CHECKED ? 1 : 0;
    set_write_wizard_profile();
    set_menu_from_settings();
  }
  // Cancel skips the language check below, so a refused language cannot hold the user on page 4.
  if (button == IDCANCEL) return true;
  if (n == 2) {
    r.input_source = IsDlgButtonChecked(page, kCheckA) == BST_CHECKED ? kSourceScanner : kSourceFile;
    r.detect_orientation = IsDlgButtonChecked(page, kCheckOrientation) == BST_CHECKED ? 1 : 0;
    r.auto_deskew = IsDlgButtonChecked(page, kCheckDeskew) == BST_CHECKED ? 1 : 0;
  }
  // A nonzero result means the language was not applied, and the page stays open.
  if (n == 4) return ui_apply_ocr_language(page, GetDlgItem(page, kLanguageCombo)) == 0;
  return true;
}

INT_PTR CALLBACK page_proc(HWND page, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG: {
      const int32_t n = int32_t(lparam);
      // The page number comes only with this message, so it is kept in the window for page_of to
      // read later.
      SetWindowLongPtrA(page, GWLP_USERDATA, n);
      g_wizard_page = page;
      wiz_init_page(page);
      const PageText& t = kPageTexts[n - 1];
      SetDlgItemTextA(page, kText, wiz_page_text(0x1900, t.first, t.last).c_str());
      init_controls(page, n);
      return TRUE;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // Validates the page's update region; without this pair WM_PAINT would keep coming.
      BeginPaint(page, &ps);
      EndPaint(page, &ps);
      char name[16];
      std::snprintf(name, sizeof name, "wizard%d", page_of(page));
      dib_paint_resource(GetDlgItem(page, kPicture), name);
      return TRUE;
    }
    case WM_COMMAND: {
      const int32_t id = LOWORD(wparam), n = page_of(page);
      if (id == kChange) {
        if (n == 3) {
          app_later_command(page, kCommandScannerSettings, 0);
          wiz_show_scanner(page);
        } else if (n == 5) {
          fmt_text_format_dialog(page);
          show_output(page);
        }
        return TRUE;
      }
      if (id == kBack || id == kNext || id == IDCANCEL) {
        // The button's id becomes the result of DialogBoxParamA in wiz_run.
        if (leave_page(page, n, id)) EndDialog(page, id);
        return TRUE;
      }
      return FALSE;
    }
  }
  return FALSE;
}

}  // namespace

void wiz_init_page(HWND page) {
  pv_place_window(page, kCentre);
  SetWindowTextA(page, text(CAT_OCR_WIZARD).c_str());
  SetDlgItemTextA(page, kNext, text(CAT_NEXT).c_str());
  SetDlgItemTextA(page, kChange, text(CAT_CHANGE).c_str());
  SetDlgItemTextA(page, kBack, text(CAT_BACK).c_str());
  SetDlgItemTextA(page, IDCANCEL, text(CAT_CANCEL).c_str());
}

std::string wiz_page_text(uint32_t group, int32_t first, int32_t last) {
  std::string joined;
  // A text that is not found adds nothing. Joining comes first, so the caption is filled in over
  // the whole text at once.
  for (int32_t i = first; i <= last; ++i) joined += text(group + uint32_t(i));
  return msg_fill(joined.c_str(), {g_caption});
}

void wiz_show_scanner(HWND page) {
  const SettingsRecord& r = g_settings_record;
  const char* model = scan_settings_model_name();
  SetDlgItemTextA(page, kModel, model ? model : "");
  const std::string dpi = std::to_string(r.scan_resolution) + text(CAT_DPI);
  SetDlgItemTextA(page, kResolution, dpi.c_str());
  // The low bits count paper formats from CAT_PAPER_A0: 0x8002 gives CAT_PAPER_A0 + 2 with " (L)"
  // added.
  std::string format = text(CAT_PAPER_A0 + uint32_t(r.paper_size & ~kLandscapeBit));
  if (r.paper_size & kLandscapeBit) format += " (L)";
  SetDlgItemTextA(page, kFormat, format.c_str());
  // The automatic level is a marker, not a value to show, so the field is emptied and its label
  // greyed.
  const bool automatic = r.brightness == kAutomaticLevel;
  SetDlgItemTextA(page, kBrightness, automatic ? "" : std::to_string(r.brightness).c_str());
  EnableWindow(GetDlgItem(page, kBrightnessLabel), !automatic);
}

int32_t wiz_run(HWND main_window) {
  g_wizard_pending = 0;
  const SettingsRecord saved = g_settings_record;
  // The language is saved apart from the record, before page 4 can change it.
  const int32_t saved_language = set_ocr_language();
  int32_t page = 1;
  for (;;) {
    const INT_PTR button = DialogBoxParamA(g_instance, MAKEINTRESOURCEA(kFirstTemplate + page - 1), main_window,
                                           page_proc, page);
    // The window is gone by now; a stale handle would make wiz_close send to it.
    g_wizard_page = nullptr;
    if (button == kBack) {
      page = wiz_back_page(page, g_settings_record.input_source);
    } else if (button == kNext && page == 6) {
      set_menu_from_settings();
      // Posted, not sent, so wiz_run returns before recognition starts.
      PostMessageA(main_window, WM_COMMAND, kCommandAutoOcr, -1);
      return 0;
    } else if (button == kNext) {
      page = wiz_next_page(page, g_settings_record.input_source);
    } else {
      break;  // Cancel, or the page could not be made
    }
  }
  set_set_ocr_language(saved_language);
  // Assigned after the language call, so the record ends exactly as saved whatever that call
  // changed in it; the profile is then written from the restored values.
  g_settings_record = saved;
  set_write_profile();
  tb_sync_with_settings();
  return -1;
}

void wiz_close() {
  g_wizard_pending = 0;
  // Takes the same path as the Cancel button. EndDialog only marks the page as finished, so
  // wiz_run restores the settings after this call has returned, not before.
  if (g_wizard_page) SendMessageA(g_wizard_page, WM_COMMAND, IDCANCEL, 0);
}

void wiz_command(HWND window, int32_t, LPARAM) { wiz_run(g_main_window ? g_main_window : window); }
