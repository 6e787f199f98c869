// Piece rules as tables of cases: each rule firing on its pieces, and its neighbours (other
// geometry, a character the filter does not allow) not firing.
#include "engine/zonereader/zr_piece_rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/classifier/classdata.h"
#include "engine/classifier/repertoire.h"
#include "engine/testing/moving_allocator.h"
#include "engine/zonereader/zr_cut.h"

using zeltest::MovingAllocator;

namespace {

// Sizes the boundary records. make() uses it both for the pool's record size and for the memset
// that clears a record, so the two uses must take the same value.
constexpr int32_t kRows = 40;

// One piece of a cut line as a test writes it: its box, then its readings as text and score, where
// a lower score is better and 0 is perfect. The box and the gap are given separately, so a case
// that moves a piece away must set both.
struct Piece {
  int16_t x0, x1, top, bottom;
  std::vector<std::pair<std::u16string, int32_t>> readings;
  int16_t gap = 0;  // gap of the boundary before the piece
};

// Packs the texts one after another into the record's text area, each with a zero terminator, and
// notes where each begins. The readings "rn", "m", "r" get the starts 0, 3 and 5. The order of the
// table is kept, nothing is sorted by score, so a case lists its best reading first when the rule
// should see it first.
GlyphCandidates readings_of(const Piece& p) {
  GlyphCandidates g;
  glyph_candidates_clear(&g);
  int32_t at = 0;
  for (const auto& r : p.readings) {
    g.start[g.count] = at;
    g.score[g.count] = r.second;
    for (char16_t c : r.first) g.text[at++] = c;
    g.text[at++] = 0;
    ++g.count;
  }
  return g;
}

// Builds a small lattice by hand and runs the rules on it. A test sets the character filter, calls
// make() with its pieces and then calls a rule with b[0], the leftmost boundary. The rules find
// the pieces through the boundary and candidate pools, so a case needs no image.
struct PieceRules : ::testing::Test {
  uint8_t filter[kUcodRange];
  RecordPool* bounds = nullptr;
  RecordPool* cands = nullptr;
  // Pool indices of the boundaries from left to right: b[k] lies before piece k and b[k + 1] after
  // it.
  std::vector<int16_t> b;

