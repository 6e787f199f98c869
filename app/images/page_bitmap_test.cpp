/*
 * Checks the bitmap's size arithmetic, row bounds, handling of unmarked records, margins and
 * allocation failure. Two tests install their own host table to steer the resolution or the
 * allocator. That table is global, so each of them puts the defaults back at its end; otherwise
 * later tests would run with the altered services.
 */
#include "app/images/page_bitmap.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/images/image_host.h"

namespace {

TEST(PageBitmap, SizesFromWidthAndBytesPerRow) {
  struct Case { int32_t width, bpr, want_bpr, want_stride; } cases[] = {
      {1, 0, 1, 4}, {33, 0, 5, 8}, {5, 10, 10, 12}, {2480, 0, 310, 312}};
  for (const auto& c : cases) {
    PageBitmap* bm = pbm_create(300, c.width, 3, c.bpr);
    ASSERT_NE(bm, nullptr);
    EXPECT_EQ(pbm_bytes_per_row(bm), c.want_bpr) << c.width;
    EXPECT_EQ(pbm_stride(bm), c.want_stride) << c.width;
    EXPECT_EQ(bm->magic, kPageBitmapMagic);
    // All white, padding included.
    for (int32_t i = 0; i < 3 * c.want_stride; ++i) ASSERT_EQ(bm->row_pointer[i], 0);
    pbm_destroy(bm);
  }
}

TEST(PageBitmap, RowAccessAndTruncation) {
  PageBitmap* bm = pbm_create(200, 20, 5, 0);
  ASSERT_NE(bm, nullptr);
  // 20 pixels take 3 bytes in a stride of 4, so row 4 starts at byte 16.
  EXPECT_EQ(pbm_row(bm, 4), bm->row_pointer + 4 * 4);
  EXPECT_EQ(pbm_row(bm, 5), nullptr);
  EXPECT_EQ(pbm_row(bm, -1), nullptr);
  const uint8_t src[3] = {0xAB, 0xCD, 0xE0};
  uint8_t back[3] = {};
  EXPECT_EQ(pbm_put_row(bm, 2, src), 1);
  EXPECT_EQ(pbm_get_row(bm, 2, back), 0);
  EXPECT_EQ(0, memcmp(src, back, 3));
  EXPECT_EQ(pbm_put_row(bm, 9, src), -1);
  EXPECT_EQ(pbm_get_row(bm, 9, back), -1);
  // Raising the count is ignored, so 5 rows remain.
  pbm_truncate_rows(bm, 7);
  EXPECT_EQ(pbm_rows(bm), 5);
  pbm_truncate_rows(bm, 3);
  EXPECT_EQ(pbm_rows(bm), 3);
  EXPECT_EQ(pbm_row(bm, 3), nullptr);
  bm->row_pointer = nullptr;  // lazily locked again
  EXPECT_NE(pbm_row(bm, 0), nullptr);
  pbm_destroy(bm);
}

TEST(PageBitmap, InvalidRecordsAreLeftAlone) {
  EXPECT_EQ(pbm_is_valid(nullptr), 0);
  pbm_destroy(nullptr);
  // Zero initialisation leaves the magic unset, so destroying this stack record must not free it.
  PageBitmap fake{};
  fake.rows = 7;
  EXPECT_EQ(pbm_is_valid(&fake), 0);
  EXPECT_EQ(pbm_rows(&fake), -1);
  EXPECT_EQ(pbm_width(&fake), -1);
  pbm_destroy(&fake);
  EXPECT_EQ(fake.rows, 7);
  EXPECT_EQ(pbm_copy_with_margins(&fake, 1, 1), nullptr);
}

int32_t resolution_400() { return 400; }

TEST(PageBitmap, CopyWithMargins) {
  ImageHost host{};
  // The other members stay null, so allocation still uses the default heap.
  host.page_resolution = resolution_400;
  img_set_host(&host);
  PageBitmap* bm = pbm_create(300, 100, 10, 0);
  for (int32_t r = 0; r < 10; ++r) pbm_row(bm, r)[0] = static_cast<uint8_t>(r + 1);
  PageBitmap* c = pbm_copy_with_margins(bm, 1, 0);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->width, 116);
  EXPECT_EQ(c->rows, 10);
  EXPECT_EQ(pbm_row(c, 0)[0], 0);
  EXPECT_EQ(pbm_row(c, 0)[1], 1);
  pbm_destroy(c);
  c = pbm_copy_with_margins(bm, 288, 288);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->width, 676);
  EXPECT_EQ(c->rows, 586);
  EXPECT_EQ(c->x_resolution, 400);
  // 288 pixels are 36 bytes and 288 rows lie above, so source row 0 begins here with its value 1,
  // and row 9 with 10.
  EXPECT_EQ(pbm_row(c, 288)[36], 1);
  EXPECT_EQ(pbm_row(c, 297)[36], 10);
  EXPECT_EQ(pbm_row(c, 287)[36], 0);
  pbm_destroy(c);
  pbm_destroy(bm);
  img_set_host(nullptr);
}

void* failing_alloc(uint32_t) { return nullptr; }

TEST(PageBitmap, AllocationFailureGivesNull) {
  ImageHost host{};
  host.alloc = failing_alloc;
  img_set_host(&host);
  EXPECT_EQ(pbm_create(300, 100, 100, 0), nullptr);
  img_set_host(nullptr);
  // With the default allocator back, null comes from the size limit, before anything is allocated.
  EXPECT_EQ(pbm_create(300, INT32_MAX, INT32_MAX, 0), nullptr);
}

}  // namespace
