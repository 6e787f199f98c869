/*
 * Assembles a raster file in three steps: creation reserves space with a provisional header, each
 * added row goes through a scratch copy into a bit buffer, and the close flushes the rest and
 * fills in what was unknown before. Rows are appended to the stream in order, so nothing else may
 * move its position between creation and close. The format decides padding, colour sense and bit
 * order, while an optional encoder decides how a row is coded. The first failure sets a lasting
 * flag that makes later rows fail and the close report an error.
 */
#include "app/images/raster_writer.h"

#include <algorithm>
#include <cstring>
#include <vector>

// The buffer, the stream and the encoder's state belong to the caller; row_sizes and scratch
// belong to the writer. Bits below bit_pos are pending output, and data_bytes counts only what has
// been flushed, without the header.
struct RasterWriter {
  int32_t format;
  int32_t compression;
  RowEncoder encoder;
  uint8_t* buffer;
  int32_t buffer_bits;
  int32_t width;      // as announced (Microsoft Paint 2: rounded up to 16)
  int32_t src_width;  // of the rows handed in
  int32_t bytes_per_row;  // bytes of a row as stored (copied or handed to the encoder)
  int32_t rows_announced;
  int32_t rows_written;
  int32_t x_resolution, y_resolution;
  bool big_endian;
  bool invert;
  bool bit_reverse;
  int32_t bit_pos;
  int32_t align_mask;
  int64_t data_bytes;
  uint16_t* row_sizes;  // bytes per coded row, while there is room; null for Group 4
  int32_t row_size_count;
  uint8_t* scratch;  // the row as stored: copied, padded, inverted
  FILE* out;
  ImgFreeFn free;
  bool failed;
};

namespace {

// Header 8, entry count 2, 18 entries of 12 bytes, next-directory offset 4 and two 8-byte
// resolutions: 8 + 2 + 216 + 4 + 16 = 246. Adding an entry shifts this and the fixed offsets from
// 226 on in build_header.
constexpr int32_t kTiffDataOffset = 246;
// Equals 4095 whole bytes, so a coded row's size fits a 16-bit entry of row_sizes.
constexpr int32_t kMaxEncoderBits = 32760;

// A header image built field by field in the format's byte order.
class Header {
 public:
  Header(size_t size, bool big_endian) : b_(size, 0), be_(big_endian) {}
  void u8(size_t at, uint32_t v) { b_[at] = static_cast<uint8_t>(v); }
  // Writing 0x1234 at offset 4 stores 12 34 in big-endian order and 34 12 otherwise.
  void u16(size_t at, uint32_t v) {
    b_[at + (be_ ? 1 : 0)] = static_cast<uint8_t>(v);
    b_[at + (be_ ? 0 : 1)] = static_cast<uint8_t>(v >> 8);
  }
  void u32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b_[at + (be_ ? 3 - i : i)] = static_cast<uint8_t>(v >> (8 * i));
  }
  void bytes(size_t at, const char* s, size_t n) { std::memcpy(&b_[at], s, n); }
  uint16_t word(size_t at) const {
    return be_ ? static_cast<uint16_t>((b_[at] << 8) | b_[at + 1]) : static_cast<uint16_t>(b_[at] | (b_[at + 1] << 8));
  }
  const std::vector<uint8_t>& data() const { return b_; }

 private:
  std::vector<uint8_t> b_;
  bool be_;
};

bool write_all(FILE* f, const void* p, size_t n) { return n == 0 || std::fwrite(p, 1, n, f) == n; }

