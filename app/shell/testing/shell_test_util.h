// Helpers of the shell's tests: the module holding the test's resources, a fresh program
// folder in the temporary folder, and the shell's state put back to its start values.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "app/shell/services/later_parts.h"

namespace shelltest {

HINSTANCE this_module();
// The folder of the test program (where the build puts its DLLs and libraries), ending in '\'.
std::string binary_folder();
// An empty folder of its own for one test, ending in '\'; made the program folder.
std::string fresh_program_folder(const char* name);
void write_bytes(const std::string& path, const std::string& bytes);
// A page of the shared corpus (GLYPHORA_CORPUS_DIR) as a Windows path.
std::string corpus_page(const char* name);
// Start values: base UI language, no library, no error recorded, gate on (batch mode), boxes
// forgotten, WIN.INI keys of the program's section cleared, the settings host filled and the
// recognition language 1.
void reset_shell(bool unattended = true);
// A page of the page table: its source file name (empty for a scanned page), reduction, rotation.
struct TablePage {
  std::string source;
  int32_t reduction, rotation;
};
// The page table holding these pages, `current` the current one.
void set_pages(const std::vector<TablePage>& pages, int32_t current);

}  // namespace shelltest
