// layout_dump: the components and provisional text lines that region analysis finds on a
// page image, printed as text.
//
//   layout_dump PAGE.tif [--zone-reader] [--components] [--turn DEGREES] [--pictures] [--rulings]
//               [--blocks] [--pitch]
//       one line per text line, top to bottom: its box and component count; with
//       --components also each line's components. --zone-reader chains with the zone
//       reader's gap (half the character height) instead of region analysis' (a whole one).
//       The skew of the whole page is printed as the slope (1/512, positive when the lines
//       rise to the right) and as the angle by which the page is turned clockwise.
//       --turn first turns the page clockwise by the angle (at most 10 degrees either way)
//       with the main program's 1-bit rotation.
//       --pictures prints the picture boxes of the page's picture mask, the components the
//       noise marking takes for specks or drawings, and their share of the ink.
//       --rulings prints the ruling segments and frame blocks found in the page's non-text
//       mask (the page reduced by 4 without the components that the filter keeps as text).
//       --blocks joins the provisional lines that stand side by side (before they are
//       listed), prints the text blocks grown from them and the final text lines found
//       inside the blocks, each with its core band.
//       --pitch (with --blocks) adds each final line's fixed pitch and fit error after the
//       page's pitch decision, and a summary: the lines with a pitch and their pitches.
//
// Provisional lines are pieces of text rows (a row of justified text may come in several
// pieces, an i-dot over a word without ascenders on its own); the dump also counts the
// text rows they make up: lines whose rows overlap by at least half the lower one's
// height belong to one row.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <string>
#include <vector>

#include "app/images/rotate_bilevel.h"
#include "engine/pageanalysis/layout_mask.h"
#include "engine/pageanalysis/layout_pitch.h"
#include "engine/pageanalysis/layout_reduce.h"
#include "engine/pageanalysis/layout_rulings.h"
#include "engine/pageanalysis/layout_skew.h"
#include "engine/pageanalysis/layout_textblocks.h"
#include "engine/pageanalysis/layout_textlines.h"
#include "tools/layout_page.h"

