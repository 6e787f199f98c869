// Wide-glyph split entry and the recursive split search by learnt shapes.
#include "engine/zonereader/zr_split.h"

#include <cstring>
#include <initializer_list>

#include "engine/base/err.h"
#include "engine/zonereader/bank_index.h"
#include "engine/banks/bank_set.h"
#include "engine/zonereader/separating_pixels.h"

namespace {

// Each gm_split_try_pieces level settles one piece and hands the rest to gm_split_search, so this
// also caps the pieces. A deeper level returns count 0, which rejects the match above it and is no
// error.
constexpr int32_t kMaxDepth = 5;
constexpr int32_t kTopHalfWidth = 20;
constexpr int32_t kMinEntryRows = 10;
constexpr int32_t kTemplateLimit = 100;
constexpr int32_t kMaxMatches = 8;
// The entry's own width comes first, then the nearest; the first offset whose rest also splits
// wins, so the order decides the result.
constexpr int32_t kOffsets[5] = {0, 1, -1, 2, -2};
constexpr int32_t kBufferWords = kSplitMaxData / 4;

int32_t fail_split(int32_t code) {
  err_report(kModWideSplit, kSevError, code);
  return -1;
}
int32_t fail_glyph(int32_t code) {
  err_report(kModBanks, kSevError, code);
  return -1;
}

inline int32_t plane_words(const GlyphShape& s) { return s.rows * s.words; }

// Ignores pixels at or past width, where a truncated image may still hold ink. For width 40 in two
// words, tail is 8 and the mask 0xFF000000.
bool row_blank(const uint32_t* row, int32_t width, int32_t words) {
  for (int32_t j = 0; j + 1 < words; ++j)
    if (row[j]) return false;
  const int32_t tail = width - 32 * (words - 1);
  const uint32_t mask = tail >= 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> tail);
  return (row[words - 1] & mask) == 0;
}

// Work area of the template comparison, shared by every level (used only inside one call).
uint32_t g_compare_work[kGlyphPlaneWords];

}  // namespace

