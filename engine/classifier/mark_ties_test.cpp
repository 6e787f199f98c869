#include "engine/classifier/mark_ties.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/classifier/answer_list_testing.h"
#include "engine/classifier/classdata_testing.h"
#include "engine/classifier/font_select.h"
#include "engine/classifier/glyph_names.h"
#include "engine/classifier/repertoire.h"
#include "engine/testing/glyph_art.h"
#include "engine/classifier/loaded_classifier.h"
#include "engine/testing/moving_allocator.h"

namespace {

using clstest::Art;

// A T of 16 rows over `foot` (its last rows, on or under the base line).
Art tee(const std::vector<std::string>& foot) {
  std::vector<std::string> rows = {"############"};
  while (rows.size() + foot.size() < 16) rows.push_back(".....##.....");
  for (const std::string& r : foot) rows.push_back(r);
  return Art(rows);
}

// An l of 16 rows with `middle` in place of rows 6 to 9.
Art ell(const std::vector<std::string>& middle) {
  std::vector<std::string> rows;
  rows.push_back("###...");
  for (int32_t y = 1; y < 6; ++y) rows.push_back(".##...");
  for (const std::string& r : middle) rows.push_back(r);
  while (rows.size() < 15) rows.push_back(".##...");
  rows.push_back("####..");
  return Art(rows);
}

// A T of 20 rows whose stem is four pixels wide down to row 15, then `foot` (4 rows).
Art wide_stem_tee(const std::vector<std::string>& foot) {
  std::vector<std::string> rows = {"############"};
  while (rows.size() < 16) rows.push_back("....####....");
  for (const std::string& r : foot) rows.push_back(r);
  return Art(rows);
}

// An L of 15 rows whose first rows are `top`.
Art apostrophe_l(const std::vector<std::string>& top) {
  std::vector<std::string> rows = top;
  while (rows.size() < 13) rows.push_back("##....");
  rows.push_back("######");
  rows.push_back("######");
  return Art(rows);
}

TEST(MarkInk, EachZoneSeesItsMarkAndNotTheBody) {
  struct Case {
    const char* what;
    MarkZone zone;
    Art glyph;
    int32_t from, to;
    bool ink;
  } cases[] = {
      {"sans stem to the foot", MarkZone::kBelow, tee({".....##....."}), 12, 16, false},
      {"serif foot on the base line", MarkZone::kBelow, tee({"....####....", "...######..."}), 12, 16, false},
      {"stem wavering by a pixel", MarkZone::kBelow, tee({"......##....", ".....##.....", "....###....."}), 12, 16, false},
      {"cedilla under a serif", MarkZone::kBelow,
       tee({"...######...", ".....#......", "......#.....", "......#.....", "....##......"}), 12, 16, true},
      {"comma apart from the stem", MarkZone::kBelow, tee({".....##.....", "............", "......#.....", ".....#......"}), 12,
       16, true},
      {"hook turning off the stem", MarkZone::kBelow, tee({".....##.....", "........###."}), 12, 16, true},
      {"plain stem", MarkZone::kStroke, ell({".##...", ".##...", ".##...", ".##..."}), 3, 12, false},
      {"one stray pixel", MarkZone::kStroke, ell({".##...", ".###..", ".##...", ".##..."}), 3, 12, false},
      {"bar across the stem", MarkZone::kStroke, ell({".##...", ".##.#.", ".###..", "###..."}), 3, 12, true},
      {"wide bar", MarkZone::kStroke, ell({".##...", "######", ".##...", ".##..."}), 3, 12, true},
      {"ordinal bar", MarkZone::kOrdinal, Art({".###.", "#..##", ".####", "##.##", ".##.#", ".....", "#####"}), 0, 7, true},
      {"small a alone", MarkZone::kOrdinal, Art({".###.", "#..##", ".####", "##.##", ".##.#"}), 0, 5, false},
      {"a with a speck under it", MarkZone::kOrdinal, Art({".###.", "#..##", ".####", "##.##", ".##.#", ".....", "..#.."}), 0, 7,
       false},
      // A 20-row T whose stem is as wide as its foot, a tail hanging under it: the foot is
      // the lowest of the widest rows, not the first.
      {"tail under a stem as wide as its foot", MarkZone::kBelow, wide_stem_tee({".....#......", ".....##.....", "......#.....",
       "......##...."}), 16, 20, true},
      {"stem as wide as its foot", MarkZone::kBelow, wide_stem_tee({"....####....", "....####....", "....####....",
       "....####...."}), 16, 20, false},
      {"apostrophe beside the stem", MarkZone::kBeside, apostrophe_l({"##..##", "##..##", "##..#.", "##....", "##...."}), 0, 5,
       true},
      {"stem with a serif", MarkZone::kBeside, apostrophe_l({"####..", ".##...", ".##...", ".##...", ".##..."}), 0, 5, false},
      {"one speck beside", MarkZone::kBeside, apostrophe_l({"##....", "##..#.", "##....", "##....", "##...."}), 0, 5, false},
      {"apostrophe below the zone", MarkZone::kBeside, apostrophe_l({"##....", "##....", "##..##", "##..##", "##...."}), 0, 2,
       false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(cls_mark_ink(c.zone, c.glyph.bits.data(), c.glyph.h, c.glyph.w, c.from, c.to), c.ink) << c.what;
}

TEST(MarkInk, PairsAndBadInput) {
  EXPECT_EQ(cls_mark_zone('T', 354), MarkZone::kBelow);
  EXPECT_EQ(cls_mark_zone('d', 273), MarkZone::kStroke);
  EXPECT_EQ(cls_mark_zone('a', 170), MarkZone::kOrdinal);
  EXPECT_EQ(cls_mark_zone(354, 'T'), MarkZone::kNone);  // the marked letter is the second code
  EXPECT_EQ(cls_mark_zone('T', 'I'), MarkZone::kNone);
  EXPECT_FALSE(cls_mark_ink(MarkZone::kBelow, nullptr, 4, 4, 0, 4));
  const Art t = tee({"....##...."});
  EXPECT_FALSE(cls_mark_ink(MarkZone::kNone, t.bits.data(), t.h, t.w, 0, t.h));
}

using clstest::answers;
using clstest::order;

TEST(SettleMarkTies, PlainLetterTakesATieWithoutTheMark) {
  const Art plain = tee({"....####....", "...######..."});
  const Art marked = tee({"...######...", ".....#......", "......#.....", "......#.....", "....##......"});
  using List = std::vector<std::pair<UCOD, int32_t>>;
  struct Case {
    const char* what;
    const Art* glyph;
    List in, out;
  } cases[] = {
      {"no cedilla: T goes first, the scores stay", &plain, {{354, 0}, {'f', 4}, {'T', 6}}, {{'T', 0}, {354, 4}, {'f', 6}}},
      {"cedilla there: kept", &marked, {{354, 0}, {'T', 6}}, {{354, 0}, {'T', 6}}},
      {"beyond the tie", &plain, {{354, 0}, {'T', kMarkTie + 1}}, {{354, 0}, {'T', kMarkTie + 1}}},
      {"plain first already", &marked, {{'T', 0}, {354, 0}}, {{'T', 0}, {354, 0}}},
      {"not its own base letter", &plain, {{354, 0}, {'I', 0}}, {{354, 0}, {'I', 0}}},
  };
  for (const Case& c : cases) {
    GlyphResult r = answers(c.in);
    cls_settle_mark_ties(nullptr, c.glyph->bits.data(), c.glyph->h, c.glyph->w, &r);
    EXPECT_EQ(order(r), c.out) << c.what;
  }
  // An L with its apostrophe form close behind takes it when the apostrophe stands apart
  // beside the stem; an Ľ read first is never put behind L (its apostrophe may have worn
  // into the stem).
  const Art apostrophe = apostrophe_l({"##..##", "##..##", "##..#.", "##....", "##...."});
  const Art ell_plain = apostrophe_l({});
  const List beside[][2] = {
      {{{'L', 0}, {317, 0}}, {{317, 0}, {'L', 0}}},
      {{{'L', 0}, {'I', 0}, {317, 0}}, {{317, 0}, {'L', 0}, {'I', 0}}},
      {{{'L', 0}, {317, kApostropheTie}}, {{317, 0}, {'L', kApostropheTie}}},
      {{{'L', 0}, {317, kApostropheTie + 1}}, {{'L', 0}, {317, kApostropheTie + 1}}},
      {{{317, 0}, {'L', 0}}, {{317, 0}, {'L', 0}}},
  };
  for (const auto& c : beside) {
    GlyphResult r = answers(c[0]);
    cls_settle_mark_ties(nullptr, apostrophe.bits.data(), apostrophe.h, apostrophe.w, &r);
    EXPECT_EQ(order(r), c[1]);
  }
  for (const List& in : {List{{'L', 0}, {317, 0}}, List{{317, 0}, {'L', 0}}}) {
    GlyphResult r = answers(in);
    cls_settle_mark_ties(nullptr, ell_plain.bits.data(), ell_plain.h, ell_plain.w, &r);
    EXPECT_EQ(order(r), in);
  }
  // An l level with its stroked form takes the stroke's worn ends; a straight or a
  // slanting stem, or a stroke reading behind it, leaves the l first.
  const Art worn_bar = ell({".##...", ".###..", ".##...", "###..."});
  const Art slanting = Art({"....##", "....##", "....##", "...##.", "...##.", "...##.", "..##..", "..##..", "..##..",
                            ".##...", ".##...", ".##...", "##....", "##...."});
  const Art straight = ell({".##...", ".##...", ".##...", ".##..."});
  struct BarCase {
    const char* what;
    const Art* glyph;
    List in, out;
  } bars[] = {
      {"worn bar", &worn_bar, {{'l', 0}, {322, 0}}, {{322, 0}, {'l', 0}}},
      {"slanting stem", &slanting, {{'l', 0}, {322, 0}}, {{'l', 0}, {322, 0}}},
      {"straight stem", &straight, {{'l', 0}, {322, 0}}, {{'l', 0}, {322, 0}}},
      {"stroke reading behind", &worn_bar, {{'l', 0}, {322, 2}}, {{'l', 0}, {322, 2}}},
  };
  for (const BarCase& c : bars) {
    GlyphResult r = answers(c.in);
    cls_settle_mark_ties(nullptr, c.glyph->bits.data(), c.glyph->h, c.glyph->w, &r);
    EXPECT_EQ(order(r), c.out) << c.what;
  }
  // The extents move with their answers.
  GlyphResult r = answers({{354, 0}, {'T', 0}});
  cls_settle_mark_ties(nullptr, plain.bits.data(), plain.h, plain.w, &r);
  EXPECT_EQ(r.extent[0], 1);
  EXPECT_EQ(r.extent[1], 0);
}

// An A of 24 rows x 20 columns under a mark of `mark` rows, a blank band of 3 rows between.
Art marked_a(const std::vector<std::string>& mark) {
  std::vector<std::string> rows = mark;
  for (int32_t k = 0; k < 3; ++k) rows.push_back(std::string(20, '.'));
  const int32_t body = 24 - static_cast<int32_t>(rows.size());
  for (int32_t y = 0; y < body; ++y) {
    std::string r(20, '.');
    const int32_t half = 1 + y * 9 / body;
    for (int32_t x : {10 - half, 10 - half + 1, 9 + half - 1, 9 + half}) r[static_cast<size_t>(x)] = '#';
    if (y == body * 2 / 3)
      for (int32_t x = 10 - half; x < 10 + half; ++x) r[static_cast<size_t>(x)] = '#';
    rows.push_back(r);
  }
  return Art(rows);
}

const std::vector<std::string> kMacron = {"....############....", "....############...."};
const std::vector<std::string> kTilde = {".....###......#.....", "....#####....##.....", "...##...##..##......",
                                         "...#.....####......."};

// A file of one 30 x 24 main table holding A with a macron and A with a tilde.
class SettleMarkPairs : public clstest::LoadedClassifier {
 protected:
  void SetUp() override {
    classdata::File f;
    classdata::Section main;
    main.kind_flags = 0;
    main.glyphs = {reference(kMacronA, marked_a(kMacron)), reference(kTildeA, marked_a(kTilde))};
    f.sections = {main};
    f.trailer = cdtest::trailer(1);
    load(f);
  }
  static classdata::Glyph reference(UCOD code, const Art& im) {
    return cdtest::reference_of(code, im.bits.data(), im.h, im.w);
  }
  std::vector<std::pair<UCOD, int32_t>> settle(const Art& glyph, const std::vector<std::pair<UCOD, int32_t>>& in) {
    GlyphResult r = answers(in);
    cls_settle_mark_pairs(data_, 30, 24, glyph.bits.data(), glyph.h, glyph.w, &r);
    return order(r);
  }
  static constexpr UCOD kMacronA = 256, kTildeA = 195;
};

TEST_F(SettleMarkPairs, TheNearerMarkGoesFirst) {
  using List = std::vector<std::pair<UCOD, int32_t>>;
  // Drawn a row thicker than the references: the mark's shape decides, not its exact rows.
  const Art macron = marked_a({"...##############...", "...##############...", "...##############..."});
  const Art tilde = marked_a(kTilde);
  const Art plain = Art(std::vector<std::string>(24, std::string(8, '#')));
  struct Case {
    const char* what;
    const Art* glyph;
    List in, out;
  } cases[] = {
      {"macron read as tilde", &macron, {{kTildeA, 0}, {'A', 2}, {kMacronA, 5}}, {{kMacronA, 0}, {kTildeA, 2}, {'A', 5}}},
      {"tilde read as macron", &tilde, {{kMacronA, 0}, {kTildeA, 0}}, {{kTildeA, 0}, {kMacronA, 0}}},
      {"right already", &macron, {{kMacronA, 0}, {kTildeA, 0}}, {{kMacronA, 0}, {kTildeA, 0}}},
      {"beyond the tie", &macron, {{kTildeA, 0}, {kMacronA, kMarkTie + 1}}, {{kTildeA, 0}, {kMacronA, kMarkTie + 1}}},
      {"no mark apart", &plain, {{kTildeA, 0}, {kMacronA, 0}}, {{kTildeA, 0}, {kMacronA, 0}}},
      {"other base letter", &macron, {{kTildeA, 0}, {274, 0}}, {{kTildeA, 0}, {274, 0}}},
  };
  for (const Case& c : cases) EXPECT_EQ(settle(*c.glyph, c.in), c.out) << c.what;
  // Without references of both names, or with the settling off, nothing moves.
  GlyphResult r = answers({{kTildeA, 0}, {kMacronA, 0}});
  cls_settle_mark_pairs(nullptr, 30, 24, macron.bits.data(), macron.h, macron.w, &r);
  EXPECT_EQ(order(r), (List{{kTildeA, 0}, {kMacronA, 0}}));
  cls_set_mark_ties(false);
  EXPECT_EQ(settle(macron, {{kTildeA, 0}, {kMacronA, 0}}), (List{{kTildeA, 0}, {kMacronA, 0}}));
}

// A t of 20 rows (crossbar at row 4) whose stem ends in `foot`.
Art small_t(const std::vector<std::string>& foot) {
  std::vector<std::string> rows;
  for (int32_t y = 0; y < 4; ++y) rows.push_back("...##....");
  rows.push_back("#########");
  while (rows.size() + foot.size() < 20) rows.push_back("...##....");
  for (const std::string& r : foot) rows.push_back(r);
  return Art(rows);
}

// A t of 20 rows, five pixels wide, whose stem ends in `foot`.
Art narrow_t(const std::vector<std::string>& foot) {
  std::vector<std::string> rows = {".##..", ".##..", "#####"};
  while (rows.size() + foot.size() < 20) rows.push_back(".##..");
  for (const std::string& r : foot) rows.push_back(r);
  return Art(rows);
}

// A one-storey a (a bowl with its stem on the right) of 12 rows over `tail`.
Art bowl_a(const std::vector<std::string>& tail) {
  std::vector<std::string> rows = {"...#####.##.", ".###...####.", "##.......##.", "##.......##.", "##.......##.",
                                   "##.......##.", "##.......##.", "##.......##.", "##.......##.", ".##.....###.",
                                   "..#######.##.", "...#####..##."};
  for (std::string& r : rows) r.resize(12, '.');
  for (const std::string& r : tail) rows.push_back(r);
  return Art(rows);
}

TEST(OfferMarksBelow, AMarkHangingUnderTheBodyIsOffered) {
  std::vector<uint8_t> filter(kUcodRange, 0);
  for (UCOD c : std::vector<UCOD>{'t', 'a', 'q', 'e', 'x', 'y', 355, 539, 261}) filter[c] = 1;
  zeltest::MovingAllocator::reset();
  cd_set_cells(zeltest::MovingAllocator::table());
  ASSERT_EQ(cs_set_char_filter(filter.data()), 0);
  using List = std::vector<std::pair<UCOD, int32_t>>;
  const Art cedilla_t = small_t({"...##....", "...#.....", "..####...", ".....##..", "..####..."});
  const Art comma_t = small_t({"...##....", ".........", "...##....", "....#....", "...#....."});
  const Art plain_t = small_t({"...##....", "...###...", "....####."});
  // A thickened cedilla joined to the stem's hook: it runs on down and its tip turns back.
  const Art joined_t = small_t({"...###...", "....###..", ".....##..", "...####.."});
  const Art ogonek_a = bowl_a({"..........#.", ".........#..", ".........###"});
  const Art plain_a = bowl_a({});
  const Art curled_q = bowl_a({".........##.", "........##..", "........##..", "..........##"});
  const Art small_curl_q = bowl_a({".........##.", ".........#..", ".........#..", ".........###"});
  const Art back_q = bowl_a({"..........#.", ".........##.", "........##..", ".........###"});
  // A descender wavering by a pixel, its end worn to its right half: it curls by the
  // middles of its rows, but its end reaches no further right than the rows above.
  const Art waver_q = bowl_a({"..........##", ".........##.", "..........##", "..........##", "...........#"});
  const Art straight_q = bowl_a({"..........##", "..........##", "..........##", "..........##", "..........##"});
  const Art ordinal = bowl_a({"............", "############"});
  // A t five pixels wide: the cedilla's tip spans more than half of it but lies under the
  // rows above; a foot serif spreads past the stem on both sides.
  const Art narrow_cedilla = narrow_t({".####", "..##.", "..###", "...##", ".###."});
  const Art narrow_serif = narrow_t({"..##.", "...##", "..##.", "..##.", "#####"});
  // A cedilla that runs out two pixels from the stem and comes back one; a worn stem whose
  // edge wavers a pixel both ways.
  const Art short_turn_t = small_t({"...###...", "....###..", ".....##..", ".....##..", "....##..."});
  const Art waver_t = small_t({"....##...", "...##....", "....##...", "...##....", "....##..."});
  struct Case {
    const char* what;
    const Art* glyph;
    List in, out;
  } cases[] = {
      {"cedilla under t", &cedilla_t, {{'t', 4}, {'x', 40}}, {{'t', 4}, {355, 20}, {'x', 40}}},
      {"comma apart under t", &comma_t, {{'t', 0}}, {{'t', 0}, {539, 16}}},
      {"t ending in a hook", &plain_t, {{'t', 0}, {'x', 40}}, {{'t', 0}, {'x', 40}}},
      {"level with the body: the cedilla goes first", &cedilla_t, {{'t', 0}, {355, 0}, {'x', 40}},
       {{355, 0}, {'t', 0}, {'x', 40}}},
      {"joined cedilla turning back", &joined_t, {{'t', 0}, {'x', 40}}, {{'t', 0}, {355, 16}, {'x', 40}}},
      {"joined cedilla level with the body", &joined_t, {{'t', 0}, {355, 0}}, {{355, 0}, {'t', 0}}},
      {"hook level with a cedilla reading", &plain_t, {{'t', 0}, {355, 0}}, {{'t', 0}, {355, 0}}},
      {"a point behind the body: kept", &cedilla_t, {{'t', 0}, {355, 1}}, {{'t', 0}, {355, 1}}},
      {"ogonek under a", &ogonek_a, {{'a', 0}}, {{'a', 0}, {261, 16}}},
      {"a alone", &plain_a, {{'a', 0}}, {{'a', 0}}},
      {"q whose tail curls back", &curled_q, {{'q', 2}}, {{'q', 2}, {261, 18}}},
      {"q whose tail hooks a pixel past its stem", &small_curl_q, {{'q', 2}}, {{'q', 2}, {261, 18}}},
      {"q with a straight tail", &straight_q, {{'q', 2}}, {{'q', 2}}},
      {"an ordinal's bar", &ordinal, {{'a', 0}}, {{'a', 0}}},
      {"third in score order", &cedilla_t, {{'t', 0}, {'x', 10}, {'y', 30}}, {{'t', 0}, {'x', 10}, {355, 16}, {'y', 30}}},
      {"better answers fill the first three", &cedilla_t, {{'t', 0}, {'x', 8}, {'y', 12}}, {{'t', 0}, {'x', 8}, {'y', 12}}},
      {"listed among the first three already", &cedilla_t, {{'t', 0}, {'x', 1}, {355, 30}},
       {{'t', 0}, {'x', 1}, {355, 30}}},
      {"listed too far down: moved up", &cedilla_t, {{'t', 0}, {'x', 1}, {'y', 30}, {'e', 40}, {355, 90}},
       {{'t', 0}, {'x', 1}, {355, 16}, {'y', 30}, {'e', 40}}},
      {"cedilla under a narrow t", &narrow_cedilla, {{'t', 0}, {355, 0}}, {{355, 0}, {'t', 0}}},
      {"foot serif under a narrow t", &narrow_serif, {{'t', 0}, {355, 0}}, {{'t', 0}, {355, 0}}},
      {"poor reading of the body", &cedilla_t, {{'t', 60}}, {{'t', 60}}},
      {"not a plain letter", &cedilla_t, {{'x', 0}}, {{'x', 0}}},
  };
  for (const Case& c : cases) {
    GlyphResult r = answers(c.in);
    cls_offer_marks_below(nullptr, c.glyph->bits.data(), c.glyph->h, c.glyph->w, &r);
    EXPECT_EQ(order(r), c.out) << c.what;
  }
  // A tail that turns back under a t's stem or curls under a q's puts the marked letter
  // first with the body's score; a foot's hook, a straight descender, a comma apart (the
  // offer's case) or a poor reading of the body leave the order alone.
  struct TailCase {
    const char* what;
    const Art* glyph;
    List in, out;
  } tails[] = {
      {"joined cedilla turning back", &joined_t, {{'t', 0}, {'x', 40}}, {{355, 0}, {'t', 0}, {'x', 40}}},
      {"listed behind: moved", &joined_t, {{'t', 0}, {'x', 10}, {355, 16}}, {{355, 0}, {'t', 0}, {'x', 10}}},
      {"narrow t", &narrow_cedilla, {{'t', 3}}, {{355, 3}, {'t', 3}}},
      {"curled q", &curled_q, {{'q', 2}, {261, 48}}, {{261, 2}, {'q', 2}}},
      {"q whose tail comes back under where it began", &back_q, {{'q', 2}}, {{261, 2}, {'q', 2}}},
      {"t ending in a hook", &plain_t, {{'t', 0}, {355, 16}}, {{'t', 0}, {355, 16}}},
      {"q whose descender wavers", &waver_q, {{'q', 0}, {261, 16}}, {{'q', 0}, {261, 16}}},
      {"foot serif", &narrow_serif, {{'t', 0}}, {{'t', 0}}},
      {"back a pixel after running out two", &short_turn_t, {{'t', 0}, {355, 0}}, {{355, 0}, {'t', 0}}},
      {"a stem wavering a pixel", &waver_t, {{'t', 0}, {355, 0}}, {{'t', 0}, {355, 0}}},
      {"straight q", &straight_q, {{'q', 2}}, {{'q', 2}}},
      {"comma apart", &comma_t, {{'t', 0}}, {{'t', 0}}},
      {"poor reading", &joined_t, {{'t', 60}}, {{'t', 60}}},
  };
  for (const TailCase& c : tails) {
    GlyphResult r = answers(c.in);
    cls_settle_turned_tails(nullptr, c.glyph->bits.data(), c.glyph->h, c.glyph->w, &r);
    EXPECT_EQ(order(r), c.out) << c.what;
  }
  // The comma form only where the filter takes it, else the cedilla form; neither: nothing.
  filter[539] = 0;
  GlyphResult r = answers({{'t', 0}});
  cls_offer_marks_below(nullptr, comma_t.bits.data(), comma_t.h, comma_t.w, &r);
  EXPECT_EQ(order(r), (List{{'t', 0}, {355, 16}}));
  filter[355] = 0;
  r = answers({{'t', 0}});
  cls_offer_marks_below(nullptr, cedilla_t.bits.data(), cedilla_t.h, cedilla_t.w, &r);
  EXPECT_EQ(order(r), (List{{'t', 0}}));
  r = answers({{'t', 0}});
  cls_settle_turned_tails(nullptr, joined_t.bits.data(), joined_t.h, joined_t.w, &r);
  EXPECT_EQ(order(r), (List{{'t', 0}}));
  // Off for the generator's probes.
  filter[355] = 1;
  cls_set_mark_ties(false);
  r = answers({{'t', 0}});
  cls_offer_marks_below(nullptr, cedilla_t.bits.data(), cedilla_t.h, cedilla_t.w, &r);
  EXPECT_EQ(order(r), (List{{'t', 0}}));
  cls_settle_turned_tails(nullptr, joined_t.bits.data(), joined_t.h, joined_t.w, &r);
  EXPECT_EQ(order(r), (List{{'t', 0}}));
  cls_set_mark_ties(true);
  cs_set_char_filter(nullptr);
  cd_set_cells(nullptr);
}

}  // namespace
