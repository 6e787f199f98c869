// Group images: a run of a line's components cut out of the page as a 1-bit image whose
// column 0 is the page column of the group's left edge rounded down to 32 (halved when the
// group is taller than 128 rows), with an optional grey mask (255 outside the group, else
// a grey level from the grey page or from the bits), read by the text-zone reader whose
// glyph callback appends the items to the run's character list.
#include <cstring>

#include "engine/asian/afe_chars.h"
#include "engine/base/err.h"
#include "engine/bits/bitimage.h"
#include "engine/pageanalysis/layout_records.h"
#include "engine/bits/run_morph.h"
#include "engine/bits/runs.h"
#include "engine/zonereader/zr_classify.h"
#include "engine/zonereader/zr_text_zone.h"
#include "engine/zonereader/zr_zones.h"

namespace {

// The bit rows here hold their leftmost pixel in the top bit of each byte: pixel 10 is byte 1,
// mask 0x20. The window functions below share this order, half-open column and row ranges, and a
// `factor` of 2 for a half-size result.
inline bool bit_at(const uint8_t* row, int32_t x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }
inline void set_bit(uint8_t* row, int32_t x) { row[x >> 3] = uint8_t(row[x >> 3] | (0x80 >> (x & 7))); }
// A page pixel as ink of the group's colour.
inline bool ink_at(const uint8_t* row, int32_t x, int32_t inverted) { return bit_at(row, x) != (inverted != 0); }

// Weighted grey of one pixel. Type 2 has red in its third byte, the other colour types in their
// first, so the bytes 0, 0, 255 give 76 for type 2 and 29 for type 3.
int32_t grey_of(const uint8_t* p, int32_t type) {
  switch (type) {
    case 1: return p[0];
    case 2: return (299 * p[2] + 587 * p[1] + 114 * p[0]) / 1000;
    default: return (299 * p[0] + 587 * p[1] + 114 * p[2]) / 1000;
  }
}
int32_t bytes_of(int32_t type) { return type == 1 ? 1 : (type == 4 ? 4 : 3); }
// 255 is kept for "outside the group", so the brightest pixel is stored as 254. The test comes
// after the inversion, since an inverted 0 also becomes 255.
inline uint8_t level(int32_t v, int32_t inverted) {
  if (inverted) v = 255 - v;
  return uint8_t(v == 255 ? 254 : v);
}

// Mask bytes of a row outside the window's columns become 255.
void mask_outside(uint8_t* row, int32_t row_length, int32_t c0, int32_t c1) {
  for (int32_t x = 0; x < row_length; ++x)
    if (x < c0 || x >= c1) row[x] = 255;
}

}  // namespace

// ORs the window's ink into `dst` and clears nothing, so several components can be laid into one
// image even where their boxes overlap. Source and destination share one origin; an empty window
// does nothing.
int32_t zr_or_bit_window(const uint8_t* src, int32_t src_bpr, int32_t inverted, int32_t c0, int32_t c1, int32_t r0,
                         int32_t r1, uint8_t* dst, int32_t dst_bpr, int32_t factor) {
  if (c1 <= c0 || r1 <= r0) return 0;
  if (factor == 2) {
    for (int32_t y = r0; y < r1; y += 2) {
      const uint8_t* s = src + size_t(y) * size_t(src_bpr);
      uint8_t* d = dst + size_t(y / 2) * size_t(dst_bpr);
      for (int32_t x = c0; x < c1; ++x)
        if (ink_at(s, x, inverted)) set_bit(d, x / 2);
    }
    return 0;
  }
  // Whole bytes are ORed, with the first and last trimmed to the window. Columns 3 to 12 (c0 = 3,
  // c1 = 13) keep 0x1F of byte 0 and 0xF8 of byte 1. If both ends fall in one byte, both trims
  // apply: c0 = 2, c1 = 6 keeps 0x3C.
  const int32_t b0 = c0 >> 3, b1 = (c1 - 1) >> 3;
  for (int32_t y = r0; y < r1; ++y) {
    const uint8_t* s = src + size_t(y) * size_t(src_bpr);
    uint8_t* d = dst + size_t(y) * size_t(dst_bpr);
    for (int32_t b = b0; b <= b1; ++b) {
      uint8_t keep = 0xFF;
      if (b == b0) keep = uint8_t(keep >> (c0 & 7));
      if (b == b1) keep = uint8_t(keep & (0xFF << (7 - ((c1 - 1) & 7))));
      const uint8_t v = inverted ? uint8_t(~s[b]) : s[b];
      d[b] = uint8_t(d[b] | (v & keep));
    }
  }
  return 0;
}

