// Block merging: pair passes, stacked blocks, rulings as underlines or blocks.
#include "engine/pageanalysis/blk_merge.h"

#include <algorithm>

#include "engine/pageanalysis/tables_records.h"
#include "engine/pageanalysis/layout_blocks.h"
#include "engine/pageanalysis/layout_lines.h"
#include "engine/pageanalysis/layout_textlines.h"

namespace {

constexpr int32_t kErrRulingBlock = 34;
constexpr int32_t kErrNoStorage = 35;
constexpr int32_t kErrLineSort = 274;
constexpr int32_t kErrMerge = 294;
constexpr int32_t kErrReline = 296;


BlkLineStage g_stage{blk_reline_block, blk_lines_in_blocks};

// Lists present, with record storage, and sorted by top.
int32_t prepare(const LayoutContext* ctx, RecordPool* blocks, RecordPool* lines) {
  if (!blocks || !lines || !blocks->data || !lines->data) return tab_fail(kErrNoStorage);
  if (lay_sort_lines_by_top(ctx->alloc, lines) != 0) return tab_fail(kErrLineSort);
  return 0;
}

int32_t merge_into(const LayoutContext* ctx, int16_t kept, int16_t absorbed, RecordPool* blocks, RecordPool* lines,
                   RecordPool* components) {
  if (blk_merge_blocks(blocks, kept, absorbed, lines) != 0) return tab_fail(kErrMerge);
  if (g_stage.reline_block(ctx, kept, blocks, lines, components) != 0) return tab_fail(kErrReline);
  return 0;
}

template <typename A, typename B>
int32_t hgap(const A* a, const B* b) {
  return blk_gap(a->x0, a->x1, b->x0, b->x1);
}
template <typename A, typename B>
int32_t vgap(const A* a, const B* b) {
  return blk_gap(a->y0, a->y1, b->y0, b->y1);
}

// The gap limit of pass 2 from the two lines' heights and tallest components.
int32_t pass2_limit(const LineRecord* l, const LineRecord* m) {
  const int32_t hl = l->typical_height, hm = m->typical_height;
  const int32_t ml = l->largest_height, mm = m->largest_height;
  if (hm >= hl) {
    const int32_t d = hl + hm - ml;
    return ml < hm && d > 0 ? hl * hl / d : hl;
  }
  const int32_t d = hm + hl - mm;
  return mm < hl && d > 0 ? hm * hm / d : hm;
}

bool line_pair_passes(int32_t pass, int32_t a, const LineRecord* l, const LineRecord* m) {
  const int32_t g = hgap(l, m);
  switch (pass) {
    case 1:
      return g == 0;
    case 2:
      return g < 2 * a && g < 2 * pass2_limit(l, m);
    case 4:
      return g < 2 * a;
    default:
      return g < 3 * a;
  }
}

bool block_pair_passes(int32_t pass, int32_t a, const BlockRecord* o, const BlockRecord* p) {
  const int32_t h = hgap(o, p), v = vgap(o, p);
  const int32_t ow = o->x1 - o->x0, oh = o->y1 - o->y0, pw = p->x1 - p->x0, ph = p->y1 - p->y0;
  switch (pass) {
    case 2:
      return oh < 8 * a && ph < 8 * a && v == 0 && h < 2 * a;
    case 4:
      return std::min(std::min(ow, oh), std::min(pw, ph)) < 4 * a && h == 0 && v == 0;
    case 5:
      return ((ow < 32 * a && oh < 4 * a) || (pw < 32 * a && ph < 4 * a)) && h == 0 && v == 0;
    default:
      return h == 0 && v == 0;
  }
}

// Pass 3: a line of P lying between two consecutive short lines of O.
bool between_lines(int32_t a, RecordPool* blocks, RecordPool* lines, int16_t o, int16_t p) {
  for (int16_t s = lay_block(blocks, o)->first_child; s >= 0; s = lay_line(lines, s)->next_line) {
    const LineRecord* sl = lay_line(lines, s);
    const int16_t u = sl->next_line;
    if (u < 0) break;
    const LineRecord* ul = lay_line(lines, u);
    if (2 * sl->typical_height >= 3 * a || 2 * ul->typical_height >= 3 * a) continue;
    const int32_t top = std::min(sl->y0, ul->y0), bottom = std::max(sl->y1, ul->y1);
    const int32_t left = std::min(sl->x0, ul->x0), right = std::max(sl->x1, ul->x1);
    for (int16_t m = lay_block(blocks, p)->first_child; m >= 0; m = lay_line(lines, m)->next_line) {
      const LineRecord* ml = lay_line(lines, m);
      if (ml->y0 > bottom) break;
      const int32_t twice_centre = ml->y0 + ml->y1;
      if (2 * top < twice_centre && twice_centre < 2 * bottom && blk_gap(ml->x0, ml->x1, left, right) == 0)
        return true;
    }
  }
  return false;
}

bool lines_pass(int32_t pass, int32_t a, RecordPool* blocks, RecordPool* lines, int16_t o, int16_t p) {
  if (pass == 3) return between_lines(a, blocks, lines, o, p);
  for (int16_t l = lay_block(blocks, o)->first_child; l >= 0; l = lay_line(lines, l)->next_line) {
    const LineRecord* ll = lay_line(lines, l);
    for (int16_t m = lay_block(blocks, p)->first_child; m >= 0; m = lay_line(lines, m)->next_line) {
      const LineRecord* ml = lay_line(lines, m);
      if (ml->y0 > ll->y1) break;
      if (ml->y1 <= ll->y0) continue;
      if (line_pair_passes(pass, a, ll, ml)) return true;
    }
  }
  return false;
}

// The least x0 and greatest x1 over a line and up to two neighbours in one direction.
struct Span {
  int32_t x0, x1;
};
Span span_of(RecordPool* lines, int16_t l, bool forward) {
  Span s{32767, -32768};
  for (int32_t k = 0; k < 3 && l >= 0; ++k) {
    const LineRecord* ll = lay_line(lines, l);
    s.x0 = std::min<int32_t>(s.x0, ll->x0);
    s.x1 = std::max<int32_t>(s.x1, ll->x1);
    l = forward ? ll->next_line : ll->prev_line;
  }
  return s;
}

// Block s lies below block r within 2.5a and the lines on both sides of the gap line up.
bool continues_below(int32_t a, RecordPool* blocks, RecordPool* lines, int16_t r, int16_t s) {
  const BlockRecord* br = lay_block(blocks, r);
  const BlockRecord* bs = lay_block(blocks, s);
  const int32_t d = bs->y0 - br->y1;
  if (d <= 0 || 2 * d >= 5 * a || br->last_child < 0 || bs->first_child < 0) return false;
  const Span above = span_of(lines, br->last_child, false);
  const Span below = span_of(lines, bs->first_child, true);
  return below.x0 < a + above.x1 && above.x0 < a + below.x1;
}

bool is_text(RecordPool* blocks, int16_t b) { return lay_block(blocks, b)->kind == kBlockText; }

// Two lines share a row when they overlap vertically by at least half the lower one's height.
bool same_row(const LineRecord* l, const LineRecord* m) {
  const int32_t overlap = std::min(l->y1, m->y1) - std::max(l->y0, m->y0);
  return overlap > 0 && 2 * overlap >= std::min(l->y1 - l->y0, m->y1 - m->y0);
}

// How the lines of block b stand to the left of block o.
enum class Beside { kNone, kTags, kRefused };

// Whether another text block than o and b has a line on l's row that ends left of l less
// than `gap` from it: l then closes a line of that block (the last words of a widely
// justified line of the column left of o) rather than tagging o's text.
bool continues_left(RecordPool* blocks, RecordPool* lines, int16_t o, int16_t b, const LineRecord* l, int32_t gap) {
  for (int16_t t = pool_first(blocks); t >= 0; t = pool_next(blocks, t)) {
    if (t == o || t == b || !is_text(blocks, t)) continue;
    for (int16_t m = lay_block(blocks, t)->first_child; m >= 0; m = lay_line(lines, m)->next_line) {
      const LineRecord* ml = lay_line(lines, m);
      if (ml->x1 < l->x0 && l->x0 - ml->x1 < gap && same_row(l, ml)) return true;
    }
  }
  return false;
}

// Block b holds hanging tags of block o: every line of b within o's rows that stands left of
// o's text shares its row with a line of o that starts to its right (the first line of the
// tagged text), is less than half as wide as o, lies within 16a and a quarter of o's width
// of that line (a short heading of the column left of o lies further off) and nearer to it
// than to any other block's text on its left; and b does not go on below o on the left (a
// column beside o does, a tag column ends with its list).
// A line of b that stands left of o without a partner of its own row refuses the pair.
Beside tags_beside(int32_t a, RecordPool* blocks, RecordPool* lines, int16_t o, int16_t b) {
  const BlockRecord* ob = lay_block(blocks, o);
  const int32_t width = ob->x1 - ob->x0;
  bool tags = false, below_left = false;
  for (int16_t l = lay_block(blocks, b)->first_child; l >= 0; l = lay_line(lines, l)->next_line) {
    const LineRecord* ll = lay_line(lines, l);
    if (ll->y0 >= ob->y1) {
      below_left = below_left || ll->x1 < ob->x0;
      continue;
    }
    if (ll->y1 <= ob->y0) continue;
    // The lines of o at the height of this one: all must start right of it.
    bool beside = false, partner = false;
    for (int16_t m = ob->first_child; m >= 0; m = lay_line(lines, m)->next_line) {
      const LineRecord* ml = lay_line(lines, m);
      if (ml->y1 <= ll->y0 || ml->y0 >= ll->y1) continue;
      if (ml->x0 <= ll->x1) {
        beside = false;
        break;
      }
      beside = true;
      const int32_t gap = ml->x0 - ll->x1;
      partner = partner || (same_row(ll, ml) && 2 * (ll->x1 - ll->x0) < width && gap <= 16 * a && 4 * gap < width &&
                            !continues_left(blocks, lines, o, b, ll, gap));
    }
    if (!beside) continue;
    if (!partner) return Beside::kRefused;
    tags = true;
  }
  if (!tags) return Beside::kNone;
  return below_left ? Beside::kRefused : Beside::kTags;
}

// The widest white space between the components of line l (0 when there is none).
int32_t widest_space(RecordPool* components, const LineRecord* l) {
  int32_t widest = 0;
  for (int16_t c = l->first; c >= 0; c = lay_comp(components, c)->next_member) {
    const ComponentBox* cb = lay_comp(components, c);
    int32_t next = 32767;  // the nearest start right of c's end, unless ink covers that end
    bool covered = false;
    for (int16_t d = l->first; d >= 0 && !covered; d = lay_comp(components, d)->next_member) {
      const ComponentBox* db = lay_comp(components, d);
      if (d != c && db->x0 <= cb->x1 && cb->x1 < db->x1) covered = true;
      if (db->x0 > cb->x1) next = std::min<int32_t>(next, db->x0);
    }
    if (!covered && next < 32767) widest = std::max(widest, next - cb->x1);
  }
  return widest;
}

// Block b is a piece of o's rows left over beside them: it lies within o's rows, each of its
// lines continues a line of o on its row, less than 2.5a to the right of it (a wide space of
// justified text, or two spaces of a fixed-pitch line) or no further than the widest space
// inside that line (the spaces of a widely justified heading), and no other block has a line
// over or under it within four of its line heights that starts right of the lines it
// continues (a heading or a short block at the top of a column beside o has the column's
// text there).
bool row_piece_beside(int32_t a, RecordPool* blocks, RecordPool* lines, RecordPool* components, int16_t o,
                      int16_t b) {
  const BlockRecord* ob = lay_block(blocks, o);
  const BlockRecord* bb = lay_block(blocks, b);
  if (bb->x0 <= ob->x0 || bb->y0 < ob->y0 || bb->y1 > ob->y1 || bb->first_child < 0) return false;
  int32_t end = ob->x0;  // the right end of the lines continued
  for (int16_t l = bb->first_child; l >= 0; l = lay_line(lines, l)->next_line) {
    const LineRecord* ll = lay_line(lines, l);
    bool continued = false;
    for (int16_t m = ob->first_child; m >= 0; m = lay_line(lines, m)->next_line) {
      const LineRecord* ml = lay_line(lines, m);
      if (ml->y1 <= ll->y0 || ml->y0 >= ll->y1) continue;
      if (ml->x1 >= ll->x0) return false;
      const int32_t gap = ll->x0 - ml->x1;
      if (same_row(ll, ml) && (2 * gap < 5 * a || gap <= widest_space(components, ml))) {
        continued = true;
        end = std::max<int32_t>(end, ml->x1);
      }
    }
    if (!continued) return false;
  }
  const int32_t reach = 4 * (lay_line(lines, bb->first_child)->y1 - lay_line(lines, bb->first_child)->y0);
  for (int16_t t = pool_first(blocks); t >= 0; t = pool_next(blocks, t)) {
    if (t == o || t == b || !is_text(blocks, t)) continue;
    for (int16_t l = lay_block(blocks, t)->first_child; l >= 0; l = lay_line(lines, l)->next_line) {
      const LineRecord* tl = lay_line(lines, l);
      if (tl->x0 > end && hgap(tl, bb) == 0 && vgap(tl, bb) < reach) return false;
    }
  }
  return true;
}

}  // namespace

