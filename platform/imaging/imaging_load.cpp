// The imaging kit's files (imaging.h): the format is told from the first bytes, the file is
// read whole, one reader per format turns it into a RasterImage (TIFF through app/images,
// BMP, PCX, PBM/PGM/PPM and the kit's own "cmp" file here, PNG and JPEG through stb_image
// after checks stb does not make: PNG chunk checksums, a JPEG's end marker), and one
// converter builds the bitmap. Every size a header gives is checked before allocation.
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "app/images/raster_image.h"
#include "app/images/tiff_pages.h"
#include "platform/imaging/imaging.h"
#include "platform/imaging/imaging_save.h"
#include "platform/imaging/stb_decode.h"

namespace {

const uint8_t kCmpMagic[8] = {0x89, 'K', 'I', 'T', 'C', 'M', 'P', '\n'};
const uint8_t kPngMagic[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

uint32_t le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t le32(const uint8_t* p) { return le16(p) | le16(p + 2) << 16; }
uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

int32_t format_of(const uint8_t* d, size_t n) {
  if (n >= 8 && std::memcmp(d, kCmpMagic, 8) == 0) return kKitFmtCmp;
  if (n >= 8 && std::memcmp(d, kPngMagic, 8) == 0) return kKitFmtPng;
  if (n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) return kKitFmtJpeg;
  if (tiff_is_tiff(d, n)) return kKitFmtTiff;
  if (n >= 2 && d[0] == 'B' && d[1] == 'M') return kKitFmtBmp;
  if (n >= 4 && d[0] == 0x0A && d[1] <= 5 && d[2] == 1) return kKitFmtPcx;
  if (n >= 3 && d[0] == 'P' && d[1] >= '1' && d[1] <= '6' && (d[2] == ' ' || d[2] == '\n' || d[2] == '\r' || d[2] == '\t'))
    return kKitFmtPnm;
  return kKitFmtNone;
}

// Dots per inch from dots per metre, 0 for none or nonsense.
int32_t dpi_of_ppm(uint32_t ppm) {
  const uint64_t d = (uint64_t(ppm) * 254 + 5000) / 10000;
  return d > 100000 ? 0 : int32_t(d);
}

void grey_or_palette(RasterImage* img, const uint8_t* table, int32_t entries, int32_t entry_size, bool bgr) {
  img->colours = entries;
  for (int32_t i = 0; i < entries; ++i)
    for (int32_t c = 0; c < 3; ++c) img->palette[i][c] = table[entry_size * i + (bgr ? 2 - c : c)];
}

// ---- BMP and DIB: 1, 4, 8, 16, 24 and 32 bits, uncompressed, run-length coded or with bit fields ----

// Run-length coded rows of 8 or 4 bits (BI_RLE8, BI_RLE4): counted runs of one value (of two
// alternating values for 4 bits), and escapes for the end of a row, the end of the picture, a
// jump, and literal runs padded to 16 bits. Rows run bottom first; pixels never set stay 0.
int32_t read_dib_runs(const uint8_t* s, size_t n, uint32_t bits, RasterImage* img) {
  // Even skipping by jumps, four bytes pass at most 255 rows: a file too short for that is
  // refused before the pixels are allocated.
  if (uint64_t(n) * 64 < uint64_t(img->rows)) return kRimTruncated;
  const int32_t r = rim_allocate(img, img->width, img->rows, 8);
  if (r < 0) return r;
  int64_t x = 0, y = img->rows - 1;
  auto put = [&](uint8_t v) {
    if (x < img->width && y >= 0) img->pixels[size_t(y * img->stride() + x)] = v;
    ++x;
  };
  size_t at = 0;
  while (at + 2 <= n) {
    const uint8_t count = s[at], value = s[at + 1];
    at += 2;
    if (count > 0) {
      for (int32_t i = 0; i < count; ++i) put(bits == 8 ? value : uint8_t(i & 1 ? value & 15 : value >> 4));
    } else if (value == 0) {
      x = 0;
      --y;
    } else if (value == 1) {
      return 0;
    } else if (value == 2) {
      if (at + 2 > n) return kRimTruncated;
      x += s[at];
      y -= s[at + 1];
      at += 2;
    } else {
      const size_t bytes = bits == 8 ? value : (value + 1) / 2;
      if (at + bytes > n) return kRimTruncated;
      for (int32_t i = 0; i < value; ++i)
        put(bits == 8 ? s[at + size_t(i)] : uint8_t(i & 1 ? s[at + size_t(i / 2)] & 15 : s[at + size_t(i / 2)] >> 4));
      at += (bytes + 1) & ~size_t(1);
    }
    if (y < 0) return 0;  // past the top row: nothing more can be drawn
  }
  return kRimTruncated;  // no end-of-picture escape
}

// A device-independent bitmap: its header at d[0]; the pixels at `data_off`, or (-1) right
// after the colour table as in a packed DIB.
int32_t read_dib(const uint8_t* d, size_t n, RasterImage* img, bool header_only, int64_t data_off) {
  if (n < 12) return kRimTruncated;
  const uint32_t info = le32(d);
  int64_t width, height;
  uint32_t bits, compression = 0, used = 0;
  int32_t entry = 4;
  if (info == 12) {
    width = le16(d + 4);
    height = int16_t(le16(d + 6));
    bits = le16(d + 10);
    entry = 3;
  } else if (info >= 40 && n >= 40) {
    width = int32_t(le32(d + 4));
    height = int32_t(le32(d + 8));
    bits = le16(d + 14);
    compression = le32(d + 16);
    img->x_res = dpi_of_ppm(le32(d + 24));
    img->y_res = dpi_of_ppm(le32(d + 28));
    used = le32(d + 32);
  } else {
    return info >= 40 ? kRimTruncated : kRimBadData;
  }
  const bool top_down = height < 0;
  if (top_down) height = -height;
  if (rim_check_size(width, height, 1) < 0) return kRimBadData;
  const bool rle = (compression == 1 && bits == 8) || (compression == 2 && bits == 4);
  if (rle && top_down) return kRimBadData;  // run-length rows are stored bottom first
  if (compression != 0 && !rle && !(compression == 3 && (bits == 16 || bits == 32))) return kRimBadData;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return kRimBadData;
  // Channel masks: given (bit fields) or the defaults of 16 and 32 bits.
  uint32_t masks[3] = {bits == 16 ? 0x7C00u : 0xFF0000u, bits == 16 ? 0x3E0u : 0xFF00u, bits == 16 ? 0x1Fu : 0xFFu};
  if (compression == 3) {
    const size_t at = 40;  // the masks follow the 40 bytes of the header
    if (n < at + 12) return kRimTruncated;
    for (int c = 0; c < 3; ++c) masks[c] = le32(d + at + 4 * c);
  }
  const uint64_t table_at = uint64_t(info) + (compression == 3 && info == 40 ? 12 : 0);
  if (bits <= 8) {
    const uint32_t max = 1u << bits;
    const uint32_t entries = used == 0 || used > max ? max : used;
    if (table_at + uint64_t(entries) * entry > n) return kRimTruncated;
    grey_or_palette(img, d + table_at, int32_t(entries), entry, true);
    if (data_off < 0) data_off = int64_t(table_at + uint64_t(entries) * entry);
  }
  if (data_off < 0) data_off = int64_t(table_at);
  img->width = int32_t(width);
  img->rows = int32_t(height);
  img->bits = bits == 1 ? 1 : bits <= 8 ? 8 : 24;
  if (header_only) return 0;
  const int64_t line = (width * bits + 31) / 32 * 4;
  if (uint64_t(data_off) > n) return kRimTruncated;
  if (rle) return read_dib_runs(d + data_off, n - size_t(data_off), bits, img);
  if (uint64_t(line) * uint64_t(height) > n - uint64_t(data_off)) return kRimTruncated;
  const int32_t r = rim_allocate(img, int32_t(width), int32_t(height), img->bits);
  if (r < 0) return r;
  int32_t shift[3], top[3];
  for (int c = 0; c < 3; ++c) {
    shift[c] = 0;
    while (masks[c] && !((masks[c] >> shift[c]) & 1)) ++shift[c];
    top[c] = masks[c] ? int32_t(masks[c] >> shift[c]) : 1;
  }
  for (int64_t y = 0; y < height; ++y) {
    const uint8_t* in = d + data_off + (top_down ? y : height - 1 - y) * line;
    uint8_t* o = img->pixels + y * img->stride();
    if (bits == 1 || bits == 8) {
      std::memcpy(o, in, size_t(img->stride()));
      continue;
    }
    for (int64_t x = 0; x < width; ++x) {
      if (bits == 4) {
        o[x] = uint8_t(x & 1 ? in[x / 2] & 15 : in[x / 2] >> 4);
      } else if (bits == 24) {
        o[3 * x] = in[3 * x + 2];
        o[3 * x + 1] = in[3 * x + 1];
        o[3 * x + 2] = in[3 * x];
      } else {
        const uint32_t v = bits == 16 ? le16(in + 2 * x) : le32(in + 4 * x);
        for (int c = 0; c < 3; ++c)
          o[3 * x + c] = uint8_t(((v & masks[c]) >> shift[c]) * 255 / uint32_t(top[c]));
      }
    }
  }
  // Colours a short table leaves out are black; indices past it are kept as read.
  return 0;
}

int32_t read_bmp(const uint8_t* d, size_t n, RasterImage* img, bool header_only) {
  if (n < 14) return kRimTruncated;
  return read_dib(d + 14, n - 14, img, header_only, int64_t(le32(d + 10)) - 14);
}

// ---- PCX: 1 bit, 2, 4 or 8 bits of one plane, 2 to 4 planes of 1 bit, 3 planes of 8 bits ----

int32_t read_pcx(const uint8_t* d, size_t n, RasterImage* img, bool header_only) {
  if (n < 128) return kRimTruncated;
  const int32_t bpp = d[3], planes = d[65];
  const int64_t width = int64_t(le16(d + 8)) - le16(d + 4) + 1, height = int64_t(le16(d + 10)) - le16(d + 6) + 1;
  const int64_t line = le16(d + 66);
  img->x_res = int32_t(le16(d + 12));
  img->y_res = int32_t(le16(d + 14));
  if (img->x_res == width && img->y_res == height) img->x_res = img->y_res = 0;  // the image size, not dots per inch
  if (rim_check_size(width, height, 1) < 0 || line * 8 < width * bpp) return kRimBadData;
  const bool mono = bpp == 1 && planes == 1, sixteen = bpp == 1 && planes >= 2 && planes <= 4;
  const bool indexed = planes == 1 && (bpp == 2 || bpp == 4 || bpp == 8), colour = bpp == 8 && planes == 3;
  if (!mono && !sixteen && !indexed && !colour) return kRimUnsupported;
  img->width = int32_t(width);
  img->rows = int32_t(height);
  img->bits = mono ? 1 : colour ? 24 : 8;
  if (mono) {
    const uint8_t bw[2][3] = {{0, 0, 0}, {255, 255, 255}};
    grey_or_palette(img, &bw[0][0], 2, 3, false);
  } else if (sixteen || (indexed && bpp < 8)) {
    grey_or_palette(img, d + 16, 16, 3, false);
  } else if (indexed) {
    if (n < 128 + 769 || d[n - 769] != 0x0C) return kRimBadData;  // the 256 colours at the end
    grey_or_palette(img, d + n - 768, 256, 3, false);
  }
  if (header_only) return 0;
  // A run of two bytes makes at most 63: a file too short for the rows is refused first.
  if (int64_t(n - 128) * 32 < line * planes * height) return kRimTruncated;
  const int32_t r = rim_allocate(img, int32_t(width), int32_t(height), img->bits);
  if (r < 0) return r;
  std::vector<uint8_t> scan(size_t(line * planes));
  size_t at = 128;
  for (int64_t y = 0; y < height; ++y) {
    for (size_t k = 0; k < scan.size();) {  // runs may cross planes, not lines
      if (at >= n) return kRimTruncated;
      uint8_t b = d[at++];
      size_t count = 1;
      if ((b & 0xC0) == 0xC0) {
        count = b & 0x3F;
        if (at >= n) return kRimTruncated;
        b = d[at++];
      }
      if (k + count > scan.size()) return kRimBadData;
      std::memset(&scan[k], b, count);
      k += count;
    }
    uint8_t* o = img->pixels + y * img->stride();
    for (int64_t x = 0; x < width; ++x) {
      if (mono) {
        if (x % 8 == 0) o[x / 8] = scan[size_t(x / 8)];
      } else if (colour) {
        for (int c = 0; c < 3; ++c) o[3 * x + c] = scan[size_t(c * line + x)];
      } else if (sixteen) {
        uint8_t v = 0;
        for (int p = 0; p < planes; ++p) v = uint8_t(v | ((scan[size_t(p * line + x / 8)] >> (7 - x % 8)) & 1) << p);
        o[x] = v;
      } else {
        const int64_t bit = x * bpp;
        o[x] = uint8_t((scan[size_t(bit / 8)] >> (8 - bpp - bit % 8)) & ((1 << bpp) - 1));
      }
    }
    if (mono && (width & 7)) o[width / 8] &= uint8_t(0xFF << (8 - (width & 7)));
  }
  return 0;
}

// ---- PBM, PGM, PPM, plain and raw ----

int32_t read_pnm(const uint8_t* d, size_t n, RasterImage* img, bool header_only) {
  const int kind = d[1] - '0';
  size_t at = 2;
  auto number = [&](int64_t* v) {
    for (;;) {
      while (at < n && (d[at] == ' ' || d[at] == '\t' || d[at] == '\n' || d[at] == '\r')) ++at;
      if (at < n && d[at] == '#') {
        while (at < n && d[at] != '\n') ++at;
        continue;
      }
      break;
    }
    if (at >= n || d[at] < '0' || d[at] > '9') return false;
    *v = 0;
    while (at < n && d[at] >= '0' && d[at] <= '9' && *v < (int64_t(1) << 40)) *v = *v * 10 + (d[at++] - '0');
    return true;
  };
  int64_t width, height, maxval = 1;
  if (!number(&width) || !number(&height)) return kRimTruncated;
  const bool bits1 = kind == 1 || kind == 4, colour = kind == 3 || kind == 6;
  if (!bits1 && !number(&maxval)) return kRimTruncated;
  if (rim_check_size(width, height, 1) < 0 || maxval < 1 || maxval > 65535) return kRimBadData;
  img->width = int32_t(width);
  img->rows = int32_t(height);
  img->bits = bits1 ? 1 : colour ? 24 : 8;
  if (bits1) {
    const uint8_t wb[2][3] = {{255, 255, 255}, {0, 0, 0}};
    grey_or_palette(img, &wb[0][0], 2, 3, false);
  }
  if (header_only) return 0;
  ++at;  // the one white space before raw data
  // The file must hold the samples before room is made for them: raw rows in full, plain
  // samples at least a character each.
  const int64_t samples = width * (colour ? 3 : 1);
  const int32_t sample_bytes = maxval > 255 ? 2 : 1;
  const int64_t need = kind == 4 ? (width + 7) / 8 * height : kind > 4 ? samples * height * sample_bytes : samples * height;
  if (at > n || int64_t(n - at) < need) return kRimTruncated;
  const int32_t r = rim_allocate(img, int32_t(width), int32_t(height), img->bits);
  if (r < 0) return r;
  for (int64_t y = 0; y < height; ++y) {
    uint8_t* o = img->pixels + y * img->stride();
    if (kind == 4) {
      const size_t bytes = size_t((width + 7) / 8);
      if (at + bytes > n) return kRimTruncated;
      std::memcpy(o, d + at, bytes);
      at += bytes;
      if (width & 7) o[width / 8] &= uint8_t(0xFF << (8 - (width & 7)));
      continue;
    }
    for (int64_t i = 0; i < samples; ++i) {
      int64_t v;
      if (kind <= 3) {
        if (kind == 1) {  // plain bits may touch each other
          while (at < n && d[at] != '0' && d[at] != '1') {
            if (d[at] == '#') while (at < n && d[at] != '\n') ++at;
            else ++at;
          }
          if (at >= n) return kRimTruncated;
          v = d[at++] - '0';
        } else if (!number(&v)) {
          return kRimTruncated;
        }
        if (v > maxval) return kRimBadData;
      } else {
        if (at + size_t(sample_bytes) > n) return kRimTruncated;
        v = sample_bytes == 2 ? int64_t(d[at]) << 8 | d[at + 1] : d[at];
        at += size_t(sample_bytes);
        if (v > maxval) return kRimBadData;
      }
      if (bits1) {
        if (v) o[i / 8] = uint8_t(o[i / 8] | 0x80 >> (i % 8));
      } else {
        o[i] = uint8_t((v * 255 + maxval / 2) / maxval);
      }
    }
  }
  return 0;
}

// ---- PNG and JPEG: structure checked here, pixels through stb_image ----

int32_t check_png(const uint8_t* d, size_t n, RasterImage* img, int32_t* depth_bits) {
  size_t at = 8;
  bool ended = false, header = false;
  while (!ended) {
    if (at + 12 > n) return kRimTruncated;
    const uint32_t len = be32(d + at);
    if (len > n - at - 12) return kRimTruncated;
    const uint8_t* type = d + at + 4;
    const uint8_t* body = d + at + 8;
    if (uint32_t(crc32(crc32(0, nullptr, 0), type, len + 4)) != be32(body + len)) return kRimBadData;
    if (std::memcmp(type, "IHDR", 4) == 0 && len >= 13) {
      header = true;
      img->width = int32_t(be32(body) > uint32_t(kRimMaxSide) ? 0 : be32(body));
      img->rows = int32_t(be32(body + 4) > uint32_t(kRimMaxSide) ? 0 : be32(body + 4));
      const uint8_t bit_depth = body[8], colour_type = body[9];
      *depth_bits = colour_type == 0 && bit_depth == 1 ? 1 : colour_type == 0 || colour_type == 4 ? 8 : 24;
    } else if (std::memcmp(type, "pHYs", 4) == 0 && len >= 9 && body[8] == 1) {
      img->x_res = dpi_of_ppm(be32(body));
      img->y_res = dpi_of_ppm(be32(body + 4));
    } else if (std::memcmp(type, "IEND", 4) == 0) {
      ended = true;
    }
    at += 12 + len;
  }
  if (!header || rim_check_size(img->width, img->rows, 1) < 0) return kRimBadData;
  return 0;
}

// Huffman tables of a DHT segment's body: each a class and id byte, 16 code counts adding
// up to at most 256, and the symbols; `defined` gains bit id (DC) or 4 + id (AC) of each.
// stb_image 2.27 trusts the counts.
bool huffman_tables_valid(const uint8_t* p, const uint8_t* end, uint32_t* defined) {
  while (p < end) {
    if (end - p < 17 || (p[0] >> 4) > 1 || (p[0] & 15) > 3) return false;
    int32_t total = 0;
    for (int i = 1; i <= 16; ++i) total += p[i];
    if (total > 256 || end - p - 17 < total) return false;
    *defined |= 1u << ((p[0] >> 4) * 4 + (p[0] & 15));
    p += 17 + total;
  }
  return true;
}

// A scan header whose components name only Huffman tables defined before it (stb_image
// 2.27 decodes with an empty table otherwise): a sequential scan needs both of each
// component's tables, a progressive DC scan its DC table (first pass only), an AC scan its
// AC table.
bool scan_tables_defined(const uint8_t* body, size_t len, bool progressive, uint32_t defined) {
  if (len < 1) return false;
  const size_t count = body[0];
  if (len < 1 + 2 * count + 3) return false;
  const uint8_t ss = body[1 + 2 * count], ah = body[3 + 2 * count] >> 4;
  for (size_t i = 0; i < count; ++i) {
    const uint32_t dc = 1u << (body[2 + 2 * i] >> 4 & 3), ac = 1u << (4 + (body[2 + 2 * i] & 3));
    if ((body[2 + 2 * i] >> 4) > 3 || (body[2 + 2 * i] & 15) > 3) return false;
    const bool need_dc = !progressive || (ss == 0 && ah == 0), need_ac = !progressive || ss > 0;
    if ((need_dc && !(defined & dc)) || (need_ac && !(defined & ac))) return false;
  }
  return true;
}

// A JPEG's segments and scans to its end marker: stb_image pads a file cut short with
// zeros, so the marker is what tells a whole file; Huffman tables and the scans' use of
// them are checked on the way.
int32_t check_jpeg(const uint8_t* d, size_t n, RasterImage* img) {
  size_t at = 2;
  uint32_t tables = 0;  // Huffman tables defined so far (huffman_tables_valid)
  bool progressive = false;
  for (;;) {
    while (at + 1 < n && d[at] == 0xFF && d[at + 1] == 0xFF) ++at;  // fill bytes
    if (at + 2 > n) return kRimTruncated;
    if (d[at] != 0xFF) return kRimBadData;
    const uint8_t marker = d[at + 1];
    if (marker == 0xD9) return 0;
    if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {  // markers without a length
      at += 2;
      continue;
    }
    if (at + 4 > n) return kRimTruncated;
    const size_t len = size_t(d[at + 2]) << 8 | d[at + 3];
    if (len < 2) return kRimBadData;
    if (at + 2 + len > n) return kRimTruncated;
    const uint8_t* body = d + at + 4;
    if (marker == 0xC4 && !huffman_tables_valid(body, body + len - 2, &tables)) return kRimBadData;
    if (marker == 0xC2) progressive = true;
    if (marker == 0xDA && !scan_tables_defined(body, len - 2, progressive, tables)) return kRimBadData;
    if (marker == 0xE0 && len >= 16 && std::memcmp(body, "JFIF\0", 5) == 0) {
      const int32_t unit = body[7], xd = int32_t(body[8]) << 8 | body[9], yd = int32_t(body[10]) << 8 | body[11];
      img->x_res = unit == 1 ? xd : unit == 2 ? (xd * 254 + 50) / 100 : 0;
      img->y_res = unit == 1 ? yd : unit == 2 ? (yd * 254 + 50) / 100 : 0;
    }
    at += 2 + len;
    if (marker == 0xDA)  // the coded data run to the next marker that is not a stuffed byte or a restart
      while (at + 1 < n && !(d[at] == 0xFF && d[at + 1] != 0 && (d[at + 1] < 0xD0 || d[at + 1] > 0xD7))) ++at;
  }
}

int32_t read_stb(int32_t format, const uint8_t* d, size_t n, RasterImage* img, bool header_only) {
  int32_t depth = 24;
  int32_t r = format == kKitFmtPng ? check_png(d, n, img, &depth) : check_jpeg(d, n, img);
  if (r < 0) return r;
  int32_t w, h, comp;
  if (!stb_info(d, n, &w, &h, &comp) || rim_check_size(w, h, 1) < 0) return kRimBadData;
  if (format == kKitFmtJpeg) depth = comp == 1 ? 8 : 24;
  // Data too short for the size stated are refused before anything is allocated: every 8 x
  // 8 block of a JPEG takes at least one bit, and Deflate makes at most 1032 bytes of one.
  const uint64_t pixels = uint64_t(w) * uint64_t(h);
  if (format == kKitFmtJpeg ? uint64_t(n) * 512 < pixels : uint64_t(n) * 8 * 1032 < pixels) return kRimTruncated;
  img->width = w;
  img->rows = h;
  img->bits = depth;
  if (depth == 1) {
    const uint8_t bw[2][3] = {{0, 0, 0}, {255, 255, 255}};
    grey_or_palette(img, &bw[0][0], 2, 3, false);
  }
  if (header_only) return 0;
  if ((r = rim_allocate(img, w, h, depth)) < 0) return r;
  return stb_pixels(d, n, img) ? 0 : kRimBadData;
}

// ---- the kit's own file ----

int32_t read_cmp(const uint8_t* d, size_t n, RasterImage* img, bool header_only) {
  if (n < 8 + 32) return kRimTruncated;
  const uint8_t* h = d + 8;
  const int32_t bits = int32_t(le32(h + 8)), colours = int32_t(le32(h + 20));
  if ((bits != 1 && bits != 8 && bits != 24) || colours < 0 || colours > 256) return kRimBadData;
  if (rim_check_size(int32_t(le32(h)), int32_t(le32(h + 4)), bits) < 0) return kRimBadData;
  img->width = int32_t(le32(h));
  img->rows = int32_t(le32(h + 4));
  img->bits = bits;
  img->x_res = int32_t(le32(h + 12));
  img->y_res = int32_t(le32(h + 16));
  const size_t body = 8 + 32 + size_t(colours) * 3;
  if (n < body) return kRimTruncated;
  grey_or_palette(img, d + 40, colours, 3, false);
  if (header_only) return 0;
  const int32_t r = rim_allocate(img, img->width, img->rows, bits);
  if (r < 0) return r;
  const uLongf size = uLongf(img->stride()) * uLongf(img->rows);
  uLongf made = size;
  if (uncompress(img->pixels, &made, d + body, uLong(n - body)) != Z_OK || made != size) return kRimBadData;
  return 0;
}

int32_t read_any(const uint8_t* d, size_t n, int32_t page, RasterImage* img, bool header_only, int32_t* format) {
  *format = format_of(d, n);
  if (*format != kKitFmtTiff && page != 0) return *format == kKitFmtNone ? int32_t(kKitUnknownFormat) : int32_t(kRimNoPage);
  switch (*format) {
    case kKitFmtTiff: return tiff_read_page(d, n, page, img, header_only);
    case kKitFmtBmp: return read_bmp(d, n, img, header_only);
    case kKitFmtPcx: return read_pcx(d, n, img, header_only);
    case kKitFmtPnm: return read_pnm(d, n, img, header_only);
    case kKitFmtPng: case kKitFmtJpeg: return read_stb(*format, d, n, img, header_only);
    case kKitFmtCmp: return read_cmp(d, n, img, header_only);
    default: return kKitUnknownFormat;
  }
}

int32_t read_file(const char* path, std::vector<uint8_t>* out) {
  if (!path || !*path) return kKitBadArgument;
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return kKitNoFile;
  int32_t r = 0;
  try {
    uint8_t buf[65536];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) out->insert(out->end(), buf, buf + got);
    if (std::ferror(f)) r = kKitReadFailed;
  } catch (const std::bad_alloc&) {
    r = kKitNoMemory;
  }
  std::fclose(f);
  return r;
}

// Builds the bitmap from a decoded image, in the depth and byte order asked for.
int32_t to_bitmap(RasterImage* img, KitBitmap* bm, int32_t bits, int32_t order) {
  // The bitmap takes the decoded rows over; its palette is the image's, or grey.
  int32_t r = kit_create(bm, 1, 1, img->bits, kKitTopDown);
  if (r < 0) return r;
  std::free(bm->data);
  bm->width = img->width;
  bm->height = img->rows;
  bm->bytes_per_line = img->stride();
  bm->data = img->release();
  bm->x_res = img->x_res;
  bm->y_res = img->y_res;
  if (img->colours > 0) std::memcpy(bm->palette, img->palette, size_t(img->colours) * 3);
  if (img->colours > 0 && img->bits == 8) std::memset(bm->palette[img->colours], 0, size_t(256 - img->colours) * 3);
  if (bits != 0 && bits != bm->bits_per_pixel) {
    if (bits == 1) {
      KitBitmap one;
      r = kit_copy_1bit(&one, bm);
      kit_free(bm);
      if (r < 0) return r;
      *bm = one;
    } else if ((r = kit_convert_bits(bm, bits)) < 0) {
      kit_free(bm);
      return r;
    }
  }
  if (order == kKitBgr && bm->bits_per_pixel == 24) {
    for (int32_t y = 0; y < bm->height; ++y) {
      uint8_t* row = kit_row(bm, y);
      for (int32_t x = 0; x < bm->width; ++x) std::swap(row[3 * x], row[3 * x + 2]);
    }
  }
  bm->colour_order = order == kKitBgr ? kKitBgr : kKitRgb;
  return kKitOk;
}

void put32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(uint8_t(v >> (8 * i)));
}

}  // namespace

