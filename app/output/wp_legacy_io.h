// Small pieces the legacy body writers share: reports, positioned reads and writes of the
// output file, and the character rule of the formats written through the OEM table.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

#include "app/output/output_host.h"
#include "app/output/wp_layout.h"

namespace wpio {

using Bytes = std::vector<uint8_t>;

inline void report(int32_t detail, int32_t group = kWpErrGroup, int32_t severity = kWpErrSeverity) {
  ui_report_error(group, severity, detail);
}

// The file's length, -1 when it cannot be taken.
inline long length(FILE* f) {
  if (!f || std::fseek(f, 0, SEEK_END) != 0) return -1;
  return std::ftell(f);
}
inline bool read_at(FILE* f, long offset, uint8_t* out, size_t n) {
  return std::fseek(f, offset, SEEK_SET) == 0 && std::fread(out, 1, n, f) == n;
}
inline bool write_at(FILE* f, long offset, const uint8_t* bytes, size_t n) {
  return std::fseek(f, offset, SEEK_SET) == 0 && std::fwrite(bytes, 1, n, f) == n && std::fflush(f) == 0;
}
inline bool append(FILE* f, const Bytes& bytes) {
  const long at = length(f);
  return at >= 0 && write_at(f, at, bytes.data(), bytes.size());
}

// A character, space or code without a character through the OEM table: 1-240 and 254 their
// table byte (the replacement where the table has none), 255 and the other codes (241-249,
// 251) the replacement. -1 for the end mark 252, which is no text.
inline int oem_byte(const uint8_t* table, uint8_t c, uint8_t replacement) {
  if (c == kPcEnd) return -1;
  if ((c >= 1 && c <= 240) || c == kPcSpace) return table[c] ? table[c] : replacement;
  return replacement;
}

// One escape of the formatted text: its code and argument (0 for none), and the code and
// argument of an escape with an argument that follows it directly (next 0 when none).
struct Escape {
  uint8_t code, arg, next, next_arg;
};
enum class Walk { kDone, kCut, kStopped };

// Walks formatted text: on_byte(c, at) for every byte outside escapes (at: the index after
// it), on_escape(escape) for every whole escape; on_escape answers how many of the escapes
// it took (1, or 2 when it took the following one too), 0 to stop the walk. kCut at an
// escape cut off by the end of the text or a bracket never closed.
template <class OnByte, class OnEscape>
Walk walk(const CountedText& text, OnByte on_byte, OnEscape on_escape) {
  const uint8_t* b = text.bytes.data();
  const uint32_t end = static_cast<uint32_t>(text.bytes.size());
  for (uint32_t p = 0; p < end;) {
    if (b[p] != kPcEscape) {
      ++p;
      on_byte(b[p - 1], p);
      continue;
    }
    const uint32_t len = pc_escape_length(b, p, end);
    if (!len) return Walk::kCut;
    const uint32_t q = p + len;
    const bool follows = q + 2 < end && b[q] == kPcEscape && pc_has_argument(b[q + 1]);
    const Escape e{b[p + 1], pc_has_argument(b[p + 1]) ? b[p + 2] : uint8_t(0),
                   follows ? b[q + 1] : uint8_t(0), follows ? b[q + 2] : uint8_t(0)};
    const int taken = on_escape(e);
    if (taken == 0) return Walk::kStopped;
    p = q + (taken == 2 ? 3 : 0);
  }
  return Walk::kDone;
}

// Flips the paragraph bracket of code (253 7 or 253 8); true when the bracket opened.
inline bool toggle_bracket(bool open[2], uint8_t code) {
  bool& o = open[code == kEscRagged];
  o = !o;
  return o;
}
inline bool in_paragraph(const bool open[2]) { return open[0] || open[1]; }

inline void put(Bytes& out, std::initializer_list<uint8_t> bytes) { out.insert(out.end(), bytes); }

}  // namespace wpio
