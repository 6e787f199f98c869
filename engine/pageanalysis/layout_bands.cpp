// Reversed text bands, and long components cut at their rulings.
#include "engine/pageanalysis/layout_bands.h"

#include <algorithm>
#include <cstring>

#include "engine/base/err.h"
#include "engine/pageanalysis/label.h"
#include "engine/pageanalysis/layout_blocks.h"
#include "engine/pageanalysis/layout_mask.h"
#include "engine/pageanalysis/layout_reduce.h"
#include "engine/pageanalysis/layout_rulings.h"
#include "engine/bits/run_morph.h"
#include "engine/bits/runs.h"

namespace {

// Results follow one convention here: -1 means the failure was already handed to err_report, and 0
// covers success as well as "nothing to do", so callers read the outcome from kinds, indices or
// out pointers.
constexpr int32_t kErrRecord = 34;
constexpr int32_t kErrMemory = 145;
constexpr int32_t kErrPool = 33;
constexpr int32_t kErrSplit = 544;
constexpr int32_t kErrInsert = 577;
constexpr int32_t kErrExtents = 578;
// Pool indices are int16_t with -1 as the end mark, so list sizes are summed in int32_t and
// checked against this bound before records are added.
constexpr int32_t kMaxList = 32766;
constexpr int32_t kRulingThickness = 48;  // page pixels
constexpr int32_t kPlainRuling = 7;       // a component this thin is a ruling alone

void report(int32_t code) { err_report(kModPage, kSevError, code); }

// Extents along and across the mode's direction.
struct Axes {
  // Any non-zero mode makes y the long direction. A box 100..700 by 60..120 has along 600 and
  // across 60 in mode 0, and the two swap in mode 1.
  int32_t mode;
  int32_t along(const ComponentBox* c) const { return mode ? c->y1 - c->y0 : c->x1 - c->x0; }
  int32_t across(const ComponentBox* c) const { return mode ? c->x1 - c->x0 : c->y1 - c->y0; }
  int32_t lo(const ComponentBox* c) const { return mode ? c->y0 : c->x0; }
  int32_t hi(const ComponentBox* c) const { return mode ? c->y1 : c->x1; }
};

// The box must be more than half ink. For a box of 600 by 60, h > 32 and 360 < 600 hold, and more
// than 18000 of its 36000 pixels must be set.
bool long_dense(const Axes& ax, const ComponentBox* c) {
  const int32_t w = ax.along(c), h = ax.across(c);
  return ((h > 32 && 6 * h < w) || (h > 48 && w > 256)) && int64_t(w) * h < 2 * int64_t(c->pixel_count);
}

// Shared edges count as inside, so a box contains itself and equal boxes contain each other.
bool contains(const ComponentBox* a, const ComponentBox* b) {
  return b->x0 >= a->x0 && b->x1 <= a->x1 && b->y0 >= a->y0 && b->y1 <= a->y1;
}

bool touch(const ComponentBox* a, const ComponentBox* b) {
  return blk_gap(a->x0, a->x1, b->x0, b->x1) == 0 && blk_gap(a->y0, a->y1, b->y0, b->y1) == 0;
}

// A labelling context without size limit or least pixel count.
struct Unlimited {
  // ctx.params points at the params member of this same object. A copied Unlimited would keep
  // pointing into its source, so build it in place and let it outlive the labelling that uses it.
  LayoutParams params;
  LayoutContext ctx;
  explicit Unlimited(const LayoutContext* base) : params(*base->params), ctx(*base) {
    params.size_limit = 32767;
    params.min_pixels = 0;
    ctx.params = &params;
  }
};

// Labels `rows` under the full-height column (mode 1: row) ranges of the boxes.
RecordPool* labels_under_boxes(const LayoutContext* ctx, int32_t colour, int32_t mode, const uint8_t* rows,
                               int32_t height, int32_t width, int32_t bpr, RecordPool* boxes) {
  // The edges only describe the area to label and are destroyed on every path; the resulting pool
  // belongs to the caller, who must test it for null.
  RecordPool* edges = pool_create(ctx->alloc, 16, int16_t(sizeof(ZoneEdge)));
  if (!edges) {
    report(kErrPool);
    return nullptr;
  }
  // Edge rows at the top and bottom of each range (mode 1: each range as rows, full width).
  ZoneRecord region{};
  region.first_sorted = -1;
  // An inverted range, so that the first edge added sets both ends through min and max.
  region.y0 = 32767, region.y1 = 0;
  auto add = [&](int32_t y, int32_t x0, int32_t x1) {
    const int16_t e = pool_insert(edges, kPoolAppend);
    if (e < 0) return false;
    ZoneEdge* ed = static_cast<ZoneEdge*>(pool_item(edges, e));
    ed->x0 = int16_t(x0), ed->x1 = int16_t(x1), ed->y = int16_t(y), ed->zone = 0, ed->next_walk = ed->next_sorted = -1;
    // Into the sorted chain by row, then left end.
    auto edge = [&](int16_t i) { return static_cast<ZoneEdge*>(pool_item(edges, i)); };
    // Equal keys go behind those already there. Adding (row 0, x 100) and then (row 0, x 60) gives
    // the chain 60, 100, whatever order the boxes had in their pool.
    int16_t prev = -1, at = region.first_sorted;
    while (at >= 0 && (edge(at)->y < y || (edge(at)->y == y && edge(at)->x0 <= x0))) prev = at, at = edge(at)->next_sorted;
    edge(e)->next_sorted = at;
    if (prev >= 0)
      edge(prev)->next_sorted = e;
    else
      region.first_sorted = e;
    region.y0 = int16_t(std::min<int32_t>(region.y0, y));
    region.y1 = int16_t(std::max<int32_t>(region.y1, y));
    return true;
  };
  bool ok = true;
  // Every box yields two edges. In mode 0 they lie on row 0 and on row `height` with the box's
  // columns, so five stacks give ten edges; in mode 1 they lie on the box's own top and bottom and
  // span the full width.
  if (mode == 0) {
    for (int32_t pass = 0; pass < 2 && ok; ++pass)
      for (int16_t b = pool_first(boxes); b >= 0 && ok; b = pool_next(boxes, b))
        ok = add(pass ? height : 0, lay_comp(boxes, b)->x0, lay_comp(boxes, b)->x1);
  } else {
    // Rows: sorted by their top, each range opened and closed over the whole width.
    for (int16_t b = pool_first(boxes); b >= 0 && ok; b = pool_next(boxes, b))
      ok = add(lay_comp(boxes, b)->y0, 0, width) && add(lay_comp(boxes, b)->y1, 0, width);
  }
  if (!ok) {
    report(kErrRecord);
    pool_destroy(edges);
    return nullptr;
  }
  // Taken only after the last add, since the count has to match the finished chain.
  region.edge_count = int16_t(pool_count(edges));
  RecordPool* out = lay_label_components(ctx, 0, colour, rows, bpr, &region, edges, nullptr, nullptr);
  pool_destroy(edges);
  return out;
}

// `user` must point at two int32_t values, mode first. The limit itself still yields 1: with a
// least length of 100, a trace of 100 gives 1 and one of 101 gives 0.
int32_t trace_keep_long(void* user, int32_t x0, int32_t x1, int32_t y0, int32_t y1, int32_t) {
  const int32_t* p = static_cast<const int32_t*>(user);  // mode, least length
  return (p[0] ? y1 - y0 : x1 - x0) <= p[1] ? 1 : 0;
}

}  // namespace

