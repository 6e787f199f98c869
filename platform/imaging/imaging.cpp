// The imaging kit's bitmap operations (imaging.h). Pixels are addressed through one
// accessor per depth, so rotation and resizing serve 1, 8 and 24 bits with the same loops;
// logical rows (top first) are mapped to storage rows by the row order. Every operation
// that makes a new picture builds it in a new buffer and swaps it in only when done, so a
// failure or a stop leaves the bitmap as it was.
#include "platform/imaging/imaging.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "app/images/raster_image.h"

namespace {

// Creates, copies, converts, resizes, turns and frees the kit's bitmaps. The public functions
// check their bitmap with valid, read and write pixel values through logical_row, get_px and
// put_px, and get a result bitmap from make_like, which builds on kit_create. Operations that
// change the depth or size of an existing bitmap then hand the result to replace, which frees the
// old rows and takes over the new ones. Inversion, palette changes and row-order changes work in
// the existing buffer instead. The state lives in KitBitmap itself, so a bitmap has to come from
// kit_create, a copy or a loader before the other calls accept it.
constexpr double kPi = 3.14159265358979323846;

// Rounds a row up to whole 32-bit words: 33 pixels of 1 bit give (33 + 31) / 32 * 4 = 8 bytes, 5
// pixels of 24 bits give 16. The product is taken in 64 bits because width * bits can pass the
// range of int32_t.
int32_t line_bytes(int32_t width, int32_t bits) { return int32_t((int64_t(width) * bits + 31) / 32 * 4); }

// The depth test matters to get_px and put_px, which take any depth other than 1 and 8 as 24.
bool valid(const KitBitmap* bm) {
  return bm && (bm->flags & kKitAllocated) && bm->data &&
         (bm->bits_per_pixel == 1 || bm->bits_per_pixel == 8 || bm->bits_per_pixel == 24);
}

// Storage row of logical row y.
uint8_t* logical_row(const KitBitmap* bm, int32_t y) {
  // With 10 rows stored bottom first, logical row 0 is storage row 9.
  const int32_t r = bm->row_order == kKitBottomUp ? bm->height - 1 - y : y;
  return bm->data + int64_t(r) * bm->bytes_per_line;
}

// A pixel value: the index for 1 and 8 bits, the three bytes for 24.
uint32_t get_px(const uint8_t* row, int32_t x, int32_t bits) {
  // The leftmost pixel is the highest bit: x = 10 lies in byte 1 and is shifted down by 7 - 2 = 5.
  if (bits == 1) return (row[x >> 3] >> (7 - (x & 7))) & 1;
  if (bits == 8) return row[x];
  const uint8_t* p = row + 3 * x;
  return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

void put_px(uint8_t* row, int32_t x, int32_t bits, uint32_t v) {
  if (bits == 1) {
    const uint8_t m = uint8_t(0x80 >> (x & 7));
    // Any nonzero value sets the bit, and the other seven pixels of the byte are kept.
    row[x >> 3] = uint8_t(v ? row[x >> 3] | m : row[x >> 3] & ~m);
  } else if (bits == 8) {
    row[x] = uint8_t(v);
  } else {
    uint8_t* p = row + 3 * x;
    p[0] = uint8_t(v >> 16);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v);
  }
}

// Brightness 0 to 255 of a pixel value.
int32_t brightness(const KitBitmap* bm, uint32_t v) {
  int32_t r, g, b;
  if (bm->bits_per_pixel == 24) {
    r = int32_t(v >> 16 & 255);
    g = int32_t(v >> 8 & 255);
    b = int32_t(v & 255);
    // A 24-bit value has the first stored byte on top, which is blue in this order, so red and
    // blue trade places before weighting.
    if (bm->colour_order == kKitBgr) std::swap(r, b);
  } else {
    r = bm->palette[v][0];
    g = bm->palette[v][1];
    b = bm->palette[v][2];
  }
  // The weights add up to 1000 and the 500 rounds to nearest, so a grey keeps its level and the
  // result stays within 0 to 255. Pure red gives (255 * 299 + 500) / 1000 = 76.
  return (r * 299 + g * 587 + b * 114 + 500) / 1000;
}

// A second bitmap of the same kind (palette, resolutions, orders) and a new size.
int32_t make_like(KitBitmap* out, const KitBitmap* bm, int32_t width, int32_t height, int32_t bits) {
  const int32_t r = kit_create(out, width, height, bits, bm->row_order);
  if (r < 0) return r;
  out->x_res = bm->x_res;
  out->y_res = bm->y_res;
  out->colour_order = bm->colour_order;
  // Palette entries only make sense at the same depth; with another depth the default palette set
  // by kit_create stays.
  if (bits == bm->bits_per_pixel) {
    out->colours = bm->colours;
    std::memcpy(out->palette, bm->palette, sizeof out->palette);
  }
  return kKitOk;
}

// Puts `fresh` in the place of `bm`, keeping the lock count.
void replace(KitBitmap* bm, KitBitmap* fresh) {
  // The count must be taken over first, since kit_free sets it to 0. After the struct copy bm owns
  // the rows of fresh, so the caller must not free fresh, and row pointers taken from bm earlier
  // are no longer valid.
  fresh->locks = bm->locks;
  kit_free(bm);
  *bm = *fresh;
}

// The pixel value of a 0xRRGGBB colour in this bitmap.
uint32_t colour_value(const KitBitmap* bm, uint32_t rgb) {
  const int32_t r = int32_t(rgb >> 16 & 255), g = int32_t(rgb >> 8 & 255), b = int32_t(rgb & 255);
  // The result has the layout of get_px, first stored byte on top: 0x112233 becomes 0x332211 in a
  // blue-first bitmap.
  if (bm->bits_per_pixel == 24) return bm->colour_order == kKitBgr ? uint32_t(b << 16 | g << 8 | r) : rgb;
  uint32_t best = 0;
  int32_t best_d = INT32_MAX;
  for (int32_t i = 0; i < bm->colours; ++i) {
    const int32_t dr = bm->palette[i][0] - r, dg = bm->palette[i][1] - g, db = bm->palette[i][2] - b;
    const int32_t d = dr * dr + dg * dg + db * db;
    // The strict comparison keeps the lowest index among equally near entries. The largest
    // distance, 3 * 255 * 255 = 195075, fits easily.
    if (d < best_d) {
      best_d = d;
      best = uint32_t(i);
    }
  }
  return best;
}

// True only when index i stands for grey level i throughout, so that indices can be averaged like
// brightness. A 1-bit bitmap never qualifies.
bool grey_palette(const KitBitmap* bm) {
  if (bm->bits_per_pixel != 8) return false;
  for (int32_t i = 0; i < 256; ++i)
    if (bm->palette[i][0] != i || bm->palette[i][1] != i || bm->palette[i][2] != i) return false;
  return true;
}

int32_t channels(const KitBitmap* bm) { return bm->bits_per_pixel == 24 ? 3 : 1; }

// Channel c (0 the first byte) of a pixel value.
int32_t channel(uint32_t v, int32_t c, int32_t n) { return n == 1 ? int32_t(v) : int32_t(v >> (16 - 8 * c) & 255); }

}  // namespace

