#include "data/glyphgen/route.h"

#include "engine/classifier/accent_split.h"
#include "engine/classifier/classdata.h"
#include "engine/classifier/classify.h"
#include "engine/classifier/font_select.h"

namespace glyphgen {

namespace {

// The tables of `kind` that cls_classify_tables would try for a glyph on grid (gh, gw).
// With a grey image the grey twin at the grid comes along.
void route(const std::vector<GridTable>& tables, const uint32_t* bits, const uint8_t* grey, int32_t h, int32_t w,
           int32_t kind, int32_t gh, int32_t gw, std::vector<Routed>* out) {
  for (size_t i = 0; i < tables.size(); ++i) {
    const GridTable& t = tables[i];
    if (t.kind != kind) continue;
    FontTable ft{};
    ft.height = static_cast<int16_t>(t.height);
    ft.width = static_cast<int16_t>(t.width);
    if (!cls_grid_fits(h, w, gh, gw, &ft) || 4 * t.height < h || 4 * t.width < w) continue;
    Routed r;
    r.table = static_cast<int32_t>(i);
    r.rows.assign(static_cast<size_t>(t.height), 0);
    if (cls_normalise_bits(bits, h, w, r.rows.data(), t.height, t.width) != 0) continue;
    if (grey) {
      r.grey.assign(static_cast<size_t>(t.height * t.width), 255);
      if (cls_resample_grey(grey, h, w, r.grey.data(), t.height, t.width) != 0) r.grey.clear();
    }
    out->push_back(r);
  }
}

}  // namespace

const std::vector<GridTable>& latin_tables() {
  static const std::vector<GridTable> t = {
      {0, 30, 24}, {0, 30, 16}, {0, 30, 8}, {0, 30, 4}, {0, 10, 8, 111}, {0, 10, 6, 111}, {0, 10, 3, 111}, {4, 9, 12},
      {8, 24, 30}, {8, 24, 24}, {8, 12, 24}, {8, 6, 12},
  };
  return t;
}

std::vector<Routed> route_sample(const Sample& s) { return route_sample(s, latin_tables()); }

std::vector<Routed> route_sample(const Sample& s, const std::vector<GridTable>& tables) {
  std::vector<Routed> out;
  const int32_t h = s.h, w = s.w;
  if ((h < 3 && w < 3) || h > kClsMaxRows || w > kClsMaxWidth) return out;
  if (10 * w <= 21 * h) {
    route(tables, s.bits.data(), s.grey.data(), h, w, 0, 30, 24, &out);
    return out;
  }
  // Flat: the wide grid, then the pieces as cls_classify_pieces cuts them.
  if (2 * w < 5 * h) route(tables, s.bits.data(), s.grey.data(), h, w, 8, 24, 30, &out);
  int32_t g = 12, gw = 24;
  if (3 * g < 2 * h) g *= 2;
  else if (g >= 2 * h) {
    g /= 2;
    gw /= 2;
  }
  const int32_t span = gw + gw / 2;
  const int32_t n = (w + span - 1) / span;
  if (n <= 1) {
    route(tables, s.bits.data(), s.grey.data(), h, w, 8, g, gw, &out);
    return out;
  }
  const int32_t p = (w + n - 1) / n;
  std::vector<uint32_t> crop(static_cast<size_t>(h * ((p + 31) / 32 + 1)), 0);
  for (int32_t k = 0, a = 0, e = p; k < n; ++k) {
    int32_t first = 0, end = 0, cw = 0;
    const uint32_t* piece = cls_crop_columns(a, e, s.bits.data(), h, w, crop.data(), &first, &end, &cw);
    if (piece) route(tables, piece, nullptr, end - first, cw, 8, g, gw, &out);
    a = e;
    e = e + p < w ? e + p : w;
  }
  return out;
}

bool cut_mark(const Sample& s, MarkCut* out) {
  const int32_t h = s.h, w = s.w, words = (w + 31) / 32;
  int32_t e = 0, b = 0, g = 0;
  cls_accent_rows(s.bits.data(), h, w, &e, &b, &g);
  if (w < 4 * g || h < 2 * b || e < 2) return false;
  int32_t x0 = 0, x1 = 0;
  cls_ink_columns(s.bits.data() + b * words, h - b, w, &x0, &x1);
  int32_t top = 0;
  auto blank = [&](int32_t y) {
    for (int32_t k = 0; k < words; ++k)
      if (s.bits[static_cast<size_t>(y * words + k)]) return false;
    return true;
  };
  while (top < e && blank(top)) ++top;
  if (top >= e) return false;
  out->bits.assign(static_cast<size_t>((e - top) * words), 0);
  const uint32_t* img = cls_crop_to_ink(s.bits.data() + top * words, e - top, w, out->bits.data(), &out->m0, &out->m1);
  if (!img) return false;
  if (!(out->m0 < x1 && 4 * out->m0 <= 3 * w && 3 * (w - out->m1) <= 2 * w)) return false;
  out->rows = e - top;
  out->width = out->m1 - out->m0;
  const int32_t cw = (out->width + 31) / 32;
  std::vector<uint32_t> copy(img, img + out->rows * cw);
  out->bits = copy;
  out->grey.clear();
  for (int32_t y = top; y < e; ++y)
    for (int32_t x = out->m0; x < out->m1; ++x) out->grey.push_back(s.grey[static_cast<size_t>(y * w + x)]);
  return true;
}

bool cut_base(const Sample& s, Sample* out) {
  const int32_t h = s.h, w = s.w, words = (w + 31) / 32;
  int32_t e = 0, b = 0, g = 0;
  cls_accent_rows(s.bits.data(), h, w, &e, &b, &g);
  if (w < 4 * g || h < 2 * b || e < 2 || b <= 0 || b >= h) return false;
  const int32_t hb = h - b;
  std::vector<uint32_t> buf(static_cast<size_t>(hb * words), 0);
  int32_t x0 = 0, x1 = 0;
  const uint32_t* img = cls_crop_to_ink(s.bits.data() + b * words, hb, w, buf.data(), &x0, &x1);
  if (!img) return false;
  out->h = hb;
  out->w = x1 - x0;
  out->bits.assign(img, img + hb * ((out->w + 31) / 32));
  out->grey.clear();
  for (int32_t y = b; y < h; ++y)
    for (int32_t x = x0; x < x1; ++x) out->grey.push_back(s.grey[static_cast<size_t>(y * w + x)]);
  out->top = s.top - b;
  out->bottom = s.bottom;
  return true;
}

std::vector<Routed> route_mark(const MarkCut& m) {
  std::vector<Routed> out;
  // Small marks are read enlarged, as the accent split enlarges them.
  const int32_t k = cls_mark_scale(m.rows, m.width);
  std::vector<uint32_t> bits(m.bits);
  std::vector<uint8_t> grey(m.grey);
  if (k > 1) {
    bits.assign(static_cast<size_t>(m.rows * k * ((m.width * k + 31) / 32)), 0);
    cls_enlarge_bits(m.bits.data(), m.rows, m.width, k, bits.data());
    if (!m.grey.empty()) {
      grey.assign(static_cast<size_t>(m.rows * k * m.width * k), 255);
      cls_enlarge_grey(m.grey.data(), m.rows, m.width, k, grey.data());
    }
  }
  route(latin_tables(), bits.data(), grey.empty() ? nullptr : grey.data(), m.rows * k, m.width * k, 4, 9, 12, &out);
  return out;
}

}  // namespace glyphgen
