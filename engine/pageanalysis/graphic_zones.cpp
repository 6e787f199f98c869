// Graphic and frame zones (see graphic_zones.h).
#include "engine/pageanalysis/graphic_zones.h"

#include <algorithm>
#include <cstring>

#include "engine/base/err.h"
#include "engine/pageanalysis/autozone.h"
#include "engine/pageanalysis/autozone_work.h"
#include "engine/pageanalysis/label.h"
#include "engine/bits/run_morph.h"

namespace {

// Builds zones with traced outlines from reduced bitmaps, by two routes that share the same mask
// tools. The graphic route makes one mask per ink component, joins the masks in a single image and
// traces that image into new zones. The frame route first makes zones from blocks, then gives each
// of them an outline traced from its own mask. Masks are kept off zones that carry another mark,
// so zones already in the list shape the result. Both routes fill corner touches directly before
// tracing and sort the zone edges afterwards. Failures return -1, and an inner report is often
// followed by a second one from the caller.
enum : int32_t {
  kErrCreate = 33,
  kErrInsert = 34,
  kErrMemory = 145,
  kErrComponents = 257,
  kErrSortZone = 339,
  kErrSortList = 340,
  kErrDelete = 377,
  kErrReducedComponents = 536,
  kErrZones = 563,
  kErrPaint = 564,
  kErrCut = 565,
  kErrTrace = 566,
  kErrFillRows = 593,
  kErrFillCols = 594,
  kErrDropRows = 597,
  kErrDropCols = 598,
};

// The -1 lets a caller report and leave in one statement. Boolean callers use it through the comma
// operator and return false themselves.
int32_t fail(int32_t code) {
  err_report(kModPage, kSevError, code);
  return -1;
}

// The leftmost pixel is the top bit of its byte: x = 10 reads byte 1 shifted right by 5, which is
// mask 0x20.
inline bool pixel(const uint8_t* row, int32_t x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }

// Calls fn(start, end) for every black run of a row inside x0..x1 (end exclusive).
template <typename Fn>
void for_runs(const uint8_t* row, int32_t x0, int32_t x1, Fn fn) {
  int32_t x = x0;
  while (x < x1) {
    // A white byte holds no run, so it is skipped whole. This may carry x past x1, which simply
    // ends the loop.
    if ((x & 7) == 0 && row[x >> 3] == 0) {
      x += 8;
      continue;
    }
    if (!pixel(row, x)) {
      ++x;
      continue;
    }
    const int32_t s = x;
    while (x < x1 && pixel(row, x)) ++x;
    // The run has been measured to its end before the call, so fn may clear that span in the row
    // being scanned.
    fn(s, x);
  }
}

// A byte is tested whole only when its 8 pixels lie inside the range, so ink beside the range
// never counts. For 5..20, pixels 5 to 7 and 16 to 19 are read singly and 8 to 15 as one byte. An
// empty range gives false.
bool any_black(const uint8_t* row, int32_t x0, int32_t x1) {
  for (int32_t x = x0; x < x1; ++x) {
    if ((x & 7) == 0 && x + 8 <= x1) {
      if (row[x >> 3]) return true;
      x += 7;
      continue;
    }
    if (pixel(row, x)) return true;
  }
  return false;
}

// A zeroed working image with the layout of `like`.
BitImage* blank_like(const AllocatorTable* at, const BitImage* like) {
  // Header and pixels share one block, so a single eng_block_free releases both. At least one
  // pixel byte is requested even for an image without rows.
  const int32_t bytes = int32_t(like->height) * like->bytes_per_row;
  BitImage* img = static_cast<BitImage*>(eng_block_alloc(at, int32_t(sizeof(BitImage)) + std::max(bytes, 1)));
  if (!img) return nullptr;
  *img = *like;
  // The header copy above also took over the pointer to the other image's pixels. It must be
  // replaced before the memset, or the source image would be wiped.
  img->rows = reinterpret_cast<uint8_t*>(img + 1);
  std::memset(img->rows, 0, size_t(std::max(bytes, 1)));
  return img;
}

void clear_rows(BitImage* img, int32_t y0, int32_t y1) {
  if (y1 > y0) std::memset(img->rows + size_t(y0) * size_t(img->bytes_per_row), 0, size_t(y1 - y0) * img->bytes_per_row);
}

// A pixel box with exclusive ends: x1 and y1 are the first column and row outside it.
struct Box {
  int32_t x0, x1, y0, y1;
};

void fill_box(uint8_t* rows, int32_t bpr, const Box& b) {
  for (int32_t y = b.y0; y < b.y1; ++y) bm_fill_span(rows + size_t(y) * size_t(bpr), b.x0, b.x1 - b.x0, 1);
}

// Tiles of 64 rows by 8 bytes from the box's top row and first byte column: where `src`
// holds ink, the tile of `dst` becomes `value`.
void ink_tiles(const uint8_t* src, uint8_t* dst, int32_t bpr, const Box& b, uint8_t value) {
  // The byte columns round outwards, so up to 7 pixels on either side of the box are tested and
  // written too. A box from x = 20 to 100 covers bytes 2 to 12, in tiles of bytes 2 to 9 and 10 to
  // 12.
  const int32_t c0 = b.x0 / 8, c1 = (b.x1 + 7) / 8;
  for (int32_t ty = b.y0; ty < b.y1; ty += 64) {
    const int32_t ty1 = std::min(ty + 64, b.y1);
    for (int32_t tc = c0; tc < c1; tc += 8) {
      const int32_t tc1 = std::min(tc + 8, c1);
      bool ink = false;
      for (int32_t y = ty; y < ty1 && !ink; ++y)
        for (int32_t c = tc; c < tc1 && !ink; ++c) ink = src[size_t(y) * size_t(bpr) + size_t(c)] != 0;
      if (!ink) continue;
      // One ink pixel is enough to set the tile over its full extent; tiles at the right and
      // bottom are cut at the box's limits.
      for (int32_t y = ty; y < ty1; ++y) std::memset(dst + size_t(y) * size_t(bpr) + size_t(tc), value, size_t(tc1 - tc));
    }
  }
}

void clear_span(uint8_t* row, int32_t s, int32_t e) { bm_fill_span(row, s, e - s, 0); }

// Cuts a mask back to the reference's ink: row runs, then column runs, without ink go.
void clear_empty_runs(uint8_t* mask, const uint8_t* ref, int32_t bpr, const Box& b) {
  // Rows go first and the column pass works on what they leave. With a full 10 x 10 mask and ink
  // only at x 3..5 of row 4, the row pass keeps row 4 whole and the column pass then trims it to
  // 3..5.
  for (int32_t y = b.y0; y < b.y1; ++y) {
    uint8_t* m = mask + size_t(y) * size_t(bpr);
    const uint8_t* r = ref + size_t(y) * size_t(bpr);
    for_runs(m, b.x0, b.x1, [&](int32_t s, int32_t e) {
      if (!any_black(r, s, e)) clear_span(m, s, e);
    });
  }
  for (int32_t x = b.x0; x < b.x1; ++x) {
    int32_t y = b.y0;
    while (y < b.y1) {
      if (!pixel(mask + size_t(y) * size_t(bpr), x)) {
        ++y;
        continue;
      }
      const int32_t s = y;
      // Ink anywhere in the column run keeps the whole run, so white pixels between or beside
      // strokes can stay in the mask.
      bool ink = false;
      while (y < b.y1 && pixel(mask + size_t(y) * size_t(bpr), x)) {
        ink = ink || pixel(ref + size_t(y) * size_t(bpr), x);
        ++y;
      }
      if (!ink)
        for (int32_t k = s; k < y; ++k) mask[size_t(k) * size_t(bpr) + size_t(x >> 3)] &= uint8_t(~(0x80 >> (x & 7)));
    }
  }
}

// Clears the horizontal boundary runs of a mask (first row's black runs, the runs where a
// row differs from the row above, the last row's black runs) that hold no reference ink
// on their own row. `work` holds a row.
void clear_empty_edges(uint8_t* mask, const uint8_t* ref, int32_t bpr, const Box& b, uint8_t* prev, uint8_t* diff) {
  // Both buffers need a full row of bytes, because the XOR covers the row's whole width although
  // runs are taken only inside the box. Comparing with the uncleared row above stops one removal
  // from exposing a new edge and eating on down the mask in the same pass.
  for (int32_t y = b.y0; y < b.y1; ++y) {
    uint8_t* m = mask + size_t(y) * size_t(bpr);
    const uint8_t* r = ref + size_t(y) * size_t(bpr);
    if (y == b.y0) {
      std::memcpy(diff, m, size_t(bpr));
    } else {
      for (int32_t c = 0; c < bpr; ++c) diff[c] = uint8_t(m[c] ^ prev[c]);
    }
    std::memcpy(prev, m, size_t(bpr));  // the next row compares with this row as it was
    for_runs(diff, b.x0, b.x1, [&](int32_t s, int32_t e) {
      if (!any_black(r, s, e)) clear_span(m, s, e);
    });
    // prev now holds the last row as it was before clearing, so its runs are judged whole. A box
    // of one row is left out because its first-row test has already done this.
    if (y == b.y1 - 1 && y != b.y0) {
      for_runs(prev, b.x0, b.x1, [&](int32_t s, int32_t e) {
        if (!any_black(r, s, e)) clear_span(m, s, e);
      });
    }
  }
}

TracedEdge* traced(RecordPool* p, int16_t i) { return static_cast<TracedEdge*>(pool_item(p, i)); }

// Walks the outline that begins with traced edge `first` and calls fn(row, from, to) for
// each edge in walk order (the first reversed). false when the outline does not close.
template <typename Fn>
bool walk_outline(RecordPool* t, int16_t first, Fn fn) {
  // For a rectangle with edges 8..40 at rows 0 and 20, the top is reported from 40 to 8. Its
  // join_start leads to the bottom edge, entered at 8 and left at 40, whose join_end leads back to
  // the top. Arriving there at x 40 closes the outline.
  const TracedEdge e0 = *traced(t, first);
  if (!fn(first, e0.row, e0.x_end, e0.x_start)) return false;
  int32_t at = e0.x_start;
  int16_t next = e0.join_start;
  // The step limit follows the number of edges, so joins that form a loop without passing the
  // first edge end in false instead of running forever.
  for (int32_t guard = 0; guard <= pool_count(t); ++guard) {
    if (next < 0) return false;
    const TracedEdge c = *traced(t, next);
    if (next == first) return at == e0.x_end;
    const int16_t cur = next;
    // An edge is entered at the end whose x equals the current position and left at the other. If
    // neither end fits, the joins do not describe a connected outline.
    if (c.x_start == at) {
      if (!fn(cur, c.row, c.x_start, c.x_end)) return false;
      at = c.x_end;
      next = c.join_end;
    } else if (c.x_end == at) {
      if (!fn(cur, c.row, c.x_end, c.x_start)) return false;
      at = c.x_start;
      next = c.join_start;
    } else {
      return false;
    }
  }
  return false;
}

ZoneRecord* new_zone(RecordPool* zones, int16_t* out) {
  const int16_t z = pool_insert(zones, kPoolAppend);
  if (z < 0) return nullptr;
  ZoneRecord* zr = az_zone(zones, z);
  // pool_insert has already linked the record into the list. The links are kept across the reset,
  // since losing them would break the list.
  const int16_t prev = zr->prev, next = zr->next;
  *zr = ZoneRecord{};
  zr->prev = prev, zr->next = next;
  zr->order = z;
  zr->first_edge = zr->last_edge = zr->first_sorted = zr->last_sorted = zr->edge_cursor = -1;
  zr->first_child = -1;
  zr->order_link = -1;
  *out = z;
  return zr;
}

// Copies the outline that begins with traced edge `first` into zone z (its box the union
// of the edges). -1 after report 34, or -1 without a report when it does not close.
int32_t outline_to_zone(RecordPool* t, int16_t first, RecordPool* zones, int16_t z, RecordPool* edges) {
  // A false from the walk can mean a failed edge insert or an outline that does not close. This
  // flag tells them apart, because only the first is reported here.
  bool full = false;
  // The traced list runs from top to bottom and callers start with an outline's first edge, so
  // that edge's row is already the top. Only the bottom has to be searched for.
  int32_t x0 = 32767, x1 = -1, y0 = traced(t, first)->row, y1 = y0;
  const bool closed = walk_outline(t, first, [&](int16_t i, int32_t row, int32_t from, int32_t to) {
    traced(t, i)->taken = z;
    if (!az_append_edge(zones, z, edges, row, from, to)) {
      full = true;
      return false;
    }
    x0 = std::min({x0, from, to});
    x1 = std::max({x1, from, to});
    y1 = std::max(y1, row);
    return true;
  });
  if (full) return fail(kErrInsert);
  if (!closed) return -1;
  ZoneRecord* zr = az_zone(zones, z);
  zr->x0 = int16_t(x0), zr->x1 = int16_t(x1), zr->y0 = int16_t(y0), zr->y1 = int16_t(y1);
  return 0;
}

// Every outer outline of the traced list becomes a new graphic zone with the mark; the
// outlines of white holes are passed over.
int32_t outlines_to_zones(RecordPool* t, uint8_t mark, RecordPool* zones, RecordPool* edges) {
  for (int16_t i = pool_first(t); i >= 0; i = pool_next(t, i)) {
    // A taken value of -1 means the edge is still free. A zone number or -2 means an earlier walk
    // has used it, so each outline is handled once, from its topmost edge.
    if (traced(t, i)->taken >= 0 || traced(t, i)->taken == -2) continue;
    // Black above the topmost edge means the outline opens into white below, so it bounds a hole.
    // Its edges get -2 to keep them from starting another walk.
    if (traced(t, i)->side == 1) {
      if (!walk_outline(t, i, [&](int16_t k, int32_t, int32_t, int32_t) {
            traced(t, k)->taken = -2;
            return true;
          }))
        return -1;
      continue;
    }
    int16_t z = -1;
    ZoneRecord* zr = new_zone(zones, &z);
    if (!zr) return fail(kErrInsert);
    zr->type = kZoneGraphic;
    az_mark(zr) = mark;
    if (outline_to_zone(t, i, zones, z, edges) != 0) return -1;
  }
  return 0;
}

// Traces an image and turns its outer outlines into zones (the traced list is destroyed).
int32_t zones_from_image(const LayoutContext* ctx, const BitImage* img, uint8_t mark, RecordPool* zones,
                         RecordPool* edges) {
  // The trace spans the full bytes of each row, padding included, the same width that the last gap
  // filling in zones_from_mask covers.
  RecordPool* t = az_trace_outlines(ctx->alloc, ctx->params->reduction, img->rows, img->bytes_per_row, 0,
                                    8 * img->bytes_per_row, 0, img->height);
  if (!t) return -1;
  const int32_t r = outlines_to_zones(t, mark, zones, edges);
  pool_destroy(t);
  return r;
}

// A diagonal touch (two black pixels meeting only at a corner) would leave an outline
// that the joins cannot close: the two white pixels of such a 2 x 2 square are filled.
void fill_corner_touches(BitImage* img) {
  const int32_t bpr = img->bytes_per_row, w = 8 * bpr;
  // Filling one square can create a new diagonal touch with pixels already passed, so passes
  // repeat until one changes nothing. They end because pixels only ever turn black.
  for (bool changed = true; changed;) {
    changed = false;
    for (int32_t y = 1; y < img->height; ++y) {
      uint8_t* up = img->rows + size_t(y - 1) * size_t(bpr);
      uint8_t* row = img->rows + size_t(y) * size_t(bpr);
      for (int32_t x = 1; x < w; ++x) {
        const bool a = pixel(up, x - 1), b = pixel(up, x), c = pixel(row, x - 1), d = pixel(row, x);
        // The upper pair 1 0 over the lower pair 0 1, or its mirror image, is the pattern caught
        // here; all four pixels become black.
        if ((a && d && !b && !c) || (b && c && !a && !d)) {
          bm_fill_span(up, x - 1, 2, 1);
          bm_fill_span(row, x - 1, 2, 1);
          changed = true;
        }
      }
    }
  }
}

// Gap filling in rows and columns inside a box (n pixels); false after its report.
bool fill_gaps(const AllocatorTable* at, int32_t n, uint8_t* rows, int32_t bpr, const Box& b) {
  // The column pass sees the gaps that the row pass has already closed, so the two calls are not
  // interchangeable.
  if (bm_rlsa_rows(at, n, rows, bpr, b.x0, b.x1, b.y0, b.y1) != 0) return fail(kErrFillRows), false;
  if (bm_rlsa_cols(at, n, rows, bpr, b.x0, b.x1, b.y0, b.y1) != 0) return fail(kErrFillCols), false;
  return true;
}

// The work array holds two rows: the first half keeps the previous mask row, the second the
// differences. Whole runs are removed first, so the edge pass trims only what still touches ink.
bool cut_to_ink(uint8_t* mask, const uint8_t* ref, int32_t bpr, const Box& b, AzArray<uint8_t>& work) {
  if (!work.resize(2 * bpr)) return fail(kErrMemory), fail(kErrCut), false;
  clear_empty_runs(mask, ref, bpr, b);
  clear_empty_edges(mask, ref, bpr, b, work.data(), work.data() + bpr);
  return true;
}

void sort_marked(const AllocatorTable* at, RecordPool* zones, RecordPool* edges, uint8_t mark, bool* ok) {
  for (int16_t z = pool_first(zones); z >= 0 && *ok; z = pool_next(zones, z))
    if (az_mark(az_zone(zones, z)) == mark && zl_zone_sort_edges(at, az_zone(zones, z), edges) != 0) {
      fail(kErrSortZone);
      *ok = false;
    }
}

// Makes zones with the given mark from the ink components of r. Each component gets a mask in d,
// the masks are joined in c, and c is traced once at the end, so masks that meet become one zone.
int32_t zones_from_mask(const LayoutContext* ctx, uint8_t mark, const BitImage* r, RecordPool* zones,
                        RecordPool* edges) {
  const AllocatorTable* at = ctx->alloc;
  const int32_t f = ctx->params->reduction;
  const int32_t bpr = r->bytes_per_row;
  RecordPool32* runs = nullptr;
  RecordPool* comps = lay_components_in_rect(ctx, 0, 0, r->rows, bpr, 0, r->width, 0, r->height, &runs);
  if (!comps) {
    fail(kErrComponents);
    return fail(kErrReducedComponents);
  }
  BitImage *p = nullptr, *a = nullptr, *b = nullptr, *d = nullptr, *c = nullptr;
  AzArray<uint8_t> work(at);
  // The images are captured by reference, so this frees whichever of them exist at the moment of
  // the exit.
  auto done = [&](int32_t result) {
    for (BitImage* img : {p, a, b, d, c})
      if (img) eng_block_free(at, img);
    pool_destroy(comps);
    if (runs) pool32_destroy(runs);
    return result;
  };
  if (pool_count(comps) == 0) return done(0);
  p = blank_like(at, r);
  if (!p) return done(fail(kErrMemory));
  // p is painted once before the loop and only read afterwards; it holds the zones that the masks
  // must stay out of.
  if (az_paint_zones(ctx, mark, zones, edges, p->rows, p->height, bpr) != 0) return done(fail(kErrPaint));
  a = blank_like(at, r), b = blank_like(at, r), d = blank_like(at, r), c = blank_like(at, r);
  if (!a || !b || !d || !c) return done(fail(kErrMemory));
  for (int16_t k = pool_first(comps); k >= 0; k = pool_next(comps, k)) {
    const ComponentBox cb = *lay_comp(comps, k);
    const Box box{cb.x0, std::min<int32_t>(cb.x1, r->width - 1), cb.y0, std::min<int32_t>(cb.y1, r->height - 1)};
    if (box.x0 >= box.x1 || box.y0 >= box.y1) continue;
    // The work images are reused for each component. Only the rows this component uses are wiped,
    // and later steps read no others.
    for (BitImage* img : {a, b, d}) clear_rows(img, box.y0, cb.y1);
    lay_paint_runs(0, b->rows, bpr, cb.first_run, runs);
    // The order matters: tiles with ink of the region image are set first, then those holding this
    // component's own ink are cleared. What stays in a are tiles with foreign ink only, and a tile
    // shared by both remains open to the mask.
    ink_tiles(r->rows, a->rows, bpr, box, 0xFF);
    ink_tiles(b->rows, a->rows, bpr, box, 0x00);
    // The mask starts as the full box, loses the foreign tiles and the painted zones, and is only
    // then cut to the component's ink.
    fill_box(d->rows, bpr, box);
    const size_t off = size_t(box.y0) * size_t(bpr);
    bm_and_not(d->rows + off, a->rows + off, box.y1 - box.y0, bpr);
    bm_and_not(d->rows + off, p->rows + off, box.y1 - box.y0, bpr);
    if (!cut_to_ink(d->rows, b->rows, bpr, box, work)) return done(-1);
    // Lengths are given in page pixels and divided by the reduction: with f = 4, 128 becomes 32
    // reduced pixels.
    if (!fill_gaps(at, 128 / f, d->rows, bpr, box)) return done(-1);
    // The limit never exceeds the box height, so a flat shape is not measured against more rows
    // than it has. With f = 4 a box 5 rows high uses 5 instead of 8.
    const int32_t shortest = std::min(32 / f, box.y1 - box.y0);
    if (bm_drop_short_runs_rows(at, shortest, d->rows, bpr, box.x0, box.x1, box.y0, box.y1) != 0)
      return done(fail(kErrDropRows));
    if (bm_drop_short_runs_cols(at, shortest, d->rows, bpr, box.x0, box.x1, box.y0, box.y1) != 0)
      return done(fail(kErrDropCols));
    bm_or(c->rows + off, d->rows + off, box.y1 - box.y0, bpr);
  }
  for (BitImage* img : {p, a, b, d}) eng_block_free(at, img);
  p = a = b = d = nullptr;
  pool_destroy(comps);
  comps = nullptr;
  if (runs) pool32_destroy(runs);
  runs = nullptr;
  // The component lists and the other images are gone by now, so exits from here on release c
  // alone and must not go through done.
  auto finish = [&](int32_t result) {
    eng_block_free(at, c);
    return result;
  };
  if (!fill_gaps(at, 32 / f, c->rows, bpr, {0, 8 * bpr, 0, c->height})) return finish(-1);
  // The gap filling can itself produce corner touches, so they are removed after it and just
  // before the trace.
  fill_corner_touches(c);
  if (zones_from_image(ctx, c, mark, zones, edges) != 0) return finish(fail(kErrTrace));
  bool ok = true;
  sort_marked(at, zones, edges, mark, &ok);
  if (!ok) return finish(-1);
  if (zl_sort_by_top_minx(at, edges) != 0) return finish(fail(kErrSortList));
  return finish(0);
}

// Unlike zones_from_mask this creates no zones: it adds an outline to those that already carry the
// mark, starting from their present box.
int32_t outline_marked_zones(const LayoutContext* ctx, uint8_t mark, const BitImage* q, RecordPool* zones,
                             RecordPool* edges) {
  const AllocatorTable* at = ctx->alloc;
  const int32_t f = ctx->params->reduction;
  const int32_t bpr = q->bytes_per_row;
  BitImage* m = blank_like(at, q);
  BitImage* s = blank_like(at, q);
  AzArray<uint8_t> work(at);
  auto done = [&](int32_t result) {
    if (m) eng_block_free(at, m);
    if (s) eng_block_free(at, s);
    return result;
  };
  if (!m || !s) return done(fail(kErrMemory));
  if (az_paint_zones(ctx, mark, zones, edges, s->rows, s->height, bpr) != 0) return done(fail(kErrPaint));
  for (int16_t z = pool_first(zones); z >= 0; z = pool_next(zones, z)) {
    // A copy is taken because outline_to_zone later replaces the zone's box with that of its
    // edges.
    const ZoneRecord zr = *az_zone(zones, z);
    if (az_mark(&zr) != mark) continue;
    // Starts round down and ends round up, so the reduced box covers the whole zone: with f = 4,
    // 10..50 becomes 2..13.
    const Box box{std::max(zr.x0 / f, 0), std::min((zr.x1 + f - 1) / f, int32_t(q->width)), std::max(zr.y0 / f, 0),
                  std::min((zr.y1 + f - 1) / f, int32_t(q->height))};
    if (box.x0 >= box.x1 || box.y0 >= box.y1) continue;
    // The subtraction below runs over the full height, so the previous zone's mask must be gone
    // from all rows.
    clear_rows(m, 0, m->height);
    fill_box(m->rows, bpr, box);
    bm_and_not(m->rows, s->rows, m->height, bpr);
    if (!cut_to_ink(m->rows, q->rows, bpr, box, work)) return done(-1);
    if (!fill_gaps(at, 128 / f, m->rows, bpr, box)) return done(-1);
    fill_corner_touches(m);
    RecordPool* t = az_trace_outlines(at, f, m->rows, bpr, box.x0, box.x1, box.y0, box.y1);
    if (!t) return done(fail(kErrTrace));
    const int16_t first = pool_first(t);
    // Only the outline that begins with the topmost edge is taken; further outlines of the mask
    // are dropped. An empty mask is no error: the zone gets no edges here and az_frame_zones
    // removes it later.
    const int32_t r = first >= 0 ? outline_to_zone(t, first, zones, z, edges) : 0;
    pool_destroy(t);
    if (r != 0) return done(fail(kErrTrace));
    if (zl_zone_sort_edges(at, az_zone(zones, z), edges) != 0) return done(fail(kErrSortZone));
  }
  if (zl_sort_by_top_minx(at, edges) != 0) return done(fail(kErrSortList));
  return done(0);
}

}  // namespace

