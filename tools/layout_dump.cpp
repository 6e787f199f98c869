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
//
//   layout_dump PAGE.tif --layout [--columns 2] [--quarter TURN ORIENTATION] [--right-to-left]
//               [--check-components] [--png OUT.png [--png-scale N]]
//       the layout driver over the whole page with automatic zoning's settings: skew,
//       orientation, blocks and their final lines (in the page frame), the printed lines
//       they cover (text rows per column with --columns 2), and the candidate zones made from
//       the blocks and cleaned. --quarter first turns the page (1 ccw, 2 half, 3 cw) and lays
//       it out with the given preset orientation. --check-components labels every component
//       of the page and counts those an outline cuts. --png writes the overlay: page ink grey,
//       picture candidates orange, lines green, blocks blue, zone outlines red (shrunk by N).
//
// Provisional lines are pieces of text rows (a row of justified text may come in several
// pieces, an i-dot over a word without ascenders on its own); the dump also counts the
// text rows they make up: lines whose rows overlap by at least half the lower one's
// height belong to one row.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <utility>
#include <string>
#include <vector>

#include "app/images/rotate_bilevel.h"
#include "engine/pageanalysis/layout_driver.h"
#include "engine/pageanalysis/zone_measures.h"
#include "engine/pageanalysis/zone_outline.h"
#include "engine/pageanalysis/layout_mask.h"
#include "engine/pageanalysis/layout_pitch.h"
#include "engine/pageanalysis/layout_reduce.h"
#include "engine/pageanalysis/layout_rulings.h"
#include "engine/pageanalysis/layout_skew.h"
#include "engine/pageanalysis/layout_textblocks.h"
#include "engine/pageanalysis/layout_textlines.h"
#include "tools/layout_page.h"
#include "tools/png_palette.h"

// Text rows of the lines that `keep` accepts (all when none); see below.
int32_t text_rows(RecordPool* lines, std::vector<int32_t>* row_of,
                  const std::function<bool(const LineRecord*)>& keep = nullptr);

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

// Colours of the overlay.
// Colours of the overlay; a later one draws over an earlier one when the image is shrunk.
enum : uint8_t { kWhite, kInk, kPictureColour, kLineColour, kBlockColour, kZoneColour };

// The layout of the whole page by the layout driver (automatic zoning's settings): blocks
// and their final lines in the page frame, with the overlay written to `png` when given.
// Every connected component of the page lies wholly inside one zone or wholly outside all
// zones: the zones are painted into a map of the turned frame (a pixel inside two zones is a
// fault too) and each component's pixels are looked up through its runs.
bool check_components(laypage::Page& page, const LayLayout& out, RecordPool* zones, RecordPool* edges) {
  const AllocatorTable* at = laypage::cells();
  const int32_t w = out.frame_width, h = out.frame_height;
  std::vector<int16_t> map(size_t(w) * size_t(h), -1);
  int32_t overlaps = 0;
  std::vector<int32_t> bounds;
  for (int16_t z = pool_first(zones); z >= 0; z = pool_next(zones, z)) {
    const ZoneRecord* zr = zl_zone(zones, z);
    bounds.assign(size_t(2 * lay_region_edge_count(zr, edges) + 2), 0);
    RegionRows rr;
    rr.start(zr, edges, bounds.data(), int32_t(bounds.size()));
    for (int32_t y = zr->y0; y < zr->y1; ++y) {
      rr.advance(y);
      for (int32_t i = 0; i + 1 < rr.count; i += 2)
        for (int32_t x = std::max(rr.bounds[i], 0); x < std::min(rr.bounds[i + 1], w); ++x) {
          int16_t& m = map[size_t(y) * size_t(w) + size_t(x)];
          overlaps += m >= 0;
          m = z;
        }
    }
  }
  LayoutParams params{};
  LayoutInstanceValues v = lay_default_instance_values();
  lay_params_for_zoning(&v, &params);
  params.size_limit = 32767;
  params.min_pixels = 0;
  const LayoutContext ctx{at, nullptr, &params, 0, 0};
  RecordPool32* runs = nullptr;
  RecordPool* comps = lay_components_in_rect(&ctx, 0, 0, page.bits.data(), page.bpr, 0, page.width, 0, page.rows,
                                             &runs);
  if (!comps || !runs) {
    std::fprintf(stderr, "layout_dump: labelling for the check failed\n");
    return false;
  }
  // Characters are the components within the layout's size limit; larger ones (rulings,
  // frames, pictures) are counted apart.
  const int32_t limit = lay_default_instance_values().size_limit;
  int32_t split = 0, total = 0, in_zones = 0, large_split = 0;
  for (int16_t c = pool_first(comps); c >= 0; c = pool_next(comps, c), ++total) {
    int32_t first = -2;
    bool cut = false;
    for (int32_t r = lay_comp(comps, c)->first_run; r >= 0 && !cut;) {
      const ComponentRun* run = static_cast<const ComponentRun*>(pool32_item(runs, r));
      for (int32_t x = run->x_start; x < run->x_end && !cut; ++x) {
        int32_t tx = x, ty = run->row, x1 = x + 1, y1 = run->row + 1, fw = 0, fh = 0;
        lay_turn_box(out.orientation, page.width, page.rows, &tx, &x1, &ty, &y1, &fw, &fh);
        const int32_t m = tx >= 0 && ty >= 0 && tx < w && ty < h ? map[size_t(ty) * size_t(w) + size_t(tx)] : -1;
        if (first == -2) first = m;
        else if (m != first) cut = true;
      }
      r = run->next_run;
    }
    in_zones += first >= 0;
    if (cut) {
      const ComponentBox* cb = lay_comp(comps, c);
      const bool large = cb->x1 - cb->x0 > limit || cb->y1 - cb->y0 > limit;
      ++(large ? large_split : split);
      std::printf("split %s x %d..%d y %d..%d\n", large ? "large component" : "character", cb->x0, cb->x1, cb->y0,
                  cb->y1);
    }
  }
  std::printf("components %d, in zones %d, characters split by an outline %d, larger components split %d, "
              "zone overlap pixels %d\n",
              total, in_zones, split, large_split, overlaps);
  pool32_destroy(runs);
  pool_destroy(comps);
  return true;
}

