// Candidate zones from layout blocks (see zone_outline.h).
#include "engine/pageanalysis/zone_outline.h"

#include <algorithm>
#include <cstring>

#include "engine/base/err.h"
#include "engine/pageanalysis/zr_blocks.h"

namespace {

// Turns layout blocks into candidate zones with stepped outlines. Each usable block gets a left
// and right end per pixel row, stored as segments chained down the zone. Once all blocks are done,
// the segments are sorted together, overlaps between zones are split, the sides are straightened,
// short notches are filled, and each chain is traced into edges. Until that last step a zone's
// first_sorted and last_sorted hold its first segment's index, so everything that works on
// segments must run before the outline is built.
constexpr int32_t kErrMemory = 145;
constexpr int32_t kErrList = 33;
constexpr int32_t kErrRecord = 34;
constexpr int32_t kErrSortSegments = 339;
constexpr int32_t kErrSortEdges = 340;

constexpr int32_t kWidenAcross = 2;       // pixels added left and right of a component
constexpr int32_t kWidenDown = 4;         // rows added above and below
constexpr int32_t kKeepApart = 2;         // half the gap between two zones on one row
constexpr int32_t kNeighbourMargin = 16;  // nearest a segment end comes to another zone
constexpr int32_t kNotchRows = 32;        // shorter notches are filled
// This is 32767 squared, the number of indexes that two fields can hold with a base of 32767. The
// highest one splits into 32766 and 32766, which both fit 16 bits.
constexpr int64_t kSegmentCapacity = 1073676289;
constexpr int32_t kSplitBase = 32767;     // first-segment index split across two fields

// Reports the error and returns -1, so a caller can leave with the result directly.
int32_t fail(int32_t code) {
  err_report(kModPage, kSevError, code);
  return -1;
}

ZoneRowSegment* seg(RecordPool32* s, int32_t n) { return static_cast<ZoneRowSegment*>(pool32_item(s, n)); }

// The left (or right) end of a segment.
int16_t& seg_end(RecordPool32* s, int32_t n, bool left) { return left ? seg(s, n)->left : seg(s, n)->right; }

// Runs fn(zone, first segment, left) for the left and then the right side of every zone.
template <typename F>
void each_zone_side(RecordPool* zones, F&& fn) {
  for (int16_t zi = pool_first(zones); zi >= 0; zi = pool_next(zones, zi)) {
    const ZoneRecord* z = zl_zone(zones, zi);
    for (const bool left : {true, false}) fn(z, az_zone_first_segment(z), left);
  }
}

// Borrows the two edge fields for a segment index too large for one of them: 40000 is stored as 1
// and 7233, and az_zone_first_segment puts it together again.
void set_first_segment(ZoneRecord* z, int32_t n) {
  z->first_sorted = int16_t(n / kSplitBase);
  z->last_sorted = int16_t(n % kSplitBase);
}

// True when the page between two positions of a turned-frame row holds no ink: for a left
// end moving from x to v (left true) or a right end moving from x to v.
bool empty_between(const ZoneInkImage* im, int32_t y, int32_t x, int32_t v, bool left) {
  if (!im || !im->rows) return true;
  // The colour value is also the bit value of background, so a clear byte is all ones when colour
  // is set and all zeros otherwise.
  const uint8_t bg = im->colour ? 0xFF : 0x00;
  const int32_t w = im->width, h = im->height, bpr = im->bytes_per_row;
  auto bytes_clear = [&](int32_t page_row, int32_t b0, int32_t b1) {  // bytes b0 .. b1 - 1
    if (page_row < 0 || page_row >= h) return true;
    const uint8_t* r = im->rows + size_t(page_row) * size_t(bpr);
    for (int32_t b = std::max(b0, 0); b < std::min(b1, bpr); ++b)
      if (r[b] != bg) return false;
    return true;
  };
  auto pixel_clear = [&](int32_t px, int32_t py) {
    if (px < 0 || py < 0 || px >= w || py >= h) return true;
    const int32_t bit = (im->rows[size_t(py) * size_t(bpr) + size_t(px / 8)] >> (7 - px % 8)) & 1;
    return bit == im->colour;
  };
  const int32_t a = left ? v : x, b = left ? x : v;  // positions a .. b - 1 of the turned row
  switch (im->orientation) {
    case 0:
      // Upright rows are tested by whole bytes, leaving out the byte that holds x on a left move,
      // as it may contain the zone's own ink. Moving left from 100 to 80 tests bytes 10 and 11,
      // pixels 80 to 95; moving right from 100 to 120 tests bytes 13 and 14.
      return left ? bytes_clear(y, v / 8, x / 8) : bytes_clear(y, (x + 7) / 8, v / 8);
    case 2:
      return left ? bytes_clear(h - y, (w - x) / 8 + 1, (w - v) / 8 + 1)
                  : bytes_clear(h - y, (w - v) / 8 + 1, (w - x - 7) / 8 + 1);
    case 1:
      // For a quarter turn, a row of the turned frame runs along a column of the page, so its
      // pixels lie in different bytes and are tested one by one.
      for (int32_t p = a; p < b; ++p)
        if (!pixel_clear(w - y, p)) return false;
      return true;
    default:
      for (int32_t p = a; p < b; ++p)
        if (!pixel_clear(y, h - p)) return false;
      return true;
  }
}

// The fill of runs of uncovered rows (value `empty`) between covered ones: each run takes
// the smaller (larger when `take_max`) end of its two neighbours; a run shorter than 4 rows
// spreads the value over s = (5 - length) / 2 more rows either side (outward only).
void fill_between_lines(int16_t* ends, int32_t first, int32_t last, int16_t empty, bool take_max) {
  for (int32_t y = first; y <= last;) {
    if (ends[y] != empty) {
      ++y;
      continue;
    }
    int32_t e = y;
    while (e <= last && ends[e] == empty) ++e;
    if (y == first || e > last) {  // no covered row on one side: nothing to take
      y = e;
      continue;
    }
    const int16_t above = ends[y - 1], below = ends[e];
    const int16_t value = take_max ? std::max(above, below) : std::min(above, below);
    // Runs of 1, 2 and 3 rows spread by 2, 1 and 1 rows, longer ones not at all. With left ends
    // 100 above and 120 below a gap of 2 rows, the gap gets 100 and the row below it also moves to
    // 100.
    const int32_t run = e - y, s = run >= 4 ? 0 : (5 - run) / 2;
    for (int32_t k = std::max(first, y - s); k < std::min(last + 1, e + s); ++k)
      ends[k] = ends[k] == empty ? value : take_max ? std::max(ends[k], value) : std::min(ends[k], value);
    y = e;
  }
}

// Adds an edge to a zone; false after report 34.
bool add_edge(RecordPool* zones, RecordPool* edges, int16_t z, int32_t y, int32_t x0, int32_t x1) {
  // Negative values are refused before the casts, which would turn them into large positive
  // coordinates.
  if (y < 0 || x0 < 0 || x1 < 0 || zl_add_edge(zones, edges, uint16_t(z), uint16_t(y), uint16_t(x0), uint16_t(x1)) != 0) {
    fail(kErrRecord);
    return false;
  }
  return true;
}

// The outline of one zone from its segments, joined, sorted and boxed. 0 or -1 (reported).
int32_t build_outline(const AllocatorTable* at, RecordPool* zones, RecordPool* edges, int16_t z,
                      RecordPool32* segments) {
  // The segment index has to be read before the two fields are reset, because they are its only
  // store.
  const int32_t first = az_zone_first_segment(zl_zone(zones, z));
  ZoneRecord* zr = zl_zone(zones, z);
  zr->first_sorted = zr->last_sorted = -1;
  int32_t last = first;
  while (seg(segments, last)->next_segment >= 0) last = seg(segments, last)->next_segment;
  const ZoneRowSegment top = *seg(segments, first);
  if (!add_edge(zones, edges, z, top.row, top.right, top.left)) return -1;
  for (int32_t s = top.next_segment, p = top.left; s >= 0; s = seg(segments, s)->next_segment) {
    const ZoneRowSegment* c = seg(segments, s);
    // A step inward belongs to the last row of the wider part, hence row - 1, and a step outward
    // to the first row of the new part. Going up the right side below, the same rule gives row +
    // 1.
    if (c->left != p && !add_edge(zones, edges, z, c->left > p ? c->row - 1 : c->row, p, c->left)) return -1;
    p = c->left;
  }
  const ZoneRowSegment bottom = *seg(segments, last);
  if (!add_edge(zones, edges, z, bottom.row, bottom.left, bottom.right)) return -1;
  for (int32_t s = bottom.prev_segment, p = bottom.right; s >= 0; s = seg(segments, s)->prev_segment) {
    const ZoneRowSegment* c = seg(segments, s);
    if (c->right != p && !add_edge(zones, edges, z, c->right < p ? c->row + 1 : c->row, p, c->right)) return -1;
    p = c->right;
  }
  zr = zl_zone(zones, z);
  az_join_zone_edges(zr, edges);
  for (int16_t e = zr->first_edge, k = 0; e >= 0 && k < zr->edge_count; ++k) {
    ZoneEdge* ed = static_cast<ZoneEdge*>(pool_item(edges, e));
    // Edges running left to right have the zone above them, and these are moved up one row: a zone
    // whose last segment is on row 80 gets its bottom edge at 79.
    if (ed->x0 < ed->x1) ed->y = int16_t(ed->y - 1);
    e = ed->next_walk;
  }
  // The shift can bring two consecutive edges onto the same row, so they are joined again before
  // sorting.
  az_join_zone_edges(zr, edges);
  if (zl_zone_sort_edges(at, zr, edges) != 0) return fail(kErrSortSegments);
  return 0;
}

// Zone record fields of a new candidate made from block `b`.
void init_zone(ZoneRecord* z, int16_t slot, const BlockRecord* b, int32_t colour, int32_t skew) {
  z->order = slot;
  z->type = (b->kind & kBlockBitCells) ? 2 : 0;
  z->layout1 = int16_t(colour);
  z->layout2 = int16_t(skew);
  z->stream_mark = 0;
  z->direction = uint8_t(b->direction);
  z->first_child = b->first_child;
  z->child_count = b->child_count;
  // The box starts inside out, so the first segment's minimum and maximum replace all four values.
  z->x0 = z->y0 = 32767;
  z->x1 = z->y1 = -32767;
}

}  // namespace

