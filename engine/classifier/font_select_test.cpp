/*
 * Checks how a glyph is paired with font tables, reduced to a table's grid, matched and scored,
 * and how answers are ordered and grey glyphs lightened. The fit, normalising, sorting and
 * lightening tests call one function on plain data. The TableLoop tests build a small
 * ClassifierData whose stores hold references made from bit rows, then compare the table loop's
 * answers with those expected from the matcher's own scores. Packed rows keep the leftmost pixel
 * in bit 31; grey glyphs use one byte per pixel, 0 for ink and 255 for white.
 */
#include "engine/classifier/font_select.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/classifier/glyph_planes.h"
#include "engine/classifier/grey_matcher.h"
#include "engine/classifier/packed_matcher.h"
#include "engine/testing/error_capture.h"
#include "engine/testing/moving_allocator.h"

namespace {

// The fit rules read only height and width, so the other fields stay zero; a table meant for the
// table loop needs its kind and store set afterwards.
FontTable table_of(int32_t th, int32_t tw) {
  FontTable t{};
  t.height = static_cast<int16_t>(th);
  t.width = static_cast<int16_t>(tw);
  return t;
}

// Which of the Latin main tables a glyph is tried on.
std::string main_tables(int32_t h, int32_t w) {
  std::string s;
  for (int32_t tw : {24, 16, 8, 4}) {
    FontTable t = table_of(30, tw);
    // The limits of four times the grid are not part of the fit rule. The table loop applies them
    // after it, so they are repeated here to tell which tables would really be tried.
    if (cls_grid_fits(h, w, 30, 24, &t) && 4 * 30 >= h && 4 * tw >= w) s += std::to_string(tw) + " ";
  }
  // Ten rows are a third of the grid's 30, which takes the fit rule into its second branch.
  FontTable small = table_of(10, 8);
  if (cls_grid_fits(h, w, 30, 24, &small)) s += "s";
  return s;
}

class TableLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    zeltest::MovingAllocator::reset();
    cd_set_cells(zeltest::MovingAllocator::table());
    cls_install_plane_operators();
    std::memset(&data_, 0, sizeof(data_));
    // The loop walks tables while the fixture fills table, so the pointer is set after the memset
    // that would clear it.
    data_.tables = data_.table;
  }
  void TearDown() override {
    // The stores must be freed before the live blocks are counted, and while the allocator's table
    // is still installed.
    for (int32_t i = 0; i < data_.table_count; ++i) cd_store_free(data_.table[i].store);
    EXPECT_EQ(zeltest::MovingAllocator::live_blocks(), 0);
    cd_set_cells(nullptr);
  }
  FontTable* add_table(int32_t th, int32_t tw, uint16_t kind) {
    FontTable* t = &data_.table[data_.table_count++];
    *t = table_of(th, tw);
    t->kind = kind;
    t->store = cd_store_create(0, 2 * th);
    return t;
  }
  // A class is the reference's rows followed by the core plane computed from them: 2 * height
  // words, the size its store was created with. rows must hold one word per table row. Names are
  // cut at three characters to keep the closing zero.
  void add_class(FontTable* t, const char* name, const std::vector<uint32_t>& rows) {
    std::vector<uint32_t> words(rows);
    words.resize(static_cast<size_t>(2 * t->height));
    cls_plane_core(rows.data(), t->height, t->width, words.data() + t->height);
    UCOD n[4] = {0, 0, 0, 0};
    for (int32_t i = 0; name[i] && i < 3; ++i) n[i] = static_cast<UCOD>(name[i]);
    ASSERT_EQ(cd_store_add_class(t->store, words.data(), 2 * t->height, n, 0), 0);
  }
  ClassifierData data_;
};


}  // namespace

TEST(GridFit, LatinMainTablesByProportion) {
  struct Case { int32_t h, w; const char* tables; } cases[] = {
      {30, 8, "16 8 "},      // height/width exactly 3.75: 30 x 24 is strict, 30 x 4 needs width <= 4
      {30, 24, "24 "},
      {30, 20, "24 16 "},
      {30, 4, "8 4 "},
      {45, 8, "8 "},         // 5.625: not 30 x 16 for glyphs at most 8 wide
      {16, 8, "24 16 8 "},  // ratio 2: above 1.25 and 1.875
      {14, 6, "24 16 8 s"},  // at most 14 rows reach the 10-row small signs
      {15, 6, "24 16 8 "},
      {100, 20, "16 "},
  };
  // For 45 x 8 the 16-wide table drops out because 16 >= 2 * 8 and 16 * 45 = 720 reaches 3 * 30 *
  // 8 = 720; one row less would keep it.
  for (const auto& c : cases) EXPECT_EQ(main_tables(c.h, c.w), c.tables) << c.h << "x" << c.w;
  FontTable t24 = table_of(24, 30);
  EXPECT_EQ(cls_grid_fits_grey(20, 30, 24, 30, &t24), 1);
  EXPECT_EQ(cls_grid_fits_grey(10, 30, 24, 30, &t24), 0);  // below half the grid's height
}

