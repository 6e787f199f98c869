// Zone drivers, zone layout and line reading (see zr_zones.h).
#include "engine/zonereader/zr_zones.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/base/err.h"
#include "engine/pageanalysis/band_separate.h"
#include "engine/bits/bitimage.h"
#include "engine/pageanalysis/label.h"
#include "engine/pageanalysis/layout_driver.h"
#include "engine/pageanalysis/layout_rulings.h"
#include "engine/pageanalysis/zone_measures.h"
#include "engine/pageanalysis/layout_blocks.h"
#include "engine/pageanalysis/layout_lines.h"
#include "engine/pageanalysis/layout_pitch.h"
#include "engine/pageanalysis/layout_records.h"
#include "engine/pageanalysis/layout_skew.h"
#include "engine/pageanalysis/layout_textlines.h"
#include "engine/bits/run_morph.h"
#include "engine/bits/runs.h"
#include "engine/banks/bank_set.h"

namespace {

// A view on the page, not a copy: BitImage gets the page's own bits pointer, so pixel changes
// through either one reach both. Rows, columns, bytes per row and resolution are narrowed to 16
// bits and must fit below 32768.
BitImage bit_image(const PageImage* p) {
  return BitImage{p->bits, int16_t(p->rows), int16_t(p->columns), int16_t(p->bytes_per_row), int16_t(p->resolution), 0};
}

// The region preparation of page analysis inside a zone: its components of the zone's
// colour (reduced image, picture mask, noise, reversed bands and split long components)
// and the zone's skew; the working images are released at once.
int32_t prepare_region_layout(const LayoutContext* ctx, int32_t inverted, const PageImage* page,
                              const PageImage* speck_free, ZoneRecord* zone, RecordPool* edges, int32_t* slope,
                              RecordPool** components) {
  const BitImage pimg = bit_image(page), aimg = bit_image(speck_free);
  // The layout record owns what the preparation makes. Setting lay.components to null before the
  // release is what hands the component list to the caller; without it the release would take the
  // list away while *components still points to it.
  LayLayout lay;
  const int32_t colour = inverted ? 1 : 0;
  if (lay_prepare_region(ctx, colour, colour, &pimg, &aimg, zone, edges, &lay) != 0) return -1;
  *slope = lay.skew;
  *components = lay.components;
  lay.components = nullptr;
  lay_layout_release(ctx->alloc, &lay);
  return 0;
}

// The ink of a zone by the zone measures of page analysis: the area inside its outline,
// its black pixels and whether its outline runs on black.
int32_t zone_ink_measure(const AllocatorTable* at, const PageImage* page, const ZoneRecord* z, RecordPool* edges,
                         int32_t* area, int32_t* black, int32_t* outline_black) {
  // The ink measure also fills a span that the callers of this service have no use for, so it ends
  // here. The area comes from a separate call, which must succeed first.
  int32_t span = 0;
  if (az_zone_area(at, z, edges, area) != 0) return -1;
  return az_zone_ink(at, page->bits, page->bytes_per_row, z, edges, &span, black, outline_black);
}

// The speck measure of page analysis: the zone's ink extent and the page's black pixels
// that the speck-free page lacks.
int32_t zone_ink_outside(const AllocatorTable* at, const PageImage* page, const PageImage* speck_free,
                         const ZoneRecord* z, RecordPool* edges, int32_t* extent, int32_t* specks) {
  return az_zone_ink_outside_mask(at, page->bits, speck_free->bits, page->bytes_per_row, z, edges, extent, specks);
}

// The pitch decision of page analysis on one line.
int32_t block_pitch_line(const LayoutContext* ctx, RecordPool* lines, int16_t line, RecordPool* components) {
  // A line index without a record gives -1, the same as a failed pitch decision.
  LineRecord* l = zr_zone_rec<LineRecord>(lines, line);
  return l ? blk_block_pitch(ctx, l, components) : -1;
}

// Declared ahead because zr_layout_zone_simple calls it before its definition in the later
// anonymous namespace.
int32_t layout_simple(LayoutContext* ctx, int32_t inverted, const PageImage* page, const PageImage* speck_free,
                      int16_t zone, RecordPool* zones, RecordPool* edges, RecordPool* lines, RecordPool** components);

// Page analysis inside a zone: regions, blocks and tables of the layout driver, merged into
// one block of the zone whose lines (or, for a table, cells) hang under the zone.
int32_t layout_zone_driver(LayoutContext* ctx, int32_t inverted, const PageImage* page, const PageImage* speck_free,
                           int16_t zone, RecordPool* zones, RecordPool* edges, RecordPool* cells, RecordPool* lines,
                           RecordPool** components) {
  *components = nullptr;
  // The path is: analyse the region, merge its blocks into one, turn that into a table block if
  // the zone is a table, build lines and cells, turn their boxes back to the page's skew, then
  // copy the block's chain and kind into the zone. *components stays null on each early exit, also
  // on those that return 0, so a caller must test it and not just the result.
  ZoneRecord* z = zl_zone(zones, zone);
  if (!z) return -1;
  const AllocatorTable* at = ctx->alloc;
  const BitImage pimg = bit_image(page), aimg = bit_image(speck_free);
  LayLayout lay;
  const int32_t colour = inverted ? 1 : 0;
  if (lay_analyse_region(ctx, colour, colour, &pimg, &aimg, z, edges, &lay) != 0)
    return zr_zone_report(kZoneErrAnalyse);
  // Each exit from here on has to go through this once. Parts that are handed on or destroyed
  // earlier are set to null in lay first.
  auto release = [&] { lay_layout_release(at, &lay); };
  const int32_t slope = lay.skew;
  // A region without blocks or components is an empty zone and no failure: 0 comes back, the zone
  // record keeps its child count, and the caller finds no components to read.
  if (!lay.blocks || pool_count(lay.blocks) == 0 || !lay.components) {
    release();
    return 0;
  }
  if (zr_merge_zone_blocks(lay.blocks, lay.components) != 0) {
    release();
    return zr_zone_report(kZoneErrMergeBlocks);
  }
  RecordPool* blocks = lay.blocks;
  const int16_t first = pool_first(blocks);
  lay_block(blocks, first)->line_height = int16_t(lay.char_height);
  // The zone is fetched again by its index after the calls above. Records are addressed by index
  // throughout, and a pointer is not relied on across calls that work on the pools.
  z = zl_zone(zones, zone);
  if (z->type == 2) {
    // A table zone: the merged block becomes the only member of a new table block.
    const int16_t t = pool_insert(blocks, kPoolAppend);
    if (t < 0) {
      release();
      return zr_zone_report(kZoneErrRecordAdd);
    }
    // Fetched only after the insert, since adding a record may move the list's storage. The merged
    // block becomes a child of t, so its sibling link is cut and its parent set before the copy is
    // made; the copy's own parent and sibling are then reset below.
    BlockRecord* m = lay_block(blocks, first);
    m->kind = int16_t(m->kind | kBlockBitCells | kBlockBitGridPending);
    m->parent = t;
    m->next_sibling = -1;
    BlockRecord* n = lay_block(blocks, t);
    // The whole-record assignment also overwrites the pool links of the new block with those of
    // the merged one. Saving and restoring them keeps both records at their own places in the
    // list.
    const PoolLinks links = {n->prev, n->next};
    *n = *m;
    n->prev = links.prev;
    n->next = links.next;
    n->first_child = n->last_child = first;
    n->child_count = 1;
    n->parent = n->next_sibling = -1;
    n->direction = 0;
    n->sums[0] = 32767;
    for (RecordPool* rl : {lay.hrulings, lay.vrulings})
      for (int16_t r = rl ? pool_first(rl) : -1; r >= 0; r = pool_next(rl, r))
        static_cast<RulingRecord*>(pool_item(rl, r))->frame = t;
  } else if (lay_block(blocks, first)->kind & kBlockBitCells) {
    // Outside a table zone the block must not go on to be built as cells, so its whole kind is
    // replaced by plain text, which drops the other kind bits as well.
    lay_block(blocks, first)->kind = kBlockText;
  }
  if (lay_lines_and_blocks(ctx, lay.char_height, blocks, cells, lines, lay.components, lay.hrulings, lay.vrulings) !=
      0) {
    release();
    return zr_zone_report(kZoneErrLinesBlocks);
  }
  // The rulings are needed no further than the line building. They are destroyed here and set to
  // null so that release does not destroy them a second time.
  if (lay.hrulings) pool_destroy(lay.hrulings);
  if (lay.vrulings) pool_destroy(lay.vrulings);
  lay.hrulings = lay.vrulings = nullptr;
  if (pool_count(blocks) == 0) {
    release();
    return 0;
  }
  z = zl_zone(zones, zone);
  const int32_t h = page->rows, p = page->bytes_per_row;
  // Two calls on the same slope and zone box: the first takes the blocks with their lines, the
  // second gets the cells too. Both need the zone box, hence the fresh lookup before them.
  dsk_unskew_blocks(slope, h, p, z->x0, z->x1, z->y0, z->y1, ctx, blocks, lines, lay.components);
  dsk_unskew_grouped_blocks(slope, h, p, z->x0, z->x1, z->y0, z->y1, ctx, blocks, cells, lines, lay.components);
  // The type is decided again from what the line building left: a zone that came in as a table
  // becomes type 0 if its first block no longer has the cell bit. first_child then means a cell
  // index for type 2 and a line index for type 0, which is how ZoneUndo::drop walks it.
  const BlockRecord* b = lay_block(blocks, pool_first(blocks));
  z = zl_zone(zones, zone);
  z->type = (b->kind & kBlockBitCells) ? 2 : 0;
  z->layout1 = (b->kind & kBlockBitFrame) && z->type != 2 ? 1 : 0;
  z->first_child = b->first_child;
  z->child_count = b->child_count;
  z->layout2 = int16_t(slope);
  // The zone's lines carry its ink colour.
  std::vector<int16_t> order;
  if (zr_zone_line_order(z, cells, lines, &order))
    for (const int16_t l : order) zr_zone_rec<LineRecord>(lines, l)->inverted = uint8_t(colour);
  *components = lay.components;
  // From here the caller owns the components and must destroy them; release frees the rest of the
  // layout.
  lay.components = nullptr;
  release();
  return 0;
}

// No field reader installed (it sits a layer above): the zone fails with a report.
int32_t no_field_reader(LayoutContext*, const uint8_t*, int32_t, int32_t, int32_t, int16_t, RecordPool*, RecordPool*,
                        RecordPool*, RecordPool*) {
  return zr_zone_report(kZoneErrNoFieldReader);
}

// Filled by position, so the order here has to follow the order of the members in ZrZoneServices.
// Moving a member there without moving it here would either fail to compile or put a function of
// the same signature in the wrong place.
const ZrZoneServices kStubs = {prepare_region_layout, lay_char_height,    lay_build_lines,
                               blk_merge_close_lines, layout_zone_driver, zone_ink_measure,
                               zone_ink_outside,      block_pitch_line,   zr_line_pitch_fit,
                               no_field_reader};
// g_services is the table the drivers call through, g_defaults the one a reset goes back to. They
// start equal and differ once a service is replaced.
ZrZoneServices g_defaults = kStubs;
ZrZoneServices g_services = kStubs;

// The run's new word and character lists until they go to the caller.
struct RunLists {
  RecordPool* words = nullptr;
  RecordPool* chars = nullptr;
  // Either list may fail to be created, so made() has to be asked before use. The destructor copes
  // with one list present and the other null.
  explicit RunLists(const AllocatorTable* at)
      : words(pool_create(at, 1024, int16_t(sizeof(WordRecord)))),
        chars(pool_create(at, 1024, int16_t(sizeof(CharRecord)))) {}
  ~RunLists() {
    if (words) pool_destroy(words);
    if (chars) pool_destroy(chars);
  }
  bool made() const { return words && chars; }
  // Releases both (the destructor does) and reports code when it is not 0; -1.
  static int32_t fail(int32_t code) {
    if (code) zr_zone_report(code);
    return -1;
  }
  int32_t hand_over(RecordPool** out_words, RecordPool** out_chars) {
    *out_words = words;
    *out_chars = chars;
    // Giving up both pointers keeps the destructor from destroying lists the caller now owns. Any
    // return without hand_over, including a stop with 1, destroys them.
    words = chars = nullptr;
    return 0;
  }
};

}  // namespace

