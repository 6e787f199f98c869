// The string pool, path readings and the candidate lattice on hand-made chains (no
// classifier data: every word distance is 0).
#include "engine/zonereader/zr_lattice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/testing/error_capture.h"
#include "engine/testing/moving_allocator.h"
#include "engine/zonereader/zr_readings.h"
#include "engine/zonereader/zr_string_pool.h"

using zeltest::MovingAllocator;

namespace {

constexpr int32_t kRows = 8;
using Readings = std::vector<std::pair<std::string, int32_t>>;

void set_readings(PieceCandidate* c, const Readings& list) {
  glyph_candidates_clear(&c->readings);
  int32_t u = 0;
  for (const auto& [text, score] : list) {
    GlyphCandidates& r = c->readings;
    r.start[r.count] = u;
    r.score[r.count] = score;
    r.extent[r.count] = 6;
    for (char ch : text) {
      r.part_width[u] = 5;
      r.part_bottom[u] = 6;
      r.text[u++] = UCOD(ch);
    }
    r.text[u++] = 0;
    ++r.count;
  }
  c->score = c->readings.score[0];
}

std::string text(const PieceCandidate& c, int32_t i) {
  std::string s;
  for (int32_t u = c.readings.start[i]; c.readings.text[u]; ++u) s += char(c.readings.text[u]);
  return s;
}

std::string pool_text(StringPool* p, int32_t index) {
  std::string s;
  for (const UCOD* t = pool_str_text(p, index); *t; ++t) s += char(*t);
  return s;
}

// A chain of boundaries 10 columns apart and its candidates.
class Lattice : public ::testing::Test {
 protected:
  void SetUp() override {
    MovingAllocator::reset();
    at = MovingAllocator::table();
    fresh();
  }
  // New, empty pools (records numbered from 0 again).
  void fresh() {
    if (bounds) pool_destroy(bounds);
    if (cands) pool_destroy(cands);
    bounds = pool_create(at, 8, int16_t(zr_boundary_record_size(kRows)));
    cands = pool_create(at, 8, int16_t(sizeof(PieceCandidate)));
  }
  void TearDown() override {
    pool_destroy(cands);
    pool_destroy(bounds);
    zr_lexicon_calls_reset();
    EXPECT_EQ(MovingAllocator::live_blocks(), 0);
  }
  void chain(int32_t n, int32_t gap = 3) {
    for (int32_t i = 0; i < n; ++i) {
      const int16_t b = pool_insert(bounds, kPoolAppend);
      SegmentBoundary* s = zr_boundary(bounds, b);
      std::memset(reinterpret_cast<uint8_t*>(s) + 4, 0, size_t(zr_boundary_record_size(kRows) - 4));
      s->left_end = int16_t(10 * i);
      s->right_start = int16_t(10 * i + gap);
      s->gap = int16_t(gap);
      s->chosen_next = -1;
      s->first_cand = -1;
    }
  }
  int16_t cand(int16_t left, int16_t right, const Readings& r, int32_t top = 0, int32_t bottom = 6) {
    const int16_t n = pool_insert(cands, kPoolAppend);
    PieceCandidate* c = zr_candidate(cands, n);
    c->top = int16_t(top);
    c->bottom = int16_t(bottom);
    c->left = left;
    c->right = right;
    c->bank_class = -1;
    c->next_cand = -1;
    c->element_list = -1;
    c->element_count = 0;
    set_readings(c, r);
    if (r.empty()) c->score = 255;
    SegmentBoundary* b = zr_boundary(bounds, left);
    if (b->first_cand < 0) {
      b->first_cand = n;
    } else {
      int16_t t = b->first_cand;
      while (zr_candidate(cands, t)->next_cand >= 0) t = zr_candidate(cands, t)->next_cand;
      zr_candidate(cands, t)->next_cand = n;
    }
    ++b->cand_count;
    return n;
  }
  std::vector<int16_t> path() {
    std::vector<int16_t> out;
    for (int16_t b = pool_first(bounds); b != -1; b = zr_boundary(bounds, b)->chosen_next) out.push_back(b);
    return out;
  }
  int32_t choose(int32_t* score = nullptr) {
    int32_t s = -1;
    const int32_t r = zr_choose_path(at, nullptr, nullptr, bounds, 0, cands, &s, &picks);
    if (score) *score = s;
    return r;
  }
  const AllocatorTable* at = nullptr;
  RecordPool* bounds = nullptr;
  RecordPool* cands = nullptr;
  ZrLexiconPicks picks;
};

}  // namespace

