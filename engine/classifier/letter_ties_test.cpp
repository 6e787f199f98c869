#include "engine/classifier/letter_ties.h"

#include <gtest/gtest.h>

#include "engine/classifier/answer_list_testing.h"
#include "engine/classifier/glyph_test_image.h"
#include "engine/classifier/mark_ties.h"

namespace {

using List = clstest::AnswerList;

constexpr UCOD kTCaron = 0x164;  // Ť
constexpr UCOD kOrdinalO = 0xBA;  // º

List settle(const glyphtest::Image& glyph, const List& in) {
  GlyphResult r = clstest::answers(in);
  cls_settle_letter_ties(glyph.data(), glyph.rows, glyph.width, &r);
  return clstest::order(r);
}

TEST(SettleLetterTies, WornLettersTakeTheirTieWhereTheGlyphShowsThem) {
  // A thinned serif n: its arch gone but for the shoulder on the right stem, feet serifed.
  const glyphtest::Image n = glyphtest::from_picture(
      {"#....##.", "##....#.", "#.....#.", "#.....#.", "#.....#.", "#.....#.", "#.....#.", "#.....#.", "#.....#.",
       "##...###"});
  // A double quote of wedges: the strokes narrow to their feet.
  const glyphtest::Image quote = glyphtest::from_picture(
      {"###..###", "###..###", "##...###", "##...##.", "##...##.", "##...##.", "#....##.", "#....#..", "#....#.."});
  // A sans quote: bars of even width, no shoulder.
  const glyphtest::Image bars = glyphtest::from_picture(
      {"##...##", "##...##", "##...##", "##...##", "##...##", "##...##", "##...##", "##...##"});
  // An h whose shoulder wore thin: the leg runs down to the right edge.
  const glyphtest::Image h = glyphtest::from_picture(
      {"#.......", "#.......", "#.......", "#.......", "#..###..", "##...##.", "#.....##", "#.....##", "#.....##",
       "#.....##", "#.....##", "##....##", "##....##"});
  // A b whose bowl's foot wore away: the bowl turns in short of the right edge.
  const glyphtest::Image b = glyphtest::from_picture(
      {"##......", "##......", "##......", "##......", "##.####.", "###...##", "##.....#", "##.....#", "##.....#",
       "##....##", "##...##.", "##..##..", "##.##..."});
  // A b whose bowl lost its base: the bowl's lowest rows turn in towards the stem.
  const glyphtest::Image bowl = glyphtest::from_picture(
      {"##......", "##......", "##......", "##.####.", "###...##", "##.....#", "##.....#", "##.....#", "##.....#",
       "##....##", "##..##..", "##.##...", "##......"});
  // A slanted h: stem and leg move left together, the leg as far from the stem in every row.
  const glyphtest::Image slanted_h = glyphtest::from_picture(
      {"...##....", "...##....", "...##.###", "..###..##", "..##...##", "..##...##", ".##...##.", ".##...##.",
       ".##...##.", "##...##..", "##...##..", "##...##.."});
  // An h whose leg lost the corner of its last row alone.
  const glyphtest::Image corner = glyphtest::from_picture(
      {"##......", "##......", "##......", "##.####.", "###...##", "##....##", "##....##", "##....##", "##....##",
       "##....##", "##....##", "##....#."});
  // A J's foot hooks left under a head no wider than its stem and a serif.
  const glyphtest::Image j = glyphtest::from_picture(
      {"..###", "...##", "...##", "...##", "...##", "...##", "...##", "...##", "...##", "...##", "#..##", "##.##",
       "####."});
  // A bracket: its head is a bar as long as its foot.
  const glyphtest::Image bracket = glyphtest::from_picture(
      {"#####", "#####", "...##", "...##", "...##", "...##", "...##", "...##", "...##", "...##", "...##", "#####",
       "#####"});
  // A slanted bracket: the head's bar starts right of the stem's middle column.
  const glyphtest::Image slanted = glyphtest::from_picture(
      {"....#####", "....#####", "....##...", "...##....", "...##....", "...##....", "..##.....", "..##.....",
       "..##.....", ".##......", ".##......", "#####....", "#####...."});
  // A t whose stem rises through its bar, and a T whose thickened caron joined the bar.
  const glyphtest::Image t = glyphtest::from_picture(
      {"...##...", "...##...", "...##...", "..###...", "########", "...##...", "...##...", "...##...", "...##...",
       "...##..."});
  const glyphtest::Image caron = glyphtest::from_picture(
      {"#.....#.", "##...##.", ".##.##..", "..###...", "########", "...##...", "...##...", "...##...", "...##...",
       "...##..."});
  const glyphtest::Image apart = glyphtest::from_picture(
      {"..#.#...", "...#....", "........", "########", "...##...", "...##...", "...##...", "...##...", "...##..."});
  // A single-storey g whose descender turns left, and a q whose foot is serifed both ways.
  const glyphtest::Image g = glyphtest::from_picture(
      {".####.##", "##..####", "#.....##", "#.....##", "#.....##", "##...###", ".####.##", "......##", "......##",
       "......##", ".######."});
  const glyphtest::Image q = glyphtest::from_picture(
      {".####.##", "##..####", "#.....##", "#.....##", "#.....##", "##...###", ".####.##", "......##", "......##",
       "......##", "....####"});
  // A t whose bar wore away: its foot curls right; a 1's serif spreads both ways.
  const glyphtest::Image curl = glyphtest::from_picture(
      {".##..", "###..", "###..", ".##..", ".##..", ".##..", ".##..", ".##..", ".##..", ".###.", "..###"});
  const glyphtest::Image one = glyphtest::from_picture(
      {"..##.", ".###.", "#.##.", "..##.", "..##.", "..##.", "..##.", "..##.", "..##.", "..##.", "#####"});
  // A 1 worn to the right half of its foot serif: the foot stands on the stem.
  const glyphtest::Image half_serif = glyphtest::from_picture(
      {".##.", "###.", ".##.", ".##.", ".##.", ".##.", ".##.", ".###", ".###"});
  const glyphtest::Image open_bracket = glyphtest::from_picture(
      {"####", "####", "##..", "##..", "##..", "##..", "##..", "##..", "##..", "####", "####"});
  // A q's stem hangs at the right under its bowl; an ordinal's bar stands under a blank row.
  const glyphtest::Image tail = glyphtest::from_picture(
      {".####.#", "#....##", "#.....#", "#.....#", "#....##", ".####.#", "......#", "......#"});
  const glyphtest::Image ordinal = glyphtest::from_picture(
      {".###.", "#...#", "#...#", "#...#", "#...#", ".###.", ".....", "#####"});
  // An H whose crossbar wore away: two bars whose feet keep their serifs.
  const glyphtest::Image serif_h = glyphtest::from_picture(
      {"###....###", ".##....##.", ".##....##.", ".##....##.", ".##....##.", ".##....##.", ".##....##.", ".##....##.",
       ".##....##.", "###....###"});
  // An N whose stems wore to their ends: the diagonal, a stub at the top right and at the
  // bottom left; a backslash is the stroke alone.
  const glyphtest::Image worn_n = glyphtest::from_picture(
      {"##.......#", "###......#", ".##.......", "..##......", "...##.....", "....##....", ".....##...", "......##..",
       "#......##.", "#.......##"});
  const glyphtest::Image backslash = glyphtest::from_picture(
      {"##....", "##....", ".##...", ".##...", "..##..", "..##..", "...##.", "...##.", "....##", "....##"});
  // A B whose bowls lost their joins to the stem: the bowls' outer edge narrows to a waist;
  // an H's stems run straight.
  const glyphtest::Image waist = glyphtest::from_picture(
      {"##.......", "##....##.", "##.....##", "##.....##", "##.....##", "##....##.", "##..##...", "##..##...",
       "##...##..", "##....##.", "##.....##", "##.....##", "##.....##", "##....##.", "##.......", "##......."});
  const glyphtest::Image straight_h = glyphtest::from_picture(
      {"##.....##", "##.....##", "##.....##", "##.....##", "##.....##", "##.....##", "#########", "#########",
       "##.....##", "##.....##", "##.....##", "##.....##", "##.....##", "##.....##", "##.....##", "##.....##"});
  // An F: its foot serif ends short of the middle; an E's lower arm runs out to the right.
  const glyphtest::Image f = glyphtest::from_picture(
      {"##########", ".##.....##", ".##......#", ".##..#....", ".#####....", ".##..#....", ".##.......", ".##.......",
       "####......"});
  const glyphtest::Image e = glyphtest::from_picture(
      {"##########", ".##.....##", ".##......#", ".##..#....", ".#####....", ".##..#....", ".##......#", ".##.....##",
       "##########"});
  // An n whose arch wore away: the left stem runs straight; a zero's sides curve in.
  const glyphtest::Image worn_arch = glyphtest::from_picture(
      {"......###.", "##......##", "##.......#", "##.......#", "##.......#", "##.......#", "##.......#", "##.......#",
       "##.......#"});
  const glyphtest::Image zero = glyphtest::from_picture(
      {"..##...##.", ".##.....##", "##.......#", "##.......#", "##.......#", "##.......#", "##.......#", ".##.....##",
       "..##...##."});
  struct Case {
    const char* what;
    const glyphtest::Image* glyph;
    List in, out;
  } cases[] = {
      {"n shoulder", &n, {{'"', 2}, {'u', 3}, {'n', 4}}, {{'n', 2}, {'"', 3}, {'u', 4}}},
      {"n beyond the tie", &n, {{'"', 0}, {'n', kLetterTie + 1}}, {{'"', 0}, {'n', kLetterTie + 1}}},
      {"quote wedges", &quote, {{'"', 0}, {'n', 3}}, {{'"', 0}, {'n', 3}}},
      {"quote bars", &bars, {{'"', 0}, {'n', 3}}, {{'"', 0}, {'n', 3}}},
      {"h open foot", &h, {{'b', 1}, {'h', 6}}, {{'h', 1}, {'b', 6}}},
      {"b bowl", &b, {{'b', 0}, {'h', 0}}, {{'b', 0}, {'h', 0}}},
      {"b bowl's foot turning in", &bowl, {{'h', 0}, {'b', 2}}, {{'b', 0}, {'h', 2}}},
      {"h leg", &h, {{'h', 0}, {'b', 2}}, {{'h', 0}, {'b', 2}}},
      {"h slanted", &slanted_h, {{'h', 0}, {'b', 2}}, {{'h', 0}, {'b', 2}}},
      {"h worn corner", &corner, {{'h', 0}, {'b', 2}}, {{'h', 0}, {'b', 2}}},
      {"J hook", &j, {{']', 0}, {'|', 1}, {'J', 2}}, {{'J', 0}, {']', 1}, {'|', 2}}},
      {"J not listed", &j, {{']', 0}, {'|', 1}}, {{']', 0}, {'|', 1}}},
      {"bracket", &bracket, {{']', 0}, {'J', 2}}, {{']', 0}, {'J', 2}}},
      {"slanted bracket", &slanted, {{']', 0}, {'J', 2}}, {{']', 0}, {'J', 2}}},
      {"t through its bar", &t, {{kTCaron, 1}, {'t', 8}}, {{'t', 1}, {kTCaron, 8}}},
      {"caron joined", &caron, {{kTCaron, 0}, {'t', 0}}, {{kTCaron, 0}, {'t', 0}}},
      {"caron apart", &apart, {{kTCaron, 0}, {'t', 0}}, {{kTCaron, 0}, {'t', 0}}},
      {"g tail", &g, {{'q', 3}, {'g', 9}}, {{'g', 3}, {'q', 9}}},
      {"q serifs", &q, {{'q', 3}, {'g', 9}}, {{'q', 3}, {'g', 9}}},
      {"t curl", &curl, {{'1', 0}, {'t', 0}}, {{'t', 0}, {'1', 0}}},
      {"t curl under a bracket", &curl, {{'[', 0}, {'I', 0}, {'t', 1}}, {{'t', 0}, {'[', 0}, {'I', 1}}},
      {"1 serif", &one, {{'1', 0}, {'t', 0}}, {{'1', 0}, {'t', 0}}},
      {"1 half serif", &half_serif, {{'1', 0}, {'t', 0}}, {{'1', 0}, {'t', 0}}},
      {"bracket head", &open_bracket, {{'[', 0}, {'t', 0}}, {{'[', 0}, {'t', 0}}},
      {"q tail", &tail, {{kOrdinalO, 14}, {'q', 21}}, {{'q', 14}, {kOrdinalO, 21}}},
      {"ordinal bar", &ordinal, {{kOrdinalO, 14}, {'q', 21}}, {{kOrdinalO, 14}, {'q', 21}}},
      {"H serif feet", &serif_h, {{'"', 0}, {'H', 3}}, {{'H', 0}, {'"', 3}}},
      {"quote wedges not H", &quote, {{'"', 0}, {'H', 3}}, {{'"', 0}, {'H', 3}}},
      {"quote bars not H", &bars, {{'"', 0}, {'H', 3}}, {{'"', 0}, {'H', 3}}},
      {"N stems' ends", &worn_n, {{'\\', 20}, {'N', 20 + kLetterTieWide}}, {{'N', 20}, {'\\', 20 + kLetterTieWide}}},
      {"N beyond the wide tie", &worn_n, {{'\\', 0}, {'N', kLetterTieWide + 1}}, {{'\\', 0}, {'N', kLetterTieWide + 1}}},
      {"backslash", &backslash, {{'\\', 0}, {'N', 3}}, {{'\\', 0}, {'N', 3}}},
      {"B waist", &waist, {{'H', 9}, {'B', 22}}, {{'B', 9}, {'H', 22}}},
      {"H straight", &straight_h, {{'H', 9}, {'B', 22}}, {{'H', 9}, {'B', 22}}},
      {"F open base", &f, {{'E', 11}, {'F', 11 + kLetterTieWide}}, {{'F', 11}, {'E', 11 + kLetterTieWide}}},
      {"E lower arm", &e, {{'E', 11}, {'F', 41}}, {{'E', 11}, {'F', 41}}},
      {"n straight stem", &worn_arch, {{'0', 12}, {'n', 21}}, {{'n', 12}, {'0', 21}}},
      {"zero curves", &zero, {{'0', 12}, {'n', 21}}, {{'0', 12}, {'n', 21}}},
      {"other first answer", &h, {{'k', 0}, {'h', 1}}, {{'k', 0}, {'h', 1}}},
  };
  for (const Case& c : cases) EXPECT_EQ(settle(*c.glyph, c.in), c.out) << c.what;
  // Off for the generator's probes.
  cls_set_mark_ties(false);
  EXPECT_EQ(settle(h, {{'b', 1}, {'h', 6}}), (List{{'b', 1}, {'h', 6}}));
  cls_set_mark_ties(true);
  // No image, or one too small to show a shape: nothing moves.
  GlyphResult r = clstest::answers({{'b', 1}, {'h', 6}});
  cls_settle_letter_ties(nullptr, 13, 8, &r);
  EXPECT_EQ(clstest::order(r), (List{{'b', 1}, {'h', 6}}));
  const glyphtest::Image speck = glyphtest::from_picture({"#.#", "#.#"});
  EXPECT_EQ(settle(speck, {{'b', 1}, {'h', 6}}), (List{{'b', 1}, {'h', 6}}));
}

}  // namespace