TEST(Normalise, ThickensByGridSize) {
  zeltest::ErrorCapture cap;
  uint32_t dot[1] = {0x80000000u};
  // One pixel reduced with threshold 1 lands at the corner: none, the grid widening
  // (a plus reflected inward: 5 pixels) or the isolated widening (3 pixels).
  struct Case { int32_t side, th, tw, count; } cases[] = {{13, 12, 12, 1}, {40, 30, 24, 5}, {20, 16, 14, 3}};
  for (const auto& c : cases) {
    std::vector<uint32_t> out(static_cast<size_t>(c.th), 0);
    std::vector<uint32_t> src(static_cast<size_t>(c.side * 2), 0);
    // Sets column 5 of the middle row. Rows are whole words, so side 40 takes two words a row and
    // the index is 20 * 2 = 40.
    src[static_cast<size_t>(c.side / 2 * ((c.side + 31) / 32))] = 0x04000000u;
    ASSERT_EQ(cls_normalise_bits(src.data(), c.side, c.side, out.data(), c.th, c.tw), 0);
    int32_t n = 0;
    for (uint32_t v : out) n += __builtin_popcount(v);
    EXPECT_EQ(n, c.count) << c.th << "x" << c.tw;
  }
  uint32_t out[30];
  EXPECT_EQ(cls_normalise_bits(dot, 0, 1, out, 30, 24), -1);
  EXPECT_TRUE(cap.has_code(66));
  // 600 rows of one word make 2400 bytes.
  std::vector<uint32_t> big(600, 0);
  EXPECT_EQ(cls_normalise_bits(big.data(), 600, 20, out, 30, 24), -1);  // beyond 2048 bytes
}

TEST(SortResult, OrdersByScoreAndDrops255) {
  GlyphResult r{};
  const char* texts[] = {"a", "bc", "d"};
  const int32_t scores[] = {40, 255, 12};
  int32_t at = 0;
  for (int32_t i = 0; i < 3; ++i) {
    r.offset[i] = at;
    for (const char* p = texts[i]; *p; ++p) r.text[at++] = static_cast<UCOD>(*p);
    r.text[at++] = 0;
    r.score[i] = scores[i];
    // The style carries the original index, which shows that the side fields move together with
    // their text.
    r.style_a[i] = i;
  }
  r.count = 3;
  cls_sort_result(&r);
  ASSERT_EQ(r.count, 2);
  EXPECT_EQ(r.text[r.offset[0]], 'd');
  EXPECT_EQ(r.style_a[0], 2);
  EXPECT_EQ(r.text[r.offset[1]], 'a');
}

TEST_F(TableLoop, IdenticalGlyphScoresZeroAndScoresScaleByGrid) {
  std::vector<uint32_t> bar(30, 0);
  for (int32_t y = 3; y < 27; ++y) bar[static_cast<size_t>(y)] = 0x3C000000u;
  FontTable* t16 = add_table(30, 16, kFontKindWide);
  add_class(t16, "l", bar);
  std::vector<uint32_t> other(30, 0);
  for (int32_t y = 3; y < 27; ++y) other[static_cast<size_t>(y)] = 0xFFFF0000u;
  add_class(t16, "m", other);
  add_table(30, 24, kFontKindMain);  // another kind: skipped before any image work
  GlyphClassRequest req{};
  req.kind = kFontKindWide;
  req.tree_budget = 2;
  GlyphResult res{};
  // The reference glyph itself (already thickened on the grid) reads "l" at 0.
  std::vector<uint32_t> glyph = bar;
  ASSERT_EQ(cls_classify_tables(&data_, &req, 30, 24, glyph.data(), 30, 16, &res), 0);
  ASSERT_GE(res.count, 1);
  EXPECT_EQ(res.text[res.offset[0]], 'l');
  EXPECT_EQ(res.score[0], 0);
  EXPECT_EQ(res.extent[0], 30);
  // A raw score s of the 30 x 16 table becomes min(255, ((24 s) / 16 x 30) / 30).
  std::vector<uint32_t> fuzzy = bar;
  fuzzy[10] |= 0xC0000000u;
  fuzzy[11] |= 0xC0000000u;
  GlyphResult raw{};
  raw.count = 8;
  uint32_t grid[30];
  // Repeats the loop's own normalising, so that the direct match below sees the same grid and
  // yields the score before scaling.
  cls_normalise_bits(fuzzy.data(), 30, 16, grid, 30, 16);
  ASSERT_EQ(cls_match_table_bits(t16->store, &req, grid, 30, 16, nullptr, &raw), 0);
  ASSERT_EQ(cls_classify_tables(&data_, &req, 30, 24, fuzzy.data(), 30, 16, &res), 0);
  ASSERT_GE(raw.count, 1);
  // Integer division runs in the loop's order: a raw 10 gives 240 / 16 = 15, and a raw 171 gives
  // 256, capped at 255.
  int32_t want = ((24 * raw.score[0]) / 16 * 30) / 30;
  EXPECT_EQ(res.score[0], want > 255 ? 255 : want);
  EXPECT_EQ(req.table_flags, 0);
}