BlkLineStage* blk_line_stage() { return &g_stage; }
void blk_line_stage_reset() { g_stage = BlkLineStage{blk_reline_block, blk_lines_in_blocks}; }

int32_t blk_merge_block_pairs(const LayoutContext* ctx, int32_t a, RecordPool* blocks, RecordPool* lines,
                              RecordPool* components) {
  if (!ctx || !ctx->alloc) return -1;
  if (prepare(ctx, blocks, lines) != 0) return -1;
  for (int32_t pass = 1; pass <= 5; ++pass) {
    for (int16_t o = pool_first(blocks); o >= 0; o = pool_next(blocks, o)) {
      if (!is_text(blocks, o)) continue;
      for (int16_t p = pool_first(blocks); p >= 0;) {
        if (p != o && is_text(blocks, p) &&
            block_pair_passes(pass, a, lay_block(blocks, o), lay_block(blocks, p)) &&
            lines_pass(pass, a, blocks, lines, o, p)) {
          if (merge_into(ctx, o, p, blocks, lines, components) != 0) return -1;
          p = pool_first(blocks);  // O against all blocks again
          continue;
        }
        p = pool_next(blocks, p);
      }
    }
  }
  return 0;
}

int32_t blk_merge_stacked_blocks(const LayoutContext* ctx, int32_t a, RecordPool* blocks, RecordPool* lines,
                                 RecordPool* components) {
  if (!ctx || !ctx->alloc) return -1;
  if (prepare(ctx, blocks, lines) != 0) return -1;
  for (int16_t r = pool_first(blocks); r >= 0; r = pool_next(blocks, r)) {
    if (!is_text(blocks, r)) continue;
    int16_t s = -1;
    int32_t candidates = 0;
    for (int16_t c = pool_first(blocks); c >= 0; c = pool_next(blocks, c))
      if (c != r && is_text(blocks, c) && continues_below(a, blocks, lines, r, c)) s = c, candidates++;
    if (candidates != 1) continue;
    const LineRecord* rl = lay_line(lines, lay_block(blocks, r)->last_child);
    const LineRecord* sf = lay_line(lines, lay_block(blocks, s)->first_child);
    if (!(rl->x1 >= sf->x0 && rl->x0 <= sf->x1)) continue;
    const int32_t hr = rl->typical_height, hs = sf->typical_height;
    const int32_t hi = std::max(hr, hs), lo = std::min(hr, hs);
    const int32_t q = hi > 0 ? lo * lo / hi : 0;
    if (sf->y0 - rl->y1 > 2 * q) continue;
    bool claimed = false;
    for (int16_t t = pool_first(blocks); t >= 0 && !claimed; t = pool_next(blocks, t))
      if (t != r && t != s && is_text(blocks, t) && continues_below(a, blocks, lines, t, s)) claimed = true;
    if (claimed) continue;
    if (merge_into(ctx, r, s, blocks, lines, components) != 0) return -1;
  }
  return 0;
}

