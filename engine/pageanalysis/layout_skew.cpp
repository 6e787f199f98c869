// Skew estimate, shear and inverse shear, box mapping and box-list turns.
#include "engine/pageanalysis/layout_skew.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/base/err.h"

namespace {

// Estimates the small slope that levels the text of a region and maps pixels and boxes between the
// skewed and the levelled page. Levelling is two shears in a fixed order: rows move sideways by
// their y, then columns move vertically by their new x; the way back undoes the columns first.
// Frame does this for coordinates, the image routines for pixels. Box mappings need the same
// slope, row count and stride in both directions, as the margins come from them. Components are
// mapped back in place, so a second pass would shift them again.
constexpr int32_t kErrGrow = 146;
// Slopes are whole numbers of 1/512 pixel per pixel: slope 8 moves by 1 pixel every 64.
constexpr int32_t kUnit = 512;
constexpr int32_t kLeastPixels = 16;  // components taking part in the skew estimate
constexpr int32_t kLeastHeight = 6;
// With heights above kLeastHeight, trimming 3 rows at both ends leaves at least one row to count.
constexpr int32_t kTrimRows = 3;      // rows left out at the top and bottom of a component

// Division truncates toward zero, so T(-v) equals -T(v): -800 gives -1, not the floor -2. The
// inverse mappings rely on both directions rounding alike.
inline int32_t T(int64_t v) { return int32_t(v / kUnit); }
// Keeps the low 16 bits, so a sum that wrapped is restored exactly when the same shift is
// subtracted.
inline int16_t w16(int32_t v) { return int16_t(uint16_t(uint32_t(v))); }

// The box fields every mapped record starts with.
struct Box {
  int16_t prev, next, x0, x1, y0, y1;
};

// Margins of the sheared frame of H rows and stride P.
struct Frame {
  // hx and -dy are added to x and y so that points of the page do not become negative. Only one is
  // needed at a time: hx for slopes from 0 up, dy (zero or less) for negative ones.
  int32_t s, hx, dy;
  Frame(int32_t slope, int32_t h, int32_t p) : s(slope), hx(0), dy(0) {
    if (s >= 0) {
      // Rounded up: slope 8 with 1000 rows gives 8511 / 512 = 16, where the exact shift is 15.6.
      hx = int32_t((int64_t(s) * h + 511) / kUnit);
    } else {
      // Subtracting 511 before the truncating division gives the floor of a negative value: slope
      // -8 with 1000 rows gives -8511 / 512 = -16. The width w then includes these 16 pixels,
      // because the vertical shift depends on the already moved x.
      const int64_t f = (int64_t(s) * h - 511) / kUnit;  // floor of s H / 512
      const int64_t w = 8 * int64_t(p) - f;
      dy = int32_t((int64_t(s) * w - 511) / kUnit);
    }
  }
  // Points.
  void to(int32_t x, int32_t y, int32_t* ox, int32_t* oy) const {
    *ox = x + hx - T(int64_t(s) * y);
    *oy = y + T(int64_t(s) * *ox) - dy;
  }
  // Exact inverse of to(): y comes back first, from the sheared x that produced its shift, and
  // only then is the original y known that x needs. With slope 8 and hx 16, (100, 500) goes to
  // (109, 501) and returns to (100, 500).
  void from(int32_t x, int32_t y, int32_t* ox, int32_t* oy) const {
    *oy = y + dy - T(int64_t(s) * x);
    *ox = x - hx + T(int64_t(s) * *oy);
  }
  // Boxes by their centres, from and to the stored 16-bit values.
  void box_to(Box* b) const {
    // The whole box moves by the shift of its centre, so width and height stay as they are, unlike
    // in rect().
    const int32_t sx = hx - T(int64_t(s) * ((b->y0 + b->y1) / 2));
    b->x0 = w16(b->x0 + sx);
    b->x1 = w16(b->x1 + sx);
    // Uses the x values just stored, wrapped or not; box_from reads the same ones and so finds the
    // same shift.
    const int32_t sy = T(int64_t(s) * ((b->x0 + b->x1) / 2)) - dy;
    b->y0 = w16(b->y0 + sy);
    b->y1 = w16(b->y1 + sy);
  }
  // Undoes box_to in reverse order. Taking x back first would change the centre from which the
  // vertical shift is computed.
  void box_from(Box* b) const {
    const int32_t sy = T(int64_t(s) * ((b->x0 + b->x1) / 2)) - dy;
    b->y0 = w16(b->y0 - sy);
    b->y1 = w16(b->y1 - sy);
    const int32_t sx = hx - T(int64_t(s) * ((b->y0 + b->y1) / 2));
    b->x0 = w16(b->x0 - sx);
    b->x1 = w16(b->x1 - sx);
  }
  // A rectangle by its corners (x0, y0), (x1, y0), (x0, y1), (x1, y1).
  template <typename Map>
  void rect(Map map, int32_t x0, int32_t x1, int32_t y0, int32_t y1, int32_t* ox0, int32_t* ox1, int32_t* oy0,
            int32_t* oy1) const {
    // The bounds take in all four mapped corners, so a round trip encloses the first rectangle but
    // usually grows. With slope 8, 1000 rows and stride 100, 0..800 by 0..1000 becomes 1..816 by
    // 0..1012, and comes back as -15..815 by -12..1012.
    int32_t tlx, tly, trx, try_, blx, bly, brx, bry;
    map(x0, y0, &tlx, &tly);
    map(x1, y0, &trx, &try_);
    map(x0, y1, &blx, &bly);
    map(x1, y1, &brx, &bry);
    *ox0 = w16(std::min(tlx, blx));
    *ox1 = w16(std::max(trx, brx));
    *oy0 = w16(std::min(tly, try_));
    *oy1 = w16(std::max(bly, bry));
  }
  void rect_to(int32_t x0, int32_t x1, int32_t y0, int32_t y1, int32_t* a, int32_t* b, int32_t* c, int32_t* d) const {
    rect([this](int32_t x, int32_t y, int32_t* ox, int32_t* oy) { to(x, y, ox, oy); }, x0, x1, y0, y1, a, b, c, d);
  }
  void rect_from(int32_t x0, int32_t x1, int32_t y0, int32_t y1, int32_t* a, int32_t* b, int32_t* c,
                 int32_t* d) const {
    rect([this](int32_t x, int32_t y, int32_t* ox, int32_t* oy) { from(x, y, ox, oy); }, x0, x1, y0, y1, a, b, c,
         d);
  }
};

// Reads the next link after f has run, so f may change coordinates but must leave the links alone.
// A null list is treated as empty.
template <typename F>
void each_box(RecordPool* boxes, F f) {
  if (!boxes) return;
  for (int16_t i = pool_first(boxes); i >= 0; i = pool_next(boxes, i)) f(static_cast<Box*>(pool_item(boxes, i)));
}

// Scores the candidates; the first of equal best scores wins. -1 without memory.
int32_t best_candidate(const LayoutContext* ctx, RecordPool* components, int32_t x0, int32_t x1, int32_t y0,
                       int32_t y1, const int32_t* cands, int32_t n, int32_t* best) {
  // The steepest candidate sets the margin, so that boxes inside the region stay within the bins
  // for every candidate, shifted up or down.
  int32_t m = 0;
  for (int32_t k = 0; k < n; ++k) m = std::max(m, std::abs(cands[k]));
  const int32_t margin = T(int64_t(m) * (x1 - x0));
  const int32_t nbins = std::max(1, (y1 - y0) + 2 * margin);
  const int64_t bytes = int64_t(n) * nbins * int64_t(sizeof(int32_t));
  // The size is computed in 64 bits and checked before the cast to the allocator's 32-bit size.
  auto* bins = bytes < 0x7fff0000 ? static_cast<int32_t*>(eng_block_alloc(ctx->alloc, int32_t(bytes))) : nullptr;
  if (!bins) return -1;
  std::memset(bins, 0, size_t(bytes));
  const int32_t limit = ctx->params->size_limit;
  for (int16_t c = components ? pool_first(components) : -1; c >= 0; c = pool_next(components, c)) {
    const ComponentBox* b = lay_comp(components, c);
    const int32_t w = b->x1 - b->x0, h = b->y1 - b->y0;
    // Leaves out specks, low marks such as dashes, and large shapes, whose rows say little about
    // text lines.
    if (b->pixel_count <= kLeastPixels || b->kind != kCompPlain || w >= limit || h >= limit || h <= kLeastHeight)
      continue;
    const int32_t centre = ((b->x0 - x0) + (b->x1 - x0)) / 2;
    for (int32_t k = 0; k < n; ++k) {
      // Same sign as the vertical shear in Frame::to, so the winning slope can be passed straight
      // to the shear. A positive one levels text whose y falls as x grows.
      const int32_t u = T(int64_t(centre) * cands[k]);
      // Components may reach outside the region; the clamping keeps their rows within this
      // candidate's bins.
      const int32_t lo = std::max(0, margin + (b->y0 - y0) + kTrimRows + u);
      const int32_t hi = std::min(nbins, margin + (b->y1 - y0) - kTrimRows + u);
      int32_t* row = bins + size_t(k) * size_t(nbins);
      for (int32_t i = lo; i < hi; ++i) row[i] += w;
    }
  }
  double best_score = -1;
  for (int32_t k = 0; k < n; ++k) {
    const int32_t* row = bins + size_t(k) * size_t(nbins);
    // Squares reward widths that fall on the same rows: two pieces 10 wide score 400 in one bin
    // but 200 in two. Doubles hold sums that would overflow 32 bits.
    double score = 0;
    for (int32_t i = 0; i < nbins; ++i) score += double(row[i]) * double(row[i]);
    // Starting from -1, even a score of 0 is accepted, so with no usable component the first
    // candidate is the result.
    if (score > best_score) {
      best_score = score;
      *best = cands[k];
    }
  }
  eng_block_free(ctx->alloc, bins);
  return 0;
}

// Shifts a row of n bytes right (k > 0) or left (k < 0) by |k| pixels, white coming in.
void shift_row(uint8_t* row, int32_t n, int32_t k) {
  if (k == 0) return;
  // Whole bytes and remaining bits: a shift of 10 takes each byte from the one before it, moved by
  // 2 bits, and fills the top 2 bits from the byte before that.
  const int32_t kb = std::abs(k) / 8, r = std::abs(k) % 8;
  if (k > 0) {
    // Runs from the end the pixels move toward, so source bytes are read before they are
    // overwritten; the left shift runs the other way for the same reason.
    for (int32_t j = n - 1; j >= 0; --j) {
      const int32_t src = j - kb;
      uint32_t v = src >= 0 ? uint32_t(row[src]) >> r : 0;
      if (r && src - 1 >= 0) v |= uint32_t(row[src - 1]) << (8 - r);
      row[j] = uint8_t(v);
    }
  } else {
    for (int32_t j = 0; j < n; ++j) {
      const int32_t src = j + kb;
      uint32_t v = src < n ? uint32_t(row[src]) << r : 0;
      if (r && src + 1 < n) v |= uint32_t(row[src + 1]) >> (8 - r);
      row[j] = uint8_t(v);
    }
  }
}

// Moves byte column i of an image down (d > 0) or up (d < 0) by |d| rows, white coming in.
void shift_column(uint8_t* rows, int32_t height, int32_t stride, int32_t i, int32_t d) {
  // Eight neighbouring pixels move together, which makes the vertical shear a staircase with steps
  // at byte borders. The row order again protects sources not yet read.
  if (d > 0) {
    for (int32_t y = height - 1; y >= 0; --y)
      rows[size_t(y) * stride + i] = y >= d ? rows[size_t(y - d) * stride + i] : 0;
  } else if (d < 0) {
    for (int32_t y = 0; y < height; ++y)
      rows[size_t(y) * stride + i] = y - d < height ? rows[size_t(y - d) * stride + i] : 0;
  }
}

// Expects a box that starts inverted (32767 and -32767), so that the first component sets all four
// sides.
template <typename T16>
void widen(T16* box, const ComponentBox* c) {
  box->x0 = std::min(box->x0, c->x0);
  box->x1 = std::max(box->x1, c->x1);
  box->y0 = std::min(box->y0, c->y0);
  box->y1 = std::max(box->y1, c->y1);
}

void clip(BlockRecord* b, int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
  b->x0 = int16_t(std::max<int32_t>(b->x0, x0));
  b->y0 = int16_t(std::max<int32_t>(b->y0, y0));
  b->x1 = int16_t(std::min<int32_t>(b->x1, x1));
  b->y1 = int16_t(std::min<int32_t>(b->y1, y1));
}

// Maps the components of a chain of lines back by their centres and widens `box`.
void unskew_lines(const Frame& f, RecordPool* lines, RecordPool* components, int16_t first, BlockRecord* box) {
  // Moves the components only; the line records keep their coordinates.
  for (int16_t l = first; lines && l >= 0; l = lay_line(lines, l)->next_line)
    for (int16_t c = lay_line(lines, l)->first; c >= 0; c = lay_comp(components, c)->next_member) {
      ComponentBox* cb = lay_comp(components, c);
      f.box_from(reinterpret_cast<Box*>(cb));
      widen(box, cb);
    }
}

// Goes through 32-bit locals because rect_from writes through int32_t pointers and the record
// holds 16-bit fields.
void corners_back(const Frame& f, BlockRecord* b) {
  int32_t x0, x1, y0, y1;
  f.rect_from(b->x0, b->x1, b->y0, b->y1, &x0, &x1, &y0, &y1);
  b->x0 = int16_t(x0), b->x1 = int16_t(x1), b->y0 = int16_t(y0), b->y1 = int16_t(y1);
}

}  // namespace

