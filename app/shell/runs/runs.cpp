// Recognition runs: a run takes the document's pages one after the other to the engine
// (rec_run_page) and exports each page's result into one output, which delivery hands over
// after the last page. A run of several pages (or one handed to an application) writes into a
// temporary file, created exclusively under a fresh name; the one deleted at the end lives in
// the copy's private folder, a kept one (for WordPad or the word processor) in the temporary
// folder. A failed copy to the destination keeps the temporary file. A run that writes its
// output file itself writes it under a temporary name beside it (an appending run starts from
// a copy of the file), which replaces the file in one step only after a run that ended well:
// a failed or stopped run leaves the user's earlier file as it was. An HTML run's own folder
// in the temporary folder goes when the run ends, however it ends.
// file written through the private-profile functions.
#include "app/shell/runs/runs.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>

#include "app/output/converter_binding.h"
#include "app/output/export_dispatch.h"
#include "app/output/output_host.h"
#include "app/pages/pipeline.h"
#include "app/runs/rec_rules.h"
#include "app/runs/rec_run.h"
#include "app/settings/settings_record.h"
#include "app/shell/services/box_gate.h"
#include "app/shell/services/catalog.h"
#include "app/shell/resources/catalog_ids.h"
#include "app/shell/services/com_progress.h"
#include "app/shell/delivery/delivery.h"
#include "app/shell/services/error_reporter.h"
#include "app/shell/services/later_parts.h"
#include "app/shell/frame/main_window.h"
#include "app/shell/start/startup.h"
#include "app/shell/runs/private_temp.h"
#include "app/shell/runs/recognition.h"
#include "app/shell/services/settings_win32.h"
#include "app/shell/services/shell_globals.h"
#include "app/shell/services/status_log.h"
#include "app/shell/runs/zel_binding.h"
#include "platform/files/file_replace.h"

int32_t g_output_write_mode = kWriteCreate;
int32_t g_run_has_text = 0;
int32_t g_run_finished = 0;
int32_t g_output_path_from_dde = 0;
int32_t g_no_windows_warning_off = 0;
std::string g_temp_output_path;
int32_t g_temp_output_is_temp = 0;

