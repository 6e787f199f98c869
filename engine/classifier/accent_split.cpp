#include "engine/classifier/accent_split.h"

#include <cstring>

#include "engine/classifier/accents.h"
#include "engine/classifier/classify.h"
#include "engine/classifier/font_select.h"
#include "engine/classifier/glyph_bits.h"
#include "engine/classifier/glyph_thin.h"
#include "engine/classifier/repertoire.h"
#include "engine/base/err.h"

using glyph_bits::words_for;

namespace {

constexpr int32_t kWorkWords = kClsMaxRows * (kClsMaxWidth / 32);
constexpr int32_t kGreyWork = 65536;

int32_t fail(int32_t code) {
  err_report(kModClassifier, kSevError, code);
  return -1;
}

int32_t combine(int32_t a, int32_t b) { return 255 - (255 - a) * (255 - b) / 255; }

int32_t square_capped(int32_t p) {
  if (p < 0) p = 0;
  if (p > 255) return 255;
  const int32_t q = p * p;
  return q > 255 ? 255 : q;
}

// The row after the last row of least ink in the upper band, shared by both image forms.
void gap_rows(const int32_t* ink, int32_t h, int32_t* mark_end, int32_t* base_top, int32_t* gap_ink) {
  int32_t m = h / 8;
  for (int32_t r = h / 8; r < 3 * h / 8; ++r)
    if (ink[r] <= ink[m]) m = r;
  *gap_ink = ink[m];
  if (ink[m] > 0) ++m;
  int32_t b = m;
  while (b < h && ink[b] == 0) ++b;
  int32_t e = 1;
  for (int32_t r = m - 1; r >= 0; --r)
    if (ink[r] > 0) {
      e = r + 1;
      break;
    }
  *mark_end = e;
  *base_top = b;
}

// Base alternatives demoted, extents set, optionally filtered.
void demoted_base(const GlyphResult* base, int32_t extent, bool filter, GlyphResult* out) {
  *out = *base;
  for (int32_t i = 0; i < out->count; ++i) {
    out->score[i] = cls_demote_score(out->score[i]);
    out->extent[i] = extent;
  }
  if (filter) cls_drop_filtered_alts(out);
}

// True when the best reading is one letter whose base letter also takes the dialytika with
// tonos (ι ί ϊ, υ ύ ϋ): ΐ and ΰ have no reference glyph of their own, only the split reads them.
bool takes_dialytika_tonos(const GlyphResult* r) {
  const UCOD* t = r->text + r->offset[0];
  if (r->count == 0 || t[0] == 0 || t[1] != 0) return false;
  const UCOD base = cs_base_letter(t[0]) ? cs_base_letter(t[0]) : t[0];
  UCOD composed = 0;
  cls_accent_compose(base, kAccentTypes - 1, &composed);
  return composed != 0;
}

bool has_ink_byte(const uint8_t* grey, int32_t n) {
  for (int32_t i = 0; i < n; ++i)
    if (grey[i] < 128) return true;
  return false;
}

// The composition of base and mark readings (steps shared by both image forms).
int32_t compose(const ClassifierData* data, const GlyphResult* base, GlyphResult* marks, int32_t mark_rows,
                int32_t m0, int32_t m1, int32_t w, int32_t hb, GlyphResult* result) {
  int32_t mark_type[kResultAlts], shape[kResultAlts], fit[kResultAlts];
  int32_t best = 255;
  for (int32_t j = 0; j < marks->count; ++j) {
    const UCOD* text = marks->text + marks->offset[j];
    if (text[0] == 0 || text[1] != 0 || cls_accent_type(text, &mark_type[j]) != 0) return fail(89);
    shape[j] = square_capped(cls_accent_shape_penalty(mark_type[j], mark_rows, m1 - m0));
    fit[j] = combine(marks->score[j], shape[j]);
    if (fit[j] < best) best = fit[j];
  }
  // A reading is believed no further than its distance from the mark's best reading, shape
  // included: a speck read best as a dot is no circumflex because the dot composes nothing.
  for (int32_t j = 0; j < marks->count; ++j)
    marks->score[j] = combine(combine(marks->score[j] / 4, shape[j]), fit[j] - best);
  struct Comp {
    UCOD code;
    int32_t base, score;
  } comps[2 * kResultAlts * kResultAlts];
  int32_t n = 0;
  for (int32_t i = 0; i < base->count; ++i) {
    const UCOD* bt = base->text + base->offset[i];
    if (bt[0] == 0 || bt[1] != 0) continue;
    for (int32_t j = 0; j < marks->count; ++j) {
      UCOD code = 0;
      cls_accent_compose(bt[0], mark_type[j], &code);
      UCOD probe[2] = {code, 0};
      if (bt[0] == 'c' && (code == 0 || cs_map_to_char_filter(probe) != 1)) {
        code = 0;
        cls_accent_compose('e', mark_type[j], &code);
        probe[0] = code;
      } else {
        probe[0] = code;
      }
      if (code == 0 || cs_map_to_char_filter(probe) != 1) continue;
      code = probe[0];
      int32_t p = 0;
      if (cls_mark_position_penalty(data, code, m0, m1, w, &p) != 0) return -1;
      p = square_capped(p);
      const int32_t score = 255 - (255 - marks->score[j]) * (255 - base->score[i]) * (255 - p) / 65025;
      comps[n++] = {code, i, score};
      if (bt[0] == 1 && code == 'i') {
        UCOD inv[2] = {161, 0};
        if (cs_map_to_char_filter(inv) == 1) comps[n++] = {inv[0], i, score};
      }
    }
  }
  for (int32_t k = 1; k < n; ++k)
    for (int32_t j = 0; j < k; ++j)
      if (comps[j].code == comps[k].code) {
        comps[k].score = 255;
        break;
      }
  // Stable order by score.
  for (int32_t k = 1; k < n; ++k)
    for (int32_t j = k; j > 0 && comps[j - 1].score > comps[j].score; --j) {
      Comp t = comps[j - 1];
      comps[j - 1] = comps[j];
      comps[j] = t;
    }
  GlyphResult taken;
  cls_result_clear(&taken);
  for (int32_t k = 0; k < n && taken.count < kResultAlts; ++k) {
    if (comps[k].score >= 255) continue;
    const int32_t t = taken.count++;
    taken.offset[t] = 2 * t;
    taken.text[2 * t] = comps[k].code;
    taken.text[2 * t + 1] = 0;
    taken.score[t] = comps[k].score;
    taken.style_a[t] = base->style_a[comps[k].base];
    taken.style_b[t] = base->style_b[comps[k].base];
    taken.extent[t] = hb;
  }
  if (taken.count == 0) {
    demoted_base(base, hb, true, result);
    return 0;
  }
  if (taken.score[0] > base->score[0] + kClsGoodScore) {
    GlyphResult demoted;
    demoted_base(base, hb, false, &demoted);
    cls_merge_results(&taken, &demoted, result);
  } else {
    *result = taken;
  }
  return 0;
}

// One split for both image forms (`grey` null for the packed twin).
int32_t classify_accented(ClassifierData* data, GlyphClassRequest* req, int32_t gh, int32_t gw, const uint8_t* grey,
                          const uint32_t* bits, int32_t h, int32_t w, GlyphResult* result, int32_t* out_height,
                          WholeReading* known_whole) {
  cls_result_clear(result);
  if (h <= 0 || w <= 0 || h > kClsMaxRows || w > kClsMaxWidth) return 0;
  int32_t e = 0, b = 0, g = 0;
  if (grey) cls_accent_rows_grey(grey, h, w, &e, &b, &g);
  else cls_accent_rows(bits, h, w, &e, &b, &g);
  if (h < 2 * b) return 0;
  const int32_t words = words_for(w);
  // The gap may carry at most a quarter row of ink. A grey gap blurred by the scan is never
  // that white: it passes when the row above the base has no black pixel and its grey ink
  // is at most an eighth of a black row. Its split is then only a second reading, merged
  // with the whole glyph's (alone it reads broken digits and signs as marked letters, and
  // it cost a quarter of the grey speed on accented Latin print for a handful of glyphs).
  bool blurred = false;
  WholeReading own;
  if (!known_whole) known_whole = &own;
  const GlyphResult& whole = known_whole->result;
  if (w < 4 * g) {
    if (!grey || b < 1 || 255 * w < 8 * g || glyph_bits::count_words(bits + (b - 1) * words, words) != 0) return 0;
    // Only a poor whole reading, or one that the dialytika with tonos may complete, is
    // worth the split.
    if (cls_read_whole(data, req, gh, gw, grey, h, w, known_whole) != 0) return fail(84);
    const bool poor = whole.count == 0 || whole.score[0] > kClsGoodScore;
    if (!poor && !takes_dialytika_tonos(&whole)) {
      *result = whole;
      *out_height = known_whole->height;
      return 0;
    }
    blurred = true;
  }
  const int32_t hb = h - b;
  if (hb <= 0) return 0;  // no ink below the gap: a mark alone is no accented letter
  static uint32_t base_buf[kWorkWords], mark_buf[kWorkWords];
  static uint8_t grey_buf[kGreyWork];
  int32_t x0 = 0, x1 = 0;
  const uint32_t* base_img = cls_crop_to_ink(bits + b * words, hb, w, base_buf, &x0, &x1);
  if (!base_img) {
    // The grey twin finds its rows by grey ink, so faint rows may open a band whose bits
    // start blank; it only needs the band's inked columns.
    if (!grey) return fail(88);
    cls_ink_columns(bits + b * words, hb, w, &x0, &x1);
    if (x1 == 0) return 0;
  }
  GlyphResult base;
  req->kind = kFontKindMain;
  if (grey) {
    if (hb * (x1 - x0) > kGreyWork) return 0;
    cls_copy_byte_window(grey + b * w, hb, w, grey_buf, x0, x1);
    if (!has_ink_byte(grey_buf, hb * (x1 - x0))) return 0;
    int32_t bh = hb;
    if (cls_classify_grid_trim(data, req, gh, gw, grey_buf, hb, x1 - x0, &base, &bh) != 0) return fail(84);
    *out_height = bh + b;
  } else if (cls_classify_tables(data, req, gh, gw, base_img, hb, x1 - x0, &base) != 0) {
    return fail(84);
  }
  if (base.count == 0) return 0;
  if (e < 2) {
    demoted_base(&base, hb, false, result);
    return 0;
  }
  // The mark starts at its first inked row: a blank row above it is no reason to fail.
  int32_t top = 0;
  while (top < e && glyph_bits::count_words(bits + top * words, words) == 0) ++top;
  int32_t m0 = 0, m1 = 0;
  const uint32_t* mark_img = top < e ? cls_crop_to_ink(bits + top * words, e - top, w, mark_buf, &m0, &m1) : nullptr;
  if (!mark_img) {
    if (!grey) return fail(88);
    return 0;  // no ink under the grey mark's rows: as a grey window without ink
  }
  if (!(m0 < x1 && 4 * m0 <= 3 * w && 3 * (w - m1) <= 2 * w)) {
    demoted_base(&base, hb, false, result);
    return 0;
  }
  const int32_t mark_rows = e - top;
  GlyphResult marks;
  // A small mark is read enlarged (at most 3 x 4 pixels, so 9 x 12 after enlarging).
  const int32_t k = cls_mark_scale(mark_rows, m1 - m0);
  uint32_t big_bits[9];
  uint8_t big_grey[9 * 12];
  req->kind = kFontKindMarks;
  int32_t rc = 0;
  if (grey) {
    if (mark_rows * (m1 - m0) > kGreyWork) return 0;
    cls_copy_byte_window(grey + top * w, mark_rows, w, grey_buf, m0, m1);
    if (!has_ink_byte(grey_buf, mark_rows * (m1 - m0))) {
      req->kind = kFontKindMain;
      return 0;
    }
    const uint8_t* img = grey_buf;
    if (k > 1) {
      cls_enlarge_grey(grey_buf, mark_rows, m1 - m0, k, big_grey);
      img = big_grey;
    }
    rc = cls_classify_tables_grey(data, req, 9, 12, img, mark_rows * k, (m1 - m0) * k, &marks);
  } else {
    if (k > 1) {
      cls_enlarge_bits(mark_img, mark_rows, m1 - m0, k, big_bits);
      mark_img = big_bits;
    }
    rc = cls_classify_tables(data, req, 9, 12, mark_img, mark_rows * k, (m1 - m0) * k, &marks);
  }
  req->kind = kFontKindMain;
  if (rc != 0) return fail(84);
  if (marks.count == 0) {
    demoted_base(&base, hb, true, result);
    return 0;
  }
  if (blurred) {
    GlyphResult split;
    if (compose(data, &base, &marks, mark_rows, m0, m1, w, hb, &split) != 0) return -1;
    if (whole.count > 0 && (split.count == 0 || whole.score[0] <= split.score[0])) *out_height = known_whole->height;
    cls_merge_results(&whole, &split, result);
    return 0;
  }
  return compose(data, &base, &marks, mark_rows, m0, m1, w, hb, result);
}

}  // namespace