int32_t dsk_slope_offset(int32_t slope, int32_t value) { return T(int64_t(slope) * value); }
int32_t dsk_slope_unit() { return kUnit; }

int32_t dsk_estimate_skew(const LayoutContext* ctx, RecordPool* components, int32_t x0, int32_t x1, int32_t y0,
                          int32_t y1, int32_t* slope) {
  if (!ctx || !ctx->params || !slope) return -1;
  int32_t first[33];
  // Coarse pass over 0, 4 .. 64 and then -4 .. -64. Zero stands first, so ties, and regions
  // without usable components, give no skew.
  for (int32_t k = 0; k <= 16; ++k) first[k] = 4 * k;
  for (int32_t k = 1; k <= 16; ++k) first[16 + k] = -4 * k;
  int32_t b = 0;
  if (best_candidate(ctx, components, x0, x1, y0, y1, first, 33, &b) != 0) return -1;
  // Fine pass in single steps around the coarse winner, which stands first and keeps a tie.
  // Results therefore lie within -67 .. 67. The caller's slope is written only when both passes
  // succeed.
  const int32_t second[7] = {b, b + 1, b + 2, b + 3, b - 1, b - 2, b - 3};
  int32_t result = b;
  if (best_candidate(ctx, components, x0, x1, y0, y1, second, 7, &result) != 0) return -1;
  *slope = result;
  return 0;
}

