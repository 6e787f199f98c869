// Chain operations on the layout's lines and blocks.
#include "engine/pageanalysis/layout_blocks.h"

#include <algorithm>
#include <utility>

#include "engine/base/err.h"

namespace {

// Keeps the chains of lines and blocks in step with the totals stored beside them as members are
// added, removed, sorted or moved. Links are 16-bit pool indexes, and a negative one ends a chain.
// The same next_member link serves line chains and block chains, so a component can sit on one of
// them at a time. A block's first_child leads to components when its members are sorted or
// transposed, but to lines once lines are appended, merged or restored. Inserting by key leaves
// the chain's last member alone, so a sort must set it before anything is appended.
constexpr int32_t kErrMemory = 145;

// 16-bit sums wrap, so that adding and subtracting a component stay exact inverses.
inline int16_t add16(int16_t a, int32_t b) { return int16_t(uint16_t(uint32_t(a) + uint32_t(b))); }

// Callers pass 1 to add a component and -1 to take it out. The two 16-bit sums go through add16:
// at 32760, adding 10 gives -32766, and subtracting 10 gives 32760 again.
void add_counters(LineRecord* l, const ComponentBox* c, int32_t sign) {
  l->run_sum = add16(l->run_sum, sign * c->run_count);
  l->fork_sum = add16(l->fork_sum, sign * c->fork_count);
  l->pixel_sum += sign * c->pixel_count;
  l->edge_sum += sign * c->edge_measure;
}

// Works across record types because lines, blocks and components name their box fields alike. An
// empty box of 32767, 0, 32767, 0 leaves a target with non-negative ends unchanged.
template <typename A, typename B>
void widen(A* a, const B* b) {
  a->x0 = std::min(a->x0, b->x0);
  a->x1 = std::max(a->x1, b->x1);
  a->y0 = std::min(a->y0, b->y0);
  a->y1 = std::max(a->y1, b->y1);
}

// Re-chains `expected` component members from *first by a 16-bit key (equal keys keep
// their order). -1 without a report when the chain length differs.
template <typename KeyOf>
int32_t sort_members(const AllocatorTable* at, RecordPool* components, int16_t* first, int16_t* last,
                     int32_t expected, KeyOf key_of) {
  // A count of zero agrees only with an empty chain, which is left untouched.
  if (expected <= 0) return *first < 0 ? 0 : -1;
  struct Key {
    int32_t key, index;
  };
  Key* keys = static_cast<Key*>(eng_block_alloc(at, expected * int32_t(sizeof(Key))));
  if (!keys) {
    err_report(kModPage, kSevError, kErrMemory);
    return -1;
  }
  int32_t n = 0;
  for (int16_t c = *first; c >= 0; c = lay_comp(components, c)->next_member) {
    // One member too many ends the walk before the buffer overruns, which also stops a chain that
    // loops. The links are still unwritten here, so a refused chain stays as it was.
    if (n == expected) {
      n = -1;
      break;
    }
    keys[n++] = Key{key_of(lay_comp(components, c)), c};
  }
  if (n != expected) {
    eng_block_free(at, keys);
    return -1;
  }
  std::stable_sort(keys, keys + n, [](const Key& a, const Key& b) { return a.key < b.key; });
  // The new order is read from the saved indexes, since this loop overwrites the links that the
  // walk above followed.
  for (int32_t i = 0; i < n; ++i)
    lay_comp(components, int16_t(keys[i].index))->next_member = i + 1 < n ? int16_t(keys[i + 1].index) : -1;
  *first = int16_t(keys[0].index);
  *last = int16_t(keys[n - 1].index);
  eng_block_free(at, keys);
  return 0;
}

template <typename T>
void swap_axes(T* r) {
  std::swap(r->x0, r->y0);
  std::swap(r->x1, r->y1);
}

}  // namespace

void blk_chain_insert(RecordPool* components, int16_t* first, int16_t component, bool by_top) {
  ComponentBox* c = lay_comp(components, component);
  const int16_t key = by_top ? c->y0 : c->x0;
  int16_t prev = -1;
  int16_t at = *first;
  while (at >= 0) {
    const ComponentBox* m = lay_comp(components, at);
    // Stopping only at a strictly greater key places the newcomer behind its equals. Running off
    // the end leaves a negative index, which then becomes the new tail's link.
    if ((by_top ? m->y0 : m->x0) > key) break;
    prev = at;
    at = m->next_member;
  }
  c->next_member = at;
  if (prev >= 0)
    lay_comp(components, prev)->next_member = component;
  else
    *first = component;
}

