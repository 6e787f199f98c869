// Ruling images, ruling records, frame blocks and frame items.
#include "engine/pageanalysis/layout_rulings.h"

#include <algorithm>
#include <cstring>

#include "engine/base/err.h"
#include "engine/pageanalysis/label.h"
#include "engine/pageanalysis/layout_blocks.h"
#include "engine/pageanalysis/layout_mask.h"
#include "engine/bits/mh_decode.h"
#include "engine/bits/run_morph.h"

namespace {

constexpr int32_t kErrPool = 33;
constexpr int32_t kErrRecord = 34;
constexpr int32_t kErrMemory = 145;
constexpr int32_t kErrShapes = 530;
constexpr int32_t kErrHImage = 531;
constexpr int32_t kErrVImage = 532;
constexpr int32_t kErrHRecords = 533;
constexpr int32_t kErrVRecords = 534;
constexpr int32_t kErrItems = 535;
constexpr int32_t kErrInsert = 577;
constexpr int32_t kErrSort = 579;
constexpr int32_t kErrCombined = 580;
constexpr int32_t kErrRlsaRows = 593, kErrRlsaCols = 594;
constexpr int32_t kErrShortRows = 597, kErrShortCols = 598;
constexpr int32_t kErrLongRows = 599, kErrLongCols = 600;
constexpr int32_t kErrDilateRows = 601, kErrDilateCols = 608;
constexpr int16_t kRulingGrowStep = 32;
// Page pixels: the gap a ruling bridges, its least length and its greatest thickness.
constexpr int32_t kRulingGap = 8, kRulingLength = 40, kRulingThickness = 48;

void report(int32_t code) { err_report(kModPage, kSevError, code); }

inline RulingRecord* ruling(RecordPool* p, int16_t n) { return lay_rec<RulingRecord>(p, n); }

// The run operations of one direction: rows for horizontal rulings, columns for vertical.
struct Direction {
  // `smooth` and `drop_short` work along the ruling, the two `_across` operations at right angles
  // to it. The four share one signature, so rulings_image() can serve both directions.
  decltype(&bm_rlsa_rows) smooth, drop_short, drop_long_across, dilate_across;
  int32_t e_smooth, e_short, e_long, e_dilate;
};
// The codes follow the operation that runs, so the horizontal set reports a column code for its
// two steps across.
const Direction kHorizontal{bm_rlsa_rows, bm_drop_short_runs_rows, bm_drop_long_runs_cols, bm_dilate_cols,
                            kErrRlsaRows, kErrShortRows, kErrLongCols, kErrDilateCols};
const Direction kVertical{bm_rlsa_cols, bm_drop_short_runs_cols, bm_drop_long_runs_rows, bm_dilate_rows,
                          kErrRlsaCols, kErrShortCols, kErrLongRows, kErrDilateRows};

// Keeps long, thin runs of one direction and returns them as a new image, which the caller frees.
// The smoothed copy is filtered in two ways, the results are ORed, and the sum is smoothed and
// filtered once more. The lengths come in page pixels and are divided by the reduction: at 4, a
// gap of 8, a length of 40 and a thickness of 48 become 2, 10 and 12. The input image is left
// unchanged.
BitImage* rulings_image(const LayoutContext* ctx, const Direction& d, int32_t gap, int32_t length, int32_t thickness,
                        const BitImage* image, int32_t rx0, int32_t rx1, int32_t ry0, int32_t ry1) {
  const AllocatorTable* at = ctx->alloc;
  const int32_t g = ctx->params->reduction, least = ctx->params->picture_threshold / g;
  BitImage* u = bm_copy(at, image);
  if (!u) return nullptr;
  BitImage* w = nullptr;
  // Runs one step over the rectangle and reports its code on failure; the && chains below then
  // skip the remaining steps.
  auto run = [&](decltype(&bm_rlsa_rows) op, int32_t n, BitImage* img, int32_t code) {
    if (op(at, n, img->rows, img->bytes_per_row, rx0, rx1, ry0, ry1) == 0) return true;
    report(code);
    return false;
  };
  bool ok = run(d.smooth, gap / g, u, d.e_smooth);
  if (ok) ok = (w = bm_copy(at, u)) != nullptr;
  // This copy is tested before it is widened, so a ruling close to the thickness limit is not
  // pushed over it by the dilation.
  ok = ok && run(d.drop_short, length / g, w, d.e_short) && run(d.drop_long_across, thickness / g, w, d.e_long) &&
       run(d.dilate_across, 1, w, d.e_dilate);
  // This copy is widened first, so a slightly slanted ruling survives: pieces 6 pixels long on
  // neighbouring rows are too short for a limit of 10, but dilation makes them overlap into longer
  // runs.
  ok = ok && run(d.dilate_across, 1, u, d.e_dilate) && run(d.drop_short, length / g, u, d.e_short) &&
       run(d.drop_long_across, thickness / g, u, d.e_long);
  if (ok) bm_or(u->rows, w->rows, u->height, u->bytes_per_row);
  // The second smoothing closes gaps left in the joined result; what is still shorter than `least`
  // then goes.
  ok = ok && run(d.smooth, gap / g, u, d.e_smooth) && run(d.drop_short, least, u, d.e_short) &&
       run(d.dilate_across, 1, u, d.e_dilate);
  if (w) eng_block_free(at, w);
  if (!ok) {
    eng_block_free(at, u);
    return nullptr;
  }
  return u;
}

inline int32_t area(const ComponentBox* b) { return (b->x1 - b->x0) * (b->y1 - b->y0); }
// The ends are exclusive, so boxes that just touch do not overlap.
inline bool overlap(const ComponentBox* a, const ComponentBox* b) {
  return a->x0 < b->x1 && b->x0 < a->x1 && a->y0 < b->y1 && b->y0 < a->y1;
}

// Keeps the shapes at least `least` long one way; of two overlapping shapes the larger goes,
// a thin smaller one first growing over it.
void merge_ruling_candidates(RecordPool* shapes, int32_t least) {
  for (int16_t c = pool_first(shapes); c >= 0;) {
    const int16_t next = pool_next(shapes, c);
    const ComponentBox* b = lay_comp(shapes, c);
    // A shape goes when both its sides are short; one long side is enough to stay.
    if (b->x1 - b->x0 < least && b->y1 - b->y0 < least) pool_remove(shapes, c);
    c = next;
  }
  for (int16_t r = pool_first(shapes); r >= 0; r = pool_next(shapes, r)) {
    for (int16_t s = pool_first(shapes); s >= 0;) {
      const int16_t next = pool_next(shapes, s);
      ComponentBox* rb = lay_comp(shapes, r);
      const ComponentBox* sb = lay_comp(shapes, s);
      // The strict comparison leaves two shapes of equal area both in place. With `least` at 40, a
      // 200 x 2 shape (area 400) that crosses a 100 x 50 one (area 5000) is thin, so it takes over
      // the union box and both pixel counts, and the larger record goes.
      if (s != r && overlap(rb, sb) && area(rb) < area(sb)) {
        if (rb->y1 - rb->y0 < least || rb->x1 - rb->x0 < least) {
          rb->x0 = std::min(rb->x0, sb->x0), rb->x1 = std::max(rb->x1, sb->x1);
          rb->y0 = std::min(rb->y0, sb->y0), rb->y1 = std::max(rb->y1, sb->y1);
          rb->pixel_count += sb->pixel_count;
        }
        // s differs from r here, so the outer loop's record stays linked.
        pool_remove(shapes, s);
      }
      s = next;
    }
  }
}

// Flat dashes of the component list (page coordinates) beside a segment of E (reduced) join it.
void join_dashes(int32_t g, RecordPool* e, RecordPool* components) {
  const int16_t first_seg = pool_first(e);
  if (first_seg < 0 || !components) return;
  // The segments are expected in order of falling y1, so the first has the lowest edge and a dash
  // that starts at or below it cannot meet any of them.
  const int32_t below = g * lay_comp(e, first_seg)->y1;
  bool joined = true;
  // Another round follows each round with a join, since a segment that grew may now reach a dash
  // that was too far away. Each join removes a component, so this ends.
  while (joined) {
    joined = false;
    for (int16_t c = pool_first(components); c >= 0;) {
      const int16_t next = pool_next(components, c);
      const ComponentBox cb = *lay_comp(components, c);
      const int32_t h = cb.y1 - cb.y0, w = cb.x1 - cb.x0;
      if (cb.y0 >= below || cb.kind == kCompRulingPiece || cb.kind == kCompTextStack || h >= 8 || w <= 4 * h) {
        c = next;
        continue;
      }
      // Starts round down and ends round up, so the reduced box covers the whole dash: with g = 4,
      // columns 100 to 130 become 25 to 33.
      const int32_t cx0 = cb.x0 / g, cx1 = (cb.x1 + g - 1) / g, cy0 = cb.y0 / g, cy1 = (cb.y1 + g - 1) / g;
      for (int16_t s = first_seg; s >= 0; s = pool_next(e, s)) {
        ComponentBox* sb = lay_comp(e, s);
        // The remaining segments end higher still, so none of them can share a row with the dash.
        if (sb->y1 <= cy0) break;
        if (sb->y0 < cy1 && blk_gap(sb->x0, sb->x1, cx0, cx1) < 2) {
          // Only the columns grow. The rows stay as they are, which keeps the segment order and
          // `below` valid.
          sb->x0 = int16_t(std::min<int32_t>(sb->x0, cx0));
          sb->x1 = int16_t(std::max<int32_t>(sb->x1, cx1));
          pool_remove(components, c);
          joined = true;
          break;
        }
      }
      c = next;
    }
  }
}

// Tells whether a reversed band lies wholly within the box. The box is in reduced pixels and the
// components in page pixels, hence the divisions by g. A null list gives false.
bool holds_reversed_band(RecordPool* components, int32_t g, const ComponentBox* box) {
  for (int16_t c = components ? pool_first(components) : -1; c >= 0; c = pool_next(components, c)) {
    const ComponentBox* cb = lay_comp(components, c);
    // This relies on the components being in order of falling y1: once one ends above the box, so
    // do the rest.
    if (cb->y1 / g < box->y0) break;
    if (cb->kind == kCompReversedBand && cb->x0 / g >= box->x0 && cb->x1 / g <= box->x1 && cb->y0 / g >= box->y0 &&
        cb->y1 / g <= box->y1)
      return true;
  }
  return false;
}

// Records the segments of one direction (reduced boxes) with the frame; the total length.
bool add_records(RecordPool* segments, RecordPool* list, int32_t g, bool horizontal, int16_t frame, int32_t* total) {
  *total = 0;
  for (int16_t s = pool_first(segments); s >= 0; s = pool_next(segments, s)) {
    const ComponentBox b = *lay_comp(segments, s);
    // The record is looked up by index after the insertion, and pool links are left as the
    // insertion set them.
    const int16_t n = pool_insert(list, kPoolAppend);
    if (n < 0) {
      report(kErrRecord);
      return false;
    }
    RulingRecord* r = ruling(list, n);
    if (horizontal) {
      r->start = int16_t(g * b.x0), r->end = int16_t(g * b.x1), r->across0 = int16_t(g * b.y0);
      // Multiplying before halving keeps the half pixel: g = 4 with rows 10 to 11 gives 42, where
      // halving first would give 40.
      r->across1 = int16_t(g * b.y1), r->centre = int16_t(g * (b.y0 + b.y1) / 2);
      *total += g * (b.x1 - b.x0);
    } else {
      r->start = int16_t(g * b.y0), r->end = int16_t(g * b.y1), r->across0 = int16_t(g * b.x0);
      r->across1 = int16_t(g * b.x1), r->centre = int16_t(g * (b.x0 + b.x1) / 2);
      *total += g * (b.y1 - b.y0);
    }
    r->frame = frame;
  }
  return true;
}

// Looks for a vertical ruling of the same frame whose centre lies within the columns, with one
// reduced pixel of slack on both sides: g = 4 and columns 10 to 12 accept centres from 36 to 52.
bool has_vruling_at(int16_t frame, RecordPool* vertical, int32_t g, int32_t x0, int32_t x1) {
  for (int16_t v = pool_first(vertical); v >= 0; v = pool_next(vertical, v)) {
    const RulingRecord* r = ruling(vertical, v);
    if (r->frame == frame && r->centre >= g * (x0 - 1) && r->centre <= g * (x1 + 1)) return true;
  }
  return false;
}

// Looks at the ink left in `r` inside each framed block once the rulings have been taken out. A
// tall piece between two horizontal rulings, in line with a known vertical one, becomes another
// vertical record. Other pieces that touch a ruling join the component list in page pixels, and
// the rest are dropped. It must run while `r` still holds the insides of the frames.
bool frame_cell_items(const LayoutContext* ctx, RecordPool* blocks, RecordPool* components, RecordPool* vertical,
                      const BitImage* r, const BitImage* hr, const BitImage* vr) {
  const int32_t g = ctx->params->reduction, m = 3 * g / 2;
  // Labelling runs on the reduced image, so the size limit is scaled down in a private copy of the
  // settings and the least pixel count is switched off. `local` points at this copy and is valid
  // no longer than it.
  LayoutParams params = *ctx->params;
  params.size_limit = int16_t(ctx->params->size_limit / g);
  params.min_pixels = 0;
  const LayoutContext local{ctx->alloc, ctx->recognition, &params, 0, 0};
  for (int16_t b = pool_first(blocks); b >= 0; b = pool_next(blocks, b)) {
    const BlockRecord frame = *lay_block(blocks, b);
    if (frame.kind != kBlockFramed) continue;
    RecordPool* items = lay_components_in_rect(&local, 0, 0, r->rows, r->bytes_per_row, frame.x0 / g, frame.x1 / g,
                                               frame.y0 / g, frame.y1 / g, nullptr);
    if (!items) return false;
    for (int16_t c = pool_first(items); c >= 0;) {
      const int16_t next = pool_next(items, c);
      ComponentBox* cb = lay_comp(items, c);
      const int32_t a = cb->x0, bb = cb->x1, top = cb->y0, e = cb->y1, gc = (a + bb) / 2;
      bool keep = false;
      // Pieces of at most 8 / g reduced pixels both ways are treated as specks and dropped.
      if (bb - a > 8 / g || e - top > 8 / g) {
        // The piece must be over twice as tall as wide, meet horizontal rulings above and below at
        // its middle column, and stand where this frame already has a vertical ruling.
        if (e - top > 2 * (bb - a) && lay_pixel_at(hr, gc, top - 1) && lay_pixel_at(hr, gc, e + 1) &&
            has_vruling_at(b, vertical, g, a, bb)) {
          const int16_t n = pool_insert(vertical, kPoolAppend);
          if (n < 0) {
            report(kErrRecord);
            pool_destroy(items);
            return false;
          }
          *ruling(vertical, n) = RulingRecord{ruling(vertical, n)->prev, ruling(vertical, n)->next,
                                              int16_t(g * top), int16_t(g * e), int16_t(g * a), int16_t(g * bb),
                                              int16_t(g * (a + bb) / 2), b};
        } else {
          // Pixels beyond the image read as 0, so a piece at the edge needs no separate check.
          keep = lay_pixel_at(hr, gc, top - 1) || lay_pixel_at(hr, gc, e + 1) ||
                 lay_pixel_at(vr, a - 1, (top + e) / 2) || lay_pixel_at(vr, bb + 1, (top + e) / 2);
        }
      }
      if (keep) {
        cb = lay_comp(items, c);
        // The box goes back to page pixels with a margin and is clamped to the frame, so it cannot
        // spread into what lies outside.
        cb->x0 = int16_t(std::max<int32_t>(g * (a - 1) - m, frame.x0));
        cb->x1 = int16_t(std::min<int32_t>(g * bb + m, frame.x1));
        cb->y0 = int16_t(std::max<int32_t>(g * top - m, frame.y0));
        cb->y1 = int16_t(std::min<int32_t>(g * e + m, frame.y1));
        // One reduced pixel stands for g * g page pixels, so the count becomes an estimate at page
        // scale.
        cb->pixel_count *= g * g;
        cb->edge_measure *= g * g;
      } else {
        pool_remove(items, c);
      }
      c = next;
    }
    bool ok = true;
    // Pool indices are int16_t. If the two lists together would reach 32767 records, this frame's
    // pieces are left out and the function still goes on.
    if (int32_t(pool_count(items)) + pool_count(components) < 32767) ok = lay_insert_boxes_by_bottom(components, items) == 0;
    // The boxes were copied into `components`, so the temporary list is destroyed whether or not
    // the insertion worked.
    pool_destroy(items);
    if (!ok) {
      report(kErrInsert);
      return false;
    }
  }
  return true;
}

// Joins free segments on one line whose gap is below 2.
void join_collinear(RecordPool* list) {
  bool joined = true;
  // The search starts over after each join, because the longer segment may now reach one that was
  // passed before. Each join removes a record, so the loop ends.
  while (joined) {
    joined = false;
    for (int16_t a = pool_first(list); a >= 0 && !joined; a = pool_next(list, a))
      for (int16_t b = pool_next(list, a); b >= 0; b = pool_next(list, b)) {
        RulingRecord* ra = ruling(list, a);
        const RulingRecord* rb = ruling(list, b);
        // Frame -1 means free; segments that belong to a frame are left alone. The records are in
        // page pixels, so both limits of 2 are page pixels too.
        if (ra->frame != -1 || rb->frame != -1 || std::abs(ra->centre - rb->centre) >= 2 ||
            blk_gap(ra->start, ra->end, rb->start, rb->end) >= 2)
          continue;
        ra->start = std::min(ra->start, rb->start);
        ra->end = std::max(ra->end, rb->end);
        pool_remove(list, b);
        joined = true;
        break;
      }
  }
}

}  // namespace

