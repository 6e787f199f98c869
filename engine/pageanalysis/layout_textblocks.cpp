// Side-by-side line joining and block growth from provisional lines.
#include "engine/pageanalysis/layout_textblocks.h"

#include <algorithm>

#include "engine/base/err.h"
#include "engine/pageanalysis/layout_blocks.h"
#include "engine/pageanalysis/layout_asianblocks.h"
#include "engine/pageanalysis/layout_lines.h"

namespace {

constexpr int32_t kErrRecord = 34;
constexpr int32_t kErrNoStorage = 35;
// Reported when a text block has no line, or when its component chain does not have the length its
// lines' counts promise.
constexpr int32_t kErrChain = 296;

void report(int32_t code) { err_report(kModPage, kSevError, code); }

// At least 1, because block growth divides by these heights.
inline int32_t height_of(const LineRecord* l) { return std::max<int32_t>(1, l->typical_height); }
// A line short enough for its tallest component to be text of one line.
inline bool plain(const LineRecord* l) { return l->y1 - l->y0 < 2 * l->largest_height; }
// Signed gap of line q to line r (negative when they overlap).
inline int32_t sgap(const LineRecord* q, const LineRecord* r) { return q->x0 < r->x1 ? r->x0 - q->x1 : q->x0 - r->x1; }

// The column edge next to line `from` among the lines reached from it (back or forward):
// the least x0 (left = false) or greatest x1 (left = true) of the lines close to it.
int32_t column_edge(RecordPool* lines, int16_t from, bool forward, bool left, int32_t e, bool* found) {
  const LineRecord* f = lay_line(lines, from);
  // The edge starts from the line itself, so neighbours can only push it further into the gap
  // between the columns.
  int32_t edge = left ? f->x1 : f->x0;
  for (int16_t q = forward ? pool_next(lines, from) : pool_prev(lines, from); q >= 0;
       q = forward ? pool_next(lines, q) : pool_prev(lines, q)) {
    const LineRecord* ql = lay_line(lines, q);
    // Lines more than 4 * e away vertically end the walk; going forward this relies on the list
    // being ordered by y0.
    if (forward ? ql->y0 > f->y1 + 4 * e : ql->y1 + 4 * e < f->y0) break;
    // A line e or more to the side belongs to another column. found is only ever set here, so one
    // flag can serve two calls, and the caller has to clear it before a new pair.
    if (sgap(ql, f) >= e) continue;
    *found = true;
    edge = left ? std::max<int32_t>(edge, ql->x1) : std::min<int32_t>(edge, ql->x0);
  }
  return edge;
}

// Whether lines S and P, d apart, are one text line.
bool joins(RecordPool* lines, int16_t s, int16_t p, int32_t d, int32_t e) {
  // Overlapping lines have a negative d and join here as well.
  if (d < e) return true;
  // A gap of e to 2 * e may be a wide word space or a column gutter, and the neighbouring lines
  // decide. With e = 20 and d = 30, lines above that reach 15 pixels into the gap leave a gutter
  // of 15, which is no column boundary on that side.
  if (d < 2 * e) {
    const LineRecord* sl = lay_line(lines, s);
    const LineRecord* pl = lay_line(lines, p);
    const int16_t right = pl->x0 > sl->x0 ? p : s, left = right == p ? s : p;
    bool found = false;
    int32_t gutter = column_edge(lines, right, false, false, e, &found) - column_edge(lines, left, false, true, e, &found);
    // The lines before S and P did not show a gutter, so those after them are asked; if they show
    // none either, the two lines join.
    if (!(gutter >= e && found)) {
      found = false;
      gutter = column_edge(lines, right, true, false, e, &found) - column_edge(lines, left, true, true, e, &found);
      if (gutter < e || !found) return true;
    }
    d = gutter;
  }
  const LineRecord* sl = lay_line(lines, s);
  const LineRecord* pl = lay_line(lines, p);
  // On every path that gets here d is at least e, so only lines with letters taller than that can
  // still join.
  const int32_t hp = height_of(pl), hs = height_of(sl), mp = pl->largest_height, ms = sl->largest_height;
  int32_t g;
  if (hp < hs) {
    // The limit is the lesser height, reduced when its line has no component as tall as the other
    // line's height, but not below half. With hp = 20, hs = 30 and mp = 24 it is 400 / 26 = 15;
    // with hp = 10 and mp = 12, 100 / 28 = 3 is raised to 5.
    g = mp >= hs ? hp : hp * hp / std::max(1, hs + hp - mp);
    if (2 * g < hp) g = hp / 2;
  } else {
    g = ms >= hp ? hs : hs * hs / std::max(1, hp + hs - ms);
    if (2 * g < hs) g = hs / 2;
  }
  return d < g;
}

// Appends the absorbed line's components to the absorber and removes it.
void absorb_line(RecordPool* lines, RecordPool* components, int16_t into, int16_t from) {
  for (int16_t c = lay_line(lines, from)->first; c >= 0;) {
    // The link is read before the component joins the other line's chain, where next_member gets a
    // new meaning.
    const int16_t next = lay_comp(components, c)->next_member;
    lay_line_add_component(lines, into, components, c);
    c = next;
  }
  pool_remove(lines, from);
  // joins and plain read the heights, so they are brought up to date before the line is compared
  // again.
  blk_line_height(lay_line(lines, into), components);
}

int16_t new_block(RecordPool* blocks, RecordPool* lines, int16_t f) {
  const int16_t b = pool_insert(blocks, kPoolAppend);
  if (b < 0) return -1;
  LineRecord* l = lay_line(lines, f);
  BlockRecord* br = lay_block(blocks, b);
  // The assignment below overwrites the whole record, so the pool's own links are saved and put
  // back; without them the block would drop out of the list.
  const PoolLinks links{br->prev, br->next};
  *br = BlockRecord{links.prev, links.next, l->x0, l->x1, l->y0, l->y1, l->typical_height, 0,
                    {l->run_sum, l->fork_sum, l->pixel_sum, l->edge_sum}, f, -1, -1, f, 1, kBlockText};
  l->owner = b;
  l->prev_line = l->next_line = -1;
  return b;
}

// Moves every line of block `from` into block `into` and removes `from`.
void take_block(RecordPool* blocks, RecordPool* lines, int16_t into, int16_t from) {
  for (int16_t l = lay_block(blocks, from)->first_child; l >= 0;) {
    // Read first, since appending puts the line into the chain of the other block.
    const int16_t next = lay_line(lines, l)->next_line;
    blk_block_append_line(blocks, into, lines, l);
    l = next;
  }
  pool_remove(blocks, from);
}

// Small (pass 0) or narrow (pass 1) blocks take in the block of their nearest line.
void absorb_neighbours(RecordPool* blocks, RecordPool* lines, int32_t e, int32_t pass) {
  for (int16_t b = pool_first(blocks); b >= 0; b = pool_next(blocks, b)) {
    const BlockRecord* br = lay_block(blocks, b);
    const int32_t w = br->x1 - br->x0, h = br->y1 - br->y0;
    // With e = 20, pass 0 takes blocks under 20 in both directions and pass 1 those narrower than
    // 80, whatever their height.
    if (br->kind != kBlockText || (pass == 0 ? !(w < e && h < e) : !(w < 4 * e))) continue;
    const int32_t reach = pass == 0 ? e / 2 : 0;
    int16_t found = -1;
    // The search ends at the first line of the block that has a neighbour in reach, so a block
    // takes in at most one other block per pass.
    for (int16_t s = br->first_child; s >= 0 && found < 0; s = lay_line(lines, s)->next_line) {
      const LineRecord* sl = lay_line(lines, s);
      int16_t start = pool_first(lines);
      // Goes back to just after the nearest earlier line that ends above the reach of S, so that
      // the scan below can start there instead of at the head of the list.
      for (int16_t q = pool_prev(lines, s); q >= 0; q = pool_prev(lines, q)) {
        if (lay_line(lines, q)->y1 + reach < sl->y0) {
          start = pool_next(lines, q);
          break;
        }
        start = q;
      }
      int32_t best = pass == 0 ? e / 2 : 2 * e;
      for (int16_t p = start; p >= 0 && lay_line(lines, p)->y0 <= sl->y1 + reach; p = pool_next(lines, p)) {
        const LineRecord* pl = lay_line(lines, p);
        if (pl->owner == b || pl->owner < 0) continue;
        const int32_t hg = blk_gap(pl->x0, pl->x1, sl->x0, sl->x1), vg = blk_gap(pl->y0, pl->y1, sl->y0, sl->y1);
        // Pass 0 compares vertical gaps and only of lines with no column gap; the others get best
        // itself and so cannot win. Pass 1 compares column gaps of lines beside S.
        const int32_t v = pass == 0 ? (hg == 0 ? vg : best) : hg;
        if (v < best) best = v, found = p;
      }
    }
    // Block b survives and the neighbour's block is removed, which keeps the outer loop's
    // pool_next on b valid.
    if (found >= 0) take_block(blocks, lines, b, lay_line(lines, found)->owner);
  }
}

}  // namespace

