// Candidate ranking and the shortlist choice on elements of the fixture kit.
#include <gtest/gtest.h>

#include "engine/decision/el_access.h"
#include "engine/wordcorrect/candidates.h"
#include "engine/wordcorrect/testing/word_fixture.h"

using wctest::WordFixture;

namespace {

class Candidates : public ::testing::Test {
 protected:
  uint8_t* el(const std::string& d) { return f.entry(f.element(d)); }
  void rank(uint8_t* e, CandidateTable* t) {
    *t = CandidateTable{};
    alt_candidate_features(f.ctx(), e, t, 16);
    alt_candidate_maxima(f.ctx(), e, t);
    alt_rank_candidates(f.ctx(), e, t);
  }
  int32_t decide(uint8_t* e) {
    int16_t changed = 0;
    return alt_decide_element(f.ctx(), e, &changed, 16);
  }
  std::vector<int32_t> shortlist(uint8_t* e) {
    std::vector<int32_t> v;
    for (int32_t i = 0; i < el_shortlist_len(e); ++i) v.push_back(el_shortlist_item(e, i));
    return v;
  }
  WordFixture f;
};

TEST_F(Candidates, MergedCostCombinesIndependentChances) {
  const struct {
    int32_t score, obs, adjust, pair, ratio, cost;
  } cases[] = {
      {0, -1, -1, -1, 0, 0},     {100, -1, -1, -1, 0, 100}, {100, 50, -1, -1, 0, 113},
      {100, 50, 100, -1, 40, 128}, {100, 50, 100, 50, 40, 140},
      {100, 50, 100, 50, 31, 126},  // below ratio 32 the adjustment takes no part
  };
  for (const auto& c : cases)
    EXPECT_EQ(alt_merge_costs(f.ctx(), c.score, c.obs, c.adjust, c.pair, c.ratio), c.cost) << c.score << " " << c.ratio;
}

TEST_F(Candidates, WeightsAboveTheScaleSaturate) {
  // A second run may raise the adjustment weight above 255; the cost stays on 0-255.
  f.state()->param_block_a[4] = 382;
  EXPECT_EQ(alt_merge_costs(f.ctx(), 200, -1, 255, -1, 255), 255);
  f.state()->param_block_a[3] = 300;
  EXPECT_LE(alt_merge_costs(f.ctx(), 10, 255, -1, -1, 0), 255);
}

TEST_F(Candidates, WithoutColumnsTheScoreRanksAndTiesKeepAlternativeOrder) {
  CandidateTable t;
  uint8_t* e = el("a:30 b:10 c:10 d:200");
  rank(e, &t);
  EXPECT_EQ(t.e[0].alt, 1);
  EXPECT_EQ(t.e[1].alt, 2);
  EXPECT_EQ(t.e[2].alt, 0);
  EXPECT_EQ(t.e[3].alt, 3);
  EXPECT_EQ(t.e[0].cost, 10);
  EXPECT_EQ(t.e[0].obs, -1);
  EXPECT_EQ(t.e[0].rank2, 255);
  EXPECT_EQ(el_cur_alt(e), 0);  // the fill leaves the element as it was
}

TEST_F(Candidates, AConfirmedBestScoredReadingIsNotRankedBehindAnUnconfirmedWorseOne) {
  // A thickened f: its size column (the adjustment, counted per glyph) favours the capital
  // with an acute, its score and one lexicon word of the page favour the f.
  const struct {
    const char* element;
    int32_t first;  // alternative ranked first
  } cases[] = {
      {"Í:54 f:0 í:40 flags=16 use=19 obs=0,1,0", 1},
      {"Í:54 f:0 í:40 flags=16 use=19 obs=0,0,0", 0},  // no word read the f
      {"Í:54 f:0 í:40 flags=16 use=19 obs=1,1,0", 0},  // a word read the capital too
      {"Í:20 f:0 í:40 flags=16 use=19 obs=0,1,0", 0},  // the capital scores close to the f
  };
  f.state()->param_block_a[4] = 255;  // the size column's full weight
  for (const auto& c : cases) {
    uint8_t* e = el(c.element);
    el_upd_alt_adjust(e, kElSet, 0, 0);
    el_upd_alt_adjust(e, kElSet, 19, 1);
    el_upd_alt_adjust(e, kElSet, 19, 2);
    CandidateTable t;
    rank(e, &t);
    EXPECT_EQ(t.e[0].alt, c.first) << c.element;
  }
}

TEST_F(Candidates, APageSureReadingIsRankedBeforeOthersButNotBeforeItsWordTwins) {
  // A t whose size column favours the l it was also offered (alternative 0), sure of its t by
  // the page's words; its capital stays free. Likewise an 8 offered as B, whose other digits
  // the words cannot rule out.
  const struct {
    const char* element;
    int32_t sure;  // the page-sure alternative, -1 none
    int32_t twin_size;  // the size column of the third alternative
    std::vector<int32_t> order;
  } cases[] = {
      {"l:0 t:0 T:0 flags=16 use=19", -1, 19, {0, 1, 2}},
      {"l:0 t:0 T:0 flags=16 use=19", 1, 19, {1, 2, 0}},
      {"l:0 t:0 T:0 flags=16 use=19", 1, 0, {2, 1, 0}},  // the capital the size favours stays first
      {"B:0 8:0 6:0 flags=16 use=19", 1, 19, {1, 2, 0}},
      {"B:0 8:0 6:0 flags=16 use=19", 1, 0, {2, 1, 0}},
  };
  f.state()->param_block_a[4] = 255;  // the size column's full weight
  for (const auto& c : cases) {
    uint8_t* e = el(c.element);
    el_upd_alt_adjust(e, kElSet, 0, 0);
    el_upd_alt_adjust(e, kElSet, 19, 1);
    el_upd_alt_adjust(e, kElSet, c.twin_size, 2);
    if (c.sure >= 0) el_set_page_sure_alt(f.ctx(), e, c.sure);
    CandidateTable t;
    rank(e, &t);
    std::vector<int32_t> order;
    for (int32_t i = 0; i < 3; ++i) order.push_back(t.e[i].alt);
    EXPECT_EQ(order, c.order) << c.element << " " << c.sure << " " << c.twin_size;
  }
}

TEST_F(Candidates, ShapeBitsOfTheDecisionAndRawTexts) {
  CandidateTable t;
  rank(el(",:1 \\1:2 ab:3 42:4 ':5"), &t);
  const uint32_t expected[] = {CA_COMMA | CA_SIGNS_ONLY, CA_STROKE_LIKE | CA_RAW_STROKE | CA_I | CA_ALL_LETTERS,
                               CA_ALL_LETTERS, CA_ALL_DIGITS, CA_APOSTROPHE | CA_SIGNS_ONLY};
  const uint32_t mask = CA_COMMA | CA_SIGNS_ONLY | CA_STROKE_LIKE | CA_RAW_STROKE | CA_I | CA_ALL_LETTERS |
                        CA_ALL_DIGITS | CA_APOSTROPHE;
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(t.e[i].shape & mask, expected[i]) << i;
  EXPECT_EQ(t.e[1].text_len, 1);
  EXPECT_EQ(t.e[2].text_len, 2);
}

class GreekCandidates : public ::testing::Test {
 protected:
  GreekCandidates() : f(17) {}
  WordFixture f;
};

TEST_F(GreekCandidates, BetaAsSecondAlternativeTakesTheFirstPlace) {
  f.state()->options |= kDecOptNoOwnLexicon;
  f.allow(946, true);
  uint8_t* e = f.entry(f.element("B:0 \\946;:200"));
  CandidateTable t{};
  alt_candidate_features(f.ctx(), e, &t, 16);
  alt_candidate_maxima(f.ctx(), e, &t);
  alt_rank_candidates(f.ctx(), e, &t);
  EXPECT_EQ(t.e[0].alt, 1);
}

TEST_F(Candidates, ShortlistOutcomes) {
  uint8_t* comma = el(",:10 ':12");
  EXPECT_EQ(decide(comma), 0);
  EXPECT_EQ(el_kind(comma), 10);
  EXPECT_EQ(shortlist(comma), (std::vector<int32_t>{0, 1}));
  uint8_t* tie = el("x:10 y:10");
  decide(tie);
  EXPECT_EQ(el_kind(tie), 10);
  EXPECT_EQ(shortlist(tie), (std::vector<int32_t>{0, 1}));
  uint8_t* stroke = el("\\1:0 l:40");
  decide(stroke);
  EXPECT_EQ(el_kind(stroke), 2);  // the raw stroke alone: kept, not fixed
  EXPECT_EQ(el_shortlist_len(stroke), 0);
  EXPECT_EQ(el_cur_alt(stroke), 0);
  uint8_t* m = el("m:10 rn:40");
  decide(m);
  EXPECT_EQ(el_kind(m), 2);
  EXPECT_EQ(el_shortlist_len(m), 0);
}

TEST_F(Candidates, ObservedSingleLetterReadingIsConfirmed) {
  uint8_t* e = el("ab:5 flags=8 use=3 obs=3");
  decide(e);
  EXPECT_EQ(el_kind(e), 3);
  uint8_t* unseen = el("ab:5 flags=8 use=3");
  decide(unseen);
  EXPECT_EQ(el_kind(unseen), 2);
  uint8_t* variants = el("O:5 flags=8 use=3 obs=3");  // O reads also as 0: kind 4
  decide(variants);
  EXPECT_EQ(el_kind(variants), 4);
}

TEST_F(Candidates, DecisionRestoresTheWeightsAndSkipsDecidedKinds) {
  const uint16_t before[4] = {f.state()->param_block_a[2], f.state()->param_block_a[3], f.state()->param_block_a[4],
                              f.state()->param_block_a[5]};
  uint8_t* e = el("a:10 b:12");
  decide(e);
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(f.state()->param_block_a[2 + i], before[i]);
  uint8_t* fixed = el("a:10 b:0 kind=3");
  EXPECT_EQ(decide(fixed), 0);
  EXPECT_EQ(el_cur_alt(fixed), 0);
  uint8_t* empty = el("kind=2");
  EXPECT_EQ(decide(empty), 1);
}

TEST_F(Candidates, PagePassCountsPassesOnlyWhenItRuns) {
  int16_t changed = -1;
  const int32_t counter = f.state()->cand_pass_counter;
  el("a:10 b:12");
  el("kind=2");
  EXPECT_EQ(alt_page_pass(f.ctx(), &changed, 16), 1);  // one element without alternatives
  EXPECT_EQ(changed, 1);
  EXPECT_EQ(f.state()->cand_pass_counter, counter + 4);
  EXPECT_EQ(f.state()->param_block_b[18], 6);
}

TEST_F(Candidates, VowelFolding) {
  UCOD t[] = {'A', 228, 'E', 233, 'x', 246, 252, 0};
  EXPECT_EQ(vowel_fold(t), 6);
  const UCOD folded[] = {'a', 'a', 'e', 'e', 'x', 'o', 'u', 0};
  for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(t[i], folded[i]);
  uint8_t* e = el("\\228; a cur=1");
  EXPECT_EQ(alt_fold_vowels(f.ctx(), e), 0);
  EXPECT_EQ(el_cur_alt(e), 0);
  uint8_t* first = el("a \\228; cur=0");
  EXPECT_EQ(alt_fold_vowels(f.ctx(), first), 0);
  EXPECT_EQ(el_cur_alt(first), 0);
}

}  // namespace

