// The page layout driver (see layout_driver.h): the stages of the layout core in order,
// with the region's box, its components and the reduced image carried through the turn to
// the page's orientation, the shear of its skew and back.
#include "engine/pageanalysis/layout_driver.h"

#include "engine/base/err.h"
#include "engine/records/page_image.h"
#include "engine/pageanalysis/blk_merge.h"
#include "engine/pageanalysis/label.h"
#include "engine/pageanalysis/layout_bands.h"
#include "engine/pageanalysis/layout_blocks.h"
#include "engine/pageanalysis/layout_dotted.h"
#include "engine/pageanalysis/layout_frames.h"
#include "engine/pageanalysis/layout_lines.h"
#include "engine/pageanalysis/layout_frames.h"
#include "engine/pageanalysis/layout_mask.h"
#include "engine/pageanalysis/layout_pitch.h"
#include "engine/pageanalysis/layout_pictures.h"
#include "engine/pageanalysis/layout_reduce.h"
#include "engine/pageanalysis/layout_rulings.h"
#include "engine/pageanalysis/layout_skew.h"
#include "engine/pageanalysis/layout_textblocks.h"
#include "engine/pageanalysis/layout_textlines.h"
#include "engine/pageanalysis/table_cells.h"
#include "engine/pageanalysis/tables.h"
#include "engine/pageanalysis/zr_blocks.h"

namespace {

// Always returns -1, so a failing call can be reported and returned in one statement. Nested
// routines each add their own code: a failure inside lay_analyse_region is reported there and
// again by lay_page_layout as kLayErrAnalyse.
int32_t fail(int32_t code) {
  err_report(kModPage, kSevError, code);
  return -1;
}

// Until automatic zoning installs the orientation test, the page is taken as upright.
int32_t orientation_upright(const LayoutContext*, const uint8_t*, int32_t, int32_t, RecordPool*) { return 0; }

// Initialised by position, so the entries must stand in the order of the fields of
// LayDriverStages; moving a field there means moving its entry here.
const LayDriverStages kStages = {orientation_upright, lay_regroup_frames, lay_fill_band_blocks,
                                 lay_drop_orphan_rulings, blk_page_pitch};
// One copy for the whole process, read through at each stage call without a lock. A slot changed
// through lay_driver_stages() stays changed for later layouts until lay_driver_stages_reset().
LayDriverStages g_stages = kStages;

// Both helpers take the address of the pointer and clear it, so a bail that runs after an early
// release finds null and does not free the same thing twice.
void free_image(const AllocatorTable* at, BitImage** image) {
  if (*image) eng_block_free(at, *image);
  *image = nullptr;
}
void free_pool(RecordPool** p) {
  if (*p) pool_destroy(*p);
  *p = nullptr;
}

// Rows and bytes per row of the page in the turned frame (box mapping); false for an
// orientation outside 0..3.
bool turned_frame(int32_t orientation, const BitImage* page, int32_t* h, int32_t* p) {
  if (orientation < 0 || orientation > 3) return false;
  // A half turn keeps the row length. After a quarter turn a row holds page->height pixels, padded
  // to whole 32-bit words: a height of 3300 gives (3300 + 31) / 32 = 104 words, 416 bytes.
  if (orientation % 2 == 0) {
    *h = page->height, *p = page->bytes_per_row;
  } else {
    *h = page->width, *p = ((page->height + 31) / 32) * 4;
  }
  return true;
}

}  // namespace

LayDriverStages* lay_driver_stages() { return &g_stages; }
const LayDriverStages& lay_driver_stages_defaults() { return kStages; }
void lay_driver_stages_reset() { g_stages = kStages; }

// LayLayout is copied as plain pointers, so only one copy may be released. The final assignment
// also resets skew, orientation and boxes, which makes a second call on the same record do
// nothing.
void lay_layout_release(const AllocatorTable* at, LayLayout* out) {
  if (!out) return;
  for (RecordPool** p : {&out->components, &out->blocks, &out->cells, &out->lines, &out->hrulings, &out->vrulings,
                         &out->pictures})
    free_pool(p);
  free_image(at, &out->rulings_image);
  free_image(at, &out->reduced);
  *out = LayLayout{};
}

