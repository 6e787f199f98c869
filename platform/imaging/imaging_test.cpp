// The imaging kit's bitmap operations and its readers on small files built here: quarter
// turns move every pixel exactly, other angles fill with the given colour and can be
// stopped, resizing and row orders keep the picture, the "cmp" file and the packed DIB give
// back every field, and bad input is refused with no bitmap left behind.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/images/raster_test_util.h"
#include "platform/imaging/imaging.h"

namespace {

using rtest::Bytes;

// Logical pixel (top row first) of any depth: the index, or 0xRRGGBB.
uint32_t px(KitBitmap* bm, int32_t x, int32_t y) {
  const uint8_t* row = kit_row(bm, bm->row_order == kKitBottomUp ? bm->height - 1 - y : y);
  if (bm->bits_per_pixel == 1) return row[x / 8] >> (7 - x % 8) & 1;
  if (bm->bits_per_pixel == 8) return row[x];
  const uint8_t* p = row + 3 * x;
  return bm->colour_order == kKitBgr ? uint32_t(p[2] << 16 | p[1] << 8 | p[0]) : uint32_t(p[0] << 16 | p[1] << 8 | p[2]);
}

void set_px(KitBitmap* bm, int32_t x, int32_t y, uint32_t v) {
  uint8_t* row = kit_row(bm, bm->row_order == kKitBottomUp ? bm->height - 1 - y : y);
  if (bm->bits_per_pixel == 1) {
    row[x / 8] = uint8_t(v ? row[x / 8] | 0x80 >> (x % 8) : row[x / 8] & ~(0x80 >> (x % 8)));
  } else if (bm->bits_per_pixel == 8) {
    row[x] = uint8_t(v);
  } else {
    row[3 * x] = uint8_t(v >> 16);
    row[3 * x + 1] = uint8_t(v >> 8);
    row[3 * x + 2] = uint8_t(v);
  }
}

// A page whose every pixel differs from its neighbours' in a way no turn keeps.
void fill_pattern(KitBitmap* bm) {
  for (int32_t y = 0; y < bm->height; ++y)
    for (int32_t x = 0; x < bm->width; ++x) {
      const uint32_t v = uint32_t(x * 37 + y * 101 + x * y);
      set_px(bm, x, y, bm->bits_per_pixel == 1 ? (v * 2654435761u) >> 31 : bm->bits_per_pixel == 8 ? v & 255 : v & 0xFFFFFF);
    }
}

TEST(KitBitmapOps, QuarterTurnsMoveEveryPixelExactly) {
  for (int32_t bits : {1, 8, 24})
    for (int32_t order : {kKitTopDown, kKitBottomUp}) {
      SCOPED_TRACE(bits * 10 + order);
      KitBitmap a, b;
      ASSERT_EQ(kit_create(&a, 13, 7, bits, order), kKitOk);
      a.x_res = 204;
      a.y_res = 98;
      fill_pattern(&a);
      ASSERT_EQ(kit_copy(&b, &a), kKitOk);
      ASSERT_EQ(kit_rotate(&b, 9000, kKitRotateResize, 0xFFFFFF, nullptr, nullptr), kKitOk);
      ASSERT_EQ(b.width, 7);
      ASSERT_EQ(b.height, 13);
      EXPECT_EQ(b.x_res, 98);
      bool ok = true;
      for (int32_t y = 0; y < 7; ++y)
        for (int32_t x = 0; x < 13; ++x) ok = ok && px(&b, 6 - y, x) == px(&a, x, y);  // clockwise
      EXPECT_TRUE(ok);
      ASSERT_EQ(kit_rotate(&b, 18000, 0, 0, nullptr, nullptr), kKitOk);
      for (int32_t y = 0; y < 7; ++y)
        for (int32_t x = 0; x < 13; ++x) ok = ok && px(&b, y, 12 - x) == px(&a, x, y);
      EXPECT_TRUE(ok);
      ASSERT_EQ(kit_rotate(&b, -27000, 0, 0, nullptr, nullptr), kKitOk);  // a further quarter: full circle
      for (int32_t y = 0; y < 7; ++y)
        for (int32_t x = 0; x < 13; ++x) ok = ok && px(&b, x, y) == px(&a, x, y);
      EXPECT_TRUE(ok);
      kit_free(&a);
      kit_free(&b);
    }
}

int32_t stop_at_row_3(void* data, int32_t done, int32_t) {
  ++*static_cast<int32_t*>(data);
  return done < 3;
}

TEST(KitBitmapOps, AnyAngleGrowsThePageFillsAndStops) {
  KitBitmap bm;
  ASSERT_EQ(kit_create(&bm, 40, 20, 24, kKitTopDown), kKitOk);
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 40; ++x) set_px(&bm, x, y, 0x102030);
  KitBitmap copy;
  ASSERT_EQ(kit_copy(&copy, &bm), kKitOk);
  int32_t calls = 0;
  EXPECT_EQ(kit_rotate(&bm, 4500, kKitRotateResize, 0xFFFFFF, stop_at_row_3, &calls), kKitStopped);
  EXPECT_EQ(calls, 4);
  EXPECT_EQ(bm.width, 40);
  EXPECT_EQ(std::memcmp(bm.data, copy.data, size_t(bm.bytes_per_line) * 20), 0);
  ASSERT_EQ(kit_rotate(&bm, 4500, kKitRotateResize | kKitRotateInterpolate, 0xFFFFFF, nullptr, nullptr), kKitOk);
  EXPECT_EQ(bm.width, 43);  // (40 + 20) / sqrt 2, rounded up
  EXPECT_EQ(bm.height, 43);
  EXPECT_EQ(px(&bm, 0, 0), 0xFFFFFFu);     // a corner the page does not cover
  EXPECT_EQ(px(&bm, 21, 21), 0x102030u);   // the centre
  // Without resizing the size stays; a bilevel page fills with its white entry.
  KitBitmap one;
  ASSERT_EQ(kit_create(&one, 30, 30, 1, kKitTopDown), kKitOk);
  std::memset(one.data, 0xFF, size_t(one.bytes_per_line) * 30);
  ASSERT_EQ(kit_rotate(&one, 3000, 0, 0xFFFFFF, nullptr, nullptr), kKitOk);
  EXPECT_EQ(one.width, 30);
  EXPECT_EQ(px(&one, 0, 0), 0u);
  EXPECT_EQ(px(&one, 15, 15), 1u);
  kit_free(&one);
  kit_free(&bm);
  kit_free(&copy);
}

