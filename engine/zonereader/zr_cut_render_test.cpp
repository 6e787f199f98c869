// Cut paths on rendered touching pairs: pairs such as "rn", "fi", "ry" and "mm" laid out
// with FreeType at 300 dpi, as printed and thickened, their tracking tightened until the
// two letters' own ink touches, read by the line pipeline into one piece (components,
// segment, boundary chain, crop) and cut with the piece's cost map. A cut counts as right
// when, in every row, it lies within one pixel of the true boundary: no pixel of either
// letter's own ink is more than one pixel on the wrong side of the cut. The first cut is
// the cheapest column near the middle, which in a pair like "rn" may be the inside of the
// "n" (an arch is as cheap to cross as the joint of the two letters, and stems merged side
// by side are never cheap); the cut pass asks the same map again when the parts read
// badly, so the share within the first three cuts is printed beside the share of first
// cuts, per face. ZR_CUT_DEBUG=1 draws every cut that is not right.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/testing/moving_allocator.h"
#include "engine/zonereader/zr_cut_costs.h"
#include "engine/zonereader/zr_cut_testing.h"
#include "testing/missing.h"

using zeltest::MovingAllocator;
using zrtest::LineRenderer;
using zrtest::RenderedLine;

namespace {

const char* const kPairs[] = {"rn", "fi", "ry", "mm", "nn", "rm", "ri", "ln", "rt", "om", "ur", "tt", "ck", "hn"};
const int32_t kPoints[] = {10, 12, 18};

constexpr int32_t kRequests = 3;

struct Outcome {
  int32_t pairs = 0, cut = 0;
  int32_t right[kRequests] = {};  // right at the first, second, third request
  int32_t first() const { return right[0]; }
  int32_t any() const { return right[0] + right[1] + right[2]; }
  void add(const Outcome& o) {
    pairs += o.pairs;
    cut += o.cut;
    for (int32_t k = 0; k < kRequests; ++k) right[k] += o.right[k];
  }
};

// Reads the pair as the pipeline would and cuts its single piece. False when the rendering
// did not give one piece.
bool cut_pair(const RenderedLine& l, Outcome* o) {
  const AllocatorTable* at = MovingAllocator::table();
  zrtest::Piece p;
  if (!zrtest::read_single_piece(l, &p)) return false;
  ++o->pairs;
  const int32_t margin = std::max(3, (p.line_height + 4) / 8);
  CutCostMap* m = zr_build_cut_costs(at, p.slant, p.bits.data(), p.rows, p.width, p.line_height, margin);
  if (!m) return true;
  std::vector<int16_t> left(size_t(p.rows), 0), right(size_t(p.rows), int16_t(p.width));
  std::vector<int16_t> pa(left.size()), pb(left.size());
  int32_t max_a = 0, min_b = 0;
  // The first cut, then the next ones the map offers (the re-cuts of a piece that still
  // reads badly); the lattice chooses among them by their readings.
  for (int32_t request = 0; request < kRequests; ++request) {
    if (zr_find_cut_path(m, 0, left.data(), p.width, right.data(), pa.data(), pb.data(), &max_a, &min_b) != 1) break;
    if (request == 0) ++o->cut;
    for (size_t y = 0; y < pa.size(); ++y) {
      EXPECT_GE(pa[y], -1);
      EXPECT_LE(pb[y], p.width + 1);
    }
    // Right when no pixel of either letter's own ink lies more than one pixel on the wrong
    // side of the cut in its row.
    const int32_t lw = 32 * l.image.words;
    int32_t wrong = 0;
    for (int32_t k = 0; k < 2; ++k)
      for (int32_t q : l.ink[size_t(k)]) {
        const int32_t y = q / lw - p.top, x = q % lw - p.origin;
        if (y < 0 || y >= p.rows) continue;
        if (k == 0 && x > pa[size_t(y)]) ++wrong;
        if (k == 1 && x < pb[size_t(y)] - 1) ++wrong;
      }
    if (wrong == 0) {
      ++o->right[request];
      break;
    }
    if (std::getenv("ZR_CUT_DEBUG")) {
      std::printf("%s: %d pixels on the wrong side\n", l.text.c_str(), wrong);
      for (int32_t y = 0; y < p.rows; ++y) {
        for (int32_t x = 0; x < p.width; ++x) {
          const bool cut = x == pa[size_t(y)] || x == pb[size_t(y)];
          std::putchar(cut ? (p.get(x, y) ? 'X' : '|') : (p.get(x, y) ? '#' : '.'));
        }
        std::putchar('\n');
      }
    }
  }
  zr_free_cut_costs(at, m);
  return true;
}

}  // namespace

TEST(RenderedPairs, TouchingPairsAreCutAtTheirBoundary) {
  MovingAllocator::reset();
  Outcome all;
  for (bool italic : {false, true}) {
    for (const std::string& face : zrtest::line_test_faces(italic)) {
      LineRenderer r;
      if (!r.open(face)) continue;
      // As printed, and thickened like a heavy scan (a pixel is black from a quarter of
      // coverage on).
      for (int32_t threshold : {128, 64}) {
        Outcome o;
        for (int32_t pt : kPoints) {
          const int32_t px = LineRenderer::pixels(pt);
          for (const char* pair : kPairs) {
            // Tighten until the two letters' own ink touches.
            for (int32_t tracking = 0; tracking > -px / 3; --tracking) {
              RenderedLine l;
              if (!r.render(pair, px, tracking, &l, threshold)) break;
              if (!l.touch(0, 1)) continue;
              cut_pair(l, &o);
              break;
            }
          }
        }
        if (o.pairs == 0) continue;
        std::printf("%-34s %s%s pairs %3d cut %3d, first cut right %3d (%3.0f%%), within %d cuts %3d (%3.0f%%)\n",
                    face.substr(face.find_last_of('/') + 1).c_str(), italic ? "italic" : "roman ",
                    threshold < 128 ? " thick" : "      ", o.pairs, o.cut, o.first(), 100.0 * o.first() / o.pairs,
                    kRequests, o.any(), 100.0 * o.any() / o.pairs);
        all.add(o);
      }
    }
  }
  if (all.pairs == 0) GLYPH_MISSING() << "no fonts";
  std::printf("all faces: pairs %d cut %d, first cut right %d (%.1f%%), within %d cuts %d (%.1f%%)\n", all.pairs,
              all.cut, all.first(), 100.0 * all.first() / all.pairs, kRequests, all.any(),
              100.0 * all.any() / all.pairs);
  // Floors under what the faces give today, so a broken cost map fails loudly.
  EXPECT_GE(100 * all.cut, 99 * all.pairs);
  EXPECT_GE(10 * all.first(), 3 * all.pairs);
  EXPECT_GE(10 * all.any(), 4 * all.pairs);
  EXPECT_EQ(MovingAllocator::live_blocks(), 0);
}