// Swaps nibbles, then bit pairs, then neighbouring bits: 0x16 becomes 0x61, 0x94 and finally 0x68.
uint8_t reverse_bits(uint8_t b) {
  b = static_cast<uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = static_cast<uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return static_cast<uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

// A result of -1 marks a compression this format cannot name; known_combination turns it into a
// refusal before any header is built.
int32_t sun_type(int32_t compression) {
  switch (compression) {
    case kRasNone: return 1;
    case kRasPackBits: return 301;
    case kRasMh: return 300;
    case kRas2dRead: return 302;
    case kRasRawFfff: return 2;
    case kRasG4: return 102;  // read back as a Group 4 stream
    default: return -1;
  }
}

int32_t tiff_compression(int32_t compression) {
  switch (compression) {
    case kRasNone: return 1;
    case kRasPackBits: return 32773;
    case kRasMh: return 2;
    case kRas2dRead: return 65534;
    case kRasRawFfff: return 65535;
    case kRasG4: return 4;
    default: return -1;
  }
}

// Builds the header of the writer's format for `rows` rows. For TIFF with strip
// arrays, `strips_at` is where the offsets array starts (0: one strip).
Header build_header(const RasterWriter* w, int32_t rows, uint32_t strips_at) {
  // This is 0 when the provisional header is built, and the full size of the flushed image data at
  // the close.
  const uint32_t data = static_cast<uint32_t>(w->data_bytes);
  switch (w->format) {
    case kRasSun: {
      Header h(32, true);
      h.u32(0, 0x59A66A95u);
      h.u32(4, static_cast<uint32_t>(w->width));
      h.u32(8, static_cast<uint32_t>(rows));
      h.u32(12, 1);
      h.u32(16, data);
      h.u32(20, static_cast<uint32_t>(sun_type(w->compression)));
      return h;
    }
    case kRasTiff: {
      Header h(kTiffDataOffset, false);
      h.bytes(0, "II", 2);
      h.u16(2, 42);
      h.u32(4, 8);
      h.u16(8, 18);
      size_t at = 10;
      // Entries are laid down in sequence, 12 bytes apart, and TIFF wants them in ascending tag
      // order, so a new one has to go in at its sorted place and raise the count of 18.
      auto entry = [&](uint32_t tag, uint32_t type, uint32_t count, uint32_t value) {
        h.u16(at, tag);
        h.u16(at + 2, type);
        h.u32(at + 4, count);
        if (type == 3 && count == 1) h.u16(at + 8, value);
        else h.u32(at + 8, value);
        at += 12;
      };
      const bool per_row = strips_at != 0;
      const uint32_t n = static_cast<uint32_t>(rows);
      entry(254, 4, 1, 0);
      entry(256, 3, 1, static_cast<uint32_t>(w->width));
      entry(257, 3, 1, n);
      entry(258, 3, 1, 1);
      entry(259, 3, 1, static_cast<uint32_t>(tiff_compression(w->compression)));
      // Photometric value 0 means that a 0 bit is white, which is why TIFF rows are stored without
      // inversion.
      entry(262, 3, 1, 0);
      entry(266, 3, 1, 1);
      entry(273, 4, per_row ? n : 1, per_row ? strips_at : kTiffDataOffset);
      entry(274, 3, 1, 1);
      entry(277, 3, 1, 1);
      entry(278, 4, 1, per_row ? 1 : n);
      entry(279, 4, per_row ? n : 1, per_row ? strips_at + 4 * n : data);
      entry(280, 3, 1, 0);
      entry(281, 3, 1, 1);
      // Resolutions are fractions kept outside the directory: 230 and 238 are the offsets where
      // the numerator and denominator pairs are written below.
      entry(282, 5, 1, 230);
      entry(283, 5, 1, 238);
      entry(284, 3, 1, 1);
      entry(296, 3, 1, 2);
      h.u32(226, 0);
      h.u32(230, static_cast<uint32_t>(w->x_resolution));
      h.u32(234, 1);
      h.u32(238, static_cast<uint32_t>(w->y_resolution));
      h.u32(242, 1);
      return h;
    }
    case kRasPcx: {
      Header h(128, false);
      h.u8(0, 0x0A);
      h.u8(1, 2);
      h.u8(2, 1);
      h.u8(3, 1);
      h.u16(8, static_cast<uint32_t>(w->width - 1));
      h.u16(10, static_cast<uint32_t>(rows - 1));
      h.u16(12, static_cast<uint32_t>(w->x_resolution));
      h.u16(14, static_cast<uint32_t>(w->y_resolution));
      h.u8(65, 1);
      h.u16(66, static_cast<uint32_t>(w->bytes_per_row));
      h.u16(70, static_cast<uint32_t>(rows));
      return h;
    }
    case kRasGem: {
      Header h(16, true);
      // The width is given as stored bytes times 8, so a page 17 pixels wide is announced as 24.
      const uint32_t v[8] = {1, 8, 1, 2, 165, 200, static_cast<uint32_t>(w->bytes_per_row * 8),
                             static_cast<uint32_t>(rows)};
      for (int i = 0; i < 8; ++i) h.u16(size_t(2 * i), v[i]);
      return h;
    }
    case kRasPaint1:
    case kRasPaint2: {
      const bool two = w->format == kRasPaint2;
      Header h(32, false);
      h.bytes(0, two ? "LinS" : "DanM", 4);
      h.u16(4, static_cast<uint32_t>(w->bytes_per_row * 8));
      h.u16(6, static_cast<uint32_t>(rows));
      if (two) {
        h.u16(8, 38);
        h.u16(10, 48);
        h.u16(12, static_cast<uint32_t>(w->x_resolution));
        h.u16(14, static_cast<uint32_t>(w->y_resolution));
        h.u16(16, static_cast<uint32_t>(w->bytes_per_row * 8));
        h.u16(18, static_cast<uint32_t>(rows));
      }
      // XOR of the first 12 words, stored as the 13th, so that XOR over all 13 gives 0. It has to
      // come after the other fields are set.
      uint16_t sum = 0;
      for (int i = 0; i < 12; ++i) sum ^= h.word(size_t(2 * i));
      h.u16(24, sum);
      return h;
    }
    case kRasScannerRaw: {
      Header h(256, false);
      h.bytes(0, "MICROTEK SCANNER300", 19);
      h.u8(24, 1);
      h.u16(25, static_cast<uint32_t>(rows));
      h.u16(27, static_cast<uint32_t>(w->width));
      return h;
    }
    default: {  // kRasDcdc
      Header h(512, false);
      h.u16(0, 0xDCDC);
      h.u16(6, static_cast<uint32_t>(rows));
      h.u16(8, static_cast<uint32_t>(w->width));
      h.u16(10, 1);
      h.u16(12, 5);
      h.u16(16, static_cast<uint32_t>(w->y_resolution));
      h.u16(18, static_cast<uint32_t>(w->x_resolution));
      // Header size plus image data, which is the length of the finished file.
      h.u32(28, data + 512);
      return h;
    }
  }
}

// Leaves the stream just behind the header. Both calls build a header of the same size, so the
// rewrite at the close does not touch the data that follow.
bool write_header(RasterWriter* w, const Header& h) {
  if (std::fseek(w->out, 0, SEEK_SET) != 0) return false;
  return write_all(w->out, h.data().data(), h.data().size());
}

// Writes the buffer's whole bytes; a partial last byte moves to the front.
bool flush_buffer(RasterWriter* w) {
  // Only whole bytes are written, because the next row may continue inside the last one.
  const int32_t whole = w->bit_pos / 8;
  if (w->bit_reverse)
    for (int32_t i = 0; i < whole; ++i) w->buffer[i] = reverse_bits(w->buffer[i]);
  if (!write_all(w->out, w->buffer, static_cast<size_t>(whole))) return false;
  w->data_bytes += whole;
  const int32_t rest = w->bit_pos & 7;
  // Has to be read before the buffer's start is cleared, as it may lie within those four bytes.
  const uint8_t partial = rest ? w->buffer[whole] : 0;
  std::memset(w->buffer, 0, 4);
  w->buffer[0] = partial;
  w->bit_pos = rest;
  return true;
}

int32_t free_bits(const RasterWriter* w) { return w->buffer_bits - w->bit_pos; }

bool known_combination(int32_t format, int32_t compression, bool has_encoder) {
  const bool coded = compression == kRasPackBits || compression == kRasPcxRle ||
                     compression == kRasPaintRle || compression == kRasG4;
  if (coded != has_encoder) return false;  // a coded compression needs its encoder, and only it
  switch (format) {
    case kRasSun: return sun_type(compression) >= 0;
    case kRasTiff: return tiff_compression(compression) >= 0;
    // This format has no way here to hold uncompressed rows.
    case kRasDcdc: return has_encoder;
    case kRasPcx: case kRasGem: case kRasPaint1: case kRasScannerRaw: case kRasPaint2: return true;
    default: return false;
  }
}

}  // namespace

