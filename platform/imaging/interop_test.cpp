// The kit against independent writers: files made by netpbm and libtiff's tiffcp
// (make-fixtures.sh) read as netpbm reads them, pixel for pixel where the format is
// lossless and within a stated tolerance for JPEG; resolutions and page counts read back;
// damaged forms of the same files refused without a bitmap left behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "app/images/raster_test_util.h"
#include "platform/imaging/imaging.h"

namespace {

using rtest::Bytes;

std::string fixture(const std::string& name) {
  const char* dir = std::getenv("GLYPHORA_BINARY_DIR");
  return std::string(dir ? dir : ".") + "/kit-fixtures/" + name;
}

// A PNM image as r, g, b bytes per pixel (netpbm writes raw P4, P5 and P6, maxval 255).
struct Rgb {
  int32_t width = 0, height = 0;
  Bytes px;
};

Rgb read_reference(const std::string& path) {
  const Bytes b = rtest::read_file(path);
  Rgb out;
  size_t i = 2;
  auto token = [&]() {
    while (i < b.size() && (isspace(b[i]) || b[i] == '#'))
      if (b[i] == '#') while (i < b.size() && b[i] != '\n') ++i;
      else ++i;
    int32_t v = 0;
    while (i < b.size() && isdigit(b[i])) v = v * 10 + (b[i++] - '0');
    return v;
  };
  if (b.size() < 3 || b[0] != 'P') return out;
  const char kind = char(b[1]);
  out.width = token();
  out.height = token();
  const int32_t maxval = kind == '4' ? 1 : token();
  const size_t bytes = maxval > 255 ? 2 : 1;  // 16-bit samples scaled to 8 bits
  ++i;
  out.px.resize(size_t(out.width) * size_t(out.height) * 3);
  for (int32_t y = 0; y < out.height; ++y)
    for (int32_t x = 0; x < out.width; ++x) {
      uint8_t* o = &out.px[(size_t(y) * size_t(out.width) + size_t(x)) * 3];
      if (kind == '4') {
        const size_t at = i + size_t(y) * size_t((out.width + 7) / 8) + size_t(x / 8);
        o[0] = o[1] = o[2] = at < b.size() && (b[at] >> (7 - x % 8) & 1) ? 0 : 255;
      } else {
        const size_t n = kind == '5' ? 1 : 3;
        const size_t at = i + (size_t(y) * size_t(out.width) + size_t(x)) * n * bytes;
        for (size_t c = 0; c < 3; ++c) {
          const size_t k = at + (n == 1 ? 0 : c) * bytes;
          const uint32_t v = k + bytes - 1 < b.size() ? (bytes == 2 ? uint32_t(b[k]) << 8 | b[k + 1] : b[k]) : 0;
          o[c] = uint8_t(bytes == 2 ? (v * 255 + 32767) / 65535 : v);
        }
      }
    }
  return out;
}

// The kit bitmap as r, g, b bytes per pixel, rows top first.
Rgb kit_pixels(KitBitmap* bm) {
  Rgb out{bm->width, bm->height, {}};
  out.px.resize(size_t(bm->width) * size_t(bm->height) * 3);
  for (int32_t y = 0; y < bm->height; ++y) {
    const uint8_t* row = kit_row(bm, bm->row_order == kKitBottomUp ? bm->height - 1 - y : y);
    for (int32_t x = 0; x < bm->width; ++x) {
      uint8_t* o = &out.px[(size_t(y) * size_t(bm->width) + size_t(x)) * 3];
      if (bm->bits_per_pixel == 24) {
        for (int c = 0; c < 3; ++c) o[c] = row[3 * x + (bm->colour_order == kKitBgr ? 2 - c : c)];
      } else {
        const int v = bm->bits_per_pixel == 1 ? row[x / 8] >> (7 - x % 8) & 1 : row[x];
        for (int c = 0; c < 3; ++c) o[c] = bm->palette[v][c];
      }
    }
  }
  return out;
}

struct Case {
  const char* file;
  int32_t format, bits;
  int32_t max_diff;  // 0: lossless
  int32_t dpi;       // both resolutions as the file states them, 0 for none
};

// JPEG: stb_image and libjpeg differ in their inverse transform and chroma upsampling,
// measured at most 3 levels apart; no sample may differ by more than 4, and the mean
// difference must stay below 1. The picture laid over white differs by rounding alone.
constexpr int32_t kJpegMaxDiff = 4;

// netpbm writes no resolution into BMP, and the image size into PCX's resolution fields.
const Case kCases[] = {
    {"page-g4.tif", kKitFmtTiff, 1, 0, 300},
    {"page-g3.tif", kKitFmtTiff, 1, 0, 300},
    {"page-g3-2d.tif", kKitFmtTiff, 1, 0, 300},
    {"page-g3-2d-fill.tif", kKitFmtTiff, 1, 0, 300},
    {"page-lzw.tif", kKitFmtTiff, 1, 0, 300},
    {"page-zip.tif", kKitFmtTiff, 1, 0, 300},
    {"page-packbits.tif", kKitFmtTiff, 1, 0, 300},
    {"page-none.tif", kKitFmtTiff, 1, 0, 300},
    {"page.png", kKitFmtPng, 1, 0, 300},
    {"page.bmp", kKitFmtBmp, 1, 0, 0},
    {"page.pcx", kKitFmtPcx, 1, 0, 0},
    {"grey-plain.tif", kKitFmtTiff, 8, 0, 200},
    {"grey-lzw.tif", kKitFmtTiff, 8, 0, 200},
    {"grey-zip.tif", kKitFmtTiff, 8, 0, 200},
    {"grey.png", kKitFmtPng, 8, 0, 200},
    {"grey-alpha.png", kKitFmtPng, 8, 1, 200},
    {"grey16.png", kKitFmtPng, 8, 0, 200},
    {"grey.bmp", kKitFmtBmp, 8, 0, 0},
    {"grey.pcx", kKitFmtPcx, 8, 0, 0},
    {"grey.jpg", kKitFmtJpeg, 8, kJpegMaxDiff, 150},
    {"colour-plain.tif", kKitFmtTiff, 24, 0, 200},
    {"colour-lzw.tif", kKitFmtTiff, 24, 0, 200},
    {"colour-zip.tif", kKitFmtTiff, 24, 0, 200},
    {"colour.png", kKitFmtPng, 24, 0, 200},
    {"colour-alpha.png", kKitFmtPng, 24, 1, 200},
    {"colour-interlaced.png", kKitFmtPng, 24, 0, 200},
    {"colour.bmp", kKitFmtBmp, 24, 0, 0},
    {"colour.pcx", kKitFmtPcx, 24, 0, 0},
    {"colour.jpg", kKitFmtJpeg, 24, kJpegMaxDiff, 150},
    {"colour-progressive.jpg", kKitFmtJpeg, 24, kJpegMaxDiff, 150},
    {"grey16-lzw.tif", kKitFmtTiff, 8, 0, 200},
    {"colour16-zip.tif", kKitFmtTiff, 24, 0, 200},
    {"palette-lzw.tif", kKitFmtTiff, 8, 0, 200},
    {"palette-zip.tif", kKitFmtTiff, 8, 0, 200},
    {"palette.png", kKitFmtPng, 24, 0, 200},
    {"palette.bmp", kKitFmtBmp, 8, 0, 0},
    {"palette.pcx", kKitFmtPcx, 8, 0, 0},
    {"page.pbm", kKitFmtPnm, 1, 0, 0},
    {"grey.pgm", kKitFmtPnm, 8, 0, 0},
    {"colour.ppm", kKitFmtPnm, 24, 0, 0},
};

TEST(KitInterop, EveryFixtureDecodesAsNetpbmDecodesIt) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    KitFileInfo info;
    ASSERT_EQ(kit_file_info(fixture(c.file).c_str(), &info), kKitOk);
    EXPECT_EQ(info.format, c.format);
    EXPECT_EQ(info.bits_per_pixel, c.bits);
    EXPECT_EQ(info.x_res, c.dpi);
    EXPECT_EQ(info.y_res, c.dpi);
    EXPECT_EQ(info.pages, 1);
    KitBitmap bm;
    ASSERT_EQ(kit_load(fixture(c.file).c_str(), &bm, 0, kKitRgb, 1), kKitOk);
    EXPECT_EQ(bm.bits_per_pixel, c.bits);
    const Rgb ours = kit_pixels(&bm);
    const Rgb ref = read_reference(fixture(std::string(c.file) + ".ref.pnm"));
    kit_free(&bm);
    ASSERT_EQ(ours.width, ref.width);
    ASSERT_EQ(ours.height, ref.height);
    ASSERT_EQ(info.width, ref.width);
    int32_t worst = 0;
    int64_t total = 0;
    for (size_t i = 0; i < ours.px.size(); ++i) {
      const int32_t d = std::abs(int32_t(ours.px[i]) - int32_t(ref.px[i]));
      total += d;
      if (d > worst) worst = d;
    }
    EXPECT_LE(worst, c.max_diff);
    EXPECT_LT(double(total) / double(ours.px.size()), c.max_diff ? 1.0 : 1e-9);
  }
}

