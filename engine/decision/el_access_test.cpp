// Element accessors on synthetic 572-byte entries: clamped counts and indexes from saved
// banks, text readers and their reports, loose matching, votes and the page-end kinds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/decision/dec_strings.h"
#include "engine/decision/dec_tables.h"
#include "engine/decision/dec_testing.h"
#include "engine/decision/el_access.h"
#include "engine/testing/error_capture.h"

namespace {

// An entry with the given alternative texts (and scores), row 0.
std::vector<uint8_t> entry(const std::vector<std::u16string>& alts, std::vector<uint8_t> scores = {}) {
  std::vector<uint8_t> e(572, 0);
  e[kElKind] = 2;
  e[kElAltCount] = static_cast<uint8_t>(alts.size());
  int32_t u = 0;
  for (const auto& a : alts) {
    for (char16_t c : a) {
      e[kElTexts + 2 * u] = static_cast<uint8_t>(c & 0xFF);
      e[kElTexts + 2 * u + 1] = static_cast<uint8_t>(c >> 8);
      ++u;
    }
    ++u;
  }
  for (size_t i = 0; i < scores.size(); ++i) e[kElScores + i] = scores[i];
  return e;
}

std::u16string str(const UCOD* s) {
  std::u16string out;
  for (; s && *s; ++s) out.push_back(static_cast<char16_t>(*s));
  return out;
}

std::vector<UCOD> u(const std::u16string& s) { return dectest::ucod(s); }

class ElAccess : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx = st.load(1);
    ASSERT_NE(ctx, nullptr);
    errors.clear();  // the warning that no lexicon file is there
    ASSERT_EQ(dec_store_control(ctx, 1, 0), 0);
    std::vector<uint8_t> all(kDecCodes, 1);
    ASSERT_EQ(dec_store_control(ctx, 7, reinterpret_cast<intptr_t>(all.data())), 0);
    DecisionState* s = dec_state_lock(ctx);
    ASSERT_EQ(dec_block_alloc(ctx, &s->element_stats, 4 * sizeof(ElementStats)), 0);
    ASSERT_EQ(dec_block_alloc(ctx, &s->element_counts, 4 * sizeof(ElementCounts)), 0);
    s->element_rows = 4;
  }
  void TearDown() override {
    dec_block_free(ctx, &ctx->state->element_stats);
    dec_block_free(ctx, &ctx->state->element_counts);
    ctx->state->element_rows = 0;
    dec_state_unlock(ctx);
    dec_store_control(ctx, 2, 0);
  }
  zeltest::ErrorCapture errors;
  dectest::Store st{dectest::generated_data()};
  DecisionContext* ctx = nullptr;
};

TEST_F(ElAccess, CountsAndIndexesFromASavedBankAreClamped) {
  std::vector<uint8_t> e = entry({u"a", u"b", u"c"});
  e[kElAltCount] = 200;        // damaged count
  e[kElCurAlt] = 99;           // current alternative beyond the alternatives
  e[kElShortlistLen] = 50;     // shortlist length beyond 4
  e[kElShortlist + 3] = 77;    // shortlist entry beyond the alternatives
  e[kElSizeShift] = 40;        // shift beyond any glyph
  for (int32_t i = 0; i < kElTextUnits; ++i) e[kElTexts + 2 * i] = 'x';  // no terminator at all
  EXPECT_EQ(el_alt_count(e.data()), 8);
  EXPECT_EQ(el_cur_alt(e.data()), 7);
  EXPECT_EQ(el_shortlist_len(e.data()), 4);
  EXPECT_EQ(el_shortlist_item(e.data(), 3), 7);
  EXPECT_LE(el_width(e.data()), 0xFFFF << 8);
  const UCOD* t = el_alt_text(ctx, e.data(), 7);
  EXPECT_LE(ustr_len(t), kElTextUnits - 1) << "texts end inside their area";
  EXPECT_EQ(el_find_alt_loose(ctx, e.data(), u(u"xy").data()), 7);
  EXPECT_TRUE(errors.reports().empty());
}