namespace {

constexpr int32_t kCanvasMenuMessage = 1124;
constexpr int32_t kNameTries = 100;  // fresh names tried before the run gives up (error 36)
constexpr uint32_t kNoCharacters = 0x19D5, kCheckScanning = 0x19D6;
HGLOBAL g_result_stream = nullptr;
ClipboardBlock g_delivery_clip;
bool g_delivery_open = false;
int32_t g_job_output_format = 14;
std::string g_html_image_folder;
// The output file a run replaces when it ends well (empty: the run writes no file of its own
// there), and the job error the run started with.
std::string g_output_target;
int32_t g_error_at_start = 0;

std::string text_of(uint32_t id) {
  char t[300];
  return msg_get_id(id, t, sizeof t) ? std::string(t) : std::string();
}

bool unattended() { return g_batch_mode || g_dde_mode; }

// The system's temporary folder (for kept outputs), ending in a separator.
std::string system_temp() {
  char t[MAX_PATH] = "";
  GetTempPathA(sizeof t, t);
  return t;
}

// A fresh name made exclusively: "%socr%05d%s" (or the HTML run's folder); empty when no name
// could be made (the folder cannot be written, or every try exists already).
std::string fresh_name(const std::string& folder, const char* pattern, const char* extension, bool directory) {
  std::minstd_rand random(static_cast<uint32_t>(std::time(nullptr)) ^ GetCurrentProcessId());
  for (int32_t i = 0; i < kNameTries; ++i) {
    char name[MAX_PATH];
    std::snprintf(name, sizeof name, pattern, folder.c_str(), int(random() % 100000), extension);
    if (directory ? CreateDirectoryA(name, nullptr) != 0 : [&] {
          HANDLE h = CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
          if (h == INVALID_HANDLE_VALUE) return false;
          CloseHandle(h);
          return true;
        }())
      return name;
    const DWORD e = GetLastError();
    if (e != ERROR_FILE_EXISTS && e != ERROR_ALREADY_EXISTS) break;  // not a clash: no retry helps
  }
  return std::string();
}

// The run's output target, chosen on the first page.
bool choose_output(int32_t pages, bool page_has_text) {
  g_temp_output_is_temp = 0;
  const OutputChoice c = run_output_choice(pages, g_job_output_format);
  if (c.temporary) {
    g_temp_output_is_temp = 1;
    g_output_write_mode = kWriteCreate;
    if (c.deleted) {
      g_temp_output_path = std::string(g_temp_dir[0] ? g_temp_dir : system_temp().c_str()) + g_short_name + c.extension;
    } else if (c.html_folder) {
      g_temp_output_is_temp = 0;
      if (!(g_batch_mode && (pipe_current_page() > 0 || g_job_page_index > 0) && !g_html_image_folder.empty()))
        g_html_image_folder = fresh_name(system_temp(), "%sthm%05d", "", true);
      if (g_html_image_folder.empty()) return false;
      g_converter_job.html_folder = g_html_image_folder;  // the converter's pages gather there
      g_temp_output_path = g_html_image_folder + "\\rd.tmp";  // the run's own folder: no other run shares it
    } else {
      g_temp_output_is_temp = 0;
      g_temp_output_path = fresh_name(system_temp(), "%socr%05d%s", c.extension, false);
      if (g_temp_output_path.empty()) return false;
    }
    return true;
  }
  if (page_has_text && !g_stop_job) {
    pipe_prepare_output();
    g_temp_output_path = g_settings_record.output_path;
    // The XML writer puts its pictures beside its file under the file's own name; the
    // clipboard writes no file.
    const int32_t w = exp_writer_of(g_job_output_format);
    if (!g_stop_job && !(w >= 55 && w <= 57) && !exp_is_memory_code(g_job_output_format)) {
      const std::string target = g_settings_record.output_path;
      const std::string temp = file_temp_beside(target);
      const DWORD attributes = GetFileAttributesA(target.c_str());
      const bool existing = attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
      if (g_output_write_mode == kWriteAppend && existing && !CopyFileA(target.c_str(), temp.c_str(), TRUE)) return false;
      g_output_target = target;
      g_error_at_start = g_last_error;
      g_temp_output_path = temp;
    }
  }
  return true;
}

// The run's output takes the place of the user's file: only after a run that ended well (not
// stopped, no output error); else the temporary file goes and the earlier file stays.
bool replace_output(bool ended_well) {
  if (g_output_target.empty()) return true;
  const std::string target = g_output_target, temp = g_temp_output_path;
  g_output_target.clear();
  g_temp_output_path = target;
  g_export_job.temp_output_path = target;
  const bool failed = g_last_error != 0 && g_error_at_start == 0;
  if (ended_well && !failed && file_move_replacing(temp, target)) return true;
  DeleteFileA(temp.c_str());
  if (!ended_well) return false;
  pipe_set_error(kJobErrorOutput);
  exp_writers().show_box(ExportBox::kOpenFailed, target.c_str());
  return false;
}

// The HTML run's own folder in the temporary folder ("rd.tmp", the converter's pages and
// pictures): gone when the run ends. A job of several calls keeps it until its last page.
void remove_html_folder() {
  if (g_html_image_folder.empty() || (g_batch_mode && g_job_more_pages && !g_stop_job)) return;
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA((g_html_image_folder + "\\*").c_str(), &found);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        DeleteFileA((g_html_image_folder + "\\" + found.cFileName).c_str());
    } while (FindNextFileA(h, &found));
    FindClose(h);
  }
  RemoveDirectoryA(g_html_image_folder.c_str());
  g_html_image_folder.clear();
  g_converter_job.html_folder.clear();
}

void release_result(void* context) {
  HGLOBAL h = static_cast<HGLOBAL>(context);
  GlobalUnlock(h);
  GlobalFree(h);
}

void give_current_page() {
  if (g_zel && g_engine && pbm_is_valid(g_page_bitmap))
    g_zel->set_param(g_engine, kZelParamBitmap, g_page_bitmap->row_pointer, g_page_bitmap->width, g_page_bitmap->rows,
                     g_page_bitmap->stride, kZelParamResolution, pipe_page_resolution(), kZelParamEnd);
}

void canvas_menu() {
  if (!unattended() && g_main_window) SendMessageA(g_main_window, kCanvasMenuMessage, 0, 0);
}

