// Modified Huffman rows against libtiff as an independent codec: rows that libtiff
// codes (TIFF compression 2) decode to the same pixels, and rows that our encoder
// writes from the T.4 tables are read back by libtiff.
#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "engine/bits/mh_decode.h"
#include "engine/bits/t4_codes.h"

namespace {

using Row = std::vector<uint8_t>;

// Owns a temporary file for one test. The destructor removes it even when a failed ASSERT leaves
// the test early.
struct TempTiff {
  std::string path;
  TempTiff() {
    // Must be a writable array, since mkstemp replaces the six X in place. The descriptor is
    // closed at once because libtiff opens the file by its path.
    char name[] = "/tmp/zel_mh_XXXXXX";
    int fd = mkstemp(name);
    close(fd);
    path = name;
  }
  ~TempTiff() { unlink(path.c_str()); }
};

void set_fields(TIFF* t, uint32_t width, uint32_t height) {
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTRLE);
  // Makes 0 white and 1 black, as in the decoder, so rows compare without inversion.
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
  // One row per strip lets the tests fetch or store the codes of row y alone, as raw strip y.
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 1);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
}

// The row starts all white, so only odd runs set bits; white runs merely move x on.
Row row_from_runs(const std::vector<int32_t>& rs, int32_t width) {
  Row row(size_t(width + 7) / 8, 0);
  int32_t x = 0;
  for (size_t i = 0; i < rs.size(); ++i) {
    if (i & 1)
      for (int32_t k = 0; k < rs[i]; ++k) row[size_t(x + k) >> 3] |= uint8_t(0x80 >> ((x + k) & 7));
    x += rs[i];
  }
  return row;
}

// Row k: white k, black k, white to the end; then random rows of mixed run lengths.
std::vector<Row> test_rows(int32_t width) {
  std::vector<Row> rows;
  // At k = 2560 the last white run is 5122 - 5120 = 2 pixels, so it is never empty or negative at
  // kWidth.
  for (int32_t k = 0; k <= 2560; ++k) rows.push_back(row_from_runs({k, k, width - 2 * k}, width));
  std::mt19937 rng(3);
  for (int i = 0; i < 400; ++i) {
    std::vector<int32_t> rs;
    int32_t left = width;
    while (left > 0) {
      int32_t r = int32_t(rng() % (rng() % 5 ? 12 : 3000));
      if (r > left) r = left;
      rs.push_back(r);
      left -= r;
    }
    rows.push_back(row_from_runs(rs, width));
  }
  return rows;
}

// Two runs of 2560 plus 2 pixels. Since 5122 % 8 is 2, the last byte of a row holds two pixels and
// six pad bits, and the mask 0xFF << 6 keeps just the pixels.
constexpr int32_t kWidth = 5122;

TEST(MhTiff, RowsCodedByLibtiffDecodeToTheSamePixels) {
  auto rows = test_rows(kWidth);
  TempTiff tmp;
  {
    TIFF* t = TIFFOpen(tmp.path.c_str(), "w");
    ASSERT_NE(t, nullptr);
    set_fields(t, kWidth, uint32_t(rows.size()));
    for (size_t y = 0; y < rows.size(); ++y) {
      // TIFFWriteScanline takes a non-const buffer, so the expected row is kept apart from it.
      Row copy = rows[y];
      ASSERT_EQ(TIFFWriteScanline(t, copy.data(), uint32_t(y), 0), 1);
    }
    // Closing writes the directory, which must be in the file before it is opened for reading.
    TIFFClose(t);
  }
  TIFF* t = TIFFOpen(tmp.path.c_str(), "r");
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(TIFFNumberOfStrips(t), rows.size());
  uint64_t* sizes = nullptr;
  // The array belongs to libtiff and is valid only while the file is open; it must not be freed
  // here.
  ASSERT_TRUE(TIFFGetField(t, TIFFTAG_STRIPBYTECOUNTS, &sizes));
  for (size_t y = 0; y < rows.size(); ++y) {
    Row coded(size_t(sizes[y]));  // exactly the strip: no read padding
    ASSERT_EQ(TIFFReadRawStrip(t, uint32_t(y), coded.data(), tmsize_t(coded.size())), tmsize_t(coded.size()));
    Row out(rows[y].size(), 0x3C);
    int32_t n = kWidth;
    int32_t r = bm_decode_mh_row(coded.data(), 0, int32_t(coded.size() * 8), out.data(), 0, &n);
    // The decoder must stop within the last byte of the strip: only the bits that pad the row to a
    // byte may be left over.
    ASSERT_GT(r, int32_t(coded.size() * 8) - 8) << "row " << y;
    // The pad bits of the last byte are not pixels of the row.
    out.back() &= uint8_t(0xFF << (8 - kWidth % 8));
    ASSERT_EQ(out, rows[y]) << "row " << y;
  }
  TIFFClose(t);
}

TEST(MhTiff, RowsCodedFromOurTablesAreReadByLibtiff) {
  auto rows = test_rows(kWidth);
  TempTiff tmp;
  {
    TIFF* t = TIFFOpen(tmp.path.c_str(), "w");
    ASSERT_NE(t, nullptr);
    set_fields(t, kWidth, uint32_t(rows.size()));
    for (size_t y = 0; y < rows.size(); ++y) {
      // Runs of the row, then the codes, byte-aligned per row.
      std::vector<uint8_t> bytes;
      int32_t bits = 0;
      auto put = [&](const T4Code& c) {
        for (int32_t i = c.length - 1; i >= 0; --i, ++bits) {
          if ((bits & 7) == 0) bytes.push_back(0);
          if ((c.bits >> i) & 1) bytes.back() |= uint8_t(0x80 >> (bits & 7));
        }
      };
      // Coding starts with white. If the first pixel is black, the scan stops at once and a white
      // run of 0 is coded, which keeps the colours in step.
      int32_t colour = 0, x = 0;
      while (x < kWidth) {
        int32_t s = x;
        while (x < kWidth && ((rows[y][size_t(x) >> 3] >> (7 - (x & 7))) & 1) == colour) ++x;
        t4_encode_run(colour, x - s, put);
        colour ^= 1;
      }
      ASSERT_EQ(TIFFWriteRawStrip(t, uint32_t(y), bytes.data(), tmsize_t(bytes.size())), tmsize_t(bytes.size()));
    }
    TIFFClose(t);
  }
  TIFF* t = TIFFOpen(tmp.path.c_str(), "r");
  ASSERT_NE(t, nullptr);
  for (size_t y = 0; y < rows.size(); ++y) {
    Row out(rows[y].size());
    // A negative result means that libtiff could not decode the strip; its pad bits are masked off
    // below before comparing.
    ASSERT_GE(TIFFReadEncodedStrip(t, uint32_t(y), out.data(), tmsize_t(out.size())), 0) << y;
    out.back() &= uint8_t(0xFF << (8 - kWidth % 8));
    ASSERT_EQ(out, rows[y]) << "row " << y;
  }
  TIFFClose(t);
}

}  // namespace
