// Whole-image operations on 1-bit images: byte and 32-bit word work throughout.
#include "engine/bits/bitimage.h"

#include <array>
#include <cstring>

#include "engine/base/err.h"
#include "engine/base/record_pool.h"

namespace {

// A second name for the header's mirror table. Looking up a byte reverses its eight pixels, so a
// half turn needs one lookup per byte instead of eight bit moves.
constexpr const std::array<uint8_t, 256>& kMirror = kBitMirror;

// Each pair of neighbouring bits ORed into one: 8 pixels -> 4 (factor 2), 8 -> 2
// (factor 4), 8 -> 1 (factor 8), right-aligned.
constexpr std::array<uint8_t, 256> make_or_pairs(int factor) {
  // Example with factor 2 and i = 0x90 (10 01 00 00 in cells): the first two cells are non-zero,
  // so bits 3 and 2 are set and the entry is 0x0C.
  std::array<uint8_t, 256> t{};
  int outs = 8 / factor;
  for (int i = 0; i < 256; ++i) {
    int v = 0;
    for (int k = 0; k < outs; ++k) {
      int cell = (i >> (8 - factor * (k + 1))) & ((1 << factor) - 1);
      if (cell) v |= 1 << (outs - 1 - k);
    }
    t[size_t(i)] = uint8_t(v);
  }
  return t;
}
constexpr std::array<uint8_t, 256> kOr2 = make_or_pairs(2);
constexpr std::array<uint8_t, 256> kOr4 = make_or_pairs(4);
constexpr std::array<uint8_t, 256> kOr8 = make_or_pairs(8);

inline uint32_t load_be32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
inline void store_be32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

// Transposes a 32 x 32 bit block: word r bit 31 - c (row r, column c) goes to word c
// bit 31 - r. Mask-and-shift exchange of 16-, 8-, 4-, 2- and 1-bit sub-blocks.
void transpose32(uint32_t a[32]) {
  // m selects the low j bits of every 2j-bit group. The loop step halves j first and then derives
  // the next mask: 0x0000FFFF ^ (0x0000FFFF << 8) = 0x00FF00FF.
  uint32_t m = 0x0000FFFFu;
  for (int j = 16; j != 0; j >>= 1, m ^= (m << j)) {
    // The step visits just the k whose bit j is clear, so k + j is always the partner row and no
    // pair is swapped twice. With j = 8, k goes 0 to 7, then 16 to 23.
    for (int k = 0; k < 32; k = (k + j + 1) & ~j) {
      // XOR exchange: t holds the differing bits between the low half-groups of row k and the high
      // half-groups of row k + j. Applying t to both swaps them without a second block.
      uint32_t t = (a[k] ^ (a[k + j] >> j)) & m;
      a[k] ^= t;
      a[k + j] ^= t << j;
    }
  }
}

// Allocates the descriptor and row_bytes in one block and sets every descriptor field. The row
// bytes are not cleared here, so each caller has to write them.
BitImage* new_image(const AllocatorTable* at, int64_t row_bytes) {
  // The size arrives as 64 bits and is checked before the narrowing to int32_t below, so an
  // oversized product is reported instead of wrapping to a small block.
  if (row_bytes < 0 || row_bytes > 0x7fffffff - int64_t(sizeof(BitImage))) {
    err_report(kModPage, kSevError, 145);
    return nullptr;
  }
  auto* img = static_cast<BitImage*>(eng_block_alloc(at, int32_t(sizeof(BitImage) + row_bytes)));
  if (!img) {
    err_report(kModPage, kSevError, 145);
    return nullptr;
  }
  img->rows = reinterpret_cast<uint8_t*>(img) + sizeof(BitImage);
  img->height = img->width = img->bytes_per_row = img->resolution = 0;
  img->reserved = 0;
  return img;
}

// Rounds up twice, first to whole source words and then to whole reduced words. 312 bytes are 78
// words; by 4 that makes 20 words, or 80 bytes, enough for 640 pixels.
int32_t reduced_stride(int32_t bytes_per_row, int32_t factor) {
  return 4 * (((bytes_per_row + 3) / 4 + factor - 1) / factor);
}

// Half turn in place of an image of height x bytes per row whose pixels fill `width`.
void turn_180_in_place(uint8_t* rows, int32_t height, int32_t width, int32_t bpr) {
  // Works inwards from both ends. The test is <= so that the middle row of an odd height is also
  // reversed; it meets itself and takes the a == b branch.
  for (int32_t top = 0, bottom = height - 1; top <= bottom; ++top, --bottom) {
    uint8_t* a = rows + int64_t(top) * bpr;
    uint8_t* b = rows + int64_t(bottom) * bpr;
    if (a == b) {
      for (int32_t i = 0, j = bpr - 1; i <= j; ++i, --j) {
        uint8_t t = kMirror[a[i]];
        a[i] = kMirror[a[j]];
        a[j] = t;
      }
    } else {
      // Byte i of the lower row trades places with byte bpr - 1 - i of the upper row, both
      // mirrored. Each byte is touched once, so one temporary is enough.
      for (int32_t i = 0; i < bpr; ++i) {
        uint8_t t = kMirror[a[bpr - 1 - i]];
        a[bpr - 1 - i] = kMirror[b[i]];
        b[i] = t;
      }
    }
  }
  // The pad pixels are now at the left of every row: move the pixels left.
  int32_t pad = 8 * bpr - width;
  // A width of exactly 8 * bpr has no pad and is finished after the reversal.
  if (pad <= 0) return;
  // For width 10 in 4 bytes the pad is 22 pixels: a move by 2 bytes, then by 6 bits.
  int32_t shift_bytes = pad / 8, shift_bits = pad % 8;
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* r = rows + int64_t(y) * bpr;
    // The ranges overlap, hence memmove. The former pad falls off the left end and zeros enter on
    // the right, so the result has white pad whatever the source pad held.
    if (shift_bytes) {
      std::memmove(r, r + shift_bytes, size_t(bpr - shift_bytes));
      std::memset(r + bpr - shift_bytes, 0, size_t(shift_bytes));
    }
    if (shift_bits) {
      // Runs left to right because each byte takes its low bits from the next one, which must
      // still be unshifted.
      for (int32_t i = 0; i < bpr - 1; ++i) r[i] = uint8_t((r[i] << shift_bits) | (r[i + 1] >> (8 - shift_bits)));
      r[bpr - 1] = uint8_t(r[bpr - 1] << shift_bits);
    }
  }
}

}  // namespace