// Keeps the list in order of falling y1, with a new box placed after those of equal y1: 70 put
// into 90, 70, 50 lands between 70 and 50. Returns the new index, or -1 after a report.
int16_t lay_insert_box_by_bottom(RecordPool* to, const ComponentBox* box) {
  // The source is copied before the insertion because `box` may point into a pool, even this one.
  const ComponentBox src = *box;
  int16_t at = pool_first(to);
  while (at >= 0 && lay_comp(to, at)->y1 >= src.y1) at = pool_next(to, at);
  const int16_t n = pool_insert(to, at >= 0 ? at : kPoolAppend);
  if (n < 0) {
    report(kErrRecord);
    return -1;
  }
  ComponentBox* d = lay_comp(to, n);
  // The whole record is overwritten next, so the links set by the insertion are saved and put
  // back; otherwise the list would take on the source's links.
  const PoolLinks links{d->prev, d->next};
  *d = src;
  d->prev = links.prev, d->next = links.next;
  // Indices to runs, owner and members belong to the source list and mean nothing in this one, so
  // they are reset.
  d->first_run = -1;
  d->owner = d->next_member = -1;
  d->run_total = 0;
  return n;
}

// Copies the boxes and leaves `from` as it is. A null `from` counts as empty. On failure the boxes
// inserted so far stay in `to`.
int32_t lay_insert_boxes_by_bottom(RecordPool* to, RecordPool* from) {
  for (int16_t f = from ? pool_first(from) : -1; f >= 0; f = pool_next(from, f))
    if (lay_insert_box_by_bottom(to, lay_comp(from, f)) < 0) return -1;
  return 0;
}

