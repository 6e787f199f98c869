// Regrouping inside frames on box fixtures: a framed paragraph dissolved, a framed table
// and a frame with many ruling crossings kept, bands filled and adopted by a frame just
// above them, stacked frames joined at a gap of 7 but not 8, ruling pieces whose text
// went to another block dropped with the text's mark.
#include "engine/pageanalysis/layout_frames.h"

#include "engine/pageanalysis/label.h"
#include "engine/pageanalysis/tables_testing.h"

namespace {

using laytest::add_box;
using tabtest::Rect;

class FramesTest : public tabtest::TablesTest {
 protected:
  // Words of letters 12 wide and 20 high, 4 apart, n letters from (x, y).
  void word(int32_t x, int32_t y, int32_t n) {
    for (int32_t i = 0; i < n; ++i) add_box(comps_, x + 16 * i, x + 16 * i + 12, y, y + 20);
  }
  int16_t frame(const Rect& r, int32_t crossings) {
    const int16_t f = add_block(r, kBlockFramed);
    lay_block(blocks_, f)->sums[2] = crossings;
    return f;
  }
  int32_t regroup() {
    if (lay_sort_by_bottom(at_, comps_) != 0) return -1;
    return lay_regroup_frames(context_.get(), 20, blocks_, comps_, hrul_, vrul_);
  }
  int32_t count_kind(int16_t kind) {
    int32_t n = 0;
    for (int16_t b = pool_first(blocks_); b >= 0; b = pool_next(blocks_, b)) n += lay_block(blocks_, b)->kind == kind;
    return n;
  }
};

TEST_F(FramesTest, FramedParagraphIsDissolvedUnlessItsRulingsCross) {
  for (int32_t crossings : {0, 8}) {
    // A paragraph of five lines of six words inside an 800 x 300 frame.
    for (int32_t line = 0; line < 5; ++line)
      for (int32_t w = 0; w < 6; ++w) word(120 + w * 120, 120 + line * 30, 6);
    const int16_t f = frame(Rect{100, 900, 100, 400}, crossings);
    const int16_t r = add_ruling(hrul_, 100, 900, 100, f);
    ASSERT_EQ(regroup(), 0);
    if (crossings == 0) {
      EXPECT_EQ(pool_count(blocks_), 0);
      EXPECT_EQ(lay_rec<RulingRecord>(hrul_, r)->frame, -1);
      for (int16_t c = pool_first(comps_); c >= 0; c = pool_next(comps_, c)) {
        EXPECT_EQ(lay_comp(comps_, c)->owner, -1);
        EXPECT_EQ(lay_comp(comps_, c)->next_member, -1);
      }
    } else {
      ASSERT_EQ(count_kind(kBlockFramedInner), 1);
      const BlockRecord* k = lay_block(blocks_, f);
      EXPECT_EQ(k->kind, kBlockFramedInner);
      EXPECT_GE(k->child_count, 1);
      for (int16_t b = k->first_child; b >= 0; b = lay_block(blocks_, b)->next_sibling) {
        EXPECT_EQ(lay_block(blocks_, b)->kind, kBlockTableFound);
        EXPECT_EQ(lay_block(blocks_, b)->parent, f);
      }
      EXPECT_EQ(lay_rec<RulingRecord>(hrul_, r)->frame, f);
      EXPECT_GT(k->line_height, 0);
    }
    pool_reset(blocks_), pool_reset(comps_), pool_reset(hrul_);
  }
}

TEST_F(FramesTest, FramedTableWithGuttersIsKept) {
  // Four columns of short entries 200 apart, ten rows 30 apart: the column profile swings
  // hard between the entries and the gutters.
  for (int32_t row = 0; row < 10; ++row)
    for (int32_t col = 0; col < 4; ++col) word(120 + col * 200, 110 + row * 30, 4);
  const int16_t f = frame(Rect{100, 900, 100, 410}, 0);
  ASSERT_EQ(regroup(), 0);
  ASSERT_EQ(count_kind(kBlockFramedInner), 1);
  const BlockRecord* k = lay_block(blocks_, f);
  EXPECT_GE(k->child_count, 4);
  // Every component inside the frame now belongs to one of its children.
  for (int16_t c = pool_first(comps_); c >= 0; c = pool_next(comps_, c)) {
    const int16_t owner = lay_comp(comps_, c)->owner;
    ASSERT_GE(owner, 0);
    EXPECT_EQ(lay_block(blocks_, owner)->parent, f);
  }
}

TEST_F(FramesTest, BandsFillAndJoinTheFrameAboveThem) {
  struct Case {
    int32_t gap, shift;  // band below the frame: vertical gap, left-edge shift
    bool joined;
  };
  for (const Case& c : {Case{7, 0, true}, Case{8, 0, false}, Case{0, 7, true}, Case{0, -8, false}}) {
    const int16_t f = frame(Rect{100, 900, 100, 400}, 0);
    lay_block(blocks_, f)->kind = kBlockFramedInner;
    const int32_t top = 400 + c.gap;
    const int16_t band = add_block(Rect{100 + c.shift, 900, top, top + 40}, kBlockRuling);
    const int16_t empty = add_block(Rect{100, 900, 1000, 1040}, kBlockRuling);
    word(200, top + 10, 5);
    ASSERT_EQ(lay_fill_band_blocks(context_.get(), blocks_, comps_), 0);
    EXPECT_EQ(pool_count(blocks_), 2) << c.gap << " " << c.shift;  // the empty band is gone
    const BlockRecord* b = lay_block(blocks_, band);
    EXPECT_EQ(b->child_count, 5);
    EXPECT_EQ(b->line_height, 20);
    EXPECT_EQ(b->kind, c.joined ? kBlockFramedInner : kBlockRuling);
    EXPECT_EQ(b->parent, c.joined ? f : -1);
    EXPECT_EQ(lay_block(blocks_, f)->y1, c.joined ? top + 40 : 400);
    EXPECT_EQ(lay_block(blocks_, f)->first_child, c.joined ? band : -1);
    (void)empty;
    pool_reset(blocks_), pool_reset(comps_);
  }
}

TEST_F(FramesTest, StackedFramesJoinBelowAGapOfEight) {
  for (int32_t gap : {7, 8}) {
    const int16_t upper = frame(Rect{100, 900, 100, 400}, 0);
    const int16_t lower = frame(Rect{104, 896, 400 + gap, 600}, 0);
    const int16_t child = add_block(Rect{120, 300, 450, 480}, kBlockTableFound, lower);
    lay_block(blocks_, upper)->kind = lay_block(blocks_, lower)->kind = kBlockFramedInner;
    add_box(comps_, 120, 300, 450, 480);
    lay_block(blocks_, child)->first_child = lay_block(blocks_, child)->last_child = 0;
    lay_block(blocks_, child)->child_count = 1;
    ASSERT_EQ(lay_fill_band_blocks(context_.get(), blocks_, comps_), 0);
    EXPECT_EQ(pool_count(blocks_), gap == 7 ? 2 : 3);
    EXPECT_EQ(lay_block(blocks_, child)->parent, gap == 7 ? upper : lower);
    EXPECT_EQ(lay_block(blocks_, upper)->y1, gap == 7 ? 600 : 400);
    pool_reset(blocks_), pool_reset(comps_);
  }
}

TEST_F(FramesTest, RulingPieceWhoseTextWentElsewhereIsDropped) {
  // Block A holds an underline piece of text in block B (both top level): the piece goes,
  // its text loses the underline mark, and A, left empty, goes too. Under one frame the
  // same pair are siblings and the piece stays.
  for (bool siblings : {false, true}) {
    const int16_t f = siblings ? add_block(Rect{0, 1000, 0, 1000}, kBlockFramedInner) : int16_t(-1);
    const int16_t a = add_block(Rect{100, 300, 100, 110}, siblings ? kBlockTableFound : kBlockText, f);
    const int16_t b = add_block(Rect{100, 300, 70, 98}, siblings ? kBlockTableFound : kBlockText, f);
    const int16_t text = add_box(comps_, 100, 300, 70, 98, kCompTextStack);
    const int16_t piece = add_box(comps_, 100, 300, 100, 103, kCompRulingPiece);
    lay_comp(comps_, piece)->link = text;
    lay_comp(comps_, piece)->owner = a;
    lay_comp(comps_, text)->owner = b;
    for (auto [blk, c] : {std::pair{a, piece}, std::pair{b, text}}) {
      BlockRecord* k = lay_block(blocks_, blk);
      k->first_child = k->last_child = c;
      k->child_count = 1;
    }
    ASSERT_EQ(lay_drop_orphan_rulings(blocks_, comps_), 0);
    EXPECT_EQ(pool_count(comps_), siblings ? 2 : 1) << siblings;
    EXPECT_EQ(lay_comp(comps_, text)->kind, siblings ? kCompTextStack : kCompPlain);
    EXPECT_EQ(pool_count(blocks_), siblings ? 3 : 1);
    pool_reset(blocks_), pool_reset(comps_);
  }
}

TEST_F(FramesTest, RulingPieceWithoutItsTextOrABrokenChainFails) {
  const int16_t a = add_block(Rect{100, 300, 100, 110}, kBlockText);
  const int16_t piece = add_box(comps_, 100, 300, 100, 103, kCompRulingPiece);
  BlockRecord* k = lay_block(blocks_, a);
  k->first_child = k->last_child = piece;
  k->child_count = 1;
  EXPECT_EQ(lay_drop_orphan_rulings(blocks_, comps_), -1);  // no linked text
  lay_comp(comps_, piece)->kind = kCompPlain;
  lay_block(blocks_, a)->child_count = 2;
  EXPECT_EQ(lay_drop_orphan_rulings(blocks_, comps_), -1);  // the chain is one short
  EXPECT_TRUE(errors_.reports().empty());
}

}  // namespace
