// Band path tracing: anchors and the start segment of each white region, the trace
// through connected gap segments, the near and line jumps and the ink walk, and the
// limit setters (upper limits keep the larger row, lower limits the smaller).
#include "engine/pageanalysis/band_trace.h"

#include <cstdlib>
#include <utility>

namespace {

// Turns one white region into a limit row for each byte column its path reaches. find_anchors
// picks a segment per sample, trace_region chooses a start among the candidates near the band's
// ends, and a Tracer then runs from the start's middle column to each side, hopping between
// segments until it reaches an edge or finds no way on. The rows go straight into the context's
// upper or lower array, which is compared with its present content, so both arrays must hold
// starting values beforehand. The segment table must be sorted by row, because several loops stop
// early on that order.
constexpr int32_t kNearRows = 10;     // a segment in the last rows of the band jumps only near
constexpr int32_t kJumpCost = 8;      // jumps cost less than this
constexpr int32_t kNeighbourRows = 10;
constexpr int32_t kInkOutside = 9;    // a row outside the image is darker than any byte

// Exclusive end: the segment's last column is seg_end - 1.
inline int32_t seg_end(const BandSegment& s) { return s.position + s.length; }

// The methods are const but write through the context's limit arrays. The flag `upper` selects the
// array and also which side counts as towards the text line: larger rows for the upper limit,
// smaller rows for the lower.
struct Tracer {
  const BandWork& w;
  const BandContext& c;
  bool upper;

  int32_t ink(int32_t row, int32_t pos) const {
    if (row < 0 || row >= c.rows) return kInkOutside;
    // Positions run from the right, bytes from the left, hence the mirrored index: with stride 100
    // and trim_offset 2, position 0 is byte 97.
    uint8_t b = c.bitmap[int64_t(row) * c.stride + (c.stride - 1 - (c.trim_offset + pos))];
    int32_t n = 0;
    for (; b; b &= uint8_t(b - 1)) ++n;
    return n;
  }

  // Columns outside the band are dropped here, so the range helpers can pass spans that run over
  // an edge.
  void set_at(int32_t x, int32_t row) const {
    if (x < 0 || x >= c.width) return;
    if (upper) {
      if (row > c.upper[x]) c.upper[x] = int16_t(row);
    } else if (row < c.lower[x]) {
      c.lower[x] = int16_t(row);
    }
  }
  void set_range(int32_t from, int32_t to, int32_t row) const {  // columns from..to inclusive
    for (int32_t x = from; x <= to; ++x) set_at(x, row);
  }
  // Columns between x and x2 in the trace direction (x2 .. x - 1 towards 0, x .. x2 - 1 up).
  void set_between(int32_t x, int32_t x2, int32_t dir, int32_t row) const {
    if (dir == kBandTowardZero)
      set_range(x2, x - 1, row);
    else
      set_range(x, x2 - 1, row);
  }
  void set_to_end(int32_t x, const BandSegment& s, int32_t dir) const {
    if (dir == kBandTowardZero)
      set_range(s.position, x - 1, s.row);
    else
      set_range(x, seg_end(s) - 1, s.row);
  }
  // A straight line between (x0, r0) and (x1, r1), replacing the limits strictly between.
  void set_line(int32_t x0, int32_t r0, int32_t x1, int32_t r1) const {
    // Ordering the ends by column keeps dx positive, which the rounding below relies on.
    if (x1 < x0) std::swap(x0, x1), std::swap(r0, r1);
    const int32_t dx = x1 - x0;
    for (int32_t x = x0 + 1; x < x1; ++x) {
      if (x < 0 || x >= c.width) continue;
      const int32_t num = (r1 - r0) * (x - x0);
      // Rounds to the nearest row, halves away from zero. Integer division truncates towards zero,
      // so negative slopes are negated first: from row 10 to row 7 over dx 2, the middle column
      // has num -3, which rounds to -2 and gives row 8.
      const int32_t row = r0 + (num >= 0 ? (2 * num + dx) / (2 * dx) : -((-2 * num + dx) / (2 * dx)));
      if (upper)
        c.upper[x] = int16_t(row);
      else
        c.lower[x] = int16_t(row);
    }
  }

  bool reaches_end(const BandSegment& s, int32_t dir) const {
    return dir == kBandTowardZero ? s.position <= 0 : seg_end(s) >= c.width;
  }