void lay_fill_reduced_box(int32_t g, int32_t x0, int32_t x1, int32_t y0, int32_t y1, uint8_t* rows,
                          int32_t bytes_per_row) {
  // The start rounds down and the end rounds up, so reduced pixels that the box covers in part are
  // painted too: g = 4 with columns 5 to 9 paints pixels 1 and 2. The box is not clamped, so it
  // must lie within the image.
  const int32_t rx0 = x0 / g, rx1 = (x1 + g - 1) / g;
  for (int32_t y = y0 / g; y < (y1 + g - 1) / g && rx1 > rx0; ++y)
    bm_paint_span(rows + int64_t(y) * bytes_per_row, rx0, rx1 - rx0, 1);
}

void lay_clear_reduced_box(int32_t g, int32_t x0, int32_t x1, int32_t y0, int32_t y1, uint8_t* rows,
                           int32_t bytes_per_row) {
  // The same rounding as in lay_fill_reduced_box(), so clearing covers exactly the pixels that
  // filling the same box would set.
  const int32_t rx0 = x0 / g, rx1 = (x1 + g - 1) / g;
  for (int32_t y = y0 / g; y < (y1 + g - 1) / g && rx1 > rx0; ++y)
    bm_clear_span(rows + int64_t(y) * bytes_per_row, rx0, rx1 - rx0);
}