int32_t cls_mark_scale(int32_t rows, int32_t w) {
  if (rows <= 0 || w <= 0) return 1;
  for (int32_t k = 1; k <= 3; ++k)
    if (3 * k * rows > 9 || 3 * k * w > 12) return k;
  return 1;
}

void cls_enlarge_bits(const uint32_t* bits, int32_t rows, int32_t w, int32_t k, uint32_t* out) {
  const int32_t words = words_for(w), out_words = words_for(w * k);
  std::memset(out, 0, sizeof(uint32_t) * static_cast<size_t>(rows * k * out_words));
  for (int32_t y = 0; y < rows; ++y)
    for (int32_t x = 0; x < w; ++x)
      if (glyph_bits::get_pixel(bits + y * words, x))
        for (int32_t dy = 0; dy < k; ++dy)
          for (int32_t dx = 0; dx < k; ++dx) glyph_bits::set_pixel(out + (y * k + dy) * out_words, x * k + dx);
}

void cls_enlarge_grey(const uint8_t* grey, int32_t rows, int32_t w, int32_t k, uint8_t* out) {
  for (int32_t y = 0; y < rows * k; ++y)
    for (int32_t x = 0; x < w * k; ++x) out[y * w * k + x] = grey[(y / k) * w + x / k];
}

