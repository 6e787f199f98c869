// Picture areas of a region by run-length smoothing, and the absorption of text blocks.
#include "engine/pageanalysis/layout_pictures.h"

#include <algorithm>
#include <cstring>

#include "engine/base/err.h"
#include "engine/pageanalysis/label.h"
#include "engine/pageanalysis/layout_mask.h"
#include "engine/pageanalysis/layout_rulings.h"
#include "engine/bits/run_morph.h"

namespace {

// Separates pictures from text on a region image reduced by the factor g, while the block and
// component lists stay in page coordinates. lay_separate_pictures drives the work: it drops small
// and texture-like text blocks, smooths the ink into solid shapes, has lay_picture_candidates turn
// these into records, then absorbs the text blocks they cover. The helpers for painting and
// removing share the component chains of the blocks, so boxes must be painted before their
// components are removed. The region image is both input and output, and it ends as the picture
// mask.
constexpr int32_t kErrMemory = 145;
constexpr int32_t kErrPool = 33;
constexpr int32_t kErrRecord = 34;
constexpr int32_t kErrLabel = 530;
constexpr int32_t kErrCandidates = 536;
constexpr int32_t kErrRows = 593, kErrCols = 594, kErrAntidiag = 595, kErrDiag = 596;
constexpr int32_t kErrDilateRows = 601, kErrDilateCols = 608;
constexpr int16_t kCandidateGrowStep = 16;
constexpr int32_t kLeastPictureSide = 128;  // page pixels
// With g 4 this asks for 64 reduced pixels, as the tests multiply a reduced count by g once, not
// by its square.
constexpr int32_t kLeastPictureInk = 256;   // page pixels over g
constexpr int32_t kSmallBlockArea = 32768;  // page pixels
constexpr int32_t kLeastGatheringHeight = 3;    // page pixels: specks do not count
constexpr int32_t kLeastGatheringMembers = 48;  // components: fewer say too little
constexpr int32_t kLeastGatheringLines = 4;     // block height in typical component heights
// Least gathering of text (x 16). Text blocks measure 50 to 150 (tables of figures and
// narrow columns the least), the letter-sized blobs of photographs about 25.
constexpr int32_t kTextGathering = 40;

void report(int32_t code) { err_report(kModPage, kSevError, code); }

// Chains a block's component members; fetches the next before the callback may remove one.
template <typename F>
void each_member(RecordPool* blocks, int16_t block, RecordPool* components, F f) {
  for (int16_t c = lay_block(blocks, block)->first_child; c >= 0;) {
    const int16_t next = lay_comp(components, c)->next_member;
    f(c);
    c = next;
  }
}

// Walks the parent's child chain to find the block, since siblings link forwards only. The block's
// own record must still be in use, because its parent and next sibling are read from it.
void unlink_from_parent(RecordPool* blocks, int16_t block) {
  const BlockRecord* b = lay_block(blocks, block);
  if (b->parent < 0 || !zl_pool_in_use(blocks, b->parent)) return;
  BlockRecord* p = lay_block(blocks, b->parent);
  int16_t prev = -1;
  for (int16_t s = p->first_child; s >= 0; prev = s, s = lay_block(blocks, s)->next_sibling) {
    if (s != block) continue;
    const int16_t next = lay_block(blocks, s)->next_sibling;
    if (prev >= 0)
      lay_block(blocks, prev)->next_sibling = next;
    else
      p->first_child = next;
    // When the block was the only child, prev is -1, so both ends of the chain become -1.
    if (p->last_child == block) p->last_child = prev;
    p->child_count--;
    break;
  }
}

// The pixel count of a block's components with a pixel of `image` inside their reduced box.
int64_t touching_ink(const BitImage* image, int32_t g, int16_t block, RecordPool* blocks, RecordPool* components) {
  int64_t sum = 0;
  each_member(blocks, block, components, [&](int16_t c) {
    const ComponentBox* cb = lay_comp(components, c);
    // The starts round down and the ends up, so a partly covered reduced pixel counts: with g 4,
    // page columns 5 to 9 give the reduced range 1 to 3, end excluded. One touching pixel adds the
    // component's whole ink, not just the overlap.
    if (lay_count_pixels(image, cb->x0 / g, (cb->x1 + g - 1) / g, cb->y0 / g, (cb->y1 + g - 1) / g) > 0)
      sum += cb->pixel_count;
  });
  return sum;
}

// Copying first gives the same size and row stride as the model, which the row-wise operations
// rely on. A failed copy is passed on as null.
BitImage* blank_like(const AllocatorTable* at, const BitImage* img) {
  BitImage* out = bm_copy(at, img);
  if (out) std::memset(out->rows, 0, size_t(out->height) * size_t(out->bytes_per_row));
  return out;
}

// Both images need the same height and stride; here they are all copies of the region image.
void copy_rows(BitImage* to, const BitImage* from) {
  std::memcpy(to->rows, from->rows, size_t(from->height) * size_t(from->bytes_per_row));
}

}  // namespace

