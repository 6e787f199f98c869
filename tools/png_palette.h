// A small PNG writer for the layout tools: an 8-bit palette image (one byte per pixel, up to
// 256 colours) compressed with zlib, written as the signature and the IHDR, PLTE, IDAT and
// IEND chunks. Not part of the engine.
#pragma once
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace pngpal {

struct Image {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> pixels;                  // palette indices, row by row
  std::vector<std::array<uint8_t, 3>> palette;  // RGB
  Image(int32_t w, int32_t h) : width(w), height(h), pixels(size_t(w) * size_t(h), 0) {}
  void set(int32_t x, int32_t y, uint8_t c) {
    if (x >= 0 && y >= 0 && x < width && y < height) pixels[size_t(y) * size_t(width) + size_t(x)] = c;
  }
  uint8_t get(int32_t x, int32_t y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
  // The outline of a rectangle (right and bottom exclusive), `thick` pixels inwards.
  void rect(int32_t x0, int32_t x1, int32_t y0, int32_t y1, uint8_t c, int32_t thick) {
    for (int32_t t = 0; t < thick; ++t) {
      for (int32_t x = x0; x < x1; ++x) set(x, y0 + t, c), set(x, y1 - 1 - t, c);
      for (int32_t y = y0; y < y1; ++y) set(x0 + t, y, c), set(x1 - 1 - t, y, c);
    }
  }
  // The image shrunk by f: each pixel takes the highest palette index of its f x f cell, so
  // the later colours of the palette draw over the earlier ones.
  Image shrink(int32_t f) const {
    Image out((width + f - 1) / f, (height + f - 1) / f);
    out.palette = palette;
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) {
        uint8_t& o = out.pixels[size_t(y / f) * size_t(out.width) + size_t(x / f)];
        o = std::max(o, get(x, y));
      }
    return out;
  }
  void hline(int32_t x0, int32_t x1, int32_t y, uint8_t c, int32_t thick) {
    if (x1 < x0) std::swap(x0, x1);
    for (int32_t t = 0; t < thick; ++t)
      for (int32_t x = x0; x <= x1; ++x) set(x, y + t, c);
  }
  void vline(int32_t x, int32_t y0, int32_t y1, uint8_t c, int32_t thick) {
    if (y1 < y0) std::swap(y0, y1);
    for (int32_t t = 0; t < thick; ++t)
      for (int32_t y = y0; y <= y1; ++y) set(x + t, y, c);
  }
};

inline void put32(std::string* s, uint32_t v) {
  for (int i = 3; i >= 0; --i) s->push_back(char((v >> (8 * i)) & 0xFF));
}

inline void chunk(std::string* out, const char* type, const std::string& data) {
  put32(out, uint32_t(data.size()));
  std::string body(type, 4);
  body += data;
  out->append(body);
  put32(out, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

// False when the file cannot be written whole.
inline bool write(const Image& im, const std::string& path) {
  std::string raw;
  raw.reserve(size_t(im.height) * (size_t(im.width) + 1));
  for (int32_t y = 0; y < im.height; ++y) {
    raw.push_back(0);  // filter: none
    raw.append(reinterpret_cast<const char*>(&im.pixels[size_t(y) * size_t(im.width)]), size_t(im.width));
  }
  uLongf zsize = compressBound(uLong(raw.size()));
  std::string z(zsize, '\0');
  if (compress2(reinterpret_cast<Bytef*>(&z[0]), &zsize, reinterpret_cast<const Bytef*>(raw.data()),
                uLong(raw.size()), 6) != Z_OK)
    return false;
  z.resize(zsize);
  std::string out("\x89PNG\r\n\x1a\n", 8), ihdr, plte;
  put32(&ihdr, uint32_t(im.width));
  put32(&ihdr, uint32_t(im.height));
  ihdr += std::string("\x08\x03\x00\x00\x00", 5);  // 8 bits, palette, deflate, no filter, no interlace
  for (const auto& c : im.palette) plte.append(reinterpret_cast<const char*>(c.data()), 3);
  chunk(&out, "IHDR", ihdr);
  chunk(&out, "PLTE", plte);
  chunk(&out, "IDAT", z);
  chunk(&out, "IEND", "");
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace pngpal
