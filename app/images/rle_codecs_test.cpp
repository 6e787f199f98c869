/*
 * Checks the run-length codecs with fixed rows against exact coded bytes, with random rows sent
 * through an encoder and its decoder, and with malformed input that has to be refused. A separate
 * test compares the white-first run lengths of 1-bit rows with a pixel-by-pixel count. The
 * encoding tests go through encode, which offers ample room and trims the output to the returned
 * bit count; the capacity test uses it first to learn the full size, then repeats with less room.
 * The random generators have fixed seeds, so a failing row comes back on the next run.
 */
#include "app/images/rle_codecs.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using EncodeFn = int32_t (*)(const uint8_t*, int32_t, int32_t, uint8_t*, int32_t, int32_t, int32_t);

Bytes encode(EncodeFn fn, const Bytes& row) {
  // PCX can double a row, since a lone 0xC5 becomes two bytes, so the room is twice the row plus a
  // margin.
  Bytes out(row.size() * 2 + 16, 0xEE);
  int32_t bits = fn(row.data(), 0, static_cast<int32_t>(row.size() * 8), out.data(), 0,
                    static_cast<int32_t>(out.size() * 8), 0);
  EXPECT_GE(bits, 0);
  EXPECT_EQ(bits % 8, 0);
  // A refused encode gives an empty result; casting -1 to size_t would ask for an enormous buffer.
  out.resize(bits < 0 ? 0 : static_cast<size_t>(bits / 8));
  return out;
}

Bytes rep(size_t n, uint8_t b) { return Bytes(n, b); }
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes r;
  for (auto& p : parts) r.insert(r.end(), p.begin(), p.end());
  return r;
}

TEST(RunLengthCodecs, EncodedForms) {
  const uint8_t A = 0x41, B = 0x42, C = 0x43;
  // In PackBits a count byte n above 0x80 repeats the next byte 257 - n times: 0x81 gives 128 and
  // 0xB9 gives 72, together 200. PCX keeps the count in the low six bits, so 64 zeros split into
  // 63 + 1. The MSP form spends three bytes on a run (0, count, value) and starts doing so at five
  // equal bytes; 300 splits into 255 + 45.
  struct Case { const char* what; EncodeFn fn; Bytes row, want; } cases[] = {
      {"packbits 200 equal", ras_packbits_encode, rep(200, 7), {0x81, 7, 0xB9, 7}},
      {"packbits AAB", ras_packbits_encode, {A, A, B}, {0xFF, A, 0x00, B}},
      {"packbits ABBC", ras_packbits_encode, {A, B, B, C}, {0x03, A, B, B, C}},
      {"packbits one byte", ras_packbits_encode, {A}, {0x00, A}},
      {"packbits 129 equal", ras_packbits_encode, rep(129, 0), {0x81, 0, 0x00, 0}},
      {"packbits 130 literals", ras_packbits_encode, [] { Bytes b; for (int i = 0; i < 130; ++i) b.push_back(uint8_t(i)); return b; }(),
       [] { Bytes b{0x7F}; for (int i = 0; i < 128; ++i) b.push_back(uint8_t(i)); b.push_back(0x01); b.push_back(128); b.push_back(129); return b; }()},
      {"pcx lone C5", ras_pcx_encode, {0xC5}, {0xC1, 0xC5}},
      {"pcx 64 zeros", ras_pcx_encode, rep(64, 0), {0xFF, 0, 0xC1, 0}},
      {"pcx pair", ras_pcx_encode, {0x12, 0x12}, {0xC2, 0x12}},
      {"pcx literal", ras_pcx_encode, {0x12, 0x13}, {0x12, 0x13}},
      {"msp run of 4", ras_msp_encode, rep(4, 9), {4, 9, 9, 9, 9}},
      {"msp run of 5", ras_msp_encode, rep(5, 9), {0, 5, 9}},
      {"msp run of 300", ras_msp_encode, rep(300, 9), {0, 255, 9, 0, 45, 9}},
      {"msp mixed", ras_msp_encode, cat({{1, 2}, rep(6, 3), {4}}), {2, 1, 2, 0, 6, 3, 1, 4}},
  };
  for (const auto& c : cases) EXPECT_EQ(encode(c.fn, c.row), c.want) << c.what;
}

TEST(RunLengthCodecs, EncodersRespectCapacity) {
  std::mt19937 rng(5);
  for (EncodeFn fn : {ras_packbits_encode, ras_pcx_encode, ras_msp_encode}) {
    for (int trial = 0; trial < 50; ++trial) {
      Bytes row(1 + rng() % 300);
      for (auto& b : row) b = (rng() % 3) ? 0 : static_cast<uint8_t>(rng());
      const int32_t full = static_cast<int32_t>(encode(fn, row).size());
      // The step grows with the coded size, so each row is tried with at most seven capacities,
      // beginning at 0.
      for (int32_t cap = 0; cap < full; cap += 1 + full / 7) {
        Bytes out(static_cast<size_t>(cap) + 8, 0xEE);
        EXPECT_EQ(fn(row.data(), 0, int32_t(row.size() * 8), out.data(), 0, cap * 8, 0), -1);
        // The eight bytes behind the stated capacity must keep their 0xEE, even though the encoder
        // gave up.
        for (size_t i = static_cast<size_t>(cap); i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE);
      }
    }
  }
}