TEST(KitInterop, CorpusPageGivesOneBilevelImageInEveryForm) {
  KitBitmap g4;
  ASSERT_EQ(kit_load(fixture("page-g4.tif").c_str(), &g4, 0, kKitRgb, 1), kKitOk);
  for (const char* f : {"page-lzw.tif", "page-zip.tif", "page.png", "page.bmp", "page.pcx", "page-g3.tif"}) {
    SCOPED_TRACE(f);
    KitBitmap bm;
    ASSERT_EQ(kit_load(fixture(f).c_str(), &bm, 0, kKitRgb, 1), kKitOk);
    ASSERT_EQ(bm.bits_per_pixel, 1);
    // Black at index 1, as the page pipeline keeps bilevel pages.
    if (bm.palette[0][0] < bm.palette[1][0]) kit_invert(&bm);
    bool same = bm.width == g4.width && bm.height == g4.height;
    for (int32_t y = 0; same && y < bm.height; ++y)
      same = std::memcmp(kit_row(&bm, y), kit_row(&g4, y), size_t(bm.bytes_per_line)) == 0;
    EXPECT_TRUE(same);
    kit_free(&bm);
  }
  kit_free(&g4);
}

TEST(KitInterop, EachPageOfAThreePageTiff) {
  KitFileInfo info;
  ASSERT_EQ(kit_file_info(fixture("three.tif").c_str(), &info), kKitOk);
  EXPECT_EQ(info.pages, 3);
  const char* refs[] = {"page-g4.tif", "grey-lzw.tif", "colour-zip.tif"};
  for (int32_t page = 1; page <= 3; ++page) {
    SCOPED_TRACE(page);
    KitBitmap bm;
    ASSERT_EQ(kit_load(fixture("three.tif").c_str(), &bm, 0, kKitRgb, page), kKitOk);
    const Rgb ours = kit_pixels(&bm);
    kit_free(&bm);
    EXPECT_TRUE(ours.px == read_reference(fixture(std::string(refs[page - 1]) + ".ref.pnm")).px);
  }
  KitBitmap bm;
  EXPECT_EQ(kit_load(fixture("three.tif").c_str(), &bm, 0, kKitRgb, 4), kKitNoPage);
  EXPECT_FALSE(bm.flags & kKitAllocated);
}

