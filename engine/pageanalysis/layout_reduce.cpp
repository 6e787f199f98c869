// Region reduction, extent statistics, flat rules and the non-text mask.
#include "engine/pageanalysis/layout_reduce.h"

#include <algorithm>
#include <cstring>

#include "engine/base/err.h"
#include "engine/pageanalysis/label.h"
#include "engine/pageanalysis/layout_mask.h"
#include "engine/bits/run_morph.h"

namespace {

// A failed allocation can give two reports, first 145 where it happened and then the code of the
// step that needed the memory, such as 514 for the reduction.
constexpr int32_t kErrMemory = 145;
constexpr int32_t kErrReduce = 514;
constexpr int32_t kErrFlatRules = 568;
constexpr int32_t kErrExtents = 578;
constexpr int32_t kErrRlsaRows = 593;
constexpr int32_t kErrRlsaCols = 594;
constexpr int32_t kErrErodeRows = 612;
constexpr int32_t kErrErodeCols = 613;
constexpr int32_t kWideComponent = 512;  // wider components are not text

void report(int32_t code) { err_report(kModPage, kSevError, code); }

// The leftmost pixel of a byte is its highest bit: x = 10 sets 0x20 in byte 1.
inline void set_pixel(uint8_t* row, int32_t x) { row[x / 8] = uint8_t(row[x / 8] | (0x80 >> (x % 8))); }

// Worker behind both public reductions. A null `components` selects pixel-exact interval ends; a
// list selects whole bytes with the component columns cleared. Each page row is first built in a
// one-row buffer and then ORed into reduced row y / f. Bits in `reduced` are set but not cleared,
// so the caller must hand in zeroed rows. The region's rows must lie within the page and the
// reduced image, as neither height is checked.
int32_t reduce(const AllocatorTable* at, int32_t f, int32_t invert, RecordPool* components, const uint8_t* rows,
               int32_t bpr, const ZoneRecord* region, RecordPool* edges, uint8_t* reduced) {
  if (f != 4 && f != 8) return -1;
  if (!region || !rows || !reduced || bpr <= 0) return -1;
  const int32_t nb = 2 * lay_region_edge_count(region, edges) + 2;
  // Components that clear their columns, by top; the active ones of the current row.
  int32_t ncomp = 0;
  if (components)
    for (int16_t c = pool_first(components); c >= 0; c = pool_next(components, c)) {
      const uint8_t k = lay_comp(components, c)->kind;
      ncomp += k != kCompRulingPiece && k != kCompTextStack;
    }
  // One block holds four arrays: nb interval bounds, ncomp indices by top, ncomp + 1 active
  // indices and one page row of bytes. The byte row comes last so that it cannot upset the
  // alignment of the int32_t arrays. The size is summed in 64 bits because the allocator takes an
  // int32_t; a sum that is too large is treated like a failed allocation.
  const int64_t bytes = int64_t(nb) * 4 + int64_t(2 * ncomp + 1) * 4 + bpr;
  uint8_t* work = bytes < 0x7fff0000 ? static_cast<uint8_t*>(eng_block_alloc(at, int32_t(bytes))) : nullptr;
  if (!work) {
    report(kErrMemory);
    return -1;
  }
  int32_t* bounds = reinterpret_cast<int32_t*>(work);
  int32_t* by_top = bounds + nb;
  int32_t* active = by_top + ncomp;
  uint8_t* buf = reinterpret_cast<uint8_t*>(active + ncomp + 1);
  int32_t k = 0;
  if (components)
    for (int16_t c = pool_first(components); c >= 0; c = pool_next(components, c)) {
      const uint8_t kind = lay_comp(components, c)->kind;
      if (kind != kCompRulingPiece && kind != kCompTextStack) by_top[k++] = c;
    }
  // Rising tops let the row loop take in components with one index that moves forward, instead of
  // searching the list at every row.
  std::stable_sort(by_top, by_top + ncomp, [&](int32_t a, int32_t b) {
    return lay_comp(components, int16_t(a))->y0 < lay_comp(components, int16_t(b))->y0;
  });
  int32_t next_comp = 0, nactive = 0;
  const int32_t width = 8 * bpr, rstride = lay_mask_stride(bpr, f);
  const uint8_t flip = invert ? 0xFF : 0x00;
  RegionRows walk;
  walk.start(region, edges, bounds, nb);
  for (int32_t y = region->y0; y < region->y1; ++y) {
    walk.advance(y);
    const uint8_t* src = rows + int64_t(y) * bpr;
    // Interval bytes s / 8 up to (e + 7) / 8, cleared, then filled.
    for (int32_t i = 0; i + 1 < walk.count; i += 2) {
      const int32_t s = std::max(bounds[i], 0), e = std::min(bounds[i + 1], width);
      if (e > s) std::memset(buf + s / 8, 0, size_t((e + 7) / 8 - s / 8));
    }
    // Clearing is a separate pass because two intervals can share a byte: with [0, 3) and [5, 8),
    // clearing byte 0 for the second would wipe the pixels just copied for the first.
    for (int32_t i = 0; i + 1 < walk.count; i += 2) {
      const int32_t s = std::max(bounds[i], 0), e = std::min(bounds[i + 1], width);
      for (int32_t b = s / 8; b < (e + 7) / 8 && e > s; ++b) {
        uint8_t m = 0xFF;
        if (!components) {
          // The end bytes are masked to the pixels inside the interval. For [3, 13) byte 0 gets
          // 0x1F (pixels 3 to 7) and byte 1 gets 0xF8 (pixels 8 to 12); bits outside the mask keep
          // what a neighbouring interval put there.
          if (b == s / 8) m = uint8_t(m & (0xFF >> (s % 8)));
          if (b == (e - 1) / 8) m = uint8_t(m & (0xFF << (7 - (e - 1) % 8)));
        }
        buf[b] = uint8_t((buf[b] & ~m) | ((src[b] ^ flip) & m));
      }
    }
    if (components) {
      // Components that start above the region enter on its first row, since the test is y0 <= y.
      while (next_comp < ncomp && lay_comp(components, int16_t(by_top[next_comp]))->y0 <= y)
        active[nactive++] = by_top[next_comp++];
      int32_t kept = 0;
      for (int32_t a = 0; a < nactive; ++a) {
        const ComponentBox* cb = lay_comp(components, int16_t(active[a]));
        // y1 is exclusive. A component that has ended is not copied back, so the active list
        // shrinks in place and keeps its order.
        if (cb->y1 <= y) continue;
        active[kept++] = active[a];
        const int32_t x0 = std::max<int32_t>(cb->x0, 0), x1 = std::min<int32_t>(cb->x1, width);
        // This follows the inversion, so the cleared columns hold no ink whichever way `invert` is
        // set.
        if (x1 > x0) bm_clear_span(buf, x0, x1 - x0);
      }
      nactive = kept;
    }
    // Up to f page rows share one reduced row, and ink in a single one of them is enough to set
    // the pixel.
    uint8_t* out = reduced + int64_t(y / f) * rstride;
    for (int32_t i = 0; i + 1 < walk.count; i += 2) {
      const int32_t s = std::max(bounds[i], 0), e = std::min(bounds[i + 1], width);
      for (int32_t b = s / 8; b < (e + 7) / 8 && e > s; ++b) {
        const uint8_t v = buf[b];
        if (f == 8) {
          if (v) set_pixel(out, b);
        } else {
          if (v & 0xF0) set_pixel(out, 2 * b);
          if (v) set_pixel(out, 2 * b + 1);
        }
      }
    }
  }
  eng_block_free(at, work);
  return 0;
}

// A set bit is ink for colour 0, a clear bit for colour 1. The position must lie within the page,
// as it is not checked.
inline bool ink_at(const uint8_t* rows, int32_t bpr, int32_t colour, int32_t x, int32_t y) {
  return (((rows[int64_t(y) * bpr + x / 8] >> (7 - x % 8)) & 1) ^ (colour ? 1 : 0)) != 0;
}

void remove_kinds(RecordPool* components, bool (*drop)(uint8_t)) {
  for (int16_t c = pool_first(components); c >= 0;) {
    // The successor is read first because removal takes c out of the chain being walked.
    const int16_t next = pool_next(components, c);
    if (drop(lay_comp(components, c)->kind)) pool_remove(components, c);
    c = next;
  }
}

}  // namespace