// Notes which records are live in the four lists before a zone is read, so that drop can tell the
// zone's new records from older ones. It must be made before the zone's layout. The order of the
// lists matters: drop takes index 0 as cells and index 1 as lines.
ZoneUndo::ZoneUndo(RecordPool* cells, RecordPool* lines, RecordPool* words, RecordPool* chars)
    : pools_{cells, lines, words, chars} {
  for (size_t k = 0; k < kLists; ++k) before_[k] = live(pools_[k]);
}

std::vector<uint8_t> ZoneUndo::live(const RecordPool* p) {
  // One byte per slot up to the high-water mark, so a record's index is also its place in the
  // vector. Free slots stay 0, and an empty list gives an empty vector.
  std::vector<uint8_t> v(size_t(std::max<int16_t>(0, pool_high_water(p))), 0);
  for (int16_t i = pool_first(p); i >= 0; i = pool_next(p, i)) v[size_t(i)] = 1;
  return v;
}

// A record belongs to the failed zone if it is live now and was not live before. With before_ =
// 1,1,0,1,1 and seven live slots now, slots 2, 5 and 6 are marked: one reused slot and two beyond
// the old size.
int32_t ZoneUndo::drop(ZoneRecord* z, bool had_children) {
  std::vector<uint8_t> out[kLists];
  for (size_t k = 0; k < kLists; ++k) {
    out[k] = live(pools_[k]);
    for (size_t i = 0; i < out[k].size() && i < before_[k].size(); ++i)
      if (before_[k][i]) out[k][i] = 0;
  }
  // Lines and cells that a zone brought with it were live before the snapshot, so the comparison
  // misses them. They are found by walking the zone's own chain and marked in the same vectors.
  if (had_children) {
    std::vector<uint8_t> now_cells = live(pools_[0]), now_lines = live(pools_[1]);
    auto held = [](std::vector<uint8_t>& now, std::vector<uint8_t>& mark, int16_t i) {
      if (i < 0 || size_t(i) >= now.size() || !now[size_t(i)]) return false;
      now[size_t(i)] = 0;  // each record once, so a looping chain ends
      mark[size_t(i)] = 1;
      return true;
    };
    auto line_chain = [&](int16_t l) {
      while (held(now_lines, out[1], l)) l = zr_zone_rec<LineRecord>(pools_[1], l)->next_line;
    };
    // For a table the chain runs over cells and each cell has its own line chain. held checks that
    // the index is live before the record is read, so a broken link ends the walk.
    if (z->type == 2) {
      for (int16_t c = z->first_child; held(now_cells, out[0], c);) {
        const CellRecord* cell = zr_zone_rec<CellRecord>(pools_[0], c);
        line_chain(cell->first_line);
        c = cell->next_cell;
      }
    } else {
      line_chain(z->first_child);
    }
  }
  // Removal waits until the walks are done, because they follow links inside the records. Marks
  // rather than a list of indices make sure that a record found both ways is removed once. A
  // failed removal returns -1 and leaves the zone's links as they are.
  for (size_t k = 0; k < kLists; ++k)
    for (size_t i = 0; i < out[k].size(); ++i)
      if (out[k][i] && pool_remove(pools_[k], int16_t(i)) != 0) return -1;
  // The zone record itself stays in the list, now without children, so the reading order through
  // order_link is not disturbed.
  z->first_child = -1;
  z->child_count = 0;
  return 0;
}

