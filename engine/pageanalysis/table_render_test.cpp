// Rendered tables through the whole page layout: ruled and unruled tables set from
// FreeType glyphs at 300 dpi in a serif and a sans face (2 to 6 columns, 2 to 20 rows,
// empty cells, a header spanning every column, cells of two lines) must come back as one
// container of cells whose grid rows, columns and ruled sides are the fixture's own (tables
// of fewer than six cells as no container); an underlined heading keeps its underline as
// the underline of its characters. The fixtures are generated from a table of shapes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/pageanalysis/layout_driver.h"
#include "engine/pageanalysis/layout_testing.h"
#include "engine/pageanalysis/render_testing.h"
#include "engine/pageanalysis/table_grid.h"
#include "engine/testing/error_capture.h"
#include "engine/testing/moving_allocator.h"
#include "testing/missing.h"

namespace {

using zeltest::MovingAllocator;

const char* const kFaces[] = {"dejavu/DejaVuSerif.ttf", "liberation/LiberationSans-Regular.ttf"};

using Box = laytest::InkBox;
using laytest::set_text;

void fill(bitstest::Img* page, int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
  for (int32_t y = y0; y < y1; ++y)
    for (int32_t x = x0; x < x1; ++x) page->set(x, y, true);
}

// One table to render. Row 0 is a header across every column when `header` is set.
// Fewer than six cells make no table (the container is dissolved into text blocks).
struct Shape {
  const char* name;
  int32_t face, pixel_size, cols, rows;
  bool ruled, header;
  std::vector<std::pair<int32_t, int32_t>> empty;     // (row, col) left blank
  std::vector<std::pair<int32_t, int32_t>> two_line;  // (row, col) of two lines
};

// A cell of the container as the fixture implies it: every text line is a cell of its own,
// so a row holding a two-line cell is two grid rows (its one-line and empty cells in the
// upper one, empty cells below them in the lower one, no rule between the two). Grid rows
// and columns are separator indices: a cell in column c spans c..c+1.
struct WantCell {
  int32_t row, col0, col1;  // grid row, first and end column separators
  Box ink;                  // the line's ink; empty for an empty cell
  bool empty;
  int32_t border;
};

struct Fixture {
  bitstest::Img page{2480, 2600};
  std::vector<WantCell> cells;
};

bool listed(const std::vector<std::pair<int32_t, int32_t>>& v, int32_t r, int32_t c) {
  return std::find(v.begin(), v.end(), std::make_pair(r, c)) != v.end();
}

// The header's text: words added while it still fits `width`, measured by setting it.
std::string header_text(glyphgen::Renderer& r, int32_t size, int32_t width) {
  const char* const words[] = {"Quarterly", "figures", "of", "the", "survey", "by", "region", "and", "by",
                               "year", "with", "their", "totals", "for", "each", "of", "the", "four", "regions",
                               "and", "the", "change", "from", "the", "year", "before", "in", "every", "one"};
  std::string text;
  for (const char* w : words) {
    const std::string more = text.empty() ? w : text + " " + w;
    bitstest::Img scratch(2480, 4 * size);
    const Box b = set_text(r, size, 0, 2 * size, more, &scratch);
    if (b.x1 > width) break;
    text = more;
  }
  return text;
}

// Renders the table at the top left of a page: columns of equal width, rows as high as
// their lines, text set left in its cell (the header's across the whole table); a ruled
// table has a 3-pixel rule around every cell (none between the header's columns).
Fixture render_table(glyphgen::Renderer& r, const Shape& s) {
  Fixture f;
  const int32_t size = s.pixel_size, pitch = size * 13 / 10, pad = size * 2 / 3;
  const int32_t col_w = std::min(2200 / s.cols, 12 * size), left = 140, top = 160, rule = 3;
  const int32_t right = left + s.cols * col_w;
  std::vector<int32_t> row_y{top};
  int32_t grid_row = 0;
  for (int32_t row = 0; row < s.rows; ++row) {
    const int32_t y = row_y.back();
    int32_t lines = 1;
    for (int32_t c = 0; c < s.cols; ++c)
      if (listed(s.two_line, row, c)) lines = 2;
    row_y.push_back(y + 2 * pad + lines * pitch);
    const bool spans = s.header && row == 0;
    for (int32_t c = 0; c < s.cols && !(spans && c > 0); ++c) {
      const int32_t x = left + c * col_w + size / 2, base = y + pad + size;
      const int32_t full = s.ruled ? kCellRuledLeft | kCellRuledRight | kCellRuledTop | kCellRuledBottom : 0;
      const int32_t upper = lines == 2 ? full & ~kCellRuledBottom : full, lower = full & ~kCellRuledTop;
      WantCell cell{grid_row, c, spans ? s.cols : c + 1, Box{}, true, upper};
      if (!listed(s.empty, row, c)) {
        const std::string text = spans    ? header_text(r, size, right - left - size)
                                 : c == 0 ? "Item " + std::to_string(row * 3 + 1)
                                          : std::to_string(row * 47 + c * 13) + "." + std::to_string(c * 7 % 10);
        cell.ink = set_text(r, size, x, base, text, &f.page), cell.empty = false;
      }
      f.cells.push_back(cell);
      if (lines == 2) {
        WantCell below{grid_row + 1, c, c + 1, Box{}, true, lower};
        if (listed(s.two_line, row, c))
          below.ink = set_text(r, size, x, base + pitch, "and more", &f.page), below.empty = false;
        f.cells.push_back(below);
      }
    }
    grid_row += lines;
  }
  if (s.ruled) {
    for (int32_t y : row_y) fill(&f.page, left, right + rule, y, y + rule);
    for (int32_t c = 0; c <= s.cols; ++c) {
      const int32_t x = left + c * col_w, from = (s.header && c > 0 && c < s.cols) ? row_y[1] : top;
      fill(&f.page, x, x + rule, from, row_y.back() + rule);
    }
  }
  return f;
}

struct Driver {
  LayoutParams params{};
  LayoutContext ctx{};
  Driver() {
    LayoutInstanceValues v = lay_default_instance_values();
    lay_params_for_zoning(&v, &params);
    ctx = LayoutContext{MovingAllocator::table(), nullptr, &params, 0, 0};
  }
};

struct PageRegion : laytest::Region {
  PageRegion(int32_t w, int32_t h) : laytest::Region({{0, w, 0}, {h, 0, w}}) {}
};

class RenderedTables : public ::testing::Test {
 protected:
  zeltest::ErrorCapture errors_;
  void SetUp() override {
    MovingAllocator::reset();
    lay_driver_stages_reset();
  }
  void TearDown() override { EXPECT_EQ(MovingAllocator::live_blocks(), 0); }
};

bool inside(const CellRecord* k, const Box& b) {
  return b.cx() >= k->x0 && b.cx() <= k->x1 && b.cy() >= k->y0 && b.cy() <= k->y1;
}

// The one container of cells of the layout matches the fixture's cells.
void check_container(const LayLayout& out, const Fixture& f, bool table) {
  int16_t container = -1;
  int32_t containers = 0;
  for (int16_t b = pool_first(out.blocks); b >= 0; b = pool_next(out.blocks, b)) {
    const BlockRecord* br = lay_block(out.blocks, b);
    if ((br->kind & kBlockBitCells) && !(br->kind & kBlockBitGridPending)) container = b, ++containers;
  }
  ASSERT_EQ(containers, table ? 1 : 0);
  if (!table) return;
  std::vector<const CellRecord*> found;
  int32_t row0 = 1 << 30, col0 = 1 << 30;
  for (int16_t c = lay_block(out.blocks, container)->first_child; c >= 0;
       c = lay_rec<CellRecord>(out.cells, c)->next_cell) {
    found.push_back(lay_rec<CellRecord>(out.cells, c));
    row0 = std::min<int32_t>(row0, found.back()->first_row);
    col0 = std::min<int32_t>(col0, found.back()->first_col);
  }
  EXPECT_EQ(found.size(), f.cells.size());
  for (const WantCell& want : f.cells) {
    SCOPED_TRACE("grid row " + std::to_string(want.row) + " col " + std::to_string(want.col0));
    const CellRecord* got = nullptr;
    for (const CellRecord* k : found)
      if (want.empty ? k->line_count == 0 && k->first_row - row0 == want.row && k->first_col - col0 == want.col0
                     : inside(k, want.ink))
        got = k;
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->line_count, want.empty ? 0 : 1);
    EXPECT_EQ(got->first_row - row0, want.row);
    EXPECT_EQ(got->last_row - row0, want.row + 1);
    EXPECT_EQ(got->first_col - col0, want.col0);
    EXPECT_EQ(got->last_col - col0, want.col1);
    EXPECT_EQ(got->value, want.border);
  }
}

