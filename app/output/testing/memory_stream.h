// A writer's output held in memory: a ConverterIo whose stream is one byte string with a
// position (seek, tell, read, write over or past the end), which can refuse to open and can
// fail a write after a given number of bytes, as a full disk does. Memory from the C heap,
// the readers of the engine (the synthetic page fixture).
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/output/converter_io.h"

namespace outtest {

struct MemoryStream {
  std::string data;
  int32_t pos = 0;
  bool refuse_open = false;
  int64_t fail_after = -1;  // >= 0: the total of bytes a write may bring the stream to
  int32_t opens = 0, closes = 0;
};

inline MemoryStream& memory_stream() {
  static MemoryStream s;
  return s;
}

inline ConverterIo memory_stream_io() {
  ConverterIo io{};
  io.open = [](int32_t, int32_t) -> void* {
    MemoryStream& s = memory_stream();
    ++s.opens;
    return s.refuse_open ? nullptr : &s;
  };
  io.close = [](void* p) {
    ++static_cast<MemoryStream*>(p)->closes;
    return 0;
  };
  io.read = [](void* p, void* bytes, int32_t n) {
    MemoryStream& s = *static_cast<MemoryStream*>(p);
    const int32_t k = std::max<int32_t>(0, std::min<int32_t>(n, static_cast<int32_t>(s.data.size()) - s.pos));
    std::memcpy(bytes, s.data.data() + s.pos, static_cast<size_t>(k));
    s.pos += k;
    return k;
  };
  io.write = [](void* p, const void* bytes, int32_t n) {
    MemoryStream& s = *static_cast<MemoryStream*>(p);
    int32_t k = n;
    if (s.fail_after >= 0 && s.pos + k > s.fail_after) k = std::max<int32_t>(0, static_cast<int32_t>(s.fail_after) - s.pos);
    if (s.data.size() < static_cast<size_t>(s.pos + k)) s.data.resize(static_cast<size_t>(s.pos + k));
    s.data.replace(static_cast<size_t>(s.pos), static_cast<size_t>(k), static_cast<const char*>(bytes), static_cast<size_t>(k));
    s.pos += k;
    return k;
  };
  io.seek = [](void* p, int32_t offset, int32_t origin) {
    MemoryStream& s = *static_cast<MemoryStream*>(p);
    const int32_t base = origin == 0 ? 0 : origin == 1 ? s.pos : static_cast<int32_t>(s.data.size());
    if (base + offset < 0) return -1;
    s.pos = base + offset;
    return 0;
  };
  io.tell = [](void* p) { return static_cast<MemoryStream*>(p)->pos; };
  io.alloc = [](uint32_t size) { return std::malloc(size); };
  io.free = [](void* p) { std::free(p); };
  io.read_char = exp_read_char;
  io.read_coords = exp_read_coords;
  return io;
}

}  // namespace outtest