// Builds a running count of component bottoms per row, so that the neighbours of each bottom
// within a small window come from one subtraction. Zero is a valid result, so callers must tell it
// from the negative codes.
int32_t lay_block_gathering(const AllocatorTable* at, RecordPool* blocks, int16_t block, RecordPool* components) {
  if (!blocks || !zl_pool_in_use(blocks, block)) return -1;
  const BlockRecord* br = lay_block(blocks, block);
  // The added 1 gives a component ending exactly at the block's y1 a row of its own, the last
  // index span - 1.
  const int32_t top = br->y0, span = br->y1 - br->y0 + 1;
  if (span <= 0) return -1;
  // The bottoms (from the block's top) and heights of the members that count.
  auto counts = [&](const ComponentBox* cb) {
    // The two tests on y1 keep the bottom within 0 to span - 1, so it can index the row counts
    // without a further check.
    return cb->y1 - cb->y0 >= kLeastGatheringHeight && cb->y1 >= top && cb->y1 - top < span;
  };
  int32_t k = 0;
  // Counts first, to size the arrays; the filling pass below uses the same test, so it writes
  // exactly k entries.
  each_member(blocks, block, components, [&](int16_t c) { k += counts(lay_comp(components, c)) ? 1 : 0; });
  if (k < kLeastGatheringMembers) return -1;
  // One allocation holds k bottoms, k heights and span + 1 running counts, so a single free
  // releases them all.
  const int64_t words = 2 * int64_t(k) + span + 1;
  if (words * int64_t(sizeof(int32_t)) > 0x7fff0000) return -1;
  int32_t* bottoms = static_cast<int32_t*>(eng_block_alloc(at, int32_t(words * int32_t(sizeof(int32_t)))));
  if (!bottoms) return -2;
  int32_t *heights = bottoms + k, *sum = heights + k, n = 0;
  each_member(blocks, block, components, [&](int16_t c) {
    const ComponentBox* cb = lay_comp(components, c);
    if (!counts(cb)) return;
    bottoms[n] = cb->y1 - top, heights[n] = cb->y1 - cb->y0, ++n;
  });
  // Only the middle value is needed, so a partial sort is enough. It reorders heights alone, which
  // no longer match bottoms by index afterwards.
  std::nth_element(heights, heights + k / 2, heights + k);
  const int32_t hm = heights[k / 2];
  int32_t result = -1;
  if (span >= kLeastGatheringLines * hm) {
    // The window reaches an eighth of the median height each way, but at least one row: a median
    // of 20 gives w = 2, a window of 5 rows.
    const int32_t w = std::max<int32_t>(1, hm / 8);
    std::fill(sum, sum + span + 1, 0);
    // Counts are stored one place up, so after the summing sum[i] is the number of bottoms above
    // row i, and sum[hi] - sum[lo] covers rows lo to hi - 1.
    for (int32_t i = 0; i < k; ++i) ++sum[bottoms[i] + 1];
    for (int32_t i = 0; i < span; ++i) sum[i + 1] += sum[i];
    int64_t near = 0;
    for (int32_t i = 0; i < k; ++i) {
      const int32_t lo = std::max<int32_t>(0, bottoms[i] - w), hi = std::min<int32_t>(span, bottoms[i] + w + 1);
      // The 1 taken off is the component itself, which always falls in its own window.
      near += sum[hi] - sum[lo] - 1;
    }
    // Mean neighbours found against those that evenly scattered bottoms would give, x 16.
    const int64_t expected = int64_t(k) * (k - 1) * (2 * w + 1);
    // Take 48 components, a span of 100 and w = 2: expected is 48 * 47 * 5 = 11280. Four lines of
    // 12 letters on exact baselines give near = 48 * 11 = 528 and a result of 74, while an even
    // scatter gives near of about 113 and 16. The cap keeps the value within 32 bits.
    result = int32_t(std::min<int64_t>(near * 16 * span / std::max<int64_t>(1, expected), 1 << 20));
  }
  eng_block_free(at, bottoms);
  return result;
}

