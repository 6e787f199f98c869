// Synthetic grey fields: glyphs placed cell by cell on a light background, rules, tilt by
// a vertical shear, neighbour lines cut by the field's edges, grey noise and specks.
#include "data/fieldfont/print.h"

#include <algorithm>
#include <cmath>

#include "data/fieldfont/faces.h"

namespace fieldfont {

namespace {

uint32_t next(uint32_t* s) {
  *s = *s * 1664525u + 1013904223u;
  return *s >> 8;
}

constexpr int32_t kPaper = 232, kInk = 28;

// Draws a glyph's grey (below 255 ink coverage) with its top-left corner at (x, y).
void blit(const glyphgen::Sample& s, int32_t x, int32_t y, std::vector<int32_t>* cover, int32_t rows, int32_t cols) {
  for (int32_t r = 0; r < s.h; ++r)
    for (int32_t c = 0; c < s.w; ++c) {
      const int32_t yy = y + r, xx = x + c;
      if (yy < 0 || yy >= rows || xx < 0 || xx >= cols) continue;
      const int32_t v = 255 - s.grey[static_cast<size_t>(r * s.w + c)];
      int32_t& d = (*cover)[static_cast<size_t>(yy) * cols + xx];
      d = std::max(d, v);
    }
}

void line_of(glyphgen::Renderer* r, int32_t px, const std::u16string& text, int32_t pitch, int32_t x0,
             int32_t baseline, std::vector<int32_t>* cover, int32_t rows, int32_t cols) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u' ') continue;
    glyphgen::Sample s;
    if (!r->render(text[i], px, glyphgen::Degrade{}, &s)) continue;
    const int32_t cell = x0 + static_cast<int32_t>(i) * pitch;
    blit(s, cell + (pitch - s.w) / 2, baseline - s.top, cover, rows, cols);
  }
}

}  // namespace

bool print_field(const std::u16string& text, const PrintOptions& o, GreyField* out) {
  const std::vector<Face> all = faces();
  if (o.face < 0 || o.face >= static_cast<int32_t>(all.size())) return false;
  const Face& face = all[static_cast<size_t>(o.face)];
  glyphgen::Renderer r;
  if (!r.open(face.path)) return false;
  const int32_t px = pixel_size_for(&r, kCapRows) + o.size_delta;
  const int32_t margin = 40;
  const int32_t cols = 2 * margin + static_cast<int32_t>(text.size()) * face.pitch;
  const int32_t rows = 110 + static_cast<int32_t>(std::ceil(std::fabs(std::tan(o.tilt_degrees * M_PI / 180.0)) * cols));
  const int32_t baseline = rows / 2 + kCapRows / 2;
  std::vector<int32_t> cover(static_cast<size_t>(rows) * cols, 0);
  line_of(&r, px, text, face.pitch, margin, baseline, &cover, rows, cols);
  if (o.neighbours) {
    // Lines above and below whose descenders and capitals reach into the field.
    const std::u16string above = u"Rgjpqy Hgjyp Wgpqy Tjg Kgqpy Ygj";
    const std::u16string below = u"HAT Kbdfl TbdkH Elbdh FdklT";
    line_of(&r, px, above, face.pitch, margin / 2, 8, &cover, rows, cols);
    line_of(&r, px, below, face.pitch, margin / 2, rows + kCapRows - 8, &cover, rows, cols);
  }
  if (o.rules) {
    for (int32_t x = 8; x < cols - 8; ++x)
      for (int32_t y = baseline + 7; y < baseline + 10; ++y) cover[static_cast<size_t>(y) * cols + x] = 255;
    for (int32_t x : {10, cols - 13})
      for (int32_t y = 4; y < rows - 4; ++y)
        for (int32_t dx = 0; dx < 3; ++dx) cover[static_cast<size_t>(y) * cols + x + dx] = 255;
  }
  // Tilt: a vertical shear about the middle column; the right half rises for a positive
  // angle. Linear interpolation between the two source rows.
  const double slope = std::tan(o.tilt_degrees * M_PI / 180.0);
  std::vector<int32_t> tilted(cover.size(), 0);
  for (int32_t x = 0; x < cols; ++x) {
    const double d = slope * (cols / 2 - x);  // rows the column moves down
    const int32_t whole = static_cast<int32_t>(std::floor(d));
    const double frac = d - whole;
    auto at = [&](int32_t yy) { return yy >= 0 && yy < rows ? cover[static_cast<size_t>(yy) * cols + x] : 0; };
    for (int32_t y = 0; y < rows; ++y)
      tilted[static_cast<size_t>(y) * cols + x] =
          static_cast<int32_t>((1.0 - frac) * at(y - whole) + frac * at(y - whole - 1) + 0.5);
  }
  out->rows = rows;
  out->cols = cols;
  out->pixels.assign(cover.size(), 0);
  uint32_t seed = o.seed * 2654435761u + 17;
  for (size_t i = 0; i < cover.size(); ++i) {
    int32_t v = kPaper - (kPaper - kInk) * tilted[i] / 255;
    if (o.noise) v += static_cast<int32_t>(next(&seed) % static_cast<uint32_t>(2 * o.noise + 1)) - o.noise;
    out->pixels[i] = static_cast<uint8_t>(std::clamp(v, 0, 255));
  }
  if (o.noise) {
    // Specks of one to four pixels.
    for (int32_t k = 0; k < cols / 20; ++k) {
      const int32_t x = static_cast<int32_t>(next(&seed) % static_cast<uint32_t>(cols - 2));
      const int32_t y = static_cast<int32_t>(next(&seed) % static_cast<uint32_t>(rows - 2));
      const int32_t size = 1 + static_cast<int32_t>(next(&seed) % 2);
      for (int32_t dy = 0; dy < size; ++dy)
        for (int32_t dx = 0; dx < size; ++dx) out->pixels[static_cast<size_t>(y + dy) * cols + x + dx] = kInk + 20;
    }
  }
  return true;
}

}  // namespace fieldfont