uint32_t kit_colour_value(const KitBitmap* bm, uint32_t rgb) { return colour_value(bm, rgb); }
uint32_t kit_get_pixel(const KitBitmap* bm, int32_t x, int32_t y) {
  return get_px(logical_row(bm, y), x, bm->bits_per_pixel);
}
void kit_set_pixel(KitBitmap* bm, int32_t x, int32_t y, uint32_t value) {
  put_px(logical_row(bm, y), x, bm->bits_per_pixel, value);
}

int32_t kit_create(KitBitmap* bm, int32_t width, int32_t height, int32_t bits, int32_t row_order) {
  if (!bm || (bits != 1 && bits != 8 && bits != 24) || (row_order != kKitTopDown && row_order != kKitBottomUp))
    return kKitBadArgument;
  // Clearing comes before the size check and the allocation, so a failure in either leaves the
  // bitmap unallocated. Rows held before the call are not freed here; the caller has to do that
  // first.
  std::memset(bm, 0, sizeof *bm);
  if (rim_check_size(width, height, bits) < 0) return kKitBadImage;
  const int32_t bpl = line_bytes(width, bits);
  // Zeroed rows mean a white page at 1 bit, where entry 0 is white, and a black one at 8 bits.
  bm->data = static_cast<uint8_t*>(std::calloc(size_t(bpl), size_t(height)));
  if (!bm->data) return kKitNoMemory;
  bm->flags = kKitAllocated;
  bm->width = width;
  bm->height = height;
  bm->bits_per_pixel = bits;
  bm->bytes_per_line = bpl;
  bm->row_order = row_order;
  if (bits == 1) {
    bm->colours = 2;
    // Only entry 0 is made white; entry 1 is already black from the clearing above.
    std::memset(bm->palette[0], 255, 3);
  } else if (bits == 8) {
    bm->colours = 256;
    for (int32_t i = 0; i < 256; ++i) std::memset(bm->palette[i], i, 3);
  }
  return kKitOk;
}

