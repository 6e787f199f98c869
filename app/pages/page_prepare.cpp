// Normalisation, aspect, resolution and reduction rules, binarisation and deskew of a page.
// Grey and colour sources are read row by row through a reader over the kit bitmap (rows
// mirrored for bottom-up bitmaps), so the binariser and the grey skew detection make no
// second full-size copy of the page; progress is set every 256 rows read.
#include "app/pages/page_prepare.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/images/rotate_bilevel.h"
#include "app/images/rotate_grey.h"
#include "app/images/skew_detect.h"
#include "engine/bits/binarize_core.h"

namespace {

// Row reader over a kit bitmap: mode 0 restarts at the first row, 1 gives the next.
struct RowReader {
  const KitBitmap* bm;
  // Bytes of pixels copied per row, without the padding that bytes_per_line may include.
  int32_t row_bytes;
  // Next row to give, counted from the top of the picture whatever the storage order.
  int32_t next;
  // Rows given over all passes; a restart does not reset it, so progress never runs backwards.
  int32_t calls;
  // Set to twice the height by the callers, so a source read in two full passes ends at the total.
  int32_t total;
  PrepProgress progress;
};

// Copies one row to out, which must hold row_bytes. Mode 0 rewinds and gives the first row in the
// same call. The answer is -1 once the rows have run out, and nothing is copied then.
int32_t read_row(RowReader* r, int32_t mode, void* out) {
  if (mode == 0) r->next = 0;
  if (r->next >= r->bm->height) return -1;
  // In a bottom-up bitmap of 100 rows, row 0 of the picture is stored row 99.
  const int32_t stored = r->bm->row_order == kKitBottomUp ? r->bm->height - 1 - r->next : r->next;
  std::memcpy(out, r->bm->data + size_t(stored) * size_t(r->bm->bytes_per_line), size_t(r->row_bytes));
  ++r->next;
  if (++r->calls % 256 == 0 && r->progress) r->progress(r->calls, r->total);
  return 0;
}

// The binariser and the skew detection expect callbacks of different types, so read_row has one
// wrapper for each.
int32_t ZEL_CALL bin_reader(void* source, int32_t mode, void* row) {
  return read_row(static_cast<RowReader*>(source), mode, row);
}
int32_t rot_reader(void* ctx, int32_t mode, uint8_t* row) { return read_row(static_cast<RowReader*>(ctx), mode, row); }

// Blocks come zeroed from the C heap, which is why pp_binarize can release its output with
// std::free directly.
void* ZEL_CALL bin_alloc(uint32_t size) { return std::calloc(1, size); }
int32_t ZEL_CALL bin_free(void* block) {
  std::free(block);
  return 0;
}

// Sum of the three components, 0 to 765. It does not depend on the colour order and serves only to
// compare two palette entries.
int32_t brightness(const uint8_t* rgb) { return rgb[0] + rgb[1] + rgb[2]; }

// 1 for a grey palette in order: index i is (i, i, i) scaled to 8 bits, black first.
bool grey_ordered(const KitBitmap& bm) {
  // Levels may repeat and need not be evenly spaced; a coloured entry or a step down to a darker
  // one fails the test. An empty palette fails too.
  for (int32_t i = 0; i < bm.colours; ++i) {
    const uint8_t* c = bm.palette[i];
    if (c[0] != c[1] || c[1] != c[2]) return false;
    if (i > 0 && c[0] < bm.palette[i - 1][0]) return false;
  }
  return bm.colours > 0;
}

// The pixel type of a source for the binariser and the skew detection: 1 grey, 2 BGR, 3 RGB.
int32_t pixel_type(const KitBitmap& bm) { return bm.bits_per_pixel == 8 ? 1 : bm.colour_order == kKitBgr ? 2 : 3; }

}  // namespace

// Groups the negative error codes into the few numbers used by the caller. A code not listed, 0
// and positive values included, gives 0.
int32_t pp_map_error(int32_t r) {
  switch (r) {
    case -2: case -11: case -12: case -15: return 6;
    case -4: case -7: case -13: case -14: return 5;
    case -6: case -8: case -9: case -10: return 4;
    case -5: return 36;
    case -1: case -3: return 35;
    default: return 0;
  }
}

