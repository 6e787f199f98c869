// Picture mask by gap filling, picture boxes, component filter and noise marking.
#include "engine/pageanalysis/layout_mask.h"

#include <algorithm>
#include <cstring>

#include "engine/base/err.h"
#include "engine/pageanalysis/label.h"
#include "engine/pageanalysis/layout_lines.h"
#include "engine/bits/mh_decode.h"
#include "engine/bits/run_morph.h"

namespace {

// Finds the pictures of a page region and sorts its components into text and non-text. The
// gap-fill step writes a reduced mask of dense texture, the picture step smooths that same mask in
// place and labels its blobs, and the region step runs the two in that order. The resulting boxes
// can then be passed to the component filter, which works on a list of components in page
// coordinates, as does the noise marking. Labelling, grouping and run smoothing are done by other
// modules, and a failing step is reported both by its own code and by that of its caller.
constexpr int32_t kErrMemory = 145;
constexpr int32_t kErrGapFill = 518;
constexpr int32_t kErrPictures = 519;
constexpr int32_t kErrScaled = 520;
constexpr int32_t kErrLabel = 257;
constexpr int32_t kErrRlsaRows = 593;
constexpr int32_t kErrRlsaCols = 594;
constexpr int32_t kErrShortRows = 597;
constexpr int32_t kErrShortCols = 598;
constexpr int32_t kErrGroup = 19;
constexpr int32_t kErrClusters = 770;

void report(int32_t code) { err_report(kModPage, kSevError, code); }

// Puts the first byte in the top bits whatever the machine's byte order, so that a right shift of
// the word moves pixels to the right across byte borders too.
inline uint32_t load_be32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// Rows of big-endian 32-bit pixel words (bit 31 the leftmost pixel) with one white word
// of padding at the right, so that carries past the last word are kept.
struct WordRows {
  // Not owned: the rows lie inside the single block that the gap fill allocates and frees.
  uint32_t* w;
  int32_t rows, len;  // len = words per row including the padding
  uint32_t* row(int32_t y) { return w + size_t(y) * size_t(len); }
};

// Vertical closing: a column set in rows y and y + k (k = 2, 3, 4) is set in between.
void close_vertical(WordRows& src, WordRows& dst) {
  // The result starts as a copy and the tests below read only src, so a row filled here never
  // serves as the edge of another gap.
  std::memcpy(dst.w, src.w, size_t(src.rows) * size_t(src.len) * 4);
  for (int32_t y = 0; y < src.rows; ++y)
    for (int32_t k = 2; k <= 4 && y + k < src.rows; ++k) {
      const uint32_t* a = src.row(y);
      const uint32_t* b = src.row(y + k);
      // With k = 4 the rows y + 1 to y + 3 are filled, which gives the largest gap of 3 rows.
      for (int32_t r = y + 1; r < y + k; ++r) {
        uint32_t* out = dst.row(r);
        for (int32_t i = 0; i < src.len; ++i) out[i] |= a[i] & b[i];
      }
    }
}

// Horizontal closing of one row in place: carried 3 pixels right, then shrunk by 3 from
// the right (gaps of up to 3 pixels between set pixels are filled). `tmp` holds len words.
void close_horizontal(uint32_t* row, int32_t len, uint32_t* tmp) {
  // Pixels set at 10 and 14 become 10 to 13 and 14 to 17 here. The second loop keeps a pixel only
  // if the three to its right are set as well, which leaves 10 to 14. With 10 and 15 the carried
  // row lacks 14, so the gap of 4 stays open.
  for (int32_t i = 0; i < len; ++i) {
    uint32_t v = row[i];
    const uint32_t prev = i ? row[i - 1] : 0;
    // Both loops read the unchanged row and write elsewhere, since the neighbouring word must
    // still hold its old value. k starts at 1, so the shift by 32 - k stays below the word size.
    for (int32_t k = 1; k <= 3; ++k) v |= (row[i] >> k) | (prev << (32 - k));
    tmp[i] = v;
  }
  for (int32_t i = 0; i < len; ++i) {
    uint32_t v = tmp[i];
    const uint32_t next = i + 1 < len ? tmp[i + 1] : 0;
    for (int32_t k = 1; k <= 3; ++k) v &= (tmp[i] << k) | (next >> (32 - k));
    row[i] = v;
  }
  row[len - 1] = 0;  // the padding stays white
}

// src and dst must be different images. src is left as it was, which the caller needs to subtract
// the page from its closing afterwards.
void close_rows(WordRows& src, WordRows& dst, uint32_t* tmp) {
  close_vertical(src, dst);
  for (int32_t y = 0; y < dst.rows; ++y) close_horizontal(dst.row(y), dst.len, tmp);
}

// True when box c holds box p.
bool contains(const ComponentBox* c, const ComponentBox* p) {
  // Shared edges count as holding, so two equal boxes hold each other.
  return p->x0 >= c->x0 && c->x1 >= p->x1 && p->y0 >= c->y0 && c->y1 >= p->y1;
}

}  // namespace