TEST(StringPool, GrowsByItsStep) {
  MovingAllocator::reset();
  StringPool* p = pool_str_create(MovingAllocator::table(), 64, 2);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(pool_str_append(p, 5), 0);
  EXPECT_EQ(pool_str_append(p, 7), 5);
  EXPECT_EQ(p->capacity, 64);
  EXPECT_EQ(pool_str_append(p, 60), 12);
  EXPECT_EQ(p->capacity, 128);
  pool_str_text(p, 71)[0] = 7;  // the last element handed out is inside the block
  EXPECT_EQ(pool_str_free(p), 0);
  MovingAllocator::fail_at(0);
  EXPECT_EQ(pool_str_create(MovingAllocator::table(), 64, 2), nullptr);
  MovingAllocator::fail_at(-1);
  EXPECT_EQ(MovingAllocator::live_blocks(), 0);
}

TEST_F(Lattice, JoinedReadingsAddScores) {
  chain(3);
  PieceCandidate path = *zr_candidate(cands, cand(0, 1, {{"ca", 20}, {"co", 30}}));
  const PieceCandidate t = *zr_candidate(cands, cand(1, 2, {{"t", 10}}));
  StringPool* a = pool_str_create(at, 64, 2);
  StringPool* b = pool_str_create(at, 64, 2);
  ASSERT_EQ(zr_path_take_readings(&path, a), 0);
  EXPECT_EQ(pool_text(a, path.readings.start[1]), "co");
  PieceCandidate q = path;
  ASSERT_EQ(zr_join_readings(at, nullptr, a, b, &path, &path, &t, &q), 0);
  ASSERT_EQ(q.readings.count, 2);
  EXPECT_EQ(pool_text(b, q.readings.start[0]), "cat");
  EXPECT_EQ(q.readings.score[0], 30);
  EXPECT_EQ(q.readings.text[0], 2);  // length of the left part
  EXPECT_EQ(q.score, 30);
  EXPECT_EQ(pool_text(b, q.readings.start[1]), "cot");
  // An unread piece costs 255; a path and a piece both unread give one empty reading.
  PieceCandidate blank = t;
  glyph_candidates_clear(&blank.readings);
  ASSERT_EQ(zr_join_readings(at, nullptr, a, b, &path, &path, &blank, &q), 0);
  EXPECT_EQ(q.readings.score[0], 20 + 255);
  EXPECT_EQ(pool_text(b, q.readings.start[0]), "ca");
  PieceCandidate unread = path;
  glyph_candidates_clear(&unread.readings);
  unread.readings.score[0] = 300;
  ASSERT_EQ(zr_join_readings(at, nullptr, a, b, &unread, &unread, &blank, &q), 0);
  EXPECT_EQ(q.readings.count, 0);
  EXPECT_EQ(q.readings.score[0], 555);
  EXPECT_EQ(pool_text(b, q.readings.start[0]), "");
  pool_str_free(a);
  pool_str_free(b);
}

TEST_F(Lattice, GeometryJoinKeepsSixteenUnits) {
  chain(3);
  const PieceCandidate left = *zr_candidate(cands, cand(0, 1, {{"abcdefghij", 20}, {"abcdefghijklmnop", 10}}));
  const PieceCandidate right = *zr_candidate(cands, cand(1, 2, {{"klmnopqrs", 20}}, 1, 7));
  PieceCandidate out = left;
  ASSERT_EQ(zr_join_readings_geometry(at, nullptr, &left, &right, &out, 3), 0);
  // The 16-code left reading leaves no room and is skipped; 10 + 9 keeps 5 of the right.
  ASSERT_EQ(out.readings.count, 1);
  EXPECT_EQ(text(out, 0), "abcdefghijklmno");
  EXPECT_EQ(out.readings.score[0], 256 - 236 * 236 * 256 / 65536);
  EXPECT_EQ(out.top, 0);
  EXPECT_EQ(out.bottom, 7);
  // The right part's first code is shifted by the offset, and its rows move down by the
  // row it starts below the left piece.
  EXPECT_EQ(out.readings.x_offset[10], 3);
  EXPECT_EQ(out.readings.part_bottom[9], 6);
  EXPECT_EQ(out.readings.part_bottom[10], 7);
  EXPECT_EQ(out.readings.extent[0], 7 - std::min(7 - 6, 6 - 6));
}

