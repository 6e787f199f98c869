// The kit's file writers. Each format is built in a byte vector: TIFF as image data then a
// little-endian directory per page, chained in list order; PCX as a 128-byte header, rows of
// one plane per channel coded by the PCX run-length encoder, and a 256-entry palette after an
// 8-bit image; PNG as IHDR, pHYs, one zlib-compressed IDAT of filter-0 rows, and IEND. The
// bitmap is first brought to the depth asked for (a copy, so the caller's bitmap never
// changes); rows are read in display order whatever the bitmap's row order.
#include "platform/imaging/imaging_write.h"

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "app/images/rle_codecs.h"
#include "platform/imaging/imaging_save.h"

namespace {

// Guards the entry points that take a bitmap: null, an unset allocation flag and a null data
// pointer all count as no bitmap.
bool allocated(const KitBitmap* bm) { return bm && (bm->flags & kKitAllocated) && bm->data; }

// Row y counted from the top.
const uint8_t* top_row(const KitBitmap* bm, int32_t y) {
  // In a bottom-up bitmap of height 4, display row 0 is stored row 3 and display row 3 is stored
  // row 0.
  const int32_t r = bm->row_order == kKitBottomUp ? bm->height - 1 - y : y;
  // The product is taken in 64 bits, since row times line length can pass the 32-bit range on a
  // large bitmap.
  return bm->data + int64_t(r) * bm->bytes_per_line;
}

// Integer brightness from 0 to 255: the weights add up to 1000 and the 500 rounds to nearest, so
// white gives 255500 / 1000 = 255.
int32_t luma(const uint8_t* rgb) { return (rgb[0] * 299 + rgb[1] * 587 + rgb[2] * 114 + 500) / 1000; }

// True only when palette entry i is the grey (i, i, i) for all 256 entries, so that an index can
// be read directly as a brightness.
bool grey_identity(const KitBitmap* bm) {
  for (int32_t i = 0; i < 256; ++i)
    if (bm->palette[i][0] != i || bm->palette[i][1] != i || bm->palette[i][2] != i) return false;
  return true;
}

// A copy of `bm` at `bits` (0 keeps the depth): 1 by the kit's half-brightness threshold.
int32_t copy_at_depth(const KitBitmap* bm, int32_t bits, KitBitmap* out) {
  if (bits == 1) return kit_copy_1bit(out, bm);
  int32_t r = kit_copy(out, bm);
  // Conversion runs on the copy, and only when the depth really changes. If either step fails, the
  // copy is freed here, so callers free it only after success.
  if (r >= 0 && bits != 0 && bits != bm->bits_per_pixel) r = kit_convert_bits(out, bits);
  if (r < 0) kit_free(out);
  return r;
}

// The row bytes of display row y: 24-bit pixels red first.
void display_row(const KitBitmap* bm, int32_t y, uint8_t* out) {
  // Bits are rounded up to whole bytes: 37 pixels take 5 bytes at 1 bit and 111 at 24 bits. `out`
  // must have room for that many; the bitmap's own line padding is left behind.
  const int32_t n = int32_t((int64_t(bm->width) * bm->bits_per_pixel + 7) / 8);
  std::memcpy(out, top_row(bm, y), size_t(n));
  if (bm->bits_per_pixel == 24 && bm->colour_order == kKitBgr)
    for (int32_t x = 0; x < bm->width; ++x) std::swap(out[3 * x], out[3 * x + 2]);
}

// Overwrites bytes already in the vector, low byte first; the caller must have grown it to at
// least `at` + 2.
void put16(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  v[at] = uint8_t(x);
  v[at + 1] = uint8_t(x >> 8);
}
void put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  put16(v, at, x & 0xFFFF);
  put16(v, at + 2, x >> 16);
}
// Unlike put16 and put32 this grows the vector and puts the high byte first, as PNG wants its
// integers.
void append32be(std::vector<uint8_t>& v, uint32_t x) {
  for (int s = 24; s >= 0; s -= 8) v.push_back(uint8_t(x >> s));
}

// ---- TIFF ----

