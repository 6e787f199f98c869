// Block merging on hand-built blocks and lines: pair merge only when lines meet, the
// stacked merge against the gap its line heights allow, two candidates below, and
// rulings as underlines, as nothing, or as ruling blocks; hanging tags and row pieces joined
// to the text beside them, columns left apart.
#include "engine/pageanalysis/blk_merge.h"

#include "engine/pageanalysis/layout_blocks.h"
#include "engine/pageanalysis/tables_testing.h"

namespace {

using tabtest::Rect;

int32_t g_relines = 0;
int32_t reline_double(const LayoutContext*, int16_t, RecordPool*, RecordPool*, RecordPool*) {
  ++g_relines;
  return 0;
}

class BlkMergeTest : public tabtest::TablesTest {
 protected:
  void SetUp() override {
    tabtest::TablesTest::SetUp();
    blk_line_stage()->reline_block = reline_double;
    g_relines = 0;
  }
  void TearDown() override {
    blk_line_stage_reset();
    tabtest::TablesTest::TearDown();
  }
  // A text block holding one line per rectangle (line height = its height).
  int16_t block_with_lines(const std::vector<Rect>& rs) {
    const int16_t b = add_block(rs.front(), kBlockText);
    lay_block(blocks_, b)->line_height = 32767;
    for (const Rect& r : rs) {
      const int16_t l = tab_insert_cleared<LineRecord>(lines_, kPoolAppend);
      LineRecord* ln = lay_line(lines_, l);
      ln->x0 = int16_t(r.x0), ln->x1 = int16_t(r.x1), ln->y0 = int16_t(r.y0), ln->y1 = int16_t(r.y1);
      ln->typical_height = ln->largest_height = int16_t(r.y1 - r.y0);
      ln->first = ln->last = -1;
      blk_block_append_line(blocks_, b, lines_, l);
    }
    return b;
  }
  int32_t pairs() { return blk_merge_block_pairs(context_.get(), 20, blocks_, lines_, comps_); }
  int32_t stacked() { return blk_merge_stacked_blocks(context_.get(), 20, blocks_, lines_, comps_); }
  int32_t tags() { return blk_merge_hanging_tags(context_.get(), 20, blocks_, lines_, comps_); }
};

TEST_F(BlkMergeTest, TouchingBlocksMergeOnlyWhenTheirLinesMeet) {
  struct Case {
    int32_t x0, y0;       // the right block's line, 200 wide and 19 high
    int16_t blocks_after;
  };
  // The left block's lines lie on rows 100-120 and 160-180.
  for (const Case& c : {Case{300, 100, 1},    // beside the first line
                        Case{300, 130, 1},    // between the two short lines
                        Case{301, 130, 2}}) { // apart by a column, and no line beside it
    SCOPED_TRACE(testing::Message() << c.x0 << "," << c.y0);
    block_with_lines({{100, 300, 100, 120}, {100, 300, 160, 180}});
    block_with_lines({{c.x0, c.x0 + 200, c.y0, c.y0 + 19}});
    ASSERT_EQ(pairs(), 0);
    EXPECT_EQ(pool_count(blocks_), c.blocks_after);
    EXPECT_EQ(g_relines, 2 - c.blocks_after);
    pool_reset(blocks_);
    pool_reset(lines_);
    g_relines = 0;
  }
}

// Lines 20 high: the block below continues the one above when its first line starts at
// most 2 * 20 rows below the last line.
TEST_F(BlkMergeTest, StackedBlockMergesWithinTwiceTheLineHeight) {
  for (int32_t gap : {40, 41}) {
    SCOPED_TRACE(gap);
    const int16_t r = block_with_lines({{100, 500, 100, 120}, {100, 500, 130, 150}});
    const int32_t y = 150 + gap;
    block_with_lines({{100, 480, y, y + 20}, {100, 500, y + 30, y + 50}});
    ASSERT_EQ(stacked(), 0);
    EXPECT_EQ(pool_count(blocks_), gap == 40 ? 1 : 2);
    if (gap == 40) {
      EXPECT_EQ(lay_block(blocks_, r)->child_count, 4);
    }
    pool_reset(blocks_);
    pool_reset(lines_);
  }
}

TEST_F(BlkMergeTest, BlockAboveTwoColumnsStaysAlone) {
  block_with_lines({{100, 500, 100, 120}});
  block_with_lines({{100, 280, 140, 160}});
  block_with_lines({{320, 500, 140, 160}});
  ASSERT_EQ(stacked(), 0);
  EXPECT_EQ(pool_count(blocks_), 3);
  EXPECT_EQ(g_relines, 0);
}

TEST_F(BlkMergeTest, RulingsUnderlineOrBecomeBlocks) {
  const int16_t b = block_with_lines({{100, 500, 100, 120}});
  const int16_t line = lay_block(blocks_, b)->first_child;
  const int16_t a = laytest::add_box(comps_, 100, 120, 100, 120);
  const int16_t c = laytest::add_box(comps_, 130, 150, 100, 120);
  const int16_t far = laytest::add_box(comps_, 300, 320, 100, 120);
  const int16_t piece = laytest::add_box(comps_, 160, 170, 104, 116, kCompRulingPiece);
  for (int16_t k : {a, c, far, piece}) blk_line_add_component(lines_, comps_, line, k);
  lay_comp(comps_, a)->mark = 3;
  add_ruling(hrul_, 90, 200, 118, -1);    // under a and c (and the ruling piece)
  add_ruling(hrul_, 190, 290, 118, -1);   // under the line, but no character centred on it
  add_ruling(hrul_, 100, 400, 400, -1);   // free-standing
  add_ruling(hrul_, 100, 400, 600, 7);    // a frame's ruling: the walk ends before it
  ASSERT_EQ(blk_attach_rulings(hrul_, blocks_, lines_, comps_), 0);
  EXPECT_EQ(lay_comp(comps_, a)->kind, kCompTextStack);
  EXPECT_EQ(lay_comp(comps_, a)->mark, 0);
  EXPECT_EQ(lay_comp(comps_, c)->kind, kCompTextStack);
  EXPECT_EQ(lay_comp(comps_, far)->kind, kCompPlain);
  EXPECT_EQ(lay_comp(comps_, piece)->kind, kCompRulingPiece);
  ASSERT_EQ(pool_count(blocks_), 2);
  const BlockRecord* k = lay_block(blocks_, pool_last(blocks_));
  EXPECT_EQ(k->kind, kBlockRuling);
  EXPECT_EQ(std::make_tuple(k->x0, k->x1, k->y0, k->y1, k->child_count, k->first_child, k->parent),
            std::make_tuple(100, 400, 399, 402, 0, -1, -1));
}

// A tagged list: the text of two items, two lines each; the block on its left is merged into
// it only when it is a column of tags, one on the first row of each item, narrower than half
// the text, within 16a (320) and a quarter of the text's width of it, and nearer to it than
// to the text of another block on its left (`before`: the last words of a widely justified
// heading of the column left of the text, with only white space between the columns).
TEST_F(BlkMergeTest, HangingTagsJoinTheirTextButColumnsStayApart) {
  struct Case {
    const char* what;
    int32_t right;  // the right end of the text, which starts at 800
    std::vector<Rect> left;
    int16_t blocks_after;
    std::vector<Rect> before = {};
  };
  for (const Case& c : {Case{"tags on the items' first rows", 2200, {{400, 550, 100, 120}, {400, 600, 181, 199}}, 1},
                        Case{"a paragraph ending in a tag", 2200, {{400, 2200, 40, 60}, {400, 550, 100, 120}}, 1},
                        Case{"a column of full lines", 1400, {{100, 700, 100, 120}, {100, 700, 130, 150}}, 2},
                        Case{"a short heading of the column", 1400, {{420, 620, 100, 120}}, 2},
                        Case{"a tag half a row off", 2200, {{400, 550, 111, 131}}, 2},
                        Case{"a tag too far off (16a)", 2200, {{400, 479, 100, 120}}, 2},
                        Case{"a column going on below", 2200, {{400, 550, 100, 120}, {400, 700, 260, 280}}, 2},
                        Case{"tags nearer their text than a block on the left", 2200,
                             {{600, 700, 100, 120}, {600, 700, 180, 200}}, 2, {{0, 499, 100, 120}, {0, 499, 240, 260}}},
                        Case{"line ends of a justified heading beside the text", 1400,
                             {{600, 700, 100, 120}, {600, 700, 130, 150}}, 3, {{0, 501, 100, 120}, {0, 501, 130, 150}}}}) {
    SCOPED_TRACE(c.what);
    const std::vector<Rect> text{{800, c.right, 100, 120}, {800, c.right, 130, 150}, {800, c.right, 180, 200},
                                 {800, c.right, 210, 230}};
    const int16_t o = block_with_lines(text);
    if (!c.before.empty()) block_with_lines(c.before);
    block_with_lines(c.left);
    ASSERT_EQ(tags(), 0);
    EXPECT_EQ(pool_count(blocks_), c.blocks_after);
    if (c.blocks_after == 1) {
      EXPECT_EQ(lay_block(blocks_, o)->child_count, int16_t(text.size() + c.left.size()));
      EXPECT_EQ(lay_block(blocks_, o)->x0, 400);
    }
    pool_reset(blocks_);
    pool_reset(lines_);
  }
}

// A piece of a justified line left as a block of its own joins the line it continues when
// the space before it is less than 2.5a (50), only within the rows of that line's block, and
// not when another block's text that starts right of that line lies under it (the heading of
// a column beside o); the full line of a block above does not count.
TEST_F(BlkMergeTest, RowPieceJoinsTheLineItContinues) {
  struct Case {
    const char* what;
    std::vector<Rect> piece, under;
    int16_t blocks_after;
  };
  for (const Case& c : {Case{"a piece", {{1049, 1300, 104, 120}}, {}, 1},
                        Case{"too far", {{1050, 1300, 104, 120}}, {}, 2},
                        Case{"beyond o's rows", {{1030, 1300, 104, 120}, {1030, 1300, 240, 260}}, {}, 2},
                        Case{"a column's heading", {{1030, 1300, 104, 120}}, {{1030, 1300, 140, 160}}, 3},
                        Case{"under a full line", {{1030, 1300, 104, 120}}, {{100, 1300, 60, 80}}, 2}}) {
    SCOPED_TRACE(c.what);
    block_with_lines({{100, 1000, 100, 120}, {100, 1000, 130, 150}});
    block_with_lines(c.piece);
    if (!c.under.empty()) block_with_lines(c.under);
    ASSERT_EQ(tags(), 0);
    EXPECT_EQ(pool_count(blocks_), c.blocks_after);
    pool_reset(blocks_);
    pool_reset(lines_);
  }
}

// The words of a widely justified heading stand 100 apart, twice 2.5a: a piece of its row no
// further off than that still continues it; one further off does not.
TEST_F(BlkMergeTest, RowPieceJoinsAJustifiedLineAsFarAsItsWidestSpace) {
  for (int32_t gap : {100, 101}) {
    SCOPED_TRACE(gap);
    const int16_t o = block_with_lines({{100, 1000, 100, 120}, {100, 1000, 130, 150}});
    const int16_t first = lay_block(blocks_, o)->first_child;
    for (const Rect& w : {Rect{100, 300, 100, 120}, Rect{400, 600, 102, 120}, Rect{700, 1000, 100, 118}}) {
      const int16_t c = tab_insert_cleared<ComponentBox>(comps_, kPoolAppend);
      ComponentBox* cb = lay_comp(comps_, c);
      cb->x0 = int16_t(w.x0), cb->x1 = int16_t(w.x1), cb->y0 = int16_t(w.y0), cb->y1 = int16_t(w.y1);
      cb->owner = cb->next_member = -1;
      ASSERT_EQ(blk_line_append_component(lines_, first, comps_, c), 0);
    }
    block_with_lines({{1000 + gap, 1300, 104, 120}});
    ASSERT_EQ(tags(), 0);
    EXPECT_EQ(pool_count(blocks_), gap == 100 ? 1 : 2);
    pool_reset(blocks_);
    pool_reset(lines_);
    pool_reset(comps_);
  }
}

int32_t failing_reline(const LayoutContext*, int16_t, RecordPool*, RecordPool*, RecordPool*) { return -1; }

TEST_F(BlkMergeTest, FailedRelineIsReported) {
  blk_line_stage()->reline_block = failing_reline;
  block_with_lines({{100, 300, 100, 120}});
  block_with_lines({{300, 500, 100, 120}});
  EXPECT_EQ(pairs(), -1);
  EXPECT_FALSE(errors_.reports().empty());
}

}  // namespace