void kit_free(KitBitmap* bm) {
  if (!bm || !(bm->flags & kKitAllocated)) return;
  std::free(bm->data);
  bm->data = nullptr;
  // Dropping the flag makes a second kit_free do nothing and makes valid refuse the bitmap. Size
  // and palette fields keep their old values.
  bm->flags &= ~kKitAllocated;
  bm->locks = 0;
}

// The copy starts with a lock count of 0. dst is written only on success and its earlier rows are
// not freed, so it should not hold any when passed in.
int32_t kit_copy(KitBitmap* dst, const KitBitmap* src) {
  if (!valid(src) || !dst || dst == src) return kKitBadArgument;
  KitBitmap out;
  const int32_t r = make_like(&out, src, src->width, src->height, src->bits_per_pixel);
  if (r < 0) return r;
  std::memcpy(out.data, src->data, size_t(src->bytes_per_line) * size_t(src->height));
  *dst = out;
  return kKitOk;
}

// Answers the new count. The count is bookkeeping: the operations here carry it along but do not
// test it.
int32_t kit_lock(KitBitmap* bm) {
  if (!valid(bm)) return kKitBadArgument;
  return ++bm->locks;
}

int32_t kit_unlock(KitBitmap* bm) {
  if (!valid(bm) || bm->locks <= 0) return kKitBadArgument;
  // Lowers the count but answers kKitOk, not the count as kit_lock does.
  return --bm->locks, kKitOk;
}

uint8_t* kit_row(KitBitmap* bm, int32_t row) {
  if (!valid(bm) || row < 0 || row >= bm->height) return nullptr;
  return bm->data + int64_t(row) * bm->bytes_per_line;
}

int32_t kit_get_row(const KitBitmap* bm, int32_t row, uint8_t* buffer, int32_t bytes) {
  if (!valid(bm) || !buffer || row < 0 || row >= bm->height || bytes < 0) return kKitBadArgument;
  // A buffer shorter than the row receives its first bytes, a longer one is filled only up to
  // bytes_per_line; the answer tells how many were copied.
  const int32_t n = bytes < bm->bytes_per_line ? bytes : bm->bytes_per_line;
  std::memcpy(buffer, bm->data + int64_t(row) * bm->bytes_per_line, size_t(n));
  return n;
}

int32_t kit_put_row(KitBitmap* bm, int32_t row, const uint8_t* buffer, int32_t bytes) {
  if (!valid(bm) || !buffer || row < 0 || row >= bm->height || bytes < 0) return kKitBadArgument;
  const int32_t n = bytes < bm->bytes_per_line ? bytes : bm->bytes_per_line;
  std::memcpy(bm->data + int64_t(row) * bm->bytes_per_line, buffer, size_t(n));
  return n;
}

int32_t kit_get_palette(const KitBitmap* bm, int32_t first, int32_t count, uint8_t (*rgb)[3]) {
  // A 24-bit bitmap has 0 colours, so no entries can be read from it.
  if (!valid(bm) || !rgb || first < 0 || count < 0 || first + count > bm->colours) return kKitBadArgument;
  std::memcpy(rgb, bm->palette[first], size_t(count) * 3);
  return count;
}

