/*
 * Exercises the Group 4 coder by round trips, by hand-worked bit patterns and by random data.
 * encode_all and decode_all chain rows through one stream, carrying the bit position from row to
 * row as a real file would. Other tests call the row functions directly to check short data, small
 * capacity, interleaved streams and painting. The generated images depend only on their arguments,
 * so a failure repeats.
 */
#include "app/images/ccitt_g4.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A request for 0 bytes still gets one, so null can only mean a failed allocation.
void* alloc_fn(uint32_t n) { return calloc(n ? n : 1, 1); }
void free_fn(void* p) { free(p); }

// Rows are packed from the highest bit down, with bpr bytes each and no further alignment.
struct Image {
  int32_t width, rows, bpr;
  Bytes bits;
  uint8_t* row(int32_t r) { return bits.data() + size_t(r) * size_t(bpr); }
};

Image make_image(int32_t width, int32_t rows, uint32_t seed, int kind) {
  Image im{width, rows, (width + 7) / 8, {}};
  im.bits.assign(size_t(im.bpr) * size_t(rows), 0);
  std::mt19937 rng(seed);
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t x = 0; x < width; ++x) {
      bool black;
      switch (kind) {
        case 0: black = rng() % 2; break;                                   // noise
        // The blocks give changes that often line up with the row above, while the odd stray pixel
        // breaks the pattern.
        case 1: black = ((x / 7 + r / 5) % 3) == 0 || rng() % 97 == 0; break;  // blocks
        default: black = (x * x + r * 3) % 211 < 40; break;                 // curves
      }
      if (black) im.row(r)[x / 8] |= uint8_t(0x80 >> (x % 8));
    }
  return im;
}

// Encodes every row into one stream; returns it and the bits of each row.
Bytes encode_all(Image& im, std::vector<int32_t>* row_bits = nullptr) {
  G4Encoder* e = ras_g4_encode_open(alloc_fn, free_fn, im.width);
  EXPECT_NE(e, nullptr);
  // One byte per pixel leaves far more room than the codes need, so a failure here points to the
  // coder and not to the capacity.
  Bytes out(size_t(im.width) * size_t(im.rows) + 64, 0);
  int32_t pos = 0;
  for (int32_t r = 0; r < im.rows; ++r) {
    // The capacity is counted from pos, so the bits already used must be taken off it.
    int32_t n = ras_g4_encode_row(e, im.row(r), 0, im.width, out.data(), pos,
                                  int32_t(out.size() * 8) - pos - 32, r);
    EXPECT_GT(n, 0);
    if (row_bits) row_bits->push_back(n);
    pos += n;
  }
  ras_g4_encode_close(e);
  out.resize(size_t(pos + 7) / 8);
  return out;
}

Image decode_all(const Bytes& data, int32_t width, int32_t rows) {
  Image im{width, rows, (width + 7) / 8, {}};
  im.bits.assign(size_t(im.bpr) * size_t(rows), 0);
  G4Decoder* d = ras_g4_open(alloc_fn, free_fn, width);
  EXPECT_NE(d, nullptr);
  int32_t pos = 0;
  // Null for the first row only, which makes the reference white; later rows pass the row above,
  // and the decoder uses the changes it kept itself.
  const uint8_t* prev = nullptr;
  for (int32_t r = 0; r < rows; ++r) {
    int32_t w = width;
    int32_t n = ras_g4_decode_row(d, data.data(), pos, int32_t(data.size() * 8) - pos, im.row(r), 0, &w, prev);
    EXPECT_GT(n, 0) << "row " << r;
    if (n <= 0) break;
    pos += n;
    prev = im.row(r);
  }
  ras_g4_close(d);
  return im;
}

TEST(G4Codec, RoundTripsImages) {
  // The widths lie around the byte edge at 8, the first make-up code at 64 and the longest one at
  // 2560, beyond which a single run needs more than one make-up code.
  for (int32_t width : {1, 7, 8, 9, 63, 64, 65, 300, 2561, 2700, 5000})
    for (int kind = 0; kind < 3; ++kind) {
      Image im = make_image(width, 12, uint32_t(width * 3 + kind), kind);
      // Mask the padding bits: the decoder clears them.
      if (width % 8)
        for (int32_t r = 0; r < im.rows; ++r) im.row(r)[im.bpr - 1] &= uint8_t(0xFF << (8 - width % 8));
      Bytes coded = encode_all(im);
      Image back = decode_all(coded, width, im.rows);
      ASSERT_EQ(back.bits, im.bits) << "width " << width << " kind " << kind;
    }
}

