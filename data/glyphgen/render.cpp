#include "data/glyphgen/render.h"

#include "data/glyphgen/cheque.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdio>

namespace glyphgen {

namespace {

bool exists(const std::string& p) {
  FILE* f = std::fopen(p.c_str(), "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

std::vector<Font> present(const std::vector<Font>& all) {
  std::vector<Font> out;
  for (const Font& f : all)
    if (exists(f.path)) out.push_back(f);
  return out;
}

const char* const kTT = "/usr/share/fonts/truetype/";
const char* const kOT = "/usr/share/fonts/opentype/urw-base35/";

uint32_t next_random(uint32_t* s) {
  *s = *s * 1664525u + 1013904223u;
  return *s >> 8;
}

// A standard normal deviate (Box-Muller on two draws of next_random).
double normal_random(uint32_t* s) {
  const double u = (static_cast<double>(next_random(s)) + 1.0) / 16777217.0;
  const double v = static_cast<double>(next_random(s)) / 16777216.0;
  return std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * v);
}

// A separable Gaussian blur of sigma/10 pixels over `reach` pixels each way, in place
// (h x w coverage; the margin keeps the reach inside the canvas).
void gaussian_blur(std::vector<int32_t>* cov, int32_t h, int32_t w, int32_t sigma, int32_t reach) {
  std::vector<double> k(static_cast<size_t>(reach + 1));
  double sum = 0;
  for (int32_t i = 0; i <= reach; ++i) {
    const double s = sigma / 10.0;
    k[static_cast<size_t>(i)] = std::exp(-0.5 * i * i / (s * s));
    sum += i ? 2 * k[static_cast<size_t>(i)] : k[0];
  }
  for (double& v : k) v /= sum;
  std::vector<double> a(cov->size(), 0.0), b(cov->size(), 0.0);
  for (size_t i = 0; i < cov->size(); ++i) a[i] = (*cov)[i];
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      double s = 0;
      for (int32_t d = -reach; d <= reach; ++d)
        if (x + d >= 0 && x + d < w) s += a[static_cast<size_t>(y * w + x + d)] * k[static_cast<size_t>(d < 0 ? -d : d)];
      b[static_cast<size_t>(y * w + x)] = s;
    }
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      double s = 0;
      for (int32_t d = -reach; d <= reach; ++d)
        if (y + d >= 0 && y + d < h) s += b[static_cast<size_t>((y + d) * w + x)] * k[static_cast<size_t>(d < 0 ? -d : d)];
      (*cov)[static_cast<size_t>(y * w + x)] = static_cast<int32_t>(s + 0.5);
    }
}

// Coverage (bh x bw) on a canvas of ch x cw with a margin of m for blur and shear, sheared
// and blurred as `d` says.
std::vector<int32_t> blurred_canvas(const std::vector<int32_t>& coverage, int32_t bh, int32_t bw, const Degrade& d,
                                    int32_t* out_ch, int32_t* out_cw, int32_t* out_m) {
  // The margin takes the shear's shift (either way) and the blur's reach.
  const int32_t lean = d.shear < 0 ? -d.shear : d.shear;
  const int32_t reach = d.sigma > 0 ? (3 * d.sigma + 9) / 10 : 0;
  const int32_t m = 3 + (lean * bh) / 1000 + reach;
  const int32_t ch = bh + 2 * m, cw = bw + 2 * m;
  *out_ch = ch;
  *out_cw = cw;
  *out_m = m;
  std::vector<int32_t> cov(static_cast<size_t>(ch * cw), 0);
  for (int32_t y = 0; y < bh; ++y) {
    const int32_t shift = d.shear ? (d.shear * (bh - 1 - y)) / 1000 - (d.shear < 0 ? (d.shear * (bh - 1)) / 1000 : 0) : 0;
    for (int32_t x = 0; x < bw; ++x)
      cov[static_cast<size_t>((y + m) * cw + x + m + shift)] = coverage[static_cast<size_t>(y * bw + x)];
  }
  if (d.sigma > 0) {
    gaussian_blur(&cov, ch, cw, d.sigma, reach);
  } else if (d.blur) {
    std::vector<int32_t> b(cov.size(), 0);
    for (int32_t y = 1; y + 1 < ch; ++y)
      for (int32_t x = 1; x + 1 < cw; ++x) {
        int32_t s = 0;
        for (int32_t dy = -1; dy <= 1; ++dy)
          for (int32_t dx = -1; dx <= 1; ++dx) s += cov[static_cast<size_t>((y + dy) * cw + x + dx)] * ((dy || dx) ? 1 : 4);
        b[static_cast<size_t>(y * cw + x)] = s / 12;
      }
    cov.swap(b);
  }
  return cov;
}

}  // namespace