// Returns -1 so that a failing step can report and leave in one statement.
int32_t zr_zone_report(int32_t code) {
  err_report(kZoneErrModule, 0xC0, code);
  return -1;
}

ZrZoneServices& zr_zone_services() { return g_services; }
const ZrZoneServices& zr_zone_services_defaults() { return g_defaults; }
void zr_zone_services_reset() { g_services = g_defaults; }

void zr_zone_services_install_field_reader(ZrFieldReader reader) {
  // The comparison has to come before the default is changed. A table that still has the old
  // default takes the new reader at once; one whose reader was replaced keeps its own, and meets
  // the new default only after a reset. With the two lines swapped, a table still on the old
  // default would not be updated.
  if (g_services.read_field == g_defaults.read_field) g_services.read_field = reader;
  g_defaults.read_field = reader;
}

// ---- zone layout ----------------------------------------------------------------------

int32_t zr_layout_zone(LayoutContext* ctx, int32_t inverted, const PageImage* page, const PageImage* speck_free,
                       int16_t zone, RecordPool* zones, RecordPool* edges, RecordPool* cells, RecordPool* lines,
                       RecordPool** components) {
  // Missing params count as the option being off. The simple way is called directly, while the
  // full one goes through the service table and can be replaced there.
  if (ctx->params && ctx->params->zone_layout_option)
    return zr_layout_zone_simple(ctx, inverted, page, speck_free, zone, zones, edges, cells, lines, components);
  return g_services.layout_zone_full(ctx, inverted, page, speck_free, zone, zones, edges, cells, lines, components);
}

