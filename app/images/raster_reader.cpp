/*
 * Reads bilevel pages from TIFF, PCX, BMP and Sun raster files, row by row, behind the ImageSource
 * operations. Opening recognises the signature, parses the header into one state record, lays out
 * the strips and picks a decoder. Rows then travel from the file through a bounded stream buffer
 * and the decoder to the caller. Uncompressed rows are found by arithmetic; coded ones are reached
 * by decoding forward from the nearest known start. A page selected beforehand survives the reset
 * done by opening and is used up when the TIFF is parsed.
 */
#include "app/images/raster_reader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/images/ccitt_g4.h"
#include "app/images/image_host.h"
#include "app/images/rle_codecs.h"
#include "engine/bits/mh_decode.h"

namespace {

// A coded row must fit whole into this many bytes, since a decoder sees just what the buffer holds
// at one time.
constexpr int32_t kStreamSize = 32768;
constexpr int32_t kHeaderSize = 512;
// Stands in current_row when the stream is at no known row, as after a reset or a failed skip.
// Reading then begins again at row 0.
constexpr int32_t kNotPositioned = 32767;
constexpr int32_t kIndexSize = 512;
// Bounds the walk along the directory chain, where every new offset is compared with all earlier
// ones.
constexpr int32_t kMaxDirectories = 4096;
constexpr int32_t kMaxWidth = 65000;

// Codec of the image data (the reader's own code for the compression).
enum Codec : int32_t {
  kCodecCopy = 0,
  kCodecPackBits = 1,
  kCodecPcx = 5,
  kCodecMh = 9,
  kCodecG4 = 11,
};

// Sun raster has the value 0 that a reset leaves behind, so the field means something only once
// read_header has set it.
enum Format : int32_t { kFmtSun = 0, kFmtTiff = 256, kFmtPcx = 512, kFmtDcdc = 1536, kFmtBmp = 2048 };

// All a reader keeps between calls. reset_state clears it as raw memory, which is why the two
// vectors are held by pointer and put back afterwards along with the stream buffer.
struct ReaderState {
  FILE* file;
  int32_t error;  // sticky errno of a failed seek or read

  // Header reads go through their own buffer.
  uint8_t hdr[kHeaderSize];
  // File position of hdr[0]; the bytes from here up to hdr_fill further on can be served without
  // touching the file.
  int64_t hdr_pos;
  int32_t hdr_fill;
  bool big_endian;

  // Image description.
  int32_t format;
  int32_t width, rows;
  int32_t samples, bits, bits_count;
  int32_t codec;
  bool tiff_refused;  // a compression without a decoder
  int32_t photometric;
  int32_t fill_order;
  uint32_t subfile;
  int32_t rows_per_strip;
  int32_t x_res, y_res, res_unit;
  int64_t data_offset;
  // Set when the file's 1 bits are white. decode_row then flips each row it delivers, so callers
  // see 1 as black whatever the format.
  bool invert;

  // Strip layout: offsets and byte counts (-1 when the file gives no counts).
  std::vector<int64_t>* strip_offsets;
  std::vector<int64_t>* strip_counts;
  bool contiguous;
  int64_t strip_table_pos[2];  // offsets, counts (file positions of the arrays, 0 for inline)
  int32_t strip_table_count[2];
  int32_t strip_table_type[2];

  // Row index: the stream position of the first row of each group, -1 until known.
  int64_t group_start[kIndexSize];
  // Rows in one group of the index. With several strips it is a multiple of the rows per strip, so
  // a group starts where a strip does.
  int32_t group_len;
  int32_t groups;

  // Stream buffer.
  uint8_t* stream;
  int64_t stream_pos;   // file position of stream[0]
  int32_t stream_fill;  // bytes held
  // Next undecoded bit, counted from the start of the stream buffer. G4 rows may begin at any bit
  // of a byte, so a byte position would not do.
  int32_t bit_pos;
  int64_t stream_end;   // file position where the current strip ends (-1: end of file)

  // Codec.
  RowDecodeFn decode;
  G4Decoder* g4;
  int32_t align;          // rows start on a multiple of this many bits
  int32_t decode_width;   // row width handed to the decoder, in bits
  int32_t row_bytes;      // bytes per row of uncompressed data in the file
  bool direct;            // rows addressed directly
  bool bottom_up;

  int32_t current_row;
  bool have_prev;  // a row of the current strip was decoded

