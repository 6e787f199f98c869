// The export do_zones: automatic zoning of the page an engine instance holds. It prepares
// the page (binarised and despeckled once per page, both kept by the instance), runs one
// zoning pass of page analysis over the whole page with the orientation test handed to the
// layout driver, and stores the zones, their cells, lines and components and the
// orientation found in the instance's lists. Errors: module 0x1800, codes 0-9.
#include "engine/frame/do_zones.h"

#include "engine/base/err.h"
#include "engine/frame/drivers.h"
#include "engine/frame/instance.h"
#include "engine/frame/seams.h"
#include "engine/pageanalysis/autozone.h"
#include "engine/pageanalysis/layout_driver.h"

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

int32_t fail_frame(int32_t code) {
  err_report(kModFrame, kSevError, code);
  return -1;
}

}  // namespace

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
