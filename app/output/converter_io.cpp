// The file and memory bindings of ConverterIo over the C library's buffered files and the
// output host's memory; the reader slots call the engine's result readers.
#include "app/output/converter_io.h"

#include <cstdio>
#include <cstring>

#include "app/output/output_host.h"
#include "engine/zelcore.h"

// Fills the ten slots of a ConverterIo in two ways. With exp_file_io the stream is a FILE opened
// on this path, which must be set before open runs. With exp_memory_io the writes collect in the
// single g_memory, whatever stream they are given, so only one memory conversion can be held at a
// time; its bytes stay after close until they are taken, released or dropped by the next open.
// Both share the host's memory functions and the two element readers.
std::string g_export_path;

namespace {

FILE* file_of(void* stream) { return static_cast<FILE*>(stream); }

void* open_text(int32_t, int32_t) { return std::fopen(g_export_path.c_str(), "rt+"); }
void* open_binary(int32_t, int32_t) { return std::fopen(g_export_path.c_str(), "rb+"); }
int32_t file_close(void* s) { return s ? std::fclose(file_of(s)) : -1; }
// Gives the bytes actually read, so fewer than n at the end of the file. A negative n is refused
// before the cast, which would turn it into a huge size.
int32_t file_read(void* s, void* bytes, int32_t n) {
  if (!s || n < 0) return -1;
  return static_cast<int32_t>(std::fread(bytes, 1, static_cast<size_t>(n), file_of(s)));
}
int32_t file_write(void* s, const void* bytes, int32_t n) {
  if (!s || n < 0) return -1;
  return static_cast<int32_t>(std::fwrite(bytes, 1, static_cast<size_t>(n), file_of(s)));
}
int32_t file_seek(void* s, int32_t offset, int32_t origin) {
  // Any origin other than 1 or 2 counts from the beginning.
  const int whence = origin == 2 ? SEEK_END : origin == 1 ? SEEK_CUR : SEEK_SET;
  return s ? std::fseek(file_of(s), offset, whence) : -1;
}
int32_t file_tell(void* s) { return s ? static_cast<int32_t>(std::ftell(file_of(s))) : -1; }

void* host_alloc(uint32_t size) { return mem_alloc(size); }
void host_free(void* p) { mem_free(p); }

ExpMemoryBuffer g_memory;

// Releases the old buffer before allocating, so a failed open leaves no data behind. The stream
// returned is only a non-null mark; the other slots work on g_memory directly.
void* memory_open(int32_t, int32_t) {
  exp_memory_release();
  g_memory.data = static_cast<uint8_t*>(mem_alloc(kExpMemoryStep));
  if (!g_memory.data) return nullptr;
  g_memory.capacity = kExpMemoryStep;
  return &g_memory.data;
}
int32_t memory_nop(void*) { return 0; }
// Reports success without moving: the next write still appends.
int32_t memory_seek(void*, int32_t, int32_t) { return 0; }
int32_t memory_read(void*, void*, int32_t) {
  ui_report_error(kOutErrGroup, kOutErrPageCode, kOutErrMemoryRead);
  return -1;
}
// Grows by whole steps until the bytes fit with the slack left over; a failed growth keeps
// the buffer as it was, reports once and marks the conversion incomplete.
int32_t memory_write(void* s, const void* bytes, int32_t n) {
  if (!s || n < 0 || !g_memory.data) return -1;
  const uint32_t count = static_cast<uint32_t>(n);
  // On an empty buffer of 200, 189 bytes fit (199 is below 200), but 190 grow it to 400.
  uint32_t capacity = g_memory.capacity;
  while (count + kExpMemorySlack >= capacity - g_memory.length) capacity += kExpMemoryStep;
  if (capacity != g_memory.capacity) {
    // The old buffer is freed only after the copy, so a failed allocation loses nothing.
    auto* grown = static_cast<uint8_t*>(mem_alloc(capacity));
    if (!grown) {
      if (!g_memory.failed) ui_report_error(kOutErrGroup, kOutErrPageCode, kOutErrNoMemory);
      g_memory.failed = true;
      return -1;
    }
    std::memcpy(grown, g_memory.data, g_memory.length);
    mem_free(g_memory.data);
    g_memory.data = grown;
    g_memory.capacity = capacity;
  }
  std::memcpy(g_memory.data + g_memory.length, bytes, count);
  g_memory.length += count;
  return n;
}
int32_t memory_tell(void*) { return 1; }

}  // namespace

namespace {
EngineReadOne g_read_one = zel6_read_one;
EngineReadCoords g_read_coords = zel6_read_coordinates;
}  // namespace

// Each reader falls back on its own: a null for one leaves the other as given.
void exp_set_engine_readers(EngineReadOne read_one, EngineReadCoords read_coords) {
  g_read_one = read_one ? read_one : zel6_read_one;
  g_read_coords = read_coords ? read_coords : zel6_read_coordinates;
}

void exp_read_char(int32_t, int32_t element, UCOD* out) {
  if (!out) return;
  // Set first, so a reader that fails without writing leaves an empty text.
  out[0] = 0;
  g_read_one(element, out);
}

void exp_read_coords(int32_t, int32_t element, uint16_t* out) {
  if (!out) return;
  int16_t box[4] = {0, 0, 0, 0};
  // Clears a box the engine may have partly filled before failing.
  if (g_read_coords(element, box) < 0) std::memset(box, 0, sizeof box);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint16_t>(box[i]);
}

ConverterIo exp_file_io(bool binary) {
  return {binary ? open_binary : open_text, file_close, file_read, file_write, file_seek, file_tell,
          host_alloc, host_free, exp_read_char, exp_read_coords};
}

ConverterIo exp_memory_io() {
  return {memory_open, memory_nop, memory_read, memory_write, memory_seek, memory_tell,
          host_alloc, host_free, exp_read_char, exp_read_coords};
}

const ExpMemoryBuffer& exp_memory_buffer() { return g_memory; }

// Resets the failed mark too, so exp_memory_buffer().failed must be read before this call.
uint8_t* exp_memory_take(uint32_t* length) {
  uint8_t* data = g_memory.data;
  if (length) *length = g_memory.length;
  g_memory = ExpMemoryBuffer{};
  return data;
}

void exp_memory_release() {
  if (g_memory.data) mem_free(g_memory.data);
  g_memory = ExpMemoryBuffer{};
}