TEST(KitBitmapOps, ResizeDoublesExactlyAndAveragesWhenShrinking) {
  KitBitmap bm;
  ASSERT_EQ(kit_create(&bm, 11, 5, 1, kKitBottomUp), kKitOk);
  fill_pattern(&bm);
  KitBitmap tall;
  ASSERT_EQ(kit_copy(&tall, &bm), kKitOk);
  ASSERT_EQ(kit_resize(&tall, 11, 10), kKitOk);
  bool ok = true;
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 11; ++x) ok = ok && px(&tall, x, y) == px(&bm, x, y / 2);
  EXPECT_TRUE(ok);
  KitBitmap grey;
  ASSERT_EQ(kit_create(&grey, 4, 2, 8, kKitTopDown), kKitOk);
  const uint8_t rows[2][4] = {{0, 100, 200, 255}, {50, 150, 10, 20}};
  kit_put_row(&grey, 0, rows[0], 4);
  kit_put_row(&grey, 1, rows[1], 4);
  ASSERT_EQ(kit_resize(&grey, 2, 1), kKitOk);
  EXPECT_EQ(px(&grey, 0, 0), 75u);   // (0 + 100 + 50 + 150) / 4
  EXPECT_EQ(px(&grey, 1, 0), 121u);  // (200 + 255 + 10 + 20) / 4, rounded
  EXPECT_EQ(kit_resize(&grey, 0, 1), kKitBadImage);
  EXPECT_EQ(grey.width, 2);  // a refused size leaves the bitmap
  kit_free(&bm);
  kit_free(&tall);
  kit_free(&grey);
}

