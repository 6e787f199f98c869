#include "engine/classifier/bracket_tie.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/classifier/answer_list_testing.h"
#include "engine/classifier/glyph_test_image.h"
#include "engine/classifier/mark_ties.h"
#include "engine/classifier/repertoire.h"
#include "engine/testing/moving_allocator.h"

namespace {

using List = clstest::AnswerList;
using Picture = std::vector<std::string>;

// A picture's ink: '#' black in the packed glyph, '+' a grey the binarisation dropped.
struct Glyph {
  glyphtest::Image bits;
  std::vector<uint8_t> grey;
};
Glyph glyph(const Picture& rows) {
  Picture black = rows;
  Glyph g;
  for (std::string& row : black)
    for (char& c : row) {
      g.grey.push_back(c == '#' ? 0 : c == '+' ? 128 : 255);
      if (c == '+') c = '.';
    }
  g.bits = glyphtest::from_picture(black);
  return g;
}

List settle(const Glyph& g, bool with_grey, const List& in) {
  GlyphResult r = clstest::answers(in);
  cls_settle_bracket_tie(with_grey ? g.grey.data() : nullptr, g.bits.data(), g.bits.rows, g.bits.width, &r);
  return clstest::order(r);
}

// A stem of `rows` rows, `ends` drawn over its first and last row.
Picture stem(const std::string& middle, const std::string& top, const std::string& foot, int rows = 14) {
  Picture p(static_cast<size_t>(rows), middle);
  p.front() = top;
  p.back() = foot;
  return p;
}

TEST(SettleBracketTie, ArmsOnOneSideAtBothEndsMakeTheBracket) {
  std::vector<uint8_t> filter(kUcodRange, 0);
  for (UCOD c : std::vector<UCOD>{'[', ']', '|', '/', 'l', 'I', 1030}) filter[c] = 1;
  zeltest::MovingAllocator::reset();
  cd_set_cells(zeltest::MovingAllocator::table());
  ASSERT_EQ(cs_set_char_filter(filter.data()), 0);
  const Glyph open = glyph(stem("##..", "####", "####"));
  const Glyph close = glyph(stem("..##", "####", "####"));
  const Glyph bar = glyph(stem(".##.", ".##.", ".##."));
  // A sans l whose stem flares by a pixel at its ends.
  const Glyph flared = glyph(stem(".##.", "###.", "###."));
  // Serifs to both sides, as an I's.
  const Glyph serifs = glyph(stem(".##.", "####", "####"));
  // Only the top shows an arm.
  const Glyph one_end = glyph(stem("##..", "####", "##.."));
  // A worn opening bracket whose arms survive only as grey.
  const Glyph grey_arms = glyph(stem("##..", "##++", "##++"));
  // An italic opening bracket: the stem slants, the arms stand to its right.
  const Glyph italic = glyph({"....####", "....##..", "....##..", "...##...", "...##...", "...##...", "..##....",
                              "..##....", "..##....", ".##.....", ".##.....", ".##.....", "##......", "##......",
                              "##......", "####...."});
  const Glyph short_one = glyph(stem("##..", "####", "####", 10));
  // A slanted closing bracket whose foot arm merged with the stem: a long top arm only.
  const Glyph slanted_top = glyph({"..#####.", ".....##.", ".....##.", "....##..", "....##..", "....##..", "...##...",
                                   "...##...", "...##...", "..##....", "..##....", "..##....", ".##.....", ".##.....",
                                   "##......", "##......"});
  // A bar with a long arm at the top only.
  const Glyph bar_top = glyph(stem("##...", "#####", "##..."));
  // The same with a blank row under the arm: an accent over a stroke.
  const Glyph apart = glyph({"..#####.", "........", ".....##.", "....##..", "....##..", "....##..", "...##...",
                             "...##...", "...##...", "..##....", "..##....", "..##....", ".##.....", ".##.....",
                             "##......", "##......"});
  // A worn closing bracket read as a capital I: arms two pixels long, the top one smeared a
  // pixel past the stem's other edge.
  const Glyph firm_close = glyph(stem("..##.", "#####", "####."));
  // The same stem with the foot's serif to both sides, as an I's.
  const Glyph i_foot = glyph(stem("..##.", "#####", "#####"));
  // Arms of a pixel: a flared stem.
  const Glyph short_arms = glyph(stem(".##.", "###.", "###."));
  struct Case {
    const char* what;
    const Glyph* glyph;
    bool grey;
    List in, out;
  } cases[] = {
      {"opening bracket read as a bar", &open, false, {{'|', 0}, {'l', 0}, {'[', 0}}, {{'[', 0}, {'|', 0}, {'l', 0}}},
      {"closing bracket", &close, false, {{'|', 0}, {'[', 2}, {']', 3}}, {{']', 0}, {'|', 2}, {'[', 3}}},
      {"arms the other way", &close, false, {{'|', 0}, {'[', 2}}, {{'|', 0}, {'[', 2}}},
      {"beyond the tie", &open, false, {{'|', 0}, {'[', kBracketTie + 1}}, {{'|', 0}, {'[', kBracketTie + 1}}},
      {"not a bar first", &open, false, {{'l', 0}, {'[', 0}}, {{'l', 0}, {'[', 0}}},
      {"plain bar", &bar, false, {{'|', 0}, {'[', 0}}, {{'|', 0}, {'[', 0}}},
      {"flared stem", &flared, false, {{'|', 0}, {']', 0}}, {{'|', 0}, {']', 0}}},
      {"serifs to both sides", &serifs, false, {{'|', 0}, {'[', 0}}, {{'|', 0}, {'[', 0}}},
      {"arm at one end", &one_end, false, {{'|', 0}, {'[', 0}}, {{'|', 0}, {'[', 0}}},
      {"arms in the grey", &grey_arms, true, {{'|', 0}, {'[', 1}}, {{'[', 0}, {'|', 1}}},
      {"packed entry sees no grey", &grey_arms, false, {{'|', 0}, {'[', 1}}, {{'|', 0}, {'[', 1}}},
      {"italic bracket read as a slash", &italic, false, {{'/', 0}, {'[', 4}}, {{'[', 0}, {'/', 4}}},
      {"too short to tell", &short_one, false, {{'|', 0}, {'[', 0}}, {{'|', 0}, {'[', 0}}},
      {"slash with one long arm", &slanted_top, false, {{'/', 0}, {']', 3}}, {{']', 0}, {'/', 3}}},
      {"bar with one long arm", &bar_top, false, {{'|', 0}, {'[', 0}}, {{'|', 0}, {'[', 0}}},
      {"arm apart from the stroke", &apart, false, {{'/', 0}, {']', 3}}, {{'/', 0}, {']', 3}}},
      {"firm arms behind a capital I", &firm_close, false, {{1030, 0}, {'|', 0}, {']', 0}}, {{']', 0}, {1030, 0}, {'|', 0}}},
      {"firm arms behind a bar", &firm_close, true, {{'|', 0}, {']', 2}}, {{']', 0}, {'|', 2}}},
      {"serifs at the foot of an I", &i_foot, false, {{'I', 0}, {']', 0}}, {{'I', 0}, {']', 0}}},
      {"short arms behind an I", &short_arms, false, {{'I', 0}, {'[', 0}}, {{'I', 0}, {'[', 0}}},
  };
  for (const Case& c : cases) EXPECT_EQ(settle(*c.glyph, c.grey, c.in), c.out) << c.what;
  // Only where the filter takes the bracket; off for the generator's probes.
  filter['['] = 0;
  ASSERT_EQ(cs_set_char_filter(filter.data()), 0);
  EXPECT_EQ(settle(open, false, {{'|', 0}, {'[', 0}}), (List{{'|', 0}, {'[', 0}}));
  filter['['] = 1;
  ASSERT_EQ(cs_set_char_filter(filter.data()), 0);
  cls_set_mark_ties(false);
  EXPECT_EQ(settle(open, false, {{'|', 0}, {'[', 0}}), (List{{'|', 0}, {'[', 0}}));
  cls_set_mark_ties(true);
  cs_set_char_filter(nullptr);
  cd_set_cells(nullptr);
}

TEST(OfferSquareBracket, TakesThirdPlaceFromABareStemBehindAParenthesis) {
  struct Case {
    const char* what;
    List in, out;
  } cases[] = {
      {"opening", {{'(', 0}, {'{', 0}, {'|', 0}, {'[', 0}}, {{'(', 0}, {'{', 0}, {'[', 0}, {'|', 0}}},
      {"closing behind a brace", {{'}', 0}, {')', 2}, {'/', 4}, {'l', 5}, {']', 9}},
       {{'}', 0}, {')', 2}, {']', 4}, {'/', 5}, {'l', 9}}},
      {"the other side only", {{'(', 0}, {'{', 0}, {'|', 0}, {']', 0}}, {{'(', 0}, {'{', 0}, {'|', 0}, {']', 0}}},
      {"already in the first three", {{')', 0}, {']', 0}, {'|', 0}, {'}', 0}}, {{')', 0}, {']', 0}, {'|', 0}, {'}', 0}}},
      {"a letter third", {{')', 0}, {'j', 0}, {'J', 0}, {']', 0}}, {{')', 0}, {'j', 0}, {'J', 0}, {']', 0}}},
      {"beyond the tie", {{'(', 0}, {'{', 0}, {'|', 4}, {'[', 4 + kSquareThirdTie + 1}},
       {{'(', 0}, {'{', 0}, {'|', 4}, {'[', 4 + kSquareThirdTie + 1}}},
      {"not a bracket first", {{'l', 0}, {'(', 0}, {'|', 0}, {'[', 0}}, {{'l', 0}, {'(', 0}, {'|', 0}, {'[', 0}}},
  };
  for (const Case& c : cases) {
    GlyphResult r = clstest::answers(c.in);
    cls_offer_square_bracket(&r);
    EXPECT_EQ(clstest::order(r), c.out) << c.what;
  }
  cls_set_mark_ties(false);
  GlyphResult r = clstest::answers({{'(', 0}, {'{', 0}, {'|', 0}, {'[', 0}});
  cls_offer_square_bracket(&r);
  EXPECT_EQ(clstest::order(r), (List{{'(', 0}, {'{', 0}, {'|', 0}, {'[', 0}}));
  cls_set_mark_ties(true);
}

Picture mirrored(Picture p) {
  for (std::string& row : p) row.assign(row.rbegin(), row.rend());
  return p;
}

TEST(SettleRoundBracket, ABendingGlyphReadAsABraceIsAParenthesis) {
  // A small worn parenthesis with a speck at mid-height, read as a brace.
  const Picture paren = {"....#", "...#.", "..##.", "..##.", "..#..", ".##..", ".##..", ".##..", ".###.", "###..",
                         ".##..", ".##..", ".##..", ".###.", ".##..", "..#..", "..##.", "..##.", "...#.", "....#"};
  // A brace of the same size: straight between its hooks and its point.
  const Picture brace = {"...##", "..###", "..##.", "..##.", "..##.", "..##.", "..##.", "...#.",
                         ".#.#.", ".##..", "###..", "###..", ".##..", ".##..", "..##.", "..##.",
                         "..##.", "..##.", "..###", "..##.", "..###", "...##"};
  // A closing brace whose stems bend, with long flat hooks.
  const Picture hooked = {"#####.....", "#####.....", "....##....", ".....##...", "......#...", "......#...",
                          ".....##...", ".....##.#.", "......##..", ".......#.#", ".......###", ".......##.",
                          "....####..", ".....##...", ".....##...", ".....##...", ".....##...", ".....##...",
                          "..#.##....", "######....", ".####....."};
  const Picture short_paren(paren.begin() + 6, paren.end() - 5);
  struct Case {
    const char* what;
    Picture picture;
    List in, out;
  } cases[] = {
      {"parenthesis read as a brace", paren, {{'{', 0}, {'(', 0}, {'[', 15}}, {{'(', 0}, {'{', 0}, {'[', 15}}},
      {"listed further down", paren, {{'{', 0}, {'[', 0}, {'(', kRoundBracketTie}},
       {{'(', 0}, {'{', 0}, {'[', kRoundBracketTie}}},
      {"closing side", mirrored(paren), {{'}', 0}, {')', 0}, {'|', 0}}, {{')', 0}, {'}', 0}, {'|', 0}}},
      {"the other side only", paren, {{'{', 0}, {')', 0}}, {{'{', 0}, {')', 0}}},
      {"beyond the tie", paren, {{'{', 0}, {'(', kRoundBracketTie + 1}}, {{'{', 0}, {'(', kRoundBracketTie + 1}}},
      {"not a brace first", paren, {{'[', 0}, {'(', 0}}, {{'[', 0}, {'(', 0}}},
      {"brace", brace, {{'{', 0}, {'(', 0}}, {{'{', 0}, {'(', 0}}},
      {"brace with flat hooks", hooked, {{'}', 0}, {')', 0}}, {{'}', 0}, {')', 0}}},
      {"too short to tell", short_paren, {{'{', 0}, {'(', 0}}, {{'{', 0}, {'(', 0}}},
  };
  for (const Case& c : cases) {
    const glyphtest::Image bits = glyphtest::from_picture(c.picture);
    GlyphResult r = clstest::answers(c.in);
    cls_settle_round_bracket(bits.data(), bits.rows, bits.width, &r);
    EXPECT_EQ(clstest::order(r), c.out) << c.what;
  }
  cls_set_mark_ties(false);
  const glyphtest::Image bits = glyphtest::from_picture(paren);
  GlyphResult r = clstest::answers({{'{', 0}, {'(', 0}});
  cls_settle_round_bracket(bits.data(), bits.rows, bits.width, &r);
  EXPECT_EQ(clstest::order(r), (List{{'{', 0}, {'(', 0}}));
  cls_set_mark_ties(true);
}

TEST(SettleFlatBracket, AStraightStemReadAsAParenthesisIsASquareBracket) {
  // A sans square bracket with rounded corners, read as a parenthesis.
  const Picture square = {"...#", "..##", ".##.", "##..", "##..", "#...", "#...", "#...", "#...", "#...",
                          "#...", "#...", "#...", "#...", "#...", "##..", "##..", ".##.", "..##", "...#"};
  // A narrow parenthesis: its outer edge stands in one column over its middle only.
  const Picture paren = {"...#", "...#", "..#.", "..#.", ".##.", ".#..", "##..", "##..", "##..", "##..", "##..",
                         "##..", "##..", "##..", "##..", "##..", ".#..", ".##.", ".##.", "..#.", "...#", "...#"};
  const Picture short_square(square.begin() + 2, square.end() - 3);
  // The square bracket two columns in, worn specks standing apart beside its stem (read as a
  // brace).
  Picture specked;
  for (const std::string& row : square) specked.push_back(".." + row);
  specked[6][0] = specked[12][0] = '#';
  // A brace: its point joins the stem at mid-height and breaks the stem's straight edge.
  Picture brace;
  for (const std::string& row : square) brace.push_back("." + row);
  brace[9][0] = brace[10][0] = '#';
  struct Case {
    const char* what;
    Picture picture;
    List in, out;
  } cases[] = {
      {"square bracket read as a parenthesis", square, {{'(', 0}, {'{', 0}, {'[', 0}},
       {{'[', 0}, {'(', 0}, {'{', 0}}},
      {"closing side", mirrored(square), {{')', 0}, {']', kFlatBracketTie}}, {{']', 0}, {')', kFlatBracketTie}}},
      {"the other side only", square, {{'(', 0}, {']', 0}}, {{'(', 0}, {']', 0}}},
      {"beyond the tie", square, {{'(', 0}, {'[', kFlatBracketTie + 1}}, {{'(', 0}, {'[', kFlatBracketTie + 1}}},
      {"not a bracket first", square, {{'|', 0}, {'[', 0}}, {{'|', 0}, {'[', 0}}},
      {"specks beside the stem, read as a brace", specked, {{'{', 0}, {'(', 0}, {'[', 0}},
       {{'[', 0}, {'{', 0}, {'(', 0}}},
      {"closing brace first", mirrored(specked), {{'}', 0}, {']', 0}}, {{']', 0}, {'}', 0}}},
      {"brace", brace, {{'{', 0}, {'[', 0}}, {{'{', 0}, {'[', 0}}},
      {"parenthesis", paren, {{'(', 0}, {'[', 0}}, {{'(', 0}, {'[', 0}}},
      {"too short to tell", short_square, {{'(', 0}, {'[', 0}}, {{'(', 0}, {'[', 0}}},
  };
  for (const Case& c : cases) {
    const glyphtest::Image bits = glyphtest::from_picture(c.picture);
    GlyphResult r = clstest::answers(c.in);
    cls_settle_flat_bracket(bits.data(), bits.rows, bits.width, &r);
    EXPECT_EQ(clstest::order(r), c.out) << c.what;
  }
  cls_set_mark_ties(false);
  const glyphtest::Image bits = glyphtest::from_picture(square);
  GlyphResult r = clstest::answers({{'(', 0}, {'[', 0}});
  cls_settle_flat_bracket(bits.data(), bits.rows, bits.width, &r);
  EXPECT_EQ(clstest::order(r), (List{{'(', 0}, {'[', 0}}));
  cls_set_mark_ties(true);
}

TEST(SettleSplitBracket, AParenthesisBrokenInTwoReadAsAMarkedLetterIsTheParenthesis) {
  std::vector<uint8_t> filter(kUcodRange, 0);
  for (UCOD c : std::vector<UCOD>{'(', ')', 943, 953}) filter[c] = 1;
  zeltest::MovingAllocator::reset();
  cd_set_cells(zeltest::MovingAllocator::table());
  ASSERT_EQ(cs_set_char_filter(filter.data()), 0);
  // A worn parenthesis (a mono face at 29 px) broken by a blank row at a quarter of its
  // height, read as an iota under a tonos.
  const Picture split = {"....+##", "...+##+", "...###.", "..+##+.", ".+###..", ".+##+..", ".###...", "+++....",
                         "+##+...", "###....", "###....", "###....", "+#+....", "##+....", "##+....", "##+....",
                         "###....", "###....", "###....", "+##+...", "+##+...", ".###...", ".+#++..", ".+###..",
                         "..+##+.", "...#+#.", "...+##+", "....+##"};
  // An iota under a tonos at the same size: mark and body are no mirror of each other.
  const Picture iota = {"...+##..", "...###..", "..+##+..", "..+##+..", "..+##...", "..+#+...", "..#.....",
                        "........", ".+##+...", ".+###...", ".+###...", ".+###...", ".+###...", ".+###...",
                        ".+###...", "#+###...", ".+###...", ".+###...", ".+###...", ".+###...", ".+###...",
                        ".++##...", ".+###...", ".+###+..", "..#####+", "..+#####", "...+####", "......#."};
  Picture whole = split;
  whole[7] = "+##....";
  const List read = {{943, 1}};
  struct Case {
    const char* what;
    Picture picture;
    List in, out;
  } cases[] = {
      {"broken parenthesis", split, read, {{'(', 1}, {943, 1}}},
      {"listed behind", split, {{943, 1}, {953, 9}, {'(', 40}}, {{'(', 1}, {943, 9}, {953, 40}}},
      {"closing side", mirrored(split), read, {{')', 1}, {943, 1}}},
      {"marked letter", iota, read, read},
      {"unbroken", whole, read, read},
      {"no marked letter first", split, {{953, 1}}, {{953, 1}}},
  };
  for (const Case& c : cases) {
    const glyphtest::Image bits = glyphtest::from_picture(c.picture);
    GlyphResult r = clstest::answers(c.in);
    cls_settle_split_bracket(bits.data(), bits.rows, bits.width, &r);
    EXPECT_EQ(clstest::order(r), c.out) << c.what;
  }
  const glyphtest::Image bits = glyphtest::from_picture(split);
  GlyphResult r = clstest::answers(read);
  cls_set_mark_ties(false);
  cls_settle_split_bracket(bits.data(), bits.rows, bits.width, &r);
  cls_set_mark_ties(true);
  EXPECT_EQ(clstest::order(r), read);
  filter['('] = 0;
  ASSERT_EQ(cs_set_char_filter(filter.data()), 0);
  cls_settle_split_bracket(bits.data(), bits.rows, bits.width, &r);
  EXPECT_EQ(clstest::order(r), read);
  cs_set_char_filter(nullptr);
  cd_set_cells(nullptr);
}

TEST(SettleTopArm, ABarWithASquareTopArmIsAnOpeningBracket) {
  std::vector<uint8_t> filter(kUcodRange, 0);
  for (UCOD c : std::vector<UCOD>{'[', '|', 'l', 1030}) filter[c] = 1;
  zeltest::MovingAllocator::reset();
  cd_set_cells(zeltest::MovingAllocator::table());
  ASSERT_EQ(cs_set_char_filter(filter.data()), 0);
  // A small serif bracket whose thin foot arm the packed image lost.
  const Picture bracket = stem("##...", "#####", "##...", 19);
  // A worn sans I with its acute joined to the stem's top: the mark leaves the corner bare.
  const Picture joined = {"..####", ".####.", "###...", "###...", "###...", "###...", "###...", "###...",
                          "###...", "###...", "###...", "###...", "###...", "###...", "###...", "###...",
                          "###...", "###...", "###...", "###...", "###...", "###...", "###...", "###..."};
  // A stroke with a flag at the top and a foot serif to its left.
  const Picture footed = stem(".##...", ".#####", "####..", 19);
  const Picture stout = stem("##...", "#####", "##...", 14);
  const List read = {{'|', 0}, {'[', 12}};
  struct Case {
    const char* what;
    Picture picture;
    List in, out;
  } cases[] = {
      {"top arm only", bracket, read, {{'[', 0}, {'|', 12}}},
      {"beyond the tie", bracket, {{'|', 0}, {'[', kTopArmTie + 1}}, {{'|', 0}, {'[', kTopArmTie + 1}}},
      {"mark joined to the stem", joined, read, read},
      {"foot serif to the left", footed, read, read},
      {"too stout to tell", stout, read, read},
      {"capital I first", bracket, {{1030, 0}, {'[', 12}}, {{'[', 0}, {1030, 12}}},
      {"not a bar first", bracket, {{'l', 0}, {'[', 12}}, {{'l', 0}, {'[', 12}}},
  };
  for (const Case& c : cases) {
    const glyphtest::Image bits = glyphtest::from_picture(c.picture);
    GlyphResult r = clstest::answers(c.in);
    cls_settle_top_arm(bits.data(), bits.rows, bits.width, &r);
    EXPECT_EQ(clstest::order(r), c.out) << c.what;
  }
  const glyphtest::Image bits = glyphtest::from_picture(bracket);
  GlyphResult r = clstest::answers(read);
  cls_set_mark_ties(false);
  cls_settle_top_arm(bits.data(), bits.rows, bits.width, &r);
  cls_set_mark_ties(true);
  EXPECT_EQ(clstest::order(r), read);
  filter['['] = 0;
  ASSERT_EQ(cs_set_char_filter(filter.data()), 0);
  cls_settle_top_arm(bits.data(), bits.rows, bits.width, &r);
  EXPECT_EQ(clstest::order(r), read);
  cs_set_char_filter(nullptr);
  cd_set_cells(nullptr);
}

TEST(SettleBulgingStem, AStemBulgingToOneSideIsTheParenthesis) {
  // A worn serif closing parenthesis read as l with stroke: its middle bulges right, its tip
  // stands apart at the top.
  const Picture paren = {"#...", ".#..", ".##.", ".##.", ".###", ".###", ".###", ".###", ".###", ".##.", ".##.",
                         ".##.", ".#.."};
  // An l with stroke: the stroke crosses to both sides at mid-height. A serif I: its serifs
  // stand out at the ends.
  const Picture stroked = {".#..", ".#..", ".#..", ".#..", ".#.#", ".##.", "##..", ".#..", ".#..", ".#..", ".#.."};
  const Picture serifs = {"###", ".#.", ".#.", ".#.", ".#.", ".#.", ".#.", ".#.", "###"};
  struct Case {
    const char* what;
    Picture picture;
    List in, out;
  } cases[] = {
      {"read as l with stroke", paren, {{0x142, 0}, {')', 0}, {'I', 0}}, {{')', 0}, {0x142, 0}, {'I', 0}}},
      {"opening side", mirrored(paren), {{'l', 0}, {'|', 0}, {'(', kBulgeTie}}, {{'(', 0}, {'l', 0}, {'|', kBulgeTie}}},
      {"the other side only", paren, {{'l', 0}, {'(', 0}}, {{'l', 0}, {'(', 0}}},
      {"beyond the tie", paren, {{'l', 0}, {')', kBulgeTie + 1}}, {{'l', 0}, {')', kBulgeTie + 1}}},
      {"not a stem first", paren, {{'f', 0}, {')', 0}}, {{'f', 0}, {')', 0}}},
      {"stroke to both sides", stroked, {{0x142, 0}, {')', 0}}, {{0x142, 0}, {')', 0}}},
      {"serifs at the ends", serifs, {{'I', 0}, {')', 0}}, {{'I', 0}, {')', 0}}},
  };
  for (const Case& c : cases) {
    const glyphtest::Image bits = glyphtest::from_picture(c.picture);
    GlyphResult r = clstest::answers(c.in);
    cls_settle_bulging_stem(bits.data(), bits.rows, bits.width, &r);
    EXPECT_EQ(clstest::order(r), c.out) << c.what;
  }
  cls_set_mark_ties(false);
  const glyphtest::Image bits = glyphtest::from_picture(paren);
  GlyphResult r = clstest::answers({{'l', 0}, {')', 0}});
  cls_settle_bulging_stem(bits.data(), bits.rows, bits.width, &r);
  EXPECT_EQ(clstest::order(r), (List{{'l', 0}, {')', 0}}));
  cls_set_mark_ties(true);
}

}  // namespace
