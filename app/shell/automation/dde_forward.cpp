// Forwarding by a later copy of the program: it hands its command line to the running copy
// over the DDE client ("[RESTORE]", then for an existing input file "[INPUT](<full path>)" and
// "[SCAN_MULTIPAGE]"), shows the warning of a missing input file itself, and ignores answers
// and time-outs.
#include <string>

#include "app/shell/services/box_gate.h"
#include "app/shell/services/catalog.h"
#include "app/shell/resources/catalog_ids.h"
#include "app/shell/automation/dde_server.h"
#include "app/shell/services/later_parts.h"
#include "app/shell/services/shell_globals.h"

int32_t dde_forward_to_running(const char* command_line, const char* file) {
  (void)command_line;  // the caller parsed it: `file` is its input file, empty when none
  if (!g_instance) g_instance = GetModuleHandleA(nullptr);  // the catalog of the warning
  if (!dde_client_init()) return 0;
  if (dde_client_connect()) {
    dde_client_send("[RESTORE]", 10000);
    std::string name = file ? file : "";
    if (!name.empty() && GetFileAttributesA(name.c_str()) == INVALID_FILE_ATTRIBUTES) {
      char t[512] = "";
      msg_get_id(CAT_UNABLE_TO_OPEN_INPUT, t, sizeof t);
      const std::string text = msg_fill(t, {name});
      ui_message_box(nullptr, text.c_str(), g_caption, MB_OK | MB_ICONWARNING);
      name.clear();
    }
    if (!name.empty()) {
      // The running copy has another current folder: it gets the full path.
      char full[MAX_PATH];
      const DWORD n = GetFullPathNameA(name.c_str(), sizeof full, full, nullptr);
      if (n > 0 && n < sizeof full) name = full;
      dde_client_send(("[INPUT](" + name + ")").c_str(), 1000);
      dde_client_send("[SCAN_MULTIPAGE]", 30000);
    }
    dde_client_disconnect();
  }
  dde_client_uninit();
  return 0;
}
