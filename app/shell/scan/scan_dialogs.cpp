// The scan dialogs. The options dialog reads the scanner's capabilities after its first paint
// (a posted private message), by asking the module's ranges and probing a session: each
// resolution and paper code is sent as a scan parameter and offered when the scanner takes it.
// Its choices go to the settings record and WIN.INI on OK; Cancel puts back the scanner of the
// opening. The scanner list loads each module of the program folder in turn and lists each of
// its sources by model name. The one-page reminder can be switched off for good.
#include "app/shell/scan/scan_dialogs.h"

#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/shell/services/box_gate.h"
#include "app/shell/services/catalog.h"
#include "app/shell/resources/catalog_ids.h"
#include "app/shell/services/later_parts.h"
#include "app/shell/scan/scan_binding.h"
#include "app/shell/services/settings_win32.h"
#include "app/shell/services/shell_globals.h"
#include "app/shell/services/title.h"

namespace {

// Each of the two private messages is posted from the first WM_PAINT of its dialog, behind a flag,
// so the slow work with the modules starts once and after the window is on screen.
constexpr UINT kReadCapabilities = WM_APP + 112;
constexpr UINT kFillList = WM_APP + 125;
constexpr int32_t kResolutions[] = {50, 75, 90, 100, 120, 125, 150, 180, 200, 225, 240, 250, 300, 350, 400, 500, 600, 700, 800};
// kPaperCodes is an exclusive bound: the probe runs over codes 0 to 20 and steps over 19, so
// kCustomPaper is the last code tried.
constexpr int32_t kHandyPaper = 19, kCustomPaper = 20, kPaperCodes = 21;

// State of the open options dialog, made in WM_INITDIALOG and deleted by OK or Cancel. The name
// (eight characters and the terminator) and the index are those found at the opening, kept for
// Cancel.
struct OptionsState {
  char name[9];
  int32_t index;
  // busy refuses a second capability read while one runs, initialised records that the first paint
  // has come, and valid holds the outcome of the last read, without which OK stays disabled.
  bool busy = false, initialised = false, valid = false;
  bool brightness = false, contrast = false;  // the scanner has a range for it
  // Row n of list 5511 is taken as paper_codes[n], so both must grow together and the list box
  // must keep the order of insertion; a sorted list would pair names with wrong codes.
  std::vector<int32_t> paper_codes;  // the code behind each entry of the format list
};
// Null while no options dialog is open; the handlers test it because a message can still arrive
// after OK or Cancel has deleted the state.
OptionsState* g_options = nullptr;

struct ListEntry {
  std::string module;
  int32_t index;
};

void show(HWND dialog, int32_t id, bool visible) { ShowWindow(GetDlgItem(dialog, id), visible ? SW_SHOW : SW_HIDE); }
// Reads the control's own style bit instead of calling IsWindowVisible, which would also answer no
// when the dialog itself is hidden.
bool shown(HWND dialog, int32_t id) {
  HWND w = GetDlgItem(dialog, id);
  return w && (GetWindowLongA(w, GWL_STYLE) & WS_VISIBLE);
}
bool checked(HWND dialog, int32_t id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
void check(HWND dialog, int32_t id, bool on) { CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED); }

// A track bar with its value field (the bar's id + 1) and labels: shown with its range and
// middle when the module's range has its minimum below its maximum; the settings' value set
// into range when asked.
bool set_up_range(HWND dialog, int32_t bar, std::initializer_list<int32_t> others, int32_t range, int32_t* value,
                  bool from_settings) {
  // The range packs two signed 16-bit values, minimum in the low word and maximum in the high
  // word. 0x03E8FC18 gives -1000 to 1000 and a middle of 0; a plain 0 gives equal ends and counts
  // as no range.
  const int32_t lo = int16_t(range & 0xFFFF), hi = int16_t(uint32_t(range) >> 16);
  const bool available = lo < hi;
  show(dialog, bar, available);
  for (int32_t id : others) show(dialog, id, available);
  if (!available) return false;
  const int32_t middle = (lo + hi) / 2;
  SendDlgItemMessageA(dialog, bar, TBM_SETRANGE, TRUE, MAKELPARAM(lo, hi));
  // A saved level that is automatic or outside this scanner's range becomes the middle, and the
  // change is written through the pointer into the caller's settings, not just shown. Without
  // from_settings the value is left untouched.
  if (from_settings && (*value < lo || *value > hi || *value == kAutomaticLevel)) *value = middle;
  const int32_t at = from_settings ? *value : middle;
  SendDlgItemMessageA(dialog, bar, TBM_SETPOS, TRUE, at);
  // The final TRUE makes the number signed, so a negative level survives the cast to UINT and
  // appears with its minus sign.
  SetDlgItemInt(dialog, bar + 1, UINT(at), TRUE);
  return true;
}

// Gives an empty string when the catalogue has no text; the paper probe relies on that to leave
// out codes without a name.
std::string catalog_text(uint32_t id) {
  char t[300];
  return msg_get_id(id, t, sizeof t) ? std::string(t) : std::string();
}

// Fills the dialog again from the settings record, after the first paint, a configuration or a new
// choice of scanner. The result of the read is not looked at here: a failure reaches
// scan_update_ok through the valid flag and leaves OK disabled.
void read_again(HWND dialog) {
  HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  // A disabled dialog takes no mouse or keyboard input, so no click reaches the controls while
  // their lists are being emptied and refilled.
  EnableWindow(dialog, FALSE);
  scan_read_capabilities(dialog, &g_settings_record, g_settings_record.scanner_index, 1,
                         g_settings_record.scan_resolution, g_settings_record.paper_size);
  EnableWindow(dialog, TRUE);
  SetActiveWindow(dialog);
  check(dialog, 5513, g_settings_record.landscape != 0);
  scan_update_ok(dialog);
  SetCursor(old);
}

// The list dialog loads modules itself, so the current one is let go first. Its result can be
// ignored: OK has put the new scanner into the settings record, Cancel has left the record alone,
// and read_again loads whichever one the record names.
void run_list(HWND dialog) {
  scan_unload_module();
  DialogBoxParamA(g_instance, MAKEINTRESOURCEA(kScanListDialog), dialog, scan_list_dialog_proc, 0);
  read_again(dialog);
}

// Tries the paper with the landscape offset in a session of its own, opened and closed here. No
// module, no session or no set_param all count as not accepted.
bool landscape_accepted(HWND dialog, int32_t code) {
  HMODULE m = scan_load_module(g_settings_record.scanner_name, g_settings_record.scanner_index, dialog);
  ScanSession* s = m ? scan_open_session(m, dialog) : nullptr;
  if (!s) return false;
  const bool ok = s->ops.set_param && s->ops.set_param(s, kScanParamPaper, code + kScanLandscape) >= 0;
  scan_close_session(m, s);
  return ok;
}

// Takes the controls into the settings record, saves it and ends the dialog. Without a selected
// resolution and paper it returns early, and the dialog stays open with nothing changed.
void options_ok(HWND dialog) {
  const int32_t res = int32_t(SendDlgItemMessageA(dialog, 5510, LB_GETCURSEL, 0, 0));
  const int32_t fmt = int32_t(SendDlgItemMessageA(dialog, 5511, LB_GETCURSEL, 0, 0));
  if (res < 0 || fmt < 0 || size_t(fmt) >= g_options->paper_codes.size()) return;
  SettingsRecord& r = g_settings_record;
  // The stored modes are 0 for black and white, 2 for greyscale and 3 for colour;
  // scan_read_capabilities maps them back to the buttons 5569 to 5571 in the same way.
  r.scan_mode = checked(dialog, 5571) ? 3 : checked(dialog, 5570) ? 2 : 0;
  char t[32] = "";
  SendDlgItemMessageA(dialog, 5510, LB_GETTEXT, WPARAM(res), LPARAM(t));
  // The row text is the value itself, written as plain digits by the probe: "300" becomes 300.
  // With at most three digits the 32 bytes are ample.
  r.scan_resolution = std::atoi(t);
  r.paper_size = g_options->paper_codes[size_t(fmt)];
  if (shown(dialog, 5527)) scan_supports_invert(checked(dialog, 5527) ? 1 : 0);
  r.digital_camera = checked(dialog, 5529);
  r.force_300dpi = checked(dialog, 5530) ? 1 : 0;
  r.reduce_resolution = checked(dialog, 5531);
  r.landscape = checked(dialog, 5513);
  // A hidden bar means either no range or automatic exposure, and both are stored as the automatic
  // level. The number comes from field 5505, which is never visible but is kept in step with the
  // bar by set_up_range and track.
  r.brightness = shown(dialog, 5504) ? int32_t(GetDlgItemInt(dialog, 5505, nullptr, TRUE)) : kAutomaticLevel;
  r.contrast = shown(dialog, 5507) ? int32_t(GetDlgItemInt(dialog, 5508, nullptr, TRUE)) : kAutomaticLevel;
  // A hidden box can still carry a check mark, so visibility is tested as well before the option
  // or the feeder counts as chosen.
  r.scan_option = shown(dialog, 5519) && checked(dialog, 5519) ? 1 : 0;
  r.feeder = shown(dialog, 5526) && checked(dialog, 5526) ? 1 : 0;
  r.input_source = kSourceScanner;
  if (g_main_window && GetMenu(g_main_window))
    EnableMenuItem(GetMenu(g_main_window), 5494,
                   MF_BYCOMMAND | (_strnicmp(r.scanner_name, "twain", 5) == 0 ? MF_ENABLED : MF_GRAYED));
  delete g_options;
  g_options = nullptr;
  tb_sync_with_settings();
  set_write_profile();
  scan_unload_module();
  EndDialog(dialog, IDOK);
}

// Moves a bar by one step or one page and copies the position to its value field. A page is a
// twentieth of the range but at least 1: 100 for -1000 to 1000, and 1 for 0 to 10. Other codes,
// such as dragging, take the position the bar reports.
void track(HWND dialog, HWND bar, int32_t code) {
  const int32_t lo = int32_t(SendMessageA(bar, TBM_GETRANGEMIN, 0, 0));
  const int32_t hi = int32_t(SendMessageA(bar, TBM_GETRANGEMAX, 0, 0));
  int32_t v = int32_t(SendMessageA(bar, TBM_GETPOS, 0, 0));
  const int32_t page = (hi - lo) / 20 > 1 ? (hi - lo) / 20 : 1;
  switch (code) {
    case SB_LINELEFT: v -= 1; break;
    case SB_LINERIGHT: v += 1; break;
    case SB_PAGELEFT: v -= page; break;
    case SB_PAGERIGHT: v += page; break;
    default: break;
  }
  // The limit is applied before the value is used, since the number field would otherwise show a
  // step beyond the end of the bar.
  v = v < lo ? lo : v > hi ? hi : v;
  SendMessageA(bar, TBM_SETPOS, TRUE, v);
  SetDlgItemInt(dialog, GetDlgCtrlID(bar) + 1, UINT(v), TRUE);
}

}  // namespace

