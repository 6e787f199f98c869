/*
 * Serves a host callback table from the C heap and from a fixed array of slots, one for each
 * handle. An open looks up the channel's rule, then ties the slot to a block of resource memory or
 * to a C run time descriptor. Reads, seeks, tells and closes go through open_slot and branch on
 * which of the two the slot holds; writes are for descriptors alone. The slots and the installed
 * finder are plain globals without a lock. Failures come back as 0, -1 or null, and some are also
 * reported through err_report.
 */
#include "engine/base/shim.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/base/err.h"
#include "engine/base/host.h"
#include "engine/base/large_pages.h"

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

// The C run time's file descriptors.
namespace {
#if defined(_WIN32)
// Binary mode stops the Windows run time from translating line ends, so byte counts and offsets
// match the file. The permission bits matter only when the flags create a file.
int sys_open(const char* path, int flags) { return _open(path, flags | _O_BINARY, _S_IREAD | _S_IWRITE); }
int sys_close(int fd) { return _close(fd); }
int32_t sys_read(int fd, void* buf, int32_t n) { return _read(fd, buf, static_cast<unsigned>(n)); }
int32_t sys_write(int fd, const void* buf, int32_t n) { return _write(fd, buf, static_cast<unsigned>(n)); }
int64_t sys_seek(int fd, int32_t offset, int how) { return _lseek(fd, offset, how); }
#else
int sys_open(const char* path, int flags) { return ::open(path, flags, 0666); }
int sys_close(int fd) { return ::close(fd); }
int32_t sys_read(int fd, void* buf, int32_t n) { return static_cast<int32_t>(::read(fd, buf, static_cast<size_t>(n))); }
int32_t sys_write(int fd, const void* buf, int32_t n) {
  return static_cast<int32_t>(::write(fd, buf, static_cast<size_t>(n)));
}
int64_t sys_seek(int fd, int32_t offset, int how) { return ::lseek(fd, offset, how); }
#endif
}  // namespace

namespace {

enum class Kind { None, Classifier, Resource, DataFile, Path };

struct ChannelRule {
  Kind kind;
  const char* resource;  // the fixed resource name of a Resource channel
};

// Resource channels carry their own name here, so shim_open ignores the caller's name for them.
ChannelRule rule_for(int32_t channel) {
  switch (channel) {
    case 5: return {Kind::Classifier, nullptr};
    case 6: return {Kind::Resource, "segment"};
    case 7: return {Kind::Resource, "decision"};
    case 18: return {Kind::Resource, "confusns"};
    case 10:
    case 12:
    case 13:
    case 25:
    case 26: return {Kind::DataFile, nullptr};
    case 19: return {Kind::Path, nullptr};
    default: return {Kind::None, nullptr};
  }
}

constexpr int32_t kSlots = 49;
constexpr size_t kPathSize = 600;  // data folder + file name + extension
constexpr int32_t kClosed = -1;
// Negative, so it can't collide with a real descriptor: open_file refuses those below 0.
constexpr int32_t kResourceFd = -2;

struct Slot {
  int32_t channel;
  int32_t fd;  // file descriptor, kResourceFd, or kClosed
  ShimResource res;
  int32_t position;  // read position of a resource
};
Slot g_slots[kSlots] = {};
// The zeroed slots hold fd 0, which is a valid descriptor, so they would look open. ready_slots
// must mark them closed before the first look at fd.
bool g_slots_ready = false;

void ready_slots() {
  if (g_slots_ready) return;
  for (Slot& s : g_slots) s.fd = kClosed;
  g_slots_ready = true;
}

const ShimResourceFinder* g_finder = nullptr;

const ShimResourceFinder* finder() {
  if (g_finder) return g_finder;
#if defined(_WIN32)
  return shim_win32_resource_finder();
#else
  return nullptr;
#endif
}

int32_t report(int32_t severity, int32_t code) { return err_report(kModApi, severity, code); }

// Channel 12 lives in the last slot, index 48. Channel 48 has no rule of its own, so the two can't
// clash.
int32_t slot_of_channel(int32_t channel) { return channel == 12 ? 48 : channel; }

// Handle 0 is refused because it is shim_open's answer for failure.
Slot* open_slot(int32_t h) {
  ready_slots();
  if (h <= 0 || h >= kSlots) return nullptr;
  Slot& s = g_slots[h];
  return s.fd == kClosed ? nullptr : &s;
}

// A data-folder file name must stay in the data folder: one plain name, no drive, no
// folder separators, not "." or "..".
bool plain_file_name(const char* name) {
  if (!name || !*name) return false;
  if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
  for (const char* p = name; *p; ++p) {
    if (*p == '/' || *p == '\\' || *p == ':') return false;
  }
  return true;
}

// data folder + name + suffix into out; false when it does not fit.
bool folder_path(const char* name, const char* suffix, char* out, size_t size) {
  const char* folder = eng_data_folder();
  size_t a = std::strlen(folder), b = std::strlen(name), c = std::strlen(suffix);
  if (a + b + c + 1 > size) return false;
  std::memcpy(out, folder, a);
  std::memcpy(out + a, name, b);
  std::memcpy(out + a + b, suffix, c + 1);
  return true;
}

// The slot is written only once data is found, so a failed lookup leaves it closed and the
// classifier channel can go on to try a file.
bool open_resource(Slot& s, const char* name, const char* type) {
  const ShimResourceFinder* f = finder();
  ShimResource r{};
  if (!f || !name || !f->find(name, type, &r) || !r.data) return false;
  s.fd = kResourceFd;
  s.res = r;
  s.position = 0;
  return true;
}

bool open_file(Slot& s, const char* path, int flags) {
  int fd = sys_open(path, flags);
  if (fd < 0) return false;
  s.fd = fd;
  s.position = 0;
  return true;
}

}  // namespace

