// The glyph pass: chosen candidates to bank classes and glyph callbacks.
#include "engine/zonereader/zr_glyph_pass.h"

#include <algorithm>
#include <cstring>

#include "engine/classifier/glyph_bits.h"
#include "engine/classifier/repertoire.h"
#include "engine/base/ucod.h"
#include "engine/base/err.h"
#include "engine/zonereader/zr_classify.h"
#include "engine/zonereader/zr_line_bits.h"

using glyph_bits::words_for;

namespace {

// Limit in 32-bit words for one glyph bitmap with its four margin rows. A glyph 100 pixels wide
// takes 4 words a row, so 60 rows just fit (4 * 64 = 256) and 61 rows must be halved.
constexpr int32_t kGlyphWords = 256;  // image with margins; the stable mask goes behind it

}  // namespace

// New readings are collected in `added`, so the loop never meets its own output, and are merged
// into `c` at the end. Only the first `p` in a reading is replaced: with "rn" to "m", "burn"
// offers "bum" at its score + 1. An empty `p` or `q`, or no reading holding `p`, leaves `c` as it
// was.
int32_t zr_add_rn_as_m(GlyphCandidates* c, const UCOD* p, const UCOD* q) {
  const int32_t lp = ucod_len(p), lq = ucod_len(q);
  if (lp == 0 || lq == 0) return 0;
  GlyphCandidates added;
  glyph_candidates_clear(&added);
  added.reference_size = c->reference_size;
  int32_t used = 0;
  for (int32_t i = 0; i < c->count && i < kCandAlts; ++i) {
    const int32_t s = c->start[i];
    const int32_t len = ucod_len(c->text + s);
    int32_t at = -1;
    for (int32_t k = 0; k + lp <= len && at < 0; ++k)
      if (std::equal(p, p + lp, c->text + s + k)) at = k;
    if (at < 0) continue;
    const int32_t n = len - lp + lq;
    // The + 1 is the terminator. This one test bounds both the shared text array and the local
    // `t`, so it must stay ahead of the copies.
    if (used + n + 1 > kCandUnits || added.count >= kCandAlts) break;
    UCOD t[kCandUnits];
    std::copy(c->text + s, c->text + s + at, t);
    std::copy(q, q + lq, t + at);
    std::copy(c->text + s + at + lp, c->text + s + len, t + at + lq);
    t[n] = 0;
    bool exists = false;
    // A reading already present is not added again. When the call for "m" to "rn" follows the one
    // for "rn" to "m", it would otherwise turn the new "m" back into the "rn" it came from.
    for (int32_t j = 0; j < c->count && !exists; ++j) exists = ucod_len(c->text + c->start[j]) == n && std::equal(t, t + n, c->text + c->start[j]);
    for (int32_t j = 0; j < added.count && !exists; ++j) exists = ucod_len(added.text + added.start[j]) == n && std::equal(t, t + n, added.text + added.start[j]);
    if (exists) continue;
    // The replaced codes are measured as one box: an r 8 wide, then an n at offset 1 and 12 wide,
    // make 8 + 1 + 12 = 21 columns, from the higher top to the lower bottom.
    const int32_t u = used, r0 = s + at;
    int32_t width = c->part_width[r0], top = c->part_top[r0], bottom = c->part_bottom[r0];
    for (int32_t k = 1; k < lp; ++k) {
      width += c->x_offset[r0 + k] + c->part_width[r0 + k];
      top = std::min<int32_t>(top, c->part_top[r0 + k]);
      bottom = std::max<int32_t>(bottom, c->part_bottom[r0 + k]);
    }
    for (int32_t k = 0; k <= n; ++k) {
      added.text[u + k] = t[k];
      int32_t src = -1;
      if (k < at) src = s + k;
      else if (k >= at + lq) src = s + k - lq + lp;  // after the replaced codes (terminator included)
      if (src >= 0) {
        added.x_offset[u + k] = c->x_offset[src];
        added.part_width[u + k] = c->part_width[src];
        added.part_top[u + k] = c->part_top[src];
        added.part_bottom[u + k] = c->part_bottom[src];
      } else {
        // The new codes share that box. Width 21 over two codes gives 10 and 11, the last one
        // taking the remainder so the sum holds. Only the first keeps the old offset; the others
        // follow directly. The cap at 255 fits the byte field.
        const int32_t j = k - at;
        added.x_offset[u + k] = j == 0 ? c->x_offset[r0] : 0;
        added.part_width[u + k] = uint8_t(std::min(255, width / lq + (j == lq - 1 ? width % lq : 0)));
        added.part_top[u + k] = uint8_t(top);
        added.part_bottom[u + k] = uint8_t(bottom);
      }
    }
    added.start[added.count] = u;
    added.score[added.count] = c->score[i] + 1;
    added.value[added.count] = c->value[i];
    added.extra[added.count] = c->extra[i];
    added.extent[added.count] = c->extent[i];
    ++added.count;
    used += n + 1;
  }
  if (added.count == 0) return 0;
  // The merge writes into `c`, so its input must be a copy.
  const GlyphCandidates mine = *c;
  return zr_merge_candidates(&mine, &added, c);
}