void lay_remove_inside(RecordPool* components, int16_t index, int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
  for (int16_t c = pool_next(components, index); c >= 0;) {
    // The successor is read first because the current record may be removed below.
    const int16_t next = pool_next(components, c);
    const ComponentBox* cb = lay_comp(components, c);
    // Bottoms only decrease along the list, so from here on no component can reach into the box.
    // This relies on the caller keeping the list sorted.
    if (cb->y1 <= y0) break;
    if (cb->x0 >= x0 && cb->x1 <= x1 && cb->y0 >= y0 && cb->y1 <= y1) pool_remove(components, c);
    c = next;
  }
}

int32_t lay_test_reversed_band(const LayoutContext* ctx, int32_t colour, int32_t mode, const BitImage* page,
                               RecordPool* components, int16_t index, RecordPool** cells) {
  *cells = nullptr;
  const Axes ax{mode};
  // A copy, so the geometry stays fixed while kinds are changed in the list.
  const ComponentBox q = *lay_comp(components, index);
  // The box test costs nothing and comes before the pixel scan; failing it leaves the kind
  // unchanged.
  if (!long_dense(ax, &q)) return 0;
  const int32_t w = ax.along(&q);
  int32_t b = 0, v = 0;
  const int32_t r = mode ? bm_row_extents(ctx->alloc, colour, page->rows, page->bytes_per_row, q.x0, q.x1, q.y0, q.y1, &b, &v)
                         : bm_column_extents(ctx->alloc, colour, page->rows, page->bytes_per_row, q.x0, q.x1, q.y0, q.y1, &b, &v);
  if (r != 0) {
    report(kErrExtents);
    return -1;
  }
  // The shape test is repeated with the measured b in place of the box height, so a ragged outline
  // cannot pass on its box alone. For b = 60, v may be at most 56 (3600 / 64 = 56.25); above b =
  // 160 the fixed limit of 400 is the stricter one. Last, the ink must exceed three quarters of w
  // * b: at 600 by 60 that is more than 27000 pixels.
  if (!(((b > 32 && 6 * b < w) || (b > 48 && w > 256)) && 64 * int64_t(v) < int64_t(b) * b && v < 400 &&
        3 * int64_t(w) * b < 4 * int64_t(q.pixel_count)))
    return 0;
  // The opposite colour is labelled within the band's box, so its holes come out as components.
  RecordPool* found = lay_components_in_rect(ctx, 1 - colour, 1, page->rows, page->bytes_per_row, q.x0, q.x1, q.y0,
                                             q.y1, nullptr);
  if (!found) return -1;
  int64_t m = 0, o = 0, t = 0;
  for (int16_t c = pool_first(found); c >= 0; c = pool_next(found, c)) {
    const ComponentBox* cb = lay_comp(found, c);
    m += cb->fork_count, o += cb->edge_measure, t += cb->pixel_count;
  }
  // At least four cells with 256 pixels together are needed. The fork total m then sets two
  // levels: with m = 100, fewer than 400 pixels fail, 1600 or more pass, and in between the edge
  // total decides, so 1000 pixels pass only while o is at most 2500.
  const bool band = pool_count(found) > 3 && t >= 256 && t >= 4 * m && (t >= 16 * m || 5 * t >= 2 * o);
  // From here on the component is settled either way; only the earlier exits leave it open.
  lay_comp(components, index)->kind = band ? kCompReversedBand : kCompNotText;
  if (!band) {
    pool_destroy(found);
    return 0;
  }
  // A band that another long dense band touches (neither holding the other) is no band.
  for (int16_t p = pool_next(components, index); p >= 0; p = pool_next(components, p)) {
    ComponentBox* pb = lay_comp(components, p);
    // The list descends by bottom, so once a component ends above the band's top, no later one can
    // touch it.
    if (pb->y1 < q.y0) break;
    if (touch(&q, pb) && !contains(&q, pb) && !contains(pb, &q) && long_dense(ax, pb)) {
      // Both partners lose the band kind, and the cells are dropped, so `*cells` is set only when
      // the component stays a band.
      pb->kind = kCompNotText;
      lay_comp(components, index)->kind = kCompNotText;
      pool_destroy(found);
      return 0;
    }
  }
  *cells = found;
  return 0;
}