int32_t kit_set_palette(KitBitmap* bm, int32_t first, int32_t count, const uint8_t (*rgb)[3]) {
  if (!valid(bm) || !rgb || first < 0 || count < 0 || first + count > bm->colours) return kKitBadArgument;
  std::memcpy(bm->palette[first], rgb, size_t(count) * 3);
  return count;
}

int32_t kit_invert(KitBitmap* bm) {
  if (!valid(bm)) return kKitBadArgument;
  const int32_t used = int32_t((int64_t(bm->width) * bm->bits_per_pixel + 7) / 8);
  // Mask for the last used byte of a 1-bit row: with width 10 two bytes are used and the mask is
  // 0xC0, keeping pixels 8 and 9. Whole bytes and deeper pixels keep 0xFF.
  const uint8_t keep = uint8_t(bm->bits_per_pixel == 1 && (bm->width & 7) ? 0xFF << (8 - (bm->width & 7)) : 0xFF);
  for (int32_t y = 0; y < bm->height; ++y) {
    uint8_t* row = bm->data + int64_t(y) * bm->bytes_per_line;
    for (int32_t i = 0; i < used; ++i) row[i] = uint8_t(~row[i]);
    row[used - 1] &= keep;  // bits past the width stay 0
  }
  return kKitOk;
}

int32_t kit_copy_1bit(KitBitmap* dst, const KitBitmap* src) {
  if (!valid(src) || !dst || dst == src) return kKitBadArgument;
  if (src->bits_per_pixel == 1) return kit_copy(dst, src);
  KitBitmap out;
  // The change of depth leaves the default palette, white at 0 and black at 1, and the rows are
  // zeroed. The loop therefore writes only dark pixels: brightness 127 becomes 1, 128 stays 0.
  const int32_t r = make_like(&out, src, src->width, src->height, 1);
  if (r < 0) return r;
  for (int32_t y = 0; y < src->height; ++y) {
    const uint8_t* in = logical_row(src, y);
    uint8_t* o = logical_row(&out, y);
    for (int32_t x = 0; x < src->width; ++x)
      if (brightness(src, get_px(in, x, src->bits_per_pixel)) < 128) put_px(o, x, 1, 1);
  }
  *dst = out;
  return kKitOk;
}

// A depth of 1 is refused here; kit_copy_1bit makes those, into a second bitmap.
int32_t kit_convert_bits(KitBitmap* bm, int32_t bits) {
  if (!valid(bm) || (bits != 8 && bits != 24)) return kKitBadArgument;
  if (bits == bm->bits_per_pixel && (bits == 24 || grey_palette(bm))) return kKitOk;
  KitBitmap out;
  const int32_t r = make_like(&out, bm, bm->width, bm->height, bits);
  if (r < 0) return r;
  for (int32_t y = 0; y < bm->height; ++y) {
    const uint8_t* in = logical_row(bm, y);
    uint8_t* o = logical_row(&out, y);
    for (int32_t x = 0; x < bm->width; ++x) {
      const uint32_t v = get_px(in, x, bm->bits_per_pixel);
      if (bits == 8) {
        o[x] = uint8_t(brightness(bm, v));
      } else if (bm->bits_per_pixel == 24) {
        put_px(o, x, 24, v);
      } else {
        const uint8_t* p = bm->palette[v];
        // Palette entries are red first, while the top byte of a value is stored first, so blue
        // goes on top for a blue-first bitmap.
        put_px(o, x, 24, out.colour_order == kKitBgr ? uint32_t(p[2] << 16 | p[1] << 8 | p[0])
                                                     : uint32_t(p[0] << 16 | p[1] << 8 | p[2]));
      }
    }
  }
  replace(bm, &out);
  return kKitOk;
}

