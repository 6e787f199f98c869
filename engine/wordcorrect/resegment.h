// Re-segmentation of words the lexicons do not know: a word may be two or more words run
// together (a missed word space, or a ligature read as one word). Three methods propose
// boundaries between the cells of the word buffer: gaps that stand out in the word's gap
// histogram, the end of a lexicon word followed by another lexicon word, and letter pairs
// typical of ligatures. Each proposal is tried as a sub-word list of the word record (one
// part record per part, cut from the word's codes in the page code stream); every part is
// looked up (an unknown part is re-segmented in turn, in its own word buffer), measured and
// scored, and the list is kept or freed. A kept list makes the page word loop run the parts
// instead of the word.
//
// Boundaries live in bits 20-21 of the cells' mark words while a proposal is tried
// (0x100000: a part ends after this cell).
#pragma once
#include <cstdint>

#include "engine/wordcorrect/word_ops.h"

constexpr uint32_t kPartEnd = 0x100000;     // a part ends after the cell
constexpr int32_t kResegmentTries = 256;    // split tries of one word, its parts included
constexpr int32_t kSplitDepth = 8;          // parts of parts re-segmented at most this deep

// True when a word lexicon is attached (lookups can be made).
inline bool wrs_has_lexicon(const DecisionContext* ctx) {
  return (ctx->state->options & kDecOptLexicon) && ctx->state->lexicon_count > 0;
}

// ---- proposals (re-segmentation) ----

// 0 no split kept, positive a split was kept (the record has a sub-word list), negative an
// error of the lexicon search.
int32_t wrs_try_word(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf);
// Boundaries of one proposal marked in the buffer; the number of parts (1: no boundary; 0
// from the pair and lexicon methods: no proposal; negative from the lexicon method: an
// error of the lexicon search).
int32_t wrs_split_by_threshold(DecisionContext* ctx, WordBuffer* buf, int32_t threshold);
int32_t wrs_split_by_pairs(DecisionContext* ctx, WordBuffer* buf);
int32_t wrs_split_by_lexicon(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf);
// 1 when no boundary may follow the cell at the buffer's position.
int32_t wrs_boundary_forbidden(DecisionContext* ctx, WordBuffer* buf);
// The word unpacked again with its geometry, readings, position choices from position 0
// and limited alternatives for a lexicon search. 1 ready, 0 no choices.
int32_t wrs_prepare_word(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf);
// Clears every cell's lexicon word-end mark, compound mark and first split mask; the
// buffer's position is left at the word's length.
void wseg_clear_cell_marks(WordBuffer* buf);

// Moments of a gap histogram h[0..n-1] (1/128 units): left and right (bins weighted by the
// square of their distance from the left or right end) and the squared-count forms, and
// the ratio of left to right (0-255).
struct WrsMoments {
  int32_t left, right, left_sq, right_sq, ratio;
};
WrsMoments wrs_moments(const uint16_t* h, int32_t n);

// ---- sub-word lists ----

// One proposal (mode 0 letter pairs, 1 gap threshold, 2 lexicon) tried as a sub-word list:
// the evaluation's answer when the split is kept, else 0; negative: a lexicon error.
// work (may be null) gets the number of parts found in the lexicon.
int32_t wrs_try_split(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf, int32_t largest_gap,
                      int32_t threshold, PageWordRecord* work, int32_t mode);
// Attaches a new list of n zeroed parts to the record (n >= 2); 1, or 0 when refused (the
// table full, no memory).
int32_t wrs_new_sublist(DecisionContext* ctx, PageWordRecord* rec, int32_t n);
// The parts' offsets and counts from the buffer's boundary marks.
void wrs_fill_parts(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf);
// Frees an entry's parts and measures; its count becomes 0.
void wrs_free_sublist(DecisionContext* ctx, int32_t index);
// Looks every part of the record's list up again (parts with lists recursively). 0 without
// a list, else 1; a negative answer of a lookup stops the walk and is returned.
int32_t wrs_recheck_subwords(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf);

// The part records of a sub-word list, locked while the object lives (entries are found by
// index, so the table may grow meanwhile).
class WrsParts {
 public:
  WrsParts(DecisionContext* ctx, int32_t index);
  ~WrsParts();
  WrsParts(const WrsParts&) = delete;
  WrsParts& operator=(const WrsParts&) = delete;
  int32_t count() const { return count_; }
  PageWordRecord* records() const { return records_; }

 private:
  DecisionContext* ctx_;
  MemCell cell_ = kEmptyCell;
  int32_t count_ = 0;
  PageWordRecord* records_ = nullptr;
};

// Frees the page's sub-word lists (with their part records and measures) and the word
// buffers of the split checks.
void wrs_free_page(DecisionContext* ctx);
