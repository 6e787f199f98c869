// Provisional lines, character height, grouping and box merging over component lists.
#include "engine/pageanalysis/layout_lines.h"

#include <algorithm>

#include "engine/base/err.h"
#include "engine/pageanalysis/layout_blocks.h"

namespace {

constexpr int32_t kErrPool = 33;
constexpr int32_t kErrRecord = 34;
constexpr int32_t kErrNoStorage = 35;
constexpr int32_t kErrMemory = 145;
constexpr int32_t kErrLineSort = 274;
constexpr int32_t kLeastPixels = 8;      // smaller components neither seed nor join lines
constexpr int32_t kSmallGroup = 40;      // groups up to 40 x 40 count as one character
constexpr int32_t kSpeck = 4;            // items must be more than 4 wide or high
constexpr int32_t kLeastHeight = 16;     // least character height
constexpr int32_t kLeastHeightAsian = 30;

void report(int32_t code) { err_report(kModPage, kSevError, code); }

// Signed gap from box r to box s on one axis (negative when they overlap).
inline int32_t sgap(int32_t r0, int32_t r1, int32_t s0, int32_t s1) { return s0 < r1 ? r0 - s1 : s0 - r1; }

// Both gaps must be strictly below their limits: with gx = 4 a box ending at 120 is close to one
// starting at 123 but not to one starting at 124. Overlap gives a negative gap and passes.
template <typename R>
bool close_to(const R* r, const ComponentBox* s, int32_t gx, int32_t gy) {
  return sgap(r->x0, r->x1, s->x0, s->x1) < gx && sgap(r->y0, r->y1, s->y0, s->y1) < gy;
}

// Shared edges count as inside, so a box that exactly fills the rectangle passes.
bool inside(const ComponentBox* c, int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
  return x0 <= c->x0 && c->x1 <= x1 && y0 <= c->y0 && c->y1 <= y1;
}

// One grouping pass; `take` chooses the components, `members` asks for the member test.
template <typename Take>
RecordPool* group_with(const AllocatorTable* at, RecordPool* components, int32_t gx, int32_t gy, bool members,
                       Take take) {
  if (!components) return nullptr;
  RecordPool* groups = pool_create(at, kBlockGrowStep, int16_t(sizeof(BlockRecord)));
  if (!groups) {
    report(kErrPool);
    return nullptr;
  }
  // The first group that can still be reached. Components come by descending bottom, so once a
  // leading group's top lies more than gy below the current bottom, it stays out of reach of all
  // later components and is skipped for good. A list in another order would lose matches here.
  int16_t start = -1;
  for (int16_t c = pool_first(components); c >= 0; c = pool_next(components, c)) {
    const ComponentBox* cb = lay_comp(components, c);
    if (!take(cb)) continue;
    const int32_t bottom = cb->y1;
    while (start >= 0 && lay_block(groups, start)->y0 - bottom > gy) start = pool_next(groups, start);
    int16_t target = -1;
    for (int16_t g = start; g >= 0;) {
      // Read before the body, because a merge removes g from the list.
      const int16_t next_g = pool_next(groups, g);
      const BlockRecord* gb = lay_block(groups, g);
      bool counts = close_to(gb, cb, gx, gy);
      // The box test is only a cheap filter here. A group's box may cover empty space, so with
      // `members` set the component must also be close to a single member.
      if (counts && members) {
        counts = false;
        for (int16_t m = gb->first_child; m >= 0 && !counts; m = lay_comp(components, m)->next_member) {
          const ComponentBox* mb = lay_comp(components, m);
          // Members are chained by ascending top, so the ones after this lie at least as far below
          // the component.
          if (mb->y0 - bottom > gy) break;
          counts = close_to(mb, cb, gx, gy);
        }
      }
      if (counts) {
        // The first group that counts takes the component. Later groups are still compared with
        // the component's own box, not with the grown group, so only this component can bridge two
        // groups in this step.
        if (target < 0) {
          target = g;
          lay_group_add(groups, g, components, c);
        } else {
          // A further group that counts is merged into the first.
          for (int16_t m = lay_block(groups, g)->first_child; m >= 0;) {
            // Adding m to the target re-links its next_member, so the rest of the old chain must
            // be remembered first.
            const int16_t next_m = lay_comp(components, m)->next_member;
            lay_group_add(groups, target, components, m);
            m = next_m;
          }
          if (g == start) start = target;
          // By now its members are owned by and counted in the target, so only the empty record
          // goes.
          pool_remove(groups, g);
        }
      }
      g = next_g;
    }
    if (target >= 0) continue;
    const int16_t g = pool_insert(groups, kPoolAppend);
    if (g < 0) {
      report(kErrRecord);
      pool_destroy(groups);
      return nullptr;
    }
    cb = lay_comp(components, c);
    // The whole record is overwritten, so its pool links are passed back in; otherwise the group
    // would drop out of the list. Box and sums start as those of the single component, in the
    // order lay_group_add continues them.
    BlockRecord* gb = lay_block(groups, g);
    *gb = BlockRecord{gb->prev, gb->next, cb->x0, cb->x1, cb->y0, cb->y1, 0, 0,
                      {cb->run_count, cb->fork_count, cb->pixel_count, cb->edge_measure},
                      c, -1, -1, c, 1, 0};
    ComponentBox* cw = lay_comp(components, c);
    cw->owner = g;
    cw->next_member = -1;
    // start is -1 for the first group and again whenever all earlier groups fell out of reach; the
    // search then resumes at the new group.
    if (start < 0) start = g;
  }
  return groups;
}

}  // namespace

