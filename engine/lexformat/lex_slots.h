// The lexicon members of a language's decision state: up to seven lexicon slots, each
// with one trie per first character (a LexiconTrie block and its node array, each in its
// own MemCell), the slot's letter-triple tables and word-score table, and the decipher
// state. The services come from the host through LexHost (file channel 25 and cells).
#pragma once
#include <cstdint>

#include "engine/base/engine_types.h"
#include "engine/lexformat/lex_cipher.h"
#include "engine/lexformat/lex_format.h"

constexpr int32_t kMaxLexicons = 7;
constexpr int32_t kLexiconChannel = 25;

// Option bits of the decision state's option word that the lexicon loaders touch.
constexpr uint16_t kOptElementTextsOnly = 0x0001;
constexpr uint16_t kOptTriples = 0x0004;
constexpr uint16_t kOptNoOwnLexicon = 0x2000;

// Host services the lexicon code uses: the file channel and the cell operations.
struct LexHost {
  int32_t(ZEL_CALL* open)(int32_t channel, int32_t mode, const char* name);
  int32_t(ZEL_CALL* close)(int32_t h);
  int32_t(ZEL_CALL* read)(int32_t h, void* buf, int32_t n);
  int32_t(ZEL_CALL* seek)(int32_t h, int32_t offset, int32_t whence);
  int32_t(ZEL_CALL* alloc)(MemCell* cell, int32_t n);
  void*(ZEL_CALL* lock)(MemCell* cell);
  int32_t(ZEL_CALL* unlock)(MemCell* cell);
  int32_t(ZEL_CALL* free)(MemCell* cell);
  int32_t(ZEL_CALL* realloc)(MemCell* cell, int32_t n);
};

// The trie of one first character.
struct LexiconTrie {
  int16_t lexicon_type;
  MemCell node_cell;
  uint16_t node_count;   // N
  int16_t reserved;
  uint16_t spare_index;  // N: the first of the two zero words behind the nodes
  int16_t search_word1;  // written by the search: the code seen at the word's first position
  int16_t search_word2;  // written by the search: the first character of the trie
  uint16_t stored_size;  // second u16 of the trie in the file (compiled: N + 2)
  uint16_t* nodes;       // N + 2 words while locked
  // Written by the compound-boundary search: code indexes of a variant string where a
  // lexicon word ends (first mask) or a linking letter stands (both), and the last node.
  uint16_t masks[2];
  int32_t last_node;
};

// Which routine spells a candidate of the slot.
enum LexDecoder : int32_t { kDecodeNone = 0, kDecodePlain, kDecodeGreek, kDecodeCyrillic };

struct LexiconSlot {
  uint8_t code_table[lexfmt::kCodeTableSize];
  MemCell trie_cells[lexfmt::kFirstCodes];
  LexiconTrie* tries[lexfmt::kFirstCodes];  // locked tries, null when absent or unlocked
  uint16_t lexicon_type;
  int32_t cyrillic;
  int32_t greek;
  int16_t compound;
  LexDecoder decoder;
  LexDecoder alternate_decoder;
  LexDecoder saved_decoder;
  // Word scores: records of 9 codes (native order) and a score.
  int32_t word_score_count;
  MemCell word_score_cell;
  uint16_t* word_scores;
};

// One triple entry in memory.
struct TripleEntry {
  uint16_t code[3];
  uint8_t score;
  uint32_t mask;
};

struct NgramTables {
  uint16_t bucket_count;   // P
  uint16_t* bucket_starts; // P entries while locked
  uint16_t* bucket_sizes;  // right behind the starts
  uint16_t triple_count;   // T; 0: no triples
  TripleEntry* triples;    // while locked
  MemCell triple_cell;
  MemCell bucket_cell;
};

// The lexicon members of a DecisionState (its counters of attached slots, the current
// slot and the search options stay with the state's other members: see LexEnv).
struct LexiconSet {
  LexiconSlot slots[kMaxLexicons];
  NgramTables ngrams[kMaxLexicons];
  int16_t umlaut_variants;
  int16_t nop_lexicon;
  int16_t word_score_lexicons;
  LexCipher cipher;
};

// What one call of the lexicon code works with: the host, the lexicon members and the
// members of the decision state they go with.
struct LexEnv {
  const LexHost* host;
  LexiconSet* lex;
  uint16_t* options;          // the state's option word
  int32_t* lexicon_count;     // slots attached so far (at most 7)
  int32_t* current_lexicon;   // slot being worked on (loop variable of the slot walks)
  uint16_t* search_options;   // of the attached lexicon (low byte from the file)
  // The 512 language codes (three letters and a zero byte) of the decision data; null:
  // a lexicon can only be named.
  const char (*language_codes)[4];
};

// Reports of the decision stage (module 0x1000): errors and warnings.
void lex_err(int32_t code);
void lex_warn(int32_t code);
