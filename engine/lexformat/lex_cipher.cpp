// SAFER K-64 block encryption and its use in cipher feedback mode for the lexicon files
// (see lex_cipher.h). Bytes 0, 3, 4 and 7 of a block take the XOR/exponent path, bytes
// 1, 2, 5 and 6 the add/logarithm path; three layers of two-point pseudo-Hadamard
// transforms with a fixed byte shuffle mix them after each round.
#include "engine/lexformat/lex_cipher.h"

#include <cstring>

namespace {

// Constants of this program: every lexicon file is enciphered with them.
constexpr uint8_t kInitialVector[kLexCipherBlock] = {0x47, 0x4C, 0x59, 0x50, 0x48, 0x4F, 0x52, 0x41};
constexpr uint8_t kKey[kLexCipherBlock] = {0x9D, 0x3B, 0x61, 0xE4, 0x0A, 0x77, 0xC2, 0x15};

uint8_t rotl(uint8_t v, int32_t n) { return static_cast<uint8_t>((v << n) | (v >> (8 - n))); }

// Two-point pseudo-Hadamard transform: (a, b) -> (2a + b, a + b) mod 256.
void pht(uint8_t& a, uint8_t& b) {
  b = static_cast<uint8_t>(b + a);
  a = static_cast<uint8_t>(a + b);
}

// The byte path of position j: true for the XOR/exponent bytes 0, 3, 4, 7.
constexpr bool kXorPath[kLexCipherBlock] = {true, false, false, true, true, false, false, true};

void cfb(LexCipher* c, uint8_t* data, int32_t units, bool decipher) {
  const int32_t n = 2 * units;
  uint8_t stream[kLexCipherBlock];
  for (int32_t at = 0; at < n; at += kLexCipherBlock) {
    lex_encrypt_block(c, c->feedback, stream);
    const int32_t len = n - at < kLexCipherBlock ? n - at : kLexCipherBlock;
    for (int32_t i = 0; i < len; ++i) {
      const uint8_t in = data[at + i];
      const uint8_t out = static_cast<uint8_t>(in ^ stream[i]);
      c->feedback[i] = decipher ? in : out;  // the feedback is always the enciphered byte
      data[at + i] = out;
    }
  }
}

}  // namespace

void lex_cipher_tables(LexCipher* c) {
  uint32_t v = 1;
  for (int32_t i = 0; i < 256; ++i) {
    const uint8_t e = static_cast<uint8_t>(v & 0xFF);  // 45^128 mod 257 = 256, stored as 0
    c->exp_table[i] = e;
    c->log_table[e] = static_cast<uint8_t>(i);
    v = (v * 45) % 257;
  }
}

void lex_cipher_reset(LexCipher* c) {
  std::memcpy(c->feedback, kInitialVector, sizeof kInitialVector);
  std::memcpy(c->key, kKey, sizeof kKey);
  c->rounds = kLexCipherRounds;
}

void lex_key_schedule(LexCipher* c) {
  uint8_t* k = c->schedule;
  uint8_t ka[kLexCipherBlock], kb[kLexCipherBlock];
  *k++ = static_cast<uint8_t>(c->rounds);
  for (int32_t j = 0; j < kLexCipherBlock; ++j) {
    ka[j] = rotl(c->key[j], 5);
    kb[j] = c->key[j];
    *k++ = c->key[j];
  }
  for (int32_t r = 1; r <= c->rounds; ++r) {
    for (int32_t j = 0; j < kLexCipherBlock; ++j) {
      ka[j] = rotl(ka[j], 6);
      kb[j] = rotl(kb[j], 6);
    }
    for (int32_t j = 0; j < kLexCipherBlock; ++j)
      *k++ = static_cast<uint8_t>(ka[j] + c->exp_table[c->exp_table[(18 * r + j + 1) & 0xFF]]);
    for (int32_t j = 0; j < kLexCipherBlock; ++j)
      *k++ = static_cast<uint8_t>(kb[j] + c->exp_table[c->exp_table[(18 * r + j + 10) & 0xFF]]);
  }
}

void lex_encrypt_block(const LexCipher* c, const uint8_t in[kLexCipherBlock], uint8_t out[kLexCipherBlock]) {
  uint8_t b[kLexCipherBlock];
  std::memcpy(b, in, sizeof b);
  const uint8_t* k = c->schedule + 1;
  const int32_t rounds = c->schedule[0] < kLexCipherRounds ? c->schedule[0] : kLexCipherRounds;
  for (int32_t r = 0; r < rounds; ++r) {
    for (int32_t j = 0; j < kLexCipherBlock; ++j)
      b[j] = kXorPath[j] ? static_cast<uint8_t>(b[j] ^ k[j]) : static_cast<uint8_t>(b[j] + k[j]);
    k += kLexCipherBlock;
    for (int32_t j = 0; j < kLexCipherBlock; ++j)
      b[j] = kXorPath[j] ? static_cast<uint8_t>(c->exp_table[b[j]] + k[j])
                         : static_cast<uint8_t>(c->log_table[b[j]] ^ k[j]);
    k += kLexCipherBlock;
    pht(b[0], b[1]); pht(b[2], b[3]); pht(b[4], b[5]); pht(b[6], b[7]);
    pht(b[0], b[2]); pht(b[4], b[6]); pht(b[1], b[3]); pht(b[5], b[7]);
    pht(b[0], b[4]); pht(b[1], b[5]); pht(b[2], b[6]); pht(b[3], b[7]);
    // Shuffle so that the next round's pairs meet new partners.
    const uint8_t t1 = b[1], t3 = b[3];
    b[1] = b[4]; b[4] = b[2]; b[2] = t1;
    b[3] = b[5]; b[5] = b[6]; b[6] = t3;
  }
  for (int32_t j = 0; j < kLexCipherBlock; ++j)
    out[j] = kXorPath[j] ? static_cast<uint8_t>(b[j] ^ k[j]) : static_cast<uint8_t>(b[j] + k[j]);
}

void lex_decipher(LexCipher* c, uint8_t* data, int32_t units) { cfb(c, data, units, true); }
void lex_encipher(LexCipher* c, uint8_t* data, int32_t units) { cfb(c, data, units, false); }

void lex_cipher_start(LexCipher* c) {
  if (c->exp_table[1] != 45) lex_cipher_tables(c);
  lex_cipher_reset(c);
  lex_key_schedule(c);
}
