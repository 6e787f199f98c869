// Stored-form choices by text: case mix, century ordinals, the form choice and the
// word-score tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "engine/decision/dec_testing.h"
#include "engine/decision/dec_strings.h"
#include "engine/wordcorrect/lex_forms.h"
#include "engine/wordcorrect/candidates.h"
#include "engine/decision/dec_state.h"
#include "engine/testing/error_capture.h"

namespace {

std::vector<UCOD> u(const std::u16string& s) { return dectest::ucod(s); }

// Each test gets its own open decision run. The tests overwrite the run's language number, so the
// fixture keeps the value found at the start and puts it back before the run is closed.
class LexForms : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx = dectest::open_run(st, 3);
    ASSERT_NE(ctx, nullptr);
    saved_language = ctx->state->language_number;
  }
  void TearDown() override {
    // A failed ASSERT in SetUp skips the test body but still runs TearDown, so ctx can be null
    // here.
    if (!ctx) return;
    ctx->state->language_number = saved_language;
    dectest::close_run(ctx);
  }
  // Members are built in this order and destroyed in reverse, so the capture outlives the store.
  zeltest::ErrorCapture errors;
  dectest::Store st{dectest::generated_data()};
  DecisionContext* ctx = nullptr;
  int16_t saved_language = 0;
};

TEST_F(LexForms, CaseMix) {
  // In language 2 the apostrophe ends a run: "l'Eau" is judged as "l" and "Eau", and neither
  // mixes.
  ctx->state->language_number = 2;
  struct Case {
    const char16_t* text;
    // The expected counts leave out the first letter of the run: "WORD" gives 3, and "mc-Do" gives
    // 1 for its last run "Do". The 0 in the rows with a mix is not compared.
    int32_t mix, runs;
  } cases[] = {
      {u"word", 0, 3},  {u"Word", 0, 3},   {u"WORD", 0, 3},    {u"wOrd", 1, 0},  {u"WOrd", 1, 0},
      {u"WoR", 1, 0},   {u"mc-Do", 0, 1},  {u"l'Eau", 0, 2},   {u"", 0, 0},      {u"12ab", 0, 1},
  };
  for (const Case& c : cases) {
    // No row expects -1, so a count that was never written fails the comparison.
    int32_t runs = -1;
    EXPECT_EQ(lex_text_case_mix(ctx, u(c.text).data(), &runs), c.mix) << ustr_len(u(c.text).data());
    if (!c.mix) {
      EXPECT_EQ(runs, c.runs);
    }
  }
  ctx->state->language_number = 1;
  EXPECT_EQ(lex_text_case_mix(ctx, u(u"don'T").data(), nullptr), 1) << "the apostrophe joins the runs in English";
  EXPECT_EQ(lex_text_case_mix(ctx, u(u"l'Eau").data(), nullptr), 1);
}

TEST_F(LexForms, RomanOrdinals) {
  struct Case {
    const char16_t* text;
    // "XVIIIe" has exactly the six codes allowed. "Xe" and "XXe" fail at the second code, "XIV"
    // for want of the final 'e'.
    int32_t yes;
  } cases[] = {{u"XIe", 1}, {u"XVe", 1}, {u"XVIe", 1}, {u"XVIIe", 1}, {u"XVIIIe", 1},
               {u"XXVIIIe", 0}, {u"Xe", 0}, {u"XIV", 0}, {u"XXe", 0}, {u"", 0}};
  for (const Case& c : cases) EXPECT_EQ(lex_text_is_roman_ordinal(u(c.text).data()), c.yes);
}

TEST_F(LexForms, FormChoice) {
  // offset, lexicon byte, accepted, index sum, word score
  const CollectedForm forms[4] = {{2, 0x80, 0, 1, 0}, {6, 0x80, 1, 5, 40}, {10, 0x80, 1, 2, 0}, {14, 0x80, 1, 2, 90}};
  EXPECT_EQ(lex_choose_form(forms, 4, 0), 2) << "smallest index sum, first of equals";
  // Scores 40 and 90 compete, so form 3 wins although form 2 has the same index sum.
  EXPECT_EQ(lex_choose_form(forms, 4, 0x200), 3) << "highest word score";
  // With n = 3 only form 1 has a score (40); the sums then decide, 2 against 5.
  EXPECT_EQ(lex_choose_form(forms, 3, 0x400), 2) << "one scored form: back to the index sums";
  // Form 1 has the smaller sum here, so the fallback to form 0 does not rank the refused forms.
  const CollectedForm none[2] = {{2, 0x80, 0, 1, 0}, {6, 0x80, 0, 0, 0}};
  EXPECT_EQ(lex_choose_form(none, 2, 0), 0) << "nothing accepted: form 0";
}