namespace {

class SecondRun : public Candidates {
 protected:
  CandidateTable ranked(uint8_t* e) {
    CandidateTable t{};
    rank(e, &t);
    return t;
  }
};

TEST_F(SecondRun, RelationsComeFromTheSecondVariantTable) {
  uint8_t* e = el("!:10 l:20 y:30 v:40 ab:50");
  EXPECT_EQ(alt_relation(f.ctx(), e, 0, 1), 0x200);
  EXPECT_EQ(alt_relation(f.ctx(), e, 1, 0), 0x200);  // looked up from either side
  EXPECT_EQ(alt_relation(f.ctx(), e, 3, 2), 0x100);
  EXPECT_EQ(alt_relation(f.ctx(), e, 0, 2), 0);
  EXPECT_EQ(alt_relation(f.ctx(), e, 4, 0), 0);      // longer texts are unrelated
}

TEST_F(SecondRun, ObservationWeight) {
  uint8_t* e = el("a:10 b:30 use=2");
  CandidateTable t = ranked(e);
  int32_t mark = 0;
  EXPECT_EQ(alt_second_obs_weight(f.ctx(), &t, e, 2, &mark, 102), 102);
  el_add_flagged_hits(f.ctx(), e, 2);
  EXPECT_EQ(alt_second_obs_weight(f.ctx(), &t, e, 2, &mark, 102), 204);
  EXPECT_EQ(alt_second_obs_weight(f.ctx(), &t, e, 2, &mark, 200), 255);  // saturates, never wraps to 144
  f.state()->options |= kDecOptNoOwnLexicon;
  EXPECT_EQ(alt_second_obs_weight(f.ctx(), &t, e, 2, &mark, 102), 102);
  EXPECT_EQ(mark, 0);
}

TEST_F(SecondRun, AdjustmentWeightAndConfirmation) {
  uint8_t* angle = el(">>:10 '':30");
  CandidateTable t = ranked(angle);
  EXPECT_EQ(alt_second_adjust_weight(f.ctx(), &t, angle, 2, 70), 382);
  uint8_t* shortlisted = el("a:10 b:30 kind=10");
  t = ranked(shortlisted);
  EXPECT_EQ(alt_run_confirmed(f.ctx(), shortlisted, &t, 2), 1);
  uint8_t* clear = el("ab:0 cd:40");
  t = ranked(clear);
  EXPECT_EQ(alt_run_confirmed(f.ctx(), clear, &t, 2), 1);  // letters, score 0, a gap of 40
  uint8_t* close = el("ab:0 cd:10");
  t = ranked(close);
  EXPECT_EQ(alt_run_confirmed(f.ctx(), close, &t, 2), 0);
}

TEST_F(SecondRun, SecondRunRestoresTheWeights) {
  uint8_t* e = el(">>:30 '':40 kind=2");
  const uint16_t before[4] = {f.state()->param_block_a[2], f.state()->param_block_a[3], f.state()->param_block_a[4],
                              f.state()->param_block_a[5]};
  decide(e);
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(f.state()->param_block_a[2 + i], before[i]);
}

}  // namespace

