// Candidate zones from blocks: outlines of lone blocks, neighbours pulled apart, rows
// between lines filled, notches filled or kept, the keep-off from a neighbouring zone.
#include "engine/pageanalysis/zone_outline.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "engine/pageanalysis/layout_testing.h"

namespace {

using zeltest::MovingAllocator;
using Rect = std::array<int32_t, 4>;  // x0 x1 y0 y1

// Blocks of lines of component boxes, a 1000 x 1000 analysis image and the zone lists.
class ZoneOutlineTest : public laytest::ListsTest {
 protected:
  void SetUp() override {
    laytest::ListsTest::SetUp();
    zones_ = zl_create_zone_list(at_);
    edges_ = zl_create_edge_list(at_);
    image_.assign(size_t(kBpr) * kSize, 0);
    LayoutInstanceValues v = lay_default_instance_values();
    lay_params_for_zoning(&v, &params_);
    ctx_ = LayoutContext{at_, nullptr, &params_, 0, 0};
  }
  void TearDown() override {
    pool_destroy(edges_);
    pool_destroy(zones_);
    laytest::ListsTest::TearDown();
  }
  // A block whose lines hold the given components (none: a block without children).
  int16_t block(const std::vector<std::vector<Rect>>& lines, const Rect& box = {0, 0, 0, 0}, int16_t kind = kBlockText) {
    const int16_t b = pool_insert(blocks_, kPoolAppend);
    BlockRecord* br = lay_block(blocks_, b);
    const PoolLinks links{br->prev, br->next};
    *br = BlockRecord{};
    br->prev = links.prev, br->next = links.next;
    br->kind = kind;
    br->first_child = br->parent = br->next_sibling = br->last_child = -1;
    Rect u = box;
    if (!lines.empty()) u = {32767, -1, 32767, -1};
    int16_t prev_line = -1;
    for (const auto& comps : lines) {
      const int16_t l = pool_insert(lines_, kPoolAppend);
      LineRecord* lr = lay_line(lines_, l);
      const PoolLinks ll{lr->prev, lr->next};
      *lr = LineRecord{};
      lr->prev = ll.prev, lr->next = ll.next;
      lr->first = lr->last = lr->prev_line = lr->next_line = -1;
      lr->owner = b;
      for (const Rect& r : comps) {
        const int16_t c = laytest::add_box(comps_, r[0], r[1], r[2], r[3]);
        lay_comp(comps_, c)->owner = l;
        lr = lay_line(lines_, l);
        if (lr->last >= 0) lay_comp(comps_, lr->last)->next_member = c;
        else lr->first = c;
        lr->last = c;
        ++lr->count;
        u = {std::min(u[0], r[0]), std::max(u[1], r[1]), std::min(u[2], r[2]), std::max(u[3], r[3])};
      }
      lr->prev_line = prev_line;
      if (prev_line >= 0) lay_line(lines_, prev_line)->next_line = l;
      else lay_block(blocks_, b)->first_child = l;
      lay_block(blocks_, b)->last_child = l;
      ++lay_block(blocks_, b)->child_count;
      prev_line = l;
    }
    br = lay_block(blocks_, b);
    br->x0 = int16_t(u[0]), br->x1 = int16_t(u[1]), br->y0 = int16_t(u[2]), br->y1 = int16_t(u[3]);
    return b;
  }
  void ink(const Rect& r) {
    for (int32_t y = r[2]; y < r[3]; ++y)
      for (int32_t x = r[0]; x < r[1]; ++x) image_[size_t(y) * kBpr + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
  }
  int32_t make() {
    return az_zones_from_blocks(&ctx_, 0, 0, 0, image_.data(), kSize, kSize, kBpr, 0, kSize, 0, kSize, blocks_,
                                nullptr, lines_, comps_, zones_, edges_);
  }
  // The outline of the n-th zone of the list as (y, x0, x1) in walk order.
  std::vector<std::array<int32_t, 3>> outline(int32_t n) {
    int16_t z = pool_first(zones_);
    while (n-- > 0) z = pool_next(zones_, z);
    std::vector<std::array<int32_t, 3>> v;
    const ZoneRecord* zr = zl_zone(zones_, z);
    for (int16_t e = zr->first_edge, k = 0; e >= 0 && k < zr->edge_count; ++k) {
      const ZoneEdge* ed = static_cast<const ZoneEdge*>(pool_item(edges_, e));
      v.push_back({ed->y, ed->x0, ed->x1});
      e = ed->next_walk;
    }
    return v;
  }
  const ZoneRecord* zone(int32_t n) {
    int16_t z = pool_first(zones_);
    while (n-- > 0) z = pool_next(zones_, z);
    return zl_zone(zones_, z);
  }
  static constexpr int32_t kSize = 1000, kBpr = 128;
  LayoutParams params_{};
  LayoutContext ctx_{};
  RecordPool* zones_ = nullptr;
  RecordPool* edges_ = nullptr;
  std::vector<uint8_t> image_;
};

TEST_F(ZoneOutlineTest, LoneBlockWithoutChildrenIsItsWidenedBox) {
  block({}, {100, 200, 100, 150});
  ASSERT_EQ(make(), 0);
  ASSERT_EQ(pool_count(zones_), 1);
  using E = std::array<int32_t, 3>;
  EXPECT_EQ(outline(0), (std::vector<E>{{97, 202, 98}, {152, 98, 202}}));
  const ZoneRecord* z = zone(0);
  EXPECT_EQ(z->x0, 98);
  EXPECT_EQ(z->x1, 202);
  EXPECT_EQ(z->y0, 97);
  EXPECT_EQ(z->y1, 152);
  EXPECT_EQ(z->type, 0);
  EXPECT_EQ(z->order, pool_first(zones_));
}

TEST_F(ZoneOutlineTest, OverlappingNeighboursEndFourPixelsApart) {
  block({}, {100, 200, 100, 150});
  block({}, {201, 300, 100, 150});
  ASSERT_EQ(make(), 0);
  ASSERT_EQ(pool_count(zones_), 2);
  EXPECT_EQ(zone(0)->x1, 198);
  EXPECT_EQ(zone(1)->x0, 202);
}

TEST_F(ZoneOutlineTest, GapBetweenLinesTakesTheSmallerLeftOverFourRows) {
  block({{{100, 300, 100, 120}}, {{150, 300, 130, 150}}});
  ink({100, 140, 127, 160});  // keeps the second line's left end from straightening
  ASSERT_EQ(make(), 0);
  using E = std::array<int32_t, 3>;
  // Rows 123..126 filled at 98: the step to 148 comes after row 126 (drawn one row higher,
  // then moved up as a left-to-right edge).
  EXPECT_EQ(outline(0), (std::vector<E>{{97, 302, 98}, {125, 98, 148}, {152, 148, 302}}));
}

TEST_F(ZoneOutlineTest, ShortIndentsAreFilledLongOnesKept) {
  for (int32_t rows : {20, 40}) {
    SCOPED_TRACE(rows);
    pool_destroy(blocks_);
    pool_destroy(lines_);
    pool_destroy(comps_);
    pool_destroy(edges_);
    pool_destroy(zones_);
    comps_ = pool_create(at_, kComponentGrowStep, int16_t(sizeof(ComponentBox)));
    lines_ = pool_create(at_, kLineGrowStep, int16_t(sizeof(LineRecord)));
    blocks_ = pool_create(at_, kBlockGrowStep, int16_t(sizeof(BlockRecord)));
    zones_ = zl_create_zone_list(at_);
    edges_ = zl_create_edge_list(at_);
    block({{{100, 300, 100, 120}}, {{160, 300, 130, 130 + rows}}, {{100, 300, 140 + rows, 160 + rows}}});
    ink({100, 150, 100, 400});  // ink beside the indent: straightening cannot fill it
    ASSERT_EQ(make(), 0);
    if (rows == 20) {
      EXPECT_EQ(outline(0).size(), 2u);  // the 26 indented rows were filled
    } else {
      EXPECT_GT(outline(0).size(), 2u);  // 46 rows stay indented
      EXPECT_EQ(zone(0)->x0, 98);
    }
  }
}

TEST_F(ZoneOutlineTest, LeftEndKeepsSixteenPixelsFromAnotherZone) {
  block({}, {100, 200, 100, 300});
  block({{{205, 400, 100, 120}}, {{300, 400, 130, 150}}});
  ASSERT_EQ(make(), 0);  // the page is empty: only the neighbour stops the straightening
  using E = std::array<int32_t, 3>;
  EXPECT_EQ(outline(1), (std::vector<E>{{97, 402, 203}, {125, 203, 298}, {152, 298, 402}}));
}

TEST_F(ZoneOutlineTest, OnlyRulingsBandsAndFramesGiveNothing) {
  block({}, {100, 200, 100, 150}, kBlockRuling);
  block({}, {100, 200, 300, 350}, kBlockFramed);
  EXPECT_EQ(make(), 1);
  EXPECT_EQ(pool_count(zones_), 0);
}

}  // namespace
