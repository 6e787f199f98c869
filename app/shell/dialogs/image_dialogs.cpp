// The Save dialog of the image saves, their error report and host, and the Adjust Image
// dialog (see image_dialogs.h). The Save dialog's hook handles the template's controls: the
// check box text from two catalog texts, the quality slider 1..10 from the settings, shown
// only while the chosen type is JPEG. Adjust Image keeps a pending flag that Apply clears;
// every Apply binarises the page again from its undespeckled source and despeckles the
// result, so a smaller despeckle size brings removed dots back.
#include "app/shell/dialogs/image_dialogs.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/images/page_filters.h"
#include "app/settings/settings_record.h"
#include "app/shell/services/box_gate.h"
#include "app/shell/services/catalog.h"
#include "app/shell/resources/catalog_ids.h"
#include "app/shell/services/error_reporter.h"
#include "app/shell/resources/image_dialog_ids.h"
#include "app/shell/services/later_parts.h"
#include "app/shell/services/progress.h"
#include "app/shell/services/settings_win32.h"
#include "app/shell/services/shell_globals.h"
#include "app/zones/zone_table.h"
#include "platform/imaging/imaging_write.h"
#include "platform/imaging/page_saving.h"

namespace {

// Bridges the program and two callback tables. isave_install_host fills an IsaveHost, through
// which the save code fetches pages, asks for a path, reports errors and gets picture memory. Its
// ask_path runs the common Save dialog, whose hook passes the check box back through file-level
// flags, so one such dialog can run at a time. Adjust Image works on an AdjustService: control
// changes mark the dialog pending, apply_pending collects the control values, and pbm_adjust_apply
// rebuilds the page bitmap. OK then saves and stores the result, while Cancel reloads the saved
// bilevel image.
constexpr int32_t kDefaultQuality = 8;
constexpr int32_t kHelpAdjustImage = 104;

// The buffer starts zeroed, so a lookup that writes nothing gives an empty string.
std::string text(uint32_t id) {
  char buffer[512] = {};
  msg_get_id(id, buffer, sizeof buffer);
  return buffer;
}

// ---- the Save dialog ----

bool g_source_flag = false;   // the source flag while the dialog runs
// Set by isave_ask_with_source before the dialog opens. It enables the check box and lets a change
// to JPEG tick it.
bool g_has_source = false;    // a page of the range has a source image

// Runs once when the dialog is ready and again at each type change. A null record counts as not
// JPEG. Choosing JPEG ticks the source box when there is a source; going back to another type
// leaves the tick as it is.
void on_type_change(HWND dialog, const OPENFILENAMEA* ofn) {
  const bool jpeg = ofn && isave_kit_format(int32_t(ofn->nFilterIndex)) == kKitSaveJpeg;
  isave_show_quality(dialog, jpeg, false);
  if (jpeg && g_has_source) CheckDlgButton(dialog, IDC_SAVE_SOURCE, BST_CHECKED);
}

// The save code keeps a pointer to this host, so it has to outlive every save; hence file scope.
IsaveHost g_host;

// Copies the program's present page and job values into the host. The batch flag is set last
// because the assignment to job replaces the whole structure.
void refresh(IsaveHost* host) {
  host->page_count = pipe_page_count();
  host->current = pipe_current_page();
  host->job = pipe_job_image_values();
  host->job.batch = g_batch_mode != 0;
}

// Turns the flat x, y list of a zone into points. n counts numbers, not points: n = 8 gives 4
// points, and an odd number left at the end is dropped. The buffer is sized to the whole vertex
// pool, so an outline drawn from that pool fits.
std::vector<KitPoint> outline_of(int32_t i) {
  std::vector<int16_t> c(static_cast<size_t>(kZoneVertexPool));
  const int32_t n = ze_outline(g_zone_table, i, c.data());
  std::vector<KitPoint> v;
  for (int32_t k = 0; k + 1 < n; k += 2) v.push_back({c[size_t(k)], c[size_t(k + 1)]});
  return v;
}

// The one picture block that picture_alloc hands out. The handle is kept because freeing needs it,
// while the caller only gets the locked address.
HGLOBAL g_picture = nullptr;

// ---- Adjust Image ----

AdjustService g_program_service;
// Null means that the program's record has to be fetched at the next service() call; otherwise it
// points to g_program_service or to a service set from outside.
AdjustService* g_service = nullptr;
// True while the controls may differ from what was last applied. It goes together with the enabled
// state of the Apply button, so change it through set_pending.
bool g_pending = false;
// The display setting from before the dialog opened, put back by restore_display on both OK and
// Cancel.
int32_t g_saved_display = 0;

// Fills the program's service on first use and then returns the same record until the pointer is
// cleared. Values read from it are therefore those of the moment the dialog opened.
AdjustService& service() {
  if (!g_service) {
    g_program_service = pipe_adjust_service();
    g_service = &g_program_service;
  }
  return *g_service;
}

void set_pending(HWND dialog, bool pending) {
  g_pending = pending;
  EnableWindow(GetDlgItem(dialog, IDC_ADJ_APPLY), pending);
}

// Size 0 has its own text, the others put the number into the catalog's format. The warning starts
// above 2: size 2 shows an empty warning, size 3 shows the text.
void despeckle_label(HWND dialog, int32_t size) {
  char label[200];
  if (size == 0) {
    std::snprintf(label, sizeof label, "%s", text(CAT_DESPECKLE_OFF).c_str());
  } else {
    std::snprintf(label, sizeof label, text(CAT_DESPECKLE_DOTS).c_str(), size);
  }
  SetDlgItemTextA(dialog, IDC_ADJ_DESPECKLE_GROUP, label);
  SetDlgItemTextA(dialog, IDC_ADJ_WARNING, size > 2 ? text(CAT_DESPECKLE_WARNING).c_str() : "");
}

// A bilevel source (kind 0) has no brightness or colour to work on, so only despeckling stays
// usable. The slider group needs both a grey or colour source and the Manual button. Smoothing is
// also off for an enlarged page.
void adjust_enabling(HWND dialog) {
  const AdjustService& s = service();
  const bool colour = s.source_kind != 0;
  const bool manual = colour && IsDlgButtonChecked(dialog, IDC_ADJ_MANUAL) == BST_CHECKED;
  EnableWindow(GetDlgItem(dialog, IDC_ADJ_SMOOTH), colour && !s.enlarged);
  for (int id : {IDC_ADJ_BRIGHT_GROUP, IDC_ADJ_AUTOMATIC, IDC_ADJ_MANUAL}) EnableWindow(GetDlgItem(dialog, id), colour);
  for (int id : {IDC_ADJ_BRIGHT_SLIDER, IDC_ADJ_BRIGHT_VALUE, IDC_ADJ_LIGHTEN, IDC_ADJ_DARKEN})
    EnableWindow(GetDlgItem(dialog, id), manual);
}

int32_t slider(HWND dialog, int id) { return int32_t(SendDlgItemMessageA(dialog, id, TBM_GETPOS, 0, 0)); }

// Does nothing when the last Apply still matches the controls, so OK straight after Apply doesn't
// process the page twice. Automatic is passed on as brightness -1, which the slider range of 10 to
// 245 can't produce. The pending flag is cleared last, after the repaint.
void apply_pending(HWND dialog) {
  if (!g_pending) return;
  const bool smoothing = !service().enlarged && IsDlgButtonChecked(dialog, IDC_ADJ_SMOOTH) == BST_CHECKED;
  const int32_t brightness =
      IsDlgButtonChecked(dialog, IDC_ADJ_AUTOMATIC) == BST_CHECKED ? -1 : slider(dialog, IDC_ADJ_BRIGHT_SLIDER);
  pbm_adjust_apply(slider(dialog, IDC_ADJ_DESPECKLE_SLIDER), smoothing ? 1 : 0, brightness);
  if (service().repaint) service().repaint();
  set_pending(dialog, false);
}

void restore_display() {
  g_settings_record.display_bilevel = g_saved_display;
  if (service().repaint) service().repaint();
}

// Fills the controls from the service and turns the bilevel display on while the dialog is up. It
// ends with pending set, so OK without touching anything still applies the stored values once.
void adjust_open(HWND dialog) {
  AdjustService& s = service();
  char caption[200] = {};
  msg_get_id(CAT_ADJUST_IMAGE_CTRL_J, caption, sizeof caption);
  // The menu text doubles as the caption, so its mnemonic sign, trailing dots and the shortcut
  // after the tab are cut off in place.
  msg_cut_at_tab(msg_cut_at_dots(msg_strip_mnemonic(caption)));
  SetWindowTextA(dialog, caption);
  const struct {
    int id;
    uint32_t cat;
  } texts[] = {{IDOK, CAT_OK},
               {IDCANCEL, CAT_CANCEL},
               {IDC_ADJ_APPLY, CAT_APPLY},
               {IDC_ADJ_SMOOTH, CAT_SMOOTHEN_COLOUR},
               {IDC_ADJ_BRIGHT_GROUP, CAT_BRIGHTNESS},
               {IDC_ADJ_AUTOMATIC, CAT_AUTOMATIC},
               {IDC_ADJ_MANUAL, CAT_MANUAL},
               {IDC_ADJ_LIGHTEN, CAT_LIGHTEN},
               {IDC_ADJ_DARKEN, CAT_DARKEN},
               {IDC_ADJ_HELP, CAT_HELP}};
  for (const auto& t : texts) SetDlgItemTextA(dialog, t.id, text(t.cat).c_str());
  // The largest dot size can be set in the profile under the program's section; 20 holds when the
  // entry is absent. The same number is shown at the slider's right end.
  const int32_t most = int32_t(GetProfileIntA(g_app_name, "max_despeckle", 20));
  SendDlgItemMessageA(dialog, IDC_ADJ_DESPECKLE_SLIDER, TBM_SETRANGE, TRUE, MAKELPARAM(0, most));
  SetDlgItemTextA(dialog, IDC_ADJ_DESPECKLE_MIN, "0");
  SetDlgItemInt(dialog, IDC_ADJ_DESPECKLE_MAX, UINT(most), FALSE);
  SendDlgItemMessageA(dialog, IDC_ADJ_BRIGHT_SLIDER, TBM_SETRANGE, TRUE, MAKELPARAM(10, 245));
  if (!s.enlarged) CheckDlgButton(dialog, IDC_ADJ_SMOOTH, s.smoothing ? BST_CHECKED : BST_UNCHECKED);
  CheckRadioButton(dialog, IDC_ADJ_AUTOMATIC, IDC_ADJ_MANUAL, s.brightness == -1 ? IDC_ADJ_AUTOMATIC : IDC_ADJ_MANUAL);
  // Automatic has no position of its own, so the slider rests at 127, the middle of 10 to 245,
  // ready for a switch to Manual.
  const int32_t brightness = s.brightness == -1 ? 127 : s.brightness;
  SendDlgItemMessageA(dialog, IDC_ADJ_BRIGHT_SLIDER, TBM_SETPOS, TRUE, brightness);
  SetDlgItemInt(dialog, IDC_ADJ_BRIGHT_VALUE, UINT(brightness), FALSE);
  SendDlgItemMessageA(dialog, IDC_ADJ_DESPECKLE_SLIDER, TBM_SETPOS, TRUE, s.despeckle);
  despeckle_label(dialog, s.despeckle);
  // The old value has to be saved before the setting is overwritten, or closing the dialog would
  // leave the display bilevel.
  g_saved_display = g_settings_record.display_bilevel;
  g_settings_record.display_bilevel = 1;
  if (s.repaint) s.repaint();
  adjust_enabling(dialog);
  SetFocus(GetDlgItem(dialog, IDC_ADJ_APPLY));
  set_pending(dialog, true);
}

}  // namespace