// Takes over the image block: after success use only the returned pointer, since growing may move
// the block. Null or slope 0 returns the argument as it is.
BitImage* dsk_shear_image(int32_t s, const AllocatorTable* at, BitImage* image) {
  if (!image || s == 0) return image;
  const int32_t h = image->height, p = image->bytes_per_row;
  // c is the largest row shift and c4 the largest column shift, taken over the widened rows. Slope
  // 8 on 1000 rows of 100 bytes gives c 15, p1 102, c4 12, stride 103 and height 1013.
  const int32_t c = std::abs(T(int64_t(s) * (h - 1)));
  const int32_t p1 = p + (c + 7) / 8;
  const int32_t c4 = std::abs(T(int64_t(s) * (8 * p1 - 8)));
  const int32_t stride = p1 + 1, height = h + c4 + 1;
  const int64_t bytes = int64_t(sizeof(BitImage)) + int64_t(height) * stride;
  BitImage* out = nullptr;
  // Growing works only when the pixels follow the header in the same block. The limits keep height
  // and width in 16 bits: 8 * 4095 is 32760.
  if (image->rows == reinterpret_cast<uint8_t*>(image) + sizeof(BitImage) && stride <= 4095 && height <= 32767 &&
      bytes < 0x7fff0000)
    out = static_cast<BitImage*>(eng_block_realloc(at, image, int32_t(bytes)));
  if (!out) {
    err_report(kModPage, kSevError, kErrGrow);
    return nullptr;
  }
  out->rows = reinterpret_cast<uint8_t*>(out) + sizeof(BitImage);
  uint8_t* rows = out->rows;
  // Spreads the rows to the wider stride from the last one up, because a row's new place can cover
  // the old place of later rows but not of earlier ones.
  for (int32_t y = h - 1; y >= 0; --y) {
    std::memmove(rows + size_t(y) * stride, rows + size_t(y) * p, size_t(p));
    std::memset(rows + size_t(y) * stride + p, 0, size_t(stride - p));
  }
  std::memset(rows + size_t(h) * stride, 0, size_t(height - h) * size_t(stride));
  // The shifts run from c down to 0 for positive slopes and from 0 up to c for negative ones, so
  // rows only move right, into the added bytes.
  for (int32_t y = 0; y < h; ++y)
    shift_row(rows + size_t(y) * stride, stride, s > 0 ? c - T(int64_t(s) * y) : -T(int64_t(s) * y));
  for (int32_t i = 0; i < p1; ++i)
    shift_column(rows, height, stride, i, T(int64_t(s) * 8 * i) + (s < 0 ? c4 : 0));
  out->height = int16_t(height);
  out->width = int16_t(8 * stride);
  out->bytes_per_row = int16_t(stride);
  return out;
}

