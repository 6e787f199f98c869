// Merge passes over a segment's candidate lattice. Broken glyphs ("i" dot and stem, a split
// "m", the strokes of a quote, dot-matrix dots) need candidates that span several
// neighbouring pieces, so that the lattice can choose between reading the pieces apart and
// together. These passes add such candidates over two, three or n neighbouring pieces, over
// two neighbouring gap-separated groups of pieces, and around boundaries that start no
// candidate at all; each is cropped and classified like a piece and kept only when it read
// (score below 255), except where a hole must be filled.
//
// Every pass covers the spans from `first` and stops before `end` (-1: the chain's end).
// With the merge flag set, spans whose pieces already touch are not merged again and the
// classifier reads merged spans as cell pieces.
#pragma once
#include <cstdint>

#include "engine/zonereader/zr_cut.h"

struct ClassifierData;
struct GlyphBankSet;

// A piece read this badly or worse reads as no letter: the cut passes cut it again, and the
// merge passes count a piece read worse than it as unread.
constexpr int32_t kUnreadScore = 96;
constexpr int32_t kZrErrClassifySpan = 1617;

// The segment a pass works on: the line image (and grey image), the chain and its
// candidates, and what classification needs.
struct ZrSegmentWork {
  const AllocatorTable* at;
  GlyphBankSet* banks;
  ClassifierData* data;
  GlyphClassRequest* request;
  int32_t slant, line_height;
  const uint8_t* grey;
  const uint32_t* image;
  int32_t rows, words;
  RecordPool* bounds;
  RecordPool* cands;
  SegmentBoundary* b(int16_t n) const { return zr_boundary(bounds, n); }
  PieceCandidate* c(int16_t n) const { return zr_candidate(cands, n); }
};

#define ZR_MERGE_ARGS                                                                                       \
  const AllocatorTable *at, GlyphBankSet *banks, ClassifierData *data, GlyphClassRequest *request,          \
      int32_t slant, int32_t line_height, int32_t min_width, int32_t max_width, int32_t merge_flag,         \
      const uint8_t *grey, const uint32_t *image, int32_t rows, int32_t words, RecordPool *boundaries,      \
      int16_t first, int16_t end, RecordPool *candidates

// Whether a whole-glyph reading is a mark drawn as two pieces ("<<", ">>": the guillemets),
// which a merged span need not lose to its pieces on a tie.
bool zr_two_piece_mark(const UCOD* text);

// Pairs, triples, runs of n (4 or 5; `n` ignored by the others) and gap groups. 0, or -1
// after 373, 1538, 1616 or 1617 (or a failed piece rule).
int32_t zr_merge_adjacent(ZR_MERGE_ARGS, int32_t n);
int32_t zr_merge_triples(ZR_MERGE_ARGS, int32_t n);
int32_t zr_merge_runs(ZR_MERGE_ARGS, int32_t n);
int32_t zr_merge_gap_groups(ZR_MERGE_ARGS, int32_t n);
// Candidates around every boundary that starts none (up to five pieces each way; spans
// wider than `width_limit` stay unread). 0 or -1.
int32_t zr_fill_lattice_holes(const AllocatorTable* at, GlyphBankSet* banks, ClassifierData* data,
                              GlyphClassRequest* request, int32_t slant, int32_t line_height, int32_t width_limit,
                              const uint8_t* grey, const uint32_t* image, int32_t rows, int32_t words,
                              RecordPool* boundaries, int16_t first, int16_t end, RecordPool* candidates);

// Whether a glyph's ink is a dot over a blank row over a stem at least two thirds of its ink
// height (an i or j drawn whole); the top of a broken letter read as i stands over a short stem.
bool zr_dot_over_stem(const uint32_t* bits, int32_t rows, int32_t width);
