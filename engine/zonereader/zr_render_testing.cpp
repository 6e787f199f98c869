// Text lines rendered with FreeType for the line-pipeline tests.
#include "engine/zonereader/zr_render_testing.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "data/glyphgen/render.h"
#include "engine/classifier/classdata.h"
#include "engine/classifier/classify.h"
#include "engine/base/host.h"

namespace zrtest {

// Turns strings into line images with FreeType, and loads classifier data and compares texts for
// tests that read such lines back. A renderer needs a successful open() before it can measure or
// draw; until then its methods return zero or false. Drawing takes two passes: pen positions fix
// the image width, then glyph coverage is summed in one buffer from which both the grey and the
// black image are made. Classifier loading goes through file-wide variables that the read
// callbacks share, so loads must not overlap.
LineRenderer::LineRenderer() {
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) == 0) lib_ = lib;
}

// The face goes first: it belongs to the library, and FT_Done_FreeType would destroy it, leaving
// face_ dangling.
LineRenderer::~LineRenderer() {
  if (face_) FT_Done_Face(static_cast<FT_Face>(face_));
  if (lib_) FT_Done_FreeType(static_cast<FT_Library>(lib_));
}

// The old face is dropped before the new one is tried, so a failed open leaves no face at all
// rather than the previous one.
bool LineRenderer::open(const std::string& path) {
  if (face_) FT_Done_Face(static_cast<FT_Face>(face_));
  face_ = nullptr;
  FT_Face face = nullptr;
  if (!lib_ || FT_New_Face(static_cast<FT_Library>(lib_), path.c_str(), 0, &face) != 0) return false;
  face_ = face;
  return true;
}

double LineRenderer::italic_angle() const {
  if (!face_) return 0;
  const TT_Postscript* post =
      static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(static_cast<FT_Face>(face_), FT_SFNT_POST));
  // The table stores 16.16 fixed-point degrees, negative for a right lean: -786432 / 65536 is -12,
  // returned as 12.
  return post ? -double(post->italicAngle) / 65536.0 : 0.0;
}

int32_t LineRenderer::advance(char c, int32_t pixel_size) {
  FT_Face face = static_cast<FT_Face>(face_);
  if (!face || FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixel_size)) != 0) return 0;
  // Without the uint8_t cast a byte above 127 would sign-extend into a huge character code. Each
  // byte is taken as one code, so text is not decoded as UTF-8.
  if (FT_Load_Char(face, FT_ULong(uint8_t(c)), FT_LOAD_DEFAULT) != 0) return 0;
  return int32_t(face->glyph->advance.x >> 6);
}