// Expects an image made by dsk_shear_image with the same slope, and works in place without
// shrinking the block.
int32_t dsk_unshear_image(int32_t s, BitImage* image) {
  if (!image || s == 0) return 0;
  const int32_t h = image->height, p = image->bytes_per_row;
  // The shear moved the columns 0 .. p - 2 by up to c4 rows and added c4 + 1 rows.
  const int32_t c4 = std::abs(T(int64_t(s) * (8 * (p - 1) - 8)));
  uint8_t* rows = image->rows;
  // The columns go back first, by the exact opposite of the shear's amounts; only then do the rows
  // hold the pixels that were shifted together.
  for (int32_t i = 0; i < p - 1; ++i) shift_column(rows, h, p, i, -(T(int64_t(s) * 8 * i) + (s < 0 ? c4 : 0)));
  const int32_t n = std::max(0, h - c4 - 1);
  const int32_t d = n > 0 ? std::abs(T(int64_t(s) * (n - 1))) : 0;
  for (int32_t y = 0; y < n; ++y) shift_row(rows + size_t(y) * p, p, -((s > 0 ? d : 0) - T(int64_t(s) * y)));
  // The spare byte column of the shear stays: stride 103 with d 15 gives 101, one more than the
  // 100 before the shear.
  const int32_t stride = std::max(0, p - (d + 7) / 8);
  // Packs toward the start, so ascending order is needed here; row 0 is already in place.
  for (int32_t y = 1; y < n; ++y) std::memmove(rows + size_t(y) * stride, rows + size_t(y) * p, size_t(stride));
  image->height = int16_t(n);
  image->bytes_per_row = int16_t(stride);
  image->width = int16_t(8 * stride);
  return 0;
}

