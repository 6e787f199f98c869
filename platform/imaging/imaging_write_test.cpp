// The kit's writers checked by independent readers: libtiff's tools (tiffinfo, tiffsplit,
// tifftopnm) and netpbm (pcxtoppm, pngtopnm, jpegtopnm) turn our files back into PNM, which
// the kit reads and compares pixel for pixel with what was saved (JPEG by its PSNR). Also
// the quality mapping, polygon regions and the masked rectangle copy.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/imaging/imaging_region.h"
#include "platform/imaging/imaging_write.h"
#include "platform/imaging/kit_test_util.h"

namespace {

// Paths get this test's own prefix, so its files keep apart from those of other tests in the same
// folder. The run helper returns standard output alone and drops the exit status, so a failing
// tool shows up later, as text that is not found or a PNM that does not load.
std::string scratch(const std::string& name) { return kit_scratch("kit_write_test_", name); }
std::string run(const std::string& command) { return kit_run(command); }

bool exists(const std::string& path) { return std::ifstream(path).good(); }

// A page with structure in every depth: stripes, a gradient and a diagonal.
KitBitmap test_page(int32_t width, int32_t height, int32_t bits, int32_t order = kKitTopDown) {
  // The result is owned by the caller, who frees it or hands it to a list. The same x and y give
  // the same picture in either row order, which lets pages be compared after the order is evened
  // out.
  KitBitmap bm{};
  EXPECT_EQ(kit_create(&bm, width, height, bits, order), kKitOk);
  for (int32_t y = 0; y < height; ++y) {
    // Here y counts from the top of the picture while kit_row counts stored rows: in a bottom-up
    // page of height 31, display row 0 is stored row 30.
    uint8_t* row = kit_row(&bm, order == kKitBottomUp ? height - 1 - y : y);
    for (int32_t x = 0; x < width; ++x) {
      const bool ink = (x / 3 + y / 5) % 4 == 0 || x == y;
      if (bits == 1) {
        // The leftmost pixel is the high bit: x 10 sets 0x20 in byte 1. Bits without ink are not
        // written and keep what kit_create left there.
        if (ink) row[x >> 3] = uint8_t(row[x >> 3] | 0x80 >> (x & 7));
      } else if (bits == 8) {
        // Paper runs from 100 up to at most 249, so it never meets the ink index 20. A palette
        // change at entry 20 therefore touches the ink alone.
        row[x] = uint8_t(ink ? 20 : 100 + (x * 150) / width);
      } else {
        row[3 * x] = uint8_t(ink ? 10 : 200);
        row[3 * x + 1] = uint8_t((x * 255) / width);
        row[3 * x + 2] = uint8_t((y * 255) / height);
      }
    }
  }
  bm.x_res = bm.y_res = 200;
  return bm;
}

// Brightness of display pixel (x, y), as the kit's readers turn any depth into.
int32_t shade(KitBitmap* bm, int32_t x, int32_t y) {
  const uint8_t* row = kit_row(bm, bm->row_order == kKitBottomUp ? bm->height - 1 - y : y);
  if (bm->bits_per_pixel == 1) {
    // The shift binds tighter than the mask, so x 9 reads byte 1 shifted right by 6, then its
    // lowest bit.
    const int32_t v = row[x >> 3] >> (7 - (x & 7)) & 1;
    return bm->palette[v][0];
  }
  // The first palette channel stands for the brightness, which is enough for grey palettes but not
  // for coloured ones.
  if (bm->bits_per_pixel == 8) return bm->palette[row[x]][0];
  return (row[3 * x] + row[3 * x + 1] + row[3 * x + 2]) / 3;
}

// Largest difference of the pixels of two bitmaps of the same size read as 24-bit colour.
int32_t max_difference(const KitBitmap* a, const KitBitmap* b, double* psnr = nullptr) {
  // The work is done on copies, so neither argument changes depth or row order. Both must have the
  // same size, because the loops take width and height from the first and read the second at the
  // same places.
  KitBitmap ca{}, cb{};
  EXPECT_EQ(kit_copy(&ca, a), kKitOk);
  EXPECT_EQ(kit_copy(&cb, b), kKitOk);
  EXPECT_EQ(kit_convert_bits(&ca, 24), kKitOk);
  EXPECT_EQ(kit_convert_bits(&cb, 24), kKitOk);
  EXPECT_EQ(kit_set_row_order(&ca, kKitTopDown), kKitOk);
  EXPECT_EQ(kit_set_row_order(&cb, kKitTopDown), kKitOk);
  int32_t worst = 0;
  double se = 0;
  for (int32_t y = 0; y < ca.height; ++y) {
    const uint8_t* ra = kit_row(&ca, y);
    const uint8_t* rb = kit_row(&cb, y);
    for (int32_t i = 0; i < 3 * ca.width; ++i) {
      const int32_t d = std::abs(int32_t(ra[i]) - int32_t(rb[i]));
      worst = std::max(worst, d);
      se += double(d) * d;
    }
  }
  // The mean square error is held at 1e-9 or more, so identical pictures give a finite value of
  // about 138 dB instead of a division by zero.
  if (psnr) *psnr = 10 * std::log10(255.0 * 255.0 / std::max(se / (3.0 * ca.width * ca.height), 1e-9));
  kit_free(&ca);
  kit_free(&cb);
  return worst;
}

// Loads a PNM made by an outside tool and demands equal pixels. A failed ASSERT leaves just this
// function, so the calling test goes on with its next page.
void expect_same(KitBitmap* saved, const std::string& pnm) {
  KitBitmap back{};
  ASSERT_EQ(kit_load(pnm.c_str(), &back, 0, kKitRgb, 1), kKitOk) << pnm;
  EXPECT_EQ(back.width, saved->width);
  EXPECT_EQ(back.height, saved->height);
  // The size is checked first because max_difference would otherwise read past the rows of the
  // smaller picture.
  if (back.width == saved->width && back.height == saved->height) {
    EXPECT_EQ(max_difference(saved, &back), 0) << pnm;
  }
  kit_free(&back);
}

}  // namespace

