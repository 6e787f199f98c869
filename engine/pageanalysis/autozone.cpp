// Automatic zoning: do_zones and the zoning pass (see autozone.h).
#include "engine/pageanalysis/autozone.h"

#include "engine/frame/drivers.h"
#include "engine/frame/err.h"
#include "engine/frame/instance.h"
#include "engine/frame/seams.h"
#include "engine/pageanalysis/autozone_work.h"
#include "engine/pageanalysis/dense_zones.h"
#include "engine/pageanalysis/graphic_zones.h"
#include "engine/pageanalysis/layout_driver.h"
#include "engine/pageanalysis/zone_order.h"

namespace {

// Codes of do_zones (module 0x1800).
enum ZoningError : int32_t {
  kZoNoInstance = 0,
  kZoNoPage = 1,
  kZoNoClassifier = 2,
  kZoLists = 3,  // also: no decision data
  kZoPass = 4,
  kZoImage = 5,
  kZoFilter = 6,
  kZoDecisionBegin = 8,
  kZoDecisionEnd = 9,
};

// Codes of the routines below it (module 0x1AA0).
enum PassError : int32_t {
  kPaCreate = 33,
  kPaInsert = 34,
  kPaLayout = 258,
  kPaBlockZones = 337,
  kPaOrderAnalysis = 353,
  kPaDense = 357,
  kPaRegion = 370,
  kPaOrder = 371,
  kPaSort = 372,
  kPaTurn = 373,
  kPaTurnBack = 374,
  kPaDeleteRuling = 377,
  kPaFrameZones = 561,
  kPaGraphicZones = 562,
  kPaClean = 567,
};

int32_t fail_frame(int32_t code) {
  err_report(kModFrame, kSevError, code);
  return -1;
}
int32_t fail_page(int32_t code) {
  err_report(kModPage, kSevError, code);
  return -1;
}

// Zones cut back to a page of h rows and w columns: a block at the page's edge grows a zone
// a little past it, which the upright page tolerates but a turn of the zones refuses.
void clip_zones(RecordPool* zones, RecordPool* edges, int32_t h, int32_t w) {
  auto cut = [](int16_t& v, int32_t hi) { v = static_cast<int16_t>(v < 0 ? 0 : v > hi ? hi : v); };
  for (int16_t z = pool_first(zones); z >= 0; z = pool_next(zones, z)) {
    ZoneRecord* r = az_zone(zones, z);
    cut(r->x0, w), cut(r->x1, w), cut(r->y0, h), cut(r->y1, h);
    int32_t n = 0;
    for (int16_t e = r->first_edge; e >= 0 && n < r->edge_count; ++n) {
      ZoneEdge* ed = az_edge(edges, e);
      cut(ed->x0, w), cut(ed->x1, w), cut(ed->y, h);
      e = ed->next_walk;
    }
  }
}

void destroy(RecordPool*& p) {
  if (p) pool_destroy(p);
  p = nullptr;
}
void release(const AllocatorTable* at, BitImage*& img) {
  if (img) eng_block_free(at, img);
  img = nullptr;
}

}  // namespace

