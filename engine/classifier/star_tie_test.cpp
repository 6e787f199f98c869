#include "engine/classifier/star_tie.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/classifier/answer_list_testing.h"
#include "engine/classifier/glyph_test_image.h"
#include "engine/classifier/mark_ties.h"

namespace {

using List = clstest::AnswerList;

// An answer list of one-code answers with their scores, settled, read back.
List settle(const glyphtest::Image& glyph, const List& in) {
  GlyphResult r = clstest::answers(in);
  cls_settle_star_tie(glyph.data(), glyph.rows, glyph.width, &r);
  return clstest::order(r);
}

TEST(SettleStarTie, AnAsteriskWhoseArmsPartAtBothEndsTakesThePeriodsTie) {
  const glyphtest::Image star = glyphtest::from_picture(
      {"..#..#..", "..##.#..", "...###..", "########", "########", "...###..", "..#.##..", ".##..##."});
  const glyphtest::Image dot = glyphtest::from_picture(
      {"..####..", ".######.", "########", "########", "########", "########", ".######.", "..####.."});
  // A worn dot: a notch and a speck at its foot, none at its top.
  const glyphtest::Image worn = glyphtest::from_picture(
      {".######.", "########", "########", "########", "########", "########", "###.##.#", "......#."});
  // Worn asterisks of a face whose top arm stands upright: a lone spike over the arms
  // across, the feet parting below.
  const glyphtest::Image spiked = glyphtest::from_picture({"..#..", ".###.", "#####", "####.", "####.", "#..#."});
  // A worn degree sign with a speck on its top and a notch at its foot: a spike and a
  // parting, but a ring.
  const glyphtest::Image ring = glyphtest::from_picture(
      {"..#....", "..###..", ".#####.", "##...##", "##...##", "##...##", ".##.###", "..###..", "...#..."});
  // A dot whose top narrows row by row.
  const glyphtest::Image round = glyphtest::from_picture({"..##..", ".####.", "######", "######", ".####.", "#.##.#"});
  const glyphtest::Image tiny = glyphtest::from_picture({"#.#.", "####", "####", "#.#."});
  // Two arms' tips apart in the top row over a blob; a dot notched by a pixel.
  const glyphtest::Image tips = glyphtest::from_picture({".#..#.", ".####.", "#.###.", "######", ".####.", ".####."});
  const glyphtest::Image notched = glyphtest::from_picture({"###.###", "#######", "#######", "#######", ".#####."});
  // A small sans asterisk worn to a blob: a spike over the arms across, its legs spreading at
  // the foot; a dot with a speck on top, its foot narrowing.
  const glyphtest::Image spread = glyphtest::from_picture({"..#...", "######", "#####.", ".###..", "####.."});
  const glyphtest::Image capped = glyphtest::from_picture({"..#...", "######", "######", ".####.", "..##.."});
  // A worn mono asterisk whose arms across fill in like a plus sign's bar, its legs parting
  // below astride the middle; a plus sign with a speck beside its stem's foot.
  const glyphtest::Image crossed = glyphtest::from_picture({"....#.....", "....#.....", "....#.....", "#...#...##",
                                                            ".########.", "...###....", "...###....", "..##..#...",
                                                            "..#...##.."});
  const glyphtest::Image plus = glyphtest::from_picture(
      {"....#...", "....#...", "#...##..", "########", "...##...", "....#...", "..#.#..."});
  struct Case {
    const char* what;
    const glyphtest::Image* glyph;
    List in, out;
  } cases[] = {
      {"asterisk read as a period", &star, {{'.', 0}, {'#', 1}, {'*', 2}}, {{'*', 0}, {'.', 1}, {'#', 2}}},
      {"upright top arm", &spiked, {{'.', 0}, {'*', 2}}, {{'*', 0}, {'.', 2}}},
      {"ring with a speck", &ring, {{'.', 0}, {'*', 2}}, {{'.', 0}, {'*', 2}}},
      {"dot narrowing to its top", &round, {{'.', 0}, {'*', 2}}, {{'.', 0}, {'*', 2}}},
      {"legs spreading at the foot", &spread, {{'.', 10}, {'*', 19}}, {{'*', 10}, {'.', 19}}},
      {"dot with a speck on top", &capped, {{'.', 0}, {'*', 2}}, {{'.', 0}, {'*', 2}}},
      {"arms' tips apart at the top", &tips, {{'.', 4}, {'*', 10}}, {{'*', 4}, {'.', 10}}},
      {"notched dot", &notched, {{'.', 0}, {'*', 2}}, {{'.', 0}, {'*', 2}}},
      {"round dot", &dot, {{'.', 0}, {'*', 2}}, {{'.', 0}, {'*', 2}}},
      {"worn dot", &worn, {{'.', 0}, {'*', 2}}, {{'.', 0}, {'*', 2}}},
      {"beyond the tie", &star, {{'.', 0}, {'*', kStarTie + 1}}, {{'.', 0}, {'*', kStarTie + 1}}},
      {"too small to tell", &tiny, {{'.', 0}, {'*', 2}}, {{'.', 0}, {'*', 2}}},
      {"legs astride under a plus sign's bar", &crossed, {{'+', 3}, {'*', 3}}, {{'*', 3}, {'+', 3}}},
      {"plus sign with a speck at its foot", &plus, {{'+', 0}, {'*', 4}}, {{'+', 0}, {'*', 4}}},
      {"neither a period nor a plus sign first", &star, {{'x', 0}, {'*', 2}}, {{'x', 0}, {'*', 2}}},
  };
  for (const Case& c : cases) EXPECT_EQ(settle(*c.glyph, c.in), c.out) << c.what;
  cls_set_mark_ties(false);
  EXPECT_EQ(settle(star, {{'.', 0}, {'*', 2}}), (List{{'.', 0}, {'*', 2}}));
  cls_set_mark_ties(true);
}

}  // namespace
