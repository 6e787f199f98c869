/*
 * Checks the rotated size, the shear rotation and its row and column kernels through their public
 * functions, from exact values on tiny inputs up to hashes of whole generated pages. A caller asks
 * rot_rotated_size for the target size, allocates that many pixels, puts the packed source at the
 * front and turns it there; turn() wraps this sequence, while the refusal and white tests spell it
 * out. The last test also runs the 1-bit rotation and the skew detector, so a change in either can
 * fail it too.
 */
#include "app/images/rotate_grey.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "app/images/deskew_test_page.h"
#include "app/images/skew_detect.h"

using namespace deskewtest;

namespace {

// RotProgress has no context pointer, so the steps go to a global, which must be cleared before a
// run that checks them.
std::vector<std::pair<int32_t, int32_t>> g_steps;
void record_step(int32_t done, int32_t total) { g_steps.push_back({done, total}); }

// Turns `src` (packed, bpp bytes per pixel) into a buffer of the rotated size.
std::vector<uint8_t> turn(const std::vector<uint8_t>& src, int32_t bpp, int32_t h, int32_t w, int32_t slope,
                          int32_t* rh, int32_t* rw) {
  // These are EXPECT checks because a gtest ASSERT returns void and cannot stand in a function
  // that returns a value.
  EXPECT_EQ(0, rot_rotated_size(slope, 512, h, w, rh, rw));
  // Source and result share this memory at different strides, so it is sized for the result and
  // the source is copied, still packed, to its start.
  std::vector<uint8_t> buf(size_t(*rh) * size_t(*rw) * size_t(bpp), 0);
  std::memcpy(buf.data(), src.data(), src.size());
  EXPECT_EQ(0, rot_rotate_shear(slope, 512, bpp, buf.data(), h, w, *rh, *rw, nullptr));
  return buf;
}

}  // namespace

TEST(RotateGrey, RotatedSizes) {
  struct Case {
    int32_t slope, den, h, w, want_h, want_w;
  };
  // 40/512 and 80/1024 are the same fraction and must give the same size, while 40 and -40 differ
  // by a pixel or two, so the sign matters.
  for (const Case c : {Case{40, 512, 3000, 2000, 3164, 2241}, Case{-40, 512, 3000, 2000, 3165, 2239},
                       Case{-4, 512, 100, 100, 101, 100}, Case{80, 1024, 3000, 2000, 3164, 2241}}) {
    int32_t h = 0, w = 0;
    EXPECT_EQ(0, rot_rotated_size(c.slope, c.den, c.h, c.w, &h, &w));
    EXPECT_EQ(c.want_h, h) << c.slope;
    EXPECT_EQ(c.want_w, w) << c.slope;
  }
  // 194/1024 equals 97/512, one step past the limit, so the range check has to work on the
  // fraction and not on the raw slope. The outputs start at 7 so that the zeros can only come from
  // the call.
  for (const auto& [slope, den] : {std::pair<int32_t, int32_t>{97, 512}, {194, 1024}, {5, 0}}) {
    int32_t h = 7, w = 7;
    EXPECT_EQ(-1, rot_rotated_size(slope, den, 100, 100, &h, &w));
    EXPECT_EQ(0, h);
    EXPECT_EQ(0, w);
  }
}

TEST(RotateGrey, RefusesBeforeTouchingTheBuffer) {
  int32_t h = 0, w = 0;
  ASSERT_EQ(0, rot_rotated_size(40, 512, 50, 60, &h, &w));
  // Room for 3 bytes per pixel, because the accepted call at the end uses that format on the same
  // buffer.
  std::vector<uint8_t> buf(size_t(h) * size_t(w) * 3, 0x33);
  const std::vector<uint8_t> before = buf;
  // Each refused call breaks one condition alone, so a failing line tells which check was lost.
  EXPECT_EQ(-1, rot_rotate_shear(40, 512, 1, buf.data(), 50, 60, h, w - 1, nullptr));
  EXPECT_EQ(-1, rot_rotate_shear(40, 512, 1, buf.data(), 50, 60, h - 1, w, nullptr));
  EXPECT_EQ(-1, rot_rotate_shear(97, 512, 1, buf.data(), 50, 60, h, w, nullptr));
  EXPECT_EQ(-1, rot_rotate_shear(40, 512, 5, buf.data(), 50, 60, h, w, nullptr));
  EXPECT_EQ(before, buf);
  g_steps.clear();
  EXPECT_EQ(0, rot_rotate_shear(40, 512, 3, buf.data(), 50, 60, h, w, record_step));
  // Four steps give five reports, since (0, 4) comes before the first one.
  EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{0, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 4}}), g_steps);
}

