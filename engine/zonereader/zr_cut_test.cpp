// The segment cutting pipeline on small line images: boundary chains from components,
// grey clearance, crops of curved spans, cut boundaries, the widest touching span and the
// driver's order of passes and its failures (passes built elsewhere replaced by doubles).
#include "engine/zonereader/zr_cut.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/testing/error_capture.h"
#include "engine/testing/moving_allocator.h"

using zeltest::MovingAllocator;

namespace {

// A line image in the zone reader's layout (row bytes reversed) drawn from a picture.
struct Line {
  // A row holds words * 32 columns, so the image may be wider than the picture, with the spare
  // columns left white.
  int32_t rows = 0, words = 0;
  std::vector<uint32_t> bits;
  // The picture must have at least one row, since the width is taken from its first row, and no
  // later row may be wider than the words that width rounds up to.
  explicit Line(const std::vector<std::string>& pic) {
    rows = static_cast<int32_t>(pic.size());
    // Rounded up to whole 32-bit words: 38 columns give (38 + 31) / 32 = 2 words, and 32 columns
    // give 1.
    words = (static_cast<int32_t>(pic[0].size()) + 31) / 32;
    bits.assign(static_cast<size_t>(rows * words), 0);
    for (int32_t y = 0; y < rows; ++y)
      for (size_t x = 0; x < pic[static_cast<size_t>(y)].size(); ++x)
        if (pic[static_cast<size_t>(y)][x] == '#')
          zr_line_set_pixel(&bits[static_cast<size_t>(y * words)], words, static_cast<int32_t>(x));
  }
};

// A component as a half-open box: end and bottom are one past the last column and row. The gap is
// stored as given and not worked out from the neighbours, so a test must state a value that fits
// its own columns.
struct Comp {
  int16_t first, end, top, bottom, gap;
  std::vector<int16_t> left, right;  // per row; empty: the whole box
};

// Holds the two pieces of global state these tests share, the counting allocator and the table of
// cut stages, at a known start before each test and checks for leaks after it.
struct CutTest : ::testing::Test {
  void SetUp() override {
    MovingAllocator::reset();
    zr_cut_stages_reset();
  }
  // The stages are put back here too, so doubles installed by one test cannot run in tests outside
  // this fixture.
  void TearDown() override {
    zr_cut_stages_reset();
    // Each pool and crop a test receives must be freed before its body ends, or the test fails
    // here. This also covers failure paths in which the called code has to free its own partial
    // work.
    EXPECT_EQ(MovingAllocator::live_blocks(), 0);
  }
  const AllocatorTable* at() { return MovingAllocator::table(); }

  // A component pool and a segment over them, in order.
  RecordPool* components(int32_t rows, const std::vector<Comp>& list, WordSegment* seg) {
    RecordPool* pool = pool_create(at(), 8, static_cast<int16_t>(zr_component_record_size(rows)));
    *seg = WordSegment{};
    // -1 ends the component list, and it stays in place when the list is empty.
    seg->first_comp = -1;
    int16_t prev = -1;
    for (const Comp& c : list) {
      const int16_t n = pool_insert(pool, kPoolAppend);
      // The record is looked up by index after the insert, and prev is kept as an index for the
      // same reason: no record pointer has to survive a later insert.
      LineComponent* r = zr_component(pool, n);
      r->first_col = c.first;
      r->end_col = c.end;
      r->top = c.top;
      r->bottom = c.bottom;
      r->gap = c.gap;
      r->cut_col = r->cut_row = 0;
      r->next_in_seg = -1;
      // Every row gets an edge, also rows outside top and bottom. Without per-row edges the box
      // sides are used, which gives straight boundaries with zero insets.
      for (int32_t y = 0; y < rows; ++y) {
        zr_comp_left_ink(r)[y] = c.left.empty() ? c.first : c.left[static_cast<size_t>(y)];
        zr_comp_right_ink(r, rows)[y] = c.right.empty() ? c.end : c.right[static_cast<size_t>(y)];
      }
      // The first record becomes the head of the list; each later one is hung on its predecessor,
      // so list order is the order in the argument.
      if (prev < 0) seg->first_comp = n;
      else zr_component(pool, prev)->next_in_seg = n;
      prev = n;
      seg->comp_count++;
    }
    // The segment's limits come from the first and last entries, not from a minimum and maximum,
    // so components must be listed from left to right.
    seg->first_col = list.empty() ? 0 : list.front().first;
    seg->end_col = list.empty() ? 0 : list.back().end;
    // The driver test expects the bounds 0-28 in its merge calls, so look at that test again when
    // either number changes.
    seg->line_height = 16;
    seg->width_limit = 28;
    return pool;
  }
  // Collects the indices in link order, which is reading order and not order of insertion: a cut
  // boundary added later shows up between its neighbours. A negative index ends the walk, so an
  // empty pool gives an empty vector.
  std::vector<int16_t> chain(RecordPool* b) {
    std::vector<int16_t> v;
    for (int16_t i = pool_first(b); i >= 0; i = pool_next(b, i)) v.push_back(i);
    return v;
  }
};

}  // namespace

