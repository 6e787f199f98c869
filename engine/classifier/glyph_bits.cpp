/*
 * Counts, finds and sets black pixels in rows packed 32 to a word. Ranges are handled word by word
 * through a mask, while whole blocks go through count_words, which picks the processor's count or
 * the table by a flag. Nothing here checks positions or sizes against the storage, so callers must
 * pass ranges that lie inside it.
 */
#include "engine/classifier/glyph_bits.h"

namespace glyph_bits {

const uint8_t kBitCount[256] = {
#define B2(n) n, n + 1, n + 1, n + 2
#define B4(n) B2(n), B2(n + 1), B2(n + 1), B2(n + 2)
#define B6(n) B4(n), B4(n + 1), B4(n + 1), B4(n + 2)
    B6(0), B6(1), B6(1), B6(2)
#undef B6
#undef B4
#undef B2
};

int32_t count_range(const uint32_t* row, int32_t x0, int32_t n) {
  int32_t total = 0;
  while (n > 0) {
    int32_t off = x0 & 31;
    int32_t take = 32 - off < n ? 32 - off : n;
    // For x0 = 30 and n = 5 the first turn has off 30 and take 2, so the mask keeps bits 1 and 0
    // of word 0; the second takes the top 3 bits of word 1.
    uint32_t mask = top_bits(take) >> off;
    total += count32(row[x0 >> 5] & mask);
    x0 += take;
    n -= take;
  }
  return total;
}

bool inked_rows(const uint32_t* image, int32_t rows, int32_t words, int32_t* first, int32_t* last) {
  int32_t a = 0, b = rows - 1;
  while (a < rows && row_blank(image, words, a)) ++a;
  // Past this test some row has ink, so the upward search for the last one needs no bound of its
  // own.
  if (a >= rows) {
    *first = *last = -1;
    return false;
  }
  while (row_blank(image, words, b)) --b;
  *first = a;
  *last = b;
  return true;
}

void set_range(uint32_t* row, int32_t x0, int32_t n) {
  while (n > 0) {
    int32_t off = x0 & 31;
    int32_t take = 32 - off < n ? 32 - off : n;
    row[x0 >> 5] |= top_bits(take) >> off;
    x0 += take;
    n -= take;
  }
}

namespace {
// Asked once at start-up; a count made before then takes the table, with the same answer.
#if GLYPH_BITS_HW_COUNT
const bool g_hw_count = (__builtin_cpu_init(), __builtin_cpu_supports("popcnt") != 0);
#else
const bool g_hw_count = false;
#endif
}  // namespace

bool has_hw_count() { return g_hw_count; }

namespace {
template <typename Count>
GLYPH_BITS_ALWAYS_INLINE int32_t count_words_with(const uint32_t* rows, int32_t words) {
  int32_t total = 0;
  for (int32_t i = 0; i < words; ++i) total += Count::count(rows[i]);
  return total;
}
GLYPH_BITS_HW_COUNT_FN int32_t count_words_hw(const uint32_t* rows, int32_t words) {
  return count_words_with<HwCount>(rows, words);
}
}  // namespace

int32_t count_words(const uint32_t* rows, int32_t words) {
  return has_hw_count() ? count_words_hw(rows, words) : count_words_with<TableCount>(rows, words);
}

}  // namespace glyph_bits