int32_t kit_file_info_mem(const uint8_t* data, uint32_t size, KitFileInfo* info) {
  if ((!data && size) || !info) return kKitBadArgument;
  std::memset(info, 0, sizeof *info);
  RasterImage img;
  int32_t format;
  const int32_t r = read_any(data, size, 0, &img, true, &format);
  if (r < 0) return r;
  info->format = format;
  info->pages = format == kKitFmtTiff ? tiff_page_count(data, size) : 1;
  info->width = img.width;
  info->height = img.rows;
  info->bits_per_pixel = img.bits;
  info->x_res = img.x_res;
  info->y_res = img.y_res;
  return kKitOk;
}

int32_t kit_file_info(const char* path, KitFileInfo* info) {
  std::vector<uint8_t> bytes;
  const int32_t r = read_file(path, &bytes);
  if (r < 0) return r;
  return kit_file_info_mem(bytes.data(), uint32_t(bytes.size()), info);
}

int32_t kit_load_mem(const uint8_t* data, uint32_t size, KitBitmap* bm, int32_t bits, int32_t order, int32_t page) {
  if ((!data && size) || !bm || page < 1 || (bits != 0 && bits != 1 && bits != 8 && bits != 24)) return kKitBadArgument;
  std::memset(bm, 0, sizeof *bm);
  RasterImage img;
  int32_t format;
  const int32_t r = read_any(data, size, page - 1, &img, false, &format);
  if (r < 0) return r;
  return to_bitmap(&img, bm, bits, order);
}