namespace {

// The picture mask and boxes of the whole page, and the noise marking of its components
// (on a copy of the component list, in labelling order).
bool print_pictures(laypage::Analysis& a, laypage::Page& page) {
  BitImage* mask = bm_reduce(a.ctx.alloc, 4, page.rows, page.width, page.bpr, 300);
  ZoneRecord region{};
  region.x0 = 0, region.x1 = int16_t(page.width), region.y0 = 0, region.y1 = int16_t(page.rows);
  RecordPool* boxes = nullptr;
  if (!mask || lay_region_mask(&a.ctx, 0, page.bits.data(), page.bpr, &region, nullptr, mask, &boxes) != 0) {
    std::fprintf(stderr, "layout_dump: the picture mask failed\n");
    return false;
  }
  std::printf("pictures %d\n", pool_count(boxes));
  for (int16_t b = pool_first(boxes); b >= 0; b = pool_next(boxes, b)) {
    const ComponentBox* pb = lay_comp(boxes, b);
    std::printf("picture x %d..%d y %d..%d\n", pb->x0, pb->x1, pb->y0, pb->y1);
  }
  pool_destroy(boxes);
  eng_block_free(a.ctx.alloc, mask);
  RecordPool* comps = lay_components_in_rect(&a.ctx, 0, 0, page.bits.data(), page.bpr, 0, page.width, 0, page.rows,
                                             nullptr);
  if (!comps || lay_sort_by_bottom(a.ctx.alloc, comps) != 0 || lay_mark_noise(&a.ctx, comps) != 0) {
    std::fprintf(stderr, "layout_dump: the noise marking failed\n");
    return false;
  }
  int32_t noise = 0, small = 0, noise_small = 0;
  for (int16_t c = pool_first(comps); c >= 0; c = pool_next(comps, c)) {
    const ComponentBox* cb = lay_comp(comps, c);
    const bool speck = cb->x1 - cb->x0 <= 12 && cb->y1 - cb->y0 <= 12;
    small += speck;
    if (cb->kind != kCompNotText) continue;
    ++noise;
    noise_small += speck;
    std::printf("noise x %d..%d y %d..%d pixels %d\n", cb->x0, cb->x1, cb->y0, cb->y1, cb->pixel_count);
  }
  std::printf("noise %d of %d components (%d of the %d up to 12 x 12)\n", noise, pool_count(comps), noise_small,
              small);
  pool_destroy(comps);
  return true;
}

// The rulings and frames of the page's non-text mask.
bool print_rulings(laypage::Analysis& a, laypage::Page& page) {
  const AllocatorTable* at = a.ctx.alloc;
  BitImage* r = bm_reduce(at, 4, page.rows, page.width, page.bpr, 300);
  RecordPool* comps = lay_components_in_rect(&a.ctx, 0, 0, page.bits.data(), page.bpr, 0, page.width, 0, page.rows,
                                             nullptr);
  RecordPool* blocks = pool_create(at, kBlockGrowStep, int16_t(sizeof(BlockRecord)));
  RecordPool* edges = pool_create(at, 2, int16_t(sizeof(ZoneEdge)));
  ZoneRecord region{};
  region.x0 = 0, region.x1 = int16_t(page.width), region.y0 = 0, region.y1 = int16_t(page.rows);
  region.first_sorted = -1;
  for (int32_t y : {0, page.rows}) {  // the page as a two-edge region
    const int16_t e = pool_insert(edges, kPoolAppend);
    ZoneEdge* ed = static_cast<ZoneEdge*>(pool_item(edges, e));
    ed->x0 = 0, ed->x1 = int16_t(page.width), ed->y = int16_t(y), ed->zone = 0, ed->next_walk = ed->next_sorted = -1;
    if (region.first_sorted < 0) region.first_sorted = e;
    else static_cast<ZoneEdge*>(pool_item(edges, region.first_sorted))->next_sorted = e;
  }
  BitImage page_image{page.bits.data(), int16_t(page.rows), int16_t(page.width), int16_t(page.bpr), 300, 0};
  RecordPool *hl = nullptr, *vl = nullptr;
  BitImage *all = nullptr, *hr = nullptr, *vr = nullptr;
  const bool ok = r && comps && blocks && edges && lay_sort_by_bottom(at, comps) == 0 &&
                  lay_filter_components(&a.ctx, 0, comps, nullptr) == 0 &&
                  lay_nontext_mask(&a.ctx, 0, &page_image, &region, edges, comps, r) == 0 &&
                  lay_find_rulings(&a.ctx, r, 0, page.width, 0, page.rows, comps, blocks, &hl, &vl, &all, &hr, &vr) == 0;
  if (ok) {
    std::printf("rulings %d horizontal, %d vertical, frames %d\n", pool_count(hl), pool_count(vl), pool_count(blocks));
    for (int16_t b = pool_first(blocks); b >= 0; b = pool_next(blocks, b)) {
      const BlockRecord* fb = lay_block(blocks, b);
      std::printf("frame x %d..%d y %d..%d crossings %d\n", fb->x0, fb->x1, fb->y0, fb->y1, fb->sums[2]);
    }
    for (RecordPool* list : {hl, vl})
      for (int16_t i = pool_first(list); i >= 0; i = pool_next(list, i)) {
        const RulingRecord* rr = lay_rec<RulingRecord>(list, i);
        std::printf("%s ruling %d..%d at %d frame %d\n", list == hl ? "horizontal" : "vertical", rr->start, rr->end,
                    rr->centre, rr->frame);
      }
  } else {
    std::fprintf(stderr, "layout_dump: the ruling analysis failed\n");
  }
  for (RecordPool* p : {hl, vl, comps, blocks, edges})
    if (p) pool_destroy(p);
  for (BitImage* img : {r, all, hr, vr})
    if (img) eng_block_free(at, img);
  return ok;
}

}  // namespace

