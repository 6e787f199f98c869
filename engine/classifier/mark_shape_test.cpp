/*
 * Checks, on small hand-drawn letters, that the classifier's shape tests and settle steps let the
 * drawing decide between answers that score nearly alike. A drawing becomes a packed bit image,
 * and in some cases a grey one too; it goes into a settle step together with a made-up answer
 * list, the step reorders that list in place, and the codes read back are compared with the order
 * wanted. Lists that must change stand beside near misses that must not, such as a score one past
 * the tie, a similar mark or another base letter. The switch behind cls_set_mark_ties holds across
 * calls, so a test that turns it off turns it on again before it ends.
 */
#include "engine/classifier/mark_shape.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/classifier/mark_ties.h"
#include "engine/testing/glyph_art.h"

namespace {

// A grey capital under a mark drawn as rows of '#' (black), '+' (mid grey) and '.' (paper):
// the mark, a blank row, and a block body of 14 rows; the packed image inks the '#'.
struct Glyph {
  // The grey image has one byte per pixel, row after row, so pixel (x, y) is at y * w + x. The
  // packed image has one 32-bit word per row with column 0 in the top bit, which limits a drawing
  // to 32 columns.
  int32_t h = 0, w = 0;
  std::vector<uint8_t> grey;
  std::vector<uint32_t> bits;
  explicit Glyph(const std::vector<std::string>& mark) {
    std::vector<std::string> rows = mark;
    // The first row sets the width of the whole picture, so a mark needs at least one row and its
    // other rows must be just as long, because the loops below index every row up to w.
    w = static_cast<int32_t>(mark[0].size());
    rows.push_back(std::string(static_cast<size_t>(w), '.'));
    // Three columns at each side are fixed and w - 6 lie between, so a mark must be at least six
    // columns wide. At twelve columns, body row 7 is .##########. and the others are .##......##.,
    // two stems with a crossbar.
    for (int32_t y = 0; y < 14; ++y) rows.push_back(".##" + std::string(static_cast<size_t>(w - 6), y == 7 ? '#' : '.') + "##.");
    h = static_cast<int32_t>(rows.size());
    bits.assign(static_cast<size_t>(h), 0);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const char c = rows[static_cast<size_t>(y)][static_cast<size_t>(x)];
        grey.push_back(c == '#' ? 0 : c == '+' ? 128 : 255);
        // Column x goes to bit 31 - x, so x = 1 sets 0x40000000. Mid grey is left out: kMacron's
        // bar is three rows thick in grey but a single row in the packed image.
        if (c == '#') bits[static_cast<size_t>(y)] |= 0x80000000u >> x;
      }
  }
};

// These five marks are all four rows high and twelve wide, so each picture has 19 rows and its gap
// is row 4. The test that fills the gap relies on that row number.
const Glyph kMacron({"............", ".++++++++++.", ".##########.", ".++++++++++."});
const Glyph kBreve({".#........#.", ".##......##.", "..########..", "...+####+..."});
const Glyph kTilde({"...##.......", "..#++#....#.", ".#....#..#..", "#......##..."});
const Glyph kRoof({".....##.....", "...##++##...", "..#......#..", ".#........#."});
const Glyph kAcute({"........##..", "......##+...", "....##+.....", "..##+......."});

constexpr UCOD kA = 'A', kAMacron = 256, kABreve = 258, kATilde = 195, kACirc = 194, kAAcute = 193;

// A result of one-code answers, all scoring `score`.
GlyphResult tied(const std::vector<UCOD>& codes, int32_t score = 0) {
  GlyphResult r;
  cls_result_clear(&r);
  for (size_t i = 0; i < codes.size(); ++i) {
    // An answer takes two text slots, its code and a closing zero, so three codes sit at 0, 2 and
    // 4 with zeros at 1, 3 and 5.
    r.offset[i] = static_cast<int32_t>(2 * i);
    r.text[2 * i] = codes[i];
    r.text[2 * i + 1] = 0;
    r.score[i] = score;
    r.style_a[i] = r.style_b[i] = r.extent[i] = 0;
  }
  r.count = static_cast<int32_t>(codes.size());
  return r;
}

std::vector<UCOD> codes(const GlyphResult& r) {
  std::vector<UCOD> out;
  // Reading through the offset gives the right order whether a step moves the offsets or the text
  // itself. One code is taken per answer, which is enough for lists built by tied().
  for (int32_t i = 0; i < r.count; ++i) out.push_back(r.text[r.offset[i]]);
  return out;
}

// One row of a settle step's table: an answer list with its scores and the order it must come out in.
template <class G>
struct SettleCase {
  const char* what;
  const G* glyph;
  std::vector<UCOD> in;
  // Scores belong to the ranks of the list going in, and a larger one lies further behind. At
  // least one is needed, since the first is checked after the step; answers without a score keep
  // 0.
  std::vector<int32_t> scores;
  std::vector<UCOD> out;
};

