#include "engine/bits/ground_binarize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/bits/binarize.h"
#include "engine/bits/binarize_testpage.h"

using bintest::CountingHeap;
using bintest::MemorySource;
using bintest::Page;

namespace {

constexpr int32_t kW = 400, kH = 300;

// Grey page: ground(x, y) where the clean text page is white, ink(x, y) where it is black.
template <typename Ground, typename Ink>
Page paint(const Page& text, Ground ground, Ink ink) {
  Page g;
  g.width = text.width;
  g.height = text.height;
  g.pixels.resize(text.pixels.size());
  for (int32_t y = 0; y < g.height; ++y)
    for (int32_t x = 0; x < g.width; ++x) {
      const size_t i = static_cast<size_t>(y) * g.width + x;
      g.pixels[i] = text.pixels[i] ? ink(x, y) : ground(x, y);
    }
  return g;
}

Page convert(const Page& grey, int32_t* rc) {
  MemorySource src;
  src.page = &grey;
  const int32_t stride = bm_stride_for(grey.width);
  std::vector<uint8_t> bits(static_cast<size_t>(stride) * grey.height);
  *rc = bin_ground_page(bintest::heap_alloc, bintest::heap_free, bintest::memory_row_reader, &src, 1, grey.width,
                        grey.height, bits.data());
  // The grey page converted in place gives the same bits.
  std::vector<uint8_t> own(grey.pixels.begin(), grey.pixels.end()), in_place(bits.size());
  EXPECT_EQ(bin_ground_grey(bintest::heap_alloc, bintest::heap_free, own.data(), grey.width, grey.height,
                            in_place.data()),
            *rc);
  EXPECT_EQ(in_place, bits);
  return bintest::unpack_bits(bits.data(), grey.width, grey.height, stride);
}

// A band of dark ground across the page, rows kBandTop .. kBandTop + kBandRows - 1.
constexpr int32_t kBandTop = 117, kBandRows = 64;  // not on the 8-pixel cell grid
bool in_band(int32_t, int32_t y) { return y >= kBandTop && y < kBandTop + kBandRows; }

// The clean page for the band: one line of text inside the band, paper elsewhere.
Page band_text() {
  const Page line = bintest::make_text_page(kW, kBandRows, 18, 7);
  Page page = line;
  page.height = kH;
  page.pixels.assign(static_cast<size_t>(kW) * kH, 0);
  std::copy(line.pixels.begin(), line.pixels.end(), page.pixels.begin() + static_cast<size_t>(kBandTop) * kW);
  return page;
}

// The text comes out as the clean page's text whatever the ground: white paper, a tint, a
// dot screen (which a plain threshold turns into ink noise), light text on a dark band
// across the page and on a dark page (both read with their polarity turned).
TEST(GroundBinarize, TextKeptAndGroundDropped) {
  const Page text = bintest::make_text_page(kW, kH, 18, 7);
  struct Case {
    const char* name;
    uint8_t (*ground)(int32_t x, int32_t y);
    uint8_t (*ink)(int32_t x, int32_t y);
    bool band;  // the text is band_text()
  };
  const Case cases[] = {
      {"paper", [](int32_t, int32_t) -> uint8_t { return 245; }, [](int32_t, int32_t) -> uint8_t { return 30; },
       false},
      {"tint", [](int32_t, int32_t) -> uint8_t { return 175; }, [](int32_t, int32_t) -> uint8_t { return 30; },
       false},
      // 2 x 2 dots of grey 110 every 4 pixels on 240.
      {"screen",
       [](int32_t x, int32_t y) -> uint8_t { return x > 40 && y > 40 && x % 4 < 2 && y % 4 < 2 ? 110 : 240; },
       [](int32_t, int32_t) -> uint8_t { return 20; }, false},
      {"dark band", [](int32_t x, int32_t y) -> uint8_t { return in_band(x, y) ? 50 : 245; },
       [](int32_t, int32_t) -> uint8_t { return 235; }, true},
      {"dark page", [](int32_t, int32_t) -> uint8_t { return 50; }, [](int32_t, int32_t) -> uint8_t { return 235; },
       false},
  };
  const Page band = band_text();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t rc = -1;
    const Page& clean = c.band ? band : text;
    ASSERT_GT(std::count(clean.pixels.begin(), clean.pixels.end(), 1), 1000);
    const Page result = convert(paint(clean, c.ground, c.ink), &rc);
    ASSERT_EQ(rc, 0);
    const bintest::Agreement a = bintest::compare(clean, result);
    EXPECT_GT(a.recall, 0.9);
    EXPECT_GT(a.precision, 0.9);
  }
}

