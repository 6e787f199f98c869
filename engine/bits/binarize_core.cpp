/*
 * Holds the conversion settings and turns rows of a source into 1-bit rows. A row stream calls the
 * reader, reduces each row to the rectangle's grey pixels, caps bright values and, if asked,
 * smooths over three rows; convert_rows pulls those rows one by one and packs them. The fixed
 * converter compares with one level, the adaptive one with a map of levels built beforehand, one
 * per 4 x 4 cell. A stream must be opened, read in order and closed, and the buffers it hands out
 * are reused from row to row.
 */
#include "engine/bits/binarize_core.h"

#include <cstring>

#include "engine/bits/threshold_map.h"

// ---- Settings block ----

BinSettings* bin_settings_create(BinAllocFn alloc, BinFreeFn free, BinRowReader read_row) {
  // A null reader is let through here; bin_stream_open refuses it when a conversion starts.
  if (!alloc || !free) return nullptr;
  BinSettings* s = static_cast<BinSettings*>(alloc(sizeof(BinSettings)));
  if (!s) return nullptr;
  s->alloc = alloc;
  // The block carries its own release function, so bin_settings_free needs nothing but the
  // pointer.
  s->free = free;
  s->read_row = read_row;
  s->smoothing = 0;
  s->threshold = 128;
  s->gradient = 40;
  s->contrast = 32;
  s->dark_level = 0;
  s->min_threshold = 0;
  s->clip = 0;
  s->deviation = 0;
  return s;
}

int32_t bin_settings_free(BinSettings* s) {
  if (!s) return -1;
  BinFreeFn f = s->free;
  f(s);
  return 0;
}

#define BIN_SETTER(name, field, type)              \
  int32_t name(BinSettings* s, type v) {           \
    if (!s) return -1;                             \
    s->field = v;                                  \
    return 0;                                      \
  }
BIN_SETTER(bin_set_smoothing, smoothing, uint8_t)
BIN_SETTER(bin_set_threshold, threshold, uint8_t)
BIN_SETTER(bin_set_gradient, gradient, uint8_t)
BIN_SETTER(bin_set_contrast, contrast, uint8_t)
BIN_SETTER(bin_set_dark_level, dark_level, uint8_t)
BIN_SETTER(bin_set_min_threshold, min_threshold, uint8_t)
BIN_SETTER(bin_set_clip, clip, uint8_t)
BIN_SETTER(bin_set_deviation, deviation, int8_t)
#undef BIN_SETTER

// ---- Row reading ----

void* bin_alloc_checked(BinAllocFn alloc, uint64_t n) {
  // Zero bytes and sizes above 2^31 - 1 answer null without calling alloc, so callers handle them
  // like exhausted memory and the cast below loses nothing.
  if (n == 0 || n > 0x7FFFFFFFull) return nullptr;
  return alloc(static_cast<uint32_t>(n));
}

int32_t bin_pixel_bytes(int32_t type) {
  switch (type) {
    case 1: return 1;
    case 2:
    case 3: return 3;
    // 0 marks an unknown type, which bin_rect_valid turns into a refusal.
    default: return 0;
  }
}

bool bin_rect_valid(int32_t type, int32_t row_length, int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
  // Comes first: with all four values non-negative, the differences below cannot overflow.
  if (x0 < 0 || x1 < 0 || y0 < 0 || y1 < 0) return false;
  if (row_length <= 0 || x1 - x0 <= 0 || y1 - y0 <= 0) return false;
  // The rectangle must lie inside the rows the reader delivers.
  if (x1 > row_length) return false;
  if (bin_pixel_bytes(type) == 0) return false;
  // Row buffers hold row_length * 3 bytes in 32-bit sizes.
  if (row_length > 0x7FFFFFFF / 3) return false;
  return true;
}

void bin_row_to_grey(uint8_t* buf, int32_t type, int32_t x0, int32_t width) {
  if (type == 1) {
    // memmove, because source and target overlap whenever x0 is smaller than width.
    if (x0 > 0) std::memmove(buf, buf + x0, static_cast<size_t>(width));
    return;
  }
  // Colour pixels become grey in place: grey byte i lands at position i <= 3 * (x0 + i).
  const uint8_t* p = buf + 3 * static_cast<size_t>(x0);
  // Types 2 and 3 differ in channel order. The bytes 200, 100, 50 give 96450 / 1000 = 96 as type 2
  // and 124200 / 1000 = 124 as type 3. The weights add up to 1000, so 255 in all channels stays
  // 255.
  if (type == 2) {
    for (int32_t i = 0; i < width; ++i, p += 3)
      buf[i] = static_cast<uint8_t>((114u * p[0] + 587u * p[1] + 299u * p[2]) / 1000u);
  } else {
    for (int32_t i = 0; i < width; ++i, p += 3)
      buf[i] = static_cast<uint8_t>((299u * p[0] + 587u * p[1] + 114u * p[2]) / 1000u);
  }
}

