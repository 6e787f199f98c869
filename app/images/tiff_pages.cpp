// Whole-page TIFF reading (tiff_pages.h). The file is held in memory; every offset and
// count is checked against its size before use, so a damaged directory can only refuse
// the page. Strips are decompressed one after another into the page's sample rows, the
// predictor is undone, and the samples are turned into the page's 1, 8 or 24 bits.
#include "app/images/tiff_pages.h"

#include <zlib.h>

#include <cstring>
#include <vector>

#include "app/images/ccitt_g4.h"
#include "app/images/image_host.h"
#include "engine/bits/mh_decode.h"

namespace {

// Bounds the walk along the directory chain, and with it the search through the offsets already
// seen, which grows with the square of the count.
constexpr int32_t kMaxPages = 4096;
// The number of values a 12-bit code can take, and so the size of each LZW table.
constexpr int32_t kLzwCodes = 4096;

// A view of the caller's bytes, which it does not own. Both readers check the end of the file and
// leave the output alone when they refuse; be selects big-endian order.
struct File {
  const uint8_t* d;
  size_t n;
  bool be;
  bool u16(uint64_t pos, uint32_t* v) const {
    // The position is 64 bits wide, so adding to an offset taken from the file does not wrap past
    // this check.
    if (pos + 2 > n) return false;
    *v = be ? uint32_t(d[pos]) << 8 | d[pos + 1] : uint32_t(d[pos + 1]) << 8 | d[pos];
    return true;
  }
  bool u32(uint64_t pos, uint32_t* v) const {
    if (pos + 4 > n) return false;
    const uint8_t* p = d + pos;
    *v = be ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
            : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    return true;
  }
};

// Bytes per value of a field type. Zero marks a type this reader does not handle, and
// read_directory then treats the field as absent.
int32_t type_size(uint32_t type) {
  switch (type) {
    case 1: case 2: case 6: case 7: return 1;
    case 3: case 8: return 2;
    case 4: case 9: return 4;
    case 5: case 10: return 8;
    default: return 0;
  }
}

// One tag's values: where they are and how to read them.
struct Field {
  uint32_t type = 0, count = 0;
  // Points at the values themselves, whether they sit inside the directory entry or elsewhere in
  // the file.
  uint64_t pos = 0;
  bool present = false;
  // Value i as an unsigned integer; false when it cannot be read.
  bool get(const File& f, uint32_t i, uint32_t* v) const {
    if (!present || i >= count) return false;
    // Signed types come back as their raw bits, so a 16-bit -1 reads as 65535. Fractions (type 5)
    // are refused here; resolution reads them itself.
    switch (type) {
      case 1: case 6: case 7:
        if (pos + i >= f.n) return false;
        *v = f.d[pos + i];
        return true;
      case 3: case 8: return f.u16(pos + 2 * uint64_t(i), v);
      case 4: case 9: return f.u32(pos + 4 * uint64_t(i), v);
      default: return false;
    }
  }
  // Gives the first value, or dflt when the field is absent, of another type or out of reach, so
  // callers cannot tell these cases apart.
  uint32_t scalar(const File& f, uint32_t dflt) const {
    uint32_t v;
    return get(f, 0, &v) ? v : dflt;
  }
};

struct Directory {
  Field width, rows, bits, compression, photometric, fill_order, offsets, samples, rows_per_strip,
      counts, x_res, y_res, planar, t4_options, res_unit, predictor, colour_map, tile_width;
};

// Reads the entries of the directory at pos; the next directory's offset, or -1.
int64_t read_directory(const File& f, uint64_t pos, Directory* d) {
  uint32_t n;
  if (!f.u16(pos, &n)) return -1;
  for (uint32_t i = 0; i < n; ++i) {
    // Entries of 12 bytes follow a 2-byte count: the third one starts at pos + 26.
    const uint64_t e = pos + 2 + 12 * uint64_t(i);
    uint32_t tag, type, count;
    if (!f.u16(e, &tag) || !f.u16(e + 2, &type) || !f.u32(e + 4, &count)) return -1;
    Field fl;
    fl.type = type;
    fl.count = count;
    fl.present = type_size(type) > 0 && count > 0;
    const uint64_t bytes = uint64_t(type_size(type)) * count;
    // Values of up to four bytes are stored in the entry itself, longer ones behind an offset. Two
    // 16-bit values take 4 bytes and sit inside; three take 6 and do not.
    if (bytes <= 4) {
      fl.pos = e + 8;
    } else {
      uint32_t off = 0;
      // A value reaching past the file makes this field absent but does not refuse the directory;
      // whether the page can do without it is decided later.
      if (!f.u32(e + 8, &off) || off + bytes > f.n) fl.present = false;
      fl.pos = off;
    }
    // If a tag occurs twice, the later entry wins, even when it is marked absent.
    switch (tag) {
      case 256: d->width = fl; break;
      case 257: d->rows = fl; break;
      case 258: d->bits = fl; break;
      case 259: d->compression = fl; break;
      case 262: d->photometric = fl; break;
      case 266: d->fill_order = fl; break;
      case 273: d->offsets = fl; break;
      case 277: d->samples = fl; break;
      case 278: d->rows_per_strip = fl; break;
      case 279: d->counts = fl; break;
      case 282: d->x_res = fl; break;
      case 283: d->y_res = fl; break;
      case 284: d->planar = fl; break;
      case 292: d->t4_options = fl; break;
      case 296: d->res_unit = fl; break;
      case 317: d->predictor = fl; break;
      case 320: d->colour_map = fl; break;
      case 322: d->tile_width = fl; break;
      default: break;
    }
  }
  uint32_t next = 0;
  if (!f.u32(pos + 2 + 12 * uint64_t(n), &next)) return -1;
  // The result is 64 bits wide so that every 32-bit offset can be told from -1; 0 means this was
  // the last directory.
  return next;
}

// Walks the chain; the page count, and the directory of `page` through `take`.
int32_t walk(const File& f, int32_t page, Directory* take) {
  uint32_t first;
  if (!f.u32(4, &first)) return kRimBadData;
  std::vector<uint32_t> seen;
  uint64_t pos = first;
  int32_t count = 0;
  while (pos != 0) {
    // Each directory may be visited once; without this, a chain pointing back to itself would run
    // on to the page limit.
    for (uint32_t p : seen)
      if (p == pos) return kRimBadData;  // the chain loops
    if (count >= kMaxPages) return kRimBadData;
    seen.push_back(uint32_t(pos));
    Directory d;
    // Goes on after the wanted page has been copied, because the full count is returned. A broken
    // directory later in the chain therefore refuses the earlier pages too.
    const int64_t next = read_directory(f, pos, &d);
    if (next < 0) return kRimBadData;
    if (take && count == page) *take = d;
    ++count;
    pos = uint64_t(next);
  }
  return count;
}

// Gives dots per inch, or 0 for unknown: no fraction, a zero denominator or a unit that is neither
// inch nor centimetre.
int32_t resolution(const File& f, const Field& r, uint32_t unit) {
  uint32_t num, den;
  if (!r.present || r.type != 5 || !f.u32(r.pos, &num) || !f.u32(r.pos + 4, &den) || den == 0) return 0;
  // Centimetres to inches by 2.54, rounded. For 11811/100 per centimetre: (11811 * 254 + 5000) /
  // 10000 = 300.
  if (unit == 3) return int32_t((uint64_t(num) * 254 + uint64_t(den) * 50) / (uint64_t(den) * 100));
  if (unit != 2) return 0;  // no absolute unit
  const uint64_t v = (uint64_t(num) + den / 2) / den;
  return v > 100000 ? 0 : int32_t(v);
}

// ---- decompression of one strip into `out` (room `cap` bytes); bytes made, or negative ----

int64_t packbits(const uint8_t* s, size_t n, uint8_t* out, size_t cap) {
  // A control byte from 0 to 127 copies that many bytes plus one; a negative one repeats the next
  // byte 1 - c times, so 0xFE (-2) gives three copies; -128 does nothing. Input after the output
  // is full is ignored, and input that ends early yields a short count, which the caller turns
  // into a truncation error.
  size_t i = 0, o = 0;
  while (i < n && o < cap) {
    const int8_t c = int8_t(s[i++]);
    if (c >= 0) {
      const size_t k = size_t(c) + 1;
      if (i + k > n || o + k > cap) return kRimBadData;
      std::memcpy(out + o, s + i, k);
      i += k;
      o += k;
    } else if (c != -128) {
      const size_t k = size_t(1 - c);
      if (i >= n || o + k > cap) return kRimBadData;
      std::memset(out + o, s[i++], k);
      o += k;
    }
  }
  return int64_t(o);
}

// TIFF's LZW: codes of 9 to 12 bits, most significant bit first, the width growing one
// code early; 256 clears the table, 257 ends the strip.
int64_t lzw(const uint8_t* s, size_t n, uint8_t* out, size_t cap) {
  // Every string is stored as its last byte (suffix) and the code of the rest (prefix). Keeping
  // first and length beside them avoids walking the chain to find the head byte or the size.
  std::vector<uint16_t> prefix(kLzwCodes), length(kLzwCodes);
  std::vector<uint8_t> suffix(kLzwCodes), first(kLzwCodes);
  for (int i = 0; i < 256; ++i) {
    suffix[size_t(i)] = first[size_t(i)] = uint8_t(i);
    length[size_t(i)] = 1;
  }
  // A strip usually opens with the clear code 256. Most significant bit first, that makes the
  // first byte 0x80; written the other way round it gives 0x00 and then a byte with bit 0 set,
  // which is what is tested.
  if (n >= 2 && s[0] == 0 && (s[1] & 1)) return kRimUnsupported;  // the old, reversed LZW
  uint64_t bit = 0;
  const uint64_t bits = uint64_t(n) * 8;
  int32_t width = 9, next = 258, prev = -1;
  size_t o = 0;
  while (bit + uint64_t(width) <= bits) {
    uint32_t code = 0;
    for (int32_t k = 0; k < width; ++k, ++bit) code = code << 1 | ((s[bit >> 3] >> (7 - (bit & 7))) & 1);
    if (code == 257) break;
    if (code == 256) {
      width = 9;
      next = 258;
      // With no previous string the next code adds no entry and must be a plain byte, as the check
      // below demands.
      prev = -1;
      continue;
    }
    int32_t emit = int32_t(code);
    if (prev < 0) {
      if (code > 255) return kRimBadData;
    } else {
      // A code equal to next names the entry about to be made, which is legal; anything above it
      // is undefined. Once all 4096 entries are in use, only the clear or end code is accepted,
      // which keeps the writes below inside the tables.
      if (int32_t(code) > next || next >= kLzwCodes) return kRimBadData;
      // The new entry: the previous string and the first byte of this one.
      const uint8_t head = int32_t(code) == next ? first[size_t(prev)] : first[code];
      prefix[size_t(next)] = uint16_t(prev);
      suffix[size_t(next)] = head;
      first[size_t(next)] = first[size_t(prev)];
      length[size_t(next)] = uint16_t(length[size_t(prev)] + 1);
      ++next;
      // At width 9 the switch to 10 bits comes when next reaches 511, not 512. At 12 bits the
      // width stays.
      if (next >= (1 << width) - 1 && width < 12) ++width;
    }
    // Writes the string back to front; what passes the room is dropped.
    const size_t len = length[size_t(emit)];
    // The chain runs from the last byte to the first, so the place of each byte is counted down
    // from the known length.
    for (size_t k = len; k-- > 0;) {
      if (o + k < cap) out[o + k] = suffix[size_t(emit)];
      emit = prefix[size_t(emit)];
    }
    o += len;
    prev = int32_t(code);
    if (o >= cap) break;
  }
  return int64_t(o < cap ? o : cap);
}

// Unpacks a zlib stream in a single call, which is possible because the strip's full size is known
// beforehand.
int64_t inflate_strip(const uint8_t* s, size_t n, uint8_t* out, size_t cap) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return kRimNoMemory;
  z.next_in = const_cast<uint8_t*>(s);
  z.avail_in = uInt(n);
  z.next_out = out;
  z.avail_out = uInt(cap);
  const int r = inflate(&z, Z_FINISH);
  const int64_t made = int64_t(cap - z.avail_out);
  inflateEnd(&z);
  // A buffer error with no room left means the strip was filled before the stream ended, and this
  // is accepted. A stream that ends early but properly returns a short count.
  if (r != Z_STREAM_END && !(r == Z_BUF_ERROR && z.avail_out == 0)) return kRimBadData;
  return made;
}

