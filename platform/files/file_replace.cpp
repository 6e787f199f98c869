// The portable part of file replacement (see file_replace.h): the temporary file beside the
// target, its checked writes, and copies. The one-step move and the process id are the
// platform's (file_replace_posix.cpp, file_replace_win32.cpp).
#include "platform/files/file_replace.h"

#include <atomic>
#include <cstdint>
#include <vector>

uint32_t file_process_id();  // the platform file's

std::string file_temp_beside(const std::string& target) {
  static std::atomic<uint32_t> serial{0};
  const size_t slash = target.find_last_of("\\/");
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  // "~" first: the user's listing shows it apart; the name's own extension stays inside.
  return folder + "~" + name + "." + std::to_string(file_process_id()) + "-" + std::to_string(++serial) + ".tmp";
}

FileReplacement::FileReplacement(const std::string& target) : target_(target), temp_(file_temp_beside(target)) {
  if (!target.empty()) f_ = std::fopen(temp_.c_str(), "wb");
}

FileReplacement::~FileReplacement() {
  if (f_) std::fclose(f_);
  if (!done_) std::remove(temp_.c_str());
}

void FileReplacement::put(const void* p, size_t n) {
  if (ok() && n && std::fwrite(p, 1, n, f_) != n) good_ = false;
}

bool FileReplacement::commit() {
  if (!f_) return false;
  const bool flushed = good_ && std::fflush(f_) == 0 && !std::ferror(f_);
  const bool closed = std::fclose(f_) == 0;
  f_ = nullptr;
  if (!flushed || !closed || !file_move_replacing(temp_, target_)) return false;
  done_ = true;
  return true;
}

bool file_replace_bytes(const std::string& target, const void* data, size_t size) {
  FileReplacement r(target);
  r.put(data, size);
  return r.commit();
}

bool file_replace_copy(const std::string& from, const std::string& target) {
  FILE* in = std::fopen(from.c_str(), "rb");
  if (!in) return false;
  FileReplacement r(target);
  std::vector<char> buffer(1 << 16);
  bool read_ok = true;
  for (;;) {
    const size_t n = std::fread(buffer.data(), 1, buffer.size(), in);
    r.put(buffer.data(), n);
    if (n < buffer.size()) {
      read_ok = !std::ferror(in);
      break;
    }
  }
  std::fclose(in);
  if (!read_ok) r.fail();
  return r.commit();
}
