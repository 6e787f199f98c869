#include "engine/classifier/classify.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/classifier/accent_split.h"
#include "engine/classifier/bracket_tie.h"
#include "engine/classifier/dollar_tie.h"
#include "engine/classifier/font_select.h"
#include "engine/classifier/glyph_bits.h"
#include "engine/classifier/glyph_thin.h"
#include "engine/classifier/grey_matcher.h"
#include "engine/classifier/letter_ties.h"
#include "engine/classifier/mark_shape.h"
#include "engine/classifier/mark_ties.h"
#include "engine/classifier/ordinal_offer.h"
#include "engine/classifier/packed_matcher.h"
#include "engine/classifier/quote_tie.h"
#include "engine/classifier/repertoire.h"
#include "engine/classifier/sign_ties.h"
#include "engine/classifier/star_tie.h"
#include "engine/base/ucod.h"
#include "engine/classifier/wide_letters.h"
#include "engine/base/err.h"
#include "engine/bits/grey_filter.h"

using glyph_bits::words_for;

namespace {

constexpr int32_t kWorkWords = kClsMaxRows * (kClsMaxWidth / 32);

int32_t fail(int32_t code) {
  err_report(kModClassifier, kSevError, code);
  return -1;
}

bool too_large(int32_t h, int32_t w) { return h > kClsMaxRows || w > kClsMaxWidth; }

void copy_alt(const GlyphResult* src, int32_t i, GlyphResult* dst, int32_t j, int32_t at) {
  dst->offset[j] = at;
  dst->score[j] = src->score[i];
  dst->style_a[j] = src->style_a[i];
  dst->style_b[j] = src->style_b[i];
  dst->extent[j] = src->extent[i];
}

int32_t text_len(const GlyphResult* r, int32_t i) {
  int32_t n = 0;
  const int32_t at = r->offset[i];
  while (at + n < kResultCodes && r->text[at + n]) ++n;
  return n;
}

bool same_text(const GlyphResult* a, int32_t i, const GlyphResult* b, int32_t j) {
  const int32_t n = text_len(a, i);
  if (n != text_len(b, j)) return false;
  return std::memcmp(a->text + a->offset[i], b->text + b->offset[j], sizeof(UCOD) * static_cast<size_t>(n)) == 0;
}

// The period of a glyph too small to hold anything else.
void tiny_period(int32_t h, GlyphResult* r) {
  UCOD text[2] = {'.', 0};
  if (cs_map_to_char_filter(text) != 1) return;
  r->count = 1;
  r->text[0] = text[0];
  r->text[1] = 0;
  r->offset[0] = 0;
  r->score[0] = 32;
  r->style_a[0] = 0;
  r->style_b[0] = 0;
  r->extent[0] = h;
}

void merge_into(GlyphResult* result, const GlyphResult* second) {
  GlyphResult first = *result;
  cls_merge_results(&first, second, result);
}

// Slant correction of a packed glyph into `out`: a blank border, heavy strokes thinned,
// the slant removed when a shear narrows the glyph. 0 or -1.
int32_t deslant(const uint32_t* bits, int32_t* h, int32_t* w, uint32_t* out) {
  const int32_t bh = *h + 2, bw = *w + 2, bwords = words_for(bw);
  if (bh * bwords > kThinWorkWords) return -1;
  uint32_t bordered[kThinWorkWords];
  std::memset(bordered, 0, sizeof(bordered));
  const int32_t words = words_for(*w);
  for (int32_t y = 0; y < *h; ++y)
    for (int32_t x = 0; x < *w; ++x)
      if (glyph_bits::get_pixel(bits + y * words, x)) glyph_bits::set_pixel(bordered + (y + 1) * bwords, x + 1);
  int32_t rows = 0, width = 0;
  uint32_t* thin = cls_thin_heavy_glyph(bordered, bh, bw, &rows, &width);
  if (!thin) return -1;
  if (rows == 0 || width == 0) {
    std::memcpy(out, bits, sizeof(uint32_t) * static_cast<size_t>(*h * words));
    return 0;
  }
  int32_t nw = 0;
  const int32_t rc = cls_deslant_glyph(thin, rows, width, out, &nw);
  if (rc < 0) return -1;
  if (rc == 1) {
    std::memmove(out, thin, sizeof(uint32_t) * static_cast<size_t>(rows * words_for(width)));
    nw = width;
  }
  *h = rows;
  *w = nw;
  return 0;
}

int32_t accent_base_top_bits(const uint32_t* bits, int32_t h, int32_t w) {
  int32_t e = 0, b = 0, g = 0;
  cls_accent_rows(bits, h, w, &e, &b, &g);
  return b;
}

int32_t accent_base_top_grey(const uint8_t* grey, int32_t h, int32_t w) {
  int32_t e = 0, b = 0, g = 0;
  cls_accent_rows_grey(grey, h, w, &e, &b, &g);
  return b;
}

// One piece loop for both image forms (`grey` null for the packed twin).
int32_t classify_pieces(ClassifierData* data, GlyphClassRequest* req, int32_t g, int32_t gw, const uint8_t* grey,
                        const uint32_t* bits, int32_t h, int32_t w, GlyphResult* result) {
  cls_result_clear(result);
  if (3 * g < 2 * h) {
    g *= 2;
  } else if (g >= 2 * h) {
    g /= 2;
    gw /= 2;
  }
  const int32_t span = gw + gw / 2;
  const int32_t n = span > 0 ? (w + span - 1) / span : 0;
  if (n <= 1) {
    req->kind = kFontKindWide;
    return grey ? cls_classify_tables_grey(data, req, g, gw, grey, h, w, result)
                : cls_classify_tables(data, req, g, gw, bits, h, w, result);
  }
  if (too_large(h, w)) return 0;
  const int32_t p = (w + n - 1) / n;
  static uint32_t crop[kWorkWords];
  // Pieces whose best readings agree give that reading, scored by the mean of their best
  // scores. The pieces of one bar see no base line, so "-", "_" and "~" often tie and
  // change places from piece to piece: when the best readings differ, the glyph keeps the
  // readings every piece shares, scored by their mean, instead of losing every reading.
  GlyphResult first_part;
  int32_t sum[kResultAlts] = {};
  bool kept[kResultAlts] = {};
  bool agree = true;
  int32_t best_sum = 0;
  for (int32_t k = 0, s = 0, e = p; k < n; ++k) {
    int32_t first = 0, end = 0, cw = 0;
    const uint32_t* piece = cls_crop_columns(s, e, bits, h, w, crop, &first, &end, &cw);
    if (!piece) {
      cls_result_clear(result);
      return grey ? -1 : 0;
    }
    GlyphResult part;
    req->kind = kFontKindWide;
    if (cls_classify_tables(data, req, g, gw, piece, end - first, cw, &part) != 0) return -1;
    if (part.count == 0 || part.text[part.offset[0]] == 'm') {
      cls_result_clear(result);
      return 0;
    }
    best_sum += part.score[0];
    if (k == 0) {
      first_part = part;
      for (int32_t i = 0; i < part.count && i < kResultAlts; ++i) {
        sum[i] = part.score[i];
        kept[i] = true;
      }
    } else {
      agree = agree && part.text[part.offset[0]] == first_part.text[first_part.offset[0]];
      bool any = false;
      for (int32_t i = 0; i < first_part.count && i < kResultAlts; ++i) {
        if (!kept[i]) continue;
        int32_t j = 0;
        while (j < part.count && !same_text(&first_part, i, &part, j)) ++j;
        kept[i] = j < part.count;
        if (kept[i]) sum[i] += part.score[j];
        any = any || kept[i];
      }
      if (!any && !agree) {
        cls_result_clear(result);
        return 0;
      }
    }
    s = e;
    e = e + p < w ? e + p : w;
  }
  if (agree) {
    *result = first_part;
    if (result->count > 1) result->count = 1;
    result->score[0] = best_sum / n;
    return 0;
  }
  cls_result_clear(result);
  int32_t at = 0;
  for (int32_t i = 0; i < first_part.count && i < kResultAlts; ++i) {
    if (!kept[i]) continue;
    const int32_t len = text_len(&first_part, i);
    copy_alt(&first_part, i, result, result->count, at);
    std::memcpy(result->text + at, first_part.text + first_part.offset[i], sizeof(UCOD) * static_cast<size_t>(len + 1));
    result->score[result->count++] = sum[i] / n;
    at += len + 1;
  }
  return cls_sort_result(result);
}

}  // namespace

