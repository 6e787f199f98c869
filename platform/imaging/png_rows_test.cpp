// Row-by-row PNG decoding: pages of every channel count, each row under another of the five
// filters and the data split over two chunks, decode to their samples; kinds left to the
// whole-image decoder answer 0 and cut data -1.
#include "platform/imaging/png_rows.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <vector>

namespace {

// Most significant byte first, the order PNG uses for lengths, sizes and check sums: 37 goes out
// as 0, 0, 0, 37.
void put32(std::vector<uint8_t>* out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out->push_back(uint8_t(v >> s));
}

// The check sum covers the type and the body but not the length, so `at` is taken after the length
// is written and 4 is added for the type.
void chunk(std::vector<uint8_t>* out, const char* type, const std::vector<uint8_t>& body) {
  put32(out, uint32_t(body.size()));
  const size_t at = out->size();
  out->insert(out->end(), type, type + 4);
  out->insert(out->end(), body.begin(), body.end());
  put32(out, uint32_t(crc32(0, out->data() + at, uInt(body.size() + 4))));
}

// Row y filtered with filter y % 5 against the row above (the encoder's side).
std::vector<uint8_t> filtered(const std::vector<uint8_t>& px, int32_t w, int32_t h, int32_t c) {
  const size_t n = size_t(w) * size_t(c);
  std::vector<uint8_t> out;
  const std::vector<uint8_t> zero(n, 0);
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* r = &px[size_t(y) * n];
    // The top row is predicted from zeros, matching the zeroed row the decoder starts with.
    const uint8_t* p = y ? &px[size_t(y - 1) * n] : zero.data();
    const uint8_t f = uint8_t(y % 5);
    out.push_back(f);
    for (size_t i = 0; i < n; ++i) {
      // Left, above and upper left are taken from the unfiltered samples, one whole pixel (c
      // bytes) back; left of the first pixel they count as 0.
      const int32_t a = i >= size_t(c) ? r[i - c] : 0, b = p[i], d = i >= size_t(c) ? p[i - c] : 0;
      const int32_t pa = std::abs(b - d), pb = std::abs(a - d), pc = std::abs(a + b - 2 * d);
      // Ties go to left, then above, then upper left, and must do so in the decoder's order or the
      // rows differ. With a = 10, b = 20, d = 12 the distances are 8, 2 and 6, so 20 is predicted.
      const int32_t pred = f == 0 ? 0 : f == 1 ? a : f == 2 ? b : f == 3 ? (a + b) >> 1
                                       : (pa <= pb && pa <= pc ? a : pb <= pc ? b : d);
      out.push_back(uint8_t(r[i] - pred));
    }
  }
  return out;
}

// Depth and interlace change the header alone; the data are always 8-bit samples in plain row
// order, enough for kinds that are turned down by their header.
std::vector<uint8_t> png(const std::vector<uint8_t>& px, int32_t w, int32_t h, uint8_t colour_type, int32_t c,
                         uint8_t depth = 8, uint8_t interlace = 0) {
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', 13, 10, 26, 10}, head;
  put32(&head, uint32_t(w));
  put32(&head, uint32_t(h));
  head.insert(head.end(), {depth, colour_type, 0, 0, interlace});
  chunk(&out, "IHDR", head);
  const std::vector<uint8_t> raw = filtered(px, w, h, c);
  uLongf size = compressBound(uLong(raw.size()));
  std::vector<uint8_t> z(size);
  // `size` goes in as the room available and comes back as the length used, hence the resize.
  compress(z.data(), &size, raw.data(), uLong(raw.size()));
  z.resize(size);
  // The cut falls inside the zlib stream, so inflating must carry its state from one chunk to the
  // next.
  const size_t half = z.size() / 2;
  chunk(&out, "IDAT", std::vector<uint8_t>(z.begin(), z.begin() + std::ptrdiff_t(half)));
  chunk(&out, "IDAT", std::vector<uint8_t>(z.begin() + std::ptrdiff_t(half), z.end()));
  chunk(&out, "IEND", {});
  return out;
}

struct Got {
  std::vector<uint8_t> samples;
  int32_t rows = 0;
};

int32_t decode(const std::vector<uint8_t>& file, int32_t w, int32_t h, Got* got) {
  return png_rows(file.data(), file.size(), w, h,
                  [](void* context, int32_t y, const uint8_t* s, int32_t c) {
                    Got* g = static_cast<Got*>(context);
                    EXPECT_EQ(y, g->rows++);
                    // The callback is not told the width; 37 is the kW of both tests and must
                    // change with them.
                    g->samples.insert(g->samples.end(), s, s + 37 * c);
                  },
                  got);
}

TEST(PngRows, EveryFilterAndChannelCountGivesTheSamples) {
  // 23 rows put each of the five filters to use at least four times.
  constexpr int32_t kW = 37, kH = 23;
  for (const auto& [type, c] : {std::pair<uint8_t, int32_t>{0, 1}, {4, 2}, {2, 3}, {6, 4}}) {
    SCOPED_TRACE(c);
    std::vector<uint8_t> px(size_t(kW) * kH * size_t(c));
    for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t((i * 7919u) ^ (i >> 3) * 31u);
    Got got;
    EXPECT_EQ(decode(png(px, kW, kH, type, c), kW, kH, &got), c);
    EXPECT_EQ(got.rows, kH);
    EXPECT_EQ(got.samples, px);
  }
}

TEST(PngRows, OtherKindsAreLeftAndCutDataRefused) {
  constexpr int32_t kW = 37, kH = 23;
  const std::vector<uint8_t> px(size_t(kW) * kH, 100);
  Got got;
  EXPECT_EQ(decode(png(px, kW, kH, 0, 1, 16), kW, kH, &got), 0);    // 16 bits a sample
  EXPECT_EQ(decode(png(px, kW, kH, 3, 1), kW, kH, &got), 0);         // palette
  EXPECT_EQ(decode(png(px, kW, kH, 0, 1, 8, 1), kW, kH, &got), 0);   // interlaced
  EXPECT_EQ(decode(png(px, kW, kH, 0, 1), kW + 1, kH, &got), 0);     // not the size stated
  // Checked before the cut file, as damaged data may deliver rows before the -1.
  EXPECT_EQ(got.rows, 0);
  std::vector<uint8_t> cut = png(px, kW, kH, 0, 1);
  cut.resize(cut.size() - 40);
  EXPECT_EQ(decode(cut, kW, kH, &got), -1);
}

}  // namespace