TEST(RunLengthCodecs, RoundTripAndOffsets) {
  std::mt19937 rng(9);
  for (int trial = 0; trial < 200; ++trial) {
    Bytes row(1 + rng() % 400);
    for (auto& b : row) b = (rng() % 4) ? uint8_t(rng() % 2 ? 0xFF : 0) : static_cast<uint8_t>(rng());
    // Up to seven bits are taken off the width, yet (width + 7) / 8 is still the full row size.
    // The last byte therefore travels whole and the comparison with row holds for its padding bits
    // too.
    int32_t width = static_cast<int32_t>(row.size() * 8) - static_cast<int32_t>(rng() % 8);
    for (auto pair : {std::make_pair(ras_packbits_encode, ras_packbits_decode),
                      std::make_pair(ras_pcx_encode, ras_pcx_decode)}) {
      // Three leading bytes make room for the output offset of 24 bits, and the capacity passed
      // below is reduced by the same 24.
      Bytes coded(3 + row.size() * 2);
      int32_t bits = pair.first(row.data(), 0, width, coded.data(), 24, int32_t(coded.size() * 8 - 24), 0);
      ASSERT_GT(bits, 0);
      Bytes back(row.size());
      int32_t w = width;
      EXPECT_EQ(pair.second(coded.data() + 3, 0, bits, back.data(), 0, &w, nullptr), bits);
      EXPECT_EQ(back, row);
      // One byte short is an error, never a partial success.
      EXPECT_EQ(pair.second(coded.data() + 3, 0, bits - 8, back.data(), 0, &w, nullptr), -1);
    }
  }
}

TEST(RunLengthCodecs, DecoderRefusals) {
  int32_t w = 16;
  uint8_t dst[2];
  // A width of 16 asks for exactly two bytes. 0xFD would repeat 257 - 253 = 4 times and 0x02
  // announces three literals, so both overfill. 0x80 is skipped and 0xFF repeats twice, which
  // consumes three bytes, or 24 bits.
  struct Case { const char* what; bool pcx; Bytes data; int32_t want; } cases[] = {
      {"packbits repeat overfills", false, {0xFD, 1}, -1},
      {"packbits literal short", false, {0x02, 1, 2}, -1},
      {"packbits literal overfills", false, {0x02, 1, 2, 3}, -1},
      {"packbits no-op then row", false, {0x80, 0xFF, 5}, 24},
      {"pcx zero count consumes two", true, {0xC0, 9, 0xC2, 1}, 32},
      {"pcx repeat overfills", true, {0xC3, 1}, -1},
      {"pcx count without value", true, {0xC2}, -1},
  };
  for (const auto& c : cases) {
    auto fn = c.pcx ? ras_pcx_decode : ras_packbits_decode;
    EXPECT_EQ(fn(c.data.data(), 0, int32_t(c.data.size() * 8), dst, 0, &w, nullptr), c.want) << c.what;
  }
}

std::vector<uint16_t> runs_of(Bytes row, int32_t off, int32_t bits) {
  // The worst case is a span that starts black and changes at each pixel: a leading 0 plus one run
  // per pixel.
  std::vector<uint16_t> r(static_cast<size_t>(bits) + 1);
  r.resize(static_cast<size_t>(ras_bit_runs(row.data(), off, bits, r.data())));
  return r;
}

TEST(BitRuns, AlternateWhiteFirst) {
  EXPECT_EQ(runs_of({0x0F}, 0, 8), (std::vector<uint16_t>{4, 4}));
  EXPECT_EQ(runs_of({0xF0}, 0, 8), (std::vector<uint16_t>{0, 4, 4}));
  EXPECT_EQ(runs_of({0x3C}, 2, 6), (std::vector<uint16_t>{0, 4, 2}));
  EXPECT_EQ(runs_of({0x00, 0x00, 0x01}, 0, 20), (std::vector<uint16_t>{20}));
  EXPECT_EQ(runs_of({0xFF, 0xFF, 0xF0}, 0, 20), (std::vector<uint16_t>{0, 20}));
  // Random rows against a bit-by-bit count.
  std::mt19937 rng(3);
  for (int t = 0; t < 300; ++t) {
    Bytes row(1 + rng() % 40);
    for (auto& b : row) b = static_cast<uint8_t>(rng() % 3 ? (rng() % 2 ? 0xFF : 0) : rng());
    int32_t off = static_cast<int32_t>(rng() % 8);
    int32_t bits = static_cast<int32_t>(row.size() * 8) - off - static_cast<int32_t>(rng() % 8);
    // A one-byte row can lose up to 14 bits to the two trims, which leaves nothing to count.
    if (bits <= 0) continue;
    std::vector<uint16_t> want;
    // Counting starts in white with length 0, so a black first pixel pushes the leading 0 that the
    // run format calls for.
    int colour = 0, len = 0;
    for (int32_t i = off; i < off + bits; ++i) {
      int px = (row[size_t(i) / 8] >> (7 - i % 8)) & 1;
      if (px != colour) { want.push_back(uint16_t(len)); len = 0; colour = px; }
      ++len;
    }
    want.push_back(uint16_t(len));
    ASSERT_EQ(runs_of(row, off, bits), want);
  }
}

}  // namespace
