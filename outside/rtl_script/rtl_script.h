// What the two right-to-left recognizer stand-ins share: their scripts are lines of "key
// value" ('#' starts a comment), texts are given as hexadecimal bytes, a script may come from
// the file an environment variable names, and the call log is one string of entries
// separated by ';'.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace rtl_script {

// Calls directive(key, value) for each line with a key; 0, or the number of the first line
// directive refused.
template <class Directive>
int32_t each_line(const char* text, Directive directive) {
  std::istringstream in(text ? text : "");
  std::string line;
  for (int32_t number = 1; std::getline(in, line); ++number) {
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::string key, value;
    if (!(words >> key)) continue;
    words >> value;
    if (!directive(key, value)) return number;
  }
  return 0;
}

inline std::string from_hex(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::strtol(hex.substr(i, 2).c_str(), nullptr, 16));
  return bytes;
}

// The text of the file named by the environment variable, "" without one.
inline std::string from_file_named_by(const char* variable) {
  const char* file = std::getenv(variable);
  std::string text;
  if (FILE* f = file ? std::fopen(file, "rb") : nullptr) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
  }
  return text;
}

inline void log(std::string& calls, const std::string& entry) {
  if (!calls.empty()) calls += ';';
  calls += entry;
}

}  // namespace rtl_script