int32_t ras_writer_buffer_for(int32_t width) {
  // Group 4 takes at most about 6 bits a pixel, the byte codes at most twice the row.
  const int64_t bytes = static_cast<int64_t>(width) + 2 * ((static_cast<int64_t>(width) + 15) / 8) + 64;
  // For 1728 pixels the sum is 1728 + 2 * 217 + 64 = 2226 bytes; 1000 pixels give 1316, which is
  // raised to 2000.
  return bytes < 2000 ? 2000 : static_cast<int32_t>(bytes);
}

RasterWriter* ras_writer_create(int32_t format, int32_t compression, RowEncoder encoder, uint8_t* buffer,
                                int32_t buffer_size, int32_t width, int32_t rows, int32_t x_resolution,
                                int32_t y_resolution, FILE* out, ImgAllocFn alloc, ImgFreeFn free) {
  if (!out || !buffer || buffer_size < 8 || width <= 0 || width > 65535 || rows < 0 || rows > 65535) return nullptr;
  if (!known_combination(format, compression, encoder.fn != nullptr)) return nullptr;
  // The allocator has to return zeroed memory: bit_pos, data_bytes, the row counters, failed and
  // the two pointers are not set here, and the cleanup below tests those pointers.
  auto* w = static_cast<RasterWriter*>(alloc(sizeof(RasterWriter)));
  if (!w) return nullptr;
  w->format = format;
  w->compression = compression;
  w->encoder = encoder;
  w->buffer = buffer;
  // Clamped so that the bit count stays within 32 bits; the limit is still a multiple of 8.
  w->buffer_bits = buffer_size > (INT32_MAX / 8) ? INT32_MAX - 7 : buffer_size * 8;
  w->src_width = width;
  w->width = format == kRasPaint2 ? (width + 15) / 16 * 16 : width;
  // Sun raster and PCX rows are stored at an even byte count (PCX records it).
  w->bytes_per_row = (format == kRasSun || format == kRasPcx) ? (width + 15) / 16 * 2 : (w->width + 7) / 8;
  w->rows_announced = rows;
  w->x_resolution = x_resolution;
  w->y_resolution = y_resolution;
  w->big_endian = format == kRasSun || format == kRasGem;
  w->invert = format == kRasPcx || format == kRasPaint1 || format == kRasPaint2;
  w->bit_reverse = format == kRasDcdc;
  w->align_mask = (format == kRasTiff && (compression == kRasMh || compression == kRas2dRead)) ? 7 : 0;
  w->out = out;
  w->free = free;
  std::memset(buffer, 0, 4);
  bool ok = true;
  // Group 4 rows may end inside a byte, so they have no byte size of their own to record.
  if (compression != kRasG4 && rows > 0) {
    w->row_sizes = static_cast<uint16_t*>(alloc(static_cast<uint32_t>(rows) * 2u));
    ok = w->row_sizes != nullptr;
  }
  if (ok) {
    w->scratch = static_cast<uint8_t*>(alloc(static_cast<uint32_t>(w->bytes_per_row) + 4u));
    ok = w->scratch != nullptr;
  }
  if (ok) {
    const Header h = build_header(w, rows, 0);
    ok = write_header(w, h);
    // Microsoft Paint 2 keeps a row-size word per row between header and data.
    if (ok && format == kRasPaint2) {
      // Reserves the table's full size now, so that the close can fill it in without moving any
      // data.
      std::vector<uint8_t> zeros(static_cast<size_t>(rows) * 2, 0);
      ok = write_all(out, zeros.data(), zeros.size());
    }
    ok = ok && std::fflush(out) == 0;
  }
  if (!ok) {
    // The buffer and the stream stay with the caller on failure.
    if (w->row_sizes) free(w->row_sizes);
    if (w->scratch) free(w->scratch);
    free(w);
    return nullptr;
  }
  return w;
}