int32_t lay_find_reversed_bands(const LayoutContext* ctx, int32_t colour, int32_t mode, const BitImage* page,
                                RecordPool* components) {
  if (!ctx || !page || !components) return -1;
  for (int16_t c = pool_first(components); c >= 0; c = pool_next(components, c)) {
    // Components settled before, including those marked not text by an earlier band's test, are
    // not tested again.
    if (lay_comp(components, c)->kind != kCompPlain) continue;
    RecordPool* cells = nullptr;
    if (lay_test_reversed_band(ctx, colour, mode, page, components, c, &cells) != 0) return -1;
    if (!cells) continue;
    if (int32_t(pool_count(cells)) + pool_count(components) > kMaxList) {
      // The cells do not fit, so the component goes back to plain and nothing is removed or added.
      lay_comp(components, c)->kind = kCompPlain;
    } else {
      for (int16_t k = pool_first(cells); k >= 0; k = pool_next(cells, k)) {
        const ComponentBox* kb = lay_comp(cells, k);
        // This has to precede the insertion of the cells: a cell lies within its own box and would
        // be removed by the same test. The walk starts behind c, so the band itself stays and c
        // remains valid for the outer loop.
        lay_remove_inside(components, c, kb->x0, kb->x1, kb->y0, kb->y1);
      }
      if (lay_insert_boxes_by_bottom(components, cells) != 0) {
        report(kErrInsert);
        pool_destroy(cells);
        return -1;
      }
    }
    pool_destroy(cells);
  }
  return 0;
}

