// The recognition driver of the running program: binds the portable page road (app/runs) to
// zelcore.dll through the program's engine table, loads the language's code table and
// character set from the program's "cvt" and "chset" resources, asks about a page outside the
// resolution rule (dialog 192, only where a user is there), shows the engine's progress in the
// progress dialog and keeps the glyph banks of a job in the copy's private folder.
#include "app/shell/runs/recognition.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/output/lang_tables.h"
#include "app/pages/pipeline.h"
#include "app/runs/rec_rules.h"
#include "app/runs/rec_run.h"
#include "app/settings/settings_record.h"
#include "app/shell/services/box_gate.h"
#include "app/shell/services/catalog.h"
#include "app/shell/resources/catalog_ids.h"
#include "app/shell/services/error_reporter.h"
#include "app/shell/services/later_parts.h"
#include "app/shell/frame/main_window.h"
#include "app/shell/runs/private_temp.h"
#include "app/shell/services/progress.h"
#include "app/shell/runs/rtl_recognizers.h"
#include "app/shell/runs/runs.h"
#include "app/shell/services/shell_globals.h"
#include "app/shell/services/status_log.h"
#include "app/shell/runs/zel_binding.h"
#include "platform/files/file_replace.h"

// Takes the current page through recognition and reports on the way. rec_run_page picks the road
// by language: outside recognizers, or a RecRun filled from the settings and handed to
// rec_run_page_with together with host(), a table of plain functions wrapping the engine. Those
// functions carry no context, so the result block and the resolution reach them through file-level
// variables that must be set just before use. The code table has to be loaded before a character
// set is converted with it. A refused resolution or a stop in the progress dialog sets g_stop_job.
uint8_t g_rec_code_table[1792];

namespace {

constexpr int32_t kHelpLowResolution = 106;
constexpr int32_t kTextId = 5568, kOkId = 7089, kCancelId = 7090, kHelpId = 5131;
bool g_resolution_warned = false;  // the question was shown in this program run (DDE accepts then)
// Holds the caller's block only while rec_run_page_with runs, because ocr() has no parameter for
// it; null at other times.
HGLOBAL g_rec_result = nullptr;
int32_t g_rec_dpi = 0;

std::string text_of(uint32_t id) {
  char t[300];
  return msg_get_id(id, t, sizeof t) ? std::string(t) : std::string();
}

// The wrappers below use both pointers untested, so this must hold before one of them is called.
bool ready() { return g_zel && g_engine; }
int32_t ext(int32_t code, int32_t value) { return g_zel->set_external_func(g_engine, code, value); }
int32_t language(int32_t l) { return g_zel->set_zel_language(g_engine, l); }
int32_t param(int32_t id, int32_t value) {
  // Learning (42) carries the decision value with it; switched on, the language switch has
  // already set it with the language's value, so only "off" is sent.
  if (id == kZelParamDecision) return value ? 0 : g_zel->set_param(g_engine, id, 0, 0, kZelParamEnd);
  return g_zel->set_param(g_engine, id, value, kZelParamEnd);
}
int32_t param_switch(int32_t id) { return g_zel->set_param(g_engine, id, 0, kZelParamEnd); }
int32_t new_zone(int32_t type, int32_t order, int16_t* id) {
  return g_zel->set_param(g_engine, kZelParamAddZone, type, order, id, kZelParamEnd);
}
int32_t zone_edge(int32_t id, int32_t y, int32_t x0, int32_t x1) {
  return g_zel->set_param(g_engine, kZelParamAddEdge, id, y, x0, x1, kZelParamEnd);
}
int32_t zone_order(int32_t id, int32_t order) { return g_zel->set_param(g_engine, kZelParamZoneOrder, id, order, kZelParamEnd); }
int32_t new_shapes() { return g_zel->zel_new_shapes(g_engine); }
int32_t load_shapes(const char* p) { return g_zel->zel_load_shapes(g_engine, p); }
int32_t save_shapes(const char* p) { return g_zel->zel_save_shapes(g_engine, p); }
int32_t ocr() { return g_zel->do_ocr_separ(g_engine, g_rec_result); }

// Clearing g_engine makes ready() false from here on, so later pages find no engine as well.
void no_engine() {
  ui_message_box(g_main_window, text_of(CAT_ZEL_NOT_INITIALIZED).c_str(), nullptr, MB_OK | MB_ICONWARNING);
  g_engine = nullptr;
}
void no_windows() {
  ui_message_box(g_main_window, text_of(CAT_NO_WINDOWS_DEFINED).c_str(), g_caption, MB_OK | MB_ICONWARNING);
}
// A refusal ends the whole run through g_stop_job, not just this page.
bool resolution_ok(int32_t dpi) {
  if (rec_check_resolution(dpi)) return true;
  g_stop_job = 1;
  return false;
}
void progress_close() {
  if (g_progress_dialog) ui_progress(3, 0);
}
// The current index can lie outside the page table, for instance -1 with no page, so it is checked
// before the entry is touched.
void mark_recognized() {
  if (g_pt.current >= 0 && g_pt.current < g_pt.count) g_pt.pages[g_pt.current].recognized = 1;
}
bool file_exists(const char* p) { return GetFileAttributesA(p) != INVALID_FILE_ATTRIBUTES; }
bool replace_file(const char* from, const char* to) { return file_move_replacing(from, to); }

// Built once, on the first call, and shared afterwards. The value initialisation leaves a member
// not assigned here null.
const RecHost& host() {
  static RecHost h = [] {
    RecHost r{};
    r.engine_ready = ready;
    r.external = ext;
    r.language = language;
    r.param = param;
    r.param_switch = param_switch;
    r.new_zone = new_zone;
    r.zone_edge = zone_edge;
    r.zone_order = zone_order;
    r.charset = rec_set_charset;
    r.new_shapes = new_shapes;
    r.load_shapes = load_shapes;
    r.save_shapes = save_shapes;
    r.ocr = ocr;
    r.no_engine = no_engine;
    r.no_windows = no_windows;
    r.resolution_ok = resolution_ok;
    r.status_zones = pipe_status_write_zones;
    r.progress_close = progress_close;
    r.mark_recognized = mark_recognized;
    r.set_error = pipe_set_error;
    r.file_exists = file_exists;
    r.replace_file = replace_file;
    return r;
  }();
  return h;
}

// The data belongs to the loaded module: callers read or copy it and free nothing. When the
// resource is not found, data and size stay untouched, so callers initialise them first.
bool load_resource(const char* type, const char* name, const uint8_t** data, DWORD* size) {
  HRSRC r = FindResourceA(g_instance, name, type);
  if (!r) return false;
  HGLOBAL g = LoadResource(g_instance, r);
  *data = g ? static_cast<const uint8_t*>(LockResource(g)) : nullptr;
  *size = SizeofResource(g_instance, r);
  return *data != nullptr;
}

INT_PTR CALLBACK resolution_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG: {
      char line[400];
      // The two catalog texts joined form the format string, and the only argument is the int
      // g_rec_dpi, so edited texts must keep to that.
      const std::string format = text_of(CAT_MINIMAL_RESOLUTION) + text_of(CAT_RESCAN_ADVICE);
      std::snprintf(line, sizeof line, format.c_str(), g_rec_dpi);
      SetDlgItemTextA(dialog, kTextId, line);
      SetWindowTextA(dialog, g_caption);
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wparam)) {
        // Enter and Esc arrive as IDOK and IDCANCEL and are folded into the dialog's own ids, so
        // the caller compares with one value only.
        case kOkId: case IDOK: EndDialog(dialog, kOkId); return TRUE;
        case kCancelId: case IDCANCEL: EndDialog(dialog, kCancelId); return TRUE;
        case kHelpId: ui_show_help(kHelpLowResolution); return TRUE;
      }
      break;
  }
  return FALSE;
}

}  // namespace