  // Page asked for through ras_reader_select_page, or -1 for the default choice. It serves one
  // open of a TIFF.
  int32_t selected_page;
  uint32_t flags;  // bit 0: the reader owns the extension table
};

// Reader, extension table and entries come from one allocation. The ImageSource must stay the
// first member, as ras_close_reader frees the whole record through a pointer to it.
struct ReaderSession {
  ImageSource src;
  ImageSourceExtTable table;
  ImageSourceExtEntry entries[2];
};

ReaderState* state_of(ImageSource* src) { return src ? static_cast<ReaderState*>(src->params.state) : nullptr; }

// Reports a raster code to the host and passes the result through, so that a failing check can
// report and return in one statement.
int32_t fail(int32_t code, int32_t result) {
  img_report(kImgErrGroupRaster, code);
  return result;
}

// Swaps the two nibbles, then the pairs in each, then the neighbouring bits: 0x01 becomes 0x10,
// 0x40 and at last 0x80.
uint8_t reverse_bits(uint8_t b) {
  b = static_cast<uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = static_cast<uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return static_cast<uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

// Positions above INT32_MAX are refused, since a long may have only 32 bits. The error is kept in
// the state and makes a running open fail; EIO stands in when errno holds nothing.
bool seek(ReaderState* s, int64_t pos) {
  if (pos < 0 || pos > INT32_MAX || std::fseek(s->file, static_cast<long>(pos), SEEK_SET) != 0) {
    s->error = errno ? errno : EIO;
    return false;
  }
  return true;
}

// ---- header reads ----

// Reads n bytes at pos through the header buffer; false when the file ends first.
bool hdr_read(ReaderState* s, int64_t pos, int32_t n, uint8_t* out) {
  if (pos < 0 || n > kHeaderSize) return false;
  if (pos < s->hdr_pos || pos + n > s->hdr_pos + s->hdr_fill) {
    // The header buffer and the stream share one FILE, so each seeks before it reads and neither
    // may count on where the other left the file.
    if (!seek(s, pos)) return false;
    s->hdr_pos = pos;
    s->hdr_fill = static_cast<int32_t>(std::fread(s->hdr, 1, kHeaderSize, s->file));
    // Near the end of the file the buffer is just partly filled, which is a failure only when the
    // bytes asked for are missing.
    if (s->hdr_fill < n) return false;
  }
  std::memcpy(out, s->hdr + (pos - s->hdr_pos), static_cast<size_t>(n));
  return true;
}

// Follows the byte order in the state, so a parser has to set big_endian before its first read of
// a number.
bool hdr_u16(ReaderState* s, int64_t pos, uint32_t* v) {
  uint8_t b[2];
  if (!hdr_read(s, pos, 2, b)) return false;
  *v = s->big_endian ? (uint32_t(b[0]) << 8 | b[1]) : (uint32_t(b[1]) << 8 | b[0]);
  return true;
}

bool hdr_u32(ReaderState* s, int64_t pos, uint32_t* v) {
  uint8_t b[4];
  if (!hdr_read(s, pos, 4, b)) return false;
  *v = s->big_endian ? (uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3])
                     : (uint32_t(b[3]) << 24 | uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | b[0]);
  return true;
}

// ---- TIFF ----

int32_t type_size(uint32_t type) {
  // Gives the size of the integer types that read_value understands and 0 for the others, which
  // callers take as not readable here.
  switch (type) {
    case 1: case 6: return 1;
    case 3: case 8: return 2;
    case 4: case 9: return 4;
    default: return 0;
  }
}

// Reads value i of an array of `type` at pos (or inline in the entry at pos).
bool read_value(ReaderState* s, int64_t pos, uint32_t type, int32_t i, int64_t* v) {
  // Serves inline values as well, because a value shorter than four bytes sits at the start of the
  // entry's value field in either byte order. Signed types keep their sign, so a negative offset
  // can be told apart later.
  uint32_t u = 0;
  switch (type) {
    case 1: case 6: {
      uint8_t b;
      if (!hdr_read(s, pos + i, 1, &b)) return false;
      *v = type == 6 ? int8_t(b) : b;
      return true;
    }
    case 3: case 8:
      if (!hdr_u16(s, pos + 2 * int64_t(i), &u)) return false;
      *v = type == 8 ? int16_t(u) : u;
      return true;
    case 4: case 9:
      if (!hdr_u32(s, pos + 4 * int64_t(i), &u)) return false;
      *v = type == 9 ? int32_t(u) : u;
      return true;
    default:
      return false;
  }
}

// One parsed TIFF directory, with defaults that hold when a tag is absent. Arrays and resolutions
// are kept as file positions and read later, for the chosen directory alone. Damage sets bad
// without ending the walk, so a faulty directory spoils the file only if it is the one chosen.
struct Directory {
  bool bad = false;
  uint32_t subfile = 0;
  int32_t width = 0, rows = 0, bits = 1, bits_count = 1, samples = 1;
  int32_t compression = 1, photometric = 0, fill_order = 1, rows_per_strip = 0;
  int32_t strips_count[2] = {0, 0};
  uint32_t strips_type[2] = {0, 0};
  int64_t strips_pos[2] = {0, 0};
  int64_t res_pos[2] = {-1, -1};
  int32_t res_unit = 2;
};

// Reads the directory at pos; returns the next directory's offset, or -1 when the
// directory cannot be reached.
int64_t read_directory(ReaderState* s, int64_t pos, Directory* d) {
  uint32_t n;
  if (!hdr_u16(s, pos, &n)) return -1;
  for (uint32_t i = 0; i < n; ++i) {
    // The entry count takes two bytes and each entry twelve: in a directory at 8 the third entry
    // starts at 34.
    const int64_t e = pos + 2 + 12 * int64_t(i);
    uint32_t tag, type, count;
    if (!hdr_u16(s, e, &tag) || !hdr_u16(s, e + 2, &type) || !hdr_u32(s, e + 4, &count)) {
      d->bad = true;
      break;
    }
    int64_t value = 0;
    // A scalar is a single value of an integer type; only then has value been read from the entry.
    const bool scalar = count == 1 && type_size(type) > 0;
    if (scalar && !read_value(s, e + 8, type, 0, &value)) d->bad = true;
    auto need_scalar = [&]() {
      if (!scalar) d->bad = true;
      return scalar;
    };
    switch (tag) {
      case 254: if (need_scalar()) d->subfile = uint32_t(value); break;
      case 256: if (need_scalar()) d->width = int32_t(value); break;
      case 257: if (need_scalar()) d->rows = int32_t(value); break;
      case 258: d->bits_count = int32_t(count); if (need_scalar()) d->bits = int32_t(value); break;
      case 259: if (need_scalar()) d->compression = int32_t(value); break;
      case 262: if (need_scalar()) d->photometric = int32_t(value); break;
      case 266: if (need_scalar()) d->fill_order = int32_t(value); break;
      case 277: if (need_scalar()) d->samples = int32_t(value); break;
      // Files may give the largest 32 bit number to say that one strip holds everything. It is
      // clamped here and cut to the image's rows in setup_strips.
      case 278: if (need_scalar()) d->rows_per_strip = int32_t(value > INT32_MAX ? INT32_MAX : value); break;
      // The values of these two tags are not used, but an entry of the wrong shape still marks the
      // directory as bad.
      case 292: case 293: need_scalar(); break;
      case 296: if (need_scalar()) d->res_unit = int32_t(value); break;
      case 273: case 279: {
        const int k = tag == 273 ? 0 : 1;
        if (count < 1) { d->bad = true; break; }
        d->strips_count[k] = count > INT32_MAX ? INT32_MAX : int32_t(count);
        d->strips_type[k] = type;
        const int32_t size = type_size(type);
        // Values that fit four bytes together stand in the entry itself: two shorts do, while two
        // longs take 8 bytes and lie elsewhere. A type of unknown size is treated as an offset
        // here and refused by read_strip_tables.
        if (size > 0 && int64_t(count) * size <= 4) {
          d->strips_pos[k] = e + 8;  // inline values
        } else {
          uint32_t off;
          if (!hdr_u32(s, e + 8, &off)) d->bad = true;
          d->strips_pos[k] = off;
        }
        break;
      }
      case 282: case 283: {
        // A resolution is a pair of 32 bit numbers, too large for the entry, so the field always
        // holds an offset. The pair itself is read by resolution_of.
        if (type != 5 || count != 1) { d->bad = true; break; }
        uint32_t off;
        if (!hdr_u32(s, e + 8, &off)) d->bad = true;
        d->res_pos[tag - 282] = off;
        break;
      }
      default:
        break;
    }
  }
  uint32_t next = 0;
  // A file that ends before the link to the next directory counts as ending its chain there, so
  // its last page stays readable.
  if (!hdr_u32(s, pos + 2 + 12 * int64_t(n), &next)) next = 0;
  return next;
}

// Returns whole dots per inch, or 0 when there is none to read, which parse_tiff replaces with
// 300. Unit 3 is centimetres: 118 over 1 gives 118 * 254 / 100 = 299. A denominator of 0 counts as
// 1, so there is no division by zero.
int32_t resolution_of(ReaderState* s, int64_t pos, int32_t unit) {
  uint32_t num, den;
  if (pos < 0 || !hdr_u32(s, pos, &num) || !hdr_u32(s, pos + 4, &den)) return 0;
  int64_t d = int32_t(den) <= 0 ? 1 : den;
  int64_t n = int32_t(num) < 0 ? 0 : num;
  int64_t r = unit == 3 ? n * 254 / (d * 100) : n / d;
  return r > INT32_MAX ? INT32_MAX : int32_t(r);
}

// Walks the directory chain: the number of directories, and through `take` the one that
// serves (a selected page, else the first full page, else the last). -1 for a chain that
// cannot be walked (unreachable directory, a cycle).
int32_t walk_tiff(ReaderState* s, int32_t page, Directory* take) {
  uint32_t first;
  if (!hdr_u32(s, 4, &first)) return -1;
  std::vector<int64_t> seen;
  int64_t pos = first;
  int32_t count = 0;
  bool taken = false;
  // The chain is followed to its end even after a page has been taken, so a loop further on still
  // refuses the file and the count is complete.
  while (pos > 0) {
    for (int64_t p : seen)
      if (p == pos) return -1;  // a directory chain that loops
    if (count >= kMaxDirectories) return -1;
    seen.push_back(pos);
    Directory d;
    const int64_t next = read_directory(s, pos, &d);
    if (next < 0) return -1;
    // Each directory overwrites the previous one until a match is found. Without a match the last
    // one is left, also when the page asked for does not exist.
    if (take && !taken) {
      *take = d;
      // Bits 0 and 2 of the subfile type mark reduced images and masks. A thumbnail with 1 is
      // passed over, while 2, a page among several, gives 2 & 5 = 0 and is taken.
      if (page >= 0 ? count == page : (d.subfile & 5) == 0) taken = true;
    }
    ++count;
    pos = next;
  }
  return count;
}

int32_t read_strip_tables(ReaderState* s, const Directory& d) {
  // The number of offsets sizes both tables. parse_tiff has already limited it to the number of
  // rows and made sure that the counts, if present, are as many.
  const int32_t n = d.strips_count[0];
  s->strip_offsets->assign(static_cast<size_t>(n), 0);
  s->strip_counts->assign(static_cast<size_t>(n), -1);
  for (int k = 0; k < 2; ++k) {
    if (k == 1 && d.strips_count[1] == 0) break;  // no byte counts: strips read without limits
    if (type_size(d.strips_type[k]) == 0) return fail(kRasErrDirectory, kImgBadFile);
    std::vector<int64_t>& out = k ? *s->strip_counts : *s->strip_offsets;
    for (int32_t i = 0; i < n; ++i) {
      int64_t v;
      if (!read_value(s, d.strips_pos[k], d.strips_type[k], i, &v) || v < 0)
        return fail(k ? kRasErrStripCounts : kRasErrStripOffsets, kImgBadFile);
      out[size_t(i)] = v;
    }
  }
  return 0;
}

int32_t parse_tiff(ReaderState* s) {
  uint8_t bo[2];
  uint32_t magic;
  if (!hdr_read(s, 0, 2, bo)) return kImgBadFile;
  // The byte order is needed before the magic number can be read; read_header has let through just
  // II and MM.
  s->big_endian = bo[0] == 'M';
  if (!hdr_u16(s, 2, &magic) || magic != 42) return kImgBadFile;
  Directory d;
  const int32_t page = s->selected_page;
  // The selection is used up here, so opening the file again goes back to the default page.
  s->selected_page = -1;
  // An empty chain gets past this check with a default Directory and is refused below for having
  // no strips.
  if (walk_tiff(s, page, &d) < 0 || d.bad) return fail(kRasErrDirectory, kImgBadFile);
  s->width = d.width;
  s->rows = d.rows;
  s->bits = d.bits;
  s->bits_count = d.bits_count;
  s->samples = d.samples;
  s->photometric = d.photometric;
  s->fill_order = d.fill_order;
  s->subfile = d.subfile;
  s->rows_per_strip = d.rows_per_strip;
  s->res_unit = d.res_unit;
  s->x_res = resolution_of(s, d.res_pos[0], d.res_unit);
  s->y_res = resolution_of(s, d.res_pos[1], d.res_unit);
  if (s->x_res <= 0) s->x_res = 300;
  if (s->y_res <= 0) s->y_res = s->x_res;
  // Compression is checked ahead of the layout and depth, so a file of an unsupported kind gets
  // the result meant for that even if other fields do not fit either.
  switch (d.compression) {
    case 1: s->codec = kCodecCopy; break;
    case 32773: s->codec = kCodecPackBits; break;
    case 2: s->codec = kCodecMh; break;
    case 4: s->codec = kCodecG4; break;
    default: return fail(kRasErrCompression, kImgUnsupportedCompression);  // G3, LZW, 65534/5, ...
  }
  // Photometric 1 means that set bits are white, so rows are flipped after decoding. MH rows are
  // the exception.
  s->invert = s->photometric == 1 && s->codec != kCodecMh;
  if (d.strips_count[0] == 0) return fail(kRasErrUnsupported, kImgBadFile);  // tiles, or no data
  if (d.strips_count[1] != 0 && d.strips_count[1] != d.strips_count[0])
    return fail(kRasErrUnsupported, kImgBadFile);
  if (s->samples != 1 || s->bits != 1) return fail(kRasErrUnsupported, kImgBadFile);
  // More strips than rows, or rows beyond the row counter, are not an image we read.
  if (s->rows <= 0 || s->rows > kRasMaxRows || d.strips_count[0] > s->rows)
    return fail(kRasErrUnsupported, kImgBadFile);
  const int32_t r = read_strip_tables(s, d);
  if (r < 0) return r;
  // The strip count was found to be at least 1 above, so the first element exists.
  s->data_offset = (*s->strip_offsets)[0];
  return 0;
}

// ---- PCX, BMP, Sun raster ----

int32_t parse_pcx(ReaderState* s) {
  s->big_endian = false;
  uint8_t h[128];
  if (!hdr_read(s, 0, 128, h)) return fail(kRasErrHeader, kImgBadFile);
  auto w16 = [&](int at) { return int32_t(h[at] | (h[at + 1] << 8)); };
  const int32_t x0 = w16(4), y0 = w16(6);
  // The header holds the first and last column, both inside the image: 0 and 8 make a width of 9.
  s->width = w16(8) - x0 + 1;
  s->rows = w16(10) - y0 + 1;
  s->x_res = w16(12);
  s->y_res = w16(14);
  // Only one plane of one bit is bilevel.
  if (h[3] != 1 || (h[65] != 1 && h[65] != 0)) return fail(kRasErrUnsupported, kImgBadFile);
  const int32_t need = (s->width + 7) / 8;
  int32_t line = w16(66);
  // A row size of 0 is replaced by the width rounded up to 2 bytes, so 9 pixels give 2.
  if (line == 0) line = (s->width + 15) / 16 * 2;
  // The stored size must hold all pixels and may have at most two bytes of padding. For 9 pixels
  // that allows 2, 3 or 4 bytes.
  if (s->width <= 0 || line < need || line > need + 2) return fail(kRasErrHeader, kImgBadFile);
  s->codec = kCodecPcx;
  s->row_bytes = line;
  // In these files a set bit is white.
  s->invert = true;
  s->data_offset = 128;
  return 0;
}

int32_t parse_bmp(ReaderState* s) {
  s->big_endian = false;
  uint32_t data_off, info, v;
  if (!hdr_u32(s, 10, &data_off) || !hdr_u32(s, 14, &info)) return fail(kRasErrHeader, kImgBadFile);
  int32_t width, height, bpp, entry, colours = 0;
  // The size of the info header tells the two supported kinds apart. They differ in the width of
  // the size fields and in the colour entries, which have 4 or 3 bytes.
  if (info == 40) {
    uint32_t w, h, b, used;
    if (!hdr_u32(s, 18, &w) || !hdr_u32(s, 22, &h) || !hdr_u16(s, 28, &b) || !hdr_u32(s, 46, &used) ||
        !hdr_u32(s, 38, &v))
      return fail(kRasErrHeader, kImgBadFile);
    width = int32_t(w);
    height = int32_t(h);
    bpp = int32_t(b);
    colours = int32_t(used);
    // Turns dots per metre into dots per inch, rounded down: 11811 gives 299. Values that are
    // zero, negative or out of range fall back to 300, and the vertical value falls back to the
    // horizontal one.
    const int64_t r = int64_t(int32_t(v)) * 254 / 10000;
    s->x_res = r > 0 && r < 100000 ? int32_t(r) : 300;
    if (hdr_u32(s, 42, &v)) {
      const int64_t ry = int64_t(int32_t(v)) * 254 / 10000;
      s->y_res = ry > 0 && ry < 100000 ? int32_t(ry) : s->x_res;
    }
    entry = 4;
  } else if (info == 12) {
    uint32_t w, h, b;
    if (!hdr_u16(s, 18, &w) || !hdr_u16(s, 20, &h) || !hdr_u16(s, 24, &b)) return fail(kRasErrHeader, kImgBadFile);
    width = int32_t(w);
    // The 16 bit height is read as signed, so a negative one keeps its meaning of rows stored top
    // first.
    height = int32_t(int16_t(h));
    bpp = int32_t(b);
    s->x_res = s->y_res = 300;
    entry = 3;
  } else {
    return fail(kRasErrHeader, kImgBadFile);
  }
  s->bits = bpp;
  if (bpp != 1) return fail(kRasErrUnsupported, kImgBadFile);
  // A count of 0 stands for the full table, which is two colours at one bit; larger counts are cut
  // to that. A count of 1 is refused below.
  if (colours == 0 || colours > 2) colours = 2;
  // The two colours must be there; a table cut short is refused.
  const int64_t table = 14 + int64_t(info);
  uint8_t c[2][4];
  if (colours < 2 || !hdr_read(s, table, entry, c[0]) || !hdr_read(s, table + entry, entry, c[1]))
    return fail(kRasErrHeader, kImgBadFile);
  // Without a stated offset the pixels follow the table: 14 + 40 + 2 * 4 = 62 for the larger
  // header. An offset pointing into the table is refused.
  if (data_off == 0) data_off = uint32_t(table + 2 * entry);
  if (data_off < table + 2 * entry) return fail(kRasErrHeader, kImgBadFile);
  // A negative height stores the rows top first.
  s->bottom_up = height > 0;
  s->width = width;
  s->rows = height < 0 ? -height : height;
  if (height == INT32_MIN) return fail(kRasErrHeader, kImgBadFile);
  const int32_t b0 = c[0][0] + c[0][1] + c[0][2], b1 = c[1][0] + c[1][1] + c[1][2];
  // The brighter colour is found by adding the three components. If colour 1 is at least as bright
  // as colour 0, set bits are white and the rows are flipped; two equal colours count as that case
  // too.
  s->invert = b1 >= b0;
  s->codec = kCodecCopy;
  // Rows are padded to 4 bytes: 32 pixels take 4 bytes and 33 take 8.
  s->row_bytes = int32_t((int64_t(width) + 31) / 32 * 4);
  s->data_offset = data_off;
  return 0;
}

int32_t parse_sun(ReaderState* s) {
  s->big_endian = true;
  uint32_t v[8];
  for (int i = 0; i < 8; ++i)
    if (!hdr_u32(s, 4 * i, &v[i])) return fail(kRasErrHeader, kImgBadFile);
  s->width = int32_t(v[1]);
  s->rows = int32_t(v[2]);
  s->bits = int32_t(v[3]);
  // The pixels follow the 32 byte header and the colour map, whose length counts only when the map
  // type is 1.
  s->data_offset = 32 + (v[6] == 1 ? int64_t(v[7]) : 0);
  s->x_res = s->y_res = 300;
  // Types 0 and 1 are plain rows, padded to 2 bytes, and type 102 holds G4 data. The run-length
  // type 2 is refused with all others.
  if (v[5] == 0 || v[5] == 1) {
    s->codec = kCodecCopy;
    s->row_bytes = int32_t((int64_t(s->width) + 15) / 16 * 2);
  } else if (v[5] == 102) {
    s->codec = kCodecG4;
  } else {
    return fail(kRasErrHeader, kImgBadFile);
  }
  return 0;
}

// ---- strips and the stream ----

int32_t strip_of(const ReaderState* s, int32_t row) {
  const int32_t strips = int32_t(s->strip_offsets->size());
  // Rows behind the last declared strip count as part of it: with two strips of 10 rows, row 25
  // gives 2 and is brought back to 1. The division needs the positive strip height that
  // setup_strips provides.
  int32_t k = row / s->rows_per_strip;
  return k < strips ? k : strips - 1;
}

int32_t setup_strips(ReaderState* s) {
  // A missing strip height, or one larger than the image, means that one strip covers all rows.
  if (s->rows_per_strip <= 0 || s->rows_per_strip > s->rows) s->rows_per_strip = s->rows;
  if (s->rows_per_strip == 0) s->rows_per_strip = 1;
  // The other formats are treated as a single strip without a byte count, so the positioning and
  // decoding code has one case to handle.
  if (s->format != kFmtTiff) {
    s->strip_offsets->assign(1, s->data_offset);
    s->strip_counts->assign(1, -1);
  }
  const auto& off = *s->strip_offsets;
  const auto& cnt = *s->strip_counts;
  s->contiguous = true;
  for (size_t i = 1; i < off.size(); ++i)
    if (cnt[i - 1] < 0 || off[i] != off[i - 1] + cnt[i - 1]) s->contiguous = false;
  // Row groups: one per strip, or (one strip) 512 groups found as decoding passes them.
  const int32_t strips = int32_t(off.size());
  if (strips > 1) {
    s->group_len = s->rows_per_strip;
  } else {
    // Spreads the rows over at most 512 groups: 1000 rows give groups of 2, and so 500 of them.
    s->group_len = (s->rows + kIndexSize - 1) / kIndexSize;
    if (s->group_len == 0) s->group_len = 1;
  }
  s->groups = (s->rows + s->group_len - 1) / s->group_len;
  if (s->groups > kIndexSize) {
    // Many strips, or more rows than the strips declare: a group holds several whole
    // strips, enough of them that the groups fit the index.
    int32_t k = (strips + kIndexSize - 1) / kIndexSize;
    // Groups grow by whole strips. With 600 strips of 5 rows, k is 2 for the strips and need is 2
    // for the 3000 rows, so a group has 10 rows and 300 groups result.
    const int32_t need = ((s->rows + kIndexSize - 1) / kIndexSize + s->rows_per_strip - 1) / s->rows_per_strip;
    if (need > k) k = need;
    s->group_len = k * s->rows_per_strip;
    s->groups = (s->rows + s->group_len - 1) / s->group_len;
  }
  for (auto& g : s->group_start) g = -1;
  return 0;
}

void empty_stream(ReaderState* s, int64_t pos) {
  s->stream_pos = pos;
  s->stream_fill = 0;
  s->bit_pos = 0;
  // Keeps the rule that a zero byte follows the bytes held, here with none held.
  s->stream[0] = 0;
}

int64_t strip_end(const ReaderState* s, int32_t strip) {
  const int64_t c = (*s->strip_counts)[size_t(strip)];
  return c < 0 ? -1 : (*s->strip_offsets)[size_t(strip)] + c;
}

// Moves the undecoded bytes to the front and fills up to the buffer size from the file,
// never past the end of the current strip. 0, or -1 on a seek or read error.
int32_t refill(ReaderState* s) {
  // Whole consumed bytes are dropped, but the position inside the current byte must stay: at bit
  // 83 ten bytes go and bit_pos becomes 3.
  const int32_t keep_from = s->bit_pos >> 3;
  const int32_t kept = s->stream_fill - keep_from;
  std::memmove(s->stream, s->stream + keep_from, size_t(kept));
  s->stream_pos += keep_from;
  s->bit_pos &= 7;
  s->stream_fill = kept;
  int64_t want = kStreamSize - kept;
  const int64_t at = s->stream_pos + kept;
  // Keeps bytes of the next strip from being decoded as part of this one. When the strip is used
  // up nothing is left to read.
  if (s->stream_end >= 0 && at + want > s->stream_end) want = s->stream_end - at;
  if (want > 0) {
    if (!seek(s, at)) return -1;
    const size_t got = std::fread(s->stream + kept, 1, size_t(want), s->file);
    // Reaching the end of the file is no error and simply gives fewer bytes. decode_row notices
    // that nothing was added.
    if (std::ferror(s->file)) {
      s->error = EIO;
      return -1;
    }
    // Only the new bytes are turned round. Those moved to the front were turned when they were
    // read, and a second pass would undo it.
    if (s->fill_order == 2)
      for (size_t i = 0; i < got; ++i) s->stream[kept + int32_t(i)] = reverse_bits(s->stream[kept + int32_t(i)]);
    s->stream_fill += int32_t(got);
  }
  // The buffer is allocated 8 bytes larger than kStreamSize, so this byte has a place even when
  // the buffer is full.
  s->stream[s->stream_fill] = 0;
  return 0;
}

bool stream_exhausted(const ReaderState* s) {
  // Can be true only for a strip with a known end; otherwise the end shows when a refill brings
  // nothing new.
  return s->stream_end >= 0 && s->stream_pos + s->stream_fill >= s->stream_end;
}

int64_t stream_byte_pos(const ReaderState* s) { return s->stream_pos + (s->bit_pos >> 3); }

// Positions the stream at a byte of the file, keeping the buffer when it holds it.
void stream_at(ReaderState* s, int64_t pos, int64_t end) {
  s->stream_end = end;
  // A position just behind the last byte held does not count as held, so an empty buffer never
  // matches.
  if (pos >= s->stream_pos && pos < s->stream_pos + s->stream_fill) {
    s->bit_pos = int32_t(pos - s->stream_pos) * 8;
    return;
  }
  empty_stream(s, pos);
}

// Moves to a strip's first row. Clearing have_prev matters for G4, where a strip's first row must
// not refer to the last row of the strip before.
void start_strip(ReaderState* s, int32_t strip) {
  stream_at(s, (*s->strip_offsets)[size_t(strip)], strip_end(s, strip));
  s->have_prev = false;
  s->current_row = strip * s->rows_per_strip;
}

// Decoder for plain rows: returns the bits used, or -1 when the row is not all in the buffer,
// which makes decode_row fetch more. The width it is given includes the file's row padding.
int32_t copy_decode(void* state, const uint8_t* src, int32_t, int32_t bits, uint8_t* dst, int32_t,
                    int32_t* width, const uint8_t*) {
  const int32_t n = (*width + 7) / 8;
  if (bits < n * 8) return -1;
  if (dst) std::memcpy(dst, src, size_t(n));
  return n * 8;
}

int32_t mh_decode(void*, const uint8_t* src, int32_t src_bit, int32_t bits, uint8_t* dst, int32_t dst_bit,
                  int32_t* width, const uint8_t*) {
  if (dst) std::memset(dst, 0, size_t((*width + 7) / 8));
  return bm_decode_mh_row(src, src_bit, bits, dst, dst_bit, width);
}

// Decodes the row at the stream position into dst (or discards it). Bytes delivered, or
// a negative result (reported with code 6218).
int32_t decode_row(ReaderState* s, uint8_t* dst) {
  // The stream must already stand at current_row. Advancing current_row afterwards is left to the
  // caller.
  const int32_t strip = strip_of(s, s->current_row);
  // Applies when reading runs on from one strip into the next. After start_strip have_prev is
  // false, so the same strip is not started twice.
  if (s->current_row == strip * s->rows_per_strip && s->have_prev && !s->direct &&
      int32_t(s->strip_offsets->size()) > 1)
    start_strip(s, strip);  // each strip starts afresh
  // Byte-aligned codes learn the start of every row group they pass.
  const int32_t g = s->current_row / s->group_len;
  // G4 is left out because its rows are coded against the row above, so decoding cannot begin at
  // one in the middle of a strip.
  if (s->current_row % s->group_len == 0 && !s->direct && s->codec != kCodecG4 && g < kIndexSize &&
      s->group_start[g] < 0 && (s->bit_pos & 7) == 0)
    s->group_start[g] = stream_byte_pos(s);
  int32_t width = s->decode_width;
  int32_t r = -1;
  int failures = 0;
  for (;;) {
    const int32_t avail = s->stream_fill * 8 - s->bit_pos;
    if (avail > 0) {
      // The width is set anew for each try, since a failed one may have changed it. The last
      // argument is the stream buffer and not a decoded row: it is null only where no previous row
      // exists.
      width = s->decode_width;
      r = s->decode(s->g4, s->stream + (s->bit_pos >> 3), s->bit_pos & 7, avail, dst, 0, &width,
                    s->have_prev ? s->stream : nullptr);
      // A first failure may just mean that the buffer ends inside the row, so it is refilled and
      // the row tried once more from its start. A second failure is final.
      if (r >= 0 || ++failures > 1) break;
    }
    if (stream_exhausted(s)) break;
    const int32_t before = s->stream_fill - (s->bit_pos >> 3);
    if (refill(s) < 0) return fail(kRasErrRow, kImgBadFile);
    // Nothing was added, either at the end of the file or with the buffer already full, so another
    // try would give the same result.
    if (s->stream_fill - (s->bit_pos >> 3) == before) break;  // the file holds no more
  }
  if (r < 0) return fail(kRasErrRow, r);
  s->have_prev = true;
  // Moves on to the next row start: 13 bits used become 16 with byte alignment and stay 13 for G4,
  // where align is 1.
  s->bit_pos += (r + s->align - 1) / s->align * s->align;
  if (s->bit_pos > s->stream_fill * 8) s->bit_pos = s->stream_fill * 8;
  if (dst && s->invert)
    for (int32_t i = 0; i < (s->width + 7) / 8; ++i) dst[i] = uint8_t(~dst[i]);
  return (width + 7) / 8;
}

// Decodes and discards rows until the current row is `row`; false on failure.
bool skip_to(ReaderState* s, int32_t row) {
  while (s->current_row < row) {
    if (decode_row(s, nullptr) < 0) {
      // The stream now stands inside a broken row, so the position is given up and later calls
      // restart from a known place.
      s->current_row = kNotPositioned;
      return false;
    }
    ++s->current_row;
  }
  return true;
}

int32_t position(ReaderState* s, int32_t row) {
  // Plain rows need no decoding to be found. For a BMP of 3 rows stored bottom first, row 0 is
  // stored row 2 and lies two row sizes behind the start of the data.
  if (s->direct) {
    const int32_t strip = strip_of(s, row);
    const int32_t in_strip = row - strip * s->rows_per_strip;
    const int32_t stored = s->bottom_up ? s->rows - row - 1 : row;
    const int64_t pos = s->format == kFmtTiff ? (*s->strip_offsets)[size_t(strip)] + int64_t(in_strip) * s->row_bytes
                                              : s->data_offset + int64_t(stored) * s->row_bytes;
    stream_at(s, pos, -1);
    s->current_row = row;
    s->have_prev = true;
    return 0;
  }
  if (s->current_row == row) return 0;
  // The latest known start at or before the row, within the row's strip.
  const int32_t strip = strip_of(s, row);
  const int32_t strip_row = strip * s->rows_per_strip;
  // Carrying on from the current place is possible only inside the target's strip and when the
  // stream is still ahead of the row.
  const bool forward = s->current_row != kNotPositioned && s->current_row < row && s->current_row >= strip_row;
  int32_t from_row = strip_row;
  int64_t from_pos = (*s->strip_offsets)[size_t(strip)];
  if (s->codec != kCodecG4) {
    int32_t g = row / s->group_len;
    if (g >= kIndexSize) g = kIndexSize - 1;
    // Searches back for the nearest group whose start was learned earlier, without leaving the
    // strip.
    for (; g >= 0 && g * s->group_len >= strip_row; --g)
      if (s->group_start[g] >= 0) {
        from_row = g * s->group_len;
        from_pos = s->group_start[g];
        break;
      }
  }
  // Jumps only if that shortens the way: from row 50 to row 80 with row 70 known, 10 rows are
  // skipped instead of 30.
  if (!forward || from_row > s->current_row) {
    start_strip(s, strip);
    if (from_row != strip_row) {
      stream_at(s, from_pos, strip_end(s, strip));
      s->current_row = from_row;
    }
  }
  return skip_to(s, row) ? 0 : -1;
}

// Back to the state before a file is parsed, keeping the buffers, the open file, the flags and the
// selected page. The G4 decoder's pointer is not kept, so close_file has to run first or the
// decoder would be lost.
void reset_state(ReaderState* s) {
  const int32_t page = s->selected_page;
  const uint32_t flags = s->flags;
  FILE* f = s->file;
  auto* offs = s->strip_offsets;
  auto* cnts = s->strip_counts;
  uint8_t* stream = s->stream;
  std::memset(static_cast<void*>(s), 0, sizeof(ReaderState));
  s->selected_page = page;
  s->flags = flags;
  s->file = f;
  s->strip_offsets = offs;
  s->strip_counts = cnts;
  s->stream = stream;
  s->hdr_pos = -1;
  s->x_res = s->y_res = 300;
  s->res_unit = 2;
  s->samples = s->bits = s->bits_count = 1;
  s->fill_order = 1;
  s->current_row = kNotPositioned;
  s->align = 8;
  offs->clear();
  cnts->clear();
}

// Tells the formats apart by their first two bytes. An unrecognised file is refused without a
// report, so a caller can go on to try other readers.
int32_t read_header(ReaderState* s) {
  uint8_t b[2];
  if (!hdr_read(s, 0, 2, b)) return kImgBadFile;
  if (b[0] == 0x0A && (b[1] == 2 || b[1] == 3 || b[1] == 5)) s->format = kFmtPcx;
  else if (b[0] == 'B' && b[1] == 'M') s->format = kFmtBmp;
  else if ((b[0] == 'I' && b[1] == 'I') || (b[0] == 'M' && b[1] == 'M')) s->format = kFmtTiff;
  else if (b[0] == 0x59 && b[1] == 0xA6) s->format = kFmtSun;
  else return kImgBadFile;  // 0xDCDC pages and unknown formats are not read
  switch (s->format) {
    case kFmtTiff: return parse_tiff(s);
    case kFmtPcx: return parse_pcx(s);
    case kFmtBmp: return parse_bmp(s);
    default: return parse_sun(s);
  }
}

// Checks the image and chooses its codec.
int32_t check_image(ReaderState* s) {
  // The parsers do not all check the size themselves, so this covers every format. setup_strips
  // and the index arithmetic rely on it.
  if (s->samples != 1 || s->bits != 1 || s->width <= 0 || s->width > kMaxWidth || s->rows <= 0 ||
      s->rows > kRasMaxRows)
    return fail(kRasErrUnsupported, kImgBadFile);
  setup_strips(s);
  s->decode_width = s->width;
  switch (s->codec) {
    case kCodecCopy:
      if (s->format == kFmtTiff) s->row_bytes = (s->width + 7) / 8;
      // The padding counts as part of the row, so that decoding one row uses up exactly its bytes
      // in the file.
      s->decode_width = s->row_bytes * 8;
      s->decode = copy_decode;
      s->direct = true;
      break;
    case kCodecPackBits: s->decode = kRasPackbitsDecode; break;
    case kCodecPcx:
      s->decode = kRasPcxDecode;
      s->decode_width = s->row_bytes * 8;
      break;
    case kCodecMh: s->decode = mh_decode; break;
    default:
      s->decode = kRasG4Decode;
      // G4 codes run on from row to row without filling up the last byte.
      s->align = 1;
      break;
  }
  return 0;
}

int32_t open_file(ReaderState* s, const char* path) {
  s->file = path && *path ? std::fopen(path, "rb") : nullptr;
  return s->file ? 0 : -1;
}

// May be called repeatedly, as both pointers are cleared. The decoder goes with the file because
// its reference row belongs to that page.
void close_file(ReaderState* s) {
  if (s->g4) {
    ras_g4_close(s->g4);
    s->g4 = nullptr;
  }
  if (s->file) {
    std::fclose(s->file);
    s->file = nullptr;
  }
}

int32_t ext_next_changes(ImageSource* src, uint16_t* changes) { return ras_reader_next_changes(src, changes); }
int32_t ext_select_page(ImageSource* src, const char* path, int32_t page) {
  return ras_reader_select_page(src, path, page);
}
int32_t slot_nothing(ImageSource*, int32_t, int32_t) { return 0; }
int32_t slot_spare(ImageSource*) { return 0; }

const ImageSourceOps kReaderOps = {ras_reader_open,     ras_reader_close,   ras_reader_seek_row,
                                   ras_reader_read_rows, ras_reader_release, slot_nothing,
                                   slot_spare};

// A null path leaves the stored one in place, which lets open use the path given when the reader
// was created. Longer paths are cut to 260 characters and always terminated.
void copy_path(ImageSource* src, const char* path) {
  if (!path) return;
  std::strncpy(src->path, path, 260);
  src->path[260] = 0;
  src->params.path = src->path;
}

}  // namespace

