// Little-endian fields of the glyph bank blocks. Every block a bank keeps (parameters,
// index, entry table, entries) is held in memory in its file layout, so it is read and
// written field by field through these helpers and moves to and from files verbatim.
#pragma once
#include <cstdint>

inline uint16_t bank_get_u16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline int16_t bank_get_i16(const uint8_t* p) { return static_cast<int16_t>(bank_get_u16(p)); }
inline uint32_t bank_get_u32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline void bank_put_u16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void bank_put_i16(uint8_t* p, int16_t v) { bank_put_u16(p, static_cast<uint16_t>(v)); }
inline void bank_put_u32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
