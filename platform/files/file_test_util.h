// Test helpers of file replacement: the temporary folder, a file's whole content, and whether
// a replacement of a target left a temporary file beside it.
#pragma once

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/files/file_replace.h"

namespace filetest {

// The temporary folder, ending in a separator.
inline std::string temp_folder() {
  const char* dir = std::getenv("TMPDIR");
#ifdef _WIN32
  if (!dir) dir = std::getenv("TEMP");
#endif
  return std::string(dir ? dir : "/tmp") + "/";
}

inline std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "(missing)";
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Whether any of this process's temporary files of replacements of `target` is left: their
// names are numbered, the next one tells how many were made.
inline bool temporary_left(const std::string& target) {
  const std::string next = file_temp_beside(target);
  const size_t dash = next.rfind('-');
  const int serial = std::atoi(next.c_str() + dash + 1);
  for (int s = 1; s < serial; ++s)
    if (read_all(next.substr(0, dash + 1) + std::to_string(s) + ".tmp") != "(missing)") return true;
  return false;
}

}  // namespace filetest
