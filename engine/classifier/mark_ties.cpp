#include "engine/classifier/mark_ties.h"

#include <algorithm>

#include "engine/classifier/classify.h"
#include "engine/classifier/extent.h"
#include "engine/classifier/glyph_bits.h"

namespace {

struct MarkPair {
  UCOD plain, marked;
  MarkZone zone;
};

constexpr int32_t kZoneRows = 256;  // rows of the largest glyph classified
constexpr MarkZone kB = MarkZone::kBelow, kS = MarkZone::kStroke, kO = MarkZone::kOrdinal;

// Letters whose mark touches or hangs under the body (the accent split takes the marks
// apart from the body above it).
const MarkPair kPairs[] = {
    {'a', 170, kO}, {'o', 186, kO}, {'C', 199, kB}, {'c', 231, kB}, {'A', 260, kB}, {'a', 261, kB},
    {'D', 272, kS}, {'d', 273, kS}, {'E', 280, kB}, {'e', 281, kB}, {'G', 290, kB}, {'H', 294, kS},
    {'h', 295, kS}, {'I', 302, kB}, {'i', 303, kB}, {'K', 310, kB}, {'k', 311, kB}, {'L', 315, kB},
    {'l', 316, kB}, {'L', 321, kS}, {'l', 322, kS}, {'N', 325, kB}, {'n', 326, kB}, {'R', 342, kB},
    {'r', 343, kB}, {'S', 350, kB}, {'s', 351, kB}, {'T', 354, kB}, {'t', 355, kB}, {'U', 370, kB},
    {'u', 371, kB}, {'S', 536, kB}, {'s', 537, kB}, {'T', 538, kB}, {'t', 539, kB},
};

bool ink(const uint32_t* bits, int32_t words, int32_t y, int32_t x) {
  return glyph_bits::get_pixel(bits + y * words, x) != 0;
}

// Longest run of ink in row y.
int32_t longest_run(const uint32_t* bits, int32_t words, int32_t w, int32_t y) {
  int32_t best = 0, run = 0;
  for (int32_t x = 0; x < w; ++x) {
    run = ink(bits, words, y, x) ? run + 1 : 0;
    best = std::max(best, run);
  }
  return best;
}

bool row_blank(const uint32_t* bits, int32_t words, int32_t y) {
  for (int32_t k = 0; k < words; ++k)
    if (bits[y * words + k]) return false;
  return true;
}

int32_t row_ink(const uint32_t* bits, int32_t words, int32_t y) {
  int32_t n = 0;
  for (int32_t k = 0; k < words; ++k) n += glyph_bits::count32(bits[y * words + k]);
  return n;
}

// A mark under the body in rows [from, h): a blank row with ink below it (a comma or a
// cedilla apart from the body); ink that the row above does not lead into (no ink of the
// row above in the same column or the next one: a hook's turn); or rows narrower than the
// body's foot hanging under it (a cedilla under a serif). A plain letter's stem runs on
// down a column at a time and its foot is its last rows.
bool mark_below(const uint32_t* bits, int32_t words, int32_t h, int32_t w, int32_t from) {
  from = std::max(from, 1);
  int32_t last = h - 1;
  while (last >= from && row_blank(bits, words, last)) --last;
  // The foot is looked for from a little above the zone: a serif sits on the base line.
  int32_t fresh = 0, foot = from, foot_ink = 0;
  for (int32_t y = std::max(0, from - std::max(1, h / 10)); y < from; ++y) {
    const int32_t n = row_ink(bits, words, y);
    if (n > foot_ink) foot_ink = n, foot = y;
  }
  for (int32_t y = from; y <= last; ++y) {
    if (row_blank(bits, words, y)) return true;
    const int32_t n = row_ink(bits, words, y);
    if (n > foot_ink) foot_ink = n, foot = y;
    for (int32_t x = 0; x < w; ++x) {
      if (!ink(bits, words, y, x)) continue;
      bool led = false;
      for (int32_t dx = -1; dx <= 1 && !led; ++dx)
        led = x + dx >= 0 && x + dx < w && ink(bits, words, y - 1, x + dx);
      if (!led) ++fresh;
    }
  }
  if (fresh >= 2) return true;
  int32_t hanging = 0;
  for (int32_t y = foot + 1; y <= last; ++y) hanging += row_ink(bits, words, y) + 2 <= foot_ink;
  return hanging >= std::max(2, h / 10) && hanging == last - foot;
}

// A stroke across the stem within rows [from, to): ink beyond the stem's width (the narrower
// rows'), half the stem and two pixels more in one row, or three pixels (an eighth of the
// height) over all the rows.
bool stroke_across(const uint32_t* bits, int32_t words, int32_t h, int32_t from, int32_t to) {
  int32_t counts[kZoneRows];
  int32_t n = 0;
  for (int32_t y = from; y < to && n < kZoneRows; ++y) counts[n++] = row_ink(bits, words, y);
  if (n < 3) return false;
  int32_t sorted[kZoneRows];
  std::copy(counts, counts + n, sorted);
  std::nth_element(sorted, sorted + n / 4, sorted + n);
  const int32_t stem = sorted[n / 4];
  int32_t extra = 0;
  for (int32_t k = 0; k < n; ++k) {
    if (counts[k] >= stem + 2 + stem / 2) return true;
    if (counts[k] > stem) extra += counts[k] - stem;
  }
  return extra >= std::max(3, h / 8);
}

// The ordinal's bar: the foot rows hold a run of half the width or more, with a blank row
// between them and the small letter above.
bool bar_under(const uint32_t* bits, int32_t words, int32_t h, int32_t w) {
  int32_t y = h - 1;
  while (y >= 0 && row_blank(bits, words, y)) --y;
  int32_t widest = 0;
  const int32_t top = y - std::max(1, h / 5);
  for (; y >= 0 && y > top && !row_blank(bits, words, y); --y) widest = std::max(widest, longest_run(bits, words, w, y));
  if (y < 1 || !row_blank(bits, words, y) || 2 * widest < w) return false;
  while (y >= 0 && row_blank(bits, words, y)) --y;
  return y >= 0;
}

// Upper and lower extents of a code in the first language group that has it.
bool code_extent(const ClassifierData* d, UCOD code, int32_t* upper, int32_t* lower) {
  if (!d || code >= kUcodRange) return false;
  for (int32_t g = 0; g < d->group_count; ++g) {
    const int8_t* rows = cd_language_tables(d, g);
    if (!rows || rows[kExtentWidth * kCdTrailerTableBytes + code] == 0) continue;
    *upper = rows[kExtentUpper * kCdTrailerTableBytes + code];
    *lower = rows[kExtentLower * kCdTrailerTableBytes + code];
    return *upper + *lower > 0;
  }
  return false;
}

// Rows [from, to) of an H-row glyph where the mark of `pair` is looked for.
void zone_rows(const ClassifierData* d, const MarkPair& pair, int32_t h, int32_t* from, int32_t* to) {
  int32_t up = 0, lp = 0, um = 0, lm = 0;
  const bool known = code_extent(d, pair.plain, &up, &lp) && code_extent(d, pair.marked, &um, &lm);
  switch (pair.zone) {
    case MarkZone::kBelow: {
      // The mark's depth as a share of the marked letter's height.
      const int32_t depth = known && lm > lp ? (h * (lm - lp) + um + lm - 1) / (um + lm) : (h + 3) / 4;
      *from = h - depth;
      *to = h;
      return;
    }
    case MarkZone::kStroke: {
      *from = h / 5;
      *to = 4 * h / 5;
      if (pair.plain == 'D') {
        *from = h / 3;
        *to = 2 * h / 3;
      } else if (pair.plain == 'd' || pair.plain == 'h' || pair.plain == 'H') {
        // Above the bowl (d, h: the ascender's share of the height) or the bar (H).
        int32_t ux = 0, lx = 0;
        *from = std::max(1, h / 8);
        *to = 2 * h / 5;
        if (pair.plain != 'H' && known && code_extent(d, 'x', &ux, &lx) && up > ux) *to = h * (up - ux) / (up + lp);
      }
      return;
    }
    default:
      *from = 0;
      *to = h;
  }
}

const MarkPair* find_pair(UCOD plain, UCOD marked) {
  for (const MarkPair& p : kPairs)
    if (p.plain == plain && p.marked == marked) return &p;
  return nullptr;
}

bool g_mark_ties = true;

UCOD single_code(const GlyphResult* r, int32_t i) {
  const UCOD* t = r->text + r->offset[i];
  return t[0] && !t[1] ? t[0] : 0;
}

}  // namespace

