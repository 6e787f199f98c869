// Group 4 row codec speed on an A4 page at 300 dpi (2480 x 3508): a real scanned page
// from the corpus when there is one, else a synthetic text-like page.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/images/ccitt_g4.h"
#include "app/images/raster_reader.h"
#include "app/images/raster_test_util.h"

namespace {

using namespace rtest;

const Page& a4_page() {
  static const Page page = [] {
    // A4 at 300 dpi; a real scanned page from the corpus laid on it when there is one
    // (cropped or padded with white), else lines of "text": short runs in bands.
    Page p = make_page(2480, 3508, 1);
    for (int32_t y = 0; y < p.rows; ++y)
      if ((y / 40) % 2 || y % 40 < 8) std::fill(p.row(y), p.row(y) + p.bpr(), 0);
    const char* src = std::getenv("GLYPHORA_SOURCE_DIR");
    ReadResult r = read_page(std::string(src ? src : ".") + "/../shared/corpus/p01.tif");
    if (r.open == 0) {
      std::fill(p.bits.begin(), p.bits.end(), 0);
      for (int32_t y = 0; y < p.rows && y < r.page.rows; ++y)
        std::copy(r.page.row(y), r.page.row(y) + std::min(p.bpr(), r.page.bpr()), p.row(y));
    }
    return p;
  }();
  return page;
}

Bytes encode_page(const Page& p) {
  G4Encoder* e = ras_g4_encode_open(alloc_fn, free_fn, p.width);
  Bytes out(size_t(p.bpr()) * size_t(p.rows) * 2 + 64);
  int32_t pos = 0;
  for (int32_t r = 0; r < p.rows; ++r)
    pos += ras_g4_encode_row(e, p.row(r), 0, p.width, out.data(), pos, int32_t(out.size() * 8) - pos, r);
  ras_g4_encode_close(e);
  out.resize(size_t(pos + 7) / 8);
  return out;
}

void BM_G4EncodePage(benchmark::State& state) {
  const Page& p = a4_page();
  size_t bytes = 0;
  for (auto _ : state) {
    Bytes out = encode_page(p);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["pages/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["coded_KiB"] = double(bytes) / 1024.0;
  state.SetLabel(std::to_string(p.width) + "x" + std::to_string(p.rows));
}

void BM_G4DecodePage(benchmark::State& state) {
  const Page& p = a4_page();
  const Bytes coded = encode_page(p);
  Bytes rows(p.bits.size());
  for (auto _ : state) {
    G4Decoder* d = ras_g4_open(alloc_fn, free_fn, p.width);
    int32_t pos = 0;
    const uint8_t* prev = nullptr;
    for (int32_t r = 0; r < p.rows; ++r) {
      int32_t w = p.width;
      uint8_t* dst = rows.data() + size_t(r) * size_t(p.bpr());
      pos += ras_g4_decode_row(d, coded.data(), pos, int32_t(coded.size() * 8) - pos, dst, 0, &w, prev);
      prev = dst;
    }
    ras_g4_close(d);
    benchmark::DoNotOptimize(rows.data());
  }
  state.counters["pages/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// The whole road of a page's temporary file: written as Group 4 TIFF and read back.
void BM_G4TiffFileRoundTrip(benchmark::State& state) {
  const Page& p = a4_page();
  const std::string f = temp_path("bench.tif");
  for (auto _ : state) {
    write_page(f, p, kRasTiff, kRasG4);
    ReadResult r = read_page(f);
    benchmark::DoNotOptimize(r.page.bits.data());
  }
  std::remove(f.c_str());
  state.counters["pages/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_G4EncodePage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_G4DecodePage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_G4TiffFileRoundTrip)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