TEST(KitBitmapOps, RowOrderInvertAndOneBitCopy) {
  KitBitmap bm;
  ASSERT_EQ(kit_create(&bm, 10, 3, 8, kKitTopDown), kKitOk);
  fill_pattern(&bm);
  KitBitmap up;
  ASSERT_EQ(kit_copy(&up, &bm), kKitOk);
  ASSERT_EQ(kit_set_row_order(&up, kKitBottomUp), kKitOk);
  EXPECT_EQ(std::memcmp(kit_row(&up, 2), kit_row(&bm, 0), 10), 0);
  for (int32_t x = 0; x < 10; ++x) EXPECT_EQ(px(&up, x, 0), px(&bm, x, 0));
  // 1-bit copy: dark pixels become index 1, black.
  KitBitmap one;
  ASSERT_EQ(kit_copy_1bit(&one, &up), kKitOk);
  EXPECT_EQ(one.palette[1][0], 0);
  for (int32_t x = 0; x < 10; ++x) EXPECT_EQ(px(&one, x, 1), px(&bm, x, 1) < 128 ? 1u : 0u);
  // Inverting a 1-bit page keeps the bits past its width clear.
  ASSERT_EQ(kit_invert(&one), kKitOk);
  EXPECT_EQ(kit_row(&one, 0)[1] & 0x3F, 0);
  EXPECT_EQ(px(&one, 3, 1), px(&bm, 3, 1) < 128 ? 0u : 1u);
  kit_free(&bm);
  kit_free(&up);
  kit_free(&one);
}

// The two lossless carriers: the "cmp" file and the packed DIB.
TEST(KitFiles, CmpFileAndDibGiveBackEveryPixelAndField) {
  const std::string path = rtest::temp_path("kit.cmp");
  for (int32_t bits : {1, 8, 24})
    for (bool dib : {false, true}) {
      SCOPED_TRACE(bits * 10 + dib);
      KitBitmap bm;
      ASSERT_EQ(kit_create(&bm, 29, 17, bits, kKitBottomUp), kKitOk);
      bm.colour_order = kKitBgr;
      bm.x_res = 204;
      bm.y_res = 196;
      fill_pattern(&bm);
      const uint8_t ink[3] = {10, 20, 30};
      if (bits != 24) kit_set_palette(&bm, 1, 1, &ink);
      KitBitmap back;
      if (dib) {
        Bytes packed(kit_dib_size(&bm));
        ASSERT_EQ(kit_write_dib(&bm, packed.data(), uint32_t(packed.size())), kKitOk);
        ASSERT_EQ(kit_read_dib(packed.data(), uint32_t(packed.size()), &back), kKitOk);
      } else {
        ASSERT_EQ(kit_save_cmp(path.c_str(), &bm), kKitOk);
        KitFileInfo info;
        ASSERT_EQ(kit_file_info(path.c_str(), &info), kKitOk);
        EXPECT_EQ(info.format, kKitFmtCmp);
        ASSERT_EQ(kit_load(path.c_str(), &back, 0, kKitBgr, 1), kKitOk);
      }
      EXPECT_EQ(back.bits_per_pixel, bits);
      EXPECT_EQ(back.x_res, 204);
      EXPECT_EQ(back.y_res, 196);
      EXPECT_EQ(std::memcmp(back.palette, bm.palette, size_t(bm.colours) * 3), 0);
      bool same = true;
      for (int32_t y = 0; y < 17; ++y)
        for (int32_t x = 0; x < 29; ++x) same = same && px(&back, x, y) == px(&bm, x, y);
      EXPECT_TRUE(same);
      kit_free(&bm);
      kit_free(&back);
    }
  std::remove(path.c_str());
  KitBitmap none{};
  EXPECT_EQ(kit_save_cmp("no-such-folder/x.cmp", &none), kKitBadArgument);
  EXPECT_EQ(kit_dib_size(&none), 0u);
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A little-endian 1-bit BMP of 8 x 2 pixels with the given two colours.
Bytes bmp_1bit(uint8_t c0, uint8_t c1, int32_t width = 8) {
  Bytes b(62 + 8, 0);
  auto put32 = [&](size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i)); };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, uint32_t(b.size()));
  put32(10, 62);
  put32(14, 40);
  put32(18, uint32_t(width));
  put32(22, 2);
  b[26] = 1;
  b[28] = 1;
  put32(38, 11811);  // 300 dpi
  put32(42, 11811);
  std::memset(&b[54], c0, 3);
  std::memset(&b[58], c1, 3);
  b[62] = 0xF0;  // bottom row
  b[66] = 0x81;  // top row
  return b;
}

