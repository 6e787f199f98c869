// Delivery of a finished job's output, and the dispatcher's services in the running program.
// After the last page exp_deliver puts clipboard output on the clipboard (CF_TEXT with the
// recognition language's CF_LOCALE), hands the output to the word processor, the spreadsheet
// or WordPad, converts Word 97 output, copies the temporary output to the destination, records
// the destination in the status log and tells the user the character count. A copy that fails
// keeps the temporary file, records the job's output error and names the kept file to the user.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/output/converter_binding.h"
#include "app/output/export_dispatch.h"
#include "app/output/format_tables.h"
#include "app/output/output_host.h"
#include "app/pages/pipeline.h"
#include "app/shell/delivery/clipboard_wait.h"
#include "app/shell/delivery/automation.h"
#include "app/shell/delivery/delivery.h"
#include "app/shell/delivery/output_bridge.h"
#include "app/shell/resources/output_ids.h"
#include "app/shell/services/box_gate.h"
#include "app/shell/services/catalog.h"
#include "app/shell/services/later_parts.h"
#include "app/shell/services/status_log.h"
#include "app/settings/settings_record.h"
#include "app/shell/services/settings_win32.h"
#include "app/shell/services/shell_globals.h"
#include "app/shell/start/startup.h"
#include "app/startup/start_rules.h"
#include "platform/files/file_replace.h"

std::string g_delivery_kept_output;

namespace {

std::string text(uint32_t id) {
  char b[300];
  return msg_get_id(id, b, sizeof b) ? std::string(b) : std::string();
}

bool nobody_answers() { return g_batch_mode || g_dde_mode; }

void set_sticky(int32_t code) {
  if (g_last_error == 0) g_last_error = code;
}

bool put_on_clipboard(const ClipboardBlock* clip) {
  if (!clipboard_open_waiting(g_main_window)) return false;
  EmptyClipboard();
  const uint32_t n = clip ? clip_length(*clip) : 0;
  if (HGLOBAL t = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, n + 10)) {
    char* p = static_cast<char*>(GlobalLock(t));
    if (n) std::memcpy(p, clip_text(*clip), n);
    p[n] = 0;
    GlobalUnlock(t);
    if (!SetClipboardData(CF_TEXT, t)) GlobalFree(t);
  }
  if (HGLOBAL l = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE | GMEM_ZEROINIT, 4)) {
    auto* p = static_cast<uint32_t*>(GlobalLock(l));
    *p = static_cast<uint32_t>(exp_langid_of_language(g_settings_record.ocr_language));
    GlobalUnlock(l);
    if (!SetClipboardData(CF_LOCALE, l)) GlobalFree(l);
  }
  CloseClipboard();
  return true;
}

// The Text format's boxes of the dispatcher: none where nobody answers (automation, DDE).
void show_box(ExportBox which, const char* t) {
  if (nobody_answers()) return;
  switch (which) {
    case ExportBox::kOpenFailed: {
      const std::string m = msg_fill(text(CAT_ERROR_OPENING_OUTPUT).c_str(), {std::string(t)});
      ui_message_box(g_main_window, m.c_str(), g_caption, MB_OK | MB_ICONEXCLAMATION);
      break;
    }
    case ExportBox::kLayoutFailed: ui_message_box(g_main_window, t, nullptr, MB_OK); break;
    default: ui_message_box(GetFocus(), t, nullptr, MB_OK); break;
  }
}

void status_chars(int32_t count, int32_t page) { pipe_status_write_chars(count, page); }
void wait_cursor(bool on) { SetCursor(LoadCursorA(nullptr, on ? IDC_WAIT : IDC_ARROW)); }

}  // namespace

void exp_show_message(const char* message) { ui_message_box(GetFocus(), message, g_caption, MB_OK); }

void exp_open_wordpad(const char* path, int32_t) {
  // The path is quoted, so that a path with blanks reaches WordPad as one argument.
  const std::string command = std::string("write.exe \"") + path + "\"";
  if (WinExec(command.c_str(), SW_SHOWNORMAL) < 32)
    ui_message_box(g_main_window, "Unable to load WORDPAD", g_caption, MB_OK | MB_ICONWARNING);
}

#if defined(_WIN32)
int32_t out_module_resource(const char* type, const char* name, uint8_t* out, uint32_t size);
#endif