void cls_install_classify_services() {
  static const ClsTableServices services = {cls_merge_results, cls_add_variants, accent_base_top_bits,
                                            accent_base_top_grey};
  cls_set_table_services(&services);
}

int32_t cls_merge_results(const GlyphResult* a, const GlyphResult* b, GlyphResult* out) {
  int32_t sa[kResultAlts], sb[kResultAlts];
  const int32_t na = a->count < 0 ? 0 : (a->count > kResultAlts ? kResultAlts : a->count);
  const int32_t nb = b->count < 0 ? 0 : (b->count > kResultAlts ? kResultAlts : b->count);
  for (int32_t i = 0; i < na; ++i) sa[i] = a->score[i];
  for (int32_t j = 0; j < nb; ++j) sb[j] = b->score[j];
  for (int32_t i = 0; i < na; ++i)
    for (int32_t j = 0; j < nb; ++j)
      if (same_text(a, i, b, j)) {
        if (sa[i] < sb[j] || sa[i] == sb[j]) sb[j] = 255;
        else sa[i] = 255;
      }
  // Stable order by score: a's entries before b's on equal scores, but size twins of equal
  // score smallest first.
  struct Entry {
    const GlyphResult* r;
    int32_t i, score;
  } all[2 * kResultAlts];
  int32_t n = 0;
  for (int32_t i = 0; i < na; ++i) all[n++] = {a, i, sa[i]};
  for (int32_t j = 0; j < nb; ++j) all[n++] = {b, j, sb[j]};
  for (int32_t i = 1; i < n; ++i)
    for (int32_t k = i; k > 0 && all[k - 1].score > all[k].score; --k) {
      Entry t = all[k - 1];
      all[k - 1] = all[k];
      all[k] = t;
    }
  cs_order_twin_ties(all, n, [](const Entry& e) { return e.score; },
                     [](const Entry& e) { return e.r->text + e.r->offset[e.i]; });
  if (n > kResultAlts) n = kResultAlts;
  while (n > 0 && all[n - 1].score >= 255) --n;
  int32_t at = 0, count = 0;
  for (int32_t k = 0; k < n; ++k) {
    const int32_t len = text_len(all[k].r, all[k].i);
    if (at + len + 1 > kResultCodes) break;
    copy_alt(all[k].r, all[k].i, out, count, at);
    std::memcpy(out->text + at, all[k].r->text + all[k].r->offset[all[k].i], sizeof(UCOD) * static_cast<size_t>(len));
    out->score[count] = all[k].score;
    at += len;
    out->text[at++] = 0;
    ++count;
  }
  out->count = count;
  if (count == 0) {
    out->text[0] = 0;
    out->score[0] = 255;
  }
  return 0;
}