// Text rows: the lines in order of top, each joining the last row it overlaps by half the
// lower height. Returns the number of rows; row_of gets each line's row, in pool order.
int32_t text_rows(RecordPool* lines, std::vector<int32_t>* row_of) {
  struct Row {
    int32_t y0, y1;
  };
  std::vector<int16_t> order;
  for (int16_t l = pool_first(lines); l >= 0; l = pool_next(lines, l)) order.push_back(l);
  std::stable_sort(order.begin(), order.end(),
                   [&](int16_t a, int16_t b) { return lay_line(lines, a)->y0 < lay_line(lines, b)->y0; });
  std::vector<Row> rows;
  std::vector<int32_t> by_index(size_t(pool_high_water(lines)) + 1, -1);
  for (int16_t l : order) {
    const LineRecord* line = lay_line(lines, l);
    int32_t r = int32_t(rows.size()) - 1;
    for (; r >= 0; --r) {
      const int32_t overlap = std::min(rows[size_t(r)].y1, int32_t(line->y1)) - std::max(rows[size_t(r)].y0, int32_t(line->y0));
      const int32_t lower = std::min(rows[size_t(r)].y1 - rows[size_t(r)].y0, line->y1 - line->y0);
      if (2 * overlap >= lower) break;
    }
    if (r < 0) {
      rows.push_back({line->y0, line->y1});
      r = int32_t(rows.size()) - 1;
    } else {
      rows[size_t(r)].y0 = std::min(rows[size_t(r)].y0, int32_t(line->y0));
      rows[size_t(r)].y1 = std::max(rows[size_t(r)].y1, int32_t(line->y1));
    }
    by_index[size_t(l)] = r;
  }
  row_of->clear();
  for (int16_t l = pool_first(lines); l >= 0; l = pool_next(lines, l)) row_of->push_back(by_index[size_t(l)]);
  return int32_t(rows.size());
}