int32_t bm_reduce_region(const AllocatorTable* at, int32_t factor, int32_t invert, const uint8_t* rows,
                         int32_t bytes_per_row, const ZoneRecord* region, RecordPool* edges, uint8_t* reduced) {
  return reduce(at, factor, invert, nullptr, rows, bytes_per_row, region, edges, reduced);
}

int32_t bm_reduce_region_minus_boxes(const AllocatorTable* at, int32_t factor, int32_t invert, RecordPool* components,
                                     const uint8_t* rows, int32_t bytes_per_row, const ZoneRecord* region,
                                     RecordPool* edges, uint8_t* reduced) {
  // A null list would make reduce() fall back to pixel-exact intervals, so it is refused here.
  if (!components) return -1;
  return reduce(at, factor, invert, components, rows, bytes_per_row, region, edges, reduced);
}

// Walks the box row by row and notes where a column changes between ink and paper. The first ink
// gives the top and each later change overwrites the bottom, so gaps inside a column count towards
// its extent. A box without area or ink returns 0 with both results 0.
int32_t bm_column_extents(const AllocatorTable* at, int32_t colour, const uint8_t* rows, int32_t bytes_per_row,
                          int32_t x0, int32_t x1, int32_t y0, int32_t y1, int32_t* mean, int32_t* spread) {
  *mean = *spread = 0;
  const int32_t w = x1 - x0;
  if (w <= 0 || y1 <= y0) return 0;
  auto* ext = static_cast<int32_t*>(eng_block_alloc(at, 2 * w * int32_t(sizeof(int32_t))));
  if (!ext) {
    report(kErrMemory);
    return -1;
  }
  int32_t* top = ext;
  int32_t* bottom = ext + w;
  for (int32_t i = 0; i < w; ++i) {
    // -1 marks a column without ink; both ends then stay -1 and it adds 0 to the sum. Ink in row
    // y0 has no change before it, so it is noted here.
    top[i] = bottom[i] = -1;
    if (ink_at(rows, bytes_per_row, colour, x0 + i, y0)) top[i] = y0;
  }
  for (int32_t y = y0 + 1; y < y1; ++y)
    for (int32_t i = 0; i < w; ++i)
      if (ink_at(rows, bytes_per_row, colour, x0 + i, y) != ink_at(rows, bytes_per_row, colour, x0 + i, y - 1)) {
        if (top[i] == -1)
          top[i] = y;
        else
          bottom[i] = y;
      }
  // Ink in the last row has no change after it, so its extent is closed at y1.
  for (int32_t i = 0; i < w; ++i)
    if (ink_at(rows, bytes_per_row, colour, x0 + i, y1 - 1)) bottom[i] = y1;
  int32_t first = 0, last = w - 1;
  while (first <= last && top[first] == -1) ++first;
  while (last >= first && top[last] == -1) --last;
  // The cut t is an eighth of the box height, while the divisor d is the box width less two cuts.
  // Blank columns beside the ink therefore lower the mean: 297 columns of 3 rows in a box 320 wide
  // and 10 high give 891 / 318 = 2.
  const int32_t t = (y1 - y0) / 8, d = w - 2 * t;
  if (d > 0 && first <= last) {
    int64_t sum = 0;
    for (int32_t i = first + t; i < last - t; ++i) sum += bottom[i] - top[i];
    const int64_t m = sum / d;
    int64_t v = 0;
    for (int32_t i = first + t; i < last - t; ++i) v += (top[i] + m - bottom[i]) * (top[i] + m - bottom[i]);
    *mean = int32_t(m);
    *spread = int32_t(std::min<int64_t>(v / d, 2147483647));
  }
  eng_block_free(at, ext);
  return 0;
}

