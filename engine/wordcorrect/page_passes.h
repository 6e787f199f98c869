// Page passes over the word records: the passes the page run calls (unpacking every word,
// the value histogram, the flagged codes and groups), the gap search of the word class
// histogram and the bullet test, which the passes and their tests share.
#pragma once
#include <cstdint>

#include "engine/decision/dec_state.h"

// A run of empty bins of the 256-bin class histogram that ends at a full bin: its length
// and its last (empty) bin; length 0 when there is none.
struct PageGap {
  int32_t length;
  int32_t last;
};
// From `start`: past the full bins there, then the longest gap up to bin 254 (the first
// of equal length).
PageGap page_longest_gap_from(const int32_t* bins, int32_t start);
// The lowest bin at or below which at least half of the histogram's counts lie (0 when
// the histogram is empty).
int32_t page_median_bin(const int32_t* bins);
// From the threshold: down to the nearest full bin at or below it, up to the median bin
// when that lies higher (or no bin at or below it is full), then as page_longest_gap_from.
PageGap page_longest_gap(const int32_t* bins, int32_t threshold);
// 1 when the character's text is exactly '.' or '*'.
int32_t page_is_bullet_char(DecisionContext* ctx, int32_t char_record);

int32_t page_count_flagged_elements(DecisionContext* ctx, PageWordRecord* record, WordBuffer* buffer);
int32_t page_unpack_all_words(DecisionContext* ctx, int32_t count);
int32_t page_word_value_histogram(DecisionContext* ctx);
int32_t page_flag_single_code_words(DecisionContext* ctx);
int32_t page_keep_flag_in_groups(DecisionContext* ctx);
int32_t page_mark_flagged_word_codes(DecisionContext* ctx, int32_t count);