int32_t cls_demote_score(int32_t s) { return (159 * s - 40545) / 255 + 255; }

namespace {
// Per row its black pixels, doubled when they make more than one run: counted a word at
// a time (a run starts at a black pixel whose left neighbour is white), as every glyph
// asks for them once per table pass and the mark ties once per reference.
template <typename Count>
GLYPH_BITS_ALWAYS_INLINE void black_profile(const uint32_t* bits, int32_t h, int32_t w, int32_t* black) {
  const int32_t words = words_for(w);
  if (words == 1) {
    const uint32_t keep = glyph_bits::top_bits(w);
    for (int32_t r = 0; r < h; ++r) {
      const uint32_t v = bits[r] & keep;
      const int32_t n = Count::count(v);
      black[r] = Count::count(v & ~(v >> 1)) > 1 ? 2 * n : n;
    }
    return;
  }
  for (int32_t r = 0; r < h; ++r) {
    const uint32_t* row = bits + r * words;
    int32_t n = 0, starts = 0;
    uint32_t left = 0;  // the pixel left of the word's first, in bit 31
    for (int32_t k = 0; k < words; ++k) {
      const uint32_t v = row[k] & glyph_bits::top_bits(w - 32 * k);
      n += Count::count(v);
      starts += Count::count(v & ~(v >> 1 | left));
      left = v << 31;
    }
    black[r] = starts > 1 ? 2 * n : n;
  }
}

GLYPH_BITS_HW_COUNT_FN void black_profile_hw(const uint32_t* bits, int32_t h, int32_t w, int32_t* black) {
  black_profile<glyph_bits::HwCount>(bits, h, w, black);
}
}  // namespace

