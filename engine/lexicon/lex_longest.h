// Longest lexicon match of a code string in the current lexicon (see lex_longest.cpp).
// The prefix routines take the trie and node to continue from (none: the string starts a
// word) and a count in/out; they return the best count, or -1 when no variant of the first
// code leads anywhere.
#pragma once
#include <cstdint>

#include "engine/decision/dec_state.h"

int32_t lex_longest_prefix(DecisionContext* ctx, const UCOD* s, LexiconTrie* trie, int32_t* node, int32_t* count);
int32_t lex_longest_prefix_eng(DecisionContext* ctx, const UCOD* s, LexiconTrie* trie, int32_t* node,
                               int32_t* count);
int32_t lex_longest_prefix_frn(DecisionContext* ctx, const UCOD* s, LexiconTrie* trie, int32_t* node,
                               int32_t* count);
// The plain count, or the whole string's length when it splits into two or three lexicon
// words (parts of three codes or more); strings of 1024 codes or more get the plain match.
int32_t lex_longest_compound(DecisionContext* ctx, const UCOD* s);
// 2 plus the closing punctuation after an apostrophe and s or S; else 0.
int32_t lex_possessive_length(DecisionContext* ctx, const UCOD* s);
// Cuts trailing codes that are neither letters nor digits; the new length.
int32_t lex_trim_trailing_signs(DecisionContext* ctx, UCOD* s, int32_t length);
int32_t lex_count_joints(const uint16_t* marks, int32_t length);
// Routine of lex_prefix_count for a lexicon type: 1 English, 2 Romance, 0 plain.
int32_t lex_longest_group_routine(int32_t lexicon_type);

// Codes of `s` that follow the current lexicon from its root, by one of the routines of
// the longest match: 0 plain, 1 with an English possessive ending, 2 with a Romance
// elision, 3 split into compound parts. -1 when no variant of the first code leads
// anywhere.
int32_t lex_prefix_count(DecisionContext* ctx, const UCOD* s, int32_t routine);
