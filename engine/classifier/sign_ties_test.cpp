/*
 * Checks the settle steps one at a time: each test draws small glyphs as text pictures, pairs them
 * with made-up answer lists, runs one step and compares the whole list afterwards, order and
 * scores together. Glyphs that should move a sign to the front stand beside near misses that must
 * leave the list as it was. The fixture installs a character filter and an allocator table, which
 * are shared state outside the tests, and clears them afterwards. Each test ends by switching the
 * mark ties off and expecting no change, so any check that needs them must come before that.
 */
#include "engine/classifier/sign_ties.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/classifier/answer_list_testing.h"
#include "engine/classifier/classify.h"
#include "engine/classifier/glyph_test_image.h"
#include "engine/classifier/mark_ties.h"
#include "engine/classifier/repertoire.h"
#include "engine/testing/moving_allocator.h"

namespace {

using List = clstest::AnswerList;

// Codes outside ASCII that the cases name. Not all of them are in the fixture's filter: the el,
// the Cyrillic A and the i with circumflex only ever stand as answers already listed.
constexpr UCOD kDegree = 0xB0, kInverted = 0xBF, kZDot = 0x17C, kIotaTonos = 0x3AF, kEl = 0x41B, kCyrA = 0x410,
                kPound = 0xA3, kICircumflex = 0xEE;

// One settle step run on a glyph and an answer list of one-code answers.
using Step = void (*)(const uint32_t*, int32_t, int32_t, GlyphResult*);
// Builds a fresh result from the list, lets the step change it in place and reads it back, so a
// case's input is never altered and cases cannot affect each other. Scores are compared along with
// codes, which tells a move from an insertion: moving '=' up in 8, 30, 40 leaves 8, 30, 40 in
// place, while putting it in before a colon at 60 gives 60, 60.
List settle(Step step, const glyphtest::Image& glyph, const List& in) {
  GlyphResult r = clstest::answers(in);
  step(glyph.data(), glyph.rows, glyph.width, &r);
  return clstest::order(r);
}

// Shared ground for the tests: a filter that takes a known set of codes, and clean global state
// before and after. A sign that a step can put in without its being listed must be in this set, or
// the step will leave the list alone.
class SignTies : public ::testing::Test {
 protected:
  void SetUp() override {
    // One byte for each code, indexed by the code itself, with 0 for refused and 1 for taken.
    filter_.assign(kUcodRange, 0);
    // The question mark, caret and angle brackets are absent on purpose of no case: their steps
    // only reorder answers already listed and do not ask the filter. The equals sign, slashes,
    // inverted question mark and pound sign are here because their steps do.
    for (UCOD c : std::vector<UCOD>{'=', '~', ':', ';', '.', '-', '_', 'z', '#', 'i', 'j', 'I', '/', '\\', 0x456, kDegree,
                                    kInverted, kZDot, kIotaTonos, kPound})
      filter_[c] = 1;
    zeltest::MovingAllocator::reset();
    cd_set_cells(zeltest::MovingAllocator::table());
    // A fatal failure here makes the test framework skip the test body, so no case runs under a
    // filter that was not accepted.
    ASSERT_EQ(cs_set_char_filter(filter_.data()), 0);
  }
  void TearDown() override {
    // The tests leave the mark ties off when they finish; without this the next test in the same
    // process would see every step do nothing. It also runs after an ASSERT has ended a test
    // early.
    cls_set_mark_ties(true);
    cs_set_char_filter(nullptr);
    cd_set_cells(nullptr);
  }
  // Kept as a member so that it outlives the calls that use its data pointer. Tests that change an
  // entry pass the filter in again after the change.
  std::vector<uint8_t> filter_;
};

// A worn equals sign: specks of its bars' grey edges beside them, one bar broken.
const glyphtest::Image& worn_equals() {
  // Built once and shared by reference, so the case table can hold its address. The lower bar inks
  // 12 of 14 columns, over the 11.2 that four fifths ask for. The upper run is 4 rows, 2 of them
  // with more than 2 pixels, which is exactly the two extra rows allowed.
  static const glyphtest::Image img = glyphtest::from_picture({
      "...#..#.......",
      "##############",
      ".########.###.",
      "....#..#......",
      "..............",
      "..............",
      "..............",
      "##.###.#######",
  });
  return img;
}

// The near misses fail on different rules. The plus-minus sign's upper run has 5 rows but only 1
// of more than 2 pixels, so it is over the limit of 3. The ring's widest rows ink 6 of 8 columns,
// short of 6.4, and the colon's ink 3 of 8.
TEST_F(SignTies, EqualsSignFromTwoBars) {
  // A plus-minus sign: its stem runs on from the upper bar.
  const glyphtest::Image plus_minus = glyphtest::from_picture(
      {"....##....", "....##....", "##########", "....##....", "....##....", "..........", "##########"});
  // A degree sign whose sides wore to grey: the ring's top and foot rows stand out past the bars.
  const glyphtest::Image ring = glyphtest::from_picture(
      {".######.", "#......#", "........", "........", "#......#", ".######."});
  // A colon: two dots, no wider than high.
  const glyphtest::Image colon = glyphtest::from_picture(
      {"..###...", "..###...", "..###...", "........", "........", "..###...", "..###...", "..###..."});
  const glyphtest::Image three = glyphtest::from_picture(
      {"########", "........", "########", "........", "########"});
  // The lone pixel makes a run of rows with no more than 2 pixels, so it is dropped as a speck and
  // one bar is left, not two.
  const glyphtest::Image one = glyphtest::from_picture({"########", "########", "........", "...#...."});
  // An I's serifs, its thin stem (speck rows) between them.
  const glyphtest::Image stemmed_i = glyphtest::from_picture(
      {"########", "...##...", "...##...", "...##...", "...##...", "########"});
  struct Case {
    const char* what;
    const glyphtest::Image* glyph;
    List in, out;
  } cases[] = {
      {"read as nothing", &worn_equals(), {}, {{'=', kClsGoodScore}}},
      {"read as a colon", &worn_equals(), {{':', 60}}, {{'=', 60}, {':', 60}}},
      {"listed behind", &worn_equals(), {{kDegree, 8}, {'=', 30}, {':', 40}}, {{'=', 8}, {kDegree, 30}, {':', 40}}},
      {"read as a letter", &worn_equals(), {{'z', 8}, {'=', 30}}, {{'z', 8}, {'=', 30}}},
      {"read as an I with no stem", &worn_equals(), {{'I', 158}}, {{'=', 158}, {'I', 158}}},
      {"an I with its stem", &stemmed_i, {{'I', 0}}, {{'I', 0}}},
      {"plus minus", &plus_minus, {{':', 8}}, {{':', 8}}},
      {"worn ring", &ring, {{kDegree, 8}, {'=', 30}}, {{kDegree, 8}, {'=', 30}}},
      {"colon", &colon, {{':', 0}, {'=', 30}}, {{':', 0}, {'=', 30}}},
      {"three bars", &three, {{'-', 0}}, {{'-', 0}}},
      {"one bar and a speck", &one, {{'-', 0}}, {{'-', 0}}},
  };
  for (const Case& c : cases) EXPECT_EQ(settle(cls_settle_equals_sign, *c.glyph, c.in), c.out) << c.what;
  // Only where the filter takes the sign; off for the generator's probes.
  filter_['='] = 0;
  ASSERT_EQ(cs_set_char_filter(filter_.data()), 0);
  EXPECT_EQ(settle(cls_settle_equals_sign, worn_equals(), {{':', 8}}), (List{{':', 8}}));
  // The filter takes the sign again before the ties go off, so the unchanged list below can only
  // be due to the ties.
  filter_['='] = 1;
  ASSERT_EQ(cs_set_char_filter(filter_.data()), 0);
  cls_set_mark_ties(false);
  EXPECT_EQ(settle(cls_settle_equals_sign, worn_equals(), {{':', 8}}), (List{{':', 8}}));
}

// In the first glyph the top row's 7 pixels average column 3.9 of 11 and the third row's 5 average
// 6.2, so one leans left and the other right. The last row has a single pixel and is passed over
// when the bottom row is chosen.
TEST_F(SignTies, TildeFromItsWave) {
  // Crest left, trough right, a speck under the trough.
  const glyphtest::Image tilde = glyphtest::from_picture(
      {"##.####.#..", "###########", ".#....####.", "........#.."});
  // The top row has only 2 pixels and does not count; the rows that do are inked right across,
  // over the four fifths limit, so there is no wave.
  const glyphtest::Image bar = glyphtest::from_picture({"..#....#...", "###########", "###########"});
  // A thick tilde worn to specks: its end rows' means sit near the middle, but more of the top
  // row's pixels lie left of it and more of the bottom row's right.
  const glyphtest::Image worn = glyphtest::from_picture({"..#.#......#", "#.#..#......", ".#........##"});
  // A bar slanting up to the right, as an italic hyphen does: the wave's way turned over.
  const glyphtest::Image italic = glyphtest::from_picture({"....#######", "###########", "#######...."});
  // A long dash on a skewed line: far wider than a tilde.
  const glyphtest::Image skewed = glyphtest::from_picture(
      {"##########..........", "####################", "..........##########"});
  // The worn glyph separates the two rules. Its top row has pixels in columns 2, 4 and 11 of 12, a
  // mean too near the middle for a hyphen to give way, but two lie left and one right, which is
  // enough for an underscore. The skewed dash is 20 wide and 3 high, beyond the limit of 5 times
  // as wide as high.
  struct Case {
    const char* what;
    const glyphtest::Image* glyph;
    List in, out;
  } cases[] = {
      {"underscore first", &tilde, {{'_', 50}, {'-', 130}, {'~', 150}}, {{'~', 50}, {'_', 130}, {'-', 150}}},
      {"hyphen first", &tilde, {{'-', 16}, {'~', 20}}, {{'~', 16}, {'-', 20}}},
      {"not listed", &tilde, {{'_', 50}, {'-', 60}}, {{'_', 50}, {'-', 60}}},
      {"other first", &tilde, {{kDegree, 50}, {'~', 60}}, {{kDegree, 50}, {'~', 60}}},
      {"flat bar", &bar, {{'_', 0}, {'~', 20}}, {{'_', 0}, {'~', 20}}},
      {"worn tilde read as an underscore", &worn, {{'_', 68}, {'~', 72}}, {{'~', 68}, {'_', 72}}},
      {"the same read as a hyphen", &worn, {{'-', 68}, {'~', 72}}, {{'-', 68}, {'~', 72}}},
      {"italic hyphen", &italic, {{'-', 0}, {'~', 20}}, {{'-', 0}, {'~', 20}}},
      {"skewed dash", &skewed, {{'-', 0}, {'~', 20}}, {{'-', 0}, {'~', 20}}},
  };
  for (const Case& c : cases) EXPECT_EQ(settle(cls_settle_tilde, *c.glyph, c.in), c.out) << c.what;
  cls_set_mark_ties(false);
  EXPECT_EQ(settle(cls_settle_tilde, tilde, {{'_', 0}, {'~', 20}}), (List{{'_', 0}, {'~', 20}}));
}

// Answer lists whose texts may run to several codes ("<<").
using Texts = std::vector<std::pair<std::u16string, int32_t>>;

// Does the work of settle for answers of more than one code. Texts lie end to end in one array,
// each closed by a zero, and offset says where each begins: ".", "*", "<<" start at 0, 2 and 4.
Texts settle_guillemets(const glyphtest::Image& glyph, const Texts& in) {
  GlyphResult r;
  // The result is a plain local, so it is cleared before count is used as the next free index.
  cls_result_clear(&r);
  int32_t at = 0;
  for (const auto& [text, score] : in) {
    const int32_t i = r.count++;
    r.offset[i] = at;
    for (char16_t c : text) r.text[at++] = static_cast<UCOD>(c);
    r.text[at++] = 0;
    r.score[i] = score;
    r.style_a[i] = r.style_b[i] = r.extent[i] = 0;
  }
  cls_settle_guillemets(glyph.data(), glyph.rows, glyph.width, &r);
  Texts out;
  for (int32_t i = 0; i < r.count; ++i) {
    std::u16string t;
    // Reads through offset and stops at the closing zero, so it finds the right text whatever
    // order the step left the answers in.
    for (const UCOD* c = r.text + r.offset[i]; *c; ++c) t += static_cast<char16_t>(*c);
    out.push_back({t, r.score[i]});
  }
  return out;
}

// In the left pair the first run starts at columns 2, 1, 0 and then 0, 1, 2, and the second keeps
// 4 to the right of it. The full middle row is one run and is not counted; 6 of 7 rows with two
// runs still pass the three quarters needed.
TEST_F(SignTies, GuillemetsFromTheirChevrons) {
  // A worn left-pointing pair with a blob row in the middle.
  const glyphtest::Image left = glyphtest::from_picture(
      {"..##..##", ".##..##.", "##..##..", "########", "##..##..", ".##..##.", "..##..##"});
  // The mirror movement: the runs start at 0 and 4, move to 2 and 6 in the middle row and come
  // back.
  const glyphtest::Image right = glyphtest::from_picture(
      {"##..##..", ".##..##.", "..##..##", ".##..##.", "##..##.."});
  // Upright stems (н, п, ") and a K, whose stem stands while its arms move.
  const glyphtest::Image stems = glyphtest::from_picture({"##..##", "##..##", "######", "##..##", "##..##"});
  // Only the second run moves, from column 4 to 3 and back, while the first stays at 0. Both must
  // move, so this guards against testing one run alone.
  const glyphtest::Image k = glyphtest::from_picture({"##..##", "##.##.", "####..", "##.##.", "##..##"});
  struct Case {
    const char* what;
    const glyphtest::Image* glyph;
    Texts in, out;
  } cases[] = {
      {"left pair read as a period", &left, {{u".", 0}, {u"*", 4}, {u"<<", 9}}, {{u"<<", 0}, {u".", 4}, {u"*", 9}}},
      {"right pair read as a quote", &right, {{u"\"", 0}, {u">>", 9}}, {{u">>", 0}, {u"\"", 9}}},
      {"pointing the other way", &right, {{u".", 0}, {u"<<", 9}}, {{u".", 0}, {u"<<", 9}}},
      {"not listed", &left, {{u".", 0}, {u"*", 4}}, {{u".", 0}, {u"*", 4}}},
      {"a letter first", &left, {{u"\u03B1", 0}, {u"<<", 4}}, {{u"\u03B1", 0}, {u"<<", 4}}},
      {"stems", &stems, {{u"\"", 0}, {u"<<", 4}, {u">>", 6}}, {{u"\"", 0}, {u"<<", 4}, {u">>", 6}}},
      {"K", &k, {{u".", 0}, {u"<<", 4}, {u">>", 6}}, {{u".", 0}, {u"<<", 4}, {u">>", 6}}},
  };
  for (const Case& c : cases) EXPECT_EQ(settle_guillemets(*c.glyph, c.in), c.out) << c.what;
  cls_set_mark_ties(false);
  EXPECT_EQ(settle_guillemets(left, {{u".", 0}, {u"<<", 9}}), (Texts{{u".", 0}, {u"<<", 9}}));
}

// The dot is 2 rows of a glyph 10 high, within the quarter allowed, with a blank row above it. The
// slash with a speck has that gap too, but its top rows hold one run each, so only the missing
// hook keeps it a slash.
TEST_F(SignTies, QuestionMarkFromHookAndDot) {
  // The hook's arc parts the top rows; its foot wore away; the dot stands apart.
  const glyphtest::Image question = glyphtest::from_picture(
      {".##..##", ".##...#", ".....##", "....##.", "...##..", "..##...", "..#....", ".......", ".##....", ".##...."});
  // A slash with a speck under it: no hook.
  const glyphtest::Image slash = glyphtest::from_picture(
      {".....##", ".....##", "....##.", "....##.", "...##..", "..##...", "..##...", ".......", ".#.....", "......."});
  // The hook with no dot under it.
  const glyphtest::Image no_dot = glyphtest::from_picture(
      {".##..##", ".##...#", ".....##", "....##.", "...##..", "..##...", "..#....", "..#....", ".##....", ".##...."});
  // The two cases around the tie fix its edge: from a first score of 4, a question mark at 20 is
  // 16 behind and is settled, one at 21 is not.
  struct Case {
    const char* what;
    const glyphtest::Image* glyph;
    List in, out;
  } cases[] = {
      {"tied", &question, {{'/', 0}, {'?', 0}, {':', 10}}, {{'?', 0}, {'/', 0}, {':', 10}}},
      {"within the tie", &question, {{'/', 4}, {':', 10}, {'?', 20}}, {{'?', 4}, {'/', 10}, {':', 20}}},
      {"too far behind", &question, {{'/', 4}, {'?', 21}}, {{'/', 4}, {'?', 21}}},
      {"other first", &question, {{'7', 0}, {'?', 1}}, {{'7', 0}, {'?', 1}}},
      {"slash and speck", &slash, {{'/', 0}, {'?', 2}}, {{'/', 0}, {'?', 2}}},
      {"no dot", &no_dot, {{'/', 0}, {'?', 2}}, {{'/', 0}, {'?', 2}}},
  };
  for (const Case& c : cases) EXPECT_EQ(settle(cls_settle_question_mark, *c.glyph, c.in), c.out) << c.what;
  cls_set_mark_ties(false);
  EXPECT_EQ(settle(cls_settle_question_mark, question, {{'/', 0}, {'?', 0}}), (List{{'/', 0}, {'?', 0}}));
}

// The near misses keep most of the shape and break one part each. The j's row above the split lies
// over the right run instead of the left. The dotted z's body starts 10 wide, where a third of the
// width is the most allowed.
TEST_F(SignTies, InvertedQuestionFromDotAndHook) {
  const glyphtest::Image inverted = glyphtest::from_picture(
      {"....##....", "....##....", "..........", "....##....", "....##....", "...##.....", "..##......", ".##.......",
       "##.....##.", "##.....##.", ".##...##..", "..#####..."});
  // Same body as the glyph above, with the dot's middle 3 pixels from the stem's, past the pixel
  // and a half that lets a dotted z give way at any score.
  const glyphtest::Image dot_aside = glyphtest::from_picture(
      {".......##.", ".......##.", "..........", "....##....", "....##....", "...##.....", "..##......", ".##.......",
       "##.....##.", "##.....##.", ".##...##..", "..#####..."});
  // A j: the stem comes down over the right run, the tail curls up on the left.
  const glyphtest::Image j = glyphtest::from_picture(
      {".......##.", ".......##.", "..........", ".......##.", ".......##.", ".......##.", ".......##.", ".......##.",
       "##.....##.", "##.....##.", ".##...##..", "..#####..."});
  // A z with a dot: the body starts in a bar.
  const glyphtest::Image z_dot = glyphtest::from_picture(
      {"....##....", "....##....", "..........", "##########", "......##..", ".....##...", "....##....", "...##.....",
       "..##......", ".##.......", "##........", "##########"});
  // Scores of 3 are below kInvertedQuestionSure, so the i stays first. The dotted z at the same
  // score gives way only because its dot sits over the stem, and keeps its place when the dot is
  // aside.
  struct Case {
    const char* what;
    const glyphtest::Image* glyph;
    List in, out;
  } cases[] = {
      {"read as a semicolon", &inverted, {{';', 0}, {'i', 7}}, {{kInverted, 0}, {';', 0}, {'i', 7}}},
      {"read as a letter with a dot", &inverted, {{kZDot, 10}, {kInverted, 80}}, {{kInverted, 10}, {kZDot, 80}}},
      {"a letter read near exactly", &inverted, {{'i', 3}, {kZDot, 9}}, {{'i', 3}, {kZDot, 9}}},
      {"a dotted z read near exactly, the dot over the stem", &inverted, {{kZDot, 3}}, {{kInverted, 3}, {kZDot, 3}}},
      {"the dot off the stem", &dot_aside, {{kZDot, 3}}, {{kZDot, 3}}},
      {"read as another letter", &inverted, {{'j', 10}}, {{'j', 10}}},
      {"a j", &j, {{'i', 10}}, {{'i', 10}}},
      {"a z with a dot", &z_dot, {{kZDot, 10}}, {{kZDot, 10}}},
  };
  for (const Case& c : cases) EXPECT_EQ(settle(cls_settle_inverted_question, *c.glyph, c.in), c.out) << c.what;
  filter_[kInverted] = 0;
  ASSERT_EQ(cs_set_char_filter(filter_.data()), 0);
  EXPECT_EQ(settle(cls_settle_inverted_question, inverted, {{';', 0}}), (List{{';', 0}}));
  filter_[kInverted] = 1;
  // Taken again so that the last check depends on the mark ties alone.
  ASSERT_EQ(cs_set_char_filter(filter_.data()), 0);
  cls_set_mark_ties(false);
  EXPECT_EQ(settle(cls_settle_inverted_question, inverted, {{';', 0}}), (List{{';', 0}}));
}

TEST_F(SignTies, PointedSignsFromWhereTheirInkLies) {
  const glyphtest::Image caret = glyphtest::from_picture(
      {"...#...", "..#.#..", "..#.#..", ".#...#.", ".#...#.", "#.....#"});
  // Ink in the middle of the bottom row rules out a caret, whose feet leave that part blank.
  const glyphtest::Image ring = glyphtest::from_picture(
      {".####.", "#....#", "#....#", "#....#", "#....#", ".####."});
  const glyphtest::Image less = glyphtest::from_picture(
      {"......##", "....##..", "..##....", "##......", "..##....", "....##..", "......##"});
  // A worn greater-than sign whose lower arm reaches past the middle of the width.
  const glyphtest::Image greater = glyphtest::from_picture(
      {"#.......", "..#.....", "....#...", "......#.", "......##", "......#.", "....#...", ".#......"});
  // The worn greater-than sign has 8 rows, so its bottom quarter is 2 rows and reaches column 4,
  // just over the middle. It passes because that ink touches the left quarter and not the right
  // one. In the case listed too far down the caret is 4 places behind the degree sign, one more
  // than kPointedSignPlaces.
  struct Case {
    const char* what;
    const glyphtest::Image* glyph;
    List in, out;
  } cases[] = {
      {"caret", &caret, {{kDegree, 4}, {'^', 17}}, {{'^', 4}, {kDegree, 17}}},
      {"less-than sign", &less, {{kDegree, 14}, {'/', 18}, {'<', 22}}, {{'<', 14}, {kDegree, 18}, {'/', 22}}},
      {"greater-than sign, worn", &greater, {{kDegree, 3}, {'>', 3}}, {{'>', 3}, {kDegree, 3}}},
      {"the other way", &less, {{kDegree, 14}, {'>', 18}}, {{kDegree, 14}, {'>', 18}}},
      {"a ring", &ring, {{kDegree, 4}, {'^', 17}, {'<', 20}}, {{kDegree, 4}, {'^', 17}, {'<', 20}}},
      {"listed too far down", &caret, {{kDegree, 4}, {'*', 8}, {'/', 9}, {'.', 10}, {'^', 17}},
       {{kDegree, 4}, {'*', 8}, {'/', 9}, {'.', 10}, {'^', 17}}},
      {"not read as the degree sign", &caret, {{'.', 4}, {'^', 5}}, {{'.', 4}, {'^', 5}}},
  };
  for (const Case& c : cases) EXPECT_EQ(settle(cls_settle_pointed_sign, *c.glyph, c.in), c.out) << c.what;
  cls_set_mark_ties(false);
  EXPECT_EQ(settle(cls_settle_pointed_sign, caret, {{kDegree, 4}, {'^', 17}}), (List{{kDegree, 4}, {'^', 17}}));
}

// In the broken slash the rows' middles go from 4.5 to 0.5, a shift of 4 where half the width is
// 3, across a single blank row. The worn backslash has three blank rows and steps back one pixel
// twice, both of which its rule allows.
TEST_F(SignTies, SlashFromItsBrokenStroke) {
  const glyphtest::Image broken = glyphtest::from_picture(
      {"....##", "...##.", "......", "..##..", "..##..", ".##...", ".##...", "##....", "##...."});
  // The same stroke with the blank row filled, so the missing break is the only difference from
  // the glyph above.
  const glyphtest::Image whole = glyphtest::from_picture(
      {"....##", "...##.", "...##.", "..##..", "..##..", ".##...", ".##...", "##....", "##...."});
  // Has the single break, but every row's middle is in the same place, so the foot is not aside.
  const glyphtest::Image dotted_i = glyphtest::from_picture(
      {"..##..", "......", "..##..", "..##..", "..##..", "..##..", "..##..", "..##..", "..##.."});
  // A worn backslash in three pieces, its top read as an i's dot.
  const glyphtest::Image back = glyphtest::from_picture(
      {"#....", "#....", ".....", ".#...", "#....", ".....", "..#..", ".....", "...#.", "..#..", "....#"});
  // A slash broken near its foot, read as an exclamation mark; an upright bar broken once whose
  // ends a pixel's jitter sets apart.
  const glyphtest::Image low_break = glyphtest::from_picture(
      {".....#", "....#.", "....#.", "...#..", "...#..", "..#...", "..#...", "......", ".#....", "##...."});
  // The foot is 2 pixels left of the top, more than half of this width of 3, so the width rule
  // alone would pass it. The further rule for an exclamation mark, a quarter of 13 rows, asks for
  // over 3 and keeps the bar.
  const glyphtest::Image bar = glyphtest::from_picture(
      {"..#", ".#.", ".#.", ".#.", ".#.", ".#.", ".#.", ".#.", ".#.", "...", ".#.", ".#.", "#.."});
  // A backslash turning back by more than a pixel.
  const glyphtest::Image hooked = glyphtest::from_picture(
      {"#....", "#....", ".....", ".#...", "..#..", ".....", "..#..", ".....", "...#.", "#....", "....#"});
  // The hooked stroke jumps 3 pixels left between two rows where a backslash may go back by 1, so
  // it stays an i even though its top and foot are as far apart as in the worn backslash.
  struct Case {
    const char* what;
    const glyphtest::Image* glyph;
    List in, out;
  } cases[] = {
      {"read as an iota with tonos", &broken, {{kIotaTonos, 0}}, {{'/', 0}, {kIotaTonos, 0}}},
      {"listed behind a semicolon", &broken, {{';', 0}, {'/', 30}}, {{'/', 0}, {';', 30}}},
      {"read as another letter", &broken, {{'j', 0}}, {{'j', 0}}},
      {"no break", &whole, {{';', 0}}, {{';', 0}}},
      {"an upright i", &dotted_i, {{'i', 0}}, {{'i', 0}}},
      {"backslash read as a Cyrillic i", &back, {{0x456, 0}, {'\\', 0}}, {{'\\', 0}, {0x456, 0}}},
      {"backslash put in", &back, {{'i', 3}}, {{'\\', 3}, {'i', 3}}},
      {"a stroke that turns back", &hooked, {{'i', 0}}, {{'i', 0}}},
      {"read as an exclamation mark", &low_break, {{'!', 0}, {'/', 0}}, {{'/', 0}, {'!', 0}}},
      {"a bar read as an exclamation mark", &bar, {{'!', 0}, {'|', 0}}, {{'!', 0}, {'|', 0}}},
  };
  for (const Case& c : cases) EXPECT_EQ(settle(cls_settle_broken_slash, *c.glyph, c.in), c.out) << c.what;
  cls_set_mark_ties(false);
  EXPECT_EQ(settle(cls_settle_broken_slash, broken, {{';', 0}}), (List{{';', 0}}));
}

// The caret's top row is one pixel in the middle of 9 columns, where a fifth of the width allows
// 1.8. The worn glyph's lowest row reaches only the right side; the row above it supplies the left
// foot, which is why the two lowest rows are taken together.
TEST_F(SignTies, CaretFromItsPoint) {
  const glyphtest::Image caret = glyphtest::from_picture(
      {"....#....", "...###...", "...#.#...", "..##.##..", "..#...#..", ".##...##.", ".#.....#.", "##.....##"});
  // The left foot worn off the lowest row.
  const glyphtest::Image worn_foot = glyphtest::from_picture(
      {"....#....", "...###...", "...#.#...", "..##.##..", "..#...#..", ".##...##.", "##.....#.", ".......##"});
  // The feet spread as a caret's do, but the top row is a run of 7 pixels, far over a fifth of the
  // width.
  const glyphtest::Image el = glyphtest::from_picture(
      {"..#######", "..#.....#", "..#.....#", "..#.....#", "..#.....#", ".##.....#", ".#......#", "##......#"});
  // The case beyond the tie is written with kCaretTie, so it stays one past the edge if the
  // constant changes.
  struct Case {
    const char* what;
    const glyphtest::Image* glyph;
    List in, out;
  } cases[] = {
      {"read as an el", &caret, {{kEl, 0}, {'^', 3}}, {{'^', 0}, {kEl, 3}}},
      {"an el", &el, {{kEl, 0}, {'^', 3}}, {{kEl, 0}, {'^', 3}}},
      {"a worn foot", &worn_foot, {{kEl, 0}, {'^', 3}}, {{'^', 0}, {kEl, 3}}},
      {"beyond the tie", &caret, {{kEl, 0}, {'^', kCaretTie + 1}}, {{kEl, 0}, {'^', kCaretTie + 1}}},
      {"read as another letter", &caret, {{kCyrA, 0}, {'^', 3}}, {{kCyrA, 0}, {'^', 3}}},
  };
  for (const Case& c : cases) EXPECT_EQ(settle(cls_settle_caret, *c.glyph, c.in), c.out) << c.what;
  cls_set_mark_ties(false);
  EXPECT_EQ(settle(cls_settle_caret, caret, {{kEl, 0}, {'^', 3}}), (List{{kEl, 0}, {'^', 3}}));
}

// The foot row is 12 wide and the crossbar 9 of 12, with stem rows 2 wide above and below it. The
// arc shows in the second row, which has two runs, under a top row starting at column 4, right of
// the left quarter.
TEST_F(SignTies, PoundSignFromItsParts) {
  const glyphtest::Image pound = glyphtest::from_picture(
      {"....#####...", "...##...##..", "..##.....#..", "..##........", "..##........", "..##........",
       "#########...", "#########...", "..##........", "..##........", "..##........", ".##.........",
       "############", "############"});
  // Has a full foot row, a crossbar with narrow rows around it and a single run at the top, but no
  // row above the bar has two runs, so the missing arc alone rules it out.
  const glyphtest::Image plus_minus = glyphtest::from_picture(
      {".....##.....", ".....##.....", ".....##.....", "############", ".....##.....", ".....##.....",
       ".....##.....", "............", "############", "############"});
  // A higher score is a worse reading: 212 lets the sign in, while a first answer at exactly
  // kPoundPoorScore still counts as read well. When the pound sign is already first the list must
  // stay one entry long, with no second copy put in.
  struct Case {
    const char* what;
    const glyphtest::Image* glyph;
    List in, out;
  } cases[] = {
      {"read poorly", &pound, {{kICircumflex, 212}}, {{kPound, 212}, {kICircumflex, 212}}},
      {"read as nothing", &pound, {}, {{kPound, kClsGoodScore}}},
      {"read as itself", &pound, {{kPound, 200}}, {{kPound, 200}}},
      {"read well", &pound, {{'L', kPoundPoorScore}}, {{'L', kPoundPoorScore}}},
      {"plus-minus sign", &plus_minus, {{'=', 200}}, {{'=', 200}}},
  };
  for (const Case& c : cases) EXPECT_EQ(settle(cls_settle_pound_sign, *c.glyph, c.in), c.out) << c.what;
  cls_set_mark_ties(false);
  EXPECT_EQ(settle(cls_settle_pound_sign, pound, {}), List{});
}

}  // namespace
