/*
 * Checks the removal of connected ink components from 1-bit images. Drawn or random pages go
 * through the callback form, which asks for each component whether to erase it, and the reported
 * boxes and counts are compared with a plain flood fill written here. The threshold form is
 * compared pixel by pixel with an expected page. A counting allocator then makes chosen
 * allocations fail, to check the return value, the reported codes and that no block stays
 * allocated.
 */
#include "app/images/run_components.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

#include "app/images/deskew_test_page.h"
#include "app/images/image_host.h"
#include "engine/testing/moving_allocator.h"

using namespace deskewtest;
using zeltest::MovingAllocator;

namespace {

// Borrows the rows of b instead of copying them, so a removal edits b itself and b must outlive
// the result. The sizes are narrowed to 16 bits, which limits test pages to 65535 in each
// direction.
RotImage view(Bits& b) { return RotImage{b.rows.data(), uint16_t(b.height), uint16_t(b.width), uint16_t(b.stride)}; }

using Comp = std::tuple<int32_t, int32_t, int32_t, int32_t, int32_t>;  // start, end, top, bottom, pixels

struct Seen {
  std::vector<Comp> comps;
  // A component has at least one pixel, so -1 makes collect keep everything until a test raises
  // it.
  int32_t erase_at_most = -1;
};

// Answers 1 to have the component erased and 0 to keep it. The box ends are exclusive, as in the
// flood fill below.
int32_t collect(void* ctx, int32_t start, int32_t end, int32_t top, int32_t bottom, int32_t pixels) {
  auto* s = static_cast<Seen*>(ctx);
  s->comps.emplace_back(start, end, top, bottom, pixels);
  return pixels <= s->erase_at_most ? 1 : 0;
}

std::vector<Comp> components_of(Bits& b) {
  Seen seen;
  EXPECT_EQ(0, rot_remove_selected_components(rot_heap_allocator(), collect, &seen, 0, view(b)));
  // Sorted so that the comparison does not depend on the order in which components are completed.
  std::sort(seen.comps.begin(), seen.comps.end());
  return seen.comps;
}

// Reference labelling: 8-connected flood fill.
std::vector<Comp> flood_components(const Bits& b) {
  std::vector<uint8_t> done(size_t(b.width) * size_t(b.height));
  std::vector<Comp> out;
  std::vector<std::pair<int32_t, int32_t>> stack;
  for (int32_t y = 0; y < b.height; ++y)
    for (int32_t x = 0; x < b.width; ++x) {
      if (!b.get(x, y) || done[size_t(y) * size_t(b.width) + size_t(x)]) continue;
      int32_t x0 = x, x1 = x + 1, y0 = y, y1 = y + 1, n = 0;
      stack.push_back({x, y});
      // Marked when pushed, not when popped; otherwise several neighbours could push the same
      // pixel and n would count it more than once.
      done[size_t(y) * size_t(b.width) + size_t(x)] = 1;
      while (!stack.empty()) {
        auto [px, py] = stack.back();
        stack.pop_back();
        ++n;
        x0 = std::min(x0, px), x1 = std::max(x1, px + 1), y0 = std::min(y0, py), y1 = std::max(y1, py + 1);
        for (int32_t dy = -1; dy <= 1; ++dy)
          for (int32_t dx = -1; dx <= 1; ++dx) {
            const int32_t qx = px + dx, qy = py + dy;
            // The neighbour can lie at -1 or at the width or height, so get must run first and
            // answer false there; only then is the index into done valid.
            if (!b.get(qx, qy) || done[size_t(qy) * size_t(b.width) + size_t(qx)]) continue;
            done[size_t(qy) * size_t(b.width) + size_t(qx)] = 1;
            stack.push_back({qx, qy});
          }
      }
      out.emplace_back(x0, x1, y0, y1, n);
    }
  std::sort(out.begin(), out.end());
  return out;
}

// A global because the report callback has no context argument; tests clear it before each run
// they inspect.
std::vector<int32_t> g_reports;
int32_t capture_report(int32_t group, int32_t severity, int32_t code) {
  EXPECT_EQ(kRotErrGroup, group);
  EXPECT_EQ(0xC0, severity);
  g_reports.push_back(code);
  return 0;
}

}  // namespace