bool print_layout(laypage::Page& page, int32_t preset_orientation, bool right_to_left, const char* png,
                  int32_t png_scale, int32_t columns, bool check) {
  const AllocatorTable* at = laypage::cells();
  LayoutInstanceValues v = lay_default_instance_values();
  v.run_mode = right_to_left ? 2 : 0;
  LayoutParams params{};
  lay_params_for_zoning(&v, &params);
  params.preset_orientation = int16_t(preset_orientation);
  const LayoutContext ctx{at, nullptr, &params, 0, 0};
  LayLayout out;
  std::vector<uint8_t> clean;
  if (laypage::page_layout(&ctx, page, &out, &clean) != 0) {
    std::fprintf(stderr, "layout_dump: the page layout failed\n");
    return false;
  }
  std::vector<int32_t> row_of;
  const int32_t rows = text_rows(out.lines, &row_of);
  std::printf("layout skew %d orientation %d character height %d frame %d x %d\n", out.skew, out.orientation,
              out.char_height, out.frame_width, out.frame_height);
  std::printf("layout blocks %d lines %d rows %d pictures %d\n", pool_count(out.blocks), pool_count(out.lines), rows,
              out.pictures ? pool_count(out.pictures) : 0);
  // Printed lines covered: the text rows of each column (lines left of the middle, right of
  // it, and across it on two-column pages), counting only lines at least half the
  // character height tall (a speck on its own is no printed line).
  int32_t covered = 0;
  for (int32_t part = 0; part < (columns == 2 ? 3 : 1); ++part) {
    const int32_t mid = out.frame_width / 2;
    covered += text_rows(out.lines, &row_of, [&](const LineRecord* line) {
      if (2 * (line->y1 - line->y0) < out.char_height) return false;
      if (columns != 2) return true;
      return part == (line->x1 <= mid ? 0 : line->x0 >= mid ? 1 : 2);
    });
  }
  std::printf("layout printed lines %d\n", covered);
  // A line's box in the page frame: the union of its components (line boxes stay deskewed).
  auto line_box = [&](const LineRecord* line, int32_t* bx) {
    bx[0] = bx[2] = 32767, bx[1] = bx[3] = -32767;
    for (int16_t c = line->first; c >= 0; c = lay_comp(out.components, c)->next_member) {
      const ComponentBox* cb = lay_comp(out.components, c);
      bx[0] = std::min<int32_t>(bx[0], cb->x0), bx[1] = std::max<int32_t>(bx[1], cb->x1);
      bx[2] = std::min<int32_t>(bx[2], cb->y0), bx[3] = std::max<int32_t>(bx[3], cb->y1);
    }
  };
  std::vector<std::array<int32_t, 4>> block_boxes, line_boxes;
  int32_t nb = 0;
  for (int16_t b = pool_first(out.blocks); b >= 0; b = pool_next(out.blocks, b), ++nb) {
    const BlockRecord* br = lay_block(out.blocks, b);
    std::printf("block %d kind %d x %d..%d y %d..%d children %d\n", nb, br->kind, br->x0, br->x1, br->y0, br->y1,
                br->child_count);
    block_boxes.push_back({br->x0, br->x1, br->y0, br->y1});
    auto lines_of = [&](int16_t first) {
      for (int16_t l = first; l >= 0; l = lay_line(out.lines, l)->next_line) {
        int32_t bx[4];
        line_box(lay_line(out.lines, l), bx);
        std::printf("line: block %d x %d..%d y %d..%d components %d\n", nb, bx[0], bx[1], bx[2], bx[3],
                    lay_line(out.lines, l)->count);
        line_boxes.push_back({bx[0], bx[1], bx[2], bx[3]});
      }
    };
    if (br->kind & kBlockBitCells) {
      if (!(br->kind & kBlockBitGridPending))
        for (int16_t c = br->first_child; c >= 0; c = lay_rec<CellRecord>(out.cells, c)->next_cell)
          lines_of(lay_rec<CellRecord>(out.cells, c)->first_line);
    } else {
      lines_of(br->first_child);
    }
  }
  // Candidate zones from the blocks, cleaned against the page.
  RecordPool* zones = zl_create_zone_list(at);
  RecordPool* edges = zl_create_edge_list(at);
  const int32_t made =
      zones && edges ? az_zones_from_blocks(&ctx, 0, out.skew, out.orientation, clean.data(), page.rows, page.width,
                                            page.bpr, out.box_x0, out.box_x1, out.box_y0, out.box_y1, out.blocks,
                                            out.cells, out.lines, out.components, zones, edges)
                     : -1;
  if (made < 0 || az_clean_zones(&ctx, out.box_x0, out.box_x1, out.box_y0, out.box_y1, zones, edges, out.cells,
                                 out.lines, out.components) != 0) {
    std::fprintf(stderr, "layout_dump: the zones failed\n");
    return false;
  }
  std::printf("zones %d\n", pool_count(zones));
  for (int16_t z = pool_first(zones); z >= 0; z = pool_next(zones, z)) {
    const ZoneRecord* zr = zl_zone(zones, z);
    std::printf("zone %d type %d x %d..%d y %d..%d edges %d\n", z, zr->type, zr->x0, zr->x1, zr->y0, zr->y1,
                zr->edge_count);
  }
  const bool ok = !check || check_components(page, out, zones, edges);
  if (png) {
    const int32_t w = out.frame_width, h = out.frame_height;
    pngpal::Image im(w, h);
    im.palette = {{255, 255, 255}, {90, 90, 90}, {230, 150, 0}, {0, 170, 60}, {30, 80, 230}, {230, 30, 30}};
    // The page ink in the turned frame.
    for (int32_t y = 0; y < page.rows; ++y)
      for (int32_t x = 0; x < page.width; ++x) {
        if (!((page.bits[size_t(y) * size_t(page.bpr) + size_t(x / 8)] >> (7 - x % 8)) & 1)) continue;
        int32_t tx = x, ty = y, fw = 0, fh = 0;
        int32_t x1 = x + 1, y1 = y + 1;
        lay_turn_box(out.orientation, page.width, page.rows, &tx, &x1, &ty, &y1, &fw, &fh);
        im.set(tx, ty, kInk);
      }
    if (out.pictures)
      for (int16_t c = pool_first(out.pictures); c >= 0; c = pool_next(out.pictures, c)) {
        const BlockRecord* pb = lay_block(out.pictures, c);
        im.rect(pb->x0, pb->x1, pb->y0, pb->y1, kPictureColour, 6);
      }
    for (const auto& b : block_boxes) im.rect(b[0] - 6, b[1] + 6, b[2] - 6, b[3] + 6, kBlockColour, 4);
    for (const auto& b : line_boxes) im.rect(b[0] - 1, b[1] + 1, b[2] - 1, b[3] + 1, kLineColour, 2);
    for (int16_t z = pool_first(zones); z >= 0; z = pool_next(zones, z)) {  // outline walk
      const ZoneRecord* zr = zl_zone(zones, z);
      for (int16_t e = zr->first_edge, k = 0; e >= 0 && k < zr->edge_count; ++k) {
        const ZoneEdge* ed = static_cast<const ZoneEdge*>(pool_item(edges, e));
        const int16_t n = ed->next_walk >= 0 ? ed->next_walk : zr->first_edge;
        const ZoneEdge* ne = static_cast<const ZoneEdge*>(pool_item(edges, n));
        im.hline(ed->x0, ed->x1, ed->y, kZoneColour, 3);
        im.vline(ed->x1, ed->y, ne->y, kZoneColour, 3);
        e = ed->next_walk;
      }
    }
    if (!pngpal::write(png_scale > 1 ? im.shrink(png_scale) : im, png)) {
      std::fprintf(stderr, "layout_dump: cannot write %s\n", png);
      lay_layout_release(at, &out);
      return false;
    }
    std::printf("overlay %s\n", png);
  }
  pool_destroy(edges);
  pool_destroy(zones);
  lay_layout_release(at, &out);
  return ok;
}

}  // namespace