// Works as a quarter turn followed by a half turn; orientation 3 takes both. On a 1000 x 2000 page
// the box x 100..300, y 400..700 becomes x 400..700, y 700..900 for orientation 1, and then x
// 1300..1600, y 100..300 for orientation 3. Each mirrored axis swaps its two ends, so x0 stays
// below x1 and y0 below y1.
void lay_turn_box(int32_t orientation, int32_t w, int32_t h, int32_t* x0, int32_t* x1, int32_t* y0, int32_t* y1,
                  int32_t* fw, int32_t* fh) {
  if (orientation == 1 || orientation == 3) {
    const int32_t l = *x0, r = *x1, t = *y0, b = *y1;
    *x0 = t, *x1 = b, *y0 = w - r, *y1 = w - l;
    // The half turn below and the size handed back must use the frame after the quarter turn, so
    // width and height change places here.
    const int32_t s = w;
    w = h, h = s;
  }
  if (orientation == 2 || orientation == 3) {
    const int32_t l = *x0, r = *x1, t = *y0, b = *y1;
    *x0 = w - r, *x1 = w - l, *y0 = h - b, *y1 = h - t;
  }
  *fw = w, *fh = h;
}

// ---- region preparation -----------------------------------------------------------------

int32_t lay_prepare_region(const LayoutContext* ctx, int32_t colour, int32_t border, const BitImage* page,
                           const BitImage* analysis, const ZoneRecord* region, RecordPool* edges, LayLayout* out) {
  if (!out) return -1;
  *out = LayLayout{};
  // Missing arguments give -1 without a report, but out has already been cleared, so the caller
  // may release it either way.
  if (!ctx || !ctx->params || !page || !analysis || !region) return -1;
  const AllocatorTable* at = ctx->alloc;
  const LayoutParams* lp = ctx->params;
  LayLayout w;  // released on every failure below
  RecordPool* pictures = nullptr;
  RecordPool* dotted = nullptr;  // boxes of the dotted rules
  // Code 0 means fail without adding a report at this level; any other code is reported after
  // everything made so far has been released.
  auto bail = [&](int32_t code) {
    free_pool(&pictures);
    free_pool(&dotted);
    lay_layout_release(at, &w);
    return code ? fail(code) : -1;
  };

  // 1-3: reduced image, picture mask and boxes, components labelled with the mask.
  w.reduced = bm_reduce(at, lp->reduction, page->height, page->width, page->bytes_per_row, page->resolution);
  if (!w.reduced) return bail(kLayErrReduce);
  if (lay_region_mask(ctx, colour, page->rows, page->bytes_per_row, region, edges, w.reduced, &pictures) != 0)
    return bail(kLayErrPictureMask);
  // The labeller is handed the rows of the reduced image, so the picture mask has to be written
  // there first.
  w.components = lay_label_components(ctx, colour, border, page->rows, page->bytes_per_row, region, edges,
                                      w.reduced->rows, nullptr);
  if (!w.components) return bail(kLayErrLabel);
  dotted = pool_create(at, 64, int16_t(sizeof(ComponentBox)));
  if (!dotted) return bail(kLayErrList);

  // 4-7: filter and noise with the preset orientation, or after the orientation test.
  int32_t orientation = lp->preset_orientation;
  // The filter only needs to know whether the page lies on its side (orientation % 2). With a
  // preset orientation it can run at once; otherwise it waits for the test, which therefore sees
  // unfiltered components with their dotted rules still in place.
  if (!lp->auto_orientation) {
    lay_filter_components(ctx, orientation % 2, w.components, pictures);
    // Returns the number of dots removed, so only a negative result is a failure: a page with one
    // rule of 40 dots returns 40. The component boxes are in page pixels, hence the page's
    // resolution and not the reduced one.
    if (lay_drop_dotted_rules(ctx, page->resolution, w.components, dotted) < 0) return bail(kLayErrList);
    if (lay_mark_noise(ctx, w.components) != 0) return bail(kLayErrNoise);
  }
  // Sits between the two branches on purpose of order: with a preset orientation it joins boxes
  // already filtered, with automatic orientation it joins them before the orientation test.
  if (ctx->recognition && ctx->recognition->recognition_mode == 1) lay_merge_close_boxes(w.components, 4, 4);
  if (lp->auto_orientation) {
    orientation = g_stages.orientation_test(ctx, page->rows, page->width, page->bytes_per_row, w.components);
    if (orientation < 0) return bail(kLayErrOrientation);
    lay_filter_components(ctx, orientation % 2, w.components, pictures);
    if (lay_drop_dotted_rules(ctx, page->resolution, w.components, dotted) < 0) return bail(kLayErrList);
    if (lay_mark_noise(ctx, w.components) != 0) return bail(kLayErrNoise);
  }
  // Stops a preset orientation or a stage result outside 0..3. The turning steps below rely on
  // this, and the result of turned_frame is not checked there.
  if (orientation < 0 || orientation > 3) return bail(0);

  // 8: reversed bands, long components, non-text mask, reversed text in the image.
  free_pool(&pictures);
  const int32_t mode = orientation % 2;
  if (lay_find_reversed_bands(ctx, colour, mode, analysis, w.components) != 0) return bail(kLayErrReversed);
  if (lay_split_long_components(ctx, colour, mode, analysis, w.components) != 0) return bail(kLayErrSplitLong);
  if (lay_nontext_mask(ctx, colour, analysis, region, edges, w.components, w.reduced) != 0)
    return bail(kLayErrNontextMask);
  // Has to follow lay_nontext_mask, which makes the mask being painted, and to come before the
  // turn: the rule boxes are in coordinates of the unturned page and are never turned themselves.
  lay_paint_dotted_rules(lp->reduction, dotted, w.reduced);
  free_pool(&dotted);
  if (lay_find_reversed_in_image(ctx, colour, mode, analysis, w.reduced, region->x0, region->x1, region->y0,
                                 region->y1, w.components) != 0)
    return bail(kLayErrReversed);

  // 9: turn the box, the components and the reduced image to the orientation.
  w.box_x0 = region->x0, w.box_x1 = region->x1, w.box_y0 = region->y0, w.box_y1 = region->y1;
  lay_turn_box(orientation, page->width, page->height, &w.box_x0, &w.box_x1, &w.box_y0, &w.box_y1,
               &w.frame_width, &w.frame_height);
  // The components and the image take the same two steps as the box in lay_turn_box, quarter turn
  // first. The half turn then uses the frame size that already has width and height exchanged.
  if (orientation == 1 || orientation == 3) {
    bm_turn_boxes_ccw(page->width, w.components);
    BitImage* turned = bm_turn_ccw(at, w.reduced);
    if (!turned) return bail(kLayErrTurn);
    // The old image is freed only once the turned one exists; if the turn fails, w still owns the
    // old one and bail releases it.
    free_image(at, &w.reduced);
    w.reduced = turned;
  }
  if (orientation == 2 || orientation == 3) {
    bm_turn_boxes_180(w.frame_height, w.frame_width, w.components);
    BitImage* turned = bm_turn_180(at, w.reduced);
    if (!turned) return bail(kLayErrTurn);
    free_image(at, &w.reduced);
    w.reduced = turned;
  }
  // The height equals what lay_turn_box returned; the call is needed for the bytes per row, which
  // the skew mapping takes.
  turned_frame(orientation, page, &w.frame_height, &w.frame_bytes_per_row);
  w.orientation = orientation;

  // 10-11: skew of the turned region; turned components back in order of bottom.
  if (dsk_estimate_skew(ctx, w.components, w.box_x0, w.box_x1, w.box_y0, w.box_y1, &w.skew) != 0)
    return bail(kLayErrSkew);
  // Turning moves the bottoms of the boxes, so the order by bottom is lost; a half turn, for one,
  // puts the lowest boxes on top. An upright page keeps its order and skips the sort.
  if (orientation != 0 && lay_sort_by_bottom(at, w.components) != 0) return bail(kLayErrResort);
  *out = w;
  return 0;
}

