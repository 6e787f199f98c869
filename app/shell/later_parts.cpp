// Stand-ins for the later parts' services (see later_parts.h): they record their calls and
// give the answers held in `g_later`; pv_place_window centres over the owner, as the page view will.
#include "app/shell/later_parts.h"

#include "app/shell/scan_binding.h"
#include "app/shell/scan_dialogs.h"

// Shared by the functions below; nothing here clears it, so counts and recorded ids build up until
// a caller resets them.
LaterPartsLog g_later;

void tb_sync_with_settings() { ++g_later.toolbar_syncs; }
// The id is recorded before a scan command runs, so it is already in the log while that command
// works.
void app_later_command(HWND window, int32_t id, LPARAM) {
  g_later.handled.push_back(id);
  if (id == 5494) scan_choose_source(window);    // select source
  if (id == 5381) scan_options_command(window);  // scanner options
}
HWND tb_create_toolbar(HWND) { return nullptr; }
void zt_count_zones(int32_t* text, int32_t* graphic) { *text = g_later.text_zones, *graphic = g_later.graphic_zones; }
void pv_remeasure_canvas() { ++g_later.canvas_measures; }
void bar_layout_page_selector() { ++g_later.selector_layouts; }
void rec_check_bank_folder() {}

void pv_place_window(HWND window, int32_t) {
  HWND owner = GetWindow(window, GW_OWNER);
  RECT o, w;
  // A window without an owner is centred in the desktop's work area instead.
  if (owner) GetWindowRect(owner, &o);
  else SystemParametersInfoA(SPI_GETWORKAREA, 0, &o, 0);
  GetWindowRect(window, &w);
  // An owner from 100 to 740 and a window 200 wide give 100 + (640 - 200) / 2 = 320; a wider
  // window than the owner starts left of it.
  const int32_t x = o.left + ((o.right - o.left) - (w.right - w.left)) / 2;
  const int32_t y = o.top + ((o.bottom - o.top) - (w.bottom - w.top)) / 2;
  SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}


void zt_reset_zones() { ++g_later.zone_resets; }
// Null arguments are recorded as empty strings.
int32_t dde_forward_to_running(const char* command_line, const char* file) {
  g_later.forwarded = {command_line ? command_line : "", file ? file : ""};
  return 0;
}
void dde_server_start(HWND) { ++g_later.dde_servers; }
// The guard keeps a stop without a start from taking the count below zero.
void dde_server_stop() { if (g_later.dde_servers > 0) --g_later.dde_servers; }
void bar_create_page_selector(HWND) { ++g_later.page_selectors; }
int32_t __cdecl rec_progress_callback(int32_t, int32_t, int32_t) { return 0; }
