/*
 * Checks the skew detectors on blank, ruled and text pages. Small helpers run a detector and
 * confirm its status and denominator, handing back the slope; others turn the page by that slope
 * with the real rotation code. Text pages turned by known angles must then measure close to those
 * angles and, once deskewed, show level lines again. Refused input, very short pages and the
 * number of row reads are tested separately.
 */
#include "app/images/skew_detect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "app/images/deskew_test_page.h"
#include "app/images/rotate_bilevel.h"
#include "app/images/rotate_grey.h"

using namespace deskewtest;

namespace {

// The reader's state between calls: next is the row to hand out, and calls counts reads over both
// passes.
struct RowFeed {
  const Grey* image;
  int32_t next = 0;
  int32_t calls = 0;
};

int32_t feed_rows(void* ctx, int32_t mode, uint8_t* buffer) {
  auto* f = static_cast<RowFeed*>(ctx);
  if (mode == 0) f->next = 0;
  // Rows of a Grey lie back to back without padding, so this is both the row length and the step
  // between rows.
  const size_t n = size_t(f->image->width) * size_t(f->image->channels);
  std::memcpy(buffer, f->image->px.data() + size_t(f->next) * n, n);
  ++f->next;
  ++f->calls;
  return 0;
}

int32_t detect_grey(const Grey& g, int32_t kind) {
  RowFeed feed{&g};
  // Starts from values the detector would not give, so an output left unwritten is noticed.
  int32_t slope = 99, den = 0;
  EXPECT_EQ(0, rot_detect_skew_grey(feed_rows, &feed, kind, g.height, g.width, &slope, &den));
  EXPECT_EQ(512, den);
  return slope;
}

int32_t detect_bits(const Bits& b, int32_t* rh = nullptr, int32_t* rw = nullptr) {
  int32_t slope = 99, den = 0, h = 0, w = 0;
  EXPECT_EQ(0, rot_detect_skew_bilevel(b.rows.data(), b.height, b.width, b.stride, &slope, &den, &h, &w));
  EXPECT_EQ(512, den);
  if (rh) *rh = h;
  if (rw) *rw = w;
  return slope;
}

// The page's skew in degrees as measured: the straightening slope turned back.
double measured_degrees(int32_t slope) { return -std::atan(slope / 512.0) * 180.0 / 3.14159265358979323846; }

// Text lines are level when every line of the page is one band of the row projection,
// hardly taller than the band the clean page drew.
void expect_level(const Bits& image, const TextPage& page, const char* what) {
  const std::vector<Band> bands = row_bands(image, 3);
  ASSERT_EQ(size_t(page.lines), bands.size()) << what;
  for (const Band& b : bands) EXPECT_LE(b.bottom - b.top, page.band + 4) << what << " band at " << b.top;
}

Bits deskew_bits(const Bits& src, int32_t slope) {
  const RotBilevelSize z = rot_bilevel_size(slope, src.height, src.width);
  Bits out(z.width, z.height);
  EXPECT_EQ(0, rot_rotate_bilevel(slope, 512, src.rows.data(), src.height, src.width, src.stride, out.rows.data(),
                                  out.height, out.width, out.stride, nullptr));
  return out;
}

Grey deskew_grey(const Grey& src, int32_t slope) {
  int32_t h = 0, w = 0;
  EXPECT_EQ(0, rot_rotated_size(slope, 512, src.height, src.width, &h, &w));
  Grey out;
  out.width = w;
  out.height = h;
  out.channels = src.channels;
  out.px.assign(size_t(w) * size_t(h) * size_t(src.channels), 0);
  // The rotation works in place: the source rows go to the front of a buffer already sized for the
  // result, packed at their own width.
  std::memcpy(out.px.data(), src.px.data(), src.px.size());
  EXPECT_EQ(0, rot_rotate_shear(slope, 512, src.channels, out.px.data(), src.height, src.width, h, w, nullptr));
  return out;
}

}  // namespace

TEST(SkewDetect, BlankPagesGiveSlopeZero) {
  Grey white;
  white.width = 300;
  white.height = 200;
  // White has no ink, so every score is 0 and the first candidate, 0, is kept.
  white.px.assign(300 * 200, 255);
  EXPECT_EQ(0, detect_grey(white, 1));
  Bits blank(300, 200);
  int32_t h = 0, w = 0;
  EXPECT_EQ(0, detect_bits(blank, &h, &w));
  EXPECT_EQ(200, h);
  EXPECT_EQ(300, w);
}

TEST(SkewDetect, FallingRulesGiveTheStraighteningSlope) {
  // Long rules 20 rows apart falling 8 pixels per 512 to the right.
  Bits page(1536, 600);
  // The last rule starts at 540 and falls 1535 * 8 / 512 = 23 rows, so it ends at 563, inside the
  // page.
  for (int32_t y0 = 20; y0 < 560; y0 += 20)
    for (int32_t x = 0; x < 1536; ++x) page.set(x, y0 + x * 8 / 512);
  EXPECT_EQ(-8, detect_bits(page));
  EXPECT_EQ(-8, detect_grey(grey_from(page), 1));
}