struct TiffEntry {
  // The fields stand in the order a directory entry holds them: 2 + 2 + 4 + 4 = 12 bytes, which is
  // the step used when the directory is written.
  uint16_t tag, type;
  uint32_t count;
  uint32_t value;  // the value itself (SHORT/LONG of count 1) or an offset
};

// Appends one page (data, out-of-line values, directory) and returns the directory's
// offset; `next_link` is where the previous directory's next-offset field lies (0: the
// header's first-directory field at 4).
int32_t tiff_page(std::vector<uint8_t>& file, const KitBitmap* bm, bool grey_photometric, int32_t page, int32_t pages,
                  size_t next_link) {
  std::vector<uint8_t> strip;
  uint16_t compression = 1, photometric = 1, samples = 1;
  if (bm->bits_per_pixel == 1) {
    const int32_t r = kit_encode_g4(bm, false, &strip);
    if (r < 0) return r;
    compression = 4;
    photometric = 0;  // 1 is black, as the coding has it
  } else {
    const int32_t n = bm->width * bm->bits_per_pixel / 8;
    // The rows are packed with no padding between them, so the whole page forms a single strip of
    // n * height bytes.
    strip.resize(size_t(n) * size_t(bm->height));
    for (int32_t y = 0; y < bm->height; ++y) display_row(bm, y, &strip[size_t(y) * size_t(n)]);
    if (bm->bits_per_pixel == 24) {
      photometric = 2;
      samples = 3;
    } else if (!grey_photometric || !grey_identity(bm)) {
      // An 8-bit page is written with its palette unless the caller asked for grey and the palette
      // is the plain grey ramp. With any other palette, indices read as brightness would show the
      // wrong shades.
      photometric = 3;
    }
  }
  // TIFF wants offsets to be even, so an odd file length gets one zero byte before the next block
  // starts.
  auto align = [&file] {
    if (file.size() & 1) file.push_back(0);
  };
  align();
  const uint32_t strip_at = uint32_t(file.size());
  file.insert(file.end(), strip.begin(), strip.end());
  align();
  uint32_t bits_at = 0, res_at = 0, map_at = 0;
  // Three 16-bit sample depths take 6 bytes and cannot fit an entry's 4-byte value field, so they
  // are stored apart and reached by offset.
  if (samples == 3) {
    bits_at = uint32_t(file.size());
    for (int i = 0; i < 3; ++i) file.insert(file.end(), {8, 0});
  }
  const bool resolution = bm->x_res > 0 && bm->y_res > 0;
  if (resolution) {
    res_at = uint32_t(file.size());
    // Two fractions of 8 bytes each, numerator then denominator 1: the horizontal resolution
    // first, the vertical 8 bytes after it.
    file.resize(file.size() + 16);
    put32(file, res_at, uint32_t(bm->x_res));
    put32(file, res_at + 4, 1);
    put32(file, res_at + 8, uint32_t(bm->y_res));
    put32(file, res_at + 12, 1);
  }
  if (photometric == 3) {
    map_at = uint32_t(file.size());
    file.resize(file.size() + 3 * 256 * 2);
    // All the reds come first, then the greens, then the blues. Multiplying by 257 spreads 8 bits
    // over 16: 255 becomes 65535 and 128 becomes 32896.
    for (int32_t c = 0; c < 3; ++c)
      for (int32_t i = 0; i < 256; ++i) put16(file, map_at + size_t(2 * (c * 256 + i)), bm->palette[i][c] * 257u);
  }
  // A TIFF directory must be sorted by tag. The optional entries pushed below continue the
  // ascending order, so a new tag has to go in at its sorted place.
  std::vector<TiffEntry> e = {
      {254, 4, 1, pages > 1 ? 2u : 0u},
      {256, 4, 1, uint32_t(bm->width)},
      {257, 4, 1, uint32_t(bm->height)},
      {258, 3, samples, samples == 3 ? bits_at : uint32_t(bm->bits_per_pixel)},
      {259, 3, 1, compression},
      {262, 3, 1, photometric},
      {273, 4, 1, strip_at},
      {277, 3, 1, samples},
      {278, 4, 1, uint32_t(bm->height)},
      {279, 4, 1, uint32_t(strip.size())},
  };
  if (resolution) {
    e.push_back({282, 5, 1, res_at});
    e.push_back({283, 5, 1, res_at + 8});
    e.push_back({296, 3, 1, 2});
  }
  // Two 16-bit numbers share the value field, the page counted from 0 and then the total. The
  // second of three pages gives 1 | 3 << 16, written as the bytes 1 0 3 0.
  if (pages > 1) e.push_back({297, 3, 2, uint32_t(page) | uint32_t(pages) << 16});
  if (photometric == 3) e.push_back({320, 3, 3 * 256, map_at});
  align();
  const size_t dir = file.size();
  // Entry count, entries, then a 4-byte next-directory offset. That offset stays zero, which ends
  // the chain, until a following page fills it in.
  file.resize(dir + 2 + 12 * e.size() + 4, 0);
  put16(file, dir, uint32_t(e.size()));
  for (size_t i = 0; i < e.size(); ++i) {
    const size_t at = dir + 2 + 12 * i;
    put16(file, at, e[i].tag);
    put16(file, at + 2, e[i].type);
    put32(file, at + 4, e[i].count);
    if (e[i].type == 3 && e[i].count == 1)
      put16(file, at + 8, e[i].value);
    else
      put32(file, at + 8, e[i].value);
  }
  // Links this directory in only now that its position is known, by patching the field the
  // previous page or the header left at zero.
  put32(file, next_link, uint32_t(dir));
  return int32_t(dir + 2 + 12 * e.size());  // where this directory's next-offset field lies
}