TEST(KitWrite, QualityTable) {
  // Kit values 2 (finest) .. 255 (smallest) fall steadily; 10 is the PDF formatter's 90.
  EXPECT_EQ(kit_jpeg_quality(10), 90);
  // Scale 10 + 2 = 12 gives (200 - 12) / 2 = 94. The value 1 below is clamped to 2 and so lands on
  // the same quality.
  EXPECT_EQ(kit_jpeg_quality(2), 94);
  EXPECT_EQ(kit_jpeg_quality(1), 94);
  EXPECT_EQ(kit_jpeg_quality(59), 65);
  // Above a scale of 100 the other branch applies: 5000 / 265 is 18.87, cut to 18 by the integer
  // division.
  EXPECT_EQ(kit_jpeg_quality(255), 18);
  for (int32_t q = 3; q <= 255; ++q) {
    // Neighbours may be equal, since the halving drops a remainder: q 3 and q 4 both give 93. The
    // step between the branches keeps falling too, from 50 at q 90 to 49 at q 91.
    EXPECT_LE(kit_jpeg_quality(q), kit_jpeg_quality(q - 1)) << q;
  }
}

TEST(KitWrite, MultiPageTiffReadByLibtiff) {
  // One page of each depth, the grey one bottom-up, sizes not multiples of 8.
  KitBitmap pages[4] = {test_page(61, 43, 1), test_page(50, 31, 8, kKitBottomUp), test_page(37, 29, 24),
                        test_page(70, 20, 8)};
  // One page differs from the 200 that test_page sets, so finding 300 in the tiffinfo output shows
  // that resolution is stored per page.
  pages[2].x_res = pages[2].y_res = 300;
  pages[3].palette[20][0] = 250;  // a palette image that is not grey
  KitBitmap keep[4];
  KitBitmapList list;
  for (int i = 0; i < 4; ++i) {
    // The copy has to come before the insert, which takes the bitmap over and leaves pages[i]
    // unallocated. The copies are what the split pages are compared with later.
    ASSERT_EQ(kit_copy(&keep[i], &pages[i]), kKitOk);
    ASSERT_EQ(kit_list_insert(&list, &pages[i], i), kKitOk);
    EXPECT_FALSE(pages[i].flags & kKitAllocated);
  }
  const std::string path = scratch("pages.tif");
  // The grey option goes to the whole list, yet the last page must still come out as a palette
  // image because its entry 20 is no longer grey.
  const KitSaveOptions grey{kKitSaveGrey};
  ASSERT_EQ(kit_list_save(path.c_str(), &list, kKitSaveTiff, 0, 0, &grey), kKitOk);
  kit_list_destroy(&list);
  const std::string info = run("tiffinfo " + path + " 2>&1");
  // The text TIFFRead would come from libtiff's own messages about a directory or data it cannot
  // read, and those go to standard error, hence the 2>&1.
  EXPECT_EQ(info.find("TIFFRead"), std::string::npos) << info;
  size_t dirs = 0;
  // Each hit is one page directory. Stepping one character past it keeps the search from finding
  // the same hit again.
  for (size_t at = 0; (at = info.find("TIFF Directory", at)) != std::string::npos; ++at) ++dirs;
  EXPECT_EQ(dirs, 4u) << info;
  EXPECT_NE(info.find("Compression Scheme: CCITT Group 4"), std::string::npos);
  EXPECT_NE(info.find("Resolution: 300, 300 pixels/inch"), std::string::npos);
  EXPECT_NE(info.find("Photometric Interpretation: palette color"), std::string::npos);
  const std::string prefix = scratch("split_");
  // Pieces of an earlier run are removed first, so a page that is missing now cannot be covered by
  // an old file. tiffsplit appends aaa, aab and so on to the prefix in page order.
  run("rm -f " + prefix + "*; tiffsplit " + path + " " + prefix);
  const char* names[4] = {"aaa", "aab", "aac", "aad"};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const std::string part = prefix + names[i] + ".tif", pnm = prefix + names[i] + ".pnm";
    run("tifftopnm " + part + " > " + pnm + " 2>/dev/null");
    expect_same(&keep[i], pnm);
    kit_free(&keep[i]);
  }
  // Format 29 makes every page bilevel.
  KitBitmap colour = test_page(40, 30, 24);
  ASSERT_EQ(kit_save_file(path.c_str(), &colour, kKitSaveTiffBilevel, 0, 0, nullptr), kKitOk);
  EXPECT_NE(run("tiffinfo " + path + " 2>&1").find("Bits/Sample: 1"), std::string::npos);
  kit_free(&colour);
}