// The cell list is accepted for the common signature but not used: this layout makes lines only
// and sets the zone to type 0.
int32_t zr_layout_zone_simple(LayoutContext* ctx, int32_t inverted, const PageImage* page,
                              const PageImage* speck_free, int16_t zone, RecordPool* zones, RecordPool* edges,
                              RecordPool*, RecordPool* lines, RecordPool** components) {
  return layout_simple(ctx, inverted, page, speck_free, zone, zones, edges, lines, components);
}

namespace {

int32_t layout_simple(LayoutContext* ctx, int32_t inverted, const PageImage* page, const PageImage* speck_free,
                      int16_t zone, RecordPool* zones, RecordPool* edges, RecordPool* lines, RecordPool** components) {
  *components = nullptr;
  // Lines are built in deskewed coordinates in a working list, then copied to the shared list with
  // fresh links, owners and zeroed measures. The components go back to page coordinates before
  // they are given to the caller, and the slope is kept in the zone's layout2.
  ZoneRecord* z = zl_zone(zones, zone);
  if (!z) return -1;
  int32_t slope = 0;
  RecordPool* comps = nullptr;
  if (g_services.prepare_region(ctx, inverted, page, speck_free, z, edges, &slope, &comps) != 0) return -1;
  const int32_t h = page->rows, p = page->bytes_per_row;
  int32_t x0, x1, y0, y1;
  z = zl_zone(zones, zone);
  // The zone box and the component boxes must be turned by the same slope, since the character
  // height and the line building compare them with each other.
  dsk_rect_to_deskewed(slope, h, p, z->x0, z->x1, z->y0, z->y1, &x0, &x1, &y0, &y1);
  dsk_boxes_to_deskewed(slope, h, p, comps);
  if (ctx->params && ctx->params->asian_layout) {
    // The same merge runs twice, so the second run works on the boxes as the first one left them.
    lay_merge_close_boxes(comps, 2, 1);
    lay_merge_close_boxes(comps, 2, 1);
  }
  int32_t ch = 0;
  if (g_services.char_height(ctx, comps, x0, x1, y0, y1, &ch) != 0) {
    pool_destroy(comps);
    return -1;
  }
  // Without a working list the error is reported but 0 is returned: the zone gets no lines, and
  // the caller still receives the components, already turned back, and has to destroy them.
  RecordPool* work = pool_create(ctx->alloc, kLineGrowStep, int16_t(sizeof(LineRecord)));
  if (!work) {
    zr_zone_report(kZoneErrListCreate);
    dsk_boxes_from_deskewed(slope, h, p, comps);
    *components = comps;
    return 0;
  }
  // Code 0 leaves without a further report. Both lists are destroyed here, so *components stays
  // null on failure.
  auto fail = [&](int32_t code) {
    if (code) zr_zone_report(code);
    pool_destroy(work);
    pool_destroy(comps);
    return -1;
  };
  if (g_services.build_lines(ctx, work, comps, x0, x1, y0, y1, ch, 1, 2) != 0) return fail(kZoneErrBuildLines);
  if (g_services.merge_close_lines(ctx, ch, work, comps) != 0) return fail(kZoneErrMergeLines);
  int16_t first = -1, prev = -1, count = 0;
  for (int16_t w = pool_first(work); w >= 0; w = pool_next(work, w)) {
    LineRecord copy = *zr_zone_rec<LineRecord>(work, w);
    const int16_t n = pool_insert(lines, kPoolAppend);
    if (n < 0) return fail(kZoneErrRecordAdd);
    LineRecord* line = zr_zone_rec<LineRecord>(lines, n);
    // Copying the record brings the links of the working list along. The links of the new slot are
    // put back, or the shared list would point into indices of another list.
    const PoolLinks links = {line->prev, line->next};
    *line = copy;
    line->prev = links.prev;
    line->next = links.next;
    // Sorting comes before the owner loop below, which starts from line->first and follows
    // next_member, both of which a sort can change.
    if (blk_line_sort_components(ctx->alloc, line, comps) != 0) return fail(0);
    line->largest_height = line->word_gap = line->pitch = 0;
    line->frame_mark = line->pitch_class = line->kind = 0;
    line->inverted = uint8_t(inverted ? 1 : 0);
    line->owner = zone;
    line->prev_line = prev;
    line->next_line = -1;
    // The owner must be the index n in the shared list; the index w belongs to the working list,
    // which is destroyed after the loop.
    for (int16_t c = line->first; c >= 0; c = lay_comp(comps, c)->next_member) lay_comp(comps, c)->owner = n;
    if (prev >= 0) zr_zone_rec<LineRecord>(lines, prev)->next_line = n;
    if (first < 0) first = n;
    prev = n;
    ++count;
  }
  pool_destroy(work);
  z = zl_zone(zones, zone);
  z->first_child = first;
  z->type = 0;
  z->layout1 = 0;
  z->child_count = count;
  z->layout2 = int16_t(slope);
  dsk_boxes_from_deskewed(slope, h, p, comps);
  *components = comps;
  return 0;
}

}  // namespace