// A BMP of `width` x `height` with `bits` (4 or 8) and a grey table of 2^bits entries,
// its pixel data run-length coded (`compression` 2 or 1).
Bytes bmp_runs(int32_t width, int32_t height, int32_t bits, int32_t compression, const Bytes& data) {
  const uint32_t entries = 1u << bits, off = 54 + 4 * entries;
  Bytes b(off, 0);
  auto put32 = [&](size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i)); };
  b[0] = 'B';
  b[1] = 'M';
  put32(10, off);
  put32(14, 40);
  put32(18, uint32_t(width));
  put32(22, uint32_t(height));
  b[26] = 1;
  b[28] = uint8_t(bits);
  put32(30, uint32_t(compression));
  for (uint32_t i = 0; i < entries; ++i) std::memset(&b[54 + 4 * i], int(i * 255 / (entries - 1)), 3);
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

TEST(KitFiles, RunLengthBmp) {
  // Bottom row: four 7s; then a literal 1 2 3 (padded) and one 9; then two 5s and the end.
  const Bytes rle8 = bmp_runs(4, 3, 8, 1, {4, 7, 0, 0, 0, 3, 1, 2, 3, 0, 1, 9, 0, 0, 2, 5, 0, 1});
  KitBitmap bm;
  ASSERT_EQ(kit_load_mem(rle8.data(), uint32_t(rle8.size()), &bm, 0, kKitRgb, 1), kKitOk);
  const uint8_t want[3][4] = {{5, 5, 0, 0}, {1, 2, 3, 9}, {7, 7, 7, 7}};
  for (int32_t y = 0; y < 3; ++y) EXPECT_EQ(std::memcmp(kit_row(&bm, y), want[y], 4), 0) << y;
  kit_free(&bm);
  // Four bits: a run alternates its two values; a literal of three takes two bytes, padded.
  const Bytes rle4 = bmp_runs(7, 1, 4, 2, {4, 0xAB, 0, 3, 0x12, 0x30, 0, 1});
  ASSERT_EQ(kit_load_mem(rle4.data(), uint32_t(rle4.size()), &bm, 0, kKitRgb, 1), kKitOk);
  const uint8_t want4[7] = {10, 11, 10, 11, 1, 2, 3};
  EXPECT_EQ(std::memcmp(kit_row(&bm, 0), want4, 7), 0);
  kit_free(&bm);
  // Without the end escape the file is cut short.
  const Bytes cut = bmp_runs(4, 3, 8, 1, {4, 7, 0, 0});
  EXPECT_EQ(kit_load_mem(cut.data(), uint32_t(cut.size()), &bm, 0, kKitRgb, 1), kKitReadFailed);
}

