// The page's road through the engine (see rec_run.h). The zone table's outlines are lists of
// alternating x and y values of an orthogonal polygon; each pair of corners on one row is a
// horizontal edge, which the engine takes as (y, x from, x to), the closing edge from the last
// corner back to the first included.
#include "app/runs/rec_run.h"

#include <cstdio>
#include <vector>

#include "app/runs/rec_rules.h"
#include "app/zones/zone_table.h"

namespace {

constexpr int32_t kExtAsianMode = 70, kExtSubstitution = 4, kExtLearnPump = 6;
constexpr int32_t kParamPitch = 40, kParamFontType = 41, kParamLearning = 42;
constexpr int32_t kPitchFixed = 5536, kPitchProportional = 5537;
constexpr int32_t kTextFamily = 1, kGraphicFamily = 2, kTableKind = 8;

void engine_switches(const RecHost& h, const RecRun& r) {
  h.external(kExtAsianMode, 0);
  h.language(rec_engine_language(r.language));
  h.external(kExtSubstitution, '~');
  h.external(kExtLearnPump, 1);
  h.param(kParamPitch, r.pitch == kPitchFixed ? 0 : r.pitch == kPitchProportional ? 1 : 2);
  h.param_switch(kParamFontType);
  // Learning waits on the Learn dialog: only where the user asked for it and is there to answer.
  h.param(kParamLearning, r.interactive && !r.unattended ? 1 : 0);
}

bool page_has_text_zones(const ZoneTable* t) {
  for (int32_t i = 0, n = zt_count(t); i < n; ++i)
    if (ztype_read(ze_read(t, i).type).family == kTextFamily) return true;
  return false;
}

}  // namespace

int32_t rec_zones_to_engine(const RecHost& h, const RecRun& r) {
  if (!g_zone_table) zt_init(0);
  if (!g_zone_table) return -1;
  const int32_t count = zt_count(g_zone_table);
  if (count == 0 && r.page == 0 && r.warn_no_windows && !r.unattended && h.no_windows) h.no_windows();
  int32_t handed = 0;
  std::vector<int16_t> c;
  for (int32_t i = 0; i < count; ++i) {
    ZoneEntry e = ze_read(g_zone_table, i);
    const ZoneType type = ztype_read(e.type);
    int32_t engine_type = 0;
    if (type.family == kTextFamily) engine_type = type.kind == kTableKind ? 2 : 0;
    else if (type.family == kGraphicFamily) engine_type = 1;
    else continue;
    const int32_t order = e.order - 1 < 0 ? 0 : e.order - 1;
    if (e.engine_id == -1) {
      int16_t id = -1;
      h.new_zone(engine_type, order, &id);
      e.engine_id = id;
      ze_write(g_zone_table, i, e);
      c.assign(static_cast<size_t>(e.count > 0 ? e.count : 0), 0);
      const int32_t m = c.empty() ? 0 : ze_outline(g_zone_table, i, c.data());
      if (m >= 4) {
        for (int32_t k = 0; k <= m - 4; k += 2) h.zone_edge(id, c[k + 1], c[k], c[k + 2]);
        h.zone_edge(id, c[m - 1], c[m - 2], c[0]);
      }
    } else {
      h.zone_order(e.engine_id, order);
    }
    ++handed;
  }
  return handed;
}

int32_t rec_run_page_with(const RecHost& h, const RecRun& r) {
  int32_t result = 0;
  if (!h.engine_ready()) {
    if (!r.unattended) h.no_engine();
    h.mark_recognized();
    return -1;
  }
  engine_switches(h, r);
  const int32_t n = rec_zones_to_engine(h, r);
  h.status_zones(n < 0 ? 0 : n, r.page);
  if (!(g_zone_table && page_has_text_zones(g_zone_table)) || h.resolution_ok(r.resolution)) {
    h.new_shapes();
    if (r.bank_mode != kBankNew && !r.bank_path.empty() && h.file_exists(r.bank_path.c_str()))
      h.load_shapes(r.bank_path.c_str());
    if (n > 0) {
      h.charset(r.language);
      if (h.ocr() < 0) {
        h.set_error(kRecErrorNoText);
        result = -1;
      } else if (r.bank_mode == kBankNew && !r.bank_path.empty()) {
        h.save_shapes(r.bank_path.c_str());
      } else if (r.bank_mode == kBankAppend && !r.bank_path.empty()) {
        const std::string temp = rec_bank_temp_path(r.bank_path);
        // The old bank goes only when the new one takes its place.
        if (h.save_shapes(temp.c_str()) < 0 || !(h.replace_file ? h.replace_file(temp.c_str(), r.bank_path.c_str())
                                                                       : rec_replace_file(temp, r.bank_path))) std::remove(temp.c_str());
      }
      h.progress_close();
    }
  } else {
    result = -1;
  }
  h.mark_recognized();
  return result;
}