// Keeps the leftmost ink of a row and the end of its rightmost ink, so gaps between them count
// towards the extent.
int32_t bm_row_extents(const AllocatorTable* at, int32_t colour, const uint8_t* rows, int32_t bytes_per_row,
                       int32_t x0, int32_t x1, int32_t y0, int32_t y1, int32_t* mean, int32_t* spread) {
  *mean = *spread = 0;
  const int32_t h = y1 - y0;
  if (h <= 0 || x1 <= x0) return 0;
  auto* ext = static_cast<int32_t*>(eng_block_alloc(at, 2 * h * int32_t(sizeof(int32_t))));
  if (!ext) {
    report(kErrMemory);
    return -1;
  }
  int32_t* first_ink = ext;
  int32_t* end_ink = ext + h;
  for (int32_t r = 0; r < h; ++r) {
    first_ink[r] = end_ink[r] = -1;
    for (int32_t x = x0; x < x1; ++x)
      if (ink_at(rows, bytes_per_row, colour, x, y0 + r)) {
        if (first_ink[r] < 0) first_ink[r] = x;
        end_ink[r] = x + 1;
      }
  }
  int32_t first = 0, last = h - 1;
  while (first <= last && first_ink[first] == -1) ++first;
  while (last >= first && first_ink[last] == -1) --last;
  // The cut is an eighth of the box width but is taken from the rows, so a wide, low box may have
  // none left: a width of 320 cuts 40 rows at each end, and the results stay 0. Here the divisor
  // is the number of rows summed.
  const int32_t t = (x1 - x0) / 8;
  const int32_t lo = first + t, hi = last - t;  // hi included
  if (first <= last && lo <= hi) {
    const int64_t n = hi - lo + 1;
    int64_t sum = 0;
    for (int32_t r = lo; r <= hi; ++r) sum += end_ink[r] - first_ink[r];
    const int64_t m = sum / n;
    int64_t v = 0;
    for (int32_t r = lo; r <= hi; ++r) v += (first_ink[r] + m - end_ink[r]) * (first_ink[r] + m - end_ink[r]);
    *mean = int32_t(m);
    *spread = int32_t(std::min<int64_t>(v / n, 2147483647));
  }
  eng_block_free(at, ext);
  return 0;
}