// Searches the chained tables in order and returns the first entry with the code, or null. The
// caller must cast the function back to its real signature.
ImageSourceExtFn image_source_ext(const ImageSource* src, int32_t code) {
  for (const ImageSourceExtTable* t = src ? src->ext : nullptr; t; t = t->next)
    for (int32_t i = 0; i < t->count; ++i)
      if (t->entries[i].code == code) return t->entries[i].fn;
  return nullptr;
}

// Builds the reader without touching the file: path and mode are just stored for the later open
// call.
ImageSource* ras_open_reader(const char* path, const void*, uint32_t mode) {
  auto* session = static_cast<ReaderSession*>(img_alloc(sizeof(ReaderSession)));
  if (!session) return nullptr;
  ImageSource* src = &session->src;
  src->ops = &kReaderOps;
  copy_path(src, path);
  src->params.mode = mode;
  auto* s = static_cast<ReaderState*>(img_alloc(sizeof(ReaderState)));
  auto* offs = new (std::nothrow) std::vector<int64_t>();
  auto* cnts = new (std::nothrow) std::vector<int64_t>();
  auto* stream = static_cast<uint8_t*>(img_alloc(kStreamSize + 8));
  // The allocations are checked together, so whichever of them failed, the others are given back
  // and no half-built reader gets out.
  if (!s || !offs || !cnts || !stream) {
    img_free(s);
    delete offs;
    delete cnts;
    img_free(stream);
    img_free(session);
    return nullptr;
  }
  s->strip_offsets = offs;
  s->strip_counts = cnts;
  s->stream = stream;
  // Must come before the reset, which carries the selected page over instead of setting it.
  s->selected_page = -1;
  reset_state(s);
  src->params.state = s;
  if (!src->ext) {
    session->entries[0] = {reinterpret_cast<ImageSourceExtFn>(ext_next_changes), kExtNextRowChanges};
    session->entries[1] = {reinterpret_cast<ImageSourceExtFn>(ext_select_page), kExtSelectPage};
    session->table = {2, session->entries, nullptr};
    src->ext = &session->table;
    // Notes that the table belongs to this record, so that release detaches it.
    s->flags |= 1;
  }
  return src;
}

