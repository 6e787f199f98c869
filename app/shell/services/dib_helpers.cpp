// Bitmap resources painted into windows: the resource is looked up in the program's module,
// locked, given a palette from its colour table when it has one, turned into a device bitmap
// with CreateDIBitmap and stretched over the client area with StretchBlt.
#include "app/shell/services/dib_helpers.h"

#include <vector>

#include "app/periphery/dib_header.h"
#include "app/shell/services/shell_globals.h"

namespace {

// A header's own size tells how many of its bytes may be read.
size_t header_bytes(const void* header) {
  if (!header) return 0;
  const uint32_t size = *static_cast<const uint32_t*>(header);
  // A longer header, such as the 124-byte BITMAPV5HEADER, is capped at the info header size; a
  // shorter one counts only for the bytes it declares.
  return size == kDibCoreHeaderSize ? kDibCoreHeaderSize : size < kDibInfoHeaderSize ? size : kDibInfoHeaderSize;
}

}  // namespace

int32_t ui_text_width(HDC dc, const char* text, int32_t length) {
  SIZE s{};
  return GetTextExtentPoint32A(dc, text, length, &s) ? s.cx : 0;
}

int32_t ui_text_height(HDC dc, const char* text, int32_t length) {
  SIZE s{};
  return GetTextExtentPoint32A(dc, text, length, &s) ? s.cy : 0;
}

HGLOBAL dib_load_resource(HMODULE module, const char* name) {
  HRSRC found = FindResourceA(module, name, MAKEINTRESOURCEA(2) /* RT_BITMAP */);
  return found ? LoadResource(module, found) : nullptr;
}

uint32_t dib_colour_count(const void* header) {
  return dib_colour_count(static_cast<const uint8_t*>(header), header_bytes(header));
}

uint32_t dib_palette_size(const void* header) {
  return dib_palette_size(static_cast<const uint8_t*>(header), header_bytes(header));
}

HPALETTE dib_create_palette(const void* header) {
  // Core headers are refused because their colour table has three-byte entries, while the loop
  // below steps by four.
  if (!header || *static_cast<const uint32_t*>(header) < kDibInfoHeaderSize) return nullptr;
  const uint32_t n = dib_colour_count(header);
  if (n == 0 || n > 256) return nullptr;
  // LOGPALETTE already contains one entry, so the store has room for one more than `n`.
  std::vector<uint8_t> store(sizeof(LOGPALETTE) + n * sizeof(PALETTEENTRY));
  LOGPALETTE* lp = reinterpret_cast<LOGPALETTE*>(store.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = WORD(n);
  const uint8_t* table = static_cast<const uint8_t*>(header) + *static_cast<const uint32_t*>(header);
  // Table entries are stored blue, green, red, while a palette entry wants red first: bytes 10,
  // 20, 30, 0 become {30, 20, 10, 0}.
  for (uint32_t i = 0; i < n; ++i)
    lp->palPalEntry[i] = {table[4 * i + 2], table[4 * i + 1], table[4 * i], 0};
  return CreatePalette(lp);
}

// Bitmap and palette stay the caller's. The device context gets its former palette back, so the
// caller may have selected the same one beforehand.
void dib_paint_stretched(HBITMAP bitmap, HPALETTE palette, HWND window, HDC dc) {
  HPALETTE old_palette = nullptr;
  if (palette) {
    old_palette = SelectPalette(dc, palette, FALSE);
    RealizePalette(dc);
  }
  BITMAP bm{};
  GetObjectA(bitmap, sizeof bm, &bm);
  RECT client;
  GetClientRect(window, &client);
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(memory, bitmap);
  // When shrinking, this mode drops rows and columns instead of combining their pixels, which
  // would spoil colours.
  SetStretchBltMode(dc, COLORONCOLOR);
  StretchBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, bm.bmWidth, bm.bmHeight, SRCCOPY);
  // The bitmap has to leave the memory context before the caller can delete it.
  SelectObject(memory, old);
  DeleteDC(memory);
  if (palette) SelectPalette(dc, old_palette, FALSE);
}

void dib_paint_resource(HWND window, const char* name) {
  HGLOBAL resource = dib_load_resource(g_instance, name);
  if (!resource) return;
  const void* header = LockResource(resource);
  if (!header) return;
  HPALETTE palette = dib_create_palette(header);
  HDC dc = GetDC(window);
  HPALETTE old_palette = nullptr;
  // The palette is realized before CreateDIBitmap, because the conversion to a device bitmap
  // matches colours against what the context holds.
  if (palette) {
    old_palette = SelectPalette(dc, palette, FALSE);
    RealizePalette(dc);
  }
  // The pixels follow the header and colour table: a 40-byte header with 256 four-byte colours
  // puts them at offset 1064.
  const uint8_t* bits = static_cast<const uint8_t*>(header) + *static_cast<const uint32_t*>(header) +
                        dib_palette_size(header);
  HBITMAP bitmap = CreateDIBitmap(dc, static_cast<const BITMAPINFOHEADER*>(header), CBM_INIT, bits,
                                  static_cast<const BITMAPINFO*>(header), DIB_RGB_COLORS);
  if (bitmap) {
    dib_paint_stretched(bitmap, palette, window, dc);
    DeleteObject(bitmap);
  }
  // `dib_paint_stretched` leaves this palette selected, since it was the one it found. It must be
  // out of the context before DeleteObject.
  if (palette) SelectPalette(dc, old_palette, FALSE);
  ReleaseDC(window, dc);
  if (palette) DeleteObject(palette);
}