RecordPool* az_trace_outlines(const AllocatorTable* at, int32_t f, const uint8_t* rows, int32_t bpr, int32_t x0,
                              int32_t x1, int32_t y0, int32_t y1) {
  RecordPool* t = pool_create(at, 256, int16_t(sizeof(TracedEdge)));
  if (!t) {
    fail(kErrCreate);
    return nullptr;
  }
  AzArray<uint8_t> diff(at);
  if (!diff.resize(bpr)) {
    pool_destroy(t);
    fail(kErrMemory);
    return nullptr;
  }
  bool full = false;
  // for_runs cannot be stopped from its callback, so after a failed insert the remaining calls do
  // nothing and the failure is handled once at the end.
  auto add = [&](int32_t s, int32_t e, int32_t row, int16_t side) {
    if (full) return;
    const int16_t i = pool_insert(t, kPoolAppend);
    if (i < 0) {
      full = true;
      return;
    }
    TracedEdge* te = traced(t, i);
    // Coordinates are boundaries between pixels, so the exclusive end scales directly: run 2..10
    // with f = 4 gives 8..40.
    te->x_start = int16_t(s * f), te->x_end = int16_t(e * f), te->row = int16_t(row * f), te->side = side;
    te->join_start = te->join_end = te->taken = -1;
  };
  for (int32_t y = y0; y < y1 && !full; ++y) {
    const uint8_t* row = rows + size_t(y) * size_t(bpr);
    if (y == y0) {
      for_runs(row, x0, x1, [&](int32_t s, int32_t e) { add(s, e, y, 0); });
    } else {
      const uint8_t* up = row - bpr;
      for (int32_t c = 0; c < bpr; ++c) diff[c] = uint8_t(row[c] ^ up[c]);
      // The side is read from the run's first pixel. At a diagonal touch one run would contain
      // both kinds of boundary, which is why callers fill such touches beforehand.
      for_runs(diff.data(), x0, x1, [&](int32_t s, int32_t e) { add(s, e, y, pixel(row, s) ? 0 : 1); });
    }
  }
  // The bottom boundary lies at y1, one below the last pixel row, and has black above it. Without
  // it, shapes reaching the end of the box would stay open.
  if (y1 > y0 && !full)
    for_runs(rows + size_t(y1 - 1) * size_t(bpr), x0, x1, [&](int32_t s, int32_t e) { add(s, e, y1, 1); });
  if (full) {
    pool_destroy(t);
    fail(kErrInsert);
    return nullptr;
  }
  // joins: each free end takes the first later edge that starts or ends at its x
  for (int16_t i = pool_first(t); i >= 0; i = pool_next(t, i)) {
    // A vertical side runs from an edge's end to the next edge down the list that has an end at
    // the same x. An end that is already joined was reached from above, so only free ends search
    // downwards.
    for (int32_t end = 0; end < 2; ++end) {
      TracedEdge* e = traced(t, i);
      if ((end == 0 ? e->join_start : e->join_end) >= 0) continue;
      const int16_t x = end == 0 ? e->x_start : e->x_end;
      for (int16_t k = pool_next(t, i); k >= 0; k = pool_next(t, k)) {
        TracedEdge* o = traced(t, k);
        if (o->x_start != x && o->x_end != x) continue;
        (end == 0 ? e->join_start : e->join_end) = k;
        (o->x_start == x ? o->join_start : o->join_end) = i;
        break;
      }
    }
  }
  return t;
}