int32_t ras_close_reader(ImageSource* src) {
  if (!src) return -1;
  // Release frees the state and the stream but not the session, which holds the operations'
  // argument itself and goes last.
  src->ops->release(src);
  img_free(src);
  return 0;
}

int32_t ras_reader_open(ImageSource* src, const char* path) {
  ReaderState* s = state_of(src);
  if (!s) return kImgOutOfMemory;
  // Allows a reader to be opened again. The decoder and file have to go before the reset forgets
  // the decoder.
  close_file(s);
  reset_state(s);
  copy_path(src, path);
  // A failed open leaves these sizes at 0 instead of those of an earlier file.
  src->params.width = src->params.rows = src->params.bytes_per_row = src->params.total_bytes = 0;
  if (!(src->params.mode & 1)) return fail(kRasErrModeFlags, kImgNoFile);
  if (open_file(s, src->params.path) < 0) return fail(kRasErrOpen, kImgNoFile);
  int32_t r = read_header(s);
  if (r == 0) r = check_image(s);
  if (r == 0 && s->codec == kCodecG4) {
    // Made after check_image, so the width has been checked by then.
    s->g4 = ras_g4_open(img_host().alloc, img_host().free, s->width);
    if (!s->g4) r = kImgOutOfMemory;
  }
  if (r == 0) r = position(s, 0) < 0 ? -1 : 0;
  if (r == 0 && s->error) r = -1;
  // Closing the file here makes later seek and read calls answer kImgNoFile.
  if (r != 0) {
    close_file(s);
    return r;
  }
  int32_t bpr = (s->width + 7) / 8;
  // Sun rows are reported with their 2 byte padding: 9 pixels give 24 / 8 = 3, rounded down to 2,
  // and 17 give 4.
  if (s->format == kFmtSun) bpr = ((s->width + 15) / 8) & ~1;
  if (s->format == kFmtBmp) bpr = s->row_bytes;
  src->params.width = s->width;
  src->params.rows = s->rows;
  src->params.bytes_per_row = bpr;
  src->params.total_bytes = bpr * s->rows;
  src->params.resolution = s->x_res;
  return 0;
}

