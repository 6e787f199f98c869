// Painting a bitmap resource of the program into a window: the resource is found by name,
// its header gives the colour table (app/periphery/dib_header.h), a 256-colour picture gets a
// logical palette made from that table, and the device bitmap made from the pixels is
// stretched over the window's whole client area. Also the text measures that the About box
// and the wizard lay out with.
#pragma once
#include <windows.h>

#include <cstdint>

// Width and height in pixels of the text in the context's current font.
int32_t ui_text_width(HDC dc, const char* text, int32_t length);
int32_t ui_text_height(HDC dc, const char* text, int32_t length);

// The resource of that name of type RT_BITMAP in `module`, loaded; null when it does not exist.
HGLOBAL dib_load_resource(HMODULE module, const char* name);
// Colour-table entries and bytes of a header in memory (the core or the info header).
uint32_t dib_colour_count(const void* header);
uint32_t dib_palette_size(const void* header);
// A logical palette of the header's colour table for an info header that has one; else null.
HPALETTE dib_create_palette(const void* header);
// Stretches the whole bitmap over the window's whole client area with the palette selected.
void dib_paint_stretched(HBITMAP bitmap, HPALETTE palette, HWND window, HDC dc);
// Paints the program's bitmap resource `name` over the window; nothing when it does not exist.
void dib_paint_resource(HWND window, const char* name);
