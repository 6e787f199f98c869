// The page preparation of every road: which stated resolutions count, and pages of body and
// small text in bilevel, grey and colour (rows padded beyond their pixels, as files hold
// them) made ready with the resolution stated or judged from the text.
#include "engine/bits/page_ready.h"

#include <gtest/gtest.h>

#include "engine/bits/binarize_testpage.h"
#include "engine/bits/bitimage.h"

namespace {

TEST(PageReady, StatedResolutionsThatCount) {
  struct Case {
    int32_t x_res;
    bool display;
    int32_t taken;
  };
  for (const Case c : {Case{300, false, 300}, Case{100, false, 100}, Case{0, false, 0}, Case{-5, false, 0},
                       Case{20, false, 0}, Case{9600, false, 0}, Case{96, true, 0}, Case{72, true, 0},
                       Case{200, true, 200}, Case{9600, true, 0}}) {
    EXPECT_EQ(pr_stated_resolution(c.x_res, c.display), c.taken) << c.x_res << " " << c.display;
  }
  EXPECT_TRUE(pr_impossible_resolution(20));
  EXPECT_FALSE(pr_impossible_resolution(96));
}

// A text page of x-height `size` as the given type, rows `pad` bytes longer than the pixels.
std::vector<uint8_t> page_of(const bintest::Page& text, int32_t type, int32_t pad, int32_t* stride) {
  const int32_t w = text.width, h = text.height;
  if (type == 0) {
    *stride = bm_stride_for(w) + pad;
    std::vector<uint8_t> bits(size_t(*stride) * size_t(h), 0);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        if (text.pixels[size_t(y) * size_t(w) + size_t(x)]) bits[size_t(y) * size_t(*stride) + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
    return bits;
  }
  bintest::ScanLook look;
  look.blur = 0;
  const bintest::Page grey = bintest::degrade(text, look);
  const int32_t n = type == 1 ? 1 : 3;
  *stride = w * n + pad;
  std::vector<uint8_t> out(size_t(*stride) * size_t(h), 0);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      for (int32_t c = 0; c < n; ++c)
        out[size_t(y) * size_t(*stride) + size_t(x * n + c)] = grey.pixels[size_t(y) * size_t(w) + size_t(x)];
  return out;
}

TEST(PageReady, BodyAndSmallTextWithTheirResolutions) {
  struct Case {
    int32_t type, size, resolution;
    bool stated;
    bool enlarged;
    int32_t told;  // resolution told for the ready page (0: judged, near x-height * 16)
  };
  const Case cases[] = {
      {0, 22, 300, true, false, 300},  {1, 22, 300, true, false, 300}, {3, 22, 300, true, false, 300},
      {0, 22, 300, false, false, 0},   {3, 22, 300, false, false, 0},  {2, 20, 300, false, false, 0},
      {1, 8, 300, true, true, 0},      {0, 8, 300, false, true, 0},    {3, 8, 200, true, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " size " << c.size << " dpi " << c.resolution
                                    << (c.stated ? " stated" : " judged"));
    const bintest::Page text = bintest::make_text_page(600, 420, c.size, 11);
    int32_t stride = 0;
    const std::vector<uint8_t> pixels = page_of(text, c.type, 3, &stride);
    PageInput in;
    in.pixels = pixels.data();
    in.type = c.type;
    in.width = 600;
    in.rows = 420;
    in.stride = stride;
    in.resolution = c.resolution;
    in.stated = c.stated;
    ReadyPage ready;
    ASSERT_TRUE(pr_prepare(in, &ready));
    EXPECT_EQ(ready.plan.num != ready.plan.den, c.enlarged);
    EXPECT_EQ(ready.width, ts_scaled(600, ready.plan));
    EXPECT_EQ(ready.rows, ts_scaled(420, ready.plan));
    EXPECT_EQ(ready.stride, bm_stride_for(ready.width));
    ASSERT_EQ(ready.bits.size(), size_t(ready.stride) * size_t(ready.rows));
    // The ready page's text is as the source's, at the size the plan gives.
    const TextSize size = ts_measure(ready.bits.data(), ready.width, ready.rows, ready.stride);
    EXPECT_NEAR(size.x_height, ts_scaled(c.size, ready.plan), 2);
    EXPECT_GT(size.letters, 40);
    if (c.told) {
      EXPECT_EQ(ready.resolution, c.told);
    } else if (!c.enlarged) {
      EXPECT_NEAR(ready.resolution, c.size * 7200 / kTsBodyXHeightCentipoints, 40);
    } else {
      EXPECT_EQ(ready.resolution, std::max(c.resolution, c.stated ? 0 : 300) * ready.plan.num / ready.plan.den);
    }
    EXPECT_EQ(pr_source_resolution(ready), ready.resolution * ready.plan.den / ready.plan.num);
  }
}

TEST(PageReady, ABadPageIsRefused) {
  const uint8_t row[8] = {0};
  PageInput in;
  in.pixels = row;
  in.type = 1;
  in.width = 8;
  in.rows = 1;
  in.stride = 4;  // shorter than a row of grey
  ReadyPage ready;
  EXPECT_FALSE(pr_prepare(in, &ready));
  EXPECT_TRUE(ready.bits.empty());
  in.type = 5;
  in.stride = 8;
  EXPECT_FALSE(pr_prepare(in, &ready));
}

}  // namespace