// A dark block beside a lighter box with dark text, a gap of two cells between them, in a
// band across a page of text on paper; both flat or both screened, the block with light
// text or plain (a dark picture). Each keeps its own ground, so the box's text comes out
// black: taken into the dark block's region it came out white on black, or as the box's
// screen dots restored with the picture's. Only the box's inside is compared (where a tint
// meets paper the standard conversion draws edges, and the block's reading is not at issue).
constexpr int32_t kBlockRight = 200, kBoxLeft = 216, kBoxTop = 112, kBoxBottom = 184;
bool in_box(int32_t x, int32_t y) { return x >= kBoxLeft + 8 && y >= kBoxTop + 8 && y < kBoxBottom - 8; }
bool in_band_rows(int32_t y) { return y >= kBoxTop && y < kBoxBottom; }
uint8_t flat_blocks(int32_t x, int32_t y) {
  return !in_band_rows(y) ? 245 : x < kBlockRight ? 40 : x < kBoxLeft ? 245 : 180;
}
// 2 x 2 dots every 4 pixels: dark dots on a dark grey, light ones on a light grey.
uint8_t screened_blocks(int32_t x, int32_t y) {
  const bool dot = x % 4 < 2 && y % 4 < 2;
  return !in_band_rows(y) ? 245 : x < kBlockRight ? (dot ? 10 : 70) : x < kBoxLeft ? 245 : (dot ? 120 : 215);
}

TEST(GroundBinarize, DarkBlockBesideLighterBoxKeepsEachGround) {
  const Page text = bintest::make_text_page(kW, kH, 18, 7);
  struct Case {
    const char* name;
    uint8_t (*ground)(int32_t x, int32_t y);
    bool block_text;  // the dark block holds light text
  };
  const Case cases[] = {
      {"flat", flat_blocks, true},
      {"screened", screened_blocks, true},
      {"screened beside a dark picture", screened_blocks, false},
  };
  const auto box_part = [](const Page& p) {
    Page part = p;
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x)
        if (!in_box(x, y)) part.pixels[static_cast<size_t>(y) * kW + x] = 0;
    return part;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto ink = [&](int32_t x, int32_t y) -> uint8_t {
      if (!in_band_rows(y) || x >= kBoxLeft) return 20;
      return x >= kBlockRight ? 245 : c.block_text ? 235 : c.ground(x, y);
    };
    int32_t rc = -1;
    const Page result = convert(paint(text, c.ground, ink), &rc);
    ASSERT_EQ(rc, 0);
    const bintest::Agreement a = bintest::compare(box_part(text), box_part(result));
    EXPECT_GT(a.recall, 0.9);
    EXPECT_GT(a.precision, 0.9);
  }
}

// A screened shape that holds no text (a logo, a picture) and a page without screens or
// bands come out exactly as the standard conversion makes them.
TEST(GroundBinarize, PicturesAndPlainPagesAsStandard) {
  const Page text = bintest::make_text_page(kW, kH, 18, 7);
  const Page plain =
      paint(text, [](int32_t, int32_t) -> uint8_t { return 240; }, [](int32_t, int32_t) -> uint8_t { return 30; });
  Page logo;
  logo.width = kW;
  logo.height = kH;
  logo.pixels.assign(static_cast<size_t>(kW) * kH, 250);
  for (int32_t y = 80; y < 220; ++y)
    for (int32_t x = 100; x < 300; ++x)
      if (x % 4 < 2 && y % 4 < 2) logo.pixels[static_cast<size_t>(y) * kW + x] = 60;
  for (const Page* page : {&plain, static_cast<const Page*>(&logo)}) {
    int32_t rc = -1;
    const Page result = convert(*page, &rc);
    ASSERT_EQ(rc, 0);
    MemorySource src;
    src.page = page;
    const int32_t stride = bm_stride_for(kW);
    std::vector<uint8_t> bits(static_cast<size_t>(stride) * kH);
    ASSERT_EQ(bin_adaptive_light(0, bintest::heap_alloc, bintest::heap_free, bintest::memory_row_reader, &src, 1,
                                 kW, 0, kW, 0, kH, bits.data()),
              0);
    EXPECT_EQ(result.pixels, bintest::unpack_bits(bits.data(), kW, kH, stride).pixels);
  }
}