void reverse_bits(uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    uint8_t b = p[i];
    // Swaps the halves, then the pairs, then the neighbouring bits: 0x01 becomes 0x10, 0x40 and
    // finally 0x80.
    b = uint8_t((b & 0xF0) >> 4 | (b & 0x0F) << 4);
    b = uint8_t((b & 0xCC) >> 2 | (b & 0x33) << 2);
    p[i] = uint8_t((b & 0xAA) >> 1 | (b & 0x55) << 1);
  }
}

// Passes an end-of-line code (eleven or more 0 bits, then a 1) at `pos`; false when none.
bool skip_eol(const uint8_t* s, int32_t bits, int32_t* pos) {
  int32_t p = *pos, zeros = 0;
  while (p < bits && !((s[p >> 3] >> (7 - (p & 7))) & 1)) {
    ++p;
    ++zeros;
  }
  // More than eleven zeroes are accepted, so fill bits before the code are passed as well. On
  // failure pos is left as it was.
  if (zeros < 11 || p >= bits) return false;
  *pos = p + 1;
  return true;
}

// Bilevel codes, one row at a time, into rows of `stride` bytes: modified Huffman (rows
// start on a byte), Group 3 (one-dimensional, or with `two_d` each row's end-of-line code
// followed by a bit telling a one-dimensional row from one coded against the row above, as
// Group 4 codes it) and Group 4.
int64_t ccitt(int32_t compression, bool two_d, bool fill_reversed, const uint8_t* s, size_t n, uint8_t* out,
              int32_t width, int32_t rows, int32_t stride) {
  std::vector<uint8_t> rev;
  if (fill_reversed) {
    // The file's bytes are const, so they are turned in a copy. The copy is declared at function
    // level because s points into it until the last row is decoded.
    rev.assign(s, s + n);
    reverse_bits(rev.data(), n);
    s = rev.data();
  }
  // Bit positions are kept in int32_t, so the strip's length in bits has to fit one.
  if (n > size_t(INT32_MAX / 8)) return kRimBadData;
  const int32_t bits = int32_t(n * 8);
  const bool g3_2d = compression == 3 && two_d;
  G4Decoder* g4 = nullptr;
  // The decoder is opened only where rows can refer to the row above; otherwise g4 stays null and
  // is not closed.
  if ((compression == 4 || g3_2d) && !(g4 = ras_g4_open(img_host().alloc, img_host().free, width)))
    return kRimNoMemory;
  int32_t pos = 0;
  // Success means all rows were decoded, so the full size can be set beforehand; a failing row
  // replaces it with an error.
  int64_t result = int64_t(rows) * stride;
  for (int32_t r = 0; r < rows; ++r) {
    uint8_t* row = out + int64_t(r) * stride;
    int32_t w = width;
    int32_t used;
    bool one_d = compression != 4;
    if (g3_2d) {
      if (!skip_eol(s, bits, &pos) || pos >= bits) {
        result = kRimBadData;
        break;
      }
      one_d = (s[pos >> 3] >> (7 - (pos & 7))) & 1;
      ++pos;
    }
    if (!one_d) {
      used = ras_g4_decode_row(g4, s + (pos >> 3), pos & 7, bits - pos, row, 0, &w, r ? s : nullptr);
    } else {
      used = bm_decode_mh_row(s, pos, bits - pos, row, 0, &w);
      // The next row may be coded against this one, and the Group 4 decoder did not see it being
      // decoded, so it is handed over here.
      if (g3_2d && used >= 0) ras_g4_set_reference(g4, row);
    }
    if (used < 0) {
      // Leaves the loop instead of returning, so that the decoder is closed below.
      result = kRimBadData;
      break;
    }
    pos += used;
    // Rounds up to a whole byte: 13 becomes 16, and 16 stays.
    if (compression == 2) pos = (pos + 7) & ~7;  // modified Huffman rows start on a byte
  }
  if (g4) ras_g4_close(g4);
  return result;
}

}  // namespace