// False from the opening until the posted read has run, because the first paint sets initialised
// and busy together. True does not mean that a scanner was found; the valid flag tells that.
bool scan_options_ready() { return g_options && g_options->initialised && !g_options->busy; }

// Hides the level bars while automatic exposure is checked. This has an effect beyond the display:
// options_ok reads a hidden bar as the automatic level.
void scan_show_exposure(HWND dialog) {
  const bool automatic = checked(dialog, 5519);
  // Only the controls of available ranges come back (a bar without a range stays hidden).
  const bool bright = g_options && g_options->brightness, contrast = g_options && g_options->contrast;
  for (int32_t id : {5504, 5506, 1347, 1348}) show(dialog, id, bright && !automatic);
  for (int32_t id : {5507, 5509}) show(dialog, id, contrast && !automatic);
}

void scan_update_ok(HWND dialog) {
  bool selected = true;
  for (int32_t id : {5510, 5511}) {
    const LRESULT n = SendDlgItemMessageA(dialog, id, LB_GETCOUNT, 0, 0);
    // A list with one row gets it selected, and a longer list without a selection gets its first
    // row; an empty list stays unselected and keeps OK disabled. LB_SETCURSEL sends no
    // LBN_SELCHANGE, so the handler that calls this is not entered again.
    if (n == 1 || (n > 0 && SendDlgItemMessageA(dialog, id, LB_GETCURSEL, 0, 0) < 0))
      SendDlgItemMessageA(dialog, id, LB_SETCURSEL, 0, 0);
    selected = selected && SendDlgItemMessageA(dialog, id, LB_GETCURSEL, 0, 0) >= 0;
  }
  EnableWindow(GetDlgItem(dialog, IDOK), g_options && g_options->valid && selected);
}