  void SetUp() override {
    MovingAllocator::reset();
    cd_set_cells(MovingAllocator::table());
  }
  // The pools go and the filter is taken off before the live blocks are counted, so that a count
  // other than 0 means a block was left behind. The cells are unset last.
  void TearDown() override {
    if (bounds) pool_destroy(bounds);
    if (cands) pool_destroy(cands);
    cs_set_char_filter(nullptr);
    EXPECT_EQ(MovingAllocator::live_blocks(), 0);
    cd_set_cells(nullptr);
  }
  // Replaces the whole filter: codes allowed by an earlier call are forbidden again unless listed.
  // A code is used directly as an index, so it must be below kUcodRange.
  void allow(std::initializer_list<UCOD> codes) {
    std::memset(filter, 0, sizeof filter);
    for (UCOD c : codes) filter[c] = 1;
    ASSERT_EQ(cs_set_char_filter(filter), 0);
  }
  // A chain with one boundary before each piece and one after the last.
  void make(const std::vector<Piece>& pieces) {
    // A test may call make() many times. Each call drops the former chain, so indices and record
    // pointers taken before it are no longer valid.
    if (bounds) pool_destroy(bounds);
    if (cands) pool_destroy(cands);
    bounds = pool_create(MovingAllocator::table(), 8, static_cast<int16_t>(zr_boundary_record_size(kRows)));
    cands = pool_create(MovingAllocator::table(), 8, static_cast<int16_t>(sizeof(PieceCandidate)));
    b.clear();
    // One boundary more than there are pieces. The list must not be empty, because the first
    // boundary takes its position from pieces[0].
    for (size_t k = 0; k <= pieces.size(); ++k) {
      const int16_t n = pool_insert(bounds, kPoolAppend);
      SegmentBoundary* s = zr_boundary(bounds, n);
      // The first four bytes stay as pool_insert left them, the rest of the record is zeroed.
      std::memset(reinterpret_cast<uint8_t*>(s) + 4, 0, static_cast<size_t>(zr_boundary_record_size(kRows) - 4));
      // -1 means no candidate starts here, and the last boundary keeps it. The zero from the
      // memset would not do, since 0 is the index of a real candidate.
      s->first_cand = -1;
      // An inner boundary runs from the end of one piece to the start of the next, an outer one
      // has both ends on the edge of the line. Pieces 0..12 and 14..17 give (0, 0), (12, 14) and
      // (17, 17). The gap is not worked out from these: it stays 0 here unless the piece sets it.
      s->left_end = k > 0 ? pieces[k - 1].x1 : pieces[0].x0;
      s->right_start = k < pieces.size() ? pieces[k].x0 : pieces[k - 1].x1;
      s->gap = k < pieces.size() ? pieces[k].gap : 0;
      b.push_back(n);
    }
    for (size_t k = 0; k < pieces.size(); ++k) {
      // Candidates are made in piece order in a fresh pool, so the first one a rule adds to two
      // pieces is the third record.
      const int16_t c = zr_new_candidate(cands, b[k], b[k + 1]);
      PieceCandidate* pc = zr_candidate(cands, c);
      pc->top = pieces[k].top;
      pc->bottom = pieces[k].bottom;
      pc->readings = readings_of(pieces[k]);
      // The candidate's own score repeats that of its first reading, so each piece needs at least
      // one.
      pc->score = pc->readings.score[0];
      zr_boundary(bounds, b[k])->first_cand = c;
      zr_boundary(bounds, b[k])->cand_count = 1;
    }
  }
};

using R = std::vector<std::pair<std::u16string, int32_t>>;
// Shared readings for the tables. Their score of 10 is good but not perfect, which lets a case
// tell a score that was carried over from a default of 0.
const R kO = {{u"o", 10}}, kDot = {{u".", 10}}, kStroke = {{u"\u0001", 10}}, kApos = {{u"'", 10}};

}  // namespace

// A code is found only where it is the whole text of a reading, and a pair only where one reading
// consists of both codes. The index of the reading comes back through the last argument.
TEST_F(PieceRules, FindCodeAndPair) {
  Piece p{0, 5, 0, 5, {{u"rn", 30}, {u"m", 20}, {u"r", 40}}};
  const GlyphCandidates g = readings_of(p);
  int32_t i = -1;
  EXPECT_EQ(zr_cand_find_code(&g, 'm', &i), 1);
  EXPECT_EQ(i, 1);
  EXPECT_EQ(zr_cand_find_code(&g, 'n', &i), 0);  // only inside a longer reading
  EXPECT_EQ(zr_cand_find_pair(&g, 'r', 'n', &i), 1);
  EXPECT_EQ(i, 0);
  // The texts "m" and "r" follow each other in the list but belong to two readings, so they are
  // not a pair.
  EXPECT_EQ(zr_cand_find_pair(&g, 'm', 'r', &i), 0);
}