// ---- zone drivers -----------------------------------------------------------------------

int32_t zr_fill_item_texts(const LayoutContext* ctx, RecordPool* chars) {
  // With Asian layout the texts are left as they are. Otherwise ctx->recognition must be set, as
  // its banks and score limits are read without a check.
  if (ctx->params && ctx->params->asian_layout) return 0;
  const RecognitionParams* rp = ctx->recognition;
  for (int16_t i = pool_first(chars); i >= 0; i = pool_next(chars, i)) {
    CharRecord* c = zr_zone_rec<CharRecord>(chars, i);
    if (!c) continue;
    // Cleared first, so a character without a bank element (a negative index) ends with an empty
    // text and not an old one.
    std::memset(c->text, 0, sizeof c->text);
    if (c->element >= 0)
      bank_class_sure_text(rp->banks, c->element, rp->score_limit, rp->score_margin, c->text, kCharTextSize);
  }
  return 0;
}

int32_t zr_order_zones(LayoutContext* ctx, RecordPool* zones, int32_t* first) {
  if (zl_order_by_kind(ctx->alloc, zones, first) != 0) return -1;
  int32_t total = 0;
  // Adds up the zone heights in reading order as the total for progress: zones of rows 0..100 and
  // 120..200 give 180. The guard ends a chain that loops, and a missing record just ends the sum;
  // zr_read_zones reports such a zone later.
  for (int16_t zi = int16_t(*first), guard = 0; zi >= 0 && guard < 32767; ++guard) {
    const ZoneRecord* z = zl_zone(zones, zi);
    if (!z) break;
    total += z->y1 - z->y0;
    zi = z->order_link;
  }
  ctx->rows_total = int16_t(total);
  return 0;
}

int32_t zr_zone_inverted(const LayoutContext* ctx, const PageImage* page, const ZoneRecord* z, RecordPool* edges,
                         int32_t* inverted) {
  // Two ways to count as white on black. With an outline on black, more than half the area
  // suffices: 5001 of 10000 pixels. Otherwise black must exceed three quarters of the larger of
  // area and limit squared. With the default 256 that is at least 49153 pixels, so a zone of 10000
  // cannot pass, while one of 100000 needs 75001. The 64-bit products keep large pages from
  // overflowing.
  const int32_t limit = ctx->params && ctx->params->size_limit > 0 ? ctx->params->size_limit : 256;
  int32_t area = 0, black = 0, on_black = 0;
  if (g_services.zone_ink(ctx->alloc, page, z, edges, &area, &black, &on_black) != 0) return -1;
  const int64_t big = std::max<int64_t>(area, int64_t(limit) * limit);
  *inverted = (on_black && 2 * int64_t(black) > area) || 4 * int64_t(black) > 3 * big ? 1 : 0;
  return 0;
}