int32_t blk_merge_side_lines(const LayoutContext* ctx, int32_t e, RecordPool* lines, RecordPool* components) {
  if (!ctx || !lines || !components) return -1;
  if (!lines->data || !components->data) {
    report(kErrNoStorage);
    return -1;
  }
  // All heights have to be known before the first comparison, since joins looks at both lines of a
  // pair.
  for (int16_t l = pool_first(lines); l >= 0; l = pool_next(lines, l)) blk_line_height(lay_line(lines, l), components);
  for (int16_t s = pool_first(lines); s >= 0;) {
    bool merged = false;
    if (plain(lay_line(lines, s))) {
      // The scan works on a copy of S, whose bounds fix the range of rows searched.
      const LineRecord sl = *lay_line(lines, s);
      int16_t start = pool_first(lines);
      for (int16_t q = pool_prev(lines, s); q >= 0; q = pool_prev(lines, q))
        if (lay_line(lines, q)->y1 < sl.y0) {
          start = q;
          break;
        }
      for (int16_t p = start; p >= 0 && lay_line(lines, p)->y0 < sl.y1; p = pool_next(lines, p)) {
        const LineRecord* pl = lay_line(lines, p);
        if (p == s || pl->y1 <= sl.y0 || !plain(pl)) continue;
        // Negative when the lines overlap or when P starts left of S and touches it, so such pairs
        // join at once.
        const int32_t d = pl->x1 < sl.x0 ? sl.x0 - pl->x1 : pl->x0 - sl.x1;
        if (!joins(lines, s, p, d, e)) continue;
        // The line with the higher top survives; its place in the list then still suits its y0,
        // and the scans that stop at the first line too far down stay correct.
        const int16_t into = pl->y0 < sl.y0 ? p : s, from = into == p ? s : p;
        absorb_line(lines, components, into, from);
        // The merged line is examined again, since it may now reach further lines. Each merge
        // removes a line, so this comes to an end.
        s = into;
        merged = true;
        break;
      }
    }
    if (!merged) s = pool_next(lines, s);
  }
  return 0;
}

