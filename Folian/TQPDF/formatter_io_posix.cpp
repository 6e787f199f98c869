// The formatter's file services on a POSIX system (the native build of the portable
// core): open, write, rename and unlink, with errno mapped onto the Windows error codes
// the formatter reports.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "Folian/TQPDF/formatter_io.h"

namespace {

// Callers pass errno straight after the failing call, before another call can change it. open
// answers ENOENT for a missing folder as well as a missing file, so both become kFioFileNotFound;
// kFioPathNotFound means a path component that is not a folder.
uint32_t code_of(int e) {
  switch (e) {
    case ENOENT: return kFioFileNotFound;
    case ENOTDIR: return kFioPathNotFound;
    case EACCES:
    case EPERM:
    // Opening a folder for writing, or renaming a file over one, is reported as access denied, the
    // code Windows gives.
    case EISDIR: return kFioAccessDenied;
    case ENOMEM: return kFioNotEnoughMemory;
    case EROFS: return kFioWriteProtect;
    case EBUSY: return kFioSharingViolation;
    case ENOSPC:
    case EDQUOT: return kFioDiskFull;
    case EEXIST: return kFioFileExists;
    default: return kFioGenFailure;
  }
}

}  // namespace

std::string fio_temp_folder() {
  const char* t = std::getenv("TMPDIR");
  // An unset and an empty TMPDIR both fall back to /tmp, so back() below never meets an empty
  // string. "/var/tmp" comes out as "/var/tmp/".
  std::string folder = t && *t ? t : "/tmp";
  if (folder.back() != '/') folder += '/';
  return folder;
}

uint32_t fio_create_new(const std::string& path) {
  // O_EXCL with O_CREAT makes the existence test and the creation one step, so of two processes
  // trying the same name only one succeeds; the other gets EEXIST, hence kFioFileExists.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (fd < 0) return code_of(errno);
  ::close(fd);
  return kFioOk;
}

struct FioWriter {
  int fd;
  // The first failure stays here: later writes do nothing and fio_close still reports it.
  uint32_t error;
};

FioWriter* fio_open_write(const std::string& path, uint32_t* error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) {
    *error = code_of(errno);
    return nullptr;
  }
  return new FioWriter{fd, kFioOk};
}

uint32_t fio_write(FioWriter* w, const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (w->error == kFioOk && size > 0) {
    // write may take fewer bytes than asked: if 4 of 10 go out, p moves on 4 and the loop offers
    // the remaining 6.
    const ssize_t n = ::write(w->fd, p, size);
    if (n < 0) {
      w->error = code_of(errno);
    } else {
      p += n;
      size -= size_t(n);
    }
  }
  return w->error;
}

uint32_t fio_close(FioWriter* w) {
  uint32_t error = w->error;
  // A failing close counts only when no write failed before it. The writer is freed either way and
  // must not be used again.
  if (::close(w->fd) != 0 && error == kFioOk) error = code_of(errno);
  delete w;
  return error;
}

uint32_t fio_read_file(const std::string& path, std::vector<uint8_t>* bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return code_of(errno);
  struct stat st;
  // POSIX lets a folder be opened for reading, so it is refused here, before st_size is taken as a
  // length.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return kFioAccessDenied;
  }
  bytes->resize(size_t(st.st_size));
  size_t done = 0;
  while (done < bytes->size()) {
    const ssize_t n = ::read(fd, bytes->data() + done, bytes->size() - done);
    if (n <= 0) {
      // errno is copied before close can overwrite it. A read of 0 means the file became shorter
      // than st_size said; EIO turns that into kFioGenFailure.
      const int e = n < 0 ? errno : EIO;
      ::close(fd);
      return code_of(e);
    }
    done += size_t(n);
  }
  ::close(fd);
  return kFioOk;
}

uint32_t fio_replace(const std::string& from, const std::string& to) {
  // Both paths must lie on one file system: a rename across two fails with EXDEV, reported as
  // kFioGenFailure.
  return std::rename(from.c_str(), to.c_str()) == 0 ? kFioOk : code_of(errno);
}

uint32_t fio_delete(const std::string& path) { return ::unlink(path.c_str()) == 0 ? kFioOk : code_of(errno); }

std::string fio_error_text(uint32_t code) {
  switch (code) {
    case kFioFileNotFound: return "The system cannot find the file specified.";
    case kFioPathNotFound: return "The system cannot find the path specified.";
    case kFioAccessDenied: return "Access denied.";
    case kFioWriteProtect: return "The media is write protected.";
    case kFioSharingViolation: return "Sharing violation.";
    case kFioDiskFull: return "There is not enough space on the disk.";
    // Codes without a sentence above show their number, so kFioGenFailure reads "Error 31.".
    default: return "Error " + std::to_string(code) + ".";
  }
}

uint32_t fio_process_id() { return uint32_t(::getpid()); }
bool fio_same_folder_case_insensitive() { return false; }

struct FioLog {
  int fd;
};

FioLog* fio_log_create(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  return fd < 0 ? nullptr : new FioLog{fd};
}

void fio_log_write(FioLog* log, const char* data, size_t size) {
  if (log && ::write(log->fd, data, size) < 0) {
    // A log that cannot be written leaves the formatter's work unchanged.
  }
}

void fio_log_close(FioLog* log) {
  if (!log) return;
  ::close(log->fd);
  delete log;
}
