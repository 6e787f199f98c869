// The field reader's entry: one typed field (field mode 2 to 10 = type 1 to 9) on a grey
// image is read into one text line of character records. One pass prepares the images,
// matches the field font, reads the pieces of the components, builds the pitch cells, and
// re-reads blank cells with the type's separator set; type 1 first reads the image at half
// width. The format rules of the type then correct the items and give the check result,
// which the line carries together with the pitch.
//
// Errors go to err_report(0x1AB0, 0xC0, code), every level adding its own code.
#pragma once
#include <cstdint>

#include "engine/classifier/classdata.h"
#include "engine/fieldreader/fld_cells.h"
#include "engine/fieldreader/fld_rules.h"
#include "engine/fieldreader/fld_types.h"
#include "engine/records/zones.h"
#include "engine/bits/layout_settings.h"

// What a reading of a field gives: the bilevel image of the kept pass (a block of the
// allocator) and the items (another block), with the check result and the pitch. Boxes
// are in the columns of the kept image; x_scale (1 or 2) turns them into page columns.
struct FieldLine {
  uint8_t* bits = nullptr;
  int32_t bpr = 0, cols = 0, x_scale = 1;
  FieldItem* items = nullptr;
  int32_t count = 0;
  int32_t check = kFldNoCheck;
  int32_t pitch = 0;
};
void fld_line_free(const AllocatorTable* at, FieldLine* line);

// Reads the field of the whole grey image (rows x cols, rows `stride` bytes apart; 0 for
// packed rows) into one line of `lines` with its characters in `chars`, and hangs the line
// under `zone`. 0 (also when nothing was found), -1 on failure.
int32_t fld_read_field(LayoutContext* ctx, const uint8_t* grey, int32_t rows, int32_t cols, int32_t stride,
                       ZoneRecord* zone, RecordPool* lines, RecordPool* chars);
// The zone reader's seam for field modes 2 to 10.
int32_t fld_read_field_zone(LayoutContext* ctx, const uint8_t* grey, int32_t rows, int32_t cols, int32_t stride,
                            int16_t zone, RecordPool* zones, RecordPool* cells, RecordPool* lines, RecordPool* chars);

// The line of a packed grey image: passes, kept result, format rules. 0 or -1.
int32_t fld_read_line(const AllocatorTable* at, const RecognitionParams* params, const FieldFont* font, int32_t type,
                      int32_t tolerance, const uint8_t* grey, int32_t rows, int32_t cols, FieldLine* out);
// One pass over the image as it is. 0 or -1.
int32_t fld_read_pass(const AllocatorTable* at, int32_t type, int32_t tolerance, const RecognitionParams* params,
                      const FieldFont* font, uint8_t* allowed, const uint8_t* grey, int32_t rows, int32_t cols,
                      FieldLine* out);

// The matching images of a pass, which the re-reads use again.
struct FieldPassImages {
  FieldImages img;
  const uint8_t* dilated;
  const uint8_t* eroded;
};

// Reads window x0..x1, y0..y1 again with `allowed` and overwrites the item when the window
// has matches. 0 or -1.
int32_t fld_reread_window(const AllocatorTable* at, const RecognitionParams* params, const FieldFont* font,
                          uint8_t* allowed, int32_t tolerance, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                          const FieldPassImages& pass, FieldItem* item);
// Re-reads blank cells after the first non-blank one with the type's separator set.
int32_t fld_reread_gaps(const AllocatorTable* at, const RecognitionParams* params, const FieldFont* font, int32_t type,
                        int32_t tolerance, const FieldPassImages& pass, FieldItem* items, int32_t count);
// Type 4: re-reads the sixth position of the third digit group with the set of type 5.
int32_t fld_reread_group_char(const AllocatorTable* at, const RecognitionParams* params, const FieldFont* font,
                              int32_t tolerance, const FieldPassImages& pass, FieldItem* items, int32_t count);

// Adds one character record per reported item (score below 255), its glyph found in or
// added to the run's glyph banks; boxes scaled by x_scale in x. 0 or -1.
int32_t fld_emit_chars(const AllocatorTable* at, const RecognitionParams* params, const uint8_t* bits, int32_t bpr,
                       int32_t count, const FieldItem* items, int32_t x_scale, RecordPool* chars);

// The glyph of box x0..x1, y0..y1 for the glyph banks: rows of 32-bit words (leftmost pixel
// in the most significant bit), two blank rows above and below, and as much room again
// behind it for the banks' stable mask. A block of the allocator, or null after error 1.
uint32_t* fld_cut_glyph(const AllocatorTable* at, const uint8_t* bits, int32_t bpr, int32_t x0, int32_t x1, int32_t y0,
                        int32_t y1, int32_t* rows, int32_t* cols);
// Copies columns a..b-1 of `rows` rows so that column a becomes bit 7 of the first byte;
// rows of `out_bpr` bytes (a multiple of 4), bits after the window cleared.
void fld_copy_bit_window(const uint8_t* bits, int32_t bpr, int32_t rows, int32_t a, int32_t b, uint8_t* out,
                         int32_t out_bpr);