int32_t lay_mark_flat_rules(const LayoutContext* ctx, int32_t colour, const uint8_t* rows, int32_t bytes_per_row,
                            RecordPool* components) {
  if (!ctx || !components) return -1;
  for (int16_t c = pool_first(components); c >= 0; c = pool_next(components, c)) {
    // The box is copied, and looked up again for the write, so no pointer into the pool is held
    // across the allocating call.
    const ComponentBox b = *lay_comp(components, c);
    const int32_t h = b.y1 - b.y0, w = b.x1 - b.x0;
    if (h > 40 || w <= 256 || 8 * h >= w) continue;
    int32_t m = 0, v = 0;
    if (bm_column_extents(ctx->alloc, colour, rows, bytes_per_row, b.x0, b.x1, b.y0, b.y1, &m, &v) != 0) {
      report(kErrExtents);
      return -1;
    }
    // A mean below 12 is enough. A thicker band must also be thinner than an eighth of the width,
    // be even, and be well filled: with w = 400 and m = 16 the spread must be below 4 and the
    // pixel count above 4800.
    if (m < 12 || (8 * m < w && 64 * int64_t(v) < int64_t(m) * m && 3 * int64_t(w) * m < 4 * int64_t(b.pixel_count)))
      lay_comp(components, c)->kind = kCompNotText;
  }
  return 0;
}