// Valid only while the fields still hold a segment index; after build_outline they describe edges.
int32_t az_zone_first_segment(const ZoneRecord* zone) {
  return zone->first_sorted * kSplitBase + zone->last_sorted;
}

// The farthest left the segment may reach. It relies on the sorted pool, where the previous item
// is the left neighbour if it is on the same row. With left at 100, a neighbour ending at 60 gives
// 76, while one ending at 90 gives 100, so the end cannot move.
int32_t az_left_edge_limit(const ZoneRecord* zone, RecordPool32* segments, int32_t segment) {
  const ZoneRowSegment* s = seg(segments, segment);
  const int32_t before = pool32_prev(segments, segment);
  if (before >= 0 && seg(segments, before)->row == s->row)
    return std::min<int32_t>(s->left, seg(segments, before)->right + kNeighbourMargin);
  return zone->x0;
}

// Mirror of the left limit: with right at 200, a next segment starting at 250 gives 234 and one
// starting at 210 gives 200. With no neighbour on the row, the zone's box is the limit.
int32_t az_right_edge_limit(const ZoneRecord* zone, RecordPool32* segments, int32_t segment) {
  const ZoneRowSegment* s = seg(segments, segment);
  const int32_t after = pool32_next(segments, segment);
  if (after >= 0 && seg(segments, after)->row == s->row)
    return std::max<int32_t>(s->right, seg(segments, after)->left - kNeighbourMargin);
  return zone->x1;
}

