/*
 * Runs the three ordinal steps on small drawn glyphs and compares the whole answer list, order and
 * scores, with the expected one. Each step edits a GlyphResult in place, so a helper builds a
 * fresh result from a literal list, makes the call and reads the list back. The offer also depends
 * on the character filter, and all three steps on the mark-ties switch; both outlive a call, so a
 * test that changes them puts them back for the next.
 */
#include "engine/classifier/ordinal_offer.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/classifier/answer_list_testing.h"
#include "engine/classifier/glyph_test_image.h"
#include "engine/classifier/mark_ties.h"
#include "engine/classifier/repertoire.h"
#include "engine/testing/moving_allocator.h"

namespace {

using List = clstest::AnswerList;

// An answer list of one-code answers with their scores, offered the ordinals, read back.
List offer(const glyphtest::Image& glyph, const List& in) {
  GlyphResult r = clstest::answers(in);
  cls_offer_ordinals(glyph.data(), glyph.rows, glyph.width, &r);
  return clstest::order(r);
}

// The same codes sit in an unnamed namespace in ordinal_offer.cpp, out of reach here, so the two
// sets must be kept equal.
constexpr UCOD kOrdA = 170, kOrdO = 186, kDegree = 176, kSlashedO = 248;

TEST(OfferOrdinals, TheOrdinalJoinsTheFirstThreeOfItsLetter) {
  // Indexed by character code. Both ordinals must be set, since the offer asks the filter about
  // each one before listing it.
  std::vector<uint8_t> filter(kUcodRange, 0);
  for (UCOD c : std::vector<UCOD>{'a', 'c', 'o', 'O', '0', 'n', 'x', 'y', kDegree, kSlashedO, kOrdA, kOrdO}) filter[c] = 1;
  zeltest::MovingAllocator::reset();
  cd_set_cells(zeltest::MovingAllocator::table());
  ASSERT_EQ(cs_set_char_filter(filter.data()), 0);
  // Has no blank row, so it cannot count as a letter over a bar, and its top row ends a column
  // short of the right edge, so it has no stem: the offer goes by score.
  const glyphtest::Image ring = glyphtest::from_picture(
      {".####.", "##..##", "##..##", "##..##", "##..##", ".####."});
  // One blank row under a letter of six rows, four of them with two runs of ink: within the
  // half-letter gap, so both ordinals are listed.
  const glyphtest::Image barred = glyphtest::from_picture(
      {".####.", "##..##", "##..##", "##..##", "##..##", ".####.", "......", "######"});
  // A bar too far under the ring for an ordinal's (a serif foot, a stray rule): the ring's
  // offer still takes it for the ordinal's bar.
  const glyphtest::Image far_bar = glyphtest::from_picture(
      {".####.", "##..##", "##..##", ".####.", "......", "......", "......", "######"});
  // All seven rows end in column 6, while the top and foot rows start at column 2, right of the
  // leftmost column 0.
  const glyphtest::Image stem_right = glyphtest::from_picture(
      {"..#####", ".##..##", "##...##", "##...##", "##...##", ".##..##", "..#####"});
  // The offer wants the first score plus 16, capped at 255. After a 0, x 5, y 10 that is 16, but
  // third place is the latest for ª, so it takes y's 10. The scores 33 and 60 lie on either side
  // of the good-score limit; x at 66 still gets both ordinals because the barred letter is handled
  // before that limit.
  struct Case {
    const char* what;
    const glyphtest::Image* glyph;
    List in, out;
  } cases[] = {
      {"put in after a", &ring, {{'a', 0}}, {{'a', 0}, {kOrdA, 16}}},
      {"put in by score", &ring, {{'a', 4}, {'c', 14}, {'o', 25}}, {{'a', 4}, {'c', 14}, {kOrdA, 20}, {'o', 25}}},
      {"third at the latest, tied", &ring, {{'a', 0}, {'x', 5}, {'y', 10}}, {{'a', 0}, {'x', 5}, {kOrdA, 10}, {'y', 10}}},
      {"listed among the first three already", &ring, {{'o', 0}, {kOrdO, 30}}, {{'o', 0}, {kOrdO, 30}}},
      {"tied behind the ring's forms: third", &ring, {{'o', 0}, {'O', 0}, {'0', 0}, {kOrdO, 0}, {kDegree, 9}},
       {{'o', 0}, {'O', 0}, {kOrdO, 0}, {'0', 0}, {kDegree, 9}}},
      {"read as the degree sign", &ring, {{kDegree, 2}, {'o', 3}}, {{kDegree, 2}, {'o', 3}, {kOrdO, 18}}},
      {"another shape keeps the third place", &ring, {{'o', 0}, {'O', 0}, {kSlashedO, 20}},
       {{'o', 0}, {'O', 0}, {kSlashedO, 20}}},
      {"unless the glyph has the bar", &far_bar, {{'o', 0}, {'O', 0}, {kSlashedO, 20}},
       {{'o', 0}, {'O', 0}, {kOrdO, 16}, {kSlashedO, 20}}},
      {"a small ring puts the slashed o out", &ring, {{'o', 0}, {kDegree, 0}, {kSlashedO, 0}, {'0', 0}, {kOrdO, 4}},
       {{'o', 0}, {kDegree, 0}, {kOrdO, 0}, {kSlashedO, 0}, {'0', 4}}},
      {"a letter over the bar: both ordinals", &barred, {{'o', 0}, {'O', 0}, {kSlashedO, 20}},
       {{'o', 0}, {kOrdA, 0}, {kOrdO, 0}, {'O', 0}, {kSlashedO, 20}}},
      {"whatever it reads", &barred, {{'x', 66}}, {{'x', 66}, {kOrdA, 82}, {kOrdO, 82}}},
      {"the other one behind an ordinal", &barred, {{kOrdA, 0}, {'o', 5}}, {{kOrdA, 0}, {kOrdO, 5}, {'o', 5}}},
      {"a ring with a stem on the right: the a's ordinal", &stem_right, {{kDegree, 33}, {'o', 44}, {kOrdO, 49}, {'0', 51}},
       {{kDegree, 33}, {'o', 44}, {kOrdA, 49}, {kOrdO, 49}, {'0', 51}}},
      {"listed beyond the offer's cost: moved up", &ring, {{'a', 0}, {'c', 4}, {'x', 20}, {kOrdA, 40}},
       {{'a', 0}, {'c', 4}, {kOrdA, 16}, {'x', 20}}},
      {"poor reading of the letter", &ring, {{'a', 60}}, {{'a', 60}}},
      {"not the letter", &ring, {{'n', 0}}, {{'n', 0}}},
  };
  for (const Case& c : cases) EXPECT_EQ(offer(*c.glyph, c.in), c.out) << c.what;
  // Only where the filter takes the ordinal; off for the generator's probes.
  filter[kOrdA] = 0;
  // The zero went into the vector without a second cs_set_char_filter call, so this expectation
  // relies on the filter being read in place.
  EXPECT_EQ(offer(ring, {{'a', 0}}), (List{{'a', 0}}));
  filter[kOrdA] = 1;
  // The filter takes ª again here, so only the switch can hold the offer back.
  cls_set_mark_ties(false);
  EXPECT_EQ(offer(ring, {{'a', 0}}), (List{{'a', 0}}));
  cls_set_mark_ties(true);
  // Undone in reverse order of set-up: the filter goes before the cell table.
  cs_set_char_filter(nullptr);
  cd_set_cells(nullptr);
}

// Needs no character filter: this step only reorders answers already listed.
List settle_bar(const glyphtest::Image& glyph, const List& in) {
  GlyphResult r = clstest::answers(in);
  cls_settle_ordinal_bar(glyph.data(), glyph.rows, glyph.width, &r);
  return clstest::order(r);
}

// The worn ordinal passes narrowly: its bar has the two rows that nine allow, and its run of 5 is
// at least twice 2. The question mark's dot has three rows, allowed at a height of 15, and fills
// half the width, but its run of 4 is less than twice 3.
TEST(SettleOrdinalBar, ALetterOverAWideBarReadAsASignTakesTheOrdinal) {
  // A worn ordinal o over a bar of two rows, read as a question mark.
  const glyphtest::Image ordinal = glyphtest::from_picture(
      {".##.##.", "##...##", "##...##", "##...##", ".##..#.", "..###..", ".......", ".#####.", ".#####."});
  // A question mark whose dot is half the glyph's width but nearly as tall as wide.
  const glyphtest::Image question = glyphtest::from_picture(
      {"######..", "##..###.", "#....###", ".....###", ".....###", ".....###", "...###..", "...##...", "..##....",
       "..##....", "..#.....", "........", ".####...", ".####...", ".####..."});
  // A bar too far under the letter, and a bar too thick for its width.
  const glyphtest::Image far = glyphtest::from_picture(
      {".###.", "#...#", ".###.", ".....", ".....", ".....", ".....", "#####"});
  // At nine rows the limit is max(2, 9/5) = 2, so the third bar row ends the check before width or
  // gap is looked at.
  const glyphtest::Image block = glyphtest::from_picture(
      {".##.##.", "##...##", "##...##", ".##..#.", "..###..", ".......", ".#####.", ".#####.", ".#####."});
  // Scores stay with their places: ª moved up from 30 takes e's 19, and e gets 30. The z case is
  // refused by its reading alone, before the picture is examined.
  struct Case {
    const char* what;
    const glyphtest::Image* glyph;
    List in, out;
  } cases[] = {
      {"read as a question mark", &ordinal, {{'?', 12}, {kOrdO, 12}, {'9', 24}}, {{kOrdO, 12}, {'?', 12}, {'9', 24}}},
      {"the ordinal listed first goes", &ordinal, {{'e', 19}, {kOrdA, 30}, {kOrdO, 30}}, {{kOrdA, 19}, {'e', 30}, {kOrdO, 30}}},
      {"beyond the tie", &ordinal, {{'#', 0}, {kOrdO, kOrdinalBarTie + 1}}, {{'#', 0}, {kOrdO, kOrdinalBarTie + 1}}},
      {"a letter with a bar of its own", &ordinal, {{'z', 0}, {kOrdO, 2}}, {{'z', 0}, {kOrdO, 2}}},
      {"a question mark's dot", &question, {{'?', 0}, {kOrdO, 16}}, {{'?', 0}, {kOrdO, 16}}},
      {"bar too far under", &far, {{'?', 0}, {kOrdO, 2}}, {{'?', 0}, {kOrdO, 2}}},
      {"bar too thick", &block, {{'?', 0}, {kOrdO, 2}}, {{'?', 0}, {kOrdO, 2}}},
  };
  for (const Case& c : cases) EXPECT_EQ(settle_bar(*c.glyph, c.in), c.out) << c.what;
  cls_set_mark_ties(false);
  EXPECT_EQ(settle_bar(ordinal, {{'?', 12}, {kOrdO, 12}}), (List{{'?', 12}, {kOrdO, 12}}));
  cls_set_mark_ties(true);
}

// Only the piece above the first blank row counts, and its foot row may reach the leftmost column,
// as it does here.
TEST(SettleOrdinalPair, TheAsStemOnTheRightTakesTheFirstPlaceFromTheRing) {
  // A worn ordinal a: the stem stands alone at the top, every row of the letter ends in it.
  const glyphtest::Image stem = glyphtest::from_picture(
      {".....#", ".....#", "#....#", "#....#", "#....#", "######", "......", "......", ".####."});
  const glyphtest::Image ring = glyphtest::from_picture(
      {".####.", "#....#", "#....#", "#....#", ".####.", "......", "######"});
  auto settle = [](const glyphtest::Image& glyph, const List& in) {
    GlyphResult r = clstest::answers(in);
    cls_settle_ordinal_pair(glyph.data(), glyph.rows, glyph.width, &r);
    return clstest::order(r);
  };
  EXPECT_EQ(settle(stem, {{kOrdO, 14}, {kOrdA, 14}, {'"', 21}}), (List{{kOrdA, 14}, {kOrdO, 14}, {'"', 21}}));
  // 17 is one past the tie of 2 behind 14.
  EXPECT_EQ(settle(stem, {{kOrdO, 14}, {kOrdA, 14 + kOrdinalPairTie + 1}}),
            (List{{kOrdO, 14}, {kOrdA, 14 + kOrdinalPairTie + 1}}));
  // ª must stand right behind º; an answer between them stops the swap even at equal scores.
  EXPECT_EQ(settle(stem, {{kOrdO, 0}, {'"', 0}, {kOrdA, 0}}), (List{{kOrdO, 0}, {'"', 0}, {kOrdA, 0}}));
  // The scores tie, so only the shape refuses: the top row ends in column 4, not 5.
  EXPECT_EQ(settle(ring, {{kOrdO, 0}, {kOrdA, 0}}), (List{{kOrdO, 0}, {kOrdA, 0}}));
}

}  // namespace
