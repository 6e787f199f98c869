// The segment cutting pipeline: a word segment becomes a chain of boundaries between
// pieces (one boundary between every two components, curved where components overlap in
// columns), every piece gets its cut pass, neighbouring pieces are joined by the piece rules
// and the merge passes, and the lattice of candidate spans chooses the best reading. This
// file holds the records of the chain and of the candidates, the building of the chain with
// the grey clearance of every gap, the driver, the crop of a span, the insertion of a
// boundary made from two cut paths and the widest touching span. The passes it drives that
// live elsewhere are reached through ZrCutStages.
//
// A boundary stands between two pieces: the piece on its left ends at `left_end` (the
// column past its ink), the piece on its right begins at `right_start`. Per row of the line
// image a boundary holds two insets (bytes behind the fixed fields): how far the left
// piece's right edge lies left of `left_end`, and how far the right piece's left edge lies
// right of `right_start`.
#pragma once
#include <cstdint>

#include "engine/classifier/glyph_request.h"
#include "engine/base/record_pool.h"
#include "engine/zonereader/bank_entries.h"
#include "engine/zonereader/zr_types.h"

struct ClassifierData;
struct DecisionContext;
struct GlyphBankSet;

// Codes of the pipeline (module 0x1A00, severity 0xC0).
constexpr int32_t kZrErrCutPiece = 1584;
constexpr int32_t kZrErrCutPitch = 1585;
constexpr int32_t kZrErrPairRules = 1586;
constexpr int32_t kZrErrMergePairs = 1587;
constexpr int32_t kZrErrMergeTriples = 1588;
constexpr int32_t kZrErrMergeRuns = 1589;
constexpr int32_t kZrErrMergeGroups = 1591;
constexpr int32_t kZrErrChoosePath = 1604;
constexpr int32_t kZrErrMergeReadings = 1607;
constexpr int32_t kZrErrPreferLonger = 1608;

// Request options read by the pipeline.
constexpr uint8_t kReqCutUnread = 0x04;     // cut pieces that stay unread, split by learnt shapes
constexpr uint8_t kReqMergeSegment = 0x08;  // merge passes over the whole segment

constexpr int32_t kZrSpeckScore = 56;  // a speck's score: the worst still taken as good
constexpr int32_t kZrClear = 255;      // clearance of a gap with no grey image

struct SegmentBoundary {
  int16_t prev, next;
  int16_t left_end;     // column past the ink of the piece on the left
  int16_t right_start;  // first column of the piece on the right
  int16_t left_top, left_bottom;    // rows of the component on the left (chain boundaries)
  int16_t right_top, right_bottom;  // rows of the component on the right
  int16_t gap;          // distance to the previous component; 0 for a cut boundary
  int16_t clearance;    // 255, or in grey runs the brightness of the clearest path through the gap
  int16_t cut_col, cut_row;  // a cut prescribed by component merging; 0, 0 for none
  int16_t chosen_next;  // next boundary on the chosen path (-1 at its last boundary)
  int16_t first_cand;   // first PieceCandidate starting here, -1 for none
  int16_t cand_count;
  // followed by uint8_t left_insets[rows], uint8_t right_insets[rows]
};

inline int32_t zr_boundary_record_size(int32_t rows) {
  return (static_cast<int32_t>(sizeof(SegmentBoundary)) + 2 * rows + 3) & ~3;
}
inline uint8_t* zr_left_insets(SegmentBoundary* b) { return reinterpret_cast<uint8_t*>(b + 1); }
inline uint8_t* zr_right_insets(SegmentBoundary* b, int32_t rows) { return zr_left_insets(b) + rows; }
inline SegmentBoundary* zr_boundary(RecordPool* pool, int16_t n) {
  return static_cast<SegmentBoundary*>(pool_item(pool, n));
}

struct PieceCandidate {
  int16_t prev, next;
  int16_t top, bottom;      // first ink row and the row after the last of the span's image
  int16_t left, right;      // boundaries of the span
  int32_t score;            // best reading's score, 255 until read (path sums in lattice records)
  int16_t bank_class;       // glyph-bank class the span matched, -1 for none
  int16_t next_cand;        // next candidate of the same left boundary, -1 at the end
  int16_t element_list;     // lattice paths only; -1 here
  int16_t element_count;    // lattice paths only; 0 here
  GlyphCandidates readings;
};

