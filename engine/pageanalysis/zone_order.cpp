// Reading order of zones by columns (see zone_order.h).
#include "engine/pageanalysis/zone_order.h"

#include <algorithm>

#include "engine/records/zones.h"
#include "engine/pageanalysis/autozone_work.h"

namespace {

// Numbers the zones of a page in reading order. Sorted zone edges become band rows and intervals
// in two shared arrays, and a horizontal profile built from them is searched for column
// boundaries. Zones are then classed as fitting one column or spanning several, neighbours are
// linked by index in the Order array, and a recursive walk over that array hands out positions.
// The stages depend on this sequence, because links need the column classes and the walk needs
// both. The walk also takes list order as top to bottom, so the zone list must arrive sorted.
struct Interval {
  int32_t l, r;
};

struct BandRow {
  int32_t y;
  int32_t first;  // first interval in the shared interval array
  int32_t count;
};

// The zone's box, plus its slice of the shared band rows. A row_count of 0 means no bands, and
// such a zone then adds nothing to either profile.
struct ZoneInfo {
  int32_t x0, x1, y0, y1;
  int32_t first_row, row_count;  // band rows in the shared row array
};

constexpr int32_t kNoneCol = -1;

// kFits zones use col, while kSpans zones use left_col to right_col. A kEmbedded zone spans too
// but is read inside its left column. kPlaced overwrites the earlier state once a position is
// given, which is how later scans skip the zone.
enum State : int32_t { kFits = 0, kSpans = 1, kEmbedded = 2, kPlaced = 3 };

// Links are zone indexes in list order, with -1 for none, and they come in pairs: if left_link of
// j is i, then right_link of i is j. position stays -1 until the zone is placed.
struct Order {
  int32_t left_col, right_col, col, state, left_link, right_link, position;
};

// Rounds up for a non-negative a, so 806 over 4 gives 202. An empty divisor gives 0 instead of a
// division fault.
int32_t ceil_div(int64_t a, int64_t b) { return b <= 0 ? 0 : int32_t((a + b - 1) / b); }

// Bands of one zone: its edge rows grouped by row in sorted order, every middle row
// combined with the intervals of the row above (touching intervals joined, then each cut
// against the first other interval that meets it).
bool build_bands(const AllocatorTable* at, const ZoneRecord* z, RecordPool* edges, AzArray<BandRow>* rows,
                 AzArray<Interval>* ivs) {
  struct Edge {
    int32_t y, l, r;
  };
  AzArray<Edge> own(at);
  int32_t guard = 0;
  // The guard ends the walk even if the chain of sorted edges loops back on itself. Edge ends are
  // put in ascending order because an edge may run either way along its row.
  for (int16_t e = z->first_sorted; e >= 0 && guard < 32767; e = az_edge(edges, e)->next_sorted, ++guard) {
    const ZoneEdge* ed = az_edge(edges, e);
    if (!own.push({ed->y, std::min(ed->x0, ed->x1), std::max(ed->x0, ed->x1)})) return false;
  }
  struct Work {
    int32_t l, r;
    bool alive;
  };
  AzArray<Work> w(at);
  int32_t i = 0;
  int32_t k = 0;
  while (i < own.size()) {
    int32_t j = i;
    while (j < own.size() && own[j].y == own[i].y) ++j;
    // The first and the last edge row keep just their own edges. Rows between them start from the
    // intervals stored for the row above and are changed by their own edges.
    const bool last = j >= own.size();
    w.clear();
    if (k > 0 && !last) {
      const BandRow& prev = (*rows)[rows->size() - 1];
      for (int32_t q = 0; q < prev.count; ++q)
        if (!w.push({(*ivs)[prev.first + q].l, (*ivs)[prev.first + q].r, true})) return false;
    }
    for (int32_t q = i; q < j; ++q)
      if (!w.push({own[q].l, own[q].r, true})) return false;
    if (k > 0 && !last) {
      // touching intervals become one
      for (bool changed = true; changed;) {
        changed = false;
        for (int32_t a = 0; a < w.size(); ++a) {
          if (!w[a].alive) continue;
          for (int32_t b = 0; b < w.size(); ++b) {
            if (b == a || !w[b].alive || w[a].r != w[b].l) continue;
            w[a].r = w[b].r;
            w[b].alive = false;
            changed = true;
          }
        }
      }
      // each interval cut against the first other one that meets it
      for (int32_t a = 0; a < w.size(); ++a) {
        if (!w[a].alive) continue;
        int32_t b = 0;
        for (; b < w.size(); ++b)
          if (b != a && w[b].alive && w[a].l <= w[b].r && w[b].l <= w[a].r) break;
        if (b >= w.size()) continue;
        Work& x = w[a];
        Work& y = w[b];
        // The same stretch twice cancels out, so both intervals disappear.
        if (x.l == y.l && x.r == y.r) {
          x.alive = y.alive = false;
        } else if (x.l == y.l) {
          Work& longer = x.r > y.r ? x : y;
          Work& shorter = x.r > y.r ? y : x;
          longer.l = shorter.r;
          shorter.alive = false;
        } else if (x.r == y.r) {
          Work& longer = x.l < y.l ? x : y;
          Work& shorter = x.l < y.l ? y : x;
          longer.r = shorter.l;
          shorter.alive = false;
        } else if ((x.l < y.l && y.r < x.r) || (y.l < x.l && x.r < y.r)) {
          // An inner interval splits the outer one in two, reusing both slots. [0,100] with
          // [40,60] becomes [0,40] and [60,100]; outer.r is saved first because it is overwritten
          // before it is needed.
          Work& outer = x.l < y.l ? x : y;
          Work& inner = x.l < y.l ? y : x;
          const int32_t outer_r = outer.r;
          outer.r = inner.l;
          inner.l = inner.r;
          inner.r = outer_r;
        }
      }
    }
    BandRow row{own[i].y, ivs->size(), 0};
    for (int32_t q = 0; q < w.size(); ++q)
      if (w[q].alive && w[q].l < w[q].r) {
        if (!ivs->push({w[q].l, w[q].r})) return false;
        ++row.count;
      }
    // Intervals are kept from right to left, so the first one of a band, which interval_at
    // returns, is its rightmost.
    std::stable_sort(ivs->begin() + row.first, ivs->begin() + row.first + row.count,
                     [](const Interval& a, const Interval& b) { return a.l > b.l; });
    if (!rows->push(row)) return false;
    i = j;
    ++k;
  }
  return true;
}

// Read-only view of the page shared by the helpers: n zones, page width w and height h, and the
// distance unit u. The arrays belong to col_reading_order and must outlive it.
struct Frame {
  const AllocatorTable* at;
  int32_t n, w, h, u;
  AzArray<ZoneInfo>* zi;
  AzArray<BandRow>* rows;
  AzArray<Interval>* ivs;
};

// The first interval of the zone's band that holds row y, or null.
const Interval* interval_at(const Frame& f, int32_t z, int32_t y, int32_t* cursor) {
  const ZoneInfo& info = (*f.zi)[z];
  int32_t k = std::max(*cursor, 1);
  while (k < info.row_count && (*f.rows)[info.first_row + k].y <= y) ++k;
  *cursor = k;
  if (k >= info.row_count || (*f.rows)[info.first_row].y > y) return nullptr;
  const BandRow& br = (*f.rows)[info.first_row + k];
  return br.count > 0 ? &(*f.ivs)[br.first] : nullptr;
}

// Boundaries at the runs of positions that pass `test`, each the rounded-up mean of its
// run; none when more than `limit` would be found.
template <typename Test>
bool boundaries_from(const Frame& f, int32_t limit, Test test, AzArray<int32_t>* out) {
  out->clear();
  int32_t run_start = -1;
  // Keeping 2u away from both page edges also keeps the averaging windows of the tests inside the
  // profile. A page narrower than 4u gives no boundary at all.
  for (int32_t x = 2 * f.u; x <= f.w - 2 * f.u; ++x) {
    // The final position counts as failing without calling the test, so that a run still open
    // there is closed and recorded.
    const bool in = x < f.w - 2 * f.u && test(x);
    if (in && run_start < 0) run_start = x;
    if (!in && run_start >= 0) {
      // Too many runs mean the profile is noise, and the answer is then an empty list with true.
      // False is kept for a failed push.
      if (out->size() >= limit) {
        out->clear();
        return true;
      }
      // Sum of the positions from run_start to x - 1. A run 200..203 sums to 806 over 4 positions,
      // which puts the boundary at 202.
      const int64_t sum = int64_t(run_start + x - 1) * int64_t(x - run_start) / 2;
      if (!out->push(ceil_div(sum, x - run_start))) return false;
      run_start = -1;
    }
  }
  return true;
}

int32_t max_over(const AzArray<int32_t>& p, int32_t from, int32_t to) {
  int32_t m = 0;
  for (int32_t x = std::max(from, 0); x < to && x < p.size(); ++x) m = std::max(m, p[x]);
  return m;
}

// The edge-column rule: a margin column that holds little of the cover is no column.
void drop_edge_columns(const Frame& f, const AzArray<int32_t>& p, int32_t m, AzArray<int32_t>* b) {
  if (b->size() > 0 && (*b)[0] < f.w / 6 && max_over(p, 0, (*b)[0]) < m / 8) {
    for (int32_t i = 1; i < b->size(); ++i) (*b)[i - 1] = (*b)[i];
    b->resize(b->size() - 1);
  }
  if (b->size() > 0) {
    const int32_t last = (*b)[b->size() - 1];
    if (last > f.w - f.w / 6) {
      const int32_t right = max_over(p, last, f.w);
      // A narrow right margin needs a quarter of the maximum to survive. With w 2400, u 100 and a
      // boundary at 2200, the strip is 208 wide, under 300, so the stricter limit applies. The 8
      // matches the closing boundary entry w + 8.
      if (right < m / 8 || (f.w + 8 - last < 3 * f.u && right < m / 4)) b->resize(b->size() - 1);
    }
  }
}

// Column boundaries from the area profile (strict, then loose valleys) or the gutters.
bool find_boundaries(const Frame& f, AzArray<int32_t>* bounds) {
  const int32_t w = f.w;
  AzArray<int32_t> p(f.at);
  AzArray<int32_t> sum(f.at);  // engine blocks are 4-byte aligned: 32-bit sums (a page column holds far less)
  if (!p.resize(w + 1) || !sum.resize(w + 2)) return false;
  // area profile: row k's intervals count over the rows from the row above
  for (int32_t z = 0; z < f.n; ++z) {
    const ZoneInfo& info = (*f.zi)[z];
    for (int32_t k = 1; k < info.row_count; ++k) {
      const BandRow& br = (*f.rows)[info.first_row + k];
      // An empty band ends the zone's contribution here, so its later bands are not counted
      // either.
      if (br.count == 0) break;
      const int32_t dh = br.y - (*f.rows)[info.first_row + k - 1].y;
      for (int32_t q = 0; q < br.count; ++q) {
        const Interval& iv = (*f.ivs)[br.first + q];
        const int32_t l = std::clamp(iv.l, 0, w), r = std::clamp(iv.r, 0, w);
        if (l >= r) continue;
        // Only the two ends are marked, and the running sum further down spreads dh over l to r -
        // 1. This keeps the cost of a band independent of its width.
        p[l] += dh;
        p[r] -= dh;
      }
    }
  }
  for (int32_t x = 1; x < w; ++x) p[x] += p[x - 1];
  p[w] = 0;
  int32_t m = 0;
  for (int32_t x = 0; x < w; ++x) m = std::max(m, p[x]);
  // Prefix sums let mean answer any window with one subtraction, so the valley tests cost the same
  // for each position whatever u is.
  for (int32_t x = 0; x < w; ++x) sum[x + 1] = sum[x] + p[x];
  const int32_t u = f.u;
  auto mean = [&](int32_t from, int32_t to) {  // rounded-up mean over from..to inclusive
    return to < from ? 0 : ceil_div(sum[to + 1] - sum[from], to - from + 1);
  };
  // The limit grows with the zone count, so a page with 5 zones may have up to 19 boundaries.
  const int32_t limit = 4 * f.n - 1;
  // A strict valley is a local minimum lying below half the mean on both sides. With both means at
  // 100 the profile must be under 50 here, while the loose test accepts anything under 75.
  auto strict = [&](int32_t x) {
    const int32_t o = mean(x - u, x - 2), v = mean(x + 1, x + u - 1);
    return p[x] <= p[x - 1] && p[x] <= p[x + 1] && p[x] < (o + 1) / 2 && p[x] < (v + 1) / 2;
  };
  auto loose = [&](int32_t x) {
    const int32_t o = mean(x - u, x - 2), v = mean(x + 1, x + u - 1);
    return p[x] < (3 * o) / 4 && p[x] < (3 * v) / 4;
  };
  if (!boundaries_from(f, limit, strict, bounds)) return false;
  drop_edge_columns(f, p, m, bounds);
  // The strict pass acts as a gate. Its positions are replaced by the loose ones, whose wider runs
  // decide where the boundaries finally stand. If either pass leaves nothing, the gutter profile
  // below is used.
  if (bounds->size() > 0) {
    if (!boundaries_from(f, limit, loose, bounds)) return false;
    drop_edge_columns(f, p, m, bounds);
  }
  if (bounds->size() > 0) return true;

  // gutter profile: the white between zones that stand side by side
  AzArray<int32_t> diff(f.at);
  AzArray<int32_t> cursors(f.at);
  if (!diff.resize(w + 1) || !cursors.resize(f.n)) return false;
  for (int32_t z = 0; z < f.n; ++z) {
    const ZoneInfo& zi = (*f.zi)[z];
    // Each zone starts again at its own top row, so the forward-only cursors of all zones have to
    // go back to the first band.
    for (int32_t q = 0; q < f.n; ++q) cursors[q] = 1;
    int32_t a = -1, e = -1;
    for (int32_t y = zi.y0; y < zi.y1; ++y) {
      const Interval* own = interval_at(f, z, y, &cursors[z]);
      if (!own) continue;
      int32_t ra = -1, re = -1;
      for (int32_t q = 0; q < f.n; ++q) {
        if (q == z) continue;
        const ZoneInfo& oi = (*f.zi)[q];
        // Zones with no row in common with z cannot face it, and skipping them saves a band lookup
        // per row.
        if (!(oi.y0 < zi.y1 && zi.y0 < oi.y1)) continue;
        const Interval* other = interval_at(f, q, y, &cursors[q]);
        if (!other) continue;
        if (other->r <= own->l) ra = std::max(ra, other->r);
        if (other->l >= own->r && (re < 0 || other->l < re)) re = other->l;
      }
      // a and e keep the last neighbour seen, so a row without one still counts the gap found
      // further up.
      if (ra >= 0) a = ra;
      if (re >= 0) e = re;
      // Gaps of 2u or more are taken as open space, not as gutters. The gap is measured from the
      // zone's box, not from its interval on this row.
      if (a >= 0 && zi.x0 - a < 2 * u && a < zi.x0) {
        diff[std::clamp(a, 0, w)] += 1;
        diff[std::clamp(zi.x0, 0, w)] -= 1;
      }
      if (e >= 0 && e - zi.x1 < 2 * u && zi.x1 < e) {
        diff[std::clamp(zi.x1, 0, w)] += 1;
        diff[std::clamp(e, 0, w)] -= 1;
      }
    }
  }
  int32_t run = 0;
  for (int32_t x = 0; x < w; ++x) {
    run += diff[x];
    p[x] = run;
    sum[x + 1] = sum[x] + p[x];
  }
  const int32_t q4 = u / 4;
  // Zones facing each other both count the gap, so a gutter 400 rows long adds up to 800 in each
  // column. If it also fills both windows, the two means sum to 1600, which passes on a page 3000
  // high, where the limit is 1500.
  auto gutter = [&](int32_t x) { return mean(x - q4, x - 2) + mean(x + 1, x + q4 - 1) > f.h / 2; };
  return boundaries_from(f, limit, gutter, bounds);
}

// Lower ends are exclusive, so a zone that starts exactly where another ends does not overlap it.
bool overlaps_v(const ZoneInfo& a, const ZoneInfo& b) { return a.y0 < b.y1 && b.y0 < a.y1; }
bool near(int32_t a, int32_t b, int32_t u) { return a - b <= u && b - a <= u; }
bool level_with(const ZoneInfo& a, const ZoneInfo& b, int32_t u) {
  return near(a.y0, b.y0, u) && near(a.y1, b.y1, u);
}

// Hands out positions from next while walking the columns. It works directly on the caller's Order
// array, so a zone placed in a nested walk is already done for the outer one.
struct Walker {
  const Frame& f;
  AzArray<Order>& o;
  int32_t m;  // boundary entries
  int32_t next = 0;
  int32_t steps = 0;

