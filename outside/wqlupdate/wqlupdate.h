// The system-check and file-copy class `CWqlupdate` of the outside library "wqlupdate.dll", as the
// package updater calls it: the Windows version, the administrator token, the installed
// program's path from the registry, an application's window by title, and the copy of one file
// of the package. Exported as a C++ class (the updater and the library share one compiler).
#pragma once
#include <windows.h>

#ifdef WQLUPDATE_BUILD
#define WQLUPDATE_API __declspec(dllexport)
#else
#define WQLUPDATE_API __declspec(dllimport)
#endif

class WQLUPDATE_API CWqlupdate {
 public:
  CWqlupdate();
  ~CWqlupdate();
  CWqlupdate(const CWqlupdate&) = delete;
  CWqlupdate& operator=(const CWqlupdate&) = delete;

  int IsWindowsNT5();             // 0 when the system is not a supported Windows version
  int CheckForAdminPrivileges();  // 0 when the user lacks administrator rights
  // The string value `value` of root\key into buffer (MAX_PATH characters); 0 when it is there.
  LONG GetLumitraceInstallPath(char* buffer, HKEY root, const char* key, const char* value);
  int IsLumitraceRunning(const char* title);  // not 0 when a window of that title is open
  // source_folder\relative copied to destination_folder\relative; 0 when copied.
  LONG CopyNonProtectedFile(const char* relative, const char* source_folder,
                            const char* destination_folder, void* reserved);
  // The folder (with its final backslash) of `module`, of the program when null.
  LONG GetExecutionPath(char* buffer, HMODULE module);
};
