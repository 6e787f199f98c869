// stb_image_write's JPEG encoder, compiled here with internal linkage so that other users
// of the header in the same program keep their own copy. stb writes every JPEG with three
// components, so grey pages get a single-component baseline JPEG made here from stb's own
// parts: its luminance quantisation and Huffman tables (read back from a tiny JPEG stb
// encodes at the same quality), its forward DCT and its block coder.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#include <stb_image_write.h>

#include <cstring>
#include <vector>

#include "platform/imaging/stb_encode.h"

int stb_encode_jpeg(void (*write)(void* context, void* data, int size), void* context, int width, int height,
                    int components, const void* pixels, int quality) {
  return stbi_write_jpg_to_func(write, context, width, height, components, pixels, quality);
}

namespace {

struct LumaTables {
  unsigned char dqt[64];  // zigzag order, as the DQT segment holds it
  unsigned char dc_bits[16], dc_vals[16];
  unsigned char ac_bits[16], ac_vals[256];
  int dc_count = 0, ac_count = 0;
};

void collect(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<unsigned char>*>(context);
  const auto* p = static_cast<const unsigned char*>(data);
  out->insert(out->end(), p, p + size);
}

// The luminance tables of stb's JPEG at `quality`, read from the segments of an 8 x 8 one.
bool luma_tables(int quality, LumaTables* t) {
  std::vector<unsigned char> jpg;
  unsigned char px[8 * 8 * 3] = {};
  if (!stbi_write_jpg_to_func(collect, &jpg, 8, 8, 3, px, quality)) return false;
  bool dqt = false;
  for (size_t i = 2; i + 4 <= jpg.size() && jpg[i] == 0xFF;) {
    const int marker = jpg[i + 1];
    const size_t end = i + 2 + (size_t(jpg[i + 2]) << 8 | jpg[i + 3]);
    if (marker == 0xDA || end > jpg.size()) break;
    for (size_t p = i + 4; p < end;) {
      if (marker == 0xDB) {
        if ((jpg[p] & 15) == 0 && p + 65 <= end) {
          std::memcpy(t->dqt, &jpg[p + 1], 64);
          dqt = true;
        }
        p += 65;
      } else if (marker == 0xC4 && p + 17 <= end) {
        int count = 0;
        for (int k = 0; k < 16; ++k) count += jpg[p + 1 + k];
        if (p + 17 + size_t(count) > end) return false;
        if (jpg[p] == 0x00 && count <= 16) {
          std::memcpy(t->dc_bits, &jpg[p + 1], 16);
          std::memcpy(t->dc_vals, &jpg[p + 17], size_t(count));
          t->dc_count = count;
        } else if (jpg[p] == 0x10 && count <= 256) {
          std::memcpy(t->ac_bits, &jpg[p + 1], 16);
          std::memcpy(t->ac_vals, &jpg[p + 17], size_t(count));
          t->ac_count = count;
        }
        p += 17 + size_t(count);
      } else {
        break;
      }
    }
    i = end;
  }
  return dqt && t->dc_count > 0 && t->ac_count > 0;
}

// Canonical Huffman codes of a table as (code, length) per symbol, as stb's coder takes them.
void huffman_codes(const unsigned char bits[16], const unsigned char* vals, unsigned short codes[256][2]) {
  unsigned code = 0;
  int k = 0;
  for (int len = 1; len <= 16; ++len) {
    for (int i = 0; i < bits[len - 1]; ++i, ++k) {
      codes[vals[k]][0] = static_cast<unsigned short>(code++);
      codes[vals[k]][1] = static_cast<unsigned short>(len);
    }
    code <<= 1;
  }
}

}  // namespace

int stb_encode_grey_jpeg(void (*write)(void* context, void* data, int size), void* context, int width, int height,
                         const unsigned char* pixels, int quality) {
  if (!pixels || width < 1 || height < 1 || width > 65535 || height > 65535) return 0;
  LumaTables t;
  if (!luma_tables(quality, &t)) return 0;
  static unsigned short dc[256][2], ac[256][2];
  std::memset(dc, 0, sizeof dc);
  std::memset(ac, 0, sizeof ac);
  huffman_codes(t.dc_bits, t.dc_vals, dc);
  huffman_codes(t.ac_bits, t.ac_vals, ac);
  // The DCT's output scale per row and column (the AAN factors), folded into the divisors.
  static const float aasf[] = {1.0f * 2.828427125f, 1.387039845f * 2.828427125f, 1.306562965f * 2.828427125f,
                               1.175875602f * 2.828427125f, 1.0f * 2.828427125f, 0.785694958f * 2.828427125f,
                               0.541196100f * 2.828427125f, 0.275899379f * 2.828427125f};
  float fdtbl[64];
  for (int row = 0, k = 0; row < 8; ++row) {
    for (int col = 0; col < 8; ++col, ++k) fdtbl[k] = 1 / (t.dqt[stbiw__jpg_ZigZag[k]] * aasf[row] * aasf[col]);
  }
  stbi__write_context s = {};
  stbi__start_write_callbacks(&s, write, context);
  std::vector<unsigned char> head = {0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0,
                                     0xFF, 0xDB, 0, 0x43, 0};
  head.insert(head.end(), t.dqt, t.dqt + 64);
  const unsigned char sof[] = {0xFF, 0xC0, 0, 11, 8, (unsigned char)(height >> 8), (unsigned char)height,
                               (unsigned char)(width >> 8), (unsigned char)width, 1, 1, 0x11, 0};
  head.insert(head.end(), sof, sof + sizeof sof);
  const int dht_len = 2 + 17 + t.dc_count + 17 + t.ac_count;
  head.insert(head.end(), {0xFF, 0xC4, (unsigned char)(dht_len >> 8), (unsigned char)dht_len, 0x00});
  head.insert(head.end(), t.dc_bits, t.dc_bits + 16);
  head.insert(head.end(), t.dc_vals, t.dc_vals + t.dc_count);
  head.push_back(0x10);
  head.insert(head.end(), t.ac_bits, t.ac_bits + 16);
  head.insert(head.end(), t.ac_vals, t.ac_vals + t.ac_count);
  head.insert(head.end(), {0xFF, 0xDA, 0, 8, 1, 1, 0x00, 0, 63, 0});
  write(context, head.data(), int(head.size()));
  int dc_prev = 0, bit_buf = 0, bit_cnt = 0;
  for (int y = 0; y < height; y += 8) {
    for (int x = 0; x < width; x += 8) {
      float block[64];
      for (int r = 0; r < 8; ++r) {
        const unsigned char* row = pixels + size_t(y + r < height ? y + r : height - 1) * size_t(width);
        for (int c = 0; c < 8; ++c) block[8 * r + c] = float(row[x + c < width ? x + c : width - 1]) - 128.0f;
      }
      dc_prev = stbiw__jpg_processDU(&s, &bit_buf, &bit_cnt, block, 8, fdtbl, dc_prev, dc, ac);
    }
  }
  static const unsigned short fill[] = {0x7F, 7};
  stbiw__jpg_writeBits(&s, &bit_buf, &bit_cnt, fill);
  const unsigned char eoi[] = {0xFF, 0xD9};
  write(context, const_cast<unsigned char*>(eoi), 2);
  return 1;
}
