// Real zones: every corpus page zoned by the engine (its libraries linked in), its zone list
// read into the zone table as the page pipeline does (outline from the edge rows' left ends
// and rows, made ready and checked as a new zone, order = the engine's order + 1, engine zone
// id = the engine's index; a zone that fails is deleted in the engine). The table keeps its
// invariants, a text layout round trip gives the same zones, and a zone deleted from the
// table leaves the engine's zone list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "app/zones/poly.h"
#include "app/zones/zone_edit.h"
#include "app/zones/zone_file.h"
#include "app/zones/zone_host.h"
#include "app/zones/zone_merge.h"
#include "app/zones/zone_table.h"
#include "engine/zelcore.h"
#include "tools/zeljob_core.h"

namespace {

std::string corpus() {
  const char* src = std::getenv("GLYPHORA_SOURCE_DIR");
  for (const std::string& d : {std::string(src ? src : ".") + "/../shared/corpus", std::string("/work/shared/corpus")}) {
    if (FILE* f = std::fopen((d + "/p01.tif").c_str(), "rb")) {
      std::fclose(f);
      return d;
    }
  }
  return "";
}

EngineInstance* g_ins = nullptr;

// An engine zone as the table takes it: kept types and outline; false for a deleted zone.
bool read_engine_zone(int32_t z, int32_t* zone_class, int32_t* order, std::vector<int16_t>* c) {
  int16_t x0, x1, y0, y1, kind, edges;
  int32_t type = -1;
  if (set_param(g_ins, kZelParamReadZone, z, &x0, &x1, &y0, &y1, &kind, &edges, &type, kZelParamEnd) != 0) return false;
  if (type < 0 || type > 2) return false;
  *zone_class = type == 0 ? 1 : type == 1 ? 3 : 4;
  *order = kind + 1;
  c->clear();
  for (int32_t e = 0; e < edges; ++e) {
    int16_t y, a, b;
    if (set_param(g_ins, e ? kZelParamNextEdge : kZelParamFirstEdge, z, &y, &a, &b, kZelParamEnd) != 0) break;
    c->push_back(a);
    c->push_back(y);
  }
  return true;
}

using ZoneKey = std::tuple<int32_t, int32_t, std::vector<int16_t>>;  // type, order, outline
std::vector<ZoneKey> table_zones() {
  std::vector<ZoneKey> out;
  int16_t c[kZoneVertexPool];
  for (int32_t i = 0; i < zt_count(g_zone_table); ++i) {
    const ZoneEntry e = ze_read(g_zone_table, i);
    const int32_t n = ze_outline(g_zone_table, i, c);
    out.emplace_back(e.type, e.order, std::vector<int16_t>(c, c + n));
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(ZonesCorpus, EngineZonesEnterTheTableAndSurviveALayout) {
  const std::string dir = corpus();
  if (dir.empty()) GTEST_SKIP() << "no corpus";
  const char* bin = std::getenv("GLYPHORA_BINARY_DIR");
  g_ins = zel7_init(nullptr, (std::string(bin ? bin : ".") + "/bin/").c_str(), nullptr, nullptr, nullptr);
  ASSERT_NE(g_ins, nullptr);
  ZoneHost host;
  host.engine = [](int32_t id, int32_t arg) {
    return id == 104 ? set_param(g_ins, kZelParamDeleteAllZones, kZelParamEnd)
                     : set_param(g_ins, id, arg, kZelParamEnd);
  };
  zone_set_host(host);
  const std::string layout = "zones_corpus_test.wdw";
  int32_t pages = 0, total = 0, refused = 0;
  for (int p = 1; p <= 15; ++p) {
    char name[16];
    std::snprintf(name, sizeof name, "/p%02d.tif", p);
    zeljob::PageImage page;
    std::string message;
    if (!zeljob::read_page(dir + name, 300, &page, &message)) continue;
    ASSERT_EQ(page.kind, 0) << name;
    ASSERT_EQ(set_param(g_ins, kZelParamBitmap, page.data.data(), page.width, page.rows, page.stride,
                        kZelParamResolution, page.resolution, kZelParamEnd), 0) << name;
    ASSERT_GE(do_zones(g_ins), 0) << name;
    int16_t count = 0;
    ASSERT_EQ(set_param(g_ins, kZelParamZoneCount, &count, kZelParamEnd), 0);
    ASSERT_EQ(ztype_reset(), 0);
    std::vector<int16_t> c;
    for (int32_t z = 0; z < count; ++z) {
      int32_t zone_class, order;
      if (!read_engine_zone(z, &zone_class, &order, &c)) continue;
      const int32_t type = ztype_first_of_class(zone_class);
      if (type < 0) continue;
      std::vector<int16_t> work(kPolyMaxCoords);
      std::copy(c.begin(), c.end(), work.begin());
      const int32_t n = zed_prepare_outline(work.data(), int32_t(c.size()));
      ZoneRuleResult r;
      if (zed_check_zone(work.data(), n, type, -1, &r) < 0 || zt_add_zone(nullptr, work.data(), n, type, order, z, 0) < 0) {
        set_param(g_ins, kZelParamDeleteZone, z, kZelParamEnd);
        ++refused;
        continue;
      }
      const std::string fault = zt_invariant_fault(g_zone_table);
      ASSERT_TRUE(fault.empty()) << name << ": " << fault;
    }
    ++pages;
    total += zt_count(g_zone_table);
    EXPECT_GT(zt_count(g_zone_table), 0) << name;
    const auto zones = table_zones();
    ASSERT_EQ(zf_save_text(layout.c_str()), 0);
    ASSERT_EQ(zt_init(0), 0);
    ASSERT_EQ(zf_load(layout.c_str()), 0);
    EXPECT_TRUE(zt_invariant_fault(g_zone_table).empty()) << name;
    EXPECT_EQ(table_zones(), zones) << name;
  }
  std::remove(layout.c_str());
  EXPECT_EQ(pages, 15);
  std::printf("%d pages, %d zones in the table, %d refused by the rule check\n", pages, total, refused);

  // A page's zones again from the engine (loading the layout had the engine drop them); one
  // deleted from the table leaves the engine's list.
  zeljob::PageImage page;
  std::string message;
  ASSERT_TRUE(zeljob::read_page(dir + "/p02.tif", 300, &page, &message));
  ASSERT_EQ(set_param(g_ins, kZelParamBitmap, page.data.data(), page.width, page.rows, page.stride,
                      kZelParamResolution, page.resolution, kZelParamEnd), 0);
  ASSERT_GE(do_zones(g_ins), 0);
  ASSERT_EQ(ztype_reset(), 0);
  int16_t count = 0;
  set_param(g_ins, kZelParamZoneCount, &count, kZelParamEnd);
  std::vector<int16_t> c;
  int32_t kept = -1;
  for (int32_t z = 0; z < count && kept < 0; ++z) {
    int32_t zone_class, order;
    if (read_engine_zone(z, &zone_class, &order, &c) && zed_prepare_outline(c.data(), int32_t(c.size())) >= 4 &&
        zt_add_zone(nullptr, c.data(), int32_t(c.size()), ztype_first_of_class(zone_class), order, z, 0) >= 0)
      kept = z;
  }
  ASSERT_GE(kept, 0);
  zt_delete_zone(nullptr, 0);
  int32_t zone_class, order;
  EXPECT_FALSE(read_engine_zone(kept, &zone_class, &order, &c));
  zone_set_host(zone_default_host());
  zel7_upset(g_ins);
}

}  // namespace