// ---- the Save dialog ----

void isave_show_quality(HWND dialog, bool show, bool initialise) {
  // The range goes in before the position, because a trackbar clamps a position to its current
  // range. A quality outside 1 to 10 is corrected in the settings record itself: 0 or 11 becomes
  // 8, and 8 is what a confirmed save writes back.
  if (initialise) {
    SendDlgItemMessageA(dialog, IDC_SAVE_QUALITY, TBM_SETRANGE, TRUE, MAKELPARAM(1, 10));
    if (g_settings_record.qfactor < 1 || g_settings_record.qfactor > 10) g_settings_record.qfactor = kDefaultQuality;
    SendDlgItemMessageA(dialog, IDC_SAVE_QUALITY, TBM_SETPOS, TRUE, g_settings_record.qfactor);
  }
  for (int id : {IDC_SAVE_QUALITY, IDC_SAVE_QUALITY_GROUP, IDC_SAVE_LEAST, IDC_SAVE_BEST})
    ShowWindow(GetDlgItem(dialog, id), show ? SW_SHOW : SW_HIDE);
}

// Here `dialog` is the child window made from the template, not the common dialog around it, so
// the template's controls are reached directly. Returning 0 leaves the default handling to the
// common dialog, and on CDN_FILEOK it accepts the file.
UINT_PTR CALLBACK isave_dialog_hook(HWND dialog, UINT message, WPARAM /*wparam*/, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    const std::string check = text(CAT_GREYSCALE) + " / " + text(CAT_COLOR);
    SetDlgItemTextA(dialog, IDC_SAVE_SOURCE, check.c_str());
    SetDlgItemTextA(dialog, IDC_SAVE_QUALITY_GROUP, text(CAT_QUALITY).c_str());
    SetDlgItemTextA(dialog, IDC_SAVE_LEAST, text(CAT_QUALITY_LEAST).c_str());
    SetDlgItemTextA(dialog, IDC_SAVE_BEST, text(CAT_QUALITY_BEST).c_str());
    EnableWindow(GetDlgItem(dialog, IDC_SAVE_SOURCE), g_has_source);
    return 0;
  }
  if (message != WM_NOTIFY) return 0;
  const OFNOTIFYA* note = reinterpret_cast<const OFNOTIFYA*>(lparam);
  // The common dialog has finished its own layout by now and passes its record along, so the
  // starting type can decide whether the quality controls show.
  if (note->hdr.code == CDN_INITDONE) {
    isave_show_quality(dialog, false, true);
    on_type_change(dialog, note->lpOFN);
  } else if (note->hdr.code == CDN_TYPECHANGE) {
    on_type_change(dialog, note->lpOFN);
  } else if (note->hdr.code == CDN_FILEOK) {
    // With the box disabled the flag keeps the value it was given before the dialog opened. These
    // controls are gone once the dialog closes, so this is the place to read them.
    if (IsWindowEnabled(GetDlgItem(dialog, IDC_SAVE_SOURCE)))
      g_source_flag = IsDlgButtonChecked(dialog, IDC_SAVE_SOURCE) == BST_CHECKED;
    // Written for other types too: the hidden slider still holds the position set at the start, so
    // a TIFF save puts the same quality back.
    g_settings_record.qfactor = slider(dialog, IDC_SAVE_QUALITY);
  }
  return 0;
}