int32_t cls_accent_rows(const uint32_t* bits, int32_t h, int32_t w, int32_t* mark_end, int32_t* base_top,
                        int32_t* gap_ink) {
  *mark_end = 0;
  *base_top = 0;
  *gap_ink = w;
  if (h <= 7 || h > kProfileRows || w < 0 || w > kClsMaxWidth) return 0;
  int32_t black[kProfileRows];
  if (glyph_bits::has_hw_count()) black_profile_hw(bits, h, w, black);
  else black_profile<glyph_bits::TableCount>(bits, h, w, black);
  gap_rows(black, h, mark_end, base_top, gap_ink);
  return 0;
}

int32_t cls_accent_rows_grey(const uint8_t* grey, int32_t h, int32_t w, int32_t* mark_end, int32_t* base_top,
                             int32_t* gap_ink) {
  *mark_end = 0;
  *base_top = 0;
  *gap_ink = 255 * w + 255;
  if (h <= 7 || h > kProfileRows) return 0;
  int32_t ink[kProfileRows];
  for (int32_t r = 0; r < h; ++r) {
    int32_t s = 0;
    for (int32_t x = 0; x < w; ++x) s += 255 - grey[r * w + x];
    ink[r] = s;
  }
  gap_rows(ink, h, mark_end, base_top, gap_ink);
  return 0;
}

