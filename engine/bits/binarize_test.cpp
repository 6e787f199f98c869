/*
 * Checks the page binarizer from its settings block up to whole-page conversion, with pages held
 * in memory as the row source. Many page tests go through make_bitmap, which runs one conversion
 * on a counting heap, unpacks the returned bits into 0/1 pixels and checks padding, cleanup and
 * the output pointer on the way. Expected pixels are worked out from the source greys or taken
 * from a second conversion that must agree. The heap counters are static and shared, so a run
 * resets them before it allocates and frees its bitmap before the next reset.
 */
#include "engine/bits/binarize.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/bits/binarize_testpage.h"

using bintest::MemorySource;
using bintest::Page;

namespace {

using bintest::CountingHeap;

// Fills the page by calling f with column and row. f is a plain function pointer, so a lambda
// passed here must not capture anything.
Page grey_page(int32_t w, int32_t h, uint8_t (*f)(int32_t x, int32_t y)) {
  Page p;
  p.width = w;
  p.height = h;
  p.pixels.resize(static_cast<size_t>(w) * h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) p.pixels[static_cast<size_t>(y) * w + x] = f(x, y);
  return p;
}

// The outcome of one conversion. On failure bits stays an empty page, so a test must look at rc
// before it indexes the pixels.
struct Result {
  int32_t rc = -1;
  int32_t scale = 0;
  Page bits;  // unpacked, 0/1
};

// Runs one conversion and checks what holds for success and failure alike. The pixel type is
// passed apart from the page, because the reader copies rows by the page's own channel count; that
// lets a test name an unknown type without building such a page.
Result make_bitmap(const Page& page, int32_t type, int32_t mode, int32_t threshold, int32_t smoothing, int32_t enlarge,
                   int32_t light) {
  MemorySource src;
  src.page = &page;
  // A non-null marker that is never dereferenced: a failed call has to overwrite it with null,
  // which the check in the else branch proves.
  uint8_t* bitmap = reinterpret_cast<uint8_t*>(1);
  Result r;
  CountingHeap::reset();
  r.rc = bin_make_page_bitmap(mode, threshold, smoothing, enlarge, light, CountingHeap::alloc, CountingHeap::free,
                              bintest::memory_row_reader, &src, type, page.height, page.width, &bitmap, &r.scale);
  if (r.rc == 0) {
    // An enlarged result has both sides multiplied by the returned scale, so the stride must be
    // taken from the enlarged width.
    const int32_t w = page.width * r.scale, h = page.height * r.scale;
    r.bits = bintest::unpack_bits(bitmap, w, h, bm_stride_for(w));
    // Padding bits past the last column stay clear.
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = w; x < bm_stride_for(w) * 8; ++x)
        EXPECT_EQ((bitmap[static_cast<size_t>(y) * bm_stride_for(w) + x / 8] >> (7 - x % 8)) & 1, 0);
    CountingHeap::free(bitmap);
  } else {
    EXPECT_EQ(bitmap, nullptr);
  }
  // A successful call may leave just the bitmap, freed above, and a failed call nothing, so the
  // balance is zero either way.
  EXPECT_EQ(CountingHeap::live, 0);
  return r;
}

// Adds up the pixels, which equals the number of black ones because unpacked pages hold just 0 and
// 1. A grey page would give a meaningless sum.
int32_t count_black(const Page& p) {
  int32_t n = 0;
  for (uint8_t v : p.pixels) n += v;
  return n;
}

// A repeatable pattern with big steps between neighbours. Since 37 is odd, a row runs through 256
// different values before it repeats; ramp(5, 3) is 185 + 33 = 218.
uint8_t ramp(int32_t x, int32_t y) { return static_cast<uint8_t>((x * 37 + y * 11) % 256); }

}  // namespace

