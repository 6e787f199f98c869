// The layout driver on synthetic pages of character-like blobs: lines and blocks found, the
// same layout through every turn of the page, skew measured and mapped back, every failure
// path released and reported.
#include "engine/pageanalysis/layout_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <vector>

#include "engine/pageanalysis/layout_testing.h"
#include "engine/testing/error_capture.h"

namespace {

using zeltest::MovingAllocator;

// A page of text-like rows: words of 12 x 20 "letters" 4 apart, words 16 apart, rows 40
// apart, in two paragraphs one above the other (one column), every row drawn with a slope.
struct BlobPage {
  int32_t width = 1200, height = 1000, bpr = 0;
  std::vector<uint8_t> bits;
  std::vector<std::array<int32_t, 4>> rows;  // x0 x1 y0 y1 of every printed row (unsheared)
  BlobPage(int32_t w, int32_t h) : width(w), height(h), bpr(bm_stride_for(w)) { bits.assign(size_t(bpr) * size_t(h), 0); }
  BlobPage(int32_t w, int32_t h, int32_t slope) : BlobPage(w, h) {
    auto paragraph = [&](int32_t top, int32_t count) {
      for (int32_t r = 0; r < count; ++r) row(r == 0 ? 160 : 120, r == count - 1 ? 600 : 1000, top + 40 * r, slope);
    };
    paragraph(150, 6);
    paragraph(500, 7);
  }
  // One row of words from x0 up to x_end at row y; the number of its letters.
  int32_t row(int32_t x0, int32_t x_end, int32_t y, int32_t slope = 0) {
    int32_t x = x0, k = 0;
    for (; x + 12 <= x_end; ++k) {
      letter(x, y + slope * x / 512, (k % 3 == 1) ? 26 : 20);
      x += (k % 5 == 4) ? 28 : 16;
    }
    rows.push_back({x0, x - 4, y, y + 20});
    return k;
  }
  void letter(int32_t x0, int32_t y0, int32_t h) {
    const int32_t top = h > 20 ? y0 - (h - 20) : y0;
    for (int32_t y = top; y < y0 + 20; ++y)
      for (int32_t x = x0; x < x0 + 12; ++x)
        if (y >= 0 && y < height && x >= 0 && x < width) bits[size_t(y) * size_t(bpr) + size_t(x / 8)] |= 0x80 >> (x % 8);
  }
  BitImage image() { return BitImage{bits.data(), int16_t(height), int16_t(width), int16_t(bpr), 300, 0}; }
};

struct Driver {
  LayoutParams params{};
  LayoutContext ctx{};
  explicit Driver(int32_t run_mode = 0) {
    LayoutInstanceValues v = lay_default_instance_values();
    v.run_mode = run_mode;
    lay_params_for_zoning(&v, &params);
    ctx = LayoutContext{MovingAllocator::table(), nullptr, &params, 0, 0};
  }
};

// The whole page as a region (the test region helper with the page rectangle).
struct PageRegion : laytest::Region {
  PageRegion(int32_t w, int32_t h) : laytest::Region({{0, w, 0}, {h, 0, w}}) {}
};

// Every line's box (the union of its components, page frame), sorted.
std::vector<std::array<int32_t, 5>> line_boxes(const LayLayout& out) {
  std::vector<std::array<int32_t, 5>> v;
  for (int16_t l = pool_first(out.lines); l >= 0; l = pool_next(out.lines, l)) {
    const LineRecord* line = lay_line(out.lines, l);
    std::array<int32_t, 5> b{32767, -32767, 32767, -32767, line->count};
    for (int16_t c = line->first; c >= 0; c = lay_comp(out.components, c)->next_member) {
      const ComponentBox* cb = lay_comp(out.components, c);
      b[0] = std::min<int32_t>(b[0], cb->x0), b[1] = std::max<int32_t>(b[1], cb->x1);
      b[2] = std::min<int32_t>(b[2], cb->y0), b[3] = std::max<int32_t>(b[3], cb->y1);
    }
    v.push_back(b);
  }
  std::sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a[2] != b[2] ? a[2] < b[2] : a[0] < b[0]; });
  return v;
}

class LayoutDriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MovingAllocator::reset();
    lay_driver_stages_reset();
  }
  void TearDown() override {
    lay_driver_stages_reset();
    EXPECT_EQ(MovingAllocator::live_blocks(), 0);
  }
};

