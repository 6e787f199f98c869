// Scanned-looking grey pages made from clean text pages: the fixed and adaptive
// conversions must give the text back.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "engine/bits/binarize.h"
#include "engine/bits/binarize_testpage.h"

using bintest::Agreement;
using bintest::Page;
using bintest::ScanLook;

namespace {

Agreement binarise(const Page& clean, const Page& grey, int32_t mode, int32_t threshold, int32_t smoothing,
                   int32_t light) {
  bintest::MemorySource src;
  src.page = &grey;
  uint8_t* bits = nullptr;
  int32_t scale = 0;
  const int32_t rc = bin_make_page_bitmap(mode, threshold, smoothing, 0, light, bintest::heap_alloc,
                                          bintest::heap_free, bintest::memory_row_reader, &src, grey.channels,
                                          grey.height, grey.width, &bits, &scale);
  EXPECT_EQ(rc, 0);
  if (rc != 0) return {};
  const Page result = bintest::unpack_bits(bits, grey.width, grey.height, bm_stride_for(grey.width));
  bintest::heap_free(bits);
  return bintest::compare(clean, result);
}

struct Case {
  const char* name;
  int32_t mode, threshold, smoothing, light;
  double min_pixels, min_recall, min_precision;
};

void run_cases(const char* look_name, const Page& clean, const Page& grey, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    const Agreement a = binarise(clean, grey, c.mode, c.threshold, c.smoothing, c.light);
    std::printf("%-8s %-24s agreement %.4f  ink recall %.3f  precision %.3f\n", look_name, c.name, a.pixels,
                a.recall, a.precision);
    EXPECT_GE(a.pixels, c.min_pixels) << look_name << " " << c.name;
    EXPECT_GE(a.recall, c.min_recall) << look_name << " " << c.name;
    EXPECT_GE(a.precision, c.min_precision) << look_name << " " << c.name;
  }
}

}  // namespace

TEST(BinarizeScan, EvenPaperGivesTheTextBack) {
  const Page clean = bintest::make_text_page(600, 400, 20, 11);
  const Page grey = bintest::degrade(clean, ScanLook{});  // paper 235..170, ink 50, blur 1, noise 12
  // The standard set's deviation (127/128 of the spread) moves thresholds towards the
  // paper, so its strokes come out bolder: full recall, lower precision.
  run_cases("paper", clean, grey,
            {{"fixed 128", 1, 128, 0, 0, 0.97, 0.95, 0.85},
             {"fixed 128 smoothed", 1, 128, 252, 0, 0.97, 0.93, 0.85},
             {"adaptive", 0, 0, 0, 0, 0.93, 0.99, 0.65},
             {"adaptive smoothed", 0, 0, 252, 0, 0.93, 0.99, 0.65},
             {"adaptive light", 0, 0, 0, 1, 0.98, 0.95, 0.90},
             {"adaptive light smoothed", 0, 0, 248, 1, 0.97, 0.95, 0.88}});
}

TEST(BinarizeScan, ShadowedPaperNeedsTheLightSet) {
  // The paper falls to 90 in a wave across the page, darker than the fixed level and
  // than the standard set's dark level (128), but above the light set's (64).
  const Page clean = bintest::make_text_page(600, 400, 20, 11);
  ScanLook look;
  look.paper_hi = 225;
  look.paper_lo = 90;
  look.ink = 20;
  look.seed = 7;
  const Page grey = bintest::degrade(clean, look);
  run_cases("shadow", clean, grey,
            {{"adaptive light", 0, 0, 0, 1, 0.97, 0.95, 0.88},
             {"adaptive light smoothed", 0, 0, 248, 1, 0.97, 0.95, 0.85}});
  // The fixed level and the standard set's dark level blacken the shadowed paper.
  for (const Case& c : {Case{"fixed 128", 1, 128, 0, 0, 0, 0, 0}, Case{"adaptive", 0, 0, 0, 0, 0, 0, 0}}) {
    const Agreement a = binarise(clean, grey, c.mode, c.threshold, c.smoothing, c.light);
    std::printf("shadow   %-24s agreement %.4f  ink recall %.3f  precision %.3f\n", c.name, a.pixels, a.recall,
                a.precision);
    EXPECT_LT(a.precision, 0.5) << c.name;
  }
}

TEST(BinarizeScan, ColourScanAgreesWithItsGrey) {
  // A colour page whose channels give the same grey as a grey page gives the same bits.
  const Page clean = bintest::make_text_page(200, 120, 12, 13);
  const Page grey = bintest::degrade(clean, ScanLook{});
  Page colour;
  colour.width = grey.width;
  colour.height = grey.height;
  colour.channels = 3;
  for (uint8_t v : grey.pixels) colour.pixels.insert(colour.pixels.end(), {v, v, v});
  for (int32_t mode : {0, 1}) {
    const Agreement g = binarise(clean, grey, mode, 128, 0, 0), c = binarise(clean, colour, mode, 128, 0, 0);
    EXPECT_EQ(g.pixels, c.pixels);
    EXPECT_EQ(g.recall, c.recall);
  }
}
