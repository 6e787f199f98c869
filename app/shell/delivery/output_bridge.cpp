// The text output's host in the running program: memory from the shell's memory layer,
// reports through the error reporter, the sticky job error into the program's, and the
// recognition language of the settings. The RTF route's diagnostic (0x1500, 16, 0x3002) is a
// developer's note: it reaches the reporter only with the profile's "errpath" verbosity above 0.
#include "app/shell/delivery/output_bridge.h"

#include <windows.h>

#include "app/settings/settings_record.h"
#include "app/shell/services/error_reporter.h"
#include "app/shell/services/memory.h"
#include "app/shell/services/shell_globals.h"

void* shell_out_alloc(uint32_t size) { return mem_alloc(size); }
void shell_out_free(void* block) {
  if (block) mem_free(block);
}
void shell_out_report(int32_t group, int32_t type, int32_t code) {
  if (group == 0x1500 && type == 16 && code == 0x3002 && GetProfileIntA(g_app_name, "errpath", 0) == 0) return;
  ui_error_callback(group, type, code);
}
void shell_out_job_error(int32_t code) { pipe_set_error(code); }
int32_t shell_out_language() { return g_settings_record.ocr_language; }