int32_t zr_read_zones(LayoutContext* ctx, SourceImage* grey, PageImage* page, PageImage* speck_free,
                      const uint8_t* mask, RecordPool* zones, RecordPool* edges, RecordPool* cells,
                      RecordPool* lines, RecordPool* components, RecordPool** out_words, RecordPool** out_chars,
                      int32_t* out_first_zone) {
  // Both outputs are null from the start and are set only by a completed run, so after 1 (stopped)
  // or -1 (failed) the caller has no lists to destroy.
  if (out_words) *out_words = nullptr;
  if (out_chars) *out_chars = nullptr;
  if (!ctx || !ctx->recognition || !ctx->alloc || !page || !speck_free || !out_words || !out_chars ||
      !out_first_zone)
    return -1;
  // Field modes leave before the lists are checked, because zr_read_field_zones checks them itself
  // and replaces the zones anyway.
  if (ctx->recognition->field_mode != 0)
    return zr_read_field_zones(ctx, grey, page, speck_free, mask, zones, edges, cells, lines, components, out_words,
                               out_chars, out_first_zone);
  if (zr_progress(ctx, 0, 0)) return 1;
  ctx->rows_done = 0;
  if (!zones || !edges || !cells || !lines) return -1;
  const AllocatorTable* at = ctx->alloc;
  RunLists run(at);
  auto fail = RunLists::fail;
  RecordPool* const words = run.words;
  RecordPool* const chars = run.chars;
  if (!run.made()) return fail(kZoneErrListCreate);
  // A page without zones is a success with two empty lists and -1 as its first zone.
  if (pool_count(zones) == 0) {
    *out_first_zone = -1;
    return run.hand_over(out_words, out_chars);
  }
  int32_t first = -1;
  if (zr_order_zones(ctx, zones, &first) != 0) return fail(kZoneErrOrder);
  if (zr_progress(ctx, 0, ctx->rows_total)) return 1;
  // One zone: 0 read (or nothing to read), 1 stopped, -1 failed with its step's code in *code
  // (0 when the run itself cannot go on, already reported).
  auto read_zone = [&](int16_t zi, bool had_children, int32_t* code) -> int32_t {
    auto failed = [code](int32_t c) {
      *code = c;
      return -1;
    };
    ZoneRecord* z = zl_zone(zones, zi);
    // A zone that already has lines keeps its edges and layout as given; only a fresh one has its
    // edges sorted, which the measures and the layout after it build on.
    if (!had_children && zl_zone_sort_edges(at, z, edges) != 0) return failed(kZoneErrZoneBox);
    z = zl_zone(zones, zi);
    if (z->type == 1) return 0;
    int32_t r;
    // A fresh zone gets its own component list, which lives just for this zone and is destroyed
    // after the reading whatever its result. The shared components list belongs to the caller and
    // serves zones that came with lines.
    if (!had_children) {
      int32_t inverted = 0;
      if (zr_zone_inverted(ctx, page, z, edges, &inverted) != 0) return failed(kZoneErrInk);
      RecordPool* comps = nullptr;
      if (zr_layout_zone(ctx, inverted, page, speck_free, zi, zones, edges, cells, lines, &comps) != 0)
        return failed(kZoneErrLayout);
      z = zl_zone(zones, zi);
      r = 0;
      if (z->child_count > 0 && comps)
        r = zr_read_zone_lines(ctx, grey, page, speck_free, mask, zi, zones, edges, cells, lines, comps, chars);
      if (comps) pool_destroy(comps);
    } else {
      // Lines without their component list cannot be read. Code 0 makes the loop below end the
      // whole run, where the other failures here drop the one zone.
      if (!components) return failed(0);
      r = zr_read_zone_lines(ctx, grey, page, speck_free, mask, zi, zones, edges, cells, lines, components, chars);
    }
    if (r == 1) return 1;
    if (r != 0) return failed(kZoneErrLineRead);
    // Words are built from the characters the reading appended, and the spacing comes last. A zone
    // in which nothing was found passes through both steps as well.
    if (zr_build_words(ctx, zi, zones, cells, lines, words, chars) != 0) return failed(kZoneErrWords);
    if (zr_zone_line_spacing(zl_zone(zones, zi), cells, lines) != 0) return failed(kZoneErrSpacing);
    return 0;
  };
  for (int16_t zi = int16_t(first), guard = 0; zi >= 0; ++guard) {
    ZoneRecord* z = zl_zone(zones, zi);
    if (!z || guard >= 32767) return fail(kZoneErrMissingZone);
    // The link, the child flag and the snapshot are all taken before read_zone. The layout fills
    // in child_count, so asking afterwards would make a fresh zone look like one that brought its
    // own lines.
    const int16_t next = z->order_link;
    const bool had_children = z->child_count > 0;
    ZoneUndo undo(cells, lines, words, chars);
    int32_t code = 0;
    const int32_t r = read_zone(zi, had_children, &code);
    if (r == 1) return 1;
    if (r != 0) {
      if (code == 0) return fail(0);
      // The zone alone failed: reported, taken out, and the page read on without it.
      zr_zone_report(code);
      // After a successful drop the run goes on with the next zone and can still return 0. If the
      // drop itself fails the lists cannot be relied on, and the run ends.
      if (undo.drop(zl_zone(zones, zi), had_children) != 0) return -1;
    }
    zi = next;
  }
  zr_fill_item_texts(ctx, chars);
  *out_first_zone = first;
  return run.hand_over(out_words, out_chars);
}

