// Shape facts of one-stroke glyphs: the lean from the row centres of the ink fitted by least
// squares, the fit's slope compared with the segment's slant; the neck from the ink per row.
#include "engine/zonereader/zr_stroke_lean.h"

#include <algorithm>

#include "engine/classifier/glyph_bits.h"
#include "engine/zonereader/zr_line_comp.h"

namespace {

constexpr int32_t kMinRows = 8;
constexpr int32_t kMaxRows = 128;  // the dispatch reads glyphs of at most 120 rows
// A slash leans right of its line's slant by at least this, in 1/40 column per row.
constexpr int32_t kSlashLean40 = 10;

}  // namespace

bool zr_straight_stroke(const uint32_t* bits, int32_t rows, int32_t width, StrokeShape* out) {
  if (!bits || rows < kMinRows || rows > kMaxRows || width <= 0) return false;
  const int32_t ws = glyph_bits::words_for(width);
  // Per ink row: twice its run's centre and its run's width (-1: no single run).
  int32_t centre2[kMaxRows], run[kMaxRows], widths[kMaxRows];
  std::fill(centre2, centre2 + rows, -1);
  std::fill(run, run + rows, 0);
  int32_t first = -1, last = -1, odd = 0;
  for (int32_t y = 0; y < rows; ++y) {
    const uint32_t* row = bits + static_cast<size_t>(y) * ws;
    int32_t runs = 0, x0 = -1, x1 = -1;
    for (int32_t x = 0; x < width; ++x) {
      if (!glyph_bits::get_pixel(row, x)) continue;
      if (x == 0 || !glyph_bits::get_pixel(row, x - 1)) ++runs;
      if (x0 < 0) x0 = x;
      x1 = x;
    }
    if (runs == 0) continue;
    if (first < 0) first = y;
    last = y;
    if (runs == 1) {
      centre2[y] = x0 + x1;
      run[y] = x1 - x0 + 1;
    }
  }
  if (first < 0 || last - first + 1 < kMinRows) return false;
  const int32_t height = last - first + 1;
  int32_t count = 0;
  double n = 0, sy = 0, sc = 0, syy = 0, syc = 0;
  for (int32_t y = first; y <= last; ++y) {
    const int32_t c = centre2[y];
    if (c < 0) {
      ++odd;
      continue;
    }
    widths[count++] = run[y];
    n += 1;
    sy += y;
    sc += c;
    syy += double(y) * y;
    syc += double(y) * c;
  }
  if (odd * 8 > height || n < kMinRows) return false;
  std::nth_element(widths, widths + count / 2, widths + count);
  const int32_t stroke = widths[count / 2];
  const double var = syy - sy * sy / n;
  if (var <= 0) return false;
  const double slope2 = (syc - sy * sc / n) / var;  // half columns per row, rows going down
  const double mean_y = sy / n, mean_c = sc / n;
  const double stray2 = 3 + stroke;                 // in half columns
  for (int32_t y = first; y <= last; ++y) {
    const int32_t c = centre2[y];
    if (c < 0) continue;
    if (run[y] > 2 * stroke + 1) return false;
    const double fit = mean_c + slope2 * (y - mean_y);
    if (c - fit > stray2 || fit - c > stray2) return false;
  }
  out->lean40 = static_cast<int32_t>(-slope2 * 20.0 + (slope2 < 0 ? 0.5 : -0.5));
  out->stroke = stroke;
  out->height = height;
  return true;
}

bool zr_slash_shaped(const uint32_t* bits, int32_t rows, int32_t width, int32_t slant) {
  StrokeShape shape;
  if (!zr_straight_stroke(bits, rows, width, &shape)) return false;
  const int32_t relative = shape.lean40 - zr_slant_shear40(slant);
  return relative >= kSlashLean40 && relative * (shape.height - 1) > 40 * shape.stroke;
}

bool zr_dot_on_neck(const uint32_t* bits, int32_t rows, int32_t width) {
  if (!bits || rows < kMinRows || rows > kMaxRows || width <= 0) return false;
  const int32_t ws = glyph_bits::words_for(width);
  int32_t ink[kMaxRows];
  int32_t first = -1, last = -1;
  for (int32_t y = 0; y < rows; ++y) {
    ink[y] = 0;
    for (int32_t x = 0; x < width; ++x) ink[y] += glyph_bits::get_pixel(bits + static_cast<size_t>(y) * ws, x) ? 1 : 0;
    if (ink[y] == 0) continue;
    if (first < 0) first = y;
    last = y;
  }
  if (first < 0 || last - first + 1 < kMinRows) return false;
  const int32_t height = last - first + 1;
  // The dot: at least two rows from the top; the neck within the top third.
  int32_t dot = 0;
  for (int32_t y = first; y < first + 2; ++y) dot = std::max(dot, ink[y]);
  for (int32_t y = first + 2; 3 * (y - first) <= height; ++y) {
    dot = std::max(dot, ink[y - 1]);
    int32_t stem = 0;
    for (int32_t k = y + 1; k <= y + 3 && k <= last; ++k) stem = std::max(stem, ink[k]);
    if (dot >= 2 && 2 * ink[y] <= std::min(dot, stem)) return true;
  }
  return false;
}
