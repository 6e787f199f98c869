// Test support of the page pipeline: a fresh folder per test and small file helpers.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

namespace ptest {

// An empty folder of its own under the test's temporary folder, ending in a slash.
inline std::string fresh_folder(const std::string& leaf) {
  const char* base = std::getenv("TMPDIR");
  const std::string dir = std::string(base ? base : "/tmp") + "/glyphora_pages_" + leaf + "_" +
                          std::to_string(getpid()) + "/";
  const std::string clear = "rm -rf '" + dir + "' && mkdir -p '" + dir + "'";
  if (std::system(clear.c_str()) != 0) return "/tmp/";
  return dir;
}

inline void write_bytes(const std::string& path, const std::vector<unsigned char>& b) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  if (!b.empty()) std::fwrite(b.data(), 1, b.size(), f);
  std::fclose(f);
}
inline std::vector<unsigned char> read_bytes(const std::string& path) {
  std::vector<unsigned char> b;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return b;
  int c;
  while ((c = std::fgetc(f)) != EOF) b.push_back(static_cast<unsigned char>(c));
  std::fclose(f);
  return b;
}
inline void write_text(const std::string& path, const std::string& s) { write_bytes(path, {s.begin(), s.end()}); }
inline std::string read_text(const std::string& path) {
  const std::vector<unsigned char> b = read_bytes(path);
  return {b.begin(), b.end()};
}

}  // namespace ptest