void* ZEL_CALL shim_alloc(uint32_t size) {
  // Size 0 becomes 1, so a null answer means failure and nothing else. shim_free and shim_realloc
  // pass the block to the C heap functions, so lp_malloc must return memory they accept.
  void* p = lp_malloc(size ? size : 1);
  // The requested size travels in the severity argument.
  if (!p) report(static_cast<int32_t>(size), 32);
  return p;
}

int32_t ZEL_CALL shim_free(void* p) {
  if (!p) {
    report(199, 47);
    return 0;
  }
  std::free(p);
  return 0;
}

void* ZEL_CALL shim_realloc(void* p, uint32_t size) {
  if (!p) {
    report(130, 39);
    return nullptr;
  }
  // Size 0 becomes 1 here too, since realloc with 0 may free the block. When this fails, the old
  // block is still valid and still the caller's.
  void* q = std::realloc(p, size ? size : 1);
  if (!q) report(130, 40);
  return q;
}

int32_t ZEL_CALL shim_open(int32_t channel, int32_t mode, const char* name, uint32_t) {
  ready_slots();
  ChannelRule rule = rule_for(channel);
  if (rule.kind == Kind::None) return 0;
  // Built from the channel, not the slot: channel 7 gives 119, and channel 12 gives 124 although
  // its handle is 48.
  const int32_t code = channel == 5 ? 117 : channel + 112;
  const int32_t slot = slot_of_channel(channel);
  Slot& s = g_slots[slot];
  if (s.fd != kClosed) {
    // One open a channel: a second open would take the first one's handle.
    report(kShimSevBusy, code);
    return 0;
  }
  // Kept for shim_write's report, because handle 48 alone would give the wrong code.
  s.channel = channel;
  char path[kPathSize];
  bool ok = false;
  switch (rule.kind) {
    case Kind::Resource:
      ok = open_resource(s, rule.resource, "ctl");
      break;
    case Kind::Classifier:
      // The name is checked before either lookup. A resource wins over a file of the same name in
      // the data folder.
      ok = plain_file_name(name) &&
           (open_resource(s, name, "ocr") ||
            (folder_path(name, ".ocr", path, sizeof path) && open_file(s, path, O_RDONLY)));
      break;
    case Kind::DataFile:
      ok = plain_file_name(name) && folder_path(name, "", path, sizeof path) && open_file(s, path, O_RDONLY);
      break;
    case Kind::Path:
      // This kind returns directly and so skips the report below: a bad name, an unknown mode and
      // a failed open all answer 0 silently.
      if (!name || !*name) return 0;
      if (mode == 0) return open_file(s, name, O_RDONLY) ? slot : 0;
      if (mode == 1) return open_file(s, name, O_RDWR | O_CREAT | O_TRUNC) ? slot : 0;
      if (mode == 2) return open_file(s, name, O_RDWR | O_CREAT) ? slot : 0;
      return 0;
    case Kind::None:
      break;
  }
  if (!ok) {
    report(kShimSevCannotOpen, code);
    return 0;
  }
  return slot;
}