BitImage* bm_reduce(const AllocatorTable* at, int32_t factor, int32_t height, int32_t width,
                    int32_t bytes_per_row, int32_t resolution) {
  if (factor != 4 && factor != 8) return nullptr;
  int32_t h = (height + factor - 1) / factor;
  int32_t w = (width + factor - 1) / factor;
  int32_t stride = reduced_stride(bytes_per_row, factor);
  // The row area is rounded up to whole groups of 32 rows: 877 reduced rows get room for 896.
  int64_t bytes = int64_t((h + 31) / 32) * 32 * stride;
  BitImage* img = new_image(at, bytes);
  if (!img) return nullptr;
  std::memset(img->rows, 0, size_t(bytes));
  img->height = int16_t(h);
  img->width = int16_t(w);
  img->bytes_per_row = int16_t(stride);
  img->resolution = int16_t(resolution / factor);
  return img;
}

// Copies height x stride bytes as they are, pad included, so a stride that is not a multiple of 4
// is kept too. Unlike the turns it also carries over reserved.
BitImage* bm_copy(const AllocatorTable* at, const BitImage* image) {
  int64_t bytes = int64_t(image->height) * image->bytes_per_row;
  BitImage* img = new_image(at, bytes);
  if (!img) return nullptr;
  if (bytes > 0) std::memcpy(img->rows, image->rows, size_t(bytes));
  img->height = image->height;
  img->width = image->width;
  img->bytes_per_row = image->bytes_per_row;
  img->resolution = image->resolution;
  img->reserved = image->reserved;
  return img;
}

