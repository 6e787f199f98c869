// A decoded page image held whole in memory: the common result of the whole-page readers
// (TIFF of any depth here, and the imaging kit's own format readers), so each reader only
// turns its file into rows of 1, 8 or 24 bits and one converter builds the kit's bitmap.
// Rows are padded to 4 bytes as a DIB's, in a block from std::calloc that the kit's bitmap
// takes over (release), so a page is never held twice.
#pragma once
#include <cstdint>
#include <cstdlib>

struct RasterImage {
  int32_t width = 0, rows = 0;
  int32_t bits = 0;              // 1 (palette of 2), 8 (palette or grey) or 24 (r, g, b)
  int32_t colours = 0;           // palette entries; 0 for 24 bits and for 8-bit grey (0 black)
  uint8_t palette[256][3] = {};  // r, g, b of each entry
  int32_t x_res = 0, y_res = 0;  // dots per inch, 0 when the file states none
  uint8_t* pixels = nullptr;     // rows top first, each stride() bytes; freed with the image

  RasterImage() = default;
  RasterImage(const RasterImage&) = delete;
  RasterImage& operator=(const RasterImage&) = delete;
  ~RasterImage() { std::free(pixels); }
  int32_t stride() const { return int32_t((int64_t(width) * bits + 31) / 32 * 4); }
  // Hands the rows over (to be freed with std::free).
  uint8_t* release() {
    uint8_t* p = pixels;
    pixels = nullptr;
    return p;
  }
};

// Result codes of the whole-page readers, the same values the imaging kit returns.
enum RasterImageCode : int32_t {
  kRimNoMemory = -1,
  kRimBadData = -2,      // the image data or a header field is not valid
  kRimTruncated = -4,    // the file ends before its data
  kRimNoPage = -12,      // no page of that number
  kRimUnsupported = -13, // a valid file of a kind not read (compression, depth, tiles)
};

// Largest width and height any reader accepts, and the largest pixel buffer (bytes): a
// header beyond them is refused before anything is allocated.
constexpr int32_t kRimMaxSide = 65000;
constexpr int64_t kRimMaxBytes = int64_t(1) << 30;

// 0 when a width x height image of `bits` fits the limits, else kRimBadData.
int32_t rim_check_size(int64_t width, int64_t height, int32_t bits);
// Sizes `img` and allocates its zeroed rows (any earlier rows freed): 0, kRimBadData or
// kRimNoMemory.
int32_t rim_allocate(RasterImage* img, int32_t width, int32_t rows, int32_t bits);