int32_t ZEL_CALL shim_close(int32_t h) {
  Slot* s = open_slot(h);
  if (!s) return -1;
  if (s->fd == kResourceFd) {
    const ShimResourceFinder* f = finder();
    // Release goes through the finder in use now, so close resource channels before changing the
    // finder.
    if (f && f->release) f->release(&s->res);
    s->res = ShimResource{};
    s->fd = kClosed;
    return 0;
  }
  int r = sys_close(s->fd);
  // The slot is freed whatever the close answered, so the channel can be opened again.
  s->fd = kClosed;
  return r;
}

int32_t ZEL_CALL shim_read(int32_t h, void* buf, int32_t n) {
  Slot* s = open_slot(h);
  if (!s || !buf || n < 0) return -1;
  if (s->fd == kResourceFd) {
    // Bounded by the resource: a read at the end gives what is left.
    uint32_t pos = static_cast<uint32_t>(s->position);
    // A seek may leave the position past the end, and then nothing is left. With 18 bytes,
    // position 16 and n 100, left and count are 2 and the position becomes 18.
    uint32_t left = pos < s->res.size ? s->res.size - pos : 0;
    uint32_t count = static_cast<uint32_t>(n) < left ? static_cast<uint32_t>(n) : left;
    if (count) std::memcpy(buf, s->res.data + pos, count);
    s->position += static_cast<int32_t>(count);
    return static_cast<int32_t>(count);
  }
  return sys_read(s->fd, buf, n);
}

int32_t ZEL_CALL shim_write(int32_t h, const void* buf, int32_t n) {
  Slot* s = open_slot(h);
  if (!s || s->fd == kResourceFd || !buf || n < 0) return -1;
  int32_t put = sys_write(s->fd, buf, n);
  // A failed write gives -1, which also differs from n, so it is reported like a partial one.
  if (put != n) report(kShimSevShortWrite, s->channel + 112);
  return put;
}

int32_t ZEL_CALL shim_seek(int32_t h, int32_t offset, int32_t whence) {
  Slot* s = open_slot(h);
  if (!s) return -1;
  if (s->fd == kResourceFd) {
    int64_t base;
    if (whence == 0)
      base = 0;
    else if (whence == 1)
      base = s->position;
    else if (whence == 2)
      base = s->res.size;
    else
      return -1;
    // Summed in 64 bits so that position plus offset can't overflow. Positions past the end are
    // accepted; with 18 bytes, offset -4 from the end gives 14.
    int64_t pos = base + offset;
    if (pos < 0 || pos > 2147483647) return -1;
    s->position = static_cast<int32_t>(pos);
    return 0;
  }
  int how = whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : whence == 2 ? SEEK_END : -1;
  if (how < 0) return -1;
  return sys_seek(s->fd, offset, how) < 0 ? -1 : 0;
}

int32_t ZEL_CALL shim_tell(int32_t h) {
  Slot* s = open_slot(h);
  if (!s) return -1;
  if (s->fd == kResourceFd) return s->position;
  int64_t pos = sys_seek(s->fd, 0, SEEK_CUR);
  // A file position that doesn't fit in 32 bits answers -1 rather than a cut value.
  return pos < 0 || pos > 2147483647 ? -1 : static_cast<int32_t>(pos);
}

const HostCallbackTable* shim_host_table() {
  static const HostCallbackTable t = {shim_alloc, shim_free,  shim_realloc, shim_open, shim_close,
                                      shim_read,  shim_write, shim_seek,    shim_tell, 0};
  return &t;
}

// Only the pointer is kept, so the finder must outlive its use.
void shim_set_resource_finder(const ShimResourceFinder* f) { g_finder = f; }

void shim_close_all() {
  ready_slots();
  // Closing through shim_close also releases resources. Slot 0 is never opened, since channel 0
  // has no rule.
  for (int32_t h = 0; h < kSlots; ++h)
    if (g_slots[h].fd != kClosed) shim_close(h);
}

const ShimResourceFinder* shim_resource_finder() { return finder(); }

bool shim_plain_file_name(const char* name) { return plain_file_name(name); }
