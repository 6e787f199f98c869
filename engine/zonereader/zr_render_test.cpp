// The line pipeline on rendered text: several faces, 8 to 24 points at 300 dpi, roman and
// italic, touching pairs and broken letters.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/testing/moving_allocator.h"
#include "engine/zonereader/zr_line_comp.h"
#include "engine/zonereader/zr_render_testing.h"
#include "engine/zonereader/zr_text_zone.h"
#include "testing/missing.h"

using zeltest::MovingAllocator;
using zrtest::Comp;
using zrtest::LineRenderer;
using zrtest::RenderedLine;

namespace {

const int32_t kPoints[] = {8, 10, 12, 18, 24};

struct Pools {
  RecordPool* comps = nullptr;
  RecordPool* segs = nullptr;
  ~Pools() {
    if (segs) pool_destroy(segs);
    if (comps) pool_destroy(comps);
  }
};

// Components (and, with `split`, segments without a pitch) of a rendered line.
std::vector<Comp> components(const RenderedLine& l, int32_t cls, Pools* p, bool split = false) {
  const AllocatorTable* at = MovingAllocator::table();
  p->comps = pool_create(at, 8, int16_t(zr_component_record_size(l.image.rows)));
  EXPECT_EQ(zr_find_components(at, cls, l.image.bits.data(), l.image.rows, l.image.words, 0, l.image.width(),
                               p->comps),
            0);
  if (split) {
    p->segs = pool_create(at, 8, int16_t(sizeof(WordSegment)));
    EXPECT_EQ(zr_split_segments(at, 0, cls, l.image.rows, p->comps, p->segs), 0);
  }
  return zrtest::read_components(p->comps, l.image.rows);
}

std::string describe(const std::string& face, int32_t points) {
  return face.substr(face.find_last_of('/') + 1) + " " + std::to_string(points) + " pt";
}

class RenderedLines : public ::testing::Test {
 protected:
  void SetUp() override {
    MovingAllocator::reset();
    if (zrtest::line_test_faces(false).empty()) GLYPH_MISSING() << "no fonts";
  }
  void TearDown() override { MovingAllocator::reset(); }
};

}  // namespace

TEST_F(RenderedLines, EveryLetterIsOneComponent) {
  LineRenderer r;
  int32_t lines = 0;
  for (bool italic : {false, true})
    for (const std::string& face : zrtest::line_test_faces(italic)) {
      ASSERT_TRUE(r.open(face));
      for (int32_t pt : kPoints) {
        RenderedLine l;
        if (!r.render("lion quiz bud hex", LineRenderer::pixels(pt), 0, &l, 90)) continue;
        ++lines;
        Pools p;
        const std::vector<Comp> c = components(l, 0, &p);
        std::string got;
        for (const Comp& k : c) got += "[" + std::to_string(k.first) + "," + std::to_string(k.end) + ")";
        // Letters whose ink touches make one component.
        std::string want;
        for (size_t i = 0; i < l.text.size(); ++i) {
          if (!l.ink_end[i]) continue;
          const int32_t first = l.ink_first[i];
          int32_t end = l.ink_end[i];
          while (i + 1 < l.text.size() && l.ink_end[i + 1] && l.touch(i, i + 1)) end = std::max(end, l.ink_end[++i]);
          want += "[" + std::to_string(first) + "," + std::to_string(end) + ")";
        }
        EXPECT_EQ(got, want) << describe(face, pt);
      }
    }
  EXPECT_GT(lines, 20);
}

TEST_F(RenderedLines, TouchingPairsStayWholeAndHorizontalBreaksJoin) {
  LineRenderer r;
  const std::string face = zrtest::line_test_faces(false).front();
  ASSERT_TRUE(r.open(face));
  for (int32_t pt : kPoints) {
    const int32_t px = LineRenderer::pixels(pt);
    // Tracking pulls the pairs together until they touch: each pair is one component.
    for (const char* pair : {"rn", "fi", "ry", "rm"}) {
      RenderedLine l;
      ASSERT_TRUE(r.render(pair, px, -px / 8, &l, 90));
      if (!l.touch(0, 1)) continue;
      Pools p;
      const std::vector<Comp> c = components(l, 0, &p);
      ASSERT_EQ(c.size(), 1u) << pair << " " << describe(face, pt);
      EXPECT_EQ(c[0].first, std::min(l.ink_first[0], l.ink_first[1]));
      EXPECT_EQ(c[0].end, std::max(l.ink_end[0], l.ink_end[1]));
    }
    // A white band across the middle of every stroke of "lmH": the upper parts continue
    // down into the lower ones, whatever the class.
    RenderedLine l;
    ASSERT_TRUE(r.render("lmH", px, 0, &l, 90));
    const int32_t y0 = l.image.rows / 2, band = std::max(2, px / 20);
    for (int32_t y = y0; y < y0 + band; ++y)
      for (int32_t x = 0; x < l.image.width(); ++x)
        l.image.bits[size_t(y * l.image.words + zr_line_word(l.image.words, x))] &= ~zr_line_word_bit(x);
    for (int32_t cls : {0, 1}) {
      Pools p;
      EXPECT_EQ(components(l, cls, &p).size(), 3u) << describe(face, pt) << " class " << cls;
    }
  }
}