inline PieceCandidate* zr_candidate(RecordPool* pool, int16_t n) {
  return static_cast<PieceCandidate*>(pool_item(pool, n));
}
// The candidate on the chosen path from boundary b, null at the path's end or when none.
inline PieceCandidate* zr_chosen_candidate(RecordPool* boundaries, RecordPool* candidates, int16_t b) {
  const int16_t e = zr_boundary(boundaries, b)->chosen_next;
  if (e == -1) return nullptr;
  int16_t ci = zr_boundary(boundaries, b)->first_cand;
  while (ci != -1 && zr_candidate(candidates, ci)->right != e) ci = zr_candidate(candidates, ci)->next_cand;
  return ci >= 0 ? zr_candidate(candidates, ci) : nullptr;
}
// A new candidate for (left, right), not yet linked into a boundary's list: readings
// cleared with the first score 255. The index, or -1 after 1538.
int16_t zr_new_candidate(RecordPool* candidates, int16_t left, int16_t right);
// Makes the candidate a speck: one empty reading of score 56 spanning `width` columns and
// the ink rows top..bottom.
void zr_make_speck(PieceCandidate* c, int32_t width, int32_t top, int32_t bottom);
// Whether the candidate is a speck (its one reading empty): the glyph pass leaves it out.
inline bool zr_is_speck(const PieceCandidate* c) {
  return c->readings.count == 1 && c->readings.text[c->readings.start[0]] == 0;
}

// Specks that end a segment (or are all of it) take no word space with them: the next
// segment's first glyph gets its gap from the ink before them, as the glyph pass does inside
// a segment (a dot in a word space made its own segment's end, and the next word's first
// letter stood 13 pixels from the dot instead of 33 from the last letter).
struct ZrSpeckCarry {
  int32_t gap = -1;   // the gap before the first trailing speck; -1: none
  int32_t start = 0;  // the column where that gap begins
};
// Widens the segment's first gap by the carry of the segment before, then sets the carry
// from this segment's chosen path.
void zr_carry_specks(RecordPool* boundaries, RecordPool* candidates, ZrSpeckCarry* carry);

// The lexicon's choice of readings for the chosen candidates of one segment's path: the
// path's best text after rescoring, cut back into its elements' readings. The lattice
// records it when it chooses the path; the repair steps that follow merge other
// segmentations' readings into the chosen candidates, and the picks are put first once they
// are done (engine/zonereader/zr_lattice.h). The driver keeps it for its segment.
struct ZrLexiconPick {
  int16_t cand;
  UCOD text[kCandUnits];
};
constexpr int32_t kZrMaxLexiconPicks = 32;
struct ZrLexiconPicks {
  ZrLexiconPick pick[kZrMaxLexiconPicks];
  int32_t count = 0;
  bool lexicon_on = false;  // the path's choice asked the lexicon
};

// The passes the driver runs that are built elsewhere (cut passes, merge passes, lattice).
// Each answers 0 or -1; the driver reports its own code after a -1.
struct ZrCutStages {
  int32_t (*cut_piece)(const AllocatorTable* at, GlyphBankSet* banks, ClassifierData* data,
                       GlyphClassRequest* request, int32_t slant, int32_t line_height, const uint8_t* grey,
                       const uint32_t* image, int32_t rows, int32_t words, RecordPool* boundaries, int16_t left,
                       RecordPool* candidates);
  int32_t (*cut_piece_pitch)(const AllocatorTable* at, GlyphBankSet* banks, ClassifierData* data,
                             GlyphClassRequest* request, int32_t slant, int32_t line_height, const uint8_t* grey,
                             const uint32_t* image, int32_t rows, int32_t words, RecordPool* boundaries,
                             int16_t left, RecordPool* candidates);
  // One merge pass over the spans from `first` to `end` (-1: the end of the chain); `n` is
  // the run length for runs (4 or 5) and ignored by the others.
  int32_t (*merge_adjacent)(const AllocatorTable* at, GlyphBankSet* banks, ClassifierData* data,
                            GlyphClassRequest* request, int32_t slant, int32_t line_height, int32_t min_width,
                            int32_t max_width, int32_t merge_flag, const uint8_t* grey, const uint32_t* image,
                            int32_t rows, int32_t words, RecordPool* boundaries, int16_t first, int16_t end,
                            RecordPool* candidates, int32_t n);
  decltype(merge_adjacent) merge_triples;
  decltype(merge_adjacent) merge_runs;
  decltype(merge_adjacent) merge_gap_groups;
  int32_t (*choose_path)(const AllocatorTable* at, ClassifierData* data, DecisionContext* decision,
                         RecordPool* boundaries, int16_t first, RecordPool* candidates, int32_t* out_score,
                         ZrLexiconPicks* picks);
  int32_t (*merge_path_readings)(const AllocatorTable* at, ClassifierData* data, RecordPool* boundaries,
                                 RecordPool* candidates);
  decltype(merge_path_readings) prefer_longer_candidates;
};