TEST(G4Codec, WhiteRowsAreOneBitEach) {
  Image im = make_image(100, 3, 0, 0);
  std::fill(im.bits.begin(), im.bits.end(), 0);
  std::vector<int32_t> bits;
  Bytes coded = encode_all(im, &bits);
  // A white row has no changes, so its end at 100 matches the reference's end and takes a single
  // vertical-0 bit. Three of them give 111, padded to 0xE0.
  EXPECT_EQ(bits, (std::vector<int32_t>{1, 1, 1}));
  ASSERT_EQ(coded, Bytes{0xE0});
  // Decoding takes one bit per row although one lookup sees all three codes.
  G4Decoder* d = ras_g4_open(alloc_fn, free_fn, 100);
  uint8_t row[13];
  int32_t w = 100, pos = 0;
  for (int i = 0; i < 3; ++i) {
    // The limit is the exact number of bits left, so a row that kept the codes of later rows would
    // return more than 1.
    int32_t n = ras_g4_decode_row(d, coded.data(), pos, 3 - pos, row, 0, &w, i ? row : nullptr);
    EXPECT_EQ(n, 1);
    pos += n;
  }
  ras_g4_close(d);
}

TEST(G4Codec, FirstPixelBlack) {
  // Reference starts black at 0: vertical 0. Reference white: horizontal with a white run 0.
  G4Encoder* e = ras_g4_encode_open(alloc_fn, free_fn, 16);
  uint8_t black_start[2] = {0xF0, 0x00};
  uint8_t out[8] = {};
  int32_t n0 = ras_g4_encode_row(e, black_start, 0, 16, out, 0, 64, 0);
  // 001 + white 0 (00110101) + black 4 (011) + then V0 for the end... first code is horizontal.
  EXPECT_EQ(out[0] >> 5, 0x1);
  // The white run of 0 lies across two bytes: five bits at the end of the first and three at the
  // start of the second.
  EXPECT_EQ(((out[0] & 0x1F) << 3) | (out[1] >> 5), 0x35);
  uint8_t out2[8] = {};
  int32_t n1 = ras_g4_encode_row(e, black_start, 0, 16, out2, 0, 64, 1);
  EXPECT_EQ(n1, 3);  // V0 at 0, V0 at 4, V0 at the row end
  EXPECT_EQ(out2[0] >> 5, 0x7);
  ras_g4_encode_close(e);
  // The row takes 3 + 8 + 3 + 1 = 15 bits, the last one being the vertical 0 at the row's end.
  EXPECT_GT(n0, 11);
}