// Turns each row end for end by bytes, leaving the bits within a byte alone: bytes 0..7 become
// 7..0. On a little-endian machine the row's last 32-bit word then holds the leftmost 32 pixels,
// with pixel 0 in its top bit. A second call undoes the first.
int32_t zr_reverse_row_bytes(uint8_t* image, int32_t rows, int32_t bytes_per_row) {
  for (int32_t y = 0; y < rows; ++y) {
    uint8_t* r = image + size_t(y) * size_t(bytes_per_row);
    for (int32_t j = 0; j < bytes_per_row / 2; ++j) {
      const uint8_t t = r[j];
      r[j] = r[bytes_per_row - 1 - j];
      r[bytes_per_row - 1 - j] = t;
    }
  }
  return 0;
}

// Fills the window's mask rows with grey levels of 0 to 254 and sets the rest of each of those
// rows to 255. `grey` must point at the pixel that belongs to mask column 0, row 0. A type outside
// 1 to 4 returns -1 before anything is written; smoothing applies only at full size.
int32_t zr_grey_window(const AllocatorTable* at, int32_t smoothing, const uint8_t* grey, int32_t stride, int32_t type,
                       int32_t inverted, int32_t c0, int32_t c1, int32_t r0, int32_t r1, uint8_t* mask,
                       int32_t row_length, int32_t factor) {
  if (type < 1 || type > 4) return -1;
  const int32_t bpp = bytes_of(type);
  auto px = [&](int32_t x, int32_t y) { return grey_of(grey + size_t(y) * size_t(stride) + size_t(x) * bpp, type); };
  if (factor == 2) {
    for (int32_t y = r0; y < r1; y += 2) {
      uint8_t* m = mask + size_t(y / 2) * size_t(row_length);
      mask_outside(m, row_length, c0 / 2, (c1 + 1) / 2);
      for (int32_t x = c0; x < c1; x += 2) {
        int32_t sum = 0, n = 0;
        // Averages the pixels that lie inside the window: at an odd right or bottom edge `n` falls
        // to 2 or 1, and in the corner to 1, so nothing beyond the edge is read.
        for (int32_t dy = 0; dy < 2 && y + dy < r1; ++dy)
          for (int32_t dx = 0; dx < 2 && x + dx < c1; ++dx, ++n) sum += px(x + dx, y + dy);
        m[x / 2] = level(sum / n, inverted);
      }
    }
    return 0;
  }
  for (int32_t y = r0; y < r1; ++y) {
    uint8_t* m = mask + size_t(y) * size_t(row_length);
    mask_outside(m, row_length, c0, c1);
    for (int32_t x = c0; x < c1; ++x) m[x] = level(px(x, y), inverted);
  }
  const int32_t w = c1 - c0, h = r1 - r0;
  if (smoothing == 0 || w < 2 || h < 2) return 0;
  // 3 x 3 smoothing over the values before smoothing: two rows of the originals kept.
  uint8_t* keep = static_cast<uint8_t*>(eng_block_alloc(at, 2 * w));
  // Without memory for the two rows the mask stays unsmoothed but usable, so the failure is
  // reported and the call still returns 0.
  if (!keep) {
    zr_zone_report(kZoneErrMemory);
    return 0;
  }
  uint8_t* above = keep;
  uint8_t* here = keep + w;
  std::memcpy(above, mask + size_t(r0) * row_length + c0, size_t(w));
  for (int32_t y = r0; y < r1; ++y) {
    uint8_t* m = mask + size_t(y) * size_t(row_length);
    // The row is saved before it is overwritten, because it is also the upper neighbour of the
    // next row. The row below can be read from the mask itself, as it has not been smoothed yet.
    std::memcpy(here, m + c0, size_t(w));
    const uint8_t* below = y + 1 < r1 ? mask + size_t(y + 1) * row_length + c0 : here;
    const uint8_t* up = y == r0 ? here : above;
    for (int32_t i = 0; i < w; ++i) {
      // At the window's edges the nearest column stands in for the missing neighbour, so the 255
      // outside the window does not leak into the average.
      const int32_t l = i > 0 ? i - 1 : i, r = i + 1 < w ? i + 1 : i;
      const int32_t ring = up[l] + up[i] + up[r] + here[l] + here[r] + below[l] + below[i] + below[r];
      // Each neighbour weighs 1 and the centre 256 - smoothing. With smoothing 200, a 0 among
      // eight values of 254 becomes 2032 / 64 = 31. For smoothing from 0 to 256 the result stays
      // at or below 254 and cannot be taken for an outside pixel.
      m[c0 + i] = uint8_t((ring + (256 - smoothing) * here[i]) / (264 - smoothing));
    }
    uint8_t* t = above;
    above = here;
    here = t;
  }
  eng_block_free(at, keep);
  return 0;
}