// Bisects with prefix masks: columns left of lo are known blank, so a set bit at lo is the first.
// A zero word leaves position untouched and still returns 0.
int32_t gm_first_black_pixel(uint32_t word, int32_t* position) {
  int32_t lo = 0, hi = 31;
  while (lo <= hi) {
    const int32_t mid = (lo + hi) / 2;
    const uint32_t upto = mid >= 31 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> (mid + 1));
    if (word & upto) {
      if (word & (0x80000000u >> lo)) {
        *position = lo;
        return 0;
      }
      ++lo;
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return 0;
}

// Returns the larger of the leftmost ink columns of the first and last ink rows, so the image must
// be trimmed first. Cut to that many columns, at least one of these rows becomes blank, which
// tells gm_split_try_pieces when to trim again.
int32_t gm_left_ink_column(const uint32_t* image, const GlyphShape* shape, int32_t* column) {
  int32_t best = -1;
  for (int32_t r : {2, shape->rows - 3}) {
    if (r < 0 || r >= shape->rows) return -1;
    const uint32_t* row = image + r * shape->words;
    int32_t c = -1;
    for (int32_t j = 0; j < shape->words; ++j)
      if (row[j]) {
        int32_t p = 0;
        gm_first_black_pixel(row[j], &p);
        c = 32 * j + p;
        break;
      }
    if (c < 0) return -1;
    if (c > best) best = c;
  }
  *column = best;
  return 0;
}

uint32_t* gm_truncate_width(int32_t n, uint32_t* image, GlyphShape* shape) {
  const int32_t k = (n + 31) / 32;
  if (k >= shape->words) {
    shape->width = static_cast<uint16_t>(n);
    return image;
  }
  // Rows are packed in place from the top, mask included, so no move overwrites a row still to be
  // read.
  for (int32_t r = 0; r < 2 * shape->rows; ++r) std::memmove(image + r * k, image + r * shape->words, 4 * static_cast<size_t>(k));
  shape->words = static_cast<uint16_t>(k);
  shape->data_length = static_cast<uint16_t>(shape->rows * k * 8);
  shape->width = static_cast<uint16_t>(n);
  return image;
}

// Adds the dropped rows to above and below, so the counts build up over repeated trims. The image
// then starts at the returned pointer; null means no ink was found. With 7 rows and ink in row 3
// alone, both counts rise by 1, 5 rows stay and the result starts at row 1.
uint32_t* gm_trim_blank_rows(uint32_t* image, GlyphShape* shape, int32_t* above, int32_t* below) {
  const int32_t rows = shape->rows, w = shape->width, k = shape->words;
  if (rows < 5 || w <= 0 || k <= 0) return nullptr;
  int32_t i = 2;
  while (i <= rows - 3 && row_blank(image + i * k, w, k)) ++i;
  if (i > rows - 3) return nullptr;
  int32_t j = 2;
  while (rows - 1 - j > i && row_blank(image + (rows - 1 - j) * k, w, k)) ++j;
  *above += i - 2;
  *below += j - 2;
  if (i == 2 && j == 2) return image;
  const int32_t new_rows = rows - (i - 2) - (j - 2);
  uint32_t* out = image + (i - 2) * k;
  const uint32_t* mask = image + rows * k + (i - 2) * k;
  // The image rows stay in place, but the mask must move up to lie directly behind them.
  std::memmove(out + new_rows * k, mask, 4 * static_cast<size_t>(new_rows * k));
  shape->rows = static_cast<uint16_t>(new_rows);
  shape->data_length = static_cast<uint16_t>(new_rows * k * 8);
  return out;
}

uint32_t* gm_cut_right_part(int32_t m, const uint32_t* image, const GlyphShape* shape, uint32_t* dest,
                            GlyphShape* out) {
  const int32_t width = shape->width - m, k = (width + 31) / 32, src_words = shape->words;
  for (int32_t r = 0; r < 2 * shape->rows; ++r) {
    const uint32_t* src = image + r * src_words;
    uint32_t* d = dest + r * k;
    for (int32_t j = 0; j < k; ++j) {
      // Each output word joins two neighbouring source words, with zeros past the last. For m 30
      // the first is word 0 shifted left by 30 and word 1 shifted right by 2. At b 0 the word is
      // copied, since a shift by 32 is undefined.
      const int32_t p = m + 32 * j, q = p >> 5, b = p & 31;
      const uint32_t a = q < src_words ? src[q] : 0u, c = q + 1 < src_words ? src[q + 1] : 0u;
      d[j] = b == 0 ? a : (a << b) | (c >> (32 - b));
    }
  }
  *out = *shape;
  out->width = static_cast<uint16_t>(width);
  out->words = static_cast<uint16_t>(k);
  out->data_length = static_cast<uint16_t>(shape->rows * k * 8);
  return dest;
}

int32_t gm_split_search(BankCell* banks, int32_t bank, int32_t depth, const uint32_t* image, const GlyphShape* shape,
                        SplitEffort* effort, GlyphSplit* out) {
  out->count = 0;
  const int32_t width = shape->width;
  if (width < kSplitMinPiece) return 0;
  int32_t r;
  if (depth == 0) {
    // Narrow first pieces are sought before wide ones: width 40 gives a pass up to 23, then one up
    // to 32. Width 30 gives 18, under the limit, so a single pass goes up to 22.
    int32_t e = width / 2 + 3;
    if (e < kTopHalfWidth) e = width - kSplitMinPiece;
    r = gm_split_try_pieces(banks, bank, 1, kSplitMinPiece, e, image, shape, effort, out);
    if (r == 0 && out->count == 0 && e != width - kSplitMinPiece)
      r = gm_split_try_pieces(banks, bank, 1, e, width - kSplitMinPiece, image, shape, effort, out);
  } else {
    if (depth + 1 > kMaxDepth) return 0;
    // Deeper levels search the full width, because the rest may itself be the last piece.
    r = gm_split_try_pieces(banks, bank, depth + 1, kSplitMinPiece, width, image, shape, effort, out);
  }
  return r == 0 ? 0 : fail_split(7);
}

int32_t gm_split_try_pieces(BankCell* banks, int32_t bank, int32_t depth, int32_t start, int32_t end,
                            const uint32_t* image, const GlyphShape* shape, SplitEffort* effort, GlyphSplit* out) {
  out->count = 0;
  if (shape->data_length > kSplitMaxData || 2 * plane_words(*shape) > kBufferWords) return 0;
  uint32_t copy[kBufferWords];
  uint32_t rest[kBufferWords];
  // Trimming and truncating work in place, while the cut below needs the level's image whole, so
  // each level works on its own copy of both planes.
  std::memcpy(copy, image, 8 * static_cast<size_t>(plane_words(*shape)));
  GlyphShape ps = *shape;
  ps.data_length = static_cast<uint16_t>(plane_words(ps) * 8);
  ps.level = 0;
  uint32_t* piece = copy;
  if (end < ps.width) piece = gm_truncate_width(end, piece, &ps);
  int32_t above = 0, below = 0, ink = 0;
  piece = gm_trim_blank_rows(piece, &ps, &above, &below);
  if (!piece) return fail_split(9);
  if (gm_left_ink_column(piece, &ps, &ink) != 0) return fail_split(8);
  if (ps.width <= start) return 0;
  for (;;) {
    int16_t n = -1;
    int32_t t = 0;
    if (bank_index_find(piece, &ps, &n, &t) != 0) return fail_glyph(105);
    if (n < 0) return 0;
    GlyphShape es;
    const uint32_t* entry_data = bank_entry_bitmap(banks, bank, n, &es);
    if (!entry_data) return fail_glyph(157);
    const int32_t configured = bank_split_config(banks, bank, entry_data, es.rows, es.width);
    bank_entry_release(banks, bank, n);
    if (configured != 0) return fail_split(5);
    const int32_t piece_width = ps.width;
    // lo is both the narrowest width tried in this pass and the width of the next. With t 13, ink
    // 3, start 8 and an entry 13 wide in a piece of 20, lo is 14 and only widths 14 and 15 are
    // tried.
    int32_t lo = t + 1;
    if (ink > lo) lo = ink;
    if (start > lo) lo = start;
    // Tests the walk passed, or stale pixels past a truncated width, may lie at or beyond
    // the piece's width: the next narrowing must still make the piece narrower.
    if (lo >= piece_width) lo = piece_width - 1;
    if (es.rows < kMinEntryRows) return 0;
    for (int32_t o : kOffsets) {
      const int32_t m = es.width + o;
      if (m > piece_width || m < lo) continue;
      ++effort->tries;
      // The budget is shared by all levels; the try that finds it spent still counts in tries.
      if (effort->matches > kMaxMatches - 1) return 0;
      // Only the width field changes for the comparison, and it is put back afterwards for the
      // next offset.
      ps.width = static_cast<uint16_t>(m);
      const uint32_t* ed = bank_entry_bitmap(banks, bank, n, &es);
      if (!ed) return fail_glyph(157);
      int32_t diff = 0;
      const int32_t compared = bank_compare_glyphs(kTemplateLimit, piece, &ps, ed, &es, g_compare_work, &diff);
      bank_entry_release(banks, bank, n);
      if (compared != 0) return fail_glyph(49);
      ps.width = static_cast<uint16_t>(piece_width);
      if (diff > kTemplateLimit) continue;
      ++effort->matches;
      if (shape->width - m <= 2) {
        out->count = 1;
        out->entry[0] = n;
        out->above[0] = above;
        out->below[0] = below;
        out->width[0] = shape->width;
        return 0;
      }
      GlyphShape rs;
      uint32_t* part = gm_cut_right_part(m, image, shape, rest, &rs);
      int32_t rest_above = 0, rest_below = 0;
      part = gm_trim_blank_rows(part, &rs, &rest_above, &rest_below);
      if (!part) return fail_split(9);
      GlyphSplit sub;
      if (gm_split_search(banks, bank, depth, part, &rs, effort, &sub) != 0) return fail_split(7);
      const int32_t k = sub.count;
      // An empty result drops this match and tries the next offset; k must stay under 8 because
      // this piece takes index k.
      if (k < 1 || k >= kSplitMaxPieces) continue;
      for (int32_t p = 0; p < k; ++p) {
        out->entry[p] = sub.entry[p];
        // The sub-search counts from the trimmed rest, so the rows trimmed here are added: 2 there
        // and 3 here give 5.
        out->above[p] = sub.above[p] + rest_above;
        out->below[p] = sub.below[p] + rest_below;
        out->width[p] = sub.width[p];
      }
      // Rows whose ink lay right of column m are now blank, so the piece is trimmed again before
      // its counts are stored.
      ps.width = static_cast<uint16_t>(m);
      if (!gm_trim_blank_rows(piece, &ps, &above, &below)) return fail_split(9);
      out->entry[k] = n;
      out->above[k] = above;
      out->below[k] = below;
      out->width[k] = m;
      out->count = static_cast<uint8_t>(k + 1);
      return 0;
    }
    // lo is below the piece's width, so each pass narrows the piece by at least one column and the
    // loop must end.
    if (lo <= start) return 0;
    piece = gm_truncate_width(lo, piece, &ps);
    if (lo == ink) {
      piece = gm_trim_blank_rows(piece, &ps, &above, &below);
      if (!piece) return fail_split(9);
      if (gm_left_ink_column(piece, &ps, &ink) != 0) return fail_split(8);
    }
  }
}

int32_t gm_split_wide_glyph(GlyphBankSet* set, uint32_t* image, int32_t rows, int32_t width, GlyphSplit* out) {
  out->count = 0;
  out->tries = out->matches = 0;
  BankCell* banks = set->banks;
  const int32_t words = (width + 31) / 32;
  if (bank_entries_used(banks, 0) < 2 || width < 2 * kSplitMinPiece || rows >= 2 * width ||
      2 * rows * words * 4 > kSplitMaxData)
    return 0;
  if (bank_split_config(banks, 0, image, rows, width) != 0) return fail_glyph(21);
  GlyphShape shape = glyph_shape(rows, width, 0, true);
  // The mask must stand behind the image before the search, which copies and cuts both planes
  // together.
  if (gm_stable_mask(image, image + rows * words, &shape) != 0) return fail_glyph(41);
  if (bank_index_publish(banks, 0) != 0) return fail_glyph(485);
  SplitEffort effort;
  const int32_t r = gm_split_search(banks, 0, 0, image, &shape, &effort, out);
  // The effort is handed out even when the search failed; that failure has already been reported.
  out->tries = effort.tries;
  out->matches = effort.matches;
  if (r != 0) return -1;
  if (out->count == 1) out->count = 0;
  return 0;
}

int32_t gm_read_shape_class(GlyphBankSet* set, int16_t entry, GlyphCandidates* out) {
  if (bank_read_class(set->banks, 0, entry, out) != 0) return fail_glyph(182);
  return 0;
}