void exp_install_shell_writers() {
  static const OutputHost host = {shell_out_alloc, shell_out_free,     shell_out_report,
                                  shell_out_job_error, shell_out_language, out_module_resource};
  out_set_host(&host);
  static ExportWriters w = exp_default_writers();
  w.show_box = show_box;
  w.ask_decimal_sep = exp_ask_decimal_sep;
  w.status_chars = status_chars;
  w.wait_cursor = wait_cursor;
  exp_set_writers(&w);
  fmt_set_all_formats_reader([]() -> int32_t { return static_cast<int32_t>(GetProfileIntA(g_app_name, "all_formats", 0)); });
}

void exp_job_take_page(ExportJob* job) {
  job->include_graphics = g_settings_record.include_graphics;
  job->page_image = RtfPageImage{};
  if (!pbm_is_valid(g_page_bitmap) || !g_page_bitmap->row_pointer) return;
  job->page_image.resolution = pipe_page_resolution();
  job->page_image.bitmap = g_page_bitmap->row_pointer;
  job->page_image.bytes_per_row = g_page_bitmap->stride;  // the rows' step: the writer reads whole rows
  job->page_image.rows = static_cast<uint32_t>(g_page_bitmap->rows);
}

void exp_deliver(ClipboardBlock* clip) {
  const int32_t code = g_export_job.output_code;
  const int32_t w = exp_writer_of(code);
  const SettingsRecord& s = g_settings_record;
  const std::string temp = g_export_job.temp_output_path;
  bool delivered = false;
  g_delivery_kept_output.clear();
  if (w == 15 || w == 17 || w == 46) {
    // A clipboard nobody lets us open is an output that did not arrive: the job says so.
    if (!put_on_clipboard(clip)) set_sticky(kJobErrorOutput);
    delivered = true;
  }
  if (w == 34 || w == 35) {
    exp_html_flush();
    delivered = true;
  }
  if (code == 302) delivered = false;
  const bool has_bits = (code & kDeliveryBits) != 0;
  if (!delivered && has_bits) {
    SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    if (code == 302) {
      exp_excel_paste(s.app_format_name);
      if (clipboard_open_waiting(g_main_window)) {
        EmptyClipboard();
        CloseClipboard();
      }
      g_export_job.char_total = -1;
      delivered = true;
    } else if (code >= 156 && code <= 158) {
      g_export_job.char_total = -1;
      exp_word_open(temp.c_str(), s.app_format_name);
      delivered = true;
    } else if (code >= 412 && code <= 414) {
      g_export_job.char_total = -1;
      exp_open_wordpad(temp.c_str(), s.app_format_name);
      delivered = true;
    }
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
  }
  if (code >= 43 && code <= 45) {
    exp_word_save_doc(temp.c_str(), s.output_path);
    delivered = true;
  }
  const bool memory = exp_is_memory_code(code);
  const std::string output = memory ? text(CAT_CLIPBOARD_NAME) : std::string(s.output_path);
  if (!g_batch_mode) pipe_status_write_output(output.c_str());
  // One page, or pages written straight into the destination (the page-description XML of any
  // number of pages): nothing to copy, and a file copied onto itself would fail.
  if (g_export_job.page_count == 1 || lstrcmpiA(temp.c_str(), s.output_path) == 0) delivered = true;
  // The destination is replaced whole or not at all: a copy that fails leaves the earlier file.
  if (!delivered && !file_replace_copy(temp, s.output_path)) {
    // The text stays in the temporary file, which the run keeps; the job reports the failure.
    set_sticky(kJobErrorOutput);
    g_delivery_kept_output = temp;
    if (!nobody_answers()) {
      const std::string m = msg_fill(text(CAT_OUTPUT_NOT_DELIVERED).c_str(), {std::string(s.output_path), temp});
      ui_message_box(g_main_window, m.c_str(), g_caption, MB_OK | MB_ICONEXCLAMATION);
    }
    return;
  }
  // The run's output is where it belongs: a script polling the status log may go on.
  pipe_status_write_done(1);
  if ((g_auto_flags && !(g_auto_flags & kAutoNext)) || g_dde_mode || g_batch_mode || g_export_job.char_total < 0 ||
      has_bits)
    return;
  const std::string format = text(CAT_CHARACTERS_IN);
  // The catalog text takes the number first; the language 55 text takes the output first.
  char summary[600];
  if (g_ui_language == 55) std::snprintf(summary, sizeof summary, format.c_str(), output.c_str(), g_export_job.char_total);
  else std::snprintf(summary, sizeof summary, format.c_str(), g_export_job.char_total, output.c_str());
  exp_show_message(summary);
}