INT_PTR CALLBACK rec_resolution_dlgproc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  return resolution_proc(dialog, message, wparam, lparam);
}

int32_t rec_check_resolution(int32_t dpi) {
  // Batch mode wins when both flags are set, so such a run fails the page instead of accepting it.
  const RunKind kind = g_batch_mode ? RunKind::kJob : g_dde_mode ? RunKind::kDde : RunKind::kUser;
  if (rec_resolution_accepted(dpi, kind, g_resolution_warned)) return 1;
  if (kind == RunKind::kJob) {  // nobody to ask: the job fails on this page
    pipe_set_error(kRecErrorResolution);
    return 0;
  }
  if (kind == RunKind::kDde) {  // nobody to ask: noted and accepted
    char note[80];
    std::snprintf(note, sizeof note, "resolution %d dpi accepted without the question\n", int(dpi));
    OutputDebugStringA(note);
    g_resolution_warned = true;
    return 1;
  }
  // Must be set before the dialog opens, since WM_INITDIALOG reads it for the text.
  g_rec_dpi = dpi;
  g_resolution_warned = true;
  const INT_PTR answer = DialogBoxParamA(g_instance, MAKEINTRESOURCEA(kResolutionDialog), g_main_window, resolution_proc, 0);
  // Only an explicit cancel stops; a dialog that could not be opened returns another value and
  // counts as going on.
  return answer == kCancelId ? 0 : 1;
}

int32_t rec_load_code_table(int32_t lang) {
  const uint8_t* data = nullptr;
  DWORD size = 0;
  // A resource shorter than the 1792-byte table is refused whole, so the table is never half
  // replaced; of a longer one only the first 1792 bytes are used.
  if (!load_resource("cvt", exp_code_table_name(lang), &data, &size) || size < sizeof g_rec_code_table) {
    ui_report_error(0x1500, 200, 115);  // the previous table stays
    return 0;
  }
  std::memcpy(g_rec_code_table, data, sizeof g_rec_code_table);
  return rec_is_cyrillic(lang) ? 1 : 0;
}

