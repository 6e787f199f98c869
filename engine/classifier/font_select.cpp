#include "engine/classifier/font_select.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/classifier/extent.h"
#include "engine/classifier/glyph_bits.h"
#include "engine/classifier/glyph_scale.h"
#include "engine/classifier/grey_matcher.h"
#include "engine/classifier/packed_matcher.h"
#include "engine/classifier/repertoire.h"
#include "engine/base/err.h"
#include "engine/bits/grey_filter.h"

namespace {

constexpr int32_t kNormaliseBytes = 2048;
constexpr int32_t kGreyHalf = 64 * 1024;

// Merge of two results by score (equal texts keep the better, the first on a tie; size
// twins of equal score smallest first).
int32_t plain_merge(const GlyphResult* a, const GlyphResult* b, GlyphResult* out) {
  struct Alt { const GlyphResult* r; int32_t i; int32_t score; };
  Alt all[2 * kResultAlts];
  int32_t n = 0;
  auto same = [](const GlyphResult* x, int32_t i, const GlyphResult* y, int32_t j) {
    const UCOD* s = x->text + x->offset[i];
    const UCOD* t = y->text + y->offset[j];
    while (*s && *s == *t) ++s, ++t;
    return *s == *t;
  };
  for (int32_t i = 0; i < a->count; ++i) all[n++] = {a, i, a->score[i]};
  for (int32_t j = 0; j < b->count; ++j) all[n++] = {b, j, b->score[j]};
  for (int32_t i = 0; i < a->count; ++i)
    for (int32_t j = 0; j < b->count; ++j)
      if (same(a, i, b, j)) {
        if (a->score[i] < b->score[j] || a->score[i] == b->score[j]) all[a->count + j].score = 255;
        else all[i].score = 255;
      }
  for (int32_t i = 1; i < n; ++i)  // stable insertion by score
    for (int32_t j = i; j > 0 && all[j - 1].score > all[j].score; --j) std::swap(all[j - 1], all[j]);
  cs_order_twin_ties(all, n, [](const Alt& x) { return x.score; },
                     [](const Alt& x) { return x.r->text + x.r->offset[x.i]; });
  if (n > kResultAlts) n = kResultAlts;
  while (n > 0 && all[n - 1].score >= 255) --n;
  GlyphResult r;
  cls_result_clear(&r);
  int32_t at = 0, k = 0;
  for (; k < n; ++k) {
    const GlyphResult* s = all[k].r;
    int32_t i = all[k].i, len = 0;
    while (s->text[s->offset[i] + len]) ++len;
    if (at + len + 1 > kResultCodes) break;
    std::memcpy(r.text + at, s->text + s->offset[i], sizeof(UCOD) * static_cast<size_t>(len + 1));
    r.offset[k] = at;
    r.score[k] = all[k].score;
    r.style_a[k] = s->style_a[i];
    r.style_b[k] = s->style_b[i];
    r.extent[k] = s->extent[i];
    at += len + 1;
  }
  r.count = k;
  if (k == 0) cls_result_clear(&r);
  *out = r;
  return 0;
}

ClsTableServices g_services = {plain_merge, nullptr, nullptr, nullptr};

void reference_grid(int32_t th, int32_t tw, int32_t* d, int32_t* e) {
  if (th <= 12 && tw <= 12) { *d = 12; *e = 12; }
  else if (th > 20 || tw > 16) { *d = 24; *e = 30; }
  else { *d = 16; *e = 20; }
}

// Step 2 of both fit rules: a table a third of the grid's height, or a small glyph.
int32_t third_fit(int32_t h, int32_t w, int32_t gw, int32_t th, int32_t tw) {
  if (gw <= 3 * tw) return tw * h < 3 * th * w;
  if (2 * gw <= 9 * tw) return 3 * tw * h > 2 * th * w;
  if (gw <= 9 * tw) return 2 * tw * h > th * w && tw >= w;
  return 0;
}

// Once a main table reads a grey glyph at least a third as wide as tall within this score
// (a letter, digit or sign), the short tables (under kShortTable rows) are not read: their coarse
// grids squeeze its shape towards their references' and offer look-alikes that score as
// well, so skipping them reads more grey glyphs right, in less time. The tall tables after
// the first are read only where the first answers hold what their narrower grids set
// apart (decided_later): an accented letter, or both letters of a pair below.
constexpr int32_t kGreyReadWell = 16;
constexpr int32_t kShortTable = 20;

// The pairs the tall tables after the first decide (looked for in the first four answers):
// γ Υ, θ 0, 6 ό, 5 Ѕ, 5 ѕ, b h, $ ѕ, $ Ѕ, 1 ], ' |, І [.
constexpr UCOD kDecidedLater[][2] = {{947, 933}, {952, '0'}, {'6', 972}, {'5', 1029}, {'5', 1109}, {'b', 'h'},
                                     {'$', 1109}, {'$', 1029}, {'1', ']'}, {'\'', '|'}, {1030, '['}};
constexpr int32_t kPairAnswers = 4;
// The answers a tall table read after a good reading decides among, and the fewest for
// which it reads their names alone.
constexpr int32_t kNamedAnswers = 6;
constexpr int32_t kNamedFewest = 4;
constexpr int32_t kAccentAnswers = 3;

bool grey_read_well(const GlyphResult* r, int32_t h, int32_t w) {
  return r->count > 0 && r->score[0] <= kGreyReadWell && 3 * w >= h;
}

// Whether the answers so far need the tall tables after the first (see kDecidedLater).
bool decided_later(const GlyphResult* r) {
  UCOD first[kPairAnswers] = {};
  for (int32_t i = 0; i < r->count && i < kPairAnswers; ++i) {
    const UCOD* t = r->text + r->offset[i];
    if (t[1]) continue;
    first[i] = t[0];
    if (i < kAccentAnswers && cs_base_letter(t[0]) != 0) return true;
  }
  auto has = [&first](UCOD c) { return std::find(first, first + kPairAnswers, c) != first + kPairAnswers; };
  for (const auto& pair : kDecidedLater)
    if (has(pair[0]) && has(pair[1])) return true;
  return false;
}

void fix_127(uint8_t* p, int32_t n) {
  // Every byte is stored, so that the loop runs many bytes at a time.
  for (int32_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(p[i] + (p[i] == 127));
}

}  // namespace

void cls_set_table_services(const ClsTableServices* s) {
  g_services = s ? *s : ClsTableServices{plain_merge, nullptr, nullptr, nullptr};
  if (!g_services.merge) g_services.merge = plain_merge;
}

int32_t cls_grid_fits(int32_t h, int32_t w, int32_t gh, int32_t gw, const FontTable* t) {
  int32_t th = t->height, tw = t->width;
  if (th == gh && (3 * h > gh || 3 * w > gw)) {
    if (4 * gw <= 3 * tw) return 3 * tw * h < 4 * th * w;
    if (gw <= tw) return tw * h < 3 * th * w;
    if (2 * gw <= 3 * tw) {
      if (tw >= 2 * w && tw * h >= 3 * th * w) return 0;
      return 3 * tw * h > 2 * th * w;
    }
    if (gw <= 6 * tw) return 2 * tw * h > th * w && tw >= w;
    return 0;
  }
  if (!(gh == 3 * th && 2 * h < 3 * th && 2 * w < 3 * tw)) return 0;
  return third_fit(h, w, gw, th, tw);
}

int32_t cls_grid_fits_grey(int32_t h, int32_t w, int32_t gh, int32_t gw, const FontTable* t) {
  int32_t th = t->height, tw = t->width;
  if (th == gh && 2 * h >= gh) {
    if (4 * gw <= 3 * tw) return 3 * tw * h < 4 * th * w;
    if (gw <= tw) return tw * h < 3 * th * w;
    if (gw <= 6 * tw) return w <= tw && tw * h > th * w;
    return 0;
  }
  if (!(gh == 3 * th && 2 * h < 3 * th && w < 2 * tw)) return 0;
  return third_fit(h, w, gw, th, tw);
}

bool cls_lighten_threshold(uint8_t* grey, int32_t n) {
  constexpr int32_t kWall = 160;
  int32_t dark = 0, wall = 0;
  for (int32_t i = 0; i < n; ++i) {
    dark += grey[i] < 128;
    wall += grey[i] >= 128 && grey[i] <= kWall;
  }
  if (dark == 0 || 2 * wall < dark) return false;
  for (int32_t i = 0; i < n; ++i)
    if (grey[i] >= 128 && grey[i] <= kWall) grey[i] = static_cast<uint8_t>(grey[i] - 32);
  return true;
}

int32_t cls_resample_grey(const uint8_t* grey, int32_t h, int32_t w, uint8_t* out, int32_t th, int32_t tw) {
  // Two halves of one work area; every step writes the other half.
  static uint8_t work[2][kGreyHalf];
  if (h <= 0 || w <= 0 || th <= 0 || tw <= 0 || static_cast<int64_t>(h) * w * 4 > kGreyHalf ||
      th * tw > kGreyHalf || static_cast<int64_t>(th) * (tw > 2 * w ? tw : 2 * w) > kGreyHalf)
    return -1;
  std::memcpy(work[0], grey, static_cast<size_t>(h * w));
  int32_t cur = 0;
  if (tw >= 2 * w) {
    gf_upscale_cols2(work[cur], h, w, work[1 - cur]);
    w *= 2;
    cur = 1 - cur;
  } else if (2 * tw >= 3 * w) {
    int32_t nw = 0;
    gf_upscale_cols_3_2(work[cur], h, w, work[1 - cur], &nw);
    w = nw;
    cur = 1 - cur;
  }
  if (th >= 2 * h) {
    gf_upscale_rows2(work[cur], h, w, work[1 - cur]);
    h *= 2;
    cur = 1 - cur;
  } else if (2 * th >= 3 * h) {
    int32_t nh = 0;
    gf_upscale_rows_3_2(work[cur], h, w, work[1 - cur], &nh);
    h = nh;
    cur = 1 - cur;
  }
  if (static_cast<int64_t>(h) * tw > kGreyHalf) return -1;
  gf_resample_cols(work[cur], h, w, work[1 - cur], tw);
  cur = 1 - cur;
  fix_127(work[cur], h * tw);
  gf_resample_rows(work[cur], h, tw, out, th);
  fix_127(out, th * tw);
  return 0;
}

int32_t cls_normalise_bits(const uint32_t* bits, int32_t h, int32_t w, uint32_t* out, int32_t th, int32_t tw) {
  uint32_t work[kNormaliseBytes / 4];
  int32_t words = h * glyph_bits::words_for(w);
  if (h <= 0 || w <= 0 || words * 4 > kNormaliseBytes) {
    err_report(kModClassifier, kSevError, 66);
    return -1;
  }
  std::memcpy(work, bits, sizeof(uint32_t) * static_cast<size_t>(words));
  if (cls_scale_glyph(work, h, w, out, th, tw) != 0) {
    err_report(kModClassifier, kSevError, 66);
    return -1;
  }
  if (th <= 12 && tw <= 12) return 0;
  if (th > 20 || tw > 16) cls_thicken_grid(out, th, tw);
  else cls_thicken_isolated(out, th, tw);
  return 0;
}

int32_t cls_sort_result(GlyphResult* result) {
  GlyphResult empty;
  cls_result_clear(&empty);
  empty.count = 0;
  return plain_merge(result, &empty, result);
}

namespace {

// One loop for both image forms; `grey` or `bits` is null. `only`: packed glyphs are
// matched against some names' references alone.
int32_t classify_tables(ClassifierData* data, GlyphClassRequest* req, int32_t gh, int32_t gw, const uint8_t* grey,
                        const uint32_t* bits, int32_t h, int32_t w, GlyphResult* result,
                        const ClsNamedReading* only = nullptr) {
  cls_result_clear(result);
  int32_t accent_row = -2;  // measured once per glyph
  static uint8_t lightened[kGreyHalf];
  if (grey && static_cast<int64_t>(h) * w <= kGreyHalf) {
    std::memcpy(lightened, grey, static_cast<size_t>(h * w));
    if (cls_lighten_threshold(lightened, h * w)) grey = lightened;
  }
  for (int32_t t = 0; t < data->table_count; ++t) {
    FontTable* ft = &data->tables[t];
    if ((ft->kind & ~3u) != static_cast<uint16_t>(req->kind)) continue;
    const bool read_well = grey && req->kind == static_cast<int16_t>(kFontKindMain) && grey_read_well(result, h, w);
    if (read_well && (ft->height < kShortTable || !decided_later(result))) continue;
    int32_t fits = req->grey_mode == 0 ? cls_grid_fits(h, w, gh, gw, ft) : cls_grid_fits_grey(h, w, gh, gw, ft);
    if (!fits) continue;
    // A named reading finds nothing in a table none of whose classes the grey reads offered.
    if (only && !cls_seen_in_store(only->seen, ft->store)) continue;
    int32_t th = ft->height, tw = ft->width;
    if (4 * th < h || 4 * tw < w) continue;
    uint8_t grid_grey[80 * 32];
    uint32_t grid_bits[80];
    if (th > 80 || tw > 32) continue;
    int32_t rc = grey ? cls_resample_grey(grey, h, w, grid_grey, th, tw) : cls_normalise_bits(bits, h, w, grid_bits, th, tw);
    if (rc != 0) {
      err_report(kModClassifier, kSevError, 3);
      return -1;
    }
    req->table_flags = static_cast<uint16_t>(ft->kind & ~static_cast<uint16_t>(req->kind));
    req->extra = static_cast<int16_t>(ft->extra);
    req->variant = ft->variant;
    GlyphResult part;
    part.count = 8;
    // After a good reading a tall table only decides among the answers so far: it reads the
    // first of their names alone, unless they are too few to hold what it may add.
    const bool named = read_well && result->count >= kNamedFewest;
    const UCOD* names[kNamedAnswers];
    int32_t wanted = 0;
    for (; named && wanted < result->count && wanted < kNamedAnswers; ++wanted)
      names[wanted] = result->text + result->offset[wanted];
    rc = grey && named ? cls_match_named_grey(ft->store, req, grid_grey, th, tw, names, wanted, &part)
         : grey ? cls_match_table_grey(ft->store, req, grid_grey, th, tw, &part)
         : only ? cls_match_named_bits(ft->store, req, grid_bits, th, tw, only->seen, only->names, only->count, &part,
                                         only->charged)
                : cls_match_table_bits(ft->store, req, grid_bits, th, tw, nullptr, &part);
    if (rc != 0) {
      err_report(kModClassifier, kSevError, 4);
      return -1;
    }
    if (part.count == 0) {
      part.score[0] = 255;
      continue;
    }
    int32_t d = 0, e = 0;
    reference_grid(th, tw, &d, &e);
    for (int32_t i = 0; i < part.count; ++i) {
      int32_t s = part.score[i];
      if (req->grey_mode) s /= 2;
      s = ((d * s) / tw * e) / th;
      part.score[i] = s > 255 ? 255 : s;
      part.extent[i] = h;
    }
    if (req->kind == 0) {
      static const UCOD kBl[] = {98, 108, 0}, kYery[] = {1099, 0}, kIo[] = {73, 79, 0}, kYu[] = {1102, 0};
      const UCOD* pairs[2][2] = {{kBl, kYery}, {kIo, kYu}};
      for (auto& pr : pairs) {
        UCOD latin[4], cyr[2];
        std::memcpy(latin, pr[0], sizeof(UCOD) * 3);
        std::memcpy(cyr, pr[1], sizeof(UCOD) * 2);
        if (g_services.add_variants && cs_map_to_char_filter(latin) == 1 && cs_map_to_char_filter(cyr) == 1)
          g_services.add_variants(&part, cyr, latin);
      }
      for (int32_t i = 0; i < part.count; ++i) {
        UCOD* text = part.text + part.offset[i];
        int32_t s = part.score[i];
        if (text[0] == '.' && text[1] == 0 && h > 64) s = 255;
        int32_t p = 0;
        if (cs_aspect_penalty(data, text, req->resolution, req->field_mode, h, w, &p) == 0 && p > 0)
          s = 255 - (255 - p) * (255 - s) / 255;
        part.score[i] = s;
        if (text[0] && !text[1] && cs_base_letter(text[0]) != 0) {
          if (accent_row == -2) {
            accent_row = -1;
            if (grey && g_services.accent_rows_grey) accent_row = g_services.accent_rows_grey(grey, h, w);
            if (!grey && g_services.accent_rows_bits) accent_row = g_services.accent_rows_bits(bits, h, w);
          }
          if (accent_row > 0) part.extent[i] = h - accent_row;
        }
      }
    }
    cls_sort_result(&part);
    GlyphResult running = *result;
    g_services.merge(&running, &part, result);
  }
  return 0;
}

}  // namespace

int32_t cls_classify_tables(ClassifierData* data, GlyphClassRequest* req, int32_t gh, int32_t gw,
                            const uint32_t* bits, int32_t h, int32_t w, GlyphResult* result) {
  return classify_tables(data, req, gh, gw, nullptr, bits, h, w, result);
}

int32_t cls_classify_tables_grey(ClassifierData* data, GlyphClassRequest* req, int32_t gh, int32_t gw,
                                 const uint8_t* grey, int32_t h, int32_t w, GlyphResult* result) {
  return classify_tables(data, req, gh, gw, grey, nullptr, h, w, result);
}

int32_t cls_classify_tables_named(ClassifierData* data, GlyphClassRequest* req, int32_t gh, int32_t gw,
                                  const uint32_t* bits, int32_t h, int32_t w, const ClsNamedReading* only,
                                  GlyphResult* result) {
  return classify_tables(data, req, gh, gw, nullptr, bits, h, w, result, only);
}
