// Image files written by the kit: TIFF (one page or a list as one multi-page file, 1-bit
// pages Group 4 coded, grey and colour pages uncompressed), PCX (run-length coded planes
// of 1, 8 or 24 bits), JPEG, and a 1-bit PNG, to a file or to memory. Every save encodes
// into memory first; a file is written in one go and removed when the write fails, so no
// half image is ever left. Also the mapping of the kit's quality value (2 finest to 255
// smallest) to the JPEG encoder's quality, shared by every JPEG the system writes.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/imaging/imaging.h"

// Save formats of the kit.
constexpr int32_t kKitSaveTiff = 87;         // TIFF of the bitmap as it is (1, 8 or 24 bits)
constexpr int32_t kKitSaveTiffBilevel = 29;  // TIFF of the bitmap made bilevel, Group 4 coded
constexpr int32_t kKitSavePcx = 1;
constexpr int32_t kKitSaveJpeg = 10;
constexpr int32_t kKitSavePng1 = 2;          // 1-bit PNG (pages for HTML)

// Save options: flags bit 0x40 writes an 8-bit grey page (palette entry i the grey i) with
// a grey photometric rather than as a palette image.
constexpr uint32_t kKitSaveGrey = 0x40;
struct KitSaveOptions {
  uint32_t flags;
};
KitSaveOptions kit_default_save_options();

// The JPEG quality (1..100) of a kit quality value, clamped to 2..255. The value is read as
// a quantisation scale of 10 + q per cent (q 10, the formatter's, gives 20 per cent, JPEG
// quality 90; q 59, the program's default, about 65; q 255 about 19).
constexpr int32_t kit_jpeg_quality(int32_t kit_quality) {
  const int32_t q = kit_quality < 2 ? 2 : kit_quality > 255 ? 255 : kit_quality;
  const int32_t scale = 10 + q;
  return scale <= 100 ? (200 - scale) / 2 : 5000 / scale;
}

// Encodes `bm` in `format` into `out`: `bits` 0 keeps the bitmap's depth, else the depth to
// write (1, 8 or 24; JPEG takes 8 or 24 and writes a 1-bit page as grey); `quality` the kit
// value 2..255 (JPEG only); `options` may be null. 1, or a KitCode.
int32_t kit_encode(const KitBitmap* bm, int32_t format, int32_t bits, int32_t quality, const KitSaveOptions* options,
                   std::vector<uint8_t>* out);
// The same, written to `path`. 1, or a KitCode (kKitWriteFailed: no file is left).
int32_t kit_save_file(const char* path, const KitBitmap* bm, int32_t format, int32_t bits, int32_t quality,
                      const KitSaveOptions* options);

// A list of bitmaps saved as one multi-page TIFF in list order (formats 87 and 29 only).
struct KitBitmapList {
  std::vector<KitBitmap> pages;  // owned: freed by kit_list_destroy
};
// Inserts `bm` (taken over: `bm` is left unallocated) at `position`, or at the end when
// `position` is past it. 1 or a KitCode.
int32_t kit_list_insert(KitBitmapList* list, KitBitmap* bm, int32_t position);
int32_t kit_list_save(const char* path, const KitBitmapList* list, int32_t format, int32_t bits, int32_t quality,
                      const KitSaveOptions* options);
void kit_list_destroy(KitBitmapList* list);
