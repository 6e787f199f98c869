// File replacement's platform part on Windows: MoveFileExA with MOVEFILE_REPLACE_EXISTING
// replaces the target in one step (rename would refuse an existing target).
#include <windows.h>

#include <cstdint>
#include <string>

bool file_move_replacing(const std::string& from, const std::string& to) {
  return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

uint32_t file_process_id() { return static_cast<uint32_t>(GetCurrentProcessId()); }
