// The segment cutting pipeline: boundary chain, crop, cut boundaries, widest touching span,
// grey clearance and the driver over a segment's pieces.
#include "engine/zonereader/zr_cut.h"

#include <algorithm>
#include <cstring>

#include "engine/base/ucod.h"
#include "engine/classifier/glyph_bits.h"
#include "engine/classifier/glyph_morph.h"
#include "engine/base/err.h"
#include "engine/zonereader/zr_classify.h"
#include "engine/zonereader/zr_cut_costs.h"
#include "engine/zonereader/zr_lattice.h"
#include "engine/zonereader/zr_merge.h"
#include "engine/zonereader/zr_piece_pass.h"
#include "engine/zonereader/zr_piece_rules.h"

namespace {

inline int32_t words_of(int32_t width) { return (width + 31) / 32; }

// Insets are bytes: an ink edge more than 255 columns inside its column is stored as 255,
// so that row of the piece reaches further than its ink (never past the span).
inline uint8_t inset_byte(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

int32_t report(int32_t code) {
  err_report(kZrErrModule, kZrErrSeverity, code);
  return -1;
}

// A fresh boundary record: no candidates, clear, straight.
void boundary_init(SegmentBoundary* b, int32_t rows) {
  std::memset(reinterpret_cast<uint8_t*>(b) + sizeof(PoolLinks), 0,
              sizeof(SegmentBoundary) - sizeof(PoolLinks) + 2 * static_cast<size_t>(rows));
  b->clearance = kZrClear;
  b->chosen_next = -1;
  b->first_cand = -1;
}

// 32 pixels of a line-image row (bytes of the row reversed) from pixel x; white past the row.
uint32_t line_bits32(const uint32_t* row, int32_t words, int32_t x) {
  auto word = [&](int32_t i) -> uint32_t { return i >= 0 && i < words ? row[words - 1 - i] : 0u; };
  const int32_t q = x >> 5, r = x & 31;
  return r == 0 ? word(q) : (word(q) << r) | (word(q + 1) >> (32 - r));
}

// Clears the pixels of a glyph row outside [s, e).
void keep_columns(uint32_t* row, int32_t n_words, int32_t s, int32_t e) {
  for (int32_t j = 0; j < n_words; ++j) {
    const int32_t c0 = 32 * j;
    uint32_t keep = 0xFFFFFFFFu;
    if (s > c0) keep = s - c0 >= 32 ? 0 : keep >> (s - c0);
    if (e < c0 + 32) keep &= e <= c0 ? 0 : ~(0xFFFFFFFFu >> (e - c0));
    row[j] &= keep;
  }
}

// Clears ink standing far over a glyph's body: a top cluster of rows no more than a third of
// the body's height and a quarter of its ink, with empty rows under it for at least half of
// the body's height. Dirt of a thin or worn print stuck to a letter by the column merge
// reads as an i's dot ("un" read "ôn"); a true dot or accent sits close over its letter,
// and the marks of a few rows keep their dots (":", ";").
void clear_far_top_speck(uint32_t* bits, int32_t rows, int32_t ws) {
  auto ink = [&](int32_t y) {
    int32_t n = 0;
    for (int32_t j = 0; j < ws; ++j) n += glyph_bits::count32(bits[static_cast<size_t>(y) * ws + j]);
    return n;
  };
  int32_t top = 0, last = rows - 1;
  while (top < rows && ink(top) == 0) ++top;
  while (last > top && ink(last) == 0) --last;
  int32_t gap_first = top, cluster_ink = 0, body_ink = 0;
  for (int32_t n; gap_first <= last && (n = ink(gap_first)) > 0; ++gap_first) cluster_ink += n;
  int32_t body = gap_first;
  while (body <= last && ink(body) == 0) ++body;
  if (body > last) return;
  for (int32_t y = body; y <= last; ++y) body_ink += ink(y);
  const int32_t cluster = gap_first - top, gap = body - gap_first, height = last + 1 - body;
  if (height >= 6 && 2 * gap >= height && 3 * cluster <= height && 4 * cluster_ink <= body_ink)
    std::memset(bits + static_cast<size_t>(top) * ws, 0, static_cast<size_t>(gap_first - top) * ws * 4);
}

int32_t grow(const AllocatorTable* at, void** p, int32_t* capacity, int32_t needed) {
  if (needed <= *capacity && *p) return 0;
  void* q = *p ? eng_block_realloc(at, *p, needed) : eng_block_alloc(at, needed);
  if (!q) return -1;
  *p = q;
  *capacity = needed;
  return 0;
}

// Crops spans of a segment's line and reads rows of them, for the steps over the chosen
// path. Every chosen glyph is cropped again by the glyph pass: a crop that fails here fails.
struct SpanReader {
  const AllocatorTable* at;
  GlyphBankSet* banks;
  ClassifierData* data;
  const GlyphClassRequest* request;
  int32_t slant, line_height;
  const uint8_t* grey;
  const uint32_t* image;
  int32_t rows, words;
  RecordPool* boundaries;
  ZrCrop crop;

  ~SpanReader() { zr_crop_free(at, &crop); }
  // The span from boundary l to r into `crop`; 0 or -1.
  int32_t cut(int16_t l, int16_t r) { return zr_crop_piece(at, grey, image, rows, words, boundaries, l, r, &crop); }
  // Whether every line row of the crop in [y0, y1) has ink.
  bool inked_rows(int32_t y0, int32_t y1) const {
    const int32_t cw = words_of(crop.width);
    for (int32_t y = y0; y < y1; ++y) {
      const uint32_t* row = crop.bits + static_cast<size_t>(y) * cw;
      if (std::none_of(row, row + cw, [](uint32_t v) { return v != 0; })) return false;
    }
    return true;
  }
  // The crop's line rows [top, end) read into `out` (its rows counted from the line's top);
  // 0 or -1.
  int32_t read(int32_t top, int32_t end, PieceCandidate* out) {
    const size_t skip = static_cast<size_t>(top);
    if (zr_classify_piece(at, banks, data, request, slant, line_height, 0, grey ? crop.grey + skip * crop.width : nullptr,
                          crop.bits + skip * words_of(crop.width), end - top, crop.width, crop.width, out) != 0)
      return -1;
    out->top = static_cast<int16_t>(out->top + top);
    out->bottom = static_cast<int16_t>(out->bottom + top);
    return 0;
  }
};

// A chosen glyph that reads as nothing and reaches below the foot of the well read glyphs
// beside it (an i with a blob of dirt under its serif): it is read again down to that foot,
// and the reading is taken when it is fair (anything rather than the letter lost: an m
// with dirt under its first foot reads as m scoring 72). A glyph that reads poorly or only
// as several letters (a u with a blob hanging under its last stem: "q" at 176, "L|") keeps
// its readings, and a fair one down to the foot that reads better joins them, for the
// lexicon to choose, when the ink under the foot reaches no further down than a third of
// the neighbour's height (a worn p's descender reaches further) and no reading holds a
// descender that reads fairly or a comma. A glyph beside it
// with a descender sets a foot below the blob, and nothing changes.
constexpr int32_t kGoodNeighbour = 56;

// Whether a reading of the glyph holds a code that reaches below the baseline, scoring under
// kZrPoorReading ("ry" touching) or a comma at any score ("e," joined): its foot is no dirt.
bool descender_reading(const PieceCandidate* c) {
  static constexpr UCOD kBelow[] = {'g', 'j', 'p', 'q', 'y', 'Q', 'J', ',', ';', '(', ')', '[', ']', '{', '}',
                                    '/', '\\', '@', '$', 0xE7, 0xFD, 0xFF, 0x105, 0x119, 0x12F, 0x15F, 0x163, 0x173,
                                    0x3B2, 0x3B3, 0x3B6, 0x3B7, 0x3BC, 0x3BE, 0x3C1, 0x3C2, 0x3C6, 0x3C7, 0x3C8,
                                    0x434, 0x440, 0x443, 0x444, 0x446, 0x449, 0x45E, 0};
  const GlyphCandidates& g = c->readings;
  for (int32_t i = 0; i < g.count; ++i)
    for (int32_t u = g.start[i]; u < kCandUnits && g.text[u]; ++u) {
      if (g.text[u] == ',' || g.text[u] == ';') return true;
      if (g.score[i] >= kZrPoorReading) continue;
      for (const UCOD* k = kBelow; *k; ++k)
        if (g.text[u] == *k) return true;
    }
  return false;
}

// Joins the first reading of `again` (read from the glyph's rows starting `again.top`) to
// the readings of `c`, its parts placed from `c`'s top.
void join_first_reading(PieceCandidate* c, const PieceCandidate& again) {
  GlyphCandidates one = again.readings, merged;
  one.count = 1;
  const int32_t shift = again.top - c->top;
  for (int32_t u = one.start[0]; u < kCandUnits && one.text[u]; ++u) {
    one.part_top[u] = static_cast<uint8_t>(std::min(255, one.part_top[u] + shift));
    one.part_bottom[u] = static_cast<uint8_t>(std::min(255, one.part_bottom[u] + shift));
  }
  merged.reference_size = c->readings.reference_size;
  if (zr_merge_candidates(&c->readings, &one, &merged) == 0) {
    c->readings = merged;
    c->score = merged.score[0];
  }
}

int32_t reread_above_neighbours(SpanReader& span, RecordPool* cands) {
  auto chosen = [&](int16_t l) { return l < 0 ? nullptr : zr_chosen_candidate(span.boundaries, cands, l); };
  auto good = [](const PieceCandidate* c) {
    return c && c->readings.count > 0 && c->score < kGoodNeighbour && c->bottom > c->top;
  };
  const PieceCandidate* prev = nullptr;
  for (int16_t b = pool_first(span.boundaries); b != -1;) {
    PieceCandidate* c = chosen(b);
    if (!c) break;
    const PieceCandidate* next = chosen(c->right);
    int32_t foot = -1, body = 1 << 20;  // body: the shortest good neighbour's height
    for (const PieceCandidate* n : {prev, next})
      if (good(n)) {
        foot = std::max<int32_t>(foot, n->bottom);
        body = std::min<int32_t>(body, n->bottom - n->top);
      }
    const bool unread = c->readings.count == 0;
    const bool doubtful = unread || ((c->score >= kZrPoorReading || c->readings.text[c->readings.start[0] + 1] != 0) &&
                                     3 * (c->bottom - foot) <= body && !descender_reading(c));
    if (doubtful && foot > c->top && c->bottom - foot >= 2) {
      PieceCandidate again = *c;
      if (span.cut(b, c->right) != 0 || span.read(0, foot, &again) != 0) return -1;
      if (again.readings.count > 0 && again.score < kZrPoorReading) {
        if (unread) {
          *c = again;
        } else if (again.score < c->score) {
          join_first_reading(c, again);
          c->bottom = again.bottom;
        }
      }
    }
    prev = c;
    b = c->right;
  }
  return 0;
}

// A chosen glyph read doubtfully as b, d, h or k beside a well read letter of x-height
// shape, rising above that letter's top by over a quarter of the x-height (dirt joined to
// the top of an n read as h: "soht"): its rows from that top down are read again, and a
// fair reading of x-height shape joins the glyph's readings, for the lexicon to choose
// (the dirt's foot stays in those rows, so the body may read worse than the h). A printed
// ascender reads well (its bank readings score 0) and is never tried; ink above that top
// standing apart across an empty row is no dirt on the letter (the dot of an i in "ri" read
// as one letter). A glyph read poorly, only as small letters and i or j (a heavy blob three
// rows over an n, read "uri" with the u before it), is read again even when the ink over
// that top stands apart, and a fair reading of x-height letters joins its readings.
constexpr int32_t kDoubtfulAscender = 20;

// Whether the candidate's first reading is made of x-height letters alone.
bool x_height_letters(const PieceCandidate* c) {
  if (!c || c->readings.count <= 0) return false;
  const UCOD* t = c->readings.text + c->readings.start[0];
  for (; *t; ++t)
    if (*t >= 128 || std::strchr("acemnorsuvwxz", static_cast<char>(*t)) == nullptr) return false;
  return t != c->readings.text + c->readings.start[0];
}

bool x_height_letter(const PieceCandidate* c) {
  return x_height_letters(c) && c->readings.text[c->readings.start[0] + 1] == 0;
}

// Whether no reading of the candidate holds a code that rises over the x-height by its own
// shape (an ascender, a capital, a figure, an accent): only small letters, and i or j, whose
// dot may be dirt.
bool low_readings(const PieceCandidate* c) {
  const GlyphCandidates& g = c->readings;
  for (int32_t i = 0; i < g.count; ++i)
    for (int32_t u = g.start[i]; u < kCandUnits && g.text[u]; ++u) {
      const UCOD k = g.text[u];
      if (k != 0xE6 && k != 0x153 && (k >= 128 || std::strchr("acegijmnopqrsuvwxyz", static_cast<char>(k)) == nullptr))
        return false;
    }
  return true;
}

int32_t reread_below_neighbour_tops(SpanReader& span, RecordPool* cands) {
  auto chosen = [&](int16_t l) { return l < 0 ? nullptr : zr_chosen_candidate(span.boundaries, cands, l); };
  auto anchor = [](const PieceCandidate* c) {
    return x_height_letter(c) && c->score < kGoodNeighbour && c->bottom > c->top;
  };
  const PieceCandidate* prev = nullptr;
  for (int16_t b = pool_first(span.boundaries); b != -1;) {
    PieceCandidate* c = chosen(b);
    if (!c) break;
    const PieceCandidate* next = chosen(c->right);
    const bool poor = c->readings.count > 0 && c->score >= kZrPoorReading && c->bottom > c->top && low_readings(c);
    const bool doubtful =
        poor || (zr_ascender_letter(c->readings) && c->score >= kDoubtfulAscender && c->bottom > c->top);
    int32_t top = -1;
    if (doubtful && anchor(prev)) top = prev->top;
    if (doubtful && anchor(next)) top = top < 0 ? next->top : std::min<int32_t>(top, next->top);
    if (top > c->top && top < c->bottom && 4 * (top - c->top) > c->bottom - top) {
      if (span.cut(b, c->right) != 0) return -1;
      PieceCandidate again = *c;
      if (poor || span.inked_rows(c->top, top)) {
        if (span.read(top, c->bottom, &again) != 0) return -1;
        if ((poor ? x_height_letters(&again) : x_height_letter(&again)) && again.score < kZrPoorReading) {
          join_first_reading(c, again);
        }
      }
    }
    prev = c;
    b = c->right;
  }
  return 0;
}

// Whether the candidate's first reading is one of `codes` alone.
bool reads_only(const PieceCandidate* c, const char* codes) {
  if (!c || c->readings.count <= 0) return false;
  const UCOD* t = c->readings.text + c->readings.start[0];
  return t[0] != 0 && t[0] < 128 && t[1] == 0 && std::strchr(codes, static_cast<char>(t[0])) != nullptr;
}

bool reads_letter(const PieceCandidate* c) {
  return c && c->readings.count > 0 && zr_letter_code(c->readings.text[c->readings.start[0]]);
}

// A piece read first as a period that stands wholly over the x-height of well read letters
// of x-height shape on both sides of it, no taller than half their height: dirt over the
// line between two letters, where no period stands (a blob over the left arm of an x at
// 200 dpi). It is made a speck before the path is chosen: read as a period inside the word
// its word distance pruned the letters' path ("mclximum").
void specks_over_letters(RecordPool* boundaries, RecordPool* cands) {
  auto good = [](const PieceCandidate* c) { return x_height_letter(c) && c->score < kGoodNeighbour && c->bottom > c->top; };
  for (int16_t b = pool_first(boundaries); b != -1; b = pool_next(boundaries, b))
    for (int16_t k = zr_boundary(boundaries, b)->first_cand; k != -1; k = zr_candidate(cands, k)->next_cand) {
      PieceCandidate* c = zr_candidate(cands, k);
      if (!reads_only(c, ".") || c->bottom <= c->top) continue;
      int32_t before = -1, after = -1, height = 1 << 20;
      for (int16_t x = pool_first(boundaries); x != -1; x = pool_next(boundaries, x))
        for (int16_t h = zr_boundary(boundaries, x)->first_cand; h != -1; h = zr_candidate(cands, h)->next_cand) {
          const PieceCandidate* n = zr_candidate(cands, h);
          const bool is_before = n->right == b, is_after = x == c->right;
          if ((!is_before && !is_after) || !good(n)) continue;
          int32_t& side = is_before ? before : after;
          side = side < 0 ? n->top : std::min<int32_t>(side, n->top);
          height = std::min<int32_t>(height, n->bottom - n->top);
        }
      if (before < 0 || after < 0 || c->bottom > std::min(before, after) || 2 * (c->bottom - c->top) > height) continue;
      zr_make_speck(c, zr_boundary(boundaries, c->right)->left_end - zr_boundary(boundaries, b)->right_start, c->top,
                    c->bottom);
    }
}

// A new candidate of boundary l to r holding `value`'s readings, at the head of l's list;
// its index, or -1 after a report.
int16_t add_candidate(RecordPool* boundaries, RecordPool* cands, int16_t l, int16_t r, const PieceCandidate& value) {
  const int16_t n = zr_new_candidate(cands, l, r);
  if (n < 0) return -1;
  PieceCandidate* o = zr_candidate(cands, n);
  o->readings = value.readings;
  o->score = value.score;
  o->bank_class = value.bank_class;
  o->top = value.top;
  o->bottom = value.bottom;
  SegmentBoundary* lb = zr_boundary(boundaries, l);
  o->next_cand = lb->first_cand;
  lb->first_cand = n;
  ++lb->cand_count;
  return n;
}

// Two chosen pieces in a row that a cut parted inside one blot of ink (their columns meet or
// overlap) and that `pair` (glyph before, the two, glyph after) takes for one letter cut in
// two (it answers the first line row to read, -1 for none): their span is read whole from
// that row, and takes their place on the path when `whole` accepts it.
template <typename Pair, typename Whole>
int32_t join_cut_pair(SpanReader& span, RecordPool* cands, Pair pair, Whole whole) {
  RecordPool* boundaries = span.boundaries;
  auto chosen = [&](int16_t l) { return l < 0 ? nullptr : zr_chosen_candidate(boundaries, cands, l); };
  const PieceCandidate* prev = nullptr;
  for (int16_t b = pool_first(boundaries); b != -1;) {
    PieceCandidate* c = chosen(b);
    if (!c) break;
    const int16_t m = c->right;
    const PieceCandidate* d = chosen(m);
    const int16_t e = d ? d->right : -1;
    const int32_t from = d ? pair(prev, c, d, chosen(e)) : -1;
    if (from >= 0 && zr_boundary(boundaries, m)->right_start <= zr_boundary(boundaries, m)->left_end) {
      PieceCandidate one = *c;
      if (span.cut(b, e) != 0 || span.read(from, span.rows, &one) != 0) return -1;
      if (whole(one, *c)) {
        const int16_t n = add_candidate(boundaries, cands, b, e, one);
        if (n < 0) return -1;
        zr_boundary(boundaries, b)->chosen_next = e;
        c = zr_candidate(cands, n);
      }
    }
    prev = c;
    b = c->right;
  }
  return 0;
}

// Pieces read '(' and ')' between letters are an o cut in two (the bar of an f touching the
// o after it: "f()rmatée"), taken when the span reads well as o (or its capital or digit
// twin, which the decision stage settles). Printed brackets stand apart, paper between them.
int32_t join_cut_round(SpanReader& span, RecordPool* cands) {
  return join_cut_pair(
      span, cands,
      [](const PieceCandidate* prev, const PieceCandidate* c, const PieceCandidate* d, const PieceCandidate* after) {
        return reads_letter(prev) && reads_only(c, "(") && reads_only(d, ")") && reads_letter(after) ? 0 : -1;
      },
      [](const PieceCandidate& w, const PieceCandidate&) { return reads_only(&w, "oO0") && w.score < kGoodNeighbour; });
}

// An n and a stem read as l, 1, I or i after it, the stem no taller than the n (an l or a
// dotted i rises above it by an ascender or a dot), are an m whose thinned last arch broke,
// cut after its second stem ("nieans"), taken when the span reads fairly as m.
int32_t join_cut_stem(SpanReader& span, RecordPool* cands) {
  return join_cut_pair(
      span, cands,
      [](const PieceCandidate*, const PieceCandidate* c, const PieceCandidate* d, const PieceCandidate*) {
        return reads_only(c, "n") && reads_only(d, "l1Ii") && c->bottom > c->top &&
                       4 * (c->top - d->top) < c->bottom - c->top
                   ? 0
                   : -1;
      },
      [](const PieceCandidate& w, const PieceCandidate&) { return reads_only(&w, "m") && w.score < kZrPoorReading; });
}

// A speck read as a period or comma that a cut parted from a well read letter, hanging below
// that letter's foot, with a letter after it: dirt joined under the letter's last stem
// ("m.eans"); a printed period or comma stands apart from its letter. The span is taken when
// it reads fairly as the letter alone.
int32_t join_cut_speck(SpanReader& span, RecordPool* cands) {
  return join_cut_pair(
      span, cands,
      [](const PieceCandidate*, const PieceCandidate* c, const PieceCandidate* d, const PieceCandidate* after) {
        return reads_letter(c) && c->score < kGoodNeighbour && reads_only(d, ".,") && d->bottom > c->bottom &&
                       reads_letter(after)
                   ? 0
                   : -1;
      },
      [](const PieceCandidate& w, const PieceCandidate& c) {
        return w.readings.count > 0 && c.readings.count > 0 && w.score < kZrPoorReading &&
               ucod_cmp(w.readings.text + w.readings.start[0], c.readings.text + c.readings.start[0]) == 0;
      });
}

// A stroke of x-height and an i after it, their columns meeting, beside a well read letter of
// x-height shape: an n (or u) whose last stem carries dirt over it, read as the i's dot
// ("durant" read "duraIit"). A printed i before or after a stroke stands apart from it, and
// an l rises over the x-height. The span is read from that letter's top down, the dirt left
// out, and taken when it reads fairly as one letter of x-height shape.
int32_t join_stem_under_dirt(SpanReader& span, RecordPool* cands) {
  return join_cut_pair(
      span, cands,
      [](const PieceCandidate* prev, const PieceCandidate* c, const PieceCandidate* d, const PieceCandidate* after) {
        int32_t top = -1;
        for (const PieceCandidate* n : {prev, after})
          if (x_height_letter(n) && n->score < kGoodNeighbour && n->bottom > n->top)
            top = top < 0 ? n->top : std::min<int32_t>(top, n->top);
        if (top < 0 || !reads_only(c, "lI1|") || !reads_only(d, "i") || c->score >= kGoodNeighbour) return -1;
        // The stroke stands within the x-height (a sixth of it for overshoot and skew); the
        // i's dot rises over it.
        const int32_t x = c->bottom - top, tol = std::max(1, x / 6);
        return c->top + tol >= top && d->top + tol < top && d->bottom > top ? top : -1;
      },
      [](const PieceCandidate& w, const PieceCandidate&) { return x_height_letter(&w) && w.score < kZrPoorReading; });
}

// A chosen glyph over two pieces that a cut parted, a well read letter and a speck read as a
// period or comma that hangs below the letter's foot or rises over its top, with a letter on
// the speck's side: dirt stuck to the letter ("distrib.Ution"; a c with a speck on its
// terminal, read as nothing whole). When the glyph reads as nothing, or as the speck and the
// letter, it takes the letter's readings.
int32_t drop_speck_on_letter(SpanReader& span, RecordPool* cands) {
  RecordPool* boundaries = span.boundaries;
  auto chosen = [&](int16_t l) { return l < 0 ? nullptr : zr_chosen_candidate(boundaries, cands, l); };
  auto to = [&](int16_t l, int16_t r) -> const PieceCandidate* {
    for (int16_t k = zr_boundary(boundaries, l)->first_cand; k != -1; k = zr_candidate(cands, k)->next_cand)
      if (zr_candidate(cands, k)->right == r) return zr_candidate(cands, k);
    return nullptr;
  };
  auto speck_code = [](UCOD u) { return u == '.' || u == ','; };
  // A period or comma, or a speck already (one over the letters' tops: specks_over_letters).
  auto speck_piece = [](const PieceCandidate* p) { return reads_only(p, ".,") || (p && zr_is_speck(p)); };
  const PieceCandidate* prev = nullptr;
  for (int16_t b = pool_first(boundaries); b != -1;) {
    PieceCandidate* c = chosen(b);
    if (!c) break;
    const UCOD* t = c->readings.count > 0 ? c->readings.text + c->readings.start[0] : nullptr;
    const bool doubtful = !t || (t[0] && t[1] && !t[2] && (speck_code(t[0]) || speck_code(t[1])));
    // The speck as the glyph's first piece, else as its last.
    const int16_t after_first = pool_next(boundaries, b), before_last = pool_prev(boundaries, c->right);
    const bool speck_first = speck_piece(to(b, after_first));
    const int16_t m = speck_first ? after_first : before_last;
    if (doubtful && m != b && m != c->right &&
        zr_boundary(boundaries, m)->right_start <= zr_boundary(boundaries, m)->left_end) {
      const PieceCandidate* speck = speck_first ? to(b, m) : to(m, c->right);
      const PieceCandidate* letter = speck_first ? to(m, c->right) : to(b, m);
      if (speck_piece(speck) && reads_letter(letter) && letter->score < kGoodNeighbour &&
          (speck->bottom > letter->bottom || speck->top < letter->top) &&
          reads_letter(speck_first ? prev : chosen(c->right))) {
        c->readings = letter->readings;
        c->score = letter->score;
        c->bank_class = letter->bank_class;
        c->top = letter->top;
        c->bottom = letter->bottom;
      }
    }
    prev = c;
    b = c->right;
  }
  return 0;
}

// An r whose arm touches the first stem of the letter after it reads as a clean n (or m),
// and the rest of that letter as strokes ("othenvise", "pemiitted"), or an r touching a u
// reads as m ("gmpo"). A well read n or m is cut once more before its second stem: when
// the part left of the cut reads well as r, and the part right of it read with a span after
// it (or, for an m, alone as u) reads well as one letter of x-height, both are offered
// beside the n or m, for the lattice and the lexicon to choose.
constexpr int32_t kStemMinRows = 8;

// The path along the left edge of the crop's second stem (the rows of the span's candidate,
// first..end-1, relative to first): the second run of ink columns in the lowest third, then
// its left edge followed up row by row through the ink joined to it, a column at most per
// row (where an arm joins the stem from the left the edge stays put, so the arm keeps to the
// letter before). False unless two runs of ink columns stand in the lowest third.
bool second_stem_path(const ZrCrop& crop, int32_t first, int32_t end, int16_t* path) {
  const int32_t ws = words_of(crop.width), low = end - (end - first) / 3;
  auto ink = [&](int32_t y, int32_t x) {
    return x >= 0 && x < crop.width && glyph_bits::get_pixel(crop.bits + static_cast<size_t>(y) * ws, x);
  };
  auto column_ink = [&](int32_t x) {
    for (int32_t y = low; y < end; ++y)
      if (ink(y, x)) return true;
    return false;
  };
  int32_t x = 0;
  while (x < crop.width && !column_ink(x)) ++x;
  while (x < crop.width && column_ink(x)) ++x;
  while (x < crop.width && !column_ink(x)) ++x;
  if (x >= crop.width) return false;
  int32_t edge = x;
  for (int32_t y = end - 1; y >= first; --y) {
    if (y < low) {
      // The run of this row that touches the edge's column or the one right of it.
      int32_t r = edge;
      while (r <= edge + 1 && !ink(y, r)) ++r;
      if (r <= edge + 1) {
        int32_t l = r;
        while (ink(y, l - 1)) --l;
        edge = std::max(l, edge - 1);
      }
    }
    path[y - first] = int16_t(edge);
  }
  return true;
}

int32_t offer_r_before_stem(SpanReader& span, RecordPool* cands) {
  RecordPool* boundaries = span.boundaries;
  auto single = [](const PieceCandidate* c, const char* codes) {
    return reads_only(c, codes) && c->score < kGoodNeighbour && c->bottom - c->top >= kStemMinRows;
  };
  constexpr int32_t kMade = 32;
  int16_t made[kMade];  // boundaries this step inserted: their spans are not cut again
  int32_t made_count = 0;
  for (int16_t k = pool_first(boundaries); k != -1; k = pool_next(boundaries, k))
    for (int16_t ci = zr_boundary(boundaries, k)->first_cand;
         ci != -1 && made_count < kMade && std::find(made, made + made_count, k) == made + made_count;
         ci = zr_candidate(cands, ci)->next_cand) {
      const PieceCandidate c = *zr_candidate(cands, ci);
      const int16_t m = c.right;
      if (!single(&c, "nm") || (zr_boundary(boundaries, m)->first_cand < 0 && !reads_only(&c, "m"))) continue;
      if (span.cut(k, m) != 0) continue;
      int16_t path[kCutMaxRows];
      if (c.bottom - c.top > kCutMaxRows || !second_stem_path(span.crop, c.top, c.bottom, path)) continue;
      const int32_t origin = zr_boundary(boundaries, k)->right_start + span.crop.left_trim;
      const int16_t s = zr_insert_cut_boundary(c.top, c.bottom, span.rows, origin, boundaries, m, path, path);
      if (s < 0) return -1;
      PieceCandidate r = c;
      bool offered = false;
      if (span.cut(k, s) == 0 && span.read(0, span.rows, &r) != 0) return -1;
      // The part right of the cut read with the span `e` ends.
      auto offer = [&](int16_t e, const char* codes) {
        PieceCandidate joined = c;
        if (span.cut(s, e) != 0) return 0;
        if (span.read(0, span.rows, &joined) != 0) return -1;
        if (!single(&joined, codes)) return 0;
        if (add_candidate(boundaries, cands, s, e, joined) < 0) return -1;
        offered = true;
        return 0;
      };
      if (single(&r, "r")) {
        if (reads_only(&c, "m") && offer(m, "u") != 0) return -1;
        for (int16_t di = zr_boundary(boundaries, m)->first_cand; di != -1; di = zr_candidate(cands, di)->next_cand)
          if (offer(zr_candidate(cands, di)->right, "mnuvwx") != 0) return -1;
      }
      if (!offered) {
        pool_remove(boundaries, s);
        continue;
      }
      made[made_count++] = s;
      if (add_candidate(boundaries, cands, k, s, r) < 0) return -1;
    }
  return 0;
}

const ZrCutStages kDefaults = {zr_cut_piece,     zr_cut_piece_pitch, zr_merge_adjacent,
                               zr_merge_triples, zr_merge_runs,      zr_merge_gap_groups,
                               zr_choose_path,   zr_merge_path_readings, zr_prefer_longer_candidates};
ZrCutStages g_stages = kDefaults;

}  // namespace

ZrCutStages& zr_cut_stages() { return g_stages; }
const ZrCutStages& zr_cut_stages_defaults() { return kDefaults; }
void zr_cut_stages_reset() { g_stages = kDefaults; }

int16_t zr_new_candidate(RecordPool* candidates, int16_t left, int16_t right) {
  const int16_t n = pool_insert(candidates, kPoolAppend);
  if (n < 0) {
    report(kZrErrRecordInsert);
    return -1;
  }
  PieceCandidate* c = zr_candidate(candidates, n);
  c->top = c->bottom = 0;
  c->left = left;
  c->right = right;
  c->score = 255;
  c->bank_class = -1;
  c->next_cand = -1;
  c->element_list = -1;
  c->element_count = 0;
  glyph_candidates_clear(&c->readings);
  return n;
}

void zr_make_speck(PieceCandidate* c, int32_t width, int32_t top, int32_t bottom) {
  glyph_candidates_clear(&c->readings);
  c->readings.count = 1;
  c->readings.score[0] = kZrSpeckScore;
  c->readings.part_width[0] = inset_byte(width);
  c->readings.part_bottom[0] = inset_byte(bottom - top);
  c->readings.extent[0] = bottom - top;
  c->score = kZrSpeckScore;
  c->top = static_cast<int16_t>(top);
  c->bottom = static_cast<int16_t>(bottom);
}

int32_t zr_grey_clearance(uint8_t* box, int32_t rows, int32_t width) {
  if (rows <= 0 || width <= 0) return 0;
  // In place: each row becomes the darkness of the clearest path down to it.
  for (int32_t x = 0; x < width; ++x) box[x] = static_cast<uint8_t>(255 - box[x]);
  for (int32_t y = 1; y < rows; ++y) {
    const uint8_t* prev = box + static_cast<size_t>(y - 1) * width;
    uint8_t* row = box + static_cast<size_t>(y) * width;
    for (int32_t x = 0; x < width; ++x) {
      uint8_t m = prev[x];
      if (x > 0 && prev[x - 1] < m) m = prev[x - 1];
      if (x + 1 < width && prev[x + 1] < m) m = prev[x + 1];
      const uint8_t dark = static_cast<uint8_t>(255 - row[x]);
      row[x] = dark > m ? dark : m;
    }
  }
  const uint8_t* last = box + static_cast<size_t>(rows - 1) * width;
  uint8_t best = 255;
  for (int32_t x = 0; x < width; ++x)
    if (last[x] < best) best = last[x];
  return 255 - best;
}

RecordPool* zr_build_boundary_chain(const AllocatorTable* at, const uint8_t* grey, const uint32_t* image,
                                    int32_t rows, int32_t words, const WordSegment* segment,
                                    RecordPool* components) {
  (void)image;
  RecordPool* pool = pool_create(at, 8, static_cast<int16_t>(zr_boundary_record_size(rows)));
  if (!pool) {
    report(kZrErrListCreate);
    return nullptr;
  }
  auto fail = [&](int32_t code) -> RecordPool* {
    report(code);
    pool_destroy(pool);
    return nullptr;
  };
  int16_t prev = pool_insert(pool, kPoolAppend);
  if (prev < 0) return fail(kZrErrRecordInsert);
  SegmentBoundary* first = zr_boundary(pool, prev);
  boundary_init(first, rows);
  first->left_end = segment->first_col;
  first->gap = segment->gap;
  for (int16_t c = segment->first_comp; c >= 0;) {
    const int16_t n = pool_insert(pool, kPoolAppend);
    if (n < 0) return fail(kZrErrRecordInsert);
    const LineComponent* comp = zr_component(components, c);
    SegmentBoundary* p = zr_boundary(pool, prev);
    SegmentBoundary* nb = zr_boundary(pool, n);
    boundary_init(nb, rows);
    p->right_start = comp->first_col;
    nb->left_end = comp->end_col;
    p->gap = comp->gap;
    p->right_top = nb->left_top = comp->top;
    p->right_bottom = nb->left_bottom = comp->bottom;
    p->cut_col = comp->cut_col;
    p->cut_row = comp->cut_row;
    p->clearance = kZrClear;
    const int16_t* li = zr_comp_left_ink(comp);
    const int16_t* ri = zr_comp_right_ink(comp, rows);
    uint8_t* p_right = zr_right_insets(p, rows);
    uint8_t* n_left = zr_left_insets(nb);
    for (int32_t y = 0; y < rows; ++y) {
      p_right[y] = inset_byte(li[y] - comp->first_col);
      n_left[y] = inset_byte(comp->end_col - ri[y]);
    }
    prev = n;
    c = comp->next_in_seg;
  }
  SegmentBoundary* last = zr_boundary(pool, prev);
  last->right_start = segment->end_col;
  std::memset(zr_right_insets(last, rows), 0, static_cast<size_t>(rows));

  const int32_t line_width = 32 * words;
  for (int16_t b = pool_first(pool); b >= 0; b = pool_next(pool, b)) {
    SegmentBoundary* B = zr_boundary(pool, b);
    if (!grey || b == pool_first(pool) || b == pool_last(pool)) continue;
    const int32_t y0 = B->left_top > B->right_top ? B->left_top : B->right_top;
    const int32_t y1 = B->left_bottom < B->right_bottom ? B->left_bottom : B->right_bottom;
    if (y1 <= y0 || y0 < 0 || y1 > rows) continue;
    const uint8_t* li = zr_left_insets(B);
    const uint8_t* ri = zr_right_insets(B, rows);
    int32_t bx0 = 0, bx1 = 0;
    for (int32_t y = y0; y < y1; ++y) {
      const int32_t l = B->left_end - li[y], r = B->right_start + ri[y];
      if (y == y0 || l < bx0) bx0 = l;
      if (y == y0 || r > bx1) bx1 = r;
    }
    if (bx1 <= bx0) {
      B->clearance = 0;  // the pieces interleave in every common row: no path between them
      continue;
    }
    const int32_t bw = bx1 - bx0, bh = y1 - y0;
    auto* box = static_cast<uint8_t*>(eng_block_alloc(at, bw * bh));
    if (!box) return fail(kZrErrNoMemory);
    for (int32_t y = y0; y < y1; ++y) {
      const int32_t l = B->left_end - li[y], r = B->right_start + ri[y];
      uint8_t* out = box + static_cast<size_t>(y - y0) * bw;
      for (int32_t x = bx0; x < bx1; ++x)
        out[x - bx0] = (x >= l && x < r && x >= 0 && x < line_width) ? grey[static_cast<size_t>(y) * line_width + x] : 0;
    }
    B->clearance = static_cast<int16_t>(zr_grey_clearance(box, bh, bw));
    eng_block_free(at, box);
  }
  for (int16_t b = pool_first(pool); b >= 0; b = pool_next(pool, b)) {
    SegmentBoundary* B = zr_boundary(pool, b);
    uint8_t* li = zr_left_insets(B);
    uint8_t* ri = zr_right_insets(B, rows);
    if (B->left_end >= B->right_start) {
      const uint8_t lim = inset_byte(B->left_end - B->right_start);
      for (int32_t y = 0; y < rows; ++y) {
        if (li[y] > lim) li[y] = lim;
        if (ri[y] > lim) ri[y] = lim;
      }
    } else {
      std::memset(li, 0, 2 * static_cast<size_t>(rows));
    }
  }
  return pool;
}

int32_t zr_cut_segment(const AllocatorTable* at, GlyphBankSet* banks, ClassifierData* data,
                       DecisionContext* decision, GlyphClassRequest* request, const uint8_t* grey,
                       const uint32_t* image, int32_t rows, int32_t words, const WordSegment* segment,
                       RecordPool* boundaries, RecordPool** out_candidates, int32_t* out_score) {
  *out_candidates = nullptr;
  RecordPool* cands = pool_create(at, 8, static_cast<int16_t>(sizeof(PieceCandidate)));
  if (!cands) return report(kZrErrListCreate);
  auto fail = [&](int32_t code) {
    pool_destroy(cands);
    return report(code);
  };
  const ZrCutStages& s = zr_cut_stages();
  const int32_t slant = segment->slant, h = segment->line_height;
  for (int16_t b = pool_first(boundaries); b >= 0;) {
    const int16_t next = pool_next(boundaries, b);
    if (next < 0) break;
    if (request->pitch != 0) {
      if (s.cut_piece_pitch(at, banks, data, request, slant, h, grey, image, rows, words, boundaries, b, cands) != 0)
        return fail(kZrErrCutPitch);
    } else if (s.cut_piece(at, banks, data, request, slant, h, grey, image, rows, words, boundaries, b, cands) != 0) {
      return fail(kZrErrCutPiece);
    }
    b = next;  // boundaries the pass inserted are not visited again
  }
  const int16_t first = pool_first(boundaries);
  if (first >= 0 && pool_next(boundaries, first) < 0) {
    pool_remove(boundaries, first);
    *out_candidates = cands;
    *out_score = 0;
    return 0;
  }
  for (int16_t b = first; b >= 0; b = pool_next(boundaries, b)) {
    const int16_t b1 = pool_next(boundaries, b);
    if (b1 < 0 || pool_next(boundaries, b1) < 0) break;
    if (zr_pair_rule_span(boundaries, b, cands) < 0) return fail(kZrErrPairRules);
  }
  if (request->options & kReqMergeSegment) {
    const int32_t d = segment->width_limit;
    if (s.merge_adjacent(at, banks, data, request, slant, h, 0, d, 1, grey, image, rows, words, boundaries, first,
                         -1, cands, 2) != 0)
      return fail(kZrErrMergePairs);
    if (s.merge_triples(at, banks, data, request, slant, h, 0, d, 1, grey, image, rows, words, boundaries, first,
                        -1, cands, 3) != 0)
      return fail(kZrErrMergeTriples);
    if (s.merge_runs(at, banks, data, request, slant, h, 0, d, 1, grey, image, rows, words, boundaries, first, -1,
                     cands, 4) != 0)
      return fail(kZrErrMergeRuns);
    if (s.merge_gap_groups(at, banks, data, request, slant, h, 0, d, 1, grey, image, rows, words, boundaries,
                           first, -1, cands, 0) != 0)
      return fail(kZrErrMergeGroups);
  }
  if (request->pitch == 0 && (request->options & kReqCutUnread)) {
    SpanReader stems{at, banks, data, request, slant, h, grey, image, rows, words, boundaries, ZrCrop{}};
    if (offer_r_before_stem(stems, cands) != 0) return fail(kZrErrClassifySpan);
  }
  specks_over_letters(boundaries, cands);
  ZrLexiconPicks picks;
  if (s.choose_path(at, data, decision, boundaries, first, cands, out_score, &picks) != 0)
    return fail(kZrErrChoosePath);
  if (s.merge_path_readings(at, data, boundaries, cands) != 0) return fail(kZrErrMergeReadings);
  if (s.prefer_longer_candidates(at, data, boundaries, cands) != 0) return fail(kZrErrPreferLonger);
  SpanReader span{at, banks, data, request, slant, h, grey, image, rows, words, boundaries, ZrCrop{}};
  if (reread_above_neighbours(span, cands) != 0 || reread_below_neighbour_tops(span, cands) != 0 ||
      join_cut_round(span, cands) != 0 || join_cut_stem(span, cands) != 0 || join_cut_speck(span, cands) != 0 ||
      join_stem_under_dirt(span, cands) != 0 ||
      drop_speck_on_letter(span, cands) != 0)
    return fail(kZrErrClassifySpan);
  if (zr_apply_lexicon_picks(decision, boundaries, cands, &picks) != 0) return fail(kZrErrChoosePath);
  *out_candidates = cands;
  return 0;
}

int32_t zr_crop_piece(const AllocatorTable* at, const uint8_t* grey, const uint32_t* image, int32_t rows,
                      int32_t words, RecordPool* boundaries, int16_t left, int16_t right, ZrCrop* crop) {
  SegmentBoundary* L = zr_boundary(boundaries, left);
  SegmentBoundary* R = zr_boundary(boundaries, right);
  const int32_t x0 = L->right_start, x1 = R->left_end, span = x1 - x0;
  if (span <= 0 || rows <= 0) return -1;
  const uint8_t* ri = zr_right_insets(L, rows);
  const uint8_t* li = zr_left_insets(R);
  const int32_t ws = words_of(span);
  if (grow(at, reinterpret_cast<void**>(&crop->bits), &crop->bits_capacity, rows * ws * 4) != 0 ||
      (grey && grow(at, reinterpret_cast<void**>(&crop->grey), &crop->grey_capacity, rows * span) != 0))
    return report(kZrErrNoMemory);
  const int32_t line_width = 32 * words;
  for (int32_t y = 0; y < rows; ++y) {
    const uint32_t* src = image + static_cast<size_t>(y) * words;
    uint32_t* dst = crop->bits + static_cast<size_t>(y) * ws;
    int32_t s = ri[y], e = span - li[y];
    if (x0 + s < 0) s = -x0;
    if (x0 + e > line_width) e = line_width - x0;
    for (int32_t j = 0; j < ws; ++j) dst[j] = x0 + 32 * j >= 0 ? line_bits32(src, words, x0 + 32 * j) : 0u;
    keep_columns(dst, ws, s, e);
    if (grey) {
      uint8_t* g = crop->grey + static_cast<size_t>(y) * span;
      for (int32_t x = 0; x < span; ++x)
        g[x] = x >= s && x < e ? grey[static_cast<size_t>(y) * line_width + x0 + x] : 255;
    }
  }
  gm_trim_stray_rows(crop->bits, rows, span, 2, 8);
  static const int32_t kBottomTrims[4][2] = {{2, 4}, {3, 6}, {4, 8}, {5, 10}};
  for (const auto& t : kBottomTrims) gm_trim_bottom_rows(crop->bits, rows, span, t[0], t[1]);
  clear_far_top_speck(crop->bits, rows, ws);
  int32_t lo = span, hi = -1;
  for (int32_t y = 0; y < rows; ++y) {
    const uint32_t* row = crop->bits + static_cast<size_t>(y) * ws;
    for (int32_t j = 0; j < ws; ++j)
      if (row[j]) {
        const int32_t c = 32 * j + __builtin_clz(row[j]);
        if (c < lo) lo = c;
        break;
      }
    for (int32_t j = ws - 1; j >= 0; --j)
      if (row[j]) {
        const int32_t c = 32 * j + 31 - __builtin_ctz(row[j]);
        if (c > hi) hi = c;
        break;
      }
  }
  if (hi < 0) return -1;
  const int32_t width = hi - lo + 1, wn = words_of(width);
  // Left-align in place: every row moves to a position at or before its old one, and each
  // word is written after the words it is read from.
  for (int32_t y = 0; y < rows; ++y) {
    const uint32_t* src = crop->bits + static_cast<size_t>(y) * ws;
    uint32_t* dst = crop->bits + static_cast<size_t>(y) * wn;
    for (int32_t j = 0; j < wn; ++j) {
      const int32_t p = lo + 32 * j, q = p >> 5, r = p & 31;
      const uint32_t a = q < ws ? src[q] : 0u, b = q + 1 < ws ? src[q + 1] : 0u;
      dst[j] = r == 0 ? a : (a << r) | (b >> (32 - r));
    }
    keep_columns(dst, wn, 0, width);
    if (grey) {
      const uint8_t* gs = crop->grey + static_cast<size_t>(y) * span + lo;
      uint8_t* gd = crop->grey + static_cast<size_t>(y) * width;
      std::memmove(gd, gs, static_cast<size_t>(width));
    }
  }
  crop->left_trim = lo;
  crop->width = width;
  return 0;
}

void zr_crop_free(const AllocatorTable* at, ZrCrop* crop) {
  if (crop->bits) eng_block_free(at, crop->bits);
  if (crop->grey) eng_block_free(at, crop->grey);
  *crop = ZrCrop{};
}

int32_t zr_widest_touching_span(RecordPool* boundaries, int16_t left, int16_t right) {
  int32_t start = zr_boundary(boundaries, left)->right_start, widest = 0;
  for (int16_t b = pool_next(boundaries, left); b >= 0; b = pool_next(boundaries, b)) {
    const SegmentBoundary* B = zr_boundary(boundaries, b);
    if (B->left_end - start > widest) widest = B->left_end - start;
    if (b == right) break;
    if (B->gap > 0) start = B->right_start;
  }
  return widest;
}

int16_t zr_insert_cut_boundary(int32_t first_row, int32_t end_row, int32_t rows, int32_t origin,
                               RecordPool* boundaries, int16_t before, const int16_t* path_a,
                               const int16_t* path_b) {
  const int16_t n = pool_insert(boundaries, before);
  if (n < 0) {
    report(kZrErrRecordInsert);
    return -1;
  }
  SegmentBoundary* b = zr_boundary(boundaries, n);
  boundary_init(b, rows);
  int32_t max_a = path_a[0], min_b = path_b[0];
  for (int32_t y = first_row; y < end_row; ++y) {
    if (path_a[y - first_row] > max_a) max_a = path_a[y - first_row];
    if (path_b[y - first_row] < min_b) min_b = path_b[y - first_row];
  }
  b->left_end = static_cast<int16_t>(origin + max_a);
  b->right_start = static_cast<int16_t>(origin + min_b);
  b->left_top = b->right_top = static_cast<int16_t>(first_row);
  b->left_bottom = b->right_bottom = static_cast<int16_t>(end_row);
  uint8_t* li = zr_left_insets(b);
  uint8_t* ri = zr_right_insets(b, rows);
  for (int32_t y = first_row; y < end_row; ++y) {
    li[y] = inset_byte(max_a - path_a[y - first_row]);
    ri[y] = inset_byte(path_b[y - first_row] - min_b);
  }
  return n;
}
