#include "engine/pageanalysis/layout_pitch.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/records/page_image.h"
#include "engine/pageanalysis/layout_testing.h"
#include "engine/pageanalysis/tables_records.h"
#include "engine/testing/error_capture.h"

namespace {

using laytest::add_box;

class PitchTest : public laytest::ListsTest {
 protected:
  zeltest::ErrorCapture errors_;
  laytest::Context context_;
  RecognitionParams rp_{};

  void SetUp() override {
    laytest::ListsTest::SetUp();
    rp_.spacing_mode = 2;
    context_.ctx.recognition = &rp_;
  }

  // A line of boxes at x positions (width w each, rows 100..130 unless given), chained in
  // order; returns the line's index.
  int16_t add_line(const std::vector<std::pair<int32_t, int32_t>>& spans, int32_t y0 = 100, int32_t y1 = 130,
                   int16_t block = -1) {
    const int16_t l = tab_insert_cleared<LineRecord>(lines_, kPoolAppend);
    LineRecord* line = lay_line(lines_, l);
    line->owner = block;
    line->first = line->last = line->prev_line = line->next_line = -1;
    line->x0 = 32767, line->x1 = 0, line->y0 = int16_t(y0), line->y1 = int16_t(y1);
    for (const auto& [x0, x1] : spans) {
      const int16_t c = add_box(comps_, x0, x1, y0 + 5, y1 - 5);
      line = lay_line(lines_, l);
      if (line->last >= 0) lay_comp(comps_, line->last)->next_member = c; else line->first = c;
      line->last = c;
      line->count++;
      line->x0 = int16_t(std::min<int32_t>(line->x0, x0)), line->x1 = int16_t(std::max<int32_t>(line->x1, x1));
    }
    if (block >= 0) {
      BlockRecord* b = lay_block(blocks_, block);
      if (b->last_child >= 0) lay_line(lines_, b->last_child)->next_line = l; else b->first_child = l;
      b->last_child = l;
      b->child_count++;
    }
    return l;
  }

  int16_t add_text_block() {
    const int16_t b = tab_insert_cleared<BlockRecord>(blocks_, kPoolAppend);
    BlockRecord* k = lay_block(blocks_, b);
    k->kind = kBlockText;
    k->first_child = k->last_child = k->parent = k->next_sibling = -1;
    return b;
  }

  // n characters on a grid of `pitch` from x = 50, each `w` wide; every fifth character
  // comes in two pieces (like an i with its dot, side by side here), every seventh slot is
  // a space.
  static std::vector<std::pair<int32_t, int32_t>> monospaced(int32_t n, int32_t pitch, int32_t w) {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (int32_t i = 0; i < n; ++i) {
      if (i % 7 == 6) continue;
      const int32_t x = 50 + i * pitch + (pitch - w) / 2;
      if (i % 5 == 2) {
        out.push_back({x, x + w / 2 - 1});
        out.push_back({x + w / 2 + 1, x + w});
      } else {
        out.push_back({x, x + w});
      }
    }
    return out;
  }

  // Proportional text: widths from 6 to 30 pixels, gaps of 2 or 3 and word spaces of 12.
  static std::vector<std::pair<int32_t, int32_t>> proportional(int32_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<std::pair<int32_t, int32_t>> out;
    int32_t x = 50;
    for (int32_t i = 0; i < n; ++i) {
      const int32_t w = 6 + int32_t(rng() % 25);
      out.push_back({x, x + w});
      x += w + (i % 6 == 5 ? 12 : 2 + int32_t(rng() % 2));
    }
    return out;
  }