int32_t blk_blocks_from_lines(const LayoutContext* ctx, int32_t e, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                              RecordPool* blocks, RecordPool* lines, RecordPool* components) {
  if (!ctx || !blocks || !lines || !components) return -1;
  // Blocks grow from each free line.
  for (int16_t f = pool_first(lines); f >= 0; f = pool_next(lines, f)) {
    if (lay_line(lines, f)->owner >= 0) continue;
    const int16_t b = new_block(blocks, lines, f);
    if (b < 0) {
      report(kErrRecord);
      return -1;
    }
    // The block's chain is also the work queue: lines appended during the scan are reached later
    // as S, until none adds another.
    for (int16_t s = f; s >= 0; s = lay_line(lines, s)->next_line) {
      for (int16_t p = pool_first(lines); p >= 0; p = pool_next(lines, p)) {
        const LineRecord* sl = lay_line(lines, s);
        const LineRecord* pl = lay_line(lines, p);
        if (pl->owner >= 0) continue;
        int32_t o = pl->y0 - sl->y1;
        const int32_t hs = height_of(sl), hp = height_of(pl);
        // Still the distance of P below S here, so with the list in y0 order the lines after P are
        // too far down as well.
        if (2 * o > 3 * hs) break;
        // P starts above the bottom of S, so o becomes the distance of P above S, negative when
        // their rows overlap.
        if (pl->y0 < sl->y1) o = sl->y0 - pl->y1;
        int32_t u;
        if (hs < hp) {
          // The reach shrinks as the heights differ, and the floor of half the lesser height holds
          // only when the smaller line is the upper one. A line of height 10 above one of 30 gets
          // 100 / 30 = 3, raised to 5; below it, 3 stays and the clamp makes it 4.
          u = hs * hs / hp;
          if (pl->y0 > sl->y1 && 2 * u < hs) u = hs / 2;
        } else {
          u = hp * hp / hs;
          if (pl->y1 < sl->y0 && 2 * u < hp) u = hp / 2;
        }
        u = std::min(std::max(u, 4), 2 * e);
        // Columns may be up to e apart, exclusive, and rows less than 1.5 * u: with u = 4 a
        // distance of 5 passes and 6 does not.
        if (!(sl->x0 < pl->x1 + e && pl->x0 < sl->x1 + e && 2 * o < 3 * u)) continue;
        // Copies taken before the append, as the space between the two lines is measured from them
        // afterwards.
        const LineRecord sv = *sl, pv = *pl;
        blk_block_append_line(blocks, b, lines, p);
        // The lines between S and P come along.
        const int32_t c = sv.y1 < pv.y0 ? sv.y1 : pv.y1, d = sv.y1 < pv.y0 ? pv.y0 : sv.y0;
        for (int16_t q = pool_first(lines); q >= 0 && lay_line(lines, q)->y0 <= d; q = pool_next(lines, q)) {
          const LineRecord* ql = lay_line(lines, q);
          if (ql->owner < 0 && ql->x0 < std::min(sv.x1, pv.x1) && ql->x1 > std::max(sv.x0, pv.x0) && c < ql->y0 &&
              ql->y1 < d)
            blk_block_append_line(blocks, b, lines, q);
        }
      }
    }
  }
  absorb_neighbours(blocks, lines, e, 0);
  absorb_neighbours(blocks, lines, e, 1);
  // Free components join the nearest line of a block, or leave.
  for (int16_t c = pool_first(components); c >= 0;) {
    // Read first, because the component may be removed from the pool below.
    const int16_t next = pool_next(components, c);
    const ComponentBox cb = *lay_comp(components, c);
    if (cb.owner == -1 && cb.x0 >= x0 && cb.x1 <= x1 && cb.y0 >= y0 && cb.y1 <= y1) {
      int32_t best = e;
      int16_t win = -1;
      for (int16_t b = pool_first(blocks); b >= 0; b = pool_next(blocks, b)) {
        // This cheap test on the block box spares the walk through the lines of blocks that are
        // too far away.
        const BlockRecord* br = lay_block(blocks, b);
        if (br->kind != kBlockText || blk_gap(br->x0, br->x1, cb.x0, cb.x1) >= e ||
            blk_gap(br->y0, br->y1, cb.y0, cb.y1) >= 6)
          continue;
        for (int16_t l = br->first_child; l >= 0; l = lay_line(lines, l)->next_line) {
          const LineRecord* ll = lay_line(lines, l);
          const int32_t v = std::max(blk_gap(ll->x0, ll->x1, cb.x0, cb.x1), blk_gap(ll->y0, ll->y1, cb.y0, cb.y1));
          if (v < best) best = v, win = l;
          if (v == 0) break;
        }
      }
      // Specks under 4 pixels stay only if they have no gap to the winning line; larger components
      // may be up to e away, exclusive.
      if (win < 0 || (cb.pixel_count < 4 && best != 0)) {
        pool_remove(components, c);
      } else {
        blk_line_append_component(lines, win, components, c);
        // The line append is not given the block, so the block's box and sums are extended here.
        BlockRecord* br = lay_block(blocks, lay_line(lines, win)->owner);
        br->x0 = std::min(br->x0, cb.x0), br->x1 = std::max(br->x1, cb.x1);
        br->y0 = std::min(br->y0, cb.y0), br->y1 = std::max(br->y1, cb.y1);
        br->sums[0] += cb.run_count, br->sums[1] += cb.fork_count;
        br->sums[2] += cb.pixel_count, br->sums[3] += cb.edge_measure;
      }
    }
    c = next;
  }
  // Every block becomes one chain of its lines' components.
  for (int16_t b = pool_first(blocks); b >= 0; b = pool_next(blocks, b)) {
    BlockRecord* br = lay_block(blocks, b);
    if (br->kind != kBlockText) continue;
    if (br->first_child < 0) {
      report(kErrChain);
      return -1;
    }
    int16_t first = -1, last = -1;
    int32_t expected = 0;
    for (int16_t l = br->first_child; l >= 0; l = lay_line(lines, l)->next_line) {
      const LineRecord* ll = lay_line(lines, l);
      if (ll->first < 0) continue;
      expected += ll->count;
      // Links the last component of the previous line to the first of this one; lines without
      // components are skipped.
      if (last >= 0)
        lay_comp(components, last)->next_member = ll->first;
      else
        first = ll->first;
      last = ll->last;
    }
    int32_t n = 0, heights = 0;
    // The bound on n ends the walk even if the links form a loop; one step past expected is enough
    // to make the check below fail.
    for (int16_t c = first; c >= 0 && n <= expected; c = lay_comp(components, c)->next_member) {
      ComponentBox* cb = lay_comp(components, c);
      cb->owner = b;
      heights += cb->y1 - cb->y0;
      ++n;
    }
    if (n != expected || n == 0) {
      report(kErrChain);
      return -1;
    }
    // first_child and last_child change from line to component indices here, so the blocks no
    // longer depend on the line list, which the caller destroys.
    br->first_child = first;
    br->last_child = last;
    br->child_count = int16_t(n);
    // The mean component height, truncated: heights 20, 24 and 32 give 76 / 3 = 25. The check
    // above has ruled out n = 0.
    br->line_height = int16_t(heights / n);
  }
  return 0;
}