int32_t cls_drop_filtered_alts(GlyphResult* result) {
  GlyphResult in = *result;
  int32_t at = 0, count = 0;
  for (int32_t i = 0; i < in.count && i < kResultAlts; ++i) {
    UCOD text[kResultCodes];
    const int32_t len = text_len(&in, i);
    std::memcpy(text, in.text + in.offset[i], sizeof(UCOD) * static_cast<size_t>(len));
    text[len] = 0;
    if (cs_map_to_char_filter(text) != 1) continue;
    copy_alt(&in, i, result, count, at);
    std::memcpy(result->text + at, text, sizeof(UCOD) * static_cast<size_t>(len + 1));
    at += len + 1;
    ++count;
  }
  result->count = count;
  if (count == 0) cls_result_clear(result);
  return 0;
}

int32_t cls_add_variants(GlyphResult* result, const UCOD* found, const UCOD* replacement) {
  const int32_t fl = ucod_len(found), rl = ucod_len(replacement);
  if (fl == 0) return 0;
  GlyphResult variants;
  cls_result_clear(&variants);
  int32_t at = 0;
  for (int32_t i = 0; i < result->count && variants.count < kResultAlts; ++i) {
    const UCOD* text = result->text + result->offset[i];
    const int32_t len = text_len(result, i);
    int32_t pos = -1;
    for (int32_t k = 0; k + fl <= len && pos < 0; ++k)
      if (std::memcmp(text + k, found, sizeof(UCOD) * static_cast<size_t>(fl)) == 0) pos = k;
    if (pos < 0) continue;
    const int32_t nl = len - fl + rl;
    if (at + nl + 1 > kResultCodes) break;
    UCOD* v = variants.text + at;
    std::memcpy(v, text, sizeof(UCOD) * static_cast<size_t>(pos));
    std::memcpy(v + pos, replacement, sizeof(UCOD) * static_cast<size_t>(rl));
    std::memcpy(v + pos + rl, text + pos + fl, sizeof(UCOD) * static_cast<size_t>(len - pos - fl));
    v[nl] = 0;
    bool present = false;
    for (int32_t j = 0; j < result->count && !present; ++j) present = ucod_cmp(result->text + result->offset[j], v) == 0;
    for (int32_t j = 0; j < variants.count && !present; ++j) present = ucod_cmp(variants.text + variants.offset[j], v) == 0;
    if (present) continue;
    const int32_t j = variants.count++;
    copy_alt(result, i, &variants, j, at);
    variants.score[j] = result->score[i] + 1;
    at += nl + 1;
  }
  if (variants.count == 0) return 0;
  merge_into(result, &variants);
  return 0;
}