  const LineRecord* line(int16_t l) { return lay_line(lines_, l); }
};

TEST_F(PitchTest, GridFitFindsThePitchOfEvenlySpacedBoxes) {
  for (int32_t pitch : {18, 25, 40}) {
    RecordPool* boxes = pool_create(at_, 32, int16_t(sizeof(ComponentBox)));
    for (int32_t i = 0; i < 30; ++i) add_box(boxes, 10 + i * pitch, 10 + i * pitch + pitch * 2 / 3, 0, 20);
    int32_t p = 0, e = 0;
    EXPECT_EQ(blk_line_pitch(1, boxes, pitch * 2 / 3, &p, &e), 0);
    EXPECT_EQ(p, pitch);
    EXPECT_EQ(e, 0);
    pool_destroy(boxes);
  }
}

TEST_F(PitchTest, GridFitWithoutAFitGivesNoPitch) {
  struct Case {
    std::vector<int32_t> lefts;
    int32_t width;
  };
  // One box; a grid finer than 16 pixels.
  for (const Case& c : {Case{{10}, 12}, Case{{10, 22, 34, 46, 58}, 8}}) {
    RecordPool* boxes = pool_create(at_, 32, int16_t(sizeof(ComponentBox)));
    for (int32_t x : c.lefts) add_box(boxes, x, x + c.width, 0, 20);
    int32_t p = -1, e = -1;
    EXPECT_EQ(blk_line_pitch(1, boxes, c.width, &p, &e), 0);
    EXPECT_EQ(p, 0);
    EXPECT_EQ(e, kPitchNoFit);
    pool_destroy(boxes);
  }
}

TEST_F(PitchTest, GridFitBalancesANarrowBoxWithoutCuttingItsGaps) {
  // A short typewritten line "#963490)." at pitch 25, glyphs 17 wide: the ')' stands 10
  // after the 0 and 21 before the '.'. Balanced on the real gaps it keeps its cell; a 21
  // gap cut to 1 would shift it by most of a cell and fail the line.
  RecordPool* boxes = pool_create(at_, 32, int16_t(sizeof(ComponentBox)));
  for (const int32_t x : {419, 445, 470, 494, 519, 545, 569}) add_box(boxes, x, x + 17, 0, 28);
  add_box(boxes, 596, 603, 0, 30);
  add_box(boxes, 624, 631, 22, 28);
  int32_t p = 0, e = 0;
  EXPECT_EQ(blk_line_pitch(1, boxes, 16, &p, &e), 0);
  EXPECT_EQ(p, 25);
  EXPECT_LT(e, 4 * 25 * 25);  // the zone reader's limit for a fixed-pitch line
  pool_destroy(boxes);
}

TEST_F(PitchTest, GridFitTakesTheDotsOfAnEllipsisForOneCharacter) {
  // "--list [Paketname-Muster …]" at pitch 25, glyphs 18 wide: the ellipsis fills one cell
  // with three dots 4 wide and 5 apart, which as three characters would miss the grid by
  // most of a cell twice and fail the line.
  RecordPool* boxes = pool_create(at_, 32, int16_t(sizeof(ComponentBox)));
  for (int32_t i = 0; i < 26; ++i) {
    const int32_t x = 100 + 25 * i;
    if (i == 6) continue;  // the space
    if (i == 24) {
      for (const int32_t dx : {2, 11, 19}) add_box(boxes, x + dx, x + dx + 4, 24, 30);
    } else {
      add_box(boxes, x + 3, x + 21, 0, 30);
    }
  }
  int32_t p = 0, e = 0;
  EXPECT_EQ(blk_line_pitch(1, boxes, 18, &p, &e), 0);
  EXPECT_EQ(p, 25);
  EXPECT_LT(e, 4 * 25 * 25);
  pool_destroy(boxes);
}

TEST_F(PitchTest, GridFitTakesTheMiddleOfEqualScores) {
  // Two boxes 4620 apart (a multiple of 20, 21 and 22): those three pitches fit exactly,
  // every other pitch of the window misses; the middle of the run wins.
  RecordPool* boxes = pool_create(at_, 32, int16_t(sizeof(ComponentBox)));
  add_box(boxes, 0, 10, 0, 20);
  add_box(boxes, 4620, 4630, 0, 20);
  int32_t p = 0, e = -1;
  EXPECT_EQ(blk_line_pitch(0, boxes, 14, &p, &e), 0);
  EXPECT_EQ(p, 21);
  EXPECT_EQ(e, 0);
  pool_destroy(boxes);
}

TEST_F(PitchTest, MonospacedLineKeepsItsPitchProportionalLineLosesIt) {
  const int16_t mono = add_line(monospaced(60, 25, 16));
  const int16_t prop = add_line(proportional(60, 7));
  ASSERT_EQ(blk_block_pitch(context_.get(), lay_line(lines_, mono), comps_), 0);
  ASSERT_EQ(blk_block_pitch(context_.get(), lay_line(lines_, prop), comps_), 0);
  EXPECT_EQ(line(mono)->pitch, 25);
  EXPECT_LT(line(mono)->pitch_fit, 8 * 25 * 25);
  EXPECT_EQ(line(prop)->pitch, 0);
  EXPECT_EQ(line(prop)->pitch_fit, 0);
  EXPECT_TRUE(errors_.reports().empty());
}

TEST_F(PitchTest, DotMatrixCharactersAreJoinedBeforeTheFit) {
  // Every character is two dot columns 2 pixels apart: the fit with joining distance 3
  // rejoins them and marks the line's class 1.
  std::vector<std::pair<int32_t, int32_t>> spans;
  for (int32_t i = 0; i < 40; ++i) {
    const int32_t x = 50 + i * 24;
    spans.push_back({x, x + 6});
    spans.push_back({x + 8, x + 14});
  }
  const int16_t l = add_line(spans);
  ASSERT_EQ(blk_block_pitch(context_.get(), lay_line(lines_, l), comps_), 0);
  EXPECT_EQ(line(l)->pitch, 24);
  EXPECT_EQ(line(l)->pitch_class, 1);
}

TEST_F(PitchTest, PresetPitchAndSingleCellLines) {
  struct Case {
    int32_t preset, kind;
    int32_t single_width;  // 0: a proportional line
    int32_t pitch, error;
  };
  // A preset pitch is kept whatever the boxes; a single cell gets (3g)/2 with error 8,
  // kept only for dot-matrix print (the line is not 16 pitches wide), and no pitch at all
  // when (3g)/2 is below 16.
  for (const Case& c : {Case{31, 0, 0, 31, 0}, Case{0, 0, 20, 0, 0}, Case{0, 1, 20, 30, 8}, Case{0, 1, 8, 0, 0}}) {
    rp_.pitch = c.preset;
    rp_.recognition_mode = c.kind;
    const int16_t l = c.single_width ? add_line({{100, 100 + c.single_width}}) : add_line(proportional(30, 3));
    ASSERT_EQ(blk_block_pitch(context_.get(), lay_line(lines_, l), comps_), 0);
    EXPECT_EQ(line(l)->pitch, c.pitch) << c.preset << " " << c.kind << " " << c.single_width;
    EXPECT_EQ(line(l)->pitch_fit, c.error) << c.preset << " " << c.kind << " " << c.single_width;
    EXPECT_EQ(line(l)->pitch_class, c.kind);
  }
}

TEST_F(PitchTest, PageDecisionKeepsShortLinesOfAFixedPitchPage) {
  // A monospaced page: the short line (under 16 pitches) keeps its pitch because the page
  // as a whole fits one pitch. One proportional line breaks the page test, and the short
  // line then falls to the line decision.
  for (bool spoil : {false, true}) {
    const int16_t b = add_text_block();
    for (int32_t i = 0; i < 4; ++i) add_line(monospaced(60, 25, 16), 100 + 40 * i, 130 + 40 * i, b);
    const int16_t shortl = add_line(monospaced(10, 25, 16), 300, 330, b);
    if (spoil) add_line(proportional(60, 11), 340, 370, b);
    ASSERT_EQ(blk_page_pitch(context_.get(), blocks_, nullptr, lines_, comps_), 0);
    EXPECT_EQ(line(shortl)->pitch, spoil ? 0 : 25) << spoil;
    for (int16_t l = lay_block(blocks_, b)->first_child; l != shortl; l = line(l)->next_line)
      EXPECT_EQ(line(l)->pitch, 25);
    pool_reset(blocks_), pool_reset(lines_), pool_reset(comps_);
  }
}

TEST_F(PitchTest, LinesOfCellsAreReachedThroughTheirCells) {
  RecordPool* cells = zl_create_cell_list(at_);
  const int16_t b = add_text_block();
  lay_block(blocks_, b)->kind = kBlockTable;
  const int16_t c = pool_insert(cells, kPoolAppend);
  CellRecord* k = lay_rec<CellRecord>(cells, c);
  k->next_cell = -1, k->zone = b;
  const int16_t l = add_line(monospaced(60, 25, 16));
  k = lay_rec<CellRecord>(cells, c);
  k->first_line = k->last_line = l, k->line_count = 1;
  lay_block(blocks_, b)->first_child = lay_block(blocks_, b)->last_child = c;
  ASSERT_EQ(blk_page_pitch(context_.get(), blocks_, cells, lines_, comps_), 0);
  EXPECT_EQ(line(l)->pitch, 25);
  pool_destroy(cells);
}

TEST_F(PitchTest, AFitWithoutMemoryFailsOnceWith308) {
  const int16_t l = add_line(monospaced(30, 25, 16));
  zeltest::MovingAllocator::fail_at(0);
  EXPECT_EQ(blk_block_pitch(context_.get(), lay_line(lines_, l), comps_), -1);
  zeltest::MovingAllocator::fail_at(-1);
  EXPECT_TRUE(errors_.has_code(33));
  EXPECT_TRUE(errors_.has_code(308));
  EXPECT_EQ(errors_.reports().size(), 2u);
}

}  // namespace