int32_t kit_load(const char* path, KitBitmap* bm, int32_t bits, int32_t order, int32_t page) {
  if (!bm) return kKitBadArgument;
  std::memset(bm, 0, sizeof *bm);
  std::vector<uint8_t> bytes;
  const int32_t r = read_file(path, &bytes);
  if (r < 0) return r;
  return kit_load_mem(bytes.data(), uint32_t(bytes.size()), bm, bits, order, page);
}

int32_t kit_read_dib(const uint8_t* dib, uint32_t size, KitBitmap* bm) {
  if (!dib || !bm) return kKitBadArgument;
  std::memset(bm, 0, sizeof *bm);
  RasterImage img;
  const int32_t r = read_dib(dib, size, &img, false, -1);
  if (r < 0) return r;
  return to_bitmap(&img, bm, 0, kKitRgb);
}

uint32_t kit_dib_size(const KitBitmap* bm) {
  if (!bm || !(bm->flags & kKitAllocated)) return 0;
  const int32_t entries = bm->bits_per_pixel == 24 ? 0 : 1 << bm->bits_per_pixel;
  return uint32_t(40 + 4 * entries) + uint32_t(bm->bytes_per_line) * uint32_t(bm->height);
}

int32_t kit_write_dib(const KitBitmap* bm, uint8_t* out, uint32_t room) {
  const uint32_t size = kit_dib_size(bm);
  if (size == 0 || !out || room < size) return kKitBadArgument;
  std::vector<uint8_t> head;
  const int32_t entries = bm->bits_per_pixel == 24 ? 0 : 1 << bm->bits_per_pixel;
  for (uint32_t v : {40u, uint32_t(bm->width), uint32_t(bm->height), uint32_t(1 | bm->bits_per_pixel << 16), 0u,
                     uint32_t(bm->bytes_per_line) * uint32_t(bm->height), uint32_t((int64_t(bm->x_res) * 10000 + 127) / 254),
                     uint32_t((int64_t(bm->y_res) * 10000 + 127) / 254), uint32_t(entries), 0u})
    put32(&head, v);
  std::memcpy(out, head.data(), 40);
  uint8_t* table = out + 40;
  std::memset(table, 0, size_t(4 * entries));
  for (int32_t i = 0; i < entries && i < bm->colours; ++i)
    for (int32_t c = 0; c < 3; ++c) table[4 * i + c] = bm->palette[i][2 - c];
  uint8_t* rows = table + 4 * entries;
  for (int32_t y = 0; y < bm->height; ++y) {
    // Bottom row first.
    const int32_t from = bm->row_order == kKitBottomUp ? y : bm->height - 1 - y;
    uint8_t* o = rows + int64_t(y) * bm->bytes_per_line;
    std::memcpy(o, bm->data + int64_t(from) * bm->bytes_per_line, size_t(bm->bytes_per_line));
    if (bm->bits_per_pixel == 24 && bm->colour_order != kKitBgr)
      for (int32_t x = 0; x < bm->width; ++x) std::swap(o[3 * x], o[3 * x + 2]);
  }
  return kKitOk;
}

