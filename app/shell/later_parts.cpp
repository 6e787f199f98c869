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
int32_t pipe_other_pages_text_zones() { return g_later.other_text_zones; }
bool pipe_has_page_image() { return g_later.page_image; }
int32_t fmt_supports_graphics() { return g_later.graphics_format; }
int32_t pipe_confirm_new_document() { return g_later.confirm_new_document; }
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

int32_t pipe_page_count() { return static_cast<int32_t>(g_later.pages.size()); }
int32_t pipe_current_page() { return g_later.current_page; }
const char* scan_module_model_name() { return g_later.scanner_model.c_str(); }

void zt_reset_zones() { ++g_later.zone_resets; }
int32_t pipe_current_source_depth() { return g_later.source_depth; }
bool pipe_current_page_unrecognised() { return g_later.page_unrecognised; }
void pipe_empty_page_table() { g_later.pages.clear(), g_later.current_page = -1; }
int32_t pipe_add_pages(const char* path) {
  g_later.added_pages.push_back(path);
  return g_later.add_pages_answer;
}
int32_t dde_forward_to_running(const char* command_line, const char* file) {
  g_later.forwarded = {command_line ? command_line : "", file ? file : ""};
  return 0;
}
void dde_server_start(HWND) { ++g_later.dde_servers; }
void dde_server_stop() { if (g_later.dde_servers > 0) --g_later.dde_servers; }
void bar_create_page_selector(HWND) { ++g_later.page_selectors; }
int32_t __cdecl rec_progress_callback(int32_t, int32_t, int32_t) { return 0; }
IsavePage pipe_image_page(int32_t page) {
  g_later.image_calls.push_back("page " + std::to_string(page));
  return IsavePage{};
}
int32_t pipe_save_page_bilevel(int32_t page) {
  g_later.image_calls.push_back("save bilevel " + std::to_string(page));
  return -1;
}
int32_t pipe_load_image_file(const char* path, KitBitmap*, int32_t option) {
  g_later.image_calls.push_back(std::string("load ") + path + " " + std::to_string(option));
  return kKitNoFile;
}
IsaveJob pipe_job_image_values() {
  g_later.image_calls.push_back("job values");
  return IsaveJob{};
}
std::string exp_page_image_path() {
  g_later.image_calls.push_back("page image path");
  return std::string();
}
AdjustService pipe_adjust_service() {
  g_later.image_calls.push_back("adjust service");
  return AdjustService{};
}