// Pulls ends outward to line up with ends further out, so a ragged side becomes a few long steps.
// Left ends of 10, 14 and 12 all become 10 if no neighbour or ink is in the way; ink beside the 14
// stops the spread there, and the 12 is then tried as a level of its own.
void az_straighten_zone_edges(RecordPool* zones, RecordPool32* segments, const ZoneInkImage* image) {
  each_zone_side(zones, [&](const ZoneRecord* z, int32_t first, bool left) {
    auto end = [&](int32_t s) -> int16_t& { return seg_end(segments, s, left); };
    // Passed: already at v or further out. Blocked: limit or ink in the way.
    auto passed = [&](int32_t s, int32_t v) { return left ? end(s) <= v : end(s) >= v; };
    auto blocked = [&](int32_t s, int32_t v) {
      const int32_t limit = left ? az_left_edge_limit(z, segments, s) : az_right_edge_limit(z, segments, s);
      if (left ? v < limit : v > limit) return true;
      return !empty_between(image, seg(segments, s)->row, end(s), v, left);
    };
    bool have_level = false;
    int32_t level = 0;
    for (;;) {
      // The next level: the smallest left end above the last (largest right end below).
      bool found = false;
      int32_t v = 0;
      for (int32_t s = first; s >= 0; s = seg(segments, s)->next_segment) {
        const int32_t e = end(s);
        // Levels go strictly from the outermost inward, so each value is handled once and the loop
        // ends. They are looked up afresh each time because the spreading changes the ends.
        if (have_level && (left ? e <= level : e >= level)) continue;
        if (!found || (left ? e < v : e > v)) v = e, found = true;
      }
      if (!found) break;
      have_level = true, level = v;
      int32_t s = first;
      while (s >= 0 && end(s) != v) s = seg(segments, s)->next_segment;
      while (s >= 0) {
        for (int32_t u = seg(segments, s)->prev_segment; u >= 0; u = seg(segments, u)->prev_segment) {
          if (passed(u, v)) continue;
          // A blocked segment ends the spread instead of being jumped over, so a level does not
          // carry on behind an obstacle. Segments already further out are passed over.
          if (blocked(u, v)) break;
          end(u) = int16_t(v);
        }
        int32_t d = seg(segments, s)->next_segment;
        for (; d >= 0; d = seg(segments, d)->next_segment) {
          if (passed(d, v)) continue;
          if (blocked(d, v)) break;
          end(d) = int16_t(v);
        }
        // On from the next segment further down that stands at the level.
        while (d >= 0 && end(d) != v) d = seg(segments, d)->next_segment;
        s = d;
      }
    }
  });
}