int32_t bin_read_grey_row(BinRowReader read_row, void* source, int32_t mode, int32_t type, int32_t x0, int32_t width,
                          uint8_t* buf) {
  if (read_row(source, mode, buf) < 0) return -1;
  bin_row_to_grey(buf, type, x0, width);
  return 0;
}

// Weighted 3 x 3 mean: the centre counts b times and each of its eight neighbours once, divided by
// b + 8. With b = 4, a pixel of 200 among neighbours of 80 becomes (800 + 640) / 12 = 120. The
// output must not be one of the input rows, as c[i - 1] is still read after out[i - 1] is written.
void bin_smooth_rows(const uint8_t* u, const uint8_t* c, const uint8_t* d, int32_t n, int32_t b, uint8_t* out) {
  if (n < 2) {
    // One column: every neighbour would be the pixel itself, so the value stays.
    if (n == 1) out[0] = c[0];
    return;
  }
  const uint32_t div = static_cast<uint32_t>(b + 8);
  const uint32_t bw = static_cast<uint32_t>(b);
  // The three neighbours outside the row are replaced by the pixel itself, hence b + 3, and the
  // weights still add up to b + 8.
  out[0] = static_cast<uint8_t>(((bw + 3) * c[0] + u[0] + u[1] + c[1] + d[0] + d[1]) / div);
  for (int32_t i = 1; i < n - 1; ++i) {
    uint32_t sum = bw * c[i] + u[i - 1] + u[i] + u[i + 1] + c[i - 1] + c[i + 1] + d[i - 1] + d[i] + d[i + 1];
    out[i] = static_cast<uint8_t>(sum / div);
  }
  out[n - 1] = static_cast<uint8_t>(((bw + 3) * c[n - 1] + u[n - 2] + u[n - 1] + c[n - 2] + d[n - 2] + d[n - 1]) / div);
}

int32_t bin_stream_open(BinRowStream* st, BinAllocFn alloc, BinFreeFn free, BinRowReader read_row, void* source,
                        int32_t type, int32_t row_length, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                        uint8_t clip, uint8_t smoothing) {
  // Null buffer pointers let bin_stream_close run after a partial open, and the zeroed counters
  // make the first read restart the source.
  std::memset(st, 0, sizeof(*st));
  if (!alloc || !free || !read_row) return -1;
  if (!bin_rect_valid(type, row_length, x0, x1, y0, y1)) return -1;
  st->alloc = alloc;
  st->free = free;
  st->read_row = read_row;
  st->source = source;
  st->type = type;
  st->row_length = row_length;
  st->x0 = x0;
  st->width = x1 - x0;
  st->y0 = y0;
  st->height = y1 - y0;
  st->clip = clip;
  st->smoothing = smoothing;
  const uint32_t row_bytes = static_cast<uint32_t>(row_length) * static_cast<uint32_t>(bin_pixel_bytes(type));
  // Smoothing needs the rows above, at and below the current one; without it a single buffer is
  // enough.
  const int32_t buffers = smoothing ? 3 : 1;
  for (int32_t i = 0; i < buffers; ++i) {
    st->raw[i] = static_cast<uint8_t*>(alloc(row_bytes));
    if (!st->raw[i]) {
      bin_stream_close(st);
      return -1;
    }
  }
  if (smoothing) {
    // Separate from the raw rows, because these stay inputs for the smoothing of the next row.
    st->out = static_cast<uint8_t*>(alloc(static_cast<uint32_t>(st->width)));
    if (!st->out) {
      bin_stream_close(st);
      return -1;
    }
  }
  return 0;
}

void bin_stream_close(BinRowStream* st) {
  for (uint8_t*& p : st->raw) {
    if (p) st->free(p);
    // Cleared after release, so a second close does nothing.
    p = nullptr;
  }
  if (st->out) st->free(st->out);
  st->out = nullptr;
}