TEST_F(RenderedLines, SlantFollowsTheItalicAngle) {
  LineRenderer r;
  // Code 3k stands for a shear of e_k / 40 columns per row.
  const double steps[6] = {0, 2, 4, 6, 9, 11};
  for (bool italic : {false, true})
    for (const std::string& face : zrtest::line_test_faces(italic)) {
      ASSERT_TRUE(r.open(face));
      const double lean = 40.0 * std::tan(r.italic_angle() * M_PI / 180.0);
      int32_t want = 0;
      for (int32_t k = 1; k < 6; ++k)
        if (std::fabs(steps[k] - lean) < std::fabs(steps[want / 3] - lean)) want = 3 * k;
      for (int32_t pt : {10, 18}) {
        RenderedLine l;
        ASSERT_TRUE(r.render("Handling lilt dill HIM", LineRenderer::pixels(pt), 0, &l, 90));
        const int32_t code = zr_estimate_slant(MovingAllocator::table(), l.image.bits.data(), l.image.rows,
                                               l.image.words, 0, l.image.width());
        // Curved italic strokes lean less than the face's declared angle: one step either way
        // for most faces, two for Liberation Serif Italic (16.3 degrees declared, read as 9).
        EXPECT_LE(std::abs(code - want), 6) << describe(face, pt) << " angle " << r.italic_angle();
        if (italic) EXPECT_GE(code, 9) << describe(face, pt);
        else EXPECT_EQ(code, 0) << describe(face, pt);
      }
    }
}

TEST_F(RenderedLines, WordSegmentsFollowTheSpaces) {
  // Proportional faces split by the line's own threshold, fixed-pitch faces (the same
  // advance for 'i' and 'm') by their pitch. Every space between two words should end a
  // segment and no gap inside a word should; the threshold works from the gap histogram
  // alone, so the few letter pairs that leave a space-like gap (a descender hooking under
  // the letter before it, an italic overhang) may go either way.
  LineRenderer r;
  const std::string text = "The quick brown fox leaps over lazy dogs and then some";
  int32_t spaces = 0, spaces_found = 0, inner = 0, inner_split = 0, lines = 0;
  std::string misses;
  for (bool italic : {false, true})
    for (const std::string& face : zrtest::line_test_faces(italic)) {
      ASSERT_TRUE(r.open(face));
      for (int32_t pt : kPoints) {
        const int32_t px = LineRenderer::pixels(pt);
        const bool fixed = r.advance('i', px) == r.advance('m', px);
        RenderedLine l;
        ASSERT_TRUE(r.render(text, px, 0, &l, 90));
        Pools p;
        const AllocatorTable* at = MovingAllocator::table();
        p.comps = pool_create(at, 8, int16_t(zr_component_record_size(l.image.rows)));
        p.segs = pool_create(at, 8, int16_t(sizeof(WordSegment)));
        ASSERT_EQ(zr_find_components(at, 0, l.image.bits.data(), l.image.rows, l.image.words, 0, l.image.width(),
                                     p.comps),
                  0);
        ASSERT_EQ(zr_split_segments(at, fixed ? r.advance('n', px) : 0, 0, l.image.rows, p.comps, p.segs), 0);
        ++lines;
        // Segment starts against the boundaries between neighbouring characters.
        std::vector<int32_t> starts;
        for (int16_t s = pool_first(p.segs); s != -1; s = pool_next(p.segs, s))
          starts.push_back(zr_segment(p.segs, s)->first_col);
        size_t prev = 0;
        for (size_t i = 1; i < text.size(); ++i) {
          if (!l.ink_end[i]) continue;
          const bool space = l.word[i] != l.word[prev];
          bool split = false;
          for (int32_t s : starts) split = split || (s > l.ink_first[prev] && s <= l.ink_first[i] && s >= l.ink_end[prev] - 2);
          if (space) {
            ++spaces;
            spaces_found += split;
            if (!split) misses += " " + describe(face, pt) + " '" + text.substr(prev, i - prev + 1) + "'";
          } else {
            ++inner;
            inner_split += split;
            if (split) misses += " " + describe(face, pt) + " '" + text.substr(prev, 2) + "'";
          }
          prev = i;
        }
      }
    }
  printf("%d lines: %d of %d spaces found, %d of %d letter gaps split;%s\n", lines, spaces_found, spaces, inner_split,
         inner, misses.c_str());
  EXPECT_GE(spaces_found * 100, spaces * 98);
  EXPECT_LE(inner_split * 100, inner * 2);
}