std::vector<Font> training_fonts() {
  const std::string tt = kTT, ot = kOT;
  return present({
      {tt + "dejavu/DejaVuSans.ttf", "sans"},
      {tt + "dejavu/DejaVuSans-Bold.ttf", "sans"},
      {tt + "dejavu/DejaVuSans-Oblique.ttf", "sans"},
      {tt + "dejavu/DejaVuSansCondensed.ttf", "condensed"},
      {tt + "dejavu/DejaVuSerif.ttf", "serif"},
      {tt + "dejavu/DejaVuSerif-Bold.ttf", "serif"},
      {tt + "dejavu/DejaVuSerif-Italic.ttf", "serif"},
      {tt + "dejavu/DejaVuSansMono.ttf", "mono"},
      {tt + "liberation/LiberationSans-Regular.ttf", "sans"},
      {tt + "liberation/LiberationSans-Bold.ttf", "sans"},
      {tt + "liberation/LiberationSans-Italic.ttf", "sans"},
      {tt + "liberation/LiberationSerif-Regular.ttf", "serif"},
      {tt + "liberation/LiberationSerif-Bold.ttf", "serif"},
      {tt + "liberation/LiberationSerif-Italic.ttf", "serif"},
      {tt + "liberation/LiberationMono-Regular.ttf", "mono"},
      {tt + "liberation/LiberationMono-Bold.ttf", "mono"},
      {tt + "liberation/LiberationSansNarrow-Regular.ttf", "condensed"},
      {ot + "NimbusRoman-Regular.otf", "serif"},
      {ot + "NimbusRoman-Bold.otf", "serif"},
      {ot + "NimbusRoman-Italic.otf", "serif"},
      {ot + "NimbusSans-Regular.otf", "sans"},
      {ot + "NimbusSans-Bold.otf", "sans"},
      {ot + "NimbusMonoPS-Regular.otf", "typewriter"},
      {ot + "NimbusMonoPS-Bold.otf", "typewriter"},
      {ot + "NimbusSansNarrow-Regular.otf", "condensed"},
      {ot + "C059-Roman.otf", "serif"},
      {ot + "P052-Roman.otf", "serif"},
      {ot + "P052-Bold.otf", "serif"},
      {ot + "URWBookman-Light.otf", "serif"},
  });
}

std::vector<Font> held_out_fonts() {
  const std::string tt = kTT, ot = kOT;
  return present({
      {tt + "freefont/FreeSerif.ttf", "serif"},
      {tt + "freefont/FreeSerifBold.ttf", "serif"},
      {tt + "freefont/FreeSerifItalic.ttf", "serif"},
      {tt + "freefont/FreeSans.ttf", "sans"},
      {tt + "freefont/FreeSansBold.ttf", "sans"},
      {tt + "freefont/FreeMono.ttf", "typewriter"},
      {tt + "croscore/Tinos-Regular.ttf", "serif"},
      {tt + "croscore/Arimo-Regular.ttf", "sans"},
      {tt + "croscore/Cousine-Regular.ttf", "mono"},
      {ot + "URWGothic-Book.otf", "sans"},
      {tt + "dejavu/DejaVuSerifCondensed.ttf", "condensed"},
  });
}

