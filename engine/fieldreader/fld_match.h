// Field template matching: every template of the field font whose code the allowed table
// admits slides over a window of the bilevel field image, and every position at which all
// of the template's black pixels fall on ink becomes a FieldMatch. Thin templates (the
// plain stroke, '-', '.', '1', 'I', 'J', 'L', 'T', 'l') must also lie inside the valid-area
// mask, so that rules and borders are not read as characters.
//
// Each window is turned into byte images (1 on white, 1 outside the mask) and a template
// into the list of its black pixels' offsets in that image, reordered so that the early
// exit of the sum looks at pixels spread over the whole template first.
//
// Errors go to err_report(0x1AB0, 0xC0, code).
#pragma once
#include <cstdint>

#include "engine/classifier/classdata.h"
#include "engine/base/record_pool.h"

// One match of a template, a record of a RecordPool (grow step 256).
struct FieldMatch {
  int16_t prev, next;
  int16_t x0, x1, y0, y1;  // the template's box, x1 and y1 exclusive
  // Extents while repeated matches merge: smallest and largest x0, y0, x1, y1.
  int16_t min_x0, max_x0, min_y0, max_y0, min_x1, max_x1, min_y1, max_y1;
  int16_t distance;       // template pixels on white
  int16_t mask_distance;  // thin templates: pixels outside the mask
  int16_t score;          // 0..255 after verification, 255 rejected
  UCOD code;
};

constexpr int32_t kFldMatchLimit = 8000;
constexpr int16_t kFldMatchGrow = 256;
// The largest template: a field-font bitmap of 204 bytes.
constexpr int32_t kFldMaxTemplatePixels = kFieldFontStride * 8;

// Thin codes, which must also lie inside the mask.
bool fld_is_thin_code(UCOD code);

// Matches the admitted templates of `font` in columns x0..x1 and rows y0..y1 (ends
// exclusive) of `ink` against `mask` (both 1-bit with `bpr` bytes per row); the matches in
// image coordinates go to a new pool in *out. 0, 1 when the match limit was reached (the
// pool is still given), -1 on failure (no pool).
int32_t fld_match_font(const AllocatorTable* at, const FieldFont* font, const uint8_t* allowed, int32_t tolerance,
                       int32_t x0, int32_t x1, int32_t y0, int32_t y1, const uint8_t* ink, const uint8_t* mask,
                       int32_t bpr, RecordPool** out);

// One template (rows of (cols + 7) / 8 bytes, bit 7 leftmost, 1 black) over the window
// byte images of `wrows` x `wcols`. 0, 1 at the match limit, -1 on failure.
int32_t fld_match_glyph(int32_t tolerance, int32_t limit, const uint8_t* white, const uint8_t* outside,
                        int32_t wrows, int32_t wcols, UCOD code, const uint8_t* bitmap, int32_t rows, int32_t cols,
                        RecordPool* pool);

// Slides one template given by its offset list over the window.
int32_t fld_match_positions(int32_t tolerance, int32_t limit, const uint8_t* white, const uint8_t* outside,
                            int32_t wrows, int32_t wcols, UCOD code, int32_t rows, int32_t cols,
                            const int32_t* offsets, int32_t n, RecordPool* pool);

// The sum of the bytes at base + offsets[k], stopping after the addition that makes it
// exceed `limit`.
int32_t fld_sum_at(int32_t limit, const uint8_t* base, int32_t n, const int32_t* offsets);