// Reads the next source row of the rectangle into buf as clipped grey.
static int32_t stream_read(BinRowStream* st, uint8_t* buf) {
  if (st->read == 0) {
    // The first rectangle row: restart, then skip y0 rows.
    if (st->read_row(st->source, 0, buf) < 0) return -1;
    // The skipped rows go into the same buffer and are overwritten; with y0 = 0 the restart itself
    // delivered the wanted row.
    for (int32_t i = 0; i < st->y0; ++i)
      if (st->read_row(st->source, 1, buf) < 0) return -1;
    bin_row_to_grey(buf, st->type, st->x0, st->width);
  } else if (bin_read_grey_row(st->read_row, st->source, 1, st->type, st->x0, st->width, buf) < 0) {
    return -1;
  }
  // Counts source rows read, which with smoothing runs one ahead of the rows handed out until the
  // last one.
  ++st->read;
  if (st->clip) {
    // A clip of 55 caps the greys at 200; darker values pass unchanged.
    const uint8_t top = static_cast<uint8_t>(255 - st->clip);
    for (int32_t i = 0; i < st->width; ++i)
      if (buf[i] > top) buf[i] = top;
  }
  return 0;
}

// Returns the next finished row, valid until the following call reuses its buffer. Null means
// either the end or a failed read, so a caller that must tell them apart has to count rows as
// convert_rows does.
const uint8_t* bin_stream_next(BinRowStream* st) {
  if (st->next >= st->height) return nullptr;
  if (!st->smoothing) {
    if (stream_read(st, st->raw[0]) < 0) return nullptr;
    ++st->next;
    return st->raw[0];
  }
  const int32_t r = st->next;
  if (r == 0) {
    // The first row goes to the middle slot, where the current row is expected. For a height of 3
    // the calls read rows 0 and 1, then row 2, then nothing.
    if (stream_read(st, st->raw[1]) < 0) return nullptr;
  } else {
    // The slots move by pointer, not by copying: below becomes current, current becomes above, and
    // the oldest buffer is free for the next read.
    uint8_t* oldest = st->raw[0];
    st->raw[0] = st->raw[1];
    st->raw[1] = st->raw[2];
    st->raw[2] = oldest;
  }
  // Look one row ahead; the last row is its own lower neighbour.
  const bool below = r + 1 < st->height;
  if (below && stream_read(st, st->raw[2]) < 0) return nullptr;
  // The first row has none above it and stands in for its own upper neighbour.
  const uint8_t* u = r == 0 ? st->raw[1] : st->raw[0];
  const uint8_t* d = below ? st->raw[2] : st->raw[1];
  // Smoothing 1 to 255 becomes a centre weight of 255 down to 1, so higher settings blur more.
  bin_smooth_rows(u, st->raw[1], d, st->width, 256 - st->smoothing, st->out);
  ++st->next;
  return st->out;
}

// ---- Converters ----

// Sets the bits of one output row where level(x) says the grey value is black.
template <typename Black>
static void pack_row(int32_t width, Black black, uint8_t* out) {
  int32_t x = 0;
  for (int32_t byte = 0; x < width; ++byte) {
    uint8_t bits = 0;
    // A width of 10 fills one whole byte and then bits 7 and 6 of a second one. Bytes after that
    // are not written, so clearing them is up to the callers.
    const int32_t end = width - x < 8 ? width - x : 8;
    for (int32_t k = 0; k < end; ++k, ++x)
      if (black(x)) bits |= static_cast<uint8_t>(0x80u >> k);
    out[byte] = bits;
  }
}

void bin_pack_row_below(const uint8_t* grey, int32_t width, uint8_t level, uint8_t* out) {
  pack_row(width, [&](int32_t x) { return grey[x] < level; }, out);
}

// Exact complement of bin_pack_row_below for the same level: a pixel equal to the level is black
// here and white there.
void bin_pack_row_at_least(const uint8_t* grey, int32_t width, uint8_t level, uint8_t* out) {
  pack_row(width, [&](int32_t x) { return grey[x] >= level; }, out);
}

