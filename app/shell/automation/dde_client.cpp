// The DDE client side: a client-only DDEML instance with one conversation to service "ZELA",
// topic "OOCR", and execute transactions with a time-out. After a time-out the conversation is
// made again before the next command: the late acknowledgement of the timed-out one would
// otherwise be taken as the next command's answer. Only DDEML is used, so test clients link
// this file alone.
#include <cstring>

#include "app/shell/automation/dde_server.h"

namespace {

DWORD g_client = 0;
HCONV g_conv = nullptr;
HWND g_focus = nullptr;
bool g_stale = false;  // the last send timed out

HDDEDATA CALLBACK client_callback(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, ULONG_PTR, ULONG_PTR) { return nullptr; }

HCONV connect_once() {
  HSZ service = DdeCreateStringHandleA(g_client, "ZELA", CP_WINANSI);
  HSZ topic = DdeCreateStringHandleA(g_client, "OOCR", CP_WINANSI);
  HCONV c = service && topic ? DdeConnect(g_client, service, topic, nullptr) : nullptr;
  if (service) DdeFreeStringHandle(g_client, service);
  if (topic) DdeFreeStringHandle(g_client, topic);
  return c;
}

}  // namespace

bool dde_client_init() {
  g_focus = GetFocus();
  g_conv = nullptr;
  g_stale = false;
  if (DdeInitializeA(&g_client, client_callback, APPCMD_CLIENTONLY, 0) == DMLERR_NO_ERROR) return true;
  g_client = 0;
  return false;
}

bool dde_client_connect() {
  if (!g_client) return false;
  HCURSOR before = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  g_conv = connect_once();
  SetCursor(before);
  g_stale = false;
  return g_conv != nullptr;
}

int32_t dde_client_send(const char* text, DWORD timeout_ms) {
  if (g_stale) {
    dde_client_disconnect();
    dde_client_connect();
  }
  if (!g_conv) return -1;
  DWORD result = 0;
  const HDDEDATA h = DdeClientTransaction(reinterpret_cast<LPBYTE>(const_cast<char*>(text)),
                                          DWORD(std::strlen(text) + 1), g_conv, nullptr, CF_TEXT, XTYP_EXECUTE,
                                          timeout_ms, &result);
  if (!h && DdeGetLastError(g_client) == DMLERR_EXECACKTIMEOUT) {
    g_stale = true;
    return -1;
  }
  return int32_t(result & 0xFFFF);
}

void dde_client_disconnect() {
  if (g_conv) DdeDisconnect(g_conv);
  g_conv = nullptr;
}

void dde_client_uninit() {
  dde_client_disconnect();
  if (g_client) DdeUninitialize(g_client);
  g_client = 0;
  if (g_focus && IsWindow(g_focus)) SetFocus(g_focus);
  g_focus = nullptr;
}