namespace {

class SpecialRules : public Candidates {
 protected:
  // The alternative a rule settles the element on, or -1.
  int32_t settle(const std::string& d) {
    uint8_t* e = el(d);
    CandidateTable t{};
    rank(e, &t);
    int32_t chosen = -1;
    return alt_special_rules(f.ctx(), e, &t, el_alt_count(e), &chosen) ? chosen : -1;
  }
};

TEST_F(SpecialRules, EachRuleFiresOnItsCaseAndNotOnItsNeighbour) {
  const struct {
    const char* element;
    int32_t chosen;
  } cases[] = {
      {"0/0:5 %:30 use=2 obs=1,0", 1},     // slashed zero against percent, with a seen count
      {"0/0:5 %:30", -1},                  // ... and without one
      {"\\305;:5 i:30", 0},                // dotless i settles on itself
      {"x:5 @:30", -1},                    // '@' must be alternative 0
      {"@:30 x:5", 0},
      {"L:30 lA:5 LA:40", 2},              // 'l' before a capital: "LA"
      {"x:30 a():5", 0},                   // empty parentheses after alternative 0
      {"o:8 c:5", 0},                      // c against o: the o
      {"o:20 c:5", -1},                    // ... not when o scores 10 worse
      {"k:30 \\1<:40 x:5", 0},             // k against stroke-angle
      {"h:30 n:5 flags=8 obs=2,2 use=4", 0},  // h against n with observations
      {"h:30 n:5", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(settle(c.element), c.chosen) << c.element;
}

TEST_F(SpecialRules, GreekRulesOnlyForGreek) {
  EXPECT_EQ(settle("\\943;:30 x:5"), -1);
}

TEST_F(SpecialRules, ASettledElementBecomesKindTwoWithItsAlternative) {
  uint8_t* e = el("@:30 x:5 kind=12 short=0,1");
  decide(e);
  EXPECT_EQ(el_kind(e), 2);
  EXPECT_EQ(el_cur_alt(e), 0);
  EXPECT_EQ(el_shortlist_len(e), 0);
}

}  // namespace
