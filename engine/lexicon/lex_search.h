// Search of one word of a WordBuffer in the tries of the current lexicon slot. Every
// position carries a copy of its element's ElementChoices; the search tries the readings of
// each position in try order and the variants of each reading in order, walks the tries
// depth first, and hands every complete lexicon word to the candidate-word list as a
// compact candidate (per position: reading index in bits 0-2, variant in bits 3-7).
//
// Five modes share one skeleton (top, start, step, continue, emission): exact, pattern,
// checked numbers (mod 97 key), compound boundaries (walks that mark where a lexicon word
// ends or a linking letter stands), and the second part of a compound. The language-group
// members add joints: a hyphen, slash or apostrophe after a word end may end the word on a
// virtual node in the trie's spare node, or start a further lexicon word (at most three).
//
// Results: the number of words found from the start position, or a negative value of the
// emission (-2: the candidate list is full). Nothing is allocated; the recursion is bounded
// by the word length, the try counts and the capped variant counts.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/lexicon/lex_readings.h"

struct WordBuffer;

// Walks a zero-terminated code string from `node`; the node reached or -1.
int32_t lex_walk(const LexiconTrie* trie, int32_t node, const UCOD* s);
// 1 when the code string (small letters, as the tries hold them) is a word of the current
// slot, spelled exactly: no variants, joints or compounds.
int32_t lex_exact_word(DecisionContext* ctx, const UCOD* s);
// lex_exact_word over every attached lexicon slot.
bool lex_known_word(DecisionContext* ctx, const UCOD* s);
// The fills of 1 to `max_gap` letters that make prefix + fill + suffix a word of some attached
// lexicon slot, spelled exactly (small letters, as the tries hold them; the prefix holds at
// least one letter). Each fill once, in trie order; at most `limit` are kept. When none makes a
// whole word, a slot of compounds gives the fills that end a first part of the word before a
// lexicon word of three letters or more, or before a linking letter and such a word.
std::vector<std::vector<UCOD>> lex_gap_fills(DecisionContext* ctx, const UCOD* prefix, const UCOD* suffix,
                                              int32_t max_gap, size_t limit);
// As lex_walk, but stops at code 27 (the line-end hyphen mark) and returns the node
// reached there; -1 when the string ends without it.
int32_t lex_walk_to_break(const LexiconTrie* trie, int32_t node, const UCOD* s);
// As lex_walk; a lexicon word ending in a linking letter of the trie's language (German
// 's' ...) ends on the spare node holding that letter as a virtual word end.
int32_t lex_walk_linking(DecisionContext* ctx, LexiconTrie* trie, int32_t node, const UCOD* s);
// 1 when code c may link two parts of a compound after a word ending in x.
int32_t lex_is_linking_letter(DecisionContext* ctx, int32_t lexicon_type, UCOD x, UCOD c);

int32_t lex_search_exact(DecisionContext* ctx, WordBuffer* b, int32_t start, int32_t extra);
int32_t lex_search_pattern(DecisionContext* ctx, WordBuffer* b, int32_t start);
int32_t lex_search_checked(DecisionContext* ctx, WordBuffer* b, int32_t start);
int32_t lex_search_compound_ends(DecisionContext* ctx, WordBuffer* b, int32_t start, int32_t extra);
int32_t lex_search_split_rest(DecisionContext* ctx, WordBuffer* b, int32_t start);
// The language-group member of the current lexicon's type.
int32_t lex_search_family(DecisionContext* ctx, WordBuffer* b, int32_t start);

// The mod-97 test of a 15-character checked number: 1 when the key in characters 14-15
// equals 97 - (first 13 characters mod 97).
int32_t lex_checked_number_ok(const UCOD* text);

// ---- word ends (shared with the lookup) ----
// Standard emission at a node with end marks `ends`: 1 added, 0 refused (a capital-only
// word not seen with a capital), negative from the candidate list.
int32_t lex_emit_word(DecisionContext* ctx, WordBuffer* b, const LexiconTrie* trie, uint16_t ends);
// A word end followed only by closing punctuation: emits and counts; 1, 0 or negative.
int32_t lex_trailing_punct_rule(DecisionContext* ctx, WordBuffer* b, ChoiceReading* r, uint16_t node_word,
                                const LexiconTrie* trie, int32_t* counter);
// 1 when every position from the current one to the end has a closing-punctuation reading
// (chosen, variant counter 1) or is the end marker.
int32_t lex_rest_closing(DecisionContext* ctx, WordBuffer* b);
// Writes the compact codes of the positions from `start` to the end into the buffer.
void lex_compact_codes(WordBuffer* b, int32_t start);