TEST_F(PieceRules, PairRuleForCharacters) {
  // Rows come in groups that differ in one respect. With the same first piece, a right part of
  // columns 10..30 makes a percent sign and one of 10..41 does not. The "not allowed" rows keep
  // the pieces of a row that fires and change just the filter.
  struct Case {
    const char* name;
    std::vector<UCOD> allowed;
    std::vector<Piece> pieces;
    // 1 when the rule fires and 0 when the pieces do not fit it. The third answer, -1 for too few
    // pieces, is checked after the loop.
    int32_t answer;
  } cases[] = {
      {"percent", {'%'}, {{0, 10, 0, 8, kO}, {10, 30, 1, 20, {{u"/o", 10}}}}, 1},
      {"percent too wide", {'%'}, {{0, 10, 0, 8, kO}, {10, 41, 1, 20, {{u"/o", 10}}}}, 0},
      {"percent not allowed", {'o'}, {{0, 10, 0, 8, kO}, {10, 30, 1, 20, {{u"/o", 10}}}}, 0},
      {"percent o/ then o", {'%'}, {{0, 20, 0, 20, {{u"o/", 10}}}, {20, 30, 12, 20, kO}}, 1},
      {"i from stroke and dot", {'i'}, {{0, 4, 8, 30, kStroke}, {1, 5, 2, 6, kDot}}, 1},
      {"i not allowed", {'x'}, {{0, 4, 8, 30, kStroke}, {1, 5, 2, 6, kDot}}, 0},
      {"dot not over the stroke", {'i'}, {{0, 4, 8, 30, kStroke}, {6, 9, 2, 6, kDot}}, 0},
      {"i diaeresis", {239}, {{0, 4, 4, 20, {{u"i", 10}}}, {4, 8, 4, 7, kDot}}, 1},
      {"i diaeresis, dot first", {239}, {{0, 4, 4, 7, kDot}, {2, 6, 4, 20, {{u"i", 10}}, 1}}, 1},
      {"apostrophe before i", {239}, {{0, 3, 4, 8, {{u",", 0}, {u".", 20}}}, {4, 8, 4, 20, {{u"i", 10}}, 1}}, 0},
      {"dot a letter space before i", {239}, {{0, 4, 4, 7, kDot}, {8, 12, 4, 20, {{u"i", 10}}, 4}}, 0},
      {"iota with one dot, then the other", {970}, {{0, 4, 4, 20, {{u"\u03AF", 6}}}, {4, 8, 4, 7, kDot}}, 1},
      {"dot, then upsilon with the other", {971}, {{0, 4, 4, 7, kDot}, {2, 8, 4, 20, {{u"\u03C5", 10}}, 1}}, 1},
      {"iota diaeresis not allowed", {239}, {{0, 4, 4, 20, {{u"\u03AF", 6}}}, {4, 8, 4, 7, kDot}}, 0},
      {"yeru from soft sign", {1099}, {{0, 12, 10, 30, {{u"\u044C", 10}}}, {14, 17, 10, 30, kStroke}}, 1},
      {"yeru rows differ", {1099}, {{0, 12, 10, 30, {{u"\u044C", 10}}}, {14, 17, 4, 30, kStroke}}, 0},
      {"colon", {':'}, {{0, 4, 20, 24, kDot}, {1, 5, 8, 12, kDot}}, 1},
      {"colon side by side", {':'}, {{0, 4, 20, 24, kDot}, {5, 9, 20, 24, kDot}}, 0},
      {"semicolon", {';'}, {{0, 4, 20, 27, {{u",", 10}}}, {1, 5, 8, 12, kDot}}, 1},
  };
  for (const Case& c : cases) {
    // The filter is filled in place because allow() takes an initializer list, which cannot be
    // made from the case's vector.
    std::memset(filter, 0, sizeof filter);
    for (UCOD u : c.allowed) filter[u] = 1;
    ASSERT_EQ(cs_set_char_filter(filter), 0);
    make(c.pieces);
    EXPECT_EQ(zr_pair_rule_char(bounds, b[0], cands), c.answer) << c.name;
  }
  make({{0, 4, 0, 4, kDot}});
  EXPECT_EQ(zr_pair_rule_char(bounds, b[0], cands), -1);  // one piece only
}