TEST(G4Codec, LongRunUsesExtendedMakeup) {
  // 2561 white then black: horizontal, make-up 2560 (000000011111) + terminating 1 (000111).
  const int32_t w = 2600;
  Bytes row((w + 7) / 8, 0);
  for (int32_t x = 2561; x < w; ++x) row[size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
  G4Encoder* e = ras_g4_encode_open(alloc_fn, free_fn, w);
  Bytes out(64, 0);
  ASSERT_GT(ras_g4_encode_row(e, row.data(), 0, w, out.data(), 0, 512, 0), 0);
  uint32_t first = (uint32_t(out[0]) << 16) | (uint32_t(out[1]) << 8) | out[2];
  // The three codes take 3 + 12 + 6 = 21 bits, so the lowest 3 of the 24 are dropped before
  // comparing.
  EXPECT_EQ(first >> 3, (0x1u << 18) | (0x1Fu << 6) | 0x7u);  // 001 000000011111 000111
  ras_g4_encode_close(e);
}

TEST(G4Codec, ShortDataAndCapacity) {
  Image im = make_image(200, 2, 11, 1);
  std::vector<int32_t> bits;
  Bytes coded = encode_all(im, &bits);
  // Too few bits: data ended, reference kept (the second row still decodes right after
  // the first row is decoded again with all its bits).
  G4Decoder* d = ras_g4_open(alloc_fn, free_fn, 200);
  Bytes row(25);
  int32_t w = 200;
  // With one bit missing the row's last code cannot be completed.
  EXPECT_EQ(ras_g4_decode_row(d, coded.data(), 0, bits[0] - 1, row.data(), 0, &w, nullptr), kG4DataEnded);
  EXPECT_EQ(ras_g4_decode_row(d, coded.data(), 0, bits[0], row.data(), 0, &w, nullptr), bits[0]);
  // The same buffer is destination and reference, which works because the decoder only tests the
  // reference for null.
  EXPECT_EQ(ras_g4_decode_row(d, coded.data(), bits[0], bits[1], row.data(), 0, &w, row.data()), bits[1]);
  EXPECT_EQ(0, memcmp(row.data(), im.row(1), 25));
  ras_g4_close(d);

  // Capacity too small: -1 and no swap; a second try with room gives the same bits.
  G4Encoder* e = ras_g4_encode_open(alloc_fn, free_fn, 200);
  Bytes a(200, 0), b(200, 0);
  ASSERT_EQ(ras_g4_encode_row(e, im.row(0), 0, 200, a.data(), 0, 1000, 0), bits[0]);
  EXPECT_EQ(ras_g4_encode_row(e, im.row(1), 0, 200, b.data(), 0, bits[1] - 1, 1), -1);
  // Starting at bit 5 also checks that the codes do not depend on where in a byte they begin; the
  // loop below compares bit 5 + i with bit i of the second row.
  ASSERT_EQ(ras_g4_encode_row(e, im.row(1), 0, 200, b.data(), 5, 1000, 1), bits[1]);
  ras_g4_encode_close(e);
  Bytes ref(200, 0);
  for (int32_t i = 0; i < bits[1]; ++i) {
    int32_t src = bits[0] + i, dst = 5 + i;
    int bit = (coded[size_t(src) / 8] >> (7 - src % 8)) & 1;
    int got = (b[size_t(dst) / 8] >> (7 - dst % 8)) & 1;
    ASSERT_EQ(bit, got) << i;
  }
}

TEST(G4Codec, TwoStreamsAtOnce) {
  Image a = make_image(300, 20, 1, 1), b = make_image(500, 20, 2, 2);
  G4Encoder* ea = ras_g4_encode_open(alloc_fn, free_fn, 300);
  G4Encoder* eb = ras_g4_encode_open(alloc_fn, free_fn, 500);
  Bytes oa(20000), ob(20000);
  int32_t pa = 0, pb = 0;
  for (int32_t r = 0; r < 20; ++r) {
    // The rows of the two encoders alternate, so any state shared between them would make the bits
    // differ from those of image a coded alone.
    pa += ras_g4_encode_row(ea, a.row(r), 0, 300, oa.data(), pa, 100000, r);
    pb += ras_g4_encode_row(eb, b.row(r), 0, 500, ob.data(), pb, 100000, r);
  }
  ras_g4_encode_close(ea);
  ras_g4_encode_close(eb);
  Bytes alone = encode_all(a);
  ASSERT_EQ(size_t(pa + 7) / 8, alone.size());
  oa.resize(alone.size());
  EXPECT_EQ(oa, alone);
  // ob keeps its unused tail, since decode_all stops after 20 rows.
  EXPECT_EQ(decode_all(ob, 500, 20).bits, b.bits);
}

TEST(G4Codec, CorruptDataNeverOverruns) {
  std::mt19937 rng(77);
  for (int t = 0; t < 3000; ++t) {
    Bytes junk(1 + rng() % 64);
    // About one byte in four is forced to begin with 100, a valid vertical-0 code and two zeros,
    // so that decoding gets further than it would on plain noise.
    for (auto& x : junk) x = uint8_t(rng() % 4 ? rng() : 0x80 | (rng() & 0x1F));
    const int32_t width = 1 + int32_t(rng() % 90);
    G4Decoder* d = ras_g4_open(alloc_fn, free_fn, width);
    Bytes row(size_t(width + 7) / 8 + 1, 0);
    int32_t pos = 0, w = width;
    const uint16_t* ch = nullptr;
    for (int r = 0; r < 8 && pos < int32_t(junk.size() * 8); ++r) {
      // Odd rows take the path without painting and even rows the painting one, both on the same
      // decoder, so each works from a reference left by the other.
      int32_t n = (r & 1) ? ras_g4_decode_changes(d, junk.data(), pos, int32_t(junk.size() * 8) - pos, nullptr, 0, &w, r ? row.data() : nullptr, &ch)
                          : ras_g4_decode_row(d, junk.data(), pos, int32_t(junk.size() * 8) - pos, row.data(), 0, &w, r ? row.data() : nullptr);
      // After an error the position is unknown, so the stream is given up.
      if (n < 0) { EXPECT_TRUE(n == -1 || n == kG4DataEnded); break; }
      pos += n;
    }
    ras_g4_close(d);
  }
}

TEST(G4Codec, ChangesAndPainting) {
  uint8_t row[3] = {0xFF, 0xFF, 0xFF};
  const uint16_t ch[] = {2, 5, 9};
  ras_fill_changes(row, 3, ch, 3, 14);
  // Bits 3..16 cleared then 5..7 and 12..16 set; bits 0..2 and 17.. kept.
  EXPECT_EQ(row[0], 0xE7);
  // Bits 8 to 11 fall between changes 5 and 9 and stay clear; the last span starts at bit 3 + 9 =
  // 12.
  EXPECT_EQ(row[1], 0x0F);
  EXPECT_EQ(row[2], 0xFF);
}

}  // namespace
