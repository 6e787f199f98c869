#include "engine/classifier/quote_tie.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/classifier/answer_list_testing.h"
#include "engine/classifier/glyph_test_image.h"
#include "engine/classifier/mark_ties.h"
#include "engine/classifier/repertoire.h"
#include "engine/testing/moving_allocator.h"

namespace {

using List = clstest::AnswerList;

constexpr UCOD kPe = 0x43F;  // п

List settle(const glyphtest::Image& glyph, const List& in) {
  GlyphResult r = clstest::answers(in);
  cls_settle_quote_tie(glyph.data(), glyph.rows, glyph.width, &r);
  return clstest::order(r);
}

TEST(SettleQuoteTie, TwoBarsApartReadAsTheQuote) {
  std::vector<uint8_t> filter(kUcodRange, 0);
  for (UCOD c : std::vector<UCOD>{'"', 'u', 'n', 'm', 'b', 'i', kPe, 171}) filter[c] = 1;
  zeltest::MovingAllocator::reset();
  cd_set_cells(zeltest::MovingAllocator::table());
  ASSERT_EQ(cs_set_char_filter(filter.data()), 0);
  const glyphtest::Image quote = glyphtest::from_picture(
      {"##..##", "##..##", "##..##", "##..##", "##..##", "##..##", "##..##", "##..##"});
  // Strokes narrowing by a pixel at their feet, the left one shorter.
  const glyphtest::Image wedges = glyphtest::from_picture(
      {"###.###", "###.###", "###.###", "##..##.", "##..##.", "....##."});
  const glyphtest::Image pe = glyphtest::from_picture(
      {"######", "##..##", "##..##", "##..##", "##..##", "##..##", "##..##", "##..##"});
  // A bowl in the right part (ы-like) is no bar.
  const glyphtest::Image bowl = glyphtest::from_picture(
      {"##.###", "##.#.#", "##.#.#", "##.###", "##.#..", "##.#..", "##.#..", "##.#.."});
  const glyphtest::Image tall = glyphtest::from_picture(
      {"#.#", "#.#", "#.#", "#.#", "#.#", "#.#", "#.#"});
  const glyphtest::Image three = glyphtest::from_picture(
      {"#.#.#", "#.#.#", "#.#.#", "#.#.#"});
  // A bar beside a dot: the dot spans too few rows.
  const glyphtest::Image bar_dot = glyphtest::from_picture(
      {"##...", "##...", "##...", "##.##", "##.##"});
  // An n whose arch wore away: its stems stand a counter apart.
  const glyphtest::Image stems = glyphtest::from_picture(
      {"##....##", "##....##", "##....##", "##....##", "##....##", "##....##"});
  // Guillemets: each chevron's rows wander across its columns.
  const glyphtest::Image chevrons = glyphtest::from_picture(
      {"...#...#", "..#...#.", ".#...#..", "#...#...", ".#...#..", "..#...#.", "...#...#"});
  // Worn: a speck in the gap touches a stroke only at its corner.
  const glyphtest::Image speck = glyphtest::from_picture(
      {"#...#.", "##..##", "##..##", "##..##", "##..##", ".#..##", "##..##", "#.#.##"});
  // An и whose diagonal thinned to a chain of lone pixels.
  const glyphtest::Image diagonal = glyphtest::from_picture(
      {"##....##", "##....##", "##...###", "##..#.##", "##.#..##", "###...##", "##....##", "##....##"});
  // An н whose bar wore away, a speck left beside its right stem.
  const glyphtest::Image beside = glyphtest::from_picture(
      {"###..###..", "###..###..", "###..###..", "###..###.#", "###..###..", "###..###..", "###..###.."});
  struct Case {
    const char* what;
    const glyphtest::Image* glyph;
    List in, out;
  } cases[] = {
      {"listed behind", &quote, {{kPe, 0}, {'u', 2}, {'"', 5}}, {{'"', 0}, {kPe, 2}, {'u', 5}}},
      {"not listed", &quote, {{kPe, 0}, {'u', 2}}, {{'"', 0}, {kPe, 0}, {'u', 2}}},
      {"far behind", &quote, {{kPe, 0}, {'u', 2}, {'"', 40}}, {{'"', 0}, {kPe, 2}, {'u', 40}}},
      {"narrowing feet", &wedges, {{'u', 3}, {'"', 9}}, {{'"', 3}, {'u', 9}}},
      {"already first", &quote, {{'"', 0}, {kPe, 2}}, {{'"', 0}, {kPe, 2}}},
      {"joined at the top", &pe, {{kPe, 0}, {'"', 5}}, {{kPe, 0}, {'"', 5}}},
      {"bowl", &bowl, {{'b', 0}, {'"', 5}}, {{'b', 0}, {'"', 5}}},
      {"taller than twice its width", &tall, {{'u', 0}, {'"', 5}}, {{'u', 0}, {'"', 5}}},
      {"stems a counter apart", &stems, {{'n', 0}, {'"', 5}}, {{'n', 0}, {'"', 5}}},
      {"chevrons", &chevrons, {{171, 0}, {'"', 5}}, {{171, 0}, {'"', 5}}},
      {"three bars", &three, {{'m', 0}, {'"', 5}}, {{'m', 0}, {'"', 5}}},
      {"bar and dot", &bar_dot, {{'i', 0}, {'"', 5}}, {{'i', 0}, {'"', 5}}},
      {"speck in the gap", &speck, {{kPe, 0}, {'"', 16}}, {{'"', 0}, {kPe, 16}}},
      {"diagonal of lone pixels", &diagonal, {{'n', 0}, {'"', 5}}, {{'n', 0}, {'"', 5}}},
      {"speck beside a stroke", &beside, {{'n', 0}, {'"', 5}}, {{'n', 0}, {'"', 5}}},
  };
  for (const Case& c : cases) EXPECT_EQ(settle(*c.glyph, c.in), c.out) << c.what;
  // Only where the filter takes the quote; off for the generator's probes.
  filter['"'] = 0;
  ASSERT_EQ(cs_set_char_filter(filter.data()), 0);
  EXPECT_EQ(settle(quote, {{kPe, 0}, {'"', 5}}), (List{{kPe, 0}, {'"', 5}}));
  filter['"'] = 1;
  ASSERT_EQ(cs_set_char_filter(filter.data()), 0);
  cls_set_mark_ties(false);
  EXPECT_EQ(settle(quote, {{kPe, 0}, {'"', 5}}), (List{{kPe, 0}, {'"', 5}}));
  cls_set_mark_ties(true);
  cs_set_char_filter(nullptr);
  cd_set_cells(nullptr);
}

}  // namespace