int32_t encode_tiff(const KitBitmap* const* pages, int32_t count, int32_t format, int32_t bits,
                    const KitSaveOptions* options, std::vector<uint8_t>* out) {
  out->assign({'I', 'I', 42, 0, 0, 0, 0, 0});
  // Offset 4 is the header's first-directory field. Each page then hands back the position of its
  // own next-offset field for the page after it.
  size_t link = 4;
  for (int32_t p = 0; p < count; ++p) {
    KitBitmap page{};
    // Pages are converted, written and freed one at a time, so only one working copy exists at
    // once. The bilevel format overrides `bits`.
    int32_t r = copy_at_depth(pages[p], format == kKitSaveTiffBilevel ? 1 : bits, &page);
    if (r < 0) return r;
    const bool grey = options && (options->flags & kKitSaveGrey);
    r = tiff_page(*out, &page, grey, p, count, link);
    kit_free(&page);
    if (r < 0) return r;
    if (out->size() > 0xFFFFFFF0u) return kKitTooBig;
    link = size_t(r);
  }
  return kKitOk;
}

// ---- PCX ----

int32_t encode_pcx(const KitBitmap* bm, std::vector<uint8_t>* out) {
  // The PCX header stores its dimensions in 16-bit fields.
  if (bm->width > 65535 || bm->height > 65535) return kKitTooBig;
  const int32_t planes = bm->bits_per_pixel == 24 ? 3 : 1;
  const int32_t plane_bytes = bm->bits_per_pixel == 1 ? (bm->width + 7) / 8 : bm->width;
  const int32_t line = (plane_bytes + 1) & ~1;  // PCX rows hold an even count of bytes
  std::vector<uint8_t>& v = *out;
  v.assign(128, 0);
  v[0] = 10;
  v[1] = 5;
  v[2] = 1;
  v[3] = uint8_t(bm->bits_per_pixel == 1 ? 1 : 8);
  // The header holds the last column and row, not the size: a width of 37 is stored as 36. The
  // first column and row stay zero from the assign above.
  put16(v, 8, uint32_t(bm->width - 1));
  put16(v, 10, uint32_t(bm->height - 1));
  // A resolution that is unset or too large for 16 bits is written as 0.
  put16(v, 12, uint32_t(bm->x_res > 0 && bm->x_res < 65536 ? bm->x_res : 0));
  put16(v, 14, uint32_t(bm->y_res > 0 && bm->y_res < 65536 ? bm->y_res : 0));
  if (bm->bits_per_pixel == 1)
    for (int i = 0; i < 2; ++i) std::memcpy(&v[size_t(16 + 3 * i)], bm->palette[i], 3);
  v[65] = uint8_t(planes);
  put16(v, 66, uint32_t(line));
  put16(v, 68, bm->bits_per_pixel == 8 && grey_identity(bm) ? 2 : 1);
  // `coded` allows two bytes for each input byte, the worst case of the run-length code, where a
  // lone high value needs a count byte before it.
  std::vector<uint8_t> row(size_t(bm->width) * 3 + 4), plane(size_t(line) + 4), coded(size_t(line) * 2 + 8);
  for (int32_t y = 0; y < bm->height; ++y) {
    display_row(bm, y, row.data());
    for (int32_t p = 0; p < planes; ++p) {
      // Clearing first makes the padding byte of an odd-length row zero.
      std::fill(plane.begin(), plane.end(), 0);
      if (planes == 1) {
        std::memcpy(plane.data(), row.data(), size_t(plane_bytes));
      } else {
        // Picks one channel out of the interleaved pixels; display_row has put red first, so the
        // planes come out red, green, blue.
        for (int32_t x = 0; x < bm->width; ++x) plane[size_t(x)] = row[size_t(3 * x + p)];
      }
      // The encoder is given its lengths in bits and its result is divided by 8 to get bytes. Each
      // plane of each row is coded by its own call, so no run crosses from one into the next.
      const int32_t n = ras_pcx_encode(plane.data(), 0, line * 8, coded.data(), 0, int32_t(coded.size()) * 8, y);
      if (n < 0) return kKitBadImage;
      v.insert(v.end(), coded.begin(), coded.begin() + n / 8);
    }
  }
  if (bm->bits_per_pixel == 8) {
    // The byte 12 marks the 768 palette bytes that end the file.
    v.push_back(12);
    for (int32_t i = 0; i < 256; ++i) v.insert(v.end(), bm->palette[i], bm->palette[i] + 3);
  }
  return kKitOk;
}