  // The connection of `other` with the current segment as the trace direction and path ask.
  int32_t connect(const BandSegment& cur, const BandSegment& other, int32_t dir, int32_t x) const {
    // If `other` lies on the text line's side, the scan starts at x and the path crosses as early
    // as it can. If it lies on the far side, the scan starts from the opposite end and the path
    // stays on the current row as long as it can. Both choices keep the limit close to the line.
    const bool above = other.row < cur.row;
    if (dir == kBandTowardZero) {
      const bool up_scan = upper == above;
      return up_scan ? band_connect(w, other, cur, kBandTowardLarger, 0)
                     : band_connect(w, other, cur, kBandTowardZero, x);
    }
    const bool down_scan = upper == above;
    return down_scan ? band_connect(w, cur, other, kBandTowardZero, c.width)
                     : band_connect(w, cur, other, kBandTowardLarger, x);
  }

  // With xc at the current segment's end, both strict comparisons together mean that the other
  // segment shares the current one's last column and goes at least one column further, so a hop
  // gains ground.
  bool covers_strictly(const BandSegment& s, int32_t xc) const { return s.position < xc && xc < seg_end(s); }

  // The anchor rule: the next segment among the anchors; -1 when none qualifies.
  int32_t by_anchor(const int32_t* anchors, int32_t cur, int32_t dir, int32_t x, int32_t* x2) const {
    const BandSegment& s = w.seg[cur];
    const int32_t xc = dir == kBandTowardZero ? s.position : seg_end(s);
    // An anchor must carry the path this many columns past the current end to be taken at once. A
    // band 12 columns wide asks for 6, one of 16 or more asks for 8.
    const int32_t reach = c.width / 2 < 8 ? c.width / 2 : 8;
    int32_t first = -1, first_x = -1;
    const int32_t S = w.samples;
    for (int32_t i = 0; i < S - 1; ++i) {
      // Visits samples S - 2 down to 0, or 1 up to S - 1, leaving out the sample at the end the
      // trace moves away from.
      const int32_t k = dir == kBandTowardZero ? S - 2 - i : 1 + i;
      const int32_t a = anchors[k];
      if (a < 0 || a == cur || !covers_strictly(w.seg[a], xc)) continue;
      const int32_t cx = connect(s, w.seg[a], dir, x);
      if (cx < 0) continue;
      const int32_t extends = dir == kBandTowardZero ? xc - w.seg[a].position : seg_end(w.seg[a]) - xc;
      if (extends >= reach) {
        *x2 = cx;
        return a;
      }
      // The first anchor that connects but extends too little is kept as the fallback for when
      // none extends far enough.
      if (first < 0) first = a, first_x = cx;
    }
    *x2 = first_x;
    return first;
  }

  // The neighbour rule: the nearest connecting segment after and before the current one.
  int32_t by_neighbour(int32_t cur, int32_t dir, int32_t x, int32_t* x2) const {
    const BandSegment& s = w.seg[cur];
    const int32_t xc = dir == kBandTowardZero ? s.position : seg_end(s);
    int32_t found[2] = {-1, -1}, at[2] = {-1, -1};
    for (int32_t side = 0; side < 2; ++side) {
      const int32_t step = side == 0 ? 1 : -1;
      // Follows the row of the last segment that overlaps the current one in columns, so a stack
      // of closely spaced gaps can be searched well beyond ten rows. Only a jump of more than ten
      // rows from it, at a segment reaching past the end, stops the search.
      int32_t last_row = s.row;
      for (int32_t i = cur + step; i >= 0 && i < w.segments; i += step) {
        const BandSegment& o = w.seg[i];
        const bool beyond = dir == kBandTowardZero ? o.position < xc : seg_end(o) > xc;
        if (beyond && std::abs(o.row - last_row) > kNeighbourRows) break;
        if (covers_strictly(o, xc)) {
          const int32_t cx = connect(s, o, dir, x);
          if (cx >= 0) {
            found[side] = i, at[side] = cx;
            break;
          }
        }
        if (o.position < seg_end(s) && seg_end(o) > s.position) last_row = o.row;
      }
    }
    int32_t pick = -1;
    // The candidate with the smaller row distance wins; on a tie the one before the current
    // segment is taken.
    if (found[0] >= 0 && found[1] >= 0)
      pick = std::abs(w.seg[found[0]].row - s.row) < std::abs(w.seg[found[1]].row - s.row) ? 0 : 1;
    else if (found[0] >= 0)
      pick = 0;
    else if (found[1] >= 0)
      pick = 1;
    if (pick < 0) return -1;
    *x2 = at[pick];
    return found[pick];
  }