TEST_F(CutTest, SingleComponentGivesTwoStraightBoundaries) {
  WordSegment seg;
  RecordPool* comps = components(8, {{5, 12, 1, 7, 0, {}, {}}}, &seg);
  Line line({std::string(40, '.')});
  RecordPool* b = zr_build_boundary_chain(at(), nullptr, line.bits.data(), 8, 2, &seg, comps);
  ASSERT_NE(b, nullptr);
  const auto v = chain(b);
  ASSERT_EQ(v.size(), 2u);
  SegmentBoundary* first = zr_boundary(b, v[0]);
  SegmentBoundary* last = zr_boundary(b, v[1]);
  // An end boundary has a component on one side only, so both its limits fall on the same column:
  // 5 and 5 before the component, 12 and 12 after it.
  EXPECT_EQ(first->left_end, 5);
  EXPECT_EQ(first->right_start, 5);
  EXPECT_EQ(last->left_end, 12);
  EXPECT_EQ(last->right_start, 12);
  EXPECT_EQ(first->right_top, 1);
  EXPECT_EQ(last->left_bottom, 7);
  // A new chain carries no candidates yet: the index of the first is -1 and the count is 0.
  EXPECT_EQ(first->first_cand, -1);
  EXPECT_EQ(last->cand_count, 0);
  for (int32_t y = 0; y < 8; ++y) {
    EXPECT_EQ(zr_right_insets(first, 8)[y], 0);
    EXPECT_EQ(zr_left_insets(last)[y], 0);
  }
  pool_destroy(b);
  pool_destroy(comps);
}