// ---- PNG (1 bit) ----

void png_chunk(std::vector<uint8_t>& v, const char* type, const std::vector<uint8_t>& body) {
  // The length counts the body alone, while the checksum covers the type and the body but not the
  // length. That is why `start` is taken after the length is appended.
  append32be(v, uint32_t(body.size()));
  const size_t start = v.size();
  v.insert(v.end(), type, type + 4);
  v.insert(v.end(), body.begin(), body.end());
  append32be(v, uint32_t(crc32(0, &v[start], uInt(v.size() - start))));
}

int32_t encode_png1(const KitBitmap* bm, std::vector<uint8_t>* out) {
  // PNG grey of 1 bit: 0 black. The kit's index whose colour is darker becomes 0.
  const bool flip = luma(bm->palette[1]) < luma(bm->palette[0]);
  const int32_t n = (bm->width + 7) / 8;
  // Mask for the last byte of a row: at width 37 five bits are used, giving 0xF8; at a multiple of
  // 8 the whole byte is kept.
  const uint8_t keep = uint8_t(bm->width & 7 ? 0xFF << (8 - (bm->width & 7)) : 0xFF);
  std::vector<uint8_t> raw;
  raw.reserve(size_t(n + 1) * size_t(bm->height));
  for (int32_t y = 0; y < bm->height; ++y) {
    raw.push_back(0);
    const uint8_t* row = top_row(bm, y);
    for (int32_t i = 0; i < n; ++i) raw.push_back(uint8_t(flip ? ~row[i] : row[i]));
    // Flipping turns clear padding bits into ones, so the bits past the width are cleared after
    // the flip.
    raw.back() &= keep;
  }
  // `packed` goes in as the buffer's capacity and comes back as the compressed length, to which
  // `z` is then cut.
  uLongf packed = compressBound(uLong(raw.size()));
  std::vector<uint8_t> z(packed);
  if (compress2(z.data(), &packed, raw.data(), uLong(raw.size()), 6) != Z_OK) return kKitNoMemory;
  z.resize(packed);
  std::vector<uint8_t>& v = *out;
  v.assign({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'});
  std::vector<uint8_t> ihdr;
  append32be(ihdr, uint32_t(bm->width));
  append32be(ihdr, uint32_t(bm->height));
  ihdr.insert(ihdr.end(), {1, 0, 0, 0, 0});
  png_chunk(v, "IHDR", ihdr);
  if (bm->x_res > 0 && bm->y_res > 0) {
    std::vector<uint8_t> phys;
    // Dots per inch times 10000 / 254, rounded: 300 becomes 11811.
    append32be(phys, uint32_t(bm->x_res * 10000.0 / 254 + 0.5));  // pixels per metre
    append32be(phys, uint32_t(bm->y_res * 10000.0 / 254 + 0.5));
    phys.push_back(1);
    png_chunk(v, "pHYs", phys);
  }
  png_chunk(v, "IDAT", z);
  png_chunk(v, "IEND", {});
  return kKitOk;
}

}  // namespace

KitSaveOptions kit_default_save_options() { return KitSaveOptions{0}; }

// `out` is emptied once the arguments pass and is complete only when the result is not negative.
// TIFF makes its own copies page by page; PCX and PNG work on one converted here.
int32_t kit_encode(const KitBitmap* bm, int32_t format, int32_t bits, int32_t quality, const KitSaveOptions* options,
                   std::vector<uint8_t>* out) {
  if (!allocated(bm) || !out || (bits != 0 && bits != 1 && bits != 8 && bits != 24)) return kKitBadArgument;
  out->clear();
  if (format == kKitSaveTiff || format == kKitSaveTiffBilevel) return encode_tiff(&bm, 1, format, bits, options, out);
  if (format == kKitSaveJpeg) {
    const int32_t depth = bits ? bits : bm->bits_per_pixel;
    // JPEG has no 1-bit form, so a depth of 1, asked for or the bitmap's own, is encoded as 8-bit
    // grey.
    return kit_encode_jpeg(bm, depth == 24 ? 24 : 8, kit_jpeg_quality(quality), out);
  }
  if (format != kKitSavePcx && format != kKitSavePng1) return kKitUnsupported;
  KitBitmap work{};
  int32_t r = copy_at_depth(bm, format == kKitSavePng1 ? 1 : bits, &work);
  if (r < 0) return r;
  r = format == kKitSavePcx ? encode_pcx(&work, out) : encode_png1(&work, out);
  kit_free(&work);
  return r;
}

int32_t kit_save_file(const char* path, const KitBitmap* bm, int32_t format, int32_t bits, int32_t quality,
                      const KitSaveOptions* options) {
  if (!path) return kKitBadArgument;
  std::vector<uint8_t> bytes;
  const int32_t r = kit_encode(bm, format, bits, quality, options, &bytes);
  // The file is written only after encoding has succeeded, so a failed encoding does not touch the
  // path.
  return r < 0 ? r : kit_write_whole_file(path, bytes);
}

// Moves the bitmap into the list: the entry takes over the pixel pointer and the caller's struct
// is marked unallocated, so the pixels have one owner. On a refusal the caller keeps them.
int32_t kit_list_insert(KitBitmapList* list, KitBitmap* bm, int32_t position) {
  if (!list || !allocated(bm) || position < 0) return kKitBadArgument;
  // A position past the end appends: 9 in a list of three pages becomes 3.
  const size_t at = std::min(size_t(position), list->pages.size());
  list->pages.insert(list->pages.begin() + std::ptrdiff_t(at), *bm);
  bm->data = nullptr;
  bm->flags &= ~kKitAllocated;
  return kKitOk;
}

int32_t kit_list_save(const char* path, const KitBitmapList* list, int32_t format, int32_t bits, int32_t /*quality*/,
                      const KitSaveOptions* options) {
  if (!path || !list || list->pages.empty() || (format != kKitSaveTiff && format != kKitSaveTiffBilevel))
    return kKitBadArgument;
  std::vector<const KitBitmap*> pages;
  // Only pointers into the list are gathered; the list keeps its pages and is not changed by
  // saving.
  for (const KitBitmap& p : list->pages) pages.push_back(&p);
  std::vector<uint8_t> bytes;
  const int32_t r = encode_tiff(pages.data(), int32_t(pages.size()), format, bits, options, &bytes);
  return r < 0 ? r : kit_write_whole_file(path, bytes);
}

// Frees the pixels of every page the list took over, then empties it. The list object itself is
// not deleted, and null is accepted.
void kit_list_destroy(KitBitmapList* list) {
  if (!list) return;
  for (KitBitmap& p : list->pages) kit_free(&p);
  list->pages.clear();
}