uint32_t* cls_crop_columns(int32_t start, int32_t end, const uint32_t* bits, int32_t h, int32_t w, uint32_t* out,
                           int32_t* first_row, int32_t* end_row, int32_t* out_width) {
  if (start < 0) start = 0;
  if (end > w) end = w;
  const int32_t cw = end - start;
  *out_width = cw > 0 ? cw : 0;
  *first_row = 0;
  *end_row = 0;
  if (cw <= 0) return nullptr;
  const int32_t sw = words_for(w), dw = words_for(cw);
  for (int32_t y = 0; y < h; ++y) {
    const uint32_t* src = bits + y * sw;
    uint32_t* dst = out + y * dw;
    for (int32_t k = 0; k < dw; ++k) {
      const int32_t x = start + 32 * k;
      const int32_t wi = x >> 5, sh = x & 31;
      uint32_t v = src[wi] << sh;
      if (sh && wi + 1 < sw) v |= src[wi + 1] >> (32 - sh);
      const int32_t left = cw - 32 * k;
      dst[k] = v & glyph_bits::top_bits(left);
    }
  }
  int32_t first = 0, last = 0;
  if (!glyph_bits::inked_rows(out, h, dw, &first, &last)) return nullptr;
  *first_row = first;
  *end_row = last + 1;
  return out + first * dw;
}

int32_t cls_has_top_gap(const uint32_t* bits, int32_t h, int32_t w) {
  const int32_t words = words_for(w);
  const int32_t r0 = h / 8, r1 = 3 * h / 8;
  if (r0 >= r1) return 1;
  for (int32_t r = r0; r < r1; ++r)
    if (glyph_bits::row_blank(bits, words, r)) return 1;
  return 0;
}

