// Two-dimensional coding of ITU-T T.6 (Group 4) for 1-bit rows, one row per call,
// working on colour-change positions. Each stream (a file being read or written) has
// its own decoder or encoder state, so several streams may be open at once.
#pragma once
#include <cstdint>

#include "app/images/image_host.h"
#include "app/images/raster_codec.h"

constexpr int32_t kG4DataEnded = -32767;  // data end inside a row, or an invalid mode code
constexpr int32_t kG4MaxWidth = 65000;    // change positions are 16-bit

struct G4Decoder;
struct G4Encoder;

// A decoder for rows of `width` pixels, or null (allocation failure, bad width).
G4Decoder* ras_g4_open(ImgAllocFn alloc, ImgFreeFn free, int32_t width);
void ras_g4_close(G4Decoder* dec);

// Decodes one row (decoder contract). A null reference row starts a strip (the
// reference becomes a white row); a null destination decodes without painting.
// Returns the bits consumed, kG4DataEnded when the data end or a mode code is invalid,
// or -1 for a run code that is no code or changes outside the row.
int32_t ras_g4_decode_row(G4Decoder* dec, const uint8_t* src, int32_t src_bit, int32_t bits,
                          uint8_t* dst, int32_t dst_bit, int32_t* width, const uint8_t* ref);
// Makes a row decoded by other means (a one-dimensional row of two-dimensional Group 3) the
// reference of the next row. 0, or -1 for a null decoder or row.
int32_t ras_g4_set_reference(G4Decoder* dec, const uint8_t* row);
// The same without painting; *changes receives the row's change list, closed by
// W, W, W + 1, W + 1 (valid until the next row is decoded).
int32_t ras_g4_decode_changes(G4Decoder* dec, const uint8_t* src, int32_t src_bit, int32_t bits,
                              uint8_t* dst, int32_t dst_bit, int32_t* width, const uint8_t* ref,
                              const uint16_t** changes);
// The change list of the row decoded last (closed by W, W, W + 1, W + 1).
const uint16_t* ras_g4_reference(const G4Decoder* dec);
// The decoder in the contract form (state = the G4Decoder).
extern const RowDecodeFn kRasG4Decode;

// Paints a change list into a row from `bit_offset`: the width is cleared, then each
// span from an even entry to the next odd entry (exclusive) is set. Returns 0.
int32_t ras_fill_changes(uint8_t* row, int32_t bit_offset, const uint16_t* changes, int32_t count,
                         int32_t width);

// An encoder for rows of `width` pixels, or null.
G4Encoder* ras_g4_encode_open(ImgAllocFn alloc, ImgFreeFn free, int32_t width);
void ras_g4_encode_close(G4Encoder* enc);
// Encodes one row (encoder contract); row index 0 starts an image. Returns the bits
// written, or -1 when they exceed the capacity (the reference row is then unchanged).
// No end-of-line or end-of-block codes are written.
int32_t ras_g4_encode_row(G4Encoder* enc, const uint8_t* src, int32_t src_bit, int32_t width,
                          uint8_t* dst, int32_t dst_bit, int32_t capacity_bits, int32_t row_index);
RowEncoder ras_g4_encoder(G4Encoder* enc);
