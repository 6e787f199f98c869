// 1-bit rotation: component path, shear path and copy.
#include "app/images/rotate_bilevel.h"

#include <cstring>

#include "app/images/image_host.h"
#include "engine/bits/mh_decode.h"

namespace {

inline int32_t abs32(int32_t v) { return v < 0 ? -v : v; }
// Rounds up to whole 32-bit words: 1062 pixels give 1093 / 32 = 34 words, or 136 bytes.
inline int32_t row_bytes_aligned(int32_t width) { return ((width + 31) / 32) * 4; }

// State that rot_rotate_components hands to place_flush through the context pointer. The scratch
// row `line` belongs to that function and is freed once the walk ends; `as` is the magnitude of
// the slope s.
struct Place {
  int32_t s, as;
  RotBilevelSize z;
  uint8_t* dst;
  int32_t dst_height, dst_stride;
  uint8_t* line;
  int32_t line_bytes;
};

// A run of source row r drawn sheared: shifted by whole pixels, then each byte of the
// moved run dropped by the slope at that byte's middle.
void draw_sheared(Place& p, int32_t r, int32_t a, int32_t b) {
  // The product truncates toward zero: with s = 20, rows 0 to 25 keep the offset x0 and row 26
  // (520 / 512) is the first to move one pixel left.
  const int32_t h = p.z.x0 + (-p.s * r) / 512;
  const int32_t lo = a + h, hi = b + h;
  if (lo < 0 || hi <= lo) return;
  const int32_t kb = lo >> 3;
  // Last byte the run touches: lo = 13 and hi = 30 give kb = 1 and ke = 37 / 8 - 1 = 3.
  int32_t ke = (hi + 7) / 8 - 1;
  if (ke >= p.line_bytes) ke = p.line_bytes - 1;
  if (kb > ke) return;
  // Clears just the bytes about to be used; ink left from an earlier run would otherwise be merged
  // into the page below.
  std::memset(p.line + kb, 0, size_t(ke - kb + 1));
  const int32_t paint_end = hi < 8 * (ke + 1) ? hi : 8 * (ke + 1);
  bm_paint_span(p.line, lo, paint_end - lo, 1);
  for (int32_t k = kb; k <= ke; ++k) {
    // With s = 20, byte 2 stays (20 * 19 / 512 = 0) and byte 3 drops one row (20 * 27 / 512 = 1).
    // The byte is ORed in because neighbouring runs may share it.
    const int32_t row = p.z.y0 + r + (p.s * (8 * k + 3)) / 512;
    if (row >= 0 && row < p.dst_height && k < p.dst_stride) p.dst[int64_t(row) * p.dst_stride + k] |= p.line[k];
  }
}

// A small component moved whole by the shift of its centre.
void move_whole(Place& p, RunPoolsW& pools, int16_t k) {
  const RunComponentW c = *rot_component(pools, k);
  // One shift is worked out at the centre and applied to each run, so the shape stays intact. The
  // drop uses the column after the sideways shift: for s = 20, x0 = 7 and a centre at column 205,
  // row 155, h = 7 - 6 = 1 and v = 20 * 206 / 512 = 8.
  const int32_t yc = (c.top + c.bottom) / 2, xc = (c.start + c.end) / 2;
  const int32_t h = p.z.x0 + (-p.s * yc) / 512;
  const int32_t v = (p.s * (xc + h)) / 512;
  rot_for_each_run(pools, k, [&](int32_t r, int32_t a, int32_t b) {
    const int32_t row = p.z.y0 + r + v;
    int32_t lo = a + h, hi = b + h;
    if (hi > 8 * p.dst_stride) hi = 8 * p.dst_stride;
    if (row < 0 || row >= p.dst_height || lo < 0 || hi <= lo) return;
    bm_paint_span(p.dst + int64_t(row) * p.dst_stride, lo, hi - lo, 1);
  });
}

// Callback for rot_walk_components. A component is finished once y reaches its bottom; a small one
// that is still open stays in the pool, because its centre is not settled yet.
int32_t place_flush(void* ctx, RunPoolsW& pools, int32_t y) {
  Place& p = *static_cast<Place*>(ctx);
  for (int16_t k = pool_first(pools.comps); k >= 0;) {
    // The successor is read first, since k may be released before the loop moves on.
    const int16_t next = pool_next(pools.comps, k);
    const RunComponentW c = *rot_component(pools, k);
    const bool complete = y >= c.bottom;
    // Large means that the slope amounts to a whole pixel over the extent: at |s| = 20 that takes
    // 26 rows (520), while 25 rows give 500. Width counts only for a finished component.
    const bool large = (c.bottom - c.top) * p.as >= 512 || (complete && (c.end - c.start) * p.as >= 512);
    if (large) {
      rot_for_each_run(pools, k, [&](int32_t r, int32_t a, int32_t b) { draw_sheared(p, r, a, b); });
      if (complete)
        rot_release_component(pools, k);
      else
        rot_trim_component(pools, k, y);
    } else if (complete) {
      move_whole(p, pools, k);
      rot_release_component(pools, k);
    }
    k = next;
  }
  return 0;
}

bool fits(const RotBilevelSize& z, const RotImage& dst) {
  return dst.width >= z.width && dst.height >= z.height && dst.stride >= (z.width + 7) / 8;
}

}  // namespace

