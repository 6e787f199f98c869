// Tables from stacked blocks: pairing into a group tree, column-profile scores, stack
// counts and the table decision.
#include "engine/pageanalysis/tables.h"

#include <algorithm>

#include "engine/pageanalysis/tables_records.h"
#include "engine/pageanalysis/layout_blocks.h"

namespace {

// Joins neighbouring text blocks into a binary tree of pair groups and keeps as tables those whose
// columns stand out. blk_find_tables pairs until nothing is left to pair, scores the groups,
// counts stacks from the inner groups outward, then decides the top-level groups and re-sorts the
// rulings. The score travels in sums[0], the stack count in sums[1] and the line height comes from
// the scoring, so the steps depend on their order. The block list must stay in order of top edge,
// because the scans stop early on it.
constexpr int32_t kPairReach = 128;      // rows below a block within which a partner is sought
constexpr int32_t kNarrowBlock = 1024;   // wider text blocks pair only in the second step
constexpr int32_t kNoDistance = 32767;

constexpr int32_t kErrGroup = 34;
constexpr int32_t kErrBuffer = 145;
constexpr int32_t kErrScore = 309;
constexpr int32_t kErrRulingSort = 579;


struct Box {
  int32_t x0, x1, y0, y1;
};

Box box_of(const BlockRecord* b) { return Box{b->x0, b->x1, b->y0, b->y1}; }
Box unite(const Box& a, const Box& b) {
  return Box{std::min(a.x0, b.x0), std::max(a.x1, b.x1), std::min(a.y0, b.y0), std::max(a.y1, b.y1)};
}

// Which blocks count as obstacles: pairing step 1 (any parentless block), step 2 (parentless
// blocks that are neither text nor groups), scoring (text blocks).
enum class Obstacles { kAnyFree, kFreeOther, kText };

bool counts_as_obstacle(const BlockRecord* b, Obstacles which) {
  switch (which) {
    case Obstacles::kAnyFree:
      return b->parent < 0;
    case Obstacles::kFreeOther:
      return b->parent < 0 && b->kind != kBlockText && b->kind != kBlockPairGroup;
    case Obstacles::kText:
      return b->kind == kBlockText;
  }
  return false;
}

// Whether a block other than p and q lies in (or touches) the union box u.
bool has_obstacle(RecordPool* blocks, int16_t p, int16_t q, const Box& u, Obstacles which) {
  for (int16_t b = pool_first(blocks); b >= 0; b = pool_next(blocks, b)) {
    const BlockRecord* k = lay_block(blocks, b);
    if (k->y0 > u.y1) break;
    if (b == p || b == q || !counts_as_obstacle(k, which)) continue;
    // A block whose bottom equals the box's top does not count, while one that just touches
    // another side does.
    if (k->y1 > u.y0 && k->x0 <= u.x1 && k->x1 >= u.x0 && k->y0 <= u.y1 && k->y1 >= u.y0) return true;
  }
  return false;
}

bool pairing_candidate(const BlockRecord* b, bool narrow_only) {
  if (b->parent >= 0) return false;
  if (b->kind == kBlockPairGroup) return true;
  // A width of exactly 1024 already waits for the second step; groups take part in both steps
  // whatever their width.
  return b->kind == kBlockText && (!narrow_only || b->x1 - b->x0 < kNarrowBlock);
}

// The closest obstacle-free pair of candidates (first found wins ties).
bool find_pair(RecordPool* blocks, bool first_step, int16_t* out_p, int16_t* out_q) {
  int32_t best = kNoDistance;
  bool found = false;
  const Obstacles which = first_step ? Obstacles::kAnyFree : Obstacles::kFreeOther;
  for (int16_t p = pool_first(blocks); p >= 0; p = pool_next(blocks, p)) {
    if (!pairing_candidate(lay_block(blocks, p), first_step)) continue;
    for (int16_t q = pool_next(blocks, p); q >= 0; q = pool_next(blocks, q)) {
      const BlockRecord* bp = lay_block(blocks, p);
      const BlockRecord* bq = lay_block(blocks, q);
      if (!pairing_candidate(bq, first_step)) continue;
      const int32_t below = bq->y0 - bp->y1;
      // Later blocks start at least as low and the row gap is part of the distance, so none of
      // them can beat the best pair any more.
      if (below > kPairReach || below > best) break;
      const int32_t d = blk_gap(bp->x0, bp->x1, bq->x0, bq->x1) + blk_gap(bp->y0, bp->y1, bq->y0, bq->y1);
      if (d >= best) continue;
      if (has_obstacle(blocks, p, q, unite(box_of(bp), box_of(bq)), which)) continue;
      best = d, *out_p = p, *out_q = q, found = true;
    }
  }
  return found;
}

int32_t make_group(RecordPool* blocks, int16_t p, int16_t q) {
  const Box u = unite(box_of(lay_block(blocks, p)), box_of(lay_block(blocks, q)));
  // Goes in before p, the earlier and so the higher of the two: the list stays in order of top
  // edge, and a group stands ahead of its members, which the backward stack count relies on.
  const int16_t g = tab_new_block(blocks, p, u.x0, u.x1, u.y0, u.y1, kBlockPairGroup, -1, 0);
  if (g < 0) return tab_fail(kErrGroup);
  tab_append_member(blocks, g, p);
  tab_append_member(blocks, g, q);
  return 0;
}

bool belongs_to(RecordPool* blocks, int16_t b, int16_t group) {
  for (int16_t p = lay_block(blocks, b)->parent; p >= 0; p = lay_block(blocks, p)->parent)
    if (p == group) return true;
  return false;
}

// The next leaf of a group tree after `b` in depth-first order (first child, next
// sibling, back up through the parents), -1 at the end.
int16_t next_leaf(RecordPool* blocks, int16_t group, int16_t b) {
  // Climb until a next sibling exists.
  while (b != group && lay_block(blocks, b)->next_sibling < 0) b = lay_block(blocks, b)->parent;
  // Stopping at the group keeps the walk of a nested group from running on into that group's own
  // siblings.
  if (b == group || b < 0) return -1;
  b = lay_block(blocks, b)->next_sibling;
  while (lay_block(blocks, b)->kind == kBlockPairGroup && lay_block(blocks, b)->first_child >= 0)
    b = lay_block(blocks, b)->first_child;
  return b;
}

int16_t first_leaf(RecordPool* blocks, int16_t group) {
  int16_t b = lay_block(blocks, group)->first_child;
  while (b >= 0 && lay_block(blocks, b)->kind == kBlockPairGroup && lay_block(blocks, b)->first_child >= 0)
    b = lay_block(blocks, b)->first_child;
  return b;
}

// Sum of squared swings of a column profile: followed while it rises, then each turn
// between falling and rising adds (last peak - last valley)^2; a rising end adds too.
int64_t profile_swings(const int32_t* p, int32_t n) {
  if (n <= 0) return 0;
  int32_t i = 0;
  while (i + 1 < n && p[i + 1] >= p[i]) ++i;
  // Both start at the top of the first rise, so a profile that never falls gives 0. For 20, 0, 20
  // the step up from 0 adds 20^2 and the rising end adds 20^2 again, 800 in all.
  int64_t peak = p[i], valley = p[i], sum = 0;
  bool rising = false;
  for (int32_t j = i + 1; j < n; ++j) {
    const int64_t v = p[j];
    if (!rising) {
      if (v < valley) {
        valley = v;
      } else if (v > valley) {
        sum += (peak - valley) * (peak - valley);
        peak = v;
        rising = true;
      }
    } else if (v > peak) {
      peak = v;
    } else if (v < peak) {
      sum += (peak - valley) * (peak - valley);
      valley = v;
      rising = false;
    }
  }
  if (rising) sum += (peak - valley) * (peak - valley);
  return sum;
}

int64_t mul(int64_t a, int64_t b, int64_t c) { return a * b * c; }

}  // namespace

