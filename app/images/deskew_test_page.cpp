/*
 * Draws repeatable pages of letter-like shapes, turns them by an exact angle and measures the
 * outcome. A page starts as 1-bit ink, can become grey and then three-channel pixels, and returns
 * to 1-bit through a threshold. Both rotations visit the output pixels and look back into the
 * source, so a turned page has no holes. The row bands and the hash then reduce an image to values
 * that are easy to compare.
 */
#include "app/images/deskew_test_page.h"

#include <cmath>

namespace deskewtest {

// Rows are padded to 32-bit units: 33 pixels need two units, so the stride is 8 bytes. The vector
// zeroes its bytes, so a new image is white.
Bits::Bits(int32_t w, int32_t h) : width(w), height(h), stride(((w + 31) / 32) * 4), rows(size_t(stride) * size_t(h)) {}

// Clipping happens pixel by pixel in set, so a rectangle may hang over an edge; reversed or equal
// ends draw nothing.
void Bits::fill(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  for (int32_t y = y0; y < y1; ++y)
    for (int32_t x = x0; x < x1; ++x) set(x, y);
}

int64_t Bits::black() const {
  int64_t n = 0;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) n += get(x, y);
  return n;
}

namespace {
struct Lcg {
  uint32_t s;
  uint32_t next(uint32_t n) {
    // Unsigned wrap-around is the modulus here. The shift drops the low bits, which repeat after
    // short periods in such a generator.
    s = s * 1664525u + 1013904223u;
    return (s >> 8) % n;
  }
};
}  // namespace

TextPage make_text_page(int32_t width, int32_t height, uint32_t seed) {
  TextPage page;
  page.bits = Bits(width, height);
  Lcg rng{seed};
  const int32_t xh = 12, asc = 5, desc = 5, pitch = 34;
  page.band = asc + xh + desc;
  const int32_t margin_x = width / 10, margin_y = height / 10;
  // Each line inks at most 22 of its 34 rows, leaving at least 12 white rows before the next line.
  for (int32_t top = margin_y; top + pitch < height - margin_y; top += pitch) {
    const int32_t base = top + asc;  // top of the x-height
    int32_t x = margin_x;
    const int32_t right = width - margin_x - int32_t(rng.next(uint32_t(width / 8 + 1)));
    while (x + 12 < right) {
      const int32_t letters = 2 + int32_t(rng.next(7));
      // A glyph is at most 11 pixels wide (7 + 4), so requiring 12 free pixels keeps its ink left
      // of the ragged edge.
      for (int32_t l = 0; l < letters && x + 12 < right; ++l) {
        const int32_t w = 7 + int32_t(rng.next(5));
        // The order of the random draws is part of the result: an extra or moved draw changes
        // every later glyph for the same seed.
        const uint32_t shape = rng.next(8);
        int32_t y0 = base, y1 = base + xh;
        if (shape == 1 || shape == 5) y0 = base - asc;
        if (shape == 2) y1 = base + xh + desc;
        page.bits.fill(x, y0, x + 2, y1);                              // left stem
        if (shape != 3) page.bits.fill(x + w - 2, base, x + w, base + xh);  // right stem
        // The shape's bits pick the bars, so shape 3 gets both bars but no right stem, and shape 7
        // is a closed box.
        if (shape & 1) page.bits.fill(x, base, x + w, base + 2);        // top bar
        if (shape & 2) page.bits.fill(x, base + xh - 2, x + w, base + xh);  // bottom bar
        if (shape == 4) page.bits.fill(x, base + 5, x + w, base + 7);   // middle bar
        x += w + 2;
      }
      x += 7;
    }
    ++page.lines;
  }
  return page;
}

Bits rotate_reference(const Bits& page, double degrees) {
  const double a = degrees * 3.14159265358979323846 / 180.0, c = std::cos(a), s = std::sin(a);
  const double cx = page.width / 2.0, cy = page.height / 2.0;
  Bits out(page.width, page.height);
  for (int32_t y = 0; y < page.height; ++y)
    for (int32_t x = 0; x < page.width; ++x) {
      const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
      // The output pixel's centre is turned backwards. At 90 degrees on a 100 x 100 page, output
      // (99, 50) reads source (50, 0), so the top edge moves to the right.
      const double sx = cx + dx * c + dy * s, sy = cy - dx * s + dy * c;
      // Flooring sends -0.3 to -1, which get reads as white; a plain cast would give 0 and smear
      // the edge pixels.
      if (page.get(int32_t(std::floor(sx)), int32_t(std::floor(sy)))) out.set(x, y);
    }
  return out;
}