int32_t cls_classify_grid_trim(ClassifierData* data, GlyphClassRequest* req, int32_t gh, int32_t gw,
                               const uint8_t* grey, int32_t h, int32_t w, GlyphResult* result,
                               int32_t* out_height) {
  *out_height = h;
  cls_result_clear(result);
  if (h <= 0 || w <= 0) return -1;
  uint8_t doubled[kCdMaxGlyphHeight * kCdMaxGlyphWidth];
  if (req->size_hint <= 16 && gh >= 2 * h && gw >= 2 * w && gh * gw <= kCdMaxGlyphHeight * kCdMaxGlyphWidth) {
    gf_upscale2(grey, h, w, doubled);
    grey = doubled;
    h *= 2;
    w *= 2;
  }
  if (cls_classify_tables_grey(data, req, gh, gw, grey, h, w, result) != 0) return -1;
  const int32_t n = h * w;
  int32_t lead = 0, trail = 0;
  while (lead < n && grey[lead] >= 128) ++lead;
  if (lead == n) return -1;
  while (trail < n && grey[n - 1 - trail] >= 128) ++trail;
  const int32_t top = lead / w, bottom = trail / w;
  if (top == 0 && bottom == 0) return 0;
  GlyphResult second;
  const int32_t th = h - top - bottom;
  if (cls_classify_tables_grey(data, req, gh, gw, grey + top * w, th, w, &second) != 0) return -1;
  if (second.count > 0) {
    if (result->count == 0 || result->score[0] > second.score[0]) *out_height = th;
    merge_into(result, &second);
  }
  return 0;
}

int32_t cls_classify_pieces(ClassifierData* data, GlyphClassRequest* req, int32_t gh, int32_t gw,
                            const uint8_t* grey, const uint32_t* bits, int32_t h, int32_t w, GlyphResult* result) {
  return classify_pieces(data, req, gh, gw, grey, bits, h, w, result);
}

int32_t cls_classify_pieces_bits(ClassifierData* data, GlyphClassRequest* req, int32_t gh, int32_t gw,
                                 const uint32_t* bits, int32_t h, int32_t w, GlyphResult* result) {
  return classify_pieces(data, req, gh, gw, nullptr, bits, h, w, result);
}

namespace {

// The flat path: the wide grid 24 x 30 when the glyph is under 2.5 heights wide, then
// pieces on 12 x 24 when that gave nothing or nothing good.
int32_t classify_flat(ClassifierData* data, GlyphClassRequest* req, const uint8_t* grey, const uint32_t* bits,
                      int32_t h, int32_t w, GlyphResult* result) {
  if (2 * w < 5 * h) {
    req->kind = kFontKindWide;
    const int32_t rc = grey ? cls_classify_tables_grey(data, req, 24, 30, grey, h, w, result)
                            : cls_classify_tables(data, req, 24, 30, bits, h, w, result);
    if (rc != 0) return fail(84);
  }
  if (result->count == 0) {
    if (classify_pieces(data, req, 12, 24, grey, bits, h, w, result) != 0) return fail(84);
  } else if (result->score[0] > kClsGoodScore) {
    GlyphResult second;
    if (classify_pieces(data, req, 12, 24, grey, bits, h, w, &second) != 0) return fail(84);
    if (second.count > 0) merge_into(result, &second);
  }
  cls_settle_equals_sign(bits, h, w, result);
  cls_settle_tilde(bits, h, w, result);
  return 0;
}

}  // namespace