TEST_F(ElAccess, TextReadersReportAndClamp) {
  std::vector<uint8_t> e = entry({u"rn", u"m", u"nn"});
  EXPECT_EQ(str(el_alt_text(ctx, e.data(), 8)), u"nn");
  EXPECT_TRUE(errors.has_code(0x768));
  errors.clear();
  e[kElCurAlt] = 5;
  EXPECT_EQ(str(el_cur_alt_text(ctx, e.data())), u"nn");
  EXPECT_TRUE(errors.has_code(0x769));
  errors.clear();
  EXPECT_EQ(str(el_alt_text_clamped(ctx, e.data(), 9)), u"nn");
  EXPECT_TRUE(errors.reports().empty());
  e[kElCurAlt] = 1;
  EXPECT_EQ(str(el_cur_text(ctx, e.data())), u"m");
  EXPECT_EQ(el_out_alt(e.data()), 1);
  // No alternatives: the start of the texts, the substitution code after page start.
  std::vector<uint8_t> empty = entry({});
  el_fill_empty(empty.data());
  EXPECT_EQ(str(el_cur_text(ctx, empty.data())), u"\x1F");
  EXPECT_EQ(str(el_alt_text(ctx, empty.data(), 3)), u"\x1F");
  EXPECT_EQ(el_find_alt_loose(ctx, empty.data(), u(u"a").data()), 0);
  EXPECT_EQ(el_find_alt_text(ctx, e.data(), u(u"m").data()), 2);
  EXPECT_EQ(el_find_alt_with_code(ctx, e.data(), 'n'), 3);
  EXPECT_EQ(el_find_alt_by_last_code(ctx, e.data(), 'n'), 1);
}

TEST_F(ElAccess, LooseMatching) {
  const struct {
    std::vector<std::u16string> alts;
    std::vector<uint8_t> shortlist;
    std::u16string text;
    int32_t want;
  } cases[] = {
      {{u"x", u"1"}, {1}, u"l", 1},                // l matches 1 in the shortlist pass
      {{u"xy", u"''"}, {}, u"\"", 1},              // two apostrophes are one double quote
      {{u"Rn", u"rn"}, {}, u"rn", 1},              // an exact text of two codes
      {{u"O", u"a"}, {}, u"0", 0},                 // same length as the current alternative
      {{u"ab", u"\x01"}, {}, u"I", 1},             // I is the stroke code (all alternatives)
      {{u"ab", u"cd"}, {}, u"x", 0},               // none: the current alternative
      {{u"ab", u"cd"}, {1}, u"CD", 1},             // case through the lower map
      {{u"ab", u"o"}, {}, u"\u00B0", 1},           // the degree sign is o
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    std::vector<uint8_t> e = entry(c.alts);
    el_set_shortlist(e.data(), static_cast<int32_t>(c.shortlist.size()), c.shortlist.data());
    EXPECT_EQ(el_find_alt_loose(ctx, e.data(), u(c.text).data()), c.want);
  }
  std::vector<uint8_t> e = entry({u"il", u"Il"});
  EXPECT_EQ(el_alt_match_dotted(ctx, e.data(), u(u"Il").data()), 0) << "the last alternative is examined first";
  std::vector<uint8_t> f = entry({u"Il", u"il"});
  EXPECT_EQ(el_alt_match_dotted(ctx, f.data(), u(u"Il").data()), 2);
  std::vector<uint8_t> g = entry({u"\x01n"});
  EXPECT_EQ(el_alt_match_stroke(ctx, g.data(), u(u"Ink").data()), 2);
  EXPECT_EQ(el_find_alt_loose(ctx, nullptr, u(u"a").data()), -1);
  // Without a context (the zone reader before a language is loaded) case folds by ASCII.
  std::vector<uint8_t> h = entry({u"x", u"ab"});
  EXPECT_EQ(el_find_alt_loose(nullptr, h.data(), u(u"AB").data()), 1);
}