TEST_F(Lattice, OnePieceAndHoles) {
  chain(2);
  const int16_t only = cand(0, 1, {{"a", 40}, {"o", 50}});
  int32_t score = -1;
  ASSERT_EQ(choose(&score), 0);
  EXPECT_EQ(score, 40);
  EXPECT_EQ(path(), (std::vector<int16_t>{0, 1}));
  EXPECT_EQ(zr_candidate(cands, only)->readings.count, 2);
  // A path that ends at a boundary without candidates competes with full paths.
  fresh();
  chain(3);
  cand(0, 1, {{"a", 10}});
  cand(0, 2, {{"b", 200}});
  ASSERT_EQ(choose(&score), 0);
  EXPECT_EQ(score, 10);
  EXPECT_EQ(path(), (std::vector<int16_t>{0, 1}));
}

TEST_F(Lattice, BestPathAndScoresPast32767) {
  chain(3);
  cand(0, 1, {{"r", 40}});
  cand(0, 2, {{"m", 30}});
  cand(1, 2, {{"n", 40}});
  int32_t score = -1;
  ASSERT_EQ(choose(&score), 0);
  EXPECT_EQ(score, 30);
  EXPECT_EQ(path(), (std::vector<int16_t>{0, 2}));
  // Scores compare in full: 33,000 is worse than 32,000 (its low 16 bits are negative).
  fresh();
  chain(2);
  cand(0, 1, {{"x", 33000}});
  const int16_t y = cand(0, 1, {{"y", 32000}});
  ASSERT_EQ(choose(&score), 0);
  EXPECT_EQ(score, 32000);
  (void)y;
  // Unread pieces add 255 each: 140 of them pass 32,767 and still lose to a read path.
  fresh();
  chain(142);
  for (int16_t b = 0; b < 140; ++b) cand(b, int16_t(b + 1), {});
  cand(140, 141, {{"z", 0}});
  cand(0, 141, {{"w", 30000}});
  ASSERT_EQ(choose(&score), 0);
  EXPECT_EQ(score, 30000);
  EXPECT_EQ(path(), (std::vector<int16_t>{0, 141}));
}

TEST_F(Lattice, PruningKeepsTheBest) {
  // Three alternatives at each of four steps: 81 paths, 12 kept per generation.
  chain(5);
  for (int16_t b = 0; b < 4; ++b)
    for (int32_t k = 0; k < 3; ++k) cand(b, int16_t(b + 1), {{std::string(1, char('a' + k)), (b == 2 && k == 2) ? 1 : 50 + k}});
  int32_t score = -1;
  ASSERT_EQ(choose(&score), 0);
  EXPECT_EQ(score, 50 + 50 + 1 + 50);
}

TEST_F(Lattice, LexiconRescoring) {
  chain(4);
  cand(0, 1, {{"c", 15}});
  const int16_t a = cand(1, 2, {{"a", 15}});
  cand(1, 3, {{"ot", 20}});
  cand(2, 3, {{"t", 15}});
  ASSERT_EQ(choose(), 0);
  EXPECT_EQ(path(), (std::vector<int16_t>{0, 1, 3}));  // "cot" 35 before "cat" 45
  zr_lexicon_calls().match_weight = [](DecisionContext*) { return 1; };
  zr_lexicon_calls().longest_match = [](DecisionContext*, const UCOD* t, uint8_t* w) {
    *w = 255;
    if (t[0] == 'c' && t[1] == 'a' && t[2] == 't' && !t[3]) {
      *w = 0;
      return 3;
    }
    return 1;
  };
  for (int16_t b = 0; b < 4; ++b) zr_boundary(bounds, b)->chosen_next = -1;
  ASSERT_EQ(choose(), 0);
  EXPECT_EQ(path(), (std::vector<int16_t>{0, 1, 2, 3}));
  EXPECT_EQ(zr_boundary(bounds, 1)->chosen_next, zr_candidate(cands, a)->right);
  // Lexicon checking off (any answer but 1): no rescoring; a negative answer fails.
  zr_lexicon_calls().match_weight = [](DecisionContext*) { return 7; };
  ASSERT_EQ(choose(), 0);
  EXPECT_EQ(path(), (std::vector<int16_t>{0, 1, 3}));
  zeltest::ErrorCapture errors;
  zr_lexicon_calls().match_weight = [](DecisionContext*) { return -1; };
  EXPECT_EQ(choose(), -1);
  EXPECT_TRUE(errors.has_code(1637));
}