namespace {

// Grey scores within this of the best one count as a tie: four pixels' worth.
constexpr int32_t kGreyTie = 32;
// Packed scores a tie is settled by: the twin's first reading must beat the grey first
// answer's packed score by more than this (three mismatched pixels).
constexpr int32_t kTwinMargin = 24;

// A grey reading with fewer answers than this is filled from the packed twin's: the tree
// keeps only the classes whose cost map stays within the budget, and a stroke that
// resampling leaves light, or a corner a reference fills more than the glyph, can shut out
// the right name's every class while its detailed comparison would cost next to nothing.
constexpr int32_t kGreyFewAnswers = 3;
// The number of leading grey answers that tie with the best one.
int32_t tied_answers(const GlyphResult* r) {
  int32_t n = r->count > 0 ? 1 : 0;
  while (n < r->count && r->score[n] <= r->score[0] + kGreyTie) ++n;
  return n;
}

// True when the best grey answers tie and differ by more than their size. The grey
// matcher charges a pixel by its ink strength: a thin stroke that resampling leaves light,
// or at the grid's edge where the comparison plane is never set, costs next to nothing,
// so Δ and Λ, Е and Г, П and л score alike and the order falls to their votes, a count
// of references.
bool needs_twin(const GlyphResult* r) {
  const int32_t tied = tied_answers(r);
  const UCOD* first = r->text + r->offset[0];
  for (int32_t i = 1; i < tied; ++i) {
    const UCOD* t = r->text + r->offset[i];
    if (!cs_twin_goes_first(0, first, 0, t) && !cs_twin_goes_first(0, t, 0, first)) return true;
  }
  return false;
}

// The accent split and the main reading of an ordinary glyph, for both image forms
// (`grey` null for the packed twin, which has no out height).
int32_t classify_ordinary(ClassifierData* data, GlyphClassRequest* req, int32_t gh, int32_t gw, const uint8_t* grey,
                          const uint32_t* bits, int32_t h, int32_t w, GlyphResult* result, int32_t* out_height) {
  // The grey searches' candidates are kept: a tie of the answers is settled on the tied
  // names' references among them.
  static ClsSeenClasses seen;
  struct Watch {
    explicit Watch(bool on) { if (on) cls_grey_watch(&seen); }
    ~Watch() { cls_grey_watch(nullptr); }
  } watch(grey != nullptr);
  // The grey split may read the whole glyph first (a blurred gap): the main reading and a
  // later split take that reading rather than making it again.
  WholeReading whole;
  auto split = [&](GlyphResult* r, int32_t* height) {
    return grey ? cls_classify_accented(data, req, gh, gw, grey, bits, h, w, r, height, &whole)
                : cls_classify_accented_bits(data, req, gh, gw, bits, h, w, r);
  };
  auto main_read = [&](GlyphResult* r, int32_t* height) {
    if (!grey) return cls_classify_tables(data, req, gh, gw, bits, h, w, r);
    if (cls_read_whole(data, req, gh, gw, grey, h, w, &whole) != 0) return -1;
    *r = whole.result;
    *height = whole.height;
    return 0;
  };
  bool split_done = true;
  if (req->options & kReqAccentSplit) {
    split_done = cls_has_top_gap(bits, h, w) && w <= h;
    if (split_done && split(result, out_height) != 0) return fail(85);
  }
  req->kind = kFontKindMain;
  GlyphResult second;
  cls_result_clear(&second);
  int32_t second_height = h;
  if (result->count == 0) {
    if (main_read(result, out_height) != 0) return fail(84);
    if (!split_done) {
      if (result->count == 0) {
        if (split(result, out_height) != 0) return fail(85);
      } else if (result->score[0] > kClsGoodScore) {
        if (split(&second, &second_height) != 0) return fail(85);
      }
    }
  } else if (result->score[0] > kClsGoodScore) {
    if (main_read(&second, &second_height) != 0) return fail(84);
  }
  if (second.count > 0) {
    if (second.score[0] < result->score[0]) *out_height = second_height;
    merge_into(result, &second);
  }
  cls_drop_filtered_alts(result);
  cls_settle_mark_ties(data, bits, h, w, result);
  cls_settle_mark_pairs(data, gh, gw, bits, h, w, result);
  cls_settle_mark_bends(grey, bits, h, w, result);
  cls_settle_joined_arm(grey, bits, h, w, result);
  cls_offer_marks_below(data, bits, h, w, result);
  if (cls_look_for_wide_letters(data, req, gh, gw, bits, h, w, result) != 0) return fail(84);
  if (grey && !cls_has_top_gap(bits, h, w)) {
    if (needs_twin(result)) {
      cls_grey_watch(nullptr);
      req->kind = kFontKindMain;
      GlyphResult twin;
      twin.count = 0;
      const UCOD* names[kResultAlts];
      const int32_t tied = tied_answers(result);
      for (int32_t i = 0; i < tied; ++i) names[i] = result->text + result->offset[i];
      const ClsNamedReading only{&seen, names, tied};
      // Beyond what the watch holds the whole tables are read.
      const int32_t rc = seen.full ? cls_classify_tables(data, req, gh, gw, bits, h, w, &twin)
                                   : cls_classify_tables_named(data, req, gh, gw, bits, h, w, &only, &twin);
      if (rc != 0) return fail(84);
      cls_settle_grey_tie(result, &twin);
    }
    if (result->count == 0 || (result->count < kGreyFewAnswers && result->score[0] > kClsGoodScore)) {
      // A short reading that reads well is left alone (a small set's clean glyphs read
      // so); a poor or empty one takes the packed twin's answers after its own.
      cls_grey_watch(nullptr);
      req->kind = kFontKindMain;
      GlyphResult twin;
      if (cls_classify_tables(data, req, gh, gw, bits, h, w, &twin) != 0) return fail(84);
      cls_drop_filtered_alts(&twin);
      cls_fill_from_twin(result, &twin);
    }
  }
  cls_settle_turned_tails(data, bits, h, w, result);
  cls_settle_tonos_dots(bits, h, w, result);
  cls_settle_mark_dots(bits, h, w, result);
  cls_settle_joined_stroke(bits, h, w, result);
  cls_settle_joined_caron(bits, h, w, result);
  cls_settle_eth(bits, h, w, result);
  cls_settle_sharp_s(bits, h, w, result);
  cls_settle_ring(bits, h, w, result);
  cls_settle_barred_d(bits, h, w, result);
  cls_settle_arched_body(bits, h, w, result);
  cls_settle_star_tie(bits, h, w, result);
  cls_settle_quote_tie(bits, h, w, result);
  cls_settle_dollar_tie(bits, h, w, result);
  cls_settle_equals_sign(bits, h, w, result);
  cls_settle_tilde(bits, h, w, result);
  cls_settle_guillemets(bits, h, w, result);
  cls_settle_question_mark(bits, h, w, result);
  cls_settle_inverted_question(bits, h, w, result);
  cls_settle_pointed_sign(bits, h, w, result);
  cls_settle_broken_slash(bits, h, w, result);
  cls_settle_caret(bits, h, w, result);
  cls_settle_pound_sign(bits, h, w, result);
  cls_settle_bracket_tie(grey, bits, h, w, result);
  cls_settle_round_bracket(bits, h, w, result);
  cls_settle_flat_bracket(bits, h, w, result);
  cls_settle_split_bracket(bits, h, w, result);
  cls_settle_top_arm(bits, h, w, result);
  cls_settle_bulging_stem(bits, h, w, result);
  cls_offer_square_bracket(result);
  cls_settle_letter_ties(bits, h, w, result);
  cls_offer_ordinals(bits, h, w, result);
  cls_settle_ordinal_bar(bits, h, w, result);
  cls_settle_ordinal_pair(bits, h, w, result);
  return 0;
}

constexpr int32_t kOrdinary = 1;

// The steps both entries share: width limit, tiny glyphs and the flat path. Answers
// kOrdinary when the glyph goes on to the ordinary path, else the entry's answer.
int32_t classify_start(ClassifierData* data, GlyphClassRequest* req, const uint8_t* grey, const uint32_t* bits,
                       int32_t h, int32_t w, GlyphResult* result) {
  cls_install_classify_services();
  cls_result_clear(result);
  if (req->pitch > 0 && 2 * w > 3 * req->pitch) return 0;
  if (h < 3 && w < 3) {
    tiny_period(h, result);
    return 0;
  }
  if (h <= 0 || w <= 0 || too_large(h, w)) return 0;
  if (10 * w > 21 * h) return classify_flat(data, req, grey, bits, h, w, result);
  return kOrdinary;
}

}  // namespace

