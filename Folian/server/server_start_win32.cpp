// The shared start-up of the two servers (stand-in until the implementation lands: registration
// and the run answer E_NOTIMPL).
#include "Folian/server/server_start.h"

ServerSwitch server_scan_switches(const char*) { return ServerSwitch::Run; }
HRESULT server_register(const ServerDescription&) { return E_NOTIMPL; }
HRESULT server_unregister(const ServerDescription&) { return E_NOTIMPL; }
int server_run(const ServerDescription&) { return 1; }
int server_main(const ServerDescription&, const char*) { return 1; }
void server_lock() {}
void server_unlock() {}
int32_t server_lock_count() { return 0; }