std::vector<Font> independent_fonts() {
  const std::string tt = kTT;
  return present({
      {tt + "charis/CharisSIL-Regular.ttf", "serif"},
      {tt + "charis/CharisSIL-Italic.ttf", "serif"},
      {tt + "crosextra/Caladea-Regular.ttf", "serif"},
      {tt + "crosextra/Carlito-Regular.ttf", "sans"},
      {tt + "crosextra/Carlito-Bold.ttf", "sans"},
      {tt + "lato/Lato-Regular.ttf", "sans"},
      {tt + "open-sans/OpenSans-Regular.ttf", "sans"},
      {tt + "paratype/PTF55F.ttf", "serif"},
      {tt + "paratype/PTM55F.ttf", "mono"},
      {"/usr/share/fonts/opentype/linux-libertine/LinLibertine_R.otf", "serif"},
      {"/usr/share/fonts/opentype/linux-libertine/LinBiolinum_R.otf", "sans"},
  });
}

std::vector<int32_t> training_sizes() { return {20, 26, 33, 42, 52}; }
std::vector<int32_t> held_out_sizes() { return {23, 29, 37, 47}; }
std::vector<int32_t> probe_sizes() { return {24, 31, 39, 45}; }

std::vector<uint16_t> latin_repertoire() {
  std::vector<uint16_t> codes;
  for (uint16_t c = 33; c < 127; ++c) codes.push_back(c);
  for (uint16_t c = 161; c < 256; ++c)
    if (c != 173) codes.push_back(c);
  // Letters of Central European languages.
  for (uint16_t c : {256, 257, 258, 259, 260, 261, 262, 263, 268, 269, 270, 271, 272, 273, 280, 281, 282, 283,
                     286, 287, 304, 305, 313, 314, 317, 318, 321, 322, 323, 324, 327, 328, 336, 337, 338, 339, 340,
                     341, 344, 345, 346, 347, 350, 351, 352, 353, 354, 355, 356, 357, 366, 367, 368, 369, 376, 377,
                     378, 379, 380, 381, 382})
    codes.push_back(c);
  return codes;
}

std::vector<std::vector<uint16_t>> latin_pairs() { return {{'f', 'i'}, {'t', 'i'}}; }

Renderer::Renderer() {
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) == 0) lib_ = lib;
}

Renderer::~Renderer() {
  if (face_) FT_Done_Face(static_cast<FT_Face>(face_));
  if (lib_) FT_Done_FreeType(static_cast<FT_Library>(lib_));
}

bool Renderer::open(const std::string& path, int32_t slant) {
  if (face_) FT_Done_Face(static_cast<FT_Face>(face_));
  face_ = nullptr;
  drawn_.clear();
  inks_.clear();
  if (is_drawn_face(path)) {
    if (drawn_codes(path).empty()) return false;
    drawn_ = path;
    return true;
  }
  FT_Face face = nullptr;
  if (!lib_ || FT_New_Face(static_cast<FT_Library>(lib_), path.c_str(), 0, &face) != 0) return false;
  face_ = face;
  if (slant) {
    FT_Matrix shear{0x10000, static_cast<FT_Fixed>(slant) * 0x10000 / 1000, 0, 0x10000};
    FT_Set_Transform(face, &shear, nullptr);
  }
  return true;
}

bool Renderer::has(uint16_t code) const {
  if (!drawn_.empty()) {
    for (uint16_t c : drawn_codes(drawn_))
      if (c == code) return true;
    return false;
  }
  return face_ && FT_Get_Char_Index(static_cast<FT_Face>(face_), code) != 0;
}

bool Renderer::render(uint16_t code, int32_t pixel_size, const Degrade& d, Sample* out) {
  if (drawn_.empty()) return render_text(&code, 1, pixel_size, d, out);
  std::vector<uint8_t> drawn_cov;
  int32_t rows = 0, width = 0, top = 0;
  if (!draw_glyph(drawn_, code, pixel_size, &drawn_cov, &rows, &width, &top)) return false;
  const std::vector<int32_t> coverage(drawn_cov.begin(), drawn_cov.end());
  return degrade(coverage, rows, width, top, code, d, out);
}

bool Renderer::render_text(const uint16_t* codes, int32_t n, int32_t pixel_size, const Degrade& d, Sample* out,
                           bool* joined) {
  std::vector<int32_t> ink;
  int32_t bh = 0, bw = 0, top = 0;
  if (!coverage(codes, n, pixel_size, &ink, &bh, &bw, &top, joined)) return false;
  Degrade e = d;
  if (e.relative && e.ink <= 0) e.ink = face_ink(pixel_size, d.blur);
  return degrade(ink, bh, bw, top, codes[0], e, out);
}

