// Stable masks, separating pixels and template comparison on small hand-drawn glyphs.
#include <gtest/gtest.h>

#include "engine/testing/error_capture.h"
#include "engine/zonereader/glyph_art.h"
#include "engine/zonereader/separating_pixels.h"
#include "engine/zonereader/template_compare.h"

namespace {

// Stem in columns 1 to 3, foot in rows 8 to 10. The blank columns at both sides let the tests
// shift the glyph or add ink without losing any of it.
const std::vector<std::string> kEll = {
    ".###......", ".###......", ".###......", ".###......", ".###......", ".###......",
    ".###......", ".###......", ".#######..", ".#######..", ".#######..",
};

// Writes module state that outlasts a test, so each test sets it before it builds masks or
// compares. The fixed 9 is the number of alignments, and the last 1 says that masks lie behind
// their images.
void settings(int32_t mask_mode, int32_t measure, int32_t first_pass = 0, int32_t split = 0) {
  g_bank_compare = BankCompareSettings{mask_mode, measure, 9, first_pass, split, 1};
}

// Builds the mask under the current mask mode, in the room that art() reserves behind the image.
// It has to be repeated after a change of mode.
void with_mask(ArtGlyph& g) {
  GlyphShape s = g.shape(false);
  ASSERT_EQ(gm_stable_mask(g.image(), g.mask(), &s), 0);
}

// Renews both masks, so a call always compares under the settings in force. h and v run from 0 to
// 2 with 1 as the unmoved position. The default limit is high enough not to cut short the counts
// of these small glyphs.
int32_t diff(ArtGlyph& p, ArtGlyph& e, int32_t h, int32_t v, int32_t limit = 1000) {
  with_mask(p);
  with_mask(e);
  GlyphShape ps = p.shape(), es = e.shape();
  std::vector<uint32_t> scratch(4096);
  int32_t count = -1;
  EXPECT_EQ(gm_template_diff(limit, h, v, p.image(), p.mask(), &ps, e.image(), e.mask(), &es, scratch.data(), &count),
            0);
  return count;
}

struct Sep {
  int32_t row, column;
};
// Takes the narrow search with its 8-bit column when both glyphs fit in one word, otherwise the
// wide one with 16 bits. Row and column start at 9, so a result of 0 was really written. Row 0 is
// a blank margin row, which lets it stand for "no separating pixel".
Sep separate(ArtGlyph& p, ArtGlyph& e) {
  with_mask(p);
  with_mask(e);
  GlyphShape ps = p.shape(), es = e.shape();
  uint8_t row = 9;
  if (ps.words == 1 && es.words == 1) {
    uint8_t col = 9;
    EXPECT_EQ(gm_separating_pixel(p.image(), &ps, e.image(), &es, &row, &col), 0);
    return {row, col};
  }
  uint16_t col = 9;
  EXPECT_EQ(gm_separating_pixel_wide(p.image(), &ps, e.image(), &es, &row, &col), 0);
  return {row, col};
}

// Drops the last column, which is blank in kEll, so no ink is lost.
std::vector<std::string> shifted_right(std::vector<std::string> lines) {
  for (auto& l : lines) l = "." + l.substr(0, l.size() - 1);
  return lines;
}

TEST(StableMask, EdgesAreUnstableAndMarginsAllOnes) {
  settings(1, 1);
  ArtGlyph g = art(kEll);
  with_mask(g);
  EXPECT_EQ(g.mask()[0], ~0u);
  EXPECT_EQ(g.mask()[g.rows - 1], ~0u);
  // Row 6 (ink row 4): column 2 is inside the stroke (stable), 1 and 3 on its edges.
  const uint32_t m = g.mask()[6];
  EXPECT_TRUE(m & (0x80000000u >> 2));
  EXPECT_FALSE(m & (0x80000000u >> 1));
  EXPECT_FALSE(m & (0x80000000u >> 3));
  EXPECT_TRUE(m & (0x80000000u >> 8));  // white far from ink
  settings(3, 1);
  GlyphShape gs = g.shape(false);
  // Mode 3 exists just for wide glyphs, so the narrow function returns -1. The wide function below
  // does the same for mode 7, which it does not know.
  EXPECT_EQ(gm_stable_mask(g.image(), g.mask(), &gs), -1);  // mode 3 on one word, tall
  settings(7, 1);
  ArtGlyph wide = blank(4, 40);
  GlyphShape ws = wide.shape(false);
  EXPECT_EQ(gm_stable_mask_wide(wide.image(), wide.mask(), &ws), -1);
}

TEST(StableMask, WideModeThreeClearsRowOne) {
  settings(3, 1);
  ArtGlyph wide = blank(6, 40);
  GlyphShape ws = wide.shape(false);
  ASSERT_EQ(gm_stable_mask_wide(wide.image(), wide.mask(), &ws), 0);
  EXPECT_EQ(wide.mask()[0], ~0u);
  // 40 columns take two words a row, so index 2 is the first word of row 1 and index 6 that of row
  // 3.
  EXPECT_EQ(wide.mask()[2], 0u);   // row 1
  EXPECT_EQ(wide.mask()[6], ~0u);  // row 3 of a white glyph
}

TEST(SeparatingPixel, IdenticalMovedOutlineAndSpeckGiveNone) {
  for (int32_t mode : {1, 2})
    for (int32_t measure : {1, 2, 3})
      for (int32_t first : {0, 1}) {
        SCOPED_TRACE(testing::Message() << mode << " " << measure << " " << first);
        settings(mode, measure, first);
        ArtGlyph a = art(kEll), b = art(kEll);
        Sep s = separate(a, b);
        EXPECT_EQ(s.row, 0);
        EXPECT_EQ(s.column, 0);
        // The stroke one pixel thicker: its edge moved.
        std::vector<std::string> thick = kEll;
        // Column 4 touches the stem's edge in column 3. It is white beside black in one glyph and
        // black beside white in the other, so it is stable in neither mask and cannot separate
        // them.
        for (int32_t r = 0; r < 8; ++r) thick[r][4] = '#';
        ArtGlyph c = art(thick);
        EXPECT_EQ(separate(c, a).row, 0);
      }
}

TEST(SeparatingPixel, StableDifferenceIsFound) {
  settings(1, 1, 0);
  // A bar 3 wide, and the same with a 3x3 block added away from it.
  std::vector<std::string> more = kEll;
  // Ink rows 2 to 4 are image rows 4 to 6. The middle of the block, row 5 and column 7, has equal
  // neighbours in both glyphs and is therefore stable in both.
  for (int32_t r = 2; r <= 4; ++r) more[r].replace(6, 3, "###");
  ArtGlyph a = art(kEll), b = art(more);
  Sep s = separate(b, a);
  EXPECT_GE(s.row, 4);
  EXPECT_LE(s.row, 6);
  EXPECT_GE(s.column, 6);
  EXPECT_LE(s.column, 8);
}

TEST(SeparatingPixel, TallerProbeInkComparedWithWhite) {
  settings(1, 2, 0);
  std::vector<std::string> taller = kEll;
  // The probe has 19 rows against 15, so part of its extra ink lies below the last row of the
  // other image, where pixels read as white.
  for (int32_t i = 0; i < 4; ++i) taller.push_back(".#######..");
  ArtGlyph p = art(taller), e = art(kEll);
  Sep s = separate(p, e);
  EXPECT_GT(s.row, 0);
}

TEST(SeparatingPixel, WideGlyphBeyondColumn255) {
  settings(1, 1, 1);
  ArtGlyph a = blank(8, 300), b = blank(8, 300);
  for (int32_t r = 2; r < 10; ++r) {
    a.set(r, 0, true);
    b.set(r, 0, true);
  }
  for (int32_t r = 3; r <= 7; ++r)
    for (int32_t c = 280; c <= 284; ++c) b.set(r, c, true);
  Sep s = separate(b, a);
  // The block covers rows 3 to 7 and columns 280 to 284. Its outer ring is unstable, which leaves
  // rows 4 to 6 and columns 281 to 283.
  EXPECT_GE(s.row, 4);
  EXPECT_LE(s.row, 6);
  EXPECT_GE(s.column, 281);  // the real column, not modulo 256
  EXPECT_LE(s.column, 283);
}

TEST(TemplateDiff, IdenticalGivesZeroForEveryMeasure) {
  for (int32_t measure : {1, 2, 3}) {
    settings(1, measure);
    ArtGlyph a = art(kEll), b = art(kEll);
    EXPECT_EQ(diff(a, b, 1, 1), 0) << measure;
    ArtGlyph w1 = blank(6, 40), w2 = blank(6, 40);
    // The line runs over the boundary between columns 31 and 32, so the comparison has to carry
    // pixels from one word to the next.
    for (int32_t c = 2; c < 38; ++c) w1.set(4, c, true), w2.set(4, c, true);
    EXPECT_EQ(diff(w1, w2, 1, 1), 0) << measure;
  }
}

TEST(TemplateDiff, MovedGlyphMatchesAtTheMovedAlignment) {
  for (int32_t measure : {1, 2, 3}) {
    settings(1, measure);
    ArtGlyph p = art(shifted_right(kEll)), e = art(kEll);
    // The probe lies one column to the right, and h = 2 is the alignment that brings the two
    // together.
    EXPECT_EQ(diff(p, e, 2, 1), 0) << measure;
    if (measure == 1) {
      EXPECT_GT(diff(p, e, 0, 1), 0);  // moved the wrong way
    }
  }
}

TEST(TemplateDiff, SpeckDoesNotCount) {
  std::vector<std::string> speck = kEll;
  speck[2][7] = '#';
  for (int32_t measure : {1, 2}) {
    settings(1, measure);
    ArtGlyph p = art(speck), e = art(kEll);
    EXPECT_EQ(diff(p, e, 1, 1), 0) << measure;
  }
}

TEST(TemplateDiff, CrossingOfAGapCounts) {
  const std::vector<std::string> bar = {"..........", "..........", ".########.", "..........", ".........."};
  std::vector<std::string> gap = bar;
  gap[2][5] = '.';
  ArtGlyph p = art(gap), e = art(bar);
  settings(1, 3);
  // At the gap the probe has a white vertical line of three, rows 3 to 5, where the entry has a
  // black horizontal one, columns 4 to 6. Measure 3 counts that crossing, while measure 1 below
  // ignores a difference one pixel thick.
  EXPECT_GE(diff(p, e, 1, 1), 1);
  settings(1, 1);
  EXPECT_EQ(diff(p, e, 1, 1), 0);
}

TEST(TemplateDiff, LimitEndsTheCountAndPieceModeGivesLimitPlusOne) {
  std::vector<std::string> more = kEll;
  for (int32_t r = 1; r <= 5; ++r) more[r].replace(5, 4, "####");
  settings(2, 2);
  ArtGlyph p = art(more), e = art(kEll);
  const int32_t full = diff(p, e, 1, 1);
  EXPECT_GT(full, 1);
  // Even with limit 0 the result is above the limit, which is how a caller recognises a mismatch.
  EXPECT_GT(diff(p, e, 1, 1, 0), 0);
  settings(2, 2, 0, 1);
  // In split mode a mismatch gives limit + 1, here 7 + 1 = 8, and not a count. Equal glyphs still
  // give 0.
  EXPECT_EQ(diff(p, e, 1, 1, 7), 8);
  EXPECT_EQ(diff(e, e, 1, 1, 7), 0);
}

TEST(TemplateDiff, NarrowGlyphUsesTheNarrowRule) {
  // Two pixels wide: a vertical pair of differing pixels with a horizontal neighbour counts.
  const std::vector<std::string> a = {"##", "##", "##", "##", "##", "##", "##", "##"};
  std::vector<std::string> b = a;
  // Two blank rows make a differing patch of 2 by 2. A cross three columns wide has no room in it,
  // so the ordinary thickness test could not count it.
  b[3] = "..";
  b[4] = "..";
  settings(1, 1);
  ArtGlyph p = art(b), e = art(a);
  EXPECT_GT(diff(p, e, 1, 1), 0);
}

TEST(TemplateDiff, BadAlignmentIsReported) {
  zeltest::ErrorCapture errors;
  settings(1, 1);
  ArtGlyph p = art(kEll), e = art(kEll);
  with_mask(p);
  with_mask(e);
  GlyphShape ps = p.shape(), es = e.shape();
  std::vector<uint32_t> scratch(4096);
  int32_t count = 0;
  // h = 3 lies outside 0 to 2. The function is called directly because diff() expects success. The
  // error is reported twice, and the order of the two codes is part of the check.
  EXPECT_EQ(gm_template_diff(0, 3, 1, p.image(), p.mask(), &ps, e.image(), e.mask(), &es, scratch.data(), &count), -1);
  ASSERT_EQ(errors.reports().size(), 2u);
  EXPECT_EQ(errors.reports()[0].code, 325);
  EXPECT_EQ(errors.reports()[1].code, 57);
}

TEST(RowHelpers, PickShiftXorPad) {
  uint8_t pos = 0;
  gm_pick_set_bit(0x80000000u >> 13, &pos);
  EXPECT_EQ(pos, 13);
  gm_pick_set_bit((0x80000000u >> 3) | (0x80000000u >> 20), &pos);
  EXPECT_EQ(pos, 20);  // the bisection meets 20 first, not the leftmost pixel
  uint32_t row[2] = {1u, 0x80000000u}, out[2];
  // The top bit of the second word moves into the lowest bit of the first: 1 becomes 2, plus 1
  // gives 3. The shift to the right carries the other way.
  gm_row_shl1(row, 2, out);
  EXPECT_EQ(out[0], 3u);
  EXPECT_EQ(out[1], 0u);
  gm_row_shr1(row, 2, out);
  EXPECT_EQ(out[0], 0u);
  EXPECT_EQ(out[1], 0xC0000000u);
  uint32_t a[1] = {5}, b[3] = {4, 7, 8}, x[3];
  // The shorter row counts as zero beyond its end, so x becomes 5 ^ 4 = 1, then 7 and 8 unchanged.
  gm_row_xor(a, 1, b, 3, x);
  EXPECT_EQ(x[0], 1u);
  EXPECT_EQ(x[2], 8u);
  gm_row_copy_pad(a, 1, x, 3);
  // x[1] held 7 from the xor, so 0 shows that the padding is really written.
  EXPECT_EQ(x[1], 0u);
  EXPECT_EQ(gm_popcount32(0xF0F00001u), 9);
}

}  // namespace
