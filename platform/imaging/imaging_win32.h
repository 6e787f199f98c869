// The imaging kit's DIBs as Windows holds them: a bitmap as a movable global memory block
// holding its packed DIB (for the clipboard, painting and scanner modules), a bitmap from
// such a block, and painting a rectangle of a bitmap into a device context.
#pragma once
#include <windows.h>

#include "platform/imaging/imaging.h"

// A new movable global block holding the bitmap's packed DIB, or null.
HGLOBAL kit_dib_handle(const KitBitmap* bm);
// A new bitmap from a global block holding a packed DIB: 1 or a KitCode.
int32_t kit_bitmap_from_dib_handle(HGLOBAL dib, KitBitmap* bm);
// Stretches the source rectangle of the bitmap over the destination rectangle (SRCCOPY):
// 1, or a KitCode when the bitmap is not allocated or GDI refuses.
int32_t kit_paint(HDC dc, const KitBitmap* bm, int32_t x, int32_t y, int32_t width, int32_t height, int32_t src_x,
                  int32_t src_y, int32_t src_width, int32_t src_height);
