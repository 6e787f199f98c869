// Letter-pair and letter-triple statistics: how plausible short code sequences are in the
// language. Scores are bytes, 0 meaning "not found". Fixed rules score punctuation, digits
// and slashes first; letters are folded to lower case (where the character set allows the
// partner) and looked up by binary search: pairs in the language's pair table, triples in
// one hash bucket of the current lexicon's triple tables. Both tables are sorted by the
// bytes of their codes as they lie in memory (low byte first), so the keys here are built
// the same way. The word mean averages the triple scores over a word text.
#pragma once
#include <cstdint>

#include "engine/decision/dec_state.h"

// 1 for the codes that may open a word before a letter: " ' ( - [ { and the inverted marks.
int32_t ng_is_opening(UCOD c);
// Fixed score of a pair or a triple, 0 when no rule applies.
int32_t ng_pair_exception(DecisionContext* ctx, UCOD c1, UCOD c2);
int32_t ng_triple_exception(DecisionContext* ctx, UCOD c1, UCOD c2, UCOD c3);
// Pair score 0-510 (both stored scores added, at least 1 when found); a miss counts in
// *miss (may be null). 0 without a pair table.
int32_t ng_pair_lookup(DecisionContext* ctx, UCOD c1, UCOD c2, int32_t* miss);
// Score 0-255 of the first three codes of the zero-terminated run `codes`; `last` says
// that the triple ends the word (the closing-punctuation tests read up to the fifth code).
// A miss increments *miss, or sets it to -1 when the triple mixes digits and letters.
int32_t ng_triple_lookup(DecisionContext* ctx, const UCOD* codes, int32_t* miss, int32_t last);
// The closing-punctuation test of the fifth code of the run (fourth, third when shorter).
int32_t ng_tail_is_closing(DecisionContext* ctx, const UCOD* codes);
// Mean triple score of a word text (0 when the current lexicon has no triples, when a
// triple mixing digits and letters is missing, or when a closing mark precedes a letter).
int32_t ng_text_mean(DecisionContext* ctx, const UCOD* text);

// Where the triple tables are read: the lexicon files' routines (ng_triple_count,
// ng_table_score); tests point them at a small table and reset them.
struct NgTripleSource {
  int32_t (*count)(DecisionContext* ctx, int32_t slot);
  int32_t (*score)(DecisionContext* ctx, const UCOD* folded);
};
NgTripleSource& ng_triple_source();
void ng_triple_source_reset();

// Bucket (0-1023) of a folded triple: h = c2 * 256 + c3 + c1 (16 bits), h * h as a 32-bit
// two's-complement product, divided by 2048 toward zero, low 10 bits.
int32_t ng_bucket(UCOD c1, UCOD c2, UCOD c3);
// Memory-order keys of the sorted tables.
inline uint32_t ng_pair_key(UCOD a, UCOD b) {
  return (uint32_t(a & 0xFF) << 24) | (uint32_t(a >> 8) << 16) | (uint32_t(b & 0xFF) << 8) | uint32_t(b >> 8);
}
inline uint64_t ng_triple_key(const UCOD* c) {
  return (uint64_t(ng_pair_key(c[0], c[1])) << 16) | (uint64_t(c[2] & 0xFF) << 8) | uint64_t(c[2] >> 8);
}
// Index of the folded triple `key` among the triple entries of its bucket, or -1. `codes_of`
// (entry index) gives the three codes of an entry; buckets reaching past `count` entries
// are empty.
template <class CodesOf>
int32_t ng_bucket_find(const uint16_t* starts, const uint16_t* sizes, int32_t bucket_count, int32_t count,
                       const UCOD* key, CodesOf codes_of) {
  const int32_t b = ng_bucket(key[0], key[1], key[2]);
  if (!starts || !sizes || b >= bucket_count) return -1;
  int32_t lo = starts[b], hi = lo + sizes[b] - 1;
  if (hi >= count) return -1;
  const uint64_t want = ng_triple_key(key);
  while (lo <= hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    const uint64_t k = ng_triple_key(codes_of(mid));
    if (k == want) return mid;
    if (k < want) lo = mid + 1;
    else hi = mid - 1;
  }
  return -1;
}

// Letter statistics of a word: the n-gram mean stored, the pair statistics' confirmation.
int32_t ng_word_mean(DecisionContext* ctx, WordBuffer* buf);
int32_t ng_confirm_word(DecisionContext* ctx, WordBuffer* buf);