// The component's former group is not touched: its chain, sums and count stay stale, which is why
// the merge in group_with removes that group afterwards. Adding the same component twice would
// count it twice.
int32_t lay_group_add(RecordPool* groups, int16_t group, RecordPool* components, int16_t component) {
  if (!groups || !components || group < 0 || component < 0) return -1;
  BlockRecord* g = lay_block(groups, group);
  ComponentBox* c = lay_comp(components, component);
  blk_chain_insert(components, &g->first_child, component, true);
  g->x0 = std::min(g->x0, c->x0);
  g->x1 = std::max(g->x1, c->x1);
  g->y0 = std::min(g->y0, c->y0);
  g->y1 = std::max(g->y1, c->y1);
  g->sums[0] += c->run_count;
  g->sums[1] += c->fork_count;
  g->sums[2] += c->pixel_count;
  g->sums[3] += c->edge_measure;
  g->child_count++;
  c->owner = group;
  return 0;
}

RecordPool* lay_group_components(const AllocatorTable* at, RecordPool* components, int32_t gx, int32_t gy) {
  return group_with(at, components, gx, gy, true, [](const ComponentBox*) { return true; });
}

RecordPool* lay_group_small_components(const AllocatorTable* at, RecordPool* components, int32_t gx, int32_t gy,
                                       int32_t max_height, int32_t max_width) {
  // Both limits are exclusive: with limits of 40 a 39 x 39 box is taken and one 40 wide is not.
  // Components passed over keep the owner and next member they had.
  return group_with(at, components, gx, gy, true, [&](const ComponentBox* c) {
    return c->kind == kCompPlain && c->x1 - c->x0 < max_width && c->y1 - c->y0 < max_height;
  });
}

RecordPool* lay_group_by_box(const AllocatorTable* at, RecordPool* components, int32_t gx, int32_t gy) {
  // Without the member test, a component lying in an empty corner of a group's box joins it, so
  // groups come out coarser than with lay_group_components.
  return group_with(at, components, gx, gy, false, [](const ComponentBox*) { return true; });
}

RecordPool* lay_group_unless_large(const AllocatorTable* at, RecordPool* components, int32_t min_pixels,
                                   int32_t max_height, int32_t max_width, int32_t gx, int32_t gy) {
  return group_with(at, components, gx, gy, true, [&](const ComponentBox* c) {
    // Left out only when both heavy and large: with limits of 500 pixels and 100 x 100, a box 120
    // wide with 600 pixels is skipped, while one with 400 pixels is still grouped.
    return !(c->pixel_count >= min_pixels && (c->x1 - c->x0 >= max_width || c->y1 - c->y0 >= max_height));
  });
}

int32_t lay_line_add_component(RecordPool* lines, int16_t line, RecordPool* components, int16_t component) {
  // The append comes first, so a failure leaves the line's box as it was.
  if (blk_line_append_component(lines, line, components, component) != 0) return -1;
  LineRecord* l = lay_line(lines, line);
  const ComponentBox* c = lay_comp(components, component);
  l->x0 = std::min(l->x0, c->x0);
  l->x1 = std::max(l->x1, c->x1);
  l->y0 = std::min(l->y0, c->y0);
  l->y1 = std::max(l->y1, c->y1);
  return 0;
}

int32_t lay_sort_lines_by_top(const AllocatorTable* at, RecordPool* lines) { return zl_sort_by_top_left(at, lines); }