TEST(RunComponents, ShapesJoinAsEightConnected) {
  Bits b(40, 20);
  b.set(5, 1);  // two pixels touching at a corner
  b.set(6, 2);
  b.fill(10, 3, 12, 12);  // a U: two arms joined by the bottom bar
  b.fill(18, 3, 20, 12);
  b.fill(10, 12, 20, 14);
  b.fill(30, 17, 33, 20);  // touches the last row
  // Fill ends are exclusive: each arm is 2 by 9 pixels, 18, and the bar 10 by 2, 20, so the U
  // counts 56 as one component.
  const std::vector<Comp> want = {Comp{5, 7, 1, 3, 2}, Comp{10, 20, 3, 14, 18 + 18 + 20}, Comp{30, 33, 17, 20, 9}};
  EXPECT_EQ(want, components_of(b));
}

TEST(RunComponents, SelectedWalkMatchesFloodFill) {
  // Random ink of several densities: many merges, forks and holes.
  for (uint32_t seed : {1u, 2u, 3u}) {
    // A width of 203 is no multiple of 8, so the last used byte of a row is only partly image.
    Bits b(203, 97);
    uint32_t s = seed;
    for (int32_t y = 0; y < b.height; ++y)
      for (int32_t x = 0; x < b.width; ++x) {
        s = s * 1103515245u + 12345u;
        // Gives about 40, 50 and 60 percent ink for seeds 1, 2 and 3. The upper bits are taken
        // because the low bits of such a generator repeat after short periods.
        if ((s >> 16) % 100 < 30 + 10 * seed) b.set(x, y);
      }
    EXPECT_EQ(flood_components(b), components_of(b)) << seed;
  }
}

TEST(RunComponents, SelectedTestDecidesOncePerComponent) {
  TextPage page = make_text_page(300, 200, 3);
  Bits b = page.bits;
  b.fill(5, 5, 8, 8);  // a 9-pixel speck
  Seen seen;
  seen.erase_at_most = 9;
  ASSERT_EQ(0, rot_remove_selected_components(rot_heap_allocator(), collect, &seen, 0, view(b)));
  std::sort(seen.comps.begin(), seen.comps.end());
  Bits with_speck = page.bits;
  with_speck.fill(5, 5, 8, 8);
  // Compares whole lists, so a component offered twice would show up as an extra entry.
  EXPECT_EQ(flood_components(with_speck), seen.comps);
  // Holds only while every component of the text page has more than 9 pixels, since a smaller one
  // would be erased with the speck.
  EXPECT_EQ(page.bits.rows, b.rows);
}

TEST(RunComponents, DespeckleRemovesExactlyTheSmallSpecks) {
  const TextPage page = make_text_page(600, 400, 5);
  Bits b = page.bits;
  Bits expected = page.bits;
  // Specks of known sizes in the margins: 1, 2, 4, 9, 20 pixels go, 21 and 30 stay.
  struct Speck {
    int32_t x, y, w, h;
  };
  // The last speck ends at row 400, the page's bottom edge, and has 5 x 4 = 20 pixels, exactly the
  // limit, so it must go.
  const Speck specks[] = {{4, 4, 1, 1},   {20, 4, 2, 1},  {40, 4, 2, 2},     {60, 4, 3, 3},
                          {80, 4, 4, 5},  {100, 4, 3, 7}, {120, 4, 5, 6},    {200, 396, 5, 4}};
  for (const Speck& s : specks) {
    b.fill(s.x, s.y, s.x + s.w, s.y + s.h);
    if (s.w * s.h > 20) expected.fill(s.x, s.y, s.x + s.w, s.y + s.h);
  }
  // An 'i': a stem with a 3-pixel dot above it, not touching.
  b.fill(300, 10, 302, 30);
  // The dot is in row 6 and the stem starts at row 10, so they are separate components: the dot
  // goes, and the stem with 2 x 20 = 40 pixels stays.
  b.fill(300, 6, 303, 7);
  expected.fill(300, 10, 302, 30);
  ASSERT_EQ(0, rot_remove_small_components(rot_heap_allocator(), 20, 0, view(b)));
  EXPECT_EQ(expected.rows, b.rows);
}