int32_t lay_insert_band(RecordPool* components, const ComponentBox* band, int16_t* index) {
  *index = -1;
  for (int16_t c = pool_first(components); c >= 0; c = pool_next(components, c)) {
    const ComponentBox* cb = lay_comp(components, c);
    if (cb->y1 < band->y0) break;
    // This exit returns 0 with index -1, so callers must look at the index, not only at the
    // result, to learn whether a record was added.
    if (cb->kind == kCompReversedBand && blk_gap(cb->x0, cb->x1, band->x0, band->x1) == 0) return 0;
  }
  const int16_t n = lay_insert_box_by_bottom(components, band);
  if (n < 0) return -1;
  *index = n;
  return 0;
}

int32_t lay_bands_to_blocks(const LayoutContext* ctx, RecordPool* components, BitImage* rulings, int32_t x0,
                            int32_t x1, int32_t y0, int32_t y1, RecordPool* blocks) {
  if (!ctx || !components || !blocks) return -1;
  const int32_t g = ctx->params->reduction;
  for (int16_t c = pool_first(components); c >= 0;) {
    // Fetched early because a band leaves the list at the end of this step.
    const int16_t next = pool_next(components, c);
    const ComponentBox cb = *lay_comp(components, c);
    if (cb.kind == kCompReversedBand) {
      const int16_t b = pool_insert(blocks, kPoolAppend);
      if (b < 0) {
        report(kErrRecord);
        return -1;
      }
      BlockRecord* br = lay_block(blocks, b);
      // The assignment below overwrites the whole record, including the links pool_insert has set,
      // so they are saved and written back. The box is widened to whole reduction cells and then
      // clamped to the region: with g = 4, columns 101..699 become 100..700.
      const PoolLinks links{br->prev, br->next};
      *br = BlockRecord{links.prev, links.next,
                        int16_t(std::max(x0, g * (cb.x0 / g))), int16_t(std::min(x1, g * ((cb.x1 + g - 1) / g))),
                        int16_t(std::max(y0, g * (cb.y0 / g))), int16_t(std::min(y1, g * ((cb.y1 + g - 1) / g))),
                        0, 0, {0, 0, 0, 0}, -1, -1, -1, -1, 0, kBlockRuling};
      // The rulings image is optional; with null only the block is made.
      if (rulings) lay_fill_reduced_box(g, cb.x0, cb.x1, cb.y0, cb.y1, rulings->rows, rulings->bytes_per_row);
      pool_remove(components, c);
    }
    c = next;
  }
  return 0;
}