int32_t rot_normalise_slope(int32_t slope, int32_t denominator, int32_t* s) {
  if (denominator == 0) return -1;
  // The 64-bit product cannot overflow, and truncation comes before the range check: 193 / 1024
  // gives 96.5, becomes 96 and is accepted, while 194 / 1024 gives 97 and is refused.
  const int64_t v = int64_t(slope) * 512 / denominator;
  if (v < -96 || v > 96) return -1;
  *s = int32_t(v);
  return 0;
}

RotBilevelSize rot_bilevel_size(int32_t s, int32_t height, int32_t width) {
  RotBilevelSize z{};
  z.e = abs32(int32_t(int64_t(height) * s / 512));
  z.width = width + z.e;
  z.stride = row_bytes_aligned(z.width);
  // The drop is measured over the aligned row, padding included: for s = -40 and a stride of 136
  // it is 40 * 1088 / 512 = 85, where the 1062 visible pixels alone would give 82.
  z.g = abs32(int32_t(int64_t(s) * z.stride * 8 / 512));
  z.height = height + z.g;
  // These offsets keep both shifts from going negative: a positive slope moves lower rows left, a
  // negative one lifts columns further right.
  z.x0 = s >= 0 ? z.e : 0;
  z.y0 = s < 0 ? z.g : 0;
  return z;
}

int32_t rot_copy_bilevel(const uint8_t* src, int32_t src_height, int32_t src_width, int32_t src_stride,
                         uint8_t* dst, int32_t dst_height, int32_t dst_stride, RotProgress progress) {
  if (progress) progress(0, 1);
  const int32_t n = (src_width + 7) / 8;
  // Goes through all destination rows, because rot_rotate_bilevel takes this path before it clears
  // the destination.
  for (int32_t y = 0; y < dst_height; ++y) {
    uint8_t* d = dst + int64_t(y) * dst_stride;
    if (y < src_height) {
      std::memcpy(d, src + int64_t(y) * src_stride, size_t(n));
      std::memset(d + n, 0, size_t(dst_stride - n));
    } else {
      std::memset(d, 0, size_t(dst_stride));
    }
  }
  if (progress) progress(1, 1);
  return 0;
}

int32_t rot_rotate_components(const AllocatorTable* at, int32_t s, int32_t colour, const RotImage& src,
                              const RotImage& dst, RotProgress progress) {
  Place p{};
  p.s = s;
  p.as = abs32(s);
  p.z = rot_bilevel_size(s, src.height, src.width);
  if (!fits(p.z, dst)) return -2;
  p.dst = dst.rows;
  p.dst_height = dst.height;
  p.dst_stride = dst.stride;
  p.line_bytes = p.z.stride;
  p.line = static_cast<uint8_t*>(eng_block_alloc(at, p.line_bytes));
  if (!p.line) {
    img_report(kRotErrGroup, kRotErrBuffers);
    return -1;
  }
  const int32_t r = rot_walk_components(at, colour, src, place_flush, &p, progress);
  eng_block_free(at, p.line);
  return r;
}