// Fills short dents in a side, without looking at the ink. Returns 1 if any end moved, which tells
// the caller that another straightening pass is worthwhile.
int32_t az_fill_edge_notches(RecordPool* zones, RecordPool32* segments) {
  int32_t changed = 0;
  each_zone_side(zones, [&](const ZoneRecord* z, int32_t first, bool left) {
    auto end = [&](int32_t s) -> int16_t& { return seg_end(segments, s, left); };
    auto inward = [&](int32_t e, int32_t a) { return left ? e > a : e < a; };
    int32_t s = seg(segments, first)->next_segment;
    while (s >= 0) {
      const int32_t above = seg(segments, s)->prev_segment;
      const int32_t a = end(above), e = end(s);
      if (!inward(e, a)) {
        s = seg(segments, s)->next_segment;
        continue;
      }
      // The run of segments at e; its count falls to 0 at a segment that may not reach a.
      int32_t count = 0, t = s;
      bool reachable = true;
      for (; t >= 0 && end(t) == e; t = seg(segments, t)->next_segment) {
        const int32_t limit = left ? az_left_edge_limit(z, segments, t) : az_right_edge_limit(z, segments, t);
        // One segment that cannot reach the end above it disqualifies the whole run, since filling
        // part of it would only make a new step.
        if (left ? limit > a : limit < a) {
          reachable = false;
          break;
        }
        ++count;
      }
      if (!reachable) count = 0;
      // A run that is still indented at the zone's last segment has no lower side, so it is not a
      // notch and the side is finished.
      if (t < 0) break;  // the run reaches the zone's last segment
      const int32_t c = end(t);
      if (count > 0 && count < kNotchRows && (left ? c < e : c > e)) {
        // Fills up to the less protruding of the two neighbours. Left ends of 10, then five of 20,
        // then 14 give 14 for the five, so the fill does not stick out past the segment below.
        const int16_t fillv = int16_t(left ? std::max(a, c) : std::min(a, c));
        for (int32_t u = s, k = 0; k < count; u = seg(segments, u)->next_segment, ++k) end(u) = fillv;
        changed = 1;
        s = seg(segments, first)->next_segment;  // examine the zone again from its top
        continue;
      }
      // If the very first segment of the run was out of reach, t is still s, and one step on is
      // needed or the loop would never advance.
      s = t == s ? seg(segments, t)->next_segment : t;
    }
  });
  return changed;
}