// ---- region analysis --------------------------------------------------------------------

int32_t lay_analyse_region(const LayoutContext* ctx, int32_t colour, int32_t border, const BitImage* page,
                           const BitImage* analysis, const ZoneRecord* region, RecordPool* edges, LayLayout* out) {
  if (!out) return -1;
  *out = LayLayout{};
  LayLayout w;
  // A failure here has been reported and cleaned up by lay_prepare_region, so nothing is released
  // or reported again.
  if (lay_prepare_region(ctx, colour, border, page, analysis, region, edges, &w) != 0) return -1;
  const AllocatorTable* at = ctx->alloc;
  // Separate ruling images, needed only until the pictures are separated. They are not part of
  // LayLayout, so both bail and the success path must free them.
  BitImage *hr = nullptr, *vr = nullptr;
  auto bail = [&](int32_t code) {
    free_image(at, &hr);
    free_image(at, &vr);
    lay_layout_release(at, &w);
    return code ? fail(code) : -1;
  };
  int32_t h = 0, p = 0;
  if (!turned_frame(w.orientation, page, &h, &p)) return bail(0);

  // 3-4: into the deskewed frame.
  dsk_rect_to_deskewed(w.skew, h, p, w.box_x0, w.box_x1, w.box_y0, w.box_y1, &w.deskewed_x0, &w.deskewed_x1,
                       &w.deskewed_y0, &w.deskewed_y1);
  // Box, components and reduced image must all reach the deskewed frame before the rulings are
  // sought, since the later stages compare them with each other.
  dsk_boxes_to_deskewed(w.skew, h, p, w.components);
  BitImage* sheared = dsk_shear_image(w.skew, at, w.reduced);
  if (!sheared) return bail(kLayErrShear);
  w.reduced = sheared;
  // From here on positions are deskewed ones. The box_ fields keep the turned frame, because
  // lay_page_layout clips to them when it maps the results back.
  const int32_t x0 = w.deskewed_x0, x1 = w.deskewed_x1, y0 = w.deskewed_y0, y1 = w.deskewed_y1;

  // 5-7: blocks, rulings, band blocks.
  w.blocks = pool_create(at, kBlockGrowStep, int16_t(sizeof(BlockRecord)));
  if (!w.blocks) return bail(kLayErrList);
  if (lay_find_rulings(ctx, w.reduced, x0, x1, y0, y1, w.components, w.blocks, &w.hrulings, &w.vrulings,
                       &w.rulings_image, &hr, &vr) != 0)
    return bail(kLayErrRulings);
  if (lay_bands_to_blocks(ctx, w.components, w.rulings_image, x0, x1, y0, y1, w.blocks) != 0)
    return bail(kLayErrBandBlocks);

  // 8-9: Asian close boxes; character height.
  if (ctx->params->asian_layout) {
    // Runs before the character height is measured, so that the height is taken from the joined
    // boxes. The second pass works on the boxes the first one left.
    lay_merge_close_boxes(w.components, 2, 1);
    lay_merge_close_boxes(w.components, 2, 1);
  }
  if (lay_char_height(ctx, w.components, x0, x1, y0, y1, &w.char_height) != 0) return bail(0);

  // 10-14: frames, empty frames, text blocks, pictures, finishing.
  if (g_stages.regroup_frames(ctx, w.char_height, w.blocks, w.components, w.hrulings, w.vrulings) != 0)
    return bail(kLayErrRegroupFrames);
  if (g_stages.fill_band_blocks(ctx, w.blocks, w.components) != 0) return bail(kLayErrSettleFrames);
  lay_fill_empty_frames(ctx, w.blocks, w.reduced, w.rulings_image);
  if (lay_text_blocks(ctx, w.blocks, w.components, x0, x1, y0, y1, w.char_height, 1, 1) != 0)
    return bail(kLayErrTextBlocks);
  // Last use of hr and vr. The reduced image handed back is the one this stage leaves.
  if (lay_separate_pictures(ctx, w.reduced, hr, vr, x0, x1, y0, y1, w.blocks, w.components, &w.pictures) != 0)
    return bail(kLayErrSeparate);
  // Shares its code with lay_text_blocks above, so the driver's report alone does not tell the two
  // stages apart.
  if (g_stages.drop_orphan_rulings(w.blocks, w.components) != 0) return bail(kLayErrTextBlocks);
  free_image(at, &hr);
  free_image(at, &vr);
  *out = w;
  return 0;
}

