// Loading lexicon files into the slots of a language (binary ".ytr" files read field by
// field, tries deciphered and checked; text lexicons handed to the compiler), and the
// lock, unlock and free walks over the attached slots.
//
// Every reference and count of a trie is checked at load: a trie whose child references
// leave its node array, whose child lists run past it, or whose nodes form a cycle is
// dropped with warning 0x100C, so the searches never read outside a node array or loop.
#pragma once
#include <cstdint>

#include "engine/lexformat/lex_slots.h"

// Warnings (module 0x1000, severity 0) of the loader.
constexpr int32_t kWarnNoLexicon = 0x1000;
constexpr int32_t kWarnLanguage = 0x1002;
constexpr int32_t kWarnHeader = 0x1003;
constexpr int32_t kWarnType = 0x1004;
constexpr int32_t kWarnCyrillic = 0x1005;
constexpr int32_t kWarnGreek = 0x1006;
constexpr int32_t kWarnPairCount = 0x1007;
constexpr int32_t kWarnPairSeek = 0x1008;
constexpr int32_t kWarnCodeTable = 0x1009;
constexpr int32_t kWarnBitmap = 0x100A;
constexpr int32_t kWarnNgrams = 0x100B;
constexpr int32_t kWarnBadTrie = 0x100C;  // a damaged trie was dropped
constexpr int32_t kWarnTextLexicon = 0x0100;

// Reads one lexicon into slot lexicon_count (the caller counts the slot up): by name, or
// the language's code with ".ytr"; falls back to "nop.ytr" (option bit 0x2000) and, when
// that is missing too, sets option bit 0x0001 and fails. A failed load frees only the new
// slot. 0 or -1.
int32_t lex_load_file(const LexEnv& env, int32_t language, const char* name);
// Opens a lexicon on channel 25 (by name, or by the language's code); the name opened is
// copied to `opened` (at least 64 bytes). The file handle, or 0 when it cannot be opened
// or holds fewer than 4 bytes.
int32_t lex_open_file(const LexEnv& env, int32_t language, const char* name, char* opened);
// 1 when the file starts with "%%"; else seeks back to 0 and gives 0.
int32_t lex_is_text_file(const LexEnv& env, int32_t file);
int32_t lex_read_tries(const LexEnv& env, int32_t file, const uint8_t* bitmap);
int32_t lex_read_trie(const LexEnv& env, int32_t file, LexiconTrie* trie, uint16_t lexicon_type);
int32_t lex_read_word_scores(const LexEnv& env, int32_t file);
int32_t lex_read_ngram_section(const LexEnv& env, int32_t file);
// 0 when the node array (n words) is sound: every node reachable from node 0 lies inside
// it with all its child references, every reference is below n, and no node reaches
// itself. Else -1.
int32_t lex_check_trie(const uint16_t* nodes, int32_t n);

// Allocates the zeroed LexiconTrie cell of first character c in `slot` and locks it;
// null (the cell left empty) when it cannot be made.
LexiconTrie* lex_new_trie(const LexEnv& env, LexiconSlot& slot, int32_t c);
// Frees one slot's tries and word scores (not its triples).
void lex_free_slot(const LexEnv& env, int32_t slot);
// Frees every attached slot (and their triples); lexicon_count and current_lexicon := 0.
void lex_free_all(const LexEnv& env);
// Lock (refreshing every trie, node and word-score pointer) or unlock every attached slot.
void lex_lock_all(const LexEnv& env);
void lex_unlock_all(const LexEnv& env);
