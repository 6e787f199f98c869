// Blocks straight from components with a direction of writing (Asian layout).
#include "engine/pageanalysis/layout_asianblocks.h"

#include <algorithm>

#include "engine/base/err.h"
#include "engine/pageanalysis/layout_blocks.h"
#include "engine/pageanalysis/layout_lines.h"

namespace {

constexpr int32_t kErrRecord = 34;
constexpr int32_t kErrMemory = 145;
constexpr int32_t kErrSort = 771;
constexpr int32_t kErrGroup = 772;
constexpr int32_t kErrRegroup = 773;
// Both gap halves start at this value and are only ever lowered with std::min, so a neighbour 255
// or more pixels away counts as no neighbour.
constexpr int32_t kNoGap = 255;
constexpr int16_t kGroupGrowStep = 255;

void report(int32_t code) { err_report(kModPage, kSevError, code); }

// The two gap fields kept in the first-run field: beside (low half), above or below (high).
int32_t gap_beside(const ComponentBox* c) { return c->first_run & 0xFFFF; }
int32_t gap_above(const ComponentBox* c) { return (c->first_run >> 16) & 0xFFFF; }
// Beside 4 and above 20 are stored as 20 * 65536 + 4. Each half must fit its 16 bits, or it would
// spill into the other.
void set_gaps(ComponentBox* c, int32_t beside, int32_t above) { c->first_run = (above << 16) | beside; }

inline int32_t sgap(int32_t g0, int32_t g1, int32_t c0, int32_t c1) { return g0 < c1 ? c0 - g1 : g0 - c1; }

// The reaches of a component.
struct Reach {
  // u is the reach up and down, o the reach to the sides.
  int32_t h, w, u, o;
  bool small;
  Reach(const ComponentBox* c, int32_t e) {
    h = c->y1 - c->y0, w = c->x1 - c->x0;
    small = h <= 3 || w <= 3;
    const int32_t base = std::max(h, e);
    // A side shorter than e adds a quarter of what it lacks, since a flat or narrow part of a
    // character lies further from its neighbours. With e = 30, a box 10 high and 30 wide gets u =
    // 35 and o = 30. Boxes with a side of 3 or less get no extra.
    u = base + (h < e && !small ? (e - h) / 4 : 0);
    o = base + (w < e && !small ? (e - w) / 4 : 0);
  }
};

// Whether member m is within the pair reach of component c; the gaps come out.
bool pair_reach(const ComponentBox* c, const Reach& r, const ComponentBox* m, int32_t e, int32_t fh, int32_t fv,
                int32_t* q, int32_t* rv) {
  *q = blk_gap(c->x0, c->x1, m->x0, m->x1);
  *rv = blk_gap(c->y0, c->y1, m->y0, m->y1);
  const int32_t mh = m->y1 - m->y0, mw = m->x1 - m->x0;
  // The shared size favours pairs of like height: a taller member shrinks it, as 40 against 80
  // gives 1600 / 80 = 20. The next line then holds it between e and one and a half times e, here
  // 30 for e = 30.
  int32_t s = mh < r.h ? mh : r.h * r.h / std::max(1, mh);
  s = std::min(std::max(s, e), 3 * e / 2);
  const bool m_sized = mw > 3 && mh > 3;
  const int32_t v = s + (r.h < e && !r.small ? (e - r.h) / 4 : 0) + (mh < e && m_sized ? (e - mh) / 4 : 0);
  const int32_t hh = s + (r.w < e && !r.small ? (e - r.w) / 4 : 0) + (mw < e && m_sized ? (e - mw) / 4 : 0);
  // fh and fv are quarters of the reach. Two 30 x 30 boxes with e = 30 pair at gaps below 30 with
  // factor 4, and up to 22 with factor 3.
  return 4 * *q < fh * hh && 4 * *rv < fv * v;
}

// Moves every member of block `from` into `into` (both in `list`).
void move_members(RecordPool* list, int16_t into, int16_t from, RecordPool* components) {
  for (int16_t m = lay_block(list, from)->first_child; m >= 0;) {
    // Read before the add, which links m into the other chain. The record of `from` still names
    // its old first child afterwards, so callers remove it at once.
    const int16_t next = lay_comp(components, m)->next_member;
    lay_group_add(list, into, components, m);
    m = next;
  }
}

// Makes a one-member record with the component's box and counters. It neither reports a failure
// nor touches the component: the caller sets owner and next_member.
int16_t new_record(RecordPool* list, const ComponentBox* c, int16_t ci, int16_t height, int16_t direction) {
  const int16_t g = pool_insert(list, kPoolAppend);
  if (g < 0) return -1;
  BlockRecord* gb = lay_block(list, g);
  // The assignment below replaces the whole record, so the pool's own links are saved and put
  // back; otherwise the list would break at g.
  const PoolLinks links{gb->prev, gb->next};
  *gb = BlockRecord{links.prev, links.next, c->x0, c->x1, c->y0, c->y1, height, direction,
                    {c->run_count, c->fork_count, c->pixel_count, c->edge_measure}, ci, -1, -1, ci, 1, kBlockText};
  return g;
}

// The blocks of one group, chained through next sibling from the group's first child.
struct Group {
  int16_t first = -1, last = -1, count = 0;
  void append(RecordPool* blocks, int16_t b) {
    if (last >= 0)
      lay_block(blocks, last)->next_sibling = b;
    else
      first = b;
    last = b;
    ++count;
  }
  // Must run before pool_remove(b), because it reads the sibling link out of b's record.
  void unlink(RecordPool* blocks, int16_t b) {
    int16_t prev = -1;
    for (int16_t s = first; s >= 0; prev = s, s = lay_block(blocks, s)->next_sibling) {
      if (s != b) continue;
      const int16_t next = lay_block(blocks, s)->next_sibling;
      if (prev >= 0)
        lay_block(blocks, prev)->next_sibling = next;
      else
        first = next;
      if (last == b) last = prev;
      --count;
      return;
    }
  }
};

// Regroups components (in array order) into the group's blocks; -1 after 34.
bool regroup(RecordPool* blocks, RecordPool* components, const int16_t* chain, int32_t n, Group* group, int32_t e,
             int32_t fh, int32_t fv, int16_t direction) {
  for (int32_t k = 0; k < n; ++k) {
    const int16_t ci = chain[k];
    const ComponentBox* c = lay_comp(components, ci);
    const Reach r(c, e);
    int16_t mine = -1;
    for (int16_t b = group->first; b >= 0;) {
      // Taken now, as b may be merged away and removed below.
      const int16_t next = lay_block(blocks, b)->next_sibling;
      const BlockRecord* bb = lay_block(blocks, b);
      if (sgap(bb->x0, bb->x1, c->x0, c->x1) < r.o && sgap(bb->y0, bb->y1, c->y0, c->y1) < r.u) {
        for (int16_t m = bb->first_child; m >= 0; m = lay_comp(components, m)->next_member) {
          const ComponentBox* mb = lay_comp(components, m);
          // Members are chained by top, so once one starts below the reach, all later ones do as
          // well.
          if (mb->y0 > c->y1 + r.u) break;
          int32_t q, rv;
          if (!pair_reach(c, r, mb, e, fh, fv, &q, &rv)) continue;
          // The first block in reach takes the component; each further one is emptied into that
          // block, so a component lying between two blocks joins them.
          if (mine < 0) {
            lay_group_add(blocks, b, components, ci);
            mine = b;
          } else {
            move_members(blocks, mine, b, components);
            group->unlink(blocks, b);
            pool_remove(blocks, b);
          }
          break;
        }
      }
      b = next;
      c = lay_comp(components, ci);
    }
    if (mine >= 0) continue;
    const int16_t nb = new_record(blocks, c, ci, int16_t(e), direction);
    if (nb < 0) {
      report(kErrRecord);
      return false;
    }
    lay_comp(components, ci)->owner = nb;
    lay_comp(components, ci)->next_member = -1;
    group->append(blocks, nb);
  }
  return true;
}

}  // namespace