int32_t blk_line_add_component(RecordPool* lines, RecordPool* components, int16_t line, int16_t component) {
  if (!lines || !components || line < 0 || component < 0) return -1;
  LineRecord* l = lay_line(lines, line);
  ComponentBox* c = lay_comp(components, component);
  // The insertion places the component by its key, so the existing members must already be in x0
  // order.
  blk_chain_insert(components, &l->first, component, false);
  widen(l, c);
  add_counters(l, c, 1);
  l->largest_height = int16_t(std::max<int32_t>(l->largest_height, c->y1 - c->y0));
  c->owner = line;
  l->count++;
  return 0;
}

int32_t blk_line_remove_component(RecordPool* lines, RecordPool* components, int16_t line, int16_t previous,
                                  int16_t component) {
  if (!lines || !components || line < 0 || component < 0) return -1;
  LineRecord* l = lay_line(lines, line);
  const ComponentBox* c = lay_comp(components, component);
  // The caller must pass the true predecessor, since it is not checked against the chain. The
  // removed component keeps its own next_member.
  if (previous >= 0)
    lay_comp(components, previous)->next_member = c->next_member;
  else
    l->first = c->next_member;
  if (l->last == component) l->last = previous;
  l->count--;
  add_counters(l, c, -1);
  // Counters can be subtracted but a box cannot shrink that way, so it restarts empty and grows
  // over the members that remain. A line that loses its last member keeps the empty box.
  l->x0 = l->y0 = 32767;
  l->x1 = l->y1 = 0;
  for (int16_t m = l->first; m >= 0; m = lay_comp(components, m)->next_member) {
    const ComponentBox* mb = lay_comp(components, m);
    widen(l, mb);
    l->largest_height = int16_t(std::max<int32_t>(l->largest_height, mb->y1 - mb->y0));
  }
  return 0;
}

int32_t blk_line_append_component(RecordPool* lines, int16_t line, RecordPool* components, int16_t component) {
  if (!lines || !components || line < 0 || component < 0) return -1;
  LineRecord* l = lay_line(lines, line);
  ComponentBox* c = lay_comp(components, component);
  c->next_member = -1;
  // Both ends must be known to link behind the tail; otherwise the component becomes the head.
  if (l->first >= 0 && l->last >= 0)
    lay_comp(components, l->last)->next_member = component;
  else
    l->first = component;
  l->last = component;
  add_counters(l, c, 1);
  c->owner = line;
  l->count++;
  return 0;
}

int32_t blk_line_height(LineRecord* line, RecordPool* components) {
  if (!line || !components) return -1;
  int32_t tallest = 0;
  int32_t sum = 0, n = 0;
  for (int16_t m = line->first; m >= 0; m = lay_comp(components, m)->next_member) {
    const int32_t h = lay_comp(components, m)->y1 - lay_comp(components, m)->y0;
    tallest = std::max(tallest, h);
    if (h > 8) sum += h, ++n;
  }
  int32_t v = n ? sum / n : tallest;
  // Each pass averages the heights near the previous mean, and only the last one drops tall
  // outliers. Heights 20, 22, 24, 6 and 70 first give 136 / 4 = 34. The second pass again leaves
  // out 6 and stays at 34, and the third also drops 70, as it is not below 68, giving 66 / 3 = 22.
  // If no height qualifies, the previous value stands.
  for (int32_t pass = 2; pass <= 3; ++pass) {
    sum = n = 0;
    for (int16_t m = line->first; m >= 0; m = lay_comp(components, m)->next_member) {
      const int32_t h = lay_comp(components, m)->y1 - lay_comp(components, m)->y0;
      if (2 * h > v && (pass == 2 || h < 2 * v)) sum += h, ++n;
    }
    if (n) v = sum / n;
  }
  line->typical_height = int16_t(v);
  line->largest_height = int16_t(tallest);
  return 0;
}

