// Row-word helpers shared by the glyph image routines: rows of 32-bit words, the
// leftmost pixel in bit 31 of a row's first word, 1 black.
#pragma once
#include <cstdint>

namespace glyph_bits {

extern const uint8_t kBitCount[256];

inline int32_t count32(uint32_t w) {
  return kBitCount[w >> 24] + kBitCount[(w >> 16) & 0xFF] + kBitCount[(w >> 8) & 0xFF] +
         kBitCount[w & 0xFF];
}

// The processor's bit-count instruction, where it has one. Loops that count many words are
// built twice: once with GLYPH_BITS_HW_COUNT_FN (a function built for that instruction, whose
// GLYPH_BITS_ALWAYS_INLINE callees counting with HwCount are built into it) and once with
// TableCount, and has_hw_count() chooses between them at run time. Elsewhere (other
// compilers or processors) only the table count is built and has_hw_count() is false.
#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
#define GLYPH_BITS_HW_COUNT 1
#define GLYPH_BITS_HW_COUNT_FN __attribute__((target("popcnt")))
#define GLYPH_BITS_ALWAYS_INLINE __attribute__((always_inline)) inline
#else
#define GLYPH_BITS_HW_COUNT 0
#define GLYPH_BITS_HW_COUNT_FN
#define GLYPH_BITS_ALWAYS_INLINE inline
#endif
bool has_hw_count();
struct TableCount {
  static GLYPH_BITS_ALWAYS_INLINE int32_t count(uint32_t w) { return count32(w); }
  static GLYPH_BITS_ALWAYS_INLINE int32_t count(uint64_t w) {
    return count32(static_cast<uint32_t>(w)) + count32(static_cast<uint32_t>(w >> 32));
  }
};
#if GLYPH_BITS_HW_COUNT
struct HwCount {
  static GLYPH_BITS_ALWAYS_INLINE int32_t count(uint32_t w) { return __builtin_popcount(w); }
  static GLYPH_BITS_ALWAYS_INLINE int32_t count(uint64_t w) { return __builtin_popcountll(w); }
};
#else
using HwCount = TableCount;
#endif

// The place of the lowest set bit of a nonzero word, as an index. On x86-64 the
// instruction's 64-bit result is the index itself, where __builtin_ctzll's int costs a
// cleared register and a sign extension in every loop that visits bits one by one (tzcnt
// runs as bsf on processors without it: the same answer for a nonzero word).
GLYPH_BITS_ALWAYS_INLINE uint64_t low_bit(uint64_t m) {
#if defined(__GNUC__) && defined(__x86_64__)
  uint64_t i;
  __asm__("tzcnt %1, %0" : "=r"(i) : "r"(m) : "cc");
  return i;
#else
  return static_cast<uint64_t>(__builtin_ctzll(m));
#endif
}

inline int32_t words_for(int32_t width) { return (width + 31) / 32; }

// The top n bits of a word (n from 0 to 32).
inline uint32_t top_bits(int32_t n) { return n <= 0 ? 0u : (n >= 32 ? ~0u : ~(~0u >> n)); }

inline uint32_t pixel_bit(int32_t x) { return 0x80000000u >> (x & 31); }

inline bool get_pixel(const uint32_t* row, int32_t x) { return (row[x >> 5] & pixel_bit(x)) != 0; }
inline void set_pixel(uint32_t* row, int32_t x) { row[x >> 5] |= pixel_bit(x); }

// Pixel (x, y) of an image whose rows are `words` words each.
inline bool ink(const uint32_t* image, int32_t words, int32_t y, int32_t x) {
  return get_pixel(image + y * words, x);
}

// Whether row y of such an image holds no ink.
inline bool row_blank(const uint32_t* image, int32_t words, int32_t y) {
  const uint32_t* row = image + y * words;
  for (int32_t k = 0; k < words; ++k)
    if (row[k]) return false;
  return true;
}

// First and last inked rows of an image of `rows` rows of `words` words; false (both -1)
// without ink.
bool inked_rows(const uint32_t* image, int32_t rows, int32_t words, int32_t* first, int32_t* last);

// Every pixel takes the value of its left neighbour (0 enters at the left).
inline void shift_right1(const uint32_t* src, uint32_t* dst, int32_t words) {
  uint32_t carry = 0;
  for (int32_t i = 0; i < words; ++i) {
    uint32_t w = src[i];
    dst[i] = (w >> 1) | carry;
    carry = w << 31;
  }
}

// Every pixel takes the value of its right neighbour (0 enters at the right).
inline void shift_left1(const uint32_t* src, uint32_t* dst, int32_t words) {
  for (int32_t i = 0; i < words; ++i) {
    uint32_t next = (i + 1 < words) ? src[i + 1] : 0;
    dst[i] = (src[i] << 1) | (next >> 31);
  }
}

// Black pixels of columns [x0, x0 + n) of a row.
int32_t count_range(const uint32_t* row, int32_t x0, int32_t n);
// Sets columns [x0, x0 + n) of a row.
void set_range(uint32_t* row, int32_t x0, int32_t n);
// Black pixels of all words of a block of rows.
int32_t count_words(const uint32_t* rows, int32_t words);
// Black pixels of row y of an image whose rows are `words` words each.
inline int32_t row_ink(const uint32_t* image, int32_t words, int32_t y) { return count_words(image + y * words, words); }

}  // namespace glyph_bits
