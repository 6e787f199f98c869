// Regrouping inside frames: text blocks per frame, frame dissolve test, bands and frame
// joins, orphan ruling pieces.
#include "engine/pageanalysis/layout_frames.h"

#include <algorithm>
#include <vector>

#include "engine/base/err.h"
#include "engine/pageanalysis/layout_blocks.h"
#include "engine/pageanalysis/layout_rulings.h"
#include "engine/pageanalysis/layout_textblocks.h"
#include "engine/pageanalysis/table_cells.h"
#include "engine/pageanalysis/tables.h"
#include "engine/pageanalysis/tables_records.h"

namespace {

constexpr int32_t kErrTextBlocks = 262;
constexpr int32_t kErrScore = 309;
constexpr int32_t kErrMeasure = 385;
constexpr int32_t kErrRulingSort = 579;

constexpr int32_t kFrameMargin = 4;      // pixels around a frame searched for its text
constexpr int32_t kCrossingsKept = 8;    // ruling crossings that keep a frame whatever it holds
constexpr int32_t kManyChildren = 16;    // blocks that let a frame pass the looser score test
constexpr int32_t kJoinGap = 8;          // pixels between a frame and a band or frame it takes in

int32_t fail(int32_t code) {
  err_report(kModPage, kSevError, code);
  return -1;
}

bool is_free_frame(const BlockRecord* b) { return b->kind == kBlockFramedInner && b->parent < 0; }

void cover(BlockRecord* to, const BlockRecord* b) {
  to->x0 = std::min(to->x0, b->x0), to->x1 = std::max(to->x1, b->x1);
  to->y0 = std::min(to->y0, b->y0), to->y1 = std::max(to->y1, b->y1);
}

// The vertical gap between a frame and a block above or below it, as the joins measure it
// (negative when they overlap), and whether the block lies within the frame's columns.
int32_t vertical_gap(const BlockRecord* frame, const BlockRecord* b) {
  return b->y0 >= frame->y1 ? b->y0 - frame->y1 : frame->y0 - b->y1;
}
bool within_columns(const BlockRecord* frame, const BlockRecord* b) {
  return frame->x0 < b->x0 + kJoinGap && b->x1 - kJoinGap < frame->x1;
}

// Puts block `child` at the head of `frame`'s children.
void prepend_child(RecordPool* blocks, int16_t frame, int16_t child) {
  BlockRecord* f = lay_block(blocks, frame);
  BlockRecord* c = lay_block(blocks, child);
  c->next_sibling = f->first_child;
  c->parent = frame;
  f->first_child = child;
  if (f->last_child < 0) f->last_child = child;
  f->child_count++;
}

// Text blocks inside one frame (kind 7) become its children; the frame becomes kind 15.
int32_t regroup_one(const LayoutContext* ctx, int32_t a, RecordPool* blocks, RecordPool* components, int16_t f) {
  const BlockRecord* fr = lay_block(blocks, f);
  const int32_t x0 = fr->x0 - kFrameMargin, x1 = fr->x1 + kFrameMargin;
  const int32_t y0 = fr->y0 - kFrameMargin, y1 = fr->y1 + kFrameMargin;
  if (lay_text_blocks(ctx, blocks, components, x0, x1, y0, y1, a, 1, 1) != 0) return fail(kErrTextBlocks);
  BlockRecord* frame = lay_block(blocks, f);
  frame->kind = kBlockFramedInner;
  frame->child_count = 0;
  frame->first_child = frame->last_child = -1;
  frame->line_height = 0;
  int64_t members = 0, weighted = 0;
  for (int16_t b = pool_first(blocks); b >= 0; b = pool_next(blocks, b)) {
    BlockRecord* k = lay_block(blocks, b);
    if (k->kind != kBlockText || k->x0 < x0 || k->x1 > x1 || k->y0 < y0 || k->y1 > y1) continue;
    tab_append_member(blocks, f, b);
    k = lay_block(blocks, b);
    k->kind = int16_t(k->kind | kBlockBitCells | kBlockBitGridPending);
    k->direction = 0;
    cover(lay_block(blocks, f), k);
    if (lay_block_sort_members(ctx, k, components) != 0) return fail(kErrMeasure);
    members += k->child_count;
    weighted += int64_t(k->child_count) * k->line_height;
  }
  if (members > 0) lay_block(blocks, f)->line_height = int16_t(weighted / members);
  return 0;
}

// A frame that holds no table: its children's components are freed, the children and
// the frame removed, and its rulings belong to no frame any more.
void dissolve(RecordPool* blocks, RecordPool* components, RecordPool* hrulings, RecordPool* vrulings, int16_t f) {
  const int16_t limit = pool_high_water(components);
  for (int16_t b = lay_block(blocks, f)->first_child; b >= 0;) {
    const BlockRecord* k = lay_block(blocks, b);
    const int16_t next = k->next_sibling;
    for (int16_t c = k->first_child; c >= 0 && c < limit;) {
      ComponentBox* cb = lay_comp(components, c);
      c = cb->next_member;
      cb->owner = cb->next_member = -1;
    }
    pool_remove(blocks, b);
    b = next;
  }
  pool_remove(blocks, f);
  if (hrulings) blk_release_rulings(f, hrulings);
  if (vrulings) blk_release_rulings(f, vrulings);
}

}  // namespace