// A left inset is left_end minus the left piece's edge in that row; a right inset is the right
// piece's edge minus right_start. In row 3 that is 10 - 6 = 4 and 8 - 6 = 2. Both are held to
// left_end - right_start, so row 5's 10 - 4 = 6 becomes 4.
TEST_F(CutTest, GapsGiveStraightBoundariesAndOverlapsKeepLimitedCurves) {
  const int32_t rows = 6;
  // A leaning piece over columns 0-9 whose right edge runs from 10 (top) to 4 (bottom), and
  // a piece over columns 6-14 whose left edge runs from 12 (top) to 6 (bottom); then a
  // third piece after a gap.
  Comp a{0, 10, 0, 6, 0, {0, 0, 0, 0, 0, 0}, {10, 9, 8, 6, 5, 4}};
  Comp c{6, 14, 0, 6, 1, {12, 11, 10, 8, 7, 6}, {14, 14, 14, 14, 14, 14}};
  Comp d{20, 25, 0, 6, 6, {}, {}};
  WordSegment seg;
  RecordPool* comps = components(rows, {a, c, d}, &seg);
  Line line({std::string(32, '.'), std::string(32, '.'), std::string(32, '.'), std::string(32, '.'),
             std::string(32, '.'), std::string(32, '.')});
  RecordPool* b = zr_build_boundary_chain(at(), nullptr, line.bits.data(), rows, 1, &seg, comps);
  ASSERT_NE(b, nullptr);
  const auto v = chain(b);
  ASSERT_EQ(v.size(), 4u);
  SegmentBoundary* mid = zr_boundary(b, v[1]);
  EXPECT_EQ(mid->left_end, 10);
  EXPECT_EQ(mid->right_start, 6);
  // The gap is the one stored with the right-hand component, here 1, even though the two boxes
  // overlap by four columns.
  EXPECT_EQ(mid->gap, 1);
  // No grey image was passed, so the clearance stays at its highest value.
  EXPECT_EQ(mid->clearance, 255);
  // Raw insets 0,1,2,4,5,6 (left) and 6,5,4,2,1,0 (right), limited to the overlap of 4.
  const std::vector<int32_t> left = {0, 1, 2, 4, 4, 4}, right = {4, 4, 4, 2, 1, 0};
  for (int32_t y = 0; y < rows; ++y) {
    EXPECT_EQ(zr_left_insets(mid)[y], left[static_cast<size_t>(y)]) << y;
    EXPECT_EQ(zr_right_insets(mid, rows)[y], right[static_cast<size_t>(y)]) << y;
  }
  SegmentBoundary* gap = zr_boundary(b, v[2]);
  EXPECT_EQ(gap->left_end, 14);
  EXPECT_EQ(gap->right_start, 20);
  // Columns 14-19 are empty between the two pieces, which is the stored gap of 6.
  EXPECT_EQ(gap->gap, 6);
  for (int32_t y = 0; y < rows; ++y) {
    EXPECT_EQ(zr_left_insets(gap)[y], 0);
    EXPECT_EQ(zr_right_insets(gap, rows)[y], 0);
  }
  pool_destroy(b);
  pool_destroy(comps);
}

TEST_F(CutTest, InsetsBeyondAByteSaturate) {
  const int32_t rows = 3;
  // A long bar under a stroke at its right end: in the top rows the left edge lies 300
  // columns in. It overlaps its left neighbour by more than 255 columns.
  Comp a{0, 310, 0, 3, 0, {}, {}};
  // The top rows have a raw inset of 302 - 2 = 300. The overlap is 310 - 2 = 308, so that limit
  // does not apply and only the byte range does. Plain truncation to eight bits would give 300 -
  // 256 = 44, a wrong but believable inset.
  Comp c{2, 330, 0, 3, 1, {302, 302, 2}, {330, 330, 330}};
  WordSegment seg;
  RecordPool* comps = components(rows, {a, c}, &seg);
  std::vector<uint32_t> image(static_cast<size_t>(rows * 11), 0);
  RecordPool* b = zr_build_boundary_chain(at(), nullptr, image.data(), rows, 11, &seg, comps);
  ASSERT_NE(b, nullptr);
  SegmentBoundary* mid = zr_boundary(b, chain(b)[1]);
  EXPECT_EQ(zr_right_insets(mid, rows)[0], 255);
  EXPECT_EQ(zr_right_insets(mid, rows)[2], 0);
  pool_destroy(b);
  pool_destroy(comps);
}

// The clearance is the best value, over all paths from the top row to the bottom row, of the
// darkest pixel on the path; a step goes one row down and at most one column sideways. For {200,
// 90, 40, 250} the four paths give 40, 200, 40 and 90, so the answer is 200.
TEST(CutClearance, ClearestPathThroughTheBox) {
  struct Case {
    int32_t rows, width;
    std::vector<uint8_t> box;
    int32_t clearance;
  } cases[] = {
      {2, 3, {255, 255, 255, 255, 255, 255}, 255},
      {2, 3, {255, 255, 255, 0, 0, 0}, 0},             // a black row blocks every path
      {3, 3, {255, 0, 0, 0, 255, 0, 0, 0, 255}, 255},  // a white diagonal
      {3, 3, {255, 0, 0, 0, 0, 200, 0, 0, 255}, 0},    // two columns apart: no step reaches
      {2, 2, {200, 90, 40, 250}, 200},                 // 200 then 250: as dark as 200
      {1, 1, {7}, 7},
  };
  for (Case& c : cases) EXPECT_EQ(zr_grey_clearance(c.box.data(), c.rows, c.width), c.clearance);
}