// Runs a settle step over its table: each list comes out in the order given and the scores keep their
// places; with the mark ties off (the generator's probes) the step leaves the first case's list alone.
template <class G>
void expect_settles(void (*step)(const uint32_t*, int32_t, int32_t, GlyphResult*),
                    const std::vector<SettleCase<G>>& cases) {
  // The list is built afresh on each call, so running the first case a second time starts from its
  // original order and not from what the step made of it.
  const auto settled = [&](const SettleCase<G>& c) {
    GlyphResult r = tied(c.in);
    for (size_t i = 0; i < c.scores.size(); ++i) r.score[i] = c.scores[i];
    step(c.glyph->bits.data(), c.glyph->h, c.glyph->w, &r);
    // An answer raised to the front takes over the first score. With scores 0, 2 and 4 and the
    // third answer moved up, slot 0 must still hold 0, not 4.
    EXPECT_EQ(r.score[0], c.scores[0]) << c.what;
    return codes(r);
  };
  for (const SettleCase<G>& c : cases) EXPECT_EQ(settled(c), c.out) << c.what;
  // A table must lead with a case that the step reorders, or this rerun would pass even if the
  // switch did nothing. EXPECT_EQ carries on after a mismatch, so the switch is turned back on for
  // later tests in either case.
  cls_set_mark_ties(false);
  EXPECT_EQ(settled(cases.front()), cases.front().in) << "mark ties off";
  cls_set_mark_ties(true);
}

TEST(SettleMarkBends, EachMarkTakesATieByItsCourse) {
  const std::vector<UCOD> all = {kAMacron, kABreve, kATilde, kACirc, kAAcute};
  struct Case {
    const char* what;
    const Glyph* glyph;
    UCOD first;
  } cases[] = {
      {"flat bar", &kMacron, kAMacron}, {"bowl", &kBreve, kABreve}, {"wave", &kTilde, kATilde},
      {"roof", &kRoof, kACirc},         {"rising stroke", &kAcute, kAAcute},
  };
  // Five drawings, with and without grey, and five codes in front make 50 runs. All scores are 0,
  // so for one drawing the input order must not matter, and a right answer that already stands
  // first must stay there.
  for (const Case& c : cases)
    for (bool grey : {true, false})
      for (UCOD read : all) {
        std::vector<UCOD> in = {read};
        for (UCOD o : all)
          if (o != read) in.push_back(o);
        GlyphResult r = tied(in);
        // A null grey pointer leaves the step with the packed bits alone, where the '+' pixels are
        // missing, so both ways of measuring the mark must reach the same answer here.
        cls_settle_mark_bends(grey ? c.glyph->grey.data() : nullptr, c.glyph->bits.data(), c.glyph->h, c.glyph->w, &r);
        EXPECT_EQ(codes(r)[0], c.first) << c.what << (grey ? " grey" : " packed") << " read as " << read;
      }
}

TEST(SettleMarkBends, LeavesWhatItCannotJudge) {
  const Glyph& g = kBreve;
  // The result is taken by value, so the step works on a copy and the caller's list is not
  // changed.
  auto settled = [&](GlyphResult r) {
    cls_settle_mark_bends(g.grey.data(), g.bits.data(), g.h, g.w, &r);
    return codes(r);
  };
  // Beyond the tie, another base letter, a mark it does not model, a plain letter first.
  GlyphResult apart = tied({kAMacron, kABreve});
  // The first answer scores 0, so the second is one step too far behind, although the drawing is a
  // bowl and speaks for it.
  apart.score[1] = kBendTie + 1;
  EXPECT_EQ(settled(apart), (std::vector<UCOD>{kAMacron, kABreve}));
  // 257 and 259 are the small forms of 256 and 258. The breve goes from third place to first, and
  // the two before it slide back by one, including the E, which has another base.
  EXPECT_EQ(settled(tied({257, 'E', 259})), (std::vector<UCOD>{259, 257, 'E'})) << "small twins share a base";
  EXPECT_EQ(settled(tied({kAMacron, 274})), (std::vector<UCOD>{kAMacron, 274}));
  EXPECT_EQ(settled(tied({kAMacron, 196})), (std::vector<UCOD>{kAMacron, 196}));
  EXPECT_EQ(settled(tied({kA, kABreve})), (std::vector<UCOD>{kA, kABreve}));
  // No gap under the mark: nothing measured.
  Glyph solid = g;
  // Row 4 is the blank row under the mark, and blackening it joins mark and body in the grey
  // image. The packed image still shows the gap, so none is passed below.
  for (int32_t x = 0; x < solid.w; ++x) solid.grey[static_cast<size_t>(4 * solid.w + x)] = 0;
  GlyphResult r = tied({kAMacron, kABreve});
  cls_settle_mark_bends(solid.grey.data(), nullptr, solid.h, solid.w, &r);
  EXPECT_EQ(codes(r), (std::vector<UCOD>{kAMacron, kABreve}));
  // Turned off for the data generator's probes.
  cls_set_mark_ties(false);
  // With the switch off the list stays as it is, and the same list with the switch on comes out
  // reversed. The pair shows that the switch, and not the drawing, made the difference.
  EXPECT_EQ(settled(tied({kAMacron, kABreve})), (std::vector<UCOD>{kAMacron, kABreve}));
  cls_set_mark_ties(true);
  EXPECT_EQ(settled(tied({kAMacron, kABreve})), (std::vector<UCOD>{kABreve, kAMacron}));
}

