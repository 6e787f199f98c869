// The commands the frame hands on to the recognition runs and the scanner (see later_parts.h),
// recorded in `g_later`.
#include "app/shell/services/later_parts.h"


LaterPartsLog g_later;
bool (*g_run_command_hook)(HWND, int32_t) = nullptr;

void app_later_command(HWND window, int32_t id, LPARAM) {
  g_later.handled.push_back(id);
  if (g_run_command_hook && g_run_command_hook(window, id)) return;  // the recognition runs
  if (id == 5494) scan_choose_source(window);    // select source
  if (id == 5381) scan_options_command(window);  // scanner options
}


// The DDE switch of the "No windows defined" warning.
int32_t g_no_zone_warning_off = 0;