// Fills the controls with what the module and a trial session accept, preselecting `resolution`
// and `paper` where offered. Answers 0, or -1 when another read is running, the module does not
// load, or there is no session that takes parameters.
int32_t scan_read_capabilities(HWND dialog, SettingsRecord* settings, int32_t index, int32_t from_settings,
                               int32_t resolution, int32_t paper) {
  if (!g_options || g_options->busy) return -1;
  HMODULE m = scan_load_module(settings->scanner_name, index, dialog);
  if (!m) {
    g_options->valid = false;
    return -1;
  }
  // From here on there must be no early return: busy is cleared at the bottom, and if it stayed
  // set, each later read would be refused and scan_options_ready would stay false.
  g_options->busy = true;
  SetDlgItemTextA(dialog, 5517, scan_module_model_name(m, index));
  show(dialog, 5525, (scan_command(kScanCmdMayConfigure) & 0xFFFF) != 0);
  scan_command(kScanCmdAsked);
  g_options->brightness = set_up_range(dialog, 5504, {5506, 1347, 1348}, scan_command(kScanCmdBrightnessRange),
                                       &settings->brightness, from_settings);
  g_options->contrast =
      set_up_range(dialog, 5507, {5509}, scan_command(kScanCmdContrastRange), &settings->contrast, from_settings);
  SendDlgItemMessageA(dialog, 5510, LB_RESETCONTENT, 0, 0);
  SendDlgItemMessageA(dialog, 5511, LB_RESETCONTENT, 0, 0);
  g_options->paper_codes.clear();
  int32_t result = -1;
  ScanSession* s = scan_open_session(m, dialog);
  if (s && s->ops.set_param) {
    // A parameter counts as accepted when the module's answer is not negative. Each probe really
    // sets the parameter in the session, which is why a session is opened for it and closed
    // afterwards.
    auto accepts = [s](int32_t code, int32_t value) { return s->ops.set_param(s, code, value) >= 0; };
    const bool exposure = accepts(kScanParamOption, 1);
    show(dialog, 5519, exposure);
    check(dialog, 5519, exposure && settings->scan_option);
    scan_show_exposure(dialog);
    const bool loaded = scan_feeder_loaded(s) != 0;
    show(dialog, 5526, loaded);
    // An available feeder is switched on in the settings at once; the click handler of 5526
    // likewise refuses to clear the box in that case.
    if (loaded && scan_feeder_available()) settings->feeder = 1;
    check(dialog, 5526, settings->feeder != 0);
    CheckRadioButton(dialog, 5569, 5571, settings->scan_mode == 2 ? 5570 : settings->scan_mode == 3 ? 5571 : 5569);
    check(dialog, 5529, settings->digital_camera != 0);
    check(dialog, 5530, settings->force_300dpi != 0);
    check(dialog, 5531, settings->reduce_resolution != 0);
    const int32_t invert = scan_supports_invert(-1);
    show(dialog, 5527, invert != 0);
    check(dialog, 5527, invert != 0);
    for (int32_t dpi : kResolutions) {
      // The answer of the call is not enough here: the session field is read back, and the
      // resolution is offered when the field holds exactly the value asked for. If 225 is sent and
      // the field then holds 200, 225 is left out.
      accepts(kScanParamResolution, dpi);
      if (int32_t(s->language_or_dpi) != dpi) continue;
      char t[16];
      std::snprintf(t, sizeof t, "%i", dpi);
      const LRESULT at = SendDlgItemMessageA(dialog, 5510, LB_ADDSTRING, 0, LPARAM(t));
      if (dpi == resolution) SendDlgItemMessageA(dialog, 5510, LB_SETCURSEL, WPARAM(at), 0);
    }
    for (int32_t code = 0; code < kPaperCodes; ++code) {
      if (code == kHandyPaper || !accepts(kScanParamPaper, code)) continue;
      // The name's id is the id of the first paper plus the code, so the paper texts must lie in
      // the catalogue one after another in code order.
      const std::string name = catalog_text(CAT_PAPER_A0 + uint32_t(code));
      if (name.empty()) continue;
      const LRESULT at = SendDlgItemMessageA(dialog, 5511, LB_ADDSTRING, 0, LPARAM(name.c_str()));
      g_options->paper_codes.push_back(code);
      if (code == paper) {
        SendDlgItemMessageA(dialog, 5511, LB_SETCURSEL, WPARAM(at), 0);
        // Landscape is probed here for the preselected paper alone; for another paper
        // landscape_accepted asks when the selection changes.
        EnableWindow(GetDlgItem(dialog, 5513), accepts(kScanParamPaper, code + kScanLandscape));
      }
    }
    if (g_options->paper_codes.size() == 1 &&
        (g_options->paper_codes[0] == kHandyPaper || g_options->paper_codes[0] == kCustomPaper))
      EnableWindow(GetDlgItem(dialog, 5513), FALSE);
    result = 0;
  }
  if (s) scan_close_session(m, s);
  g_options->busy = false;
  g_options->valid = result == 0;
  InvalidateRect(dialog, nullptr, TRUE);
  tb_sync_with_settings();
  return result;
}