TEST_F(TableLoop, GreyMatcherIdenticalGlyphAndSkipsOversizeGlyphs) {
  FontTable* t = add_table(24, 24, kFontKindWide);
  std::vector<uint32_t> box(24, 0);
  // A ring 16 pixels square with strokes three pixels thick.
  for (int32_t y = 4; y < 20; ++y) box[static_cast<size_t>(y)] = (y < 7 || y >= 17) ? 0x0FFFF000u : 0x0E007000u;
  add_class(t, "o", box);
  std::vector<uint8_t> grey(24 * 24, 255);
  std::vector<uint32_t> thick = box;
  for (int32_t y = 0; y < 24; ++y)
    for (int32_t x = 0; x < 24; ++x)
      if ((thick[static_cast<size_t>(y)] >> (31 - x)) & 1u) grey[static_cast<size_t>(y * 24 + x)] = 0;
  GlyphClassRequest req{};
  req.kind = kFontKindWide;
  req.tree_budget = 4;
  req.grey_mode = 1;
  GlyphResult res{};
  res.count = 8;
  ASSERT_EQ(cls_match_table_grey(t->store, &req, grey.data(), 24, 24, &res), 0);
  ASSERT_EQ(res.count, 1);
  EXPECT_EQ(res.score[0], 0);
  EXPECT_EQ(cls_score_of_vote(1000000, kEvidenceTable2), 0);
  EXPECT_EQ(cls_score_of_vote(4, kEvidenceTable1), 255);
  // A glyph 100 rows high is not tried on a 24-row table.
  std::vector<uint8_t> tall(100 * 40, 255);
  GlyphResult r2{};
  // The grey fit rule already refuses this glyph, as its 40 columns exceed the table's 24; the
  // limit of 4 * 24 = 96 rows would refuse it too. The result is cleared before the loop, hence
  // the 255.
  ASSERT_EQ(cls_classify_tables_grey(&data_, &req, 24, 30, tall.data(), 100, 40, &r2), 0);
  EXPECT_EQ(r2.count, 0);
  EXPECT_EQ(r2.score[0], 255);
}

// A thin dark stroke beside a wall of lifted pixels gets the wall as light ink; a glyph
// whose near-white pixels are few, or sit above the wall, is left as it is.
TEST(LightenThreshold, WallOfLiftedPixelsBecomesLightInk) {
  struct Case {
    const char* name;
    std::vector<uint8_t> grey;
    bool lightened;
    std::vector<uint8_t> want;
  };
  // Two wall pixels against two of ink pass, since 2 * 2 >= 2: 128 and 160 drop by 32 and 200
  // stays. In the next case 2 * 1 < 3 leaves the glyph alone.
  const Case cases[] = {
      {"wall of half the ink", {40, 40, 128, 160, 255, 200}, true, {40, 40, 96, 128, 255, 200}},
      {"wall under half the ink", {40, 40, 40, 128, 255, 255}, false, {40, 40, 40, 128, 255, 255}},
      {"light pixels above the wall", {40, 161, 170, 190, 255, 255}, false, {40, 161, 170, 190, 255, 255}},
      {"no ink", {128, 130, 255, 255, 255, 255}, false, {128, 130, 255, 255, 255, 255}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> g = c.grey;
    EXPECT_EQ(cls_lighten_threshold(g.data(), static_cast<int32_t>(g.size())), c.lightened) << c.name;
    EXPECT_EQ(g, c.want) << c.name;
  }
}