int32_t Renderer::face_ink(int32_t pixel_size, int32_t blur) {
  const size_t at = static_cast<size_t>(pixel_size) * 2 + (blur ? 1 : 0);
  if (at >= inks_.size()) inks_.resize(at + 1, 0);
  if (inks_[at] > 0) return inks_[at];
  int32_t level = 255;
  const uint16_t stem = 'I';
  std::vector<int32_t> cov;
  int32_t bh = 0, bw = 0, top = 0;
  if (has(stem) && coverage(&stem, 1, pixel_size, &cov, &bh, &bw, &top, nullptr)) {
    Degrade d;
    d.blur = blur;
    int32_t ch = 0, cw = 0, m = 0;
    level = 1;
    for (int32_t v : blurred_canvas(cov, bh, bw, d, &ch, &cw, &m)) level = v > level ? v : level;
    if (level > 255) level = 255;
  }
  inks_[at] = level;
  return level;
}

bool Renderer::coverage(const uint16_t* codes, int32_t n, int32_t pixel_size, std::vector<int32_t>* out_ink,
                        int32_t* out_bh, int32_t* out_bw, int32_t* out_top, bool* joined) {
  FT_Face face = static_cast<FT_Face>(face_);
  if (!face || n < 1) return false;
  for (int32_t i = 0; i < n; ++i)
    if (!has(codes[i])) return false;
  if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixel_size)) != 0) return false;
  // Each glyph's coverage at its pen position (whole pixels, kerned), on one canvas whose
  // row 0 is the highest glyph top and column 0 the leftmost glyph edge.
  struct Placed {
    std::vector<uint8_t> cov;
    int32_t rows, width, left, top;
  };
  std::vector<Placed> placed;
  int32_t pen = 0;  // 26.6
  FT_UInt prev = 0;
  for (int32_t i = 0; i < n; ++i) {
    const FT_UInt index = FT_Get_Char_Index(face, codes[i]);
    if (prev && FT_HAS_KERNING(face)) {
      FT_Vector k{};
      if (FT_Get_Kerning(face, prev, index, FT_KERNING_DEFAULT, &k) == 0) pen += static_cast<int32_t>(k.x);
    }
    if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0) return false;
    const FT_Bitmap& bm = face->glyph->bitmap;
    Placed p{{}, static_cast<int32_t>(bm.rows), static_cast<int32_t>(bm.width), (pen >> 6) + face->glyph->bitmap_left,
             face->glyph->bitmap_top};
    p.cov.assign(static_cast<size_t>(p.rows * p.width), 0);
    for (int32_t y = 0; y < p.rows; ++y) {
      const uint8_t* row = bm.buffer + y * bm.pitch;
      for (int32_t x = 0; x < p.width; ++x) {
        int32_t v = 0;
        if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) v = row[x];
        else if (bm.pixel_mode == FT_PIXEL_MODE_MONO) v = (row[x / 8] & (0x80 >> (x % 8))) ? 255 : 0;
        p.cov[static_cast<size_t>(y * p.width + x)] = static_cast<uint8_t>(v);
      }
    }
    if (p.rows > 0 && p.width > 0) placed.push_back(p);
    pen += static_cast<int32_t>(face->glyph->advance.x);
    prev = index;
  }
  if (placed.empty()) return false;
  if (joined) {
    *joined = true;
    for (size_t i = 1; i < placed.size(); ++i)
      if (placed[i].left >= placed[i - 1].left + placed[i - 1].width) *joined = false;
  }
  int32_t top = placed[0].top, bottom = placed[0].top - placed[0].rows, x0 = placed[0].left,
          x1 = placed[0].left + placed[0].width;
  for (const Placed& p : placed) {
    top = p.top > top ? p.top : top;
    bottom = p.top - p.rows < bottom ? p.top - p.rows : bottom;
    x0 = p.left < x0 ? p.left : x0;
    x1 = p.left + p.width > x1 ? p.left + p.width : x1;
  }
  const int32_t bh = top - bottom, bw = x1 - x0;
  std::vector<int32_t> ink(static_cast<size_t>(bh * bw), 0);
  for (const Placed& p : placed)
    for (int32_t y = 0; y < p.rows; ++y)
      for (int32_t x = 0; x < p.width; ++x) {
        int32_t& c = ink[static_cast<size_t>((top - p.top + y) * bw + p.left - x0 + x)];
        c += p.cov[static_cast<size_t>(y * p.width + x)];
        if (c > 255) c = 255;
      }
  out_ink->swap(ink);
  *out_bh = bh;
  *out_bw = bw;
  *out_top = top;
  return true;
}