int32_t blk_table_score(const AllocatorTable* at, RecordPool* blocks, int16_t group, int32_t* score) {
  if (!at || !blocks || group < 0 || !score) return -1;
  *score = 0;
  const BlockRecord* g = lay_block(blocks, group);
  if (g->first_child < 0 || g->child_count <= 0) return 0;
  const int32_t gx0 = g->x0, width = g->x1 - g->x0, gy1 = g->y1, height = g->y1 - g->y0;
  if (width <= 0) return 0;
  int32_t* profile = static_cast<int32_t*>(eng_block_alloc(at, width * int32_t(sizeof(int32_t))));
  if (!profile) return tab_fail(kErrBuffer);
  std::fill(profile, profile + width, 0);
  int64_t n = 0, weighted = 0;
  for (int16_t b = first_leaf(blocks, group); b >= 0; b = next_leaf(blocks, group, b)) {
    const BlockRecord* leaf = lay_block(blocks, b);
    Box ext = box_of(leaf);
    // Finds the first later text block of the group that shares columns with the leaf and, if no
    // third text block is in the way, stretches the leaf to its top. Blocks 20 high and set 40
    // apart then add 40 each and the lowest 20, so six rows fill their columns to 220, the whole
    // group height.
    for (int16_t o = pool_next(blocks, b); o >= 0; o = pool_next(blocks, o)) {
      const BlockRecord* k = lay_block(blocks, o);
      if (k->y0 > gy1) break;
      if (k->kind != kBlockText || !belongs_to(blocks, o, group) || blk_gap(ext.x0, ext.x1, k->x0, k->x1) != 0)
        continue;
      if (!has_obstacle(blocks, b, o, unite(ext, box_of(k)), Obstacles::kText)) {
        ext.x0 = std::min<int32_t>(ext.x0, k->x0), ext.x1 = std::max<int32_t>(ext.x1, k->x1);
        ext.y1 = k->y0;
      }
      break;
    }
    const int32_t h = ext.y1 - ext.y0;
    for (int32_t x = std::max(ext.x0, gx0); x < std::min(ext.x1, gx0 + width); ++x) profile[x - gx0] += h;
    leaf = lay_block(blocks, b);
    n += leaf->child_count;
    weighted += int64_t(leaf->child_count) * leaf->line_height;
  }
  // Leaves with 1 component of height 10 and 3 of height 30 give (10 + 90) / 4 = 25. Without
  // components the old line height stays.
  if (n > 0) lay_block(blocks, group)->line_height = int16_t(weighted / n);
  const int64_t sum = profile_swings(profile, width);
  eng_block_free(at, profile);
  *score = height > 0 ? int32_t(std::min<int64_t>(sum / height, INT32_MAX)) : 0;
  return 0;
}