// Merges consecutive edges on one row, then drops those of zero length. Edges 20 to 10 and 10 to
// 30 become 20 to 30; 20 to 10 and 10 to 20 become 20 to 20 and disappear. The order matters,
// because merging is what creates the empty ones.
int32_t az_join_zone_edges(ZoneRecord* zone, RecordPool* edges) {
  auto edge = [&](int16_t e) { return static_cast<ZoneEdge*>(pool_item(edges, e)); };
  // Unlinks edge e (whose predecessor in the walk is prev) and removes it.
  auto drop = [&](int16_t prev, int16_t e) {
    // The successor is read before the edge is removed, and it is returned so that the loops can
    // go on from it.
    const int16_t next = edge(e)->next_walk;
    if (prev >= 0) edge(prev)->next_walk = next;
    else zone->first_edge = next;
    if (zone->last_edge == e) zone->last_edge = prev;
    pool_remove(edges, e);
    --zone->edge_count;
    return next;
  };
  int16_t kept = zone->first_edge;
  for (int16_t e = kept >= 0 ? edge(kept)->next_walk : -1; e >= 0;) {
    if (edge(e)->y == edge(kept)->y) {
      edge(kept)->x1 = edge(e)->x1;
      e = drop(kept, e);
    } else {
      kept = e;
      e = edge(e)->next_walk;
    }
  }
  for (int16_t e = zone->first_edge, prev = -1; e >= 0;) {
    if (edge(e)->x0 == edge(e)->x1) {
      e = drop(prev, e);
    } else {
      prev = e;
      e = edge(e)->next_walk;
    }
  }
  return 0;
}

