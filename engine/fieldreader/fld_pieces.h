// Field pieces from components: besides the template matches, the ink of a field is read
// directly. The bilevel image is smeared so that each character becomes one blob, the
// blobs are labelled, wide blobs are cut into pieces of character width along the gaps of
// their column profile (the widest gaps first, narrower ones only while a piece is still
// wider than a character), and every piece of character size is read by the zone reader's
// one-line recognizer; each answer becomes a FieldMatch that competes with the template
// matches when the cells are built.
//
// Errors go to err_report(0x1AB0, 0xC0, code).
#pragma once
#include <cstdint>

#include "engine/fieldreader/fld_cells.h"
#include "engine/base/record_pool.h"

// One piece of a component (x1, y1 exclusive).
struct FieldPiece {
  int16_t x0, x1, y0, y1;
};

// Reads the pieces of the field's components and appends their matches to `pool`. 0 or -1.
int32_t fld_read_pieces(const AllocatorTable* at, int32_t type, const RecognitionParams* params, uint8_t* allowed,
                        const FieldImages& img, RecordPool* pool);

// Cuts the component box x0..x1, y0..y1 of the bilevel image into pieces (`pieces` has
// room for (x1 - x0 + 1) / 2 + 1 entries). 0 or -1.
int32_t fld_split_component(const AllocatorTable* at, int32_t gap, int32_t widest, const uint8_t* bits, int32_t bpr,
                            int32_t x0, int32_t x1, int32_t y0, int32_t y1, FieldPiece* pieces, int32_t* count);

// Groups the black runs of a boundary list (n even; run k from runs[2k] to runs[2k + 1])
// into pieces: gaps wider than `gap` cut, then narrower ones inside pieces wider than
// `widest`. `scratch` holds n / 2 entries. Writes the pieces' columns and their count.
void fld_merge_runs(int32_t gap, int32_t widest, int32_t n, const int32_t* runs, uint8_t* scratch, int16_t* x0s,
                    int16_t* x1s, int32_t* count);