// Gives up the file but keeps the state, so the reader can be opened again or asked for another
// page.
int32_t ras_reader_close(ImageSource* src) {
  ReaderState* s = state_of(src);
  if (!s) return 0;
  close_file(s);
  return 0;
}

int32_t ras_reader_seek_row(ImageSource* src, int32_t row) {
  ReaderState* s = state_of(src);
  if (!s || !s->file) return kImgNoFile;
  if (row < 0 || row > s->rows) return kImgNoFile;
  if (row == s->rows) {
    // The stream is not moved. Any row asked for later lies before this one, so position starts
    // afresh and does not continue from here.
    s->current_row = row;
    return 0;
  }
  return position(s, row) < 0 ? -1 : 0;
}

int32_t ras_reader_read_rows(ImageSource* src, uint8_t* dst, int32_t count, int32_t stride) {
  ReaderState* s = state_of(src);
  if (!s || !s->file) return kImgNoFile;
  int32_t done = 0;
  while (done < count) {
    // The marker for a lost position is itself a large number and must not be taken for the end of
    // the image.
    if (s->current_row >= s->rows && s->current_row != kNotPositioned) break;
    const int32_t row = s->current_row == kNotPositioned ? 0 : s->current_row;
    // Does nothing when the stream already stands at the row. For plain rows it computes the
    // offset each time, which is what reads a BMP from the bottom up.
    if (position(s, row) < 0) return done ? done : -1;
    const int32_t n = decode_row(s, dst);
    if (n == 0) break;
    // Rows already delivered are reported as a success, and the next call meets the failing row
    // again and returns its error.
    if (n < 0) return done ? done : n;
    ++s->current_row;
    ++done;
    dst += stride;
  }
  return done;
}

