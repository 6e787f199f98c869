// PNG and JPEG decoding through stb_image (stb_decode.h): the library decodes to 8 bits per
// channel, and its grey, grey with alpha, colour and colour with alpha results are laid
// over white and packed into the page's 1, 8 or 24 bits.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_MAX_DIMENSIONS 65000
#include <stb_image.h>

#include "platform/imaging/stb_decode.h"
#include "platform/imaging/png_rows.h"

#include <cstring>

bool stb_info(const uint8_t* data, size_t size, int32_t* width, int32_t* height, int32_t* channels) {
  if (size > 0x7FFFFFFF) return false;
  int w, h, c;
  if (!stbi_info_from_memory(data, int(size), &w, &h, &c)) return false;
  *width = w;
  *height = h;
  *channels = c;
  return true;
}

namespace {

// Lays a decoded row of c channels (grey, grey and alpha, colour, colour and alpha) over
// white into row y of the image, in its depth.
void lay_row(const stbi_uc* in, int c, RasterImage* img, int y) {
  const int w = img->width, colour = c >= 3 ? 3 : 1;
  uint8_t* o = img->pixels + int64_t(y) * img->stride();
  // Samples of the image's own kind without alpha are the row as it is.
  if ((c == 3 && img->bits == 24) || (c == 1 && img->bits == 8)) {
    std::memcpy(o, in, size_t(w) * size_t(c));
    return;
  }
  if (c == 4 && img->bits == 24) {
    for (int x = 0; x < w; ++x, in += 4, o += 3) {
      const int alpha = in[3];
      if (alpha == 255) {
        o[0] = in[0], o[1] = in[1], o[2] = in[2];
      } else {
        for (int k = 0; k < 3; ++k) o[k] = uint8_t((in[k] * alpha + 255 * (255 - alpha) + 127) / 255);
      }
    }
    return;
  }
  if (img->bits == 1) std::memset(o, 0, size_t(img->stride()));
  for (int x = 0; x < w; ++x, in += c) {
    const int alpha = c == 2 || c == 4 ? in[c - 1] : 255;
    int v[3];
    for (int k = 0; k < colour; ++k) v[k] = alpha == 255 ? in[k] : (in[k] * alpha + 255 * (255 - alpha) + 127) / 255;
    if (img->bits == 1) {
      if (v[0] >= 128) o[x >> 3] = uint8_t(o[x >> 3] | 0x80 >> (x & 7));
    } else if (img->bits == 8) {
      o[x] = uint8_t(colour == 1 ? v[0] : (v[0] * 299 + v[1] * 587 + v[2] * 114 + 500) / 1000);
    } else {
      for (int k = 0; k < 3; ++k) o[3 * x + k] = uint8_t(v[colour == 1 ? 0 : k]);
    }
  }
}

void lay_decoded_row(void* context, int32_t y, const uint8_t* samples, int32_t channels) {
  lay_row(samples, channels, static_cast<RasterImage*>(context), y);
}

}  // namespace

bool stb_pixels(const uint8_t* data, size_t size, RasterImage* img) {
  if (size > 0x7FFFFFFF) return false;
  // The common PNG pages row by row; any other kind, and any the row decoder finds
  // damaged, decoded whole.
  if (png_rows(data, size, img->width, img->rows, lay_decoded_row, img) > 0) return true;
  int w, h, c;
  stbi_uc* px = stbi_load_from_memory(data, int(size), &w, &h, &c, 0);
  if (!px) return false;
  if (w != img->width || h != img->rows) {
    stbi_image_free(px);
    return false;
  }
  for (int y = 0; y < h; ++y) lay_row(px + size_t(y) * size_t(w) * size_t(c), c, img, y);
  stbi_image_free(px);
  return true;
}