TEST_F(LayoutDriverTest, PageOfRowsGivesOneLinePerRowInTwoBlocks) {
  BlobPage page(1200, 1000, 0);
  BitImage img = page.image();
  Driver d;
  PageRegion region(page.width, page.height);
  LayLayout out;
  ASSERT_EQ(lay_page_layout(&d.ctx, 0, &img, &img, region.zone(), region.edges, &out), 0);
  EXPECT_EQ(out.skew, 0);
  EXPECT_EQ(out.orientation, 0);
  EXPECT_EQ(out.frame_width, 1200);
  EXPECT_EQ(out.frame_height, 1000);
  EXPECT_EQ(out.hrulings, nullptr);
  ASSERT_NE(out.reduced, nullptr);
  EXPECT_EQ(out.reduced->height, 250);
  EXPECT_EQ(out.reduced->width, 300);
  const auto lines = line_boxes(out);
  ASSERT_EQ(lines.size(), page.rows.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i][0], page.rows[i][0]) << i;
    EXPECT_EQ(lines[i][1], page.rows[i][1]) << i;
    EXPECT_LE(lines[i][2], page.rows[i][2]) << i;
    EXPECT_EQ(lines[i][3], page.rows[i][3]) << i;
  }
  // Two paragraphs 70 rows apart stay two text blocks, each holding its rows' lines.
  int32_t text_blocks = 0, lines_in_blocks = 0;
  for (int16_t b = pool_first(out.blocks); b >= 0; b = pool_next(out.blocks, b)) {
    const BlockRecord* br = lay_block(out.blocks, b);
    if (br->kind != kBlockText) continue;
    ++text_blocks;
    for (int16_t l = br->first_child; l >= 0; l = lay_line(out.lines, l)->next_line) ++lines_in_blocks;
  }
  EXPECT_EQ(text_blocks, 2);
  EXPECT_EQ(lines_in_blocks, int32_t(page.rows.size()));
  lay_layout_release(d.ctx.alloc, &out);
}

// A page of text rows above a photograph binarised into letter-sized blobs (heights 7 to 29,
// scattered): the blobs become a picture candidate over the photograph, no line lies in it,
// and the text rows keep their lines.
TEST_F(LayoutDriverTest, PhotographOfLetterSizedBlobsIsAPictureAndNoText) {
  BlobPage page(1200, 1000);
  for (int32_t r = 0; r < 6; ++r) page.row(120, 1000, 100 + 40 * r);
  uint32_t seed = 99;
  auto next = [&](uint32_t n) { return (seed = seed * 1103515245u + 12345u) / 65536u % n; };
  const int32_t px0 = 200, px1 = 800, py0 = 480, py1 = 880;
  for (int32_t i = 0; i < 260; ++i) {
    const int32_t x = px0 + int32_t(next(uint32_t(px1 - px0 - 12))), y = py0 + int32_t(next(uint32_t(py1 - py0 - 30)));
    page.letter(x, y + int32_t(next(10)), 20 + int32_t(next(10)) - int32_t(next(14)));
  }
  BitImage img = page.image();
  Driver d;
  PageRegion region(page.width, page.height);
  LayLayout out;
  ASSERT_EQ(lay_page_layout(&d.ctx, 0, &img, &img, region.zone(), region.edges, &out), 0);
  for (const auto& l : line_boxes(out)) {
    const bool inside = l[0] < px1 && l[1] > px0 && l[2] < py1 && l[3] > py0;
    EXPECT_FALSE(inside) << "line x " << l[0] << ".." << l[1] << " y " << l[2] << ".." << l[3];
  }
  EXPECT_EQ(line_boxes(out).size(), 6u);
  ASSERT_NE(out.pictures, nullptr);
  bool covered = false;
  for (int16_t c = pool_first(out.pictures); c >= 0; c = pool_next(out.pictures, c)) {
    const BlockRecord* p = lay_block(out.pictures, c);
    covered |= p->x0 <= px0 + 16 && p->x1 >= px1 - 16 && p->y0 <= py0 + 16 && p->y1 >= py1 - 48;
  }
  EXPECT_TRUE(covered);
  lay_layout_release(d.ctx.alloc, &out);
}

