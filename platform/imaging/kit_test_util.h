// Helpers of the kit's tests that run outside tools: a scratch path in the build tree and
// the output of a shell command.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>

inline std::string kit_scratch(const std::string& prefix, const std::string& name) {
  const char* dir = std::getenv("GLYPHORA_BINARY_DIR");
  return std::string(dir ? dir : ".") + "/" + prefix + name;
}

inline std::string kit_run(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}