int32_t lay_split_by_rulings(const LayoutContext* ctx, int32_t colour, int32_t mode, int32_t length, int32_t run,
                             const uint8_t* rows, int32_t bytes_per_row, int32_t x0, int32_t x1, int32_t y0,
                             int32_t y1, RecordPool** parts) {
  *parts = nullptr;
  const AllocatorTable* at = ctx->alloc;
  // The working copy starts on a byte boundary and its rows are padded to four bytes. Columns
  // 90..400 give bx = 11, nb = 39 and stride = 40; locally they become cx0 = 2 and cx1 = 312, in a
  // width of 320.
  const int32_t bx = x0 / 8, nb = (x1 + 7) / 8 - bx, stride = (nb + 3) / 4 * 4, h = y1 - y0;
  if (nb <= 0 || h <= 0) return 0;
  const int32_t cx0 = x0 - 8 * bx, cx1 = x1 - 8 * bx, width = 8 * stride;
  // One allocation holds two images of equal size, the component's pixels first and the ruling
  // pixels behind them, so a single free releases both.
  uint8_t* copy = static_cast<uint8_t*>(eng_block_alloc(at, 2 * stride * h));
  if (!copy) {
    report(kErrMemory);
    return -1;
  }
  uint8_t* r = copy + stride * h;
  std::memset(copy, 0, size_t(2 * stride * h));
  // For a non-zero colour the bits are inverted, so the wanted pixels are set bits in both cases.
  // The padding bytes keep the zeros from the memset and never count as ink.
  for (int32_t y = 0; y < h; ++y)
    for (int32_t i = 0; i < nb; ++i) copy[y * stride + i] = uint8_t(rows[int64_t(y0 + y) * bytes_per_row + bx + i] ^ (colour ? 0xFF : 0));
  std::memcpy(r, copy, size_t(stride * h));
  RecordPool *k = nullptr, *t = nullptr, *stacks = nullptr, *pieces = nullptr, *out = nullptr, *ruled = nullptr;
  // Every exit after the allocation must go through here. The pools are captured by reference, so
  // those created later are released too. `out` is handed over only with code 0; a null `out` then
  // tells the caller that the component is not cut.
  auto done = [&](int32_t code) {
    if (code) report(code);
    for (RecordPool* p : {k, t, stacks, pieces, ruled})
      if (p) pool_destroy(p);
    if (code && out) {
      pool_destroy(out);
      out = nullptr;
    }
    eng_block_free(at, copy);
    *parts = out;
    return code ? -1 : 0;
  };
  // The ruling pixels: thin runs across, long runs along.
  auto op = [&](decltype(&bm_rlsa_rows) f, int32_t n) { return f(at, n, r, stride, cx0, cx1, 0, h) == 0; };
  // A solid area also has long runs along the line, so it is the limit on thickness across that
  // keeps it from passing as a ruling. The first operation that fails stops the chain.
  const bool morph = mode == 0 ? op(bm_dilate_cols, 2) && op(bm_drop_long_runs_cols, kRulingThickness) &&
                                     op(bm_drop_short_runs_rows, run)
                               : op(bm_dilate_rows, 2) && op(bm_drop_long_runs_rows, kRulingThickness) &&
                                     op(bm_drop_short_runs_cols, run);
  if (!morph) return done(mode == 0 ? 608 : 601);
  // Dilation can set pixels the component does not have; the AND brings the result back to real
  // ink.
  bm_and(r, copy, h, stride);
  int32_t filter_args[2] = {mode, length};
  ruled = bm_components_from_runs(at, r, stride, cx0, cx1, 0, h, 0, trace_keep_long, filter_args);
  if (!ruled) return done(257);
  int64_t along = 0;
  for (int16_t c = pool_first(ruled); c >= 0; c = pool_next(ruled, c)) {
    const TraceBox* tb = static_cast<const TraceBox*>(pool_item(ruled, c));
    along += mode ? tb->y1 - tb->y0 : tb->x1 - tb->x0;
  }
  const int32_t box_along = mode ? h : x1 - x0, box_across = mode ? x1 - x0 : h;
  // The rulings' summed length must reach two thirds of the box: for a length of 310, a sum of 207
  // is enough (621 >= 620) and 206 is not. `out` is still null here, which means not cut.
  if (3 * along < 2 * int64_t(box_along)) return done(0);
  out = pool_create(at, kComponentGrowStep, int16_t(sizeof(ComponentBox)));
  if (!out) return done(kErrPool);
  // `out` has to exist before this exit. An empty list, unlike null, makes the caller drop the
  // component: a rule 5 pixels thick and 310 long ends here and leaves the list.
  if (box_across <= kPlainRuling) return done(0);
  const Unlimited un(ctx);
  // The order matters because `copy` is changed in place: k is labelled with the rulings still in
  // it, t after they are taken out.
  k = lay_components_in_rect(&un.ctx, 0, colour, copy, stride, cx0, cx1, 0, h, nullptr);
  bm_and_not(copy, r, h, stride);
  t = k ? lay_components_in_rect(&un.ctx, 0, colour, copy, stride, cx0, cx1, 0, h, nullptr) : nullptr;
  if (!k || !t) return done(257);
  int16_t whole = -1;
  for (int16_t c = pool_first(k); c >= 0 && whole < 0; c = pool_next(k, c)) {
    const ComponentBox* cb = lay_comp(k, c);
    // Only a component that fills the whole box can be the one being cut. If there is none, the
    // component is left as it is.
    if (cb->x0 <= cx0 && cb->x1 >= cx1 && cb->y0 <= 0 && cb->y1 >= h) whole = c;
  }
  if (whole < 0) {
    pool_destroy(out);
    out = nullptr;
    return done(0);
  }
  pool_remove(k, whole);
  // What remains in k are neighbours that merely reach into the box. Each one takes the first text
  // part it encloses out of t, so that this part is not credited to the component being cut.
  for (int16_t c = pool_first(k); c >= 0; c = pool_next(k, c))
    for (int16_t s = pool_first(t); s >= 0; s = pool_next(t, s))
      if (contains(lay_comp(k, c), lay_comp(t, s))) {
        pool_remove(t, s);
        break;
      }
  // Text stacks: the text parts merged across.
  const Axes ax{mode};
  stacks = pool_create(at, 8, int16_t(sizeof(ComponentBox)));
  if (!stacks) return done(kErrPool);
  for (int16_t s = pool_first(t); s >= 0; s = pool_next(t, s)) {
    lay_comp(t, s)->kind = kCompSplitText;
    const int16_t n = pool_insert(stacks, kPoolAppend);
    if (n < 0) return done(kErrRecord);
    ComponentBox* sb = lay_comp(stacks, n);
    const PoolLinks links{sb->prev, sb->next};
    *sb = *lay_comp(t, s);
    // The record copy brought along the links of list t; the stack's own are put back, or the
    // chain of `stacks` would break.
    sb->prev = links.prev, sb->next = links.next;
    sb->kind = kCompTextStack;
  }
  bool merged = true;
  // A merge widens a stack, which may then meet one already passed, so the search restarts after
  // each merge. It ends because every merge removes a record.
  while (merged) {
    merged = false;
    for (int16_t a = pool_first(stacks); a >= 0 && !merged; a = pool_next(stacks, a))
      for (int16_t b = pool_next(stacks, a); b >= 0; b = pool_next(stacks, b)) {
        ComponentBox* ab = lay_comp(stacks, a);
        const ComponentBox* bb = lay_comp(stacks, b);
        // Twice the centre, which avoids halving. Two stacks merge when the centre of one lies
        // strictly inside the other's range: 110..120 (230) falls between 200 and 260 and joins
        // 100..130, while 140..170 stays apart. The distance across plays no part.
        const int32_t ca = ax.lo(ab) + ax.hi(ab), cb = ax.lo(bb) + ax.hi(bb);
        if (!((2 * ax.lo(bb) < ca && ca < 2 * ax.hi(bb)) || (2 * ax.lo(ab) < cb && cb < 2 * ax.hi(ab)))) continue;
        ab->x0 = std::min(ab->x0, bb->x0), ab->x1 = std::max(ab->x1, bb->x1);
        ab->y0 = std::min(ab->y0, bb->y0), ab->y1 = std::max(ab->y1, bb->y1);
        ab->run_count = int16_t(ab->run_count + bb->run_count);
        ab->fork_count = int16_t(ab->fork_count + bb->fork_count);
        ab->pixel_count += bb->pixel_count, ab->edge_measure += bb->edge_measure;
        pool_remove(stacks, b);
        merged = true;
        break;
      }
  }
  for (int16_t s = pool_first(stacks); s >= 0;) {
    const int16_t next = pool_next(stacks, s);
    const ComponentBox* sb = lay_comp(stacks, s);
    // Specks carry no stack of their own, but their text parts remain in t and still reach the
    // result.
    if (sb->pixel_count < 8 || ax.across(sb) < 4) pool_remove(stacks, s);
    s = next;
  }
  // Without any stack there are no letters to save, so the result is an empty list, as for a plain
  // ruling.
  if (pool_count(stacks) == 0) {
    pool_destroy(out);
    out = pool_create(at, kComponentGrowStep, int16_t(sizeof(ComponentBox)));
    return done(out ? 0 : kErrPool);
  }
  // Ruling pieces under the stacks.
  pieces = labels_under_boxes(&un.ctx, colour, mode, r, h, width, stride, stacks);
  if (!pieces) return done(257);
  for (int16_t p = pool_first(pieces); p >= 0;) {
    const int16_t next = pool_next(pieces, p);
    ComponentBox* pb = lay_comp(pieces, p);
    bool near = false;
    // A piece may share a stack's range and still lie away from it; only pieces that touch a stack
    // are kept.
    for (int16_t s = pool_first(stacks); s >= 0 && !near; s = pool_next(stacks, s)) near = touch(pb, lay_comp(stacks, s));
    if (!near) {
      pool_remove(pieces, p);
    } else {
      pb->kind = kCompRulingPiece;
      // Links are indices into the caller's component list and can be set only once the pieces are
      // in it.
      pb->link = -1;
    }
    p = next;
  }
  // All comparisons above use local coordinates, so the shift back to the page comes last and
  // covers all three lists alike: with bx = 11, local column 2 becomes 90 again.
  for (RecordPool* list : {t, stacks, pieces})
    for (int16_t c = pool_first(list); c >= 0; c = pool_next(list, c)) {
      ComponentBox* cb = lay_comp(list, c);
      cb->x0 = int16_t(cb->x0 + 8 * bx), cb->x1 = int16_t(cb->x1 + 8 * bx);
      cb->y0 = int16_t(cb->y0 + y0), cb->y1 = int16_t(cb->y1 + y0);
      cb->colour = uint8_t(colour);
    }
  for (RecordPool* list : {t, stacks, pieces})
    if (lay_insert_boxes_by_bottom(out, list) != 0) return done(kErrInsert);
  return done(0);
}

