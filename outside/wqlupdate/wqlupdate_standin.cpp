// Stand-in of the outside library "wqlupdate.dll": real checks (GetVersionExA, the token's
// membership of the Administrators group, RegGetValueA, FindWindowA, CopyFileA) with a script
// for tests. "wqlupdate.script" beside the library, read at every call, holds lines
// "<member> <answer>" that force a member's answer and "fail-copy <relative name>" that fails
// that file's copy. Each call is appended to "wqlupdate.log" beside the library, one line
// ("<member> <arguments> -> <answer>"), so tests read back what was checked and in which order.
#define WQLUPDATE_BUILD
#include "outside/wqlupdate/wqlupdate.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {
HMODULE g_self = nullptr;

std::string beside_library(const char* name) {
  char path[MAX_PATH];
  const DWORD n = GetModuleFileNameA(g_self, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return name;
  std::string p(path);
  return p.substr(0, p.find_last_of('\\') + 1) + name;
}

// The script's forced answer of `member`, or `real` when it forces none.
long scripted(const char* member, long real) {
  std::ifstream script(beside_library("wqlupdate.script"));
  std::string line;
  const size_t n = std::strlen(member);
  while (std::getline(script, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.compare(0, n, member) == 0 && line.size() > n && line[n] == ' ') return std::strtol(line.c_str() + n + 1, nullptr, 10);
  }
  return real;
}

bool copy_fails(const char* relative) {
  std::ifstream script(beside_library("wqlupdate.script"));
  std::string line;
  while (std::getline(script, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.compare(0, 10, "fail-copy ") == 0 && _stricmp(line.c_str() + 10, relative) == 0) return true;
  }
  return false;
}

long logged(const std::string& call, long answer) {
  if (FILE* f = std::fopen(beside_library("wqlupdate.log").c_str(), "ab")) {
    std::fprintf(f, "%s -> %ld\n", call.c_str(), answer);
    std::fclose(f);
  }
  return answer;
}
}  // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_self = instance;
  return TRUE;
}

CWqlupdate::CWqlupdate() = default;
CWqlupdate::~CWqlupdate() = default;

int CWqlupdate::IsWindowsNT5() {
  OSVERSIONINFOA v{};
  v.dwOSVersionInfoSize = sizeof v;
  const long real = GetVersionExA(&v) && v.dwPlatformId == VER_PLATFORM_WIN32_NT && v.dwMajorVersion >= 5;
  return int(logged("IsWindowsNT5", scripted("IsWindowsNT5", real)));
}

int CWqlupdate::CheckForAdminPrivileges() {
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  PSID admins = nullptr;
  BOOL member = FALSE;
  if (AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &admins)) {
    if (!CheckTokenMembership(nullptr, admins, &member)) member = FALSE;
    FreeSid(admins);
  }
  return int(logged("CheckForAdminPrivileges", scripted("CheckForAdminPrivileges", member ? 1 : 0)));
}

LONG CWqlupdate::GetLumitraceInstallPath(char* buffer, HKEY root, const char* key, const char* value) {
  long answer = ERROR_INVALID_PARAMETER;
  if (buffer && key && value) {
    buffer[0] = 0;
    DWORD size = MAX_PATH;
    answer = RegGetValueA(root, key, value, RRF_RT_REG_SZ, nullptr, buffer, &size);
    if (answer != ERROR_SUCCESS) buffer[0] = 0;
  }
  answer = scripted("GetLumitraceInstallPath", answer);
  return LONG(logged(std::string("GetLumitraceInstallPath ") + (key ? key : "") + " " + (value ? value : ""), answer));
}

int CWqlupdate::IsLumitraceRunning(const char* title) {
  const long real = title && FindWindowA(nullptr, title) ? 1 : 0;
  return int(logged(std::string("IsLumitraceRunning ") + (title ? title : ""), scripted("IsLumitraceRunning", real)));
}

LONG CWqlupdate::CopyNonProtectedFile(const char* relative, const char* source_folder,
                                      const char* destination_folder, void*) {
  long answer = ERROR_INVALID_PARAMETER;
  if (relative && source_folder && destination_folder) {
    auto join = [](std::string folder, const char* rel) {
      if (!folder.empty() && folder.back() != '\\') folder += '\\';
      return folder + rel;
    };
    if (copy_fails(relative)) answer = ERROR_ACCESS_DENIED;
    else if (CopyFileA(join(source_folder, relative).c_str(), join(destination_folder, relative).c_str(), FALSE)) answer = 0;
    else answer = long(GetLastError());
  }
  return LONG(logged(std::string("CopyNonProtectedFile ") + (relative ? relative : ""), answer));
}

LONG CWqlupdate::GetExecutionPath(char* buffer, HMODULE module) {
  if (!buffer) return 0;
  const DWORD n = GetModuleFileNameA(module, buffer, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return buffer[0] = 0, 0;
  char* slash = std::strrchr(buffer, '\\');
  if (slash) slash[1] = 0;
  return LONG(std::strlen(buffer));
}
