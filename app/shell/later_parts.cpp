// Stand-ins for the later parts' services (see later_parts.h): they record their calls and
// give the answers held in `g_later`; pv_place_window centres over the owner, as the page view will.
#include "app/shell/later_parts.h"

LaterPartsLog g_later;

int32_t fmt_code_allowed(int32_t) { return g_later.format_allowed; }
int32_t fmt_text_format_dialog(HWND) { return g_later.text_format_accepted; }
void tb_sync_with_settings() { ++g_later.toolbar_syncs; }
void app_later_command(HWND, int32_t id, LPARAM) { g_later.handled.push_back(id); }
HWND tb_create_toolbar(HWND) { return nullptr; }
void zt_count_zones(int32_t* text, int32_t* graphic) { *text = g_later.text_zones, *graphic = g_later.graphic_zones; }
int32_t fmt_supports_graphics() { return g_later.graphics_format; }
void pv_remeasure_canvas() { ++g_later.canvas_measures; }
void bar_layout_page_selector() { ++g_later.selector_layouts; }
void fmt_sync_format_choice() {}
void fmt_output_row(std::string* name, std::string* extension) {
  *name = g_later.format_name, *extension = g_later.format_extension;
}
int32_t fmt_can_append() { return g_later.can_append; }
void rec_check_bank_folder() {}
uint16_t exp_langid_of_language(int32_t) { return 0; }

void pv_place_window(HWND window, int32_t) {
  HWND owner = GetWindow(window, GW_OWNER);
  RECT o, w;
  if (owner) GetWindowRect(owner, &o);
  else SystemParametersInfoA(SPI_GETWORKAREA, 0, &o, 0);
  GetWindowRect(window, &w);
  const int32_t x = o.left + ((o.right - o.left) - (w.right - w.left)) / 2;
  const int32_t y = o.top + ((o.bottom - o.top) - (w.bottom - w.top)) / 2;
  SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int32_t com_progress_step(int32_t percent) {
  g_later.progress_steps.push_back(percent);
  return g_later.progress_answer;
}

const char* scan_module_model_name() { return g_later.scanner_model.c_str(); }

bool wp_word_processor_installed() { return false; }
int32_t exp_word_installed() { return 0; }
void exp_word_open(const char* path, int32_t name_id) {
  g_later.automation.push_back("open " + std::string(path) + " " + std::to_string(name_id));
}
void exp_word_save_doc(const char* source, const char* destination) {
  g_later.automation.push_back("save " + std::string(source) + " " + destination);
}
void exp_excel_paste(int32_t name_id) { g_later.automation.push_back("paste " + std::to_string(name_id)); }
void zt_reset_zones() { ++g_later.zone_resets; }
int32_t dde_forward_to_running(const char* command_line, const char* file) {
  g_later.forwarded = {command_line ? command_line : "", file ? file : ""};
  return 0;
}
void dde_server_start(HWND) { ++g_later.dde_servers; }
void dde_server_stop() { if (g_later.dde_servers > 0) --g_later.dde_servers; }
void bar_create_page_selector(HWND) { ++g_later.page_selectors; }
int32_t __cdecl rec_progress_callback(int32_t, int32_t, int32_t) { return 0; }