// Pins the defaults of a new settings block, then sends a value through each setter and getter,
// and last checks that a null block is answered with -1.
TEST(BinSettings, DefaultsSettersAndGetters) {
  BinSettings* s = bin_settings_create(bintest::heap_alloc, bintest::heap_free, bintest::memory_row_reader);
  ASSERT_NE(s, nullptr);
  uint8_t v = 0;
  int8_t d = 1;
  EXPECT_EQ(bin_get_threshold(s, &v), 0);
  EXPECT_EQ(v, 128);
  bin_get_gradient(s, &v);
  EXPECT_EQ(v, 40);
  bin_get_contrast(s, &v);
  EXPECT_EQ(v, 32);
  for (auto get : {bin_get_smoothing, bin_get_dark_level, bin_get_min_threshold, bin_get_clip}) {
    // Preset to something other than the expected 0, so a getter that wrote nothing would be
    // noticed.
    v = 9;
    EXPECT_EQ(get(s, &v), 0);
    EXPECT_EQ(v, 0);
  }
  bin_get_deviation(s, &d);
  EXPECT_EQ(d, 0);

  struct {
    int32_t (*set)(BinSettings*, uint8_t);
    int32_t (*get)(const BinSettings*, uint8_t*);
  } pairs[] = {{bin_set_smoothing, bin_get_smoothing},       {bin_set_threshold, bin_get_threshold},
               {bin_set_gradient, bin_get_gradient},         {bin_set_contrast, bin_get_contrast},
               {bin_set_dark_level, bin_get_dark_level},     {bin_set_min_threshold, bin_get_min_threshold},
               {bin_set_clip, bin_get_clip}};
  // The value grows with each pair, from 200 to 206, and no default is that high. A getter reading
  // a different field from its setter would therefore find a default or an earlier, smaller value.
  uint8_t value = 200;
  for (auto& p : pairs) {
    EXPECT_EQ(p.set(s, value), 0);
    EXPECT_EQ(p.get(s, &v), 0);
    EXPECT_EQ(v, value);
    EXPECT_EQ(p.set(nullptr, value), -1);
    EXPECT_EQ(p.get(nullptr, &v), -1);
    ++value;
  }
  // The deviation is signed and has its own setter type, so it is tested outside the table, with a
  // negative value.
  EXPECT_EQ(bin_set_deviation(s, -5), 0);
  bin_get_deviation(s, &d);
  EXPECT_EQ(d, -5);
  EXPECT_EQ(bin_set_deviation(nullptr, 1), -1);
  EXPECT_EQ(bin_settings_free(s), 0);
  EXPECT_EQ(bin_settings_free(nullptr), -1);
}

TEST(BinSmooth, KernelAtInteriorAndEnds) {
  const uint8_t u[] = {10, 20, 30}, c[] = {40, 50, 60}, d[] = {70, 80, 90};
  uint8_t out[3];
  bin_smooth_rows(u, c, d, 3, 4, out);  // smoothing 252: centre weight 4
  // At a row end the three cells of the missing column count as the centre pixel, so the weights
  // still add up to 12: (7 * 40 + 230) / 12 = 42. In the middle it is (4 * 50 + 400) / 12 = 50,
  // and at the right end (7 * 60 + 270) / 12 = 57.
  EXPECT_EQ(out[0], ((4 + 3) * 40 + 10 + 20 + 50 + 70 + 80) / 12);
  EXPECT_EQ(out[1], (4 * 50 + 10 + 20 + 30 + 40 + 60 + 70 + 80 + 90) / 12);
  EXPECT_EQ(out[2], ((4 + 3) * 60 + 20 + 30 + 50 + 80 + 90) / 12);
  // One column: the value stays.
  bin_smooth_rows(u, c, d, 1, 8, out);
  EXPECT_EQ(out[0], 40);
}

TEST(BinMakePageBitmap, FixedModeComparesEveryPixelWithTheLevel) {
  const Page page = grey_page(37, 9, ramp);
  const Result r = make_bitmap(page, 1, 1, 100 + 0x300, 0, 0, 0);  // only the low byte counts
  ASSERT_EQ(r.rc, 0);
  EXPECT_EQ(r.scale, 1);
  // The comparison is strict: a pixel of exactly 100 stays white.
  for (size_t i = 0; i < page.pixels.size(); ++i) EXPECT_EQ(r.bits.pixels[i], page.pixels[i] < 100) << i;
}