// A tagged list: tags in a column of their own, 100 or more pixels left of the text they
// tag, on the row of its first line. Each tag and the text of its row come out as one line.
TEST_F(LayoutDriverTest, HangingTagsReadAcrossToTheirText) {
  BlobPage page(1400, 600);
  const std::vector<std::array<int32_t, 3>> items{{250, 100, 2}, {300, 200, 2}, {220, 300, 3}};  // tag end, row, lines
  for (const auto& it : items) {
    page.row(120, it[0], it[1]);
    for (int32_t k = 0; k < it[2]; ++k) page.row(400, 1300, it[1] + 40 * k);
  }
  BitImage img = page.image();
  Driver d;
  PageRegion region(page.width, page.height);
  LayLayout out;
  ASSERT_EQ(lay_page_layout(&d.ctx, 0, &img, &img, region.zone(), region.edges, &out), 0);
  const auto lines = line_boxes(out);
  ASSERT_EQ(lines.size(), 7u);
  for (const auto& it : items) {
    const auto l = std::find_if(lines.begin(), lines.end(), [&](const auto& b) { return b[2] <= it[1] && it[1] < b[3]; });
    ASSERT_NE(l, lines.end());
    EXPECT_EQ((*l)[0], 120) << "row " << it[1];
    EXPECT_GT((*l)[1], 1250) << "row " << it[1];
  }
  lay_layout_release(d.ctx.alloc, &out);
}

// Three columns 400 wide, 100 apart, their rows side by side: a short heading over the first
// column, on the row of the second column's first line, and short last lines of paragraphs
// stay in their own columns; no text block reaches over a gutter.
TEST_F(LayoutDriverTest, ColumnsStayApartBesideShortLines) {
  BlobPage page(1700, 700);
  page.row(100, 290, 100);
  for (int32_t r = 0; r < 8; ++r) page.row(100, r == 3 ? 200 : 500, 200 + 40 * r);
  for (int32_t r = 0; r < 10; ++r) page.row(600, r == 4 ? 700 : 1000, 100 + 40 * r);
  for (int32_t r = 0; r < 10; ++r) page.row(1100, 1500, 100 + 40 * r);
  BitImage img = page.image();
  Driver d;
  PageRegion region(page.width, page.height);
  LayLayout out;
  ASSERT_EQ(lay_page_layout(&d.ctx, 0, &img, &img, region.zone(), region.edges, &out), 0);
  int32_t text_blocks = 0;
  for (int16_t b = pool_first(out.blocks); b >= 0; b = pool_next(out.blocks, b)) {
    const BlockRecord* br = lay_block(out.blocks, b);
    if (br->kind != kBlockText) continue;
    ++text_blocks;
    EXPECT_EQ((br->x0 - 50) / 500, (br->x1 - 50) / 500) << "block x " << br->x0 << ".." << br->x1;
  }
  EXPECT_GE(text_blocks, 3);
  lay_layout_release(d.ctx.alloc, &out);
}

// The page turned by each quarter turn and laid out with the orientation that turns it
// back gives the upright page's lines; run mode 2 (right to left) changes nothing here.
TEST_F(LayoutDriverTest, TurnedPageGivesTheUprightLayout) {
  BlobPage page(1200, 1000, 0);
  BitImage img = page.image();
  PageRegion region(page.width, page.height);
  Driver upright;
  LayLayout ref;
  ASSERT_EQ(lay_page_layout(&upright.ctx, 0, &img, &img, region.zone(), region.edges, &ref), 0);
  const auto want = line_boxes(ref);
  lay_layout_release(upright.ctx.alloc, &ref);
  // Page turned by `turn`; the orientation that turns it back.
  const std::array<std::array<int32_t, 2>, 4> cases{{{kTurnCw, 1}, {kTurn180, 2}, {kTurnCcw, 3}, {0, 0}}};
  for (int32_t run_mode : {0, 2})
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << "turn " << c[0] << " run mode " << run_mode);
      const AllocatorTable* at = MovingAllocator::table();
      BitImage* turned = c[0] == kTurnCw ? bm_turn_cw(at, &img) : c[0] == kTurn180 ? bm_turn_180(at, &img)
                         : c[0] == kTurnCcw ? bm_turn_ccw(at, &img) : bm_copy(at, &img);
      ASSERT_NE(turned, nullptr);
      std::vector<uint8_t> rows(turned->rows, turned->rows + size_t(turned->bytes_per_row) * size_t(turned->height));
      BitImage t{rows.data(), turned->height, turned->width, turned->bytes_per_row, 300, 0};
      eng_block_free(at, turned);
      PageRegion tr(t.width, t.height);
      Driver d(run_mode);
      d.params.preset_orientation = int16_t(c[1]);
      LayLayout out;
      ASSERT_EQ(lay_page_layout(&d.ctx, 0, &t, &t, tr.zone(), tr.edges, &out), 0);
      EXPECT_EQ(out.orientation, c[1]);
      EXPECT_EQ(out.frame_width, 1200);
      EXPECT_EQ(out.frame_height, 1000);
      EXPECT_EQ(line_boxes(out), want);
      lay_layout_release(d.ctx.alloc, &out);
    }
}