int32_t kit_resize(KitBitmap* bm, int32_t width, int32_t height) {
  if (!valid(bm)) return kKitBadArgument;
  KitBitmap out;
  // The size check inside has to pass before the loops divide by width and height.
  const int32_t r = make_like(&out, bm, width, height, bm->bits_per_pixel);
  if (r < 0) return r;
  const int32_t bits = bm->bits_per_pixel;
  // Area averaging needs values that average: grey or colour, and a smaller page.
  const bool average = (bits == 24 || grey_palette(bm)) && width <= bm->width && height <= bm->height;
  const int32_t n = channels(bm);
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* o = logical_row(&out, y);
    // Box edges come from one formula, so neighbouring boxes meet without gap or overlap: 10 rows
    // shrunk to 4 have edges 0, 2, 5, 7 and 10. Without averaging only row y0 is read.
    const int32_t y0 = int32_t(int64_t(y) * bm->height / height);
    const int32_t y1 = average ? int32_t(int64_t(y + 1) * bm->height / height) : y0 + 1;
    for (int32_t x = 0; x < width; ++x) {
      const int32_t x0 = int32_t(int64_t(x) * bm->width / width);
      if (!average) {
        put_px(o, x, bits, get_px(logical_row(bm, y0), x0, bits));
        continue;
      }
      const int32_t x1 = int32_t(int64_t(x + 1) * bm->width / width);
      int64_t sum[3] = {0, 0, 0};
      for (int32_t sy = y0; sy < y1; ++sy) {
        const uint8_t* in = logical_row(bm, sy);
        for (int32_t sx = x0; sx < x1; ++sx) {
          const uint32_t v = get_px(in, sx, bits);
          for (int32_t c = 0; c < n; ++c) sum[c] += channel(v, c, n);
        }
      }
      // At least 1, because averaging is chosen only when neither side grows, which makes every
      // box at least one pixel wide and high.
      const int64_t count = int64_t(y1 - y0) * (x1 - x0);
      uint32_t v = 0;
      // Half the count rounds to nearest: 10 and 13 sum to 23, and (23 + 1) / 2 gives 12. Channel
      // 0 ends in the top byte, as put_px expects.
      for (int32_t c = 0; c < n; ++c) v = v << 8 | uint32_t((sum[c] + count / 2) / count);
      put_px(o, x, bits, v);
    }
  }
  replace(bm, &out);
  return kKitOk;
}

int32_t kit_set_row_order(KitBitmap* bm, int32_t row_order) {
  if (!valid(bm) || (row_order != kKitTopDown && row_order != kKitBottomUp)) return kKitBadArgument;
  if (row_order == bm->row_order) return kKitOk;
  uint8_t* top = bm->data;
  uint8_t* bottom = bm->data + int64_t(bm->height - 1) * bm->bytes_per_line;
  // Swaps rows pairwise from both ends until the pointers meet. With 5 rows, 0 and 4 then 1 and 3
  // change places and row 2 stays. The picture is the same, but a pointer from kit_row now shows
  // another logical row.
  for (; top < bottom; top += bm->bytes_per_line, bottom -= bm->bytes_per_line)
    std::swap_ranges(top, top + bm->bytes_per_line, bottom);
  bm->row_order = row_order;
  return kKitOk;
}

