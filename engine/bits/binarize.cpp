/*
 * Turns a grey or colour page into a 1-bit bitmap by one of two routes. At normal size a temporary
 * settings block is filled and handed to the streaming converters, which hold just a few rows at a
 * time. The enlarged route loads the whole rectangle as grey, doubles it in place as often as
 * asked, picks a threshold and packs the result. Both routes take their memory and rows through
 * the caller's callbacks, and bin_make_page_bitmap chooses between them and allocates the bitmap
 * it returns.
 */
#include "engine/bits/binarize.h"

#include <cstring>

// Each getter answers 0 and stores the field, or answers -1 and leaves *out as it was when either
// pointer is null.
#define BIN_GETTER(name, field, type)              \
  int32_t name(const BinSettings* s, type* out) {  \
    if (!s || !out) return -1;                     \
    *out = s->field;                               \
    return 0;                                      \
  }
BIN_GETTER(bin_get_smoothing, smoothing, uint8_t)
BIN_GETTER(bin_get_threshold, threshold, uint8_t)
BIN_GETTER(bin_get_gradient, gradient, uint8_t)
BIN_GETTER(bin_get_contrast, contrast, uint8_t)
BIN_GETTER(bin_get_dark_level, dark_level, uint8_t)
BIN_GETTER(bin_get_min_threshold, min_threshold, uint8_t)
BIN_GETTER(bin_get_clip, clip, uint8_t)
BIN_GETTER(bin_get_deviation, deviation, int8_t)
#undef BIN_GETTER

int32_t bin_fixed(uint8_t smoothing, uint8_t threshold, BinAllocFn alloc, BinFreeFn free, BinRowReader read_row,
                  void* source, int32_t type, int32_t row_length, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                  uint8_t* output) {
  BinSettings* s = bin_settings_create(alloc, free, read_row);
  if (!s) return -1;
  // The fields not set here keep the values from bin_settings_create, so clip is 0 and no grey
  // value is capped.
  bin_set_smoothing(s, smoothing);
  bin_set_threshold(s, threshold);
  const int32_t r = bin_threshold_fixed(s, source, type, row_length, x0, x1, y0, y1, output);
  bin_settings_free(s);
  return r;
}

// Common body of the four adaptive wrappers. Just the dark level, the minimum threshold and the
// deviation come from the set; gradient and contrast stay at the 40 and 32 that
// bin_settings_create gives them.
static int32_t adaptive_with_set(const BinAdaptiveSet& set, uint8_t smoothing, BinAllocFn alloc, BinFreeFn free,
                                 BinRowReader read_row, void* source, int32_t type, int32_t row_length, int32_t x0,
                                 int32_t x1, int32_t y0, int32_t y1, uint8_t* output) {
  BinSettings* s = bin_settings_create(alloc, free, read_row);
  if (!s) return -1;
  bin_set_smoothing(s, smoothing);
  bin_set_dark_level(s, set.dark_level);
  bin_set_min_threshold(s, set.min_threshold);
  bin_set_deviation(s, set.deviation);
  const int32_t r = bin_threshold_adaptive(s, source, type, row_length, x0, x1, y0, y1, output);
  // Reached after a failed conversion too, so the block is released on both outcomes while r keeps
  // the answer.
  bin_settings_free(s);
  return r;
}

int32_t bin_adaptive_standard(uint8_t smoothing, BinAllocFn alloc, BinFreeFn free, BinRowReader read_row,
                              void* source, int32_t type, int32_t row_length, int32_t x0, int32_t x1, int32_t y0,
                              int32_t y1, uint8_t* output) {
  return adaptive_with_set(kBinStandardSet, smoothing, alloc, free, read_row, source, type, row_length, x0, x1, y0,
                           y1, output);
}

int32_t bin_adaptive_light(uint8_t smoothing, BinAllocFn alloc, BinFreeFn free, BinRowReader read_row, void* source,
                           int32_t type, int32_t row_length, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                           uint8_t* output) {
  return adaptive_with_set(kBinLightSet, smoothing, alloc, free, read_row, source, type, row_length, x0, x1, y0, y1,
                           output);
}

