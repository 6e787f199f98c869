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
#include "app/zones/zone_engine_test_util.h"
#include "app/zones/zone_table.h"
#include "engine/zelcore.h"
#include "tools/zeljob_core.h"
#include "testing/missing.h"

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
  if (dir.empty()) GLYPH_MISSING() << "no corpus";
  const char* bin = std::getenv("GLYPHORA_BINARY_DIR");
  g_ins = zel7_init(nullptr, (std::string(bin ? bin : ".") + "/bin/").c_str(), nullptr, nullptr, nullptr);
  ASSERT_NE(g_ins, nullptr);
  ZoneHost host;
  host.engine = [](int32_t id, int32_t arg) { return ztest::engine_call(g_ins, id, arg); };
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
    const int32_t page_refused = ztest::add_engine_zones(g_ins);
    refused += page_refused;
    const std::string fault = zt_invariant_fault(g_zone_table);
    ASSERT_TRUE(fault.empty()) << name << ": " << fault;
    ++pages;
    total += zt_count(g_zone_table);
    EXPECT_GT(zt_count(g_zone_table), 0) << name;
    // Every zone the engine finds on a corpus page passes the rule check (measured: 143 zones
    // on the 15 pages, none refused).
    EXPECT_EQ(page_refused, 0) << name;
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
  ASSERT_EQ(ztest::add_engine_zones(g_ins), 0);
  ASSERT_GT(zt_count(g_zone_table), 1);
  const int32_t gone = ze_read(g_zone_table, 0).engine_id, stays = ze_read(g_zone_table, 1).engine_id;
  zt_delete_zone(nullptr, 0);
  int32_t zone_class, order;
  std::vector<int16_t> c;
  EXPECT_FALSE(ztest::read_engine_zone(g_ins, gone, &zone_class, &order, &c));
  EXPECT_TRUE(ztest::read_engine_zone(g_ins, stays, &zone_class, &order, &c));
  zone_set_host(zone_default_host());
  zel7_upset(g_ins);
}

}  // namespace