int32_t rot_rotate_by_bytes(int32_t s, const RotImage& src, const RotImage& dst, RotProgress progress) {
  const RotBilevelSize z = rot_bilevel_size(s, src.height, src.width);
  if (!fits(z, dst)) return -2;
  const int32_t H = src.height, D = dst.stride;
  const int32_t t1 = (H + 255) / 256, total = t1 + (D + 255) / 256;
  const int32_t nb = (src.width + 7) / 8;
  // For a width of 13 the mask is 0xF8, keeping five bits; the outer % 8 turns a full last byte
  // into a shift of 0 and the mask 0xFF.
  const uint8_t last_mask = uint8_t(0xFF << ((8 - src.width % 8) % 8));
  // Rows: shift each right by whole pixels; bits beyond the source width are not carried.
  for (int32_t k = 0; k < H; ++k) {
    const int32_t y = H - 1 - k;
    if (progress && k % 256 == 0) progress(k / 256, total);
    // Stays within 0..e for each source row, so the row only ever moves right.
    const int32_t m = z.x0 - (s * y) / 512;
    const int32_t off = m >> 3, sh = m & 7;
    const uint8_t* sr = src.rows + int64_t(y) * src.stride;
    uint8_t* dr = dst.rows + int64_t(y) * D;
    uint32_t carry = 0;
    for (int32_t j = 0; j < nb; ++j) {
      uint32_t v = sr[j];
      if (j == nb - 1) v &= last_mask;
      const uint32_t out = (v >> sh) | carry;
      // The bits pushed out of this byte become the top bits of the next. With sh = 0 the shift by
      // 8 leaves a carry of 0.
      carry = (v << (8 - sh)) & 0xFF;
      if (j + off < z.stride) dr[j + off] = uint8_t(out);
    }
    if (nb + off < z.stride) dr[nb + off] = uint8_t(carry);
  }
  if (progress) progress(t1, total);
  // Byte columns: drop each by the slope at its left edge. Columns past the rotated
  // row hold no ink and stay as they are.
  for (int32_t k = 0; k < D; ++k) {
    if (progress && k % 256 == 0) progress(t1 + k / 256, total);
    if (k >= z.stride) continue;
    const int32_t v = (s * 8 * k) / 512 + (s <= 0 ? z.g : 0);
    if (v <= 0) continue;
    // The column moves in place, so it runs from the bottom up: each row reads v rows higher,
    // where the old byte must still stand. The loop after it clears the v rows vacated at the top.
    for (int32_t r = z.height - 1; r >= v; --r) dst.rows[int64_t(r) * D + k] = dst.rows[int64_t(r - v) * D + k];
    for (int32_t r = 0; r < v && r < z.height; ++r) dst.rows[int64_t(r) * D + k] = 0;
  }
  if (progress) progress(total, total);
  return 0;
}

int32_t rot_rotate_bilevel(int32_t slope, int32_t denominator, const uint8_t* src, int32_t src_height,
                           int32_t src_width, int32_t src_stride, uint8_t* dst, int32_t dst_height,
                           int32_t dst_width, int32_t dst_stride, RotProgress progress) {
  // The 65535 limit matters because the sizes and strides are narrowed to 16 bits for RotImage
  // below.
  if (!src || !dst || src_height < 0 || src_width < 0 || dst_height < 0 || dst_width < 0 || src_height > 65535 ||
      src_width > 65535 || dst_height > 65535 || dst_width > 65535 || src_stride > 65535 || dst_stride > 65535)
    return -2;
  if (src_stride < row_bytes_aligned(src_width) || dst_stride < row_bytes_aligned(dst_width)) return -2;
  int32_t s = 0;
  if (rot_normalise_slope(slope, denominator, &s) != 0) return -1;
  const RotBilevelSize z = rot_bilevel_size(s, src_height, src_width);
  if (dst_width < z.width || dst_height < z.height) return -2;
  if (s == 0)
    return rot_copy_bilevel(src, src_height, src_width, src_stride, dst, dst_height, dst_stride, progress);
  // Both paths rely on a white page: one ORs ink in, the other leaves bytes it does not reach as
  // they are. It comes after all the checks, so a refused call changes nothing.
  std::memset(dst, 0, size_t(dst_height) * size_t(dst_stride));
  const RotImage si{const_cast<uint8_t*>(src), uint16_t(src_height), uint16_t(src_width), uint16_t(src_stride)};
  const RotImage di{dst, uint16_t(dst_height), uint16_t(dst_width), uint16_t(dst_stride)};
  // Run records hold 16-bit columns and rows: larger pages take the shear path.
  const bool small_enough = z.width <= 32767 && src_height <= 32767;
  const int32_t r = abs32(s) <= 32 && small_enough ? rot_rotate_components(rot_heap_allocator(), s, 0, si, di, progress)
                                                    : rot_rotate_by_bytes(s, si, di, progress);
  return r < 0 ? r : 0;
}