TEST(SettleMarkBends, FromBeyondTheFirstThreeItPushesOutTheWorstFit) {
  // The bowl read as a roof with two other readings between: the roof leaves the first
  // three, the plain readings keep their places in them.
  GlyphResult r = tied({kACirc, 'R', 'H', kABreve, 'B'});
  // The breve starts fourth and trades places with the circumflex, slot 3 with slot 0, while R, H
  // and B stay. Sliding everything back by one, as happens from third place, would have pushed H
  // out of the first three instead of the circumflex.
  cls_settle_mark_bends(kBreve.grey.data(), kBreve.bits.data(), kBreve.h, kBreve.w, &r);
  EXPECT_EQ(codes(r), (std::vector<UCOD>{kABreve, 'R', 'H', kACirc, 'B'}));
  // Two marks of the base among the three: the worse of them goes (the macron over the acute).
  r = tied({kAAcute, kAMacron, 'H', kABreve});
  cls_settle_mark_bends(kBreve.grey.data(), kBreve.bits.data(), kBreve.h, kBreve.w, &r);
  // The front and the count are pinned here, and the order of the other three is left open. A
  // count of four means the step has neither dropped nor added an answer.
  EXPECT_EQ(codes(r)[0], kABreve);
  EXPECT_EQ(codes(r).size(), 4u);
}

TEST(SettleMarkBends, OnPackedPrintAPlainMisfitReachesFurther) {
  // A thickened wave (as printed) read as a bar with its tilde beyond the tie: the packed
  // entry takes the tilde (the bar plainly misfits, the wave fits); the grey entry keeps the
  // tie's reach; a bar's own course keeps the bar first.
  const Glyph thick({"....+##########...", "...+###########...", "...+##########+...", "....#+...+###+...."});
  auto settled = [](const Glyph& g, bool grey, int32_t behind) {
    GlyphResult r = tied({kAMacron, kATilde});
    // The bar in front scores 0, so this value is also the tilde's distance from it.
    r.score[1] = behind;
    cls_settle_mark_bends(grey ? g.grey.data() : nullptr, g.bits.data(), g.h, g.w, &r);
    return codes(r)[0];
  };
  // The far limit is inclusive: at kBendFarTie the tilde still wins, and one more leaves the bar
  // in front. With the grey image kBendTie + 1 is already too far, so the same distance gives
  // different answers for the two kinds of input.
  EXPECT_EQ(settled(thick, false, kBendTie + 1), kATilde);
  EXPECT_EQ(settled(thick, false, kBendFarTie), kATilde);
  EXPECT_EQ(settled(thick, false, kBendFarTie + 1), kAMacron);
  EXPECT_EQ(settled(thick, true, kBendTie + 1), kAMacron);
  EXPECT_EQ(settled(kMacron, false, kBendTie + 1), kAMacron);
}

using clstest::Art;

// An r or an l with a caron: a stem of 12 rows under the top rows given.

Art stem_under(const std::vector<std::string>& top) {
  // The rows given must be eight columns wide like the filler. The filler carries the stem down in
  // columns 0 and 1, so four rows given gain eight more.
  std::vector<std::string> rows = top;
  while (rows.size() < 12) rows.push_back("##......");
  return Art(rows);
}

TEST(SettleJoinedArm, AnArmJoinedToItsStemIsAnR) {
  constexpr UCOD kR = 'r', kLCaron = 318, kI = 305;
  const Art joined = stem_under({"##.###..", "######..", "###.....", "##......"});
  // The '*' pixels are what connects arm and stem. The grey entry counts them as a join and the
  // packed one does not, so this one drawing serves both a joined case and an apart case.
  const Art grey_joined = stem_under({"##*###..", "##****..", "##......"});
  // The light '+' touches the stem at column 2, but column 3 is paper and the arm starts at column
  // 4. Light grey beside the stem must not count as a join.
  const Art apart = stem_under({"##..##..", "##+.##..", "##..#...", "##......"});
  struct Case {
    const char* what;
    const Art* glyph;
    bool grey;
    std::vector<UCOD> in;
    std::vector<int32_t> scores;
    std::vector<UCOD> out;
  } cases[] = {
      {"joined on the packed glyph", &joined, false, {kLCaron, kR}, {0, 0}, {kR, kLCaron}},
      {"joined by dark grey", &grey_joined, true, {kLCaron, kI, kR}, {0, 2, 5}, {kR, kLCaron, kI}},
      {"apart on the packed twin of a grey join", &grey_joined, false, {kLCaron, kR}, {0, 0}, {kLCaron, kR}},
      {"apostrophe apart, light grey between", &apart, true, {kLCaron, kR}, {0, 0}, {kLCaron, kR}},
      {"r beyond the tie", &joined, false, {kLCaron, kR}, {0, kArmTie + 1}, {kLCaron, kR}},
      {"no r among the answers", &joined, false, {kLCaron, kI}, {0, 0}, {kLCaron, kI}},
      {"r first already", &joined, false, {kR, kLCaron}, {0, 0}, {kR, kLCaron}},
  };
  for (const Case& c : cases) {
    GlyphResult r = tied(c.in);
    for (size_t i = 0; i < c.scores.size(); ++i) r.score[i] = c.scores[i];
    // In the dark grey case the r stands third with score 5. It goes to the front, the other two
    // slide back by one, and the first score is still 0.
    cls_settle_joined_arm(c.grey ? c.glyph->grey.data() : nullptr, c.glyph->bits.data(), c.glyph->h, c.glyph->w, &r);
    EXPECT_EQ(codes(r), c.out) << c.what;
    EXPECT_EQ(r.score[0], c.scores[0]) << c.what;  // the scores keep their places
  }
  GlyphResult r = tied({kLCaron, kR});
  // With neither image there is nothing to measure, and the list must come back as it was even
  // though the height and width are not zero.
  cls_settle_joined_arm(nullptr, nullptr, 12, 8, &r);
  EXPECT_EQ(codes(r), (std::vector<UCOD>{kLCaron, kR}));
}