// ---- lines and final blocks ---------------------------------------------------------------

int32_t lay_lines_and_blocks(const LayoutContext* ctx, int32_t char_height, RecordPool* blocks, RecordPool* cells,
                             RecordPool* lines, RecordPool* components, RecordPool* hrulings, RecordPool* vrulings) {
  // The ruling lists are not checked, as they may be null. All lists stay the caller's: a failure
  // below returns without freeing them, possibly with some stages already applied.
  if (!ctx || !ctx->params || !blocks || !cells || !lines || !components) return -1;
  const AllocatorTable* at = ctx->alloc;
  const bool asian = ctx->params->asian_layout != 0;
  if (zr_sort_by_top(at, blocks) != 0) return fail(kLayErrSortBlocks);
  if (blk_cell_grids(ctx, 6, 1024, blocks, hrulings, vrulings, cells, lines, components) != 0)
    return fail(kLayErrCellGrids);
  if (ctx->params->table_detection && !asian) {
    // Works on the block list from which the grids were just made, so the grids are made again
    // afterwards.
    if (blk_find_tables(ctx, blocks, hrulings, vrulings) != 0) return fail(kLayErrTables);
    if (blk_cell_grids(ctx, 6, 1024, blocks, hrulings, vrulings, cells, lines, components) != 0)
      return fail(kLayErrCellGrids);
  }
  // Undone by blk_restore_vertical_blocks at the end, so line finding and pitch both see the
  // transposed blocks. An error in between returns with them still transposed; lay_page_layout
  // then releases the lists.
  if (asian) blk_transpose_vertical_blocks(blocks, components);
  if (blk_lines_in_blocks(ctx, blocks, lines, components) != 0) return fail(kLayErrTextLines);
  if (!asian) {
    if (blk_merge_block_pairs(ctx, char_height, blocks, lines, components) != 0) return fail(kLayErrPairPasses);
    // Merging pairs changes the blocks, so the order by top is set up again before stacked blocks
    // are compared.
    if (zr_sort_by_top(at, blocks) != 0) return fail(kLayErrSortBlocks);
    if (blk_merge_stacked_blocks(ctx, char_height, blocks, lines, components) != 0) return fail(kLayErrStacked);
    if (blk_merge_hanging_tags(ctx, char_height, blocks, lines, components) != 0) return fail(kLayErrStacked);
    if (hrulings && blk_attach_rulings(hrulings, blocks, lines, components) != 0) return fail(kLayErrRulingBlocks);
  }
  if (g_stages.page_pitch(ctx, blocks, cells, lines, components) != 0) return fail(kLayErrPitch);
  if (asian) blk_restore_vertical_blocks(blocks, lines, components);
  return 0;
}

