// Line preparation of the zone layout: underlines and rules leaving their lines, blocks of
// a zone merged into one, and the band repair where a removed ruling crossed strokes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/pageanalysis/layout_records.h"
#include "engine/bits/layout_settings.h"
#include "engine/testing/error_capture.h"
#include "engine/testing/moving_allocator.h"
#include "engine/zonereader/zr_zone_testing.h"
#include "engine/zonereader/zr_zones.h"

namespace {

using zeltest::MovingAllocator;

class ZoneLines : public ::testing::Test {
 protected:
  void SetUp() override {
    MovingAllocator::reset();
    at = MovingAllocator::table();
    LayoutInstanceValues v = lay_default_instance_values();
    lay_params_for_recognition(&v, &lp);
    ctx = LayoutContext{at, &rp, &lp, 0, 0};
    zones = zl_create_zone_list(at);
    lines = zl_create_line_list(at);
    comps = pool_create(at, 64, int16_t(sizeof(ComponentBox)));
    page.assign(size_t(bpr) * 200, 0);
  }
  void TearDown() override {
    for (RecordPool* p : {zones, lines, comps, blocks})
      if (p) pool_destroy(p);
  }
  // A text zone with one line of typical height 30 holding the given boxes (x0, x1, y0, y1),
  // drawn on the page.
  int16_t line_of(const std::vector<std::vector<int32_t>>& boxes) {
    int16_t z = -1;
    EXPECT_EQ(zl_add_zone(zones, 0, 0, &z), 0);
    const int16_t l = zrtest::add_line(lines, -1, 30);
    for (const auto& b : boxes) {
      EXPECT_GE(zrtest::add_component(lines, l, comps, b[0], b[1], b[2], b[3]), 0);
      for (int32_t y = b[2]; y < b[3]; ++y)
        for (int32_t x = b[0]; x < b[1]; ++x) page[size_t(y) * bpr + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
    }
    ZoneRecord* zr = zl_zone(zones, z);
    zr->first_child = l;
    zr->child_count = 1;
    return z;
  }
  // Kinds of the line's components in chain order.
  std::vector<int32_t> kinds() {
    std::vector<int32_t> out;
    const LineRecord* line = static_cast<LineRecord*>(pool_item(lines, pool_first(lines)));
    int16_t c = line->first;
    for (int32_t k = 0; k < line->count && c >= 0; ++k) {
      const ComponentBox* b = static_cast<ComponentBox*>(pool_item(comps, c));
      out.push_back(b->kind);
      c = b->next_member;
    }
    return out;
  }
  const AllocatorTable* at = nullptr;
  RecognitionParams rp{};
  LayoutParams lp{};
  LayoutContext ctx{};
  RecordPool *zones = nullptr, *lines = nullptr, *comps = nullptr, *blocks = nullptr;
  const int32_t bpr = 64;
  std::vector<uint8_t> page;
  zeltest::ErrorCapture errors;
};

}  // namespace

TEST_F(ZoneLines, UnderlinesLeaveTheLineAndMarkWhatTheyTouch) {
  struct Case {
    const char* what;
    std::vector<std::vector<int32_t>> boxes;
    std::vector<int32_t> want;  // kinds left, chain order
  } cases[] = {
      // two letters over a 60 x 5 stroke: overlap 45 of 60, letters span 30 rows
      {"thin underline", {{100, 130, 100, 130}, {135, 155, 100, 130}, {105, 165, 132, 137}}, {4, 4}},
      // a letter clear of the stroke is not underlined
      {"letter beside", {{100, 130, 100, 130}, {135, 155, 100, 130}, {105, 165, 132, 137}, {200, 220, 100, 130}},
       {4, 4, 0}},
      // overlap 30 of 60 is too little
      {"short overlap", {{100, 130, 100, 130}, {105, 165, 132, 137}}, {0, 0}},
      // a 12-row bar under letters is wide (over 64 and twice the height) and cut at its
      // ruling: 6 rows of it or fewer make a plain ruling that leaves the line
      {"wide rule", {{100, 125, 100, 130}, {130, 155, 100, 130}, {160, 185, 100, 130}, {95, 190, 130, 136}},
       {4, 4, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    const int16_t z = line_of(c.boxes);
    ASSERT_EQ(zr_treat_underlines(&ctx, page.data(), bpr, z, zones, nullptr, lines, comps), 0);
    EXPECT_EQ(kinds(), c.want);
    const LineRecord* line = static_cast<LineRecord*>(pool_item(lines, pool_first(lines)));
    EXPECT_EQ(line->count, int16_t(c.want.size()));
  }
  EXPECT_TRUE(errors.reports().empty());
}

TEST_F(ZoneLines, BlocksOfAZoneMergeIntoTheFirst) {
  blocks = pool_create(at, 8, int16_t(sizeof(BlockRecord)));
  // A block whose members are n components of 100 pixels each.
  auto block = [&](int32_t x0, int32_t x1, int32_t y0, int32_t y1, int16_t kind, int32_t n) {
    const int16_t b = pool_insert(blocks, kPoolAppend);
    BlockRecord* k = static_cast<BlockRecord*>(pool_item(blocks, b));
    std::memset(reinterpret_cast<uint8_t*>(k) + sizeof(PoolLinks), 0, sizeof(BlockRecord) - sizeof(PoolLinks));
    k->x0 = int16_t(x0), k->x1 = int16_t(x1), k->y0 = int16_t(y0), k->y1 = int16_t(y1);
    k->kind = kind;
    k->first_child = k->last_child = k->parent = k->next_sibling = -1;
    int16_t prev = -1;
    for (int32_t i = 0; i < n; ++i) {
      const int16_t c = pool_insert(comps, kPoolAppend);
      ComponentBox* cb = static_cast<ComponentBox*>(pool_item(comps, c));
      std::memset(reinterpret_cast<uint8_t*>(cb) + sizeof(PoolLinks), 0, sizeof(ComponentBox) - sizeof(PoolLinks));
      cb->pixel_count = 100;
      cb->owner = b;
      cb->next_member = -1;
      k = static_cast<BlockRecord*>(pool_item(blocks, b));
      if (prev >= 0)
        static_cast<ComponentBox*>(pool_item(comps, prev))->next_member = c;
      else
        k->first_child = c;
      k->last_child = c;
      ++k->child_count;
      k->sums[2] += 100;
      prev = c;
    }
    return b;
  };
  // a table block of cells (flag 2, no parent) is dropped, but its box counts
  block(10, 50, 5, 40, kBlockTable, 0);
  const int16_t a = block(100, 200, 50, 80, kBlockText, 2);
  block(90, 180, 90, 120, kBlockText | kBlockBitFrame, 1);
  block(95, 150, 130, 140, kBlockText, 0);
  ASSERT_EQ(zr_merge_zone_blocks(blocks, comps), 0);
  ASSERT_EQ(pool_count(blocks), 1);
  const BlockRecord* k = static_cast<BlockRecord*>(pool_item(blocks, a));
  EXPECT_EQ(k->x0, 10);
  EXPECT_EQ(k->x1, 200);
  EXPECT_EQ(k->y0, 5);
  EXPECT_EQ(k->y1, 140);
  EXPECT_EQ(k->kind, kBlockText);
  EXPECT_EQ(k->child_count, 3);
  EXPECT_EQ(k->sums[2], 300);
  int32_t n = 0;
  for (int16_t c = k->first_child; c >= 0; ++n) {
    const ComponentBox* cb = static_cast<ComponentBox*>(pool_item(comps, c));
    EXPECT_EQ(cb->owner, a);
    c = cb->next_member;
  }
  EXPECT_EQ(n, 3);
  // nothing left but a table of cells
  pool_destroy(blocks);
  blocks = pool_create(at, 8, int16_t(sizeof(BlockRecord)));
  block(10, 50, 5, 40, kBlockTable, 0);
  EXPECT_EQ(zr_merge_zone_blocks(blocks, comps), -1);
}

TEST_F(ZoneLines, RulingRepairKeepsOnlyTheBridgesOfTheBand) {
  // 64 x 40 image (8 bytes a row): a vertical stroke (columns 20..22), a slanted stroke, a
  // ruling across rows 18..21, and ink only above the band at column 50.
  const int32_t w = 8, rows = 40;
  std::vector<uint8_t> img(size_t(w) * rows, 0);
  auto set = [&](int32_t x, int32_t y) { img[size_t(y) * w + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8)); };
  auto get = [&](int32_t x, int32_t y) { return (img[size_t(y) * w + size_t(x / 8)] >> (7 - x % 8)) & 1; };
  for (int32_t y = 0; y < rows; ++y)
    for (int32_t x = 20; x < 23; ++x) set(x, y);
  for (int32_t y = 0; y < rows; ++y) set(30 + y / 2, y);  // a stroke leaning right
  for (int32_t y = 0; y < 18; ++y) set(50, y);
  for (int32_t y = 18; y < 22; ++y)
    for (int32_t x = 0; x < 64; ++x) set(x, y);
  EXPECT_EQ(zr_repair_ruling_crossing(at, img.data(), w, rows, 0, 64, 18, 22), 0);
  for (int32_t y = 18; y < 22; ++y) {
    EXPECT_TRUE(get(21, y)) << y;  // the vertical stroke goes through
    int32_t slanted = 0;           // the slanted one keeps a bridge in every band row
    for (int32_t x = 36; x < 44; ++x) slanted += get(x, y);
    EXPECT_GT(slanted, 0) << y;
    EXPECT_FALSE(get(5, y)) << y;  // bare ruling is gone
    EXPECT_FALSE(get(60, y)) << y;
    if (y > 18) {
      EXPECT_FALSE(get(50, y)) << y;  // ink above only bridges nothing
    }
  }
  EXPECT_TRUE(get(21, 10));  // outside the band nothing changes
  EXPECT_TRUE(get(50, 10));
  EXPECT_TRUE(errors.reports().empty());
}