// A capital E under the mark rows given (twelve columns).
Art e_under(const std::vector<std::string>& mark) {
  // The mark rows sit directly on the E's top bar, with no blank row as in Glyph, so the drawings
  // show marks that print has joined to the letter. A mark that should stand apart has to bring
  // its own empty row.
  std::vector<std::string> rows = mark;
  for (const char* r : {"############", "##..........", "##..........", "##########..", "##..........",
                        "##..........", "##..........", "############"})
    rows.push_back(r);
  return Art(rows);
}

TEST(TwoDotsAbove, DotsApartFromRoofsCaronsAndWornMarks) {
  struct Case {
    const char* what;
    std::vector<std::string> mark;
    bool dots;
  } cases[] = {
      {"dots joined to the top bar", {"..##....##..", "..##....##..", "..##....##.."}, true},
      {"dots apart over a blank row", {"..##....##..", "..##....##..", "............"}, true},
      {"a worn dot in pieces", {"..###...##..", "..#.#...##..", "..###...##.."}, true},
      {"dots blurred into the bar in their last row", {"..##....##..", "..##....##..", "..##....##..", "...##..##..."},
       true},
      {"dots on the bar's notched first row", {"..##....##..", "..##....##..", "..##....##..", ".#####.####."}, true},
      {"a caron on the bar's notched first row", {"..##....##..", "...##..##...", ".#####.####."}, false},
      {"a roof", {".....##.....", "....#..#....", "...#....#..."}, false},
      {"a roof worn at its apex", {".....##.....", "....#.##....", "...#....#..."}, false},
      {"a caron on the bar", {"..##....##..", "...##..##...", "....####...."}, false},
      {"a breve's bowl over a blank row", {"..#......#..", "..##....##..", "..########..", "............"}, false},
      {"a tilde's halves one above the other", {"...##.......", "..####...#..", "..##########"}, false},
      {"legs leaning apart", {"....#..#....", "...#....#...", "..#......#.."}, false},
      {"long legs leaning apart", {"....#..#....", "...#....#...", "..#......#..", ".#........#."}, false},
      {"one dot", {"....##......", "....##......", "....##......"}, false},
  };
  // Dots keep their columns from row to row, here 2-3 and 8-9, while the leaning legs go from
  // columns 4 and 7 out to 2 and 9, and a caron's strokes close in. In the notched cases the last
  // row given stands for the bar, so a caron with only two rows of its own above it must still be
  // told from dots.
  for (const Case& c : cases) {
    const Art g = e_under(c.mark);
    EXPECT_EQ(cls_two_dots_above(g.bits.data(), g.h, g.w), c.dots) << c.what;
  }
  EXPECT_FALSE(cls_two_dots_above(nullptr, 12, 12));
}

TEST(SettleMarkDots, TheDiaeresisTakesATieOverTwoDots) {
  constexpr UCOD kE = 'E', kECirc = 202, kEUml = 203, kECaron = 282, kEGrave = 200;
  const Art dots = e_under({"..##....##..", "..##....##..", "..##....##.."});
  const Art roof = e_under({".....##.....", "....#..#....", "...#....#..."});
  struct Case {
    const char* what;
    const Art* glyph;
    std::vector<UCOD> in;
    std::vector<int32_t> scores;
    std::vector<UCOD> out;
  } cases[] = {
      {"circumflex first", &dots, {kECirc, kECaron, kEUml}, {3, 6, 40}, {kEUml, kECirc, kECaron}},
      {"caron first", &dots, {kECaron, kEUml}, {0, 0}, {kEUml, kECaron}},
      {"beyond the tie", &dots, {kECirc, kEUml}, {3, 3 + kDotsTie + 1}, {kECirc, kEUml}},
      {"a roof", &roof, {kECirc, kEUml}, {0, 0}, {kECirc, kEUml}},
      {"a plain letter first", &dots, {kE, kEUml}, {0, 0}, {kE, kEUml}},
      {"no diaeresis among the answers", &dots, {kECirc, kEGrave}, {0, 0}, {kECirc, kEGrave}},
      // From fourth place the diaeresis pushes out the last one-stroke mark of the first
      // three, not whatever stood third.
      {"from fourth: the last marked one out", &dots, {kECirc, kECaron, kE, kEUml}, {3, 6, 8, 20},
       {kEUml, kECirc, kE, kECaron}},
      {"from fourth: the first out", &dots, {kECirc, 'F', kE, kEUml}, {3, 6, 8, 20}, {kEUml, 'F', kE, kECirc}},
  };
  // In the first case the diaeresis is 40 - 3 = 37 behind and still wins, so kDotsTie cannot be
  // less than 37. From fourth place with two marked answers ahead, the caron's slot 1 is emptied,
  // the circumflex slides from 0 to 1, the plain E keeps slot 2 and the caron lands in slot 3.
  for (const Case& c : cases) {
    GlyphResult r = tied(c.in);
    for (size_t i = 0; i < c.scores.size(); ++i) r.score[i] = c.scores[i];
    cls_settle_mark_dots(c.glyph->bits.data(), c.glyph->h, c.glyph->w, &r);
    EXPECT_EQ(codes(r), c.out) << c.what;
    EXPECT_EQ(r.score[0], c.scores[0]) << c.what;  // the scores keep their places
  }
  // Turned off for the data generator's probes.
  cls_set_mark_ties(false);
  // The scores are equal and the drawing shows two dots, so with the switch on nothing would keep
  // the diaeresis from going first.
  GlyphResult r = tied({kECirc, kEUml});
  cls_settle_mark_dots(dots.bits.data(), dots.h, dots.w, &r);
  EXPECT_EQ(codes(r), (std::vector<UCOD>{kECirc, kEUml}));
  cls_set_mark_ties(true);
}