int32_t az_zone_region(const LayoutContext* ctx, int32_t colour, const BitImage* page, const BitImage* analysis,
                       const ZoneRecord* region, RecordPool* edges, RecordPool** out_zones, RecordPool* new_edges,
                       RecordPool** out_cells, RecordPool** out_lines, RecordPool** out_components, int32_t* skew,
                       int32_t* orientation) {
  *skew = 0;
  *out_zones = *out_cells = *out_lines = *out_components = nullptr;
  const AllocatorTable* at = ctx->alloc;
  AutoZoneSeams& s = az_seams();
  RecordPool *blocks = nullptr, *cells = nullptr, *lines = nullptr, *comps = nullptr, *pictures = nullptr;
  BitImage *ruling = nullptr, *reduced = nullptr;
  if (s.lay_page_layout(ctx, colour, page, analysis, region, edges, skew, orientation, &blocks, &cells, &lines,
                        &comps, &ruling, &pictures, &reduced) != 0)
    return fail_page(kPaLayout);
  RecordPool* cand = nullptr;
  auto unwind = [&](int32_t code) {
    destroy(cand);
    destroy(blocks);
    destroy(cells);
    destroy(lines);
    destroy(comps);
    destroy(pictures);
    release(at, ruling);
    release(at, reduced);
    return code ? fail_page(code) : -1;
  };
  cand = zl_create_zone_list(at);
  if (!cand) return unwind(kPaCreate);
  if (s.az_zones_from_blocks(ctx, colour, *skew, *orientation, analysis->rows, analysis->height, analysis->width,
                             analysis->bytes_per_row, region->x0, region->x1, region->y0, region->y1, blocks, cells,
                             lines, comps, cand, new_edges) < 0)
    return unwind(kPaBlockZones);
  if (az_frame_zones(ctx, colour, *skew, ruling, blocks, cand, new_edges, cells, lines, comps) != 0)
    return unwind(kPaFrameZones);
  release(at, ruling);
  destroy(blocks);
  if (pictures && pool_count(pictures) > 0 &&
      az_graphic_zones(ctx, colour, *skew, reduced, pictures, cand, new_edges) != 0)
    return unwind(kPaGraphicZones);
  if (s.az_clean_zones(ctx, region->x0, region->x1, region->y0, region->y1, cand, new_edges, cells, lines, comps) != 0)
    return unwind(kPaClean);
  RecordPool* result = zl_create_zone_list(at);
  if (!result) return unwind(kPaCreate);
  if (zl_publish_zones(cand, result, new_edges, cells, lines) != 0) {
    pool_destroy(result);
    return unwind(0);
  }
  destroy(cand);
  destroy(pictures);
  release(at, reduced);
  *out_zones = result;
  *out_cells = cells;
  *out_lines = lines;
  *out_components = comps;
  return 0;
}

int32_t az_order_zones(const LayoutContext* ctx, int32_t orientation, RecordPool* zones, RecordPool* edges,
                       int32_t height, int32_t width, int32_t resolution) {
  const AllocatorTable* at = ctx->alloc;
  const LayoutParams* lp = ctx->params;
  int32_t fh = height, fw = width;
  bool turned = false, mirrored = false;
  if (lp->asian_layout) {
    int32_t vertical = 0;
    for (int16_t z = pool_first(zones); z >= 0; z = pool_next(zones, z)) vertical += az_zone(zones, z)->direction;
    if (vertical != 0) {
      if (zl_rotate_zones_ccw(at, zones, edges, height, width) != 0) return fail_page(kPaTurn);
      turned = true;
      fh = width, fw = height;
    }
  }
  if (!turned && lp->right_to_left) {
    if (zl_mirror_zones(at, zones, edges, height, width) != 0) return fail_page(kPaTurn);
    mirrored = true;
  }
  if (zl_sort_by_top_left(at, zones) != 0) return fail_page(kPaSort);
  const bool quarter = orientation == 1 || orientation == 3;
  if (col_reading_order(at, zones, edges, quarter ? fw : fh, quarter ? fh : fw, resolution) != 0)
    return fail_page(kPaOrderAnalysis);
  if (quarter || orientation == 2) clip_zones(zones, edges, quarter ? fw : fh, quarter ? fh : fw);
  if (quarter && zl_rotate_zones_cw(at, zones, edges, fw, fh) != 0) return fail_page(kPaTurn);
  if ((orientation == 2 || orientation == 3) && zl_rotate_zones_180(at, zones, edges, fh, fw) != 0)
    return fail_page(kPaTurn);
  if (zl_sort_by_kind(at, zones) != 0) return fail_page(kPaSort);
  for (int16_t z = pool_first(zones); z >= 0;) {
    const int16_t next = pool_next(zones, z);
    if (az_zone(zones, z)->type == kZoneRuling &&
        zl_delete_zone(zones, uint16_t(z), edges, nullptr, nullptr, nullptr) != 0)
      return fail_page(kPaDeleteRuling);
    z = next;
  }
  if (turned && zl_rotate_zones_cw(at, zones, edges, width, height) != 0) return fail_page(kPaTurnBack);
  if (mirrored && zl_mirror_zones(at, zones, edges, height, width) != 0) return fail_page(kPaTurn);
  return 0;
}