TEST(RunComponents, ColourOneFillsSmallHoles) {
  Bits b(32, 16);
  b.fill(2, 2, 9, 9);
  Bits hole = b;
  // Clears bits by hand, bit 7 being the leftmost: x = 4 clears 0x08 of byte 0.
  for (int32_t y = 4; y < 7; ++y)
    for (int32_t x = 4; x < 7; ++x) hole.rows[size_t(y) * hole.stride + size_t(x >> 3)] &= uint8_t(~(0x80 >> (x & 7)));
  Bits kept = hole;
  ASSERT_EQ(0, rot_remove_small_components(rot_heap_allocator(), 8, 1, view(kept)));
  EXPECT_EQ(hole.rows, kept.rows);  // 9 white pixels > 8
  ASSERT_EQ(0, rot_remove_small_components(rot_heap_allocator(), 9, 1, view(hole)));
  EXPECT_EQ(b.rows, hole.rows);  // filled black; the white background is far larger
}

TEST(RunComponents, EmptyImageIsLeftAlone) {
  Bits b(64, 10);
  EXPECT_TRUE(components_of(b).empty());
  ASSERT_EQ(0, rot_remove_small_components(rot_heap_allocator(), 100, 0, view(b)));
  EXPECT_EQ(0, b.black());
}

TEST(RunComponents, FailuresAreReportedAndReleased) {
  ImageHost host{nullptr, nullptr, capture_report, nullptr};
  img_set_host(&host);
  Bits b = make_text_page(200, 120, 9).bits;
  Seen seen;
  struct Case {
    int32_t fail_at;
    int32_t code;
  };
  // The codes tie the first allocation to the buffers and the second to the pool; changing the
  // allocation order in the implementation changes this table.
  for (const Case c : {Case{0, kRotErrBuffers}, Case{1, kRotErrPool}}) {
    MovingAllocator::reset();
    g_reports.clear();
    MovingAllocator::fail_at(c.fail_at);
    EXPECT_EQ(-1, rot_remove_selected_components(MovingAllocator::table(), collect, &seen, 0, view(b)));
    EXPECT_EQ(std::vector<int32_t>{c.code}, g_reports);
    EXPECT_EQ(0, MovingAllocator::live_blocks());
    // The threshold filter reports through the same host.
    MovingAllocator::reset();
    g_reports.clear();
    MovingAllocator::fail_at(c.fail_at);
    EXPECT_EQ(-1, rot_remove_small_components(MovingAllocator::table(), 20, 0, view(b)));
    EXPECT_EQ(std::vector<int32_t>{c.code}, g_reports);
    EXPECT_EQ(0, MovingAllocator::live_blocks());
  }
  // Every allocation failing in turn: -1, one report (a record that cannot be added is
  // followed by the row's code), nothing left allocated.
  bool record_failure_seen = false;
  // Has no upper bound of its own: it ends once n is past the last allocation the run makes, so
  // that nothing fails and the call returns 0.
  for (int32_t n = 0;; ++n) {
    MovingAllocator::reset();
    g_reports.clear();
    MovingAllocator::fail_at(n);
    const int32_t r = rot_remove_selected_components(MovingAllocator::table(), collect, &seen, 0, view(b));
    EXPECT_EQ(0, MovingAllocator::live_blocks()) << n;
    if (r == 0) break;
    ASSERT_EQ(-1, r);
    if (g_reports == std::vector<int32_t>{kRotErrRecord, kRotErrRow})
      record_failure_seen = true;
    else
      EXPECT_TRUE(g_reports == std::vector<int32_t>{kRotErrPool} || g_reports == std::vector<int32_t>{kRotErrBuffers}) << n;
  }
  // Makes sure the loop really reached a failure while a record was being added, not just the two
  // early ones.
  EXPECT_TRUE(record_failure_seen);
  MovingAllocator::reset();
  img_set_host(nullptr);
}

// A cell of 0 stands for no block. Freeing puts the cell back to 0, after which a second free, a
// realloc or an unlock answers -1, while alloc and realloc otherwise answer the size asked for.
TEST(RunComponents, HeapAllocatorCells) {
  const AllocatorTable* at = rot_heap_allocator();
  MemCell a = 0, b = 0;
  ASSERT_EQ(16, at->alloc(&a, 16));
  ASSERT_EQ(8, at->alloc(&b, 8));
  EXPECT_NE(a, b);
  EXPECT_NE(nullptr, at->lock(&a));
  EXPECT_EQ(64, at->realloc(&a, 64));
  EXPECT_EQ(0, at->unlock(&a));
  EXPECT_EQ(0, at->free(&a));
  EXPECT_EQ(0u, a);
  EXPECT_EQ(-1, at->free(&a));
  EXPECT_EQ(-1, at->realloc(&a, 4));
  EXPECT_EQ(-1, at->unlock(&a));
  EXPECT_EQ(0, at->free(&b));
}
