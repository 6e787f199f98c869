// The updater's transactional replacement of installed files, and the installed formatter's
// processes.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Copies source\rel to its staging name; 0 when copied.
using UpdCopyFile = std::function<long(const char* rel, const char* source, const char* staging)>;
// Tells the user that rel could not be copied or put in place.
using UpdReportFile = std::function<void(const char* rel)>;

// Replaces install\rel by source\rel for every rel, all or nothing: each new file is first copied
// into the staging folder "<install>\~update" (reporting every file that fails); then each
// installed file is renamed to "<name>.upd-old" and its new version renamed into place; a
// failure renames everything back. Old files and the staging folder are deleted at the end, so
// nothing but the installed files remains. True when every file was replaced.
bool upd_replace_files(const std::vector<std::string>& rels, const std::string& source,
                       const std::string& install, const UpdCopyFile& copy, const UpdReportFile& report);

// The processes running the executable `exe` (compared as whole paths, any case), opened for
// waiting and ending. The caller closes the handles.
std::vector<HANDLE> upd_processes_of(const std::string& exe);