  void place(int32_t z) {
    o[z].position = next++;
    o[z].state = kPlaced;
  }
  // Places the chain through z; its value is the left column of the first zone placed.
  int32_t place_chain(int32_t z) {
    // Goes back to the leftmost zone of the chain first, so the order within it is left to right
    // whichever member was reached. The guards stop on a looped chain.
    int32_t guard = 0;
    while (o[z].left_link >= 0 && guard++ < f.n) z = o[z].left_link;
    int32_t value = -1;
    bool any = false;
    for (guard = 0; z >= 0 && guard <= f.n; z = o[z].right_link, ++guard) {
      if (o[z].state == kPlaced) continue;
      const int32_t lc = o[z].left_col;
      place(z);
      // If the first zone placed has no left column, the value comes from the next one that has.
      // The result stays -1 when none has, and walk then keeps its current column.
      if (!any || value < 0) value = lc;
      any = true;
    }
    return any ? value : -1;
  }
  // Reads column c over the first p zones and returns the column where it stopped. Say A in column
  // 0 and B in column 1 stand above heading H over both: A is placed, H starts a nested walk of
  // column 1, which places B and then H and returns 0, and column 0 goes on below H.
  int32_t walk(int32_t c, int32_t p) {
    // Bounds the recursion. The value m is past every column, so no zone matches it and the
    // caller's loop over columns ends too.
    if (++steps > 64 * (f.n + 4) * (m + 4)) return m;
    int32_t cur = c;
    for (int32_t i = 0; i < p; ++i) {
      int32_t first_span = f.n;
      for (int32_t s = 0; s < f.n; ++s)
        if (o[s].state == kSpans) {
          first_span = s;
          break;
        }
      // an embedded zone is read where the walk reaches it, after the column's zones above it
      for (int32_t s = 0; s < first_span && s <= i; ++s)
        if (o[s].state == kEmbedded && o[s].col == cur) place(s);
      Order& z = o[i];
      if (z.state == kFits && z.col == cur) {
        if (z.left_link < 0) {
          place(i);
        } else {
          const int32_t v = place_chain(i);
          if (v >= 0) cur = v;
        }
      } else if (z.state == kSpans && z.left_col == cur) {
        // The columns to the right are read only down to zone i, hence the i + 1. The nested walk
        // that arrives at the zone's right column places it, after which the remaining columns
        // need no visit.
        for (int32_t cc = cur + 1; cc <= z.right_col; ++cc) {
          cur = walk(cc, i + 1);
          if (o[i].state == kPlaced) break;
        }
      } else if (z.state == kSpans && z.right_col == cur && z.left_col < cur) {
        if (z.left_link < 0) {
          place(i);
          return z.left_col;
        }
        return place_chain(i);
      }
    }
    return cur;
  }
};

// Links only when both sides are free, so the first pairing wins and the links stay mutual. It
// also fills in a missing column of i from j, which place_chain later returns to steer the walk.
void make_link(AzArray<Order>& o, int32_t j, int32_t i, bool left) {
  if (i < 0) return;
  if (left) {
    if (o[j].left_link >= 0 || o[i].right_link >= 0) return;
    o[j].left_link = i;
    o[i].right_link = j;
    if (o[i].right_col < 0 && o[j].left_col >= 0) o[i].right_col = o[j].left_col;
  } else {
    if (o[j].right_link >= 0 || o[i].left_link >= 0) return;
    o[j].right_link = i;
    o[i].left_link = j;
    if (o[i].left_col < 0 && o[j].right_col >= 0) o[i].left_col = o[j].right_col;
  }
}

}  // namespace