// Clears the output, then streams the rectangle's rows (clipped, smoothed as set) and
// packs row y with pack(grey, y, out_row).
template <typename Pack>
static int32_t convert_rows(const BinSettings* s, void* source, int32_t type, int32_t row_length, int32_t x0,
                            int32_t x1, int32_t y0, int32_t y1, uint8_t* output, Pack pack) {
  const int32_t height = y1 - y0;
  const size_t stride = static_cast<size_t>(bm_stride_for(x1 - x0));
  // Gives the padding at the end of each row its zeros, and leaves the rows after a failed read
  // blank.
  std::memset(output, 0, stride * static_cast<size_t>(height));
  BinRowStream st;
  if (bin_stream_open(&st, s->alloc, s->free, s->read_row, source, type, row_length, x0, x1, y0, y1, s->clip,
                      s->smoothing) < 0)
    return -1;
  int32_t result = 0;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* grey = bin_stream_next(&st);
    // No more than height rows are requested, so null can only mean a failure here.
    if (!grey) {
      result = -1;
      break;
    }
    pack(grey, y, output + stride * static_cast<size_t>(y));
  }
  bin_stream_close(&st);
  return result;
}

int32_t bin_threshold_fixed(BinSettings* s, void* source, int32_t type, int32_t row_length, int32_t x0,
                            int32_t x1, int32_t y0, int32_t y1, uint8_t* output) {
  // The rectangle is checked here although the stream checks it again, because convert_rows clears
  // the output by these sizes before it opens the stream.
  if (!s || !output || !bin_rect_valid(type, row_length, x0, x1, y0, y1)) return -1;
  const int32_t width = x1 - x0;
  return convert_rows(s, source, type, row_length, x0, x1, y0, y1, output,
                      [&](const uint8_t* grey, int32_t, uint8_t* out) {
                        bin_pack_row_below(grey, width, s->threshold, out);
                      });
}

int32_t bin_threshold_adaptive(BinSettings* s, void* source, int32_t type, int32_t row_length, int32_t x0,
                               int32_t x1, int32_t y0, int32_t y1, uint8_t* output) {
  if (!s || !output || !bin_rect_valid(type, row_length, x0, x1, y0, y1)) return -1;
  const int32_t width = x1 - x0, height = y1 - y0;
  uint8_t* map = nullptr;
  int32_t r;
  // Both branches pass the same clip and reader, so the levels come from the same source rows that
  // are packed afterwards.
  if (s->smoothing)
    r = bin_threshold_map_smoothed(s->alloc, s->free, s->smoothing, s->clip, s->gradient, s->contrast,
                                   s->dark_level, s->deviation, s->read_row, source, type, row_length, x0, x1, y0,
                                   y1, &map);
  else
    r = bin_threshold_map(s->alloc, s->free, s->clip, s->gradient, s->contrast, s->dark_level, s->deviation,
                          s->read_row, source, type, row_length, x0, x1, y0, y1, &map);
  if (r < 0 || !map) return -1;
  // Rounded up, so a partial cell at the edge has its own level: a width of 10 gives 3 cells, the
  // last one for columns 8 and 9.
  const int32_t t = (width + 3) / 4, m = (height + 3) / 4;
  const size_t cells = static_cast<size_t>(t) * static_cast<size_t>(m);
  // Raises low levels to the floor: with a minimum of 60 a cell of 35 becomes 60, while 90 stays.
  for (size_t i = 0; i < cells; ++i)
    if (map[i] < s->min_threshold) map[i] = s->min_threshold;
  // Pixel (x, y) is black below the threshold of its cell (x / 4, y / 4).
  r = convert_rows(s, source, type, row_length, x0, x1, y0, y1, output,
                   [&](const uint8_t* grey, int32_t y, uint8_t* out) {
                     // With 3 cells across, pixel row 9 uses map row 2, which is entries 6 to 8.
                     const uint8_t* levels = map + static_cast<size_t>(y / 4) * static_cast<size_t>(t);
                     pack_row(width, [&](int32_t x) { return grey[x] < levels[x >> 2]; }, out);
                   });
  // The map belongs to this function once it is built and is released whether or not the packing
  // succeeded.
  s->free(map);
  return r;
}

int32_t bin_fixed_smoothed(int32_t flag, uint8_t threshold, BinAllocFn alloc, BinFreeFn free,
                           BinRowReader read_row, void* source, int32_t type, int32_t row_length, int32_t x0,
                           int32_t x1, int32_t y0, int32_t y1, uint8_t* output) {
  BinSettings* s = bin_settings_create(alloc, free, read_row);
  if (!s) return -1;
  // 252 means a centre weight of 4 out of 12; 0 makes the stream hand out unsmoothed rows.
  bin_set_smoothing(s, flag ? 252 : 0);
  bin_set_threshold(s, threshold);
  const int32_t r = bin_threshold_fixed(s, source, type, row_length, x0, x1, y0, y1, output);
  bin_settings_free(s);
  return r;
}
