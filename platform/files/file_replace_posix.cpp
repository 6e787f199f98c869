// File replacement's platform part natively: rename replaces the target in one step.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

bool file_move_replacing(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

uint32_t file_process_id() { return static_cast<uint32_t>(getpid()); }
