// Preparing a page image for the engine: the source bitmap's normalisation as it is loaded
// (bilevel with black at 1, grey with black at 0, or colour; rows top first), the fax aspect
// rule, resolution and reduction rules, binarisation of grey and colour sources with the
// engine's cell-threshold binariser (compiled in from its own sources), deskew of grey, colour
// and bilevel pages with the page-image library's skew detection and rotations, and the map
// of failures to the automation client's error codes.
#pragma once
#include <cstdint>

#include "app/images/page_bitmap.h"
#include "engine/bits/page_ready.h"
#include "platform/imaging/imaging.h"

// Progress of a long step: (done, total).
typedef void (*PrepProgress)(int32_t done, int32_t total);

// The automation client's code for a failed step or kit result (0 for one that records nothing).
int32_t pp_map_error(int32_t result);

// Loads page `page` of a file and normalises it: a 1-bit page with black at index 0 gets its
// palette swapped and its bits inverted; other palettes are loaded again as colour; rows end
// top first. 1, or the kit's code.
int32_t pp_load_image_file(const char* path, KitBitmap* bm, int32_t bits, int32_t order, int32_t page);

// Fax pages: with resolutions x and y and r = y * 10 / x, 3 < r <= 6 doubles the rows (1),
// 17 < r <= 22 the columns (2); otherwise nothing (0). Kit codes on failure.
int32_t pp_fix_aspect(KitBitmap* bm);

// The page's resolution after loading: 300 when forced; for an enlarged page 300, or the
// width / 8 rounded down to tens when the page is wider than 8 inches at 300; else x_res.
int32_t pp_page_resolution(bool force_300, bool enlarged, int32_t width, int32_t x_res);
// The reduction divisor of a resolution: 5 from 1500 dpi, 4 from 1200, 3 from 900, 2 from
// 600, else 0.
int32_t pp_reduction_divisor(int32_t resolution);

// The bilevel image of a source bitmap. Grey and colour: b < 0 the adaptive cell threshold
// (a: colour smoothing; enlarged pages and pages of 150 dpi or less get their own values),
// else the fixed levels a and b. Bilevel: a copy with black at 1. Null on failure (memory).
PageBitmap* pp_binarize(const KitBitmap* src, int32_t a, int32_t b, bool enlarged, PrepProgress progress);

// The page made ready for recognition from a source bitmap (engine/bits/page_ready.h): the
// preparation every road shares, at `resolution` dpi (`stated` false: the text's size judges
// it). A bottom-up source is turned top first. False on a bad source or no memory.
bool pp_ready_page(KitBitmap* src, int32_t resolution, bool stated, ReadyPage* out);
// The resolution that a source's text gives it, for a file that states no usable one (the
// default 300 where too little text is found); 0 when memory runs out.
int32_t pp_judged_resolution(KitBitmap* src);

// A slope s / den needs straightening when it is more than 3 / 512 either way.
bool pp_skew_matters(int32_t slope, int32_t denominator);
// Straightens a grey or colour source in place: 1 straightened, 0 nothing to do, -1 for a
// bilevel source or a failure (the source unchanged).
int32_t pp_deskew_colour(KitBitmap* src, PrepProgress progress);
// Straightens a bilevel page: 1 (the bitmap replaced), 0 nothing to do, -1 detection
// failed, -2 no memory, -3 rotation failed.
int32_t pp_deskew_bilevel(PageBitmap** bm, int32_t resolution, PrepProgress progress);