bool tiff_is_tiff(const uint8_t* d, size_t n) {
  return n >= 4 && ((d[0] == 'I' && d[1] == 'I' && d[2] == 42 && d[3] == 0) ||
                    (d[0] == 'M' && d[1] == 'M' && d[2] == 0 && d[3] == 42));
}

int32_t tiff_page_count(const uint8_t* data, size_t size) {
  if (!tiff_is_tiff(data, size)) return kRimBadData;
  const File f{data, size, data[0] == 'M'};
  // No directory has index -1 and none is asked for, so the walk just counts.
  return walk(f, -1, nullptr);
}

// Finds the page's directory, refuses what cannot be handled, fills in the header and, unless
// header_only is set, decodes the strips. Returns 0 or a negative code. Header fields may already
// be written to out when a later step fails.
int32_t tiff_read_page(const uint8_t* data, size_t size, int32_t page, RasterImage* out, bool header_only) {
  if (!tiff_is_tiff(data, size)) return kRimBadData;
  const File f{data, size, data[0] == 'M'};
  Directory d;
  const int32_t count = walk(f, page, &d);
  if (count < 0) return count;
  if (page < 0 || page >= count) return kRimNoPage;

  const uint32_t width = d.width.scalar(f, 0), rows = d.rows.scalar(f, 0);
  const uint32_t bits = d.bits.scalar(f, 1), samples = d.samples.scalar(f, 1);
  const uint32_t compression = d.compression.scalar(f, 1), planar = d.planar.scalar(f, 1);
  const uint32_t predictor = d.predictor.scalar(f, 1);
  // Without the tag, three or more samples are taken as colour and fewer as grey or bilevel with 0
  // as white.
  uint32_t photometric = d.photometric.scalar(f, samples >= 3 ? 2 : 0);
  // Comes before any size arithmetic, so the products further down work with dimensions that have
  // passed it.
  if (rim_check_size(width, rows, 1) < 0) return kRimBadData;
  if (d.tile_width.present || (planar == 2 && samples > 1)) return kRimUnsupported;
  // What each kind of page may carry.
  const bool bilevel = samples == 1 && bits == 1 && photometric <= 1;
  const bool grey = samples == 1 && photometric <= 1 && (bits == 2 || bits == 4 || bits == 8 || bits == 16);
  const bool mapped = samples == 1 && photometric == 3 && (bits == 1 || bits == 2 || bits == 4 || bits == 8);
  const bool rgb = photometric == 2 && samples >= 3 && samples <= 4 && (bits == 8 || bits == 16);
  if (!bilevel && !grey && !mapped && !rgb) return kRimUnsupported;
  if (compression >= 2 && compression <= 4 && !bilevel) return kRimBadData;
  if (compression != 1 && compression != 2 && compression != 3 && compression != 4 && compression != 5 &&
      compression != 8 && compression != 32946 && compression != 32773)
    return kRimUnsupported;
  // The predictor is undone by adding whole samples, which is written for 8 and 16 bits only.
  if (predictor != 1 && (predictor != 2 || (bits != 8 && bits != 16))) return kRimUnsupported;

  RasterImage& img = *out;
  img.x_res = resolution(f, d.x_res, d.res_unit.scalar(f, 2));
  img.y_res = resolution(f, d.y_res, d.res_unit.scalar(f, 2));
  img.width = int32_t(width);
  img.rows = int32_t(rows);
  // Mapped pages of 2 or 4 bits grow to one index byte per pixel, while 1-bit mapped pages stay
  // packed.
  img.bits = rgb ? 24 : bilevel || (mapped && bits == 1) ? 1 : 8;
  img.colours = 0;
  if (bilevel) {
    // Two entries: the sample value 1 is black unless black is zero.
    const uint8_t zero = photometric == 0 ? 255 : 0;
    std::memset(img.palette[0], zero, 3);
    std::memset(img.palette[1], 255 - zero, 3);
    img.colours = 2;
  } else if (mapped) {
    const uint32_t entries = 1u << bits;
    if (!d.colour_map.present || d.colour_map.count < 3 * entries || d.colour_map.type != 3) return kRimBadData;
    for (uint32_t i = 0; i < entries; ++i)
      for (uint32_t c = 0; c < 3; ++c) {
        uint32_t v;
        // The map holds all reds, then all greens, then all blues. With 16 entries, the green of
        // entry 5 is value 21. The values have 16 bits, of which the upper 8 are kept.
        if (!d.colour_map.get(f, c * entries + i, &v)) return kRimBadData;
        img.palette[i][c] = uint8_t(v >> 8);
      }
    img.colours = int32_t(entries);
  }
  if (header_only) return 0;

  // The stored sample rows.
  const int64_t row_bytes = (int64_t(width) * samples * bits + 7) / 8;
  const uint32_t strips = d.offsets.count;
  uint32_t per_strip = d.rows_per_strip.scalar(f, rows);
  // Zero or a value beyond the page means one strip holds everything. Clamping also keeps the row
  // numbers computed per strip within range.
  if (per_strip == 0 || per_strip > rows) per_strip = rows;
  // Strips must cover all rows, and the product is taken in 64 bits so that a large count cannot
  // wrap and pass.
  if (!d.offsets.present || uint64_t(strips) * per_strip < rows || strips > rows ||
      (d.counts.present && d.counts.count != strips))
    return kRimBadData;
  // Uncompressed pixels must all be present in the file, so a tiny file claiming a huge page is
  // refused before memory is taken.
  if (compression == 1 && uint64_t(row_bytes) * rows > size) return kRimTruncated;  // before making room
  // True when the stored samples already have the page's layout (1, 8 or 24 bits). Strips then go
  // straight into the image; otherwise they go through raw and are converted at the end.
  const bool direct = img.bits == int32_t(samples * bits) && samples <= 3;
  std::vector<uint8_t> raw;
  if (direct) {
    const int32_t r = rim_allocate(&img, int32_t(width), int32_t(rows), img.bits);
    if (r < 0) return r;
  } else {
    try {
      raw.assign(size_t(row_bytes) * rows, 0);
    } catch (const std::bad_alloc&) {
      return kRimNoMemory;
    }
  }
  uint8_t* const samples_out = direct ? img.pixels : raw.data();
  const bool reversed = d.fill_order.scalar(f, 1) == 2;
  for (uint32_t k = 0; k < strips; ++k) {
    const uint32_t first_row = k * per_strip;
    if (first_row >= rows) break;
    // The last strip may be shorter: 100 rows in strips of 32 leave 4 rows for the strip starting
    // at row 96.
    const uint32_t n_rows = rows - first_row < per_strip ? rows - first_row : per_strip;
    uint32_t off, cnt;
    if (!d.offsets.get(f, k, &off)) return kRimBadData;
    // Without byte counts a strip is taken to run to the end of the file.
    if (!d.counts.present) cnt = uint32_t(size - (off < size ? off : size));
    else if (!d.counts.get(f, k, &cnt)) return kRimBadData;
    // Testing off first keeps the subtraction from wrapping below zero.
    if (off > size || cnt > size - off) return kRimTruncated;
    const uint8_t* s = data + off;
    uint8_t* dst = samples_out + int64_t(first_row) * row_bytes;
    const size_t want = size_t(row_bytes) * n_rows;
    int64_t made;
    switch (compression) {
      case 1:
        made = cnt < want ? int64_t(kRimTruncated) : int64_t(want);
        if (made > 0) std::memcpy(dst, s, want);
        break;
      case 5: made = lzw(s, cnt, dst, want); break;
      case 8: case 32946: made = inflate_strip(s, cnt, dst, want); break;
      case 32773: made = packbits(s, cnt, dst, want); break;
      // Only compressions 2, 3 and 4 get here, the rest having been refused above. The option bit
      // for two-dimensional rows has an effect only for 3.
      default:
        made = ccitt(int32_t(compression), (d.t4_options.scalar(f, 0) & 1) != 0, reversed, s, cnt, dst, int32_t(width),
                     int32_t(n_rows), int32_t(row_bytes));
        break;
    }
    if (made < 0) return int32_t(made);
    if (size_t(made) < want) return kRimTruncated;
    // The bilevel codes had their bits turned before decoding, inside ccitt. For the other methods
    // the order concerns the finished pixels, so it is changed after unpacking.
    if (reversed && (compression < 2 || compression > 4) && bits == 1) reverse_bits(dst, want);
  }
  // 16-bit samples in the file's byte order.
  auto get16 = [&](const uint8_t* p) { return f.be ? uint32_t(p[0]) << 8 | p[1] : uint32_t(p[1]) << 8 | p[0]; };
  if (predictor == 2)
    for (uint32_t r = 0; r < rows; ++r) {
      uint8_t* row = samples_out + int64_t(r) * row_bytes;
      // Starts at the second pixel and runs left to right, because each sum needs its left
      // neighbour already restored. Stored 10, 5, 250 become 10, 15 and 9, wrapping at 256.
      for (int64_t i = samples; i < int64_t(width) * samples; ++i) {
        if (bits == 8) {
          row[i] = uint8_t(row[i] + row[i - samples]);
          continue;
        }
        // Sixteen-bit samples are added as numbers, since a carry must pass between their bytes,
        // and written back in the file's order because the conversion below reads them with get16
        // again.
        const uint32_t v = (get16(row + 2 * i) + get16(row + 2 * (i - samples))) & 0xFFFF;
        row[2 * i + (f.be ? 0 : 1)] = uint8_t(v >> 8);
        row[2 * i + (f.be ? 1 : 0)] = uint8_t(v);
      }
    }
  if (direct) {
    // Inverts 8-bit grey so that 0 is black. Bilevel pages keep their bits, as their palette
    // already carries the meaning.
    if (grey && photometric == 0)
      for (int64_t i = 0; i < row_bytes * rows; ++i) img.pixels[i] = uint8_t(255 - img.pixels[i]);
    // The rows were made back to back: spread them to their padded places, last first.
    const int64_t stride = img.stride();
    // Each row moves towards the end of the buffer, so starting at the top would overwrite rows
    // not yet moved. A row can overlap its own new place, hence memmove. Row 0 stays where it is
    // and just gets its padding cleared afterwards.
    for (int64_t y = int64_t(rows) - 1; y > 0 && stride != row_bytes; --y) {
      std::memmove(img.pixels + y * stride, img.pixels + y * row_bytes, size_t(row_bytes));
      std::memset(img.pixels + y * stride + row_bytes, 0, size_t(stride - row_bytes));
    }
    if (stride != row_bytes) std::memset(img.pixels + row_bytes, 0, size_t(stride - row_bytes));
    return 0;
  }
  // Samples of 2, 4 or 16 bits, and colour with an extra sample, into bytes.
  const int32_t r = rim_allocate(&img, int32_t(width), int32_t(rows), img.bits);
  if (r < 0) return r;
  const uint32_t top = (1u << bits) - 1;
  for (uint32_t y = 0; y < rows; ++y) {
    const uint8_t* in = raw.data() + int64_t(y) * row_bytes;
    uint8_t* o = img.pixels + int64_t(y) * img.stride();
    for (uint32_t x = 0; x < width; ++x) {
      if (bits == 16) {
        for (uint32_t c = 0; c < (rgb ? 3u : 1u); ++c) {
          // Scales 0..65535 to 0..255 with rounding: 32768 gives 128. The largest intermediate
          // value is about 16.7 million, which fits 32 bits.
          const uint32_t v = (get16(in + 2 * (samples * x + c)) * 255 + 32767) / 65535;
          o[(rgb ? 3 : 1) * x + c] = uint8_t(grey && photometric == 0 ? 255 - v : v);
        }
        continue;
      }
      if (rgb) {
        // Copies three samples and steps over the fourth, if there is one, which is dropped.
        std::memcpy(o + 3 * x, in + samples * x, 3);
        continue;
      }
      const uint32_t at = x * bits;
      // Just 2 and 4 bits arrive here, and both divide 8, so a sample does not cross a byte. For x
      // = 5 at 2 bits, at is 10: byte 1, shifted right by 4.
      const uint32_t v = (in[at >> 3] >> (8 - bits - (at & 7))) & top;
      // A mapped sample stays an index into the palette. Grey is stretched to the full range:
      // 2-bit values become 0, 85, 170 and 255.
      o[x] = mapped ? uint8_t(v) : uint8_t(photometric == 0 ? 255 - v * 255 / top : v * 255 / top);
    }
  }
  return 0;
}