// Returns 0 for both a cancelled and a failed dialog; kit_format is written only on success. The
// source flag must be set beforehand, as isave_ask_with_source does, because it decides the kind
// of TIFF.
int32_t isave_ask_image_path(HWND owner, char* path, int32_t* kit_format) {
  const int32_t mode = isave_save_mode();
  std::string filter = text(mode == kIsaveModeAll ? CAT_IMAGE_SAVE_TIFF_ONLY : CAT_IMAGE_SAVE_TYPES);
  if (!filter.empty()) {
    // The catalog text ends with its own separator, whichever character that is. A text such as
    // "A|*.a|" becomes A, null, *.a, null, and the string's own terminator supplies the second
    // null that ends a filter list.
    const char separator = filter.back();
    for (char& c : filter)
      if (c == separator) c = '\0';
  }
  char title[200] = {};
  msg_get_id(mode == kIsaveModeCurrent ? CAT_SAVE_FULL_PAGE_AS
                                       : mode == kIsaveModeAll ? CAT_SAVE_ALL_PAGES_AS : CAT_SAVE_GRAPHICS,
             title, sizeof title);
  msg_strip_mnemonic(title);
  char folder[MAX_PATH] = {};
  SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, 0, folder);
  // The common dialog reads this buffer as the proposed file name, so it must hold a valid string,
  // here an empty one.
  path[0] = '\0';
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner;
  ofn.hInstance = g_instance;
  ofn.lpstrFilter = filter.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = path;
  ofn.nMaxFile = MAX_PATH;
  ofn.lpstrInitialDir = folder;
  ofn.lpstrTitle = title;
  ofn.lpstrDefExt = "tif";
  ofn.Flags = OFN_EXPLORER | OFN_ENABLEHOOK | OFN_ENABLETEMPLATE | OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY;
  ofn.lpfnHook = isave_dialog_hook;
  ofn.lpTemplateName = MAKEINTRESOURCEA(IDD_SAVE_IMAGE_EXTRA);
  if (!GetSaveFileNameA(&ofn)) {
    // The extended error is 0 when the user just cancelled, so a message or job error comes only
    // from a dialog that failed.
    const DWORD error = CommDlgExtendedError();
    if (error != 0) {
      char message[64];
      std::snprintf(message, sizeof message, "Error Open dlg : %i", int(error));
      if (g_batch_mode) {
        pipe_set_error(kErrImageSave);
      } else {
        ui_message_box(owner, message, nullptr, MB_OK);
      }
    }
    return 0;
  }
  *kit_format = isave_kit_format(int32_t(ofn.nFilterIndex));
  // Without the source image a TIFF holds the bilevel page. JPEG and the other types keep the
  // format that the filter chose.
  if (!g_source_flag && *kit_format == kKitSaveTiff) *kit_format = kKitSaveTiffBilevel;
  return 1;
}

