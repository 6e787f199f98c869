// Byte layout of a glyph bank entry: a 572-byte little-endian header followed by the
// glyph data (image rows, then the stable-mask rows, 32-bit words, MSB leftmost). The
// entry is stored verbatim as a block of the bank file, so these offsets are fixed.
#pragma once
#include <cstdint>

constexpr int32_t kEntryKind = 0;         // 8-bit: 1 new, 2 alternatives stored, else the decision stage's
constexpr int32_t kEntryCount = 1;        // 8-bit: alternatives, 0-8
constexpr int32_t kEntryText = 4;         // 64 x UCOD: zero-terminated alternatives one after another
constexpr int32_t kEntryXOffset = 132;    // 64 x int8
constexpr int32_t kEntryPartWidth = 196;  // 64 x uint8
constexpr int32_t kEntryPartTop = 260;    // 64 x uint8
constexpr int32_t kEntryPartBottom = 324; // 64 x uint8
constexpr int32_t kEntryScore = 388;      // 8 x uint8
constexpr int32_t kEntryValue = 396;      // 8 x uint8, value + 128
constexpr int32_t kEntryExtent = 412;     // 8 x uint8
constexpr int32_t kEntryLevel = 420;      // 8-bit
constexpr int32_t kEntryRefSize = 421;    // 8-bit
constexpr int32_t kEntryHeight = 422;     // int16: rows - 4
constexpr int32_t kEntryWidth = 424;      // uint16: pixels
constexpr int32_t kEntryDataLength = 426; // uint16: bytes of glyph data behind the header
constexpr int32_t kEntryBoldness = 428;   // 8-bit
constexpr int32_t kEntryUseCount = 430;   // uint16, the decision stage's
constexpr int32_t kEntryClassLink = 472;  // int16: class id on the current page, -1 none
constexpr int32_t kEntryHeaderSize = 572;

constexpr int32_t kEntryTextUnits = 64;
constexpr int32_t kEntryMaxAlternatives = 8;
// Glyph data of an entry (image and stable mask) is at most this many bytes.
constexpr int32_t kEntryMaxData = 2048;

// Bytes of glyph data (image and mask) for an image of rows x width pixels.
inline int32_t bank_entry_data_bytes(int32_t rows, int32_t width) {
  return rows * ((width + 31) / 32) * 8;
}