int32_t bin_adaptive_standard_smoothed(int32_t flag, BinAllocFn alloc, BinFreeFn free, BinRowReader read_row,
                                       void* source, int32_t type, int32_t row_length, int32_t x0, int32_t x1,
                                       int32_t y0, int32_t y1, uint8_t* output) {
  // Smoothing 252 leaves the centre pixel a weight of 256 - 252 = 4 against 8 for its neighbours
  // together; 0 turns smoothing off.
  return adaptive_with_set(kBinStandardSet, flag ? 252 : 0, alloc, free, read_row, source, type, row_length, x0, x1,
                           y0, y1, output);
}

int32_t bin_adaptive_light_smoothed(int32_t flag, BinAllocFn alloc, BinFreeFn free, BinRowReader read_row,
                                    void* source, int32_t type, int32_t row_length, int32_t x0, int32_t x1,
                                    int32_t y0, int32_t y1, uint8_t* output) {
  // Smoothing 248 gives the centre pixel a weight of 8, equal to its eight neighbours together, so
  // this blurs less than 252 does.
  return adaptive_with_set(kBinLightSet, flag ? 248 : 0, alloc, free, read_row, source, type, row_length, x0, x1, y0,
                           y1, output);
}

// ---- Enlarged output ----

void bin_upscale2_in_place(uint8_t* grey, int32_t width, int32_t height) {
  // Also keeps w - 1 below from wrapping around, as it is unsigned.
  if (width <= 0 || height <= 0) return;
  // Rows 10 20 / 30 40 become 10 10 15 20 / 20 20 25 30 / 30 30 35 40 / 30 30 35 40: each source
  // pixel lands on the odd column of an even row, and the gaps get the halved sums.
  const size_t w = static_cast<size_t>(width), w2 = 2 * w;
  // Even rows, from the last backwards so that no source row is overwritten unread;
  // within a row from the right, as output row 0 starts where source row 0 does.
  for (int32_t r = height - 1; r >= 0; --r) {
    const uint8_t* src = grey + static_cast<size_t>(r) * w;
    uint8_t* out = grey + static_cast<size_t>(2 * r) * w2;
    for (size_t j = w - 1; j >= 1; --j) {
      // Both sources are read before the writes to 2j and 2j + 1, which for j >= 1 lie to the
      // right of everything still to be read in this row.
      const uint8_t cur = src[j], left = src[j - 1];
      out[2 * j + 1] = cur;
      out[2 * j] = static_cast<uint8_t>((left + cur) >> 1);
    }
    const uint8_t first = src[0];
    out[1] = first;
    out[0] = first;
  }
  // Odd rows: the halved sum of the even rows around them; the last repeats the one before.
  for (int32_t r = 0; r < height - 1; ++r) {
    // Runs after all even rows are in place, since the row below is an input here. With a height
    // of 1 the loop does nothing and the copy at the end fills row 1.
    uint8_t* out = grey + static_cast<size_t>(2 * r + 1) * w2;
    const uint8_t* above = out - w2;
    const uint8_t* below = out + w2;
    for (size_t j = 0; j < w2; ++j) out[j] = static_cast<uint8_t>((above[j] + below[j]) >> 1);
  }
  uint8_t* last = grey + static_cast<size_t>(2 * height - 1) * w2;
  std::memcpy(last, last - w2, w2);
}

