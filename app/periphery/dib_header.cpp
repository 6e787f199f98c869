// Colour-table sizes of a bitmap header from its bytes (little-endian fields).
#include "app/periphery/dib_header.h"

namespace {

uint32_t u16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t u32(const uint8_t* p) { return u16(p) | u16(p + 2) << 16; }

uint32_t entries_for_bits(uint32_t bits) { return bits == 1 ? 2 : bits == 4 ? 16 : bits == 8 ? 256 : 0; }

}  // namespace

// A nonzero used-colours field wins over the bit depth, so a 24-bit info header stating 5 has 5
// entries.
uint32_t dib_colour_count(const uint8_t* header, size_t size) {
  if (!header || size < 4) return 0;
  const uint32_t kind = u32(header);
  if (kind == kDibCoreHeaderSize) return size >= kDibCoreHeaderSize ? entries_for_bits(u16(header + 10)) : 0;
  if (kind < kDibInfoHeaderSize || size < kDibInfoHeaderSize) return 0;
  const uint32_t used = u32(header + 32);
  return used ? used : entries_for_bits(u16(header + 14));
}

uint32_t dib_palette_size(const uint8_t* header, size_t size) {
  const uint32_t n = dib_colour_count(header, size);
  // A nonzero count proves the size field was readable; for a null or short header n is 0 and the
  // header is not read again.
  return n && u32(header) == kDibCoreHeaderSize ? n * 3 : n * 4;
}

uint32_t dib_table_rgb(const uint8_t* header, size_t size, uint32_t i) {
  if (i >= dib_colour_count(header, size)) return 0;
  const uint32_t head = u32(header);
  const uint32_t step = head == kDibCoreHeaderSize ? 3 : 4;
  const size_t at = head + size_t(i) * step;
  // Three colour bytes are enough, as the fourth byte of an info entry is never read: entry 1
  // after a 40-byte header starts at 44 and needs 47 bytes.
  if (at + 3 > size) return 0;
  return uint32_t(header[at + 2]) << 16 | uint32_t(header[at + 1]) << 8 | header[at];
}