Grey grey_from(const Bits& page) {
  Grey g;
  g.width = page.width;
  g.height = page.height;
  g.px.resize(size_t(g.width) * size_t(g.height));
  for (int32_t y = 0; y < g.height; ++y)
    for (int32_t x = 0; x < g.width; ++x) g.px[size_t(y) * size_t(g.width) + size_t(x)] = page.get(x, y) ? 0 : 255;
  return g;
}

Grey rotate_reference(const Grey& page, double degrees) {
  const double a = degrees * 3.14159265358979323846 / 180.0, c = std::cos(a), s = std::sin(a);
  const double cx = page.width / 2.0, cy = page.height / 2.0;
  Grey out = page;
  auto at = [&](int32_t x, int32_t y) -> double {
    if (x < 0 || y < 0 || x >= page.width || y >= page.height) return 255.0;
    return page.px[size_t(y) * size_t(page.width) + size_t(x)];
  };
  for (int32_t y = 0; y < page.height; ++y)
    for (int32_t x = 0; x < page.width; ++x) {
      const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
      // The final half pixel puts whole coordinates on pixel centres, so a turn by 0 degrees has
      // zero fractions and returns the page unchanged.
      const double sx = cx + dx * c + dy * s - 0.5, sy = cy - dx * s + dy * c - 0.5;
      const int32_t x0 = int32_t(std::floor(sx)), y0 = int32_t(std::floor(sy));
      const double fx = sx - x0, fy = sy - y0;
      const double v = (at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx) * (1 - fy) +
                       (at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx) * fy;
      out.px[size_t(y) * size_t(page.width) + size_t(x)] = uint8_t(v + 0.5);
    }
  return out;
}

Grey colour_from(const Grey& grey, int32_t kind) {
  Grey c;
  c.width = grey.width;
  c.height = grey.height;
  c.channels = 3;
  c.px.resize(grey.px.size() * 3);
  for (size_t i = 0; i < grey.px.size(); ++i) {
    const int32_t v = grey.px[i];
    // Grey 0 becomes (0, 40, 90) and 255 stays white. Red is never above the other two, so the
    // darkest channel is the original grey and threshold gives the same ink before and after
    // tinting.
    const uint8_t r = uint8_t(v), g = uint8_t(40 + v * 215 / 255), b = uint8_t(90 + v * 165 / 255);
    c.px[3 * i + 0] = kind == 2 ? b : r;
    c.px[3 * i + 1] = g;
    c.px[3 * i + 2] = kind == 2 ? r : b;
  }
  return c;
}

Bits threshold(const Grey& g, int32_t level) {
  Bits b(g.width, g.height);
  for (int32_t y = 0; y < g.height; ++y)
    for (int32_t x = 0; x < g.width; ++x)
    {
      const uint8_t* p = &g.px[(size_t(y) * size_t(g.width) + size_t(x)) * size_t(g.channels)];
      int32_t v = 255;
      for (int32_t c = 0; c < g.channels; ++c) v = p[c] < v ? p[c] : v;
      if (v < level) b.set(x, y);
    }
  return b;
}

std::vector<Band> row_bands(const Bits& image, int32_t min_ink) {
  std::vector<Band> bands;
  int32_t start = -1;
  // The loop runs one row past the image so that a band touching the bottom is closed: ink in rows
  // 3 and 4 of 5 gives {3, 5}.
  for (int32_t y = 0; y <= image.height; ++y) {
    int32_t ink = 0;
    if (y < image.height)
      for (int32_t x = 0; x < image.width; ++x) ink += image.get(x, y);
    // The height test keeps the extra row from counting as ink when min_ink is 0.
    if (ink >= min_ink && y < image.height) {
      if (start < 0) start = y;
    } else if (start >= 0) {
      bands.push_back({start, y});
      start = -1;
    }
  }
  return bands;
}

// Passing an earlier result as h continues the hash over several blocks; an empty block returns h
// unchanged.
uint32_t fnv1a(const uint8_t* p, size_t n, uint32_t h) {
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
  return h;
}

}  // namespace deskewtest