// Tries each level k as a split into greys up to k and greys above it, and scores it by the
// squared distance of both class means from the overall mean, weighted by class size. The
// histogram is built once, so a trial costs just two running sums.
void bin_auto_threshold(const uint8_t* grey, uint64_t n, uint8_t* threshold, int32_t* inverted) {
  uint64_t hist[256] = {};
  for (uint64_t i = 0; i < n; ++i) ++hist[grey[i]];
  uint64_t sum = 0;
  for (int32_t v = 0; v < 256; ++v) sum += hist[v] * static_cast<uint64_t>(v);
  const int64_t mean = n ? static_cast<int64_t>(sum / n) : 0;
  uint64_t below = 0, below_sum = 0;
  double best = 0.0;
  int32_t level = 0;
  for (int32_t k = 0; k < 256; ++k) {
    below += hist[k];
    below_sum += hist[k] * static_cast<uint64_t>(k);
    // An empty class gets mean 0 merely to avoid dividing by zero; its weight of 0 removes it from
    // the score.
    const int64_t m0 = below ? static_cast<int64_t>(below_sum / below) : 0;
    const uint64_t above = n - below;
    const int64_t m1 = above ? static_cast<int64_t>((sum - below_sum) / above) : 0;
    const double d0 = static_cast<double>(m0 - mean), d1 = static_cast<double>(m1 - mean);
    const double score = static_cast<double>(below) * d0 * d0 + static_cast<double>(above) * d1 * d1;
    // The strict comparison keeps the lowest of equally good levels. An image of a single grey
    // never scores above 0, so its level stays 0 and it is not inverted.
    if (score > best) {
      best = score;
      level = k;
    }
  }
  uint64_t darker = 0;
  // Inversion needs more than half of the pixels below the level: of 10 pixels, 5 leave the
  // polarity normal and 6 invert it.
  for (int32_t v = 0; v < level; ++v) darker += hist[v];
  *threshold = static_cast<uint8_t>(level);
  *inverted = 2 * darker > n ? 1 : 0;
}

void bin_threshold_grey(const uint8_t* grey, int32_t width, int32_t height, uint8_t threshold, int32_t inverted,
                        uint8_t* output) {
  const size_t stride = static_cast<size_t>(bm_stride_for(width));
  for (int32_t y = 0; y < height; ++y) {
    // Grey rows follow each other without padding, while output rows are bm_stride_for(width)
    // bytes apart.
    const uint8_t* row = grey + static_cast<size_t>(y) * static_cast<size_t>(width);
    uint8_t* out = output + static_cast<size_t>(y) * stride;
    if (inverted)
      bin_pack_row_at_least(row, width, threshold, out);
    else
      bin_pack_row_below(row, width, threshold, out);
    // Bytes past the last pixel stay clear.
    const size_t used = (static_cast<size_t>(width) + 7) / 8;
    std::memset(out + used, 0, stride - used);
  }
}

int32_t bin_enlarged_bitmap(int32_t fixed, int32_t threshold, int32_t power, BinAllocFn alloc, BinFreeFn free,
                            BinRowReader read_row, void* source, int32_t type, int32_t row_length, int32_t x0,
                            int32_t x1, int32_t y0, int32_t y1, uint8_t* output) {
  if (!alloc || !free || !read_row || !output || power < 0 || power > 2) return -1;
  if (!bin_rect_valid(type, row_length, x0, x1, y0, y1)) return -1;
  const int32_t w = x1 - x0, h = y1 - y0;
  const uint64_t scale = 1ull << power;
  // The buffer has its final size from the start because the doubling works in place: 100 x 50
  // pixels at power 2 need 16 * 5000 = 80000 bytes, of which the first 5000 are filled by reading.
  const uint64_t big = scale * scale * static_cast<uint64_t>(w) * static_cast<uint64_t>(h);
  uint8_t* grey = static_cast<uint8_t*>(bin_alloc_checked(alloc, big));
  if (!grey) return -1;
  // The reader delivers whole source rows, so this buffer is sized by row_length and not by the
  // width of the rectangle.
  const uint64_t row_bytes = static_cast<uint64_t>(row_length) * static_cast<uint64_t>(bin_pixel_bytes(type));
  uint8_t* row = static_cast<uint8_t*>(bin_alloc_checked(alloc, row_bytes));
  if (!row) {
    free(grey);
    return -1;
  }
  // Mode 0 restarts the source and delivers row 0; each mode 1 call moves one row on. After y0
  // further reads the buffer holds the first row of the rectangle.
  int32_t result = read_row(source, 0, row) < 0 ? -1 : 0;
  for (int32_t i = 0; result == 0 && i < y0; ++i)
    if (read_row(source, 1, row) < 0) result = -1;
  for (int32_t y = 0; result == 0 && y < h; ++y) {
    // The first row was read by the restart above; every later one is the next row.
    if (y > 0 && read_row(source, 1, row) < 0) {
      result = -1;
      break;
    }
    bin_row_to_grey(row, type, x0, w);
    std::memcpy(grey + static_cast<size_t>(y) * static_cast<size_t>(w), row, static_cast<size_t>(w));
  }
  // The row buffer is no longer needed and goes before the enlargement. A failed read skips the
  // conversion, so the output is then left untouched.
  free(row);
  if (result == 0) {
    int32_t cw = w, ch = h;
    for (int32_t p = 0; p < power; ++p) {
      bin_upscale2_in_place(grey, cw, ch);
      cw *= 2;
      ch *= 2;
    }
    uint8_t level;
    int32_t inverted = 0;
    if (fixed)
      level = static_cast<uint8_t>(threshold & 0xFF);
    else
      bin_auto_threshold(grey, big, &level, &inverted);
    bin_threshold_grey(grey, cw, ch, level, inverted, output);
  }
  free(grey);
  return result;
}