TEST_F(CutTest, GreyGapsGetTheirClearance) {
  const int32_t rows = 4, words = 1, lw = 32;
  // Both gaps are four columns wide, 4-7 and 12-15, so only the grey values can make their
  // clearances differ.
  Comp a{0, 4, 0, 4, 0, {}, {}}, c{8, 12, 0, 4, 4, {}, {}}, d{16, 20, 0, 4, 4, {}, {}};
  WordSegment seg;
  RecordPool* comps = components(rows, {a, c, d}, &seg);
  std::vector<uint8_t> grey(static_cast<size_t>(rows * lw), 255);
  // Gap 4-7 has a white channel at column 6; gap 12-15 is blocked by a row of 30s.
  for (int32_t y = 0; y < rows; ++y)
    for (int32_t x : {4, 5, 7}) grey[static_cast<size_t>(y * lw + x)] = 40;
  // Row 2 is dark across the whole gap, so each path has to cross a 30 there, however white the
  // other rows are.
  for (int32_t x = 12; x < 16; ++x) grey[static_cast<size_t>(2 * lw + x)] = 30;
  std::vector<uint32_t> image(static_cast<size_t>(rows * words), 0);
  RecordPool* b = zr_build_boundary_chain(at(), grey.data(), image.data(), rows, words, &seg, comps);
  ASSERT_NE(b, nullptr);
  const auto v = chain(b);
  EXPECT_EQ(zr_boundary(b, v[0])->clearance, 255);  // the ends keep 255
  // Column 6 can be followed straight down at 255, so the 40s beside it do not count.
  EXPECT_EQ(zr_boundary(b, v[1])->clearance, 255);
  EXPECT_EQ(zr_boundary(b, v[2])->clearance, 30);
  EXPECT_EQ(zr_boundary(b, v[3])->clearance, 255);
  pool_destroy(b);
  // No memory for the clearance box: 373 and nothing held.
  zeltest::ErrorCapture errors;
  MovingAllocator::fail_at(2);  // pool header, pool data, then the first box
  // By the time the box cannot be allocated the pool already exists, so the builder has to free it
  // itself; the caller gets only a null pointer.
  EXPECT_EQ(zr_build_boundary_chain(at(), grey.data(), image.data(), rows, words, &seg, comps), nullptr);
  EXPECT_TRUE(errors.has_code(373));
  MovingAllocator::fail_at(-1);
  pool_destroy(comps);
}

