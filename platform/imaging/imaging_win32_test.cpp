// The kit's DIBs under Windows: a bitmap through a global block and back keeps every
// pixel and its resolution, and painting puts the top row at the top.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/imaging/imaging_win32.h"

namespace {

TEST(KitWin32, GlobalBlockRoundTripAndPainting) {
  for (int32_t bits : {1, 8, 24}) {
    SCOPED_TRACE(bits);
    KitBitmap bm;
    ASSERT_EQ(kit_create(&bm, 9, 4, bits, kKitTopDown), kKitOk);
    bm.x_res = bm.y_res = 300;
    // The top row black (1 bit: index 1; 8 bits: 0; 24 bits: 0), the rest white.
    for (int32_t y = 1; y < 4; ++y) std::memset(kit_row(&bm, y), bits == 1 ? 0x00 : 0xFF, size_t(bm.bytes_per_line));
    if (bits == 1) std::memset(kit_row(&bm, 0), 0xFF, 2);
    HGLOBAL h = kit_dib_handle(&bm);
    ASSERT_NE(h, nullptr);
    KitBitmap back;
    ASSERT_EQ(kit_bitmap_from_dib_handle(h, &back), kKitOk);
    GlobalFree(h);
    EXPECT_EQ(back.x_res, 300);
    ASSERT_EQ(back.bits_per_pixel, bits);
    for (int32_t y = 0; y < 4; ++y)
      EXPECT_EQ(std::memcmp(kit_row(&back, y), kit_row(&bm, y), size_t((9 * bits + 7) / 8)), 0);

    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP target = CreateCompatibleBitmap(screen, 9, 4);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, target);
    ASSERT_EQ(kit_paint(dc, &bm, 0, 0, 9, 4, 0, 0, 9, 4), kKitOk);
    EXPECT_EQ(GetPixel(dc, 4, 0) & 0xFFFFFF, 0u);
    EXPECT_EQ(GetPixel(dc, 4, 3) & 0xFFFFFF, 0xFFFFFFu);
    SelectObject(dc, old);
    DeleteObject(target);
    DeleteDC(dc);
    kit_free(&bm);
    kit_free(&back);
  }
}

}  // namespace