// The stages in use (process-wide): the merge passes and the lattice; the cut passes of a
// piece are stand-ins that fail cleanly until they are built. Tests point slots at doubles
// and put the defaults back with the reset.
ZrCutStages& zr_cut_stages();
const ZrCutStages& zr_cut_stages_defaults();
void zr_cut_stages_reset();

// The chain of a segment (new pool, null after 1537, 1538 or 373). `grey` (rows of 32 x
// words bytes, 255 white) may be null: every clearance then stays 255.
RecordPool* zr_build_boundary_chain(const AllocatorTable* at, const uint8_t* grey, const uint32_t* image,
                                    int32_t rows, int32_t words, const WordSegment* segment,
                                    RecordPool* components);

// Runs the pipeline over a segment's chain. 0 with the candidate pool (the caller's, to
// free after the glyph pass) and the best path's score; -1 after a report, nothing held.
int32_t zr_cut_segment(const AllocatorTable* at, GlyphBankSet* banks, ClassifierData* data,
                       DecisionContext* decision, GlyphClassRequest* request, const uint8_t* grey,
                       const uint32_t* image, int32_t rows, int32_t words, const WordSegment* segment,
                       RecordPool* boundaries, RecordPool** out_candidates, int32_t* out_score);

// A cropped span: a glyph image of `rows` rows and `width` columns (rows of (width + 31) /
// 32 words), its leftmost ink in column 0, and with a grey image its bytes (rows of width
// bytes, 255 outside the span). The buffers are kept and grown from crop to crop; free
// them with zr_crop_free.
struct ZrCrop {
  uint32_t* bits = nullptr;
  uint8_t* grey = nullptr;
  int32_t bits_capacity = 0;  // bytes
  int32_t grey_capacity = 0;  // bytes
  int32_t left_trim = 0;      // columns between the span's start and its leftmost ink
  int32_t width = 0;
};
// 0; -1 without a report for a span without ink; -1 after 373 when the buffers cannot grow.
int32_t zr_crop_piece(const AllocatorTable* at, const uint8_t* grey, const uint32_t* image, int32_t rows,
                      int32_t words, RecordPool* boundaries, int16_t left, int16_t right, ZrCrop* crop);
void zr_crop_free(const AllocatorTable* at, ZrCrop* crop);

// The widest part of the span from `left` to `right` that contains no gap.
int32_t zr_widest_touching_span(RecordPool* boundaries, int16_t left, int16_t right);

// A boundary from two cut paths over the ink rows first..end-1 (columns relative to
// `origin`), inserted before `before`. Its index, or -1 after 1538.
int16_t zr_insert_cut_boundary(int32_t first_row, int32_t end_row, int32_t rows, int32_t origin,
                               RecordPool* boundaries, int16_t before, const int16_t* path_a,
                               const int16_t* path_b);

// Brightness (0-255) of the clearest top-to-bottom path through a box of grey bytes
// (rows x width, 0 black): each step goes down, down-left or down-right, and a path is as
// dark as its darkest pixel. The box is used as the work area (overwritten).
int32_t zr_grey_clearance(uint8_t* box, int32_t rows, int32_t width);