int32_t rec_set_charset(int32_t lang) {
  if (!rec_has_charset(lang)) return 0;
  // Looked up separately so that a missing resource is reported and gives -1, while one that
  // cannot be loaded or is empty gives -2 without a message.
  if (!FindResourceA(g_instance, MAKEINTRESOURCEA(lang), "chset")) {
    ui_report_error(0x1500, 192, 12289);
    return -1;
  }
  const uint8_t* data = nullptr;
  DWORD size = 0;
  if (!load_resource("chset", MAKEINTRESOURCEA(lang), &data, &size) || size == 0) return -2;
  // Comes before the conversion below, which reads g_rec_code_table.
  const int32_t cyrillic = rec_load_code_table(lang);
  // The resource holds at most 259 bytes and its 0; copied so that a missing 0 cannot overrun.
  uint8_t bytes[260] = {};
  // With a 300-byte resource 259 bytes are copied and bytes[259] keeps its 0.
  std::memcpy(bytes, data, size < 259 ? size : 259);
  static uint16_t codes[260];
  rec_chset_to_ucod(bytes, codes, 260, g_rec_code_table, cyrillic != 0);
  if (ready()) g_zel->set_param(g_engine, kZelParamCharFilter, codes, kZelParamEnd);
  return 0;
}

// The pointer leads into a static string and holds only until the next call. g_temp_dir already
// ends in a backslash, so the file name is appended directly.
const char* rec_job_bank_path() {
  static std::string path;
  if (g_batch_mode && g_temp_dir[0]) path = std::string(g_temp_dir) + g_short_name + ".DUS";
  else path = g_settings_record.dictionary_path;
  return path.c_str();
}

int32_t rec_run_page(HGLOBAL result) {
  if (!pbm_is_valid(g_page_bitmap)) return -1;
  const SettingsRecord& s = g_settings_record;
  if (!rec_uses_zel_engine(s.ocr_language)) {  // Arabic and Hebrew: the outside recognizers
    const int32_t answer = rec_rtl_run_page(result, s.ocr_language);
    // This road does not use host(), whose mark_recognized entry serves the engine road.
    mark_recognized();
    return answer;
  }
  HCURSOR was = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  rec_load_code_table(s.ocr_language);
  RecRun r;
  r.language = s.ocr_language;
  r.pitch = s.pitch;
  r.interactive = g_run_interactive != 0;
  // A missing or hidden main window counts as nobody being there, just like a batch or DDE run.
  r.unattended = g_batch_mode || g_dde_mode || !g_main_window || !IsWindowVisible(g_main_window);
  r.warn_no_windows = !g_no_windows_warning_off;
  r.bank_mode = s.dictionary_mode;
  if (!g_batch_mode && (r.bank_mode == kBankNew || r.bank_mode == kBankAppend)) rec_check_bank_folder();
  // Outside a batch both branches give the settings' path; in a batch rec_job_bank_path decides.
  r.bank_path = r.bank_mode == kBankNew && !g_batch_mode ? std::string(s.dictionary_path) : rec_job_bank_path();
  r.page = g_pt.current < 0 ? 0 : g_pt.current;
  r.resolution = pipe_page_resolution();
  g_rec_result = result;
  const int32_t answer = rec_run_page_with(host(), r);
  g_rec_result = nullptr;
  SetCursor(was);
  return answer;
}

// A total of 0 announces a phase and rewrites the text; other totals move the bar. With
// g_pt.current 1, five pages and phase 3 the text ends in " (2/5)...", and the dots stop at 20.
int32_t rec_progress(int32_t phase, int32_t done, int32_t total) {
  if (total == 0) {
    if (!g_progress_dialog) ui_progress(10, 0);
    std::string t = text_of(CAT_OCR_IN_PROGRESS);
    if (g_pt.count > 0) t += " (" + std::to_string(g_pt.current + 1) + "/" + std::to_string(g_pt.count) + ")";
    for (int32_t i = 0; i < phase && i < 20; ++i) t += '.';
    ui_progress(6, reinterpret_cast<intptr_t>(t.c_str()));
    ui_progress(8, kRecProgressRange);
  } else {
    const int32_t v = rec_progress_value(phase, done, total);
    // A negative value closes the dialog and lets the engine go on, skipping the stop test below.
    if (v < 0) {
      progress_close();
      return 0;
    }
    if (g_progress_dialog) ui_progress(9, v);
  }
  // Asked after both kinds of report, so a stop is noticed at the next one; g_stop_job carries it
  // to the run and -1 to the engine.
  if (g_progress_dialog && ui_progress(2, 0)) {
    g_stop_job = 1;
    return -1;
  }
  return 0;
}

int32_t __cdecl rec_progress_callback(int32_t kind, int32_t done, int32_t total) { return rec_progress(kind, done, total); }
