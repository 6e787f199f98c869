// Working records of the zone reader's line pipeline, shared by the line reader, the
// component finder, the segment cutter and the glyph pass.
//
// A line image is R rows of W 32-bit words whose bytes are stored in reverse order: read
// as one number of 32 x W bits (word 0 least significant), a row has its leftmost pixel in
// the most significant bit, so pixel x is bit 31 - (x mod 32) of word W - 1 - x / 32
// (1 black). Glyph images cut out of it are ordinary rows of (width + 31) / 32 words, pixel
// x in bit 31 - (x mod 32) of word x / 32.
//
// Components and segments are RecordPool records (grow step 8). A component record holds
// its fixed fields followed by two arrays of `rows` signed 16-bit ink columns (per row the
// first ink column, then per row the column after the last one); the accessors below find
// them. Addresses from pool_item hold only until the pool's next insert.
//
// The later stages of the per-segment pipeline (boundary chain, cutting, glyph pass) are
// reached through ZrSegmentStages, so the line reader can run before, and be tested apart
// from, the stages it drives.
#pragma once
#include <cstdint>

#include "engine/classifier/glyph_request.h"
#include "engine/base/engine_types.h"
#include "engine/base/record_pool.h"

struct GlyphBankSet;
struct ClassifierData;
struct DecisionContext;

// Error module and the line reader's codes.
constexpr int32_t kZrErrModule = 0x1A00;
constexpr int32_t kZrErrSeverity = 0xC0;
constexpr int32_t kZrErrNoMemory = 373;
constexpr int32_t kZrErrListCreate = 1537;
constexpr int32_t kZrErrRecordInsert = 1538;
constexpr int32_t kZrErrTextZone = 1553;
constexpr int32_t kZrErrRunCollect = 1554;
constexpr int32_t kZrErrComponents = 1555;
constexpr int32_t kZrErrCut = 1556;
constexpr int32_t kZrErrGlyphPass = 1557;
constexpr int32_t kZrErrSegments = 1559;
constexpr int32_t kZrErrBoundaryChain = 1560;
constexpr int32_t kZrErrSlant = 1569;

// Reports err_report(kZrErrModule, kZrErrSeverity, code); -1.
int32_t zr_report(int32_t code);

// Line images taller than this hold no components.
constexpr int32_t kZrMaxLineRows = 512;

// ---- line image pixels --------------------------------------------------------------

// Whether a code is a letter: the Latin letters, and from Latin-1 on every code but the
// signs × and ÷ (accented Latin, Greek, Cyrillic).
inline bool zr_letter_code(UCOD u) {
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= 0xC0 && u != 0xD7 && u != 0xF7);
}

// Whether a reading is two small Latin letters that merely touch (italic "gn"), not a
// ligature drawn as one shape (the f ligatures): such pairs of near twins ("gn", "gu")
// differ in a small part of their span, too little for a learnt shape to tell apart.
inline bool zr_touching_pair(const UCOD* t) {
  return t[0] >= 'a' && t[0] <= 'z' && t[0] != 'f' && t[1] >= 'a' && t[1] <= 'z' && t[2] == 0;
}
// Whether two readings are touching pairs that differ in the second letter only.
inline bool zr_twin_pairs(const UCOD* a, const UCOD* b) {
  return zr_touching_pair(a) && zr_touching_pair(b) && a[0] == b[0] && a[1] != b[1];
}

inline uint32_t zr_line_word_bit(int32_t x) { return 0x80000000u >> (x & 31); }
// The word of a line-image row (W words) that holds pixel x.
inline int32_t zr_line_word(int32_t words, int32_t x) { return words - 1 - (x >> 5); }
inline bool zr_line_pixel(const uint32_t* row, int32_t words, int32_t x) {
  return (row[zr_line_word(words, x)] & zr_line_word_bit(x)) != 0;
}
inline void zr_line_set_pixel(uint32_t* row, int32_t words, int32_t x) {
  row[zr_line_word(words, x)] |= zr_line_word_bit(x);
}

// ---- components ---------------------------------------------------------------------