// The rectangle is clamped to the image, so parts outside add nothing. The image itself must not
// be null.
int32_t lay_count_pixels(const BitImage* image, int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
  int32_t n = 0;
  for (int32_t y = std::max(y0, 0); y < std::min<int32_t>(y1, image->height); ++y)
    for (int32_t x = std::max(x0, 0); x < std::min<int32_t>(x1, 8 * image->bytes_per_row); ++x)
      n += lay_pixel_at(image, x, y);
  return n;
}

// A null image or a position outside it reads as 0, which lets callers probe the neighbours of a
// box at the edge. The column limit is the row stride, not the width, so padding bits can be read.
int32_t lay_pixel_at(const BitImage* image, int32_t x, int32_t y) {
  if (!image || x < 0 || y < 0 || y >= image->height || x >= 8 * image->bytes_per_row) return 0;
  return (image->rows[int64_t(y) * image->bytes_per_row + x / 8] >> (7 - x % 8)) & 1;
}

// Orders the list by frame and then by centre, so free rulings (frame -1) come first. The records
// stay where they are and only the links are rebuilt, so their indices remain valid.
int32_t lay_sort_rulings(const AllocatorTable* at, RecordPool* rulings) {
  if (!rulings) return -1;
  const int16_t n = pool_count(rulings);
  if (n <= 0) return 0;
  struct Key {
    int32_t frame, centre, index;
  };
  // The keys are allocated before the list is unlinked, so a failure here leaves the list as it
  // was.
  Key* keys = static_cast<Key*>(eng_block_alloc(at, int32_t(n) * int32_t(sizeof(Key))));
  if (!keys) {
    report(kErrMemory);
    return -1;
  }
  int32_t k = 0;
  for (int16_t r = pool_first(rulings); r >= 0 && k < n; r = pool_next(rulings, r))
    keys[k++] = Key{ruling(rulings, r)->frame, ruling(rulings, r)->centre, r};
  // A stable sort keeps rulings with the same frame and centre in their former order.
  std::stable_sort(keys, keys + k,
                   [](const Key& a, const Key& b) { return a.frame != b.frame ? a.frame < b.frame : a.centre < b.centre; });
  pool_unlink_all(rulings);
  for (int32_t i = 0; i < k; ++i) pool_append_index(rulings, int16_t(keys[i].index));
  eng_block_free(at, keys);
  return 0;
}