TEST_F(ElAccess, VotesAndCounters) {
  std::vector<uint8_t> e = entry({u"a", u"b"});
  ElementStats* r = el_stats(ctx, e.data());
  ASSERT_NE(r, nullptr);
  r->tally_a[1] = 0xFFFE;
  el_add_alt_vote_a(ctx, e.data(), 1, 1);
  EXPECT_EQ(el_alt_vote_a(ctx, e.data(), 1), 0xFFFE) << "saturating";
  el_add_alt_vote_a(ctx, e.data(), 5, 8);  // index beyond the alternatives: nothing
  el_upd_cur_pair_votes(ctx, e.data(), kElAdd, 3);
  EXPECT_EQ(el_cur_pair_votes(ctx, e.data()), 3);
  EXPECT_EQ(el_flags(e.data()) & kElFlagPairVotes, kElFlagPairVotes);
  el_upd_use_count(e.data(), kElSub, 1);
  EXPECT_EQ(el_use_count(e.data()), 0xFFFF) << "the use count has no floor";
  el_upd_alt_obs_count(e.data(), kElSub, 1, 0);
  EXPECT_EQ(el_alt_obs_count(e.data(), 0), 0) << "others skip a subtraction below zero";
  el_upd_alt_obs_count(e.data(), kElAdd, 2, 0);
  el_upd_alt_obs_sum(e.data(), kElAdd, 5, 0);
  EXPECT_EQ(el_alt_obs_mean(e.data(), 0), 3);
  el_add_sign_count(ctx, e.data(), kElAdd, 171, 2);
  el_add_sign_count(ctx, e.data(), kElAdd, 'x', 9);  // not a counted sign
  EXPECT_EQ(el_sign_count(ctx, e.data(), 171), 2);
  EXPECT_EQ(el_sign_count(ctx, e.data(), 'x'), 0) << "the slash count";
  el_upd_alt_adjust(e.data(), kElSet, 7, 1);
  EXPECT_EQ(el_flags(e.data()) & kElFlagAdjust, kElFlagAdjust);
  el_upd_alt_adjust(e.data(), kElClear, 0, 0);
  EXPECT_EQ(el_alt_adjust(e.data(), 1), 0);
  // Kind 11 -> 4 keeps the shortlist length in the counts row.
  e[kElKind] = 11;
  const uint8_t list[] = {0, 1};
  el_set_shortlist(e.data(), 2, list);
  el_upd_kind(ctx, e.data(), kElSet, 4);
  EXPECT_EQ(el_counts(ctx, e.data())->saved_shortlist_len, 2);
  el_init_bracket_mark(ctx, e.data());
  EXPECT_EQ(el_bracket_mark(ctx, e.data()), 0);
  std::vector<uint8_t> paren = entry({u"("});
  el_init_bracket_mark(ctx, paren.data());
  EXPECT_EQ(el_bracket_mark(ctx, paren.data()), 1);
}

TEST_F(ElAccess, KindsAtThePageEndAndShortlistPick) {
  const struct {
    int32_t kind, listed, want;
  } kinds[] = {{1, 0, 1}, {2, 0, 2}, {3, 0, 3}, {5, 0, 3}, {6, 0, 4}, {10, 1, 10}, {64, 0, 2},
               {129, 0, 4}, {130, 1, 10}, {130, 0, 2}, {131, 0, 2}, {33, 0, 3}, {31, 0, 2}};
  for (const auto& k : kinds) {
    std::vector<uint8_t> e = entry({u"a", u"b"});
    e[kElKind] = static_cast<uint8_t>(k.kind);
    e[kElShortlistLen] = static_cast<uint8_t>(k.listed);
    EXPECT_EQ(el_folded_kind(e.data()), k.want) << k.kind;
  }
  std::vector<uint8_t> e = entry({u"a", u"b", u"c"}, {10, 20, 20});
  e[kElKind] = 10;
  const uint8_t list[] = {1, 2};
  el_set_shortlist(e.data(), 2, list);
  int32_t pick = -1;
  EXPECT_EQ(el_shortlist_pick_text(ctx, e.data(), &pick), nullptr) << "no observations";
  el_upd_alt_obs_count(e.data(), kElAdd, 1, 1);
  el_upd_alt_obs_count(e.data(), kElAdd, 1, 2);
  EXPECT_EQ(str(el_shortlist_pick_text(ctx, e.data(), &pick)), u"b") << "equal scores: the first";
  EXPECT_EQ(pick, 1);
  e[kElScores + 2] = 30;
  EXPECT_EQ(el_shortlist_pick_text(ctx, e.data(), &pick), nullptr);
  e[kElKind] = 2;
  EXPECT_EQ(el_shortlist_pick_text(ctx, e.data(), &pick), nullptr);
  // The user's text replaces the alternatives and fixes the element.
  el_set_user_text(ctx, e.data(), kElSet, u(u"Qu").data());
  EXPECT_EQ(el_alt_count(e.data()), 1);
  EXPECT_EQ(el_is_fixed(e.data()), 1);
  EXPECT_EQ(str(el_alt_text(ctx, e.data(), 0)), u"Qu");
}

}  // namespace