TEST(DotsBesideTonos, DotsLeftAndRightOfTheStroke) {
  struct Case {
    const char* what;
    std::vector<std::string> mark;
    bool dots;
  } cases[] = {
      {"a steep tonos", {".....##..", "....##...", "....#....", "...##...."}, false},
      {"a thick tonos", {"....###..", "....###..", "...###...", "...##...."}, false},
      {"dots apart from the tonos", {".....##..", "....##...", ".##.#..##", ".##....##"}, true},
      {"dots joined to it by a thickened print", {"....##...", "..######.", "..######.", "....##..."}, true},
      {"one dot left of it", {".....##..", "....##...", ".##.#....", ".##......"}, true},
  };
  for (const Case& c : cases) {
    // The rows are nine columns wide, which leaves three between the stems of the body. A single
    // dot on one side is enough for a yes, while a stroke merely thickened to three columns is
    // not; the joined print that counts is six columns wide.
    const Glyph g(c.mark);
    EXPECT_EQ(cls_dots_beside_tonos(g.bits.data(), g.h, g.w), c.dots) << c.what;
  }
  EXPECT_FALSE(cls_dots_beside_tonos(nullptr, 12, 12));
}

TEST(SettleTonosDots, TheDialytikaWithTonosTakesATieOverDotsBesideIt) {
  constexpr UCOD kUpsTonos = 0x03CD, kUpsBoth = 0x03B0, kUpsDots = 0x03CB, kIotaTonos = 0x03AF, kIotaBoth = 0x0390;
  const Glyph dots({".....##..", "....##...", ".##.#..##", ".##....##"});
  const Glyph tonos({".....##..", "....##...", "....#....", "...##...."});
  // The answer in front decides which letter's form may rise: upsilon with tonos gives way to the
  // upsilon with both marks, iota to the iota with both, and a mixed pair stays. The tie is
  // inclusive, so from a first score of 3 a rival at 3 + kTonosDotsTie moves up and one at 4 +
  // kTonosDotsTie does not.
  expect_settles<Glyph>(cls_settle_tonos_dots, {
      {"upsilon", &dots, {kUpsTonos, kUpsDots, kUpsBoth}, {0, 2, 4}, {kUpsBoth, kUpsTonos, kUpsDots}},
      {"iota", &dots, {kIotaTonos, kIotaBoth}, {3, 3}, {kIotaBoth, kIotaTonos}},
      {"within the tie", &dots, {kUpsTonos, kUpsBoth}, {3, 3 + kTonosDotsTie}, {kUpsBoth, kUpsTonos}},
      {"beyond the tie", &dots, {kUpsTonos, kUpsBoth}, {3, 4 + kTonosDotsTie}, {kUpsTonos, kUpsBoth}},
      {"a tonos alone", &tonos, {kUpsTonos, kUpsBoth}, {0, 0}, {kUpsTonos, kUpsBoth}},
      {"the dots alone first", &dots, {kUpsDots, kUpsBoth}, {0, 0}, {kUpsDots, kUpsBoth}},
      {"another letter's form", &dots, {kUpsTonos, kIotaBoth}, {0, 0}, {kUpsTonos, kIotaBoth}},
  });
}

TEST(OneStrokeAbove, ASlantingStrokeJoinedToTheTop) {
  struct Case {
    const char* what;
    std::vector<std::string> mark;
    bool stroke;
    int32_t way;  // -1 down to the left (acute), 1 down to the right (grave)
  } cases[] = {
      {"an acute", {"........##..", ".......##...", "......##....", ".....##....."}, true, -1},
      {"a grave", {"...##.......", "....##......", ".....##.....", "......##...."}, true, 1},
      {"a steep acute", {"........##..", ".......##...", ".......##...", "......##...."}, true, -1},
      {"a stroke moving one pixel", {".......##...", ".......##...", "......##....", "......##...."}, false, 0},
      {"a roof", {".....##.....", "....####....", "...##..##..."}, false, 0},
      {"a roof worn to a blob", {"....###.....", "....####....", "....####...."}, false, 0},
      {"a stroke that turns back", {"......##....", ".......##...", "......##....", ".....##....."}, false, 0},
      {"a mark apart", {"........##..", ".......##...", "......##....", "............"}, false, 0},
      {"two rows", {".......##...", "......##...."}, false, 0},
  };
  for (const Case& c : cases) {
    const Art g = e_under(c.mark);
    // The shift is set to 0 for each case, so a value left by an earlier drawing cannot pass for
    // this one's.
    int32_t shift = 0;
    // The steep acute drifts two columns over its four rows, from 8-9 to 6-7, and counts as a
    // stroke. A drift of one column is too little to tell a direction, and a stroke that turns
    // back is refused even though its ends are apart.
    EXPECT_EQ(cls_one_stroke_above(g.bits.data(), g.h, g.w, &shift), c.stroke) << c.what;
    if (c.stroke) {
      // Only the sign is compared: negative for a stroke going down to the left, positive for one
      // going down to the right. The shift is looked at only where a stroke is expected, so its
      // value after a refusal is left open.
      EXPECT_EQ(shift > 0 ? 1 : -1, c.way) << c.what;
    }
  }
  int32_t shift = 0;
  EXPECT_FALSE(cls_one_stroke_above(nullptr, 12, 12, &shift));
}

