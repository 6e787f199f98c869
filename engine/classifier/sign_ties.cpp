#include "engine/classifier/sign_ties.h"

#include <algorithm>

#include "engine/classifier/classify.h"
#include "engine/classifier/glyph_bits.h"
#include "engine/classifier/mark_ties.h"
#include "engine/classifier/repertoire.h"

namespace {

// Pixels of ink a speck row holds at most.
constexpr int32_t kSpeck = 2;

// Whether the character filter takes `code` as itself.
bool takes(UCOD code) {
  UCOD probe[2] = {code, 0};
  return cs_map_to_char_filter(probe) == 1 && probe[0] == code;
}

// The first inked column of a row, and the count and sum of the columns of its ink.
struct RowInk {
  int32_t first = -1, last = -1, count = 0, sum = 0;
};
RowInk row_ink(const uint32_t* row, int32_t w) {
  RowInk r;
  for (int32_t x = 0; x < w; ++x) {
    if (!glyph_bits::get_pixel(row, x)) continue;
    if (r.first < 0) r.first = x;
    r.last = x;
    ++r.count;
    r.sum += x;
  }
  return r;
}

// Whether the glyph is two wide bars one over the other: the runs of inked rows, leaving out
// runs of specks, are two; each has a row inked across 4/5 of the width, spans 5/2 of its
// rows of over kSpeck pixels, and has a speck row at most on either side of those (a plus
// minus sign's stem or a letter's stroke runs on).
bool two_bars(const uint32_t* bits, int32_t h, int32_t w) {
  const int32_t words = glyph_bits::words_for(w);
  int32_t bars = 0;
  for (int32_t y = 0; y < h;) {
    if (glyph_bits::row_blank(bits, words, y)) {
      ++y;
      continue;
    }
    int32_t widest = 0, thick = 0, first = w, last = -1;
    const int32_t top = y;
    for (; y < h && !glyph_bits::row_blank(bits, words, y); ++y) {
      const RowInk r = row_ink(bits + y * words, w);
      widest = std::max(widest, r.count);
      thick += r.count > kSpeck;
      first = std::min(first, r.first);
      last = std::max(last, r.last);
    }
    if (widest <= kSpeck) continue;
    if (++bars > 2 || 5 * widest < 4 * w || 2 * (last - first + 1) < 5 * thick || y - top > thick + 2) return false;
  }
  return bars == 2;
}

// Where a colon, a degree sign or a bar's pieces stand for a worn equals sign.
bool reads_as_broken_bars(const GlyphResult* r) {
  if (r->count == 0) return true;
  const UCOD c = cls_single_code(r, 0);
  return c == ':' || c == ';' || c == '.' || c == '-' || c == '_' || c == 0xB0;
}

// Whether the glyph's top row of over kSpeck pixels leans left and its bottom one right,
// neither spanning 4/5 of the width.
bool waves(const uint32_t* bits, int32_t h, int32_t w) {
  const int32_t words = glyph_bits::words_for(w);
  int32_t top = -1, bottom = -1;
  for (int32_t y = 0; y < h; ++y)
    if (glyph_bits::row_ink(bits, words, y) > kSpeck) {
      if (top < 0) top = y;
      bottom = y;
    }
  if (top < 0 || bottom == top) return false;
  const RowInk t = row_ink(bits + top * words, w), b = row_ink(bits + bottom * words, w);
  if (5 * t.count >= 4 * w || 5 * b.count >= 4 * w) return false;
  return 20 * t.sum < 9 * t.count * (w - 1) && 20 * b.sum > 11 * b.count * (w - 1);
}

// Moves answer `i` first (the scores keep their places).
void move_first(GlyphResult* r, int32_t i) {
  for (int32_t k = i; k > 0; --k) cls_swap_answers(r, k - 1, k);
}

int32_t listed(const GlyphResult* r, UCOD code) {
  for (int32_t i = 0; i < r->count; ++i)
    if (cls_single_code(r, i) == code) return i;
  return -1;
}

}  // namespace

void cls_settle_equals_sign(const uint32_t* bits, int32_t h, int32_t w, GlyphResult* r) {
  if (!cls_mark_ties_on() || !bits || h < 3 || w < 6 || w > kClsMaxWidth || !reads_as_broken_bars(r) ||
      !takes('=') || !two_bars(bits, h, w))
    return;
  const int32_t at = listed(r, '=');
  if (at > 0) {
    move_first(r, at);
  } else if (r->count > 0) {
    cls_insert_answer(r, 0, -1, '=', r->score[0], r->style_a[0], r->style_b[0], r->extent[0]);
  } else {
    cls_insert_answer(r, 0, -1, '=', kClsGoodScore, 0, 0, h);
  }
}

void cls_settle_tilde(const uint32_t* bits, int32_t h, int32_t w, GlyphResult* r) {
  if (!cls_mark_ties_on() || !bits || h < 2 || w < 6 || w > kClsMaxWidth || w > 5 * h || r->count < 2) return;
  const UCOD first = cls_single_code(r, 0);
  if (first != '_' && first != '-') return;
  const int32_t at = listed(r, '~');
  if (at > 0 && waves(bits, h, w)) move_first(r, at);
}
