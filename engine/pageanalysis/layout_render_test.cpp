// Provisional lines of rendered paragraphs: text set from FreeType glyphs at 8 to 24 pt
// (300 dpi) in a serif and a sans face, labelled, measured and chained as region analysis
// does. Every printed line must come out as one line, in order, within its own rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/glyphgen/render.h"
#include "engine/bits/bitimage_testing.h"
#include "engine/pageanalysis/label.h"
#include "engine/pageanalysis/layout_lines.h"
#include "engine/pageanalysis/layout_testing.h"
#include "engine/pageanalysis/render_testing.h"
#include "engine/testing/moving_allocator.h"
#include "testing/missing.h"

namespace {

const char* const kParagraph[] = {
    "The first line of the paragraph holds words of all kinds,",
    "tall and short letters, digits like 1984 and some commas;",
    "the third line is a little shorter than the ones above it",
    "and the last line ends the text with a full stop.",
};

struct Band {
  int32_t top, bottom;  // rows of the line's ink
};

// Sets the paragraph on a page, lines 1.3 sizes apart.
std::vector<Band> set_paragraph(glyphgen::Renderer& r, int32_t size, bitstest::Img* page) {
  std::vector<Band> bands;
  int32_t base = 2 * size;
  for (const char* line : kParagraph) {
    const laytest::InkBox ink = laytest::set_text(r, size, size, base, line, page);
    bands.push_back({ink.y0, ink.y1});
    base += size * 13 / 10;
  }
  return bands;
}

TEST(RenderedParagraphs, EveryPrintedLineIsOneLine) {
  for (const char* face : {"dejavu/DejaVuSerif.ttf", "liberation/LiberationSans-Regular.ttf"}) {
    glyphgen::Renderer r;
    if (!r.open(std::string("/usr/share/fonts/truetype/") + face)) GLYPH_MISSING() << "no font " << face;
    for (int32_t pt : {8, 10, 12, 16, 20, 24}) {
      SCOPED_TRACE(std::string(face) + " " + std::to_string(pt) + " pt");
      zeltest::MovingAllocator::reset();
      const int32_t size = pt * 300 / 72;
      bitstest::Img page(size * 36, size * 9);
      const std::vector<Band> bands = set_paragraph(r, size, &page);
      laytest::Context ctx;
      RecordPool* comps =
          lay_components_in_rect(ctx.get(), 0, 0, page.data(), page.bpr, 0, page.w, 0, page.h, nullptr);
      ASSERT_NE(comps, nullptr);
      ASSERT_EQ(lay_sort_by_bottom(ctx.ctx.alloc, comps), 0);
      int32_t height = 0;
      ASSERT_EQ(lay_char_height(ctx.get(), comps, 0, page.w, 0, page.h, &height), 0);
      // Between the x-height and the cap height of the face.
      EXPECT_GT(height, size * 4 / 10);
      EXPECT_LT(height, size * 8 / 10);
      RecordPool* lines = pool_create(ctx.ctx.alloc, kLineGrowStep, int16_t(sizeof(LineRecord)));
      ASSERT_EQ(lay_build_lines(ctx.get(), lines, comps, 0, page.w, 0, page.h, height, 1, 1), 0);
      ASSERT_EQ(pool_count(lines), int16_t(bands.size()));
      size_t k = 0;
      for (int16_t l = pool_first(lines); l >= 0; l = pool_next(lines, l), ++k) {
        const LineRecord* line = lay_line(lines, l);
        EXPECT_EQ(line->y0, bands[k].top) << "line " << k;
        EXPECT_EQ(line->y1, bands[k].bottom) << "line " << k;
      }
      pool_destroy(lines);
      pool_destroy(comps);
      EXPECT_EQ(zeltest::MovingAllocator::live_blocks(), 0);
    }
  }
}

}  // namespace