int32_t lay_remove_block_with_components(int16_t block, RecordPool* blocks, RecordPool* components) {
  if (!blocks || !zl_pool_in_use(blocks, block)) return 0;
  each_member(blocks, block, components, [&](int16_t c) {
    ComponentBox* cb = lay_comp(components, c);
    if (cb->kind == kCompTextStack) {
      // Ruling pieces linked to this stack would name a freed record: they are not text.
      for (int16_t p = pool_first(components); p >= 0; p = pool_next(components, p)) {
        ComponentBox* pb = lay_comp(components, p);
        // The scan covers the whole component pool, as a piece linked to the stack need not be in
        // this block's chain.
        if (pb->kind == kCompRulingPiece && pb->link == c) pb->link = -1, pb->kind = kCompNotText;
      }
      cb = lay_comp(components, c);
    }
    cb->owner = -1;
    cb->kind = kCompPlain;
    pool_remove(components, c);
  });
  // Unlinking comes before the removal because it reads the parent and sibling links from the
  // block's record.
  unlink_from_parent(blocks, block);
  pool_remove(blocks, block);
  return 0;
}

int32_t lay_absorb_block_into_picture(BitImage* a, int32_t g, int16_t block, RecordPool* blocks,
                                      RecordPool* components) {
  if (!blocks || !zl_pool_in_use(blocks, block)) return 0;
  // The boxes are painted first, since the removal frees the components that hold them.
  lay_paint_block_boxes(a, g, block, blocks, components);
  return lay_remove_block_with_components(block, blocks, components);
}

int32_t lay_paint_block_boxes(BitImage* a, int32_t g, int16_t block, RecordPool* blocks, RecordPool* components) {
  if (!blocks || !zl_pool_in_use(blocks, block)) return 0;
  each_member(blocks, block, components, [&](int16_t c) {
    const ComponentBox* cb = lay_comp(components, c);
    lay_fill_reduced_box(g, cb->x0, cb->x1, cb->y0, cb->y1, a->rows, a->bytes_per_row);
  });
  return 0;
}