int32_t lay_drop_wide_components(const LayoutContext*, RecordPool* components) {
  if (!components) return 0;
  for (int16_t c = pool_first(components); c >= 0; c = pool_next(components, c)) {
    ComponentBox* b = lay_comp(components, c);
    if (b->kind == kCompPlain && b->x1 - b->x0 > kWideComponent) b->kind = kCompNotText;
  }
  // This also removes what lay_mark_flat_rules() marked earlier.
  remove_kinds(components, [](uint8_t k) { return k == kCompNotText; });
  return 0;
}

int32_t lay_drop_rule_components(const LayoutContext*, RecordPool* components) {
  if (components) remove_kinds(components, [](uint8_t k) { return k == kCompNotText || k == kCompSplitText; });
  return 0;
}

int32_t lay_nontext_mask(const LayoutContext* ctx, int32_t colour, const BitImage* page, const ZoneRecord* region,
                         RecordPool* edges, RecordPool* components, BitImage* reduced) {
  if (!ctx || !ctx->params || !page || !region || !components || !reduced) return -1;
  const int32_t f = ctx->params->reduction;
  if (ctx->params->asian_layout == 1 &&
      lay_mark_flat_rules(ctx, colour, page->rows, page->bytes_per_row, components) != 0) {
    report(kErrFlatRules);
    return -1;
  }
  // Rules and wide components must leave before the reduction, which clears the columns of listed
  // boxes; once they are off the list their ink reaches the mask.
  lay_drop_wide_components(ctx, components);
  // The reduction takes its row stride from lay_mask_stride() and the steps below use
  // reduced->bytes_per_row, so the two must agree.
  if (bm_reduce_region_minus_boxes(ctx->alloc, f, colour, components, page->rows, page->bytes_per_row, region, edges,
                                   reduced->rows) != 0) {
    report(kErrReduce);
    return -1;
  }
  if (colour == 1) {
    // Only where the page is dark over large areas does white-on-black ink count.
    const int32_t n = reduced->bytes_per_row * reduced->height;
    auto* dark = static_cast<uint8_t*>(eng_block_alloc(ctx->alloc, std::max(n, 1)));
    if (!dark) {
      report(kErrMemory);
      return -1;
    }
    // bm_reduce_region() ORs into its target, so the rows have to start at zero.
    std::memset(dark, 0, size_t(n));
    const int32_t rx0 = region->x0 / f, rx1 = (region->x1 + f - 1) / f;
    const int32_t ry0 = region->y0 / f, ry1 = std::min<int32_t>((region->y1 + f - 1) / f, reduced->height);
    const int32_t bpr = reduced->bytes_per_row;
    int32_t code = 0;
    // With inversion 0, black is the ink here. The erosions come before the smoothing, which could
    // otherwise join thin black strokes into an area that passes for dark.
    if (bm_reduce_region(ctx->alloc, f, 0, page->rows, page->bytes_per_row, region, edges, dark) != 0)
      code = kErrReduce;
    else if (bm_erode_rows(ctx->alloc, 2, dark, bpr, rx0, rx1, ry0, ry1) != 0)
      code = kErrErodeRows;
    else if (bm_erode_cols(ctx->alloc, 2, dark, bpr, rx0, rx1, ry0, ry1) != 0)
      code = kErrErodeCols;
    else if (bm_rlsa_rows(ctx->alloc, 256 / f, dark, bpr, rx0, rx1, ry0, ry1) != 0)
      code = kErrRlsaRows;
    else if (bm_rlsa_cols(ctx->alloc, 256 / f, dark, bpr, rx0, rx1, ry0, ry1) != 0)
      code = kErrRlsaCols;
    if (!code) bm_and(reduced->rows, dark, reduced->height, bpr);
    eng_block_free(ctx->alloc, dark);
    if (code) {
      report(code);
      return -1;
    }
  }
  // Components of kind kCompSplitText stay listed until now so that the reduction cleared their
  // columns from the mask.
  lay_drop_rule_components(ctx, components);
  return 0;
}
