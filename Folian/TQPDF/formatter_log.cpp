// The formatter's log: entries composed in memory with the current date and time
// (month/day/year, hours:minutes:seconds, two digits each), cut to the log's 1024-byte
// entry size with the line end kept, and handed to the file in one write.
#include "Folian/TQPDF/formatter_log.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "Folian/TQPDF/formatter_io.h"

void CFormatterLog::stamp() {
  const std::time_t now = std::time(nullptr);
  const std::tm* t = std::localtime(&now);
  if (!t) return;
  std::snprintf(date_, sizeof date_, "%02d/%02d/%02d", t->tm_mon + 1, t->tm_mday, t->tm_year % 100);
  std::snprintf(time_, sizeof time_, "%02d:%02d:%02d", t->tm_hour, t->tm_min, t->tm_sec);
}

void CFormatterLog::put(std::string entry) {
  if (entry.size() > kFormatterLogEntryMax) {
    entry.resize(kFormatterLogEntryMax - 2);
    entry += "\r\n";
  }
  fio_log_write(file_, entry.data(), entry.size());
}

void CFormatterLog::Open(const std::string& path, const std::string& version) {
  if (!flags_.generate_log_file()) return;
  Close();
  file_ = fio_log_create(path);
  if (!file_) return;
  stamp();
  put(std::string("----- TQ PDF Formatter Log File -----\r\n  Created on ") + date_ + " at " + time_ + " by " +
      version + "\r\n");
}

void CFormatterLog::Write(const char* text) {
  if (!flags_.generate_log_file() || !file_) return;
  stamp();
  put(std::string("   [") + date_ + " " + time_ + "] -- " + (text ? text : "") + "\r\n");
}

void CFormatterLog::WriteWithSource(const char* text, int32_t line, const char* file) {
  if (!flags_.generate_log_file() || !file_) return;
  stamp();
  put(std::string("   [") + date_ + " " + time_ + "] -- " + (text ? text : "") + "\r\n<file: " + file +
      "   line:" + std::to_string(line) + ">\r\n");
}

void CFormatterLog::Printf(const char* format, ...) {
  if (!flags_.generate_log_file() || !file_) return;
  char message[kFormatterLogEntryMax];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  std::string text = message;
  if (n >= int(sizeof message)) {  // cut: keep the message's line end
    text.resize(text.size() - 2);
    text += "\r\n";
  }
  stamp();
  put(std::string("   [") + date_ + ", " + time_ + "]   " + text);
}

void CFormatterLog::Close() {
  if (!file_) return;
  fio_log_close(file_);
  file_ = nullptr;
}
