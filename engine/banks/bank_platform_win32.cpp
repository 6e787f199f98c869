// Replacing and removing bank files on Windows: the new file takes the old one's place in
// one step, written through before the call returns.
#include <windows.h>

#include "engine/banks/bank_host.h"

int32_t bank_platform_replace(const char* from, const char* to) {
  if (!from || !to) return -1;
  return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ? 0 : -1;
}

int32_t bank_platform_remove(const char* name) { return name && DeleteFileA(name) ? 0 : -1; }
