// Test support: the engine's zone list read into the zone table as the page pipeline does it
// (box, order and type by set_param 97, the outline from the edge rows' left ends and rows by
// 98 and 99, made ready and checked as a new zone, added with order = the engine's order + 1
// and the engine's index as its engine zone id; a zone that fails is deleted in the engine).
// Works with the engine linked in and with zelcore.dll alike.
#pragma once
#include <algorithm>
#include <vector>

#include "app/zones/poly.h"
#include "app/zones/zone_edit.h"
#include "app/zones/zone_merge.h"
#include "app/zones/zone_table.h"
#include "engine/zelcore.h"

namespace ztest {

// Engine zone z: its class (1 text, 3 graphic, 4 table), order and outline; false for a
// deleted zone or one the table does not take.
inline bool read_engine_zone(EngineInstance* ins, int32_t z, int32_t* zone_class, int32_t* order,
                             std::vector<int16_t>* c) {
  int16_t x0, x1, y0, y1, kind, edges;
  int32_t type = -1;
  if (set_param(ins, kZelParamReadZone, z, &x0, &x1, &y0, &y1, &kind, &edges, &type, kZelParamEnd) != 0) return false;
  if (type < 0 || type > 2) return false;
  *zone_class = type == 0 ? 1 : type == 1 ? 3 : 4;
  *order = kind + 1;
  c->clear();
  for (int32_t e = 0; e < edges; ++e) {
    int16_t y, a, b;
    if (set_param(ins, e ? kZelParamNextEdge : kZelParamFirstEdge, z, &y, &a, &b, kZelParamEnd) != 0) break;
    c->push_back(a);
    c->push_back(y);
  }
  return true;
}

// Every zone of the engine's list into the current table; the number refused.
inline int32_t add_engine_zones(EngineInstance* ins) {
  int16_t count = 0;
  if (set_param(ins, kZelParamZoneCount, &count, kZelParamEnd) != 0) return -1;
  int32_t refused = 0;
  std::vector<int16_t> c, work(kPolyMaxCoords);
  for (int32_t z = 0; z < count; ++z) {
    int32_t zone_class, order;
    if (!read_engine_zone(ins, z, &zone_class, &order, &c)) continue;
    const int32_t type = ztype_first_of_class(zone_class);
    if (type < 0) continue;
    std::copy(c.begin(), c.end(), work.begin());
    const int32_t n = zed_prepare_outline(work.data(), int32_t(c.size()));
    ZoneRuleResult r;
    if (zed_check_zone(work.data(), n, type, -1, &r) < 0 || zt_add_zone(nullptr, work.data(), n, type, order, z, 0) < 0) {
      set_param(ins, kZelParamDeleteZone, z, kZelParamEnd);
      ++refused;
    }
  }
  return refused;
}

// The host's engine hook on an instance.
inline int32_t engine_call(EngineInstance* ins, int32_t id, int32_t arg) {
  return id == kZelParamDeleteAllZones ? set_param(ins, kZelParamDeleteAllZones, kZelParamEnd)
                                       : set_param(ins, id, arg, kZelParamEnd);
}

}  // namespace ztest
