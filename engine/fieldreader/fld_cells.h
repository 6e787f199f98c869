// Field character cells: the match list of a field (template matches and pieces read from
// components) becomes its item array. Matches far from the text row are dropped (the row
// found by a histogram of the tops in the frame where the row is level), repeated matches
// of one character merge, every match is confirmed by the zone reader's one-line
// recognizer, the confirmed ones give a coverage profile whose pitch search cuts the line
// into cells, and every cell takes its best match and up to seven alternatives. A single
// item can also be refilled from the matches of a re-read window.
//
// The window readers hand a window of the field to the zone reader with an allowed table
// of their own (built from a code list, or ready).
//
// Errors go to err_report(0x1AB0, 0xC0, code).
#pragma once
#include <cstdint>

#include "engine/fieldreader/fld_types.h"
#include "engine/base/record_pool.h"
#include "engine/records/page_image.h"

// The images of one pass of the field reader.
struct FieldImages {
  const uint8_t* grey;  // rows x cols bytes
  const uint8_t* bits;  // 1-bit, bpr bytes per row
  const uint8_t* mask;  // valid-area mask, same form
  int32_t rows, cols, bpr;
};

// Items (a block of the allocator, freed by the caller with eng_block_free), their count
// and the pitch from the matches in `pool` (which is changed). 0 or -1.
int32_t fld_build_cells(const AllocatorTable* at, const RecognitionParams* params, const FieldImages& img,
                        RecordPool* pool, FieldItem** items, int32_t* count, int32_t* pitch);

// Refills `item` from the matches of one window; a window without matches leaves it as
// it was. 0 or -1.
int32_t fld_fill_window_item(const AllocatorTable* at, const RecognitionParams* params, const FieldImages& img,
                             RecordPool* pool, FieldItem* item);

// Re-links the pool in ascending x0. 0 or -1.
int32_t fld_sort_matches_by_x(const AllocatorTable* at, RecordPool* pool);

// The answer of a window read: refined box and up to `wanted` alternatives, best first.
struct FieldWindowAnswer {
  int32_t x0, x1, y0, y1;
  int32_t count;
  UCOD codes[8];
  uint8_t scores[8];
};

// Reads a window with an allowed table built from the zero-terminated `codes`. 0 or -1.
int32_t fld_read_window_codes(const AllocatorTable* at, const RecognitionParams* params, const UCOD* codes,
                              const FieldImages& img, int32_t x0, int32_t x1, int32_t y0, int32_t y1, int32_t wanted,
                              FieldWindowAnswer* out);
// Reads a window with a ready allowed table (kUcodRange flags). 0 or -1.
int32_t fld_read_window(const AllocatorTable* at, const RecognitionParams* params, uint8_t* allowed,
                        const FieldImages& img, int32_t x0, int32_t x1, int32_t y0, int32_t y1, int32_t wanted,
                        FieldWindowAnswer* out);

// A blank item over columns x0..x1 of a field of `rows` rows.
void fld_blank_item(FieldItem* item, int32_t x0, int32_t x1, int32_t rows);

// The zone reader's window read as the field reader reaches it (tests put a stand-in
// here): the arguments of zr_read_word_image.
typedef int32_t (*FldWordImageReader)(const AllocatorTable* at, const RecognitionParams* params, const uint8_t* grey,
                                      int32_t grey_stride, int32_t grey_type, const uint8_t* page,
                                      const uint8_t* page_mask, int32_t bytes_per_row, int32_t c0, int32_t c1,
                                      int32_t r0, int32_t r1, int32_t* out_left, int32_t* out_right,
                                      int32_t* out_top, int32_t* out_bottom, int32_t n, int32_t* out_count,
                                      UCOD* codes, uint8_t* scores);
// The reader in use; null restores the zone reader's own.
void fld_set_word_image_reader(FldWordImageReader reader);