TEST_F(LexForms, WordScores) {
  std::array<UCOD, 10> key{};
  // The limit counts the whole text, signs included, before the key is trimmed to "word".
  ASSERT_EQ(lex_score_key(ctx, u(u"(Word),.").data(), key.data()), 1) << "eight codes";
  EXPECT_EQ(std::vector<UCOD>(key.begin(), key.end()), (std::vector<UCOD>{'w', 'o', 'r', 'd', 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(lex_score_key(ctx, u(u"ninecodes").data(), key.data()), 0) << "nine codes have no score";

  // Records sorted by their bytes in memory: a code above 255 sorts by its low byte first.
  std::vector<std::array<UCOD, 10>> recs = {
      {'t', 'h', 'e', 0, 0, 0, 0, 0, 0, 200}, {'a', 0, 0, 0, 0, 0, 0, 0, 0, 50}, {0x101, 0, 0, 0, 0, 0, 0, 0, 0, 7}};
  // 18 bytes are the nine key codes; the score takes no part in the order. In little-endian memory
  // 0x101 starts with byte 0x01 and so comes before 'a' (0x61), though its value is larger.
  std::sort(recs.begin(), recs.end(), [](const auto& a, const auto& b) { return std::memcmp(a.data(), b.data(), 18) < 0; });
  std::vector<uint16_t> table;
  for (const auto& r : recs) table.insert(table.end(), r.begin(), r.end());
  struct Case {
    // Codes not listed are zero, which pads the key. "th" must therefore miss "the": the keys
    // differ at the third code.
    std::array<UCOD, 10> key;
    int32_t score;
  } cases[] = {{{'t', 'h', 'e'}, 200}, {{'a'}, 50}, {{0x101}, 7}, {{'b'}, 0}, {{'t', 'h'}, 0}};
  for (const Case& c : cases) EXPECT_EQ(lex_score_lookup(table.data(), 3, c.key.data()), c.score);
  EXPECT_EQ(lex_score_lookup(nullptr, 0, key.data()), 0);
}

}  // namespace

namespace {

TEST(CandPunct, PeriodOrCommaBeatsTheNext) {
  // e0: shape, obs, solo votes 0/1/2, lexicon votes; e1: shape, obs, lexicon votes.
  struct Case {
    uint32_t shape0;
    int32_t obs0;
    // A period needs votes 2 above the other two (5 against 0 and 1); a comma needs votes 1 above
    // votes 0, so 6 against 5 refuses it.
    int16_t s0, s1, s2, lex0;
    uint32_t shape1;
    int32_t obs1;
    int16_t lex1;
    // Each row expecting 0 breaks a single condition of a row expecting 1, so a failure points to
    // that condition.
    int32_t n, beats;
  } cases[] = {
      {CA_PERIOD, -1, 0, 1, 5, 0, 0, 9, 0, 2, 1},
      {CA_PERIOD, 255, 0, 1, 5, 0, 0, 9, 0, 2, 1},
      {CA_PERIOD, 255, 0, 1, 5, 0, 0, 255, 0, 2, 0},         // not seen more often than e1
      {CA_PERIOD, 40, 0, 1, 5, 0, 0, 9, 0, 2, 0},            // obs neither -1 nor 255
      {CA_PERIOD, -1, 0, 5, 1, 0, 0, 9, 0, 2, 0},            // solo votes 1 not below 2
      {CA_PERIOD, -1, 5, 1, 5, 0, 0, 9, 0, 2, 0},            // solo votes 0 not below 2
      {CA_PERIOD, -1, 0, 1, 5, 3, 0, 9, 2, 2, 0},            // more lexicon votes than e1
      {CA_PERIOD, -1, 0, 1, 5, 0, 0, 9, 0, 1, 0},            // one entry
      {CA_COMMA, -1, 0, 5, 1, 0, CA_STROKE_LIKE, 9, 0, 2, 1},
      {CA_COMMA, -1, 0, 5, 1, 0, 0, 9, 0, 2, 0},             // e1 not stroke-like
      {CA_COMMA, -1, 6, 5, 1, 0, CA_STROKE_LIKE, 9, 0, 2, 0},  // solo votes 0 not below 1
      {0, -1, 0, 5, 1, 0, CA_STROKE_LIKE, 9, 0, 2, 0},
  };
  // The reference matters: the failure message gets the row number from the address of c within
  // cases.
  for (const Case& c : cases) {
    // Zeroed for each row, so nothing carries over from the row before.
    CandidateTable t{};
    t.e[0].shape = c.shape0;
    t.e[0].obs = c.obs0;
    t.e[0].solo_votes_0 = c.s0;
    t.e[0].solo_votes_1 = c.s1;
    t.e[0].solo_votes_2 = c.s2;
    t.e[0].lex_votes = c.lex0;
    t.e[1].shape = c.shape1;
    t.e[1].obs = c.obs1;
    t.e[1].lex_votes = c.lex1;
    EXPECT_EQ(cand_punct_beats_next(nullptr, nullptr, &t, c.n), c.beats) << &c - cases;
  }
}

}  // namespace