TEST(BinMakePageBitmap, FixedSmoothingRemovesASinglePixel) {
  Page page = grey_page(9, 9, [](int32_t, int32_t) -> uint8_t { return 200; });
  // One black dot in the middle, away from the edges. Under smoothing its neighbours fall no lower
  // than (8 * 200 + 7 * 200) / 16 = 187, or 183 with centre weight 4, so a count of 1 can only be
  // the dot itself.
  page.pixels[4 * 9 + 4] = 0;
  EXPECT_EQ(count_black(make_bitmap(page, 1, 1, 128, 0, 0, 0).bits), 1);
  // Centre weight 8: (8 * 0 + 8 * 200) / 16 = 100 < 128 keeps it; weight 4 drops neighbours' share.
  EXPECT_EQ(count_black(make_bitmap(page, 1, 1, 128, 248, 0, 0).bits), 1);
  EXPECT_EQ(count_black(make_bitmap(page, 1, 1, 128, 252, 0, 0).bits), 0);  // (0 + 1600) / 12 = 133
}

TEST(BinMakePageBitmap, TinyPageThresholdedAtTheMinimumThreshold) {
  // 12 rows: no cell threshold can be computed, so every cell holds min_threshold.
  const Page page = grey_page(40, 12, ramp);
  for (int32_t light : {0, 1}) {
    const Result r = make_bitmap(page, 1, 0, 0, 0, 0, light);
    ASSERT_EQ(r.rc, 0);
    const uint8_t level = light ? 48 : 96;
    for (size_t i = 0; i < page.pixels.size(); ++i) EXPECT_EQ(r.bits.pixels[i], page.pixels[i] < level) << i;
  }
  // 13 rows with smoothing are still too few (one more row of look-ahead).
  const Page taller = grey_page(40, 13, ramp);
  const Result s = make_bitmap(taller, 1, 0, 0, 252, 0, 0);
  ASSERT_EQ(s.rc, 0);
  // The reference comes from the fixed converter with the same smoothing and level 96, so equal
  // bits show that the adaptive route smooths its rows in the same way before comparing.
  MemorySource src;
  src.page = &taller;
  std::vector<uint8_t> smooth_ref(bm_stride_for(40) * 13);
  ASSERT_EQ(bin_fixed(252, 96, bintest::heap_alloc, bintest::heap_free, bintest::memory_row_reader, &src, 1, 40, 0, 40,
                      0, 13, smooth_ref.data()),
            0);
  EXPECT_EQ(s.bits.pixels, bintest::unpack_bits(smooth_ref.data(), 40, 13, bm_stride_for(40)).pixels);
}

TEST(BinMakePageBitmap, EnlargedAutomaticModes) {
  // A uniform page comes out white.
  const Page flat = grey_page(10, 7, [](int32_t, int32_t) -> uint8_t { return 140; });
  Result r = make_bitmap(flat, 1, 0, 0, 0, 1, 0);
  ASSERT_EQ(r.rc, 0);
  EXPECT_EQ(r.scale, 4);
  EXPECT_EQ(r.bits.width, 40);
  EXPECT_EQ(count_black(r.bits), 0);

  // Light text on a dark page: the polarity turns, so the light strokes become black.
  auto dark = [](int32_t x, int32_t y) -> uint8_t {
    // The bar covers columns 6 to 8 and rows 4 to 13, while the ground varies between 30 and 49,
    // so the two are far apart in grey.
    if (x >= 6 && x < 9 && y >= 4 && y < 14) return 230;  // a light bar
    return static_cast<uint8_t>(30 + (x * 7 + y * 3) % 20);
  };
  const Page page = grey_page(20, 18, dark);
  r = make_bitmap(page, 1, 7, 0, 0, 1, 0);  // any mode but 1: automatic
  ASSERT_EQ(r.rc, 0);
  int32_t bar_black = 0, bar = 0, ground_black = 0, ground = 0;
  for (int32_t y = 0; y < 72; ++y)
    for (int32_t x = 0; x < 80; ++x) {
      // Doubling puts source column i at 2i + 1 and source row i at 2i, so two doublings give 4i +
      // 3 and 4i. Columns 6 to 8 reach 27 to 35 and rows 4 to 13 reach 16 to 52; the pixels in
      // between are means of two 230s. Pixels just outside are mixed with the ground and count as
      // ground here.
      const bool in_bar = x >= 27 && x < 36 && y >= 16 && y < 53;  // where the enlarged bar is 230
      const bool black = r.bits.pixels[static_cast<size_t>(y) * 80 + x] != 0;
      (in_bar ? bar : ground) += 1;
      (in_bar ? bar_black : ground_black) += black;
    }
  EXPECT_EQ(bar_black, bar);
  EXPECT_LT(ground_black * 5, ground);  // most of the dark ground is white

  // The same page with the enlarged fixed mode keeps normal polarity.
  r = make_bitmap(page, 1, 1, 128, 0, 1, 0);
  ASSERT_EQ(r.rc, 0);
  // Column 30, row 30 lies inside the enlarged bar, where 230 is not below 128, so it is white.
  // The top left pixel is 30 and therefore black.
  EXPECT_EQ(r.bits.pixels[static_cast<size_t>(30) * 80 + 30], 0);
  EXPECT_EQ(r.bits.pixels[0], 1);
}