// Text rows: the lines in order of top, each joining the last row it overlaps by half the
// lower height. Returns the number of rows; row_of gets each line's row, in pool order.
int32_t text_rows(RecordPool* lines, std::vector<int32_t>* row_of, const std::function<bool(const LineRecord*)>& keep) {
  struct Row {
    int32_t y0, y1;
  };
  std::vector<int16_t> order;
  for (int16_t l = pool_first(lines); l >= 0; l = pool_next(lines, l))
    if (!keep || keep(lay_line(lines, l))) order.push_back(l);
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
  bool pictures = false, rulings = false, blocks = false, pitch = false, layout = false, rtl = false, check = false;
  const char* png = nullptr;
  int32_t png_scale = 1, columns = 1;
  int32_t quarter = 0, preset = 0;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--pitch")) {
      pitch = blocks = true;
      continue;
    }
    if (!std::strcmp(argv[i], "--layout")) {
      layout = true;
      continue;
    }
    if (!std::strcmp(argv[i], "--check-components")) {
      check = true;
      continue;
    }
    if (!std::strcmp(argv[i], "--right-to-left")) {
      rtl = true;
      continue;
    }
    if (!std::strcmp(argv[i], "--png") && i + 1 < argc) {
      png = argv[++i];
      continue;
    }
    if (!std::strcmp(argv[i], "--columns") && i + 1 < argc) {
      columns = std::atoi(argv[++i]);
      continue;
    }
    if (!std::strcmp(argv[i], "--png-scale") && i + 1 < argc) {
      png_scale = std::max(1, std::atoi(argv[++i]));
      continue;
    }
    if (!std::strcmp(argv[i], "--quarter") && i + 2 < argc) {
      quarter = std::atoi(argv[++i]);
      preset = std::atoi(argv[++i]);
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
    std::fprintf(stderr,
                 "usage: layout_dump PAGE.tif [--zone-reader] [--components] [--turn DEGREES] [--pictures] [--rulings] "
                 "[--blocks] [--pitch]\n       layout_dump PAGE.tif --layout [--columns 2] [--quarter TURN ORIENTATION] "
                 "[--right-to-left] [--check-components] [--png OUT.png [--png-scale N]]\n");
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
  if (quarter) {  // the page turned by quarter turns (type of bitimage.h) before the layout
    BitImage src{page.bits.data(), int16_t(page.rows), int16_t(page.width), int16_t(page.bpr), 300, 0};
    BitImage* t = quarter == kTurnCcw ? bm_turn_ccw(laypage::cells(), &src)
                  : quarter == kTurn180 ? bm_turn_180(laypage::cells(), &src)
                                        : bm_turn_cw(laypage::cells(), &src);
    if (!t) {
      std::fprintf(stderr, "layout_dump: cannot turn the page\n");
      return 1;
    }
    laypage::Page turned;
    turned.width = t->width, turned.rows = t->height, turned.bpr = t->bytes_per_row;
    turned.bits.assign(t->rows, t->rows + size_t(t->bytes_per_row) * size_t(t->height));
    eng_block_free(laypage::cells(), t);
    page = std::move(turned);
  }
  if (layout) return print_layout(page, preset, rtl, png, png_scale, columns, check) ? 0 : 1;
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