TEST_F(PieceRules, TripleRule) {
  // The neighbours again change one thing. The second o of the percent sign moves from rows 12..20
  // up to 1..9, and the first dot of the diaeresis moves from 0..3, above the stroke's top at 5,
  // down to 6..9. The same iota with two dots fires under 970 and not under 239.
  struct Case {
    const char* name;
    UCOD allowed;
    std::vector<Piece> pieces;
    int32_t answer;
  } cases[] = {
      {"percent", '%', {{0, 8, 0, 8, kO}, {8, 16, 1, 20, {{u"/", 10}}}, {16, 24, 12, 20, kO}}, 1},
      {"percent second o high", '%', {{0, 8, 0, 8, kO}, {8, 16, 1, 20, {{u"/", 10}}}, {16, 24, 1, 9, kO}}, 0},
      {"i diaeresis", 239, {{0, 3, 0, 3, kDot}, {1, 4, 5, 20, kStroke}, {2, 5, 0, 3, kDot}}, 1},
      {"dots beside the stroke", 239, {{0, 3, 6, 9, kDot}, {1, 4, 5, 20, kStroke}, {2, 5, 0, 3, kDot}}, 0},
      {"not allowed", 'x', {{0, 3, 0, 3, kDot}, {1, 4, 5, 20, kStroke}, {2, 5, 0, 3, kDot}}, 0},
      {"iota diaeresis", 970, {{0, 3, 0, 3, kDot}, {1, 4, 5, 20, {{u"\u03B9", 0}}}, {2, 5, 0, 3, kDot}}, 1},
      {"iota under Latin dots", 239, {{0, 3, 0, 3, kDot}, {1, 4, 5, 20, {{u"\u03B9", 0}}}, {2, 5, 0, 3, kDot}}, 0},
  };
  for (const Case& c : cases) {
    allow({c.allowed});
    make(c.pieces);
    EXPECT_EQ(zr_triple_rule(bounds, b[0], cands), c.answer) << c.name;
  }
  // Two pieces are too few for this rule, which is told apart from three pieces that do not fit.
  make({{0, 4, 0, 4, kDot}, {4, 8, 0, 4, kDot}});
  EXPECT_EQ(zr_triple_rule(bounds, b[0], cands), -1);
}

TEST_F(PieceRules, JoinTest) {
  // One filter serves the whole table, so the answers differ through the readings and the geometry
  // alone.
  allow({'A'});
  // A score of 80 on the left piece is enough to join, until the right piece moves from column 6
  // to 12 with a gap of 6. Replacing "T" by "AB" over the same flat "L" turns the answer from 1 to
  // 0.
  struct Case {
    const char* name;
    std::vector<Piece> pieces;
    int32_t answer;
  } cases[] = {
      {"a badly read piece", {{0, 6, 0, 20, {{u"E", 80}}}, {6, 12, 0, 20, {{u"I", 10}}}}, 1},
      {"badly read but far apart", {{0, 6, 0, 20, {{u"E", 80}}}, {12, 18, 0, 20, {{u"I", 10}, }, 6}}, 0},
      {"two good capitals of full height", {{0, 6, 0, 20, {{u"E", 10}}}, {6, 12, 0, 20, {{u"F", 10}}}}, 0},
      {"a capital over a flat capital", {{0, 6, 0, 20, {{u"T", 10}}}, {6, 12, 14, 20, {{u"L", 10}}}}, 1},
      {"a plain piece read as two codes", {{0, 6, 0, 20, {{u"AB", 10}}}, {6, 12, 14, 20, {{u"L", 10}}}}, 0},
      {"a one under a capital", {{0, 6, 0, 10, {{u"P", 10}}}, {6, 9, 4, 20, {{u"1", 10}}}}, 1},
      {"small letters", {{0, 6, 0, 20, {{u"a", 10}}}, {6, 12, 0, 20, {{u"b", 10}}}}, 0},
  };
  for (const Case& c : cases) {
    make(c.pieces);
    EXPECT_EQ(zr_pair_rule_join(bounds, b[0], cands), c.answer) << c.name;
  }
}

