// Page builder speed and sizes: the corpus page cut and padded to A4 at 300 dpi, saved as a
// Group 4 TIFF, and grey and colour versions of it, each made into a one-page searchable PDF
// (400 words in 40 lines when the text layer is on) at 300 and 150 dpi. Counters: the
// source file's bytes and the PDF's; time per page includes preparing the image and saving.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Folian/TQPDF/pdf_builder.h"
#include "app/images/bilevel_save.h"
#include "app/images/page_bitmap.h"
#include "platform/imaging/imaging.h"

namespace {

// Each case calls page, which makes the shared fixtures on first use and then drives one builder
// through the same round per iteration: Initialize, page set-up, the words if wanted, the image,
// Finish. g_dir ties the steps together: it names the private folder that holds sources and
// output, and its being non-empty marks the fixtures as made. Every case writes the same out.pdf,
// so its size is read straight after the loop, before another case replaces it.
constexpr int32_t kA4Width = 2480, kA4Height = 3508;  // pixels at 300 dpi

std::string g_dir;

// Runs at exit. rmdir removes only an empty directory, so the files go first, then temp, then the
// folder that held them.
void remove_fixtures() {
  for (const char* f : {"a4.tif", "a4-grey.cmp", "a4-colour.cmp", "out.pdf"}) std::remove((g_dir + f).c_str());
  ::rmdir((g_dir + "temp").c_str());
  ::rmdir(g_dir.c_str());
}

// A file that cannot be examined counts as 0 bytes, so a counter of zero means the file is absent.
double file_bytes(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? double(st.st_size) : 0;
}

// The fixtures, made once: "a4.tif" (Group 4), "a4-grey.cmp", "a4-colour.cmp".
void make_fixtures() {
  // The library may call a benchmark function several times while it settles the iteration count;
  // this keeps the page from being loaded and coded again.
  if (!g_dir.empty()) return;
  // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
  char dir[] = "/tmp/pdf-pages-bench-XXXXXX";
  g_dir = std::string(mkdtemp(dir)) + "/";
  std::atexit(remove_fixtures);
  ::mkdir((g_dir + "temp").c_str(), 0755);
  setenv("TMPDIR", (g_dir + "temp").c_str(), 1);
  KitBitmap page{};
  if (kit_load(GLYPHORA_SAMPLE_PAGE, &page, 1, kKitRgb, 1) != kKitOk) std::abort();
  KitBitmap a4{};
  kit_create(&a4, kA4Width, kA4Height, 1, kKitTopDown);
  a4.x_res = a4.y_res = 300;
  // The palette tells which bit value is black. If entry 0 is the darker, the bytes are inverted
  // so that a set bit means ink: 0x0F becomes 0xF0.
  const bool black_at_zero = page.palette[0][0] < page.palette[1][0];
  PageBitmap* pbm = pbm_create(300, kA4Width, kA4Height, (kA4Width + 7) / 8);
  for (int32_t y = 0; y < kA4Height && y < page.height; ++y) {
    uint8_t* out = kit_row(&a4, y);
    const uint8_t* in = kit_row(&page, y);
    for (int32_t i = 0; i < kA4Width / 8; ++i) out[i] = black_at_zero ? uint8_t(~in[i]) : in[i];
    pbm_put_row(pbm, y, out);
  }
  if (isave_write_bilevel(pbm, (g_dir + "a4.tif").c_str(), kSaveTiffG4, 300) != 0) std::abort();
  pbm_destroy(pbm);
  KitBitmap grey{};
  kit_copy(&grey, &a4);
  kit_convert_bits(&grey, 8);
  kit_save_cmp((g_dir + "a4-grey.cmp").c_str(), &grey);
  // The grey file is already written, so the same bitmap can be widened in place for the colour
  // one.
  kit_convert_bits(&grey, 24);
  for (int32_t y = 0; y < kA4Height; ++y) {  // a tinted paper and a colour band
    uint8_t* row = kit_row(&grey, y);
    for (int32_t x = 0; x < kA4Width; ++x) {
      // Only light pixels are tinted, so ink keeps its value. A pixel 255, 255, 255 becomes 255,
      // 255, 225, and in rows 201 to 499 it ends as 255, 127, 225.
      if (row[3 * x] > 128) row[3 * x + 2] = 225;
      if (y > 200 && y < 500) row[3 * x + 1] = uint8_t(row[3 * x + 1] / 2);
    }
  }
  kit_save_cmp((g_dir + "a4-colour.cmp").c_str(), &grey);
  kit_free(&grey);
  kit_free(&a4);
  kit_free(&page);
}

void page(benchmark::State& state, const char* source, int32_t resolution, int32_t bits, bool text) {
  make_fixtures();
  CFormatterFlags flags;
  flags.SaveTempFiles = 0;
  CFormatterLog log(flags);
  CPDFLWrapper builder(flags, log);
  builder.SetVersionText("Glyphora PDF formatter");
  builder.settings.desired_resolution = resolution;
  builder.settings.desired_bits = bits;
  builder.settings.text_layer = text;
  const std::string out = g_dir + "out.pdf";
  builder.SetOutputFilename(out);
  PdfPageAttributes a;
  a.w = kA4Width;
  a.h = kA4Height;
  a.resolution = 300;
  a.imagefile = g_dir + source;  // outside the temporary folder: never deleted
  for (auto _ : state) {
    builder.Initialize();
    if (builder.SetupCurrentPDFPage(a) != 0) {
      state.SkipWithError("page set-up failed");
      return;
    }
    if (builder.text_layer_on()) {
      builder.typefaces.AddTypeface("1", "Times New Roman");
      const double s = builder.box_scale();
      for (int32_t line = 0; line < 40; ++line) {
        for (int32_t i = 0; i < 10; ++i) {
          PdfWord w;
          w.text = u"recognised";
          w.point_size = 11;
          // Positions are laid out in 300 dpi pixels and converted by the builder's scale. The
          // last line starts at 300 + 75 * 39 = 3225 and the last word ends at 300 + 190 * 9 + 170
          // = 2180, so all 400 words stay on the page.
          w.line = {pdfl_box_value(300 + 75 * line, s), 0, 0, pdfl_box_value(50, s)};
          w.box = {w.line.top, pdfl_box_value(300 + 190 * i, s), pdfl_box_value(170, s), w.line.height};
          builder.CreateTextElement(w);
        }
      }
    }
    builder.CreateImageElement();
    if (builder.Finish(true) != 0) {
      state.SkipWithError("save failed");
      return;
    }
  }
  state.counters["source_bytes"] = file_bytes(g_dir + source);
  state.counters["pdf_bytes"] = file_bytes(out);
}

// The Group 4 cases come in pairs with and without text, so their difference is the cost of the
// text layer.
BENCHMARK_CAPTURE(page, g4_300dpi, "a4.tif", 300, 1, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(page, g4_300dpi_text, "a4.tif", 300, 1, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(page, g4_150dpi, "a4.tif", 150, 1, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(page, g4_150dpi_text, "a4.tif", 150, 1, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(page, jpeg_grey_300dpi_text, "a4-grey.cmp", 300, 8, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(page, jpeg_grey_150dpi_text, "a4-grey.cmp", 150, 8, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(page, jpeg_colour_300dpi_text, "a4-colour.cmp", 300, 24, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(page, jpeg_colour_150dpi_text, "a4-colour.cmp", 150, 24, true)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
