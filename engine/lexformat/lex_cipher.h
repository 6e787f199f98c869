// Cipher of the lexicon files: the node words of every trie and the word-score units are
// stored enciphered with the 64-bit block cipher SAFER K-64 (6 rounds, the schedule that
// is not strengthened, the 8-byte key used for both key halves) in 64-bit cipher
// feedback mode. Only the block encryption is needed: CFB deciphers by encrypting the
// feedback register. Every run (one trie, or the word-score section) starts again from
// the initial vector, so runs are independent of each other.
//
// The key and the initial vector are constants of this program; the lexicon builder
// (data/lexicon) enciphers with the same ones through lex_encipher.
#pragma once
#include <cstdint>

constexpr int32_t kLexCipherRounds = 6;
constexpr int32_t kLexCipherBlock = 8;
// Round count, the first subkey, then two subkeys per round.
constexpr int32_t kLexKeyScheduleSize = 1 + kLexCipherBlock + 2 * kLexCipherBlock * kLexCipherRounds;

// The decipher state (part of the lexicon members of a decision state).
struct LexCipher {
  uint8_t feedback[kLexCipherBlock];  // CFB register; starts as the initial vector
  uint8_t key[kLexCipherBlock];
  int32_t rounds;
  uint8_t schedule[kLexKeyScheduleSize];
  uint8_t exp_table[256];  // 45^i mod 257, exp[128] stored as 0
  uint8_t log_table[256];  // log[exp[i]] = i
};

// Builds the exponent and logarithm tables.
void lex_cipher_tables(LexCipher* c);
// Feedback register := the initial vector, key := the program's key, rounds := 6.
void lex_cipher_reset(LexCipher* c);
// Derives the key schedule from c->key (tables must be built).
void lex_key_schedule(LexCipher* c);
// One block encrypted with the key schedule.
void lex_encrypt_block(const LexCipher* c, const uint8_t in[kLexCipherBlock], uint8_t out[kLexCipherBlock]);
// Deciphers 2 * units bytes in place, in file order; a short last block uses only as
// many keystream bytes as it has. Continues from the current feedback register.
void lex_decipher(LexCipher* c, uint8_t* data, int32_t units);
// The inverse of lex_decipher (the builder's side), with the same conventions.
void lex_encipher(LexCipher* c, uint8_t* data, int32_t units);
// lex_cipher_tables (once), lex_cipher_reset and lex_key_schedule: the start of a run.
void lex_cipher_start(LexCipher* c);