// Leaves one of three forms in bm, with the top row first: bilevel with black at 1, 8-bit ordered
// grey, or 24-bit colour. On failure after the first load, no bitmap is left for the caller to
// free.
int32_t pp_load_image_file(const char* path, KitBitmap* bm, int32_t bits, int32_t order, int32_t page) {
  int32_t r = kit_load(path, bm, bits, order, page);
  if (r != kKitOk) return r;
  const bool bilevel = bm->bits_per_pixel == 1;
  // Two equally bright entries count as black at 1, so such a file is not inverted.
  const bool black_at_1 = bilevel && brightness(bm->palette[1]) <= brightness(bm->palette[0]);
  if ((bilevel && black_at_1) || bm->bits_per_pixel == 24 || (bm->bits_per_pixel == 8 && grey_ordered(*bm))) {
    // kept as it is
  } else if (bilevel) {
    // Index 0 is the darker one here. Swapping the palette and inverting the pixels together keeps
    // the picture the same while the bits change meaning; doing only one of them would give a
    // negative.
    uint8_t swapped[2][3];
    std::memcpy(swapped[0], bm->palette[1], 3);
    std::memcpy(swapped[1], bm->palette[0], 3);
    kit_set_palette(bm, 0, 2, swapped);
    kit_invert(bm);
  } else {
    // Other depths and palettes, such as 8-bit colour, are read again from the file as 24-bit. The
    // first bitmap is freed before bm is reused.
    kit_free(bm);
    r = kit_load(path, bm, 24, order, page);
    if (r != kKitOk) return r;
  }
  if (bm->row_order != kKitTopDown) {
    r = kit_set_row_order(bm, kKitTopDown);
    if (r != kKitOk) {
      kit_free(bm);
      return r;
    }
  }
  return kKitOk;
}

// Doubles the side with about half the resolution of the other. Answers 1 when the height was
// doubled, 2 when the width was, and 0 when nothing was done or a resolution is unknown. A kit
// error is passed on with the resolutions unchanged.
int32_t pp_fix_aspect(KitBitmap* bm) {
  const int32_t x = bm->x_res, y = bm->y_res;
  if (x <= 0 || y <= 0) return 0;
  // The ratio y to x in tenths, rounded down. 204 by 98 dpi gives 980 / 204 = 4, so the height
  // doubles and y_res becomes 196; 100 by 200 gives 20, so the width doubles; equal resolutions
  // give 10 and are left alone.
  const int64_t r = int64_t(y) * 10 / x;
  if (r > 3 && r <= 6) {
    const int32_t k = kit_resize(bm, bm->width, bm->height * 2);
    if (k != kKitOk) return k;
    bm->y_res = y * 2;
    return 1;
  }
  if (r > 17 && r <= 22) {
    const int32_t k = kit_resize(bm, bm->width * 2, bm->height);
    if (k != kKitOk) return k;
    bm->x_res = x * 2;
    return 2;
  }
  return 0;
}

int32_t pp_page_resolution(bool force_300, bool enlarged, int32_t width, int32_t x_res) {
  if (force_300) return 300;
  // An enlarged page is taken as 8 inches wide, with the result rounded down to a multiple of ten
  // and at least 300. A width of 2700 gives 337 and so 330; 2699 still gives 300.
  if (enlarged) return width / 300 > 8 ? width / 8 / 10 * 10 : 300;
  return x_res;
}

// Chosen so that the reduced page stays at 300 dpi or more: 600 / 2, 900 / 3, 1200 / 4 and 1500 /
// 5 are all 300. Below 600 the answer is 0, not 1, so test it before dividing.
int32_t pp_reduction_divisor(int32_t resolution) {
  return resolution >= 1500 ? 5 : resolution >= 1200 ? 4 : resolution >= 900 ? 3 : resolution >= 600 ? 2 : 0;
}

