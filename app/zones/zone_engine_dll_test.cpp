// The zone table against zelcore.dll under Wine: zones put into the engine's zone list enter
// the table with their engine ids; a zone deleted from the table leaves the DLL's list, and a
// table reset empties it.
#include <gtest/gtest.h>

#include <vector>

#include "app/zones/zone_engine_test_util.h"
#include "app/zones/zone_host.h"

namespace {

EngineInstance* g_ins = nullptr;
int32_t g_errors = 0;
// Without a callback the DLL shows its errors in a message box.
int32_t ZEL_CALL on_error(int32_t, int32_t, int32_t) {
  ++g_errors;
  return 0;
}

TEST(ZoneEngineDll, DeletedZoneLeavesTheEnginesList) {
  char folder[] = ".\\";
  g_ins = zel7_init(nullptr, folder, nullptr, on_error, nullptr);
  ASSERT_NE(g_ins, nullptr);
  constexpr int32_t kW = 400, kH = 300, kStride = (kW + 31) / 32 * 4;
  std::vector<uint8_t> page(size_t(kStride) * kH, 0);
  ASSERT_EQ(set_param(g_ins, kZelParamBitmap, page.data(), kW, kH, kStride, kZelParamResolution, 300, kZelParamEnd), 0);
  // Three rectangles: text, graphic, text (edge rows y, x0, x1 round each).
  const int16_t boxes[3][4] = {{10, 10, 100, 100}, {150, 10, 250, 100}, {10, 150, 100, 250}};
  const int32_t types[3] = {0, 1, 0};
  for (int k = 0; k < 3; ++k) {
    int16_t z = -1;
    ASSERT_EQ(set_param(g_ins, kZelParamAddZone, types[k], k, &z, kZelParamEnd), 0);
    const int16_t* b = boxes[k];
    ASSERT_EQ(set_param(g_ins, kZelParamAddEdge, z, b[1], b[0], b[2], kZelParamAddEdge, z, b[3], b[2], b[0],
                        kZelParamEnd), 0);
  }
  ZoneHost host;
  host.engine = [](int32_t id, int32_t arg) { return ztest::engine_call(g_ins, id, arg); };
  zone_set_host(host);
  ASSERT_EQ(ztype_reset(), 0);
  ASSERT_EQ(ztest::add_engine_zones(g_ins), 0);
  ASSERT_EQ(zt_count(g_zone_table), 3);
  int16_t c[8];
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(ze_read(g_zone_table, k).engine_id, k);
    EXPECT_EQ(ze_read(g_zone_table, k).order, k + 1);
    ASSERT_EQ(ze_outline(g_zone_table, k, c), 4);
    EXPECT_EQ(std::vector<int16_t>(c, c + 4), std::vector<int16_t>(boxes[k], boxes[k] + 4));
  }
  zt_delete_zone(nullptr, 1);
  int32_t zone_class, order;
  std::vector<int16_t> outline;
  EXPECT_FALSE(ztest::read_engine_zone(g_ins, 1, &zone_class, &order, &outline));
  EXPECT_TRUE(ztest::read_engine_zone(g_ins, 2, &zone_class, &order, &outline));
  EXPECT_EQ(ze_read(g_zone_table, 1).engine_id, 2);
  ASSERT_EQ(zt_init(1), 0);  // a reset tells the engine to drop every zone
  EXPECT_FALSE(ztest::read_engine_zone(g_ins, 0, &zone_class, &order, &outline));
  EXPECT_FALSE(ztest::read_engine_zone(g_ins, 2, &zone_class, &order, &outline));
  zone_set_host(zone_default_host());
  EXPECT_EQ(zel7_upset(g_ins), 0);
  EXPECT_EQ(g_errors, 3);  // the three reads of dropped zones, reported and refused
}

}  // namespace