int32_t cls_ink_columns(const uint32_t* bits, int32_t rows, int32_t w, int32_t* first_col, int32_t* end_col) {
  const int32_t words = words_for(w);
  uint32_t any[kClsMaxWidth / 32] = {};
  for (int32_t y = 0; y < rows; ++y)
    for (int32_t k = 0; k < words && k < kClsMaxWidth / 32; ++k) any[k] |= bits[y * words + k];
  *first_col = 0;
  *end_col = 0;
  int32_t x = 0;
  while (x < w && !glyph_bits::get_pixel(any, x)) ++x;
  if (x == w) return 0;
  int32_t e = w;
  while (e > x && !glyph_bits::get_pixel(any, e - 1)) --e;
  *first_col = x;
  *end_col = e;
  return 0;
}

const uint32_t* cls_crop_to_ink(const uint32_t* bits, int32_t rows, int32_t w, uint32_t* buffer, int32_t* first_col,
                                int32_t* end_col) {
  if (rows <= 0 || w <= 0 || w > kClsMaxWidth) return nullptr;
  cls_ink_columns(bits, rows, w, first_col, end_col);
  if (*end_col == 0) return nullptr;
  const int32_t words = words_for(w);
  if (glyph_bits::count_words(bits, words) == 0) return nullptr;
  if (*first_col == 0 && *end_col == w) return bits;
  int32_t f = 0, e = 0, cw = 0;
  cls_crop_columns(*first_col, *end_col, bits, rows, w, buffer, &f, &e, &cw);
  return buffer;
}

void cls_copy_byte_window(const uint8_t* grey, int32_t rows, int32_t row_length, uint8_t* buffer, int32_t first_col,
                          int32_t end_col) {
  const int32_t n = end_col - first_col;
  if (n <= 0) return;
  for (int32_t y = 0; y < rows; ++y)
    std::memcpy(buffer + y * n, grey + y * row_length + first_col, static_cast<size_t>(n));
}

int32_t cls_mark_position_penalty(const ClassifierData* data, UCOD code, int32_t mark_left, int32_t mark_right,
                                  int32_t w, int32_t* penalty) {
  *penalty = 0;
  // Records exist for codes 0..1279 only.
  if (code >= kCdTrailerTableBytes || w <= 0 || !data || !data->trailer) return -1;
  const int8_t* rec = data->trailer + 6 * code;
  const int32_t v[3] = {32 * mark_left / w, 32 * mark_right / w, 32 * (mark_right - mark_left) / w};
  int32_t p = 0;
  for (int32_t k = 0; k < 3; ++k) {
    const int32_t lo = rec[2 * k], hi = rec[2 * k + 1];
    if (v[k] < lo) p += lo - v[k];
    else if (v[k] > hi) p += v[k] - hi;
  }
  *penalty = p;
  return 0;
}

int32_t cls_classify_accented(ClassifierData* data, GlyphClassRequest* req, int32_t gh, int32_t gw,
                              const uint8_t* grey, const uint32_t* bits, int32_t h, int32_t w, GlyphResult* result,
                              int32_t* out_height, WholeReading* whole) {
  return classify_accented(data, req, gh, gw, grey, bits, h, w, result, out_height, whole);
}

int32_t cls_read_whole(ClassifierData* data, GlyphClassRequest* req, int32_t gh, int32_t gw, const uint8_t* grey,
                       int32_t h, int32_t w, WholeReading* whole) {
  req->kind = kFontKindMain;
  if (whole->known) return 0;
  if (cls_classify_grid_trim(data, req, gh, gw, grey, h, w, &whole->result, &whole->height) != 0) return -1;
  whole->known = true;
  return 0;
}

int32_t cls_classify_accented_bits(ClassifierData* data, GlyphClassRequest* req, int32_t gh, int32_t gw,
                                   const uint32_t* bits, int32_t h, int32_t w, GlyphResult* result) {
  int32_t unused = h;
  return classify_accented(data, req, gh, gw, nullptr, bits, h, w, result, &unused, nullptr);
}
