// Row-by-row PNG decoding (png_rows.h): the chunks are walked once for the header and the
// transparency chunk, then the image data chunks are fed in order to one zlib stream whose
// output is one filtered row; each full row is unfiltered (none, sub, up, average, Paeth,
// with the bytes of a pixel as the step) against the row above and handed on.
#include "platform/imaging/png_rows.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// Unfilters row r (its filter byte apart) against the row above p, bpp bytes a pixel.
bool unfilter(uint8_t filter, uint8_t* r, const uint8_t* p, size_t n, size_t bpp) {
  switch (filter) {
    case 0: return true;
    case 1:
      for (size_t i = bpp; i < n; ++i) r[i] = uint8_t(r[i] + r[i - bpp]);
      return true;
    case 2:
      for (size_t i = 0; i < n; ++i) r[i] = uint8_t(r[i] + p[i]);
      return true;
    case 3:
      for (size_t i = 0; i < bpp; ++i) r[i] = uint8_t(r[i] + (p[i] >> 1));
      for (size_t i = bpp; i < n; ++i) r[i] = uint8_t(r[i] + ((r[i - bpp] + p[i]) >> 1));
      return true;
    case 4:
      for (size_t i = 0; i < bpp; ++i) r[i] = uint8_t(r[i] + p[i]);
      for (size_t i = bpp; i < n; ++i) {
        const int32_t a = r[i - bpp], b = p[i], c = p[i - bpp];
        const int32_t pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
        r[i] = uint8_t(r[i] + (pa <= pb && pa <= pc ? a : pb <= pc ? b : c));
      }
      return true;
    default: return false;
  }
}

}  // namespace

int32_t png_rows(const uint8_t* d, size_t n, int32_t width, int32_t rows, PngRowFn row, void* context) {
  if (n < 8 || width <= 0 || rows <= 0) return 0;
  int32_t channels = 0;
  // The header: the kinds decoded here only, of the size the caller states.
  for (size_t at = 8; at + 12 <= n;) {
    const uint32_t len = be32(d + at);
    if (len > n - at - 12) return 0;
    const uint8_t* type = d + at + 4;
    const uint8_t* body = d + at + 8;
    if (std::memcmp(type, "IHDR", 4) == 0) {
      if (len < 13 || be32(body) != uint32_t(width) || be32(body + 4) != uint32_t(rows) || body[8] != 8 ||
          body[10] != 0 || body[11] != 0 || body[12] != 0)
        return 0;
      channels = body[9] == 0 ? 1 : body[9] == 2 ? 3 : body[9] == 4 ? 2 : body[9] == 6 ? 4 : 0;
      if (!channels) return 0;
    } else if (std::memcmp(type, "tRNS", 4) == 0 || std::memcmp(type, "CgBI", 4) == 0) {
      return 0;
    } else if (std::memcmp(type, "IEND", 4) == 0) {
      break;
    }
    at += 12 + len;
  }
  if (!channels) return 0;
  const size_t bytes = size_t(width) * size_t(channels);
  std::vector<uint8_t> cur, above;
  try {
    cur.resize(bytes + 1);
    above.assign(bytes + 1, 0);
  } catch (const std::bad_alloc&) {
    return -1;
  }
  z_stream z;
  std::memset(&z, 0, sizeof z);
  if (inflateInit(&z) != Z_OK) return -1;
  int32_t y = 0;
  size_t filled = 0;
  bool damaged = false;
  for (size_t at = 8; at + 12 <= n && y < rows && !damaged;) {
    const uint32_t len = be32(d + at);
    if (len > n - at - 12) break;
    if (std::memcmp(d + at + 4, "IDAT", 4) == 0) {
      z.next_in = const_cast<Bytef*>(d + at + 8);
      z.avail_in = len;
      // Rows as they fill; a row may still come out of zlib's window once the chunk is
      // used up, so the chunk is left only when a call fills no row.
      while (y < rows) {
        z.next_out = cur.data() + filled;
        z.avail_out = uInt(cur.size() - filled);
        const int r = inflate(&z, Z_NO_FLUSH);
        filled = cur.size() - z.avail_out;
        if (filled == cur.size()) {
          if (!unfilter(cur[0], cur.data() + 1, above.data() + 1, bytes, size_t(channels))) {
            damaged = true;
            break;
          }
          row(context, y++, cur.data() + 1, channels);
          cur.swap(above);
          filled = 0;
          continue;
        }
        if (r != Z_OK && r != Z_BUF_ERROR) damaged = r != Z_STREAM_END;
        if (r != Z_OK || z.avail_in == 0) break;
      }
    }
    at += 12 + len;
  }
  inflateEnd(&z);
  return y == rows ? channels : -1;
}
