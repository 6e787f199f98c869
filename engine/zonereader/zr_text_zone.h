// The text-zone reader: one line image in, glyphs out through a callback.
//
// The reader builds the line's classification request from the run's document kind, finds
// the line's components (zr_line_comp.h), groups them into word segments (by pitch cells
// when a pitch is known, else by the line's own word-space threshold), normalises the grey
// mask of each segment so that 128 is its ink/paper threshold, estimates each segment's
// slant and hands the segment to the boundary chain, the cutting pipeline and the glyph
// pass (ZrSegmentStages, zr_types.h). Errors go to err_report(0x1A00, 0xC0, code) with
// the codes of zr_types.h.
#pragma once
#include <cstdint>

#include "engine/classifier/glyph_request.h"
#include "engine/base/record_pool.h"
#include "engine/records/page_image.h"
#include "engine/zonereader/zr_types.h"

// The request of a line of document kind params->recognition_mode, and its component class
// (0 normal print, 1 dot matrix and grey, 2 cells, 3 CMC7, 4 E13B, 6).
void zr_line_request(const RecognitionParams* params, GlyphClassRequest* request, int32_t* cls);

// Reads one line image (rows of `words` reversed words; grey mask rows of 32 x words bytes
// or null) over columns [left, left + width). 0, or -1 after the report 1553.
int32_t zr_read_text_zone(const AllocatorTable* at, ZrGlyphCallback callback, void* context,
                          const RecognitionParams* params, uint8_t* grey, const uint32_t* image, int32_t rows,
                          int32_t words, int32_t left, int32_t width);
int32_t zr_read_line_image(const AllocatorTable* at, ZrGlyphCallback callback, void* context, GlyphBankSet* banks,
                           ClassifierData* data, DecisionContext* decision, GlyphClassRequest* request, int32_t cls,
                           uint8_t* grey, const uint32_t* image, int32_t rows, int32_t words, int32_t left,
                           int32_t width);

// Groups the components into word segments (appended to `segments`). 0, or -1 after 1538.
int32_t zr_split_segments(const AllocatorTable* at, int32_t pitch, int32_t cls, int32_t rows,
                          RecordPool* components, RecordPool* segments);
// Mean component height over the plausible letters; at least 16.
int32_t zr_typical_height(RecordPool* components);

// A colon stands on the base line with its upper dot at the x-height. A colon `c` (columns
// [x0, x1)) read after the letter `prev`, whose ink reaches below the base line by over a
// fifth of the letter height `h` and whose top stands above the letter's by as much, is a
// comma with a speck over it ("names:" on worn print): it reads ',' on the rows of its
// lowest component.
struct PieceCandidate;
void zr_comma_under_speck(RecordPool* components, int32_t x0, int32_t x1, int32_t h, const PieceCandidate* prev,
                          PieceCandidate* c);

// Normalises columns [first, end) of a grey mask (rows of row_length bytes, 255 outside
// the group) against the line image (rows of bytes_per_row bytes): ink to 0..128, paper
// to 128..255, 128 at the threshold. 0 with the threshold, ink and paper levels; -1 (and
// nothing changed) when the range shows no contrast.
int32_t zr_normalise_grey(uint8_t* grey, int32_t rows, int32_t row_length, int32_t first, int32_t end,
                          const uint32_t* image, int32_t bytes_per_row, int32_t* threshold, int32_t* ink,
                          int32_t* paper);
// Removes from a segment the components without a single pixel darker than 128 in the
// normalised mask. 0.
int32_t zr_drop_light_components(const uint8_t* grey, int32_t rows, int32_t row_length, WordSegment* segment,
                                 RecordPool* components);
