// Piece rules over the first candidates of neighbouring pieces: reading tests through the
// run's character filter, geometry tests on the pieces' row ranges and the span's width.
#include "engine/zonereader/zr_piece_rules.h"

#include <algorithm>

#include <cstdlib>
#include <initializer_list>
#include <cstring>

#include "engine/classifier/repertoire.h"
#include "engine/zonereader/zr_cut.h"

namespace {

constexpr UCOD kO = 'o', kSlash = '/', kDot = '.', kComma = ',', kApostrophe = '\'', kLess = '<', kGreater = '>';
constexpr UCOD kPercent = '%', kColon = ':', kSemicolon = ';', kSmallI = 'i', kSmallL = 'l', kSmallB = 'b';
constexpr UCOD kCapitalI = 'I', kDigitOne = '1', kIDiaeresis = 239, kDoubleQuote = 34;
constexpr UCOD kGuillemetLeft = 171, kGuillemetRight = 187;
constexpr UCOD kGreekIota = 953, kGreekIotaTonos = 943, kGreekUpsilon = 965, kGreekUpsilonTonos = 973;
constexpr UCOD kCyrYeru = 1067, kCyrYeruSmall = 1099, kCyrSoft = 1068, kCyrSoftSmall = 1100, kCyrI = 1030;
constexpr int32_t kGoodScore = 56;

// Letters whose diaeresis often comes apart: the stem with one dot reads as the letter (or
// the letter with an accent) and the other dot stands alone.
struct DiaeresisRow {
  UCOD stem, accented, result;
};
constexpr DiaeresisRow kDiaeresis[3] = {
    {kSmallI, 0, kIDiaeresis}, {kGreekIota, kGreekIotaTonos, 970}, {kGreekUpsilon, kGreekUpsilonTonos, 971}};

struct CaronRow {
  UCOD base, also, result;
};
constexpr CaronRow kCaron[3] = {{'d', 0, 271}, {'t', 0, 357}, {'l', kStrokeCode, 318}};

struct TonosRow {
  UCOD capital, second, latin, small, result;
};
constexpr TonosRow kTonos[7] = {{913, 0, 'A', 0, 902},   {917, 0, 'E', 0, 904},      {919, 0, 'H', 0, 905},
                                {921, 1, 'I', 'l', 906}, {927, 959, 'O', 'o', 908}, {933, 0, 'Y', 'y', 910},
                                {937, 0, 0, 0, 911}};

bool allowed(UCOD code) {
  UCOD s[2] = {code, 0};
  return cs_map_to_char_filter(s) == 1;
}

// The pieces after boundary b: up to four boundaries and the first candidates of the first
// `n` of them (-1 where a boundary has none).
struct Pieces {
  RecordPool* bounds;
  RecordPool* cands;
  int16_t bnd[4];
  int16_t cand[3];
  int32_t n;
  PieceCandidate* p(int32_t k) const { return zr_candidate(cands, cand[k]); }
  SegmentBoundary* b(int32_t k) const { return zr_boundary(bounds, bnd[k]); }
  bool complete() const {
    for (int32_t k = 0; k < n; ++k)
      if (cand[k] < 0) return false;
    return true;
  }
  int32_t width() const { return b(n)->left_end - b(0)->right_start; }
  int32_t height() const {
    int32_t top = p(0)->top, bottom = p(0)->bottom;
    for (int32_t k = 1; k < n; ++k) {
      if (p(k)->top < top) top = p(k)->top;
      if (p(k)->bottom > bottom) bottom = p(k)->bottom;
    }
    return bottom - top;
  }
  // The span's image with two blank rows above and below would pass 256 words.
  bool too_large() const {
    const int32_t w = width(), h = height();
    return (h + 4) * ((w + 31) / 32) > 256;
  }
  bool has(int32_t k, UCOD code, int32_t* index = nullptr) const {
    int32_t i;
    return zr_cand_find_code(&p(k)->readings, code, index ? index : &i) == 1;
  }
  bool has_pair(int32_t k, UCOD a, UCOD c) const {
    int32_t i;
    return zr_cand_find_pair(&p(k)->readings, a, c, &i) == 1;
  }
};

// -1 when fewer than n pieces follow b.
int32_t gather(RecordPool* bounds, int16_t b, RecordPool* cands, int32_t n, Pieces* out) {
  out->bounds = bounds;
  out->cands = cands;
  out->n = n;
  out->bnd[0] = b;
  for (int32_t k = 1; k <= n; ++k) {
    out->bnd[k] = pool_next(bounds, out->bnd[k - 1]);
    if (out->bnd[k] < 0) return -1;
  }
  for (int32_t k = 0; k < n; ++k) out->cand[k] = zr_boundary(bounds, out->bnd[k])->first_cand;
  return 0;
}

inline int32_t height_of(const PieceCandidate* c) { return c->bottom - c->top; }

const UCOD* reading_text(const GlyphCandidates* c, int32_t i) { return c->text + c->start[i]; }
// Whether a piece's first reading is the one code `code`.
bool first_is(const PieceCandidate* c, UCOD code) {
  const UCOD* t = reading_text(&c->readings, 0);
  return c->readings.count > 0 && t[0] == code && t[1] == 0;
}

// Plain pieces: a first reading that starts with a digit, a capital or the stroke code.
bool plain(const PieceCandidate* c) {
  const UCOD u = reading_text(&c->readings, 0)[0];
  return (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || u == kStrokeCode;
}
int32_t first_reading_length(const PieceCandidate* c) {
  int32_t n = 0;
  for (const UCOD* t = reading_text(&c->readings, 0); *t && n < kCandUnits; ++t) ++n;
  return n;
}

// Appends one reading of `len` codes to a record (at most 8 readings, 64 code units).
bool add_reading(GlyphCandidates* g, const UCOD* codes, int32_t len, int32_t score, int32_t value, int32_t extra,
                 int32_t extent, int32_t part_width, int32_t part_bottom) {
  if (g->count >= kCandAlts) return false;
  int32_t at = 0;
  if (g->count > 0) {
    const int32_t last = g->count - 1;
    at = g->start[last];
    while (at < kCandUnits && g->text[at]) ++at;
    ++at;
  }
  if (at + len + 1 > kCandUnits) return false;
  const int32_t i = g->count++;
  g->start[i] = at;
  g->score[i] = score;
  g->value[i] = value;
  g->extra[i] = extra;
  g->extent[i] = extent;
  for (int32_t k = 0; k < len; ++k) {
    g->text[at + k] = codes[k];
    g->x_offset[at + k] = 0;
    g->part_top[at + k] = 0;
    g->part_width[at + k] = static_cast<uint8_t>(part_width < 0 ? 0 : (part_width > 255 ? 255 : part_width));
    g->part_bottom[at + k] = static_cast<uint8_t>(part_bottom < 0 ? 0 : (part_bottom > 255 ? 255 : part_bottom));
  }
  g->text[at + len] = 0;
  return true;
}

// The candidate spanning pieces 0 and 1: the one behind piece 0 when it ends where piece 1
// does, else a new one linked behind piece 0 (-1 when that fails). -2 when piece 0 already
// has a different follower.
int32_t spanning_candidate(const Pieces& ps) {
  PieceCandidate* p0 = ps.p(0);
  if (p0->next_cand >= 0) return zr_candidate(ps.cands, p0->next_cand)->right == ps.bnd[2] ? p0->next_cand : -2;
  const int16_t top = p0->top < ps.p(1)->top ? p0->top : ps.p(1)->top;
  const int16_t bottom = p0->bottom > ps.p(1)->bottom ? p0->bottom : ps.p(1)->bottom;
  const int16_t s = zr_new_candidate(ps.cands, ps.bnd[0], ps.bnd[2]);
  if (s < 0) return -1;
  PieceCandidate* c = zr_candidate(ps.cands, s);
  c->top = top;
  c->bottom = bottom;
  zr_candidate(ps.cands, ps.cand[0])->next_cand = s;
  ps.b(0)->cand_count++;
  return s;
}

bool apostrophe_over(const PieceCandidate* a, const PieceCandidate* capital) {
  return height_of(capital) >= 8 * (a->top - capital->top) && capital->bottom >= 2 * a->bottom;
}

}  // namespace

int32_t zr_cand_find_code(const GlyphCandidates* c, UCOD code, int32_t* index) {
  for (int32_t i = 0; i < c->count && i < kCandAlts; ++i) {
    if (c->start[i] < 0 || c->start[i] + 1 >= kCandUnits) continue;
    const UCOD* t = reading_text(c, i);
    if (t[0] == code && t[1] == 0) {
      *index = i;
      return 1;
    }
  }
  return 0;
}

int32_t zr_cand_find_pair(const GlyphCandidates* c, UCOD a, UCOD b, int32_t* index) {
  for (int32_t i = 0; i < c->count && i < kCandAlts; ++i) {
    if (c->start[i] < 0 || c->start[i] + 2 >= kCandUnits) continue;
    const UCOD* t = reading_text(c, i);
    if (t[0] == a && t[1] == b && t[2] == 0) {
      *index = i;
      return 1;
    }
  }
  return 0;
}

int32_t zr_triple_rule(RecordPool* boundaries, int16_t b, RecordPool* candidates) {
  Pieces ps;
  if (gather(boundaries, b, candidates, 3, &ps) < 0) return -1;
  if (!ps.complete() || ps.too_large()) return 0;
  const int32_t w = ps.width(), h = ps.height();
  const PieceCandidate *p0 = ps.p(0), *p1 = ps.p(1), *p2 = ps.p(2);
  if (allowed(kPercent) && ps.has(0, kO) && ps.has(1, kSlash) && ps.has(2, kO))
    return 2 * h >= w && h >= 8 * std::abs(p1->top - p0->top) && 4 * (p1->bottom - p0->bottom) >= h &&
           h >= 8 * std::abs(p2->bottom - p1->bottom) && 4 * (p2->top - p1->top) >= h;
  // A dotless stem between two dots: the stroke of an ï, or a Greek ι of a ϊ.
  for (const DiaeresisRow& row : kDiaeresis) {
    const UCOD stem = row.stem == kSmallI ? kStrokeCode : row.stem;
    if (allowed(row.result) && ps.has(0, kDot) && ps.has(1, stem) && ps.has(2, kDot) && h >= w)
      return p1->top >= p0->bottom && h >= 4 * height_of(p0) && p1->top >= p2->bottom && h >= 4 * height_of(p2);
  }
  return 0;
}

int32_t zr_pair_rule_char(RecordPool* boundaries, int16_t b, RecordPool* candidates) {
  Pieces ps;
  if (gather(boundaries, b, candidates, 2, &ps) < 0) return -1;
  if (!ps.complete() || ps.too_large()) return 0;
  const int32_t w = ps.width(), h = ps.height();
  const PieceCandidate *p0 = ps.p(0), *p1 = ps.p(1);
  const bool percent = allowed(kPercent);
  if (percent && ps.has(0, kO) && ps.has_pair(1, kSlash, kO))
    return w <= 2 * h && 8 * std::abs(p1->top - p0->top) <= h && 4 * (p1->bottom - p0->bottom) >= h;
  if (percent && ps.has_pair(0, kO, kSlash) && ps.has(1, kO))
    return w <= 2 * h && 8 * std::abs(p1->bottom - p0->bottom) <= h && 4 * (p1->top - p0->top) >= h;
  if (allowed(kSmallI) && (ps.has(0, kStrokeCode) || ps.has(0, kSmallL)) && ps.has(1, kDot))
    return w <= h && p1->bottom <= p0->top && ps.b(1)->right_start <= ps.b(1)->left_end &&
           4 * height_of(p1) <= h;
  // The dots of an ï are round and stand over its stem: a mark that reads first as an
  // apostrophe or a comma, or stands a letter space apart, is the apostrophe of "n'i".
  const bool dot_over_i = 6 * ps.b(1)->gap <= h;
  for (const DiaeresisRow& row : kDiaeresis) {
    if (!dot_over_i || !allowed(row.result)) continue;
    const auto stem = [&](int32_t k) { return ps.has(k, row.stem) || (row.accented && ps.has(k, row.accented)); };
    if (stem(0) && first_is(p1, kDot))
      return w <= h && 8 * std::abs(p1->top - p0->top) <= h && 4 * height_of(p1) <= h;
    if (first_is(p0, kDot) && stem(1))
      return w <= h && 8 * std::abs(p1->top - p0->top) <= h && 4 * height_of(p0) <= h;
  }
  if ((allowed(kCyrYeru) || allowed(kCyrYeruSmall)) &&
      (ps.has(0, kSmallB) || ps.has(0, kCyrSoft) || ps.has(0, kCyrSoftSmall))) {
    const int32_t h0 = height_of(p0);
    return w <= 2 * h && 8 * std::abs(p1->bottom - p0->bottom) <= h0 && 8 * std::abs(p1->top - p0->top) <= h0;
  }
  if ((allowed(kColon) && ps.has(0, kDot) && ps.has(1, kDot)) ||
      (allowed(kSemicolon) && ps.has(0, kComma) && ps.has(1, kDot)))
    return w < h && p1->bottom < p0->top;
  return 0;
}

int32_t zr_pair_rule_join(RecordPool* boundaries, int16_t b, RecordPool* candidates) {
  Pieces ps;
  if (gather(boundaries, b, candidates, 2, &ps) < 0) return -1;
  if (!ps.complete()) return 0;
  if (ps.b(1)->gap >= 6) return 0;
  const int32_t w = ps.width(), h = ps.height();
  if (w < 2 * h && ps.too_large()) return 0;
  const PieceCandidate *p0 = ps.p(0), *p1 = ps.p(1);
  if (p0->readings.score[0] > kGoodScore || p1->readings.score[0] > kGoodScore) return 1;
  const bool plain0 = plain(p0), plain1 = plain(p1);
  if ((plain0 && first_reading_length(p0) > 1) || (plain1 && first_reading_length(p1) > 1)) return 0;
  const int32_t h0 = height_of(p0), h1 = height_of(p1);
  if (plain0 && plain1 && (h >= 3 * h0 || h >= 3 * h1)) return 1;
  const UCOD u1 = reading_text(&p1->readings, 0)[0];
  if (plain0 && first_reading_length(p1) == 1 && (u1 == kDigitOne || u1 == kStrokeCode) &&
      p1->bottom + p1->top >= 2 * p0->bottom)
    return 1;
  return (3 * h0 < h1 && plain1 && p1->bottom + p1->top >= 3 * p0->top) ||
         (3 * h1 < h0 && plain0 && p0->bottom + p0->top >= 3 * p1->top);
}

int32_t zr_pair_rule_span(RecordPool* boundaries, int16_t b, RecordPool* candidates) {
  Pieces ps;
  if (gather(boundaries, b, candidates, 2, &ps) < 0) return -1;
  if (!ps.complete() || ps.too_large()) return 0;
  const int32_t w = ps.width(), h = ps.height();
  const bool yeru_small = allowed(kCyrYeruSmall);
  int32_t i0 = -1;
  if ((yeru_small || allowed(kCyrYeru)) &&
      (ps.has(0, kCyrSoftSmall, &i0) || ps.has(0, kCyrSoft, &i0) || ps.has(0, kSmallB, &i0))) {
    const PieceCandidate *p0 = ps.p(0), *p1 = ps.p(1);
    const int32_t h0 = height_of(p0);
    if (!(w <= 2 * h && 8 * std::abs(p1->bottom - p0->bottom) <= h0 && 8 * std::abs(p1->top - p0->top) <= h0))
      return 0;
    // The stroke of ы, among the forms the filter allows. When it allows none of them the
    // right piece cannot be examined and no ы is made.
    bool stroke = false;
    for (UCOD u : {kCapitalI, kCyrI, kStrokeCode, kSmallL})
      if (allowed(u) && ps.has(1, u)) stroke = true;
    if (!stroke) return 0;
    const GlyphCandidates r0 = p0->readings;
    const int32_t s = spanning_candidate(ps);
    if (s == -1) return -1;
    if (s < 0) return 0;
    PieceCandidate* sc = zr_candidate(candidates, static_cast<int16_t>(s));
    glyph_candidates_clear(&sc->readings);
    const UCOD code = yeru_small ? kCyrYeruSmall : kCyrYeru;
    add_reading(&sc->readings, &code, 1, r0.score[i0], r0.value[i0], r0.extra[i0], h, w, h);
    GlyphCandidates& r1 = zr_candidate(candidates, ps.cand[1])->readings;
    for (int32_t i = 0; i < r1.count && i < kCandAlts && r1.score[i] == 0; ++i) r1.score[i] = 1;
    sc->score = sc->readings.score[0];
    return 1;
  }
  if (!ps.has(0, kApostrophe)) return 0;
  const PieceCandidate *p0 = ps.p(0), *p1 = ps.p(1);
  if (!apostrophe_over(p0, p1)) return 0;
  const int16_t before = pool_prev(boundaries, b);
  if (before >= 0) {
    const int16_t q = zr_boundary(boundaries, before)->first_cand;
    int32_t i;
    if (q >= 0 && zr_cand_find_code(&zr_candidate(candidates, q)->readings, kApostrophe, &i) &&
        !apostrophe_over(zr_candidate(candidates, q), p1))
      return 0;
  }
  // Readings of the tonos capitals whose forms piece 1 shows, in table order.
  GlyphCandidates made;
  glyph_candidates_clear(&made);
  made.count = 0;
  const GlyphCandidates r1 = p1->readings;
  const int32_t h1 = height_of(p1);
  for (const TonosRow& row : kTonos) {
    if (!allowed(row.result)) continue;
    int32_t i = -1;
    for (UCOD u : {row.capital, row.second, row.latin, row.small})
      if (u != 0 && zr_cand_find_code(&r1, u, &i)) break;
    if (i < 0) continue;
    add_reading(&made, &row.result, 1, r1.score[i], r1.value[i], r1.extra[i], h1, w, h);
  }
  if (made.count == 0) return 0;
  const int32_t s = spanning_candidate(ps);
  if (s == -1) return -1;
  if (s < 0) return 0;
  PieceCandidate* sc = zr_candidate(candidates, static_cast<int16_t>(s));
  sc->readings = made;
  sc->score = made.score[0];
  return 1;
}

int32_t zr_pair_rule_quotes(RecordPool* boundaries, int16_t b, RecordPool* candidates, int16_t merged,
                            int32_t line_height) {
  Pieces ps;
  if (gather(boundaries, b, candidates, 2, &ps) < 0) return -1;
  if (!ps.complete() || ps.too_large()) return 0;
  const int32_t w = ps.width(), h = ps.height();
  const PieceCandidate *p0 = ps.p(0), *p1 = ps.p(1);
  GlyphCandidates made;
  glyph_candidates_clear(&made);
  made.count = 0;
  struct QuoteRow {
    UCOD result, code;
  };
  static const QuoteRow kQuotes[3] = {{kDoubleQuote, kApostrophe}, {kGuillemetLeft, kLess}, {kGuillemetRight, kGreater}};
  // A chevron often reads best as a bracket. A bracket is as tall as the letters or taller;
  // a piece under three quarters of their height that reads first as a bracket opening the
  // guillemet's way is its chevron, read as well as that bracket, whether or not the chevron
  // is among its readings (a photocopy's thickened chevrons read '(' alone: '((' for '«').
  const auto small_bracket = [&](const PieceCandidate* p, UCOD code) {
    const GlyphCandidates& r = p->readings;
    if (r.count == 0 || r.text[r.start[0] + 1] != 0) return false;
    const UCOD first = r.text[r.start[0]];
    const bool bracket = code == kLess ? first == '(' || first == '{' || first == '['
                                       : code == kGreater && (first == ')' || first == '}' || first == ']');
    return bracket && line_height > 0 && 4 * height_of(p) <= 3 * line_height;
  };
  const auto offers = [&](int32_t k, const PieceCandidate* p, UCOD code, int32_t* index) {
    if (ps.has(k, code, index)) return true;
    *index = 0;
    return small_bracket(p, code);
  };
  const QuoteRow* quote = nullptr;
  int32_t i0 = -1, i1 = -1;
  for (const QuoteRow& q : kQuotes)
    if (allowed(q.result) && offers(0, p0, q.code, &i0) && offers(1, p1, q.code, &i1)) {
      quote = &q;
      break;
    }
  if (quote) {
    if (std::abs(p0->top - p1->top) > 2 || std::abs(p0->bottom - p1->bottom) > 2 ||
        std::abs(height_of(p0) - height_of(p1)) > 2)
      return 0;
    const auto chevron = [&](const PieceCandidate* p, int32_t i) {
      const GlyphCandidates& r = p->readings;
      return small_bracket(p, quote->code) ? std::min(r.score[i], r.score[0]) : r.score[i];
    };
    const int32_t s0 = chevron(p0, i0), s1 = chevron(p1, i1);
    int32_t score = 256 - (256 - s0) * (256 - s1) / 256;
    if (score > 255) score = 255;
    const UCOD codes[2] = {quote->code, quote->code};
    add_reading(&made, codes, 2, score, 0, 0, h, w / 2, h);
  } else {
    int32_t ia;
    if (!ps.has(1, kApostrophe, &ia)) return 0;
    const int32_t h0 = height_of(p0);
    if (!(h0 >= 8 * (p1->top - p0->top) && p0->bottom >= 2 * p1->bottom)) return 0;
    const int16_t after = ps.b(2)->first_cand;
    int32_t iq;
    if (after >= 0 && zr_cand_find_code(&zr_candidate(candidates, after)->readings, kApostrophe, &iq)) {
      const PieceCandidate* q = zr_candidate(candidates, after);
      if (8 * (q->top - p0->top) <= h0 || 2 * q->bottom <= p0->bottom) return 0;
    }
    for (const CaronRow& row : kCaron) {
      if (!allowed(row.result)) continue;
      int32_t i = -1;
      if (!zr_cand_find_code(&p0->readings, row.base, &i) && !(row.also && zr_cand_find_code(&p0->readings, row.also, &i)))
        continue;
      add_reading(&made, &row.result, 1, p0->readings.score[i], p0->readings.value[i], p0->readings.extra[i], h0, w,
                  h);
    }
    if (made.count == 0) return 0;
  }
  PieceCandidate* m = zr_candidate(candidates, merged);
  GlyphCandidates out;
  out.reference_size = m->readings.reference_size;
  if (zr_merge_candidates(&m->readings, &made, &out) != 0) return -1;
  out.reference_size = m->readings.reference_size;
  m->readings = out;
  m->score = out.score[0];
  return 1;
}