// The rule adds a candidate that covers both pieces and also changes the readings of the right
// piece, so both effects are checked, and then that a second run changes nothing in the count.
TEST_F(PieceRules, SpanRuleMakesYeru) {
  allow({1099, 'l'});
  make({{0, 12, 10, 30, {{u"\u044C", 12}, {u"b", 20}}}, {14, 17, 10, 30, {{u"l", 0}, {u"I", 0}, {u"1", 5}}}});
  ASSERT_EQ(zr_pair_rule_span(bounds, b[0], cands), 1);
  const PieceCandidate* p0 = zr_candidate(cands, zr_boundary(bounds, b[0])->first_cand);
  // The new candidate hangs behind the piece's own one in the list of the first boundary, whose
  // count therefore rises from 1 to 2.
  ASSERT_GE(p0->next_cand, 0);
  const PieceCandidate* s = zr_candidate(cands, p0->next_cand);
  EXPECT_EQ(s->left, b[0]);
  EXPECT_EQ(s->right, b[2]);
  EXPECT_EQ(s->readings.count, 1);
  EXPECT_EQ(s->readings.text[0], 1099);
  // The score is the 12 of the soft sign, with the stroke's best reading at 0. The width of 17
  // runs from the left edge of the first piece to the right edge of the second.
  EXPECT_EQ(s->readings.score[0], 12);
  EXPECT_EQ(s->readings.part_width[0], 17);
  EXPECT_EQ(s->score, 12);
  EXPECT_EQ(zr_boundary(bounds, b[0])->cand_count, 2);
  // The leading perfect readings of the stroke no longer beat the ы outright.
  const PieceCandidate* p1 = zr_candidate(cands, zr_boundary(bounds, b[1])->first_cand);
  EXPECT_EQ(p1->readings.score[0], 1);
  EXPECT_EQ(p1->readings.score[1], 1);
  // Just the readings at 0 are raised; 5 is left as it was.
  EXPECT_EQ(p1->readings.score[2], 5);
  // Run again: the same spanning candidate is refreshed, none added.
  ASSERT_EQ(zr_pair_rule_span(bounds, b[0], cands), 1);
  // Two pieces and one spanning candidate.
  EXPECT_EQ(pool_count(cands), 3);

  // No stroke form allowed: the right piece cannot be examined and nothing is made.
  allow({1099});
  make({{0, 12, 10, 30, {{u"\u044C", 12}}}, {14, 17, 10, 30, {{u"l", 3}}}});
  EXPECT_EQ(zr_pair_rule_span(bounds, b[0], cands), 0);
}

// An apostrophe high at the left of a capital makes the accented capital. The pieces read as Latin
// "O" and as zero, and the result takes the better score, 20.
TEST_F(PieceRules, SpanRuleMakesTonosCapitals) {
  allow({908, 927});
  make({{0, 3, 0, 4, kApos}, {4, 20, 0, 20, {{u"O", 20}, {u"0", 30}}}});
  ASSERT_EQ(zr_pair_rule_span(bounds, b[0], cands), 1);
  // Index 2 follows the two pieces, which hold 0 and 1.
  const PieceCandidate* s = zr_candidate(cands, 2);
  EXPECT_EQ(s->readings.text[0], 908);
  EXPECT_EQ(s->readings.score[0], 20);
  EXPECT_EQ(s->readings.extent[0], 20);
  // Not allowed, or the apostrophe low beside the capital: nothing.
  allow({'x'});
  make({{0, 3, 0, 4, kApos}, {4, 20, 0, 20, {{u"O", 20}}}});
  EXPECT_EQ(zr_pair_rule_span(bounds, b[0], cands), 0);
  // The accented capital is allowed again, so only the apostrophe's rows, 14..18 in place of 0..4,
  // can stop the rule.
  allow({908});
  make({{0, 3, 14, 18, kApos}, {4, 20, 0, 20, {{u"O", 20}}}});
  EXPECT_EQ(zr_pair_rule_span(bounds, b[0], cands), 0);
}