int32_t lay_char_height(const LayoutContext* ctx, RecordPool* components, int32_t x0, int32_t x1, int32_t y0,
                        int32_t y1, int32_t* height) {
  if (!ctx || !ctx->params || !components || !height) return -1;
  // Pieces less than 4 apart are joined first, so that a character broken into parts is measured
  // as one item.
  RecordPool* groups = lay_group_by_box(ctx->alloc, components, kSpeck, kSpeck);
  if (!groups) return -1;
  // The heights of the items: members of large groups inside the rectangle, small groups whole.
  auto for_items = [&](auto&& use) {
    for (int16_t g = pool_first(groups); g >= 0; g = pool_next(groups, g)) {
      const BlockRecord* gb = lay_block(groups, g);
      const int32_t w = gb->x1 - gb->x0, h = gb->y1 - gb->y0;
      // A group larger than 40 on either side may span several characters, so its members are
      // measured one by one instead.
      if (h > kSmallGroup || w > kSmallGroup) {
        for (int16_t m = gb->first_child; m >= 0; m = lay_comp(components, m)->next_member) {
          const ComponentBox* mb = lay_comp(components, m);
          const int32_t mw = mb->x1 - mb->x0, mh = mb->y1 - mb->y0;
          // One side above 4 is enough: a stroke 3 wide and 20 high counts, a 4 x 4 dot does not.
          if (inside(mb, x0, x1, y0, y1) && (mw > kSpeck || mh > kSpeck)) use(mh);
        }
      } else if (w > kSpeck || h > kSpeck) {
        use(h);
      }
    }
  };
  int64_t sum = 0;
  int32_t n = 0;
  for_items([&](int32_t h) { sum += h, ++n; });
  int32_t e = n ? int32_t(sum / n) : 0;
  // The mean is refined twice: first without items of half the estimate or less, then also without
  // those of twice it or more. Six items of 20, one of 6 and one of 60 give 186 / 8 = 23, then 180
  // / 7 = 25, then 120 / 6 = 20.
  for (int32_t step = 2; step <= 3; ++step) {
    sum = 0, n = 0;
    for_items([&](int32_t h) {
      if (2 * h > e && (step == 2 || h < 2 * e)) sum += h, ++n;
    });
    // When no item passes, the previous estimate stands; with no items at all it is 0 and the
    // least height below decides.
    if (n) e = int32_t(sum / n);
  }
  // The grouping borrowed these two fields. They must be -1 again because lay_build_lines treats
  // only components without owner as free; any earlier ownership is lost, so the height has to be
  // measured before lines or blocks are assigned.
  for (int16_t c = pool_first(components); c >= 0; c = pool_next(components, c)) {
    ComponentBox* cb = lay_comp(components, c);
    cb->owner = cb->next_member = -1;
  }
  const int32_t least = ctx->params->asian_layout ? kLeastHeightAsian : kLeastHeight;
  *height = std::max(e, least);
  pool_destroy(groups);
  return 0;
}

