// The orientation test without recognition: no samples, the sample image at full and half
// size, a refused scale, and a failure to lock the classifier data. The readings
// themselves are checked on the corpus (tools/orient.cmake).
#include "engine/frame/layout_orient.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/base/host.h"
#include "engine/records/page_image.h"
#include "engine/pageanalysis/layout_testing.h"
#include "engine/testing/counting_host.h"
#include "engine/testing/error_capture.h"

namespace {

using laytest::add_box;

class OrientTest : public laytest::ListsTest {
 protected:
  zeltest::ErrorCapture errors_;
  laytest::Context context_;
  static constexpr int32_t kWidth = 256, kRows = 300, kBpr = kWidth / 8;
  std::vector<uint8_t> page_ = std::vector<uint8_t>(size_t(kBpr) * kRows, 0);

  void SetUp() override {
    laytest::ListsTest::SetUp();
    eng_set_host_callbacks(zeltest::CountingHost::table());  // the bank sets' cells
  }
  void fill(int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
    for (int32_t y = y0; y < y1; ++y)
      for (int32_t x = x0; x < x1; ++x) page_[size_t(y * kBpr + x / 8)] |= uint8_t(0x80 >> (x % 8));
  }
  bool pixel(const BitImage* img, int32_t x, int32_t y) {
    return (img->rows[size_t(y * img->bytes_per_row + x / 8)] >> (7 - x % 8)) & 1;
  }
};

TEST_F(OrientTest, PagesWithoutSamplesAreUpright) {
  EXPECT_EQ(lay_orientation_test(context_.get(), page_.data(), kWidth, kBpr, comps_), 0);
  // Specks below 9 pixels and a component past the size limit give no sample; the
  // grouping's links are undone.
  add_box(comps_, 10, 18, 10, 18);
  add_box(comps_, 30, 37, 40, 48);
  add_box(comps_, 0, 256, 20, 290);
  context_.params.size_limit = 256;
  EXPECT_EQ(lay_orientation_test(context_.get(), page_.data(), kWidth, kBpr, comps_), 0);
  for (int16_t c = pool_first(comps_); c >= 0; c = pool_next(comps_, c)) {
    EXPECT_EQ(lay_comp(comps_, c)->owner, -1);
    EXPECT_EQ(lay_comp(comps_, c)->next_member, -1);
  }
}

TEST_F(OrientTest, SampleImageAtFullAndHalfSize) {
  // Two members: an L of ink at 40..60 x 100..140 and a bar at 70..80 x 110..120; ink of
  // another component between the members' boxes stays out.
  fill(40, 45, 100, 140), fill(40, 60, 135, 140);
  fill(70, 80, 110, 120);
  fill(62, 68, 125, 130);  // not a member, between the members' boxes
  const int16_t a = add_box(comps_, 40, 60, 100, 140), b = add_box(comps_, 70, 80, 110, 120);
  lay_comp(comps_, a)->next_member = b;
  const OrientSample sample{-1, -1, 40, 80, 100, 140, a};
  for (int32_t scale : {1, 2}) {
    BitImage* img = nullptr;
    ASSERT_EQ(lay_render_sample(at_, scale, page_.data(), kBpr, &sample, comps_, &img), 0);
    // Columns: the page's words 1..2 (x 32..95), halved at scale 2.
    EXPECT_EQ(img->height, scale == 1 ? 40 : 20);
    EXPECT_EQ(img->width, scale == 1 ? 64 : 32);
    EXPECT_EQ(img->bytes_per_row, scale == 1 ? 8 : 4);
    int32_t black = 0;
    for (int32_t y = 0; y < img->height; ++y)
      for (int32_t x = 0; x < img->width; ++x) black += pixel(img, x, y);
    EXPECT_EQ(black, scale == 1 ? 5 * 40 + 15 * 5 + 10 * 10 : (3 * 20 + 10 * 2 - 3 * 2) + 5 * 5);
    EXPECT_TRUE(pixel(img, (42 - 32) / scale, (120 - 100) / scale));
    EXPECT_TRUE(pixel(img, (75 - 32) / scale, (115 - 100) / scale));
    EXPECT_FALSE(pixel(img, (64 - 32) / scale, (126 - 100) / scale));
    eng_block_free(at_, img);
  }
  BitImage* img = nullptr;
  EXPECT_EQ(lay_render_sample(at_, 3, page_.data(), kBpr, &sample, comps_, &img), -1);
  EXPECT_EQ(img, nullptr);
}

TEST_F(OrientTest, NoClassifierDataFailsWith1026AndReleasesEverything) {
  fill(40, 52, 100, 120);
  add_box(comps_, 40, 52, 100, 120);
  RecognitionParams rp{};
  context_.ctx.recognition = &rp;
  EXPECT_EQ(lay_orientation_test(context_.get(), page_.data(), kWidth, kBpr, comps_), -1);
  EXPECT_TRUE(errors_.has_code(1026));
  EXPECT_EQ(lay_comp(comps_, 0)->owner, -1);
}

TEST_F(OrientTest, AsianPagesAreTakenAsUprightWithAWarning) {
  // The outside Asian recognizer is not there: detection is off and says so.
  for (int32_t i = 0; i < 6; ++i) {
    fill(40 + 30 * i, 64 + 30 * i, 100, 124);
    add_box(comps_, 40 + 30 * i, 64 + 30 * i, 100, 124);
  }
  context_.params.asian_layout = 1;
  EXPECT_EQ(lay_orientation_test(context_.get(), page_.data(), kWidth, kBpr, comps_), 0);
  ASSERT_EQ(errors_.reports().size(), 1u);
  EXPECT_EQ(errors_.reports()[0].severity, 0);
  EXPECT_EQ(errors_.reports()[0].code, 1025);
}

}  // namespace
