// Byte-oriented run-length codecs (PackBits, PCX, the Microsoft Paint 2 code) and the
// extraction of alternating white and black runs from a 1-bit row.
#pragma once
#include <cstdint>

#include "app/images/raster_codec.h"

// Decoders: bits are taken as whole bytes (bits / 8); both bit offsets and the reference
// row are ignored; exactly (width + 7) / 8 bytes are filled. Result: bytes consumed x 8, or -1.
int32_t ras_packbits_decode(const uint8_t* src, int32_t src_bit, int32_t bits, uint8_t* dst,
                            int32_t dst_bit, int32_t* width, const uint8_t* ref);
int32_t ras_pcx_decode(const uint8_t* src, int32_t src_bit, int32_t bits, uint8_t* dst,
                       int32_t dst_bit, int32_t* width, const uint8_t* ref);

// Encoders: start at byte src_bit / 8 and dst_bit / 8, write whole bytes, take the capacity as
// (capacity + 7) / 8 bytes. Result: bits written, or -1 when the output does not fit.
int32_t ras_packbits_encode(const uint8_t* src, int32_t src_bit, int32_t width, uint8_t* dst,
                            int32_t dst_bit, int32_t capacity_bits, int32_t row_index);
int32_t ras_pcx_encode(const uint8_t* src, int32_t src_bit, int32_t width, uint8_t* dst,
                       int32_t dst_bit, int32_t capacity_bits, int32_t row_index);
int32_t ras_msp_encode(const uint8_t* src, int32_t src_bit, int32_t width, uint8_t* dst,
                       int32_t dst_bit, int32_t capacity_bits, int32_t row_index);

// The same codecs in the contract form of raster_codec.h.
RowEncoder ras_packbits_encoder();
RowEncoder ras_pcx_encoder();
RowEncoder ras_msp_encoder();
extern const RowDecodeFn kRasPackbitsDecode;
extern const RowDecodeFn kRasPcxDecode;

// Alternating run lengths, white first (0 when the span starts black), of `bits` pixels
// from bit `bit_offset` of `row`. Result: number of runs written. `runs` needs room for
// bits + 1 entries.
int32_t ras_bit_runs(const uint8_t* row, int32_t bit_offset, int32_t bits, uint16_t* runs);