namespace {

void invert_bytes(uint8_t* bits, size_t n) {
  // Flips whole bytes, padding bits at the row ends included; a second call gives the bytes back
  // exactly.
  for (size_t i = 0; i < n; ++i) bits[i] = uint8_t(~bits[i]);
}

// Field mode 1: the whole page is one text band. Tall strokes (box and comb separators) are
// taken out and the band is masked by the band separator for the reading; both page
// images are given back as they came, and a character right of a removed separator
// carries a break.
int32_t read_band(LayoutContext* ctx, SourceImage* grey, PageImage* page, PageImage* speck_free,
                  const uint8_t* page_mask, int16_t zi, RecordPool* zones, RecordPool* edges, RecordPool* cells,
                  RecordPool* lines, RunLists* run, RecordPool** out_words, RecordPool** out_chars) {
  const AllocatorTable* at = ctx->alloc;
  auto fail = RunLists::fail;
  int32_t area = 0, black = 0, on_black = 0;
  if (g_services.zone_ink(at, page, zl_zone(zones, zi), edges, &area, &black, &on_black) != 0) return fail(kZoneErrInk);
  const size_t bytes = size_t(page->rows) * size_t(page->bytes_per_row);
  // The two page images may share one buffer. Then each change below must be made once: inverting
  // both would undo itself.
  const bool one_image = speck_free->bits == page->bits;
  // One block holds both saved images, the page in the first half and the speck-free page in the
  // second. From here to the restore each exit must call restore, or the caller's page stays
  // altered.
  uint8_t* keep = static_cast<uint8_t*>(eng_block_alloc(at, int32_t(2 * bytes)));
  if (!keep) return fail(kZoneErrMemory);
  std::memcpy(keep, page->bits, bytes);
  std::memcpy(keep + bytes, speck_free->bits, bytes);
  uint8_t* band = nullptr;
  RecordPool* comps = nullptr;
  // Both images as they came; the working buffers released.
  auto restore = [&] {
    std::memcpy(page->bits, keep, bytes);
    if (!one_image) std::memcpy(speck_free->bits, keep + bytes, bytes);
    eng_block_free(at, keep);
    if (band) eng_block_free(at, band);
    if (comps) pool_destroy(comps);
    keep = band = nullptr;
    comps = nullptr;
  };
  // Judged on the whole page, unlike zr_zone_inverted: on 1000 rows by 800 columns it takes more
  // than 400000 black pixels. Such a page is inverted for the rule removal and masking, and
  // inverted back before the line is built, which gets the colour as a flag.
  const bool inverted = 2 * int64_t(black) > int64_t(page->rows) * page->columns;
  auto invert = [&] {
    invert_bytes(page->bits, bytes);
    if (!one_image) invert_bytes(speck_free->bits, bytes);
  };
  if (inverted) invert();
  band = static_cast<uint8_t*>(eng_block_alloc(at, int32_t(bytes)));
  if (!band) {
    restore();
    return fail(kZoneErrMemory);
  }
  // All ones is the neutral value for the AND below, wherever the separator leaves the buffer
  // untouched.
  std::memset(band, 255, bytes);
  RecordPool* rules =
      bm_remove_vertical_rules(at, page->bits, page->rows, page->columns, page->bytes_per_row, 119, 48, 2, 1, 16);
  if (!rules) {
    restore();
    return fail(kZoneErrMemory);
  }
  // At most 32 separator centres are kept; the positions array further down has the same size and
  // has to grow with it.
  int16_t centres[32] = {};
  int32_t n_centres = 0;
  bm_component_centres(rules, 32, &n_centres, centres);
  pool_destroy(rules);
  if (band_line_mask(at, page->bits, page->rows, page->columns, page->bytes_per_row, page->resolution, band) != 0) {
    restore();
    return fail(0);
  }
  bm_and(page->bits, band, page->rows, page->bytes_per_row);
  // Masked with the already masked page and not with the band alone, so strokes taken out of the
  // page vanish from the speck-free image too.
  if (!one_image) bm_and(speck_free->bits, page->bits, page->rows, page->bytes_per_row);
  if (inverted) invert();
  if (zr_build_band_line(ctx, inverted ? 1 : 0, page, speck_free, zi, zones, edges, lines, &comps) != 0) {
    restore();
    return fail(0);
  }
  int32_t r = 0;
  if (pool_count(comps) > 0)
    r = zr_read_zone_lines(ctx, grey, page, speck_free, page_mask, zi, zones, edges, cells, lines, comps,
                           run->chars);
  // Done before the result is looked at, so a stop or failure also gives the images back. The word
  // building needs neither the images nor the components.
  restore();
  if (r == 1) return 1;
  if (r != 0) return fail(kZoneErrLineRead);
  if (zr_build_words(ctx, zi, zones, cells, lines, run->words, run->chars) != 0) return fail(kZoneErrWords);
  // Separators in page order, so each finds its character searching onwards.
  int32_t positions[32];
  for (int32_t k = 0; k < n_centres; ++k) positions[k] = centres[k];
  std::sort(positions, positions + n_centres);
  zr_count_separators(run->chars, pool_first(run->chars), n_centres, positions);
  return run->hand_over(out_words, out_chars);
}

}  // namespace