int32_t bm_turn_rows_ccw(const uint8_t* rows, int32_t width, int32_t height, int32_t bpr, uint8_t* out,
                         int32_t out_capacity, int32_t* out_bpr) {
  // Rows are read as 32-bit words, so the stride must be whole words, and the width must fit in
  // it.
  if (bpr <= 0 || bpr % 4 != 0 || width < 0 || height < 0 || width > 8 * bpr) return -1;
  const int32_t words = bpr / 4;              // B
  const int32_t out_words = (height + 31) / 32;  // D
  // The output takes width rows of 4 * out_words bytes. As width is at most 8 * bpr, this bound
  // covers even a row without pad. A 10 x 33 image with stride 4 needs 256 bytes of capacity,
  // though its pixels fill 80.
  if (int64_t(out_capacity) < int64_t(out_words) * 32 * bpr) return -1;
  const int32_t ostride = 4 * out_words;
  uint32_t block[32];
  // Each band of 32 source rows becomes one word column of the output, built block by block along
  // the band.
  for (int32_t j = 0; j < out_words; ++j) {
    const int32_t y0 = 32 * j;
    const int32_t band = height - y0 < 32 ? height - y0 : 32;
    for (int32_t k = 0; k < words; ++k) {
      const int32_t xb = 32 * k;
      // Words that hold nothing but pad have no output row to go to.
      if (xb >= width) break;
      // Rows below the image are taken as zero rather than read, which keeps the source access in
      // bounds and makes the pad of the last output word white.
      for (int32_t r = 0; r < 32; ++r)
        block[r] = r < band ? load_be32(rows + int64_t(y0 + r) * bpr + 4 * k) : 0u;
      transpose32(block);
      // block[c] is source column xb + c: output row W - 1 - (xb + c), word column j.
      const int32_t cols = width - xb < 32 ? width - xb : 32;
      // Only real columns are stored; a pad column would give a negative output row. With width 40
      // the second block has 8 columns, and source columns 32 to 39 go to output rows 7 down to 0.
      for (int32_t c = 0; c < cols; ++c) store_be32(out + int64_t(width - 1 - xb - c) * ostride + 4 * j, block[c]);
    }
  }
  if (out_bpr) *out_bpr = ostride;
  return 0;
}

int32_t bm_turn_rows_180(const uint8_t* rows, int32_t width, int32_t height, int32_t bpr, uint8_t* out,
                         int32_t out_capacity, int32_t* out_bpr) {
  if (bpr <= 0 || bpr % 4 != 0 || width < 0 || height < 0 || width > 8 * bpr) return -1;
  if (int64_t(out_capacity) < int64_t(height) * bpr) return -1;
  // The half turn works in place, so the rows are copied first and the source stays unchanged.
  if (height > 0) std::memcpy(out, rows, size_t(int64_t(height) * bpr));
  turn_180_in_place(out, height, width, bpr);
  if (out_bpr) *out_bpr = bpr;
  return 0;
}

// Builds the clockwise turn from a counter-clockwise one and a half turn: (x, y) goes to (y,
// W-1-x), then to (H-1-y, x).
int32_t bm_turn_rows_cw(const uint8_t* rows, int32_t width, int32_t height, int32_t bpr, uint8_t* out,
                        int32_t out_capacity, int32_t* out_bpr) {
  int32_t ostride = 0;
  if (bm_turn_rows_ccw(rows, width, height, bpr, out, out_capacity, &ostride) != 0) return -1;
  // The intermediate image is already turned: it has `width` rows of `height` pixels, so the two
  // arguments change places.
  turn_180_in_place(out, width, height, ostride);
  if (out_bpr) *out_bpr = ostride;
  return 0;
}