void bm_clear_span(uint8_t* row, int32_t x, int32_t count) { bm_paint_span(row, x, count, 0); }

int32_t lay_gap_fill_mask(const AllocatorTable* at, int32_t gap, int32_t factor, int32_t colour, const uint8_t* rows,
                          int32_t bytes_per_row, int32_t x0, int32_t x1, int32_t y0, int32_t y1, uint8_t* mask_rows) {
  // These cases return success with the mask untouched, so the caller goes on with whatever the
  // mask held before.
  if (gap != 4 || !rows || !mask_rows || y1 - y0 < 8 || x1 <= x0) return 0;
  // The columns are widened to whole 32-pixel words: x0 = 700 gives byte 84, which is pixel 672.
  // The right end is rounded up in the same way but stops at the end of the row.
  const int32_t b0 = 4 * (std::max(x0, 0) / 32);
  const int32_t b1 = std::min(4 * ((x1 + 31) / 32), bytes_per_row);
  if (b1 <= b0) return 0;
  // Rounds up because the clipped row may end inside a word.
  const int32_t nw = (b1 - b0 + 3) / 4, len = nw + 1, n = y1 - y0;
  const int64_t words = int64_t(n) * len;
  // Three images and one scratch row share one block, so there is a single failure to handle and a
  // single free. The size is computed in 64 bits and checked before it is narrowed for the
  // allocator.
  const int64_t bytes = (3 * words + len) * 4;
  auto* block = bytes < 0x7fff0000 ? static_cast<uint32_t*>(eng_block_alloc(at, int32_t(bytes))) : nullptr;
  if (!block) {
    report(kErrMemory);
    return -1;
  }
  WordRows page{block, n, len}, a{block + words, n, len}, b{block + 2 * words, n, len};
  uint32_t* tmp = block + 3 * words;
  const uint8_t flip = colour ? 0xFF : 0x00;
  for (int32_t y = 0; y < n; ++y) {
    const uint8_t* src = rows + int64_t(y0 + y) * bytes_per_row + b0;
    uint32_t* out = page.row(y);
    for (int32_t i = 0; i < nw; ++i) {
      uint8_t q[4] = {0, 0, 0, 0};
      // Bytes past the end of the row stay 0, that is white, also when the page is inverted.
      for (int32_t k = 0; k < 4 && 4 * i + k < b1 - b0; ++k) q[k] = uint8_t(src[4 * i + k] ^ flip);
      out[i] = load_be32(q);
    }
    out[nw] = 0;
  }
  close_rows(page, a, tmp);  // a: the closed page
  // Removes the ink itself. Solid areas and strokes drop out here, and only white that lay in
  // narrow gaps between ink remains.
  for (int64_t i = 0; i < words; ++i) a.w[i] &= ~page.w[i];  // a: the filled gaps
  // In a texture the filled gaps lie close together and merge into an area, while bars 6 pixels
  // apart fill nothing at all.
  close_rows(a, b, tmp);     // b: the filled gaps closed
  if (factor == 4) {
    const int32_t mstride = lay_mask_stride(bytes_per_row, 4);
    // Samples the second row of each group of four, and the loop stops before a group that lacks
    // that row.
    for (int32_t k = 0; 4 * k + 1 < n; ++k) {
      const uint32_t* h = b.row(4 * k + 1);
      uint8_t* m = mask_rows + int64_t(y0 / 4 + k) * mstride;
      for (int32_t j = 0; j < b1 - b0; ++j) {
        const uint8_t v = uint8_t(h[j / 4] >> (24 - 8 * (j % 4)));
        // Each page byte gives two mask pixels, from its second and sixth pixel. Byte 87 covers
        // the pixels 696 to 703: bit 0x40 is pixel 697 and goes to mask column 174, bit 0x04 is
        // pixel 701 and goes to column 175.
        const int32_t col = 2 * (b0 + j);
        if (v & 0x40) m[col / 8] = uint8_t(m[col / 8] | (0x80 >> (col % 8)));
        if (v & 0x04) m[(col + 1) / 8] = uint8_t(m[(col + 1) / 8] | (0x80 >> ((col + 1) % 8)));
      }
    }
  }
  eng_block_free(at, block);
  return 0;
}

