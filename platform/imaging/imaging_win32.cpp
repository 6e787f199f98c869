// The imaging kit's DIBs under Windows (imaging_win32.h): the packed DIB the portable kit
// writes and reads, held in global memory, and painted with StretchDIBits from a copy in
// the same form so any row order and colour order paints the right way up.
#include "platform/imaging/imaging_win32.h"

#include <vector>

HGLOBAL kit_dib_handle(const KitBitmap* bm) {
  const uint32_t size = kit_dib_size(bm);
  if (size == 0) return nullptr;
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, size);
  if (!h) return nullptr;
  auto* p = static_cast<uint8_t*>(GlobalLock(h));
  const int32_t r = p ? kit_write_dib(bm, p, size) : kKitNoMemory;
  if (p) GlobalUnlock(h);
  if (r < 0) {
    GlobalFree(h);
    return nullptr;
  }
  return h;
}

int32_t kit_bitmap_from_dib_handle(HGLOBAL dib, KitBitmap* bm) {
  if (!dib || !bm) return kKitBadArgument;
  const SIZE_T size = GlobalSize(dib);
  const auto* p = static_cast<const uint8_t*>(GlobalLock(dib));
  if (!p) return kKitBadArgument;
  const int32_t r = kit_read_dib(p, uint32_t(size), bm);
  GlobalUnlock(dib);
  return r;
}

int32_t kit_paint(HDC dc, const KitBitmap* bm, int32_t x, int32_t y, int32_t width, int32_t height, int32_t src_x,
                  int32_t src_y, int32_t src_width, int32_t src_height) {
  const uint32_t size = kit_dib_size(bm);
  if (!dc || size == 0) return kKitBadArgument;
  std::vector<uint8_t> dib(size);
  if (kit_write_dib(bm, dib.data(), size) < 0) return kKitBadArgument;
  const auto* info = reinterpret_cast<const BITMAPINFO*>(dib.data());
  const uint8_t* bits = dib.data() + 40 + (bm->bits_per_pixel == 24 ? 0 : 4 << bm->bits_per_pixel);
  // StretchDIBits counts source rows from the bottom of a bottom-up DIB.
  const int32_t from_bottom = bm->height - src_y - src_height;
  SetStretchBltMode(dc, COLORONCOLOR);
  const int lines = StretchDIBits(dc, x, y, width, height, src_x, from_bottom, src_width, src_height, bits, info,
                                  DIB_RGB_COLORS, SRCCOPY);
  return lines <= 0 ? kKitBadArgument : kKitOk;  // 0 or GDI_ERROR: nothing painted
}
