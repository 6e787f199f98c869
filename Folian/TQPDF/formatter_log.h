// The PDF formatter's plain-text log "TQPDFInf.log" in the temporary folder, written only
// when GenerateLogFile is 1: a header naming the date, time and version, then entries in
// three forms (plain, with the source place, printf-formatted), each one write call and
// each cut to 1024 bytes (its line end kept).
#pragma once
#include <cstdint>
#include <string>

#include "Folian/TQPDF/formatter_flags.h"

struct FioLog;

constexpr const char* kFormatterLogName = "TQPDFInf.log";
constexpr size_t kFormatterLogEntryMax = 1024;  // bytes of one entry, as the log's buffers hold

class CFormatterLog {
 public:
  explicit CFormatterLog(const CFormatterFlags& flags) : flags_(flags) {}
  ~CFormatterLog() { Close(); }
  // Creates the log anew at `path` and writes its header with `version`.
  void Open(const std::string& path, const std::string& version);
  void Write(const char* text);
  void WriteWithSource(const char* text, int32_t line, const char* file = "PDFLWrapper");
  void Printf(const char* format, ...)
#if defined(__GNUC__)
      __attribute__((format(printf, 2, 3)))
#endif
      ;
  void Close();
  bool is_open() const { return file_ != nullptr; }

 private:
  void stamp();
  void put(std::string entry);
  const CFormatterFlags& flags_;
  FioLog* file_ = nullptr;
  char date_[32] = {};
  char time_[32] = {};
};
