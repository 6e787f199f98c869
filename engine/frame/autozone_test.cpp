#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/frame/api.h"
#include "engine/base/err.h"
#include "engine/frame/instance.h"
#include "engine/frame/seams.h"
#include "engine/base/shim.h"
#include "engine/pageanalysis/autozone.h"
#include "engine/pageanalysis/dense_zones.h"
#include "engine/pageanalysis/layout_records.h"
#include "engine/pageanalysis/zone_order.h"
#include "engine/testing/error_capture.h"
#include "engine/testing/moving_allocator.h"
#include "engine/zelcore.h"

namespace {

using zeltest::ErrorCapture;
using zeltest::MovingAllocator;

// ---- reading order on rectangles ------------------------------------------------------

struct Box {
  int32_t x0, x1, y0, y1;
};

// A zone list of rectangles (each two edge rows), sorted by (top, left) as the ordering
// receives it; order numbers read back in list order.
struct Zones {
  const AllocatorTable* at = MovingAllocator::table();
  RecordPool* zones = zl_create_zone_list(at);
  RecordPool* edges = zl_create_edge_list(at);
  ~Zones() {
    pool_destroy(zones);
    pool_destroy(edges);
  }
  void add(const Box& b) {
    int16_t z = -1;
    ASSERT_EQ(zl_add_zone(zones, 0, 0, &z), 0);
    ASSERT_EQ(zl_add_edge(zones, edges, uint16_t(z), uint16_t(b.y0), uint16_t(b.x0), uint16_t(b.x1)), 0);
    ASSERT_EQ(zl_add_edge(zones, edges, uint16_t(z), uint16_t(b.y1), uint16_t(b.x1), uint16_t(b.x0)), 0);
    ASSERT_EQ(zl_zone_sort_edges(at, static_cast<ZoneRecord*>(pool_item(zones, z)), edges), 0);
  }
  // Order numbers of the zones in the order they were added.
  std::vector<int32_t> order(int32_t h, int32_t w) {
    EXPECT_EQ(zl_sort_by_top_left(at, zones), 0);
    EXPECT_EQ(col_reading_order(at, zones, edges, h, w, 300), 0);
    std::vector<std::pair<int32_t, int32_t>> by_slot;
    for (int16_t z = pool_first(zones); z >= 0; z = pool_next(zones, z))
      by_slot.push_back({z, static_cast<ZoneRecord*>(pool_item(zones, z))->order});
    std::sort(by_slot.begin(), by_slot.end());
    std::vector<int32_t> out;
    for (auto& p : by_slot) out.push_back(p.second);
    return out;
  }
};

struct OrderCase {
  const char* what;
  std::vector<Box> boxes;  // added in this order
  std::vector<int32_t> expected;
};

TEST(ReadingOrder, ColumnsTitlesFootersAndNeighbours) {
  const int32_t W = 2480, H = 3508;
  const OrderCase cases[] = {
      {"single zone", {{200, 2200, 300, 3200}}, {0}},
      {"two columns, right column added first",
       {{1300, 2250, 400, 1800}, {1300, 2250, 1900, 3200}, {200, 1150, 400, 1800}, {200, 1150, 1900, 3200}},
       {2, 3, 0, 1}},
      {"title across two columns, then the columns, then a footer across both",
       {{200, 2250, 150, 300}, {200, 1150, 400, 3000}, {1300, 2250, 400, 3000}, {200, 2250, 3100, 3300}},
       {0, 1, 2, 3}},
      {"one column of paragraphs read top to bottom",
       {{200, 2200, 1200, 1600}, {200, 2200, 300, 1100}, {200, 2200, 1700, 2400}},
       {1, 0, 2}},
      {"picture beside text in one column: left before right",
       {{1400, 2200, 400, 1000}, {200, 1300, 380, 1020}, {200, 2200, 1100, 2000}},
       {1, 0, 2}},
      {"picture across the gutter amid the columns: read after the left column's zones above it",
       {{200, 1150, 400, 1200}, {1300, 2250, 400, 1200}, {200, 850, 1300, 2400}, {1550, 2250, 1300, 2400},
        {900, 1500, 1650, 2000}, {200, 1150, 2500, 3000}, {1300, 2250, 2500, 3000}},
       {0, 4, 1, 5, 2, 3, 6}},
  };
  for (const OrderCase& c : cases) {
    Zones z;
    for (const Box& b : c.boxes) z.add(b);
    EXPECT_EQ(z.order(H, W), c.expected) << c.what;
  }
}

TEST(ReadingOrder, NarrowMarginNotesAreNoColumn) {
  // a thin column of notes at the left next to a wide body: read by rows, not as a column
  Zones z;
  z.add({60, 220, 400, 500});      // note beside the first paragraph
  z.add({400, 2300, 380, 1200});   // first paragraph
  z.add({400, 2300, 1300, 2400});  // second paragraph
  EXPECT_EQ(z.order(3508, 2480), (std::vector<int32_t>{0, 1, 2}));
}

TEST(ReadingOrder, EmptyListAndMemoryFailure) {
  Zones empty;
  EXPECT_EQ(col_reading_order(empty.at, empty.zones, empty.edges, 100, 100, 300), 0);
  Zones z;
  z.add({0, 100, 0, 100});
  MovingAllocator::fail_at(0);
  EXPECT_EQ(col_reading_order(z.at, z.zones, z.edges, 3508, 2480, 300), -1);
  MovingAllocator::fail_at(-1);
}

// ---- do_zones through an engine instance ----------------------------------------------

constexpr int32_t kW = 1600, kH = 1400, kBpr = kW / 8;

void fill(std::vector<uint8_t>& bits, int32_t x0, int32_t x1, int32_t y0, int32_t y1, bool black = true) {
  for (int32_t y = y0; y < y1; ++y)
    for (int32_t x = x0; x < x1; ++x) {
      uint8_t& b = bits[size_t(y) * kBpr + size_t(x / 8)];
      b = black ? uint8_t(b | (0x80 >> (x % 8))) : uint8_t(b & ~(0x80 >> (x % 8)));
    }
}

// A line of "letters": blobs 14-20 pixels wide, some with ascenders, words of 3-7 letters.
void text_line(std::vector<uint8_t>& bits, int32_t x0, int32_t x1, int32_t base, int32_t xh, int32_t seed,
               bool black = true) {
  int32_t x = x0, k = seed;
  while (true) {
    const int32_t w = 14 + (k * 7) % 7;
    if (x + w > x1) break;
    const int32_t top = (k % 5 == 1) ? base - xh - xh / 2 : base - xh;
    fill(bits, x, x + w, top, base, black);
    x += w + 5;
    if ((k * 5 + k / 7) % 6 == 5) x += 20;
    ++k;
  }
}

// A page of two columns of ten lines under a title that spans both.
std::vector<uint8_t> two_column_page() {
  std::vector<uint8_t> bits(size_t(kBpr) * kH, 0);
  text_line(bits, 150, 1450, 140, 34, 0);  // title
  for (int32_t i = 0; i < 10; ++i) {
    text_line(bits, 150, 740, 300 + 60 * i, 22, 3 * i + 1);
    text_line(bits, 860, 1450, 300 + 60 * i, 22, 5 * i + 2);
  }
  return bits;
}

struct ZoneRead {
  int16_t x0, x1, y0, y1, order, edges;
  int32_t type;
};

std::vector<ZoneRead> read_zones(EngineInstance* ins) {
  std::vector<ZoneRead> out;
  int16_t n = -1;
  EXPECT_EQ(set_param(ins, 96, &n, 0), 0);
  for (int32_t i = 0; i < n; ++i) {
    ZoneRead z{};
    EXPECT_EQ(set_param(ins, 97, i, &z.x0, &z.x1, &z.y0, &z.y1, &z.order, &z.edges, &z.type, 0), 0);
    // the outline read back edge by edge closes: each edge starts where the last ended
    int16_t y, a, b, prev_end = -1, first_start = -1;
    EXPECT_GE(z.edges, 2);
    for (int32_t k = 0; k < z.edges; ++k) {
      EXPECT_EQ(set_param(ins, k == 0 ? 98 : 99, i, &y, &a, &b, 0), 0);
      if (k == 0) first_start = a;
      else EXPECT_EQ(a, prev_end) << "zone " << i;
      EXPECT_TRUE(y >= z.y0 && y <= z.y1 && std::min(a, b) >= z.x0 && std::max(a, b) <= z.x1) << "zone " << i;
      prev_end = b;
    }
    EXPECT_EQ(prev_end, first_start) << "zone " << i;
    out.push_back(z);
  }
  return out;
}

// The two columns' text zones in reading order: title, left column, right column.
void expect_two_columns(const std::vector<ZoneRead>& zones) {
  ASSERT_EQ(zones.size(), 3u);
  for (size_t i = 0; i < zones.size(); ++i) {
    EXPECT_EQ(zones[i].order, int16_t(i));
    EXPECT_EQ(zones[i].type, 0);
  }
  EXPECT_LT(zones[0].y1, 200);                              // the title first
  EXPECT_LT(zones[1].x1, 800);                              // then the left column
  EXPECT_GT(zones[2].x0, 800);                              // then the right column
  EXPECT_GT(zones[1].y1 - zones[1].y0, 500);
}

struct GreySource {
  const std::vector<uint8_t>* bits;
  int32_t channels;
  int32_t row;
};

int32_t ZEL_CALL read_row(void* source, int32_t restart, void* row) {
  GreySource* s = static_cast<GreySource*>(source);
  if (restart == 0) s->row = 0;
  if (s->row >= kH) return -1;
  uint8_t* out = static_cast<uint8_t*>(row);
  for (int32_t x = 0; x < kW; ++x) {
    const bool black = ((*s->bits)[size_t(s->row) * kBpr + size_t(x / 8)] >> (7 - x % 8)) & 1;
    for (int32_t c = 0; c < s->channels; ++c) out[x * s->channels + c] = black ? 20 : 235;
  }
  ++s->row;
  return 0;
}

class DoZones : public ::testing::Test {
 protected:
  void SetUp() override {
    ins = eng_create(shim_host_table());
    ASSERT_NE(ins, nullptr);
    g_eng.instance = ins;
    page = two_column_page();
  }
  void TearDown() override {
    g_eng.instance = nullptr;
    eng_destroy(ins);
    az_seams_reset();
    run_seams_reset();
  }
  // The page as held when its upright form is turned clockwise by the quarter turns, and
  // zoned with the orientation test (a double) answering that orientation.
  // Answers the held page's columns, rows and bytes per row through the pointers.
  std::vector<uint8_t> zone_turned(const std::vector<uint8_t>& upright, int32_t quarters, int32_t* w, int32_t* h) {
    const bool across = quarters % 2 != 0;
    *w = across ? kH : kW, *h = across ? kW : kH;
    const int32_t bpr = (*w + 31) / 32 * 4;
    std::vector<uint8_t> held(size_t(bpr) * size_t(*h), 0);
    for (int32_t y = 0; y < kH; ++y)
      for (int32_t x = 0; x < kW; ++x)
        if ((upright[size_t(y) * kBpr + size_t(x / 8)] >> (7 - x % 8)) & 1) {
          const int32_t tx = quarters == 1 ? kH - 1 - y : kW - 1 - x, ty = quarters == 1 ? x : kH - 1 - y;
          held[size_t(ty) * size_t(bpr) + size_t(tx / 8)] |= uint8_t(0x80 >> (tx % 8));
        }
    g_orientation = quarters;  // undone by as many counter-clockwise quarter turns
    az_seams().orientation_test = [](const LayoutContext*, const uint8_t*, int32_t, int32_t, RecordPool*) {
      return g_orientation;
    };
    run_seams().cd_apply_char_filter = [](ClassifierData*, uint8_t*) { return int32_t(0); };
    run_seams().dec_control = [](DecisionContext*, int32_t, intptr_t, int32_t) { return int32_t(0); };
    static int classifier = 0, decision = 0;
    EXPECT_EQ(set_param(ins, 2, held.data(), *w, *h, bpr, 49, 1, 53, &classifier, 54, &decision, 0), 0);
    EXPECT_EQ(do_zones(ins), 0);
    int32_t orientation = -1;
    EXPECT_EQ(set_param(ins, 50, &orientation, 0), 0);
    EXPECT_EQ(orientation, g_orientation);
    return held;
  }
  static int32_t g_orientation;
  EngineInstance* ins = nullptr;
  std::vector<uint8_t> page;
  ErrorCapture errors;
};
int32_t DoZones::g_orientation = 0;

TEST_F(DoZones, BilevelPageGivesZonesInReadingOrder) {
  ASSERT_EQ(set_param(ins, 2, page.data(), kW, kH, kBpr, 38, 300, 0), 0);
  ASSERT_EQ(do_zones(ins), 0);
  const std::vector<ZoneRead> first = read_zones(ins);
  expect_two_columns(first);
  int32_t orientation = -1;
  EXPECT_EQ(set_param(ins, 50, &orientation, 0), 0);
  EXPECT_EQ(orientation, 0);
  // a second call on the same page gives the same zones
  ASSERT_EQ(do_zones(ins), 0);
  const std::vector<ZoneRead> second = read_zones(ins);
  ASSERT_EQ(second.size(), first.size());
  for (size_t i = 0; i < first.size(); ++i)
    EXPECT_EQ(std::memcmp(&first[i], &second[i], sizeof first[i]), 0) << i;
  EXPECT_TRUE(errors.reports().empty());
}

TEST_F(DoZones, GreyAndColourPagesThroughEverySource) {
  // 3: grey rows from the host's callback, 4: colour rows, 5: a grey image in memory
  GreySource grey{&page, 1, 0}, colour{&page, 3, 0};
  std::vector<uint8_t> memory(size_t(kW) * kH);
  for (int32_t y = 0; y < kH; ++y) read_row(&grey, y == 0 ? 0 : 1, memory.data() + size_t(y) * kW);
  struct Source {
    const char* what;
    int32_t id;
  } sources[] = {{"row callback, grey", 3}, {"row callback, colour", 4}, {"image in memory", 5}};
  for (const Source& s : sources) {
    int32_t r = -1;
    if (s.id == 3) r = set_param(ins, 3, read_row, &grey, kW, kH, 0);
    if (s.id == 4) r = set_param(ins, 4, read_row, &colour, kW, kH, 0);
    if (s.id == 5) r = set_param(ins, 5, 1, memory.data(), kW, kH, kW, 0);
    ASSERT_EQ(r, 0) << s.what;
    ASSERT_EQ(do_zones(ins), 0) << s.what;
    expect_two_columns(read_zones(ins));
  }
  EXPECT_TRUE(errors.reports().empty());
}

TEST_F(DoZones, RightToLeftReadsTheRightColumnFirst) {
  ASSERT_EQ(set_param(ins, 2, page.data(), kW, kH, kBpr, 56, 2, 0), 0);
  ASSERT_EQ(do_zones(ins), 0);
  const std::vector<ZoneRead> z = read_zones(ins);
  ASSERT_EQ(z.size(), 3u);
  EXPECT_LT(z[0].y1, 200);
  EXPECT_GT(z[1].x0, 800);
  EXPECT_LT(z[2].x1, 800);
}

TEST_F(DoZones, UpsideDownPageIsOrderedAsReadAndHandedBackInItsOwnFrame) {
  int32_t w = 0, h = 0;
  const std::vector<uint8_t> held = zone_turned(page, 2, &w, &h);
  const std::vector<ZoneRead> z = read_zones(ins);
  ASSERT_EQ(z.size(), 3u);
  EXPECT_GT(z[0].y0, kH - 200);  // the title, at the bottom of the page as held
  EXPECT_GT(z[1].x0, 800);       // then the column that reads first, on the right as held
  EXPECT_LT(z[2].x1, 800);
  EXPECT_TRUE(errors.reports().empty());
}

TEST_F(DoZones, PageOnItsSideWithTextAtItsEdgeIsZoned) {
  // Upright, the last line stands on the page's last row, so its zone's margin reaches past
  // the page; the page is held turned a quarter clockwise.
  std::vector<uint8_t> upright = page;
  text_line(upright, 150, 740, kH, 22, 7);
  int32_t hw = 0, hh = 0;
  const std::vector<uint8_t> held = zone_turned(upright, 1, &hw, &hh);
  const std::vector<ZoneRead> z = read_zones(ins);
  EXPECT_GE(z.size(), 3u);
  for (const ZoneRead& r : z) EXPECT_TRUE(r.x0 >= 0 && r.x1 <= hw && r.y0 >= 0 && r.y1 <= hh);
  EXPECT_TRUE(errors.reports().empty());
}

TEST_F(DoZones, FailuresAreReportedAndLeaveNoZones) {
  EXPECT_EQ(do_zones(nullptr), -1);
  EXPECT_TRUE(errors.has_code(0));
  errors.clear();
  EXPECT_EQ(do_zones(ins), -1);  // no page
  ASSERT_EQ(errors.reports().size(), 1u);
  EXPECT_EQ(errors.reports()[0].module, kModFrame);
  EXPECT_EQ(errors.reports()[0].code, 1);

  // automatic orientation needs classifier data, then decision data
  int classifier = 0;
  ASSERT_EQ(set_param(ins, 2, page.data(), kW, kH, kBpr, 49, 1, 0), 0);
  errors.clear();
  EXPECT_EQ(do_zones(ins), -1);
  EXPECT_TRUE(errors.has_code(2));
  ASSERT_EQ(set_param(ins, 53, &classifier, 0), 0);
  errors.clear();
  EXPECT_EQ(do_zones(ins), -1);
  EXPECT_TRUE(errors.has_code(3));
  ASSERT_EQ(set_param(ins, 49, 0, 0), 0);

  // a zoning pass that fails: an error the caller sees, an empty zone list, orientation 0
  ASSERT_EQ(do_zones(ins), 0);
  ins->orientation_found = 2;  // as a page before this one might have left it
  az_seams().lay_page_layout = [](const LayoutContext*, int32_t, const BitImage*, const BitImage*,
                                  const ZoneRecord*, RecordPool*, int32_t*, int32_t*, RecordPool**, RecordPool**,
                                  RecordPool**, RecordPool**, BitImage**, RecordPool**, BitImage**) {
    err_report(kModPage, kSevError, 259);
    return int32_t(-1);
  };
  errors.clear();
  EXPECT_EQ(do_zones(ins), -1);
  EXPECT_TRUE(errors.has_code(259));
  EXPECT_TRUE(errors.has_code(258));
  EXPECT_TRUE(errors.has_code(370));
  EXPECT_EQ(errors.reports().back().module, kModFrame);
  EXPECT_EQ(errors.reports().back().code, 4);
  int16_t n = -1;
  EXPECT_EQ(set_param(ins, 96, &n, 0), 0);
  EXPECT_EQ(n, 0);
  int32_t orientation = -1;
  EXPECT_EQ(set_param(ins, 50, &orientation, 0), 0);
  EXPECT_EQ(orientation, 0);
}

TEST_F(DoZones, EnlargementBeyondSixteenBitsIsRefused) {
  // enlarged x4 the page would pass 32767 pixels: refused before binarising
  std::vector<uint8_t> grey(size_t(9000) * 4, 255);
  ASSERT_EQ(set_param(ins, 5, 1, grey.data(), 9000, 4, 9000, 43, 1, 0), 0);
  EXPECT_EQ(do_zones(ins), -1);
  EXPECT_TRUE(errors.has_code(5));
}

// ---- the second look at dense graphic zones --------------------------------------------

struct Dense {
  const AllocatorTable* at = MovingAllocator::table();
  LayoutParams lp{};
  LayoutContext ctx{};
  RecordPool* zones = zl_create_zone_list(at);
  RecordPool* edges = zl_create_edge_list(at);
  RecordPool* cells = zl_create_cell_list(at);
  RecordPool* lines = zl_create_line_list(at);
  RecordPool* comps = pool_create(at, kComponentGrowStep, int16_t(sizeof(ComponentBox)));
  std::vector<uint8_t> bits = std::vector<uint8_t>(size_t(kBpr) * kH, 0);
  BitImage page{bits.data(), kH, kW, kBpr, 300, 0};
  Dense() {
    LayoutInstanceValues v = lay_default_instance_values();
    lay_params_for_zoning(&v, &lp);
    ctx = LayoutContext{at, nullptr, &lp, 0, 0};
  }
  ~Dense() {
    for (RecordPool* p : {zones, edges, cells, lines, comps}) pool_destroy(p);
  }
  int16_t graphic(int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
    int16_t z = -1;
    EXPECT_EQ(zl_add_zone(zones, 1, 0, &z), 0);
    EXPECT_EQ(zl_add_edge(zones, edges, uint16_t(z), uint16_t(y0), uint16_t(x1), uint16_t(x0)), 0);
    EXPECT_EQ(zl_add_edge(zones, edges, uint16_t(z), uint16_t(y1), uint16_t(x0), uint16_t(x1)), 0);
    ZoneRecord* zr = static_cast<ZoneRecord*>(pool_item(zones, z));
    EXPECT_EQ(zl_zone_sort_edges(at, zr, edges), 0);
    zr->first_child = -1;
    return z;
  }
  const ZoneRecord* zone(int16_t z) { return static_cast<ZoneRecord*>(pool_item(zones, z)); }
};

TEST(DenseZones, WhiteOnBlackTitleBarBecomesText) {
  ErrorCapture errors;
  Dense d;
  fill(d.bits, 100, 1500, 100, 500);  // the bar
  for (int32_t i = 0; i < 5; ++i) text_line(d.bits, 160, 1440, 170 + 70 * i, 30, 7 * i, false);
  const int16_t z = d.graphic(100, 1500, 100, 500);
  ASSERT_EQ(az_split_text_zones(&d.ctx, 0, &d.page, d.zones, d.edges, d.cells, d.lines, d.comps), 0);
  ASSERT_GE(pool_count(d.zones), 1);
  for (int16_t k = pool_first(d.zones); k >= 0; k = pool_next(d.zones, k)) {
    EXPECT_EQ(d.zone(k)->type, 0);
    EXPECT_EQ(az_polarity(d.zone(k)), 1);
    ASSERT_GE(d.zone(k)->first_child, 0);
    // the copied lines belong to the zone and are marked white on black
    for (int16_t l = d.zone(k)->first_child; l >= 0; l = lay_line(d.lines, l)->next_line) {
      EXPECT_EQ(lay_line(d.lines, l)->owner, k);
      EXPECT_EQ(lay_line(d.lines, l)->frame_mark, 1);
      EXPECT_GT(lay_line(d.lines, l)->count, 0);
    }
  }
  (void)z;
  EXPECT_TRUE(errors.reports().empty());
}

TEST(DenseZones, BlackPictureAndSmallZonesStayGraphic) {
  ErrorCapture errors;
  Dense d;
  fill(d.bits, 100, 700, 100, 700);      // a black picture without text
  fill(d.bits, 900, 1100, 100, 1200);    // dense, but only 200 wide: not examined
  const int16_t a = d.graphic(100, 700, 100, 700);
  const int16_t b = d.graphic(900, 1100, 100, 1200);
  ASSERT_EQ(az_split_text_zones(&d.ctx, 0, &d.page, d.zones, d.edges, d.cells, d.lines, d.comps), 0);
  EXPECT_EQ(pool_count(d.zones), 2);
  EXPECT_EQ(d.zone(a)->type, 1);
  EXPECT_EQ(d.zone(b)->type, 1);
  EXPECT_EQ(pool_count(d.lines), 0);
}

}  // namespace
