// Sign words, candidate classes and the lexicon match weights over the generated data.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/decision/dec_strings.h"
#include "engine/decision/dec_testing.h"
#include "engine/decision/el_access.h"
#include "engine/decision/word_buffer.h"
#include "engine/lexicon/lex_readings.h"
#include "engine/lexicon/lex_verify.h"
#include "engine/lexicon/lex_votes.h"
#include "engine/testing/error_capture.h"

namespace {

std::vector<UCOD> u(const std::u16string& s) { return dectest::ucod(s); }

// Every test opens its own run, with `s` as a shortcut into `ctx->state` that is valid only until
// TearDown closes the run. gtest calls TearDown before it destroys the members, so `st` outlives
// the run opened on it.
class LexVotes : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx = dectest::open_run(st, 3);
    // The fatal assertion leaves SetUp before a null `ctx` is read, and gtest then skips the test
    // body.
    ASSERT_NE(ctx, nullptr);
    s = ctx->state;
  }
  void TearDown() override {
    dectest::close_run(ctx);
  }
  zeltest::ErrorCapture errors;
  dectest::Store st{dectest::generated_data()};
  DecisionContext* ctx = nullptr;
  DecisionState* s = nullptr;
};

// Each row is tested in both forms because they disagree: "5(" is refused by the normal form and
// accepted by the field form, "5)" the other way round.
TEST_F(LexVotes, SignWords) {
  struct Case {
    const char16_t* text;
    int32_t normal, field;
  } cases[] = {
      {u"12.5%", 1, 1}, {u"20\u00B0C", 1, 0}, {u"12ab", 0, 0},  {u"5(", 0, 1},     {u"(5", 1, 1},
      {u"5)", 1, 0},    {u"()", 0, 0},        {u"$.", 1, 1},    {u"$$", 0, 1},     {u"0\u00A3", 0, 1},
      {u"a", 1, 0},     {u"--", 0, 1},        {u"", 0, 1},      {u"3\u001F", 0, -1}, {u"4:5", 1, 0},
  };
  for (const Case& c : cases) {
    s->field_mode = 0;
    // The vector made by `u()` lives to the end of the full expression, so `data()` stays valid
    // for the call.
    EXPECT_EQ(lex_sign_text_test(ctx, u(c.text).data(), 2), c.normal) << "normal " << ustr_len(u(c.text).data());
    s->field_mode = 1;
    EXPECT_EQ(lex_sign_text_test(ctx, u(c.text).data(), 2), c.field) << "field";
  }
  // The loop leaves field_mode at 1, and the two comma checks need the normal form. Their text is
  // the same, so only the record's code count changes the verdict.
  s->field_mode = 0;
  EXPECT_EQ(lex_sign_text_test(ctx, u(u",,").data(), 1), 1) << "two commas for a one-code record";
  EXPECT_EQ(lex_sign_text_test(ctx, u(u",,").data(), 2), 0);
}

TEST_F(LexVotes, SignWordAcceptedPastAFullCandidateList) {
  // The searches before left the list at its limit (129 entries, the last add succeeded): a
  // number accepted as a sign word goes in past it, as in the unlimited acceptance, and the
  // page reads on (the refused add failed the whole page).
  ASSERT_EQ(lex_candidates_create(ctx), 0);
  const uint8_t code = 0;
  // Each add must succeed, so the list holds exactly 129 entries before the word is tried.
  for (int32_t i = 0; i < 129; ++i) ASSERT_EQ(lex_add_candidate(ctx, &code, 1, 0x80), 0) << i;
  auto b = std::make_unique<WordBuffer>();
  b->length = 2;
  // Builds the word "12": each cell gets one designated choice with a single plain-sign reading,
  // '1' + 0 and then '1' + 1.
  for (int32_t p = 0; p < 2; ++p) {
    ElementChoices& ch = b->cells[p].choices;
    ch.designated_flag = 1;
    ch.try_count = 1;
    ChoiceReading& r = ch.readings[0];
    r.flags = rflag::kPlainSign;
    r.code_count = 1;
    r.text[0] = r.lower[0] = static_cast<UCOD>('1' + p);
  }
  EXPECT_EQ(lex_accept_signs(ctx, nullptr, b.get(), 0), 1);
  EXPECT_EQ(s->candidate_count, 130);
  EXPECT_EQ(s->candidate_unlimited, 0);
  lex_candidates_free(ctx);
}

TEST_F(LexVotes, CandidateClass) {
  // Only the low three bits are squared: 8 and 16 reduce to 0, and 2 | 8 adds 4 just as a plain 2
  // does.
  const uint8_t zero[3] = {0, 8, 16}, mixed[4] = {1, 2, 3, 2 | 8};  // variants do not count
  EXPECT_EQ(lex_candidate_class(zero, 3), 0);
  EXPECT_EQ(lex_candidate_class(mixed, 4), 2);  // (1 + 4 + 9 + 4) / 4 = 4
  // (49 + 49) / 2 = 49, whose root is 7.
  const uint8_t sevens[2] = {7, 7};
  EXPECT_EQ(lex_candidate_class(sevens, 2), 7);
  EXPECT_EQ(lex_candidate_class(nullptr, 0), 0);
}

TEST_F(LexVotes, MatchWeights) {
  s->param_block_a[17] = 5;
  s->param_block_a[19] = 0;
  s->param_block_a[25] = 0;
  struct Case {
    // With 5 in entry 17 the weight loses about 51 a code and reaches 0 at length 5; length 9
    // shows that it stays there.
    int32_t length, weight;
  } shipped[] = {{0, 255}, {1, 204}, {2, 153}, {4, 50}, {5, 0}, {9, 0}};
  for (const Case& c : shipped) EXPECT_EQ(lex_length_weight(ctx, c.length), c.weight) << c.length;
  s->param_block_a[17] = 10;
  s->param_block_a[19] = 4;
  s->param_block_a[25] = 1;
  // Integer division makes this 255 - 1 = 254.
  EXPECT_EQ(lex_length_weight(ctx, 2), 255 - (2 + 4) / 4);
  // 256 * 2 / 6 is cut to 85, so the expected weight is 255 - 85 - 2 = 168.
  EXPECT_EQ(lex_length_weight(ctx, 6), 255 - ((3 - 2 + 255) * 2 / 6) - 2);
}

TEST_F(LexVotes, LongestMatchWithoutLexicon) {
  // Starting at 0 proves that the 255 checked below was written by the call that returned -1.
  uint8_t w = 0;
  EXPECT_EQ(lex_longest_match(nullptr, u(u"ab").data(), &w), -1);
  EXPECT_EQ(w, 255);
  EXPECT_EQ(lex_longest_match(ctx, u(u"...").data(), &w), 3) << "nothing but signs";
  EXPECT_EQ(w, 255);
  EXPECT_EQ(lex_longest_match(ctx, u(u"word").data(), &w), 0) << "no lexicon attached";
  EXPECT_EQ(lex_match_weight(ctx, 7), 1);
  // The same calls now change their answers: the match weight goes from 1 to the 7 passed in, and
  // "..." from 3 codes to 0.
  s->options |= kDecOptNoOwnLexicon;
  EXPECT_EQ(lex_match_weight(ctx, 7), 7);
  EXPECT_EQ(lex_longest_match(ctx, u(u"...").data(), &w), 0) << "lexicon checking off";
  s->options &= static_cast<uint16_t>(~kDecOptNoOwnLexicon);
  EXPECT_EQ(lex_match_weight(nullptr, 7), 0);
}

}  // namespace