int32_t lay_build_lines(const LayoutContext* ctx, RecordPool* lines, RecordPool* components, int32_t x0, int32_t x1,
                        int32_t y0, int32_t y1, int32_t char_height, int32_t d, int32_t e) {
  if (!ctx || !lines || !components) return -1;
  if (!components->data) {
    report(kErrNoStorage);
    return -1;
  }
  const int32_t n = y1 - y0;
  int16_t g = -1;
  // An empty rectangle, or one with no component inside, ends with g at -1 and returns 0 without
  // adding lines.
  for (int16_t c = pool_first(components); c >= 0 && n > 0; c = pool_next(components, c))
    if (inside(lay_comp(components, c), x0, x1, y0, y1)) {
      g = c;
      break;
    }
  if (g < 0) return 0;
  // T[k]: the smallest pool index of a component inside whose bottom row is at or below y0 + k.
  int16_t* table = static_cast<int16_t*>(eng_block_alloc(ctx->alloc, n * int32_t(sizeof(int16_t))));
  if (!table) {
    report(kErrMemory);
    return -1;
  }
  std::fill(table, table + n, g);
  for (int16_t c = g; c >= 0; c = pool_next(components, c)) {
    const ComponentBox* cb = lay_comp(components, c);
    // y1 is exclusive, so the last row of the box is y1 - 1: with the rectangle starting at 100, a
    // box ending at 120 sets entry 19.
    if (inside(cb, x0, x1, y0, y1)) table[cb->y1 - y0 - 1] = c;
  }
  int16_t least = g;
  // Runs from the last row upward, so each entry becomes the minimum over its own and all lower
  // rows: with g = 5, entries 2, 9, 5 become 2, 5, 5.
  for (int32_t k = n - 1; k >= 0; --k) {
    least = std::min(least, table[k]);
    table[k] = least;
  }
  // Tested afresh each time, since a component joined to an earlier line has an owner by then and
  // must neither seed nor join another.
  auto free_ok = [&](const ComponentBox* cb) {
    return cb->owner == -1 && cb->pixel_count > kLeastPixels && inside(cb, x0, x1, y0, y1);
  };
  for (int16_t p = g; p >= 0; p = pool_next(components, p)) {
    if (!free_ok(lay_comp(components, p))) continue;
    const int16_t line = pool_insert(lines, kPoolAppend);
    if (line < 0) {
      report(kErrRecord);
      eng_block_free(ctx->alloc, table);
      return -1;
    }
    LineRecord* l = lay_line(lines, line);
    ComponentBox* seed = lay_comp(components, p);
    // Clearing the record would also wipe its pool links, so they are saved and put back.
    const PoolLinks links{l->prev, l->next};
    *l = LineRecord{};
    l->prev = links.prev, l->next = links.next;
    l->x0 = seed->x0, l->x1 = seed->x1, l->y0 = seed->y0, l->y1 = seed->y1;
    l->typical_height = int16_t(char_height);
    l->run_sum = seed->run_count, l->fork_sum = seed->fork_count;
    l->pixel_sum = seed->pixel_count, l->edge_sum = seed->edge_measure;
    l->owner = -1;
    l->first = l->last = p;
    l->prev_line = l->next_line = -1;
    l->count = 1;
    seed->owner = line;
    seed->next_member = -1;
    bool joined = true;
    // Each join can widen the line's box and bring components into reach that this pass already
    // refused, so passes repeat until one joins nothing.
    while (joined) {
      joined = false;
      const int32_t centre = (l->y0 + l->y1) / 2;
      // Starting behind the seed is enough: whatever was eligible before it in the list already
      // belongs to a line.
      for (int16_t t = pool_next(components, p); t >= 0; t = pool_next(components, t)) {
        l = lay_line(lines, line);
        // A smaller index than the entry for the line's top row means t ends above the line, and
        // with bottoms descending so does everything after it.
        if (t < table[l->y0 - y0]) break;
        const ComponentBox* tb = lay_comp(components, t);
        if (!free_ok(tb)) continue;
        const int32_t tc = (tb->y0 + tb->y1) / 2;
        const bool rows_meet = (tc > l->y0 && tc < l->y1) || (centre > tb->y0 && centre < tb->y1);
        const int32_t gap = std::max(0, sgap(l->x0, l->x1, tb->x0, tb->x1));
        // Cross-multiplied in 64 bits to avoid rounding and overflow: with height 20, d = 1 and e
        // = 2, a gap of 9 joins (18 < 20) and a gap of 10 does not.
        if (!rows_meet || int64_t(gap) * e >= int64_t(char_height) * d) continue;
        lay_line_add_component(lines, line, components, t);
        joined = true;
      }
      l = lay_line(lines, line);
    }
  }
  eng_block_free(ctx->alloc, table);
  if (lay_sort_lines_by_top(ctx->alloc, lines) != 0) {
    report(kErrLineSort);
    return -1;
  }
  return 0;
}

int32_t lay_merge_close_boxes(RecordPool* components, int32_t gx, int32_t gy) {
  if (!components) return 0;
  for (int16_t q = pool_first(components); q >= 0; q = pool_next(components, q)) {
    if (lay_comp(components, q)->kind != kCompPlain) continue;
    bool merged = true;
    // A merge may widen q towards boxes already passed over, so the scan repeats until nothing
    // more merges.
    while (merged) {
      merged = false;
      for (int16_t r = pool_next(components, q); r >= 0;) {
        const int16_t next_r = pool_next(components, r);
        ComponentBox* qb = lay_comp(components, q);
        const ComponentBox* rb = lay_comp(components, r);
        // Later boxes end no lower than this one, so they are too far above as well. A merge that
        // raises q's top extends the reach at once.
        if (qb->y0 - rb->y1 >= gy) break;
        const int32_t gap = rb->x0 >= qb->x1 ? rb->x0 - qb->x1 : qb->x0 - rb->x1;
        if (rb->kind == kCompPlain && gap < gx) {
          qb->x0 = std::min(qb->x0, rb->x0);
          qb->x1 = std::max(qb->x1, rb->x1);
          qb->y0 = std::min(qb->y0, rb->y0);
          qb->y1 = std::max(qb->y1, rb->y1);
          qb->run_count = int16_t(qb->run_count + rb->run_count);
          qb->fork_count = int16_t(qb->fork_count + rb->fork_count);
          qb->pixel_count += rb->pixel_count;
          qb->edge_measure += rb->edge_measure;
          // Owners and member chains are not updated here, so the removed box must not still be
          // linked into a group or line.
          pool_remove(components, r);
          merged = true;
        }
        r = next_r;
      }
    }
  }
  return 0;
}
