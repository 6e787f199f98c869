// Cut passes over the pieces of a word segment.
//
// The proportional pass classifies a piece and, when it may hold more than one glyph (read
// badly, or as a letter that is often a touching pair), first tries to split it into
// shapes the persistent bank has learnt, then cuts it along curved paths from its cut-cost
// map while the parts read badly; merge passes then offer the parts joined again, and a
// piece whose best path still reads poorly is cut once more without reading the new parts
// (the lattice holes are filled instead). The fixed-pitch pass divides a piece into cells
// of the run's pitch, with borders a little either side of each cell edge. A tiny piece,
// or one without any cluster of ink, becomes a speck.
#pragma once
#include <cstdint>

#include "engine/zonereader/zr_cut.h"

struct ClassifierData;
struct GlyphBankSet;

constexpr int32_t kZrErrFillHoles = 1592;
constexpr int32_t kZrErrCutBoundary = 1593;
constexpr int32_t kZrErrPieceScore = 1606;
constexpr int32_t kZrErrCutCosts = 1621;
constexpr int32_t kZrErrSplitShapes = 1640;

// The pass over the piece from `left` to its next boundary. 0, or -1 after a report.
int32_t zr_cut_piece(const AllocatorTable* at, GlyphBankSet* banks, ClassifierData* data, GlyphClassRequest* request,
                     int32_t slant, int32_t line_height, const uint8_t* grey, const uint32_t* image, int32_t rows,
                     int32_t words, RecordPool* boundaries, int16_t left, RecordPool* candidates);
int32_t zr_cut_piece_pitch(const AllocatorTable* at, GlyphBankSet* banks, ClassifierData* data,
                           GlyphClassRequest* request, int32_t slant, int32_t line_height, const uint8_t* grey,
                           const uint32_t* image, int32_t rows, int32_t words, RecordPool* boundaries, int16_t left,
                           RecordPool* candidates);
// Splits the first candidate of `left` (its crop given, `rows` rows) into learnt shapes:
// 1 when split, 0 when not, -1 on failure.
int32_t zr_split_by_shapes(GlyphBankSet* banks, const GlyphClassRequest* request, const uint32_t* crop,
                           int32_t rows, int32_t width, RecordPool* boundaries, int16_t left, RecordPool* candidates);
// The first column of a small mark (period, comma) standing apart in the lowest third of a
// piece's ink rows first..end-1, right of the rest of the lower half but under ink of the
// upper half that reaches over it; -1 when there is none.
int32_t zr_low_mark_column(const uint32_t* bits, int32_t rows, int32_t width, int32_t first, int32_t end);
// Whether a part cut from a piece, read as a mark with a dot under its stroke ("!", ":"), is a
// fragment of one glyph: its ink below its lowest blank row (the dot) and above it (the
// stroke) are joined through the piece's ink, as the ball and the foot of an italic 2 are.
// `part` is `part_width` columns wide, its column 0 at column `dx` of the piece; both have
// `rows` rows. False when the part has no blank row between ink or memory runs out.
bool zr_dot_joined_to_stroke(const AllocatorTable* at, const uint32_t* piece, int32_t rows, int32_t width,
                             const uint32_t* part, int32_t part_width, int32_t dx);
// Whether every row from a crop's first ink row to its last holds ink (no dot apart above).
bool zr_unbroken_ink_rows(const uint32_t* bits, int32_t rows, int32_t width);
// Whether a glyph read f is drawn as a t: its ink starts in a point no wider than the stem (no
// hook at the top), a bar reaches out from the stem in its upper half, and its foot hooks to
// the right (an italic f's tail goes left).
bool zr_t_shaped(const uint32_t* bits, int32_t rows, int32_t width);
// Whether a glyph is open at the top like a v or u: a column in the middle half of its width
// holds no ink over the top quarter of its ink rows, and its lowest ink row holds one run of
// ink (the arms joined).
bool zr_open_top(const uint32_t* bits, int32_t rows, int32_t width);
// In grey runs: 1 when an ink height this small can only be noise (neither "." nor "-"
// allowed), else 0.
int32_t zr_is_grey_speck(const GlyphClassRequest* request, int32_t ink_height, int32_t width);
