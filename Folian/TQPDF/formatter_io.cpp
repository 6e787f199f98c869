// The portable part of the formatter's file services: unique names by trying
// process-and-counter names with an exclusive create until one is new, and path tests
// that treat both separators alike (and ignore case where the system does).
#include "Folian/TQPDF/formatter_io.h"

#include <cctype>
#include <cstdio>

std::string fio_unique_file(const std::string& folder, const std::string& stem, const std::string& ext,
                            uint32_t* error) {
  static uint32_t counter = 0;
  uint32_t last = kFioFileExists;
  // Names already taken (by another formatter or an earlier run) are passed over; a
  // failure other than "exists" ends the search at once.
  for (int tries = 0; tries < 10000 && last == kFioFileExists; ++tries) {
    char unique[32];
    std::snprintf(unique, sizeof unique, "%x-%x", unsigned(fio_process_id()), unsigned(++counter));
    const std::string path = folder + stem + unique + ext;
    last = fio_create_new(path);
    if (last == kFioOk) return path;
    if (last == kFioAlreadyExists) last = kFioFileExists;
  }
  if (error) *error = last;
  return "";
}

uint32_t fio_write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  uint32_t error = kFioOk;
  FioWriter* w = fio_open_write(path, &error);
  if (!w) return error;
  fio_write(w, bytes.data(), bytes.size());
  return fio_close(w);
}

std::string fio_folder_of(const std::string& path) {
  const size_t at = path.find_last_of("/\\");
  return at == std::string::npos ? "" : path.substr(0, at + 1);
}

bool fio_is_inside(const std::string& path, const std::string& folder) {
  if (folder.empty() || path.size() <= folder.size()) return false;
  const bool fold = fio_same_folder_case_insensitive();
  for (size_t i = 0; i < folder.size(); ++i) {
    char a = path[i], b = folder[i];
    if (a == '\\') a = '/';
    if (b == '\\') b = '/';
    if (fold) {
      a = char(std::tolower(static_cast<unsigned char>(a)));
      b = char(std::tolower(static_cast<unsigned char>(b)));
    }
    if (a != b) return false;
  }
  return true;
}
