// The page commands and the acquisition commands of the main window over the portable page
// pipeline (app/pages), and the pipeline's hooks on the program's side: every box goes through
// the box gate (in a job none is shown; under a DDE command the proposal of the box stands:
// 300 dpi for a file without a resolution, no retry of a temporary file), progress goes to the
// progress dialog, and each change of page refreshes title, command states, menus and layout.
#include "app/shell/frame/page_commands.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "app/settings/settings_record.h"
#include "app/shell/services/box_gate.h"
#include "app/shell/services/catalog.h"
#include "app/shell/resources/catalog_ids.h"
#include "app/shell/services/com_progress.h"
#include "app/shell/services/error_reporter.h"
#include "app/shell/services/later_parts.h"
#include "app/shell/frame/main_window.h"
#include "app/shell/services/progress.h"
#include "app/shell/scan/scan_binding.h"
#include "app/shell/services/settings_win32.h"
#include "app/shell/services/shell_globals.h"
#include "app/shell/services/title.h"

namespace {

constexpr int32_t kMaxFiles = 100;

std::string text_of(uint32_t id) {
  char t[300];
  return msg_get_id(id, t, sizeof t) ? std::string(t) : std::string();
}

int32_t box(const std::string& text, UINT style) {
  return ui_message_box(g_main_window, text.c_str(), g_caption, style);
}

int32_t retry_temp_file(const char* path) {
  const int32_t a = box(msg_fill(text_of(CAT_CAN_NOT_CREATE_TEMPORARY).c_str(), {path}), MB_RETRYCANCEL | MB_ICONERROR);
  return !g_dde_mode && a == IDRETRY;
}

// The catalog's text names 300 dpi; the resolution proposed is the one the page's text gives.
int32_t assume_resolution(const char*, int32_t dpi) {
  std::string text = text_of(CAT_INVALID_RESOLUTION_IN_INPUT);
  const size_t at = text.find("300");
  if (at != std::string::npos) text.replace(at, 3, std::to_string(dpi));
  const int32_t a = box(text, MB_OKCANCEL | MB_ICONWARNING);
  return g_dde_mode || a == IDOK;
}

void log_note(const char* line) { OutputDebugStringA(line); }

void not_valid(const char* path) { box(msg_fill(text_of(CAT_FILE_IS_NOT_A).c_str(), {path}), MB_OK | MB_ICONERROR); }

int32_t ask_new_document() {
  const int32_t a = box(text_of(CAT_ARE_YOU_READY_TO), MB_YESNOCANCEL | MB_ICONQUESTION | MB_TOPMOST);
  return a == IDCANCEL ? -1 : a == IDYES ? 1 : 0;
}

void no_document_to_rotate() { box(text_of(CAT_NO_DOCUMENT_TO_ROTATE), MB_OK | MB_ICONWARNING); }

void beep() { MessageBeep(0); }

void progress_open(int32_t text, const char* argument, int32_t phase) {
  com_progress_phase(phase);  // an automation client hears of the new phase at once
  if (!g_progress_dialog) ui_progress(1, 0);
  const std::string t = msg_fill(text_of(uint32_t(text)).c_str(), {argument ? argument : ""});
  ui_progress(6, reinterpret_cast<intptr_t>(t.c_str()));
  ui_progress(8, 100);
  ui_progress(2, 0);
}

void progress(int32_t done, int32_t total) {
  if (total <= 0) return;
  ui_progress(9, int32_t(int64_t(done) * 100 / total));
  ui_progress(2, 0);
}

void progress_close() { ui_progress(3, 0); }

void page_changed() {
  ui_set_title();
  ui_update_ocr_commands(1);
  set_menu_from_settings();
  app_layout_children();
  if (g_main_window) InvalidateRect(g_main_window, nullptr, TRUE);
}

// Opens the chosen files after the last page (5488, and 5550 with a file as input).
void open_files(HWND window) {
  if (!app_open_dialog()) {
    g_stop_job = 1;
    return;
  }
  std::vector<std::string> paths;
  for (int32_t n = 0, count = pipe_file_list_count(); n < count; ++n) paths.push_back(pipe_file_list_item(n));
  for (const std::string& path : paths) {
    if (path.size() < sizeof g_settings_record.input_path)
      std::snprintf(g_settings_record.input_path, sizeof g_settings_record.input_path, "%s", path.c_str());
    if (pipe_open_files({path}) < 0) break;
  }
  app_command_proc(window, WM_COMMAND, 5909, 0);
}

// Scans pages after the last page (5550 with the scanner as input): one page, or with the
// feeder on until it is empty; then on as after opening files. A scan that brought no page
// (the module failed, the user cancelled, an empty feeder at the start) stops the job there:
// nothing goes to the engine and an automatic run does not start.
void scan_pages(HWND window) {
  if (pipe_page_count() > 0 && pipe_current_page() != pipe_page_count() - 1) pipe_goto_page(pipe_page_count() - 1);
  g_scan_feeder = g_settings_record.feeder;
  g_ui_idle = 0;
  if (pipe_add_pages(nullptr) < 0) {
    g_stop_job = 1;
    g_ui_idle = 1;
    return;
  }
  app_command_proc(window, WM_COMMAND, 5909, 0);
}

}  // namespace

PipeHost app_page_ui_host() {
  PipeHost h{};
  h.retry_temp_file = retry_temp_file;
  h.assume_resolution = assume_resolution;
  h.log_note = log_note;
  h.not_valid = not_valid;
  h.ask_new_document = ask_new_document;
  h.no_document_to_rotate = no_document_to_rotate;
  h.beep = beep;
  h.progress_open = progress_open;
  h.progress = progress;
  h.progress_close = progress_close;
  h.page_changed = page_changed;
  h.set_error = pipe_set_error;
  h.batch_mode = [] { return g_batch_mode != 0; };
  h.dde_mode = [] { return g_dde_mode != 0; };
  h.set_idle = [](int32_t idle) { g_ui_idle = idle; };
  scan_fill_pipe_host(&h);
  return h;
}

int32_t pipe_file_list_count() {
  const char* p = g_open_selection;
  if (!*p) return 0;
  p += std::strlen(p) + 1;
  int32_t n = 0;
  for (; *p; p += std::strlen(p) + 1) ++n;
  if (n == 0) return 1;  // one file: its full path alone
  if (n > kMaxFiles) {
    box(msg_fill(text_of(CAT_NO_MORE_THAN_FILES).c_str(), {std::to_string(kMaxFiles)}), MB_OK);
    return 0;
  }
  return n;
}

std::string pipe_file_list_item(int32_t n) {
  const char* folder = g_open_selection;
  const char* p = folder + std::strlen(folder) + 1;
  if (!*p) return n == 0 ? std::string(folder) : std::string();
  for (int32_t i = 0; *p; p += std::strlen(p) + 1, ++i) {
    if (i != n) continue;
    std::string path = folder;
    if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
    return path + p;
  }
  return std::string();
}

void app_page_command(HWND window, int32_t id, LPARAM lparam) {
  switch (id) {
    case 5488:
    case 5550:
      g_stop_job = 0;
      if (pipe_confirm_new_document() == -1) return;
      if (id == 5550 && scan_scanner_selected()) {
        scan_pages(window);
        return;
      }
      open_files(window);
      return;
    case 6151: pipe_analyse_command(); return;
    case 6180: pipe_deskew_command(); return;
    default: pipe_page_command(id, lparam); return;
  }
}
