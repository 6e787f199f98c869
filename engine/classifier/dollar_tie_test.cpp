#include "engine/classifier/dollar_tie.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/classifier/answer_list_testing.h"
#include "engine/classifier/glyph_test_image.h"
#include "engine/classifier/mark_ties.h"
#include "engine/classifier/repertoire.h"
#include "engine/testing/moving_allocator.h"

namespace {

using List = clstest::AnswerList;

constexpr UCOD kDze = 0x455;       // ѕ
constexpr UCOD kSCedilla = 0x15E;  // Ş

List settle(const glyphtest::Image& glyph, const List& in) {
  GlyphResult r = clstest::answers(in);
  cls_settle_dollar_tie(glyph.data(), glyph.rows, glyph.width, &r);
  return clstest::order(r);
}

TEST(SettleDollarTie, AnSWithTheBarsStubsAtBothEndsReadsAsTheDollar) {
  std::vector<uint8_t> filter(kUcodRange, 0);
  for (UCOD c : std::vector<UCOD>{'$', 'S', 's', kDze, kSCedilla}) filter[c] = 1;
  zeltest::MovingAllocator::reset();
  cd_set_cells(zeltest::MovingAllocator::table());
  ASSERT_EQ(cs_set_char_filter(filter.data()), 0);
  // A worn dollar sign whose bar shows only above and below the S.
  const glyphtest::Image dollar = glyphtest::from_picture(
      {".....##......", ".....###.....", "....####.....", "..#######....", ".####..####..", ".##.......##.",
       ".##..........", "####.........", ".#####.......", "...######....", ".....######..", "........####.",
       ".........###.", "##.......###.", ".###....###..", "..#######....", "....####.....", ".....###.....",
       ".....##......"});
  // The S of the same face: a crown of one narrow row over a row well wider.
  const glyphtest::Image crown = glyphtest::from_picture(
      {".....##......", "..########...", ".###.....###.", ".##.......##.", ".##..........", "####.........",
       ".#####.......", "...######....", ".....######..", "........####.", ".........###.", "##.......###.",
       ".###....###..", "..#######....", ".....##......"});
  // An S with a noise speck on its crown and under its foot.
  const glyphtest::Image specks = glyphtest::from_picture(
      {"......#......", "..########...", ".###.....###.", ".##.......##.", ".##..........", "####.........",
       ".#####.......", "...######....", ".....######..", "........####.", ".........###.", "##.......###.",
       ".###....###..", "..#######....", "......#......"});
  // An S cedilla: its cedilla is a stub of two rows, its crown is not.
  const glyphtest::Image cedilla = glyphtest::from_picture(
      {".....##......", "..########...", ".###.....###.", ".##.......##.", ".##..........", "####.........",
       ".#####.......", "...######....", ".....######..", "........####.", ".........###.", "##.......###.",
       ".###....###..", "..#######....", "....####.....", ".....#.......", ".....#......."});
  // A small mono dollar sign: its bar's tip a single pixel over the top arc, a whole stub
  // under the foot.
  const glyphtest::Image tip = glyphtest::from_picture(
      {"...#....", ".######.", "#.....##", "#.......", "#.......", "##......", "..####..", "......##",
       ".......#", ".......#", "#......#", "##....#.", "..###...", "...#....", "...#....", "...#...."});
  // A stem with a bowl: its ends are narrow stubs, but at the side, not through the middle.
  const glyphtest::Image aside = glyphtest::from_picture(
      {"#........", "#........", "#####....", "#....##..", "#......#.", "#......#.", "#....##..", "#####....",
       "#........", "#........"});
  struct Case {
    const char* what;
    const glyphtest::Image* glyph;
    List in, out;
  } cases[] = {
      {"dollar read as S", &dollar, {{'S', 0}, {'s', 1}, {'$', 4}}, {{'$', 0}, {'S', 1}, {'s', 4}}},
      {"dollar read as dze", &dollar, {{kDze, 0}, {'$', kDollarTie}}, {{'$', 0}, {kDze, kDollarTie}}},
      {"beyond the tie", &dollar, {{'S', 0}, {'$', kDollarTie + 1}}, {{'S', 0}, {'$', kDollarTie + 1}}},
      {"not listed", &dollar, {{'S', 0}, {'s', 1}}, {{'S', 0}, {'s', 1}}},
      {"crown of an S", &crown, {{'S', 0}, {'$', 2}}, {{'S', 0}, {'$', 2}}},
      {"specks on an S", &specks, {{'S', 0}, {'$', 2}}, {{'S', 0}, {'$', 2}}},
      {"one-pixel tip over a stub", &tip, {{kSCedilla, 0}, {'$', 4}}, {{'$', 0}, {kSCedilla, 4}}},
      {"S cedilla", &cedilla, {{kSCedilla, 0}, {'$', 2}}, {{kSCedilla, 0}, {'$', 2}}},
      {"stubs at the side", &aside, {{'S', 0}, {'$', 2}}, {{'S', 0}, {'$', 2}}},
  };
  for (const Case& c : cases) EXPECT_EQ(settle(*c.glyph, c.in), c.out) << c.what;
  // Only where the filter takes the dollar sign; off for the generator's probes.
  filter['$'] = 0;
  ASSERT_EQ(cs_set_char_filter(filter.data()), 0);
  EXPECT_EQ(settle(dollar, {{'S', 0}, {'$', 2}}), (List{{'S', 0}, {'$', 2}}));
  filter['$'] = 1;
  ASSERT_EQ(cs_set_char_filter(filter.data()), 0);
  cls_set_mark_ties(false);
  EXPECT_EQ(settle(dollar, {{'S', 0}, {'$', 2}}), (List{{'S', 0}, {'$', 2}}));
  cls_set_mark_ties(true);
  cs_set_char_filter(nullptr);
  cd_set_cells(nullptr);
}

}  // namespace