int32_t ras_reader_release(ImageSource* src) {
  ReaderState* s = state_of(src);
  if (!s) return 0;
  close_file(s);
  if ((s->flags & 1) && src->ext) src->ext = nullptr;  // the table lives in the session record
  delete s->strip_offsets;
  delete s->strip_counts;
  img_free(s->stream);
  img_free(s);
  // Later calls on this source then find no state and return early, so a second release does
  // nothing.
  src->params.state = nullptr;
  return 0;
}

// Delivers the next row as the columns where the colour changes and advances by one row, like a
// read. It needs G4, whose decoder keeps this list as the reference for the following row.
int32_t ras_reader_next_changes(ImageSource* src, uint16_t* changes) {
  ReaderState* s = state_of(src);
  if (!s || !s->file) return kImgNoFile;
  if (s->format != kFmtTiff || s->codec != kCodecG4) return -1;
  if (s->current_row >= s->rows) return -1;
  const int32_t row = s->current_row == kNotPositioned ? 0 : s->current_row;
  if (position(s, row) < 0) return -1;
  const int32_t n = decode_row(s, nullptr);
  if (n < 0) return n;
  // The row just decoded is the decoder's reference now.
  const uint16_t* list = ras_g4_reference(s->g4);
  int32_t i = 0;
  // Copies up to and including the first value that reaches the width, which ends the list. The
  // caller's array must have room for that closing entry too.
  do {
    changes[i] = list[i];
  } while (list[i++] < s->width);
  ++s->current_row;
  return s->width;
}

// Counts the pages in a pass of its own and stores the choice for the next open. The page now open
// is closed in any case. If the selection fails, an earlier choice stays in force, as the reset
// keeps it.
int32_t ras_reader_select_page(ImageSource* src, const char* path, int32_t page) {
  ReaderState* s = state_of(src);
  if (!s) return kImgNoFile;
  close_file(s);
  reset_state(s);
  if (open_file(s, path ? path : src->params.path) < 0) return fail(kRasErrOpen, kImgNoFile);
  uint8_t b[2];
  uint32_t magic = 0;
  int32_t count = -1;
  if (hdr_read(s, 0, 2, b) && ((b[0] == 'I' && b[1] == 'I') || (b[0] == 'M' && b[1] == 'M'))) {
    s->big_endian = b[0] == 'M';
    if (hdr_u16(s, 2, &magic) && magic == 42) {
      // With no directory to fill in, the walk only counts.
      count = walk_tiff(s, -1, nullptr);
      if (count < 0) fail(kRasErrDirectory, -1);
    }
  }
  close_file(s);
  if (count < 0 || page < 0 || page >= count) return -1;
  s->selected_page = page;
  return count;
}
