// The binary lexicon file (".ytr") as the reader and the builder see it: big-endian
// numbers at fixed offsets, a letter-pair table, a 1792-byte code table, a bitmap of the
// first characters, one enciphered trie of 16-bit node words per first character, and two
// optional sections (word scores, letter triples). Node words: bits 0-10 the code,
// 11-13 the number of child references that follow (1-7; 0: a zero-terminated list),
// bit 14 a word end for words written with a capital initial, bit 15 a word end.
#pragma once
#include <cstdint>

namespace lexfmt {

constexpr int32_t kLanguageOffset = 0;
constexpr int32_t kHeaderOffset = 2;
constexpr int32_t kHeaderSize = 16;
constexpr int32_t kSearchOptionByte = 14;  // within the header
constexpr int32_t kCompoundByte = 15;      // within the header
constexpr int32_t kTypeOffset = 18;
constexpr int32_t kCyrillicOffset = 20;
constexpr int32_t kGreekOffset = 21;
constexpr int32_t kPairCountOffset = 22;
constexpr int32_t kPairsOffset = 24;
constexpr int32_t kPairRecordSize = 6;
constexpr int32_t kCodeTableSize = 1792;  // 1280 bytes code -> byte, 256 big-endian codes back
constexpr int32_t kBitmapSize = 160;      // bit (c mod 8) of byte (c div 8): first character c
constexpr int32_t kFirstCodes = 1280;

// Section byte after the tries.
constexpr uint8_t kHasWordScores = 0x20;
constexpr uint8_t kHasNgrams = 0x02;
constexpr uint8_t kWordScoreTag = 'c';
constexpr uint8_t kNgramTag = 'p';
constexpr uint8_t kNgramEnd = 'i';
constexpr int32_t kWordScoreUnits = 10;  // 9 codes and a score per record
constexpr int32_t kWordScoreCodes = 9;
constexpr int32_t kTripleRecordSize = 11;  // three u16 codes, a score byte, a u32 mask
constexpr int32_t kMinBuckets = 1024;      // the triple lookup uses buckets 0-1023

// Search-option byte (header byte 14).
constexpr uint8_t kOptWildcard = 0x01;
constexpr uint8_t kOptChecked1 = 0x02;
constexpr uint8_t kOptChecked2 = 0x04;
constexpr uint8_t kOptSkipShortlist = 0x08;
constexpr uint8_t kOptPattern = 0x10;
constexpr uint8_t kOptUmlauts = 0x20;

// Node words.
constexpr uint16_t kCodeMask = 0x07FF;
constexpr int32_t kCountShift = 11;
constexpr uint16_t kCountMask = 0x3800;
constexpr uint16_t kEndCapital = 0x4000;
constexpr uint16_t kEnd = 0x8000;
constexpr int32_t kMaxCounted = 7;
// Every index of a node array is below this; a trie holds N node words plus two zero
// words behind them, so N is at most kMaxNodeWords.
constexpr int32_t kIndexLimit = 32768;
constexpr int32_t kMaxNodeWords = kIndexLimit - 2;

// The triple bucket of three folded codes: h = (c2 * 256 + c3 + c1) mod 65536, the square
// as a 32-bit two's-complement product, divided by 2048 toward zero, low 10 bits.
inline int32_t triple_bucket(uint16_t c1, uint16_t c2, uint16_t c3) {
  const uint32_t h = (static_cast<uint32_t>(c2) * 256u + c3 + c1) & 0xFFFFu;
  const int32_t q = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(h) * h));
  return (q / 2048) & 1023;
}

}  // namespace lexfmt
