// The imaging kit's use of stb_image for PNG and JPEG pixels, kept in one file so that the
// library's implementation is compiled once, with its own warning settings.
#pragma once
#include <cstddef>
#include <cstdint>

#include "app/images/raster_image.h"

// Size and channel count of a PNG or JPEG held in memory; false when stb cannot read it.
bool stb_info(const uint8_t* data, size_t size, int32_t* width, int32_t* height, int32_t* channels);
// Decodes into `img`, already sized: 1 bit (grey below half is black, index 0), 8-bit grey
// or 24-bit colour; transparency is laid over white. False when decoding fails.
bool stb_pixels(const uint8_t* data, size_t size, RasterImage* img);