// ---- The engine's page bitmap ----

int32_t bin_make_page_bitmap(int32_t mode, int32_t threshold, int32_t smoothing, int32_t enlarge, int32_t light,
                             BinAllocFn alloc, BinFreeFn free, BinRowReader read_row, void* source, int32_t type,
                             int32_t height, int32_t width, uint8_t** out_bitmap, int32_t* out_scale) {
  // Cleared before the other checks, so that a failure leaves null for the caller.
  if (out_bitmap) *out_bitmap = nullptr;
  if (!out_bitmap || !out_scale || !alloc || !free || !read_row) return -1;
  // With enlargement other modes are accepted as well, and whatever is not 1 means automatic.
  if (!enlarge && mode != 0 && mode != 1) return -1;
  if (!bin_rect_valid(type, width, 0, width, 0, height)) return -1;
  const int32_t scale = enlarge ? 4 : 1;
  // An enlarged page must stay within the engine's 16-bit coordinates.
  if (enlarge && (width > kBinMaxEnlargedSize / 4 || height > kBinMaxEnlargedSize / 4)) return -1;
  const uint64_t stride = static_cast<uint64_t>(bm_stride_for(width * scale));
  // The scale counts twice, once inside the stride and once for the number of rows.
  uint8_t* bits = static_cast<uint8_t*>(bin_alloc_checked(alloc, stride * static_cast<uint64_t>(height) * scale));
  if (!bits) return -1;
  int32_t r;
  // Enlargement takes precedence over the mode; smoothing and light have no effect on this branch.
  if (enlarge) {
    r = bin_enlarged_bitmap(mode == 1, threshold, 2, alloc, free, read_row, source, type, width, 0, width, 0, height,
                            bits);
  } else if (mode == 1) {
    r = bin_fixed(static_cast<uint8_t>(smoothing), static_cast<uint8_t>(threshold), alloc, free, read_row, source,
                  type, width, 0, width, 0, height, bits);
  } else if (light) {
    r = bin_adaptive_light(static_cast<uint8_t>(smoothing), alloc, free, read_row, source, type, width, 0, width, 0,
                           height, bits);
  } else {
    r = bin_adaptive_standard(static_cast<uint8_t>(smoothing), alloc, free, read_row, source, type, width, 0, width,
                              0, height, bits);
  }
  if (r < 0) {
    // The bitmap passes to the caller just on success; until then it belongs here and must be
    // released here.
    free(bits);
    return -1;
  }
  *out_bitmap = bits;
  *out_scale = scale;
  return 0;
}