TEST_F(RenderedTables, ContainerGridMatchesTheFixture) {
  const std::vector<Shape> shapes = {
      {"ruled 2x2", 0, 42, 2, 2, true, false, {}, {}},
      {"ruled 2x3", 1, 50, 2, 3, true, false, {}, {}},
      {"ruled 3x5 header", 1, 42, 3, 5, true, true, {{2, 1}}, {}},
      {"ruled 4x8 two lines", 0, 50, 4, 8, true, false, {{3, 2}, {6, 0}}, {{1, 1}, {5, 3}}},
      {"ruled 6x20 header", 1, 42, 6, 20, true, true, {{4, 4}, {11, 5}, {17, 2}}, {{9, 0}}},
      {"unruled 2x4", 1, 50, 2, 4, false, false, {}, {}},
      {"unruled 3x10 header", 0, 42, 3, 10, false, true, {{5, 2}}, {}},
      {"unruled 5x12 two lines", 1, 42, 5, 12, false, false, {{2, 3}, {8, 1}}, {{6, 2}}},
      {"unruled 6x20", 0, 42, 6, 20, false, false, {{10, 3}}, {}},
  };
  glyphgen::Renderer faces[2];
  for (int32_t i = 0; i < 2; ++i)
    if (!faces[i].open(std::string("/usr/share/fonts/truetype/") + kFaces[i])) GLYPH_MISSING() << "no font " << kFaces[i];
  for (const Shape& s : shapes) {
    SCOPED_TRACE(s.name);
    Fixture f = render_table(faces[s.face], s);
    BitImage img{f.page.data(), int16_t(f.page.h), int16_t(f.page.w), int16_t(f.page.bpr), 300, 0};
    Driver d;
    PageRegion region(f.page.w, f.page.h);
    LayLayout out;
    ASSERT_EQ(lay_page_layout(&d.ctx, 0, &img, &img, region.zone(), region.edges, &out), 0);
    check_container(out, f, s.cols * s.rows >= 6);
    lay_layout_release(d.ctx.alloc, &out);
  }
}

