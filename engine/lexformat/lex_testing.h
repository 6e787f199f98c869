// Test host of the lexicon code: named in-memory files on channel 25 (one open at a
// time, as the default host serves it) and the moving allocator's cells.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/lexformat/lex_slots.h"

namespace lextest {

// The host table; files are those given to put_file.
const LexHost* host();
void put_file(const std::string& name, const std::vector<uint8_t>& bytes);
void clear_files();
// Files open now (for checks that every path closes its file).
int32_t open_count();

// A zero-filled lexicon set with its option word and the language codes "nop" (0),
// "eng" (1), "grm" (2), "rus" (32), "grk" (17).
struct Fixture {
  Fixture();
  ~Fixture();
  LexEnv env() { return LexEnv{host(), lex, &options, &lexicon_count, &current_lexicon, &search_options, codes}; }
  LexiconSet* lex;
  uint16_t options = 0x0332;
  int32_t lexicon_count = 0;
  int32_t current_lexicon = 0;
  uint16_t search_options = 0;
  char codes[512][4] = {};
};

// A node array walk: 1 when `word` (lower-case codes) ends at a word end of the locked
// trie of its first code, with the end bits in *ends.
int32_t find_word(const LexiconSlot& slot, const std::vector<uint16_t>& word, uint16_t* ends);

}  // namespace lextest