namespace {

// The labelling of a reduced box without size limit and least pixel count.
RecordPool* components_in(const AllocatorTable* at, const uint8_t* rows, int32_t bytes_per_row, int32_t rx0,
                          int32_t rx1, int32_t ry0, int32_t ry1, RecordPool32** runs) {
  LayoutInstanceValues v = lay_default_instance_values();
  LayoutParams params{};
  lay_params_for_recognition(&v, &params);
  // The limits of the recognition settings would drop large or tiny blobs, and here every blob of
  // the mask has to be seen.
  params.size_limit = 32767;
  params.min_pixels = 0;
  const LayoutContext ctx{at, nullptr, &params, 0, 0};
  RecordPool* list = lay_components_in_rect(&ctx, 0, 0, rows, bytes_per_row, rx0, rx1, ry0, ry1, runs);
  if (!list) report(kErrLabel);
  return list;
}

}  // namespace

// Only the allocator is taken from the context, its settings have no effect here. The boxes stay
// in the coordinates of the image.
RecordPool* lay_components_of_image(const LayoutContext* ctx, const BitImage* image, int32_t rx0, int32_t rx1,
                                    int32_t ry0, int32_t ry1, RecordPool32** runs) {
  if (!ctx || !image) return nullptr;
  return components_in(ctx->alloc, image->rows, image->bytes_per_row, rx0, rx1, ry0, ry1, runs);
}

RecordPool* lay_scaled_components(const AllocatorTable* at, int32_t factor, const uint8_t* rows,
                                  int32_t bytes_per_row, int32_t rx0, int32_t rx1, int32_t ry0, int32_t ry1) {
  RecordPool* list = components_in(at, rows, bytes_per_row, rx0, rx1, ry0, ry1, nullptr);
  if (!list) return nullptr;
  // Only the boxes are scaled, the other fields still count reduced pixels. A reduced box of 175
  // to 275 becomes 700 to 1100 with factor 4. The products must fit in 16 bits.
  for (int16_t c = pool_first(list); c >= 0; c = pool_next(list, c)) {
    ComponentBox* b = lay_comp(list, c);
    b->x0 = int16_t(b->x0 * factor), b->x1 = int16_t(b->x1 * factor);
    b->y0 = int16_t(b->y0 * factor), b->y1 = int16_t(b->y1 * factor);
  }
  return list;
}

void lay_drop_small_blobs(int32_t factor, uint8_t* rows, int32_t bytes_per_row, RecordPool* components) {
  if (!rows || !components || factor <= 0) return;
  const int32_t least = 64 / factor;
  for (int16_t c = pool_first(components); c >= 0; c = pool_next(components, c)) {
    const ComponentBox* b = lay_comp(components, c);
    // The division is exact for boxes that were multiplied by the same factor.
    const int32_t x0 = b->x0 / factor, x1 = b->x1 / factor, y0 = b->y0 / factor, y1 = b->y1 / factor;
    // Both sides must reach the least size. With factor 4 that is 16 reduced pixels, so a blob of
    // 48 x 48 page pixels, 12 x 12 reduced, is cleared.
    if (y1 - y0 >= least && x1 - x0 >= least) continue;
    for (int32_t y = y0; y < y1; ++y) bm_clear_span(rows + int64_t(y) * bytes_per_row, x0, x1 - x0);
  }
}