int32_t lay_split_long_components(const LayoutContext* ctx, int32_t colour, int32_t mode, const BitImage* page,
                                  RecordPool* components) {
  if (!ctx || !page || !components) return -1;
  const Axes ax{mode};
  const int32_t least = ctx->params->picture_threshold;
  for (int16_t c = pool_first(components); c >= 0;) {
    // Parts inserted during this walk may still be visited, but none has the plain kind, so
    // nothing is cut twice.
    const int16_t next = pool_next(components, c);
    const ComponentBox cb = *lay_comp(components, c);
    if (cb.kind == kCompPlain && ax.along(&cb) > least && 2 * ax.across(&cb) < ax.along(&cb)) {
      RecordPool* parts = nullptr;
      if (lay_split_by_rulings(ctx, colour, mode, least, least / 2, page->rows, page->bytes_per_row, cb.x0, cb.x1,
                               cb.y0, cb.y1, &parts) != 0) {
        report(kErrSplit);
        return -1;
      }
      // Null leaves the component whole, and so does a result too large for the list. The size is
      // checked before the removal, so the component is not lost when its parts do not fit.
      if (parts && int32_t(pool_count(parts)) + pool_count(components) <= kMaxList) {
        pool_remove(components, c);
        if (lay_insert_boxes_by_bottom(components, parts) != 0) {
          report(kErrInsert);
          pool_destroy(parts);
          return -1;
        }
      }
      if (parts) pool_destroy(parts);
    }
    c = next;
  }
  // Ruling pieces take the stack they stand under or over.
  auto columns_meet = [&](const ComponentBox* a, const ComponentBox* b) {
    return blk_gap(ax.lo(a), ax.hi(a), ax.lo(b), ax.hi(b)) == 0;
  };
  // Linking waits until the loop above has made its last change to the list, because links are
  // list indices. This pass goes forward from each stack and so reaches pieces whose bottom is no
  // lower than the stack's. When several stacks reach a piece, the last one wins.
  for (int16_t s = pool_first(components); s >= 0; s = pool_next(components, s)) {
    const ComponentBox sb = *lay_comp(components, s);
    if (sb.kind != kCompTextStack) continue;
    for (int16_t p = pool_next(components, s); p >= 0; p = pool_next(components, p)) {
      ComponentBox* pb = lay_comp(components, p);
      if (pb->y1 < sb.y0) break;
      if (pb->kind == kCompRulingPiece && columns_meet(pb, &sb)) pb->link = s;
    }
  }
  // The opposite case, a piece that precedes its stack in the list, as an underline does: letters
  // ending at row 70 come after a ruling at 70..75. Here the first stack that meets the piece is
  // taken.
  for (int16_t p = pool_first(components); p >= 0; p = pool_next(components, p)) {
    ComponentBox* pb = lay_comp(components, p);
    if (pb->kind != kCompRulingPiece || pb->link >= 0) continue;
    const ComponentBox piece = *pb;
    for (int16_t s = pool_next(components, p); s >= 0; s = pool_next(components, s)) {
      const ComponentBox* sb = lay_comp(components, s);
      if (sb->y1 < piece.y0) break;
      if (sb->kind == kCompTextStack && columns_meet(sb, &piece)) {
        lay_comp(components, p)->link = s;
        break;
      }
    }
    // A piece that no stack reaches is not text: no later stage follows an empty link.
    if (lay_comp(components, p)->link < 0) lay_comp(components, p)->kind = kCompNotText;
  }
  return 0;
}