// Bad arguments, a failing source and every failing allocation answer -1 and leak nothing,
// in both entry points (the same arguments; the grey page's output is the larger).
TEST(GroundBinarize, FailuresAnswerMinusOneWithoutLeaks) {
  const Page text = bintest::make_text_page(120, 90, 14, 3);
  const Page grey =
      paint(text, [](int32_t, int32_t) -> uint8_t { return 240; }, [](int32_t, int32_t) -> uint8_t { return 20; });
  std::vector<uint8_t> out(static_cast<size_t>(120) * 90);
  using Entry = int32_t (*)(BinAllocFn, BinFreeFn, BinRowReader, void*, int32_t, int32_t, int32_t, uint8_t*);
  for (const Entry run : {&bin_ground_page, &bin_grey_page}) {
    SCOPED_TRACE(run == &bin_ground_page ? "ground" : "grey");
    MemorySource src;
    src.page = &grey;
    EXPECT_EQ(run(nullptr, bintest::heap_free, bintest::memory_row_reader, &src, 1, 120, 90, out.data()), -1);
    EXPECT_EQ(run(bintest::heap_alloc, bintest::heap_free, bintest::memory_row_reader, &src, 4, 120, 90, out.data()),
              -1);
    EXPECT_EQ(run(bintest::heap_alloc, bintest::heap_free, bintest::memory_row_reader, &src, 1, 0, 90, out.data()),
              -1);
    EXPECT_EQ(run(bintest::heap_alloc, bintest::heap_free, bintest::memory_row_reader, &src, 1, 120, 90, nullptr),
              -1);
    MemorySource failing;
    failing.page = &grey;
    failing.fail_at = 40;
    EXPECT_EQ(
        run(bintest::heap_alloc, bintest::heap_free, bintest::memory_row_reader, &failing, 1, 120, 90, out.data()),
        -1);
    // Count the allocations of a good run, then fail each in turn.
    CountingHeap::reset();
    MemorySource ok;
    ok.page = &grey;
    ASSERT_EQ(run(CountingHeap::alloc, CountingHeap::free, bintest::memory_row_reader, &ok, 1, 120, 90, out.data()),
              0);
    EXPECT_EQ(CountingHeap::live, 0);
    const int32_t total = CountingHeap::calls;
    for (int32_t i = 0; i < total; ++i) {
      CountingHeap::reset(i);
      MemorySource s;
      s.page = &grey;
      EXPECT_EQ(run(CountingHeap::alloc, CountingHeap::free, bintest::memory_row_reader, &s, 1, 120, 90, out.data()),
                -1)
          << "allocation " << i;
      EXPECT_EQ(CountingHeap::live, 0) << "allocation " << i;
    }
  }
}

// The grey page of bin_grey_page (grey bytes, or -1).
Page grey_page(const Page& page, int32_t* rc) {
  MemorySource src;
  src.page = &page;
  Page g;
  g.width = page.width;
  g.height = page.height;
  g.pixels.resize(static_cast<size_t>(page.width) * page.height);
  *rc = bin_grey_page(bintest::heap_alloc, bintest::heap_free, bintest::memory_row_reader, &src, 1, page.width,
                      page.height, g.pixels.data());
  return g;
}

// Text printed in grey as a dither (its strokes ink dots with paper between them) comes out
// as whole strokes once smoothed; thresholded as it stands it stays a spray of dots.
TEST(GreyPage, DitheredTextJoinedIntoStrokes) {
  const Page text = bintest::make_text_page(kW, kH, 18, 7);
  const Page dithered = paint(
      text, [](int32_t, int32_t) -> uint8_t { return 245; },
      [](int32_t x, int32_t y) -> uint8_t { return (x + y) % 2 ? 245 : 20; });
  int32_t rc = -1;
  const Page raw = convert(dithered, &rc);
  ASSERT_EQ(rc, 0);
  const Page smoothed = grey_page(dithered, &rc);
  ASSERT_EQ(rc, 0);
  const Page result = convert(smoothed, &rc);
  ASSERT_EQ(rc, 0);
  const bintest::Agreement before = bintest::compare(text, raw), after = bintest::compare(text, result);
  EXPECT_GT(after.recall, 0.85);
  EXPECT_GT(after.precision, 0.9);
  EXPECT_GT(after.recall, before.recall + 0.2);

  // A screen on the same page is left to the ground binarisation: its grey stays as it is
  // beyond the block next to the text (dithered text is widened by one block).
  constexpr int32_t kScreenTop = 224, kKept = kScreenTop + 16;
  Page with_screen = dithered;
  for (int32_t y = kScreenTop; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x)
      with_screen.pixels[static_cast<size_t>(y) * kW + x] = x % 4 < 2 && y % 4 < 2 ? 110 : 240;
  const Page g = grey_page(with_screen, &rc);
  ASSERT_EQ(rc, 0);
  const auto screen_rows = [](const Page& p) {
    return std::vector<uint8_t>(p.pixels.begin() + static_cast<std::ptrdiff_t>(kKept) * kW, p.pixels.end());
  };
  EXPECT_EQ(screen_rows(g), screen_rows(with_screen));
  EXPECT_NE(g.pixels, with_screen.pixels);
}

// Pages without dithered text keep their grey exactly: clean text, and text on a screen
// (whose dots repeat over the ground, not in the strokes).
TEST(GreyPage, OtherPagesKeepTheirGrey) {
  const Page text = bintest::make_text_page(kW, kH, 18, 7);
  const Page plain =
      paint(text, [](int32_t, int32_t) -> uint8_t { return 240; }, [](int32_t, int32_t) -> uint8_t { return 30; });
  const Page screened = paint(
      text, [](int32_t x, int32_t y) -> uint8_t { return x % 4 < 2 && y % 4 < 2 ? 110 : 240; },
      [](int32_t, int32_t) -> uint8_t { return 20; });
  for (const Page* page : {&plain, &screened}) {
    int32_t rc = -1;
    const Page g = grey_page(*page, &rc);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(g.pixels, page->pixels);
  }
}

}  // namespace