// Dirt standing far over a letter is cleared from its crop; a dot or mark close over its
// body, or one as heavy as the body it stands over, is kept.
TEST_F(CutTest, CropClearsDirtFarOverTheBody) {
  const std::string e(16, '.');
  const std::vector<std::string> u = {"..##......##....", "..##......##....", "..##......##....",
                                      "..##......##....", "..##......##....", "..##......##....",
                                      "..###....###....", "...########.....", "....#####.#....."};
  const std::vector<std::string> stroke(9, "......##........");
  // The mark and the body are separated by 5, 2, 3 and 3 blank rows in the four cases, and only
  // the first mark is to be cleared.
  struct Case {
    const char* name;
    std::vector<std::string> top;   // rows over the body
    std::vector<std::string> body;
    bool cleared;
  } cases[] = {
      {"speck far over a u", {"......##........", "......##........", e, e, e, e, e}, u, true},
      {"dot close over a stroke", {"......##........", "......##........", e, e}, stroke, false},
      {"speck close over a u", {"......##........", e, e, e}, u, false},
      {"a semicolon's dot", {"......##........", "......##........", e, e, e},
       {"......##........", "......##........", "......##........", ".......#........", ".......#........",
        "......#........."},
       false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> pic(c.top);
    pic.insert(pic.end(), c.body.begin(), c.body.end());
    // The number of rows over the body is kept, because the check below has to tell ink of the
    // mark from ink of the body.
    const int32_t rows = static_cast<int32_t>(pic.size()), top_rows = static_cast<int32_t>(c.top.size());
    Line line(pic);
    WordSegment seg;
    // Mark and body lie in one component that covers all rows, so the chain cannot separate them
    // and any clearing is done by the crop.
    RecordPool* comps = components(rows, {{2, 12, 0, int16_t(rows), 0, {}, {}}}, &seg);
    RecordPool* b = zr_build_boundary_chain(at(), nullptr, line.bits.data(), rows, 1, &seg, comps);
    ASSERT_NE(b, nullptr);
    const auto v = chain(b);
    // The two ends are moved out to columns 0 and 16, the full picture width, so no ink is lost at
    // the sides and a missing mark means it was cleared.
    zr_boundary(b, v[0])->right_start = 0;
    zr_boundary(b, v[1])->left_end = 16;
    ZrCrop crop;
    ASSERT_EQ(zr_crop_piece(at(), nullptr, line.bits.data(), rows, 1, b, v[0], v[1], &crop), 0) << c.name;
    uint32_t over = 0, body = 0;
    for (int32_t y = 0; y < rows; ++y) (y < top_rows ? over : body) |= crop.bits[y];
    EXPECT_EQ(over == 0, c.cleared) << c.name;
    // Without this check a crop that wiped everything would pass the case where the speck must go.
    EXPECT_NE(body, 0u) << c.name;
    zr_crop_free(at(), &crop);
    pool_destroy(b);
    pool_destroy(comps);
  }
}

// Follows one crop through its steps: the span's columns narrowed by each row's insets, the speck
// cleared, empty columns trimmed and the rest moved to column 0. Crop column x is therefore line
// column x + 4 in the checks below.
TEST_F(CutTest, CropFollowsTheInsetsTrimsAndLeftAligns) {
  Line line({
      "......................................",
      "....##....####........................",
      "....##....####........................",
      "....##...#####........................",
      "....##..###.##........................",
      "....#######.##........................",
      "......................................",
      "......................................",
      "..........................#...........",  // a speck two rows below, cleared by the trim
  });
  // Boundary L ends the span's left at column 3 with an inset reaching column 6 in row 5
  // (the bar's end belongs to the left piece); R ends the span at column 30.
  WordSegment seg;
  RecordPool* comps = components(9, {{4, 15, 1, 6, 0, {}, {}}}, &seg);
  RecordPool* b = zr_build_boundary_chain(at(), nullptr, line.bits.data(), 9, 2, &seg, comps);
  ASSERT_NE(b, nullptr);
  const auto v = chain(b);
  SegmentBoundary* L = zr_boundary(b, v[0]);
  L->right_start = 3;
  zr_right_insets(L, 9)[5] = 4;  // row 5 starts at column 7
  zr_boundary(b, v[1])->left_end = 30;
  // The grey image is 100 everywhere, so any 255 in the crop was written by the crop itself as
  // white.
  std::vector<uint8_t> grey(static_cast<size_t>(9 * 64), 100);
  ZrCrop crop;
  ASSERT_EQ(zr_crop_piece(at(), grey.data(), line.bits.data(), 9, 2, b, v[0], v[1], &crop), 0);
  // The span starts at column 3, so one empty column is trimmed in front of the ink.
  EXPECT_EQ(crop.left_trim, 1);  // leftmost ink at column 4
  EXPECT_EQ(crop.width, 10);     // columns 4-13
  // In a crop the leftmost pixel is the highest bit of the row's word, unlike the line image with
  // its reversed row bytes.
  auto px = [&](int32_t y, int32_t x) { return (crop.bits[y] >> (31 - x)) & 1u; };
  EXPECT_EQ(px(1, 0), 1u);
  EXPECT_EQ(px(5, 0), 0u);  // left of row 5's start
  // Crop column 3 is line column 7, the first one row 5 still owns; the line's ink at columns 4-6
  // is left out.
  EXPECT_EQ(px(5, 3), 1u);
  EXPECT_EQ(crop.bits[8], 0u);  // the speck is gone
  // Ten columns fill the top ten bits, so the mask covers the other 22.
  for (int32_t y = 0; y < 9; ++y) EXPECT_EQ(crop.bits[y] & 0x003FFFFFu, 0u) << y;  // nothing past the width
  // Grey rows are packed at the crop's own width of 10 bytes, not at the line's 64.
  EXPECT_EQ(crop.grey[5 * 10 + 0], 255);  // outside row 5's range
  EXPECT_EQ(crop.grey[5 * 10 + 3], 100);
  // A span without ink fails quietly.
  zeltest::ErrorCapture errors;
  // The span now covers columns 0-3, while the ink starts at column 4. The call returns -1 but
  // reports no error, so a caller can tell an empty span from a real failure.
  zr_boundary(b, v[1])->left_end = 4;
  L->right_start = 0;
  EXPECT_EQ(zr_crop_piece(at(), nullptr, line.bits.data(), 9, 2, b, v[0], v[1], &crop), -1);
  EXPECT_TRUE(errors.reports().empty());
  zr_crop_free(at(), &crop);
  pool_destroy(b);
  pool_destroy(comps);
}

// The first path gives the last column of the left part and the second the first column of the
// right part, both relative to the origin and one entry per ink row.
TEST_F(CutTest, CutBoundaryFromTwoPaths) {
  WordSegment seg;
  RecordPool* comps = components(6, {{10, 30, 0, 6, 0, {}, {}}}, &seg);
  std::vector<uint32_t> image(6, 0);
  RecordPool* b = zr_build_boundary_chain(at(), nullptr, image.data(), 6, 1, &seg, comps);
  const auto v = chain(b);
  const int16_t a[3] = {5, 7, 6}, bb[3] = {6, 8, 9};  // ink rows 2-4, origin 10
  const int16_t n = zr_insert_cut_boundary(2, 5, 6, 10, b, v[1], a, bb);
  ASSERT_GE(n, 0);
  EXPECT_EQ(chain(b), (std::vector<int16_t>{v[0], n, v[1]}));
  SegmentBoundary* s = zr_boundary(b, n);
  // left_end is the origin plus the largest entry of the first path, 10 + 7; right_start is the
  // origin plus the smallest entry of the second, 10 + 6.
  EXPECT_EQ(s->left_end, 17);
  EXPECT_EQ(s->right_start, 16);
  EXPECT_EQ(s->gap, 0);
  EXPECT_EQ(s->clearance, 255);
  EXPECT_EQ(s->first_cand, -1);
  // Row 2 gives 17 - 15 = 2 and 16 - 16 = 0, row 4 gives 17 - 16 = 1 and 19 - 16 = 3. Unlike in
  // the chain builder, the insets are not held to the overlap, which is 1 here. Rows outside the
  // ink stay 0.
  const std::vector<int32_t> li = {0, 0, 2, 0, 1, 0}, ri = {0, 0, 0, 2, 3, 0};
  for (int32_t y = 0; y < 6; ++y) {
    EXPECT_EQ(zr_left_insets(s)[y], li[static_cast<size_t>(y)]) << y;
    EXPECT_EQ(zr_right_insets(s, 6)[y], ri[static_cast<size_t>(y)]) << y;
  }
  EXPECT_EQ(zr_widest_touching_span(b, v[0], v[1]), 20);  // cut boundaries have no gap
  pool_destroy(b);
  pool_destroy(comps);
}

// A span runs from the right_start after one gap to the left_end before the next. Over the whole
// chain the candidates are 10, 36 - 14 = 22 and 4; without the restart the answer would be 44.
TEST_F(CutTest, WidestTouchingSpanRestartsAfterEveryGap) {
  // Components 0-10 | gap | 14-30 touching 30-36 (gap 0) | gap | 40-44.
  WordSegment seg;
  RecordPool* comps = components(4,
                                 {{0, 10, 0, 4, 0, {}, {}},
                                  {14, 30, 0, 4, 4, {}, {}},
                                  {30, 36, 0, 4, 0, {}, {}},
                                  {40, 44, 0, 4, 4, {}, {}}},
                                 &seg);
  std::vector<uint32_t> image(8, 0);
  RecordPool* b = zr_build_boundary_chain(at(), nullptr, image.data(), 4, 2, &seg, comps);
  const auto v = chain(b);
  EXPECT_EQ(zr_widest_touching_span(b, v[0], v[4]), 22);  // 14-36
  EXPECT_EQ(zr_widest_touching_span(b, v[0], v[1]), 10);
  // Starting at the touching joint counts from its own right_start, 36 - 30 = 6, and not from the
  // piece before it.
  EXPECT_EQ(zr_widest_touching_span(b, v[2], v[3]), 6);
  EXPECT_EQ(zr_widest_touching_span(b, v[3], v[4]), 4);
  pool_destroy(b);
  pool_destroy(comps);
}

namespace {
// The log of stage calls, shared by all doubles below and cleared before each case.
std::vector<std::string> g_calls;
// The position in the log, counted from 0, of the call that is to fail; -1 matches no call.
int32_t g_fail_at = -1;
// Logs the name before deciding on the result, so a failing call appears as the last entry. With
// g_fail_at at 1, "cut0" returns 0 and "cut1" returns -1.
int32_t called(const std::string& name) {
  g_calls.push_back(name);
  return static_cast<int32_t>(g_calls.size()) - 1 == g_fail_at ? -1 : 0;
}
// Logs the left boundary's index, which shows that the driver visits each piece once and from left
// to right.
int32_t piece(const AllocatorTable*, GlyphBankSet*, ClassifierData*, GlyphClassRequest*, int32_t, int32_t,
              const uint8_t*, const uint32_t*, int32_t, int32_t, RecordPool*, int16_t left, RecordPool*) {
  return called("cut" + std::to_string(left));
}
int32_t piece_pitch(const AllocatorTable*, GlyphBankSet*, ClassifierData*, GlyphClassRequest*, int32_t, int32_t,
                    const uint8_t*, const uint32_t*, int32_t, int32_t, RecordPool*, int16_t left, RecordPool*) {
  return called("pitch" + std::to_string(left));
}
// One double serves four stages, so the log carries the arguments that tell the calls apart: the
// count n, the width bounds, the flag and the end index.
int32_t merge(const AllocatorTable*, GlyphBankSet*, ClassifierData*, GlyphClassRequest*, int32_t, int32_t,
              int32_t lo, int32_t hi, int32_t flag, const uint8_t*, const uint32_t*, int32_t, int32_t, RecordPool*,
              int16_t, int16_t end, RecordPool*, int32_t n) {
  return called("merge" + std::to_string(n) + "/" + std::to_string(lo) + "-" + std::to_string(hi) + "/" +
                std::to_string(flag) + "/" + std::to_string(end));
}
// Sets a score that differs from the test's initial -1, so the test can see that it reaches the
// caller.
int32_t choose(const AllocatorTable*, ClassifierData*, DecisionContext*, RecordPool*, int16_t, RecordPool*,
               int32_t* score, ZrLexiconPicks*) {
  *score = 77;
  return called("choose");
}
int32_t repair_a(const AllocatorTable*, ClassifierData*, RecordPool*, RecordPool*) { return called("readings"); }
int32_t repair_b(const AllocatorTable*, ClassifierData*, RecordPool*, RecordPool*) { return called("longer"); }
}  // namespace

TEST_F(CutTest, DriverRunsEveryPassInOrderAndFailsCleanly) {
  ZrCutStages& s = zr_cut_stages();
  s.cut_piece = piece;
  s.cut_piece_pitch = piece_pitch;
  s.merge_adjacent = s.merge_triples = s.merge_runs = s.merge_gap_groups = merge;
  s.choose_path = choose;
  s.merge_path_readings = repair_a;
  s.prefer_longer_candidates = repair_b;
  WordSegment seg;
  // Two components give three boundaries and so two pieces, whose left boundaries have the indices
  // 0 and 1.
  RecordPool* comps = components(4, {{0, 6, 0, 4, 0, {}, {}}, {9, 14, 0, 4, 3, {}, {}}}, &seg);
  std::vector<uint32_t> image(4, 0);
  GlyphClassRequest req{};
  // A case pairs the request with the exact calls expected. A nonzero pitch selects the pitch
  // version of the cut, and the merge option adds four passes before the choice. In a failing case
  // the list ends with the failing call, since no later pass may run, and the code names the pass
  // that failed.
  struct Case {
    uint8_t options;
    int16_t pitch;
    int32_t fail_at;
    std::vector<std::string> calls;
    int32_t code;
  } cases[] = {
      {0, 0, -1, {"cut0", "cut1", "choose", "readings", "longer"}, 0},
      {kReqMergeSegment, 0, -1,
       {"cut0", "cut1", "merge2/0-28/1/-1", "merge3/0-28/1/-1", "merge4/0-28/1/-1", "merge0/0-28/1/-1", "choose",
        "readings", "longer"},
       0},
      {0, 20, -1, {"pitch0", "pitch1", "choose", "readings", "longer"}, 0},
      {0, 0, 1, {"cut0", "cut1"}, 1584},
      {0, 20, 0, {"pitch0"}, 1585},
      {kReqMergeSegment, 0, 2, {"cut0", "cut1", "merge2/0-28/1/-1"}, 1587},
      {kReqMergeSegment, 0, 5, {"cut0", "cut1", "merge2/0-28/1/-1", "merge3/0-28/1/-1", "merge4/0-28/1/-1",
                                "merge0/0-28/1/-1"}, 1591},
      {0, 0, 2, {"cut0", "cut1", "choose"}, 1604},
      {0, 0, 3, {"cut0", "cut1", "choose", "readings"}, 1607},
      {0, 0, 4, {"cut0", "cut1", "choose", "readings", "longer"}, 1608},
  };
  for (const Case& c : cases) {
    // A fresh capture for each case keeps an error code from an earlier case from satisfying a
    // later one.
    zeltest::ErrorCapture errors;
    // The chain is built anew because the driver may change it, and it remains the test's to
    // destroy whether the call succeeds or fails.
    RecordPool* b = zr_build_boundary_chain(at(), nullptr, image.data(), 4, 1, &seg, comps);
    req.options = c.options;
    req.pitch = c.pitch;
    g_calls.clear();
    g_fail_at = c.fail_at;
    RecordPool* cands = nullptr;
    int32_t score = -1;
    const int32_t r = zr_cut_segment(at(), nullptr, nullptr, nullptr, &req, nullptr, image.data(), 4, 1, &seg, b,
                                     &cands, &score);
    EXPECT_EQ(g_calls, c.calls);
    if (c.code == 0) {
      EXPECT_EQ(r, 0);
      ASSERT_NE(cands, nullptr);
      EXPECT_EQ(score, 77);
      pool_destroy(cands);
    } else {
      EXPECT_EQ(r, -1);
      // On failure the driver hands out no candidate pool and must have freed any it made, which
      // the leak check at the end of the test confirms.
      EXPECT_EQ(cands, nullptr);
      EXPECT_TRUE(errors.has_code(c.code)) << c.code;
    }
    pool_destroy(b);
  }
  pool_destroy(comps);
}

TEST_F(CutTest, ChainOfOneBoundaryGivesAnEmptyCandidatePool) {
  WordSegment seg;
  RecordPool* comps = components(4, {}, &seg);
  // With no components the chain has a single boundary and therefore no piece to cut.
  seg.end_col = 3;
  std::vector<uint32_t> image(4, 0);
  RecordPool* b = zr_build_boundary_chain(at(), nullptr, image.data(), 4, 1, &seg, comps);
  ASSERT_EQ(pool_count(b), 1);
  GlyphClassRequest req{};
  RecordPool* cands = nullptr;
  int32_t score = -1;
  // The default stages are stand-ins that fail, but no pass runs here.
  ASSERT_EQ(zr_cut_segment(at(), nullptr, nullptr, nullptr, &req, nullptr, image.data(), 4, 1, &seg, b, &cands,
                           &score),
            0);
  // An empty result is still a success with a real pool, which the caller has to free.
  ASSERT_NE(cands, nullptr);
  EXPECT_EQ(pool_count(cands), 0);
  // The driver removes the lone boundary but leaves the pool itself to its owner.
  EXPECT_EQ(pool_count(b), 0);
  pool_destroy(cands);
  pool_destroy(b);
  pool_destroy(comps);
}