int32_t lay_text_blocks(const LayoutContext* ctx, RecordPool* blocks, RecordPool* components, int32_t x0,
                        int32_t x1, int32_t y0, int32_t y1, int32_t char_height, int32_t d, int32_t e) {
  if (!ctx || !ctx->params || !blocks || !components) return -1;
  auto fail = [](int32_t code) {
    err_report(kModPage, kSevError, code);
    return -1;
  };
  // The Asian layout builds blocks straight from the components, without a line list.
  if (ctx->params->asian_layout)
    return blk_blocks_from_components(ctx, blocks, components, x0, x1, y0, y1, char_height) != 0 ? fail(769) : 0;
  RecordPool* lines = pool_create(ctx->alloc, kLineGrowStep, int16_t(sizeof(LineRecord)));
  if (!lines) return fail(33);
  int32_t code = 0;
  // Each step needs the result of the one before, so the first failure skips the rest. Only this
  // step gets the parameter e; the two after it receive char_height as their e.
  if (lay_build_lines(ctx, lines, components, x0, x1, y0, y1, char_height, d, e) != 0)
    code = 273;
  else if (blk_merge_side_lines(ctx, char_height, lines, components) != 0)
    code = 275;
  else if (blk_blocks_from_lines(ctx, char_height, x0, x1, y0, y1, blocks, lines, components) != 0)
    code = 289;
  // Reached on success and failure alike, so the temporary line list is released before an error
  // is reported.
  pool_destroy(lines);
  return code ? fail(code) : 0;
}