// ---- the page --------------------------------------------------------------------------

int32_t lay_page_layout(const LayoutContext* ctx, int32_t colour, const BitImage* page, const BitImage* analysis,
                        const ZoneRecord* region, RecordPool* edges, LayLayout* out) {
  if (!out) return -1;
  *out = LayLayout{};
  LayLayout w;
  // The colour is passed a second time as the labeller's border switch.
  if (lay_analyse_region(ctx, colour, colour, page, analysis, region, edges, &w) != 0) return fail(kLayErrAnalyse);
  const AllocatorTable* at = ctx->alloc;
  auto bail = [&](int32_t code) {
    lay_layout_release(at, &w);
    return code ? fail(code) : -1;
  };
  w.cells = pool_create(at, kLineGrowStep, int16_t(sizeof(CellRecord)));
  if (!w.cells) return bail(kLayErrList);
  w.lines = pool_create(at, kLineGrowStep, int16_t(sizeof(LineRecord)));
  if (!w.lines) return bail(kLayErrList);
  if (lay_lines_and_blocks(ctx, w.char_height, w.blocks, w.cells, w.lines, w.components, w.hrulings, w.vrulings) !=
      0)
    return bail(kLayErrLinesBlocks);
  int32_t h = 0, p = 0;
  if (!turned_frame(w.orientation, page, &h, &p)) return bail(0);
  // The ruling lists are still in the deskewed frame and nothing below maps them back, so they go
  // once the block stages have used them.
  free_pool(&w.hrulings);
  free_pool(&w.vrulings);

  // Back from the deskewed frame to the turned page frame, clipped to the region's box.
  const int32_t x0 = w.box_x0, x1 = w.box_x1, y0 = w.box_y0, y1 = w.box_y1;
  // h and p must describe the same turned frame as on the way in, or the shift by the skew would
  // not cancel.
  dsk_unskew_blocks(w.skew, h, p, x0, x1, y0, y1, ctx, w.blocks, w.lines, w.components);
  dsk_unskew_grouped_blocks(w.skew, h, p, x0, x1, y0, y1, ctx, w.blocks, w.cells, w.lines, w.components);
  if (w.pictures) dsk_boxes_from_deskewed_clipped(w.skew, h, p, x0, x1, y0, y1, w.pictures);
  const int32_t f = ctx->params->reduction;
  for (BitImage* image : {w.reduced, w.rulings_image}) {
    if (!image) continue;
    dsk_unshear_image(w.skew, image);
    // Sizes are the turned page's divided by the reduction, rounded down: a width of 2550 reduced
    // by 4 gives 637. The bytes per row are left as they are.
    image->height = int16_t(w.frame_height / f);
    image->width = int16_t(w.frame_width / f);
  }
  *out = w;
  return 0;
}