TEST(SettleJoinedStroke, TheAcuteOrGraveTakesATieOverOneStroke) {
  constexpr UCOD kECirc = 202, kEAcute = 201, kEGrave = 200, kECaron = 282, kEUml = 203;
  const Art acute = e_under({"........##..", ".......##...", "......##....", ".....##....."});
  const Art roof = e_under({".....##.....", "....####....", "...##..##..."});
  // In the first case the grave scores better than the acute, 2 against 3, yet the acute wins
  // because the stroke runs down to the left. With only the grave on offer the list stays, so the
  // direction must match as well as the base letter.
  expect_settles<Art>(cls_settle_joined_stroke, {
      {"circumflex first", &acute, {kECirc, kEGrave, kEAcute}, {0, 2, 3}, {kEAcute, kECirc, kEGrave}},
      {"caron first", &acute, {kECaron, kEAcute}, {0, 0}, {kEAcute, kECaron}},
      {"within the tie", &acute, {kECirc, kEAcute}, {3, 3 + kStrokeTie}, {kEAcute, kECirc}},
      {"beyond the tie", &acute, {kECirc, kEAcute}, {3, 4 + kStrokeTie}, {kECirc, kEAcute}},
      {"the stroke leans the other way", &acute, {kECirc, kEGrave}, {0, 0}, {kECirc, kEGrave}},
      {"a roof", &roof, {kECirc, kEAcute}, {0, 0}, {kECirc, kEAcute}},
      {"a one-stroke mark first", &acute, {kEUml, kEAcute}, {0, 0}, {kEUml, kEAcute}},
  });
}

// A round body of 12 rows under the rows given (an o's or an eth's bowl).
Art bowl_under(const std::vector<std::string>& top) {
  // The rows given must be thirteen columns wide, which makes column 6 the middle. They touch the
  // bowl directly, so a mark apart is drawn with an empty last row.
  std::vector<std::string> rows = top;
  for (const char* r : {"....#######..", "..#########..", ".###.....###.", ".##.......###", "##.........##",
                        "##.........##", "##.........##", "##.........##", ".##.......##.", ".###.....###.",
                        "..#########..", "....#####...."})
    rows.push_back(r);
  return Art(rows);
}

TEST(EthStrokeAbove, AStrokeComingDownRightOfTheMiddle) {
  struct Case {
    const char* what;
    std::vector<std::string> top;
    bool eth;
  } cases[] = {
      {"an eth's crossed stroke", {"....##.##....", ".....###.....", "....#####....", "........##..."}, true},
      {"a stroke in one run", {".....##......", "......##.....", ".......##....", "........##..."}, true},
      {"a joined roof", {".....###.....", "....##.##....", "...##...##..."}, false},
      {"a roof worn to a blob", {".....###.....", ".....####....", "....#####...."}, false},
      {"a stroke left of the middle", {"........##...", ".......##....", "......##.....", ".....##......"}, false},
      {"a mark apart", {".....##......", "......##.....", ".......##....", "............."}, false},
      {"one row", {"........##..."}, false},
  };
  // Side and direction both matter: the single stroke accepted runs from columns 5-6 down to 8-9,
  // and its mirror image, ending at 5-6, is refused. The crossed stroke breaks into two runs in
  // its top row and must still count.
  for (const Case& c : cases) {
    const Art g = bowl_under(c.top);
    EXPECT_EQ(cls_eth_stroke_above(g.bits.data(), g.h, g.w), c.eth) << c.what;
  }
  EXPECT_FALSE(cls_eth_stroke_above(nullptr, 16, 13));
}

TEST(SettleEth, TheEthTakesATieOverAMarkedO) {
  constexpr UCOD kEth = 240, kOCirc = 212, kOGrave = 210, kOSmallAcute = 243, kOTilde = 213, kOSlash = 216;
  const Art eth = bowl_under({"....##.##....", ".....###.....", "....#####....", "........##..."});
  const Art roof = bowl_under({".....###.....", "....##.##....", "...##...##..."});
  // Capital and small o forms give way alike, but only under some marks: a circumflex or an acute
  // yields, while a tilde, a slash or a plain O in front keeps its place even at equal scores. A
  // rival exactly kEthTie behind still moves up.
  expect_settles<Art>(cls_settle_eth, {
      {"circumflex first", &eth, {kOCirc, kOGrave, kEth}, {0, 0, 0}, {kEth, kOCirc, kOGrave}},
      {"a small o's form first", &eth, {kOSmallAcute, kEth}, {2, 2 + kEthTie}, {kEth, kOSmallAcute}},
      {"beyond the tie", &eth, {kOCirc, kEth}, {2, 3 + kEthTie}, {kOCirc, kEth}},
      {"a roof", &roof, {kOCirc, kEth}, {0, 0}, {kOCirc, kEth}},
      {"a tilde's form first", &eth, {kOTilde, kEth}, {0, 0}, {kOTilde, kEth}},
      {"the slashed O first", &eth, {kOSlash, kEth}, {0, 0}, {kOSlash, kEth}},
      {"a plain O first", &eth, {'O', kEth}, {0, 0}, {'O', kEth}},
  });
}

