// Stand-ins for the later parts' services (see later_parts.h): they record their calls and
// give the answers held in `g_later`.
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
void bar_layout_page_selector() { ++g_later.selector_layouts; }
void fmt_sync_format_choice() {}
void fmt_output_row(std::string* name, std::string* extension) {
  *name = g_later.format_name, *extension = g_later.format_extension;
}
int32_t fmt_can_append() { return g_later.can_append; }
void rec_check_bank_folder() {}
uint16_t exp_langid_of_language(int32_t) { return 0; }

int32_t com_progress_step(int32_t percent) {
  g_later.progress_steps.push_back(percent);
  return g_later.progress_answer;
}

int32_t pipe_page_count() { return static_cast<int32_t>(g_later.pages.size()); }
int32_t pipe_current_page() { return g_later.current_page; }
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

// The page table's services for the zone editor: each call recorded; the "lyt" names lie in
// the folder the test gives.
int32_t g_no_zone_warning_off = 0;
void pv_set_tool_cursor(HWND, int32_t tool) { g_later.tool_cursors.push_back(char(tool)); }
void pipe_goto_page(int32_t index) {
  g_later.page_moves.push_back(index);
  g_later.current_page = index;
}
void pipe_leave_page() { g_later.page_moves.push_back(-1); }
std::string pipe_temp_name_lyt(int32_t index) { return g_later.lyt_folder + "page" + std::to_string(index) + ".lyt"; }
void pipe_set_zone_state(int32_t index, int32_t state) { g_later.zone_states.push_back({index, state}); }
void pipe_rotate_page(int32_t degrees) { g_later.rotations.push_back(degrees); }
int32_t pipe_add_full_page_zone(int32_t kind) {
  g_later.full_page_zones.push_back(kind);
  return -1;
}