// The lexicon's choice among a chosen glyph's readings outlives the repair step that merges
// in the readings of the glyph's pieces ("and" whose d reads "cl" whole and as c + l), unless
// the path then spells a lexicon word; a short word matches by chance and picks nothing.
TEST_F(Lattice, LexiconChoiceOfAReadingIsKept) {
  using Words = std::vector<std::pair<std::string, uint8_t>>;  // lexicon words and their weights
  static const Words* known;
  zr_lexicon_calls().match_weight = [](DecisionContext*) { return 1; };
  zr_lexicon_calls().longest_match = [](DecisionContext*, const UCOD* t, uint8_t* w) {
    std::string s;
    for (; *t; ++t) s += char(*t);
    *w = 255;
    for (const auto& [word, weight] : *known)
      if (word == s) *w = weight;
    return *w < 255 ? int32_t(s.size()) : 0;
  };
  struct Case {
    Words words;
    bool short_word;  // "ad" for "and"
    const char* first;  // the whole d's first reading at the end
  };
  const Case cases[] = {{{{"and", 0}}, false, "d"},
                        {{{"and", 0}, {"ancl", 60}}, false, "cl"},  // and 230 beats ancl 2 + 4 x 60
                        {{{"ad", 0}}, true, "cl"}};
  for (const Case& k : cases) {
    known = &k.words;
    fresh();
    const int16_t b0 = k.short_word ? 0 : 1;
    chain(b0 + 4, 0);
    if (!k.short_word) cand(0, 1, {{"a", 1}});
    cand(b0, int16_t(b0 + 1), {{k.short_word ? "a" : "n", 1}});
    cand(int16_t(b0 + 1), int16_t(b0 + 2), {{"c", 0}});
    const int16_t whole = cand(int16_t(b0 + 1), int16_t(b0 + 3), {{"cl", 27}, {"d", 228}});
    cand(int16_t(b0 + 2), int16_t(b0 + 3), {{"l", 0}});
    ASSERT_EQ(choose(), 0);
    EXPECT_EQ(zr_boundary(bounds, int16_t(b0 + 1))->chosen_next, int16_t(b0 + 3)) << k.first;
    ASSERT_EQ(zr_merge_path_readings(at, nullptr, bounds, cands), 0);
    ASSERT_EQ(zr_apply_lexicon_picks(nullptr, bounds, cands, &picks), 0);
    const PieceCandidate& w = *zr_candidate(cands, whole);
    EXPECT_EQ(text(w, 0), k.first);
    EXPECT_EQ(w.readings.score[0], 0);  // the pieces' "cl": the first score stays first
  }
}

// A path that spells no lexicon word takes the one other reading of one glyph (within 128 of
// its first) that alone makes a word of four letters or more ("soff" -> "soft"); two ways to
// a word, a reading too far behind or a shorter word change nothing.
TEST_F(Lattice, OneOtherReadingMakesALexiconWord) {
  static const char* const* known;
  zr_lexicon_calls().match_weight = [](DecisionContext*) { return 1; };
  zr_lexicon_calls().longest_match = [](DecisionContext*, const UCOD* t, uint8_t* w) {
    std::string s;
    for (; *t; ++t) s += char(*t);
    *w = 255;
    for (const char* const* k = known; *k; ++k)
      if (s == *k) *w = 0;
    return *w < 255 ? int32_t(s.size()) : 0;
  };
  struct Case {
    const char* word;  // the first readings; the last glyph reads f first
    Readings last;
    std::vector<const char*> words;
    const char* first;  // the last glyph's first reading at the end
  };
  const Case cases[] = {{"sof", {{"f", 20}, {"t", 148}}, {"soft", nullptr}, "t"},
                        {"sof", {{"f", 20}, {"t", 149}}, {"soft", nullptr}, "f"},
                        {"sof", {{"f", 20}, {"t", 40}, {"a", 40}}, {"soft", "sofa", nullptr}, "f"},
                        {"so", {{"f", 20}, {"t", 40}}, {"sot", nullptr}, "f"},
                        {"sof", {{"f", 20}, {"T", 40}}, {"soft", nullptr}, "f"}};  // no capital inside
  for (const Case& k : cases) {
    known = k.words.data();
    fresh();
    const int32_t n = int32_t(std::strlen(k.word));
    chain(n + 2);
    for (int16_t i = 0; i < n; ++i) cand(i, int16_t(i + 1), {{std::string(1, k.word[i]), 0}});
    const int16_t last = cand(int16_t(n), int16_t(n + 1), k.last);
    ASSERT_EQ(choose(), 0);
    ASSERT_EQ(zr_apply_lexicon_picks(nullptr, bounds, cands, &picks), 0);
    EXPECT_EQ(text(*zr_candidate(cands, last), 0), k.first) << k.word << " " << k.last.back().second;
    EXPECT_EQ(zr_candidate(cands, last)->readings.score[0], 20);
  }
}

