// stb_image_write's JPEG encoder, compiled here with internal linkage so that other users
// of the header in the same program keep their own copy.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb_image_write.h>

#include "platform/imaging/stb_encode.h"

int stb_encode_jpeg(void (*write)(void* context, void* data, int size), void* context, int width, int height,
                    int components, const void* pixels, int quality) {
  return stbi_write_jpg_to_func(write, context, width, height, components, pixels, quality);
}