int32_t kit_rotate(KitBitmap* bm, int32_t angle, uint32_t flags, uint32_t fill, KitProgressFn progress,
                   void* progress_data) {
  if (!valid(bm)) return kKitBadArgument;
  angle %= 36000;
  // The remainder keeps the sign of the angle, so -9000 becomes 27000; from here on the angle lies
  // in 0 to 35999.
  if (angle < 0) angle += 36000;
  if (angle == 0) return kKitOk;
  const int32_t w = bm->width, h = bm->height, bits = bm->bits_per_pixel;
  const bool quarter = angle % 9000 == 0;
  const double t = angle * kPi / 18000.0, c = std::cos(t), s = std::sin(t);
  int32_t nw = w, nh = h;
  if (quarter && angle != 18000) {
    nw = h;
    nh = w;
  } else if (!quarter && (flags & kKitRotateResize)) {
    // The bounding box of the turned page: 100 x 100 at 45 degrees needs 141.42, so 142. The small
    // subtraction stops a rounding error just above a whole number from adding an empty column or
    // row. Without the flag the size stays and corners that turn outside are cut off.
    nw = int32_t(std::ceil(std::fabs(w * c) + std::fabs(h * s) - 1e-9));
    nh = int32_t(std::ceil(std::fabs(w * s) + std::fabs(h * c) - 1e-9));
  }
  KitBitmap out;
  const int32_t r = make_like(&out, bm, nw, nh, bits);
  if (r < 0) return r;
  // The sides have traded places, so the resolutions along them must too.
  if (angle == 9000 || angle == 27000) std::swap(out.x_res, out.y_res);
  const uint32_t background = colour_value(bm, fill);
  // Blending is limited to values that are levels; mixing indices of an arbitrary palette would
  // give unrelated colours.
  const bool interpolate = (flags & kKitRotateInterpolate) && (bits == 24 || grey_palette(bm));
  const int32_t n = channels(bm);
  // Both centres are needed, since the turn maps the centre of the new page onto that of the old
  // one even when the sizes differ.
  const double cx = w / 2.0, cy = h / 2.0, ncx = nw / 2.0, ncy = nh / 2.0;
  for (int32_t y = 0; y < nh; ++y) {
    // Asked before each row, with y rows finished. Only the new buffer has to be freed on a stop,
    // as bm has not been touched yet.
    if (progress && !progress(progress_data, y, nh)) {
      kit_free(&out);
      return kKitStopped;
    }
    uint8_t* o = logical_row(&out, y);
    for (int32_t x = 0; x < nw; ++x) {
      if (quarter) {
        // Exact: each pixel moves to its turned place.
        const int32_t sx = angle == 9000 ? y : angle == 18000 ? w - 1 - x : w - 1 - y;
        const int32_t sy = angle == 9000 ? h - 1 - x : angle == 18000 ? h - 1 - y : x;
        put_px(o, x, bits, get_px(logical_row(bm, sy), sx, bits));
        continue;
      }
      // The source point of this pixel's centre, turned back.
      const double dx = x + 0.5 - ncx, dy = y + 0.5 - ncy;
      // The inverse turn, with y growing downward. Adding 0.5 above measures from pixel centres
      // and subtracting it here returns to pixel indices, so a whole fx falls exactly on a source
      // column.
      const double fx = dx * c + dy * s + cx - 0.5, fy = -dx * s + dy * c + cy - 0.5;
      uint32_t v = background;
      if (interpolate) {
        const int32_t x0 = int32_t(std::floor(fx)), y0 = int32_t(std::floor(fy));
        const double ax = fx - x0, ay = fy - y0;
        // Starting at -1 lets the page's edge blend into the fill: fx = -0.25 gives x0 = -1 and ax
        // = 0.75, so column 0 counts three quarters and the fill one quarter. Further out none of
        // the four neighbours is in the page and the plain fill stays.
        if (x0 >= -1 && y0 >= -1 && x0 < w && y0 < h) {
          double acc[3] = {0, 0, 0};
          for (int32_t k = 0; k < 4; ++k) {
            const int32_t px = x0 + (k & 1), py = y0 + (k >> 1);
            // Bit 0 of k picks the right column and bit 1 the lower row. The four weights add up
            // to 1: ax = 0.25 and ay = 0.5 give 0.375, 0.125, 0.375 and 0.125.
            const double wgt = ((k & 1) ? ax : 1 - ax) * ((k >> 1) ? ay : 1 - ay);
            const uint32_t pv = px >= 0 && py >= 0 && px < w && py < h ? get_px(logical_row(bm, py), px, bits) : background;
            for (int32_t ch = 0; ch < n; ++ch) acc[ch] += wgt * channel(pv, ch, n);
          }
          v = 0;
          // Weights that are not negative and add up to 1 keep the rounded channel within 0 to
          // 255, so it cannot spill into its neighbour's byte.
          for (int32_t ch = 0; ch < n; ++ch) v = v << 8 | uint32_t(std::lround(acc[ch]));
        }
      } else {
        // Without interpolation the nearest source pixel is taken whole, so no value appears that
        // is not in the page or the fill.
        const int32_t sx = int32_t(std::lround(fx)), sy = int32_t(std::lround(fy));
        if (sx >= 0 && sy >= 0 && sx < w && sy < h) v = get_px(logical_row(bm, sy), sx, bits);
      }
      put_px(o, x, bits, v);
    }
  }
  // Reports completion only; the answer is ignored because the picture is finished.
  if (progress) progress(progress_data, nh, nh);
  replace(bm, &out);
  return kKitOk;
}
