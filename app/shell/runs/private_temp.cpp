// Private temporary folders named "glyphora.<process id>" with a file "lock" opened without
// sharing: while its copy runs the lock cannot be deleted, which is the test of a folder in use.
#include "app/shell/runs/private_temp.h"

#include <windows.h>

#include <cstdio>
#include <vector>

char g_temp_dir[260] = "";

namespace {

constexpr const char* kPrefix = "glyphora.";
constexpr const char* kLock = "lock";
HANDLE g_lock = INVALID_HANDLE_VALUE;

std::vector<std::string> names_in(const std::string& pattern, bool folders) {
  std::vector<std::string> out;
  WIN32_FIND_DATAA f;
  HANDLE h = FindFirstFileA(pattern.c_str(), &f);
  if (h == INVALID_HANDLE_VALUE) return out;
  do {
    const bool dir = (f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (dir == folders && std::string(f.cFileName) != "." && std::string(f.cFileName) != "..") out.push_back(f.cFileName);
  } while (FindNextFileA(h, &f));
  FindClose(h);
  return out;
}

void delete_files(const std::string& dir, bool keep_lock) {
  for (const std::string& n : names_in(dir + "*", false))
    if (!keep_lock || n != kLock) DeleteFileA((dir + n).c_str());
}

// A folder of an ended copy: its lock (when there is one) can be deleted.
void remove_if_free(const std::string& dir) {
  const std::string lock = dir + kLock;
  if (GetFileAttributesA(lock.c_str()) != INVALID_FILE_ATTRIBUTES && !DeleteFileA(lock.c_str())) return;
  delete_files(dir, false);
  RemoveDirectoryA(dir.c_str());
}

}  // namespace

bool app_make_private_temp(const std::string& given) {
  if (g_temp_dir[0]) return true;  // made already
  std::string base = given;
  if (base.empty()) {
    char temp[MAX_PATH];
    const DWORD n = GetTempPathA(MAX_PATH, temp);
    if (n == 0 || n >= MAX_PATH) return false;
    base = temp;
  }
  for (const std::string& n : names_in(base + kPrefix + "*", true)) remove_if_free(base + n + "\\");
  char name[64];
  std::snprintf(name, sizeof name, "%s%lu\\", kPrefix, static_cast<unsigned long>(GetCurrentProcessId()));
  const std::string dir = base + name;
  if (dir.size() >= sizeof g_temp_dir) return false;
  CreateDirectoryA(dir.c_str(), nullptr);
  g_lock = CreateFileA((dir + kLock).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (g_lock == INVALID_HANDLE_VALUE) {
    RemoveDirectoryA(dir.c_str());
    return false;
  }
  std::snprintf(g_temp_dir, sizeof g_temp_dir, "%s", dir.c_str());
  return true;
}

void app_empty_private_temp() {
  if (g_temp_dir[0]) delete_files(g_temp_dir, true);
}

void app_remove_private_temp() {
  if (!g_temp_dir[0]) return;
  if (g_lock != INVALID_HANDLE_VALUE) CloseHandle(g_lock);
  g_lock = INVALID_HANDLE_VALUE;
  delete_files(g_temp_dir, false);
  RemoveDirectoryA(g_temp_dir);
  g_temp_dir[0] = 0;
}