// The dialog's life runs from WM_INITDIALOG, which builds the state, through the first paint and
// the posted read, to OK or Cancel, which delete it. Boxes 5519 and 5526 are flipped by this code,
// so in the template they must not be automatic check boxes, or each click would cancel itself.
INT_PTR CALLBACK scan_options_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG: {
      pv_place_window(dialog, 0);
      static const std::pair<int32_t, uint32_t> kTexts[] = {
          {IDOK, CAT_OK}, {IDCANCEL, CAT_CANCEL_1B9D}, {1344, CAT_TYPE_1BAB}, {5518, CAT_SCANNER_MODEL},
          {5525, CAT_CONFIG}, {5509, CAT_CONTRAST}, {5506, CAT_BRIGHTNESS_1B99}, {1347, CAT_DARKEN},
          {1348, CAT_LIGHTEN}, {5527, CAT_INVERT}, {5529, CAT_DIGITAL_CAMERA}, {1345, CAT_RESOLUTION},
          {1346, CAT_FORMAT_1B9F}, {5513, CAT_LANDSCAPE}};
      for (const auto& t : kTexts) msg_set_item_text(dialog, t.first, t.second);
      SetWindowTextA(dialog, catalog_text(CAT_SCANNER_1B95).c_str());
      for (const auto& mode : {std::make_pair(5569, CAT_BLACK_AND_WHITE), std::make_pair(5570, CAT_GREYSCALE),
                               std::make_pair(5571, CAT_COLOR)}) {
        char t[100];
        if (msg_get_id(mode.second, t, sizeof t)) SetDlgItemTextA(dialog, mode.first, msg_strip_mnemonic(t));
      }
      DestroyWindow(GetDlgItem(dialog, 1349));
      // The two number fields stay out of sight yet remain in use: they carry the levels that
      // options_ok reads.
      show(dialog, 5505, false);
      show(dialog, 5508, false);
      delete g_options;
      g_options = new OptionsState;
      std::snprintf(g_options->name, sizeof g_options->name, "%s", g_settings_record.scanner_name);
      g_options->index = g_settings_record.scanner_index;
      return TRUE;
    }
    case WM_PAINT:
      if (g_options && !g_options->initialised) {
        g_options->initialised = true;
        // Set before the message is posted, so scan_options_ready stays false in between. The
        // handler must clear it before read_again, since scan_read_capabilities refuses to run
        // while it is set.
        g_options->busy = true;  // until the capabilities are read
        PostMessageA(dialog, kReadCapabilities, 0, 0);
      }
      return FALSE;
    case kReadCapabilities:
      if (g_options) g_options->busy = false;
      read_again(dialog);
      // When the scanner in the settings cannot be used, the list opens at once for another
      // choice.
      if (g_options && !g_options->valid) run_list(dialog);
      return TRUE;
    case WM_HSCROLL:
      if (lparam) track(dialog, reinterpret_cast<HWND>(lparam), LOWORD(wparam));
      return TRUE;
    case WM_COMMAND: {
      const int32_t id = LOWORD(wparam);
      if (id == 5511 && HIWORD(wparam) == LBN_SELCHANGE) {
        const LRESULT at = SendDlgItemMessageA(dialog, 5511, LB_GETCURSEL, 0, 0);
        if (g_options && at >= 0 && size_t(at) < g_options->paper_codes.size())
          EnableWindow(GetDlgItem(dialog, 5513), landscape_accepted(dialog, g_options->paper_codes[size_t(at)]));
        scan_update_ok(dialog);
      } else if (id == 5510 && HIWORD(wparam) == LBN_SELCHANGE) {
        scan_update_ok(dialog);
      } else if (id == 5526) {
        if (scan_feeder_available()) MessageBeep(MB_OK), check(dialog, 5526, true);
        else check(dialog, 5526, !checked(dialog, 5526));
      } else if (id == 5519) {
        check(dialog, 5519, !checked(dialog, 5519));
        scan_show_exposure(dialog);
      } else if (id == 5525) {
        scan_configure(dialog, g_settings_record.scanner_name, g_settings_record.scanner_index, 1);
        // The configuration may have changed the module's current source, so its index is taken
        // over before reading again; -1 means there is none and keeps the old index.
        const int32_t chosen = scan_current_source_index();
        if (chosen >= 0) g_settings_record.scanner_index = chosen;
        read_again(dialog);
      } else if (id == 5518) {
        run_list(dialog);
      } else if (id == IDOK) {
        if (g_options) options_ok(dialog);
      } else if (id == IDCANCEL) {
        if (g_options) {
          // The scanner list and the configuration button write straight into the settings record,
          // so Cancel has to put the scanner of the opening back.
          std::snprintf(g_settings_record.scanner_name, sizeof g_settings_record.scanner_name, "%s", g_options->name);
          g_settings_record.scanner_index = g_options->index;
        }
        delete g_options;
        g_options = nullptr;
        scan_unload_module();
        EndDialog(dialog, IDCANCEL);
      }
      return TRUE;
    }
    default: return FALSE;
  }
}