BitImage* lay_rulings_image_h(const LayoutContext* ctx, int32_t gap, int32_t length, int32_t thickness,
                              const BitImage* image, int32_t rx0, int32_t rx1, int32_t ry0, int32_t ry1) {
  // Missing arguments give null without a report. Otherwise the image returned belongs to the
  // caller.
  if (!ctx || !ctx->params || !image) return nullptr;
  return rulings_image(ctx, kHorizontal, gap, length, thickness, image, rx0, rx1, ry0, ry1);
}

BitImage* lay_rulings_image_v(const LayoutContext* ctx, int32_t gap, int32_t length, int32_t thickness,
                              const BitImage* image, int32_t rx0, int32_t rx1, int32_t ry0, int32_t ry1) {
  if (!ctx || !ctx->params || !image) return nullptr;
  return rulings_image(ctx, kVertical, gap, length, thickness, image, rx0, rx1, ry0, ry1);
}

// A block with the cells bit but no parent and no children is turned back into solid ink: its area
// is cleared from the image of rulings, painted full in `r`, and the block is removed. Null
// arguments are accepted and do nothing.
int32_t lay_fill_empty_frames(const LayoutContext* ctx, RecordPool* blocks, BitImage* r, BitImage* all) {
  if (!ctx || !blocks || !r || !all) return 0;
  const int32_t g = ctx->params->reduction;
  for (int16_t b = pool_first(blocks); b >= 0;) {
    // The successor is read first, as the block may be removed below.
    const int16_t next = pool_next(blocks, b);
    const BlockRecord* br = lay_block(blocks, b);
    if ((br->kind & kBlockBitCells) && br->parent == -1 && br->child_count == 0) {
      lay_clear_reduced_box(g, br->x0, br->x1, br->y0, br->y1, all->rows, all->bytes_per_row);
      lay_fill_reduced_box(g, br->x0, br->x1, br->y0, br->y1, r->rows, r->bytes_per_row);
      pool_remove(blocks, b);
    }
    b = next;
  }
  return 0;
}