// Coverage on a canvas with a margin for blur and shear (0 white .. 255 black), blurred,
// noised and thresholded, then cropped to its ink. `top` is the base line's distance
// below the coverage's first row.
bool degrade(const std::vector<int32_t>& coverage, int32_t bh, int32_t bw, int32_t top, uint32_t salt,
             const Degrade& d, Sample* out) {
  if (bh <= 0 || bw <= 0) return false;
  int32_t ch = 0, cw = 0, m = 0;
  std::vector<int32_t> cov = blurred_canvas(coverage, bh, bw, d, &ch, &cw, &m);
  uint32_t seed = d.seed * 2654435761u + salt;
  // Ink is coverage above `level` (out of 255): 255 - threshold, or that share of the
  // print's ink level for a relative threshold.
  int32_t level = 255 - d.threshold;
  if (d.relative) {
    int32_t darkest = d.ink;
    if (darkest <= 0)
      for (int32_t v : cov) darkest = v > darkest ? v : darkest;
    level = level * (darkest > 255 ? 255 : darkest) / 255;
  }
  std::vector<uint8_t> ink(cov.size(), 0);
  for (size_t i = 0; i < cov.size(); ++i) {
    int32_t v = cov[i];
    if (d.noise && v > 32 && v < 224 && static_cast<int32_t>(next_random(&seed) % 1000) < d.noise * 4) v = 255 - v;
    if (d.grain) {
      v += static_cast<int32_t>(std::lround(d.grain * normal_random(&seed)));
      v = v < 0 ? 0 : v > 255 ? 255 : v;
      cov[i] = v;  // the grey image shows the grain too
    }
    ink[i] = v > level ? 1 : 0;
  }
  int32_t y0 = ch, y1 = -1, x0 = cw, x1 = -1;
  for (int32_t y = 0; y < ch; ++y)
    for (int32_t x = 0; x < cw; ++x)
      if (ink[static_cast<size_t>(y * cw + x)]) {
        if (y < y0) y0 = y;
        if (y > y1) y1 = y;
        if (x < x0) x0 = x;
        if (x > x1) x1 = x;
      }
  if (y1 < 0) return false;
  out->h = y1 - y0 + 1;
  out->w = x1 - x0 + 1;
  const int32_t words = (out->w + 31) / 32;
  out->bits.assign(static_cast<size_t>(out->h * words), 0);
  out->grey.assign(static_cast<size_t>(out->h * out->w), 255);
  for (int32_t y = 0; y < out->h; ++y)
    for (int32_t x = 0; x < out->w; ++x) {
      const size_t i = static_cast<size_t>((y + y0) * cw + x + x0);
      out->grey[static_cast<size_t>(y * out->w + x)] = static_cast<uint8_t>(255 - (cov[i] > 255 ? 255 : cov[i]));
      if (ink[i]) {
        out->bits[static_cast<size_t>(y * words + x / 32)] |= 0x80000000u >> (x % 32);
        if (out->grey[static_cast<size_t>(y * out->w + x)] >= 128) out->grey[static_cast<size_t>(y * out->w + x)] = 127;
      } else if (out->grey[static_cast<size_t>(y * out->w + x)] < 128) {
        out->grey[static_cast<size_t>(y * out->w + x)] = 128;
      }
    }
  // Base line: `top` rows below the coverage's first row.
  const int32_t top_row = y0 - m;  // in coverage rows
  out->top = top - top_row;
  out->bottom = (y1 - m) - top + 1;
  return true;
}

}  // namespace glyphgen