// Stands in for the grey page when there is none: ink is 0, background 254. At half size the
// average gives steps between them; one ink pixel among four gives 762 / 4 = 190.
int32_t zr_grey_from_bits(const uint8_t* page, int32_t bpr, int32_t inverted, int32_t c0, int32_t c1, int32_t r0,
                          int32_t r1, uint8_t* mask, int32_t row_length, int32_t factor) {
  auto value = [&](int32_t x, int32_t y) { return ink_at(page + size_t(y) * size_t(bpr), x, inverted) ? 0 : 254; };
  const int32_t f = factor == 2 ? 2 : 1;
  for (int32_t y = r0; y < r1; y += f) {
    uint8_t* m = mask + size_t(y / f) * size_t(row_length);
    mask_outside(m, row_length, c0 / f, (c1 + f - 1) / f);
    for (int32_t x = c0; x < c1; x += f) {
      int32_t sum = 0, n = 0;
      for (int32_t dy = 0; dy < f && y + dy < r1; ++dy)
        for (int32_t dx = 0; dx < f && x + dx < c1; ++dx, ++n) sum += value(x + dx, y + dy);
      m[x / f] = uint8_t(sum / n);
    }
  }
  return 0;
}

// Page ink that is missing from the group image gets 255 in the mask: strokes of neighbours inside
// the box, and ink already removed from the image. Call it after the grey fill, which would
// overwrite the marks, and before the image's row bytes are reversed, because it reads the image
// in page order. The mask has one byte per image pixel, hence rows of 8 * image_bpr.
int32_t zr_mask_foreign_ink(const uint8_t* page, int32_t bpr, int32_t inverted, int32_t c0, int32_t c1, int32_t r0,
                            int32_t r1, const uint8_t* image, uint8_t* mask, int32_t image_bpr, int32_t factor) {
  const int32_t f = factor == 2 ? 2 : 1;
  for (int32_t y = r0; y < r1; ++y) {
    const uint8_t* p = page + size_t(y) * size_t(bpr);
    const uint8_t* g = image + size_t(y / f) * size_t(image_bpr);
    uint8_t* m = mask + size_t(y / f) * size_t(8 * image_bpr);
    for (int32_t x = c0; x < c1; ++x)
      if (ink_at(p, x, inverted) && !bit_at(g, x / f)) m[x / f] = 255;
  }
  return 0;
}

int32_t zr_mask_outside_page_mask(const uint8_t* page_mask, int32_t bpr, int32_t inverted, int32_t c0, int32_t c1,
                                  int32_t r0, int32_t r1, uint8_t* mask, int32_t row_length, int32_t factor) {
  (void)inverted;  // the page mask marks the group's pixels whatever their colour
  const int32_t f = factor == 2 ? 2 : 1;
  // At half size one clear page-mask bit among the four pixels is enough to put the cell outside.
  for (int32_t y = r0; y < r1; ++y) {
    const uint8_t* p = page_mask + size_t(y) * size_t(bpr);
    uint8_t* m = mask + size_t(y / f) * size_t(row_length);
    for (int32_t x = c0; x < c1; ++x)
      if (!bit_at(p, x)) m[x / f] = 255;
  }
  return 0;
}

