// The COM client tests' helpers: a Toolhelp process snapshot, a wait on the process handle and
// RegGetValue under HKEY_CLASSES_ROOT.
#include "testing/com_client_testing_win32.h"

#include <tlhelp32.h>

namespace comtest {

// The lambda runs on the first call only, and later calls return the same string. Cutting one past
// the last backslash keeps the separator: C:\b\t.exe gives C:\b\. With no backslash, npos + 1
// wraps to 0 and the result is empty.
const std::string& program_folder() {
  static const std::string folder = [] {
    std::string p(MAX_PATH, '\0');
    p.resize(GetModuleFileNameA(nullptr, &p[0], MAX_PATH));
    return p.substr(0, p.rfind('\\') + 1);
  }();
  return folder;
}

std::vector<DWORD> process_ids(const char* exe_name) {
  std::vector<DWORD> out;
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32 e{};
  // Process32First fails unless dwSize holds the structure's size.
  e.dwSize = sizeof e;
  for (BOOL ok = Process32First(snap, &e); ok; ok = Process32Next(snap, &e))
    if (lstrcmpiA(e.szExeFile, exe_name) == 0) out.push_back(e.th32ProcessID);
  CloseHandle(snap);
  return out;
}

int64_t wait_end(DWORD pid, DWORD ms) {
  HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid);
  if (!h) return 0;
  const DWORD t0 = GetTickCount();
  const DWORD r = WaitForSingleObject(h, ms);
  CloseHandle(h);
  // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 gives 32.
  return r == WAIT_OBJECT_0 ? int64_t(GetTickCount() - t0) : -1;
}

std::string classes_text(const std::string& key, const char* name) {
  char value[1024] = "";
  DWORD size = sizeof value;
  if (RegGetValueA(HKEY_CLASSES_ROOT, key.c_str(), name, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
    return "(missing)";
  return value;
}

}  // namespace comtest