  // Near jump (gap / 8 + rows, gap >= 0) or line jump (gap + rows, gap > 0): the cheapest
  // segment beyond the current one's end, below the jump cost; before the current one wins
  // ties.
  int32_t jump(int32_t cur, int32_t dir, bool near) const {
    const BandSegment& s = w.seg[cur];
    int32_t best = -1, cost = kJumpCost;
    for (int32_t side = 1; side >= 0; --side) {  // before, then after
      const int32_t step = side == 0 ? 1 : -1;
      for (int32_t i = cur + step; i >= 0 && i < w.segments; i += step) {
        const BandSegment& o = w.seg[i];
        // A negative gap means that the segment overlaps the current one or lies on the side
        // already traced.
        const int32_t gap = dir == kBandTowardZero ? s.position - seg_end(o) : o.position - seg_end(s);
        if (gap < 0 || (!near && gap == 0)) continue;
        // Never negative, since segments after the current one have the same or a larger row and
        // those before it the same or a smaller one.
        const int32_t rows = side == 0 ? o.row - s.row : s.row - o.row;
        // A gap of 20 columns and 3 rows costs 20 / 8 + 3 = 5 as a near jump and is allowed, but
        // 23 as a line jump and is not.
        const int32_t c2 = (near ? gap / 8 : gap) + rows;
        if (c2 < cost) cost = c2, best = i;
      }
    }
    return best;
  }

  // Used when no segment is left to follow. It moves at most one row per column, trying the text
  // line's side first, and leaves the row alone while the byte there has fewer than two black
  // pixels.
  void ink_walk(const BandSegment& s, int32_t dir) const {
    int32_t row = s.row;
    for (int32_t x = dir == kBandTowardZero ? s.position - 1 : seg_end(s); x >= 0 && x < c.width; x += dir) {
      const int32_t here = ink(row, x);
      if (here >= 2) {
        const int32_t above = ink(row - 1, x), below = ink(row + 1, x);
        const int32_t first = upper ? below : above, second = upper ? above : below;
        const int32_t first_step = upper ? 1 : -1;
        if (first < 2)
          row += first_step;
        else if (second < 2)
          row -= first_step;
        else if ((above < below ? above : below) < here)
          row += above <= below ? -1 : 1;
      }
      set_at(x, row);
    }
  }