TEST(SettleSharpS, TheSharpSTakesATieOverAnArchedB) {
  constexpr UCOD kSharp = 0xDF;
  // Worn print: a stem and two bowls, the bars gone; ß keeps its arch over the stem.
  const std::vector<std::string> bowls = {"###......###..", "###......###..", "###.....###...", "###..#####....",
                                          "###......####.", "###.......###.", "###.......###.", "###......####.",
                                          "###...#####..."};
  // The arch starts at column 4, to the right of the stem in columns 0 to 2, so the top row leaves
  // the stem uncovered. The square top below starts at column 0, directly over the stem, as a B's
  // does.
  std::vector<std::string> arch = {"....######....", "..###....###..", ".###......###.", ".###......###."};
  std::vector<std::string> square = {"###########...", "###......###..", "###......###..", "###......###.."};
  // Here the stem slants, from column 3 at the top to column 2 and then to 0 at the bowls. The top
  // row starts to the right of the stem's foot without being an arch, so the slant must not be
  // mistaken for one.
  std::vector<std::string> italic = {"...########...", "...###....###.", "..###.....###.", "..###.....###.",
                                     "..###.....###."};
  // Two stray pixels also start to the right of the stem, but they do not span the top, so the
  // position of the first ink alone is not enough.
  std::vector<std::string> speck = {"....##........", "###......###..", "###......###..", "###......###.."};
  // The four tops get the same bowls, so the drawings differ only above them. This has to happen
  // before the images are built from the rows on the next line.
  for (auto* top : {&arch, &square, &italic, &speck}) top->insert(top->end(), bowls.begin(), bowls.end());
  const Art s(arch), b(square), leaning(italic), specked(speck);
  EXPECT_TRUE(cls_arched_top(s.bits.data(), s.h, s.w));
  expect_settles<Art>(cls_settle_sharp_s, {
      {"an arch", &s, {'B', kSharp}, {0, 0}, {kSharp, 'B'}},
      {"within the tie", &s, {'B', '8', kSharp}, {2, 2, 2 + kSharpSTie}, {kSharp, 'B', '8'}},
      {"beyond the tie", &s, {'B', kSharp}, {2, 3 + kSharpSTie}, {'B', kSharp}},
      {"a square top", &b, {'B', kSharp}, {0, 0}, {'B', kSharp}},
      {"a leaning stem", &leaning, {'B', kSharp}, {0, 0}, {'B', kSharp}},
      {"a speck over the stem", &specked, {'B', kSharp}, {0, 0}, {'B', kSharp}},
      {"another letter first", &s, {'R', kSharp}, {0, 0}, {'R', kSharp}},
  });
}

TEST(SettleRing, TheRingTakesATieOverAClosedMark) {
  constexpr UCOD kACircAbove = 194, kARing = 197, kUDiaeresis = 220, kURing = 366, kUAcute = 218;
  // A mark apart over a block body (Glyph): a ring, a roof, double strokes leaning together.
  const Glyph ring({"....####....", "...##..##...", "...##..##...", "....####...."});
  const Glyph roof({".....##.....", "....####....", "...##..##...", "..##....##.."});
  // The cup is the ring without its top row, so the missing closure above is all that separates a
  // yes from a no.
  const Glyph cup({"...##..##...", "...##..##...", "....####...."});
  EXPECT_TRUE(cls_ring_above(ring.bits.data(), ring.h, ring.w));
  EXPECT_FALSE(cls_ring_above(roof.bits.data(), roof.h, roof.w));
  EXPECT_FALSE(cls_ring_above(cup.bits.data(), cup.h, cup.w)) << "open above";
  // The ring wins from 18 behind, so kRingTie is at least 18. A diaeresis in front keeps its place
  // even over a drawn ring, and a ring on another base letter is not taken.
  expect_settles<Glyph>(cls_settle_ring, {
      {"a roof read", &ring, {kACircAbove, kARing}, {0, 18}, {kARing, kACircAbove}},
      {"beyond the tie", &ring, {kACircAbove, kARing}, {0, 1 + kRingTie}, {kACircAbove, kARing}},
      {"a U's acute read", &ring, {kUAcute, 'U', kURing}, {0, 0, 0}, {kURing, kUAcute, 'U'}},
      {"a real roof", &roof, {kACircAbove, kARing}, {0, 0}, {kACircAbove, kARing}},
      {"dots read first", &ring, {kUDiaeresis, kURing}, {0, 0}, {kUDiaeresis, kURing}},
      {"another base letter", &ring, {kACircAbove, kURing}, {0, 0}, {kACircAbove, kURing}},
  });
}