// A heading with a 4-pixel rule under it, over a paragraph. A rule just under the base
// line, crossing the descenders, is the heading's underline: its letters are marked
// underlined and no ruling block is made. A rule a third of the size below the base line,
// clear of the heading's block, underlines nothing and is a ruling block of its own.
TEST_F(RenderedTables, UnderlinedHeadingKeepsItsUnderline) {
  struct Case {
    int32_t gap;  // rows from the base line to the rule's top
    bool underline;
  };
  const Case cases[] = {{2, true}, {5, true}, {16, false}};
  for (int32_t face = 0; face < 2; ++face) {
    glyphgen::Renderer r;
    if (!r.open(std::string("/usr/share/fonts/truetype/") + kFaces[face])) GLYPH_MISSING() << "no font " << kFaces[face];
    for (const Case& k : cases) {
      SCOPED_TRACE(std::string(kFaces[face]) + ", gap " + std::to_string(k.gap));
      bitstest::Img page(2480, 1200);
      const int32_t size = 50, base = 260;
      const Box heading = set_text(r, size, 200, base, "Results of the quality survey", &page);
      fill(&page, heading.x0, heading.x1, base + k.gap, base + k.gap + 4);
      const char* const para[] = {"The paragraph under the heading has three lines of text,",
                                  "set in the same face and size as the heading above it,",
                                  "and it ends here with a full stop."};
      Box body;
      for (int32_t i = 0; i < 3; ++i) {
        const Box b = set_text(r, 42, 200, 420 + 56 * i, para[i], &page);
        body.x0 = std::min(body.x0, b.x0), body.x1 = std::max(body.x1, b.x1);
        body.y0 = std::min(body.y0, b.y0), body.y1 = std::max(body.y1, b.y1);
      }
      BitImage img{page.data(), int16_t(page.h), int16_t(page.w), int16_t(page.bpr), 300, 0};
      Driver d;
      PageRegion region(page.w, page.h);
      LayLayout out;
      ASSERT_EQ(lay_page_layout(&d.ctx, 0, &img, &img, region.zone(), region.edges, &out), 0);
      int32_t letters = 0, underlined = 0, body_marked = 0, ruling_blocks = 0;
      for (int16_t c = pool_first(out.components); c >= 0; c = pool_next(out.components, c)) {
        const ComponentBox* cb = lay_comp(out.components, c);
        const int32_t cx = (cb->x0 + cb->x1) / 2, cy = (cb->y0 + cb->y1) / 2;
        if (cx > heading.x0 && cx < heading.x1 && cy > heading.y0 && cy < base && cb->y1 - cb->y0 > 8 &&
            cb->kind != kCompRulingPiece) {
          ++letters;
          if (cb->kind == kCompTextStack) ++underlined;
        }
        if (cx > body.x0 && cx < body.x1 && cy > body.y0 && cy < body.y1 && cb->kind == kCompTextStack) ++body_marked;
      }
      for (int16_t b = pool_first(out.blocks); b >= 0; b = pool_next(out.blocks, b))
        if (lay_block(out.blocks, b)->kind == kBlockRuling) ++ruling_blocks;
      EXPECT_GT(letters, 15);
      EXPECT_EQ(underlined, k.underline ? letters : 0);
      EXPECT_EQ(ruling_blocks, k.underline ? 0 : 1);
      EXPECT_EQ(body_marked, 0);
      lay_layout_release(d.ctx.alloc, &out);
    }
  }
}

}  // namespace
