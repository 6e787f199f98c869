// The copy's private temporary folder: a folder of its own under the system's temporary
// folder, holding a lock file that stays open (unshared) while the copy runs. Start-up removes
// the folders of earlier copies whose lock can be deleted (their copy has ended) and makes its
// own; shutdown removes its own. Temporary files of the program go there, so copies never
// meet on fixed names and no other program's files are touched.
#pragma once
#include <string>

// The private folder, ending in a backslash; empty when there is none.
extern char g_temp_dir[260];

// Under base (ending in a separator; empty: the system's temporary folder). True when made
// (or made already).
bool app_make_private_temp(const std::string& base = std::string());
// Deletes the files of the private folder, the lock excepted.
void app_empty_private_temp();
// Closes the lock and removes the folder with its files.
void app_remove_private_temp();