TEST(KitWrite, PcxAndPngReadByNetpbm) {
  struct Case {
    int32_t format, bits, width;
    const char* reader;
    const char* ext;
  } cases[] = {
      {kKitSavePcx, 1, 61, "pcxtoppm", "pcx"},  {kKitSavePcx, 8, 51, "pcxtoppm", "pcx"},
      {kKitSavePcx, 24, 37, "pcxtoppm", "pcx"}, {kKitSavePng1, 1, 61, "pngtopnm", "png"},
      {kKitSavePng1, 1, 64, "pngtopnm", "png"},
  };
  // Pages are bottom-up, so a writer that ignored the row order would give a flipped picture.
  // Width 61 leaves three unused bits in the last byte of a row, while 64 fills it exactly.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.format) + "/" + std::to_string(c.bits) + "/" + std::to_string(c.width));
    KitBitmap bm = test_page(c.width, 33, c.bits, kKitBottomUp);
    if (c.bits == 1 && c.width == 64) {  // black at index 0
      kit_invert(&bm);
      // With index 0 set to black and 1 to white, the comparison through the palette fails if a
      // writer assumes a fixed polarity.
      uint8_t pal[2][3] = {{0, 0, 0}, {255, 255, 255}};
      kit_set_palette(&bm, 0, 2, pal);
    }
    const std::string path = scratch(std::string("page.") + c.ext), pnm = scratch("page.pnm");
    ASSERT_EQ(kit_save_file(path.c_str(), &bm, c.format, 0, 0, nullptr), kKitOk);
    // The redirection empties page.pnm before the reader starts, so when a reader fails the check
    // cannot pass on the picture of the previous case.
    run(std::string(c.reader) + " " + path + " > " + pnm + " 2>/dev/null");
    expect_same(&bm, pnm);
    kit_free(&bm);
  }
}

TEST(KitWrite, JpegToFileAndMemoryReadByNetpbm) {
  for (int32_t bits : {8, 24}) {
    SCOPED_TRACE(bits);
    KitBitmap bm = test_page(101, 77, bits);
    std::vector<uint8_t> fine, small;
    ASSERT_EQ(kit_encode(&bm, kKitSaveJpeg, 0, 2, nullptr, &fine), kKitOk);
    // Kit value 2 maps to JPEG quality 94 and 255 to 18, so the second buffer must be the smaller
    // one.
    ASSERT_EQ(kit_encode(&bm, kKitSaveJpeg, 0, 255, nullptr, &small), kKitOk);
    EXPECT_LT(small.size(), fine.size());
    const std::string path = scratch("page.jpg"), pnm = scratch("jpeg.pnm");
    ASSERT_EQ(kit_save_file(path.c_str(), &bm, kKitSaveJpeg, 0, 2, nullptr), kKitOk);
    std::ifstream f(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, std::string(fine.begin(), fine.end())) << "the file holds the memory save";
    run("jpegtopnm " + path + " > " + pnm + " 2>/dev/null");
    KitBitmap back{};
    ASSERT_EQ(kit_load(pnm.c_str(), &back, 0, kKitRgb, 1), kKitOk);
    EXPECT_EQ(back.bits_per_pixel, bits);
    double psnr = 0;
    // The largest difference is ignored because a lossy format may miss single pixels by a lot.
    // The limit of 30 dB allows a mean square error of about 65.
    max_difference(&bm, &back, &psnr);
    EXPECT_GT(psnr, 30.0);
    kit_free(&back);
    kit_free(&bm);
  }
}