TEST(RotateGrey, WhiteStaysWhiteInEveryFormat) {
  for (int32_t bpp = 1; bpp <= 4; ++bpp) {
    std::vector<uint8_t> white(size_t(90) * 70 * size_t(bpp), 255);
    if (bpp == 2)
      for (size_t i = 0; i < white.size(); i += 2) white[i] = 0x7F;  // bit 15 unused
    int32_t h = 0, w = 0;
    // A rotated size larger than needed stays white too.
    ASSERT_EQ(0, rot_rotated_size(-33, 512, 70, 90, &h, &w));
    // Everything beyond the source starts at zero, so a pixel that the rotation leaves unfilled
    // fails the check below.
    std::vector<uint8_t> buf(size_t(h + 3) * size_t(w + 5) * size_t(bpp), 0);
    std::memcpy(buf.data(), white.data(), white.size());
    ASSERT_EQ(0, rot_rotate_shear(-33, 512, bpp, buf.data(), 70, 90, h + 3, w + 5, nullptr));
    // (The fill is every byte 255; in the 15-bit format that also sets the unused bit.)
    for (size_t i = 0; i < buf.size(); ++i) ASSERT_EQ(0xFF, buf[i] | (bpp == 2 ? 0x80 : 0)) << bpp << " at " << i;
  }
}

TEST(RotateGrey, KernelsMixWithTheLeftNeighbour) {
  // One line, factor 1: h = 0.5, no shift, weight 128 (16 for 5-bit channels).
  int32_t n = 0;
  // The first pixel has no left neighbour and mixes with the fill, so it stays 255; the second is
  // half 0 and half 255, 127.5, kept as 127.
  uint8_t grey[2] = {255, 0};
  ASSERT_EQ(0, rot_row_kernel(1)(255, grey, 2, 1, 2, 1.0, &n));
  EXPECT_EQ(2, n);
  EXPECT_EQ(255, grey[0]);
  EXPECT_EQ(127, grey[1]);
  uint8_t rgb[6] = {255, 255, 0, 0, 0, 255};
  ASSERT_EQ(0, rot_row_kernel(3)(255, rgb, 2, 1, 2, 1.0, &n));
  EXPECT_EQ(127, rgb[3]);
  EXPECT_EQ(127, rgb[4]);
  // 255 beside 0 gives 128 where 0 beside 255 gives 127, which pins the rounding in both
  // directions.
  EXPECT_EQ(128, rgb[5]);
  // Each 5-bit channel must be mixed by itself: averaging the two 16-bit words as plain numbers
  // would give 0x3E0F, where half of red's lowest bit has spilled into green.
  uint8_t packed[4] = {0x7C, 0x00, 0x00, 0x1F};  // (31, 0, 0) then (0, 0, 31)
  ASSERT_EQ(0, rot_row_kernel(2)(255, packed, 2, 1, 2, 1.0, &n));
  EXPECT_EQ((15 << 10) | 16, (packed[2] << 8) | packed[3]);
  // Columns step by the stride: a 1 x 2 column turns like the row.
  uint8_t column[4] = {255, 9, 0, 9};
  ASSERT_EQ(0, rot_column_kernel(1)(255, column, 2, 1, 2, 1.0, &n));
  EXPECT_EQ(127, column[2]);
  // The 9s belong to the neighbouring column and must survive, which shows that the kernel steps
  // over them.
  EXPECT_EQ(9, column[1]);
}

