// The DDE command server of the running program (service "ZELA", topic "OOCR") and the client
// side a later copy uses to hand its command line over. `dde_server_start`, `dde_server_stop`
// and `dde_forward_to_running` are declared with the other services in later_parts.h.
#pragma once
#include <windows.h>
#include <ddeml.h>

#include <cstdint>
#include <string>

extern int32_t g_preset_decimal_sep;  // [DELIMITOR]: the table output's decimal separator, 0 none
extern char g_tiffscan_path[144];     // [TIFFSCAN]

// True while the server's name is registered.
bool dde_server_running();
// Carries one command text out: 0x8000 done, 255 failed, 0 not processed.
uint32_t dde_execute(const char* text);
// The folders file commands may write into: the documents folder, the temporary folder, the
// input page's folder and those listed in WIN.INI "dde_folders" (separated by ';').
bool dde_path_allowed(const std::string& full_path);

// Client side, one conversation per process. `dde_client_send` answers the server's code, or
// -1 when the answer did not come in time or nothing was sent; after a time-out the next send
// connects again first, so a late acknowledgement is never taken for the next answer.
bool dde_client_init();
bool dde_client_connect();
int32_t dde_client_send(const char* text, DWORD timeout_ms);
void dde_client_disconnect();
void dde_client_uninit();
