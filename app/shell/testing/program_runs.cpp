// CreateProcessA with the program's folder as the current folder; EnumWindows filtered by the
// owning process and the class name, polled with Sleep.
#include "app/shell/testing/program_runs.h"

#include <cstring>
#include <fstream>

namespace shelltest {

namespace {
// The processes started and not yet let go of, for end_started_processes.
CRITICAL_SECTION* started_lock() {
  static CRITICAL_SECTION cs;
  // The initialiser of this static runs once, even with several threads arriving together, so the
  // section is set up before its address is handed out.
  static const bool made = (InitializeCriticalSection(&cs), true);
  (void)made;
  return &cs;
}
std::vector<HANDLE>& started_list() {
  static std::vector<HANDLE> list;
  return list;
}
// Removal drops the first match and ends the loop by moving i to the new size. With three handles
// and a match at 1, two remain, i becomes 2, then 3, and the test fails.
void track(HANDLE process, bool add) {
  EnterCriticalSection(started_lock());
  auto& l = started_list();
  if (add) l.push_back(process);
  else
    for (size_t i = 0; i < l.size(); ++i)
      if (l[i] == process) l.erase(l.begin() + long(i)), i = l.size();
  LeaveCriticalSection(started_lock());
}
}  // namespace

void end_started_processes() {
  EnterCriticalSection(started_lock());
  // The lock keeps a destructor from closing a listed handle meanwhile. The list stays as it is,
  // since each Started still closes its own handles.
  for (HANDLE p : started_list()) TerminateProcess(p, 9);
  LeaveCriticalSection(started_lock());
}

Started::Started(const std::string& program, const std::string& args) {
  std::string line = "\"" + program + "\"" + (args.empty() ? "" : " " + args);
  // Without a separator find_last_of gives npos, and npos + 1 wraps to 0: the folder is empty and
  // the child inherits the caller's current folder.
  const std::string folder = program.substr(0, program.find_last_of("\\/") + 1);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  started = CreateProcessA(program.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr,
                           folder.empty() ? nullptr : folder.c_str(), &si, &pi) != 0;
  if (started) track(pi.hProcess, true);
}

Started::~Started() {
  if (!started) return;
  // Taken off the list before the handle is closed, so end_started_processes cannot meet a closed
  // one.
  track(pi.hProcess, false);
  if (WaitForSingleObject(pi.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(pi.hProcess, 9);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
}

DWORD Started::wait(DWORD ms) {
  WaitForSingleObject(pi.hProcess, ms);
  // This value also stays when the process never started, because the query then fails on the null
  // handle.
  DWORD code = STILL_ACTIVE;
  GetExitCodeProcess(pi.hProcess, &code);
  return code;
}

namespace {
struct Search {
  DWORD pid;
  const char* cls;
  bool visible_only;
  std::vector<HWND> found;
};
BOOL CALLBACK collect(HWND w, LPARAM p) {
  auto* s = reinterpret_cast<Search*>(p);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  char cls[64] = "";
  GetClassNameA(w, cls, sizeof cls);
  if ((s->pid == 0 || pid == s->pid) && (!s->cls || std::strcmp(cls, s->cls) == 0) &&
      (!s->visible_only || IsWindowVisible(w)))
    s->found.push_back(w);
  // TRUE keeps the enumeration going, so all matches are gathered.
  return TRUE;
}
}  // namespace

std::vector<HWND> windows_of(DWORD pid, const char* cls, bool visible_only) {
  Search s{pid, cls, visible_only, {}};
  EnumWindows(collect, reinterpret_cast<LPARAM>(&s));
  return s.found;
}

HWND wait_window(DWORD pid, const char* cls, bool visible_only, DWORD ms, DWORD poll_ms) {
  // Time is counted in polls, not by a clock: ms 250 with poll_ms 100 looks at 0, 100 and 200,
  // then gives up after a third sleep. poll_ms must be above 0, or the count never grows.
  for (DWORD waited = 0; waited <= ms; waited += poll_ms) {
    const std::vector<HWND> w = windows_of(pid, cls, visible_only);
    if (!w.empty()) return w[0];
    Sleep(poll_ms);
  }
  return nullptr;
}

std::string dialog_text(HWND dialog) {
  std::string all;
  // Visits direct children only, in Z order; each text is cut at 511 characters.
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    char t[512] = "";
    GetWindowTextA(c, t, sizeof t);
    all += std::string(t) + "\n";
  }
  return all;
}

std::string read_whole_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

}  // namespace shelltest