// Labels the smoothed image for shapes and the region image for ink, then keeps the large shapes
// whose boxes hold enough ink. On failure both outputs stay null and everything made here is
// released.
int32_t lay_picture_candidates(const LayoutContext* ctx, const BitImage* r, const BitImage* a, int32_t x0,
                               int32_t x1, int32_t y0, int32_t y1, RecordPool** candidates, RecordPool32** runs) {
  *candidates = nullptr;
  *runs = nullptr;
  const int32_t g = ctx->params->reduction;
  const int32_t rx0 = x0 / g, rx1 = std::min<int32_t>((x1 + g - 1) / g, a->width);
  const int32_t ry0 = y0 / g, ry1 = std::min<int32_t>((y1 + g - 1) / g, a->height);
  RecordPool32* shape_runs = nullptr;
  RecordPool* shapes = lay_components_of_image(ctx, a, rx0, rx1, ry0, ry1, &shape_runs);
  // Each step runs only if the one before succeeded, so the first null pointer tells which code to
  // report.
  RecordPool* ink = shapes ? lay_components_of_image(ctx, r, rx0, rx1, ry0, ry1, nullptr) : nullptr;
  RecordPool* out = ink ? pool_create(ctx->alloc, kCandidateGrowStep, int16_t(sizeof(BlockRecord))) : nullptr;
  auto fail = [&](int32_t code) {
    report(code);
    for (RecordPool* p : {shapes, ink, out})
      if (p) pool_destroy(p);
    if (shape_runs) pool32_destroy(shape_runs);
    return -1;
  };
  if (!shapes || !ink) return fail(kErrLabel);
  if (!out) return fail(kErrPool);
  for (int16_t s = pool_first(shapes); s >= 0; s = pool_next(shapes, s)) {
    const ComponentBox sb = *lay_comp(shapes, s);
    const int32_t h = sb.y1 - sb.y0, w = sb.x1 - sb.x0;
    // With g 4 a shape must be at least 32 reduced pixels high or wide and have at least 64
    // pixels.
    if (!((g * h >= kLeastPictureSide || g * w >= kLeastPictureSide) && g * sb.pixel_count >= kLeastPictureInk))
      continue;
    int64_t t = 0;
    for (int16_t i = pool_first(ink); i >= 0; i = pool_next(ink, i)) {
      const ComponentBox* ib = lay_comp(ink, i);
      // The test compares boxes, not pixels, so ink lying in the overlap of two shapes' boxes
      // counts for both.
      if (ib->x0 >= sb.x0 && ib->x1 <= sb.x1 && ib->y0 >= sb.y0 && ib->y1 <= sb.y1) t += ib->pixel_count;
    }
    if (g * t < kLeastPictureInk) continue;
    const int16_t n = pool_insert(out, kPoolAppend);
    if (n < 0) return fail(kErrRecord);
    BlockRecord* c = lay_block(out, n);
    // The insertion has set the list links, and assigning the whole record would wipe them, so
    // they are saved and written back.
    const PoolLinks links{c->prev, c->next};
    *c = BlockRecord{links.prev, links.next, int16_t(g * sb.x0), int16_t(std::min(g * sb.x1, x1 - 1)),
                     int16_t(g * sb.y0), int16_t(std::min(g * sb.y1, y1 - 1)), 0, 0,
                     {0, 0, int32_t(std::min<int64_t>(t, 2147483647)), sb.first_run}, -1, -1, -1, -1, 0, 0};
  }
  pool_destroy(shapes);
  pool_destroy(ink);
  *candidates = out;
  *runs = shape_runs;
  return 0;
}