int32_t lay_block_sort_members(const LayoutContext* ctx, BlockRecord* block, RecordPool* components) {
  if (!block || block->first_child < 0 || block->child_count <= 0) return 0;
  int64_t heights = 0;
  int32_t n = 0;
  const int16_t limit = pool_high_water(components);
  for (int16_t c = block->first_child; c >= 0 && c < limit && n < block->child_count;
       c = lay_comp(components, c)->next_member, ++n)
    heights += lay_comp(components, c)->y1 - lay_comp(components, c)->y0;
  block->line_height = int16_t(heights / block->child_count);
  // The sort reports 145 itself when it has no buffer.
  return blk_block_sort_components(ctx->alloc, block, components);
}

int32_t lay_regroup_frames(const LayoutContext* ctx, int32_t a, RecordPool* blocks, RecordPool* components,
                           RecordPool* hrulings, RecordPool* vrulings) {
  if (!ctx || !blocks || !components) return fail(kErrTextBlocks);
  // Frames found by the ruling stage; blocks added meanwhile come after them in the list.
  for (int16_t f = pool_first(blocks); f >= 0; f = pool_next(blocks, f)) {
    const BlockRecord* k = lay_block(blocks, f);
    if (k->kind == kBlockFramed && k->parent < 0 && regroup_one(ctx, a, blocks, components, f) != 0) return -1;
  }
  // The keep-or-dissolve test; dissolving removes children that may follow in the list,
  // so the frames are listed first.
  std::vector<int16_t> frames;
  for (int16_t f = pool_first(blocks); f >= 0; f = pool_next(blocks, f))
    if (is_free_frame(lay_block(blocks, f))) frames.push_back(f);
  for (int16_t f : frames) {
    const BlockRecord* k = lay_block(blocks, f);
    if (k->sums[2] >= kCrossingsKept) continue;
    int32_t s = 0;
    if (blk_table_score(ctx->alloc, blocks, f, &s) != 0) return fail(kErrScore);
    k = lay_block(blocks, f);
    const int64_t d = k->line_height, h = k->y1 - k->y0, area = int64_t(k->x1 - k->x0) * h;
    const bool kept = h >= 9 * d && 19 * d * s >= area && (17 * d * s >= area || k->child_count >= kManyChildren);
    if (!kept) dissolve(blocks, components, hrulings, vrulings, f);
  }
  if ((hrulings && lay_sort_rulings(ctx->alloc, hrulings) != 0) ||
      (vrulings && lay_sort_rulings(ctx->alloc, vrulings) != 0))
    return fail(kErrRulingSort);
  return 0;
}