TEST_F(PieceRules, QuotesAndCaronLetters) {
  // Where both pieces count, the expected score is 256 minus the product of the two remainders
  // over 256, in whole numbers. Scores 10 and 20 give 246 * 236 / 256 = 226, hence 30; two
  // chevrons at 40 give 182, hence 74. The caron letters keep the score of their base letter.
  struct Case {
    const char* name;
    std::vector<UCOD> allowed;
    std::vector<Piece> pieces;
    int32_t answer;
    std::u16string reading;
    int32_t score;
    // Height of the surrounding letters, which decides whether braces may count as chevrons: at
    // 20, braces 5 rows high do and braces 20 rows high do not. Cases that do not depend on it
    // leave it 0.
    int32_t line_height = 0;
  } cases[] = {
      {"double quote", {34}, {{0, 3, 0, 6, kApos}, {5, 8, 2, 8, {{u"'", 20}}}}, 1, u"''", 256 - 246 * 236 / 256},
      {"tops 3 apart", {34}, {{0, 3, 0, 6, kApos}, {5, 8, 3, 9, kApos}}, 0, u"", 0},
      {"guillemet", {171}, {{0, 4, 5, 10, {{u"<", 0}}}, {4, 8, 5, 10, {{u"<", 0}}}}, 1, u"<<", 0},
      // Chevrons read best as braces: small beside the letters, they read as well as braces.
      {"guillemet of small braces", {187}, {{0, 4, 5, 10, {{u"}", 0}, {u">", 40}}}, {4, 8, 5, 10, {{u"}", 0}, {u">", 40}}}},
       1, u">>", 0, 20},
      {"braces as tall as the letters", {171}, {{0, 4, 2, 22, {{u"{", 0}, {u"<", 40}}}, {4, 8, 2, 22, {{u"{", 0}, {u"<", 40}}}},
       1, u"<<", 256 - 216 * 216 / 256, 20},
      {"closing braces against a left guillemet", {171}, {{0, 4, 5, 10, {{u"}", 0}, {u"<", 40}}}, {4, 8, 5, 10, {{u"}", 0}, {u"<", 40}}}},
       1, u"<<", 256 - 216 * 216 / 256, 20},
      // Small chevrons that read '(' alone (a photocopy's thick print) are the guillemet too;
      // brackets as tall as the letters stay brackets.
      {"guillemet of small parentheses only", {171}, {{0, 4, 5, 10, {{u"(", 4}}}, {4, 8, 5, 10, {{u"(", 0}}}}, 1,
       u"<<", 256 - 252 * 256 / 256, 20},
      {"tall parentheses only", {171}, {{0, 4, 2, 22, {{u"(", 0}}}, {4, 8, 2, 22, {{u"(", 0}}}}, 0, u"", 0, 20},
      {"d caron", {271}, {{0, 10, 0, 20, {{u"d", 15}}}, {10, 13, 0, 4, kApos}}, 1, u"\u010F", 15},
      {"l caron from the stroke", {318}, {{0, 4, 0, 20, kStroke}, {4, 7, 0, 4, kApos}}, 1, u"\u013E", 10},
      {"caron not allowed", {'x'}, {{0, 10, 0, 20, {{u"d", 15}}}, {10, 13, 0, 4, kApos}}, 0, u"", 0},
      {"apostrophe low", {271}, {{0, 10, 0, 20, {{u"d", 15}}}, {10, 13, 12, 16, kApos}}, 0, u"", 0},
  };
  for (const Case& c : cases) {
    std::memset(filter, 0, sizeof filter);
    for (UCOD u : c.allowed) filter[u] = 1;
    ASSERT_EQ(cs_set_char_filter(filter), 0);
    make(c.pieces);
    // The merged candidate of both pieces, read as something poor.
    const int16_t m = zr_new_candidate(cands, b[0], b[2]);
    Piece merged{0, 0, 0, 0, {{u"x", 200}}};
    zr_candidate(cands, m)->readings = readings_of(merged);
    // The checks below read what the rule wrote, so a wrong answer ends the test here.
    ASSERT_EQ(zr_pair_rule_quotes(bounds, b[0], cands, m, c.line_height), c.answer) << c.name;
    if (c.answer != 1) continue;
    const PieceCandidate* mc = zr_candidate(cands, m);
    // Reads from unit 0 and not from start[0], so the rule has to put its text at the very front
    // of the text area.
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(mc->readings.text)), c.reading) << c.name;
    EXPECT_EQ(mc->readings.score[0], c.score) << c.name;
    EXPECT_EQ(mc->score, c.score) << c.name;
    EXPECT_EQ(mc->readings.count, 2) << c.name;  // the poor reading stays behind
  }
}