// Glyph callback that appends one item to the character pool passed as `context`. A negative
// return, when the pool gives no record, makes the glyph pass stop with its callback error.
int32_t zr_add_glyph_item(void* context, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int16_t class_id,
                          int32_t gap, int32_t flag) {
  RecordPool* chars = static_cast<RecordPool*>(context);
  const int16_t n = pool_insert(chars, kPoolAppend);
  if (n < 0) return -1;
  CharRecord* c = static_cast<CharRecord*>(pool_item(chars, n));
  // Clears the record behind its pool links; clearing the links too would cut the new item out of
  // the list.
  std::memset(reinterpret_cast<uint8_t*>(c) + sizeof(PoolLinks), 0, sizeof(CharRecord) - sizeof(PoolLinks));
  c->x0 = int16_t(x0);
  c->x1 = int16_t(x1);
  c->y0 = int16_t(y0);
  c->y1 = int16_t(y1);
  c->gap = int16_t(gap);
  c->element = class_id;
  c->value = int16_t(0xAAAA);
  c->style = flag ? 2 : 0;
  // -1 means no record here, since index 0 is a valid one and the clearing above would have named
  // it.
  c->split_head = -1;
  c->next_char = -1;
  return 0;
}

// Reads one group and appends its items to `chars`. Item coordinates are not scaled back here, so
// the caller gets the factor along with the first new item. Both outputs are set only on success.
// On failure the group's box may already be updated, and items appended before a read error are
// not removed.
int32_t zr_read_component_group(const LayoutContext* ctx, RecognitionParams* params, int32_t speck,
                                const ZrGreyPage* grey, const uint8_t* page, const uint8_t* page_mask,
                                int32_t bytes_per_row, ComponentGroup* group, RecordPool* components,
                                RecordPool* chars, int16_t* out_first, int32_t* out_factor) {
  const AllocatorTable* at = ctx->alloc;
  // 1. The group's box.
  int32_t x0 = 32767, x1 = 0, y0 = 32767, y1 = 0;
  int16_t c = group->first_component;
  for (int32_t k = 0; k < group->component_count; ++k) {
    const ComponentBox* b = c >= 0 ? lay_comp(components, c) : nullptr;
    if (!b) return -1;
    // The left edge is taken from the first member alone, so the chain must begin with its
    // leftmost component.
    if (k == 0) x0 = b->x0;
    if (b->x1 > x1) x1 = b->x1;
    if (b->y0 < y0) y0 = b->y0;
    if (b->y1 > y1) y1 = b->y1;
    c = b->next_member;
  }
  if (x1 <= x0 || y1 <= y0) return -1;
  group->x0 = int16_t(x0);
  group->x1 = int16_t(x1);
  group->y0 = int16_t(y0);
  group->y1 = int16_t(y1);
  // 2. Size at full or half size.
  const int32_t h = y1 - y0, span = (x1 - 1) / 32 - x0 / 32;
  const int32_t f = h > 128 ? 2 : 1;
  const int32_t rows = f == 2 ? (h + 1) / 2 : h;
  const int32_t words = f == 2 ? (span + 2) / 2 : span + 1;
  const int32_t X0 = x0 / 32 * 32, bpr = 4 * words;
  // One zeroed row more than the image has.
  const int32_t bytes = bpr * (rows + 1);
  uint32_t* image = static_cast<uint32_t*>(eng_block_alloc(at, bytes));
  if (!image) return zr_zone_report(kZoneErrMemory);
  uint8_t* img = reinterpret_cast<uint8_t*>(image);
  std::memset(img, 0, size_t(bytes));
  // 3. Every component's window ORed in from the page, at the group's origin.
  const uint8_t* origin = page + size_t(y0) * size_t(bytes_per_row) + X0 / 8;
  c = group->first_component;
  for (int32_t k = 0; k < group->component_count; ++k) {
    const ComponentBox* b = lay_comp(components, c);
    // Each component is read in its own colour, whereas the mask below uses the group's.
    zr_or_bit_window(origin, bytes_per_row, b->colour, b->x0 - X0, b->x1 - X0, b->y0 - y0, b->y1 - y0, img, bpr, f);
    c = b->next_member;
  }
  // 4. Ruling pieces keep only the pixels that bridge strokes above and below them.
  auto each_ruling_piece = [&](auto fn) {
    int16_t k3 = group->first_component;
    for (int32_t k = 0; k < group->component_count; ++k) {
      const ComponentBox* b = lay_comp(components, k3);
      if (b->kind == kCompRulingPiece) fn(b);
      k3 = b->next_member;
    }
  };
  each_ruling_piece([&](const ComponentBox* b) {
    zr_repair_ruling_crossing(at, img, bpr, rows, (b->x0 - X0) / f, (b->x1 - X0) / f, (b->y0 - y0) / f,
                              (b->y1 - y0) / f);
  });
  // 5. Specks out of the image of a speckled zone.
  if (speck != 0) {
    int32_t limit = speck;
    // The pool is needed only to tell success from failure and is dropped at once; the later steps
    // work on the image bits.
    RecordPool* kept = bm_components_from_runs(at, img, bpr, 0, 8 * bpr, 0, rows, 0, zr_speck_filter, &limit);
    if (!kept) {
      eng_block_free(at, image);
      return zr_zone_report(kZoneErrLabel);
    }
    pool_destroy(kept);
  }
  // 6. The grey mask, when the run asks for one.
  uint8_t* mask = nullptr;
  const LayoutParams* lp = ctx->params;
  // Otherwise `mask` stays null, and the text-zone reader is called without one.
  if (lp && lp->zone_reader_option == 1 && lp->asian_layout == 0) {
    const int32_t row_length = 32 * words;
    mask = static_cast<uint8_t*>(eng_block_alloc(at, row_length * rows));
    if (!mask) {
      eng_block_free(at, image);
      return zr_zone_report(kZoneErrMemory);
    }
    std::memset(mask, 255, size_t(row_length) * size_t(rows));
    params->inverted_group = group->inverted;
    const int32_t wc0 = x0 - X0, wc1 = x1 - X0, wr1 = h;
    if (grey && grey->pixels) {
      zr_grey_window(at, lp->smoothing_value, grey->pixels + size_t(y0) * size_t(grey->stride) +
                                                  size_t(X0) * size_t(bytes_of(grey->type)),
                     grey->stride, grey->type, group->inverted, wc0, wc1, 0, wr1, mask, row_length, f);
    } else {
      zr_grey_from_bits(origin, bytes_per_row, group->inverted, wc0, wc1, 0, wr1, mask, row_length, f);
    }
    // Runs after steps 4 and 5, so specks and ruling pixels that those took out of the image are
    // now marked 255 in the mask as well.
    zr_mask_foreign_ink(origin, bytes_per_row, group->inverted, wc0, wc1, 0, wr1, img, mask, bpr, f);
    if (page_mask) {
      const uint8_t* mo = page_mask + size_t(y0) * size_t(bytes_per_row) + X0 / 8;
      zr_mask_outside_page_mask(mo, bytes_per_row, group->inverted, wc0, wc1, 0, wr1, mask, row_length, f);
    }
    // Puts the ruling pieces back into the bits whole. This has to follow the foreign-ink step:
    // the mask keeps the removed ruling pixels at 255 although the image shows them again.
    each_ruling_piece([&](const ComponentBox* b) {
      zr_or_bit_window(origin, bytes_per_row, b->colour, b->x0 - X0, b->x1 - X0, b->y0 - y0, b->y1 - y0, img, bpr, f);
    });
  }
  // 7-9. Read it; the new items follow the list's last item.
  const int16_t last = pool_last(chars);
  int32_t r;
  if (lp && lp->asian_layout) {
    // The outside Asian recognizer reads the slice.
    r = zr_asian_slice_chars(at, chars, img, rows, words, (x0 - X0) / f, (x1 - x0) / f);
  } else {
    // Done only for the text-zone reader, and only now, since the steps above address the image in
    // page byte order. The Asian branch gets the rows unreversed.
    zr_reverse_row_bytes(img, rows, bpr);
    r = zr_read_text_zone(at, zr_add_glyph_item, chars, params, mask, image, rows, words, (x0 - X0) / f,
                          (x1 - x0) / f);
  }
  eng_block_free(at, image);
  if (mask) eng_block_free(at, mask);
  if (r != 0) return zr_zone_report(kZoneErrGroupRead);
  *out_first = last < 0 ? pool_first(chars) : pool_next(chars, last);
  *out_factor = f;
  return 0;
}