TEST(RotateGrey, DotsLandWhereTheTurnPutsThem) {
  // Dark dots on white; after turning by atan(s/512) the dots keep their distances
  // and directions from the first dot, to within a pixel.
  const int32_t W = 400, H = 300;
  const std::pair<int32_t, int32_t> dots[] = {{50, 40}, {350, 40}, {50, 260}, {350, 260}, {200, 150}};
  std::vector<uint8_t> img(size_t(W) * H, 255);
  for (const auto& d : dots)
    for (int32_t y = d.second - 1; y <= d.second + 1; ++y)
      for (int32_t x = d.first - 1; x <= d.first + 1; ++x) img[size_t(y) * W + size_t(x)] = 0;
  for (int32_t s : {-90, -25, 12, 64}) {
    int32_t rh = 0, rw = 0;
    const std::vector<uint8_t> out = turn(img, 1, H, W, s, &rh, &rw);
    // The slope is the tangent of the angle. For s = 64 the cosine is about 0.992 and the sine
    // 0.124, so the second dot, 300 pixels right of the first, must land about 297.7 further right
    // and 37.2 lower.
    const double a = std::atan(s / 512.0), c = std::cos(a), sn = std::sin(a);
    std::vector<std::pair<double, double>> found;
    for (const auto& d : dots) {
      // Darkness-weighted centre in a window around the exact spot, found from dot 0.
      double ex = d.first * c - d.second * sn, ey = d.first * sn + d.second * c;
      if (!found.empty()) {
        // The formula predicts the turn but not where the picture sits in the larger result, so
        // the offset measured at dot 0 is added for the other dots. Dot 0 itself only sets the
        // reference.
        const double x0 = dots[0].first * c - dots[0].second * sn, y0 = dots[0].first * sn + dots[0].second * c;
        ex += found[0].first - x0;
        ey += found[0].second - y0;
      }
      double sx = 0, sy = 0, sw = 0;
      for (int32_t y = 0; y < rh; ++y)
        for (int32_t x = 0; x < rw; ++x) {
          if (!found.empty() && (std::fabs(x - ex) > 6 || std::fabs(y - ey) > 6)) continue;
          if (found.empty() && (x > rw / 4 || y > rh / 2)) continue;  // dot 0 alone
          // White weighs 0, so the background does not pull the centre, and grey edge pixels from
          // the interpolation count in part.
          const double wgt = 255 - out[size_t(y) * size_t(rw) + size_t(x)];
          sx += wgt * x, sy += wgt * y, sw += wgt;
        }
      ASSERT_GT(sw, 0) << s;
      found.push_back({sx / sw, sy / sw});
      if (found.size() > 1) {
        EXPECT_NEAR(ex, found.back().first, 1.0) << s;
        EXPECT_NEAR(ey, found.back().second, 1.0) << s;
      }
    }
  }
}

// The same bytes in every build (native and Windows, double arithmetic on SSE).
TEST(DeskewDeterminism, HashesOfTurnedPages) {
  const TextPage page = make_text_page(700, 500, 42);
  const Grey grey = grey_from(page.bits);
  std::vector<uint32_t> got;
  // 1-bit: component path and shear path.
  for (int32_t s : {13, -50}) {
    const RotBilevelSize z = rot_bilevel_size(s, page.bits.height, page.bits.width);
    Bits out(z.width, z.height);
    ASSERT_EQ(0, rot_rotate_bilevel(s, 512, page.bits.rows.data(), page.bits.height, page.bits.width,
                                    page.bits.stride, out.rows.data(), out.height, out.width, out.stride, nullptr));
    got.push_back(fnv1a(out.rows.data(), out.rows.size()));
  }
  // Grey and colour in all four pixel formats.
  struct Case {
    int32_t bpp, slope;
  };
  for (const Case c : {Case{1, 37}, Case{3, -21}, Case{2, 55}, Case{4, -80}}) {
    std::vector<uint8_t> px(grey.px.size() * size_t(c.bpp));
    // In the 15-bit format the high byte is halved to keep bit 15 clear. In the others channel k
    // is the grey value XOR 40k, so the channels differ and swapping them changes the bytes.
    for (size_t i = 0; i < grey.px.size(); ++i)
      for (int32_t k = 0; k < c.bpp; ++k)
        px[i * size_t(c.bpp) + size_t(k)] = uint8_t(c.bpp == 2 ? (k ? grey.px[i] : grey.px[i] >> 1) : grey.px[i] ^ (k * 40));
    int32_t rh = 0, rw = 0;
    const std::vector<uint8_t> out = turn(px, c.bpp, grey.height, grey.width, c.slope, &rh, &rw);
    got.push_back(fnv1a(out.data(), out.size()));
  }
  // Detection of a page skewed by the library's own shear (no trigonometry involved).
  const RotBilevelSize z = rot_bilevel_size(-30, page.bits.height, page.bits.width);
  Bits skewed(z.width, z.height);
  ASSERT_EQ(0, rot_rotate_bilevel(-30, 512, page.bits.rows.data(), page.bits.height, page.bits.width,
                                  page.bits.stride, skewed.rows.data(), skewed.height, skewed.width, skewed.stride,
                                  nullptr));
  int32_t slope = 0, den = 0, rh = 0, rw = 0;
  ASSERT_EQ(0, rot_detect_skew_bilevel(skewed.rows.data(), skewed.height, skewed.width, skewed.stride, &slope, &den,
                                       &rh, &rw));
  got.push_back(uint32_t(slope));
  for (uint32_t h : got) std::printf("0x%08X ", h);
  std::printf("\n");
  // The order follows the pushes above: two 1-bit pages, the four pixel formats, then the detected
  // slope, 31 for a page sheared by -30. The values got are printed first, so they can be read
  // even when the comparison fails.
  const std::vector<uint32_t> want = {0x7332D290, 0x042BD86F, 0x7D2BE976, 0x862AB708, 0x7DD3E774, 0x45189F38, 31};
  EXPECT_EQ(want, got);
}