TEST(BinMakePageBitmap, ColourKindsWithSwappedBytesAgree) {
  auto colour = [](int32_t w, int32_t h, bool bgr) {
    Page p;
    p.width = w;
    p.height = h;
    p.channels = 3;
    // The casts wrap modulo 256 on purpose, which spreads the three channels differently. Both
    // pages hold the same colours and differ just in byte order.
    for (int32_t i = 0; i < w * h; ++i) {
      const uint8_t r = static_cast<uint8_t>(i * 13), g = static_cast<uint8_t>(i * 7 + 50),
                    b = static_cast<uint8_t>(255 - i * 3);
      const uint8_t px[3] = {bgr ? b : r, g, bgr ? r : b};
      p.pixels.insert(p.pixels.end(), px, px + 3);
    }
    return p;
  };
  const Page rgb = colour(23, 17, false), bgr = colour(23, 17, true);
  for (int32_t mode : {0, 1}) {
    const Result a = make_bitmap(rgb, 3, mode, 120, 0, 0, 0), b = make_bitmap(bgr, 2, mode, 120, 0, 0, 0);
    ASSERT_EQ(a.rc, 0);
    ASSERT_EQ(b.rc, 0);
    EXPECT_EQ(a.bits.pixels, b.bits.pixels);
  }
  // The grey value is (299 R + 587 G + 114 B) / 1000.
  const Result f = make_bitmap(rgb, 3, 1, 120, 0, 0, 0);
  for (int32_t i = 0; i < 23 * 17; ++i) {
    const uint8_t* px = &rgb.pixels[3 * static_cast<size_t>(i)];
    // The division drops the fraction. Pixel 0 is (0, 50, 255), so its grey is (29350 + 29070) /
    // 1000 = 58, which is below 120 and black.
    const int32_t grey = (299 * px[0] + 587 * px[1] + 114 * px[2]) / 1000;
    EXPECT_EQ(f.bits.pixels[i], grey < 120) << i;
  }
}

