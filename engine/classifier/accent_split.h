// Accent split: an accented letter whose mark stands apart above it is cut at the blank
// band between mark and letter; the letter is read on the main grid, the mark on the 9 x 12
// marks grid, and the two are composed into accented letters. A grey glyph whose gap is
// only blurred (grey, no black pixel) is split too when its whole reading is poor or may
// take the dialytika with tonos, as a second reading beside the whole.
#pragma once
#include <cstdint>

#include "engine/classifier/classdata.h"
#include "engine/classifier/glyph_request.h"

// The whole grey glyph's main reading (cls_classify_grid_trim at the main kind): the
// blurred-gap split needs it and its caller reads it too, so it is made once and shared.
struct WholeReading {
  bool known = false;
  GlyphResult result;
  int32_t height = 0;
};
// Makes the whole reading unless it is known. 0 or -1.
int32_t cls_read_whole(ClassifierData* data, GlyphClassRequest* request, int32_t gh, int32_t gw,
                       const uint8_t* grey, int32_t h, int32_t w, WholeReading* whole);

// `whole` (may be null) gives the whole reading when known and takes it when the split makes it.
int32_t cls_classify_accented(ClassifierData* data, GlyphClassRequest* request, int32_t gh, int32_t gw,
                              const uint8_t* grey, const uint32_t* bits, int32_t h, int32_t w, GlyphResult* result,
                              int32_t* out_height, WholeReading* whole = nullptr);
int32_t cls_classify_accented_bits(ClassifierData* data, GlyphClassRequest* request, int32_t gh, int32_t gw,
                                   const uint32_t* bits, int32_t h, int32_t w, GlyphResult* result);

// The upper gap of a glyph: mark end (one past the mark's last row), base top (first
// inked row below the gap) and the ink of the gap row. Glyphs of 7 rows or fewer have no
// gap (0, 0 and W, or 255 W + 255 for grey).
int32_t cls_accent_rows(const uint32_t* bits, int32_t h, int32_t w, int32_t* mark_end, int32_t* base_top,
                        int32_t* gap_ink);
int32_t cls_accent_rows_grey(const uint8_t* grey, int32_t h, int32_t w, int32_t* mark_end, int32_t* base_top,
                             int32_t* gap_ink);

// The image cropped to its inked columns [first, end) into `buffer`; the image itself when
// no column is blank; null when the first row has no ink or the image none at all.
const uint32_t* cls_crop_to_ink(const uint32_t* bits, int32_t rows, int32_t w, uint32_t* buffer,
                                int32_t* first_col, int32_t* end_col);
// First inked column and one past the last, of the OR of all rows (0, 0 without ink).
int32_t cls_ink_columns(const uint32_t* bits, int32_t rows, int32_t w, int32_t* first_col, int32_t* end_col);
// Columns [first, end) of each row of a grey image, packed row after row.
void cls_copy_byte_window(const uint8_t* grey, int32_t rows, int32_t row_length, uint8_t* buffer,
                          int32_t first_col, int32_t end_col);
// Distance of a mark's left edge, right edge and width (in 1/32 of the glyph width) from
// the ranges the data records for the composed letter. -1 without records for the code.
int32_t cls_mark_position_penalty(const ClassifierData* data, UCOD code, int32_t mark_left, int32_t mark_right,
                                  int32_t w, int32_t* penalty);

// Marks of at most 3 rows and 4 columns fit no marks grid: the factor (1, 2 or 3) by which a
// mark of `rows` x `w` is enlarged, pixel by pixel, to be read; a one-pixel speck stays as it is.
int32_t cls_mark_scale(int32_t rows, int32_t w);
// The mark enlarged by `k` in both directions into `out` (rows * k rows of ceil(w * k / 32)
// words, or rows * k * w * k bytes).
void cls_enlarge_bits(const uint32_t* bits, int32_t rows, int32_t w, int32_t k, uint32_t* out);
void cls_enlarge_grey(const uint8_t* grey, int32_t rows, int32_t w, int32_t k, uint8_t* out);

// Demoted score of a base letter read without its mark: 0 becomes 96, 255 stays.
int32_t cls_demote_score(int32_t s);
