// The JPEG encoder of stb_image_write behind one function: pixels top row first,
// `components` 1 (grey) or 3 (r, g, b); nonzero on success.
#pragma once

int stb_encode_jpeg(void (*write)(void* context, void* data, int size), void* context, int width, int height,
                    int components, const void* pixels, int quality);

// A single-component (grey) baseline JPEG of 8-bit pixels, top row first; nonzero on success.
int stb_encode_grey_jpeg(void (*write)(void* context, void* data, int size), void* context, int width, int height,
                         const unsigned char* pixels, int quality);
