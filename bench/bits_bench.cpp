// Run extraction and modified Huffman row decoding on a 300 dpi A4 page (2550 x 3300),
// reported in pixels per second (the "items" rate). The page is synthetic text: lines
// of glyph-sized blobs with strokes, about 8% ink, plus a noisy variant (dither-like,
// many short runs) as the hard case.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "engine/bits/mh_decode.h"
#include "engine/bits/runs.h"
#include "engine/bits/t4_codes.h"

namespace {

// Rows are padded to whole 32-bit words: (2550 + 31) / 32 = 80 words, so 320 bytes, with 10 spare
// bits after the last pixel.
constexpr int32_t kW = 2550, kH = 3300, kBpr = ((kW + 31) / 32) * 4;

// The leftmost pixel is the byte's top bit: x = 10 sets 0x20 in byte 1. There is no bounds check,
// so callers must stay inside the page.
void set_px(std::vector<uint8_t>& p, int32_t x, int32_t y) { p[size_t(y) * kBpr + size_t(x >> 3)] |= uint8_t(0x80 >> (x & 7)); }

std::vector<uint8_t> text_page() {
  std::vector<uint8_t> p(size_t(kH) * kBpr, 0);
  std::mt19937 rng(1);
  for (int32_t top = 150; top + 40 < kH - 150; top += 50) {   // 12 pt lines
    // Starting glyphs below kW - 180 keeps set_px in range: the last possible x is 2369 and the
    // widest glyph is 25, so ink ends by column 2393.
    for (int32_t x = 150; x < kW - 180;) {
      int32_t w = 12 + int32_t(rng() % 14);
      // The width is drawn before this test, so a space uses up a random number too; reordering
      // the draws would change the page and the figures measured on it.
      if (rng() % 6 == 0) {  // word space
        x += 20;
        continue;
      }
      // A glyph: two vertical stems and a bar or bowl.
      int32_t h = 28 + int32_t(rng() % 10);
      for (int32_t y = top + 38 - h; y < top + 38; ++y)
        for (int32_t t = 0; t < 3; ++t) {
          set_px(p, x + t, y);
          // The right stem keeps about half its pixels, which gives ragged edges and extra short
          // runs.
          if (rng() % 2) set_px(p, x + w - 4 + t, y);
        }
      // Each pixel of the bar lands at random either in rows 18 to 20 of the line or 16 rows
      // lower.
      for (int32_t k = 0; k < w; ++k)
        for (int32_t t = 0; t < 3; ++t) set_px(p, x + k, top + 18 + t + int32_t(rng() % 2) * 16);
      x += w + 4;
    }
  }
  return p;
}

std::vector<uint8_t> noisy_page() {
  std::vector<uint8_t> p(size_t(kH) * kBpr, 0);
  std::mt19937 rng(2);
  // Each pixel is ink with even odds, so runs average about two pixels. The fixed seed repeats the
  // same page on every run.
  for (auto& b : p) b = uint8_t(rng());
  return p;
}

void bench_runs(benchmark::State& state, const std::vector<uint8_t>& page) {
  std::vector<int32_t> runs(size_t(bm_run_list_capacity(kBpr)));
  int64_t total = 0;
  for (auto _ : state) {
    // Summing the results gives the calls a visible use, so the compiler can't drop them.
    for (int32_t y = 0; y < kH; ++y) total += bm_row_runs(0, page.data() + size_t(y) * kBpr, 0, kW, runs.data());
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kW * kH);
  state.counters["Mpx/s"] = benchmark::Counter(double(kW) * kH * 1e-6 * double(state.iterations()),
                                               benchmark::Counter::kIsRate);
}

// Each row coded on its own, byte-aligned, as in TIFF compression 2.
struct Coded {
  std::vector<uint8_t> bytes;
  std::vector<int32_t> start;  // byte offset of each row, plus the end
};

Coded encode(const std::vector<uint8_t>& page) {
  Coded c;
  std::vector<int32_t> runs(size_t(bm_run_list_capacity(kBpr)));
  int32_t bits = 0;
  // Appends a code from its highest bit down. A byte is added when the row's bit count reaches a
  // multiple of 8, so unused bits at a row's end stay 0.
  auto put = [&](const T4Code& code) {
    for (int32_t i = code.length - 1; i >= 0; --i, ++bits) {
      if ((bits & 7) == 0) c.bytes.push_back(0);
      if ((code.bits >> i) & 1) c.bytes.back() |= uint8_t(0x80 >> (bits & 7));
    }
  };
  for (int32_t y = 0; y < kH; ++y) {
    c.start.push_back(int32_t(c.bytes.size()));
    // Restarting the count makes the row's first bit open a new byte, which is what aligns rows.
    bits = 0;
    int32_t n = bm_row_runs(0, page.data() + size_t(y) * kBpr, 0, kW, runs.data());
    int32_t x = 0;
    for (int32_t i = 0; i < n; ++i) {
      // The list holds run ends, so a length is the end minus the previous end: ends 150, 153 give
      // runs of 150 and 3. Colour follows the index's parity, starting with 0.
      t4_encode_run(i & 1, runs[size_t(i)] - x, put);
      x = runs[size_t(i)];
    }
  }
  c.start.push_back(int32_t(c.bytes.size()));
  return c;
}

void bench_mh(benchmark::State& state, const std::vector<uint8_t>& page) {
  // Coding happens before the loop, so only decoding is timed.
  Coded c = encode(page);
  std::vector<uint8_t> out(size_t(kH) * kBpr);
  const int32_t width = kW;
  for (auto _ : state) {
    for (int32_t y = 0; y < kH; ++y) {
      // The limit is in bits but comes from whole bytes, so it includes up to 7 fill bits. The
      // extra entry in start serves the last row.
      int32_t r = bm_decode_mh_row(c.bytes.data() + c.start[size_t(y)], 0, 8 * (c.start[size_t(y) + 1] - c.start[size_t(y)]),
                                   out.data() + size_t(y) * kBpr, 0, &width);
      if (r < 0) state.SkipWithError("decode failed");
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kW * kH);
  state.counters["Mpx/s"] = benchmark::Counter(double(kW) * kH * 1e-6 * double(state.iterations()),
                                               benchmark::Counter::kIsRate);
  state.counters["coded_KB"] = double(c.bytes.size()) / 1024.0;
}

// Built on first use and then shared by the run and decode benchmarks, so both measure the same
// page.
const std::vector<uint8_t>& text() {
  static const std::vector<uint8_t> p = text_page();
  return p;
}
const std::vector<uint8_t>& noise() {
  static const std::vector<uint8_t> p = noisy_page();
  return p;
}

void BM_RowRuns_TextPage(benchmark::State& s) { bench_runs(s, text()); }
void BM_RowRuns_NoisePage(benchmark::State& s) { bench_runs(s, noise()); }
void BM_MhDecode_TextPage(benchmark::State& s) { bench_mh(s, text()); }
void BM_MhDecode_NoisePage(benchmark::State& s) { bench_mh(s, noise()); }

BENCHMARK(BM_RowRuns_TextPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RowRuns_NoisePage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MhDecode_TextPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MhDecode_NoisePage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
