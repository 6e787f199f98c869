// The DDE command server: one DDEML instance with initialisation filters (only our registered
// service reaches the callback), connect and wild connect for service "ZELA" and topic "OOCR",
// and execute transactions whose text is parsed by the portable command language
// (app/dde) and carried out here on the user-interface thread, mostly by setting settings
// fields or sending the main window its ordinary command ids. Commands that wait for a run pump
// messages with the accelerators until the run ends, the job is stopped, the window is gone or
// a bound passes. Each command is logged to "dde.log" when WIN.INI "dde_log" is set; file
// commands write only inside the allowed folders (the documents and temporary folders, the
// folder of an input page the program can read, and WIN.INI "dde_folders"), and a refusal is
// logged in any case.
#include "app/shell/automation/dde_server.h"

#include <shlobj.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "app/dde/dde_commands.h"
#include "app/output/export_dispatch.h"
#include "app/pages/pipeline.h"
#include "app/settings/settings_record.h"
#include "app/shell/services/box_gate.h"
#include "app/shell/services/catalog.h"
#include "app/shell/services/later_parts.h"
#include "app/shell/frame/main_window.h"
#include "app/shell/runs/runs.h"
#include "app/shell/scan/scan_binding.h"
#include "app/shell/services/settings_win32.h"
#include "app/shell/services/shell_globals.h"
#include "app/shell/start/startup.h"
#include "app/shell/services/status_log.h"
#include "app/shell/dialogs/wizard.h"
#include "app/images/bilevel_save.h"
#include "app/zones/zone_file.h"
#include "app/zones/zone_table.h"
#include "platform/imaging/imaging.h"
#include "platform/imaging/page_saving.h"

int32_t g_preset_decimal_sep = 0;
char g_tiffscan_path[144] = "";