// Follows `chosen_next` from the first boundary until it is -1, one glyph per step. The first
// failure sets `result`, which ends the walk, and leaves through the common release at the bottom;
// glyphs already sent to the callback are not taken back.
int32_t zr_emit_segment_glyphs(const AllocatorTable* at, ZrGlyphCallback callback, void* context,
                               GlyphBankSet* banks, const uint32_t* image, int32_t rows, int32_t words,
                               RecordPool* boundaries, RecordPool* candidates) {
  ZrCrop crop;
  uint32_t* work = nullptr;
  int32_t work_bytes = 0;
  int32_t result = 0;
  UCOD rn[4] = {'r', 'n', 0, 0}, m[3] = {'m', 0, 0};
  const bool rule = cs_map_to_char_filter(rn) == 1 && cs_map_to_char_filter(m) == 1;
  // A speck left out takes no word space with it: the glyph after it gets the gap from the
  // ink before the speck ("« .fourre" with the dirt dropped stays two words).
  int32_t speck_gap = -1, speck_start = 0;
  for (int16_t s = pool_first(boundaries); s != -1 && result == 0;) {
    const SegmentBoundary* sb = zr_boundary(boundaries, s);
    const int16_t e = sb->chosen_next;
    if (e == -1) break;
    PieceCandidate* c = zr_chosen_candidate(boundaries, candidates, s);
    if (!c) {
      result = -1;
      break;
    }
    if (zr_is_speck(c)) {
      if (speck_gap < 0) {
        // Only the first speck of a run sets these two. The gap is raised to at least 0 because a
        // negative `speck_gap` means that no speck is pending.
        speck_gap = std::max<int32_t>(sb->gap, 0);
        speck_start = sb->right_start;
      }
      s = e;
      continue;
    }
    int32_t gap = sb->gap;
    if (speck_gap >= 0) {
      // A speck with gap 12 starting at column 100, then a glyph starting at 108 with gap 2, gives
      // max(2, 12 + 108 - 100) = 20.
      gap = std::max(gap, speck_gap + sb->right_start - speck_start);
      speck_gap = -1;
    }
    if (zr_crop_piece(at, nullptr, image, rows, words, boundaries, s, e, &crop) != 0) {
      result = zr_report(kZrErrCropSpan);
      break;
    }
    int32_t first = 0, end = 0;
    if (!zr_ink_row_range(crop.bits, rows, crop.width, &first, &end)) {
      result = zr_report(kZrErrCropSpan);
      break;
    }
    // A span joined from pieces and never read whole has no rows of its own: it stands on
    // the rows of its ink.
    if (c->bottom <= c->top) {
      c->top = static_cast<int16_t>(first);
      c->bottom = static_cast<int16_t>(end);
    }
    if (c->top > first && c->top < end) first = c->top;  // a speck trimmed off above the body
    // The height comes from the candidate's own rows, capped so that the copy stays inside the
    // crop: with 40 rows and `first` 12, at most 28.
    int32_t r = std::min<int32_t>(c->bottom - c->top, rows - first), w = crop.width;
    if (r <= 0) r = end - first;
    int32_t t = zr_widest_touching_span(boundaries, s, e), level = 0;
    const uint32_t* img = crop.bits + first * words_for(crop.width);
    // Halves until both limits hold. `t` shrinks along with the bitmap so the reference size stays
    // in the bitmap's scale, and `level` counts the halvings for the bank calls.
    while (r > 120 || words_for(w) * (r + 4) > kGlyphWords) {
      const int32_t need = 4 * ((r + 1) / 2) * words_for((w + 1) / 2);
      if (!work) {
        work = static_cast<uint32_t*>(eng_block_alloc(at, need));
        if (!work) {
          result = zr_report(kZrErrNoMemory);
          break;
        }
        work_bytes = need;
      } else if (need > work_bytes) {
        result = zr_report(kZrErrNoMemory);
        break;
      }
      // The first halving reads from the crop; later ones read and write `work` itself.
      zr_halve_bitmap(img, r, w, work);
      img = work;
      r = (r + 1) / 2;
      w = (w + 1) / 2;
      t = (t + 1) / 2;
      ++level;
    }
    if (result != 0) break;
    uint32_t glyph[2 * kGlyphWords];
    std::memset(glyph, 0, sizeof glyph);
    const int32_t gw = words_for(w);
    // Copying in at row 2 of a zeroed buffer leaves two blank rows above the glyph and two below,
    // which is why the bank calls pass r + 4.
    std::memcpy(glyph + 2 * gw, img, size_t(r * gw) * 4);
    c->readings.reference_size = t;
    int16_t cls = -1;
    if (banks) {
      if (bank_find_glyph(banks, glyph, r + 4, w, level, &c->readings, &cls) != 0) {
        result = zr_report(kZrErrBankLookup);
        break;
      }
      if (cls < 0) {
        // Two touching letters r and n read as one m, and an m read as rn: each reading
        // offers the other, one score worse, for the lexicon to choose.
        if (rule) zr_add_rn_as_m(&c->readings, rn, m);
        if (rule) zr_add_rn_as_m(&c->readings, m, rn);
        if (bank_find_or_add_glyph(banks, glyph, r + 4, w, level, &c->readings, &cls) < 0) {
          result = zr_report(kZrErrBankAdd);
          break;
        }
      }
    }
    // The box handed out keeps the line image's scale even when the bitmap was halved: its columns
    // come from the two boundaries and its rows from the candidate.
    if (callback && callback(context, sb->right_start, c->top, zr_boundary(boundaries, e)->left_end, c->bottom, cls,
                             gap, 0) < 0) {
      result = zr_report(kZrErrCallback);
      break;
    }
    s = e;
  }
  if (work) eng_block_free(at, work);
  zr_crop_free(at, &crop);
  return result;
}
