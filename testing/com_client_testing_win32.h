// Helpers of the tests that drive a COM local server from a client process: the running copies
// of a program found by executable name, waiting for a process to end, and registry texts of
// HKEY_CLASSES_ROOT read back.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace comtest {

// The folder of the running program (the build's program folder), with its separator.
const std::string& program_folder();

// The ids of the running processes whose executable has this name (compared without case).
std::vector<DWORD> process_ids(const char* exe_name);
// Milliseconds until the process ended (0 when it is gone already), or -1 when it still runs
// after ms.
int64_t wait_end(DWORD pid, DWORD ms);
// The text of a value under HKEY_CLASSES_ROOT (null name: the default), or "(missing)".
std::string classes_text(const std::string& key, const char* name = nullptr);

}  // namespace comtest
