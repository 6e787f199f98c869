#include "engine/pageanalysis/layout_textlines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/pageanalysis/label.h"
#include "engine/pageanalysis/layout_blocks.h"
#include "engine/pageanalysis/layout_lines.h"
#include "engine/pageanalysis/layout_testing.h"
#include "engine/testing/moving_allocator.h"

namespace {

using laytest::add_box;
using laytest::Context;

class TextLinesTest : public laytest::ListsTest {
 protected:
  Context ctx_;

  // A text block whose members are the given components, chained in list order.
  int16_t block_of(const std::vector<int16_t>& members) {
    const int16_t b = pool_insert(blocks_, kPoolAppend);
    BlockRecord* br = lay_block(blocks_, b);
    const PoolLinks links{br->prev, br->next};
    *br = BlockRecord{};
    br->prev = links.prev, br->next = links.next;
    br->x0 = br->y0 = 32767;
    br->parent = br->next_sibling = -1;
    br->kind = kBlockText;
    br->first_child = br->last_child = -1;
    for (int16_t c : members) {
      ComponentBox* cb = lay_comp(comps_, c);
      if (br->last_child >= 0)
        lay_comp(comps_, br->last_child)->next_member = c;
      else
        br->first_child = c;
      br->last_child = c;
      cb->next_member = -1;
      br->x0 = std::min(br->x0, cb->x0), br->x1 = std::max(br->x1, cb->x1);
      br->y0 = std::min(br->y0, cb->y0), br->y1 = std::max(br->y1, cb->y1);
      br->child_count++;
    }
    return b;
  }
  // The lines of a block in chain order: y0, y1, component count.
  std::vector<std::vector<int32_t>> lines_of(int16_t b) {
    std::vector<std::vector<int32_t>> out;
    int16_t prev = -1;
    for (int16_t l = lay_block(blocks_, b)->first_child; l >= 0; l = lay_line(lines_, l)->next_line) {
      const LineRecord* r = lay_line(lines_, l);
      EXPECT_EQ(r->prev_line, prev);
      EXPECT_EQ(r->owner, b);
      int32_t n = 0;
      for (int16_t c = r->first; c >= 0; c = lay_comp(comps_, c)->next_member, ++n) EXPECT_EQ(lay_comp(comps_, c)->owner, l);
      EXPECT_EQ(n, r->count);
      out.push_back({r->y0, r->y1, r->count});
      prev = l;
    }
    EXPECT_EQ(lay_block(blocks_, b)->last_child, prev);
    EXPECT_EQ(int32_t(out.size()), lay_block(blocks_, b)->child_count);
    return out;
  }
  std::vector<int16_t> row_of_boxes(int32_t x0, int32_t n, int32_t y0, int32_t y1, int32_t pitch = 26) {
    std::vector<int16_t> out;
    for (int32_t k = 0; k < n; ++k) out.push_back(add_box(comps_, x0 + pitch * k, x0 + pitch * k + 20, y0, y1));
    return out;
  }
};

using Lines = std::vector<std::vector<int32_t>>;

TEST_F(TextLinesTest, ParagraphGivesItsLinesWithDotsSpecksAndCoreBands) {
  // Three lines of x-height letters (14 rows) with ascenders, descenders and i-dots, a
  // speck touching a letter of the middle line and one far from every line.
  std::vector<int16_t> members;
  for (int32_t k = 0; k < 3; ++k) {
    const int32_t base = 140 + 40 * k;
    for (int16_t c : row_of_boxes(100, 8, base - 14, base)) members.push_back(c);
    members.push_back(add_box(comps_, 308, 328, base - 20, base));       // ascender
    members.push_back(add_box(comps_, 334, 354, base - 14, base + 6));   // descender
    members.push_back(add_box(comps_, 360, 364, base - 20, base - 16));  // i-dot
    members.push_back(add_box(comps_, 360, 364, base - 14, base));       // its stem
  }
  members.push_back(add_box(comps_, 120, 121, 180, 182));  // speck on a letter
  members.push_back(add_box(comps_, 600, 601, 300, 302));  // stray speck
  const int16_t b = block_of(members);
  ASSERT_EQ(blk_lines_in_blocks(ctx_.get(), blocks_, lines_, comps_), 0);
  EXPECT_EQ(lines_of(b), (Lines{{120, 146, 12}, {160, 186, 13}, {200, 226, 12}}));
  EXPECT_EQ(pool_count(comps_), 37);  // the stray speck left the list
  for (int16_t l = lay_block(blocks_, b)->first_child; l >= 0; l = lay_line(lines_, l)->next_line) {
    const LineRecord* r = lay_line(lines_, l);
    EXPECT_EQ(r->typical_height, 15);                 // letters of 14 and 20 rows
    EXPECT_EQ(r->band_bottom - r->band_top, 14);      // the core band: twice half of it
    EXPECT_EQ(r->band_bottom, r->y0 + 20);
    EXPECT_EQ(r->largest_height, 20);
  }
}

TEST_F(TextLinesTest, PeakBandTakesRowsOfEightyPercent) {
  // Ten letters, `reaching` of them 4 rows longer, and a tall narrow component starting in
  // those rows: at 80% of the peak the rows belong to the band and it joins the line.
  for (int32_t reaching : {7, 6}) {
    SetUp();
    std::vector<int16_t> members = row_of_boxes(100, 10 - reaching, 100, 120);
    for (int16_t c : row_of_boxes(400, reaching, 100, 124)) members.push_back(c);
    members.push_back(add_box(comps_, 700, 704, 120, 160));
    const int16_t b = block_of(members);
    ASSERT_EQ(blk_lines_in_blocks(ctx_.get(), blocks_, lines_, comps_), 0);
    if (reaching == 7)
      EXPECT_EQ(lines_of(b), (Lines{{100, 160, 11}}));
    else
      EXPECT_EQ(lines_of(b), (Lines{{100, 124, 10}, {120, 160, 1}}));
    TearDown();
  }
  SetUp();
}

TEST_F(TextLinesTest, LineReachingUpLosesStrayPiecesOverItsBody) {
  // A short line over a wide one; the wide line holds a bracket reaching up over the short
  // line's centre (it goes to the short line) and takes two specks beside the short line,
  // which then stand alone in its top 6 rows, 5 empty rows over its 22-row body.
  std::vector<int16_t> members = row_of_boxes(100, 10, 100, 124);
  for (int16_t c : row_of_boxes(100, 20, 124, 146, 28)) members.push_back(c);
  const int16_t bracket = add_box(comps_, 700, 704, 105, 146);
  const int16_t speck1 = add_box(comps_, 600, 601, 113, 116);
  const int16_t speck2 = add_box(comps_, 600, 601, 116, 119);
  members.insert(members.end(), {bracket, speck1, speck2});
  const int16_t b = block_of(members);
  ASSERT_EQ(blk_lines_in_blocks(ctx_.get(), blocks_, lines_, comps_), 0);
  EXPECT_EQ(lines_of(b), (Lines{{100, 146, 11}, {124, 146, 20}}));
  EXPECT_EQ(lay_comp(comps_, bracket)->owner, lay_block(blocks_, b)->first_child);
  EXPECT_EQ(pool_count(comps_), 31);
}

TEST_F(TextLinesTest, BlockOfSpecksIsRemoved) {
  const int16_t a = add_box(comps_, 100, 101, 100, 103);
  const int16_t c = add_box(comps_, 110, 111, 100, 102);
  block_of({a, c});
  const int16_t kept = block_of(row_of_boxes(100, 3, 200, 220));
  ASSERT_EQ(blk_lines_in_blocks(ctx_.get(), blocks_, lines_, comps_), 0);
  EXPECT_EQ(pool_count(blocks_), 1);
  EXPECT_EQ(pool_first(blocks_), kept);
  EXPECT_EQ(pool_count(comps_), 3);
  EXPECT_EQ(lines_of(kept), (Lines{{200, 220, 3}}));
}

TEST_F(TextLinesTest, DottedRuleUnderALineGoesUnlessWide) {
  // A text line and, 6 rows under it, a dotted rule of 4-wide dots 6 rows high.
  for (int32_t width : {100, 130}) {
    SetUp();
    std::vector<int16_t> members = row_of_boxes(100, 5, 100, 120);
    for (int32_t x = 100; x + 4 <= 100 + width; x += 8) members.push_back(add_box(comps_, x, x + 4, 126, 132));
    if (width == 130) members.push_back(add_box(comps_, 226, 230, 126, 132));  // closes the rule at 130
    const int16_t b = block_of(members);
    ASSERT_EQ(blk_lines_in_blocks(ctx_.get(), blocks_, lines_, comps_), 0);
    const Lines got = lines_of(b);
    if (width == 100) {
      EXPECT_EQ(got, (Lines{{100, 120, 5}}));
      EXPECT_EQ(pool_count(comps_), 5);
    } else {
      EXPECT_EQ(got.size(), 2u);
      EXPECT_EQ(pool_count(comps_), int16_t(members.size()));
    }
    TearDown();
  }
  SetUp();
}

TEST_F(TextLinesTest, DotsOverAWordWithoutAscendersStayWithIt) {
  // A numeral "iii." of 21-row stems whose dots, 6 rows high, stand `gap` rows over them
  // (their own peak in the row profile): at the letters' own distance they belong to the
  // line; 8 rows up they are dirt and leave with the tiny line they make.
  for (const int32_t gap : {5, 8}) {
    SetUp();
    std::vector<int16_t> members;
    for (int32_t k = 0; k < 3; ++k) {
      members.push_back(add_box(comps_, 300 + 14 * k, 312 + 14 * k, 200, 221));
      members.push_back(add_box(comps_, 303 + 14 * k, 309 + 14 * k, 194 - gap, 200 - gap));
    }
    members.push_back(add_box(comps_, 343, 349, 216, 221));  // period
    const int16_t b = block_of(members);
    ASSERT_EQ(blk_lines_in_blocks(ctx_.get(), blocks_, lines_, comps_), 0);
    if (gap == 5)
      EXPECT_EQ(lines_of(b), (Lines{{189, 221, 7}}));
    else
      EXPECT_EQ(lines_of(b), (Lines{{200, 221, 4}}));
    TearDown();
  }
  SetUp();
}

TEST_F(TextLinesTest, OverlappingLinesJoinUnder48Rows) {
  // Twelve components of one line (two reaching 4 rows lower) over ten of the next line
  // that starts two rows above the first line's bottom.
  for (int32_t bottom : {147, 148}) {
    SetUp();
    std::vector<int16_t> members = row_of_boxes(100, 10, 100, 126);
    members.push_back(add_box(comps_, 400, 420, 100, 130));
    members.push_back(add_box(comps_, 430, 450, 100, 130));
    for (int16_t c : row_of_boxes(100, 10, 128, bottom)) members.push_back(c);
    const int16_t b = block_of(members);
    ASSERT_EQ(blk_lines_in_blocks(ctx_.get(), blocks_, lines_, comps_), 0);
    if (bottom == 147)
      EXPECT_EQ(lines_of(b), (Lines{{100, 147, 22}}));
    else
      EXPECT_EQ(lines_of(b), (Lines{{100, 130, 12}, {128, 148, 10}}));
    TearDown();
  }
  SetUp();
}

TEST_F(TextLinesTest, RulingPieceJoinsItsStackOrIsNotText) {
  // An underlined word split into its text stack and a ruling piece; a second piece whose
  // stack was dropped (link -1) is taken as not text instead of failing the block.
  std::vector<int16_t> members = row_of_boxes(100, 4, 100, 120);
  const int16_t stack = add_box(comps_, 300, 360, 100, 120, kCompTextStack);
  const int16_t piece = add_box(comps_, 300, 360, 122, 124, kCompRulingPiece);
  const int16_t orphan = add_box(comps_, 400, 460, 122, 124, kCompRulingPiece);
  lay_comp(comps_, piece)->link = stack;
  members.insert(members.end(), {stack, piece, orphan});
  const int16_t b = block_of(members);
  ASSERT_EQ(blk_lines_in_blocks(ctx_.get(), blocks_, lines_, comps_), 0);
  EXPECT_EQ(lines_of(b), (Lines{{100, 124, 6}}));
  EXPECT_EQ(lay_comp(comps_, piece)->owner, lay_comp(comps_, stack)->owner);
  EXPECT_EQ(lay_comp(comps_, orphan)->kind, kCompNotText);
  EXPECT_EQ(lay_comp(comps_, orphan)->owner, -1);
}

TEST_F(TextLinesTest, RelineJoinsTheLinesOfMergedBlocks) {
  // Two side-by-side blocks of two lines each, merged: the lines under one peak become one.
  const int16_t left = block_of([&] {
    std::vector<int16_t> m = row_of_boxes(100, 5, 100, 120);
    for (int16_t c : row_of_boxes(100, 5, 140, 160)) m.push_back(c);
    return m;
  }());
  const int16_t right = block_of([&] {
    std::vector<int16_t> m = row_of_boxes(400, 5, 101, 121);
    for (int16_t c : row_of_boxes(400, 5, 141, 161)) m.push_back(c);
    return m;
  }());
  ASSERT_EQ(blk_lines_in_blocks(ctx_.get(), blocks_, lines_, comps_), 0);
  ASSERT_EQ(blk_merge_blocks(blocks_, left, right, lines_), 0);
  ASSERT_EQ(lines_of(left).size(), 4u);
  ASSERT_EQ(blk_reline_block(ctx_.get(), left, blocks_, lines_, comps_), 0);
  EXPECT_EQ(lines_of(left), (Lines{{100, 121, 10}, {140, 161, 10}}));
  EXPECT_EQ(pool_count(lines_), 2);
  EXPECT_EQ(blk_reline_block(ctx_.get(), -1, blocks_, lines_, comps_), -1);
  BlockRecord empty{};
  empty.first_child = -1;
  EXPECT_EQ(blk_sort_block_lines(at_, &empty, lines_), -1);
}

TEST_F(TextLinesTest, DotsAndPiecesJoinTheirLine) {
  // A word of x-height letters with two i-dots over it (their own provisional lines in the
  // zone reader's chaining), a word 16 pixels beside it (more than half the character
  // height: it stays apart), and a line well below.
  auto box = [&](int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
    return add_box(comps_, x0, x1, y0, y1, kCompPlain, kPoolPrepend);
  };
  box(105, 111, 100, 106), box(165, 171, 100, 106);  // dots
  for (int32_t k = 0; k < 5; ++k) box(100 + 26 * k, 120 + 26 * k, 110, 134);
  for (int32_t k = 0; k < 3; ++k) box(240 + 26 * k, 260 + 26 * k, 110, 134);
  for (int32_t k = 0; k < 5; ++k) box(100 + 26 * k, 120 + 26 * k, 170, 194);
  lay_sort_by_bottom(at_, comps_);
  ASSERT_EQ(lay_build_lines(ctx_.get(), lines_, comps_, 0, 1000, 0, 1000, 24, 1, 2), 0);
  ASSERT_EQ(pool_count(lines_), 5);  // the dots, two words, the line below
  ASSERT_EQ(blk_merge_close_lines(ctx_.get(), 24, lines_, comps_), 0);
  ASSERT_EQ(pool_count(lines_), 3);
  const LineRecord* top = lay_line(lines_, pool_first(lines_));
  EXPECT_EQ(top->count, 7);
  EXPECT_EQ(std::vector<int32_t>({top->x0, top->x1, top->y0, top->y1}), std::vector<int32_t>({100, 224, 100, 134}));
  EXPECT_EQ(lay_line(lines_, pool_last(lines_))->count, 5);
}

TEST_F(TextLinesTest, NoJoinPastTheLargestLineHeight) {
  ctx_.params.max_line_height = 30;
  add_box(comps_, 100, 106, 100, 106, kCompPlain, kPoolPrepend);
  add_box(comps_, 100, 120, 110, 134, kCompPlain, kPoolPrepend);
  lay_sort_by_bottom(at_, comps_);
  ASSERT_EQ(lay_build_lines(ctx_.get(), lines_, comps_, 0, 1000, 0, 1000, 24, 1, 2), 0);
  ASSERT_EQ(pool_count(lines_), 2);
  ASSERT_EQ(blk_merge_close_lines(ctx_.get(), 24, lines_, comps_), 0);
  EXPECT_EQ(pool_count(lines_), 2);
}

}  // namespace