// Answers -1 without opening anything when nobody is at the screen or scans are pending, otherwise
// the dialog's result, IDOK or IDCANCEL. g_ui_idle is 0 for as long as the dialog is up.
int32_t scan_options_command(HWND window) {
  if (ui_unattended() || scan_warn_pending(window)) return -1;
  // The static initialiser runs on the first call and registers the common controls; the dialog's
  // track bars need their window class before the dialog is created.
  static bool controls = (InitCommonControls(), true);
  (void)controls;
  g_ui_idle = 0;
  const INT_PTR r = DialogBoxParamA(g_instance, MAKEINTRESOURCEA(kScanOptionsDialog), window, scan_options_dialog_proc, 0);
  scan_unload_module();
  g_ui_idle = 1;
  tb_sync_with_settings();
  ui_set_title();
  return int32_t(r);
}

// The entries live in static variables shared by all messages, so one such dialog can be open at a
// time. OK writes the chosen module and source into the settings record; Cancel leaves the record
// alone.
INT_PTR CALLBACK scan_list_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  static std::vector<ListEntry>* entries = nullptr;
  static bool filled = false;
  switch (message) {
    case WM_INITDIALOG:
      delete entries;
      entries = new std::vector<ListEntry>;
      filled = false;
      SetWindowTextA(dialog, catalog_text(CAT_TYPE_1BAB).c_str());
      msg_set_item_text(dialog, IDOK, CAT_OK);
      msg_set_item_text(dialog, IDCANCEL, CAT_CANCEL_1B9D);
      return TRUE;
    case WM_PAINT:
      if (!filled) filled = true, PostMessageA(dialog, kFillList, 0, 0);
      return FALSE;
    case kFillList: {
      HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
      int32_t selected = -1;
      WIN32_FIND_DATAA fd;
      // The pattern is appended directly, so g_program_dir must end with a path separator. The
      // names are gathered and the search closed before the first module is loaded.
      HANDLE h = FindFirstFileA((std::string(g_program_dir) + "*.d32").c_str(), &fd);
      std::vector<std::string> files;
      if (h != INVALID_HANDLE_VALUE) {
        do files.push_back(fd.cFileName);
        while (FindNextFileA(h, &fd));
        FindClose(h);
      }
      for (std::string name : files) {
        // Cuts off the four characters of ".d32", because scan_load_module is given the bare name.
        name.resize(name.size() - 4);
        HMODULE m = scan_load_module(name.c_str(), -1, dialog);
        if (!m) continue;  // not a module the program can drive
        // The low word of the answer is the highest source index, not the number of sources: 0
        // means one source, 2 means three.
        const int32_t count = (scan_command(kScanCmdSourceCount) & 0xFFFF) + 1;
        for (int32_t i = 0; i < count; ++i) {
          const LRESULT at = SendDlgItemMessageA(dialog, 5512, LB_ADDSTRING, 0, LPARAM(scan_module_model_name(m, i)));
          // The row remembers its place in entries, so the size must be read before the push_back
          // below. Through this number a row finds its entry wherever the list box has put it.
          SendDlgItemMessageA(dialog, 5512, LB_SETITEMDATA, WPARAM(at), LPARAM(entries->size()));
          if (_stricmp(name.c_str(), g_settings_record.scanner_name) == 0 && i == g_settings_record.scanner_index)
            selected = int32_t(at);
          entries->push_back({name, i});
        }
      }
      scan_unload_module();
      // Without a match the -1 clears the selection, and OK then falls back to the first row.
      SendDlgItemMessageA(dialog, 5512, LB_SETCURSEL, WPARAM(selected), 0);
      SetCursor(old);
      if (entries->size() == 1 && set_read_profile(nullptr, false) != 0) {
        SendDlgItemMessageA(dialog, 5512, LB_SETCURSEL, 0, 0);
        // Posted rather than called, so that OK is handled as if pressed, after this message has
        // finished.
        PostMessageA(dialog, WM_COMMAND, IDOK, 0);
      }
      return TRUE;
    }
    case WM_COMMAND: {
      const int32_t id = LOWORD(wparam);
      if (id == IDOK || (id == 5512 && HIWORD(wparam) == LBN_DBLCLK)) {
        if (entries && !entries->empty()) {
          LRESULT at = SendDlgItemMessageA(dialog, 5512, LB_GETCURSEL, 0, 0);
          if (at < 0) at = 0;
          // A reference into the vector, so the entry must be used up before entries is deleted
          // below.
          const ListEntry& e = (*entries)[size_t(SendDlgItemMessageA(dialog, 5512, LB_GETITEMDATA, WPARAM(at), 0))];
          SettingsRecord& r = g_settings_record;
          // Compared before the record is overwritten; afterwards the old scanner would be lost
          // and the levels could not be reset.
          const bool changed = _stricmp(r.scanner_name, e.module.c_str()) != 0 || r.scanner_index != e.index;
          std::snprintf(r.scanner_name, 9, "%s", e.module.c_str());
          r.scanner_index = e.index;
          r.input_source = kSourceScanner;
          set_write_profile();
          // Levels suit the range of one scanner, so another module or source goes back to
          // automatic, which set_up_range turns into the middle of the new range.
          if (changed) r.brightness = r.contrast = kAutomaticLevel;
        }
        delete entries;
        entries = nullptr;
        EndDialog(dialog, IDOK);
      } else if (id == IDCANCEL) {
        delete entries;
        entries = nullptr;
        EndDialog(dialog, IDCANCEL);
      }
      return TRUE;
    }
    default: return FALSE;
  }
}