// Both flags start from the caller's value. After a cancel the flag therefore comes back
// unchanged, and path comes back as whatever the buffer holds, so check the result before using
// it.
bool isave_ask_with_source(HWND owner, bool* source, std::string* path, int32_t* kit_format) {
  char buffer[MAX_PATH] = {};
  g_has_source = *source;
  g_source_flag = *source;
  const bool ok = isave_ask_image_path(owner, buffer, kit_format) != 0;
  *source = g_source_flag;
  *path = buffer;
  return ok;
}

void isave_report_save_error(HWND owner, int32_t /*kit_result*/, const char* path) {
  if (g_batch_mode) {  // nobody to see a box: the job fails with its error
    pipe_set_error(kErrImageSave);
    return;
  }
  char message[600];
  std::snprintf(message, sizeof message, text(CAT_ERROR_WRITING_OUTPUT).c_str(), path);
  char caption[200] = {};
  GetWindowTextA(g_main_window, caption, sizeof caption);
  ui_message_box(owner, message, caption, MB_OK | MB_ICONERROR);
}

void isave_install_host() {
  g_host.refresh = refresh;
  g_host.page = pipe_image_page;
  g_host.save_bilevel = pipe_save_page_bilevel;
  g_host.page_image_path = exp_page_image_path;
  // These small wrappers adapt signatures, such as std::string to a C string, and pick the window
  // with the focus as owner for boxes and dialogs.
  g_host.load_image = [](const std::string& path, KitBitmap* bm, int32_t option) {
    return pipe_load_image_file(path.c_str(), bm, option);
  };
  // A pointer, not a copy: the quality that the dialog stores in the settings is the one the save
  // code reads next.
  g_host.qfactor = &g_settings_record.qfactor;
  g_host.ask_path = [](int32_t, bool* source, std::string* path, int32_t* format) {
    return isave_ask_with_source(GetFocus(), source, path, format);
  };
  g_host.report_error = [](int32_t result, const std::string& path) {
    isave_report_save_error(GetFocus(), result, path.c_str());
  };
  g_host.graphic_zones = [] {
    std::vector<std::vector<KitPoint>> zones;
    if (!g_zone_table) return zones;
    // Zones of family 2 are the graphic ones. Without a zone table the list is empty.
    for (int32_t i = 0; i < zt_count(g_zone_table); ++i)
      if (ztype_read(ze_read(g_zone_table, i).type).family == 2) zones.push_back(outline_of(i));
    return zones;
  };
  g_host.zone_vertices = [](int32_t i, std::vector<KitPoint>* v) {
    // An index outside the table returns false and leaves the caller's vector alone.
    if (!g_zone_table || i < 0 || i >= zt_count(g_zone_table)) return false;
    *v = outline_of(i);
    return true;
  };
  g_host.beep = [] { MessageBeep(MB_OK); };
  g_host.wait_cursor = [](bool on) {
    // Remembers the cursor between the two calls, so they have to come in pairs, on before off. A
    // nested on would remember the wait cursor itself.
    static HCURSOR before = nullptr;
    if (on) {
      before = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    } else {
      SetCursor(before);
    }
  };
  g_host.picture_alloc = [](uint32_t size) -> uint8_t* {
    // A movable block of size 0 would be created discarded and couldn't be locked, so at least 1
    // byte is asked for. One handle is kept, so free a picture before allocating the next.
    g_picture = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size ? size : 1);
    return g_picture ? static_cast<uint8_t*>(GlobalLock(g_picture)) : nullptr;
  };
  g_host.picture_free = [] {
    // Safe to call with nothing allocated. The single unlock matches the lock in picture_alloc,
    // and clearing the handle prevents a second free.
    if (!g_picture) return;
    GlobalUnlock(g_picture);
    GlobalFree(g_picture);
    g_picture = nullptr;
  };
  isave_set_host(&g_host);
}

