// The default host: memory on the C heap, and file channels that map channel numbers to
// resources of the library itself or to files of the data folder (module 0x1500).
//
//   channel 5             resource of type "ocr" named by the name, else <folder><name>.ocr
//   channels 6, 7, 18     resources "segment", "decision", "confusns" of type "ctl"
//   10, 12, 13, 25, 26    <folder><name>, read only (channel 12 answers handle 48)
//   19                    the file named by its full path; mode 0 read, 1 create or
//                         truncate, 2 update (create when missing)
//   every other channel   nothing: the open answers 0 without a report
//
// The handle of an open channel is its channel number (48 for channel 12). A channel
// serves one open at a time; names of data-folder files are plain file names.
#pragma once
#include "engine/base/engine_types.h"

void* ZEL_CALL shim_alloc(uint32_t size);
int32_t ZEL_CALL shim_free(void* p);
void* ZEL_CALL shim_realloc(void* p, uint32_t size);
int32_t ZEL_CALL shim_open(int32_t channel, int32_t mode, const char* name, uint32_t user);
int32_t ZEL_CALL shim_close(int32_t h);
int32_t ZEL_CALL shim_read(int32_t h, void* buf, int32_t n);
int32_t ZEL_CALL shim_write(int32_t h, const void* buf, int32_t n);
int32_t ZEL_CALL shim_seek(int32_t h, int32_t offset, int32_t whence);
int32_t ZEL_CALL shim_tell(int32_t h);

// The nine functions above with user value 0.
const HostCallbackTable* shim_host_table();

// Severities of the shim's open refusals (code channel + 112).
constexpr int32_t kShimSevCannotOpen = 16;  // missing resource or file, or a name outside the data folder
constexpr int32_t kShimSevShortWrite = 32;
constexpr int32_t kShimSevBusy = 64;        // the channel is already open

// Where the shim finds resources. On Windows: the library's own module (the handle its
// entry point stored); elsewhere none unless a finder is installed.
struct ShimResource {
  const uint8_t* data;
  uint32_t size;
  void* handle;  // released by the finder's release
};
struct ShimResourceFinder {
  bool (*find)(const char* name, const char* type, ShimResource* out);
  void (*release)(ShimResource* res);
};
// Installs a finder (tests); null restores the platform's.
void shim_set_resource_finder(const ShimResourceFinder* finder);
// The Windows finder, over the module in g_eng.module_handle.
const ShimResourceFinder* shim_win32_resource_finder();

// Closes every open channel (tests, shutdown).
void shim_close_all();

// The finder in use (the installed one, else the platform's; null when there is none).
const ShimResourceFinder* shim_resource_finder();
// True for a name that stays in the data folder: one plain file name, no drive, no folder
// separators, not "." or "..".
bool shim_plain_file_name(const char* name);