struct LineComponent {
  int16_t prev, next;
  int16_t first_col;   // smallest start column over its rows
  int16_t end_col;     // largest end column (exclusive)
  int16_t top;         // first row
  int16_t bottom;      // row after its last row with real ink
  int16_t gap;         // distance to the previous component, 0 for the first
  int16_t cut_col;     // forced cut (column, row) the cutter must make; 0, 0 for none
  int16_t cut_row;
  int16_t bottom_run;  // work links into the finder's run table
  int16_t top_run;
  int16_t segment;     // its WordSegment
  int16_t next_in_seg; // next component of the same segment, -1 at the end
  // followed by int16_t left_ink[rows], int16_t right_ink[rows]
};
static_assert(sizeof(LineComponent) == 26, "component fixed fields");

constexpr int32_t kZrComponentFixed = 28;  // fixed fields, rounded up to 4 bytes
inline int32_t zr_component_record_size(int32_t rows) { return (4 * rows + 31) & ~3; }
inline int16_t* zr_comp_left_ink(LineComponent* c) {
  return reinterpret_cast<int16_t*>(reinterpret_cast<uint8_t*>(c) + kZrComponentFixed);
}
inline int16_t* zr_comp_right_ink(LineComponent* c, int32_t rows) { return zr_comp_left_ink(c) + rows; }
inline const int16_t* zr_comp_left_ink(const LineComponent* c) {
  return reinterpret_cast<const int16_t*>(reinterpret_cast<const uint8_t*>(c) + kZrComponentFixed);
}
inline const int16_t* zr_comp_right_ink(const LineComponent* c, int32_t rows) {
  return zr_comp_left_ink(c) + rows;
}
inline LineComponent* zr_component(RecordPool* comps, int16_t n) {
  return static_cast<LineComponent*>(pool_item(comps, n));
}

// ---- word segments ------------------------------------------------------------------

struct WordSegment {
  int16_t prev, next;
  int16_t first_col, end_col;  // columns of the line image, end exclusive
  int16_t top, bottom;         // rows, bottom exclusive
  int16_t gap;                 // gap before the segment (0 for the first)
  int16_t line_height;         // H
  int16_t width_limit;         // D: widest span read as one glyph
  int16_t slant;               // 0, 3, 6, 9, 12 or 15
  int16_t first_comp;
  int16_t comp_count;
};

inline WordSegment* zr_segment(RecordPool* segs, int16_t n) {
  return static_cast<WordSegment*>(pool_item(segs, n));
}

// ---- the per-segment stages ---------------------------------------------------------

// Called once per recognised glyph in reading order, with its box in line-image pixels
// (ends exclusive), bank class id, gap to the previous glyph and a flag; 0, or negative to
// fail the line.
typedef int32_t (*ZrGlyphCallback)(void* context, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                   int16_t class_id, int32_t gap, int32_t flag);

struct ZrSegmentStages {
  // New boundary pool of a segment (null after its report). `grey` may be null.
  RecordPool* (*build_boundary_chain)(const AllocatorTable* at, const uint8_t* grey, const uint32_t* image,
                                      int32_t rows, int32_t words, const WordSegment* segment,
                                      RecordPool* components);
  // Cuts the segment; on 0 the candidate pool belongs to the caller and the best path's
  // score is in *out_score. -1 after a report, the candidate pool freed.
  int32_t (*cut_segment)(const AllocatorTable* at, GlyphBankSet* banks, ClassifierData* data,
                         DecisionContext* decision, GlyphClassRequest* request, const uint8_t* grey,
                         const uint32_t* image, int32_t rows, int32_t words, const WordSegment* segment,
                         RecordPool* boundaries, RecordPool** out_candidates, int32_t* out_score);
  // Walks the chosen path and reports its glyphs; 0 or -1.
  int32_t (*emit_segment_glyphs)(const AllocatorTable* at, ZrGlyphCallback callback, void* context,
                                 GlyphBankSet* banks, const uint32_t* image, int32_t rows, int32_t words,
                                 RecordPool* boundaries, RecordPool* candidates);
};

// The stages in use (process-wide). The defaults are the real routines where they exist
// and otherwise stand-ins that fail cleanly; tests point them at doubles and put the
// defaults back with zr_segment_stages_reset().
ZrSegmentStages& zr_segment_stages();
const ZrSegmentStages& zr_segment_stages_defaults();
void zr_segment_stages_reset();