int32_t dsk_boxes_to_deskewed(int32_t slope, int32_t h, int32_t p, RecordPool* boxes) {
  const Frame f(slope, h, p);
  each_box(boxes, [&](Box* b) { f.box_to(b); });
  return 0;
}

int32_t dsk_boxes_from_deskewed(int32_t slope, int32_t h, int32_t p, RecordPool* boxes) {
  const Frame f(slope, h, p);
  each_box(boxes, [&](Box* b) { f.box_from(b); });
  return 0;
}

int32_t dsk_rect_to_deskewed(int32_t slope, int32_t h, int32_t p, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                             int32_t* ox0, int32_t* ox1, int32_t* oy0, int32_t* oy1) {
  Frame(slope, h, p).rect_to(x0, x1, y0, y1, ox0, ox1, oy0, oy1);
  return 0;
}

int32_t dsk_rect_from_deskewed(int32_t slope, int32_t h, int32_t p, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                               int32_t* ox0, int32_t* ox1, int32_t* oy0, int32_t* oy1) {
  Frame(slope, h, p).rect_from(x0, x1, y0, y1, ox0, ox1, oy0, oy1);
  return 0;
}

// Maps corners rather than centres, so boxes may grow before they are cut to the region.
int32_t dsk_boxes_from_deskewed_clipped(int32_t slope, int32_t h, int32_t p, int32_t x0, int32_t x1, int32_t y0,
                                        int32_t y1, RecordPool* boxes) {
  const Frame f(slope, h, p);
  each_box(boxes, [&](Box* b) {
    int32_t a, bb, c, d;
    f.rect_from(b->x0, b->x1, b->y0, b->y1, &a, &bb, &c, &d);
    b->x0 = int16_t(std::max(a, x0));
    b->x1 = int16_t(std::min(bb, x1));
    b->y0 = int16_t(std::max(c, y0));
    b->y1 = int16_t(std::min(d, y1));
  });
  return 0;
}

