// The lexicon cipher against the published SAFER K-64 test vector, its tables, and the
// cipher feedback runs the lexicon files use.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/lexformat/lex_cipher.h"

namespace {

TEST(LexCipher, TablesAndPublishedVector) {
  LexCipher c{};
  lex_cipher_tables(&c);
  EXPECT_EQ(c.exp_table[0], 1);
  EXPECT_EQ(c.exp_table[1], 45);
  EXPECT_EQ(c.exp_table[128], 0);  // 45^128 mod 257 = 256
  EXPECT_EQ(c.log_table[0], 128);
  EXPECT_EQ(c.log_table[45], 1);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(c.log_table[c.exp_table[i]], i);

  const uint8_t key[8] = {8, 7, 6, 5, 4, 3, 2, 1};
  const uint8_t plain[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const uint8_t expected[8] = {0xC8, 0xF2, 0x9C, 0xDD, 0x87, 0x78, 0x3E, 0xD9};
  std::memcpy(c.key, key, 8);
  c.rounds = 6;
  lex_key_schedule(&c);
  EXPECT_EQ(c.schedule[0], 6);
  EXPECT_EQ(0, std::memcmp(c.schedule + 1, key, 8));  // the first subkey is the key
  uint8_t out[8];
  lex_encrypt_block(&c, plain, out);
  EXPECT_EQ(0, std::memcmp(out, expected, 8));
}

TEST(LexCipher, FeedbackRunsRoundTripAndRestartFromTheVector) {
  std::vector<uint8_t> plain(22);
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * 37 + 1);
  LexCipher c{};
  std::vector<uint8_t> a = plain;
  lex_cipher_start(&c);
  lex_encipher(&c, a.data(), 11);
  EXPECT_NE(a, plain);
  // A run of 3 words uses 6 bytes of the first block's keystream: the same bytes.
  std::vector<uint8_t> b(plain.begin(), plain.begin() + 6);
  lex_cipher_start(&c);
  lex_encipher(&c, b.data(), 3);
  EXPECT_TRUE(std::equal(b.begin(), b.end(), a.begin()));
  // Deciphering from a fresh start gives the plain bytes back; so does a second run.
  for (int run = 0; run < 2; ++run) {
    std::vector<uint8_t> d = a;
    lex_cipher_start(&c);
    lex_decipher(&c, d.data(), 11);
    EXPECT_EQ(d, plain);
  }
}

}  // namespace