RecordPool* lay_picture_boxes(const AllocatorTable* at, BitImage* mask, int32_t factor, int32_t x0, int32_t x1,
                              int32_t y0, int32_t y1) {
  if (!mask || factor <= 0) return nullptr;
  // The start is rounded down and the end up, so a mask pixel only partly inside the region still
  // takes part.
  const int32_t rx0 = std::max(0, x0 / factor), rx1 = std::min<int32_t>(mask->width, (x1 + factor - 1) / factor);
  const int32_t ry0 = std::max(0, y0 / factor), ry1 = std::min<int32_t>(mask->height, (y1 + factor - 1) / factor);
  uint8_t* m = mask->rows;
  const int32_t bpr = mask->bytes_per_row, h = mask->height;
  BitImage* n = bm_copy(at, mask);
  if (!n) return nullptr;
  // Frees the working copy only while it is still held, so it can be called from any step after
  // the copy was made.
  auto fail = [&](int32_t code) -> RecordPool* {
    if (code) report(code);
    if (n) eng_block_free(at, n);
    return nullptr;
  };
  // Rows are smoothed in the mask and columns in the copy, both from the same input. The AND keeps
  // a pixel only where both directions agree, so a fill along one direction alone does not last.
  if (bm_rlsa_rows(at, 128 / factor, m, bpr, rx0, rx1, ry0, ry1) != 0) return fail(kErrRlsaRows);
  if (bm_rlsa_cols(at, 128 / factor, n->rows, bpr, rx0, rx1, ry0, ry1) != 0) return fail(kErrRlsaCols);
  bm_and(m, n->rows, h, bpr);
  // The copy is renewed so that both run filters start from the combined image. The OR then keeps
  // a pixel that either direction lets through.
  std::memcpy(n->rows, m, size_t(h) * size_t(bpr));
  if (bm_drop_short_runs_rows(at, 2, m, bpr, rx0, rx1, ry0, ry1) != 0) return fail(kErrShortRows);
  if (bm_drop_short_runs_cols(at, 2, n->rows, bpr, rx0, rx1, ry0, ry1) != 0) return fail(kErrShortCols);
  bm_or(m, n->rows, h, bpr);
  eng_block_free(at, n);
  // Cleared so that a later failure does not free the copy a second time.
  n = nullptr;
  RecordPool* blobs = lay_scaled_components(at, factor, m, bpr, rx0, rx1, ry0, ry1);
  if (!blobs) return fail(kErrScaled);
  lay_drop_small_blobs(factor, m, bpr, blobs);
  pool_destroy(blobs);
  // Unlike the first smoothing, both passes work on the mask itself, so the columns are smoothed
  // over the result of the rows. It has to follow the clearing of small blobs, which could
  // otherwise be joined into larger ones.
  if (bm_rlsa_rows(at, 32 / factor, m, bpr, rx0, rx1, ry0, ry1) != 0) return fail(kErrRlsaRows);
  if (bm_rlsa_cols(at, 32 / factor, m, bpr, rx0, rx1, ry0, ry1) != 0) return fail(kErrRlsaCols);
  RecordPool* pictures = lay_scaled_components(at, factor, m, bpr, rx0, rx1, ry0, ry1);
  if (!pictures) return fail(kErrScaled);
  return pictures;
}

int32_t lay_region_mask(const LayoutContext* ctx, int32_t colour, const uint8_t* rows, int32_t bytes_per_row,
                        const ZoneRecord* region, RecordPool*, BitImage* mask, RecordPool** pictures) {
  // Set before the checks, so that a caller with a valid pointer finds null after every failure.
  // On success the list is the caller's to destroy.
  if (pictures) *pictures = nullptr;
  if (!ctx || !ctx->params || !region || !mask || !pictures) return -1;
  const int32_t g = ctx->params->reduction;
  if (g != 4 && g != 8) return -1;
  if (lay_gap_fill_mask(ctx->alloc, 4, g, colour, rows, bytes_per_row, region->x0, region->x1, region->y0,
                        region->y1, mask->rows) != 0) {
    report(kErrGapFill);
    return -1;
  }
  *pictures = lay_picture_boxes(ctx->alloc, mask, g, region->x0, region->x1, region->y0, region->y1);
  if (!*pictures) {
    report(kErrPictures);
    return -1;
  }
  return 0;
}

int32_t lay_filter_components(const LayoutContext* ctx, int32_t parity, RecordPool* components,
                              RecordPool* pictures) {
  if (!ctx || !ctx->params || !components) return 0;
  auto length = [&](const ComponentBox* c) { return parity & 1 ? c->x1 - c->x0 : c->y1 - c->y0; };
  auto breadth = [&](const ComponentBox* c) { return parity & 1 ? c->y1 - c->y0 : c->x1 - c->x0; };
  // 1. Components that hold a picture box.
  for (int16_t p = pictures ? pool_first(pictures) : -1; p >= 0; p = pool_next(pictures, p)) {
    const ComponentBox pic = *lay_comp(pictures, p);
    for (int16_t c = pool_first(components); c >= 0;) {
      // The successor is fetched first because the current record may be removed. The removal
      // loops below do the same.
      const int16_t next = pool_next(components, c);
      const ComponentBox* cb = lay_comp(components, c);
      // The list must run by descending bottom. Once a component ends above the picture, none of
      // the later ones can reach it.
      if (cb->y1 <= pic.y0) break;
      if (contains(cb, &pic)) pool_remove(components, c);
      c = next;
    }
  }
  // 2, 3. Too long; long and thin.
  const int32_t limit = ctx->params->size_limit;
  for (int16_t c = pool_first(components); c >= 0;) {
    const int16_t next = pool_next(components, c);
    const ComponentBox* cb = lay_comp(components, c);
    // A bar of 3 x 190 goes, since 3 * 16 = 48 is less than 190, while one of 20 x 190 stays with
    // 320.
    if (length(cb) > limit || (length(cb) > 128 && breadth(cb) * 16 < length(cb))) pool_remove(components, c);
    c = next;
  }
  // 4. Combs: a long component over many short ones inside its box.
  const int32_t count_limit = ctx->params->component_limit;
  for (int16_t r = pool_first(components); r >= 0;) {
    const int16_t next = pool_next(components, r);
    const ComponentBox rb = *lay_comp(components, r);
    const int32_t len = length(&rb);
    bool comb = false;
    if (len > 32) {
      int32_t i = 0, l = 0;
      // Searching from the successor is enough for components that end higher up than this one,
      // again because of the descending order.
      for (int16_t s = next; s >= 0 && !comb; s = pool_next(components, s)) {
        const ComponentBox* sb = lay_comp(components, s);
        if (sb->y1 <= rb.y0) break;
        // Components of length 8 or less are skipped before counting, so specks do not make a
        // comb.
        if (!contains(&rb, sb) || length(sb) <= 8) continue;
        ++i;
        l += length(sb);
        // The first test asks for an average length below a third of the long one. The second
        // weighs the count against the shape: a frame 320 wide and 280 long around letters of
        // length 30 is a comb by the ninth letter at the latest, as 4 * 320 = 1280 is less than 9
        // * 280 = 2520.
        comb = (i > count_limit && 3 * l < i * len) || (i > 8 && 4 * breadth(&rb) < i * len);
      }
    }
    if (comb) pool_remove(components, r);
    r = next;
  }
  return 0;
}