int32_t dsk_unskew_blocks(int32_t slope, int32_t h, int32_t p, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                          const LayoutContext*, RecordPool* blocks, RecordPool* lines, RecordPool* components) {
  if (!blocks) return 0;
  const Frame f(slope, h, p);
  for (int16_t i = pool_first(blocks); i >= 0; i = pool_next(blocks, i)) {
    BlockRecord* b = lay_block(blocks, i);
    // Blocks with cells are left to dsk_unskew_grouped_blocks, which tests the same bit the other
    // way round; their components are thus not mapped twice.
    if (b->kind & kBlockBitCells) continue;
    BlockRecord box = *b;
    box.x0 = box.y0 = 32767;
    box.x1 = box.y1 = -32767;
    unskew_lines(f, lines, components, b->first_child, &box);
    // A frame is bounded by its rulings, not its text, and a childless block has no components to
    // measure, so both map their own corners. The components of a frame have still been mapped
    // above.
    if ((b->kind & kBlockBitFrame) || b->child_count == 0) {
      box = *b;
      corners_back(f, &box);
    }
    clip(&box, x0, x1, y0, y1);
    b->x0 = box.x0, b->x1 = box.x1, b->y0 = box.y0, b->y1 = box.y1;
  }
  return 0;
}

int32_t dsk_unskew_grouped_blocks(int32_t slope, int32_t h, int32_t p, int32_t x0, int32_t x1, int32_t y0,
                                  int32_t y1, const LayoutContext*, RecordPool* blocks, RecordPool* cells,
                                  RecordPool* lines, RecordPool* components) {
  if (!blocks || !cells) return 0;
  const Frame f(slope, h, p);
  for (int16_t i = pool_first(blocks); i >= 0; i = pool_next(blocks, i)) {
    BlockRecord* b = lay_block(blocks, i);
    if (!(b->kind & kBlockBitCells)) continue;
    const BlockRecord sheared = *b;
    BlockRecord box = *b;
    box.x0 = box.y0 = 32767;
    box.x1 = box.y1 = -32767;
    // One shift, taken at the block's sheared top left corner, serves all its cells, so
    // neighbouring cells keep their common borders. With slope 8 and hx 16, a block at x 320, y
    // 640 moves its cells by -6 and -5.
    const int32_t dx = -(f.hx - T(int64_t(slope) * sheared.y0));
    const int32_t dyy = -(T(int64_t(slope) * sheared.x0) - f.dy);
    for (int16_t c = sheared.first_child; c >= 0; c = lay_rec<CellRecord>(cells, c)->next_cell) {
      unskew_lines(f, lines, components, lay_rec<CellRecord>(cells, c)->first_line, &box);
      CellRecord* cell = lay_rec<CellRecord>(cells, c);
      cell->x0 = w16(cell->x0 + dx), cell->x1 = w16(cell->x1 + dx);
      cell->y0 = w16(cell->y0 + dyy), cell->y1 = w16(cell->y1 + dyy);
    }
    if (sheared.kind & kBlockBitFrame) {
      box = sheared;
      corners_back(f, &box);
    }
    clip(&box, x0, x1, y0, y1);
    b->x0 = box.x0, b->x1 = box.x1, b->y0 = box.y0, b->y1 = box.y1;
  }
  return 0;
}

// w is the width before the turn. At width 100, x 10..30 and y 5..15 become x 5..15 and y 70..90;
// the ends swap so that y0 stays the smaller.
int32_t bm_turn_boxes_ccw(int32_t w, RecordPool* boxes) {
  each_box(boxes, [&](Box* b) {
    const Box o = *b;
    b->x0 = o.y0, b->x1 = o.y1;
    b->y0 = w16(w - o.x1), b->y1 = w16(w - o.x0);
  });
  return 0;
}

int32_t bm_turn_boxes_180(int32_t h, int32_t w, RecordPool* boxes) {
  each_box(boxes, [&](Box* b) {
    // The copy is needed because both new ends are computed from the old opposite ends.
    const Box o = *b;
    b->x0 = w16(w - o.x1), b->x1 = w16(w - o.x0);
    b->y0 = w16(h - o.y1), b->y1 = w16(h - o.y0);
  });
  return 0;
}
