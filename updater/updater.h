// The package updater: started from the folder that holds the new versions of the package's
// programs, it checks the system and the installed package, asks for confirmation, stops the
// installed PDF formatter and replaces the seven files of its copy list as one transaction.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>

constexpr int32_t kUpdConfirmDialog = 300, kUpdIcon = 301, kUpdProgressDialog = 302;
constexpr int32_t kUpdConfirmText = 2001, kUpdProgressText = 2002;
constexpr int32_t kUpdFormatterQuestion = 1;  // the updater's own string: end the formatter?
constexpr int32_t kUpdCopyCount = 7;
extern const char* const kUpdCopyList[kUpdCopyCount];  // relative to both folders

// The string value into buffer (zeroed first): -2 when an argument is missing, -1 when the key
// cannot be opened for querying or the value cannot be read, 0 when it is in the buffer.
int32_t upd_read_reg_string(HKEY root, const char* key, const char* value, char* buffer, DWORD size);

// The install folder of an installed program path: the path before its first component "bin"
// (a whole component, any case). False when the path has none.
bool upd_install_folder(const std::string& program_path, std::string* folder);

// Every process whose executable is `exe` (the whole path, any case) is ended; the answer is the
// number ended. Other processes of the same file name elsewhere are left alone.
int32_t upd_terminate_process_by_module(const char* exe);

// The program's start-up: checks, dialogs, the copy; the process's exit code (0: updated).
int upd_init_instance(HINSTANCE instance, int show);