TEST(KitWrite, RefusedSaveLeavesNoFile) {
  KitBitmap bm = test_page(20, 20, 1);
  const std::string missing = scratch("no-such-folder/page.tif");
  // A 1-bit page suits all three formats, JPEG writing it as grey, so the failure comes from
  // opening the path and not from the encoding.
  for (int32_t format : {kKitSaveTiff, kKitSavePcx, kKitSaveJpeg})
    EXPECT_EQ(kit_save_file(missing.c_str(), &bm, format, 0, 59, nullptr), kKitWriteFailed);
  EXPECT_FALSE(exists(missing));
  const std::string folder = scratch("folder");  // a folder where the file should be
  run("mkdir -p " + folder);
  EXPECT_EQ(kit_save_file(folder.c_str(), &bm, kKitSaveTiff, 0, 0, nullptr), kKitWriteFailed);
  // 77 is none of the kit's save formats, and the result must differ from a failed write.
  EXPECT_EQ(kit_save_file(scratch("x.bin").c_str(), &bm, 77, 0, 0, nullptr), kKitUnsupported);
  kit_free(&bm);
}

TEST(KitRegion, PolygonsAndMaskedCopy) {
  KitBitmap page{};
  ASSERT_EQ(kit_create(&page, 40, 30, 8, kKitBottomUp), kKitOk);
  // Index 0 is written across the full width of 40 bytes, so white in a later cut can come from
  // the fill colour alone.
  for (int32_t y = 0; y < 30; ++y) std::memset(kit_row(&page, y), 0, 40);  // all black
  // An L: the rectangle 2..20 x 2..10 and the leg 2..8 x 10..25.
  const KitPoint l[] = {{2, 2}, {20, 2}, {20, 10}, {8, 10}, {8, 25}, {2, 25}, {2, 2}};
  const KitPoint box[] = {{30, 5}, {35, 5}, {35, 8}, {30, 8}, {30, 5}};
  KitRegion region;
  ASSERT_EQ(kit_region_set_polygon(&region, &page, l, 7, kKitRegionReplace), kKitOk);
  ASSERT_EQ(kit_region_set_polygon(&region, &page, box, 5, kKitRegionAdd), kKitOk);
  int32_t inside = 0;
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 40; ++x) inside += kit_region_has(region, x, y);
  // Columns 2..20 by rows 2..10 give 171, columns 2..8 by rows 11..25 give 105, and the box 30..35
  // by 5..8 gives 24, 300 in all. Row 10 is counted with the upper part, not twice.
  EXPECT_EQ(inside, 19 * 9 + 7 * 15 + 6 * 4);  // the outline's pixels are inside
  EXPECT_TRUE(kit_region_has(region, 20, 10));
  EXPECT_FALSE(kit_region_has(region, 9, 11));
  KitBitmap cut{};
  // The cut spans columns 0..35 and rows 0..25, so its last column and row hold the outermost
  // pixels of the box and the leg. The checks below would catch an outline lost by one pixel.
  ASSERT_EQ(kit_copy_rect(&cut, &page, &region, 0, 0, 36, 26, 0xFFFFFF), kKitOk);
  EXPECT_EQ(shade(&cut, 2, 25), 0);
  EXPECT_EQ(shade(&cut, 9, 11), 255);
  EXPECT_EQ(shade(&cut, 35, 8), 0);
  EXPECT_EQ(shade(&cut, 0, 0), 255);
  kit_free(&cut);
  // Replacing drops the L; a rectangle past the page is white where the page ends.
  ASSERT_EQ(kit_region_set_polygon(&region, &page, box, 5, kKitRegionReplace), kKitOk);
  EXPECT_FALSE(kit_region_has(region, 2, 2));
  // Without a region nothing is masked. The page supplies columns 35..39 and rows 25..29, so (4,
  // 4) is its last pixel, (39, 29), and (5, 4) lies just past it.
  ASSERT_EQ(kit_copy_rect(&cut, &page, nullptr, 35, 25, 10, 10, 0xFFFFFF), kKitOk);
  EXPECT_EQ(shade(&cut, 4, 4), 0);
  EXPECT_EQ(shade(&cut, 5, 4), 255);
  kit_free(&cut);
  kit_free(&page);
}
