// Imaging kit speed: loading the fixture files (platform/imaging/make-fixtures.sh: the corpus
// page, 2550 x 3300 bilevel, and 1199 x 1551 grey, colour and palette pages) from memory in
// each format, and resizing, rotating and 1-bit copies of an A4 page at 300 dpi.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/imaging/imaging.h"

namespace {

// Reads in 64 KiB pieces until fread returns 0. A file that can't be opened gives an empty vector
// and no error; load learns of it only when its first kit_load_mem doesn't return kKitOk.
std::vector<uint8_t> file_bytes(const std::string& name) {
  std::vector<uint8_t> out;
  if (std::FILE* f = std::fopen((std::string(KIT_FIXTURES) + "/" + name).c_str(), "rb")) {
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    std::fclose(f);
  }
  return out;
}

// One untimed decode checks the fixture and yields the pixel count, so the timed loop needs no
// checks of its own.
void load(benchmark::State& state, const char* name) {
  const std::vector<uint8_t> bytes = file_bytes(name);
  KitBitmap bm;
  if (kit_load_mem(bytes.data(), uint32_t(bytes.size()), &bm, 0, kKitRgb, 1) != kKitOk) {
    state.SkipWithError("fixture missing or unreadable");
    return;
  }
  const int64_t pixels = int64_t(bm.width) * bm.height;
  // The loop loads into the same bm, so the trial bitmap is released first.
  kit_free(&bm);
  for (auto _ : state) {
    kit_load_mem(bytes.data(), uint32_t(bytes.size()), &bm, 0, kKitRgb, 1);
    // Every load is paired with a free inside the timed loop, so the figure covers decoding plus
    // release.
    kit_free(&bm);
  }
  // The library multiplies this per-iteration value by the iterations and divides by the time:
  // 2550 x 3300 is 8.415 Mpixel, so 10 ms a load shows as 841.5.
  state.counters["Mpixel/s"] = benchmark::Counter(double(pixels) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// An A4 page at 300 dpi (2480 x 3508) of the given depth, a pattern of "text" bands.
KitBitmap a4(int32_t bits) {
  KitBitmap bm;
  kit_create(&bm, 2480, 3508, bits, kKitTopDown);
  // Rows 0-39 are blank, 40-79 patterned, 80-119 blank and so on, over whole lines of
  // bytes_per_line bytes.
  for (int32_t y = 0; y < bm.height; ++y)
    for (int32_t i = 0; i < bm.bytes_per_line; ++i)
      kit_row(&bm, y)[i] = uint8_t((y / 40) % 2 && (i * 7 + y) % 11 < 3 ? 0x5A : bits == 1 ? 0 : 0xFF);
  // The caller owns the bitmap and must kit_free it.
  return bm;
}

void rotate(benchmark::State& state, int32_t bits, int32_t angle) {
  KitBitmap page = a4(bits);
  for (auto _ : state) {
    KitBitmap bm;
    // kit_rotate changes its bitmap in place, so each pass turns a fresh copy; the copy's cost is
    // part of the time.
    kit_copy(&bm, &page);
    kit_rotate(&bm, angle, kKitRotateResize | kKitRotateInterpolate, 0xFFFFFF, nullptr, nullptr);
    kit_free(&bm);
  }
  kit_free(&page);
}

void reduce(benchmark::State& state, int32_t bits) {
  KitBitmap page = a4(bits);
  for (auto _ : state) {
    KitBitmap bm;
    kit_copy(&bm, &page);
    // The target is taken from the untouched page, so it is 1240 x 1754 on every pass.
    kit_resize(&bm, page.width / 2, page.height / 2);
    kit_free(&bm);
  }
  kit_free(&page);
}

void copy_1bit(benchmark::State& state, int32_t bits) {
  KitBitmap page = a4(bits);
  for (auto _ : state) {
    KitBitmap one;
    // The source is only read here, so no working copy is needed as in rotate and reduce.
    kit_copy_1bit(&one, &page);
    kit_free(&one);
  }
  kit_free(&page);
}

}  // namespace

BENCHMARK_CAPTURE(load, tiff_g4, "page-g4.tif")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(load, tiff_lzw_bilevel, "page-lzw.tif")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(load, png_bilevel, "page.png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(load, pcx_bilevel, "page.pcx")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(load, tiff_lzw_grey, "grey-lzw.tif")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(load, tiff_zip_colour, "colour-zip.tif")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(load, png_colour, "colour.png")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(load, jpeg_colour, "colour.jpg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(load, jpeg_progressive, "colour-progressive.jpg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(load, bmp_colour, "colour.bmp")->Unit(benchmark::kMillisecond);
// Angles are in hundredths of a degree: 9000 is a quarter turn, 700 is 7 degrees.
BENCHMARK_CAPTURE(rotate, quarter_bilevel, 1, 9000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(rotate, quarter_colour, 24, 9000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(rotate, degrees_7_grey, 8, 700)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(rotate, degrees_7_colour, 24, 700)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(reduce, half_colour, 24)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(copy_1bit, colour, 24)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