namespace {
// Hands the model name from scan_one_page_check to the dialog procedure. It is set just before the
// dialog opens and read in WM_INITDIALOG.
const char* g_one_page_model = "";
}

INT_PTR CALLBACK scan_one_page_dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
  if (message == WM_INITDIALOG) {
    char model[101];
    std::snprintf(model, sizeof model, "%s", g_one_page_model);
    SetDlgItemTextA(dialog, 5568, msg_fill(catalog_text(CAT_PLEASE_PUT_A_SINGLE).c_str(), {model}).c_str());
    msg_set_item_text(dialog, 5569, CAT_ALWAYS_SHOW_THIS_MESSAGE);
    check(dialog, 5569, true);
    SetWindowTextA(dialog, g_caption);
    SetFocus(GetDlgItem(dialog, IDOK));
    // FALSE tells Windows that the focus has been set here; TRUE would move it to the first
    // control.
    return FALSE;
  }
  if (message == WM_COMMAND && LOWORD(wparam) == IDOK) {
    // The box starts checked, so a cleared box is a deliberate choice. It is stored on OK; Cancel
    // ends the dialog with -1 and leaves the reminder on.
    if (!checked(dialog, 5569)) WriteProfileStringA("twain", "msg_one_page_read", "0");
    EndDialog(dialog, 0);
    return TRUE;
  }
  if (message == WM_COMMAND && LOWORD(wparam) == IDCANCEL) {
    EndDialog(dialog, -1);
    return TRUE;
  }
  return FALSE;
}

// 0 lets the scan go on: the module does not ask for single pages, the reminder is switched off in
// WIN.INI (a missing entry counts as on), nobody is there, or the user pressed OK. Cancel gives
// -1.
int32_t scan_one_page_check(HMODULE module, int32_t index, HWND window) {
  if (!scan_command(kScanCmdOnePage) || !GetProfileIntA("twain", "msg_one_page_read", 1)) return 0;
  if (ui_unattended()) return 0;  // nobody to put a page in: the scan goes on without the reminder
  g_one_page_model = scan_module_model_name(module, index);
  return int32_t(DialogBoxParamA(g_instance, MAKEINTRESOURCEA(kScanOnePageDialog), window, scan_one_page_dialog_proc, 0));
}