// ---- Adjust Image ----

void adjust_set_service(AdjustService* s) { g_service = s; }

// The order matters: binarising first brings back dots that an earlier despeckle removed, and the
// bitmap is asked for only afterwards. A failed binarise returns -1 at once; a missing bitmap or
// failed despeckle also reloads the saved image. Callbacks left empty are skipped.
int32_t pbm_adjust_apply(int32_t despeckle, int32_t smoothing, int32_t brightness) {
  AdjustService& s = service();
  if (s.binarize && s.binarize(smoothing, brightness) < 0) return -1;
  PageBitmap* bm = s.page_bitmap ? s.page_bitmap() : nullptr;
  if (!bm || pbm_despeckle(pbm_row(bm, 0), pbm_rows(bm), pbm_width(bm), pbm_stride(bm), despeckle) < 0) {
    if (s.load_bilevel) s.load_bilevel();
    return -1;
  }
  if (s.zones_out_of_date) s.zones_out_of_date();
  // Only zones made by page analysis (state 1) are made again. Zones the user edited (state 2) are
  // kept.
  if (s.zone_state == 1 && s.analyse_page) s.analyse_page();
  return 0;
}

INT_PTR CALLBACK pbm_adjust_image_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_INITDIALOG:
      // Dropping the pointer makes service() fetch the present page's values. A service set
      // through adjust_set_service has another address and stays.
      if (g_service == &g_program_service) g_service = nullptr;  // the record read afresh
      adjust_open(dialog);
      return FALSE;  // the focus is on Apply
    case WM_HSCROLL: {
      if (!g_pending) set_pending(dialog, true);
      const int code = LOWORD(wparam);
      // Both sliders send this message, so lparam tells them apart. TB_ENDTRACK covers moves by
      // keyboard, which otherwise send line and page codes.
      if (code == TB_THUMBPOSITION || code == TB_THUMBTRACK || code == TB_ENDTRACK) {
        const HWND from = reinterpret_cast<HWND>(lparam);
        if (from == GetDlgItem(dialog, IDC_ADJ_DESPECKLE_SLIDER)) {
          despeckle_label(dialog, slider(dialog, IDC_ADJ_DESPECKLE_SLIDER));
        } else if (from == GetDlgItem(dialog, IDC_ADJ_BRIGHT_SLIDER)) {
          SetDlgItemInt(dialog, IDC_ADJ_BRIGHT_VALUE, UINT(slider(dialog, IDC_ADJ_BRIGHT_SLIDER)), FALSE);
        }
      }
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wparam)) {
        case IDC_ADJ_SMOOTH:
          set_pending(dialog, true);
          return TRUE;
        case IDC_ADJ_AUTOMATIC:
        case IDC_ADJ_MANUAL:
          set_pending(dialog, true);
          adjust_enabling(dialog);
          return TRUE;
        case IDC_ADJ_APPLY:
          apply_pending(dialog);
          return TRUE;
        case IDOK: {
          AdjustService& s = service();
          // Apply comes first, so the bitmap matches the controls before it is written. The save
          // precedes store, which for a bilevel source loads the view's image from that file.
          apply_pending(dialog);
          const int32_t brightness =
              IsDlgButtonChecked(dialog, IDC_ADJ_AUTOMATIC) == BST_CHECKED ? -1 : slider(dialog, IDC_ADJ_BRIGHT_SLIDER);
          const int32_t smoothing = IsDlgButtonChecked(dialog, IDC_ADJ_SMOOTH) == BST_CHECKED ? 1 : 0;
          if (s.save_bilevel) s.save_bilevel();
          if (s.store) s.store(smoothing, brightness, slider(dialog, IDC_ADJ_DESPECKLE_SLIDER), !s.enlarged);
          restore_display();
          set_menu_from_settings();
          EndDialog(dialog, IDOK);
          return TRUE;
        }
        case IDCANCEL: {
          AdjustService& s = service();
          // Reloading the saved image undoes every Apply since the dialog opened. The zones are
          // then analysed again, since an Apply may have remade them from the changed bitmap.
          if (s.load_bilevel) s.load_bilevel();
          if (s.zones_out_of_date) s.zones_out_of_date();
          if (s.zone_state == 1 && s.analyse_page) s.analyse_page();
          restore_display();
          EndDialog(dialog, IDCANCEL);
          return TRUE;
        }
        case IDC_ADJ_HELP:
          ui_show_help(kHelpAdjustImage);
          return TRUE;
      }
      break;
  }
  return FALSE;
}