int main(int argc, char** argv) {
  const char* path = nullptr;
  int32_t e = 1;
  bool components = false;
  double turn = 0;
  bool pictures = false, rulings = false, blocks = false, pitch = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--pitch")) {
      pitch = blocks = true;
      continue;
    }
    if (!std::strcmp(argv[i], "--blocks")) {
      blocks = true;
      continue;
    }
    if (!std::strcmp(argv[i], "--rulings")) {
      rulings = true;
      continue;
    }
    if (!std::strcmp(argv[i], "--pictures")) {
      pictures = true;
      continue;
    }
    if (!std::strcmp(argv[i], "--turn") && i + 1 < argc) {
      turn = std::atof(argv[++i]);
    } else if (!std::strcmp(argv[i], "--zone-reader")) {
      e = 2;
    } else if (!std::strcmp(argv[i], "--components")) {
      components = true;
    } else if (argv[i][0] != '-' && !path) {
      path = argv[i];
    } else {
      path = nullptr;
      break;
    }
  }
  if (!path) {
    std::fprintf(stderr, "usage: layout_dump PAGE.tif [--zone-reader] [--components] [--turn DEGREES] [--pictures] [--rulings] [--blocks] [--pitch]\n");
    return 2;
  }
  laypage::Page page;
  std::string why;
  if (!laypage::load(path, &page, &why)) {
    std::fprintf(stderr, "layout_dump: %s\n", why.c_str());
    return 1;
  }
  if (turn != 0) {
    const int32_t slope = int32_t(std::lround(std::tan(turn * 3.14159265358979 / 180) * 512));
    const RotBilevelSize size = rot_bilevel_size(slope, page.rows, page.width);
    laypage::Page turned;
    turned.width = size.width, turned.rows = size.height, turned.bpr = size.stride;
    turned.bits.assign(size_t(size.stride) * size_t(size.height), 0);
    if (size.stride % 4 || rot_rotate_bilevel(slope, 512, page.bits.data(), page.rows, page.width, page.bpr,
                                              turned.bits.data(), turned.rows, turned.width, turned.bpr,
                                              nullptr) != 0) {
      std::fprintf(stderr, "layout_dump: cannot turn the page by %g degrees\n", turn);
      return 1;
    }
    page = std::move(turned);
  }
  laypage::Analysis a;
  if (!a.run(page, e)) {
    std::fprintf(stderr, "layout_dump: the layout failed\n");
    return 1;
  }
  std::printf("page %s %d x %d\n", path, page.width, page.rows);
  std::printf("components %d\n", pool_count(a.components));
  std::printf("character height %d\n", a.char_height);
  int32_t slope = 0;
  if (dsk_estimate_skew(&a.ctx, a.components, 0, page.width, 0, page.rows, &slope) != 0) {
    std::fprintf(stderr, "layout_dump: the skew estimate failed\n");
    return 1;
  }
  const double degrees = slope ? -std::atan(slope / 512.0) * 180 / 3.14159265358979 : 0.0;
  std::printf("slope %d, turned %.2f degrees clockwise\n", slope, degrees);
  if (pictures && !print_pictures(a, page)) return 1;
  if (rulings && !print_rulings(a, page)) return 1;
  RecordPool* block_list = nullptr;
  if (blocks) {
    block_list = pool_create(a.ctx.alloc, kBlockGrowStep, int16_t(sizeof(BlockRecord)));
    if (!block_list || blk_merge_side_lines(&a.ctx, a.char_height, a.lines, a.components) != 0) {
      std::fprintf(stderr, "layout_dump: joining side lines failed\n");
      return 1;
    }
  }
  std::printf("lines %d\n", pool_count(a.lines));
  std::vector<int32_t> row_of;
  const int32_t n_rows = text_rows(a.lines, &row_of);
  std::printf("rows %d\n", n_rows);
  int32_t n = 0;
  for (int16_t l = pool_first(a.lines); l >= 0; l = pool_next(a.lines, l), ++n) {
    const LineRecord* line = lay_line(a.lines, l);
    std::printf("line %d: row %d x %d..%d y %d..%d components %d\n", n, row_of[size_t(n)], line->x0, line->x1,
                line->y0, line->y1, line->count);
    if (!components) continue;
    for (int16_t c = line->first; c >= 0; c = lay_comp(a.components, c)->next_member) {
      const ComponentBox* b = lay_comp(a.components, c);
      std::printf("  component x %d..%d y %d..%d pixels %d runs %d\n", b->x0, b->x1, b->y0, b->y1, b->pixel_count,
                  b->run_count);
    }
  }
  if (block_list) {
    if (blk_blocks_from_lines(&a.ctx, a.char_height, 0, page.width, 0, page.rows, block_list, a.lines,
                              a.components) != 0) {
      std::fprintf(stderr, "layout_dump: the blocks failed\n");
      return 1;
    }
    std::printf("blocks %d\n", pool_count(block_list));
    for (int16_t b = pool_first(block_list); b >= 0; b = pool_next(block_list, b)) {
      const BlockRecord* br = lay_block(block_list, b);
      std::printf("block x %d..%d y %d..%d components %d\n", br->x0, br->x1, br->y0, br->y1, br->child_count);
    }
    RecordPool* final_lines = pool_create(a.ctx.alloc, kLineGrowStep, int16_t(sizeof(LineRecord)));
    if (!final_lines || blk_lines_in_blocks(&a.ctx, block_list, final_lines, a.components) != 0) {
      std::fprintf(stderr, "layout_dump: the lines inside blocks failed\n");
      return 1;
    }
    std::vector<int32_t> final_row_of;
    std::printf("final lines %d, rows %d\n", pool_count(final_lines), text_rows(final_lines, &final_row_of));
    if (pitch && blk_page_pitch(&a.ctx, block_list, nullptr, final_lines, a.components) != 0) {
      std::fprintf(stderr, "layout_dump: the pitch stage failed\n");
      return 1;
    }
    int32_t nb = 0;
    for (int16_t b = pool_first(block_list); b >= 0; b = pool_next(block_list, b), ++nb) {
      for (int16_t l = lay_block(block_list, b)->first_child; l >= 0; l = lay_line(final_lines, l)->next_line) {
        const LineRecord* line = lay_line(final_lines, l);
        std::printf("final line: block %d x %d..%d y %d..%d band %d..%d height %d components %d", nb, line->x0,
                    line->x1, line->y0, line->y1, line->band_top, line->band_bottom, line->typical_height,
                    line->count);
        if (pitch) std::printf(" pitch %d fit %d class %d", line->pitch, line->pitch_fit, line->pitch_class);
        std::printf("\n");
        if (!components) continue;
        for (int16_t c = line->first; c >= 0; c = lay_comp(a.components, c)->next_member) {
          const ComponentBox* b = lay_comp(a.components, c);
          std::printf("  component x %d..%d y %d..%d\n", b->x0, b->x1, b->y0, b->y1);
        }
      }
    }
    if (pitch) {
      std::vector<int32_t> pitches;
      for (int16_t l = pool_first(final_lines); l >= 0; l = pool_next(final_lines, l))
        if (lay_line(final_lines, l)->pitch > 0) pitches.push_back(lay_line(final_lines, l)->pitch);
      std::sort(pitches.begin(), pitches.end());
      std::printf("pitch lines %d of %d", int32_t(pitches.size()), pool_count(final_lines));
      if (!pitches.empty())
        std::printf(", pitches %d..%d, median %d", pitches.front(), pitches.back(), pitches[pitches.size() / 2]);
      std::printf("\n");
    }
    pool_destroy(final_lines);
    pool_destroy(block_list);
  }
  return 0;
}