int32_t bm_turn_rows(int32_t type, const uint8_t* rows, int32_t height, int32_t width, int32_t bpr,
                     uint8_t* out, int32_t out_capacity, int32_t* out_bpr) {
  switch (type) {
    case kTurnCcw:
      return bm_turn_rows_ccw(rows, width, height, bpr, out, out_capacity, out_bpr);
    case kTurn180:
      return bm_turn_rows_180(rows, width, height, bpr, out, out_capacity, out_bpr);
    case kTurnCw:
      return bm_turn_rows_cw(rows, width, height, bpr, out, out_capacity, out_bpr);
    default:
      return type;
  }
}

namespace {

BitImage* turn_image(const AllocatorTable* at, const BitImage* image, int32_t type) {
  const int32_t bpr = image->bytes_per_row;
  // Checked before allocating, so a refused stride costs no block and leaves no report.
  if (bpr <= 0 || bpr % 4 != 0) return nullptr;
  const int32_t h = image->height, w = image->width;
  // Exactly the capacity that the row turns demand. For quarter turns this can exceed height x
  // stride of the finished image; the surplus stays in the block.
  int64_t bytes = type == kTurn180 ? int64_t(h) * bpr : int64_t((h + 31) / 32) * 32 * bpr;
  BitImage* img = new_image(at, bytes);
  if (!img) return nullptr;
  int32_t ostride = 0;
  // Arguments the row turn refuses, such as a width beyond the stride, end here, and the new block
  // must be released.
  if (bm_turn_rows(type, image->rows, h, w, bpr, img->rows, int32_t(bytes), &ostride) != 0) {
    eng_block_free(at, img);
    return nullptr;
  }
  img->height = int16_t(type == kTurn180 ? h : w);
  img->width = int16_t(type == kTurn180 ? w : h);
  img->bytes_per_row = int16_t(ostride);
  img->resolution = image->resolution;
  return img;
}

}  // namespace

BitImage* bm_turn_ccw(const AllocatorTable* at, const BitImage* image) { return turn_image(at, image, kTurnCcw); }
BitImage* bm_turn_180(const AllocatorTable* at, const BitImage* image) { return turn_image(at, image, kTurn180); }
BitImage* bm_turn_cw(const AllocatorTable* at, const BitImage* image) { return turn_image(at, image, kTurnCw); }

int32_t bm_despeckle(const uint8_t* rows, int32_t height, int32_t width, int32_t bpr, uint8_t* out) {
  if (height <= 0 || bpr <= 0) return 0;
  // Border rows lack a neighbour row and are copied. An image of two rows is therefore copied
  // whole and the loop below does not run.
  std::memcpy(out, rows, size_t(bpr));
  if (height == 1) return 0;
  const int64_t last = int64_t(height - 1) * bpr;
  std::memcpy(out + last, rows + last, size_t(bpr));
  for (int32_t y = 1; y < height - 1; ++y) {
    const uint8_t* u = rows + int64_t(y - 1) * bpr;
    const uint8_t* c = u + bpr;
    const uint8_t* d = c + bpr;
    uint8_t* o = out + int64_t(y) * bpr;
    // The end bytes have no byte beyond them to supply neighbours, so they are kept as they are.
    o[0] = c[0];
    if (bpr > 1) o[bpr - 1] = c[bpr - 1];
    for (int32_t i = 1; i < bpr - 1; ++i) {
      if (!c[i]) {
        o[i] = 0;
        continue;
      }
      // Pixels next to this byte in the three rows: bit 0 of the left bytes and bit 7 of the right
      // bytes.
      uint32_t left = uint32_t(u[i - 1] | c[i - 1] | d[i - 1]) & 1u;
      uint32_t right = uint32_t(u[i + 1] | c[i + 1] | d[i + 1]) >> 7;
      uint32_t col = uint32_t(u[i] | c[i] | d[i]);
      // Sets a bit wherever one of the eight neighbours is black. c[i] enters only shifted, so a
      // pixel can't vouch for itself: a lone 0x10 gives n = 0x28 and vanishes, while 0x18 gives
      // 0x3C and stays.
      uint32_t n = u[i] | d[i] | (col >> 1) | (left << 7) | ((col << 1) & 0xFF) | right;
      o[i] = uint8_t(c[i] & n);
    }
  }
  return 0;
}