  void trace(const int32_t* anchors, int32_t start, int32_t dir) const {
    int32_t cur = start;
    const BandSegment* s = &w.seg[cur];
    // Both directions start at this column. The upward trace writes it and the downward one begins
    // at x - 1, so no column is missed between them.
    int32_t x = s->position + s->length / 2;
    // Bounds the hops, so the loop ends even if segments lead back to one another.
    for (int32_t guard = 0; guard <= 4 * w.segments + 4; ++guard) {
      s = &w.seg[cur];
      if (reaches_end(*s, dir)) {
        set_to_end(x, *s, dir);
        return;
      }
      int32_t x2 = -1;
      int32_t next = by_anchor(anchors, cur, dir, x, &x2);
      if (next < 0) next = by_neighbour(cur, dir, x, &x2);
      if (next < 0) {
        // Nothing connects, so the current row holds to the segment's end before a jump is tried.
        set_to_end(x, *s, dir);
        // In a band of 100 rows this is rows 91 to 99. If no near jump exists there, the trace
        // stops and the columns beyond keep their earlier limits.
        if (s->row > c.rows - kNearRows) {
          next = jump(cur, dir, true);
          if (next < 0) return;
          const BandSegment& o = w.seg[next];
          x2 = dir == kBandTowardZero ? seg_end(o) - 1 : o.position + 1;
        } else {
          next = jump(cur, dir, false);
          if (next < 0) {
            ink_walk(*s, dir);
            return;
          }
          const BandSegment& o = w.seg[next];
          if (dir == kBandTowardZero) {
            x2 = seg_end(o) - 1;
            set_line(seg_end(o) - 1, o.row, s->position, s->row);
          } else {
            x2 = o.position;
            set_line(seg_end(*s) - 1, s->row, o.position, o.row);
          }
        }
      }
      // After a jump this range also spans the columns between the two segments, so a line drawn
      // there keeps only the rows that lie nearer the text line than the current row.
      set_between(x, x2, dir, s->row);
      cur = next;
      x = x2;
    }
  }
};

// Step 1 of a path: the anchor of each sample in white region r, and the first and last
// segments of the run it came from.
void find_anchors(const BandWork& w, int32_t r, int32_t* anchors, int32_t* run_first, int32_t* run_last) {
  const int32_t rows = w.ctx->rows;
  for (int32_t k = 0; k < w.samples; ++k) {
    anchors[k] = run_first[k] = run_last[k] = -1;
    const int32_t wk = w.w[k];
    // A missing border opens the region to the edge of the band.
    const int32_t top = w.E[r][k] == -1 ? 0 : w.E[r][k];
    const int32_t bottom = w.F[r][k] == -1 ? rows - 1 : w.F[r][k];
    int32_t cur_seg = -1, cur_first = 0, cur_last = 0, cur_last_seg = -1;
    // The range 0 to -1 has length 0, so the first finished run always replaces it.
    int32_t best_seg = -1, best_first = 0, best_last = -1, best_last_seg = -1;
    for (int32_t i = 0; i < w.segments; ++i) {
      const BandSegment& s = w.seg[i];
      if (!(s.position <= wk && wk < seg_end(s))) continue;
      if (s.row < top) continue;
      // Rows ascend, so no later segment can fall inside the region.
      if (s.row > bottom) break;
      if (cur_seg < 0) {
        cur_seg = cur_last_seg = i, cur_first = cur_last = s.row;
      } else if (s.row > cur_last + 1 && cur_last - cur_first + 1 > best_last - best_first + 1) {
        best_seg = cur_seg, best_first = cur_first, best_last = cur_last, best_last_seg = cur_last_seg;
        cur_seg = cur_last_seg = i, cur_first = cur_last = s.row;
      } else {
        cur_last = s.row, cur_last_seg = i;
      }
    }
    // No white row at this sample: its three entries stay -1.
    if (cur_seg < 0) continue;
    if (cur_last - cur_first + 1 > best_last - best_first + 1)
      best_seg = cur_seg, best_first = cur_first, best_last = cur_last, best_last_seg = cur_last_seg;
    // For a run over rows 20 to 29 the middle is 24, and the anchor is the first segment over this
    // column at row 24 or below it in the image.
    const int32_t middle = (best_first + best_last) / 2;
    for (int32_t i = best_seg; i <= best_last_seg; ++i) {
      const BandSegment& s = w.seg[i];
      // The index range of the run also holds gaps elsewhere in the same rows, so the column test
      // is repeated.
      if (s.position <= wk && wk < seg_end(s) && s.row >= middle) {
        anchors[k] = i;
        break;
      }
    }
    run_first[k] = best_seg;
    run_last[k] = best_last_seg;
  }
}

// The segment covering sample i's column nearest to `near`, with its row in [top, bottom].
int32_t nearest_at(const BandWork& w, int32_t i, int32_t top, int32_t bottom, int32_t near) {
  int32_t best = -1, dist = 0;
  for (int32_t s = 0; s < w.segments; ++s) {
    const BandSegment& g = w.seg[s];
    if (!(g.position <= w.w[i] && w.w[i] < seg_end(g)) || g.row < top || g.row > bottom) continue;
    const int32_t d = std::abs(g.row - near);
    // With rows ascending, the distance falls and then grows, so the first increase ends the
    // search. Equal distances keep the earlier segment.
    if (best >= 0 && d > dist) break;
    if (best < 0 || d < dist) best = s, dist = d;
  }
  return best;
}

void trace_region(const BandWork& w, int32_t r, bool upper) {
  const int32_t S = w.samples, rows = w.ctx->rows, width = w.ctx->width;
  int32_t anchors[kBandMaxSamples], run_first[kBandMaxSamples], run_last[kBandMaxSamples];
  find_anchors(w, r, anchors, run_first, run_last);
  auto special = [&](int32_t k) { return upper ? run_first[k] : run_last[k]; };
  auto end_candidate = [&](int32_t k) {
    // An end sample counts only where the number of regions matches the mean; elsewhere region r
    // may not be the same white band.
    if (w.region_count[w.w[k]] != w.mean_regions) return -1;
    return anchors[k] >= 0 ? anchors[k] : special(k);
  };
  const int32_t A = end_candidate(0);
  const int32_t B = end_candidate(S - 1);
  auto near_search = [&](int32_t i) {
    const int32_t top = w.E[r][i] == -1 ? 0 : w.E[r][i];
    const int32_t bottom = w.F[r][i] == -1 ? rows - 1 : w.F[r][i];
    // Searches from the region's border next to the text line: its bottom for the upper limit, its
    // top for the lower.
    return nearest_at(w, i, top, bottom, upper ? bottom : top);
  };
  int32_t C = -1, D = -1;
  if (A < 0)
    for (int32_t i = 0; i < 4 && i < S && C < 0; ++i) C = near_search(i);
  // With nine samples, C tries 0 to 3 and D tries 8 down to 5, so the middle sample is left out.
  if (B < 0)
    for (int32_t i = S - 1; i >= 5 && D < 0; --i) D = near_search(i);
  auto keep = [&](int32_t s) {
    if (s < 0) return -1;
    const int32_t row = w.seg[s].row;
    // Rejects starts on the wrong side of the band: of 100 rows, an upper path may not start below
    // row 80, nor a lower path above row 20.
    return (upper ? row > 4 * rows / 5 : row < rows / 5) ? -1 : s;
  };
  const int32_t cand[4] = {keep(A), keep(B), keep(C), keep(D)};
  // A gap across the full width already touches both edges, so each trace from it ends on its
  // first step.
  auto whole = [&](int32_t s) { return s >= 0 && w.seg[s].position == 0 && w.seg[s].length == width; };
  int32_t start = -1;
  if (whole(cand[0]))
    start = cand[0];
  else if (whole(cand[2]))
    start = cand[2];
  for (int32_t i = 0; i < 4 && start < 0; ++i) start = cand[i];
  // Last resort by table order: of 9 segments, index 3 for the upper path and 6 for the lower.
  if (start < 0) start = upper ? w.segments / 3 : 2 * w.segments / 3;
  if (start < 0 || start >= w.segments) return;
  Tracer t{w, *w.ctx, upper};
  t.trace(anchors, start, kBandTowardLarger);
  t.trace(anchors, start, kBandTowardZero);
}

}  // namespace

