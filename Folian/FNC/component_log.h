// CComponentLogFile: the component's plain-text log of one document, beside the output file
// (its file name's extension replaced by ".log") or, when that folder takes no new file, in the
// temporary folder as "FolianComponent.log". It never writes over a file it did not create: a
// name already taken gets " (2)", " (3)" ... before its extension. Each entry is formatted
// whole and written with one call; every operation is silent while the log is closed.
#pragma once
#include <cstdint>
#include <string>

#include "Folian/FNC/fnc_ports.h"

namespace fnc {

// `path` with " (n)" before its extension for the first n from 2 whose name is free; `path`
// itself when free.
std::string free_name(Platform& platform, const std::string& path);
// The path with its file name's extension (if any) removed; a dot in a folder name stays.
std::string without_extension(const std::string& path);

class CComponentLogFile {
 public:
  explicit CComponentLogFile(Platform& platform) : platform_(platform) {}
  ~CComponentLogFile() { close(); }
  CComponentLogFile(const CComponentLogFile&) = delete;
  CComponentLogFile& operator=(const CComponentLogFile&) = delete;

  void Open(const std::string& output_path);
  void Write(const std::string& text, bool timed);
  void WriteResult(int32_t error_code, HResult hr, const std::string& step, int32_t line);
  void WriteSummaryAndClose(int32_t pages, int32_t build);

  bool is_open() const { return open_; }
  const std::string& file_name() const { return file_name_; }

 private:
  void put(const std::string& entry);
  void close();

  Platform& platform_;
  std::string file_name_;
  intptr_t file_ = 0;
  std::string date_, time_;
  bool open_ = false;
  uint32_t last_length_ = 0;
  uint32_t written_ = 0;
};

}  // namespace fnc