TEST(KitFiles, SmallFilesOfEachKind) {
  KitBitmap bm;
  // Plain and raw PNM, 16-bit samples scaled to 8.
  ASSERT_EQ(kit_load_mem(text("P1\n# c\n3 2\n101\n010\n").data(), 22, &bm, 0, kKitRgb, 1), kKitOk);
  EXPECT_EQ(bm.bits_per_pixel, 1);
  EXPECT_EQ(kit_row(&bm, 0)[0], 0xA0);
  EXPECT_EQ(bm.palette[1][0], 0);  // 1 is black
  kit_free(&bm);
  Bytes p5 = text("P5 2 1 65535\n");
  p5.insert(p5.end(), {0xFF, 0xFF, 0x80, 0x00});
  ASSERT_EQ(kit_load_mem(p5.data(), uint32_t(p5.size()), &bm, 0, kKitRgb, 1), kKitOk);
  EXPECT_EQ(bm.bits_per_pixel, 8);
  EXPECT_EQ(kit_row(&bm, 0)[0], 255);
  EXPECT_EQ(kit_row(&bm, 0)[1], 128);
  kit_free(&bm);
  // A 1-bit BMP keeps its palette as stored: black at index 0 here.
  const Bytes bmp = bmp_1bit(0, 255);
  ASSERT_EQ(kit_load_mem(bmp.data(), uint32_t(bmp.size()), &bm, 0, kKitRgb, 1), kKitOk);
  EXPECT_EQ(bm.palette[0][0], 0);
  EXPECT_EQ(kit_row(&bm, 0)[0], 0x81);
  EXPECT_EQ(bm.x_res, 300);
  kit_free(&bm);
  // Asked for 24 bits, a 1-bit page comes as colour; as 1 bit, a colour page thresholded.
  ASSERT_EQ(kit_load_mem(bmp.data(), uint32_t(bmp.size()), &bm, 24, kKitBgr, 1), kKitOk);
  EXPECT_EQ(bm.bits_per_pixel, 24);
  EXPECT_EQ(px(&bm, 0, 0), 0xFFFFFFu);
  EXPECT_EQ(px(&bm, 1, 0), 0u);
  kit_free(&bm);
}

TEST(KitFiles, BadInputIsRefusedAndLeavesNoBitmap) {
  Bytes huge_bmp = bmp_1bit(0, 255, 100000);
  Bytes tiff_loop = {'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0, 8, 0, 0, 0};  // no entries, next: itself
  Bytes tiff_zero = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0, 1, 3, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const struct {
    const char* name;
    Bytes bytes;
    int32_t code;
    bool header_readable;  // file information succeeds: only the data is bad
  } cases[] = {
      {"text", text("Dear reader, this is no picture.\n"), kKitUnknownFormat, false},
      {"empty", Bytes(), kKitUnknownFormat, false},
      {"zero width PNM", text("P5 0 10 255\n"), kKitBadImage, false},
      {"huge PNM", text("P4 99999999 99999999\n"), kKitBadImage, false},
      {"huge BMP", huge_bmp, kKitBadImage, false},
      {"PNM cut short", text("P5 4 4 255\nab"), kKitReadFailed, true},
      {"TIFF looping on itself", tiff_loop, kKitBadImage, false},
      {"TIFF of zero width", tiff_zero, kKitBadImage, false},
      {"PNG signature alone", Bytes({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}), kKitReadFailed, false},
      {"JPEG start alone", Bytes({0xFF, 0xD8, 0xFF, 0xE0, 0, 16}), kKitReadFailed, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KitBitmap bm;
    EXPECT_EQ(kit_load_mem(c.bytes.data(), uint32_t(c.bytes.size()), &bm, 0, kKitRgb, 1), c.code);
    EXPECT_FALSE(bm.flags & kKitAllocated);
    KitFileInfo info;
    EXPECT_EQ(kit_file_info_mem(c.bytes.data(), uint32_t(c.bytes.size()), &info) == kKitOk, c.header_readable);
  }
  // Known by content, not by name.
  const std::string named_tif = rtest::temp_path("letter.tif");
  rtest::write_file(named_tif, text("Dear reader, this is no picture.\n"));
  KitBitmap bm;
  EXPECT_EQ(kit_load(named_tif.c_str(), &bm, 0, kKitRgb, 1), kKitUnknownFormat);
  std::remove(named_tif.c_str());
  EXPECT_EQ(kit_load("no-such-file.tif", &bm, 0, kKitRgb, 1), kKitNoFile);
  const Bytes bmp = bmp_1bit(0, 255);
  EXPECT_EQ(kit_load_mem(bmp.data(), uint32_t(bmp.size()), &bm, 0, kKitRgb, 2), kKitNoPage);
}

}  // namespace