int32_t lay_find_reversed_in_image(const LayoutContext* ctx, int32_t colour, int32_t mode, const BitImage* page,
                                   BitImage* reduced, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                                   RecordPool* components) {
  if (!ctx || !page || !reduced || !components) return -1;
  const AllocatorTable* at = ctx->alloc;
  const int32_t g = ctx->params->reduction, limit = ctx->params->size_limit;
  // The region in reduced cells, rounded outwards: with g = 4, columns 0..800 become 0..200. The
  // upper ends are also held to the image size.
  const int32_t rx0 = x0 / g, rx1 = std::min<int32_t>((x1 + g - 1) / g, reduced->width);
  const int32_t ry0 = y0 / g, ry1 = std::min<int32_t>((y1 + g - 1) / g, reduced->height);
  BitImage *smooth = nullptr, *hr = nullptr, *vr = nullptr, *bare = nullptr;
  RecordPool *shapes = nullptr, *found = nullptr, *cells = nullptr;
  // Whatever is non-null gets released here, so a pool destroyed earlier must have its pointer
  // reset, as the loop below does for `cells` and `found`.
  auto done = [&](int32_t code) {
    if (code) report(code);
    for (BitImage* img : {smooth, hr, vr, bare})
      if (img) eng_block_free(at, img);
    for (RecordPool* p : {shapes, found, cells})
      if (p) pool_destroy(p);
    return code ? -1 : 0;
  };
  smooth = bm_copy(at, reduced);
  if (!smooth) return done(580);
  const auto along = mode ? bm_rlsa_cols : bm_rlsa_rows;
  // The gap length is given in page pixels: 40 with g = 4 means 10 cells.
  if (along(at, 40 / g, smooth->rows, smooth->bytes_per_row, rx0, rx1, ry0, ry1) != 0) return done(mode ? 594 : 593);
  hr = lay_rulings_image_h(ctx, 8, 40, 32, smooth, rx0, rx1, ry0, ry1);
  if (!hr) return done(531);
  vr = lay_rulings_image_v(ctx, 8, 40, 48, smooth, rx0, rx1, ry0, ry1);
  if (!vr) return done(532);
  bm_or(hr->rows, vr->rows, hr->height, hr->bytes_per_row);
  bare = bm_copy(at, reduced);
  if (!bare) return done(580);
  // The rulings are found in the smoothed copy but subtracted from a copy of the plain image, so
  // the shapes are not fattened by the smoothing.
  bm_and_not(bare->rows, hr->rows, bare->height, bare->bytes_per_row);
  shapes = lay_components_of_image(ctx, bare, rx0, rx1, ry0, ry1, nullptr);
  if (!shapes) return done(530);
  for (int16_t s = pool_first(shapes); s >= 0; s = pool_next(shapes, s)) {
    const ComponentBox sb = *lay_comp(shapes, s);
    const int32_t sw = sb.x1 - sb.x0, sh = sb.y1 - sb.y0;
    if (g * (mode ? sw : sh) >= limit || sh >= 6 * sw) continue;
    // Edge cells may be only partly inked, so the box is drawn in by half a cell on each side:
    // with g = 4, cells 25..175 become page columns 102..698.
    const int32_t bx0 = g * sb.x0 + g / 2, bx1 = std::min<int32_t>(g * sb.x1 - g / 2, page->width);
    const int32_t by0 = g * sb.y0 + g / 2, by1 = std::min<int32_t>(g * sb.y1 - g / 2, page->height);
    found = lay_components_in_rect(ctx, colour, colour, page->rows, page->bytes_per_row, bx0, bx1, by0, by1, nullptr);
    if (!found) return done(0);  // reported 257
    for (int16_t q = pool_first(found); q >= 0; q = pool_next(found, q)) {
      if (lay_test_reversed_band(ctx, colour, mode, page, found, q, &cells) != 0) return done(0);
      if (lay_comp(found, q)->kind != kCompReversedBand) {
        if (cells) {
          pool_destroy(cells);
          cells = nullptr;
        }
        continue;
      }
      int16_t index = -1;
      if (lay_insert_band(components, lay_comp(found, q), &index) != 0) return done(kErrInsert);
      // With index -1 a band is already listed there, so neither the cells nor the reduced image
      // are touched.
      if (index >= 0 && cells) {
        for (int16_t k = pool_first(cells); k >= 0; k = pool_next(cells, k)) {
          const ComponentBox* kb = lay_comp(cells, k);
          // As in lay_find_reversed_bands, the clearing comes before the insertion, or the cells
          // would remove themselves.
          lay_remove_inside(components, index, kb->x0, kb->x1, kb->y0, kb->y1);
        }
        if (int32_t(pool_count(cells)) + pool_count(components) <= kMaxList &&
            lay_insert_boxes_by_bottom(components, cells) != 0)
          return done(kErrInsert);
        // The full cells are cleared, not the box drawn in above, so no rim is left for a later
        // search to pick up.
        lay_clear_reduced_box(g, g * sb.x0, g * sb.x1, g * sb.y0, g * sb.y1, reduced->rows, reduced->bytes_per_row);
      }
      // One band settles a shape; its other components are not tested.
      break;
    }
    if (cells) {
      pool_destroy(cells);
      cells = nullptr;
    }
    pool_destroy(found);
    found = nullptr;
  }
  return done(0);
}