namespace {

constexpr const char* kService = "ZELA";
constexpr const char* kTopic = "OOCR";
constexpr int32_t kPictureFormats = 131;  // RCDATA of the raster writer's formats
// A run a command waits for ends within this bound per page (a page takes seconds to a minute).
constexpr DWORD kRunWaitPerPageMs = 300000;

DWORD g_server = 0;
HSZ g_service = nullptr, g_topic = nullptr;
bool g_registered = false;
int32_t g_log_setting = -1;  // WIN.INI "dde_log", read at the first command

SettingsRecord& settings() { return g_settings_record; }

void append_log(const std::string& line) {
  const std::string path = std::string(g_program_dir) + "dde.log";
  if (FILE* f = std::fopen(path.c_str(), "ab")) {
    std::fputs(line.c_str(), f);
    std::fclose(f);
  }
}

void log_command(const char* text) {
  if (g_log_setting < 0) g_log_setting = int32_t(GetProfileIntA(g_app_name, "dde_log", 0));
  if (g_log_setting) append_log(std::to_string(int32_t(GetTickCount())) + "\t" + text + "\n");
}

std::string full_path(const std::string& name) {
  char out[MAX_PATH];
  const DWORD n = GetFullPathNameA(name.c_str(), sizeof out, out, nullptr);
  return n > 0 && n < sizeof out ? std::string(out) : std::string();
}

std::string folder_of(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The full path of a file command, or empty (with a log line) when it may not be written.
std::string checked_path(const std::string& name, bool writes) {
  const std::string full = full_path(name);
  if (full.empty() || !writes) return full;
  if (dde_path_allowed(full)) return full;
  append_log(std::to_string(int32_t(GetTickCount())) + "\trefused: " + name + "\n");
  return std::string();
}

template <size_t N>
bool store_path(char (&field)[N], const std::string& path) {
  if (path.empty() || path.size() >= N || path.size() > 140) return false;  // a path is never cut
  std::snprintf(field, N, "%s", path.c_str());
  return true;
}

// A settings file's output and bank (when a run writes it) are written by later runs: they
// must lie in the folders the file commands may write into.
bool run_paths_allowed(const SettingsRecord& r) {
  const bool bank_written = r.dictionary_mode == kSourceScanner || r.dictionary_mode == kSourceFile;
  for (const char* p : {r.output_path, bank_written ? r.dictionary_path : ""})
    if (p[0] && checked_path(p, true).empty()) return false;
  return true;
}

LRESULT send(int32_t id, LPARAM lparam = 0) { return SendMessageA(g_main_window, WM_COMMAND, WPARAM(id), lparam); }

void refresh_menu() { set_menu_from_settings(); }
void refresh_menu_and_toolbar() {
  set_menu_from_settings();
  tb_sync_with_settings();
}

bool picture_format_listed(int32_t code) {
  HRSRC r = FindResourceA(g_instance, MAKEINTRESOURCEA(kPictureFormats), MAKEINTRESOURCEA(10));  // RT_RCDATA
  HGLOBAL h = r ? LoadResource(g_instance, r) : nullptr;
  const void* p = h ? LockResource(h) : nullptr;
  return p && dde_picture_format_listed(static_cast<const uint8_t*>(p), SizeofResource(g_instance, r), code);
}

// Pumps the program's messages (with its accelerators) until `done` says so, the window is
// gone or `ms` passed; false on the bound or a quit.
template <class Done>
bool pump_until(Done done, DWORD ms) {
  static HACCEL accelerators = LoadAcceleratorsA(g_instance, "app_acc");
  const DWORD start = GetTickCount();
  while (!done()) {
    if (!g_main_window || !IsWindow(g_main_window) || GetTickCount() - start > ms) return false;
    MSG m;
    if (!PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
      continue;
    }
    if (m.message == WM_QUIT) {
      PostQuitMessage(int(m.wParam));
      return false;
    }
    if (!accelerators || !TranslateAcceleratorA(g_main_window, accelerators, &m)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
  }
  return true;
}

DWORD run_bound() { return kRunWaitPerPageMs * DWORD(pipe_page_count() > 1 ? pipe_page_count() : 1); }

void go_to_last_page() {
  const int32_t n = pipe_page_count();
  if (n > 0 && pipe_current_page() != n - 1) send(353, n - 1);
}

// The pages of the input: scanned, or read from the input file; a failure stops the job.
void acquire() {
  SettingsRecord& s = settings();
  int32_t r;
  if (s.input_source == kSourceScanner && scan_scanner_selected()) {
    go_to_last_page();
    g_scan_feeder = s.feeder;
    r = pipe_add_pages(nullptr);
  } else {
    r = pipe_add_pages(s.input_path);
  }
  if (r < 0) g_stop_job = 1;
}

// A fresh acquisition handed to the engine unless it failed.
void acquire_to_engine() {
  g_stop_job = 0;
  acquire();
  if (!g_stop_job) send(5909);
}

uint32_t done_unless_stopped() { return g_stop_job ? kDdeFailed : kDdeDone; }

uint32_t ocr_and_wait() {
  g_stop_job = 0;
  const int32_t zones = g_zone_table ? zt_count(g_zone_table) : 0;
  // Nothing to read, or the program is busy and would ignore the run.
  if (pipe_page_count() < 1 || zones < 1 || !g_ui_idle) return kDdeFailed;
  g_run_finished = 0;
  PostMessageA(g_main_window, WM_COMMAND, 5549, 0);
  const bool ended = pump_until([] { return g_run_finished || g_stop_job; }, run_bound());
  return ended ? done_unless_stopped() : kDdeFailed;
}

uint32_t scan_and_ocr() {
  g_run_finished = 0;
  pipe_empty_page_table();
  ShowWindow(g_main_window, SW_RESTORE);
  if (!g_toolbar) send(5495);
  acquire_to_engine();
  if (g_stop_job) return kDdeFailed;
  // The user starts the run in the restored window; the command ends with it.
  const bool ended = pump_until([] { return g_run_finished || g_stop_job; }, run_bound());
  return ended ? done_unless_stopped() : kDdeFailed;
}

uint32_t on_off(int32_t* field, int32_t value, void (*after)() = nullptr) {
  *field = value;
  if (after) after();
  return kDdeDone;
}

uint32_t carry_out(const DdeRequest& r) {
  SettingsRecord& s = settings();
  switch (r.cmd) {
    case DdeCmd::kEndApplication:
      g_close_enabled = 1;
      PostMessageA(g_main_window, WM_CLOSE, 0, 0);
      return kDdeDone;
    case DdeCmd::kNewDocument: send(360); return kDdeDone;
    case DdeCmd::kScanMultipage:
      go_to_last_page();
      acquire_to_engine();
      return done_unless_stopped();
    case DdeCmd::kGotoPage:
      if (r.number < 1 || r.number > pipe_page_count()) return kDdeFailed;
      send(353, r.number - 1);
      return kDdeDone;
    case DdeCmd::kDotMatrix:
    case DdeCmd::kPitch: send(r.mode); return kDdeDone;
    case DdeCmd::kDoZones: send(6151); return kDdeDone;
    case DdeCmd::kScan:
      pipe_empty_page_table();
      acquire_to_engine();
      if (!g_stop_job && !s.view_after_scan) send(5549);
      return done_unless_stopped();
    case DdeCmd::kOcr: return ocr_and_wait();
    case DdeCmd::kScanOcr: return scan_and_ocr();
    case DdeCmd::kMinimize: ShowWindow(g_main_window, SW_MINIMIZE); return kDdeDone;
    case DdeCmd::kRotate90: send(5712); return kDdeDone;
    case DdeCmd::kRotate180: send(5713); return kDdeDone;
    case DdeCmd::kRotate270: send(5714); return kDdeDone;
    case DdeCmd::kTest: return kDdeDone;
    case DdeCmd::kRestore:
      ShowWindow(g_main_window, SW_RESTORE);
      SetForegroundWindow(g_main_window);
      BringWindowToTop(g_main_window);
      return kDdeDone;
    case DdeCmd::kLanguageOcr:
      set_set_ocr_language(r.number);
      set_write_profile();
      refresh_menu();
      return kDdeDone;
    case DdeCmd::kLanguageMenu: ui_switch_ui_language(r.number); return kDdeDone;
    case DdeCmd::kFmtGraph:
      if (!picture_format_listed(r.number)) return kDdeNotProcessed;
      s.graphics_format = r.number;
      return kDdeDone;
    case DdeCmd::kFmtText:
      s.output_format = r.number;
      s.merge_lines = r.switch1;
      s.format_switch = r.switch2;
      if (r.graphics_on) s.include_graphics = 1;
      fmt_sync_format_choice();
      return s.output_format == r.number ? kDdeDone : kDdeFailed;
    case DdeCmd::kOutput: {
      const std::string path = checked_path(r.file, true);
      if (path.empty() || path.size() >= sizeof s.output_path || path.size() > 140) return kDdeNotProcessed;
      s.output_file_mode = r.mode;
      store_path(s.output_path, path);
      g_output_path_from_dde = 1;
      return kDdeDone;
    }
    case DdeCmd::kDoDeskew: send(6180); return kDdeDone;
    case DdeCmd::kAutoOrientation: return on_off(&s.detect_orientation, r.switch1, refresh_menu_and_toolbar);
    case DdeCmd::kPdfParams:
      s.bookmarks = r.switch1;
      s.thumbnails = r.switch2;
      return kDdeDone;
    case DdeCmd::kPageDeskew: return on_off(&s.auto_deskew, r.switch1, refresh_menu_and_toolbar);
    case DdeCmd::kQfactorJpeg: s.qfactor = r.number; return kDdeDone;
    case DdeCmd::kSaveimgMulti:
    case DdeCmd::kSaveimgCurrent: {
      const std::string path = checked_path(r.file, true);
      if (path.empty()) return kDdeNotProcessed;
      const int32_t saved = r.cmd == DdeCmd::kSaveimgMulti ? isave_all_pages_as(path.c_str(), r.number)
                                                           : isave_current_page_as(path.c_str(), r.number);
      return saved < 0 ? kDdeNotProcessed : kDdeDone;
    }
    case DdeCmd::kSaveimg: {
      if (r.number != 0 && !picture_format_listed(r.number)) return kDdeNotProcessed;
      const std::string path = checked_path(r.file, true);
      if (path.empty()) return kDdeNotProcessed;
      return isave_save_bilevel(path.c_str(), r.number) < 0 ? kDdeNotProcessed : kDdeDone;
    }
    case DdeCmd::kDico: {
      const std::string path = checked_path(r.file, true);
      if (path.empty() || path.size() >= sizeof s.dictionary_path || path.size() > 140) return kDdeNotProcessed;
      s.dictionary_mode = r.mode;
      store_path(s.dictionary_path, path);
      return kDdeDone;
    }
    case DdeCmd::kLayout: {
      if (r.default_layout) return kDdeDone;
      const std::string path = checked_path(r.file, false);
      if (path.empty() || path.size() >= sizeof s.layout_path || path.size() > 140) return kDdeNotProcessed;
      store_path(s.layout_path, path);
      return zf_load(path.c_str()) < 0 ? kDdeFailed : kDdeDone;
    }
    case DdeCmd::kLoadConfig: {  // a file that cannot be read leaves the settings as they were
      SettingsRecord read{};
      if (set_read_boot_file(r.file, &read) == 0 && !run_paths_allowed(read)) return kDdeNotProcessed;
      return set_restore_settings_from(r.file) < 0 ? kDdeFailed : kDdeDone;
    }
    case DdeCmd::kStatusFileLog: {
      const std::string path = checked_path(r.file, true);
      return !path.empty() && pipe_status_use_path(path.c_str()) ? kDdeDone : kDdeNotProcessed;
    }
    case DdeCmd::kSaveConfig: {
      const std::string path = checked_path(r.file, true);
      if (path.empty()) return kDdeNotProcessed;
      return set_save_settings_to(path) < 0 ? kDdeFailed : kDdeDone;
    }
    case DdeCmd::kSaveWdw: {
      const std::string path = checked_path(r.file, true);
      if (path.empty()) return kDdeNotProcessed;
      return zf_save_text(path.c_str()) < 0 ? kDdeFailed : kDdeDone;
    }
    case DdeCmd::kTiffScan:
      if (r.file.size() >= sizeof g_tiffscan_path) return kDdeNotProcessed;
      std::snprintf(g_tiffscan_path, sizeof g_tiffscan_path, "%s", r.file.c_str());
      return kDdeDone;
    case DdeCmd::kInput:
      if (r.scanner) {
        s.input_source = kSourceScanner;
        if (!scan_scanner_selected()) send(5381);
      } else {
        const std::string path = full_path(r.file);
        if (path.empty() || path.size() >= sizeof s.input_path || path.size() > 140) return kDdeNotProcessed;
        s.input_source = kSourceFile;
        store_path(s.input_path, path);
      }
      refresh_menu();
      return kDdeDone;
    case DdeCmd::kDelimitor:
      g_preset_decimal_sep = r.number & 0xFF;
      g_export_job.preset_decimal_sep = uint8_t(g_preset_decimal_sep);
      return kDdeDone;
    case DdeCmd::kIncludeGraphics: return on_off(&s.include_graphics, r.switch1);
    case DdeCmd::kDisplayProgress: return on_off(&g_progress_visible, r.switch1);
    case DdeCmd::kToolbar: return kDdeDone;  // the switch is read; the toolbar stays
    case DdeCmd::kPageAnalysis: return on_off(&s.page_analysis, r.switch1, refresh_menu);
    case DdeCmd::kInterLearn: return on_off(&s.interactive_learning, r.switch1, refresh_menu);
    case DdeCmd::kEnableUserCloseApp: g_close_enabled = r.switch1; return kDdeDone;
    case DdeCmd::kDisableWngNoWindow:
      g_no_zone_warning_off = g_no_windows_warning_off = r.switch1;
      return kDdeDone;
    case DdeCmd::kViewAfterScan: return on_off(&s.view_after_scan, r.switch1, refresh_menu);
    case DdeCmd::kCount: break;
  }
  return kDdeNotProcessed;
}

// A withheld warning or error box (a settings file that could not be read, a failed save)
// means the command failed, though its own result looked fine.
bool failure_withheld(size_t boxes_before) {
  const std::vector<GatedBox>& boxes = ui_gated_boxes();
  for (size_t i = boxes_before; i < boxes.size(); ++i) {
    const uint32_t icon = boxes[i].style & MB_ICONMASK;
    if (icon == MB_ICONWARNING || icon == MB_ICONERROR) return true;
  }
  return false;
}

HDDEDATA CALLBACK server_callback(UINT type, UINT format, HCONV, HSZ topic, HSZ service, HDDEDATA data, ULONG_PTR,
                                  ULONG_PTR) {
  switch (type) {
    case XTYP_CONNECT:
      return reinterpret_cast<HDDEDATA>(TRUE);
    case XTYP_WILDCONNECT: {
      const bool our_service = !service || DdeCmpStringHandles(service, g_service) == 0;
      if (!our_service) return nullptr;
      HSZPAIR list[2] = {};  // our pair when the topic fits, always closed by an empty pair
      size_t count = 1;
      if (!topic || DdeCmpStringHandles(topic, g_topic) == 0) list[0] = {g_service, g_topic}, count = 2;
      return DdeCreateDataHandle(g_server, reinterpret_cast<LPBYTE>(list), DWORD(count * sizeof(HSZPAIR)), 0,
                                 nullptr, format, 0);
    }
    case XTYP_EXECUTE: {
      if (DdeCmpStringHandles(topic, g_topic) != 0) return reinterpret_cast<HDDEDATA>(DDE_FNOTPROCESSED);
      const DWORD size = DdeGetData(data, nullptr, 0, 0);
      char text[kDdeMaxText + 1] = "";
      // A text longer than an execute may carry is refused whole, never cut into another command.
      if (size == 0 || size > kDdeMaxText) return reinterpret_cast<HDDEDATA>(DDE_FNOTPROCESSED);
      DdeGetData(data, reinterpret_cast<LPBYTE>(text), size, 0);
      if (std::memchr(text, 0, size) == nullptr) return reinterpret_cast<HDDEDATA>(DDE_FNOTPROCESSED);
      return reinterpret_cast<HDDEDATA>(uintptr_t(dde_execute(text)));
    }
    default:
      return nullptr;
  }
}

}  // namespace

uint32_t dde_execute(const char* text) {
  const int32_t outer_mode = g_dde_mode;
  g_dde_mode = 1;
  app_close_logo_dialogs(false);
  wiz_close();
  log_command(text);
  const size_t boxes_before = ui_gated_boxes().size();
  const DdeRequest r = dde_parse(text, !ui_ocr_language_not_rtl());
  uint32_t answer = r.ok && g_main_window ? carry_out(r) : kDdeNotProcessed;
  if (answer == kDdeDone && failure_withheld(boxes_before)) answer = kDdeFailed;
  g_dde_mode = outer_mode;
  return answer;
}

bool dde_path_allowed(const std::string& full) {
  std::vector<std::string> folders;
  std::string documents = settings_host().documents_dir;
  if (documents.empty()) {
    char d[MAX_PATH] = "";
    if (SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, 0, d))) documents = d;
  }
  folders.push_back(documents);
  char temp[MAX_PATH] = "";
  GetTempPathA(sizeof temp, temp);
  folders.push_back(temp);
  // The input page's folder, only for a page image that is there and that the program reads:
  // [INPUT] stores any path, and a stored path alone must not open a folder to writing.
  KitFileInfo page{};
  if (g_settings_record.input_source == kSourceFile && g_settings_record.input_path[0] &&
      kit_file_info(g_settings_record.input_path, &page) >= 0 && page.pages >= 1)
    folders.push_back(folder_of(g_settings_record.input_path));
  char listed[1024] = "";
  GetProfileStringA(g_app_name, "dde_folders", "", listed, sizeof listed);
  for (const char* p = listed; *p;) {
    const char* end = std::strchr(p, ';');
    folders.emplace_back(p, end ? end : p + std::strlen(p));
    p = end ? end + 1 : p + std::strlen(p);
  }
  for (const std::string& f : folders)
    if (!f.empty() && dde_path_inside(full, full_path(f))) return true;
  return false;
}

void dde_server_start(HWND) {
  if (DdeInitializeA(&g_server, server_callback, APPCMD_FILTERINITS | CBF_FAIL_ADVISES | CBF_FAIL_REQUESTS |
                         CBF_FAIL_POKES | CBF_SKIP_REGISTRATIONS | CBF_SKIP_UNREGISTRATIONS, 0) != DMLERR_NO_ERROR) {
    g_server = 0;
    return;
  }
  g_topic = DdeCreateStringHandleA(g_server, kTopic, CP_WINANSI);
  g_service = DdeCreateStringHandleA(g_server, kService, CP_WINANSI);
  g_registered = DdeNameService(g_server, g_service, nullptr, DNS_REGISTER) != nullptr;
}

void dde_server_stop() {
  g_run_finished = 1;
  if (g_registered) DdeNameService(g_server, g_service, nullptr, DNS_UNREGISTER);
  g_registered = false;
  if (g_server) {
    DdeFreeStringHandle(g_server, g_service);
    DdeFreeStringHandle(g_server, g_topic);
    DdeUninitialize(g_server);
  }
  g_server = 0;
  g_service = g_topic = nullptr;
}

bool dde_server_running() { return g_registered; }