// Finds shapes in `r`, separates the rulings of both directions, and decides shape by shape
// whether it is ruled and whether it forms a frame. Ruling records and frame blocks are in page
// pixels, the images in reduced ones. On success the caller owns the two lists and three images.
// On failure these outputs stay null, but `r`, `blocks` and `components` may already have been
// changed.
int32_t lay_find_rulings(const LayoutContext* ctx, BitImage* r, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                         RecordPool* components, RecordPool* blocks, RecordPool** horizontal, RecordPool** vertical,
                         BitImage** all, BitImage** hr_out, BitImage** vr_out) {
  if (horizontal) *horizontal = nullptr;
  if (vertical) *vertical = nullptr;
  if (all) *all = nullptr;
  if (hr_out) *hr_out = nullptr;
  if (vr_out) *vr_out = nullptr;
  if (!ctx || !ctx->params || !r || !blocks || !horizontal || !vertical || !all || !hr_out || !vr_out) return -1;
  const AllocatorTable* at = ctx->alloc;
  const int32_t g = ctx->params->reduction, least = ctx->params->picture_threshold / g;
  const int32_t rx0 = x0 / g, rx1 = std::min<int32_t>((x1 + g - 1) / g, r->width);
  const int32_t ry0 = y0 / g, ry1 = std::min<int32_t>((y1 + g - 1) / g, r->height);
  RecordPool *shapes = nullptr, *hl = nullptr, *vl = nullptr, *e = nullptr, *f = nullptr;
  BitImage *hr = nullptr, *vr = nullptr;
  // Frees whatever has been made so far, so each pointer is either null or owned here; those
  // destroyed early are set back to null for this reason.
  auto fail = [&](int32_t code) {
    if (code) report(code);
    for (RecordPool* p : {shapes, hl, vl, e, f})
      if (p) pool_destroy(p);
    for (BitImage* img : {hr, vr})
      if (img) eng_block_free(at, img);
    return -1;
  };
  // The shapes are taken while the rulings are still in `r`, so that a frame and what touches it
  // come out as one shape.
  shapes = lay_components_of_image(ctx, r, rx0, rx1, ry0, ry1, nullptr);
  if (!shapes) return fail(kErrShapes);
  merge_ruling_candidates(shapes, least);
  hr = lay_rulings_image_h(ctx, kRulingGap, kRulingLength, kRulingThickness, r, rx0, rx1, ry0, ry1);
  if (!hr) return fail(kErrHImage);
  vr = lay_rulings_image_v(ctx, kRulingGap, kRulingLength, kRulingThickness, r, rx0, rx1, ry0, ry1);
  if (!vr) return fail(kErrVImage);
  // Both ruling images were made from the full `r`. Subtracting one before making the other would
  // cut the second direction at the crossings.
  bm_and_not(r->rows, hr->rows, r->height, r->bytes_per_row);
  bm_and_not(r->rows, vr->rows, r->height, r->bytes_per_row);
  hl = pool_create(at, kRulingGrowStep, int16_t(sizeof(RulingRecord)));
  vl = pool_create(at, kRulingGrowStep, int16_t(sizeof(RulingRecord)));
  if (!hl || !vl) return fail(kErrPool);
  for (int16_t s = pool_first(shapes); s >= 0; s = pool_next(shapes, s)) {
    const ComponentBox shape = *lay_comp(shapes, s);
    // d counts the ink of the shape that belongs to no ruling.
    const int32_t d = lay_count_pixels(r, shape.x0, shape.x1, shape.y0, shape.y1);
    e = lay_components_of_image(ctx, hr, shape.x0, shape.x1, shape.y0, shape.y1, nullptr);
    f = e ? lay_components_of_image(ctx, vr, shape.x0, shape.x1, shape.y0, shape.y1, nullptr) : nullptr;
    if (!e || !f) return fail(kErrShapes);
    join_dashes(g, e, components);
    int32_t crossings = 0;
    for (int16_t i = pool_first(e); i >= 0; i = pool_next(e, i))
      for (int16_t j = pool_first(f); j >= 0; j = pool_next(f, j)) {
        const ComponentBox* eb = lay_comp(e, i);
        const ComponentBox* fb = lay_comp(f, j);
        // The comparisons include equality although the ends are exclusive, so segments that just
        // touch, as at a corner, count as crossing.
        crossings += fb->x1 >= eb->x0 && eb->x1 >= fb->x0 && eb->y1 >= fb->y0 && fb->y1 >= eb->y0;
      }
    const int64_t pixels = shape.pixel_count;
    // A shape is ruled when less than 1/24 of its pixels are left over; from 21 crossings on, more
    // is allowed. With 2400 pixels, 99 left over pass and 110 fail at 20 crossings. At 50
    // crossings the factor is 17, so 110 pass (1870) and 150 fail (2550).
    const bool ruled = !(24 * int64_t(d) >= pixels && (crossings < 21 || (22 - crossings / 10) * int64_t(d) >= pixels));
    if (ruled) {
      int16_t frame = -1;
      // Four crossings are what a plain rectangle has at its corners. With fewer, or around a
      // reversed band, the rulings are recorded as free with frame -1.
      if (crossings >= 4 && !holds_reversed_band(components, g, &shape)) {
        frame = pool_insert(blocks, kPoolAppend);
        if (frame < 0) return fail(kErrRecord);
        BlockRecord* fb = lay_block(blocks, frame);
        // The assignment replaces the whole block, so the links from the insertion are carried
        // over into it.
        const PoolLinks links{fb->prev, fb->next};
        *fb = BlockRecord{links.prev, links.next, int16_t(g * shape.x0), int16_t(g * shape.x1), int16_t(g * shape.y0),
                          int16_t(g * shape.y1), 0, 0, {0, 0, 0, 0}, -1, -1, -1, -1, 0, kBlockFramed};
      }
      int32_t htotal = 0, vtotal = 0;
      if (!add_records(e, hl, g, true, frame, &htotal)) return fail(kErrHRecords);
      if (!add_records(f, vl, g, false, frame, &vtotal)) return fail(kErrVRecords);
      if (frame >= 0) {
        // The totals are known only after both lists have been recorded, so the sums are filled in
        // last.
        BlockRecord* fb = lay_block(blocks, frame);
        fb->sums[0] = htotal, fb->sums[1] = vtotal, fb->sums[2] = crossings, fb->sums[3] = 0;
      }
    }
    pool_destroy(e);
    pool_destroy(f);
    // Set to null so that a later fail() does not destroy them a second time.
    e = f = nullptr;
  }
  pool_destroy(shapes);
  shapes = nullptr;
  // This comes before the sort because it can append vertical records, and before the frames are
  // cleared because it reads the ink inside them.
  if (!frame_cell_items(ctx, blocks, components, vl, r, hr, vr)) return fail(kErrItems);
  if (lay_sort_rulings(at, hl) != 0 || lay_sort_rulings(at, vl) != 0) return fail(kErrSort);
  // Joining follows the sort and touches free rulings alone, so frame records keep their own
  // segments.
  join_collinear(hl);
  join_collinear(vl);
  // The insides of the blocks, those passed in included, are taken out of `r`, which leaves the
  // ink outside them.
  for (int16_t b = pool_first(blocks); b >= 0; b = pool_next(blocks, b)) {
    const BlockRecord* br = lay_block(blocks, b);
    lay_clear_reduced_box(g, br->x0, br->x1, br->y0, br->y1, r->rows, r->bytes_per_row);
  }
  // The combined image is made before the outputs are set, so a failure here can still free
  // everything.
  BitImage* ar = bm_copy(at, hr);
  if (!ar) return fail(kErrCombined);
  bm_or(ar->rows, vr->rows, ar->height, ar->bytes_per_row);
  *horizontal = hl, *vertical = vl, *all = ar, *hr_out = hr, *vr_out = vr;
  return 0;
}