// Returns 1 for a component of at most the limit's pixels: with limit 4, four pixels give 1 and
// five give 0. `value` points to the caller's int32_t limit, which must outlive the labelling
// call.
int32_t zr_speck_filter(void* value, int32_t, int32_t, int32_t, int32_t, int32_t pixels) {
  return pixels <= *static_cast<const int32_t*>(value) ? 1 : 0;
}

// Within rows r0 to r1 of a ruling piece, keeps the ink that joins a stroke above to one below and
// drops the rest. Three passes look for vertical joins and both diagonals. If memory or a step
// fails, the image keeps what the finished passes made of it, and the return is still 0.
int32_t zr_repair_ruling_crossing(const AllocatorTable* at, uint8_t* image, int32_t bpr, int32_t rows, int32_t c0,
                                  int32_t c1, int32_t r0, int32_t r1) {
  if (c1 <= c0 || r1 <= r0) return 0;
  r0 = r0 < 0 ? 0 : r0;
  r1 = r1 > rows ? rows : r1;
  if (r1 <= r0) return 0;
  // Work images over the window's whole bytes and every row of the group image.
  const int32_t b0 = c0 / 8, b1 = (c1 + 7) / 8 > bpr ? bpr : (c1 + 7) / 8, wb = b1 - b0;
  const int32_t w = (wb + 3) / 4 * 4, cols = 8 * wb, band = r1 - r0;
  const size_t size = size_t(w) * size_t(rows);
  uint8_t* work = static_cast<uint8_t*>(eng_block_alloc(at, int32_t(2 * size)));
  if (!work) {
    zr_zone_report(kZoneErrMemory);
    return 0;
  }
  // `b` keeps the image as it was on entry; `a` is rebuilt from it for each pass. Changes to the
  // band therefore never feed the next pass.
  uint8_t* a = work;
  uint8_t* b = work + size;
  std::memset(b, 0, size);
  for (int32_t y = 0; y < rows; ++y) std::memcpy(b + size_t(y) * w, image + size_t(y) * bpr + b0, size_t(wb));
  // The strokes next to the band, widened by a pixel, where they are ink.
  auto strokes = [&]() -> bool {
    std::memcpy(a, b, size);
    // With the band blanked, widening by one pixel reaches just its border rows, and the AND with
    // `b` keeps only real ink there. These are the starting points from which the gap filling
    // crosses the band.
    std::memset(a + size_t(r0) * w, 0, size_t(band) * w);
    if (bm_dilate_rows(at, 1, a, w, 0, cols, 0, rows) != 0) return zr_zone_report(kZoneErrDilateRows), false;
    if (bm_dilate_cols(at, 1, a, w, 0, cols, 0, rows) != 0) return zr_zone_report(kZoneErrDilateCols), false;
    bm_and(a, b, rows, w);
    return true;
  };
  // The band rows of the window take B AND A (set) or gain it (or).
  auto put_band = [&](bool set) {
    for (int32_t y = r0; y < r1; ++y) {
      uint8_t* dst = image + size_t(y) * bpr + b0;
      const uint8_t* pa = a + size_t(y) * w;
      const uint8_t* pb = b + size_t(y) * w;
      for (int32_t x = 0; x < wb; ++x) dst[x] = set ? uint8_t(pa[x] & pb[x]) : uint8_t(dst[x] | (pa[x] & pb[x]));
    }
  };
  // The longest gap to close is the band height plus one, so strokes on both sides of the band can
  // meet across it.
  const int32_t gap = band + 1;
  if (strokes()) {
    if (bm_rlsa_cols(at, gap, a, w, 0, cols, 0, rows) != 0) {
      zr_zone_report(kZoneErrRlsaCols);
    } else {
      put_band(true);
      // The filling has changed `a`, so the starting points are built anew before each direction.
      if (strokes()) {
        if (bm_rlsa_antidiag(at, gap, a, w, rows, 0, cols, 0, rows) != 0) {
          zr_zone_report(kZoneErrRlsaAntidiag);
        } else {
          put_band(false);
          if (strokes()) {
            if (bm_rlsa_diag(at, gap, a, w, rows, 0, cols, 0, rows) != 0)
              zr_zone_report(kZoneErrRlsaDiag);
            else
              put_band(false);
          }
        }
      }
    }
  }
  eng_block_free(at, work);
  return 0;
}