TEST(BinMakePageBitmap, RefusedArguments) {
  const Page page = grey_page(16, 16, ramp);
  EXPECT_EQ(make_bitmap(page, 1, 2, 128, 0, 0, 0).rc, -1);   // mode 2 without enlargement
  EXPECT_EQ(make_bitmap(page, 4, 1, 128, 0, 0, 0).rc, -1);   // unknown pixel type
  EXPECT_EQ(make_bitmap(page, 0, 0, 128, 0, 0, 0).rc, -1);
  Page empty;
  empty.width = 16;
  EXPECT_EQ(make_bitmap(empty, 1, 1, 128, 0, 0, 0).rc, -1);  // no rows
  // An enlarged page must stay within 16-bit coordinates: 8192 x 4 = 32768.
  MemorySource src;
  src.page = &page;
  uint8_t* bitmap = nullptr;
  int32_t scale = 0;
  CountingHeap::reset();
  // The height comes before the width in this call, so 8192 is the row count; enlarged it would be
  // 32768, one more than a signed 16-bit value holds.
  EXPECT_EQ(bin_make_page_bitmap(0, 0, 0, 1, 0, CountingHeap::alloc, CountingHeap::free, bintest::memory_row_reader,
                                 &src, 1, 8192, 16, &bitmap, &scale),
            -1);
  // The size is refused before the first allocation, so there is nothing to release.
  EXPECT_EQ(CountingHeap::calls, 0);
  // The converters refuse a rectangle outside the source rows.
  std::vector<uint8_t> out(64 * 4);
  // Column end 17 is one past the 16 pixels of a row; the next call starts one column too early,
  // at -1.
  EXPECT_EQ(bin_fixed(0, 128, bintest::heap_alloc, bintest::heap_free, bintest::memory_row_reader, &src, 1, 16, 0, 17,
                      0, 16, out.data()),
            -1);
  EXPECT_EQ(bin_adaptive_standard(0, bintest::heap_alloc, bintest::heap_free, bintest::memory_row_reader, &src, 1, 16,
                                  -1, 16, 0, 16, out.data()),
            -1);
}

// The rectangle covers columns 5 to 16 and rows 3 to 8 and lands at the output's origin, so output
// pixel (0, 0) must match ramp(5, 3) = 218, which is white.
TEST(BinMakePageBitmap, RectangleSkipsRowsAndColumns) {
  const Page page = grey_page(30, 20, ramp);
  MemorySource src;
  src.page = &page;
  std::vector<uint8_t> out(static_cast<size_t>(bm_stride_for(12)) * 6);
  ASSERT_EQ(bin_fixed(0, 128, bintest::heap_alloc, bintest::heap_free, bintest::memory_row_reader, &src, 1, 30, 5, 17,
                      3, 9, out.data()),
            0);
  const Page bits = bintest::unpack_bits(out.data(), 12, 6, bm_stride_for(12));
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 12; ++x)
      EXPECT_EQ(bits.pixels[static_cast<size_t>(y) * 12 + x], ramp(x + 5, y + 3) < 128);
}

// Every allocation and every row read of every mode may fail: the call then fails,
// hands back no bitmap and leaves nothing allocated.
TEST(BinMakePageBitmap, FailuresReleaseEverything) {
  const Page page = bintest::degrade(bintest::make_text_page(64, 40, 10, 3), bintest::ScanLook{});
  struct Mode {
    int32_t mode, smoothing, enlarge;
  } modes[] = {{1, 0, 0}, {1, 248, 0}, {0, 0, 0}, {0, 252, 0}, {0, 0, 1}, {1, 0, 1}};
  for (const Mode& m : modes) {
    // Count what a good run needs.
    MemorySource src;
    src.page = &page;
    uint8_t* bitmap = nullptr;
    int32_t scale = 0;
    CountingHeap::reset();
    ASSERT_EQ(bin_make_page_bitmap(m.mode, 128, m.smoothing, m.enlarge, 0, CountingHeap::alloc, CountingHeap::free,
                                   bintest::memory_row_reader, &src, 1, page.height, page.width, &bitmap, &scale),
              0);
    // Freed before the loops reset the counters; freeing it later would push the live count below
    // zero.
    CountingHeap::free(bitmap);
    const int32_t allocations = CountingHeap::calls, reads = src.reads;
    // Refuses each allocation of the good run in turn, counted from zero, so every cleanup path
    // that a missing block can trigger is taken.
    for (int32_t n = 0; n < allocations; ++n) {
      MemorySource s2;
      s2.page = &page;
      CountingHeap::reset(n);
      bitmap = reinterpret_cast<uint8_t*>(1);
      EXPECT_EQ(bin_make_page_bitmap(m.mode, 128, m.smoothing, m.enlarge, 0, CountingHeap::alloc, CountingHeap::free,
                                     bintest::memory_row_reader, &s2, 1, page.height, page.width, &bitmap, &scale),
                -1)
          << "mode " << m.mode << " alloc " << n;
      EXPECT_EQ(bitmap, nullptr);
      EXPECT_EQ(CountingHeap::live, 0);
    }
    // Reads are sampled at 0, 7, 14 and so on, which keeps the number of full conversions down.
    for (int32_t n = 0; n < reads; n += 7) {
      MemorySource s2;
      s2.page = &page;
      s2.fail_at = n;
      CountingHeap::reset();
      EXPECT_EQ(bin_make_page_bitmap(m.mode, 128, m.smoothing, m.enlarge, 0, CountingHeap::alloc, CountingHeap::free,
                                     bintest::memory_row_reader, &s2, 1, page.height, page.width, &bitmap, &scale),
                -1)
          << "mode " << m.mode << " read " << n;
      EXPECT_EQ(CountingHeap::live, 0);
    }
  }
}