// 5909: the current page to the engine, analysed when Page Analysis is on.
void page_to_engine() {
  app_close_logo_dialogs(false);
  g_ui_idle = 0;
  pipe_status_write_done(0);
  if (pbm_is_valid(g_page_bitmap)) {
    give_current_page();
    if (g_settings_record.page_analysis) pipe_analyse_page(1, 0);
    else if (g_batch_mode) pipe_add_full_page_zone(0);
  }
  set_menu_from_settings();
  canvas_menu();
  g_ui_idle = 1;
}

// 5549: every page into one output.
void recognise_all(HWND window) {
  g_stop_job = 0;
  g_run_finished = 0;
  g_output_write_mode = g_settings_record.output_file_mode;
  g_run_interactive = g_settings_record.interactive_learning;
  // Every way out marks the run finished: a DDE client waits for it.
  if (!fmt_code_allowed(g_settings_record.ocr_language) && !fmt_text_format_dialog(window)) {
    g_run_finished = 1;
    return;
  }
  if (g_pt.count <= 0) {
    if (!unattended()) ui_message_box(window, text_of(CAT_NO_DOCUMENT).c_str(), g_caption, MB_OK | MB_ICONWARNING);
    g_run_finished = 1;
    return;
  }
  if (g_pt.current > 0) pipe_leave_page(g_pt.current);
  else if (g_pt.current == 0) pipe_save_page_zones(0);
  for (int32_t page = 0;; ++page) {
    if (page != g_pt.current) pipe_goto_page(page);
    if (!pbm_is_valid(g_page_bitmap)) {
      if (!unattended()) ui_message_box(window, text_of(CAT_NO_DOCUMENT).c_str(), g_caption, MB_OK | MB_ICONWARNING);
      break;
    }
    give_current_page();
    pipe_ocr_step();
    if (g_stop_job) break;
    pipe_format_step(window);
    if (g_zel && g_engine) g_zel->zel_new_shapes(g_engine);
    g_output_write_mode = kWriteAppend;
    if (page + 1 >= g_pt.count || g_stop_job) break;
    pipe_leave_page(page);
  }
  if (g_stop_job) {  // nothing is delivered; the run's temporary output goes
    if (g_delivery_open) clip_free(&g_delivery_clip), g_delivery_open = false;
    if (g_temp_output_is_temp && !g_temp_output_path.empty()) DeleteFileA(g_temp_output_path.c_str());
    replace_output(false);
    remove_html_folder();
  }
  bool any = false;
  for (int32_t i = 0; i < g_pt.count; ++i) any = any || g_pt.pages[i].recognized;
  if (!g_stop_job && any)
    for (int32_t i = 0; i < g_pt.count; ++i) g_pt.pages[i].recognized = 1;
  ui_set_menu_mode(0);
  g_run_finished = 1;
  canvas_menu();
}

// 5907 and 5910: automatic OCR, with the four settings it changes put back afterwards.
void automatic_ocr(HWND window, bool learning) {
  SettingsRecord& s = g_settings_record;
  const int32_t learn = s.interactive_learning, analysis = s.page_analysis, pitch = s.pitch, font = s.font_type;
  if (learning) s.interactive_learning = 1, s.pitch = 5535, s.font_type = 0;
  else s.interactive_learning = 0;
  s.page_analysis = 1;
  g_stop_job = 0;
  if (!pbm_is_valid(g_page_bitmap) || !pipe_current_page_unrecognised())
    app_command_proc(window, WM_COMMAND, 5550, 0);
  if (!g_stop_job) app_command_proc(window, WM_COMMAND, 5549, 0);
  s.interactive_learning = learn, s.page_analysis = analysis, s.pitch = pitch, s.font_type = font;
}

}  // namespace

void pipe_ocr_step() {
  if (!g_result_stream) g_result_stream = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 10);
  ui_set_menu_mode(1);
  rec_run_page(g_result_stream);
}