bool LineRenderer::render(const std::string& text, int32_t pixel_size, int32_t tracking, RenderedLine* out,
                          int32_t threshold) {
  FT_Face face = static_cast<FT_Face>(face_);
  if (!face || FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixel_size)) != 0) return false;
  const int32_t margin = 6;
  const int32_t ascent = int32_t(face->size->metrics.ascender >> 6);
  // FreeType gives the descender as negative 26.6 fixed point. With an ascent of 30 and a descent
  // of 8, rows is 50 and the baseline is row 36.
  const int32_t descent = int32_t(-(face->size->metrics.descender >> 6));
  const int32_t rows = ascent + descent + 2 * margin, baseline = margin + ascent;
  // First pass: the pen positions and the width.
  std::vector<int32_t> pen(text.size());
  int32_t x = margin;
  FT_UInt prev = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const FT_UInt g = FT_Get_Char_Index(face, FT_ULong(uint8_t(text[i])));
    // Glyph 0 means the face lacks the character. A space may still lack one: it then advances by
    // glyph 0's width and, as prev becomes 0, the next character gets no kerning.
    if (!g && text[i] != ' ') return false;
    if (prev && g && FT_HAS_KERNING(face)) {
      FT_Vector k;
      if (FT_Get_Kerning(face, prev, g, FT_KERNING_DEFAULT, &k) == 0) x += int32_t(k.x >> 6);
    }
    pen[i] = x;
    if (FT_Load_Glyph(face, g, FT_LOAD_DEFAULT) != 0) return false;
    x += int32_t(face->glyph->advance.x >> 6) + (text[i] == ' ' ? 0 : tracking);
    prev = g;
  }
  const int32_t width = x + 2 * margin + pixel_size;
  out->image = blank_line(rows, width);
  const int32_t stride = out->image.width();
  std::vector<int32_t> cov(size_t(rows * stride), 0);
  out->text = text;
  out->ink_first.assign(text.size(), 0);
  out->ink_end.assign(text.size(), 0);
  out->word.assign(text.size(), -1);
  out->ink.assign(text.size(), {});
  int32_t word = -1;
  bool in_word = false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ' ') {
      in_word = false;
      continue;
    }
    if (!in_word) ++word;
    in_word = true;
    out->word[i] = word;
    // Loading overwrites the face's single glyph slot, so the bitmap must be used up before the
    // next turn. A failure here leaves *out partly filled.
    if (FT_Load_Char(face, FT_ULong(uint8_t(text[i])), FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0) return false;
    const FT_Bitmap& bm = face->glyph->bitmap;
    const int32_t x0 = pen[i] + face->glyph->bitmap_left, y0 = baseline - face->glyph->bitmap_top;
    // A glyph with no pixel at the threshold keeps these values, so its first column lies beyond
    // its end.
    int32_t first = stride, end = 0;
    for (int32_t y = 0; y < int32_t(bm.rows); ++y)
      for (int32_t k = 0; k < int32_t(bm.width); ++k) {
        const int32_t px = x0 + k, py = y0 + y;
        if (px < 0 || py < 0 || px >= stride || py >= rows) continue;
        const uint8_t* row = bm.buffer + y * bm.pitch;
        // Mono bitmaps pack eight pixels to a byte, highest bit first: k = 10 reads byte 1 with
        // mask 0x20.
        const int32_t v = bm.pixel_mode == FT_PIXEL_MODE_MONO ? ((row[k / 8] & (0x80 >> (k % 8))) ? 255 : 0) : row[k];
        int32_t& c = cov[size_t(py * stride + px)];
        // Overlapping glyphs add up, capped at 255. Two coverages of 100 make 200, black at
        // threshold 128, yet the pixel enters neither character's ink list, which tests v alone.
        c = std::min(255, c + v);
        if (v >= threshold) {
          out->ink[i].push_back(py * stride + px);
          first = std::min(first, px);
          end = std::max(end, px + 1);
        }
      }
    out->ink_first[i] = first;
    out->ink_end[i] = end;
  }
  out->grey.assign(cov.size(), 255);
  bool any = false;
  for (int32_t y = 0; y < rows; ++y)
    for (int32_t k = 0; k < stride; ++k) {
      const int32_t c = cov[size_t(y * stride + k)];
      out->grey[size_t(y * stride + k)] = uint8_t(255 - c);
      if (c >= threshold) {
        out->image.set(k, y);
        any = true;
      }
    }
  return any;
}

// Looks up the 3 by 3 neighbourhood of each of j's pixels in a set of i's; the centre catches
// overlap. Characters without ink touch nothing.
bool RenderedLine::touch(size_t i, size_t j) const {
  const int32_t stride = image.width();
  const std::set<int32_t> a(ink[i].begin(), ink[i].end());
  for (int32_t p : ink[j])
    for (int32_t dy = -1; dy <= 1; ++dy)
      for (int32_t dx = -1; dx <= 1; ++dx)
        if (a.count(p + dy * stride + dx)) return true;
  return false;
}

