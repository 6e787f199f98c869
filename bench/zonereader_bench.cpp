// Glyphs per second through the whole text-zone reader (components, segments, cut passes,
// merge passes, lattice, glyph pass with bank find-or-add) on corpus page p01, read band by
// band. GLYPHORA_CORPUS_PAGE names another page.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "data/glyphgen/render.h"
#include "engine/classifier/classdata.h"
#include "engine/classifier/classify.h"
#include "engine/base/host.h"
#include "engine/testing/counting_host.h"
#include "engine/banks/bank_host.h"
#include "engine/banks/bank_set.h"
#include "engine/banks/bank_testing.h"
#include "engine/zonereader/zr_piece_pass.h"
#include "engine/zonereader/zr_text_zone.h"

namespace {

// Times zr_read_text_zone over the inked bands of one page. load_page turns the TIFF into bands of
// packed rows and sets g_words and g_cols, which the reader needs with each band, so it has to run
// first. The classifier is loaded once through the three file callbacks, which share g_file as
// their single open handle, while the glyph banks are made anew for each iteration outside the
// timing. count_glyph tallies what the reader reports.
FILE* g_file = nullptr;
// The requested name is ignored: whatever cd_load asks for, the Latin data file is opened.
int32_t ZEL_CALL open_fn(int32_t, int32_t, const char*) {
  g_file = std::fopen(GLYPHORA_LATIN_OCR, "rb");
  return g_file ? 1 : 0;
}
int32_t ZEL_CALL close_fn(int32_t) {
  if (g_file) std::fclose(g_file);
  g_file = nullptr;
  return 0;
}
int32_t ZEL_CALL read_fn(int32_t, void* buf, int32_t n) { return int32_t(std::fread(buf, 1, size_t(n), g_file)); }

struct Band {
  int32_t rows;
  std::vector<uint32_t> bits;
};
int32_t g_words = 0, g_cols = 0;

// Returns no bands if the conversion fails, which the benchmark reports as a skip.
std::vector<Band> load_page() {
  const char* page = std::getenv("GLYPHORA_CORPUS_PAGE");
  const std::string tif = page ? page : "/work/shared/corpus/p01.tif";
  const std::string pbm = "/tmp/zonereader_bench.pbm";
  std::vector<Band> bands;
  if (std::system(("tifftopnm '" + tif + "' > '" + pbm + "' 2>/dev/null").c_str()) != 0) return bands;
  std::ifstream in(pbm, std::ios::binary);
  std::string magic;
  int32_t rows = 0;
  in >> magic >> g_cols >> rows;
  // Drops the one whitespace byte that ends the PBM header; left in, it would shift the whole
  // raster by a byte.
  in.get();
  const int32_t bpr = (g_cols + 7) / 8;
  g_words = (g_cols + 31) / 32;
  std::vector<uint8_t> bits(size_t(bpr) * size_t(rows));
  in.read(reinterpret_cast<char*>(bits.data()), std::streamsize(bits.size()));
  auto inked = [&](int32_t r) {
    for (int32_t i = 0; i < bpr; ++i)
      if (bits[size_t(r) * bpr + i]) return true;
    return false;
  };
  for (int32_t r = 0; r < rows;) {
    if (!inked(r)) {
      ++r;
      continue;
    }
    int32_t e = r;
    while (e < rows && inked(e)) ++e;
    // Two rows of margin are added, clipped to the page: ink in rows 100 to 139 gives y0 = 98 and
    // y1 = 142, a band of 44 rows. The scan resumes at e, not y1, so ink just below is not
    // skipped.
    const int32_t y0 = std::max(0, r - 2), y1 = std::min(rows, e + 2);
    r = e;
    Band b{y1 - y0, std::vector<uint32_t>(size_t(y1 - y0) * g_words, 0)};
    for (int32_t y = 0; y < b.rows; ++y) {
      uint8_t* dst = reinterpret_cast<uint8_t*>(b.bits.data() + size_t(y) * g_words);
      // Bytes are stored in reverse, leftmost pixels last. At 2480 columns a row has 310 bytes in
      // 78 words (312 bytes): byte 0 lands at 311, byte 309 at 2, and bytes 0 and 1 stay zero as
      // padding.
      for (int32_t i = 0; i < bpr; ++i) dst[4 * g_words - 1 - i] = bits[size_t(y0 + y) * bpr + i];
    }
    // Taller bands are dropped, so they add neither glyphs nor to the "lines" counter.
    if (b.rows <= 512) bands.push_back(std::move(b));
  }
  return bands;
}

int32_t count_glyph(void* ctx, int32_t, int32_t, int32_t, int32_t, int16_t, int32_t, int32_t) {
  ++*static_cast<int64_t*>(ctx);
  return 0;
}

void BM_ZoneReaderPage(benchmark::State& state) {
  eng_set_host_callbacks(zeltest::CountingHost::table());
  cd_set_cells(eng_cell_table());
  // Static, so repeated calls reuse the data and the page; a failed load is likewise kept, not
  // retried.
  static ClassifierData* data = cd_load("latin", open_fn, close_fn, read_fn);
  static std::vector<uint8_t> filter;
  static const std::vector<Band> bands = load_page();
  if (!data || bands.empty()) {
    state.SkipWithError("no classifier data or no page");
    return;
  }
  if (filter.empty()) {
    filter.assign(kUcodRange, 0);
    for (uint16_t c : glyphgen::latin_repertoire()) filter[c] = 1;
    cd_apply_char_filter(data, filter.data());
    cd_lock(data);
    cls_install_classify_services();
  }
  const AllocatorTable* at = eng_cell_table();
  int64_t glyphs = 0;
  for (auto _ : state) {
    // Fresh banks keep shapes stored in one iteration from helping the next. Within an iteration
    // all bands share the set.
    state.PauseTiming();
    banktest::start(at);
    GlyphBankSet* set = bank_set_create(at);
    bank_set_current(set);
    bank_open_page(set);
    RecognitionParams params{};
    params.classifier_data = data;
    params.banks = set;
    params.resolution = 300;
    params.spacing_mode = 1;
    state.ResumeTiming();
    for (const Band& b : bands)
      zr_read_text_zone(at, count_glyph, &glyphs, &params, nullptr, b.bits.data(), b.rows, g_words, 0, g_cols);
    state.PauseTiming();
    bank_close_page(set);
    bank_set_destroy(at, set);
    bank_host_install(nullptr);
    state.ResumeTiming();
  }
  // glyphs adds up over all iterations, and kIsRate divides that total by the measured time.
  state.counters["glyphs/s"] = benchmark::Counter(double(glyphs), benchmark::Counter::kIsRate);
  state.counters["lines"] = double(bands.size());
}
BENCHMARK(BM_ZoneReaderPage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