void pipe_format_step(HWND) {
  const int32_t p = g_pt.current, n = g_pt.count;
  const SettingsRecord& s = g_settings_record;
  if (!g_delivery_open) g_delivery_clip = ClipboardBlock{}, g_delivery_open = true;
  if (p == 0) {
    g_run_has_text = 0;
    g_job_output_format = s.output_format;
    g_export_job.char_total = 0;
  }
  // The page has text when its stream holds a character: a picture zone's record, a zone
  // start or a line break alone is none (the run then says no characters were detected).
  bool has_text = false;
  if (g_result_stream && GlobalSize(g_result_stream) >= 2) {
    const uint16_t* w = static_cast<const uint16_t*>(GlobalLock(g_result_stream));
    has_text = w && exp_stream_has_text(w, static_cast<uint32_t>(GlobalSize(g_result_stream) / 2), s.ocr_language);
    GlobalUnlock(g_result_stream);
  }
  if (has_text) g_run_has_text = 1;
  if (p == 0 && !choose_output(n, has_text)) {
    pipe_set_error(kJobErrorOutput);
    g_stop_job = 1;
  }
  ExportJob& job = g_export_job;
  job.output_code = g_job_output_format;
  job.settings_format = s.output_format;
  job.language = s.ocr_language;
  job.temp_output_path = g_temp_output_path;
  job.write_mode = g_output_write_mode;
  job.current_page = p;
  job.page_count = n;
  job.batch_mode = g_batch_mode != 0;
  job.dde_mode = g_dde_mode != 0;
  job.merge_lines = s.merge_lines;
  exp_job_take_page(&job);
  if (g_zel) g_zel->zel6_prep_coords();
  if (has_text && !g_stop_job && g_result_stream) {
    HGLOBAL h = g_result_stream;
    const uint16_t* words = static_cast<const uint16_t*>(GlobalLock(h));
    const ResultBlock block{words, static_cast<uint32_t>(GlobalSize(h) / 2), release_result, h};
    g_result_stream = nullptr;
    exp_export_page(block, &g_delivery_clip);
  } else if (g_result_stream) {
    GlobalFree(g_result_stream);
    g_result_stream = nullptr;
  }
  if (g_zel) g_zel->zel6_free_coords();
  if (p + 1 < n) return;
  if (g_run_has_text) {
    const int32_t w = exp_writer_of(g_job_output_format);
    if ((n > 1 || w == 34 || w == 35 || (w >= 43 && w <= 45)) && !(w >= 55 && w <= 57)) pipe_prepare_output();
    if (replace_output(!g_stop_job) && !g_stop_job) exp_deliver(&g_delivery_clip);
  } else {
    replace_output(false);
    pipe_set_error(kRecErrorNoText);  // the run read nothing: the job says so
    if (!unattended()) {
      const std::string t = text_of(kNoCharacters) + text_of(kCheckScanning);
      ui_message_box(g_main_window, t.c_str(), g_caption, MB_OK | MB_ICONWARNING);
    }
  }
  clip_free(&g_delivery_clip);
  g_delivery_open = false;
  // A temporary output that delivery could not copy stays for the user.
  if (g_temp_output_is_temp && g_delivery_kept_output != g_temp_output_path) DeleteFileA(g_temp_output_path.c_str());
  remove_html_folder();
}

void pipe_prepare_output() {
  const SettingsRecord& s = g_settings_record;
  if (g_batch_mode || (g_dde_mode && g_output_path_from_dde)) {
    g_output_write_mode = s.output_file_mode;
    return;
  }
  const int32_t w = exp_writer_of(s.output_format);
  if ((s.output_format & kDeliveryBits) || w == 15 || w == 17 || w == 46) return;
  if (g_dde_mode) return;  // nobody answers the output dialog: the settings' path stands
  if (app_save_output_dialog()) g_output_write_mode = g_settings_record.output_file_mode;
  else g_stop_job = 1;
}

bool run_command(HWND window, int32_t id) {
  switch (id) {
    case 5909: page_to_engine(); return true;
    case 5549: recognise_all(window); return true;
    case 5907: automatic_ocr(window, false); return true;
    case 5910: automatic_ocr(window, true); return true;
    case 5911: PostMessageA(window, WM_COMMAND, g_wizard_on_toolbar ? 6177 : 5907, 0); return true;
  }
  return false;
}

void runs_install() {
  PipeHost h = pipe_host();
  h.new_status_document = pipe_status_start_document;
  pipe_set_host(h);
  pipe_status_set_path();
  g_run_command_hook = run_command;
}