TEST(SettleBarredD, TheStrokedDTakesATieOverABarAcrossTheAscender) {
  constexpr UCOD kDStroke = 0x111;
  // A d's ascender of 7 rows over its bowl; row 2 or 3 of the ascender as given.
  auto d_with = [](const std::string& row, int32_t at) {
    // The row index counts from 0, so 3 is the middle of the seven ascender rows and 1 lies just
    // under the top. The given row is written last and replaces whatever stood there.
    std::vector<std::string> rows(7, ".......##.");
    rows[0] = "......###.";
    rows[static_cast<size_t>(at)] = row;
    for (const char* r : {"..#######.", ".##....##.", "##.....##.", "##.....##.", "##.....##.", "##.....##.",
                          "##.....##.", ".##....##.", "..########"})
      rows.push_back(r);
    return Art(rows);
  };
  // The ascender fills columns 7 and 8. The bar covers 4 to 9 and so sticks out on both sides, the
  // flag reaches only to the left and sits near the top, and the bump adds a single column.
  const Art barred = d_with("....######", 3), plain = d_with(".......##.", 3), flag = d_with("....#####.", 1),
            bump = d_with("......###.", 3);
  EXPECT_TRUE(cls_bar_across_ascender(barred.bits.data(), barred.h, barred.w));
  EXPECT_FALSE(cls_bar_across_ascender(flag.bits.data(), flag.h, flag.w)) << "a flag at the top";
  EXPECT_FALSE(cls_bar_across_ascender(bump.bits.data(), bump.h, bump.w)) << "a pixel's bump";
  // In the second case the stroked d comes from third place, exactly kBarTie behind, and both
  // answers before it slide back by one. An a in front stays, although the bar is there.
  expect_settles<Art>(cls_settle_barred_d, {
      {"a bar", &barred, {'d', kDStroke}, {0, 0}, {kDStroke, 'd'}},
      {"within the tie", &barred, {'d', 'a', kDStroke}, {1, 1, 1 + kBarTie}, {kDStroke, 'd', 'a'}},
      {"beyond the tie", &barred, {'d', kDStroke}, {1, 2 + kBarTie}, {'d', kDStroke}},
      {"no bar", &plain, {'d', kDStroke}, {0, 0}, {'d', kDStroke}},
      {"another letter first", &barred, {'a', kDStroke}, {0, 0}, {'a', kDStroke}},
  });
}

TEST(SettleJoinedCaron, TheCaronTakesATieOverAJoinedVee) {
  constexpr UCOD kECirc = 202, kECaron = 282, kEAcute = 201, kCCaron = 268;
  const Art vee = e_under({"..##.....##.", "...###.##...", "....####....", ".....##....."});
  const Art roof = e_under({".....##.....", "....####....", "...##..##..."});
  const Art dots = e_under({"..##....##..", "..##....##..", "..##....##.."});
  EXPECT_TRUE(cls_vee_above(vee.bits.data(), vee.h, vee.w));
  EXPECT_FALSE(cls_vee_above(roof.bits.data(), roof.h, roof.w));
  EXPECT_FALSE(cls_vee_above(dots.bits.data(), dots.h, dots.w));
  // The caron wins from 13 behind, so kStrokeTie is at least 13. The step for a joined acute or
  // grave is tested against the same constant, so changing it moves both limits.
  expect_settles<Art>(cls_settle_joined_caron, {
      {"a vee", &vee, {kECirc, kEAcute, kECaron}, {0, 5, 13}, {kECaron, kECirc, kEAcute}},
      {"beyond the tie", &vee, {kECirc, kECaron}, {0, 1 + kStrokeTie}, {kECirc, kECaron}},
      {"a roof", &roof, {kECirc, kECaron}, {0, 0}, {kECirc, kECaron}},
      {"two dots", &dots, {kECirc, kECaron}, {0, 0}, {kECirc, kECaron}},
      {"another letter's caron", &vee, {kECirc, kCCaron}, {0, 0}, {kECirc, kCCaron}},
  });
}

TEST(SettleArchedBody, AnNsArchUnderTheMark) {
  constexpr UCOD kUGrave = 249, kNTilde = 241, kUCirc = 251;
  // A small letter of 8 rows under a mark apart: an n (arched top) or a u (stems apart).
  auto under_tilde = [](const std::vector<std::string>& body) {
    // The mark is followed by two empty rows, so the body starts at row 5, and body rows must be
    // ten columns wide like the mark.
    std::vector<std::string> rows = {"..###.....", ".#######..", "....####..", "..........", ".........."};
    rows.insert(rows.end(), body.begin(), body.end());
    return Art(rows);
  };
  const Art n = under_tilde({"########..", "###..###..", "##....##..", "##....##..", "##....##..", "##....##..",
                             "##....##..", "##....##.."});
  // This is the n's body with its rows in reverse order. Both have the same ink and the same
  // stems, so only the end at which they are joined can tell them apart.
  const Art u = under_tilde({"##....##..", "##....##..", "##....##..", "##....##..", "##....##..", "##....##..",
                             "###..###..", "########.."});
  EXPECT_TRUE(cls_arch_under_mark(n.bits.data(), n.h, n.w));
  EXPECT_FALSE(cls_arch_under_mark(u.bits.data(), u.h, u.w));
  // The distance counts, not the score itself: 14 and 18 are 4 apart, so kArchTie is at least 4.
  // Only a marked n may rise, so a plain n or another form of u behind leaves the list alone even
  // at equal scores.
  expect_settles<Art>(cls_settle_arched_body, {
      {"an arch", &n, {kUGrave, kNTilde}, {14, 18}, {kNTilde, kUGrave}},
      {"beyond the tie", &n, {kUGrave, kNTilde}, {0, 1 + kArchTie}, {kUGrave, kNTilde}},
      {"stems apart", &u, {kUGrave, kNTilde}, {0, 0}, {kUGrave, kNTilde}},
      {"the plain n", &n, {kUGrave, 'n'}, {0, 0}, {kUGrave, 'n'}},
      {"a u's form behind", &n, {kUGrave, kUCirc}, {0, 0}, {kUGrave, kUCirc}},
  });
}

}  // namespace