int32_t az_zoning_pass(const LayoutContext* ctx, const BitImage* page, const BitImage* analysis, int32_t left,
                       int32_t right, int32_t top, int32_t bottom, RecordPool* zones, RecordPool* edges,
                       RecordPool** cells, RecordPool** lines, RecordPool** components, int32_t* skew,
                       int32_t* orientation) {
  *skew = 0;
  *orientation = 0;
  *cells = *lines = *components = nullptr;
  if (!zones || !edges) return -1;
  const AllocatorTable* at = ctx->alloc;
  RecordPool* outline = pool_create(at, 2, int16_t(sizeof(ZoneEdge)));
  if (!outline) return fail_page(kPaCreate);
  ZoneRecord region{};
  region.x0 = int16_t(left), region.x1 = int16_t(right), region.y0 = int16_t(top), region.y1 = int16_t(bottom);
  region.first_edge = region.last_edge = region.first_sorted = region.last_sorted = region.edge_cursor = -1;
  region.first_child = -1;
  for (int32_t k = 0; k < 2; ++k) {
    const int16_t e = pool_insert(outline, kPoolAppend);
    if (e < 0) {
      pool_destroy(outline);
      return fail_page(kPaInsert);
    }
    ZoneEdge* ed = az_edge(outline, e);
    ed->x0 = int16_t(k == 0 ? left : right), ed->x1 = int16_t(k == 0 ? right : left);
    ed->y = int16_t(k == 0 ? top : bottom);
    ed->zone = 0;
    ed->next_walk = ed->next_sorted = -1;
    if (k == 0) {
      region.first_edge = region.first_sorted = e;
    } else {
      az_edge(outline, region.first_edge)->next_walk = e;
      az_edge(outline, region.first_sorted)->next_sorted = e;
    }
    region.last_edge = region.last_sorted = e;
  }
  region.edge_count = 2;
  RecordPool* found = nullptr;
  const int32_t r = az_zone_region(ctx, 0, page, analysis, &region, outline, &found, edges, cells, lines, components,
                                   skew, orientation);
  pool_destroy(outline);
  if (r != 0) return fail_page(kPaRegion);
  auto unwind = [&](int32_t code) {
    destroy(found);
    destroy(*cells);
    destroy(*lines);
    destroy(*components);
    return code ? fail_page(code) : -1;
  };
  if (az_split_text_zones(ctx, *orientation, page, found, edges, *cells, *lines, *components) != 0)
    return unwind(kPaDense);
  if (az_order_zones(ctx, *orientation, found, edges, page->height, page->width, page->resolution) != 0)
    return unwind(kPaOrder);
  for (int16_t z = pool_first(found); z >= 0; z = pool_next(found, z)) {
    ZoneRecord* zr = az_zone(found, z);
    zr->stream_mark = zr->direction;  // the zone's mark has served; the stream marks vertical zones
  }
  if (pool_count(zones) > 0 && zl_delete_all_zones(zones, edges, nullptr, nullptr, nullptr) != 0) return unwind(0);
  if (zl_publish_zones(found, zones, edges, *cells, *lines) != 0) return unwind(0);
  destroy(found);
  return 0;
}

