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

constexpr UCOD kOrdA = 170, kOrdO = 186, kDegree = 176, kSlashedO = 248;

TEST(OfferOrdinals, TheOrdinalJoinsTheFirstThreeOfItsLetter) {
  std::vector<uint8_t> filter(kUcodRange, 0);
  for (UCOD c : std::vector<UCOD>{'a', 'c', 'o', 'O', '0', 'n', 'x', 'y', kDegree, kSlashedO, kOrdA, kOrdO}) filter[c] = 1;
  zeltest::MovingAllocator::reset();
  cd_set_cells(zeltest::MovingAllocator::table());
  ASSERT_EQ(cs_set_char_filter(filter.data()), 0);
  const glyphtest::Image ring = glyphtest::from_picture(
      {".####.", "##..##", "##..##", "##..##", "##..##", ".####."});
  const glyphtest::Image barred = glyphtest::from_picture(
      {".####.", "##..##", "##..##", "##..##", "##..##", ".####.", "......", "######"});
  struct Case {
    const char* what;
    const glyphtest::Image* glyph;
    List in, out;
  } cases[] = {
      {"put in after a", &ring, {{'a', 0}}, {{'a', 0}, {kOrdA, 16}}},
      {"put in by score", &ring, {{'a', 4}, {'c', 14}, {'o', 25}}, {{'a', 4}, {'c', 14}, {kOrdA, 20}, {'o', 25}}},
      {"better answers fill the first three", &ring, {{'a', 0}, {'x', 5}, {'y', 10}}, {{'a', 0}, {'x', 5}, {'y', 10}}},
      {"listed among the first three already", &ring, {{'o', 0}, {kOrdO, 30}}, {{'o', 0}, {kOrdO, 30}}},
      {"tied behind the ring's forms: third", &ring, {{'o', 0}, {'O', 0}, {'0', 0}, {kOrdO, 0}, {kDegree, 9}},
       {{'o', 0}, {'O', 0}, {kOrdO, 0}, {'0', 0}, {kDegree, 9}}},
      {"read as the degree sign", &ring, {{kDegree, 2}, {'o', 3}}, {{kDegree, 2}, {'o', 3}, {kOrdO, 18}}},
      {"another shape keeps the third place", &ring, {{'o', 0}, {'O', 0}, {kSlashedO, 20}},
       {{'o', 0}, {'O', 0}, {kSlashedO, 20}}},
      {"unless the glyph has the bar", &barred, {{'o', 0}, {'O', 0}, {kSlashedO, 20}},
       {{'o', 0}, {'O', 0}, {kOrdO, 16}, {kSlashedO, 20}}},
      {"listed beyond the offer's cost: moved up", &ring, {{'a', 0}, {'c', 4}, {'x', 20}, {kOrdA, 40}},
       {{'a', 0}, {'c', 4}, {kOrdA, 16}, {'x', 20}}},
      {"poor reading of the letter", &ring, {{'a', 60}}, {{'a', 60}}},
      {"not the letter", &ring, {{'n', 0}}, {{'n', 0}}},
  };
  for (const Case& c : cases) EXPECT_EQ(offer(*c.glyph, c.in), c.out) << c.what;
  // Only where the filter takes the ordinal; off for the generator's probes.
  filter[kOrdA] = 0;
  EXPECT_EQ(offer(ring, {{'a', 0}}), (List{{'a', 0}}));
  filter[kOrdA] = 1;
  cls_set_mark_ties(false);
  EXPECT_EQ(offer(ring, {{'a', 0}}), (List{{'a', 0}}));
  cls_set_mark_ties(true);
  cs_set_char_filter(nullptr);
  cd_set_cells(nullptr);
}

}  // namespace