int32_t lay_fill_band_blocks(const LayoutContext* ctx, RecordPool* blocks, RecordPool* components) {
  if (!ctx || !blocks || !components) return fail(kErrMeasure);
  // Bands take the free components inside them.
  for (int16_t b = pool_first(blocks); b >= 0;) {
    const int16_t next = pool_next(blocks, b);
    BlockRecord* band = lay_block(blocks, b);
    if (band->kind != kBlockRuling) {
      b = next;
      continue;
    }
    band->first_child = band->last_child = -1;
    band->child_count = 0;
    std::fill(band->sums, band->sums + 4, 0);
    int64_t heights = 0;
    for (int16_t c = pool_first(components); c >= 0; c = pool_next(components, c)) {
      ComponentBox* cb = lay_comp(components, c);
      if (cb->owner != -1 || cb->x0 < band->x0 || cb->x1 > band->x1 || cb->y0 < band->y0 || cb->y1 > band->y1)
        continue;
      if (band->last_child >= 0) lay_comp(components, band->last_child)->next_member = c; else band->first_child = c;
      band->last_child = c;
      cb->next_member = -1;
      cb->owner = b;
      band->sums[0] += cb->run_count, band->sums[1] += cb->fork_count;
      band->sums[2] += cb->pixel_count, band->sums[3] += cb->edge_measure;
      heights += cb->y1 - cb->y0;
      band->child_count++;
    }
    if (band->child_count == 0) {
      pool_remove(blocks, b);
    } else {
      band->line_height = int16_t(heights / band->child_count);
      if (lay_block_sort_members(ctx, band, components) != 0) return fail(kErrMeasure);
    }
    b = next;
  }
  // Bands just above or below a frame and inside its columns join it.
  for (int16_t f = pool_first(blocks); f >= 0; f = pool_next(blocks, f)) {
    if (!is_free_frame(lay_block(blocks, f))) continue;
    for (int16_t b = pool_first(blocks); b >= 0; b = pool_next(blocks, b)) {
      const BlockRecord* band = lay_block(blocks, b);
      const BlockRecord* frame = lay_block(blocks, f);
      if (band->kind != kBlockRuling || band->parent >= 0 || vertical_gap(frame, band) >= kJoinGap ||
          !within_columns(frame, band))
        continue;
      cover(lay_block(blocks, f), band);
      lay_block(blocks, b)->kind = kBlockFramedInner;
      prepend_child(blocks, f, b);
    }
  }
  // Frames stacked on a frame within its columns merge into it, one at a time.
  for (int16_t f = pool_first(blocks); f >= 0; f = pool_next(blocks, f)) {
    if (!is_free_frame(lay_block(blocks, f))) continue;
    for (bool merged = true; merged;) {
      merged = false;
      for (int16_t o = pool_first(blocks); o >= 0; o = pool_next(blocks, o)) {
        const BlockRecord* other = lay_block(blocks, o);
        const BlockRecord* frame = lay_block(blocks, f);
        if (o == f || !is_free_frame(other) || vertical_gap(frame, other) >= kJoinGap ||
            !within_columns(frame, other))
          continue;
        cover(lay_block(blocks, f), other);
        for (int16_t c = other->first_child; c >= 0;) {
          const int16_t next = lay_block(blocks, c)->next_sibling;
          prepend_child(blocks, f, c);
          c = next;
        }
        pool_remove(blocks, o);
        merged = true;
        break;
      }
    }
  }
  return 0;
}

int32_t lay_drop_orphan_rulings(RecordPool* blocks, RecordPool* components) {
  if (!blocks || !components) return -1;
  const int16_t limit = pool_high_water(components), block_limit = pool_high_water(blocks);
  for (int16_t b = pool_first(blocks); b >= 0;) {
    const int16_t next = pool_next(blocks, b);
    BlockRecord* k = lay_block(blocks, b);
    if ((k->kind & kBlockBitCells) && k->parent < 0) {  // a container: its members are blocks
      b = next;
      continue;
    }
    const int32_t expected = k->child_count;
    int32_t walked = 0;
    int16_t prev = -1;
    for (int16_t c = k->first_child; c >= 0;) {
      if (c >= limit || ++walked > expected) return -1;
      ComponentBox* cb = lay_comp(components, c);
      const int16_t after = cb->next_member;
      if (cb->kind != kCompRulingPiece) {
        prev = c, c = after;
        continue;
      }
      if (cb->link < 0 || cb->link >= limit) return -1;
      ComponentBox* stack = lay_comp(components, cb->link);
      const int16_t owner = stack->owner;
      // Kept when the underlined text is in this block, or in a sibling under one frame.
      const bool kept = owner == b || (k->parent >= 0 && owner >= 0 && owner < block_limit &&
                                       lay_block(blocks, owner)->parent == k->parent);
      if (kept) {
        prev = c, c = after;
        continue;
      }
      stack->kind = kCompPlain;
      if (prev >= 0) lay_comp(components, prev)->next_member = after; else k->first_child = after;
      if (k->last_child == c) k->last_child = prev;
      k->child_count--;
      pool_remove(components, c);
      c = after;
    }
    if (walked != expected) return -1;
    if (k->first_child < 0 && k->parent >= 0) {
      // Empty now: out of its frame's children, then out of the list.
      BlockRecord* parent = lay_block(blocks, k->parent);
      int16_t before = -1;
      for (int16_t s = parent->first_child; s >= 0 && s != b; s = lay_block(blocks, s)->next_sibling) before = s;
      if (before >= 0) lay_block(blocks, before)->next_sibling = k->next_sibling; else parent->first_child = k->next_sibling;
      if (parent->last_child == b) parent->last_child = before;
      parent->child_count--;
      pool_remove(blocks, b);
    } else if (k->first_child < 0) {
      pool_remove(blocks, b);
    }
    b = next;
  }
  for (int16_t b = pool_first(blocks); b >= 0;) {
    const int16_t next = pool_next(blocks, b);
    if (lay_block(blocks, b)->child_count == 0) pool_remove(blocks, b);
    b = next;
  }
  return 0;
}
