// The component's log file (see component_log.h): names chosen among free ones, entries
// formatted with snprintf-like concatenation (no fixed buffer, so long paths are kept whole).
#include "Folian/FNC/component_log.h"

namespace fnc {

// A dot counts only after the last separator of either kind: "C:\a.b\page" comes back whole, while
// "C:\a.b\page.tif" loses ".tif".
std::string without_extension(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
  return path.substr(0, dot);
}

std::string free_name(Platform& platform, const std::string& path) {
  if (!platform.exists(path)) return path;
  const std::string stem = without_extension(path);
  // The stem is a prefix of the path, so the rest is the extension with its dot, or empty when
  // there is none.
  const std::string ext = path.substr(stem.size());
  for (int n = 2; n < 10000; ++n) {
    const std::string candidate = stem + " (" + std::to_string(n) + ")" + ext;
    if (!platform.exists(candidate)) return candidate;
  }
  // With 2 to 9999 all taken, the empty result tells Open to create nothing under this name.
  return std::string();
}

void CComponentLogFile::Open(const std::string& output_path) {
  close();
  last_length_ = written_ = 0;
  for (const std::string& wanted : {without_extension(output_path) + ".log", platform_.temp_folder() + "FolianComponent.log"}) {
    file_name_ = free_name(platform_, wanted);
    // A free name can still fail to be created, as in a folder that takes no new file; the loop
    // then moves on to the temporary folder.
    if (!file_name_.empty()) file_ = platform_.create_new(file_name_);
    if (file_ != 0) break;
  }
  if (file_ == 0) return;
  // Set before the heading is written, because put drops entries while the flag is false.
  open_ = true;
  date_ = platform_.date_text();
  time_ = platform_.time_text();
  put("log file for " + output_path + ", " + date_ + " at " + time_ + "\r\n\r\n");
}

void CComponentLogFile::Write(const std::string& text, bool timed) {
  if (!open_) return;
  if (!timed) return put(text + "\r\n");
  time_ = platform_.time_text();
  put("[" + time_ + "] -- " + text + "\r\n\r\n");
}

void CComponentLogFile::WriteResult(int32_t error_code, HResult hr, const std::string& step, int32_t line) {
  if (!open_) return;
  time_ = platform_.time_text();
  std::string entry;
  if (line != 0) entry = "<FolianComponent, line:" + std::to_string(line) + ">\r\n";
  // The HRESULT is printed as a signed decimal, so kFail (0x80004005) reads -2147467259.
  entry += "[" + time_ + "]" + step + ": ErrorCode: " + std::to_string(error_code) + "(" + error_text(error_code) +
           "), HRESULT: " + std::to_string(hr) + "\r\n\r\n";
  put(entry);
}

void CComponentLogFile::WriteSummaryAndClose(int32_t pages, int32_t build) {
  if (!open_) return;
  put("<<Created " + std::to_string(pages) + "-page output document from FolianEngine build " + std::to_string(build) +
      ">>\r\n");
  close();
}

void CComponentLogFile::put(const std::string& entry) {
  if (!open_) return;
  if (platform_.write(file_, entry)) written_ += uint32_t(entry.size());
  last_length_ = uint32_t(entry.size());
}

void CComponentLogFile::close() {
  // Clearing the handle makes a second call harmless: Open, WriteSummaryAndClose and the
  // destructor may each close in turn.
  if (file_ != 0) platform_.close(file_);
  file_ = 0;
  open_ = false;
}

}  // namespace fnc