// Damaged forms of real files: each is refused and no bitmap is left allocated.
TEST(KitInterop, DamagedFilesAreRefused) {
  const Bytes jpeg = rtest::read_file(fixture("colour.jpg"));
  const Bytes png = rtest::read_file(fixture("grey.png"));
  Bytes tiff = rtest::read_file(fixture("three.tif"));
  ASSERT_GT(jpeg.size(), 1000u);
  ASSERT_GT(png.size(), 100u);
  // The last directory's next offset pointed back at the first: the chain loops.
  KitFileInfo info;
  Bytes looped = tiff;
  {
    auto u32 = [&](size_t at) { return uint32_t(looped[at]) | looped[at + 1] << 8 | looped[at + 2] << 16 | uint32_t(looped[at + 3]) << 24; };
    const bool little = looped[0] == 'I';
    ASSERT_TRUE(little);
    uint32_t first = u32(4), pos = first, last_next_at = 0;
    while (pos) {
      const uint32_t n = uint32_t(looped[pos]) | looped[pos + 1] << 8;
      last_next_at = pos + 2 + 12 * n;
      pos = u32(last_next_at);
    }
    for (int i = 0; i < 4; ++i) looped[last_next_at + size_t(i)] = uint8_t(first >> (8 * i));
  }
  // The frame header of the JPEG states 18000 x 18000 pixels: within the size limits, more
  // than its 0.4 MB of data can hold.
  Bytes huge_jpeg = jpeg;
  for (size_t i = 2; i + 9 < huge_jpeg.size(); ++i)
    if (huge_jpeg[i] == 0xFF && huge_jpeg[i + 1] == 0xC0) {
      for (size_t k : {i + 5, i + 7}) {
        huge_jpeg[k] = 18000 >> 8;
        huge_jpeg[k + 1] = 18000 & 255;
      }
      break;
    }
  Bytes bad_crc = png;
  bad_crc[png.size() / 2] ^= 0x40;  // inside the image data
  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"truncated JPEG", Bytes(jpeg.begin(), jpeg.begin() + long(jpeg.size() / 2))},
      {"PNG with a bad checksum", bad_crc},
      {"JPEG stating a size its data cannot hold", huge_jpeg},
      {"TIFF whose directories loop", looped},
      {"truncated TIFF", Bytes(tiff.begin(), tiff.begin() + long(tiff.size() / 3))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KitBitmap bm;
    bm.flags = 0;
    EXPECT_LT(kit_load_mem(c.bytes.data(), uint32_t(c.bytes.size()), &bm, 0, kKitRgb, 1), 0);
    EXPECT_FALSE(bm.flags & kKitAllocated);
  }
  EXPECT_LT(kit_file_info_mem(looped.data(), uint32_t(looped.size()), &info), 0);
}

}  // namespace