int32_t col_reading_order(const AllocatorTable* at, RecordPool* zones, RecordPool* edges, int32_t height,
                          int32_t width, int32_t resolution) {
  if (!zones) return -1;
  const int32_t n = pool_count(zones);
  if (n <= 0) return 0;
  AzArray<ZoneInfo> zi(at);
  AzArray<int16_t> slot(at);
  AzArray<BandRow> rows(at);
  AzArray<Interval> ivs(at);
  AzArray<Order> o(at);
  AzArray<int32_t> bounds(at);
  if (!zi.resize(n) || !slot.resize(n) || !o.resize(n)) return -1;
  // 200 dpi gives 66 pixels. Below 30 dpi the unit is held at 1 so that it never becomes 0.
  const int32_t u = resolution >= 30 ? (10 * resolution) / 30 : 1;
  const int32_t w = std::max(width, 1);
  {
    int32_t i = 0;
    for (int16_t z = pool_first(zones); z >= 0 && i < n; z = pool_next(zones, z), ++i) {
      const ZoneRecord* r = az_zone(zones, z);
      slot[i] = z;
      zi[i] = {r->x0, r->x1, r->y0, r->y1, rows.size(), 0};
      // a zone whose bands cannot be had keeps no bands (it adds nothing to the profiles)
      const int32_t before_rows = rows.size(), before_ivs = ivs.size();
      if (edges && build_bands(at, r, edges, &rows, &ivs)) {
        zi[i].row_count = rows.size() - before_rows;
      } else {
        // Rows and intervals pushed before the failure are taken back, otherwise they would stay
        // in the shared arrays without an owner.
        rows.resize(before_rows);
        ivs.resize(before_ivs);
      }
    }
  }
  Frame f{at, n, w, std::max(height, 1), u, &zi, &rows, &ivs};
  // Failing to find boundaries is not fatal: the page is then ordered as a single column.
  if (!find_boundaries(f, &bounds)) bounds.clear();
  // boundary entries: 0, the positions found, W + 8
  AzArray<int32_t> b(at);
  bool ok = b.push(0);
  for (int32_t i = 0; ok && i < bounds.size(); ++i) ok = b.push(bounds[i]);
  ok = ok && b.push(w + 8);
  if (!ok) return -1;
  // m entries bound m - 1 columns, numbered 0 to m - 2, so m is 2 when there is no inner boundary.
  const int32_t m = b.size();

  for (int32_t i = 0; i < n; ++i) o[i] = {kNoneCol, kNoneCol, kNoneCol, kFits, -1, -1, -1};
  for (int32_t i = 0; i < n; ++i) {
    const ZoneInfo& z = zi[i];
    // A zone may stick out by u on either side. The search runs from the right, so a zone that
    // fits two columns goes to the right one: with a boundary at 1200 and u 100, a zone 1120..1280
    // fits both and gets column 1.
    for (int32_t c = m - 2; c >= 0; --c)
      if (z.x0 + u >= b[c] && z.x1 <= b[c + 1] + u) {
        o[i].col = c;
        break;
      }
    if (o[i].col >= 0) continue;
    o[i].state = kSpans;
    // Both ends of a column count as inside, so a position exactly on a boundary belongs to the
    // column on its left.
    for (int32_t c = 0; c + 1 < m; ++c)
      if (b[c] <= z.x0 && z.x0 <= b[c + 1]) {
        o[i].left_col = c;
        break;
      }
    for (int32_t c = 0; c + 1 < m; ++c)
      if (b[c] <= z.x1 && z.x1 <= b[c + 1]) {
        o[i].right_col = c;
        break;
      }
    if (o[i].left_col < 0 || o[i].right_col < 0 || o[i].right_col < o[i].left_col) {
      // a zone outside every column counts as fitting the nearest one
      o[i].state = kFits;
      o[i].col = std::clamp(o[i].left_col >= 0 ? o[i].left_col : m - 2, 0, m - 2);
      o[i].left_col = o[i].right_col = kNoneCol;
    }
  }

  if (m >= 3) {
    for (int32_t j = 0; j < n; ++j) {
      const ZoneInfo& zj = zi[j];
      if (o[j].state == kFits) {
        int32_t left = -1, right = -1;
        for (int32_t i = 0; i < n; ++i) {
          // Only zones of the same column that share rows and are clear of each other horizontally
          // are linked. The left partner is the first in list order and the right one the last.
          if (i == j || o[i].state != kFits || o[i].col != o[j].col || !overlaps_v(zi[i], zj)) continue;
          const bool apart = zi[i].x1 <= zj.x0 || zj.x1 <= zi[i].x0;
          if (!apart) continue;
          if (zi[i].x0 < zj.x0 && left < 0) left = i;
          if (zi[i].x0 > zj.x0) right = i;
        }
        make_link(o, j, left, true);
        make_link(o, j, right, false);
      } else if (o[j].state == kSpans) {
        int32_t left = -1, best = 0;
        for (int32_t i = 0; i < n; ++i) {
          if (i == j) continue;
          const bool fits = o[i].state == kFits && o[i].col == o[j].left_col;
          const bool spans = o[i].state == kSpans && o[i].right_col == o[j].left_col;
          // A partner of a spanning zone must have both top and bottom within u of it. Among those
          // ending in its left column, the one starting furthest right is the nearest.
          if ((fits || spans) && level_with(zi[i], zj, u) && zi[i].x0 > best) {
            best = zi[i].x0;
            left = i;
          }
        }
        int32_t right = -1, remembered = 30000;
        for (int32_t i = 0; i < n; ++i) {
          if (i == j || !level_with(zi[i], zj, u)) continue;
          const bool fits = o[i].state == kFits && o[i].col == o[j].right_col;
          const bool spans = o[i].state == kSpans && o[i].left_col == o[j].right_col;
          if ((fits && zj.x0 < remembered) || (spans && remembered < zj.x0)) {
            right = i;
            remembered = zi[i].x0;
          }
        }
        make_link(o, j, left, true);
        make_link(o, j, right, false);
        if (o[j].left_link < 0 && o[j].right_link < 0) {
          int32_t beside = 0, around = 0;
          for (int32_t i = 0; i < n; ++i) {
            if (i == j || o[i].state != kFits) continue;
            if (o[i].col != o[j].left_col && o[i].col != o[j].right_col) continue;
            if (!overlaps_v(zi[i], zj)) continue;
            ++beside;
            if (zi[i].y0 + 3 * u < zj.y0 && zj.y1 < zi[i].y1 + 3 * u) ++around;
          }
          // An unlinked spanning zone with three neighbours beside it, or exactly two around it,
          // is treated as an inset. It is then read within its left column instead of holding up
          // all the columns it crosses.
          if (around == 2 || beside >= 3) {
            o[j].state = kEmbedded;
            o[j].col = o[j].left_col;
          }
        }
      }
    }
  } else {
    for (int32_t j = 0; j < n; ++j) {
      if (o[j].left_link >= 0) continue;
      const ZoneInfo& zj = zi[j];
      int32_t cand = -1;
      for (int32_t i = 0; i < n; ++i) {
        if (i == j || o[i].right_link >= 0 || !overlaps_v(zi[i], zj) || !(zi[i].x0 < zj.x0)) continue;
        // Refuses a zone that really lies below: with u 100, if j covers rows 0..500 at x 120 and
        // i covers 480..900 at x 100, they share 20 rows, but i must not be read before j.
        const bool refused = !level_with(zi[i], zj, u) && near(zi[i].y0, zj.y1, u) && near(zi[i].x0, zj.x0, 2 * u);
        if (refused) continue;
        // The nearest zone to the left wins. A link always leads to a smaller x0, so these chains
        // cannot loop.
        if (cand < 0 || zi[i].x0 > zi[cand].x0) cand = i;
      }
      if (cand >= 0) {
        o[j].left_link = cand;
        o[cand].right_link = j;
      }
    }
  }

  Walker wk{f, o, m};
  if (m >= 3) {
    int32_t c = wk.walk(0, n);
    // A walk can end in a column further left than it began, after a spanning zone. Going on from
    // c + 1 then reads the rest of the columns below that zone, and zones already placed are
    // skipped.
    for (int32_t guard = 0; c < m - 1 && guard < 4 * (m + n); ++guard) c = wk.walk(c + 1, n);
  } else {
    for (int32_t guard = 0; wk.next < n && guard <= n; ++guard)
      for (int32_t i = 0; i < n; ++i) {
        if (o[i].state == kPlaced) continue;
        // A zone with no left neighbour is placed alone; its right neighbours follow when one of
        // them comes up in the list.
        if (o[i].left_link < 0) wk.place(i);
        else wk.place_chain(i);
      }
  }
  // One zone without a position discards the whole result, and all zones get their list order, so
  // the numbers written are always 0 to n - 1 without gaps.
  bool valid = true;
  for (int32_t i = 0; i < n; ++i)
    if (o[i].position < 0 || o[i].position >= n) valid = false;
  for (int32_t i = 0; i < n; ++i) az_zone(zones, slot[i])->order = int16_t(valid ? o[i].position : i);
  return 0;
}