// The order of a and c matters, because a scan towards zero stops at the start of c while a scan
// towards larger positions stops at the end of a.
int32_t band_connect(const BandWork& w, const BandSegment& a, const BandSegment& c, int32_t direction,
                     int32_t bound) {
  if (a.row == c.row) return -1;
  const BandContext& ctx = *w.ctx;
  const int32_t r0 = a.row < c.row ? a.row : c.row, r1 = a.row < c.row ? c.row : a.row;
  // Rounded up, so the channel is at least as many pixels wide as the rows are apart: 9 rows need
  // 2 byte columns, or 16 pixels.
  const int32_t need = (r1 - r0 + 7) / 8;
  auto connects = [&](int32_t x) {
    if (x < 0 || x >= ctx.width) return false;
    const int64_t col = ctx.stride - 1 - (ctx.trim_offset + x);
    // Tests rows r0 to r1 - 1; the lower segment's own row is not read.
    for (int32_t r = r0; r < r1; ++r)
      if (ctx.bitmap[int64_t(r) * ctx.stride + col] != 0) return false;
    return true;
  };
  int32_t from, to;
  if (direction == kBandTowardZero) {
    from = seg_end(a) - 1;
    if (seg_end(c) - 1 < from) from = seg_end(c) - 1;
    if (bound < from) from = bound;
    to = c.position;
    // When c touches the edge, the scan stops at the smaller of the two middles instead: c of
    // length 20 at 0 gives 10, a of length 8 at 4 gives 8, so it stops at 8.
    if (c.position == 0) {
      to = c.length / 2;
      if (a.position + a.length / 2 < to) to = a.position + a.length / 2;
    }
  } else {
    from = a.position > c.position ? a.position : c.position;
    if (bound > from) from = bound;
    to = seg_end(a) - 1;
    // The mirrored case at the far edge, stopping at the larger middle.
    if (seg_end(a) >= ctx.width) {
      const int32_t ca = a.position + a.length / 2, cc = c.position + c.length / 2;
      to = ca > cc ? ca : cc;
    }
  }
  const int32_t step = direction == kBandTowardZero ? -1 : 1;
  int32_t run = 0, start = -1;
  for (int32_t x = from; step > 0 ? x <= to : x >= to; x += step) {
    if (!connects(x)) {
      run = 0;
      continue;
    }
    if (run++ == 0) start = x;
    // Returns the column where the run began, not where it was completed: scanning down with need
    // 2, free columns 29 and 28 return 29.
    if (run == need) return start;
  }
  return -1;
}

// Covers one side only, from the start segment's middle column; a full path takes one call per
// direction. A start outside the table does nothing.
void band_trace(const BandWork& work, const int32_t* anchors, int32_t start, int32_t direction, bool upper) {
  if (start < 0 || start >= work.segments) return;
  Tracer t{work, *work.ctx, upper};
  t.trace(anchors, start, direction);
}

// With no segments or a negative b, both limits stay untouched. Without a region below the line,
// only the upper limit is traced. The tables have kBandRegionRows rows, so b must be below that,
// and b = 9 leaves no room for a lower region.
void band_trace_limits(const BandWork& work, int32_t b, int32_t n) {
  if (work.segments <= 0 || b < 0) return;
  trace_region(work, b, true);
  if (b + 1 < n && b + 1 < kBandRegionRows) trace_region(work, b + 1, false);
}