MarkZone cls_mark_zone(UCOD plain, UCOD marked) {
  const MarkPair* p = find_pair(plain, marked);
  return p ? p->zone : MarkZone::kNone;
}

bool cls_mark_ink(MarkZone zone, const uint32_t* bits, int32_t h, int32_t w, int32_t from, int32_t to) {
  if (!bits || h <= 0 || w <= 0) return false;
  const int32_t words = glyph_bits::words_for(w);
  from = std::max(from, 0);
  to = std::min(to, h);
  switch (zone) {
    case MarkZone::kBelow:
      return from < h && mark_below(bits, words, h, w, from);
    case MarkZone::kStroke:
      return stroke_across(bits, words, h, from, to);
    case MarkZone::kOrdinal:
      return bar_under(bits, words, h, w);
    default:
      return false;
  }
}

void cls_set_mark_ties(bool on) { g_mark_ties = on; }

void cls_settle_mark_ties(const ClassifierData* d, const uint32_t* bits, int32_t h, int32_t w, GlyphResult* r) {
  if (!g_mark_ties || r->count < 2) return;
  const UCOD marked = single_code(r, 0);
  if (!marked) return;
  for (int32_t j = 1; j < r->count && r->score[j] <= r->score[0] + kMarkTie; ++j) {
    const MarkPair* pair = find_pair(single_code(r, j), marked);
    if (!pair) continue;
    int32_t from = 0, to = h;
    zone_rows(d, *pair, h, &from, &to);
    if (cls_mark_ink(pair->zone, bits, h, w, from, to)) return;
    // The plain letter goes first; the answers between move down one, the scores stay.
    for (int32_t k = j; k > 0; --k) cls_swap_answers(r, k - 1, k);
    return;
  }
}