// Reads one page window the way a group is read, but with black ink only, no smoothing and a mask
// in every case. The result box goes out in page coordinates. On failure the count is 0 unless the
// classifier has set it, and the four box outputs are not written.
int32_t zr_read_word_image(const AllocatorTable* at, const RecognitionParams* params, const uint8_t* grey,
                           int32_t grey_stride, int32_t grey_type, const uint8_t* page, const uint8_t* page_mask,
                           int32_t bytes_per_row, int32_t c0, int32_t c1, int32_t r0, int32_t r1, int32_t* out_left,
                           int32_t* out_right, int32_t* out_top, int32_t* out_bottom, int32_t n, int32_t* out_count,
                           UCOD* codes, uint8_t* scores) {
  *out_count = 0;
  // Checked before anything is allocated; the grey type matters only when a grey page is given.
  if (c1 <= c0 || r1 <= r0 || c0 < 0 || r0 < 0 || (grey && (grey_type < 1 || grey_type > 4))) return -1;
  const int32_t h = r1 - r0, span = (c1 - 1) / 32 - c0 / 32;
  const int32_t f = h > 128 ? 2 : 1;
  const int32_t rows = f == 2 ? (h + 1) / 2 : h;
  const int32_t words = f == 2 ? (span + 2) / 2 : span + 1;
  const int32_t X0 = c0 / 32 * 32, bpr = 4 * words, row_length = 32 * words;
  uint32_t* image = static_cast<uint32_t*>(eng_block_alloc(at, bpr * (rows + 1)));
  if (!image) return zr_zone_report(kZoneErrMemory);
  uint8_t* img = reinterpret_cast<uint8_t*>(image);
  std::memset(img, 0, size_t(bpr) * size_t(rows + 1));
  uint8_t* mask = static_cast<uint8_t*>(eng_block_alloc(at, row_length * rows));
  if (!mask) {
    eng_block_free(at, image);
    return zr_zone_report(kZoneErrMemory);
  }
  // Everything starts as outside; the grey fill then opens the window's pixels, and the later
  // steps close single ones again.
  std::memset(mask, 255, size_t(row_length) * size_t(rows));
  const uint8_t* origin = page + size_t(r0) * size_t(bytes_per_row) + X0 / 8;
  const int32_t wc0 = c0 - X0, wc1 = c1 - X0;
  zr_or_bit_window(origin, bytes_per_row, 0, wc0, wc1, 0, h, img, bpr, f);
  if (grey)
    zr_grey_window(at, 0, grey + size_t(r0) * size_t(grey_stride) + size_t(X0) * size_t(bytes_of(grey_type)),
                   grey_stride, grey_type, 0, wc0, wc1, 0, h, mask, row_length, f);
  else
    zr_grey_from_bits(origin, bytes_per_row, 0, wc0, wc1, 0, h, mask, row_length, f);
  zr_mask_foreign_ink(origin, bytes_per_row, 0, wc0, wc1, 0, h, img, mask, bpr, f);
  if (page_mask)
    zr_mask_outside_page_mask(page_mask + size_t(r0) * size_t(bytes_per_row) + X0 / 8, bytes_per_row, 0, wc0, wc1, 0,
                              h, mask, row_length, f);
  // Must follow the foreign-ink step, which still reads the image in page byte order.
  zr_reverse_row_bytes(img, rows, bpr);
  // The classifier answers in image pixels. Scaling by `f` and adding X0 and r0 leads back to the
  // page: with c0 = 70, X0 is 64, and a left edge of 5 at half size is page column 74.
  int32_t left = 0, end = 0, top = 0, bottom = 0;
  const int32_t r = zr_classify_window(at, params, mask, image, rows, row_length, &left, &end, &top, &bottom, n,
                                       out_count, codes, scores);
  eng_block_free(at, image);
  eng_block_free(at, mask);
  if (r != 0) return -1;
  *out_left = left * f + X0;
  *out_right = end * f + X0;
  *out_top = top * f + r0;
  *out_bottom = bottom * f + r0;
  return 0;
}
