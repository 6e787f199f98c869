// Replacing a user's file without ever putting it at risk: the new content is written under a
// fresh temporary name in the target's own folder, and only a write that completed (every
// byte written, flushed and closed) takes the target's name, in one step that replaces the
// old file (rename natively, MoveFileExA with MOVEFILE_REPLACE_EXISTING on Windows). A write
// that fails at any point (a full disk, a file-size limit, a folder that refuses new files)
// removes the temporary file and leaves the target byte for byte as it was.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// One replacement in progress. The temporary file is open for binary writing from the start
// (file() is null when it could not be made); a replacement destroyed before a successful
// commit() removes its temporary file and changes nothing.
class FileReplacement {
 public:
  explicit FileReplacement(const std::string& target);
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  FILE* file() const { return f_; }
  const std::string& temp_path() const { return temp_; }
  bool ok() const { return f_ && good_; }
  // Writes n bytes; a short write marks the replacement failed.
  void put(const void* p, size_t n);
  void text(const std::string& s) { put(s.data(), s.size()); }
  // Marks the replacement failed (a writer that found its own error).
  void fail() { good_ = false; }
  // Flushes and closes the temporary file and puts it in the target's place: true when the
  // target now holds the new content, false (the target untouched, the temporary gone) else.
  bool commit();

 private:
  std::string target_, temp_;
  FILE* f_ = nullptr;
  bool good_ = true;
  bool done_ = false;
};

// The whole content of a file in one replacement.
bool file_replace_bytes(const std::string& target, const void* data, size_t size);
// The target replaced by a copy of the file `from` (read whole first).
bool file_replace_copy(const std::string& from, const std::string& target);
// `from` takes the name `to` in one step, replacing a file of that name: true on success.
bool file_move_replacing(const std::string& from, const std::string& to);
// A fresh temporary name in the folder of `target`, unique within this process and among
// processes (the process id is part of it).
std::string file_temp_beside(const std::string& target);