namespace {

int32_t member_count(RecordPool* blocks, int16_t b) {
  const BlockRecord* k = lay_block(blocks, b);
  return k->kind == kBlockPairGroup ? k->sums[1] : 1;
}

// Replaces every pair group among the members by its two members until all are text
// blocks, each with the table as its parent.
void flatten(RecordPool* blocks, int16_t g) {
  // The last member known to be a text block: spliced pairs are linked behind it, and it ends as
  // last_child.
  int16_t prev = -1;
  for (int16_t m = lay_block(blocks, g)->first_child; m >= 0;) {
    BlockRecord* k = lay_block(blocks, m);
    if (k->kind != kBlockPairGroup) {
      k->parent = g;
      prev = m;
      m = k->next_sibling;
      continue;
    }
    const int16_t first = k->first_child, last = k->last_child, after = k->next_sibling;
    // Hooks the rest of the chain behind the pair; without this the members after m would be lost.
    lay_block(blocks, last)->next_sibling = after;
    if (prev >= 0)
      lay_block(blocks, prev)->next_sibling = first;
    else
      lay_block(blocks, g)->first_child = first;
    for (int16_t c = first; c >= 0 && c != after; c = lay_block(blocks, c)->next_sibling)
      lay_block(blocks, c)->parent = g;
    pool_remove(blocks, m);
    // One member goes and two come: ((a, b), (c, d)) starts at 2 and ends at 4.
    lay_block(blocks, g)->child_count++;
    m = first;  // the spliced members are examined in turn (they may be groups too)
  }
  lay_block(blocks, g)->last_child = prev;
}

// Frees the direct members only. A member that is itself a pair group keeps its own two and
// becomes top-level, to be decided in a later walk.
void release_members(RecordPool* blocks, int16_t g) {
  for (int16_t m = lay_block(blocks, g)->first_child; m >= 0;) {
    BlockRecord* k = lay_block(blocks, m);
    const int16_t next = k->next_sibling;
    k->parent = -1, k->next_sibling = -1;
    m = next;
  }
  pool_remove(blocks, g);
}

void give_rulings(RecordPool* rulings, int16_t table, int32_t across0, int32_t across1, int32_t along0,
                  int32_t along1, int32_t h) {
  if (!rulings) return;
  for (int16_t r = pool_first(rulings); r >= 0; r = pool_next(rulings, r)) {
    RulingRecord* g = lay_rec<RulingRecord>(rulings, r);
    // A ruling may stick out by up to h at either end: with h = 20 and a table from 100 to 780,
    // one from 95 to 785 is taken, one starting at 50 is not.
    if (across0 <= g->centre && g->centre <= across1 && g->start + h >= along0 && g->end - h <= along1)
      g->frame = table;
  }
}

// The decision over one top-level pair group: a table, or taken apart.
void decide(RecordPool* blocks, int16_t g, RecordPool* hrulings, RecordPool* vrulings) {
  const BlockRecord* k = lay_block(blocks, g);
  const int64_t f = k->line_height, c = k->sums[0], stack = k->sums[1];
  const int64_t area = int64_t(k->x1 - k->x0) * (k->y1 - k->y0);
  // At least nine line heights tall, with line height times score reaching a 19th of the area;
  // between a 19th and a 17th a stack count of 16 is needed too. A 680 x 220 grid with line height
  // 20 and score 1320 passes: 220 >= 180 and 17 * 20 * 1320 = 448800 >= 149600.
  if (!(k->y1 - k->y0 >= 9 * f && mul(19, f, c) >= area && (mul(17, f, c) >= area || stack >= 16))) {
    release_members(blocks, g);
    return;
  }
  flatten(blocks, g);
  k = lay_block(blocks, g);
  // Only after flattening does child_count count text blocks. Six are enough, four or five need
  // the stricter area test. A refusal here frees all the text blocks, since the nested groups are
  // already gone.
  if (!(k->child_count >= 4 && (k->child_count >= 6 || mul(8, f, c) >= area))) {
    release_members(blocks, g);
    return;
  }
  int64_t count = 0, weighted = 0;
  for (int16_t m = k->first_child; m >= 0; m = lay_block(blocks, m)->next_sibling) {
    const BlockRecord* b = lay_block(blocks, m);
    count += b->child_count;
    weighted += int64_t(b->child_count) * b->line_height;
  }
  BlockRecord* t = lay_block(blocks, g);
  t->kind = kBlockTableFound;
  t->sums[0] = t->sums[1] = t->sums[2] = t->sums[3] = 0;
  t->line_height = count > 0 ? int16_t(weighted / count) : 0;
  const int32_t h = t->line_height;
  give_rulings(hrulings, g, t->y0, t->y1, t->x0, t->x1, h);
  give_rulings(vrulings, g, t->x0, t->x1, t->y0, t->y1, h);
}

}  // namespace