void cls_swap_answers(GlyphResult* result, int32_t i, int32_t j) {
  std::swap(result->offset[i], result->offset[j]);
  std::swap(result->style_a[i], result->style_a[j]);
  std::swap(result->style_b[i], result->style_b[j]);
  std::swap(result->extent[i], result->extent[j]);
}

void cls_raise_answer(GlyphResult* result, int32_t from, int32_t to) {
  for (int32_t k = from; k > to; --k) cls_swap_answers(result, k - 1, k);
}

void cls_fill_from_twin(GlyphResult* result, const GlyphResult* twin) {
  int32_t at = 0;
  for (int32_t i = 0; i < result->count; ++i) at = std::max(at, result->offset[i] + text_len(result, i) + 1);
  const int32_t floor = result->count > 0 ? result->score[result->count - 1] : 0;
  for (int32_t j = 0; j < twin->count && result->count < kResultAlts; ++j) {
    bool known = false;
    for (int32_t i = 0; i < result->count; ++i) known = known || same_text(result, i, twin, j);
    if (known) continue;
    const int32_t len = text_len(twin, j);
    if (at + len + 1 > kResultCodes) break;
    const int32_t k = result->count++;
    std::memcpy(result->text + at, twin->text + twin->offset[j], sizeof(UCOD) * static_cast<size_t>(len + 1));
    copy_alt(twin, j, result, k, at);
    result->score[k] = std::max<int32_t>(twin->score[j], floor);
    at += len + 1;
  }
}

