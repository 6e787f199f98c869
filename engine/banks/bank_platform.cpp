// Replacing and removing bank files on a POSIX system: rename replaces in one step.
#include <cstdio>

#include "engine/banks/bank_host.h"

int32_t bank_platform_replace(const char* from, const char* to) {
  return from && to && std::rename(from, to) == 0 ? 0 : -1;
}

int32_t bank_platform_remove(const char* name) { return name && std::remove(name) == 0 ? 0 : -1; }