int32_t zr_read_field_zones(LayoutContext* ctx, SourceImage* grey, PageImage* page, PageImage* speck_free,
                            const uint8_t* mask, RecordPool* zones, RecordPool* edges, RecordPool* cells,
                            RecordPool* lines, RecordPool* components, RecordPool** out_words,
                            RecordPool** out_chars, int32_t* out_first_zone) {
  (void)speck_free;
  (void)mask;
  // The zones passed in are thrown away: one zone the size of the page takes their place, and the
  // field mode then decides who reads it.
  if (!zones || !edges || !cells || !lines) return -1;
  if (zr_progress(ctx, 0, 0)) return 1;
  ctx->rows_done = 0;
  const AllocatorTable* at = ctx->alloc;
  RunLists run(at);
  auto fail = RunLists::fail;
  RecordPool* const words = run.words;
  RecordPool* const chars = run.chars;
  if (!run.made()) return fail(kZoneErrListCreate);
  // Without a component list the old zones' lines cannot be taken apart; they stay unlinked.
  if (zl_delete_all_zones(zones, edges, cells, components ? lines : nullptr, components) != 0)
    return fail(kZoneErrDeleteZones);
  int16_t zi = -1;
  if (zl_add_zone(zones, 0, 0, &zi) != 0) return fail(kZoneErrAddZone);
  // Two edges close the rectangle, the top one running from column 0 to the right and the bottom
  // one back. For 1400 rows by 1000 columns they are row 0 from 0 to 1000 and row 1400 from 1000
  // to 0.
  if (zl_add_edge(zones, edges, uint16_t(zi), 0, 0, uint16_t(page->columns)) != 0 ||
      zl_add_edge(zones, edges, uint16_t(zi), uint16_t(page->rows), uint16_t(page->columns), 0) != 0)
    return fail(kZoneErrAddEdge);
  ZoneRecord* z = zl_zone(zones, zi);
  // The only zone, so the reading order ends with it, and it starts without lines.
  z->order_link = -1;
  z->first_child = -1;
  z->child_count = 0;
  if (zl_zone_sort_edges(at, z, edges) != 0) return fail(kZoneErrZoneBox);
  z = zl_zone(zones, zi);
  ctx->rows_total = int16_t(z->y1 - z->y0);
  if (zr_progress(ctx, 0, ctx->rows_total)) return 1;
  *out_first_zone = zi;
  // Mode 1 is read as one text band, modes 2 to 10 go to the installed field reader, and any other
  // value fails without a report of its own.
  const int32_t mode = ctx->recognition->field_mode;
  if (mode >= 2 && mode <= 10) {
    // Only an 8-bit grey page can go to the field reader.
    if (!grey || !grey->buffer || grey->kind != 1) return fail(0);
    if (g_services.read_field(ctx, grey->buffer, grey->rows, grey->columns, grey->stride, zi, zones, cells, lines,
                              chars) != 0)
      return fail(0);
    // Words of a field are built with spacing mode and pitch at 0. The change is made on local
    // copies, so the caller's parameters stay as they were; both copies only need to outlive the
    // call.
    RecognitionParams rp = *ctx->recognition;
    rp.spacing_mode = 0;
    rp.pitch = 0;
    LayoutContext local = *ctx;
    local.recognition = &rp;
    if (zr_build_words(&local, zi, zones, cells, lines, words, chars) != 0) return fail(kZoneErrWords);
    return run.hand_over(out_words, out_chars);
  }
  if (mode != 1) return fail(0);
  return read_band(ctx, grey, page, speck_free, mask, zi, zones, edges, cells, lines, &run, out_words, out_chars);
}

int32_t zr_merge_zone_blocks(RecordPool* blocks, RecordPool* components) {
  // Starts inside out so that the first block sets all four sides. The box takes in each block,
  // also the table blocks removed in this loop, so the merged block can be larger than its
  // remaining components.
  int32_t x0 = 32767, x1 = -32768, y0 = 32767, y1 = -32768;
  for (int16_t b = pool_first(blocks); b >= 0;) {
    const int16_t next = pool_next(blocks, b);
    BlockRecord* k = lay_block(blocks, b);
    x0 = std::min<int32_t>(x0, k->x0);
    x1 = std::max<int32_t>(x1, k->x1);
    y0 = std::min<int32_t>(y0, k->y0);
    y1 = std::max<int32_t>(y1, k->y1);
    // Only cell blocks without a parent are removed. Their children stay and are detached here,
    // which does not upset the test, as each block is judged by its own parent field before that
    // is cleared.
    if ((k->kind & kBlockBitCells) && k->parent < 0) {
      pool_remove(blocks, b);
    } else {
      k->parent = k->next_sibling = -1;
    }
    b = next;
  }
  const int16_t first = pool_first(blocks);
  // Nothing left to merge into; the layout driver reports this as a failed merge.
  if (first < 0) return -1;
  // The tail of the first block's member chain.
  int16_t tail = -1;
  {
    const BlockRecord* f = lay_block(blocks, first);
    // Bounded by child_count as well as by the end of the chain, so a chain longer than its count
    // is not followed further.
    for (int16_t c = f->first_child, n = 0; c >= 0 && n < f->child_count; ++n) {
      tail = c;
      c = lay_comp(components, c)->next_member;
    }
  }
  for (int16_t b = pool_next(blocks, first); b >= 0;) {
    const int16_t next = pool_next(blocks, b);
    // A copy, since the block is removed once its members have moved. Members are appended in
    // order behind the first block's tail: with 3 and 2 members the first ends with 5, and its
    // four sums grow by each member's counts.
    const BlockRecord k = *lay_block(blocks, b);
    BlockRecord* f = lay_block(blocks, first);
    for (int16_t c = k.first_child, n = 0; c >= 0 && n < k.child_count; ++n) {
      ComponentBox* m = zr_zone_rec<ComponentBox>(components, c);
      if (!m) return -1;
      // Read before the link is cut, or the rest of the block's members would be lost.
      const int16_t after = m->next_member;
      m->owner = first;
      m->next_member = -1;
      if (tail >= 0)
        lay_comp(components, tail)->next_member = c;
      else
        f->first_child = c;
      tail = c;
      f->last_child = c;
      ++f->child_count;
      f->sums[0] += m->run_count;
      f->sums[1] += m->fork_count;
      f->sums[2] += m->pixel_count;
      f->sums[3] += m->edge_measure;
      c = after;
    }
    // A kind bit survives only if each merged block has it: one block without the cell bit clears
    // it for the result.
    f->kind = int16_t(f->kind & k.kind);
    pool_remove(blocks, b);
    b = next;
  }
  BlockRecord* f = lay_block(blocks, first);
  f->x0 = int16_t(x0);
  f->x1 = int16_t(x1);
  f->y0 = int16_t(y0);
  f->y1 = int16_t(y1);
  return 0;
}