// With automatic orientation the test's answer turns the page: an upside-down page found
// upside down gives the upright lines.
TEST_F(LayoutDriverTest, AutomaticOrientationTurnsByTheTestsAnswer) {
  BlobPage page(1200, 1000, 0);
  BitImage img = page.image();
  PageRegion region(page.width, page.height);
  Driver upright;
  LayLayout ref;
  ASSERT_EQ(lay_page_layout(&upright.ctx, 0, &img, &img, region.zone(), region.edges, &ref), 0);
  const auto want = line_boxes(ref);
  lay_layout_release(upright.ctx.alloc, &ref);
  std::vector<uint8_t> rows(page.bits.size());
  int32_t bpr = 0;
  ASSERT_EQ(bm_turn_rows_180(page.bits.data(), page.width, page.height, page.bpr, rows.data(), int32_t(rows.size()),
                             &bpr), 0);
  BitImage turned{rows.data(), int16_t(page.height), int16_t(page.width), int16_t(bpr), 300, 0};
  lay_driver_stages()->orientation_test = [](const LayoutContext*, const uint8_t*, int32_t, int32_t,
                                             RecordPool*) { return 2; };
  Driver d;
  d.params.auto_orientation = 1;
  LayLayout out;
  ASSERT_EQ(lay_page_layout(&d.ctx, 0, &turned, &turned, region.zone(), region.edges, &out), 0);
  EXPECT_EQ(out.orientation, 2);
  EXPECT_EQ(line_boxes(out), want);
  lay_layout_release(d.ctx.alloc, &out);
}

// Rows drawn falling to the right by 20/512 are found as one line each, the slope is measured, and
// the components come back in the page frame.
TEST_F(LayoutDriverTest, SkewedRowsAreFoundAndMappedBack) {
  BlobPage page(1200, 1000, 20);
  BitImage img = page.image();
  Driver d;
  PageRegion region(page.width, page.height);
  LayLayout out;
  ASSERT_EQ(lay_page_layout(&d.ctx, 0, &img, &img, region.zone(), region.edges, &out), 0);
  EXPECT_NEAR(out.skew, -20, 2);  // the slope counts rising to the right as positive
  const auto lines = line_boxes(out);
  EXPECT_EQ(lines.size(), page.rows.size());
  // Every component of a line is one of the page's own components, in place.
  laytest::Context lc;
  RecordPool* fresh = lay_components_in_rect(lc.get(), 0, 0, page.bits.data(), page.bpr, 0, page.width, 0,
                                             page.height, nullptr);
  ASSERT_NE(fresh, nullptr);
  std::set<std::array<int32_t, 4>> truth;
  for (int16_t c = pool_first(fresh); c >= 0; c = pool_next(fresh, c)) {
    const ComponentBox* b = lay_comp(fresh, c);
    truth.insert({b->x0, b->x1, b->y0, b->y1});
  }
  pool_destroy(fresh);
  int32_t checked = 0;
  for (int16_t l = pool_first(out.lines); l >= 0; l = pool_next(out.lines, l))
    for (int16_t c = lay_line(out.lines, l)->first; c >= 0; c = lay_comp(out.components, c)->next_member, ++checked) {
      const ComponentBox* b = lay_comp(out.components, c);
      EXPECT_TRUE(truth.count({b->x0, b->x1, b->y0, b->y1})) << b->x0 << " " << b->y0;
    }
  EXPECT_GT(checked, 500);
  lay_layout_release(d.ctx.alloc, &out);
}

// A failing stage fails the layout with its own code and the driver's, and every list and
// image made so far is released; so does every failed allocation.
// A table ruled with dotted rules (dots 3 x 2, one every 6 pixels), a row of words close
// under each rule in each of its cells. The rules' dots are not text: they are found as
// rulings that make one framed region, and the text lines hold the letters and no dot
// (left among the text, the dots were read into the lines and no frame was found).
TEST_F(LayoutDriverTest, DottedRulesFrameATableAndLeaveItsTextWhole) {
  BlobPage page(1200, 700);
  auto dots = [&](int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
    for (int32_t y = y0; y <= y1; y += (y1 > y0 ? 6 : 1))
      for (int32_t x = x0; x <= x1; x += (x1 > x0 ? 6 : 1))
        for (int32_t k = 0; k < 6; ++k) {
          const int32_t px = x + k % 3, py = y + k / 3;
          page.bits[size_t(py) * size_t(page.bpr) + size_t(px / 8)] |= 0x80 >> (px % 8);
        }
  };
  const int32_t xs[] = {100, 500, 800, 1100}, ys[] = {100, 140, 180, 220, 260, 300};
  for (const int32_t y : ys) dots(xs[0], xs[3], y, y);
  for (const int32_t x : xs) dots(x, x, ys[0], ys[5]);
  int32_t letters = 0;
  for (int32_t r = 0; r + 1 < 6; ++r)
    for (int32_t c = 0; c + 1 < 4; ++c) letters += page.row(xs[c] + 12, xs[c + 1] - 40, ys[r] + 12);
  BitImage img = page.image();
  Driver d;
  PageRegion region(page.width, page.height);
  LayLayout out;
  ASSERT_EQ(lay_page_layout(&d.ctx, 0, &img, &img, region.zone(), region.edges, &out), 0);
  int32_t framed = 0;
  for (int16_t b = pool_first(out.blocks); b >= 0; b = pool_next(out.blocks, b))
    framed += (lay_block(out.blocks, b)->kind & kBlockBitFrame) != 0;
  EXPECT_GE(framed, 1);
  int32_t in_lines = 0;
  for (const auto& line : line_boxes(out)) in_lines += line[4];
  EXPECT_EQ(in_lines, letters);
  lay_layout_release(d.ctx.alloc, &out);
}

