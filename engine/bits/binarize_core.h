// Grey and colour pages to 1-bit rows: the settings block and the fixed and adaptive
// converters. This part is built into the engine and into the main program alike.
//
// A source is read row by row through a caller's reader: mode 0 restarts at the first
// row, mode 1 delivers the next one; a negative answer means the source failed.
// Pixel types: 1 grey (0 black .. 255 white), 2 blue-green-red, 3 red-green-blue.
// Output rows are bm_stride_for(x1 - x0) bytes, bit 7 the leftmost pixel, 1 black.
// Every routine answers 0 for success and -1 for failure and reports nothing itself.
#pragma once
#include <cstdint>

#include "engine/base/engine_types.h"
#include "engine/bits/bitimage.h"

typedef void*(ZEL_CALL* BinAllocFn)(uint32_t size);
typedef int32_t(ZEL_CALL* BinFreeFn)(void* block);
typedef int32_t(ZEL_CALL* BinRowReader)(void* source, int32_t mode, void* row);

struct BinSettings {
  BinAllocFn alloc;
  BinFreeFn free;
  BinRowReader read_row;
  uint8_t smoothing;      // 0 none, else 3x3 smoothing with centre weight 256 - smoothing
  uint8_t threshold;      // the level of the fixed conversion
  uint8_t gradient;       // edge test: directional three-pixel sums differ by 3 * gradient
  uint8_t contrast;       // edge test: 3x3 range at least this
  uint8_t dark_level;     // threshold of dark cells without edges (second map)
  uint8_t min_threshold;  // every cell threshold raised to at least this
  uint8_t clip;           // grey values lowered to at most 255 - clip
  int8_t deviation;       // cell threshold deviation factor, deviation / 128
};

// The two sets of the adaptive conversion: standard and light (field mode).
struct BinAdaptiveSet {
  uint8_t dark_level;
  uint8_t min_threshold;
  int8_t deviation;
};
constexpr BinAdaptiveSet kBinStandardSet = {128, 96, 127};
constexpr BinAdaptiveSet kBinLightSet = {64, 48, 0};

BinSettings* bin_settings_create(BinAllocFn alloc, BinFreeFn free, BinRowReader read_row);
int32_t bin_settings_free(BinSettings* s);

int32_t bin_set_smoothing(BinSettings* s, uint8_t v);
int32_t bin_set_threshold(BinSettings* s, uint8_t v);
int32_t bin_set_gradient(BinSettings* s, uint8_t v);
int32_t bin_set_contrast(BinSettings* s, uint8_t v);
int32_t bin_set_dark_level(BinSettings* s, uint8_t v);
int32_t bin_set_min_threshold(BinSettings* s, uint8_t v);
int32_t bin_set_clip(BinSettings* s, uint8_t v);
int32_t bin_set_deviation(BinSettings* s, int8_t v);

// Converts the rectangle x0..x1-1, y0..y1-1 of the source into output rows.
int32_t bin_threshold_fixed(BinSettings* s, void* source, int32_t type, int32_t row_length, int32_t x0,
                            int32_t x1, int32_t y0, int32_t y1, uint8_t* output);
int32_t bin_threshold_adaptive(BinSettings* s, void* source, int32_t type, int32_t row_length, int32_t x0,
                               int32_t x1, int32_t y0, int32_t y1, uint8_t* output);

// Fixed conversion with smoothing 252 when the flag is set.
int32_t bin_fixed_smoothed(int32_t flag, uint8_t threshold, BinAllocFn alloc, BinFreeFn free,
                           BinRowReader read_row, void* source, int32_t type, int32_t row_length, int32_t x0,
                           int32_t x1, int32_t y0, int32_t y1, uint8_t* output);

// ---- Shared helpers of the converters and the threshold map ----

// Reads the rows of a source rectangle as grey bytes: columns x0..x1-1 of each row,
// optionally clipped and smoothed. Buffers come from the settings' allocator.
struct BinRowStream {
  BinAllocFn alloc;
  BinFreeFn free;
  BinRowReader read_row;
  void* source;
  int32_t type;
  int32_t row_length;
  int32_t x0, width;
  int32_t y0, height;
  uint8_t clip;       // 0: none
  uint8_t smoothing;  // 0: raw rows
  int32_t read;       // source rows of the rectangle read so far
  uint8_t* raw[3];    // raw grey rows, each row_length * 3 bytes (the read buffer)
  uint8_t* out;       // smoothed row (smoothing only)
  int32_t next;       // next rectangle row to deliver
};

// Allocates n bytes through alloc, or answers null when n does not fit a 31-bit size.
void* bin_alloc_checked(BinAllocFn alloc, uint64_t n);

// Bytes per pixel of a pixel type, or 0 for an unknown type.
int32_t bin_pixel_bytes(int32_t type);

// Checks the arguments common to the converters.
bool bin_rect_valid(int32_t type, int32_t row_length, int32_t x0, int32_t x1, int32_t y0, int32_t y1);

int32_t bin_stream_open(BinRowStream* st, BinAllocFn alloc, BinFreeFn free, BinRowReader read_row, void* source,
                        int32_t type, int32_t row_length, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                        uint8_t clip, uint8_t smoothing);
// The next rectangle row as `width` grey bytes (smoothed when asked), or null when the
// source failed or every row was delivered. The address stays valid until the next call.
const uint8_t* bin_stream_next(BinRowStream* st);
void bin_stream_close(BinRowStream* st);

// Leaves columns x0..x0+width-1 of a source row just read as grey bytes at the start of buf.
void bin_row_to_grey(uint8_t* buf, int32_t type, int32_t x0, int32_t width);

// Reads one source row and leaves columns x0..x0+width-1 as grey bytes at the start of
// `buf` (row_length * bytes-per-pixel bytes). mode 0 restarts the source.
int32_t bin_read_grey_row(BinRowReader read_row, void* source, int32_t mode, int32_t type, int32_t x0, int32_t width,
                          uint8_t* buf);

// One smoothed row from the rows above (u), at (c) and below (d), n columns, centre
// weight b = 256 - smoothing. With one column the row is copied.
void bin_smooth_rows(const uint8_t* u, const uint8_t* c, const uint8_t* d, int32_t n, int32_t b, uint8_t* out);

// Packs one grey row into 1-bit output: black where grey < level (below) or
// grey >= level (at_least, the inverted polarity).
void bin_pack_row_below(const uint8_t* grey, int32_t width, uint8_t level, uint8_t* out);
void bin_pack_row_at_least(const uint8_t* grey, int32_t width, uint8_t level, uint8_t* out);