int32_t blk_line_sort_components(const AllocatorTable* at, LineRecord* line, RecordPool* components) {
  if (!line || !components) return -1;
  return sort_members(at, components, &line->first, &line->last, line->count,
                      [](const ComponentBox* c) { return c->x0; });
}

// Valid only while first_child leads to components, because the walk follows next_member.
int32_t blk_block_sort_components(const AllocatorTable* at, BlockRecord* block, RecordPool* components) {
  if (!block || !components) return -1;
  return sort_members(at, components, &block->first_child, &block->last_child, block->child_count,
                      [](const ComponentBox* c) { return c->y0; });
}

int32_t blk_block_append_line(RecordPool* blocks, int16_t block, RecordPool* lines, int16_t line) {
  if (!blocks || !lines || block < 0 || line < 0) return -1;
  BlockRecord* b = lay_block(blocks, block);
  LineRecord* l = lay_line(lines, line);
  l->prev_line = b->last_child;
  l->next_line = -1;
  if (b->last_child >= 0)
    lay_line(lines, b->last_child)->next_line = line;
  else
    b->first_child = line;
  b->last_child = line;
  widen(b, l);
  // A minimum can only fall, so a new block needs a starting height no smaller than its lines',
  // and typical_height must be set before the line is appended.
  b->line_height = std::min(b->line_height, l->typical_height);
  b->sums[0] += l->run_sum;
  b->sums[1] += l->fork_sum;
  b->sums[2] += l->pixel_sum;
  b->sums[3] += l->edge_sum;
  l->owner = block;
  b->child_count++;
  return 0;
}

int32_t blk_merge_blocks(RecordPool* blocks, int16_t kept, int16_t absorbed, RecordPool* lines) {
  if (!blocks || !lines || kept < 0 || absorbed < 0) return -1;
  BlockRecord* k = lay_block(blocks, kept);
  const BlockRecord* a = lay_block(blocks, absorbed);
  for (int16_t l = a->first_child; l >= 0; l = lay_line(lines, l)->next_line) lay_line(lines, l)->owner = kept;
  // An absorbed block without lines leaves the kept chain alone, though its box, height and sums
  // are still merged below. The two blocks must differ, or the chain would be linked to its own
  // head.
  if (a->first_child >= 0) {
    if (k->last_child >= 0) {
      lay_line(lines, k->last_child)->next_line = a->first_child;
      lay_line(lines, a->first_child)->prev_line = k->last_child;
    } else {
      k->first_child = a->first_child;
    }
    k->last_child = a->last_child;
  }
  widen(k, a);
  k->line_height = std::min(k->line_height, a->line_height);
  for (int32_t i = 0; i < 4; ++i) k->sums[i] += a->sums[i];
  k->child_count = int16_t(k->child_count + a->child_count);
  // Removal comes last because the steps above still read the absorbed record.
  pool_remove(blocks, absorbed);
  return 0;
}

int32_t blk_transpose_vertical_blocks(RecordPool* blocks, RecordPool* components) {
  if (!blocks || !components) return -1;
  for (int16_t b = pool_first(blocks); b >= 0; b = pool_next(blocks, b)) {
    BlockRecord* br = lay_block(blocks, b);
    // The direction stays 1 after the swap, which is how the restore finds the same blocks again.
    if (br->direction != 1) continue;
    swap_axes(br);
    for (int16_t c = br->first_child; c >= 0; c = lay_comp(components, c)->next_member)
      swap_axes(lay_comp(components, c));
  }
  return 0;
}

int32_t blk_restore_vertical_blocks(RecordPool* blocks, RecordPool* lines, RecordPool* components) {
  if (!blocks || !lines || !components) return -1;
  for (int16_t b = pool_first(blocks); b >= 0; b = pool_next(blocks, b)) {
    BlockRecord* br = lay_block(blocks, b);
    if (br->direction != 1) continue;
    swap_axes(br);
    // By now first_child must lead to lines. Their boxes were built from swapped components, so
    // they are swapped back along with them.
    for (int16_t l = br->first_child; l >= 0; l = lay_line(lines, l)->next_line) {
      swap_axes(lay_line(lines, l));
      for (int16_t c = lay_line(lines, l)->first; c >= 0; c = lay_comp(components, c)->next_member)
        swap_axes(lay_comp(components, c));
    }
  }
  return 0;
}