// Works in two rounds: loose groups in a scratch pool yield spacing and direction, then regroup
// builds the real blocks from each group. Components must come lowest bottom first, as
// lay_sort_by_bottom leaves them. For those handled here first_run is overwritten with gaps and
// not restored, so their runs can't be followed afterwards.
int32_t blk_blocks_from_components(const LayoutContext* ctx, RecordPool* blocks, RecordPool* components, int32_t x0,
                                   int32_t x1, int32_t y0, int32_t y1, int32_t e) {
  if (!ctx || !blocks || !components) return -1;
  auto free_inside = [&](const ComponentBox* c) {
    return c->owner == -1 && c->x0 >= x0 && c->x1 <= x1 && c->y0 >= y0 && c->y1 <= y1;
  };
  // 1, 2. Specks go; the others start without neighbours.
  for (int16_t c = pool_first(components); c >= 0;) {
    const int16_t next = pool_next(components, c);
    ComponentBox* cb = lay_comp(components, c);
    if (free_inside(cb)) {
      // Both sides must be at most 4: a 4 x 4 box is removed from the caller's list, a 5 x 4 one
      // stays.
      if (cb->x1 - cb->x0 <= 4 && cb->y1 - cb->y0 <= 4)
        pool_remove(components, c);
      else
        set_gaps(cb, kNoGap, kNoGap);
    }
    c = next;
  }
  // 3. Grouping from the bottom up.
  RecordPool* groups = pool_create(ctx->alloc, kGroupGrowStep, int16_t(sizeof(BlockRecord)));
  if (!groups) {
    report(33);
    report(kErrGroup);
    return -1;
  }
  int16_t cursor = -1;
  for (int16_t ci = pool_first(components); ci >= 0; ci = pool_next(components, ci)) {
    if (!free_inside(lay_comp(components, ci))) continue;
    const Reach r(lay_comp(components, ci), e);
    // Bottoms move up the page from one component to the next, so groups at the front that start
    // too far below are passed over for the rest of the loop.
    while (cursor >= 0 && lay_block(groups, cursor)->y0 > lay_comp(components, ci)->y1 + r.u)
      cursor = pool_next(groups, cursor);
    int16_t mine = -1;
    for (int16_t g = cursor; g >= 0;) {
      const int16_t next_g = pool_next(groups, g);
      const BlockRecord* gb = lay_block(groups, g);
      ComponentBox* c = lay_comp(components, ci);
      bool touched = false;
      if (sgap(gb->x0, gb->x1, c->x0, c->x1) < r.o && sgap(gb->y0, gb->y1, c->y0, c->y1) < r.u) {
        // Unlike regroup, this doesn't stop at the first hit: every member in reach may lower the
        // gaps on both sides.
        for (int16_t m = gb->first_child; m >= 0; m = lay_comp(components, m)->next_member) {
          ComponentBox* mb = lay_comp(components, m);
          if (mb->y0 > c->y1 + r.u) break;
          int32_t q, rv;
          if (!pair_reach(c, r, mb, e, 4, 4, &q, &rv)) continue;
          // No vertical gap means the two stand side by side, so q is a gap beside; the q == 0
          // case below is the same for above and below.
          if (rv == 0) {
            set_gaps(c, std::min(gap_beside(c), q), gap_above(c));
            set_gaps(mb, std::min(gap_beside(mb), q), gap_above(mb));
          }
          if (q == 0) {
            set_gaps(c, gap_beside(c), std::min(gap_above(c), rv));
            set_gaps(mb, gap_beside(mb), std::min(gap_above(mb), rv));
          }
          touched = true;
        }
      }
      if (touched) {
        if (mine < 0) {
          lay_group_add(groups, g, components, ci);
          mine = g;
        } else {
          move_members(groups, mine, g, components);
          if (g == cursor) cursor = mine;
          pool_remove(groups, g);
        }
      }
      g = next_g;
    }
    if (mine >= 0) continue;
    const int16_t g = new_record(groups, lay_comp(components, ci), ci, 0, 0);
    if (g < 0) {
      report(kErrRecord);
      report(kErrGroup);
      pool_destroy(groups);
      return -1;
    }
    lay_comp(components, ci)->owner = g;
    lay_comp(components, ci)->next_member = -1;
    if (cursor < 0) cursor = g;
  }
  // 4, 5. Each group: its members by bottom, its direction, its blocks.
  int16_t* chain = nullptr;
  // One more than the components, so the size stays above zero for an empty list. The block holds
  // two arrays of this length, chain and loose.
  const int32_t most = pool_count(components) + 1;
  chain = static_cast<int16_t*>(eng_block_alloc(ctx->alloc, 2 * most * int32_t(sizeof(int16_t))));
  if (!chain) {
    report(kErrMemory);
    report(kErrSort);
    pool_destroy(groups);
    return -1;
  }
  int16_t* loose = chain + most;
  int32_t result = 0;
  for (int16_t g = pool_first(groups); g >= 0 && result == 0; g = pool_next(groups, g)) {
    const BlockRecord gb = *lay_block(groups, g);
    int32_t n = 0, i = 0, j = 0;
    int64_t l = 0, v = 0;
    for (int16_t m = gb.first_child; m >= 0 && n < most; m = lay_comp(components, m)->next_member) {
      ComponentBox* mb = lay_comp(components, m);
      chain[n++] = m;
      // Only members that found a neighbour enter the average, so i and j also count how many have
      // one beside and one above or below.
      if (gap_beside(mb) < kNoGap) ++i, l += gap_beside(mb);
      if (gap_above(mb) < kNoGap) ++j, v += gap_above(mb);
    }
    // The group's chain runs by top, while regroup should work from the bottom up.
    std::stable_sort(chain, chain + n, [&](int16_t a, int16_t b) {
      return lay_comp(components, a)->y1 > lay_comp(components, b)->y1;
    });
    // Owners still point into the scratch pool; members are released only now that the chain has
    // been read.
    for (int32_t k = 0; k < n; ++k) {
      lay_comp(components, chain[k])->owner = -1;
      lay_comp(components, chain[k])->next_member = -1;
    }
    if (i) l /= i;
    if (j) v /= j;
    bool vertical;
    // Small groups need every member to have a neighbour above or below and none beside, so a lone
    // component is horizontal. Larger groups tolerate strays and compare spacing: of 40 members,
    // 30 with both kinds, average gaps 12 beside and 4 above give vertical.
    if (n <= 32)
      vertical = i == 0 && j == n;
    else if (2 * i > n)
      vertical = 2 * j > n && l > v;
    else
      vertical = 2 * j >= n || v < l;
    int32_t fh = 4, fv = 4;
    // Tightly set text gets a shorter reach, so smaller gaps already part blocks. With e = 30, l =
    // 4 and v = 15, fh is 3 (12 < 30, 45 < 60) but fv stays 4 (45 is not below 30).
    if (2 * i > n && 2 * j > n) {
      fh = (3 * l < e && 3 * v < 2 * e) ? 3 : 4;
      fv = (3 * v < e && 3 * l < 2 * e) ? 3 : 4;
    }
    Group group;
    if (!regroup(blocks, components, chain, n, &group, e, fh, fv, int16_t(vertical))) {
      result = -1;
      break;
    }
    if (group.count > 1) {
      // Low blocks dissolve into the others.
      int32_t nl = 0;
      for (int16_t b = group.first; b >= 0;) {
        const int16_t next = lay_block(blocks, b)->next_sibling;
        const BlockRecord* bb = lay_block(blocks, b);
        // With e = 30, blocks under 60 high are taken apart; a group with a single block is left
        // as it is.
        if (bb->y1 - bb->y0 < 2 * e) {
          for (int16_t m = bb->first_child; m >= 0; m = lay_comp(components, m)->next_member) loose[nl++] = m;
          for (int32_t k = 0; k < nl; ++k) lay_comp(components, loose[k])->owner = -1;
          group.unlink(blocks, b);
          pool_remove(blocks, b);
        }
        b = next;
      }
      // Cleared only after the loop, which still walks these links to collect the members.
      for (int32_t k = 0; k < nl; ++k) lay_comp(components, loose[k])->next_member = -1;
      // The full factor 4 lets the loose members reach further than the first pass may have done.
      // Those that still reach nothing start blocks of their own again, so low blocks can remain.
      if (nl && !regroup(blocks, components, loose, nl, &group, e, 4, 4, int16_t(vertical))) result = -1;
    }
    // The group's chain was its only use of the blocks' sibling links.
    for (int16_t b = group.first; b >= 0;) {
      const int16_t next = lay_block(blocks, b)->next_sibling;
      lay_block(blocks, b)->next_sibling = -1;
      b = next;
    }
  }
  eng_block_free(ctx->alloc, chain);
  pool_destroy(groups);
  // Regroup has already reported 34, so this code follows it.
  if (result != 0) report(kErrRegroup);
  return result;
}