int32_t blk_find_tables(const LayoutContext* ctx, RecordPool* blocks, RecordPool* hrulings, RecordPool* vrulings) {
  if (!ctx || !ctx->alloc || !blocks) return -1;
  for (;;) {
    int16_t p = -1, q = -1;
    // The narrow step is tried again after each new group, the second only when it finds nothing.
    // Each group leaves one parentless block fewer, so the loop ends.
    if (!find_pair(blocks, true, &p, &q) && !find_pair(blocks, false, &p, &q)) break;
    if (make_group(blocks, p, q) != 0) return -1;
  }
  for (int16_t g = pool_first(blocks); g >= 0; g = pool_next(blocks, g)) {
    if (lay_block(blocks, g)->kind != kBlockPairGroup) continue;
    int32_t s = 0;
    // Also sets the line height, 0 since the group was made, which the stack count and the
    // decision need.
    if (blk_table_score(ctx->alloc, blocks, g, &s) != 0) return tab_fail(kErrScore);
    lay_block(blocks, g)->sums[0] = s;
  }
  // Backwards, because member groups stand after their group and must have their counts first.
  for (int16_t g = pool_last(blocks); g >= 0; g = pool_prev(blocks, g)) {
    BlockRecord* k = lay_block(blocks, g);
    if (k->kind != kBlockPairGroup) continue;
    const int64_t f = k->line_height, area = int64_t(k->x1 - k->x0) * (k->y1 - k->y0);
    const int16_t a = k->first_child, b = k->last_child;
    // A group that is tall and strong enough by itself counts as one block; any other passes up
    // the sum of its two members.
    if (k->y1 - k->y0 < 9 * f || mul(17, f, k->sums[0]) < area)
      lay_block(blocks, g)->sums[1] = member_count(blocks, a) + member_count(blocks, b);
    else
      lay_block(blocks, g)->sums[1] = 1;
  }
  // One top-level group at a time: deciding one may remove its member groups or make
  // them top-level, so the walk starts again each time (the list order is kept).
  for (bool changed = true; changed;) {
    changed = false;
    for (int16_t g = pool_first(blocks); g >= 0; g = pool_next(blocks, g)) {
      const BlockRecord* k = lay_block(blocks, g);
      if (k->kind == kBlockPairGroup && k->parent < 0) {
        // Each call removes a pair group or turns it into a table, so the restarts come to an end.
        decide(blocks, g, hrulings, vrulings);
        changed = true;
        break;
      }
    }
  }
  if ((hrulings && lay_sort_rulings(ctx->alloc, hrulings) != 0) ||
      (vrulings && lay_sort_rulings(ctx->alloc, vrulings) != 0))
    return tab_fail(kErrRulingSort);
  return 0;
}
