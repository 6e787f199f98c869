#include "engine/classifier/mark_ties.h"

#include <algorithm>
#include <vector>

#include "engine/classifier/accent_split.h"
#include "engine/classifier/class_store.h"
#include "engine/classifier/classify.h"
#include "engine/classifier/extent.h"
#include "engine/classifier/font_select.h"
#include "engine/classifier/glyph_bits.h"
#include "engine/classifier/repertoire.h"

namespace {

struct MarkPair {
  UCOD plain, marked;
  MarkZone zone;
};

constexpr int32_t kZoneRows = 256;  // rows of the largest glyph classified
constexpr MarkZone kB = MarkZone::kBelow, kS = MarkZone::kStroke, kO = MarkZone::kOrdinal, kA = MarkZone::kBeside;

// Letters whose mark touches or hangs under the body (the accent split takes the marks
// apart from the body above it).
const MarkPair kPairs[] = {
    {'a', 170, kO}, {'o', 186, kO}, {'C', 199, kB}, {'c', 231, kB}, {'A', 260, kB}, {'a', 261, kB},
    {'D', 272, kS}, {'d', 273, kS}, {'E', 280, kB}, {'e', 281, kB}, {'G', 290, kB}, {'H', 294, kS},
    {'h', 295, kS}, {'I', 302, kB}, {'i', 303, kB}, {'K', 310, kB}, {'k', 311, kB}, {'L', 315, kB},
    {'l', 316, kB}, {'L', 321, kS}, {'l', 322, kS}, {'N', 325, kB}, {'n', 326, kB}, {'R', 342, kB},
    {'r', 343, kB}, {'S', 350, kB}, {'s', 351, kB}, {'T', 354, kB}, {'t', 355, kB}, {'U', 370, kB},
    {'u', 371, kB}, {'S', 536, kB}, {'s', 537, kB}, {'T', 538, kB}, {'t', 539, kB},
    {'d', 271, kA}, {'L', 317, kA}, {'l', 318, kA}, {'t', 357, kA},
};

using glyph_bits::ink;

// Longest run of ink in row y.
int32_t longest_run(const uint32_t* bits, int32_t words, int32_t w, int32_t y) {
  int32_t best = 0, run = 0;
  for (int32_t x = 0; x < w; ++x) {
    run = ink(bits, words, y, x) ? run + 1 : 0;
    best = std::max(best, run);
  }
  return best;
}

using glyph_bits::row_blank;
using glyph_bits::row_ink;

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
  // It is the lowest of the widest rows: a stem as wide as its foot runs down to it.
  int32_t fresh = 0, foot = from, foot_ink = 0;
  for (int32_t y = std::max(0, from - std::max(1, h / 10)); y < from; ++y) {
    const int32_t n = row_ink(bits, words, y);
    if (n >= foot_ink) foot_ink = n, foot = y;
  }
  for (int32_t y = from; y <= last; ++y) {
    if (row_blank(bits, words, y)) return true;
    const int32_t n = row_ink(bits, words, y);
    if (n >= foot_ink) foot_ink = n, foot = y;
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

// The apostrophe beside an ascender within rows [from, to): rows whose ink, after the
// first run (the stem with any serif on its left), starts again right of a blank column,
// two or more rows of them. A plain stem, its serifs and a d's bowl (left of the stem)
// keep one run or lie left of it.
bool ink_beside(const uint32_t* bits, int32_t words, int32_t w, int32_t from, int32_t to) {
  int32_t rows = 0;
  for (int32_t y = from; y < to; ++y) {
    int32_t x = 0;
    while (x < w && !ink(bits, words, y, x)) ++x;
    while (x < w && ink(bits, words, y, x)) ++x;
    while (x < w && !ink(bits, words, y, x)) ++x;
    if (x < w) ++rows;
  }
  return rows >= 2;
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
    case MarkZone::kBeside: {
      // Above the x-height (the bowl of d, the bar of t), the top third without extents.
      int32_t ux = 0, lx = 0;
      *from = 0;
      *to = h / 3;
      if (known && code_extent(d, 'x', &ux, &lx) && up > ux) *to = h * (up - ux) / (up + lp) - 1;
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


constexpr int32_t kNoMark = 1 << 20;
constexpr int32_t kMaxIndexedTables = 16;

// The mark above the body of a grid image (one word a row): its rows [top, end), when a
// blank gap (a quarter of the width in ink at most) parts it from the body.
bool mark_above(const uint32_t* rows, int32_t th, int32_t tw, int32_t* top, int32_t* end) {
  int32_t e = 0, b = 0, g = 0;
  cls_accent_rows(rows, th, tw, &e, &b, &g);
  if (e < 1 || b <= 0 || 4 * g > tw) return false;
  int32_t t = 0;
  while (t < e && rows[t] == 0) ++t;
  if (t >= e) return false;
  *top = t;
  *end = e;
  return true;
}

// Pixels in which two marks differ with their first rows laid on each other, the better of
// the placements a row or a column apart: their rows, widths and profiles at once. `ap`
// holds the one mark with a blank row before it, `bp` the other with two, both with blank
// rows after to `n` + 1 and `n` + 3 (N: the taller mark's rows and one), so that every
// placement reads them without bounds. Counts stop at `limit` (a nearer reference is known).
constexpr int8_t kShifts[9][2] = {{0, 0}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
constexpr int32_t kMarkRows = 88;  // a padded mark's rows: the grid's 80 and the blank ones

template <typename Count, int32_t Dx>
GLYPH_BITS_ALWAYS_INLINE int32_t placed_distance(const uint32_t* ap, const uint32_t* b, int32_t n, int32_t best) {
  int32_t d = 0;
  for (int32_t i = 0; i <= n && d < best; ++i) {
    const uint32_t y = Dx < 0 ? b[i] << 1 : Dx > 0 ? b[i] >> 1 : b[i];
    d += Count::count(ap[i] ^ y);
  }
  return d;
}

template <typename Count>
GLYPH_BITS_ALWAYS_INLINE int32_t mark_distance(const uint32_t* ap, const uint32_t* bp, int32_t n, int32_t limit,
                                               int32_t first_shift, int32_t end_shift) {
  int32_t best = limit;
  for (int32_t s = first_shift; s < end_shift; ++s) {
    const uint32_t* b = bp + 1 + kShifts[s][0];
    const int32_t dx = kShifts[s][1];
    const int32_t d = dx < 0   ? placed_distance<Count, -1>(ap, b, n, best)
                      : dx > 0 ? placed_distance<Count, 1>(ap, b, n, best)
                               : placed_distance<Count, 0>(ap, b, n, best);
    best = std::min(best, d);
  }
  return best;
}

// A code's size-twin group (its small letter: ö for ö and Ö), the code itself without one.
// A capital read as its small twin compares its mark with the small letter's too. The dots
// of i and j are their own, no marks: 0 for them. Latin letters only (0 from the Greek
// block on): a Greek letter's marks nest (ΰ holds the marks of ϋ and ύ), so the nearest
// mark says little of which of them it is.
constexpr UCOD kFirstGreek = 880;
UCOD twin_key(UCOD c) {
  if (c >= kFirstGreek || c == 'i' || c == 'j') return 0;
  const int16_t t = cs_size_twins()[c];
  return t > 0 ? static_cast<UCOD>(t) : c;
}

constexpr int32_t kNormaliseWords = 512;  // the normaliser's limit (2048 bytes)

// The marks of a store's marked letters by twin group, each distinct mark image once, so
// that a tie reads the marks of its names alone rather than the whole pool. The store's
// marked references are listed by key at the first tie on the store (and again when its
// pool moves or changes); a key's marks are cut out of its references only when a tie first
// asks for that key, since finding a mark costs a pass over each reference's rows.
struct MarkedIndex {
  struct Mark {
    UCOD key;
    int32_t at, rows;  // its rows in `words`
    int32_t ink;
  };
  struct Key {
    UCOD key;
    int32_t first, end;  // its marks in `marks`, by ink; first -1 while not laid out
    int32_t most_rows;   // the tallest of them
  };
  const ClassStore* store = nullptr;
  const uint8_t* records = nullptr;
  int32_t count = -1;
  uint32_t names = 0;  // the first and the last class's first codes
  std::vector<std::pair<UCOD, int32_t>> refs;  // (key, record), in key order
  std::vector<Key> keys;                       // in key order
  std::vector<Mark> marks;
  std::vector<uint32_t> words;
};

MarkedIndex& marked_index(int32_t table, const ClassStore* store) {
  static MarkedIndex index[kMaxIndexedTables];
  MarkedIndex& m = index[table];
  const ClassPool* pool = store->pool;
  auto name_at = [&](int32_t i) {
    return i >= 0 && i < pool->count ? reinterpret_cast<const ClassRecord*>(pool->records + i * pool->record_size)->name[0]
                                     : 0u;
  };
  const uint32_t names = static_cast<uint32_t>(name_at(0)) << 16 | name_at(pool->count - 1);
  if (m.store == store && m.records == pool->records && m.count == pool->count && m.names == names) return m;
  m.store = store;
  m.records = pool->records;
  m.count = pool->count;
  m.names = names;
  m.refs.clear();
  m.keys.clear();
  m.marks.clear();
  m.words.clear();
  for (int32_t i = 0; i < pool->count; ++i) {
    const ClassRecord* rec = reinterpret_cast<const ClassRecord*>(pool->records + i * pool->record_size);
    const UCOD key = rec->name[1] ? 0 : twin_key(rec->name[0]);
    const UCOD base = key ? cs_base_letter(key) : 0;
    if (base && base != key) m.refs.push_back({key, i});
  }
  std::sort(m.refs.begin(), m.refs.end());
  for (const auto& r : m.refs)
    if (m.keys.empty() || m.keys.back().key != r.first) m.keys.push_back({r.first, -1, -1, 0});
  return m;
}

// The marks of `key` in `m` on a th x tw grid, cut out of its references at the first ask;
// null when the store has no marked reference of it.
const MarkedIndex::Key* key_marks(MarkedIndex& m, UCOD key, int32_t th, int32_t tw) {
  auto k = std::lower_bound(m.keys.begin(), m.keys.end(), key,
                            [](const MarkedIndex::Key& a, UCOD v) { return a.key < v; });
  if (k == m.keys.end() || k->key != key) return nullptr;
  if (k->first >= 0) return &*k;
  std::vector<std::vector<uint32_t>> found;  // the marks' rows
  auto r = std::lower_bound(m.refs.begin(), m.refs.end(), std::make_pair(key, int32_t{0}));
  for (; r != m.refs.end() && r->first == key; ++r) {
    const ClassRecord* rec =
        reinterpret_cast<const ClassRecord*>(m.store->pool->records + r->second * m.store->pool->record_size);
    int32_t top = 0, end = 0;
    if (!mark_above(cd_class_words(rec), th, tw, &top, &end)) continue;
    found.emplace_back(cd_class_words(rec) + top, cd_class_words(rec) + end);
  }
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  k->first = static_cast<int32_t>(m.marks.size());
  k->most_rows = 0;
  for (const std::vector<uint32_t>& f : found) {
    int32_t ink = 0;
    for (uint32_t w : f) ink += glyph_bits::count32(w);
    m.marks.push_back({key, static_cast<int32_t>(m.words.size()), static_cast<int32_t>(f.size()), ink});
    m.words.insert(m.words.end(), f.begin(), f.end());
    k->most_rows = std::max(k->most_rows, static_cast<int32_t>(f.size()));
  }
  k->end = static_cast<int32_t>(m.marks.size());
  std::stable_sort(m.marks.begin() + k->first, m.marks.end(),
                   [](const MarkedIndex::Mark& a, const MarkedIndex::Mark& b) { return a.ink < b.ink; });
  return &*k;
}

// The least distance between the glyph's mark (grid rows [gt, ge), `ink` pixels) and a
// mark of each key in `m`, lowering `best`.
template <typename Count>
GLYPH_BITS_ALWAYS_INLINE void nearest_marks(const MarkedIndex& m, const uint32_t* grid, int32_t gt, int32_t ge,
                                            int32_t ink, const MarkedIndex::Key* const* keys, int32_t n,
                                            int32_t* best) {
  uint32_t ap[kMarkRows] = {}, bp[kMarkRows] = {};
  std::copy(grid + gt, grid + ge, ap + 1);
  // A reference's mark laid in `bp`, blanking what the last one left in the pair's rows.
  auto distance = [&](const MarkedIndex::Mark& k, int32_t limit, int32_t first_shift, int32_t end_shift) {
    const int32_t rows = std::max(ge - gt, k.rows) + 1;
    std::copy(m.words.data() + k.at, m.words.data() + k.at + k.rows, bp + 2);
    std::fill(bp + 2 + k.rows, bp + rows + 3, 0u);
    return mark_distance<Count>(ap, bp, rows, limit, first_shift, end_shift);
  };
  for (int32_t j = 0; j < n; ++j) {
    if (!keys[j]) continue;
    const auto it = m.marks.begin() + keys[j]->first;
    // The inks' difference bounds the distance (a column shift loses a row's pixels at most).
    // The marks laid as they are first, nearest in ink first, then moved: the nearest so far
    // cuts the counts short and ends the walk once no further ink can come nearer.
    const auto end = m.marks.begin() + keys[j]->end;
    auto lo = std::lower_bound(it, end, ink, [](const MarkedIndex::Mark& a, int32_t v) { return a.ink < v; });
    auto hi = lo;
    for (;;) {
      const bool down = lo != it && ink - (lo - 1)->ink < best[j];
      const bool up = hi != end && hi->ink - keys[j]->most_rows - ink < best[j];
      if (!down && !up) break;
      const MarkedIndex::Mark& k = down && (!up || ink - (lo - 1)->ink <= hi->ink - ink) ? *--lo : *hi++;
      if (k.ink - k.rows - ink < best[j])
        best[j] = distance(k, best[j], 0, 1);
    }
    for (auto k = it; k != end; ++k)
      if (ink - k->ink < best[j] && k->ink - k->rows - ink < best[j])
        best[j] = distance(*k, best[j], 1, 9);
  }
}

GLYPH_BITS_HW_COUNT_FN void nearest_marks_hw(const MarkedIndex& m, const uint32_t* grid, int32_t gt, int32_t ge,
                                             int32_t ink, const MarkedIndex::Key* const* keys, int32_t n,
                                             int32_t* best) {
  nearest_marks<glyph_bits::HwCount>(m, grid, gt, ge, ink, keys, n, best);
}

// For the answers of `keys` (twin groups; the first answer's first): on each main table
// that takes the glyph, the least distance between the glyph's mark and a reference's of
// each key; `gain[j]` sums, over the tables holding marked references of keys 0 and j,
// key 0's distance less key j's (kNoMark when no table held both). A key whose gain cannot
// pass `most` is not measured further and gets kNoMark: the first key's distances on the
// tables left bound what another key can still gain, and they bound the distance worth
// finding on each table (a key's distance is never below 0).
void mark_gains(const ClassifierData* d, int32_t gh, int32_t gw, const uint32_t* bits, int32_t h, int32_t w,
                const UCOD* keys, int32_t n, int32_t most, int32_t* gain) {
  for (int32_t j = 0; j < n; ++j) gain[j] = kNoMark;
  if (!d || h * glyph_bits::words_for(w) > kNormaliseWords) return;
  // The tables where the first key has marked references: the glyph's mark on their grid
  // and the first key's distance.
  struct Table {
    MarkedIndex* index;
    int32_t th, tw, gt, ge, ink, first;
    uint32_t grid[80];
  };
  static Table tables[kMaxIndexedTables];
  int32_t count = 0;
  auto nearest = [](const MarkedIndex& m, const Table& t, const MarkedIndex::Key* key, int32_t* best) {
    if (glyph_bits::has_hw_count()) nearest_marks_hw(m, t.grid, t.gt, t.ge, t.ink, &key, 1, best);
    else nearest_marks<glyph_bits::TableCount>(m, t.grid, t.gt, t.ge, t.ink, &key, 1, best);
  };
  for (int32_t i = 0; i < d->table_count && i < kMaxIndexedTables; ++i) {
    const FontTable* ft = &d->tables[i];
    if ((ft->kind & ~3u) != kFontKindMain || !ft->store || !ft->store->pool) continue;
    const int32_t th = ft->height, tw = ft->width;
    if (th > 80 || tw > 32 || 4 * th < h || 4 * tw < w || !cls_grid_fits(h, w, gh, gw, ft)) continue;
    Table& t = tables[count];
    // A glyph the normaliser refuses ends the tables: those before it count.
    if (cls_normalise_bits(bits, h, w, t.grid, th, tw) != 0) break;
    if (!mark_above(t.grid, th, tw, &t.gt, &t.ge)) continue;
    t.th = th;
    t.tw = tw;
    t.ink = 0;
    for (int32_t y = t.gt; y < t.ge; ++y) t.ink += glyph_bits::count32(t.grid[y]);
    t.index = &marked_index(i, ft->store);
    const MarkedIndex::Key* key = key_marks(*t.index, keys[0], th, tw);
    if (!key || key->first == key->end) continue;
    t.first = kNoMark;
    nearest(*t.index, t, key, &t.first);
    ++count;
  }
  // What the first key's distances on the tables from k on can add to a gain.
  int32_t rest[kMaxIndexedTables + 1];
  rest[count] = 0;
  for (int32_t k = count - 1; k >= 0; --k) rest[k] = rest[k + 1] + tables[k].first;
  for (int32_t j = 1; j < n; ++j) {
    int32_t sum = 0;
    bool held = false;
    for (int32_t k = 0; k < count; ++k) {
      // The most this key can still gain is below what wins: it cannot win.
      if (sum + rest[k] <= most) {
        held = false;
        break;
      }
      const Table& t = tables[k];
      const MarkedIndex::Key* key = key_marks(*t.index, keys[j], t.th, t.tw);
      if (!key || key->first == key->end) continue;
      // A distance of `cap` or more leaves the gain at `most` at best: found up to it.
      const int32_t cap = t.first + sum + rest[k + 1] - most;
      int32_t best = cap;
      nearest(*t.index, t, key, &best);
      if (best >= cap) {
        held = false;
        break;
      }
      sum += t.first - best;
      held = true;
    }
    if (held) gain[j] = sum;
  }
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
    case MarkZone::kBeside:
      return ink_beside(bits, words, w, from, to);
    default:
      return false;
  }
}

void cls_set_mark_ties(bool on) { g_mark_ties = on; }
bool cls_mark_ties_on() { return g_mark_ties; }

UCOD cls_single_code(const GlyphResult* r, int32_t i) {
  const UCOD* t = r->text + r->offset[i];
  return t[0] && !t[1] ? t[0] : 0;
}

int32_t cls_listed_at(const GlyphResult* r, UCOD code) {
  for (int32_t i = 0; i < r->count; ++i)
    if (cls_single_code(r, i) == code) return i;
  return -1;
}

namespace {

// The slanted bar of an l or L with a stroke, worn to its ends: in the stem's middle rows a
// row juts right of the rows two above and two below it, and within four rows under it a
// row juts left of its own such neighbours (the bar rises to the right). A straight or a
// slanting stem moves its edges steadily and juts nowhere.
bool slanted_bar(const uint32_t* bits, int32_t words, int32_t h, int32_t w) {
  auto edge = [&](int32_t y, bool right) {
    int32_t e = -1;
    for (int32_t x = 0; x < w; ++x)
      if (ink(bits, words, y, x)) {
        e = x;
        if (!right) break;
      }
    return e;
  };
  const int32_t from = std::max(2, h / 5), to = std::min(h - 2, 4 * h / 5);
  for (int32_t y = from; y < to; ++y) {
    const int32_t up = edge(y - 2, true), here = edge(y, true), down = edge(y + 2, true);
    if (up < 0 || down < 0 || here < std::max(up, down) + 1) continue;
    for (int32_t y2 = y + 1; y2 <= y + 4 && y2 + 2 < h; ++y2) {
      const int32_t a = edge(y2 - 2, false), l = edge(y2, false), b = edge(y2 + 2, false);
      if (a >= 0 && l >= 0 && b >= 0 && l + 1 <= std::min(a, b)) return true;
    }
  }
  return false;
}

// Plain letters whose stroke wears to the jutting ends of a slanted bar.
struct SlantPair {
  UCOD plain, marked;
};
constexpr SlantPair kSlantPairs[] = {{'l', 322}, {'L', 321}};

// The plain letter first and its stroked form level with it, where the glyph has a slanted
// bar's ends: the stroked form goes first.
bool settle_worn_bar(const uint32_t* bits, int32_t h, int32_t w, GlyphResult* r) {
  if (!bits || h < 8 || w <= 0) return false;
  const UCOD plain = cls_single_code(r, 0);
  for (const SlantPair& p : kSlantPairs) {
    if (p.plain != plain) continue;
    for (int32_t j = 1; j < r->count && r->score[j] <= r->score[0] + kMarkLevel; ++j) {
      if (cls_single_code(r, j) != p.marked) continue;
      if (!slanted_bar(bits, glyph_bits::words_for(w), h, w)) return false;
      cls_raise_answer(r, j, 0);
      return true;
    }
  }
  return false;
}

// The plain letter first and its form with the apostrophe caron close behind (within
// `kApostropheTie`), where the glyph shows the apostrophe beside the ascender: the marked
// form goes first (the scores keep their places). The matchers scarcely charge a small mark
// that stands a column from the stem, so L meets an Ľ nearly as well as Ľ's own references.
bool raise_marked(const ClassifierData* d, const uint32_t* bits, int32_t h, int32_t w, GlyphResult* r) {
  const UCOD plain = cls_single_code(r, 0);
  for (int32_t j = 1; j < r->count && r->score[j] <= r->score[0] + kApostropheTie; ++j) {
    const MarkPair* pair = find_pair(plain, cls_single_code(r, j));
    if (!pair || pair->zone != MarkZone::kBeside) continue;
    int32_t from = 0, to = h;
    zone_rows(d, *pair, h, &from, &to);
    if (!cls_mark_ink(pair->zone, bits, h, w, from, to)) return false;
    cls_raise_answer(r, j, 0);
    return true;
  }
  return false;
}

}  // namespace

void cls_settle_mark_ties(const ClassifierData* d, const uint32_t* bits, int32_t h, int32_t w, GlyphResult* r) {
  if (!g_mark_ties || r->count < 2) return;
  const UCOD marked = cls_single_code(r, 0);
  if (!marked) return;
  if (settle_worn_bar(bits, h, w, r)) return;
  if (raise_marked(d, bits, h, w, r)) return;
  for (int32_t j = 1; j < r->count && r->score[j] <= r->score[0] + kMarkTie; ++j) {
    const MarkPair* pair = find_pair(cls_single_code(r, j), marked);
    if (!pair) continue;
    if (pair->zone == MarkZone::kBeside) continue;  // an apostrophe worn into its stem leaves none
    int32_t from = 0, to = h;
    zone_rows(d, *pair, h, &from, &to);
    if (cls_mark_ink(pair->zone, bits, h, w, from, to)) return;
    // The plain letter goes first; the answers between move down one, the scores stay.
    cls_raise_answer(r, j, 0);
    return;
  }
}

void cls_settle_mark_pairs(const ClassifierData* d, int32_t gh, int32_t gw, const uint32_t* bits, int32_t h, int32_t w,
                           GlyphResult* r) {
  if (!g_mark_ties || !bits || h <= 0 || w <= 0 || r->count < 2) return;
  const UCOD first = twin_key(cls_single_code(r, 0));
  const UCOD base = first ? cs_base_letter(first) : 0;
  if (!base || base == first) return;
  // The tied answers of other marks on the same base letter, each with its own place.
  UCOD keys[kResultAlts] = {first};
  int32_t at[kResultAlts] = {0};
  int32_t n = 1;
  for (int32_t j = 1; j < r->count && r->score[j] <= r->score[0] + kMarkTie; ++j) {
    const UCOD other = twin_key(cls_single_code(r, j));
    bool known = false;
    for (int32_t k = 0; k < n; ++k) known = known || keys[k] == other;
    if (!other || known || cs_base_letter(other) != base) continue;
    keys[n] = other;
    at[n++] = j;
  }
  if (n < 2) return;
  int32_t gain[kResultAlts];
  mark_gains(d, gh, gw, bits, h, w, keys, n, kMarkMargin - 1, gain);
  int32_t pick = 0, most = kMarkMargin - 1;
  for (int32_t k = 1; k < n; ++k)
    if (gain[k] != kNoMark && gain[k] > most) most = gain[k], pick = at[k];
  if (pick == 0) return;
  cls_raise_answer(r, pick, 0);
}

namespace {

// Readings under which a letter with an attached mark below may hide: the plain letter, or
// for the ogonek of a one-storey a (a q with a short curled tail) the q. `comma` is the
// form taken when a blank row parts the mark from the body. How the mark is told:
// kHang, a letter whose foot spans half its width has narrow rows hanging under it; kStem,
// a stem letter (its stem as narrow as any mark) has the mark's ink under its foot; kCurl,
// the tail curls.
enum class Tail : uint8_t { kHang, kStem, kCurl };
struct BelowOffer {
  UCOD read, cedilla, comma;
  Tail tail;
};
constexpr Tail kHang = Tail::kHang, kStem = Tail::kStem;
const BelowOffer kBelowOffers[] = {
    {'a', 261, 261, kHang}, {'A', 260, 260, kHang}, {'e', 281, 281, kHang}, {'E', 280, 280, kHang},
    {'i', 303, 303, kStem}, {'I', 302, 302, kStem}, {'u', 371, 371, kHang}, {'U', 370, 370, kHang},
    {'c', 231, 231, kHang}, {'C', 199, 199, kHang}, {'s', 351, 537, kHang}, {'S', 350, 536, kHang},
    {'t', 355, 539, kStem}, {'T', 354, 538, kStem}, {'q', 261, 261, Tail::kCurl},
};

// Inked extent of row y (first to last inked column), 0 for a blank row.
int32_t row_extent(const uint32_t* bits, int32_t words, int32_t w, int32_t y) {
  int32_t first = -1, last = -1;
  for (int32_t x = 0; x < w; ++x)
    if (ink(bits, words, y, x)) {
      if (first < 0) first = x;
      last = x;
    }
  return first < 0 ? 0 : last - first + 1;
}

// Rows under the body no wider than half the glyph (blank ones included), from the bottom
// up to a row that spans more: at least two and an eighth of the height, at most a third.
// A letter sitting on its foot (a bowl, a bar, serifs) ends in its widest rows.
bool hangs_under(const uint32_t* bits, int32_t words, int32_t h, int32_t w) {
  int32_t last = h - 1;
  while (last >= 0 && row_blank(bits, words, last)) --last;
  int32_t y = last;
  while (y >= 0 && 2 * row_extent(bits, words, w, y) <= w) --y;
  const int32_t rows = last - y;
  return y >= 0 && rows >= std::max(2, h / 8) && 3 * rows <= h;
}

// A waist in rows [from, h): a row narrower than the one above it (or blank) with a row
// at least two pixels wider under it, as where a cedilla or comma meets or leaves a
// stem's foot. A stem ends straight or widens into its foot or hook.
bool has_waist(const uint32_t* bits, int32_t words, int32_t h, int32_t w, int32_t from) {
  from = std::max(from, 1);
  int32_t above = row_extent(bits, words, w, from - 1), waist = -1;
  for (int32_t y = from; y < h; ++y) {
    const int32_t e = row_extent(bits, words, w, y);
    if (waist >= 0 && e >= waist + 2) return true;
    if (e < above && (waist < 0 || e < waist)) waist = e;
    above = e;
  }
  return false;
}

// Penalty of an offered marked letter over the reading of its body.
constexpr int32_t kBelowOfferCost = 16;

// The tail under the body: the rows from the bottom up that hold one run no wider than a
// quarter of the glyph (at least 3 pixels), a third of the height at most. It curls when its
// run's middle moves left and then comes back at least as far right as where it began (an
// ogonek's hook, at small sizes a pixel past its stem); a descender runs straight or slants
// one way, and a foot serif widens it on both sides. `hooked` (may be null) tells whether
// its last two rows also reach right of every row above them, as an ogonek's tip does; a
// descender wavering by a pixel curls by the middles alone.
bool tail_curls(const uint32_t* bits, int32_t words, int32_t h, int32_t w, bool* hooked = nullptr) {
  if (hooked) *hooked = false;
  int32_t last = h - 1;
  while (last >= 0 && row_blank(bits, words, last)) --last;
  int32_t mid[kZoneRows], right[kZoneRows];
  int32_t n = 0;
  const int32_t widest = std::max(3, w / 4);
  for (int32_t y = last; y >= 0 && n < kZoneRows; --y) {
    int32_t runs = 0, l = -1, r = -1;
    for (int32_t x = 0; x < w; ++x)
      if (ink(bits, words, y, x)) {
        if (x == 0 || !ink(bits, words, y, x - 1)) ++runs, l = x;
        r = x;
      }
    if (runs != 1 || r - l + 1 > widest) break;
    right[n] = r;
    mid[n++] = l + r;  // doubled middle
  }
  if (n < 3 || 3 * n > h) return false;
  // mid[n - 1] is the tail's first row, mid[0] its last.
  int32_t least = mid[n - 1];
  for (int32_t k = 0; k < n; ++k) least = std::min(least, mid[k]);
  const bool curls = mid[n - 1] - least >= 1 && mid[0] - least >= 2 && mid[0] >= mid[n - 1];
  if (curls && hooked) {
    int32_t above = 0;
    for (int32_t k = 2; k < n; ++k) above = std::max(above, right[k]);
    *hooked = std::max(right[0], right[1]) > above;
  }
  return curls;
}

// A hook under a stem's foot that turns back: in rows [from, h) the ink's left edge moves
// right of where the zone begins (a cedilla leaving the foot, or the foot's own hook) and
// the last row starts at least two pixels left of the farthest such edge, the tail's tip
// running back under the stem. A stem's foot hook runs on to the right and ends there; a
// foot serif is the widest row and nothing hangs under it. On a narrow glyph (a small t)
// the tip's row may span half the width; it is still a tip when it lies under the rows
// above it: its right end left of theirs, or no further right and its left end at most a
// pixel left of the zone's first row (a serif spreads the foot to both sides).
bool tail_turns_back(const uint32_t* bits, int32_t words, int32_t h, int32_t w, int32_t from) {
  from = std::max(from, 0);
  int32_t last = h - 1;
  while (last > from && row_blank(bits, words, last)) --last;
  auto left = [&](int32_t y) {
    for (int32_t x = 0; x < w; ++x)
      if (ink(bits, words, y, x)) return x;
    return w;
  };
  auto right = [&](int32_t y) {
    for (int32_t x = w - 1; x >= 0; --x)
      if (ink(bits, words, y, x)) return x;
    return -1;
  };
  if (last - from < 3) return false;
  const int32_t start = left(from);
  int32_t far = start, far_right = right(from);
  for (int32_t y = from + 1; y < last; ++y) {
    const int32_t l = left(y);
    if (l == w) return false;  // a blank row: a mark apart, told by the other tests
    far = std::max(far, l);
    far_right = std::max(far_right, right(y));
  }
  const int32_t tip = left(last);
  // Back two pixels under the stem, or one when the tail first ran out two from the zone's
  // first row (a worn stem's edge wavers by one pixel both ways).
  const int32_t out = far - start, back = far - tip;
  if (out < 1 || back < 1 || (back < 2 && out < 2)) return false;
  if (2 * row_extent(bits, words, w, last) <= w) return true;
  const int32_t tip_right = right(last);
  return tip_right < far_right || (tip_right == far_right && tip + 1 >= start);
}

// Whether a blank row parts ink below from the body in rows [from, h).
bool mark_apart(const uint32_t* bits, int32_t words, int32_t h, int32_t from) {
  int32_t last = h - 1;
  while (last >= from && row_blank(bits, words, last)) --last;
  for (int32_t y = std::max(from, 1); y < last; ++y)
    if (row_blank(bits, words, y)) return true;
  return false;
}

}  // namespace

void cls_insert_answer(GlyphResult* r, int32_t at, int32_t drop, UCOD code, int32_t score, int32_t style_a,
                       int32_t style_b, int32_t extent) {
  GlyphResult out;
  cls_result_clear(&out);
  int32_t used = 0;
  auto put = [&](const UCOD* t, int32_t s, int32_t sa, int32_t sb, int32_t ex) {
    int32_t len = 0;
    while (t[len]) ++len;
    if (out.count >= kResultAlts || used + len + 1 > kResultCodes) return;
    const int32_t i = out.count++;
    out.offset[i] = used;
    for (int32_t k = 0; k <= len; ++k) out.text[used + k] = t[k];
    used += len + 1;
    out.score[i] = s;
    out.style_a[i] = sa;
    out.style_b[i] = sb;
    out.extent[i] = ex;
  };
  const UCOD one[2] = {code, 0};
  for (int32_t i = 0; i <= r->count; ++i) {
    if (i == at) put(one, score, style_a, style_b, extent);
    if (i < r->count && i != drop) put(r->text + r->offset[i], r->score[i], r->style_a[i], r->style_b[i], r->extent[i]);
  }
  *r = out;
}

namespace {

// The mark-below offer for the first answer of `r`, when it reads well; null for others.
const BelowOffer* offer_for(const uint32_t* bits, int32_t h, int32_t w, const GlyphResult* r) {
  if (!g_mark_ties || !bits || h <= 0 || w <= 0 || w > kClsMaxWidth || r->count < 1 ||
      r->score[0] > kClsGoodScore)
    return nullptr;
  const UCOD read = cls_single_code(r, 0);
  for (const BelowOffer& o : kBelowOffers)
    if (o.read == read) return &o;
  return nullptr;
}

// The marked form of `offer` the character filter takes: the comma form when a blank row
// parts the mark from the body (`apart`), else the cedilla or ogonek; the other one when
// the filter leaves that out; 0 when it takes neither.
UCOD below_form(const BelowOffer& offer, bool apart) {
  UCOD probe[2] = {apart ? offer.comma : offer.cedilla, 0};
  if (cs_map_to_char_filter(probe) == 1) return probe[0];
  probe[0] = apart ? offer.cedilla : offer.comma;
  return cs_map_to_char_filter(probe) == 1 ? probe[0] : 0;
}

}  // namespace

void cls_offer_marks_below(const ClassifierData* d, const uint32_t* bits, int32_t h, int32_t w, GlyphResult* r) {
  const BelowOffer* offer = offer_for(bits, h, w, r);
  if (!offer) return;
  const int32_t words = glyph_bits::words_for(w);
  if (bar_under(bits, words, h, w)) return;  // an ordinal's bar, no mark below
  int32_t from = 0, to = h;
  if (offer->tail == Tail::kCurl) {
    if (!tail_curls(bits, words, h, w)) return;
    from = h - (h + 3) / 4;
  } else {
    const MarkPair* pair = find_pair(offer->read, offer->cedilla);
    if (!pair) return;
    zone_rows(d, *pair, h, &from, &to);
    const bool turns = offer->tail == Tail::kStem && (offer->read == 't' || offer->read == 'T') &&
                       tail_turns_back(bits, words, h, w, from);
    if (!turns) {
      if (offer->tail == Tail::kHang && !hangs_under(bits, words, h, w)) return;
      if (!has_waist(bits, words, h, w, from)) return;
      if (!cls_mark_ink(MarkZone::kBelow, bits, h, w, from, to)) return;
    }
  }
  const UCOD marked = below_form(*offer, mark_apart(bits, words, h, from));
  if (!marked) return;
  int32_t drop = -1;
  for (int32_t i = 1; i < r->count && drop < 0; ++i)
    if (cls_single_code(r, i) == marked) {
      // Level with the body's reading: a thickened print joined the mark to the body and
      // the matchers charged neither form for it, so the mark's ink decides.
      if (r->score[i] <= r->score[0] + kMarkLevel) {
        cls_raise_answer(r, i, 0);
        return;
      }
      if (i <= 2) return;
      drop = i;  // listed too far down: it moves up
    }
  // In its place by score, when that is among the first three: answers that read better
  // than the body with its mark's cost keep theirs.
  const int32_t want = std::min(255, r->score[0] + kBelowOfferCost);
  int32_t at = 1;
  while (at < r->count && at != drop && r->score[at] <= want) ++at;
  if (at > 2) return;
  cls_insert_answer(r, at, drop, marked, want, r->style_a[0], r->style_b[0], r->extent[0]);
}

void cls_settle_turned_tails(const ClassifierData* d, const uint32_t* bits, int32_t h, int32_t w, GlyphResult* r) {
  const BelowOffer* offer = offer_for(bits, h, w, r);
  if (!offer) return;
  const int32_t words = glyph_bits::words_for(w);
  int32_t from = h - (h + 3) / 4;
  if (offer->tail == Tail::kCurl) {
    bool hooked = false;
    if (!tail_curls(bits, words, h, w, &hooked) || !hooked) return;
  } else if (offer->read == 't' || offer->read == 'T') {
    const MarkPair* pair = find_pair(offer->read, offer->cedilla);
    int32_t to = h;
    if (!pair) return;
    zone_rows(d, *pair, h, &from, &to);
    if (!tail_turns_back(bits, words, h, w, from)) return;
  } else {
    return;
  }
  const UCOD marked = below_form(*offer, mark_apart(bits, words, h, from));
  if (!marked) return;
  int32_t drop = -1;
  for (int32_t i = 1; i < r->count && drop < 0; ++i)
    if (cls_single_code(r, i) == marked) drop = i;
  cls_insert_answer(r, 0, drop, marked, r->score[0], r->style_a[0], r->style_b[0], r->extent[0]);
}