int32_t ras_writer_put_row(RasterWriter* w, const uint8_t* row, int32_t row_index) {
  if (!w || w->failed) return -1;
  // The row as stored: copied, padded to its stored length, inverted where 1 is white.
  const int32_t given = (w->src_width + 7) / 8;
  // Clearing first makes the added padding bytes white; the inversion below then turns them into 1
  // bits together with the pixels.
  std::memset(w->scratch, 0, static_cast<size_t>(w->bytes_per_row) + 4);
  std::memcpy(w->scratch, row, static_cast<size_t>(given));
  if (w->invert)
    for (int32_t i = 0; i < w->bytes_per_row; ++i) w->scratch[i] = static_cast<uint8_t>(~w->scratch[i]);
  const bool raw = w->format == kRasScannerRaw;
  const int32_t prefix = raw ? 24 : 0;
  // Makes room for an uncompressed row and its prefix. Coded rows can come out larger, which the
  // retry below handles.
  if (free_bits(w) < w->bytes_per_row * 8 + prefix && !flush_buffer(w)) {
    w->failed = true;
    return -1;
  }
  int32_t bits;
  if (w->encoder.fn) {
    // Byte codes keep their 16-bit row sizes; a Group 4 row may use the whole buffer.
    const int32_t cap_limit = w->compression == kRasG4 ? INT32_MAX : kMaxEncoderBits;
    auto encode = [&]() {
      const int32_t at = w->bit_pos + prefix;
      // Clears only from a byte boundary; otherwise the first byte still holds the last bits of
      // the previous row.
      if ((at & 7) == 0) std::memset(w->buffer + at / 8, 0, std::min<int32_t>(4, (w->buffer_bits - at) / 8));
      int32_t cap = free_bits(w) - prefix;
      if (cap > cap_limit) cap = cap_limit;
      if (cap < 0) return -1;
      // Byte codes code the whole stored row (padding included), Group 4 the pixels.
      const int32_t bits_in = w->compression == kRasG4 ? w->src_width : w->bytes_per_row * 8;
      return w->encoder.fn(w->encoder.state, w->scratch, 0, bits_in, w->buffer, at, cap, row_index);
    };
    bits = encode();
    // The first attempt may fail only because of pending rows, so the same row is tried once more
    // after a flush. bit_pos has not moved, so anything the failed attempt left behind is not
    // counted as output.
    if (bits < 0) {
      if (!flush_buffer(w)) {
        w->failed = true;
        return -1;
      }
      bits = encode();
      if (bits < 0) {
        w->failed = true;  // a row that does not fit even an empty buffer spoils the file
        return bits;
      }
    }
  } else {
    if (free_bits(w) < w->bytes_per_row * 8 + prefix) {
      w->failed = true;  // the row is larger than the whole buffer
      return -1;
    }
    bits = w->bytes_per_row * 8;
    std::memcpy(w->buffer + (w->bit_pos + prefix) / 8, w->scratch, static_cast<size_t>(w->bytes_per_row));
  }
  const int32_t row_bytes = (bits + 7) / 8;
  // Each scanner row starts with a marker byte and its length, low byte first. They are filled in
  // after coding, in the 24 bits kept free, because the length is known only now.
  if (raw) {
    uint8_t* p = w->buffer + w->bit_pos / 8;
    p[0] = w->compression != kRasNone ? 36 : 4;
    p[1] = static_cast<uint8_t>(row_bytes);
    p[2] = static_cast<uint8_t>(row_bytes >> 8);
    bits += 24;
  }
  // Rows beyond the announced number are written but get no size entry, which makes the close fall
  // back to a single strip for TIFF.
  if (w->row_sizes && w->row_size_count < w->rows_announced)
    w->row_sizes[w->row_size_count++] = static_cast<uint16_t>(row_bytes);
  if (w->align_mask || raw) bits = (bits + 7) & ~7;
  w->bit_pos += bits;
  ++w->rows_written;
  return bits;
}