// Adds to what rows already holds and clears nothing, so callers pass a blank image when they want
// the zones alone.
int32_t az_paint_zones(const LayoutContext* ctx, int32_t mark, RecordPool* zones, RecordPool* edges, uint8_t* rows,
                       int32_t height, int32_t bpr) {
  const int32_t f = ctx->params->reduction;
  AzArray<int32_t> bounds(ctx->alloc);
  for (int16_t z = pool_first(zones); z >= 0; z = pool_next(zones, z)) {
    const ZoneRecord zr = *az_zone(zones, z);
    // Zones without sorted edges are passed over, because the row walk below needs them to find
    // the inside.
    if (az_mark(&zr) == mark || zr.first_sorted < 0) continue;
    const int32_t room = 2 * lay_region_edge_count(&zr, edges) + 2;
    if (!bounds.resize(room)) return fail(kErrMemory);
    RegionRows rr;
    rr.start(&zr, edges, bounds.data(), room);
    for (int32_t y = zr.y0; y <= zr.y1 - 2; ++y) {
      // The walk advances on rows outside the image too, so that its boundaries are right when the
      // first visible row comes.
      rr.advance(y);
      // Several page rows fall on one reduced row, which gets the union of their spans: with f =
      // 4, rows 8 to 11 all paint row 2.
      const int32_t ry = y / f;
      if (y < 0 || ry >= height) continue;
      uint8_t* row = rows + size_t(ry) * size_t(bpr);
      // Bounds come in pairs of start and end. Each span is widened to whole reduced pixels, so
      // 10..21 with f = 4 paints 2..6.
      for (int32_t k = 0; k + 1 < rr.count; k += 2) {
        const int32_t s = std::max(rr.bounds[k] / f, 0);
        const int32_t e = std::min((rr.bounds[k + 1] + f - 1) / f, 8 * bpr);
        if (e > s) bm_fill_span(row, s, e - s, 1);
      }
    }
  }
  return 0;
}

