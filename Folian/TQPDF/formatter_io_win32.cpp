// The formatter's file services on Windows: CreateFileA, ReadFile and WriteFile,
// MoveFileExA and DeleteFileA, GetTempPathA; failures are GetLastError's codes, their
// texts FormatMessageA's.
#include <windows.h>

#include "Folian/TQPDF/formatter_io.h"

std::string fio_temp_folder() {
  char buf[MAX_PATH + 1] = {};
  // On success n is the length without the closing zero; for a buffer too small it is the size
  // needed. Both 0 and a value over MAX_PATH therefore mean no usable path, and the current folder
  // is taken.
  const DWORD n = GetTempPathA(MAX_PATH, buf);
  std::string folder = n > 0 && n <= MAX_PATH ? std::string(buf, n) : std::string(".\\");
  if (folder.back() != '\\' && folder.back() != '/') folder += '\\';
  return folder;
}

uint32_t fio_create_new(const std::string& path) {
  // CREATE_NEW fails with ERROR_FILE_EXISTS when the name is taken. The kFio constants equal the
  // Windows codes, so GetLastError needs no mapping.
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return GetLastError();
  CloseHandle(h);
  return kFioOk;
}

struct FioWriter {
  HANDLE h;
  uint32_t error;
};

FioWriter* fio_open_write(const std::string& path, uint32_t* error) {
  // Share mode 0 keeps everyone else from opening the file until fio_close, so a rename or
  // deletion of it has to come after the close.
  HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    *error = GetLastError();
    return nullptr;
  }
  return new FioWriter{h, kFioOk};
}

uint32_t fio_write(FioWriter* w, const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (w->error == kFioOk && size > 0) {
    // WriteFile counts in 32 bits while size_t may be wider, so large data goes in pieces of at
    // most 256 MiB: 600 MiB is written as 256, 256 and 88.
    const DWORD chunk = DWORD(size > 0x10000000 ? 0x10000000 : size);
    DWORD wrote = 0;
    if (!WriteFile(w->h, p, chunk, &wrote, nullptr)) {
      w->error = GetLastError();
    } else if (wrote == 0) {
      // A write that succeeds but takes nothing would keep the loop running forever, so it ends as
      // a full disk.
      w->error = kFioDiskFull;
    }
    p += wrote;
    size -= wrote;
  }
  return w->error;
}

uint32_t fio_close(FioWriter* w) {
  uint32_t error = w->error;
  // An earlier write error outranks a failing close, and the writer is freed in both cases.
  if (!CloseHandle(w->h) && error == kFioOk) error = GetLastError();
  delete w;
  return error;
}

uint32_t fio_read_file(const std::string& path, std::vector<uint8_t>* bytes) {
  // Other readers are admitted, but the open fails while anyone holds the file open for writing,
  // the formatter's own log included.
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return GetLastError();
  LARGE_INTEGER size;
  if (!GetFileSizeEx(h, &size)) {
    // Taken before CloseHandle, which may replace the last error.
    const uint32_t e = GetLastError();
    CloseHandle(h);
    return e;
  }
  bytes->resize(size_t(size.QuadPart));
  size_t done = 0;
  while (done < bytes->size()) {
    DWORD got = 0;
    if (!ReadFile(h, bytes->data() + done, DWORD(bytes->size() - done), &got, nullptr) || got == 0) {
      const uint32_t e = got == 0 ? kFioGenFailure : GetLastError();
      CloseHandle(h);
      return e;
    }
    done += got;
  }
  CloseHandle(h);
  return kFioOk;
}

uint32_t fio_replace(const std::string& from, const std::string& to) {
  // Without MOVEFILE_COPY_ALLOWED a move to another volume fails instead of turning into a copy,
  // so the target is never filled piece by piece.
  return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) ? kFioOk : GetLastError();
}

uint32_t fio_delete(const std::string& path) { return DeleteFileA(path.c_str()) ? kFioOk : GetLastError(); }

std::string fio_error_text(uint32_t code) {
  char buf[256] = {};
  // No arguments are supplied, so inserts such as %1 must stay as plain text. An unknown code, or
  // a text too long for buf, gives n = 0 and the numbered fallback.
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buf,
                           sizeof buf, nullptr);
  while (n > 0 && (buf[n - 1] == '\r' || buf[n - 1] == '\n' || buf[n - 1] == ' ')) --n;
  return n ? std::string(buf, n) : "Error " + std::to_string(code) + ".";
}

uint32_t fio_process_id() { return GetCurrentProcessId(); }
bool fio_same_folder_case_insensitive() { return true; }

struct FioLog {
  HANDLE h;
};

FioLog* fio_log_create(const std::string& path) {
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  return h == INVALID_HANDLE_VALUE ? nullptr : new FioLog{h};
}

void fio_log_write(FioLog* log, const char* data, size_t size) {
  if (!log) return;
  DWORD wrote = 0;
  // The result is dropped: a failing log must not disturb the formatter's work.
  WriteFile(log->h, data, DWORD(size), &wrote, nullptr);
}

void fio_log_close(FioLog* log) {
  if (!log) return;
  CloseHandle(log->h);
  delete log;
}
