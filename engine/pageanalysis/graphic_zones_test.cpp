/*
 * Checks the two makers of non-text zones, az_graphic_zones and az_frame_zones, against small
 * bitmaps painted by hand. A fixture supplies the allocator table, the zoning parameters, a blank
 * 200 x 200 bitmap and the record pools; a test paints rectangles, adds a text zone or blocks
 * where it needs them, calls a maker and reads the zones back from the pools. Ink is painted in
 * reduced pixels while zones and blocks use page pixels, so expected positions are the painted
 * ones times 4.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/pageanalysis/autozone.h"
#include "engine/pageanalysis/graphic_zones.h"
#include "engine/pageanalysis/layout_records.h"
#include "engine/testing/error_capture.h"
#include "engine/testing/moving_allocator.h"

namespace {

using zeltest::ErrorCapture;
using zeltest::MovingAllocator;

// A reduced image (factor 4) of a 800 x 800 page, with candidate lists around it.
struct Fixture {
  // Members are initialised in declaration order, so this must stay above the pools, which are
  // created with it.
  const AllocatorTable* at = MovingAllocator::table();
  LayoutParams lp{};
  LayoutContext ctx{};
  std::vector<uint8_t> rows;
  BitImage img{};
  RecordPool* zones = zl_create_zone_list(at);
  RecordPool* edges = zl_create_edge_list(at);
  RecordPool* pictures = pool_create(at, 16, int16_t(sizeof(BlockRecord)));
  RecordPool* blocks = pool_create(at, 16, int16_t(sizeof(BlockRecord)));
  RecordPool* cells = zl_create_cell_list(at);
  RecordPool* lines = zl_create_line_list(at);
  RecordPool* comps = zl_create_line_list(at);
  Fixture() {
    LayoutInstanceValues v = lay_default_instance_values();
    lay_params_for_zoning(&v, &lp);
    // ctx points at lp inside this object, so a copied Fixture would go on reading the parameters
    // of the one it came from.
    ctx = LayoutContext{at, nullptr, &lp, 0, 0};
    rows.assign(200 * 28, 0);
    // img points into the storage of rows, so rows must not be resized after this. A row takes 28
    // bytes, or 224 bits: 200 of picture and 24 of padding.
    img = BitImage{rows.data(), 200, 200, 28, 75, 0};
    pool_insert(pictures, kPoolAppend);  // one candidate: the graphic maker runs
  }
  ~Fixture() {
    for (RecordPool* p : {zones, edges, pictures, blocks, cells, lines, comps}) pool_destroy(p);
  }
  void fill(int32_t x0, int32_t x1, int32_t y0, int32_t y1, bool black = true) {
    for (int32_t y = y0; y < y1; ++y)
      for (int32_t x = x0; x < x1; ++x) {
        // The leftmost pixel is the top bit of its byte: x = 10 lands in byte 1 under the bit 0x80
        // >> 2 = 0x20.
        uint8_t& b = rows[size_t(y) * 28 + size_t(x / 8)];
        b = black ? uint8_t(b | (0x80 >> (x % 8))) : uint8_t(b & ~(0x80 >> (x % 8)));
      }
  }
  ZoneRecord* zone(int16_t z) { return static_cast<ZoneRecord*>(pool_item(zones, z)); }
  std::vector<int16_t> of_type(int16_t type) {
    std::vector<int16_t> out;
    for (int16_t z = pool_first(zones); z >= 0; z = pool_next(zones, z))
      if (zone(z)->type == type) out.push_back(z);
    return out;
  }
  // A text zone (mark 0) with a rectangular outline, in page pixels.
  int16_t text_zone(int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
    int16_t z = -1;
    EXPECT_EQ(zl_add_zone(zones, 0, 0, &z), 0);
    // The top edge is given from x1 back to x0 and the bottom one from x0 to x1, so that each ends
    // at the column where the other starts, as expect_closed demands of an outline.
    EXPECT_EQ(zl_add_edge(zones, edges, uint16_t(z), uint16_t(y0), uint16_t(x1), uint16_t(x0)), 0);
    EXPECT_EQ(zl_add_edge(zones, edges, uint16_t(z), uint16_t(y1), uint16_t(x0), uint16_t(x1)), 0);
    EXPECT_EQ(zl_zone_sort_edges(at, zone(z), edges), 0);
    az_mark(zone(z)) = kMarkBlocks;
    return z;
  }
  void frame_block(int32_t x0, int32_t x1, int32_t y0, int32_t y1, int16_t kind, int16_t children) {
    const int16_t b = pool_insert(blocks, kPoolAppend);
    BlockRecord* br = static_cast<BlockRecord*>(pool_item(blocks, b));
    // The pool keeps its list links inside the record, so they are saved across the wholesale
    // reset below; otherwise the block would drop out of the list.
    const int16_t prev = br->prev, next = br->next;
    *br = BlockRecord{};
    br->prev = prev, br->next = next;
    br->x0 = int16_t(x0), br->x1 = int16_t(x1), br->y0 = int16_t(y0), br->y1 = int16_t(y1);
    br->kind = kind;
    // Just the number of children is given. No child records exist, hence the -1 in first_child.
    br->child_count = children;
    br->first_child = -1;
  }
};

// The closed outline of a zone, edge by edge in walk order.
std::vector<ZoneEdge> outline(RecordPool* zones, RecordPool* edges, int16_t z) {
  std::vector<ZoneEdge> out;
  const ZoneRecord* zr = static_cast<ZoneRecord*>(pool_item(zones, z));
  for (int16_t e = zr->first_edge; e >= 0; e = static_cast<ZoneEdge*>(pool_item(edges, e))->next_walk)
    out.push_back(*static_cast<ZoneEdge*>(pool_item(edges, e)));
  return out;
}

void expect_closed(const std::vector<ZoneEdge>& o) {
  ASSERT_GE(o.size(), 2u);
  // Vertical sides are not stored: each is implied by an edge ending at the column where the next
  // one starts. The modulo ties the last edge back to the first.
  for (size_t i = 0; i < o.size(); ++i) EXPECT_EQ(o[i].x1, o[(i + 1) % o.size()].x0) << i;
}

TEST(GraphicZones, PictureWithAHoleIsOneZoneOfItsOuterBoundary) {
  ErrorCapture errors;
  Fixture f;
  f.fill(40, 120, 50, 150);
  f.fill(60, 100, 80, 120, false);  // a white hole wider than the smoothing closes
  ASSERT_EQ(az_graphic_zones(&f.ctx, 0, 3, &f.img, f.pictures, f.zones, f.edges), 0);
  const std::vector<int16_t> g = f.of_type(kZoneGraphic);
  ASSERT_EQ(g.size(), 1u);
  const ZoneRecord* z = f.zone(g[0]);
  // Columns 40 to 120 and rows 50 to 150, times 4, give 160 to 480 and 200 to 600.
  EXPECT_EQ(z->x0, 160);
  EXPECT_EQ(z->x1, 480);
  EXPECT_EQ(z->y0, 200);
  EXPECT_EQ(z->y1, 600);
  EXPECT_EQ(az_skew(f.zone(g[0])), 3);
  EXPECT_EQ(z->first_child, -1);
  expect_closed(outline(f.zones, f.edges, g[0]));
  EXPECT_TRUE(errors.reports().empty());
}

TEST(GraphicZones, ShapeOverlappingATextZoneIsCutBack) {
  ErrorCapture errors;
  Fixture f;
  f.fill(40, 160, 40, 160);
  f.text_zone(0, 800, 0, 400);  // covers the upper part of the shape (rows 0..100 reduced)
  ASSERT_EQ(az_graphic_zones(&f.ctx, 0, 0, &f.img, f.pictures, f.zones, f.edges), 0);
  const std::vector<int16_t> g = f.of_type(kZoneGraphic);
  ASSERT_EQ(g.size(), 1u);
  // The text zone ends at page row 400, so 396 leaves a tolerance of one reduced row, or 4 page
  // pixels.
  EXPECT_GE(f.zone(g[0])->y0, 396);  // below the text zone's inside
  EXPECT_EQ(f.zone(g[0])->y1, 640);
  expect_closed(outline(f.zones, f.edges, g[0]));
}

TEST(GraphicZones, TwoShapesGiveTwoZonesAndNoCandidatesGiveNone) {
  ErrorCapture errors;
  Fixture f;
  f.fill(10, 60, 10, 60);
  f.fill(120, 190, 120, 190);
  RecordPool* none = pool_create(f.at, 16, int16_t(sizeof(BlockRecord)));
  // The call with the empty candidate list comes first, while the zone list is still empty, so
  // that a count of 0 proves it added nothing.
  ASSERT_EQ(az_graphic_zones(&f.ctx, 0, 0, &f.img, none, f.zones, f.edges), 0);
  EXPECT_EQ(pool_count(f.zones), 0);
  pool_destroy(none);
  ASSERT_EQ(az_graphic_zones(&f.ctx, 0, 0, &f.img, f.pictures, f.zones, f.edges), 0);
  EXPECT_EQ(f.of_type(kZoneGraphic).size(), 2u);
}

TEST(FrameZones, KindsBecomeTypesAndInklessFramesGo) {
  ErrorCapture errors;
  Fixture f;
  // ruling image: a ruling line, a band, a framed region's frame; nothing under the fourth
  f.fill(10, 190, 10, 12);
  f.fill(10, 190, 30, 50);
  // Four lines one pixel thick outline columns 10 to 190 and rows 70 to 121, which is 40 to 760 by
  // 280 to 484 on the page.
  f.fill(10, 190, 70, 71), f.fill(10, 190, 120, 121), f.fill(10, 11, 70, 121), f.fill(189, 190, 70, 121);
  f.frame_block(40, 760, 40, 48, kBlockRuling, 0);       // ruling without text: type 3
  f.frame_block(40, 760, 120, 200, kBlockRuling, 2);     // band with lines: text, polarity flipped
  f.frame_block(40, 760, 280, 484, kBlockFramed, 1);     // framed region: table
  f.frame_block(40, 760, 600, 700, kBlockRuling, 0);     // no ink under it: deleted
  f.frame_block(40, 760, 720, 760, kBlockText, 3);       // a text block is no frame
  ASSERT_EQ(az_frame_zones(&f.ctx, 0, 5, &f.img, f.blocks, f.zones, f.edges, f.cells, f.lines, f.comps), 0);
  ASSERT_EQ(pool_count(f.zones), 3);
  // The zones are expected in the order of their blocks, so walking the list pairs each with its
  // frame.
  const int16_t z0 = pool_first(f.zones), z1 = pool_next(f.zones, z0), z2 = pool_next(f.zones, z1);
  EXPECT_EQ(f.zone(z0)->type, kZoneRuling);
  EXPECT_EQ(f.zone(z1)->type, kZoneText);
  EXPECT_EQ(az_polarity(f.zone(z1)), 1);
  EXPECT_EQ(f.zone(z2)->type, kZoneTable);
  EXPECT_EQ(az_polarity(f.zone(z2)), 0);
  for (int16_t z : {z0, z1, z2}) {
    EXPECT_EQ(az_mark(f.zone(z)), kMarkFrames);
    EXPECT_EQ(az_skew(f.zone(z)), 5);
    expect_closed(outline(f.zones, f.edges, z));
  }
  EXPECT_TRUE(errors.reports().empty());
}

TEST(GraphicZones, AllocationFailureIsReported) {
  ErrorCapture errors;
  Fixture f;
  f.fill(40, 120, 50, 150);
  // Set only after the fixture has created its pools, so that the failure hits the call under
  // test.
  MovingAllocator::fail_at(0);
  // EXPECT rather than ASSERT: an early return here would skip the reset on the next line and
  // leave failures switched on for later tests.
  EXPECT_EQ(az_graphic_zones(&f.ctx, 0, 0, &f.img, f.pictures, f.zones, f.edges), -1);
  MovingAllocator::fail_at(-1);
  EXPECT_TRUE(errors.has_code(563));
}

}  // namespace