// Even after a failure the writer's memory is released, so the pointer must not be used again
// whatever the result.
int32_t ras_writer_close(RasterWriter* w) {
  if (!w) return -1;
  int32_t result = w->failed ? -1 : 0;
  if (result == 0 && w->format == kRasDcdc) {
    // The two codes take 24 bits. After a flush at most 7 bits are pending, and the 8-byte minimum
    // buffer has room.
    if (free_bits(w) < 24 && !flush_buffer(w)) result = -2;
    if (result == 0) {
      // End of block: two end-of-line codes.
      for (int i = 0; i < 2; ++i) {
        for (int k = 0; k < 12; ++k) {
          const int32_t p = w->bit_pos++;
          if (k == 11) w->buffer[p / 8] |= static_cast<uint8_t>(0x80 >> (p & 7));
          else w->buffer[p / 8] &= static_cast<uint8_t>(~(0x80 >> (p & 7)));
        }
      }
    }
  }
  if (result == 0) {
    // Rounding up lets the flush, which writes whole bytes only, include the last partial byte.
    w->bit_pos = (w->bit_pos + 7) & ~7;
    if (!flush_buffer(w)) result = -2;
  }
  if (result == 0 && std::fflush(w->out) != 0) result = -3;
  if (result == 0) {
    const int64_t data_end = (w->format == kRasTiff ? kTiffDataOffset : 0) + w->data_bytes;
    uint32_t strips_at = 0;
    // Separate strips need a recorded size for each written row; Group 4 has no sizes and
    // therefore stays one strip.
    const bool per_row = w->format == kRasTiff && w->row_sizes && w->rows_written > 0 &&
                         w->row_size_count == w->rows_written;
    if (per_row) {
      // Strip arrays after the image data: offsets, then byte counts.
      strips_at = static_cast<uint32_t>(data_end);
      Header arrays(static_cast<size_t>(w->rows_written) * 8, false);
      uint32_t off = kTiffDataOffset;
      // Rows of 10, 12 and 8 bytes get the offsets 246, 256 and 268. The data end at 276, where
      // the offsets start, and the byte counts follow at 288.
      for (int32_t i = 0; i < w->rows_written; ++i) {
        arrays.u32(size_t(i) * 4, off);
        arrays.u32(size_t(w->rows_written + i) * 4, w->row_sizes[i]);
        off += w->row_sizes[i];
      }
      // Comes before the header rewrite, while the stream still stands at the end of the data.
      if (!write_all(w->out, arrays.data().data(), arrays.data().size())) result = -1;
    }
    // Paint 1 keeps the header from creation, and with it the announced row count.
    if (result == 0 && w->format != kRasPaint1) {
      if (!write_header(w, build_header(w, w->rows_written, strips_at))) result = -1;
      if (result == 0 && w->format == kRasPaint2) {
        // Sized by the announced rows, exactly the space reserved at creation; rows that were not
        // delivered keep a size of 0. The header rewrite has just left the stream at the table's
        // start.
        Header table(static_cast<size_t>(w->rows_announced) * 2, false);
        for (int32_t i = 0; i < w->row_size_count; ++i) table.u16(size_t(i) * 2, w->row_sizes[i]);
        if (!write_all(w->out, table.data().data(), table.data().size())) result = -1;
      }
    }
    if (result == 0 && std::fflush(w->out) != 0) result = -3;
  }
  // Copied out first, since the last call frees the structure that holds it.
  ImgFreeFn f = w->free;
  if (w->row_sizes) f(w->row_sizes);
  if (w->scratch) f(w->scratch);
  f(w);
  return result;
}
