// Thinning of heavy glyphs and slant correction, with the per-row profile they use.
// Images are packed rows of ceil(width / 32) words (leftmost pixel in bit 31, 1 black).
// Work buffers hold 512 row words; profiles cover at most 256 rows of at most 512 pixels.
#pragma once
#include <cstdint>

constexpr int32_t kThinWorkWords = 512;
constexpr int32_t kProfileRows = 256;
constexpr int32_t kProfileRuns = 10240;

// Thins a glyph whose strokes are heavy (up to two plus-erosions, each followed by the
// stroke widening) and crops it to its ink. The image needs a one-pixel blank border and
// rows x words <= 512. Answers the first inked row inside the image buffer (rows packed at
// ceil(out width / 32) words), or null for an image too large. Without ink the answer is
// the buffer with 0 rows and 0 width.
uint32_t* cls_thin_heavy_glyph(uint32_t* image, int32_t rows, int32_t width, int32_t* out_rows,
                               int32_t* out_width);

// Sets a slanted glyph upright when a trial shear narrows it: 0 with the sheared glyph
// in out image and its width in out width, 1 when no shear narrows it (out untouched),
// -1 for an image outside the work limits.
int32_t cls_deslant_glyph(const uint32_t* image, int32_t rows, int32_t width, uint32_t* out_image,
                          int32_t* out_width);

// Shears a glyph by theta degrees (-45..45; positive moves lower rows right). Answers 0,
// or -1 for an image outside the work limits (width >= 512, rows > 256).
int32_t cls_shear_glyph(int32_t theta, const uint32_t* image, int32_t rows, int32_t width,
                        uint32_t* out_image, int32_t* out_width);

// Per row: black pixels, black runs, white pixels before the first black one and after the
// last (the whole width for a row without ink). Answers 0, or -1 beyond the work limits.
int32_t cls_row_profile(const uint32_t* image, int32_t rows, int32_t width, int32_t words_per_row,
                        int32_t* black_pixels, int32_t* black_runs, int32_t* left_margins,
                        int32_t* right_margins);

// Steps.
int32_t cls_erode_square(const uint32_t* image, int32_t rows, int32_t width, uint32_t* out);
int32_t cls_erode_plus(const uint32_t* image, int32_t rows, int32_t width, uint32_t* out);
int32_t cls_count_black(const uint32_t* image, int32_t rows, int32_t width);
int32_t cls_interior_ratio(const uint32_t* image, const uint32_t* eroded, int32_t rows, int32_t width,
                           int32_t* ratio);
uint32_t* cls_crop_glyph_box(uint32_t* image, int32_t rows, int32_t width, int32_t* out_rows,
                             int32_t* out_width);
int32_t cls_slant_shifts(int32_t theta, int32_t rows, int32_t* shifts);
int32_t cls_slant_extent(int32_t theta, const int32_t* left_margins, const int32_t* right_margins,
                         int32_t rows, int32_t width, int32_t* shifts, int32_t* left, int32_t* right);
int32_t cls_shift_rows(const uint32_t* image, int32_t rows, int32_t width, const int32_t* shifts,
                       uint32_t* out_image, int32_t new_width);
int32_t cls_rows_to_runs(const uint32_t* image, int32_t first_row, int32_t end_row, int32_t first_bit,
                         int32_t end_bit, int32_t words_per_row, int32_t* offsets, int32_t* counts,
                         int32_t* lengths);
// Alternating white and black run lengths of one row from the left, starting with a white
// run (0 long when the row starts black). Answers the number of runs.
int32_t cls_row_run_lengths(const uint32_t* row, int32_t first_bit, int32_t length, int32_t* lengths);

// round(40 tan k°) for k = 0..45.
extern const uint8_t kSlantTangents[46];
