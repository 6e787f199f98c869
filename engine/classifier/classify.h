// Classification of one isolated glyph: the tiny, flat (wide grids and pieces) and
// ordinary paths, the trimmed second reading, the merge of partial answers and the final
// filtering by the run's character filter. The per-table work is in font_select.h, the
// accent split in accent_split.h.
#pragma once
#include <cstdint>

#include "engine/classifier/classdata.h"
#include "engine/classifier/glyph_request.h"

// Work limits of the classification paths: packed images of at most 256 rows of 16 words.
// Larger glyphs fit no font table (4 x the largest grid) and get no alternatives.
constexpr int32_t kClsMaxRows = 256;
constexpr int32_t kClsMaxWidth = 512;
constexpr int32_t kClsGoodScore = 56;  // highest score still taken as a good single reading

// The glyph as grey bytes (H x W, below 128 ink) and packed bits (H rows of ceil(W / 32)
// words). Out height: H, or the trimmed height when the trimmed reading won. 0 or -1.
int32_t cls_classify_glyph(ClassifierData* data, GlyphClassRequest* request, int32_t gh, int32_t gw,
                           const uint8_t* grey, const uint32_t* bits, int32_t h, int32_t w, GlyphResult* result,
                           int32_t* out_height);
// The glyph as packed bits only. Slant nonzero: sheared by minus the slant first; bank
// check 1: the glyph banks are asked first and answer alone when they know the glyph.
int32_t cls_classify_glyph_bits(ClassifierData* data, GlyphClassRequest* request, int32_t gh, int32_t gw,
                                int32_t slant, int32_t bank_check, const uint32_t* bits, int32_t h, int32_t w,
                                GlyphResult* result);

// Reads the grey glyph on the grid (doubled first when small), then again without its
// blank top and bottom rows, and merges both. -1 for a blank image or a failed table step.
int32_t cls_classify_grid_trim(ClassifierData* data, GlyphClassRequest* request, int32_t gh, int32_t gw,
                               const uint8_t* grey, int32_t h, int32_t w, GlyphResult* result,
                               int32_t* out_height);
// Flat glyphs read in pieces on the wide grids (12 x 24 on entry): every piece must read
// as the same first code; the answer is that reading with the mean score.
int32_t cls_classify_pieces(ClassifierData* data, GlyphClassRequest* request, int32_t gh, int32_t gw,
                            const uint8_t* grey, const uint32_t* bits, int32_t h, int32_t w, GlyphResult* result);
int32_t cls_classify_pieces_bits(ClassifierData* data, GlyphClassRequest* request, int32_t gh, int32_t gw,
                                 const uint32_t* bits, int32_t h, int32_t w, GlyphResult* result);

// Keeps the alternatives whose whole text the character filter accepts (codes may be
// replaced by allowed look-alikes), in order.
int32_t cls_drop_filtered_alts(GlyphResult* result);
// Settles a tie of grey answers (scores within four pixels' worth of the best) by the
// packed twin's reading of the same glyph: the tied answer the twin reads clearly best goes
// first with the best score, and the other tied answers follow the twin's order where it
// reads one clearly better than the one before; the scores keep their places.
void cls_settle_grey_tie(GlyphResult* result, const GlyphResult* twin);
// Swaps answers i and j of a result but not their scores (the scores keep their places).
void cls_swap_answers(GlyphResult* result, int32_t i, int32_t j);
// Moves answer `from` up to place `to`, the answers between one place down (the scores keep
// their places).
void cls_raise_answer(GlyphResult* result, int32_t from, int32_t to);
// Appends the packed twin's answers that a grey reading lacks after its own, in the twin's
// order, while room lasts; each scores its twin score, but no better than the grey
// reading's last answer, so the grey answers keep their places.
void cls_fill_from_twin(GlyphResult* result, const GlyphResult* twin);
// Merges two results: equal texts keep the better score (a's on a tie), ordered by score,
// at most 8 alternatives and 64 codes of text. `a` and `out` may not be the same record.
int32_t cls_merge_results(const GlyphResult* a, const GlyphResult* b, GlyphResult* out);
// Adds, for every alternative holding `found`, the variant with `replacement` in its
// place (score + 1), then merges them in.
int32_t cls_add_variants(GlyphResult* result, const UCOD* found, const UCOD* replacement);
// Columns [start, end) of a packed image into `out` (rows of ceil((end - start) / 32)
// words): answers the first inked row of the copy with its index and one past the last
// inked row, or null when the band has no ink.
uint32_t* cls_crop_columns(int32_t start, int32_t end, const uint32_t* bits, int32_t h, int32_t w, uint32_t* out,
                           int32_t* first_row, int32_t* end_row, int32_t* out_width);
// Whether the glyph has a blank row in its upper band (rows H/8 .. 3H/8), or the band is empty.
int32_t cls_has_top_gap(const uint32_t* bits, int32_t h, int32_t w);

// Installs merge, variants and accent rows into the font-table loop.
void cls_install_classify_services();