TEST(SkewDetect, RefusesBadStridesAndKinds) {
  std::vector<uint8_t> rows(64 * 40);
  int32_t slope = 7, den = 9, h = 5, w = 5;
  // 100 pixels need four 32-bit words: 12 bytes are too few, 18 is no multiple of 4, and 16 just
  // fits.
  EXPECT_EQ(-1, rot_detect_skew_bilevel(rows.data(), 40, 100, 12, &slope, &den, &h, &w));
  EXPECT_EQ(-1, rot_detect_skew_bilevel(rows.data(), 40, 100, 18, &slope, &den, &h, &w));
  EXPECT_EQ(7, slope);  // untouched
  EXPECT_EQ(9, den);
  EXPECT_EQ(0, rot_detect_skew_bilevel(rows.data(), 40, 100, 16, &slope, &den, &h, &w));
  EXPECT_EQ(0, slope);

  Grey g;
  g.width = 16;
  g.height = 16;
  g.px.assign(256, 255);
  RowFeed feed{&g};
  slope = 7;
  den = 9;
  // Unlike the 1-bit detector, this one sets its outputs before refusing, and it must refuse
  // before the reader is called.
  EXPECT_EQ(-1, rot_detect_skew_grey(feed_rows, &feed, 4, 16, 16, &slope, &den));
  EXPECT_EQ(0, slope);
  EXPECT_EQ(512, den);
  EXPECT_EQ(0, feed.calls);
}

TEST(SkewDetect, ShortPageSearchesOnlyAroundZero) {
  // Three rows: the coarse row grid is empty, so only -3..3 can come out.
  Bits page(1024, 3);
  // Three rows make one fine row of cells and no coarse one; the column pass, needing 16 rows, has
  // nothing at all.
  for (int32_t x = 0; x < 1024; ++x) page.set(x, x / 400);
  const int32_t s = detect_bits(page);
  EXPECT_GE(s, -3);
  EXPECT_LE(s, 3);
}

TEST(SkewDetect, GreyAndColourPagesRowsReadTwice) {
  const TextPage page = make_text_page(400, 320, 7);
  const Grey g = grey_from(page.bits);
  RowFeed feed{&g};
  int32_t slope = 0, den = 0;
  ASSERT_EQ(0, rot_detect_skew_grey(feed_rows, &feed, 1, g.height, g.width, &slope, &den));
  // The row pass reads 160 pairs and the column pass 20 groups of 16, so both cover all 320 rows.
  EXPECT_EQ(320 + 320, feed.calls);
  // Both channel orders turn into the same grey values.
  EXPECT_EQ(slope, detect_grey(colour_from(g, 2), 2));
  EXPECT_EQ(slope, detect_grey(colour_from(g, 3), 3));
}

// Pages turned by known angles: measured within 0.1 degree, and level after deskewing.
TEST(SkewDetect, KnownAnglesBilevel) {
  const TextPage page = make_text_page(1240, 1754, 11);
  for (double deg : {-5.0, -3.3, -1.2, 0.0, 0.6, 2.5, 5.0}) {
    SCOPED_TRACE(deg);
    const Bits turned = rotate_reference(page.bits, deg);
    const int32_t s = detect_bits(turned);
    // One slope step is about 0.11 degree, so the tolerance leaves room for rounding to a whole
    // slope but hardly for a full step.
    EXPECT_NEAR(deg, measured_degrees(s), 0.1) << "slope " << s;
    expect_level(deskew_bits(turned, s), page, "bilevel");
  }
}

TEST(SkewDetect, KnownAnglesGreyAndColour) {
  const TextPage page = make_text_page(1240, 1754, 23);
  const Grey clean = grey_from(page.bits);
  struct Case {
    double deg;
    int32_t kind;
  };
  for (const Case c : {Case{-4.6, 1}, Case{-0.8, 1}, Case{1.7, 1}, Case{5.0, 1}, Case{-2.2, 2}, Case{3.9, 3}}) {
    SCOPED_TRACE(c.deg);
    SCOPED_TRACE(c.kind);
    const Grey turned = rotate_reference(clean, c.deg);
    const Grey input = c.kind == 1 ? turned : colour_from(turned, c.kind);
    const int32_t s = detect_grey(input, c.kind);
    EXPECT_NEAR(c.deg, measured_degrees(s), 0.1) << "slope " << s;
    // Thresholding brings the grey result back to bits, so the same band check serves both
    // detectors.
    expect_level(threshold(deskew_grey(input, s), 128), page, "grey");
  }
}
