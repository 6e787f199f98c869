// The acquisition road against the engine linked in: the corpus page as Group 4, LZW and
// Deflate TIFF, PNG, BMP and PCX (written by libtiff and netpbm) becomes the same bilevel image
// bit for bit and the same zones, and those zones are the ones the engine's own road (the page
// handed to it as netpbm decodes it, then do_zones) finds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/pages/pages_test_util.h"
#include "app/pages/pipeline.h"
#include "app/settings/settings_record.h"
#include "app/zones/zone_table.h"
#include "engine/base/shim.h"
#include "engine/frame/instance.h"
#include "engine/zelcore.h"
#include "testing/missing.h"

namespace {

EngineInstance* g_ins = nullptr;

std::string fixture(const std::string& name) {
  const char* dir = std::getenv("GLYPHORA_BINARY_DIR");
  return std::string(dir ? dir : ".") + "/kit-fixtures/" + name;
}

PipeHost engine_host() {
  PipeHost h{};
  h.give_page = [](PageBitmap* bm, int32_t resolution) {
    set_param(g_ins, kZelParamBitmap, bm->row_pointer, bm->width, bm->rows, bm->stride, kZelParamResolution, resolution,
              kZelParamEnd);
  };
  h.set_value = [](int32_t id, int32_t v) {
    return id == kZelParamDeleteAllZones ? set_param(g_ins, id, kZelParamEnd) : set_param(g_ins, id, v, kZelParamEnd);
  };
  h.do_zones = [] { return do_zones(g_ins); };
  h.zone_count = [] {
    int16_t n = 0;
    return set_param(g_ins, kZelParamZoneCount, &n, kZelParamEnd) == 0 ? int32_t(n) : 0;
  };
  h.read_zone = [](int32_t z, int16_t box[4], int16_t* kind, int16_t* edges, int32_t* type) {
    return set_param(g_ins, kZelParamReadZone, z, &box[0], &box[1], &box[2], &box[3], kind, edges, type, kZelParamEnd);
  };
  h.read_edge = [](int32_t z, int32_t first, int16_t* y, int16_t* x0, int16_t* x1) {
    return set_param(g_ins, first ? kZelParamFirstEdge : kZelParamNextEdge, z, y, x0, x1, kZelParamEnd);
  };
  h.assume_resolution = [](const char*, int32_t) { return 1; };
  return h;
}

// The engine's zone list as boxes with type and order.
std::vector<std::vector<int32_t>> engine_zones() {
  std::vector<std::vector<int32_t>> out;
  int16_t n = 0;
  set_param(g_ins, kZelParamZoneCount, &n, kZelParamEnd);
  for (int32_t z = 0; z < n; ++z) {
    int16_t b[4], kind, edges;
    int32_t type = -1;
    if (set_param(g_ins, kZelParamReadZone, z, &b[0], &b[1], &b[2], &b[3], &kind, &edges, &type, kZelParamEnd) == 0)
      out.push_back({b[0], b[1], b[2], b[3], kind, type});
  }
  return out;
}

// The zone table's outlines with type and order.
std::vector<std::vector<int32_t>> table_zones() {
  std::vector<std::vector<int32_t>> out;
  for (int32_t i = 0; g_zone_table && i < zt_count(g_zone_table); ++i) {
    int16_t c[kZoneVertexPool];
    const int32_t n = ze_outline(g_zone_table, i, c);
    const ZoneEntry e = ze_read(g_zone_table, i);
    std::vector<int32_t> z(c, c + n);
    z.push_back(e.type);
    z.push_back(e.order);
    out.push_back(z);
  }
  return out;
}

TEST(PipelineEngine, ACorpusPageInEveryBilevelFormatGivesTheSameImageAndTheEnginesZones) {
  if (ptest::read_bytes(fixture("page.pbm")).empty()) GLYPH_MISSING() << "no kit fixtures (netpbm, tiffcp)";
  g_ins = eng_create(shim_host_table());
  ASSERT_NE(g_ins, nullptr);
  // The engine's road: the page as netpbm decodes it, at 300 dpi.
  KitBitmap ref{};
  ASSERT_EQ(kit_load(fixture("page.pbm").c_str(), &ref, 1, kKitRgb, 1), kKitOk);
  std::vector<uint8_t> bits(ref.data, ref.data + size_t(ref.bytes_per_line) * size_t(ref.height));
  if (ref.palette[0][0] < ref.palette[1][0])
    for (uint8_t& b : bits) b = uint8_t(~b);  // 1 black
  ASSERT_EQ(set_param(g_ins, kZelParamBitmap, bits.data(), ref.width, ref.height, ref.bytes_per_line,
                      kZelParamResolution, 300, kZelParamEnd), 0);
  ASSERT_EQ(do_zones(g_ins), 0);
  const std::vector<std::vector<int32_t>> road = engine_zones();
  ASSERT_FALSE(road.empty());

  pipe_set_host(engine_host());
  g_settings_record = SettingsRecord{};
  g_settings_record.page_analysis = 1;
  const std::string dir = ptest::fresh_folder("engine");
  std::vector<std::vector<int32_t>> first_table;
  for (const char* name : {"page-g4.tif", "page-lzw.tif", "page-zip.tif", "page.png", "page.bmp", "page.pcx"}) {
    pt_reset(&g_pt);
    g_pt.folder = dir;
    ASSERT_EQ(pipe_add_pages(fixture(name).c_str()), 0) << name;
    ASSERT_TRUE(pipe_has_page_image());
    ASSERT_EQ(g_page_bitmap->width, ref.width) << name;
    ASSERT_EQ(g_page_bitmap->rows, ref.height) << name;
    int32_t differing = 0;
    for (int32_t y = 0; y < ref.height; ++y)
      differing += std::memcmp(pbm_row(g_page_bitmap, y), &bits[size_t(y) * size_t(ref.bytes_per_line)],
                               size_t(g_page_bitmap->bytes_per_row)) != 0;
    EXPECT_EQ(differing, 0) << name << ": rows that differ from netpbm's decoding";
    // The TIFFs and the PNG state 300 dpi; the BMP and the PCX state none and take the one
    // the text's size gives.
    if (std::strstr(name, ".bmp") || std::strstr(name, ".pcx")) EXPECT_NEAR(pipe_page_resolution(), 350, 30) << name;
    else EXPECT_EQ(pipe_page_resolution(), 300) << name;
    EXPECT_EQ(engine_zones(), road) << name << ": the engine's road finds the same zones";
    const std::vector<std::vector<int32_t>> table = table_zones();
    EXPECT_FALSE(table.empty()) << name;
    if (first_table.empty()) first_table = table;
    EXPECT_EQ(table, first_table) << name;
    pipe_delete_temp_files();
  }
  kit_free(&ref);
  pipe_release_all();
  eng_destroy(g_ins);
}

// The grey, colour and JPEG forms of the page (scaled to 0.47) binarised by the program: their
// zones cover the bilevel page's text, scaled, within 10 pixels at 300 dpi, and their number is
// within 2 of the bilevel page's (here 10 against 11: one pair of the bilevel page's zones joins).
TEST(PipelineEngine, GreyColourAndJpegFormsGiveCloseZones) {
  if (ptest::read_bytes(fixture("grey.png")).empty()) GLYPH_MISSING() << "no kit fixtures (netpbm, tiffcp)";
  g_ins = eng_create(shim_host_table());
  ASSERT_NE(g_ins, nullptr);
  pipe_set_host(engine_host());
  g_settings_record = SettingsRecord{};
  g_settings_record.page_analysis = 1;
  const std::string dir = ptest::fresh_folder("engine_grey");
  std::vector<double> bilevel;
  size_t bilevel_zones = 0;
  for (const char* name : {"page-g4.tif", "grey.png", "colour.png", "grey.jpg", "colour.jpg", "grey-lzw.tif"}) {
    pt_reset(&g_pt);
    g_pt.folder = dir;
    ASSERT_EQ(pipe_add_pages(fixture(name).c_str()), 0) << name;
    int32_t x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    const std::vector<std::vector<int32_t>> zones = table_zones();
    for (const std::vector<int32_t>& z : zones)
      for (size_t i = 0; i + 3 < z.size(); i += 2)
        x0 = std::min(x0, z[i]), x1 = std::max(x1, z[i]), y0 = std::min(y0, z[i + 1]), y1 = std::max(y1, z[i + 1]);
    const double scale = 2550.0 / g_page_bitmap->width;
    const std::vector<double> box = {x0 * scale, y0 * scale, x1 * scale, y1 * scale};
    ASSERT_FALSE(zones.empty()) << name;
    if (bilevel.empty()) bilevel = box, bilevel_zones = zones.size();
    for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(box[i], bilevel[i], 10.0) << name << " edge " << i;
    EXPECT_LE(std::abs(int32_t(zones.size()) - int32_t(bilevel_zones)), 2) << name;
    pipe_delete_temp_files();
  }
  pipe_release_all();
  eng_destroy(g_ins);
}

}  // namespace