// Gives a new page that the caller owns, or null on failure; src is only read. A bilevel source is
// copied row by row. For other sources a negative b selects the adaptive threshold, where a merely
// switches smoothing on, and otherwise a and b go to the fixed threshold.
PageBitmap* pp_binarize(const KitBitmap* src, int32_t a, int32_t b, bool enlarged, PrepProgress progress) {
  if (!src || !(src->flags & kKitAllocated)) return nullptr;
  const int32_t w = src->width, h = src->height;
  if (src->bits_per_pixel == 1) {
    KitBitmap copy{};
    if (kit_copy_1bit(&copy, src) != kKitOk) return nullptr;
    // The page gets the copy's own row length, because the loop below copies whole rows, padding
    // included.
    PageBitmap* bm = pbm_create(copy.x_res, w, h, copy.bytes_per_line);
    if (bm) {
      // Index 0 is the darker one, so the bits are turned over to make black 1 in the page.
      const bool invert = brightness(copy.palette[0]) < brightness(copy.palette[1]);
      for (int32_t y = 0; y < h; ++y) {
        const int32_t stored = copy.row_order == kKitBottomUp ? h - 1 - y : y;
        const uint8_t* in = copy.data + size_t(stored) * size_t(copy.bytes_per_line);
        uint8_t* out = pbm_row(bm, y);
        for (int32_t i = 0; i < copy.bytes_per_line; ++i) out[i] = invert ? uint8_t(~in[i]) : in[i];
      }
      bm->y_resolution = copy.y_res;
    }
    kit_free(&copy);
    return bm;
  }
  const int32_t type = pixel_type(*src);
  // Rows are rounded up to 4 bytes: a width of 2550 gives 2581 / 32 = 80 words, or 320 bytes.
  const int32_t row_size = (w + 31) / 32 * 4;
  auto* out = static_cast<uint8_t*>(bin_alloc_checked(bin_alloc, uint64_t(row_size) * uint64_t(h)));
  if (!out) return nullptr;
  RowReader reader{src, w * (type == 1 ? 1 : 3), 0, 0, 2 * h, progress};
  if (progress) progress(0, 2 * h);
  // Stays -1 when the settings cannot be created, so that case ends in null like a failed
  // threshold.
  int32_t r = -1;
  if (b < 0) {
    BinSettings* s = bin_settings_create(bin_alloc, bin_free, bin_reader);
    if (s) {
      // The locals do not match the setters by name: contrast goes to bin_set_dark_level and last
      // to bin_set_deviation, while bin_set_contrast gets the constant 32.
      uint8_t level = a ? 252 : 0, contrast = 128, min_threshold = 96;
      int8_t last = 127;
      if (enlarged) level = 0, last = 0, contrast = 64, min_threshold = 48;
      // Smoothing is off at 150 dpi or less, whatever a says; an x_res of 0 falls under this too.
      if (src->x_res <= 150) level = 0;
      bin_set_smoothing(s, level);
      bin_set_gradient(s, 40);
      bin_set_contrast(s, 32);
      bin_set_dark_level(s, contrast);
      bin_set_min_threshold(s, min_threshold);
      bin_set_clip(s, 0);
      bin_set_deviation(s, last);
      r = bin_threshold_adaptive(s, &reader, type, w, 0, w, 0, h, out);
      bin_settings_free(s);
    }
  } else {
    r = bin_fixed_smoothed(a, uint8_t(b), bin_alloc, bin_free, bin_reader, &reader, type, w, 0, w, 0, h, out);
  }
  PageBitmap* bm = r == 0 ? pbm_create(src->x_res, w, h, row_size) : nullptr;
  if (bm) {
    for (int32_t y = 0; y < h; ++y) pbm_put_row(bm, y, out + size_t(y) * size_t(row_size));
    bm->y_resolution = src->y_res;
  }
  std::free(out);
  return bm;
}

// Puts src into top-down order in place, so the caller's bitmap may change even though its pixels
// are otherwise only read.
bool pp_ready_page(KitBitmap* src, int32_t resolution, bool stated, ReadyPage* out) {
  if (!src || !(src->flags & kKitAllocated) || src->width < 1 || src->height < 1) return false;
  if (src->row_order != kKitTopDown && kit_set_row_order(src, kKitTopDown) != kKitOk) return false;
  PageInput in;
  in.width = src->width;
  in.rows = src->height;
  in.stride = src->bytes_per_line;
  in.resolution = resolution;
  in.stated = stated;
  // Declared out here because in.pixels may point into it until pr_prepare returns.
  std::vector<uint8_t> bits;
  if (src->bits_per_pixel == 1) {
    // Black at 1, as the preparation takes bilevel pages.
    const bool invert = brightness(src->palette[0]) < brightness(src->palette[1]);
    if (invert) {
      bits.assign(src->data, src->data + size_t(src->bytes_per_line) * size_t(src->height));
      for (uint8_t& b : bits) b = uint8_t(~b);
      // The padding after the last pixel stays white.
      const int32_t whole = src->width / 8, spare = src->width % 8;
      for (int32_t y = 0; y < src->height; ++y) {
        uint8_t* row = &bits[size_t(y) * size_t(src->bytes_per_line)];
        // Inverting has set the padding bits. For width 13, spare is 5 and 0xFF00 >> 5 ends in
        // 0xF8, which keeps the five pixels and clears the other three bits; with 4-byte rows,
        // bytes 2 and 3 are then cleared below.
        if (spare) row[whole] &= uint8_t(0xFF00 >> spare);
        if (whole + (spare ? 1 : 0) < src->bytes_per_line)
          std::memset(row + whole + (spare ? 1 : 0), 0, size_t(src->bytes_per_line - whole - (spare ? 1 : 0)));
      }
    }
    in.pixels = invert ? bits.data() : src->data;
    in.type = 0;
  } else {
    in.pixels = src->data;
    in.type = pixel_type(*src);
  }
  return pr_prepare(in, out);
}

