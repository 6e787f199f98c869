// Replacing the installed files as one transaction. Copies can fail half-way (a full disk, a
// refused file), so nothing installed is touched until every new version sits in a staging
// folder inside the install folder (the same volume, so the swap is made of renames). The swap
// keeps each old file under "<name>.upd-old" until all new ones are in; any refused rename
// undoes the swaps done so far in reverse order. Processes are found with EnumProcesses and
// QueryFullProcessImageNameA, their paths compared whole after GetFullPathNameA/GetLongPathNameA.
#include "updater/update_files.h"

#include <psapi.h>

#include <cstring>

namespace {

constexpr char kStaging[] = "~update";
constexpr char kOldSuffix[] = ".upd-old";

std::string parent_of(const std::string& path) {
  const size_t slash = path.find_last_of('\\');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Creates every missing folder of `folder` below `base` (base itself exists).
void make_folders(const std::string& base, const std::string& folder) {
  for (size_t at = base.size() + 1; at <= folder.size(); ++at)
    if (at == folder.size() || folder[at] == '\\') CreateDirectoryA(folder.substr(0, at).c_str(), nullptr);
}

// Deletes the staging folder's files and folders (it holds only what the copies put there).
void remove_tree(const std::string& folder) {
  WIN32_FIND_DATAA found;
  HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &found);
  if (h != INVALID_HANDLE_VALUE) {
    do {
      const std::string name = found.cFileName;
      if (name == "." || name == "..") continue;
      const std::string path = folder + "\\" + name;
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) remove_tree(path);
      else DeleteFileA(path.c_str());
    } while (FindNextFileA(h, &found));
    FindClose(h);
  }
  RemoveDirectoryA(folder.c_str());
}

bool exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

struct Swap {
  std::string target, staged, old;
  bool had_old = false, old_moved = false, new_moved = false;
};

// Puts back what a swap changed: the new file back to staging, the old one back in place.
void undo(Swap& s) {
  if (s.new_moved) MoveFileExA(s.target.c_str(), s.staged.c_str(), MOVEFILE_REPLACE_EXISTING);
  if (s.old_moved) MoveFileExA(s.old.c_str(), s.target.c_str(), 0);
}

std::string canonical(const std::string& path) {
  char full[MAX_PATH], longer[MAX_PATH];
  const DWORD n = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
  if (n == 0 || n >= MAX_PATH) return path;
  const DWORD m = GetLongPathNameA(full, longer, MAX_PATH);
  return m == 0 || m >= MAX_PATH ? std::string(full) : std::string(longer);
}

}  // namespace

bool upd_replace_files(const std::vector<std::string>& rels, const std::string& source,
                       const std::string& install, const UpdCopyFile& copy, const UpdReportFile& report) {
  const std::string staging = install + "\\" + kStaging;
  remove_tree(staging);  // what an interrupted earlier run may have left
  CreateDirectoryA(staging.c_str(), nullptr);
  bool copied = true;
  for (const std::string& rel : rels) {
    make_folders(staging, parent_of(staging + "\\" + rel));
    if (copy(rel.c_str(), source.c_str(), staging.c_str()) != 0 || !exists(staging + "\\" + rel)) {
      report(rel.c_str());
      copied = false;
    }
  }
  if (!copied) {
    remove_tree(staging);
    return false;
  }
  std::vector<Swap> swaps(rels.size());
  size_t done = 0;
  for (; done < rels.size(); ++done) {
    Swap& s = swaps[done];
    s.target = install + "\\" + rels[done];
    s.staged = staging + "\\" + rels[done];
    s.old = s.target + kOldSuffix;
    s.had_old = exists(s.target);
    if (s.had_old) {
      DeleteFileA(s.old.c_str());  // a leftover of an interrupted run
      s.old_moved = MoveFileExA(s.target.c_str(), s.old.c_str(), 0) != 0;
      if (!s.old_moved) break;
    }
    s.new_moved = MoveFileExA(s.staged.c_str(), s.target.c_str(), 0) != 0;
    if (!s.new_moved) break;
  }
  if (done < rels.size()) {
    report(rels[done].c_str());
    for (size_t i = done + 1; i-- > 0;) undo(swaps[i]);
    remove_tree(staging);
    return false;
  }
  for (Swap& s : swaps)
    if (s.had_old && !DeleteFileA(s.old.c_str()))  // an old program still running
      MoveFileExA(s.old.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  remove_tree(staging);
  return true;
}

std::vector<HANDLE> upd_processes_of(const std::string& exe) {
  const std::string wanted = canonical(exe);
  std::vector<DWORD> ids(1024);
  DWORD bytes = 0;
  // Grow the list until it is not full, so that no process is missed.
  while (EnumProcesses(ids.data(), DWORD(ids.size() * sizeof(DWORD)), &bytes) && bytes == ids.size() * sizeof(DWORD))
    ids.resize(ids.size() * 2);
  std::vector<HANDLE> out;
  for (size_t i = 0; i < bytes / sizeof(DWORD); ++i) {
    if (ids[i] == 0 || ids[i] == GetCurrentProcessId()) continue;
    HANDLE p = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE, FALSE, ids[i]);
    if (!p) continue;
    char path[MAX_PATH];
    DWORD n = MAX_PATH;
    if (QueryFullProcessImageNameA(p, 0, path, &n) && CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, canonical(path).c_str(), -1,
                                                                     wanted.c_str(), -1) == CSTR_EQUAL)
      out.push_back(p);
    else
      CloseHandle(p);
  }
  return out;
}
