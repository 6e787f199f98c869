// Test pages for the binarisation: a deterministic text-like bilevel page, its
// "scanned" grey version (blur, uneven paper, noise), an in-memory row source,
// netpbm files (P4, P5, P6) and the comparison of two bilevel pages.
// Used by the tests, the command-line tool and the benchmark; not part of the engine.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/engine_types.h"

namespace bintest {

// A page of one byte per pixel: grey (0..255), or 0/1 for bilevel (1 black);
// colour pages hold three bytes per pixel.
struct Page {
  int32_t width = 0;
  int32_t height = 0;
  int32_t channels = 1;  // 1 grey or bilevel, 3 red-green-blue
  bool bilevel = false;  // values 0/1
  std::vector<uint8_t> pixels;
};

// Lines of stroke glyphs (segment-like letters) on white: x-height `size` pixels,
// strokes `size / 6` thick, deterministic for a seed. 1 = black.
Page make_text_page(int32_t width, int32_t height, int32_t size, uint32_t seed);

// A scan of a bilevel page: ink blurred over `blur` pixels, paper from `paper_hi` down
// to `paper_lo` across the page in a smooth wave, ink at `ink`, noise of +-`noise`.
struct ScanLook {
  int32_t blur = 1;
  int32_t paper_hi = 235;
  int32_t paper_lo = 170;
  int32_t ink = 50;
  int32_t noise = 12;
  uint32_t seed = 1;
};
Page degrade(const Page& bilevel, const ScanLook& look);

// Fraction of pixels where two bilevel pages agree, and the share of the original's
// black pixels found black (recall) and of the result's black pixels black in the
// original (precision).
struct Agreement {
  double pixels = 0;
  double recall = 0;
  double precision = 0;
};
Agreement compare(const Page& original, const Page& result);

// Packed 1-bit rows (bm_stride_for stride, bit 7 leftmost) to a 0/1 page, and back.
Page unpack_bits(const uint8_t* bits, int32_t width, int32_t height, int32_t stride);

// A row source over a page in memory for the binarisation's row reader: mode 0
// restarts, each call delivers the next row; -1 past the last row.
struct MemorySource {
  const Page* page = nullptr;
  int32_t next = 0;
  int32_t reads = 0;     // calls so far
  int32_t fail_at = -1;  // this call (counted from 0) answers -1 without a row
};
int32_t ZEL_CALL memory_row_reader(void* source, int32_t mode, void* row);

// An allocator for the binarisation's callbacks that counts live blocks and calls and can
// fail the n-th allocation (counted from 0).
struct CountingHeap {
  static int32_t live;
  static int32_t calls;
  static int32_t fail_at;  // -1: never
  static void reset(int32_t fail = -1);
  static void* ZEL_CALL alloc(uint32_t n);
  static int32_t ZEL_CALL free(void* p);
};

// The plain heap for the binarisation's allocate and free callbacks.
void* ZEL_CALL heap_alloc(uint32_t size);
int32_t ZEL_CALL heap_free(void* block);

// netpbm: P4 (bilevel), P5 (grey), P6 (colour), maxval 255, at most 32767 a side.
// Answers an empty string on success, else what is wrong.
std::string read_pnm(const std::string& path, Page* page);
std::string write_pnm(const std::string& path, const Page& page, bool bilevel);

}  // namespace bintest