int32_t pp_judged_resolution(KitBitmap* src) {
  ReadyPage ready;
  // The 300 is passed as not stated, and the answer comes from the prepared page. 0 means the page
  // could not be prepared.
  return pp_ready_page(src, 300, false, &ready) ? pr_source_resolution(ready) : 0;
}

bool pp_skew_matters(int32_t slope, int32_t denominator) {
  if (slope == 0 || denominator == 0) return false;
  // The slope in 512ths, cut towards zero, computed in 64 bits so the product cannot overflow. 7 /
  // 1024 gives 3 and is ignored; 8 / 1024 gives 4, about 0.45 degrees, and is worth turning.
  const int64_t s = int64_t(slope) * 512 / denominator;
  return s > 3 || s < -3;
}

// Answers 1 when src was replaced by the turned page, 0 when it was left as it is, and -1 on
// failure. In the last two cases src still holds its old pixels.
int32_t pp_deskew_colour(KitBitmap* src, PrepProgress progress) {
  if (!src || !(src->flags & kKitAllocated) || src->bits_per_pixel == 1) return -1;
  const int32_t w = src->width, h = src->height, type = pixel_type(*src), bpp = type == 1 ? 1 : 3;
  RowReader reader{src, w * bpp, 0, 0, 2 * h, progress};
  int32_t slope = 0, den = 512;
  if (rot_detect_skew_grey(rot_reader, &reader, type, h, w, &slope, &den) < 0) return -1;
  if (!pp_skew_matters(slope, den)) return 0;
  int32_t h2 = 0, w2 = 0;
  // A rotated size that cannot be used counts as nothing to do, not as a failure.
  if (rot_rotated_size(slope, den, h, w, &h2, &w2) < 0 || h2 <= 0 || w2 <= 0) return 0;
  std::vector<uint8_t> buffer;
  try {
    buffer.resize(size_t(h2) * size_t(w2) * size_t(bpp));
  } catch (...) {
    return -1;
  }
  // The rotation works in place: it takes the source rows packed w * bpp bytes apart from the
  // start of the buffer and leaves the result packed w2 * bpp apart. The copy therefore drops the
  // row padding and sets the rows top down.
  for (int32_t y = 0; y < h; ++y) {
    const int32_t stored = src->row_order == kKitBottomUp ? h - 1 - y : y;
    std::memcpy(&buffer[size_t(y) * size_t(w) * size_t(bpp)], src->data + size_t(stored) * size_t(src->bytes_per_line),
                size_t(w) * size_t(bpp));
  }
  if (rot_rotate_shear(slope, den, bpp, buffer.data(), h, w, h2, w2, progress) != 0) return -1;
  KitBitmap turned{};
  // The new bitmap is made before the old one is freed, so running out of memory here does not
  // lose the page.
  if (kit_create(&turned, w2, h2, bpp * 8, kKitTopDown) != kKitOk) return -1;
  turned.colour_order = src->colour_order;
  turned.x_res = turned.y_res = src->x_res;
  for (int32_t y = 0; y < h2; ++y)
    std::memcpy(kit_row(&turned, y), &buffer[size_t(y) * size_t(w2) * size_t(bpp)], size_t(w2) * size_t(bpp));
  // The old pixels are released first; the assignment then hands the pixels of turned to src, so
  // turned must not be freed.
  kit_free(src);
  *src = turned;
  return 1;
}

// Answers 1 when *page was replaced, 0 when the skew is too small, -1 for an invalid page or
// failed detection, -2 when the new page cannot be created and -3 when the rotation fails. Except
// after 1, *page is still the old page.
int32_t pp_deskew_bilevel(PageBitmap** page, int32_t resolution, PrepProgress progress) {
  PageBitmap* bm = page ? *page : nullptr;
  if (!pbm_is_valid(bm)) return -1;
  int32_t slope = 0, den = 512, h2 = 0, w2 = 0;
  // The detection also gives the size of the turned page, so no separate size call is needed as in
  // the colour case.
  if (rot_detect_skew_bilevel(bm->row_pointer, bm->rows, bm->width, bm->stride, &slope, &den, &h2, &w2) != 0)
    return -1;
  if (!pp_skew_matters(slope, den)) return 0;
  PageBitmap* turned = pbm_create(resolution, w2, h2, 0);
  if (!turned) return -2;
  if (rot_rotate_bilevel(slope, den, bm->row_pointer, bm->rows, bm->width, bm->stride, turned->row_pointer, h2, w2,
                         turned->stride, progress) != 0) {
    pbm_destroy(turned);
    return -3;
  }
  // Frees the old page only after the rotation has succeeded; other pointers to it or its rows are
  // invalid from here on.
  pbm_destroy(bm);
  *page = turned;
  return 1;
}