TEST_F(LayoutDriverTest, FailuresReleaseEverythingAndReport) {
  BlobPage page(600, 500, 0);
  BitImage img = page.image();
  PageRegion region(page.width, page.height);
  struct Case {
    void (*arm)(LayDriverStages*);
    int32_t code, outer;
  };
  const Case cases[] = {
      {[](LayDriverStages* s) { s->regroup_frames = [](const LayoutContext*, int32_t, RecordPool*, RecordPool*,
                                                        RecordPool*, RecordPool*) { return -1; }; },
       kLayErrRegroupFrames, kLayErrAnalyse},
      {[](LayDriverStages* s) { s->fill_band_blocks = [](const LayoutContext*, RecordPool*, RecordPool*) { return -1; }; },
       kLayErrSettleFrames, kLayErrAnalyse},
      {[](LayDriverStages* s) { s->drop_orphan_rulings = [](RecordPool*, RecordPool*) { return -1; }; },
       kLayErrTextBlocks, kLayErrAnalyse},
      {[](LayDriverStages* s) {
         s->page_pitch = [](const LayoutContext*, RecordPool*, RecordPool*, RecordPool*, RecordPool*) { return -1; };
       },
       kLayErrPitch, kLayErrLinesBlocks},
  };
  for (const Case& c : cases) {
    zeltest::ErrorCapture errors;
    lay_driver_stages_reset();
    c.arm(lay_driver_stages());
    Driver d;
    LayLayout out;
    EXPECT_EQ(lay_page_layout(&d.ctx, 0, &img, &img, region.zone(), region.edges, &out), -1);
    EXPECT_TRUE(errors.has_code(c.code)) << c.code;
    EXPECT_TRUE(errors.has_code(c.outer)) << c.code;
    EXPECT_EQ(out.blocks, nullptr);
    EXPECT_EQ(out.components, nullptr);
    EXPECT_EQ(out.reduced, nullptr);
  }
  lay_driver_stages_reset();
  const int32_t base = MovingAllocator::live_blocks();
  // An orientation outside 0..3 fails without a report of the driver's own.
  {
    zeltest::ErrorCapture errors;
    Driver d;
    d.params.preset_orientation = 5;
    LayLayout out;
    EXPECT_EQ(lay_page_layout(&d.ctx, 0, &img, &img, region.zone(), region.edges, &out), -1);
    EXPECT_EQ(MovingAllocator::live_blocks(), base);
  }
  // Every allocation of a whole run failing in turn.
  Driver d;
  MovingAllocator::fail_at(-1);
  const int32_t before = MovingAllocator::allocations();
  LayLayout out;
  ASSERT_EQ(lay_page_layout(&d.ctx, 0, &img, &img, region.zone(), region.edges, &out), 0);
  lay_layout_release(d.ctx.alloc, &out);
  const int32_t total = MovingAllocator::allocations() - before;
  ASSERT_GT(total, 10);
  for (int32_t n = 0; n < total; ++n) {
    zeltest::ErrorCapture errors;
    MovingAllocator::fail_at(n);
    LayLayout failed;
    const int32_t r = lay_page_layout(&d.ctx, 0, &img, &img, region.zone(), region.edges, &failed);
    MovingAllocator::fail_at(-1);
    if (r == 0) {
      lay_layout_release(d.ctx.alloc, &failed);
    } else {
      EXPECT_EQ(failed.components, nullptr) << n;
      EXPECT_FALSE(errors.reports().empty()) << n;
    }
    EXPECT_EQ(MovingAllocator::live_blocks(), base) << n;
  }
}

}  // namespace