TEST(BinMakePageBitmap, ReadsExactlyTheRowsOfThePage) {
  // A reader that answers -1 past the last row must never be asked for more.
  const Page page = grey_page(40, 30, ramp);
  // Smoothing a row needs the row below it, so the last row of the page is where one read too many
  // would turn up as a failed conversion.
  for (int32_t smoothing : {0, 252})
    for (int32_t mode : {0, 1}) {
      const Result r = make_bitmap(page, 1, mode, 128, smoothing, 0, 0);
      EXPECT_EQ(r.rc, 0) << mode << " " << smoothing;
    }
  EXPECT_EQ(make_bitmap(page, 1, 0, 0, 0, 1, 0).rc, 0);
}

TEST(BinEnlarge, UpscaleInPlace) {
  // 3 x 2: rows {0, 100, 200} and {50, 50, 50}.
  std::vector<uint8_t> buf(4 * 6, 0xEE);
  const uint8_t src[] = {0, 100, 200, 50, 50, 50};
  std::memcpy(buf.data(), src, 6);
  bin_upscale2_in_place(buf.data(), 3, 2);
  const uint8_t want[] = {0,  0,  50, 100, 150, 200,   // row 0: first pixel repeated, means before each
                          25, 25, 50, 75,  100, 125,   // row 1: mean of rows 0 and 2
                          50, 50, 50, 50,  50,  50,    // row 2
                          50, 50, 50, 50,  50,  50};   // row 3: copy of row 2
  EXPECT_EQ(std::vector<uint8_t>(buf.begin(), buf.end()), std::vector<uint8_t>(want, want + 24));
}

TEST(BinEnlarge, HistogramSplit) {
  // Both outputs start at values that are not expected, so the zeros below must have been written
  // by the call.
  uint8_t threshold = 99;
  int32_t inverted = 9;
  std::vector<uint8_t> flat(100, 77);
  bin_auto_threshold(flat.data(), flat.size(), &threshold, &inverted);
  EXPECT_EQ(threshold, 0);
  EXPECT_EQ(inverted, 0);
  // 30 pixels at 20, 70 at 200: split at the dark level; pixels below it are few.
  std::vector<uint8_t> two(30, 20);
  two.insert(two.end(), 70, 200);
  bin_auto_threshold(two.data(), two.size(), &threshold, &inverted);
  EXPECT_EQ(threshold, 20);
  EXPECT_EQ(inverted, 0);
  // A dark page with a spread ground: the split lies above most of it, so it inverts.
  std::vector<uint8_t> dark;
  // Each value from 30 to 39 occurs nine times. At the split of 39, 81 of the 100 pixels lie below
  // it, and the polarity turns.
  for (int32_t i = 0; i < 90; ++i) dark.push_back(static_cast<uint8_t>(30 + i % 10));
  dark.insert(dark.end(), 10, 220);
  bin_auto_threshold(dark.data(), dark.size(), &threshold, &inverted);
  EXPECT_EQ(threshold, 39);
  EXPECT_EQ(inverted, 1);
  // An empty histogram must be accepted without touching the null pointer.
  bin_auto_threshold(nullptr, 0, &threshold, &inverted);
  EXPECT_EQ(threshold, 0);
}