std::vector<std::string> line_test_faces(bool italic) {
  std::vector<std::string> out;
  std::vector<glyphgen::Font> all = glyphgen::training_fonts();
  for (const glyphgen::Font& f : glyphgen::held_out_fonts()) all.push_back(f);
  for (const glyphgen::Font& f : all) {
    // Style is judged from the path alone, and bold faces are left out of both lists.
    const bool slanted = f.path.find("Italic") != std::string::npos || f.path.find("Oblique") != std::string::npos;
    const bool bold = f.path.find("Bold") != std::string::npos;
    if (slanted == italic && !bold) out.push_back(f.path);
  }
  return out;
}

namespace {
// The callbacks ignore their handle arguments and work on these two variables, so the path must be
// set before cd_load runs.
FILE* g_data_file = nullptr;
const char* g_data_path = nullptr;
int32_t ZEL_CALL data_open(int32_t, int32_t, const char*) {
  g_data_file = std::fopen(g_data_path, "rb");
  return g_data_file ? 1 : 0;
}
int32_t ZEL_CALL data_close(int32_t) {
  if (g_data_file) std::fclose(g_data_file);
  g_data_file = nullptr;
  return 0;
}
int32_t ZEL_CALL data_read(int32_t, void* buf, int32_t n) {
  return int32_t(std::fread(buf, 1, size_t(n), g_data_file));
}
}  // namespace

ClassifierData* load_classifier_file(const char* path) {
  g_data_path = path;
  cd_set_cells(eng_cell_table());
  return cd_load("latin", data_open, data_close, data_read);
}

ClassifierData* latin_classifier(const char* path) {
  static ClassifierData* data = nullptr;
  static std::vector<uint8_t> filter;
  // The first successful load is kept and later paths are ignored; a failed load is not
  // remembered, so the next call tries again.
  if (data) return data;
  data = load_classifier_file(path);
  if (!data) return nullptr;
  filter.assign(kUcodRange, 0);
  // One byte per character code, 1 for those admitted. The vector is static, so its buffer
  // outlives this call.
  for (uint16_t c : glyphgen::latin_repertoire()) filter[c] = 1;
  cd_apply_char_filter(data, filter.data());
  cd_lock(data);
  cls_install_classify_services();
  return data;
}

// Keeps a single row of the Levenshtein table: d[j] is the distance from the part of a read so far
// to the first j characters of b. For "ab" and "b" the row goes 0 1, then 1 1, then 2 1, giving 1.
int32_t edit_distance(const std::u16string& a, const std::u16string& b) {
  std::vector<int32_t> d(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) d[j] = int32_t(j);
  for (size_t i = 1; i <= a.size(); ++i) {
    int32_t prev = d[0];
    d[0] = int32_t(i);
    for (size_t j = 1; j <= b.size(); ++j) {
      // Saves the upper value before it is overwritten; it is the diagonal neighbour for the next
      // column.
      const int32_t t = d[j];
      d[j] = std::min({d[j] + 1, d[j - 1] + 1, prev + (a[i - 1] == b[j - 1] ? 0 : 1)});
      prev = t;
    }
  }
  return d[b.size()];
}

std::u16string letters_of(const std::string& s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    const uint8_t c = uint8_t(s[i]);
    uint32_t v = c;
    size_t n = 1;
    // The lead byte gives the sequence length and its own payload bits. For C3 A9, 3 shifted by
    // six with 0x29 added gives 0xE9.
    if (c >= 0xF0) {
      v = c & 0x07;
      n = 4;
    } else if (c >= 0xE0) {
      v = c & 0x0F;
      n = 3;
    } else if (c >= 0xC0) {
      v = c & 0x1F;
      n = 2;
    }
    // A sequence cut short by the end of the string yields the bits present, and the step by n
    // then ends the loop.
    for (size_t k = 1; k < n && i + k < s.size(); ++k) v = (v << 6) | (uint8_t(s[i + k]) & 0x3F);
    i += n;
    // Codes from 0x10000 up are dropped, as they do not fit one char16_t.
    if (v != ' ' && v != '\n' && v != '\r' && v != '\t' && v < 0x10000) out += char16_t(v);
  }
  return out;
}

}  // namespace zrtest
