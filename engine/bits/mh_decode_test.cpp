/*
 * Tests the T.4 code tables, the two row decoders and the run painter against slow but simple
 * counterparts. A run list goes through BitWriter into code bits, a decoder turns these back into
 * pixels, and paint_reference paints the same runs one pixel at a time for comparison. The word
 * decoder is checked against the row decoder instead, for results and for pixels. Rows are
 * prefilled with a pattern so that a write outside the runs, or after a failure, shows up. Random
 * tests use fixed seeds.
 */
#include "engine/bits/mh_decode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/bits/t4_codes.h"

namespace {

// A bit string written most significant bit first.
struct BitWriter {
  std::vector<uint8_t> bytes;
  int32_t bits = 0;
  // Writes the low `length` bits of value, highest first. Lengths over 32 give leading zeros: the
  // i < 32 guard avoids an undefined shift, and put(0, 200) relies on it for long fill.
  void put(uint32_t value, int32_t length) {
    for (int32_t i = length - 1; i >= 0; --i) {
      // A byte is opened only when its first bit arrives, so bytes holds exactly the bits written,
      // rounded up, and the unused low bits of the last byte are 0.
      if ((bits & 7) == 0) bytes.push_back(0);
      if (i < 32 && ((value >> i) & 1)) bytes.back() |= uint8_t(0x80 >> (bits & 7));
      ++bits;
    }
  }
  void put(const T4Code& c) { put(c.bits, c.length); }
  void put(const std::string& s) {
    for (char ch : s) put(ch == '1' ? 1u : 0u, 1);
  }
  // The index parity picks the colour, even white and odd black, so a row that begins black needs
  // a leading run of 0.
  void runs(const std::vector<int32_t>& rs) {
    for (size_t i = 0; i < rs.size(); ++i)
      t4_encode_run(int32_t(i & 1), rs[i], [&](const T4Code& c) { put(c); });
  }
};

// Leading zeros belong to a code, so the loop counts from its length rather than its value: bits 7
// with length 4 gives "0111".
std::string code_string(const T4Code& c) {
  std::string s;
  for (int32_t i = c.length - 1; i >= 0; --i) s += ((c.bits >> i) & 1) ? '1' : '0';
  return s;
}

// Collects what may follow while a run of one colour is awaited. The extended make-up codes and
// the end-of-line code are shared, so they go into both sets.
std::vector<T4Code> colour_set(int colour) {
  std::vector<T4Code> v;
  for (int i = 0; i < kT4TermCount; ++i) v.push_back(colour ? kT4BlackTerm[i] : kT4WhiteTerm[i]);
  for (int i = 0; i < kT4MakeupCount; ++i) v.push_back(colour ? kT4BlackMakeup[i] : kT4WhiteMakeup[i]);
  for (int i = 0; i < kT4ExtMakeupCount; ++i) v.push_back(kT4ExtMakeup[i]);
  v.push_back(kT4Eol);
  return v;
}

// Pixels of alternating runs starting with white, as bytes.
std::vector<uint8_t> paint_reference(const std::vector<int32_t>& rs, int32_t offset, size_t size,
                                     uint8_t background) {
  std::vector<uint8_t> row(size, background);
  int32_t x = offset;
  for (size_t i = 0; i < rs.size(); ++i)
    for (int32_t k = 0; k < rs[i]; ++k, ++x) {
      // For x = 10 this is mask 0x20 in byte 1. White pixels must be cleared as well as black ones
      // set, because the background need not be 0.
      uint8_t m = uint8_t(0x80 >> (x & 7));
      if (i & 1)
        row[x >> 3] |= m;
      else
        row[x >> 3] &= uint8_t(~m);
    }
  return row;
}

int32_t total(const std::vector<int32_t>& rs) {
  int32_t t = 0;
  for (int32_t r : rs) t += r;
  return t;
}

// Other tests index the tables directly, such as kT4BlackTerm[8] for 8 black pixels, so entry i
// must hold run i, and make-up entry i the run 64 * (i + 1).
TEST(T4Codes, RunOrderAndSpotPatterns) {
  for (int i = 0; i < kT4TermCount; ++i) {
    EXPECT_EQ(kT4WhiteTerm[i].run, i);
    EXPECT_EQ(kT4BlackTerm[i].run, i);
  }
  for (int i = 0; i < kT4MakeupCount; ++i) {
    EXPECT_EQ(kT4WhiteMakeup[i].run, 64 * (i + 1));
    EXPECT_EQ(kT4BlackMakeup[i].run, 64 * (i + 1));
  }
  for (int i = 0; i < kT4ExtMakeupCount; ++i) EXPECT_EQ(kT4ExtMakeup[i].run, 1792 + 64 * i);
  // Code words as printed in the Recommendation, a few from every table.
  struct Spot {
    int colour;
    int run;
    const char* code;
  } spots[] = {
      {0, 0, "00110101"},       {0, 1, "000111"},        {0, 2, "0111"},
      {0, 29, "00000010"},      {0, 63, "00110100"},     {0, 64, "11011"},
      {0, 640, "01100111"},     {0, 704, "011001100"},   {0, 1664, "011000"},
      {0, 1728, "010011011"},   {1, 0, "0000110111"},    {1, 1, "010"},
      {1, 2, "11"},             {1, 3, "10"},            {1, 15, "000011000"},
      {1, 19, "00001100111"},   {1, 63, "000001100111"}, {1, 64, "0000001111"},
      {1, 512, "0000001101100"}, {1, 1728, "0000001100101"}, {0, 1792, "00000001000"},
      {1, 1984, "000000010010"}, {0, 2560, "000000011111"},
  };
  for (const auto& s : spots) {
    const T4Code* c = s.run < 64 ? t4_terminating(s.colour, s.run) : t4_makeup(s.colour, s.run);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(code_string(*c), s.code) << s.colour << " " << s.run;
  }
  EXPECT_EQ(code_string(kT4Eol), "000000000001");
  // Refused lookups: 64 is past the terminating codes, 100 is no multiple of 64, and 2624 lies one
  // step above the longest make-up run, 2560.
  EXPECT_EQ(t4_terminating(0, 64), nullptr);
  EXPECT_EQ(t4_makeup(1, 100), nullptr);
  EXPECT_EQ(t4_makeup(1, 2624), nullptr);
}

TEST(T4Codes, EachColourSetIsPrefixFreeAndFillsTheCodeSpace) {
  for (int colour = 0; colour < 2; ++colour) {
    auto set = colour_set(colour);
    int64_t kraft = 0;  // in units of 2^-13
    for (size_t i = 0; i < set.size(); ++i) {
      ASSERT_GE(set[i].length, 2);
      ASSERT_LE(set[i].length, 13);
      ASSERT_LT(set[i].bits, 1u << set[i].length);
      // A code of length L covers 2^(13 - L) of the 8192 possible 13-bit patterns, so the two-bit
      // black code "11" takes 2048 units.
      kraft += int64_t(1) << (13 - set[i].length);
      std::string a = code_string(set[i]);
      for (size_t j = 0; j < set.size(); ++j) {
        if (i == j) continue;
        std::string b = code_string(set[j]);
        // True when b starts with a. No code may begin another, or a decoder could not tell where
        // a code ends.
        EXPECT_FALSE(b.compare(0, a.size(), a) == 0) << colour << ": " << a << " prefixes " << b;
      }
    }
    // Unused: 000000001 (16 units), 0000000001 (8), 00000000001 (4) and twelve zeros (2).
    EXPECT_EQ(kraft, 8192 - 30) << colour;
  }
}

TEST(MhDecode, EveryRunLengthOfBothColoursThroughOurEncoder) {
  std::vector<int32_t> rs;
  // Going to 2700 passes the longest make-up code, so the last runs need several codes: 2700 =
  // 2560 + 128 + 12. The black k % 7 is 0 at each multiple of 7, which covers empty black runs
  // between white ones.
  for (int32_t k = 0; k <= 2700; ++k) {
    rs.push_back(k);      // white k
    rs.push_back(k % 7);  // short black
  }
  for (int32_t k = 0; k <= 2700; ++k) {
    rs.push_back(3);
    rs.push_back(k);  // black k, zero included
  }
  BitWriter w;
  w.runs(rs);
  int32_t n = total(rs);
  // The runs add up to 7308903 pixels, 7 more than a multiple of 8, so the last bit of the row is
  // no pixel and must keep its value from 0xA5.
  std::vector<uint8_t> row((n + 7) / 8, 0xA5);
  int32_t r = bm_decode_mh_row(w.bytes.data(), 0, w.bits, row.data(), 0, &n);
  ASSERT_EQ(r, w.bits);
  EXPECT_EQ(row, paint_reference(rs, 0, row.size(), 0xA5));
}

TEST(MhDecode, StartBitsOffsetsAndMeasuring) {
  std::mt19937 rng(7);
  for (int iter = 0; iter < 300; ++iter) {
    std::vector<int32_t> rs;
    int32_t count = 1 + int32_t(rng() % 40);
    // About three runs in four stay below 20 pixels, the others reach up to 2999 and so need
    // make-up codes.
    for (int32_t i = 0; i < count; ++i) rs.push_back(int32_t(rng() % (rng() % 4 ? 20 : 3000)));
    if (rs.back() == 0) rs.back() = 1;  // the row must end with its last run
    // Up to 39 bits of lead-in put the first code at varied bits of the first five bytes. The
    // budget counts from that start, hence w.bits - lead.
    int32_t lead = int32_t(rng() % 40);
    BitWriter w;
    w.put(0, lead);
    w.runs(rs);
    int32_t n = total(rs);
    int32_t offset = int32_t(rng() % 19);
    size_t size = size_t((offset + n + 7) / 8);
    std::vector<uint8_t> row(size, 0x5A);
    int32_t r = bm_decode_mh_row(w.bytes.data(), lead, w.bits - lead, row.data(), offset, &n);
    ASSERT_EQ(r, w.bits - lead) << iter;
    ASSERT_EQ(row, paint_reference(rs, offset, size, 0x5A)) << iter;
    // Without a row the decoder only measures, and must consume the same number of bits.
    EXPECT_EQ(bm_decode_mh_row(w.bytes.data(), lead, w.bits - lead, nullptr, 0, &n), r);
  }
}

TEST(MhDecode, LeadingBlackLongRunsAndPassedOverCodes) {
  // Black first: a white code of length 0. 5000 black: 2560 + 2432 + 8.
  BitWriter w;
  // The end-of-line code here stands before the first run, the later one between a make-up and its
  // terminating code. Neither may change the colour or the sum, yet their bits count as consumed,
  // since the result must be w.bits.
  w.put(kT4Eol);
  w.put(kT4WhiteTerm[0]);
  w.put(*t4_makeup(1, 2560));
  w.put(0, 12);  // fill inside the run
  w.put(*t4_makeup(1, 2432));
  w.put(kT4Eol);
  w.put(kT4BlackTerm[8]);
  w.put(kT4WhiteTerm[3]);
  int32_t n = 5003;
  std::vector<uint8_t> row(626, 0);
  ASSERT_EQ(bm_decode_mh_row(w.bytes.data(), 0, w.bits, row.data(), 0, &n), w.bits);
  EXPECT_EQ(row, paint_reference({0, 5000, 3}, 0, 626, 0));
}

TEST(MhDecode, PixelCountAndBudgetLimits) {
  BitWriter w;
  w.runs({5, 3});
  // The coded runs make 8 pixels. The other counts probe an empty row, a negative count, and sums
  // that miss by one on either side.
  int32_t n = 8, zero = 0, neg = -1, more = 9, fewer = 7;
  uint8_t row[4] = {0x11, 0x22, 0x33, 0x44};
  EXPECT_EQ(bm_decode_mh_row(w.bytes.data(), 0, w.bits, row, 0, &zero), 0);
  EXPECT_EQ(bm_decode_mh_row(w.bytes.data(), 0, w.bits, row, 0, &neg), -1);
  EXPECT_EQ(bm_decode_mh_row(w.bytes.data(), 0, 0, row, 0, &n), -1);
  EXPECT_EQ(bm_decode_mh_row(w.bytes.data(), 0, w.bits - 1, row, 0, &n), -1);  // budget short
  EXPECT_EQ(bm_decode_mh_row(w.bytes.data(), 0, w.bits, row, 0, &fewer), -1);  // runs add to more
  EXPECT_EQ(bm_decode_mh_row(w.bytes.data(), 0, w.bits, row, 0, &more), -1);   // runs add to fewer
  EXPECT_EQ(bm_decode_mh_row(w.bytes.data(), 0, w.bits, row, 0, nullptr), -1);
  // The refused calls above must have left both bytes alone, even those that failed after valid
  // codes.
  EXPECT_EQ(row[0], 0x11);
  EXPECT_EQ(row[1], 0x22);
  EXPECT_EQ(bm_decode_mh_row(w.bytes.data(), 0, w.bits, row, 0, &n), w.bits);
  // White 5 clears the top five bits and black 3 sets the low three, so 0x11 becomes 0x07. The
  // next byte holds no pixel and stays.
  EXPECT_EQ(row[0], 0x07);
  EXPECT_EQ(row[1], 0x22);
}

TEST(MhDecode, CorruptCodesFailAndLeaveTheRowUntouched) {
  // The patterns 000000001 and 0000000001 are codes of neither colour.
  const char* bad[] = {"000000001", "0000000001", "00000000001"};
  for (const char* b : bad) {
    for (int colour = 0; colour < 2; ++colour) {
      BitWriter w;
      // A leading white 4 makes the decoder expect black, so each pattern is tried against both
      // colours.
      if (colour) w.put(kT4WhiteTerm[4]);
      w.put(b);
      // Ones follow the pattern so that the failure comes from the code itself and not from an
      // exhausted budget.
      w.put(0xFFFF, 16);
      int32_t n = 40;
      std::vector<uint8_t> row(5, 0xC3);
      EXPECT_EQ(bm_decode_mh_row(w.bytes.data(), 0, w.bits, row.data(), 0, &n), -1) << b;
      EXPECT_EQ(row, std::vector<uint8_t>(5, 0xC3));
    }
  }
  // Zero fill past the last code never ends the row by itself.
  BitWriter w;
  w.put(kT4WhiteTerm[4]);
  // 200 zeros are sixteen fills of 12 bits and 8 bits over. With 4 of 10 pixels made, the budget
  // runs out and the row fails.
  w.put(0, 200);
  int32_t n = 10;
  EXPECT_EQ(bm_decode_mh_row(w.bytes.data(), 0, w.bits, nullptr, 0, &n), -1);
}

TEST(MhDecode, RowsWithMoreThan4096RunsDecodeAndPaint) {
  // A glyph row of 8032 alternating pixels: 8033 runs with the leading white 0.
  std::vector<int32_t> rs{0};
  for (int i = 0; i < 8032; ++i) rs.push_back(1);
  BitWriter w;
  w.runs(rs);
  int32_t n = 8032;
  std::vector<uint8_t> row(1004, 0);
  ASSERT_EQ(bm_decode_mh_row(w.bytes.data(), 0, w.bits, row.data(), 0, &n), w.bits);
  // Single pixels starting with black alternate 1 and 0, which is 0xAA in each of the 1004 bytes.
  EXPECT_EQ(row, std::vector<uint8_t>(1004, 0xAA));
  // The same with a bad code near the end: nothing painted.
  BitWriter bad;
  // Dropping ten runs leaves 8022 good pixels before the bad code. The row must still be
  // untouched, so nothing may be painted until the whole row has proved valid.
  bad.runs(std::vector<int32_t>(rs.begin(), rs.end() - 10));
  bad.put("000000001");
  bad.put(0xFFFFFF, 24);
  std::vector<uint8_t> row2(1004, 0x0F);
  EXPECT_EQ(bm_decode_mh_row(bad.bytes.data(), 0, bad.bits, row2.data(), 0, &n), -1);
  EXPECT_EQ(row2, std::vector<uint8_t>(1004, 0x0F));
}

TEST(MhDecode, RandomInputNeverWritesOutsideItsPixelsNorReadsPastTheBudget) {
  std::mt19937 rng(11);
  for (int iter = 0; iter < 3000; ++iter) {
    size_t in_size = 1 + rng() % 24;
    // Exactly sized heap buffers: a read or write past them trips the address sanitizer.
    std::vector<uint8_t> in(in_size);
    // About a third of the bytes are zeroed on purpose, to make the long zero stretches of fill
    // and end-of-line codes likely.
    for (auto& b : in) b = uint8_t(rng() % 3 ? rng() : 0);
    int32_t n = 1 + int32_t(rng() % 120);
    int32_t offset = int32_t(rng() % 8);
    // One guard byte on each side of the pixels; the decoder gets row.data() + 1, so both must
    // still read 0x66 afterwards.
    std::vector<uint8_t> row(size_t(offset + n + 7) / 8 + 2, 0x66);
    int32_t pos = int32_t(rng() % 8);
    int32_t budget = int32_t(in_size * 8) - pos;
    int32_t r = bm_decode_mh_row(in.data(), pos, budget, row.data() + 1, offset, &n);
    EXPECT_LE(r, budget);
    EXPECT_EQ(row.front(), 0x66);
    EXPECT_EQ(row.back(), 0x66);
    if (r < 0) {
      EXPECT_EQ(row, std::vector<uint8_t>(row.size(), 0x66));
    }
  }
}

// The row decoder's pixels of a line cut into rows of row_bits, as row words.
std::vector<uint32_t> line_words(const std::vector<uint8_t>& line, int32_t row_bits, int32_t rows) {
  std::vector<uint32_t> words(size_t(rows), 0);
  // Pixel x goes to word x / row_bits, counted from bit 31 by x % row_bits. With 5-bit rows, pixel
  // 12 is the third pixel of word 2, mask 0x20000000. Bits past row_bits are never reached and
  // stay 0.
  for (int32_t x = 0; x < rows * row_bits; ++x)
    if (line[size_t(x >> 3)] & (0x80 >> (x & 7))) words[size_t(x / row_bits)] |= 0x80000000u >> (x % row_bits);
  return words;
}

TEST(MhDecodeWords, AgreesWithTheRowDecoderOnEncodedAndRandomLines) {
  std::mt19937 rng(5);
  for (int iter = 0; iter < 4000; ++iter) {
    const int32_t row_bits = 1 + int32_t(rng() % 32), rows = 1 + int32_t(rng() % 40);
    const int32_t pixels = row_bits * rows;
    std::vector<uint8_t> in;
    if (iter % 3 != 2) {
      // Runs that add up to the line (or, now and then, one pixel off), crossing rows.
      std::vector<int32_t> rs;
      // In every seventh case the sum is shifted by 1, 0 or -1, so both decoders must also agree
      // on refusing a line that is too long or too short.
      int32_t left = pixels + (iter % 7 == 0 ? 1 - int32_t(rng() % 3) : 0);
      while (left > 0) {
        const int32_t r = std::min(left, int32_t(rng() % (rng() % 4 ? 12 : 200)));
        rs.push_back(r);
        left -= r;
      }
      BitWriter w;
      w.runs(rs);
      in = w.bytes;
    } else {
      in.resize(1 + rng() % 40);
      for (auto& b : in) b = uint8_t(rng() % 3 ? rng() : 0);
    }
    // Exactly sized: a read past the budget trips the address sanitizer.
    const int32_t budget = int32_t(in.size() * 8) - int32_t(rng() % 4 == 0 ? rng() % 8 : 0);
    std::vector<uint8_t> line(size_t(pixels + 7) / 8, 0);
    int32_t n = pixels;
    const int32_t want = bm_decode_mh_row(in.data(), 0, budget, line.data(), 0, &n);
    // The nonzero prefill shows whether all-white rows are really written as 0. After -1 the words
    // are undefined, so they are compared only on success.
    std::vector<uint32_t> words(size_t(rows), 0xDEADBEEF);
    ASSERT_EQ(bm_decode_mh_words(in.data(), budget, row_bits, rows, words.data()), want) << "case " << iter;
    if (want >= 0) {
      EXPECT_EQ(words, line_words(line, row_bits, rows)) << "case " << iter;
    }
  }
  uint32_t word = 7;
  const uint8_t white = 0x70;  // white run 2 (0111)
  // Only the four bits of the code count as consumed; the zeros after it are left unread. The word
  // must change from 7 to 0.
  EXPECT_EQ(bm_decode_mh_words(&white, 8, 2, 1, &word), 4);
  EXPECT_EQ(word, 0u);
  EXPECT_EQ(bm_decode_mh_words(&white, 0, 2, 1, &word), -1);
  EXPECT_EQ(bm_decode_mh_words(&white, 8, 33, 1, &word), -1);
  EXPECT_EQ(bm_decode_mh_words(&white, 8, 2, 0, &word), -1);
  EXPECT_EQ(bm_decode_mh_words(nullptr, 8, 2, 1, &word), -1);
}

TEST(FillBits, KeepsBitsOutsideTheRuns) {
  uint8_t row[8];
  std::memset(row, 0x5A, sizeof row);
  // From bit 5 on: white 5 to 7, black 8 to 27, white 28 to 36, black 37. Bits 0 to 4 and 38 to 63
  // must keep 0x5A.
  const uint16_t runs[] = {3, 20, 9, 1};
  EXPECT_EQ(bm_fill_bits(row, 5, runs, 4), 0);
  auto ref = paint_reference({3, 20, 9, 1}, 5, 8, 0x5A);
  EXPECT_EQ(std::vector<uint8_t>(row, row + 8), ref);
  // Empty runs, runs within one byte and runs over many bytes, at every start bit.
  std::mt19937 rng(11);
  for (int32_t t = 0; t < 200; ++t) {
    std::vector<int32_t> rs(1 + rng() % 12);
    std::vector<uint16_t> runs;
    for (auto& r : rs) {
      r = int32_t(rng() % 4 == 0 ? 0 : rng() % (rng() % 2 ? 7 : 70));
      runs.push_back(uint16_t(r));
    }
    const int32_t offset = t % 8;
    // One byte more than the runs can touch, so that a write past the end is seen.
    std::vector<uint8_t> got((size_t(offset + total(rs)) + 7) / 8 + 1, 0xC3);
    EXPECT_EQ(bm_fill_bits(got.data(), offset, runs.data(), int32_t(runs.size())), 0);
    EXPECT_EQ(got, paint_reference(rs, offset, got.size(), 0xC3)) << "case " << t;
  }
}

}  // namespace