// Returns 1 when there is no block other than frames, and in that case nothing is allocated or
// changed.
int32_t az_zones_from_blocks(const LayoutContext* ctx, int32_t colour, int32_t skew, int32_t orientation,
                             const uint8_t* rows, int32_t height, int32_t width, int32_t bytes_per_row,
                             int32_t left, int32_t right, int32_t top, int32_t bottom, RecordPool* blocks,
                             RecordPool* cells, RecordPool* lines, RecordPool* components, RecordPool* zones,
                             RecordPool* edges) {
  if (!ctx || !blocks || !zones || !edges) return -1;
  bool any = false;
  for (int16_t b = pool_first(blocks); b >= 0 && !any; b = pool_next(blocks, b))
    any = !(lay_block(blocks, b)->kind & kBlockBitFrame);
  if (!any) return 1;
  const AllocatorTable* at = ctx->alloc;
  const int32_t span = std::max(bottom - top, 1);
  // Both arrays share one allocation, with rights as its second half, so only lefts is ever freed.
  // Block rows are clipped to top..bottom, so span entries are enough for any block.
  auto* lefts = static_cast<int16_t*>(eng_block_alloc(at, 2 * span * int32_t(sizeof(int16_t))));
  if (!lefts) return fail(kErrMemory);
  int16_t* rights = lefts + span;
  RecordPool32* segments = pool32_create(at, 256, int32_t(sizeof(ZoneRowSegment)));
  if (!segments) {
    eng_block_free(at, lefts);
    return fail(kErrList);
  }
  auto done = [&](int32_t code) {
    pool32_destroy(segments);
    eng_block_free(at, lefts);
    return code ? fail(code) : 0;
  };
  // Outlines are built for the zones after this one, which relies on new zones being appended to
  // the list.
  const int16_t before = pool_last(zones);
  int64_t made = 0;
  for (int16_t b = pool_first(blocks); b >= 0;) {
    int16_t next = pool_next(blocks, b);
    const BlockRecord block = *lay_block(blocks, b);
    if (block.kind & kBlockBitFrame) {
      b = next;
      continue;
    }
    const int32_t L = std::max(block.x0 - kWidenAcross, left), R = std::min(block.x1 + kWidenAcross, right);
    const int32_t T = std::max(block.y0 - kWidenDown, top), B = std::min(block.y1 + kWidenDown, bottom);
    int32_t first_row = 0, last_row = -1;  // rows used, relative to T
    if (B <= T || R <= L) {
      last_row = -1;
    } else if (block.child_count == 0) {
      // A block without children has no components to follow, so it becomes a plain rectangle.
      for (int32_t y = 0; y < B - T; ++y) lefts[y] = int16_t(L), rights[y] = int16_t(R);
      first_row = 0, last_row = B - T - 1;
    } else {
      // The ends start swapped so that the first component on a row replaces both. The same
      // values, R for left and L for right, then mark the rows that no component covers.
      for (int32_t y = 0; y < B - T; ++y) lefts[y] = int16_t(R), rights[y] = int16_t(L);
      int32_t lo = 32767, hi = -1;
      auto widen_line = [&](int16_t line) {
        for (int16_t c = lay_line(lines, line)->first; c >= 0; c = lay_comp(components, c)->next_member) {
          const ComponentBox* cb = lay_comp(components, c);
          const int32_t cl = std::max(cb->x0 - kWidenAcross, left), cr = std::min(cb->x1 + kWidenAcross, right);
          const int32_t ct = std::max(std::max(cb->y0 - kWidenDown, top), T);
          // The rows are also clipped to the block's own range T..B, which keeps the index y - T
          // inside the arrays.
          const int32_t cbt = std::min(std::min(cb->y1 + kWidenDown, bottom), B);
          for (int32_t y = ct; y < cbt; ++y) {
            lefts[y - T] = int16_t(std::min<int32_t>(lefts[y - T], cl));
            rights[y - T] = int16_t(std::max<int32_t>(rights[y - T], cr));
          }
          if (cbt > ct) lo = std::min(lo, ct - T), hi = std::max(hi, cbt - 1 - T);
        }
      };
      // A block with cells has one more level: its children are cells, each with its own list of
      // lines.
      if (block.kind & kBlockBitCells) {
        for (int16_t c = block.first_child; c >= 0; c = lay_rec<CellRecord>(cells, c)->next_cell)
          for (int16_t l = lay_rec<CellRecord>(cells, c)->first_line; l >= 0; l = lay_line(lines, l)->next_line)
            widen_line(l);
      } else {
        for (int16_t l = block.first_child; l >= 0; l = lay_line(lines, l)->next_line) widen_line(l);
      }
      if (hi >= 0) first_row = lo, last_row = hi;
    }
    if (last_row < first_row) {  // no component: no zone
      b = next;
      continue;
    }
    if (int64_t(last_row - first_row + 1) + made > kSegmentCapacity) {
      // When the segment indexes would run out, this block and all later ones except frames are
      // deleted, and the zones made so far are still completed.
      for (int16_t d = b; d >= 0;) {
        const int16_t dn = pool_next(blocks, d);
        if (!(lay_block(blocks, d)->kind & kBlockBitFrame)) zr_delete_block(blocks, d, cells, lines, components);
        d = dn;
      }
      break;
    }
    if (block.child_count != 0) {
      fill_between_lines(lefts, first_row, last_row, int16_t(R), false);
      fill_between_lines(rights, first_row, last_row, int16_t(L), true);
      for (int32_t y = first_row; y <= last_row; ++y)
        if (lefts[y] >= rights[y]) {
          // Crossed ends are replaced by a strip 4 pixels wide around their middle: left 104 and
          // right 100 become 100 and 104. Later steps need left below right.
          const int32_t m = (lefts[y] + rights[y]) / 2;
          lefts[y] = int16_t(m - kKeepApart), rights[y] = int16_t(m + kKeepApart);
        }
    }
    int16_t z = -1;
    int32_t prev = -1;
    // Segments start at the second used row, so a block with a single used row produces no zone.
    for (int32_t y = first_row + 1; y <= last_row; ++y) {
      const int32_t n = pool32_insert(segments, -2);
      if (n < 0) return done(kErrRecord);
      // The zone is created with its first segment, because its index must be stored in the new
      // record at once.
      if (z < 0) {
        if (zl_add_zone(zones, (block.kind & kBlockBitCells) ? 2 : 0, 0, &z) != 0) return done(kErrRecord);
        init_zone(zl_zone(zones, z), z, &block, colour, skew);
        set_first_segment(zl_zone(zones, z), n);
      }
      ZoneRowSegment* s = seg(segments, n);
      s->left = lefts[y], s->right = rights[y], s->row = int16_t(T + y), s->zone = z;
      s->prev_segment = prev, s->next_segment = -1;
      if (prev >= 0) seg(segments, prev)->next_segment = n;
      prev = n;
      ZoneRecord* zr = zl_zone(zones, z);
      zr->x0 = std::min(zr->x0, s->left), zr->x1 = std::max(zr->x1, s->right);
      // The lower end of the box is exclusive, hence row + 1.
      zr->y0 = std::min<int16_t>(zr->y0, s->row), zr->y1 = std::max<int16_t>(zr->y1, int16_t(s->row + 1));
      ++made;
    }
    b = next;
  }
  // Sorting puts segments of different zones on the same row next to each other, which the split
  // below and both limit functions depend on. The chains inside a zone are held by index, so the
  // sort must leave each index naming the same segment.
  if (zl_sort_blocks32(at, segments) != 0) return done(kErrSortSegments);
  // Two zones overlapping on a row are split at the middle, 4 pixels apart.
  for (int32_t s = pool32_first(segments); s >= 0; s = pool32_next(segments, s)) {
    const int32_t t = pool32_next(segments, s);
    if (t < 0) break;
    ZoneRowSegment *a = seg(segments, s), *n = seg(segments, t);
    if (a->row != n->row || n->left >= a->right) continue;
    // The split is at the middle of the shared stretch, or of the second segment if it lies inside
    // the first. 0..100 and 80..150 split at 90 into 0..88 and 92..150; 0..100 and 40..60 split at
    // 50.
    const int32_t m = n->right < a->right ? (n->left + n->right) / 2 : (n->left + a->right) / 2;
    a->right = int16_t(m - kKeepApart);
    n->left = int16_t(m + kKeepApart);
  }
  const ZoneInkImage image{rows, height, width, bytes_per_row, colour, orientation};
  az_straighten_zone_edges(zones, segments, &image);
  // Filling a notch can create new levels for the neighbouring rows, so the sides are straightened
  // and filled once more, but only once.
  if (az_fill_edge_notches(zones, segments)) {
    az_straighten_zone_edges(zones, segments, &image);
    az_fill_edge_notches(zones, segments);
  }
  // This has to come last of the segment steps, since it overwrites the segment index kept in each
  // zone.
  for (int16_t zi = before >= 0 ? pool_next(zones, before) : pool_first(zones); zi >= 0; zi = pool_next(zones, zi))
    if (build_outline(at, zones, edges, zi, segments) != 0) return done(0);
  pool32_destroy(segments);
  eng_block_free(at, lefts);
  // The working memory is already released here, so a failure goes straight to fail; done would
  // free it a second time.
  if (zl_sort_by_top_minx(at, edges) != 0) return fail(kErrSortEdges);
  return 0;
}
