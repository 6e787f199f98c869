// UCOD string operations and class predicates over the generated decision data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/decision/dec_strings.h"
#include "engine/decision/dec_tables.h"
#include "engine/decision/dec_testing.h"
#include "engine/testing/error_capture.h"

namespace {

// Checks the string operations and predicates on literal strings, with a decision context opened
// over generated data. The fixture opens a run with language index 3 before each test and closes
// it afterwards; a test that needs another language calls close and then open with a new index.
// Test strings come from u, which leaves a terminating 0 in the vector, so data() can be passed
// straight to the routines. Predicates sharing one signature are driven from a table, while those
// that depend on a lexicon, a count or the allowed set get their own steps.
std::vector<UCOD> u(const std::u16string& s) { return dectest::ucod(s); }

class DecStrings : public ::testing::Test {
 protected:
  // Index 3 lets the elision row of the predicate table run without reopening.
  void SetUp() override { open(3); }
  void TearDown() override { close(); }
  void open(int32_t language) {
    ctx = dectest::open_run(st, language);
    ASSERT_NE(ctx, nullptr);
  }
  void close() { dectest::close_run(ctx); }
  zeltest::ErrorCapture errors;
  dectest::Store st{dectest::generated_data()};
  DecisionContext* ctx = nullptr;
};

TEST_F(DecStrings, StringOperations) {
  // The 0x7777 filling makes a write beyond the requested codes visible, which the check of buf[1]
  // below relies on.
  std::vector<UCOD> abc = u(u"abc"), buf(8, 0x7777);
  EXPECT_EQ(ustr_len(abc.data()), 3);
  EXPECT_EQ(ustr_len(nullptr), 0);
  EXPECT_EQ(ustr_copy_n(buf.data(), abc.data(), 0), buf.data());
  EXPECT_EQ(buf[0], 'a');
  EXPECT_EQ(buf[1], 0x7777) << "n = 0 copies one code and no terminator";
  EXPECT_EQ(ustr_copy(nullptr, abc.data()), nullptr);
  EXPECT_EQ(ustr_span_to_any(abc.data(), nullptr), 3);
  std::vector<UCOD> set = u(u"xc");
  EXPECT_EQ(ustr_span_to_any(abc.data(), set.data()), 2);
  EXPECT_EQ(ustr_span_to_any(nullptr, set.data()), 0);
  EXPECT_EQ(ustr_find_any(abc.data(), set.data()), abc.data() + 2);
  EXPECT_EQ(ustr_find_code(abc.data(), 0), nullptr) << "the terminator is never found";
  std::vector<UCOD> bc = u(u"bc");
  EXPECT_EQ(ustr_find(abc.data(), bc.data()), abc.data() + 1);
  // The c matches at index 2, then d meets the terminator, so the search has to end with null
  // rather than run on.
  std::vector<UCOD> cd = u(u"cd");
  EXPECT_EQ(ustr_find(abc.data(), cd.data()), nullptr);
  EXPECT_EQ(ustr_differ(abc.data(), abc.data()), 0);
  EXPECT_EQ(ustr_differ(abc.data(), bc.data()), 1);
  EXPECT_EQ(ustr_differ(nullptr, nullptr), 1);
  std::vector<UCOD> room = u(u"ab");
  // The vector starts with three entries, two codes and the 0; growing it to eight gives the
  // append room for four codes and the new terminator.
  room.resize(8);
  UCOD* tail = ustr_append(room.data(), bc.data());
  EXPECT_EQ(tail, room.data() + 2);
  EXPECT_EQ(std::vector<UCOD>(room.begin(), room.begin() + 5), u(u"abbc"));
  // Memory order: on the little-endian machines the low byte decides first.
  const UCOD x[] = {0x0102, 0}, y[] = {0x0201, 0};
  EXPECT_EQ(ustr_compare_n(x, y, 1), 1);
  EXPECT_EQ(ustr_compare_n(x, x, 1), 0);
  EXPECT_EQ(ustr_compare_n(nullptr, x, 1), 1);
  std::vector<UCOD> a1 = u(u"Abc"), a2 = u(u"abc"), a3 = u(u"abcd");
  EXPECT_EQ(ustr_differ_folded(ctx, a1.data(), a2.data()), 0);
  EXPECT_EQ(ustr_differ_folded(ctx, a2.data(), a3.data()), 1) << "both must end together";
}

TEST_F(DecStrings, ClassPredicates) {
  using Pred = int32_t (*)(DecisionContext*, const UCOD*);
  // Each row has to fit the Pred signature, so predicates that take no context or return a count
  // are tested elsewhere. The rows with empty text pin opposite answers: an all-test gives 1, the
  // has- and ends-tests give 0.
  const struct {
    const char* name;
    Pred pred;
    std::u16string text;
    int32_t want;
  } cases[] = {
      {"all_upper empty", cc_all_upper, u"", 1},
      {"ends_with_letter empty", cc_ends_with_letter, u"", 0},
      {"all_upper", cc_all_upper, u"AB\u00C9", 1},
      {"all_upper mixed", cc_all_upper, u"ABc", 0},
      {"all_lower cyrillic", cc_all_lower, u"\u0436\u0443\x03", 1},
      {"all_letters stroke", cc_all_letters, u"a\x01z", 1},
      {"all_letters digit", cc_all_letters, u"a1", 0},
      {"all_digits", cc_all_digits, u"0123", 1},
      {"all_punct", cc_all_punct, u".,;", 1},
      {"has_other_sign", cc_has_other_sign, u"ab+", 1},
      {"has_other_sign empty", cc_has_other_sign, u"", 0},
      {"signs_no_letters", cc_signs_no_letters, u"12%", 1},
      {"signs_no_letters digits", cc_signs_no_letters, u"12", 0},
      {"inner aB", cc_has_inner_case_change, u"aB", 1},
      {"inner Ab", cc_has_inner_case_change, u"Ab", 0},
      {"inner ABc", cc_has_inner_case_change, u"ABc", 0},
      {"inner AbC", cc_has_inner_case_change, u"AbC", 1},
      {"bad mix McDONALD", cc_has_bad_case_mix, u"McDONALD", 1},
      {"bad mix e-Mail", cc_has_bad_case_mix, u"e-Mail", 0},
      {"bad mix l'Etat (fr)", cc_has_bad_case_mix, u"l'Etat", 0},
      {"bad mix ABc", cc_has_bad_case_mix, u"ABc", 1},
      {"capital then lower", cc_capital_then_lower, u"(Ab", 1},
      {"capital then lower aB", cc_capital_then_lower, u"aB", 0},
      {"digit after letter", cc_digit_after_letter, u"a1", 1},
      {"digit after letter 1a", cc_digit_after_letter, u"1a", 0},
      {"letters after opening", cc_letters_after_opening, u"(\u00ABab", 1},
      {"opening after a letter", cc_letters_after_opening, u"a(b", 0},
      {"letters before closing", cc_letters_before_closing, u"ab).", 1},
      {"letter after closing", cc_letters_before_closing, u"a)b", 0},
      {"allowed twins", cc_all_have_allowed_twin, u"cOs", 1},
      {"no twin", cc_all_have_allowed_twin, u"ca", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<UCOD> t = u(c.text);
    EXPECT_EQ(c.pred(ctx, t.data()), c.want);
  }
  // The same word gave 0 in the table under index 3. With index 1 the apostrophe pair is not
  // accepted, so the E after a lower-case l gives 1.
  std::vector<UCOD> etat = u(u"l'Etat");
  // The current run is closed before ctx is overwritten; TearDown then closes the new one.
  close();
  open(1);  // English: the elision does not excuse the capital
  EXPECT_EQ(cc_has_bad_case_mix(ctx, etat.data()), 1);
}

TEST_F(DecStrings, SingleCodesAndWordRulePredicates) {
  std::vector<UCOD> strokes = u(u"lI1l"), mixed = u(u"lIx1");
  // Starting at -1 shows that the count is really written. The four codes of "lI1l" all match,
  // while "lIx1" stops at x after two.
  int32_t n = -1;
  EXPECT_EQ(cc_all_stroke_like(strokes.data(), &n), 1);
  EXPECT_EQ(n, 4);
  EXPECT_EQ(cc_all_stroke_like(mixed.data(), &n), 0);
  EXPECT_EQ(n, 2);
  std::vector<UCOD> e = u(u"");
  EXPECT_EQ(cc_ends_with_hyphen(e.data()), 0);
  EXPECT_EQ(cc_all_stroke_like(e.data(), &n), 0);
  std::vector<UCOD> euro = u(u"\x0C"), stroke = u(u"\x01"), two = u(u"ab");
  EXPECT_EQ(cc_is_money_sign(euro.data()), 1);
  EXPECT_EQ(cc_is_stroke(stroke.data()), 1);
  EXPECT_EQ(cc_is_stroke_like(stroke.data()), 1);
  EXPECT_EQ(cc_is_small_a(two.data()), 0) << "exactly one code";
  std::vector<UCOD> roman = u(u"XIV\x01"), notroman = u(u"XIL");
  EXPECT_EQ(wfix_is_roman_numeral(roman.data()), 1);
  EXPECT_EQ(wfix_is_roman_numeral(notroman.data()), 0);
  // '>' opens a word only in German; '<' closes one there.
  EXPECT_EQ(wfix_is_leading_punct(ctx, '>'), 0);
  EXPECT_EQ(wfix_is_close_bracket(ctx, '<'), 0);
  EXPECT_EQ(wfix_is_trailing_punct(ctx, 187), 1);
  EXPECT_EQ(wfix_is_trailing_punct(ctx, '<'), 0) << "no lexicon of type 2 or 137";
  close();
  open(2);
  EXPECT_EQ(wfix_is_leading_punct(ctx, '>'), 1);
  EXPECT_EQ(wfix_is_open_bracket(ctx, '>'), 1);
  EXPECT_EQ(wfix_is_close_bracket(ctx, '<'), 1);
  // Reconciling two one-code strings with the allowed set.
  std::vector<uint8_t> only_o(kDecCodes, 0);
  // One byte per code, nonzero meaning allowed: only the letter o passes dec_allowed once the
  // control call below has installed the table.
  only_o['o'] = 1;
  ASSERT_EQ(dec_store_control(ctx, 7, reinterpret_cast<intptr_t>(only_o.data())), 0);
  // The digit 0 is not allowed and the letter o is, so b is rewritten from a; the next pair swaps
  // the roles and has its first string changed instead.
  UCOD a[] = {'o', 0}, b[] = {'0', 0};
  EXPECT_EQ(cc_reconcile_allowed(ctx, a, b), 1);
  EXPECT_EQ(b[0], 'o');
  UCOD c[] = {'0', 0}, d[] = {'o', 0};
  EXPECT_EQ(cc_reconcile_allowed(ctx, c, d), 2);
  EXPECT_EQ(c[0], 'o');
  UCOD f[] = {'x', 0}, g[] = {'y', 0};
  EXPECT_EQ(cc_reconcile_allowed(ctx, f, g), 0);
}

}  // namespace