int32_t blk_merge_hanging_tags(const LayoutContext* ctx, int32_t a, RecordPool* blocks, RecordPool* lines,
                               RecordPool* components) {
  if (!ctx || !ctx->alloc) return -1;
  if (prepare(ctx, blocks, lines) != 0) return -1;
  for (int16_t o = pool_first(blocks); o >= 0; o = pool_next(blocks, o)) {
    if (!is_text(blocks, o)) continue;
    for (bool merged = true; merged;) {
      merged = false;
      for (int16_t b = pool_first(blocks); b >= 0 && !merged; b = pool_next(blocks, b)) {
        if (b == o || !is_text(blocks, b)) continue;
        if (tags_beside(a, blocks, lines, o, b) != Beside::kTags && !row_piece_beside(a, blocks, lines, components, o, b))
          continue;
        if (merge_into(ctx, o, b, blocks, lines, components) != 0) return -1;
        merged = true;  // o's lines changed: every block again
      }
    }
  }
  return 0;
}

int32_t blk_attach_rulings(RecordPool* hrulings, RecordPool* blocks, RecordPool* lines, RecordPool* components) {
  if (!hrulings || !blocks || !lines || !components) return -1;
  for (int16_t r = pool_first(hrulings); r >= 0; r = pool_next(hrulings, r)) {
    const RulingRecord ruling = *lay_rec<RulingRecord>(hrulings, r);
    if (ruling.frame >= 0) break;
    const int32_t start = ruling.start, end = ruling.end, y = ruling.centre, m = (start + end) / 2;
    int16_t underlined = -1;
    for (int16_t b = pool_first(blocks); b >= 0 && underlined < 0; b = pool_next(blocks, b)) {
      const BlockRecord* k = lay_block(blocks, b);
      if ((k->kind & kBlockBitCells) || y < k->y0 || y > k->y1) continue;
      if (!((k->x0 <= m && m <= k->x1) || (2 * start <= k->x0 + k->x1 && k->x0 + k->x1 <= 2 * end))) continue;
      int16_t last = -1;
      for (int16_t l = k->first_child; l >= 0; l = lay_line(lines, l)->next_line) {
        const LineRecord* ll = lay_line(lines, l);
        if (3 * ll->y0 + ll->y1 <= 4 * y) last = l;
      }
      if (last < 0) continue;
      const LineRecord* ll = lay_line(lines, last);
      if ((ll->x0 <= m && m <= ll->x1) || (2 * start <= ll->x0 + ll->x1 && ll->x0 + ll->x1 <= 2 * end))
        underlined = last;
    }
    if (underlined >= 0) {
      for (int16_t c = lay_line(lines, underlined)->first; c >= 0; c = lay_comp(components, c)->next_member) {
        ComponentBox* cb = lay_comp(components, c);
        if (cb->kind != kCompRulingPiece && 2 * start < cb->x0 + cb->x1 && cb->x0 + cb->x1 < 2 * end) {
          cb->kind = kCompTextStack;
          cb->mark = 0;
        }
      }
      continue;
    }
    if (tab_new_block(blocks, kPoolAppend, ruling.start, ruling.end, ruling.across0, ruling.across1, kBlockRuling,
                      -1, 0) < 0)
      return tab_fail(kErrRulingBlock);
  }
  return 0;
}