int32_t az_graphic_zones(const LayoutContext* ctx, int32_t colour, int32_t skew, BitImage* reduced,
                         RecordPool* pictures, RecordPool* zones, RecordPool* edges) {
  // The picture list only decides whether there is anything to do; the shapes themselves come from
  // the reduced image.
  if (!pictures || pool_count(pictures) == 0 || !reduced) return 0;
  if (zones_from_mask(ctx, kMarkGraphics, reduced, zones, edges) != 0) return fail(kErrZones);
  for (int16_t z = pool_first(zones); z >= 0;) {
    // The next zone is fetched first, because the current one may be deleted below.
    const int16_t next = pool_next(zones, z);
    ZoneRecord* zr = az_zone(zones, z);
    // The type is tested, not the mark, so graphic zones already in the list also get these values
    // and lose their child links.
    if (zr->type == kZoneGraphic) {
      az_polarity(zr) = int16_t(colour);
      az_skew(zr) = int16_t(skew);
      zr->first_child = -1;
      zr->child_count = 0;
      if (zr->edge_count <= 0) zl_delete_zone(zones, uint16_t(z), edges, nullptr, nullptr, nullptr);
    }
    z = next;
  }
  return 0;
}

int32_t az_frame_zones(const LayoutContext* ctx, int32_t colour, int32_t skew, BitImage* ruling, RecordPool* blocks,
                       RecordPool* zones, RecordPool* edges, RecordPool* cells, RecordPool* lines,
                       RecordPool* components) {
  if (!blocks) return 0;
  bool any = false;
  for (int16_t b = pool_first(blocks); b >= 0; b = pool_next(blocks, b)) {
    const BlockRecord blk = *lay_block(blocks, b);
    if (!(blk.kind & kBlockBitFrame)) continue;
    any = true;
    int16_t z = -1;
    ZoneRecord* zr = new_zone(zones, &z);
    if (!zr) return fail(kErrInsert);
    // This box is provisional: it limits the mask in outline_marked_zones and is replaced by the
    // box of the traced edges.
    zr->x0 = blk.x0, zr->x1 = blk.x1, zr->y0 = blk.y0, zr->y1 = blk.y1;
    az_polarity(zr) = int16_t(colour);
    // The tests go by priority: cells make a table even when there are no children, a block
    // without either is plain ruling, and the rest is text with its polarity turned, 0 to 1 or 1
    // to 0.
    if (blk.kind & kBlockBitCells) {
      zr->type = kZoneTable;
    } else if (blk.child_count <= 0) {
      zr->type = kZoneRuling;
    } else {
      zr->type = kZoneText;
      az_polarity(zr) = int16_t(1 - colour);
    }
    zr->first_child = blk.first_child;
    zr->child_count = blk.child_count;
    az_skew(zr) = int16_t(skew);
    az_mark(zr) = kMarkFrames;
    zr->direction = uint8_t(blk.direction);
  }
  if (!any) return 0;
  // Without a ruling image no outlines are made, so the new zones have no edges and the loop below
  // deletes them.
  if (ruling && outline_marked_zones(ctx, kMarkFrames, ruling, zones, edges) != 0) return fail(kErrZones);
  for (int16_t z = pool_first(zones); z >= 0;) {
    const int16_t next = pool_next(zones, z);
    // The test does not look at the mark, so any zone in the list without edges goes. The line
    // list is handed over only when the component list exists as well.
    if (az_zone(zones, z)->edge_count <= 0 &&
        zl_delete_zone(zones, uint16_t(z), edges, cells, lines && components ? lines : nullptr, components) != 0)
      return fail(kErrDelete);
    z = next;
  }
  return 0;
}
