// JPEG and Group 4 saves of the kit's bitmaps. Both encode into memory first and write the
// file in one go, so a failed write removes the file and never leaves half an image. The
// JPEG save takes a copy converted to the wanted depth with its rows top first and red
// first; the Group 4 save codes each row with the T.6 encoder into one growing bit string.
#include "platform/imaging/imaging_save.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/images/ccitt_g4.h"
#include "platform/files/file_replace.h"
#include "platform/imaging/stb_encode.h"

namespace {

void append_bytes(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  const auto* p = static_cast<const uint8_t*>(data);
  out->insert(out->end(), p, p + size);
}

int32_t brightness_of(const KitBitmap* bm, int32_t index) {
  return bm->palette[index][0] * 299 + bm->palette[index][1] * 587 + bm->palette[index][2] * 114;
}

void* zalloc(uint32_t size) { return std::calloc(1, size); }
void zfree(void* p) { std::free(p); }

}  // namespace

int32_t kit_write_whole_file(const char* path, const std::vector<uint8_t>& bytes) {
  if (!path || !*path) return kKitWriteFailed;
  return file_replace_bytes(path, bytes.data(), bytes.size()) ? kKitOk : kKitWriteFailed;
}

int32_t kit_save_jpeg(const char* path, const KitBitmap* bm, int32_t bits, int32_t quality) {
  if (!path) return kKitBadArgument;
  std::vector<uint8_t> bytes;
  const int32_t r = kit_encode_jpeg(bm, bits, quality, &bytes);
  return r < 0 ? r : kit_write_whole_file(path, bytes);
}

int32_t kit_encode_jpeg(const KitBitmap* bm, int32_t bits, int32_t quality, std::vector<uint8_t>* out) {
  if (!out || !bm || !(bm->flags & kKitAllocated) || (bits != 8 && bits != 24) || quality < 1 ||
      quality > 100) {
    return kKitBadArgument;
  }
  KitBitmap work{};
  int32_t r = kit_copy(&work, bm);
  if (r >= 0) r = kit_convert_bits(&work, bits);
  if (r >= 0) r = kit_set_row_order(&work, kKitTopDown);
  if (r < 0) {
    kit_free(&work);
    return r;
  }
  const int32_t comps = bits / 8, row_bytes = work.width * comps;
  std::vector<uint8_t> pixels(size_t(row_bytes) * size_t(work.height));
  for (int32_t y = 0; y < work.height; ++y) {
    uint8_t* out = &pixels[size_t(y) * size_t(row_bytes)];
    std::memcpy(out, kit_row(&work, y), size_t(row_bytes));
    if (comps == 3 && work.colour_order == kKitBgr) {
      for (int32_t x = 0; x < work.width; ++x) std::swap(out[3 * x], out[3 * x + 2]);
    }
  }
  kit_free(&work);
  out->clear();
  const int ok = comps == 1 ? stb_encode_grey_jpeg(append_bytes, out, bm->width, bm->height, pixels.data(), quality)
                            : stb_encode_jpeg(append_bytes, out, bm->width, bm->height, comps, pixels.data(), quality);
  return ok ? kKitOk : kKitNoMemory;
}

int32_t kit_save_g4(const char* path, const KitBitmap* bm) {
  if (!path) return kKitBadArgument;
  std::vector<uint8_t> bytes;
  const int32_t r = kit_encode_g4(bm, true, &bytes);
  return r < 0 ? r : kit_write_whole_file(path, bytes);
}

int32_t kit_encode_g4(const KitBitmap* bm, bool end_block, std::vector<uint8_t>* out) {
  if (!out || !bm || !(bm->flags & kKitAllocated) || bm->bits_per_pixel != 1) return kKitBadArgument;
  G4Encoder* enc = ras_g4_encode_open(zalloc, zfree, bm->width);
  if (!enc) return bm->width > kG4MaxWidth ? kKitTooBig : kKitNoMemory;
  // The coding's black is 1; a bitmap whose palette puts black at 0 is inverted row by row.
  const bool invert = brightness_of(bm, 0) < brightness_of(bm, 1);
  const int32_t row_bytes = (bm->width + 7) / 8;
  std::vector<uint8_t> row(size_t(row_bytes) + 4);
  std::vector<uint8_t>& bits = *out;
  bits.clear();
  // Room for the worst row: well over the 7 bits a change at every pixel costs.
  const size_t worst = 2 * size_t(bm->width) + 64;
  int64_t at = 0;  // bits written
  int32_t r = kKitOk;
  for (int32_t y = 0; y < bm->height && r >= 0; ++y) {
    const int32_t storage = bm->row_order == kKitTopDown ? y : bm->height - 1 - y;
    kit_get_row(bm, storage, row.data(), row_bytes);
    if (invert) {
      for (int32_t i = 0; i < row_bytes; ++i) row[size_t(i)] = uint8_t(~row[size_t(i)]);
    }
    bits.resize(size_t(at / 8) + worst, 0);
    // The encoder continues the partly filled last byte from its bit (at % 8).
    const int32_t n = ras_g4_encode_row(enc, row.data(), 0, bm->width, bits.data() + at / 8, int32_t(at % 8),
                                        int32_t(worst * 8 - 8), y);
    if (n < 0) {
      r = kKitBadImage;
    } else {
      at += n;
      bits.resize(size_t((at + 7) / 8));
    }
  }
  ras_g4_encode_close(enc);
  if (r < 0 || !end_block) return r;
  // End of facsimile block: two end-of-line codes (000000000001 twice), then byte padding.
  for (int k = 0; k < 24; ++k) {
    bits.resize(size_t(at / 8) + 1, 0);
    if (k == 11 || k == 23) bits[size_t(at / 8)] |= uint8_t(0x80 >> (at % 8));
    ++at;
  }
  bits.resize(size_t((at + 7) / 8));
  return kKitOk;
}

int32_t kit_resize_averaged(KitBitmap* bm, int32_t width, int32_t height) {
  if (!bm || !(bm->flags & kKitAllocated)) return kKitBadArgument;
  if (bm->bits_per_pixel != 1) return kit_resize(bm, width, height);
  KitBitmap grey{};
  int32_t r = kit_copy(&grey, bm);
  if (r >= 0) r = kit_convert_bits(&grey, 8);
  if (r >= 0) r = kit_resize(&grey, width, height);
  KitBitmap bilevel{};
  if (r >= 0) r = kit_copy_1bit(&bilevel, &grey);
  kit_free(&grey);
  if (r < 0) return r;
  kit_free(bm);
  *bm = bilevel;
  return kKitOk;
}