int32_t kit_save_cmp(const char* path, const KitBitmap* src) {
  if (!path || !src || !(src->flags & kKitAllocated) || !src->data) return kKitBadArgument;
  // Rows top first, red first: what read_cmp gives back.
  KitBitmap bm;
  int32_t r = kit_copy(&bm, src);
  if (r < 0) return r;
  kit_set_row_order(&bm, kKitTopDown);
  const int32_t stride = bm.bytes_per_line;  // rows as the reader's images hold them
  std::vector<uint8_t> rows, out(kCmpMagic, kCmpMagic + 8);
  try {
    rows.resize(size_t(stride) * size_t(bm.height));
    for (int32_t y = 0; y < bm.height; ++y) {
      uint8_t* o = rows.data() + int64_t(y) * stride;
      std::memcpy(o, kit_row(&bm, y), size_t(stride));
      if (bm.bits_per_pixel == 24 && bm.colour_order == kKitBgr)
        for (int32_t x = 0; x < bm.width; ++x) std::swap(o[3 * x], o[3 * x + 2]);
    }
    for (uint32_t v : {uint32_t(bm.width), uint32_t(bm.height), uint32_t(bm.bits_per_pixel), uint32_t(bm.x_res),
                       uint32_t(bm.y_res), uint32_t(bm.colours), 0u, 0u})
      put32(&out, v);
    out.insert(out.end(), &bm.palette[0][0], &bm.palette[0][0] + 3 * bm.colours);
    uLongf room = compressBound(uLong(rows.size()));
    const size_t head = out.size();
    out.resize(head + room);
    if (compress2(out.data() + head, &room, rows.data(), uLong(rows.size()), 6) != Z_OK) r = kKitNoMemory;
    out.resize(head + room);
  } catch (const std::bad_alloc&) {
    r = kKitNoMemory;
  }
  kit_free(&bm);
  if (r < 0) return r;
  return kit_write_whole_file(path, out);
}