// Each result byte depends only on the same byte of both operands, so target and source may be the
// same buffer.
#define BM_LOGIC(name, expr)                                                         \
  int32_t name(uint8_t* t, const uint8_t* s, int32_t rows, int32_t bpr) {            \
    const int64_t n = int64_t(rows) * bpr;                                           \
    for (int64_t i = 0; i < n; ++i) t[i] = uint8_t(expr);                            \
    return 0;                                                                        \
  }
BM_LOGIC(bm_and, t[i] & s[i])
BM_LOGIC(bm_and_not, t[i] & ~s[i])
BM_LOGIC(bm_or, t[i] | s[i])
BM_LOGIC(bm_xor, t[i] ^ s[i])
#undef BM_LOGIC

BitImage* bm_or_reduce(const AllocatorTable* at, int32_t factor, const BitImage* image) {
  if (factor != 2 && factor != 4 && factor != 8) return nullptr;
  const int32_t bpr = image->bytes_per_row;
  // Bottom rows that don't fill a cell are dropped: 35 rows reduced by 4 give 8, and the last 3
  // are not looked at.
  const int32_t h = image->height / factor;
  const int32_t stride = reduced_stride(bpr, factor);
  BitImage* img = new_image(at, int64_t(h) * stride);
  if (!img) return nullptr;
  img->height = int16_t(h);
  img->width = int16_t((image->width + factor - 1) / factor);
  img->bytes_per_row = int16_t(stride);
  img->resolution = int16_t(image->resolution / factor);
  const std::array<uint8_t, 256>& table = factor == 2 ? kOr2 : factor == 4 ? kOr4 : kOr8;
  const int32_t per_byte = 8 / factor;  // output pixels per source byte
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* o = img->rows + int64_t(y) * stride;
    // Needed because blank source bytes are skipped below and the others are ORed in.
    std::memset(o, 0, size_t(stride));
    const uint8_t* src = image->rows + int64_t(y) * factor * bpr;
    for (int32_t i = 0; i < bpr; ++i) {
      uint8_t b = 0;
      // Merges the cell rows first, so that one table lookup per source byte then merges the
      // columns. Pad bits take part as well, so black pad would darken a partly filled last cell.
      for (int32_t r = 0; r < factor; ++r) b |= src[int64_t(r) * bpr + i];
      if (!b) continue;
      const int32_t x = i * per_byte;  // first output pixel of this byte
      const uint32_t v = table[b];
      // Several source bytes share an output byte. With factor 4, byte 5 starts at pixel 10, so
      // its two pixels are shifted by 4 into output byte 1.
      o[x >> 3] |= uint8_t(v << (8 - per_byte - (x & 7)));
    }
  }
  return img;
}

int32_t bm_turn_cells(int32_t type, int32_t cell_size, const uint8_t* cells, int32_t rows, int32_t columns,
                      uint8_t* out, int32_t* rows_out, int32_t* columns_out) {
  if (type < 1 || type > 3) return -1;
  const int32_t nr = type == kTurn180 ? rows : columns;
  const int32_t nc = type == kTurn180 ? columns : rows;
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < columns; ++c) {
      int32_t tr, tc;
      if (type == kTurnCcw) {
        tr = columns - 1 - c;
        tc = r;
      } else if (type == kTurn180) {
        tr = rows - 1 - r;
        tc = columns - 1 - c;
      } else {
        tr = c;
        tc = rows - 1 - r;
      }
      // The target index uses the turned column count nc. In a 2 x 3 grid turned clockwise, cell
      // (1, 2) goes to (2, 0), index 4. `out` must not overlap `cells`, or cells would be
      // overwritten before they are read.
      std::memcpy(out + (int64_t(tr) * nc + tc) * cell_size, cells + (int64_t(r) * columns + c) * cell_size,
                  size_t(cell_size));
    }
  if (rows_out) *rows_out = nr;
  if (columns_out) *columns_out = nc;
  return 0;
}
