// The calling contract shared by every row codec, so a format's row loop never
// knows which compression it drives. Rows are 1-bit, bit 7 of a byte the leftmost pixel.
#pragma once
#include <cstdint>

// Encoder: (source row, source bit offset, row width in bits, destination, destination
// bit offset, capacity in bits, row index) -> bits written, or -1 when the row does not
// fit. `state` is the codec's per-stream state (null for the stateless codecs).
typedef int32_t (*RowEncodeFn)(void* state, const uint8_t* src, int32_t src_bit, int32_t width,
                               uint8_t* dst, int32_t dst_bit, int32_t capacity_bits, int32_t row_index);

// Decoder: (source bytes, source bit offset, bits available, destination or null,
// destination bit offset, in/out row width in bits, reference row or null) -> bits
// consumed, or negative when the data end early or are not valid. A null destination
// decodes and discards the row; a null reference starts a strip.
typedef int32_t (*RowDecodeFn)(void* state, const uint8_t* src, int32_t src_bit, int32_t bits,
                               uint8_t* dst, int32_t dst_bit, int32_t* width, const uint8_t* ref);

struct RowEncoder {
  RowEncodeFn fn;  // null: rows are copied
  void* state;
};