// Runs the steps in a fixed order on r and three work images. A failure does not restore r or the
// lists: blocks already removed stay removed.
int32_t lay_separate_pictures(const LayoutContext* ctx, BitImage* r, const BitImage* hr, const BitImage* vr,
                              int32_t x0, int32_t x1, int32_t y0, int32_t y1, RecordPool* blocks,
                              RecordPool* components, RecordPool** pictures) {
  if (pictures) *pictures = nullptr;
  if (!ctx || !ctx->params || !r || !hr || !vr || !blocks || !components || !pictures) return -1;
  const AllocatorTable* at = ctx->alloc;
  const LayoutParams& lp = *ctx->params;
  const int32_t g = lp.reduction;
  const int32_t rx0 = x0 / g, rx1 = std::min<int32_t>((x1 + g - 1) / g, r->width);
  const int32_t ry0 = y0 / g, ry1 = std::min<int32_t>((y1 + g - 1) / g, r->height);
  // If the image is narrower than the region, the region shrinks to what it covers: width 300 with
  // g 4 turns an x1 of 1203 into 1200.
  if (rx1 * g < x1) x1 = rx1 * g;
  if (ry1 * g < y1) y1 = ry1 * g;
  // These two sizes serve every image below, so hr and vr must have the same height and stride as
  // r.
  const int32_t rows = r->height, bpr = r->bytes_per_row;

  // 1. Small text blocks leave when there is more than one block.
  if (pool_count(blocks) > 1)
    for (int16_t b = pool_first(blocks); b >= 0;) {
      const int16_t next = pool_next(blocks, b);
      const BlockRecord* br = lay_block(blocks, b);
      const int32_t w = br->x1 - br->x0, h = br->y1 - br->y0;
      // A low block stays if it is wide enough and has enough ink: with min_zone_side 40 and
      // picture_threshold 128, a 180 by 30 block passes the size tests and a 30 by 30 one does
      // not.
      if (br->kind == kBlockText &&
          (w < lp.min_zone_side || (h < lp.min_zone_side && w < lp.picture_threshold) || br->sums[2] < lp.smear_length))
        lay_remove_block_with_components(b, blocks, components);
      b = next;
    }

  // 2. Textures: large text blocks whose components stand on no common baselines (the blobs
  // of a photograph that binarisation left letter-sized) join the region's ink as pictures.
  for (int16_t b = pool_first(blocks); b >= 0;) {
    const int16_t next = pool_next(blocks, b);
    const BlockRecord* br = lay_block(blocks, b);
    if (br->kind == kBlockText && br->x1 - br->x0 >= kLeastPictureSide && br->y1 - br->y0 >= kLeastPictureSide) {
      const int32_t gathering = lay_block_gathering(at, blocks, b, components);
      if (gathering == -2) {
        report(kErrMemory);
        // No work image exists yet, so there is nothing to release.
        return -1;
      }
      // A result of -1 means the block cannot be judged, and it stays text. Painting goes into r
      // before the copies below are taken, so the texture passes through all the smoothing.
      if (gathering >= 0 && gathering < kTextGathering) lay_absorb_block_into_picture(r, g, b, blocks, components);
    }
    b = next;
  }

  BitImage *a = bm_copy(at, r), *b = a ? bm_copy(at, r) : nullptr, *d = nullptr;
  RecordPool* cands = nullptr;
  RecordPool32* runs = nullptr;
  // Code 0 means that the failing call has already been reported. Pointers not yet set are null
  // and skipped, so this serves at any later step.
  auto fail = [&](int32_t code) {
    if (code) report(code);
    for (BitImage* img : {a, b, d})
      if (img) eng_block_free(at, img);
    if (cands) pool_destroy(cands);
    if (runs) pool32_destroy(runs);
    return -1;
  };
  if (!a || !b) return fail(0);  // bm_copy reported 145
  // One run operation over a box; false after its report.
  auto op = [&](decltype(&bm_rlsa_rows) f, int32_t n, BitImage* img, int32_t code, int32_t bx0, int32_t bx1,
                int32_t by0, int32_t by1) {
    if (f(at, n, img->rows, bpr, bx0, bx1, by0, by1) == 0) return true;
    report(code);
    return false;
  };
  auto box_op = [&](decltype(&bm_rlsa_rows) f, int32_t n, BitImage* img, int32_t code) {
    return op(f, n, img, code, rx0, rx1, ry0, ry1);
  };
  auto diag = [&](decltype(&bm_rlsa_diag) f, int32_t n, BitImage* img, int32_t code, int32_t bx0, int32_t bx1,
                  int32_t by0, int32_t by1) {
    if (f(at, n, img->rows, bpr, rows, bx0, bx1, by0, by1) == 0) return true;
    report(code);
    return false;
  };
  auto orr = [&](BitImage* t, const BitImage* s) { bm_or(t->rows, s->rows, rows, bpr); };
  auto andd = [&](BitImage* t, const BitImage* s) { bm_and(t->rows, s->rows, rows, bpr); };

  // 3. Close the region's ink a little in rows and in columns.
  if (!box_op(bm_dilate_rows, 4 / g, r, kErrRows) || !box_op(bm_erode_rows, 8 / g, r, kErrRows) ||
      !box_op(bm_dilate_cols, 4 / g, a, kErrRows) || !box_op(bm_erode_cols, 8 / g, a, kErrRows))
    return fail(0);
  // Rows were closed in r and columns in a, and the union keeps both results.
  orr(r, a);
  // 4. Areas solid both ways.
  if (!box_op(bm_rlsa_rows, 256 / g, a, kErrRows) || !box_op(bm_rlsa_cols, 32 / g, a, kErrCols) ||
      !box_op(bm_rlsa_cols, 256 / g, b, kErrCols) || !box_op(bm_rlsa_rows, 32 / g, b, kErrRows))
    return fail(0);
  andd(a, b);
  // 5. Bridges along the rulings.
  for (int32_t k = 0; k < 4; ++k) {
    // Every round starts from a with the earlier bridges in it. The dilations mark the ruling
    // pieces near an area, and the later smoothing can then join marked pieces along the same
    // ruling.
    copy_rows(b, a);
    // Dilate rows, dilate columns, smooth columns, smooth rows; kept along the rulings across.
    const struct {
      decltype(&bm_rlsa_rows) f;
      int32_t n, code;
      const BitImage* rulings;
    } bridge[4] = {{bm_dilate_rows, 32 / g, kErrDilateRows, vr},
                   {bm_dilate_cols, 32 / g, kErrDilateCols, hr},
                   {bm_rlsa_cols, 224 / g, kErrCols, vr},
                   {bm_rlsa_rows, 224 / g, kErrRows, hr}};
    if (!box_op(bridge[k].f, bridge[k].n, b, bridge[k].code)) return fail(0);
    andd(b, bridge[k].rulings);
    // The bridges also enter r, so they count as ink when the candidates are measured.
    orr(r, b);
    orr(a, b);
  }
  // 6, 7. Candidates.
  if (!box_op(bm_rlsa_rows, 32 / g, a, kErrRows) || !box_op(bm_rlsa_cols, 32 / g, a, kErrCols)) return fail(0);
  // With r contained in a, a connected piece of ink lies within a single shape, and so within that
  // shape's box.
  orr(a, r);
  if (lay_picture_candidates(ctx, r, a, x0, x1, y0, y1, &cands, &runs) != 0) return fail(kErrCandidates);
  // 8, 9. Each candidate smoothed on its own.
  d = blank_like(at, r);
  if (!d) return fail(0);
  // From here a gathers the smoothed candidates and d the same shapes grown by 32 / g.
  std::memset(a->rows, 0, size_t(rows) * size_t(bpr));
  for (int16_t c = pool_first(cands); c >= 0; c = pool_next(cands, c)) {
    const BlockRecord cb = *lay_block(cands, c);
    // Only one candidate is in b at a time, so the smoothing cannot close the gap to a neighbour.
    std::memset(b->rows, 0, size_t(rows) * size_t(bpr));
    lay_paint_runs(0, b->rows, bpr, cb.sums[3], runs);
    const int32_t cx0 = cb.x0 / g, cx1 = cb.x1 / g, cy0 = cb.y0 / g, cy1 = cb.y1 / g;
    if (!op(bm_rlsa_rows, 256 / g, b, kErrRows, cx0, cx1, cy0, cy1) ||
        !op(bm_rlsa_cols, 256 / g, b, kErrCols, cx0, cx1, cy0, cy1) ||
        !diag(bm_rlsa_antidiag, 32 / g, b, kErrAntidiag, cx0, cx1, cy0, cy1) ||
        !diag(bm_rlsa_diag, 32 / g, b, kErrDiag, cx0, cx1, cy0, cy1))
      return fail(0);
    orr(a, b);
    // The growth runs over the whole region because it leaves the candidate's own box; a has taken
    // the shape before it.
    if (!box_op(bm_dilate_rows, 32 / g, b, kErrDilateRows) || !box_op(bm_dilate_cols, 32 / g, b, kErrDilateRows))
      return fail(0);
    orr(d, b);
  }
  // 10, 11. Text blocks that the pictures cover are absorbed.
  for (int32_t pass = 0; pass < 2; ++pass)
    for (int16_t blk = pool_first(blocks); blk >= 0;) {
      const int16_t next = pool_next(blocks, blk);
      const BlockRecord* br = lay_block(blocks, blk);
      const int64_t area = int64_t(br->x1 - br->x0) * (br->y1 - br->y0);
      // The first pass tests text blocks of any size against the shapes themselves, the second
      // only small ones against the grown shapes.
      if (br->kind == kBlockText && (pass == 0 || area < kSmallBlockArea)) {
        const int64_t inside = touching_ink(pass == 0 ? a : d, g, blk, blocks, components);
        // More than an eighth of the ink must touch: with 800 in the block, 100 leaves it and 101
        // absorbs it. A block without ink stays.
        if (lay_block(blocks, blk)->sums[2] < 8 * inside) {
          if (pass == 0) {
            // The boxes are painted into the image being tested, so a block absorbed here can draw
            // in blocks later in the list.
            lay_absorb_block_into_picture(a, g, blk, blocks, components);
          } else {
            // Painting goes into a while the test reads d, so in this pass one absorbed block does
            // not draw in another.
            lay_paint_block_boxes(a, g, blk, blocks, components);
            lay_remove_block_with_components(blk, blocks, components);
          }
        }
      }
      blk = next;
    }
  // 12. The picture mask.
  pool32_destroy(runs);
  // Cleared so that a later failure does not destroy the list twice.
  runs = nullptr;
  // The counter held an index into the run list just destroyed, so it must not reach the caller.
  for (int16_t c = pool_first(cands); c >= 0; c = pool_next(cands, c)) lay_block(cands, c)->sums[3] = 0;
  copy_rows(r, a);
  copy_rows(d, a);
  if (!box_op(bm_rlsa_rows, 256 / g, d, kErrRows) || !box_op(bm_rlsa_cols, 32 / g, d, kErrCols) ||
      !box_op(bm_rlsa_cols, 256 / g, a, kErrCols) || !box_op(bm_rlsa_rows, 32 / g, a, kErrRows))
    return fail(0);
  // This solid version only serves to find bridges: r receives the ruling pieces near it, not the
  // solid area itself.
  andd(a, d);
  copy_rows(d, a);
  if (!box_op(bm_dilate_rows, 32 / g, d, kErrDilateRows)) return fail(0);
  andd(d, vr);
  orr(a, d);
  orr(r, d);
  copy_rows(d, a);
  if (!box_op(bm_dilate_cols, 32 / g, d, kErrDilateCols)) return fail(0);
  andd(d, hr);
  orr(r, d);
  // The last smoothing needs two copies of the same start, one run rows first and one columns
  // first, so that their AND gives the mask.
  copy_rows(a, r);
  if (!box_op(bm_rlsa_rows, 256 / g, r, kErrRows) || !box_op(bm_rlsa_cols, 32 / g, r, kErrCols) ||
      !box_op(bm_rlsa_cols, 256 / g, a, kErrCols) || !box_op(bm_rlsa_rows, 32 / g, a, kErrRows))
    return fail(0);
  andd(r, a);
  for (BitImage* img : {a, b, d}) eng_block_free(at, img);
  *pictures = cands;
  return 0;
}