// A speck after a word reads as a period where one would stand; a path of specks alone (a
// segment of dirt on its own) has no word to measure one against and stays a speck
// (photocopy dirt beside a word read "protect.").
TEST_F(Lattice, SpeckAfterAWordReadsAsPeriod) {
  chain(3);
  cand(0, 1, {{"a", 10}});
  const int16_t s = cand(1, 2, {{"", 56}});
  ASSERT_EQ(choose(), 0);
  EXPECT_EQ(text(*zr_candidate(cands, s), 0), ".");
  fresh();
  chain(2);
  const int16_t alone = cand(0, 1, {{"", 56}});
  ASSERT_EQ(choose(), 0);
  EXPECT_EQ(text(*zr_candidate(cands, alone), 0), "");
}

TEST_F(Lattice, DoubleSpansNeedToReadWithin128) {
  // Chosen r | n (joined with geometry: 256 - 236 x 236 / 256 = 39); the double span "m"
  // is taken at 39 + 128 and refused at 39 + 129, which then scores 255.
  for (int32_t extra : {128, 129}) {
    fresh();
    chain(3, 0);
    cand(0, 1, {{"r", 20}});
    const int16_t m = cand(0, 2, {{"m", 39 + extra}});
    cand(1, 2, {{"n", 20}});
    zr_boundary(bounds, 0)->chosen_next = 1;
    zr_boundary(bounds, 1)->chosen_next = 2;
    zr_boundary(bounds, 1)->gap = 3;  // no touching run: only the double-span step applies
    ASSERT_EQ(zr_prefer_longer_candidates(at, nullptr, bounds, cands), 0);
    if (extra == 128) {
      EXPECT_EQ(path(), (std::vector<int16_t>{0, 2}));
      ASSERT_EQ(zr_candidate(cands, m)->readings.count, 2);
      EXPECT_EQ(text(*zr_candidate(cands, m), 0), "rn");
      EXPECT_EQ(zr_candidate(cands, m)->score, 39);
    } else {
      EXPECT_EQ(path(), (std::vector<int16_t>{0, 1, 2}));
      EXPECT_EQ(zr_candidate(cands, m)->score, 255);
    }
  }
}

// A touching run whose longer candidate reads as nothing and gains no reading from its
// pieces (read so poorly that joined they reach 255): pieces that all read keep their place ("rr" with dirt
// over it); a run with an unread piece takes the longer candidate, for a later fill.
TEST_F(Lattice, UnreadLongerCandidateLeavesReadPieces) {
  for (const bool all_read : {true, false}) {
    fresh();
    chain(3, 0);
    cand(0, 1, {{"r", 250}});
    if (all_read) cand(1, 2, {{"r", 250}});
    else cand(1, 2, {});
    const int16_t whole = cand(0, 2, {});
    zr_boundary(bounds, 0)->chosen_next = 1;
    zr_boundary(bounds, 1)->chosen_next = 2;
    ASSERT_EQ(zr_prefer_longer_candidates(at, nullptr, bounds, cands), 0);
    EXPECT_EQ(zr_candidate(cands, whole)->readings.count, 0) << all_read;
    EXPECT_EQ(path(), all_read ? (std::vector<int16_t>{0, 1, 2}) : (std::vector<int16_t>{0, 2})) << all_read;
  }
}

TEST_F(Lattice, TouchingRunsTakeTheLongerCandidate) {
  chain(4, 0);
  cand(0, 1, {{"i", 30}});
  cand(1, 2, {{"i", 30}});
  cand(2, 3, {{"i", 30}});
  const int16_t m = cand(0, 3, {{"m", 90}});
  zr_boundary(bounds, 0)->chosen_next = 1;
  zr_boundary(bounds, 1)->chosen_next = 2;
  zr_boundary(bounds, 2)->chosen_next = 3;
  ASSERT_EQ(zr_prefer_longer_candidates(at, nullptr, bounds, cands), 0);
  EXPECT_EQ(path(), (std::vector<int16_t>{0, 3}));
  // The pieces' joined reading "iii" came along.
  EXPECT_EQ(zr_candidate(cands, m)->readings.count, 2);
  ASSERT_EQ(zr_merge_path_readings(at, nullptr, bounds, cands), 0);
}
