// Starting the real program from a client (tests and the start-up benchmark): a started
// process that is ended when the client lets go of it, and the windows a process shows, found
// by class and waited for; every started process can be ended at once by handle.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace shelltest {

struct Started {
  PROCESS_INFORMATION pi{};
  bool started = false;
  // program's folder is the current folder of the process.
  Started(const std::string& program, const std::string& args);
  ~Started();
  Started(const Started&) = delete;
  Started& operator=(const Started&) = delete;
  // The exit code, or STILL_ACTIVE when it did not end in time.
  DWORD wait(DWORD ms);
};

// Ends every process a Started holds (the watchdogs call it).
void end_started_processes();

// The top-level windows of a process (0: of every process) of a class (null: any).
std::vector<HWND> windows_of(DWORD pid, const char* cls, bool visible_only);
// The first such window, looked for every poll_ms until ms have passed; null when none came.
HWND wait_window(DWORD pid, const char* cls, bool visible_only, DWORD ms, DWORD poll_ms = 100);

// The texts of a dialog's controls, one a line.
std::string dialog_text(HWND dialog);
// A file's bytes; empty when it cannot be read.
std::string read_whole_file(const std::string& path);

}  // namespace shelltest