int32_t lay_mark_noise(const LayoutContext* ctx, RecordPool* components) {
  if (!ctx || !ctx->params || !components) return -1;
  const bool asian = ctx->params->asian_layout != 0;
  // Whole groups are judged, so a speck close to a letter is weighed together with the letter and
  // not on its own.
  RecordPool* groups = lay_group_components(ctx->alloc, components, 8, 8);
  if (!groups) {
    report(kErrGroup);
    return -1;
  }
  auto mark_members = [&](const BlockRecord* g) {
    for (int16_t m = g->first_child; m >= 0; m = lay_comp(components, m)->next_member)
      lay_comp(components, m)->kind = kCompNotText;
  };
  for (int16_t g = pool_first(groups); g >= 0; g = pool_next(groups, g)) {
    const BlockRecord* gb = lay_block(groups, g);
    const int64_t p = gb->sums[2], f = gb->sums[1], e = gb->sums[3];
    const int32_t h = gb->y1 - gb->y0, w = gb->x1 - gb->x0;
    // The smaller weight in Asian layout lets a group have more forks for the same pixels before
    // it counts as noise.
    const int64_t d = f * (asian ? 12 : 16);
    // A 10 x 10 group with 30 pixels and 8 forks is noise because 30 is below 4 * 8. A 60 x 60
    // drawing with 200 pixels, 10 forks and an edge sum of 900 passes the earlier tests and falls
    // to the last general one, as 6 * 200 = 1200 is less than 900 + 360.
    const bool noise = p < 5 || p < 4 * f || (p < 2 * h && h > 128) || (p > 40 && 2 * p < d && 3 * p < e) ||
                       (w > 32 && h > 32 && p < d && 5 * p < 2 * e) || (w > 32 && h > 32 && 6 * p < e + 36 * f) ||
                       (asian && (p < 6 || (w < 4 && h < 4)));
    if (noise) mark_members(gb);
  }
  pool_destroy(groups);
  if (asian) {
    // Dense clusters of small components (specks around Asian characters).
    RecordPool* clusters = lay_group_unless_large(ctx->alloc, components, 16, 12, 12, 12, 12);
    if (!clusters) {
      report(kErrGroup);
      report(kErrClusters);
      return -1;
    }
    for (int16_t g = pool_first(clusters); g >= 0; g = pool_next(clusters, g)) {
      const BlockRecord* gb = lay_block(clusters, g);
      // Nine or more members make a cluster, and they are marked whatever the rules above decided
      // about them.
      if (gb->child_count > 8) {
        mark_members(gb);
      } else if (gb->first_child >= 0) {
        lay_comp(components, gb->first_child)->owner = -1;
        lay_comp(components, gb->first_child)->next_member = -1;
      }
    }
    pool_destroy(clusters);
  }
  // The owners and member links refer to groups that are destroyed by now, so they are reset for
  // every component before the list is used for the next grouping.
  for (int16_t c = pool_first(components); c >= 0; c = pool_next(components, c)) {
    ComponentBox* cb = lay_comp(components, c);
    cb->owner = cb->next_member = -1;
  }
  return 0;
}