// Settles a tie of grey answers by the packed twin of the glyph, whose thickened strokes
// count whole: the tied answer the twin reads best goes first, with the best grey score,
// when the grey first answer reads clearly worse in the twin (or not at all). The other
// tied answers follow in the twin's order (the grey scores keep their places): their
// votes, a count of references, say nothing of which of them the glyph is.
void cls_settle_grey_tie(GlyphResult* result, const GlyphResult* twin) {
  const int32_t tied = tied_answers(result);
  auto twin_score = [&](int32_t i) {
    for (int32_t j = 0; j < twin->count; ++j)
      if (same_text(result, i, twin, j)) return static_cast<int32_t>(twin->score[j]);
    return 256;
  };
  int32_t pick = 0, best = 256;
  for (int32_t i = 1; i < tied; ++i) {
    const int32_t s = twin_score(i);
    if (s < best) best = s, pick = i;
  }
  if (pick != 0 && twin_score(0) > best + kTwinMargin) {
    result->score[pick] = result->score[0];
    for (; pick > 0; --pick) {
      std::swap(result->score[pick - 1], result->score[pick]);
      cls_swap_answers(result, pick - 1, pick);
    }
  }
  int32_t scores[kResultAlts];
  for (int32_t i = 1; i < tied; ++i) scores[i] = twin_score(i);
  for (int32_t i = 2; i < tied; ++i)
    for (int32_t k = i; k > 1 && scores[k - 1] > scores[k] + kTwinMargin; --k) {
      std::swap(scores[k - 1], scores[k]);
      cls_swap_answers(result, k - 1, k);
    }
}

int32_t cls_classify_glyph(ClassifierData* data, GlyphClassRequest* req, int32_t gh, int32_t gw,
                           const uint8_t* grey, const uint32_t* bits, int32_t h, int32_t w, GlyphResult* result,
                           int32_t* out_height) {
  *out_height = h;
  const int32_t rc = classify_start(data, req, grey, bits, h, w, result);
  if (rc != kOrdinary) return rc;
  // Slant correction changes the packed image only; the grey image would no longer match
  // it, so glyphs given with a grey image are read as they are.
  return classify_ordinary(data, req, gh, gw, grey, bits, h, w, result, out_height);
}

int32_t cls_classify_glyph_bits(ClassifierData* data, GlyphClassRequest* req, int32_t gh, int32_t gw,
                                int32_t slant, int32_t bank_check, const uint32_t* bits, int32_t h, int32_t w,
                                GlyphResult* result) {
  const int32_t rc = classify_start(data, req, nullptr, bits, h, w, result);
  if (rc != kOrdinary) return rc;
  static uint32_t sheared[kWorkWords];
  static uint32_t upright[kWorkWords];
  if (slant != 0) {
    int32_t nw = 0;
    if (cls_shear_glyph(-slant, bits, h, w, sheared, &nw) != 0 || too_large(h, nw)) return fail(130);
    bits = sheared;
    w = nw;
  }
  if (bank_check == 1) {
    if (cls_bank_precheck(bits, h, w, 1, result) != 0) return fail(98);
    if (result->count > 0) return 0;
    cls_result_clear(result);
  }
  if (req->options & kReqDeslant) {
    if (deslant(bits, &h, &w, upright) != 0) return fail(65);
    bits = upright;
    if (h <= 0 || w <= 0) return 0;
  }
  int32_t unused = h;
  return classify_ordinary(data, req, gh, gw, nullptr, bits, h, w, result, &unused);
}