extern "C" int32_t ZEL_CALL do_zones(EngineInstance* ins) {
  if (!ins) return fail_frame(kZoNoInstance);
  // a failed page must not inherit the orientation found on the page before
  ins->orientation_found = 0;
  if (!ins->prepared_image && !ins->buffer && !ins->source) return fail_frame(kZoNoPage);
  const bool orient = ins->orientation_switch == 1 && ins->run_mode != 1;
  if (orient && !ins->classifier_data) return fail_frame(kZoNoClassifier);
  if (orient && !ins->decision_data) return fail_frame(kZoLists);
  eng_free_run_lists(ins);

  AllocatorTable at = ins->alloc;
  RecognitionParams rp{};
  rp.progress = ins->progress;
  rp.classifier_data = ins->classifier_data;
  rp.filter = ins->filter;
  rp.resolution = static_cast<int16_t>(ins->resolution);
  rp.spacing_mode = ins->spacing_type;
  rp.pitch = ins->pitch_factor ? ins->resolution * ins->pitch_factor / 2400 : 0;
  rp.recognition_mode = ins->document_kind;
  rp.field_mode = ins->field_mode;
  rp.score_limit = 255;
  rp.score_margin = 0;
  rp.decision = ins->decision_data;
  rp.banks = ins->bank_set;
  LayoutInstanceValues lv = eng_layout_values(ins);
  lv.asian_direction = ins->layout_option;
  lv.auto_orientation = ins->orientation_switch;
  lv.document_kind = ins->document_kind;
  LayoutParams lp{};
  lay_params_for_zoning(&lv, &lp);
  LayoutContext ctx{&at, &rp, &lp, 0, 0};
  RunSeams& s = run_seams();

  if (orient && s.cd_apply_char_filter(ins->classifier_data, ins->filter) != 0) return fail_frame(kZoFilter);
  if (eng_list_attach(ins, kListZones) != 0) return fail_frame(kZoLists);
  if (eng_list_attach(ins, kListEdges) != 0) {
    eng_detach_lists(ins);
    return fail_frame(kZoLists);
  }
  if (zl_delete_all_zones(ins->lists[kListZones], ins->lists[kListEdges], nullptr, nullptr, nullptr) != 0) {
    eng_detach_lists(ins);
    return fail_frame(kZoLists);
  }
  if (!ins->prepared_image) {
    // an enlarged page would leave the 16-bit coordinates: refused before the big allocation
    if (ins->bin_flag && (int32_t(ins->rows) * 4 > 32767 || int32_t(ins->columns) * 4 > 32767)) {
      eng_detach_lists(ins);
      return fail_frame(kZoImage);
    }
    SourceImage source;
    eng_fill_source(ins, &source);
    if (eng_make_page_bitmap(ins, &source) != 0) {
      eng_detach_lists(ins);
      return fail_frame(kZoImage);
    }
  }
  const int32_t scale = ins->scale > 1 ? ins->scale : 1;
  const PageImage pg{ins->prepared_image, ins->rows * scale, ins->columns * scale, ins->bytes_per_row,
                     ins->resolution * scale};
  if (pg.rows > 32767 || pg.columns > 32767 || eng_make_speck_free(ins, &pg) != 0) {
    eng_free_run_lists(ins);
    eng_detach_lists(ins);
    return fail_frame(kZoImage);
  }
  const BitImage page{pg.bits, int16_t(pg.rows), int16_t(pg.columns), int16_t(pg.bytes_per_row),
                      int16_t(pg.resolution > 32767 ? 32767 : pg.resolution), 0};
  BitImage analysis = page;
  analysis.rows = ins->despeckle_buffer;
  if (orient && eng_decision_begin(ins) != 0) {
    eng_detach_lists(ins);
    return fail_frame(kZoDecisionBegin);
  }
  RecordPool *cells = nullptr, *lines = nullptr, *comps = nullptr;
  int32_t skew = 0, orientation = 0;
  // the orientation test sits above the layout driver: handed down for this call
  LayDriverStages* stages = lay_driver_stages();
  const LayDriverStages kept = *stages;
  if (ins->orientation_switch == 1) stages->orientation_test = az_seams().orientation_test;
  const int32_t pass = az_zoning_pass(&ctx, &page, &analysis, 0, page.width, 0, page.height, ins->lists[kListZones],
                                      ins->lists[kListEdges], &cells, &lines, &comps, &skew, &orientation);
  *stages = kept;
  if (pass != 0) {
    if (orient) eng_decision_end(ins);
    eng_detach_lists(ins);
    eng_free_run_lists(ins);
    return fail_frame(kZoPass);
  }
  ins->orientation_found = static_cast<int16_t>(orientation);
  const int32_t child[] = {kListCells, kListLines, kListComponents};
  RecordPool* made[] = {cells, lines, comps};
  for (int32_t k = 0; k < 3; ++k) {
    ins->lists[child[k]] = made[k];
    ins->list_states[child[k]] = made[k] ? kListAttached : kListNone;
  }
  ins->zoning_result2 = 1;
  eng_detach_lists(ins);
  if (orient && eng_decision_end(ins) != 0) {
    eng_free_run_lists(ins);
    return fail_frame(kZoDecisionEnd);
  }
  return 0;
}
