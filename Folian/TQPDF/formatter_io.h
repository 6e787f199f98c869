// The file services of the PDF formatter: the temporary folder, files created only when
// new (unique temporary names), whole files read and written, replace-by-rename, deletion
// and the log file. Failures are Windows error codes (ERROR_ACCESS_DENIED and the like):
// the Windows build passes the system's own, the native build maps errno onto them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t kFioOk = 0;
constexpr uint32_t kFioFileNotFound = 2;       // ERROR_FILE_NOT_FOUND
constexpr uint32_t kFioPathNotFound = 3;       // ERROR_PATH_NOT_FOUND
constexpr uint32_t kFioAccessDenied = 5;       // ERROR_ACCESS_DENIED
constexpr uint32_t kFioNotEnoughMemory = 8;    // ERROR_NOT_ENOUGH_MEMORY
constexpr uint32_t kFioWriteProtect = 19;      // ERROR_WRITE_PROTECT
constexpr uint32_t kFioNotReady = 21;          // ERROR_NOT_READY
constexpr uint32_t kFioGenFailure = 31;        // ERROR_GEN_FAILURE
constexpr uint32_t kFioSharingViolation = 32;  // ERROR_SHARING_VIOLATION
constexpr uint32_t kFioHandleDiskFull = 39;    // ERROR_HANDLE_DISK_FULL
constexpr uint32_t kFioFileExists = 80;        // ERROR_FILE_EXISTS
constexpr uint32_t kFioDiskFull = 112;         // ERROR_DISK_FULL
constexpr uint32_t kFioAlreadyExists = 183;    // ERROR_ALREADY_EXISTS

// The temporary folder, ending with a path separator.
std::string fio_temp_folder();
// Creates an empty file that must not exist yet: 0, kFioFileExists or another code.
uint32_t fio_create_new(const std::string& path);
// Writes `bytes` as the whole content of `path` (created or truncated).
uint32_t fio_write_file(const std::string& path, const std::vector<uint8_t>& bytes);
// A file written piece by piece: created or truncated; each write and the close answer 0 or
// the first error of the file.
struct FioWriter;
FioWriter* fio_open_write(const std::string& path, uint32_t* error);
uint32_t fio_write(FioWriter* w, const void* data, size_t size);
uint32_t fio_close(FioWriter* w);
uint32_t fio_read_file(const std::string& path, std::vector<uint8_t>* bytes);
// Renames `from` to `to`, replacing a file at `to`.
uint32_t fio_replace(const std::string& from, const std::string& to);
// Deletes a file: 0 or a code.
uint32_t fio_delete(const std::string& path);
// The system's text for a code, without a line end.
std::string fio_error_text(uint32_t code);
uint32_t fio_process_id();
bool fio_same_folder_case_insensitive();  // path comparisons ignore case (Windows)

// The log file: created anew, others may read it while it is open.
struct FioLog;
FioLog* fio_log_create(const std::string& path);
void fio_log_write(FioLog* log, const char* data, size_t size);  // one write call
void fio_log_close(FioLog* log);

// A new empty file `folder` + `stem` + a unique part + `ext`, created so that no other
// process (another formatter) can take the same name; its path, or "" with *error set.
std::string fio_unique_file(const std::string& folder, const std::string& stem, const std::string& ext,
                            uint32_t* error);
// The folder part of a path, with its separator ("" for a bare name).
std::string fio_folder_of(const std::string& path);
// True when `path` lies directly or deeper in `folder` (a folder ending in a separator).
bool fio_is_inside(const std::string& path, const std::string& folder);
