// Readings, the trie search and its language-group members, the lookup over a lexicon
// slot and the longest match, over small lexicons made by the lexicon writer and elements
// of the word-correction fixture kit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "data/lexicon/lex_writer.h"
#include "engine/records/result_records.h"
#include "engine/decision/dec_state.h"
#include "engine/lexicon/lex_longest.h"
#include "engine/lexicon/lex_readings.h"
#include "engine/lexicon/ng_stats.h"
#include "engine/wordcorrect/word_ops.h"
#include "engine/decision/dec_strings.h"
#include "engine/decision/dec_tables.h"
#include "engine/lexformat/lex_load.h"
#include "engine/lexicon/lex_lookup.h"
#include "engine/lexicon/lex_search.h"
#include "engine/wordcorrect/testing/lex_search_testing.h"
#include "engine/wordcorrect/lex_forms.h"
#include "engine/lexicon/lex_verify.h"
#include "engine/lexicon/lex_votes.h"
#include "engine/wordcorrect/testing/word_fixture.h"

namespace {

using wctest::codes;

using lexsearchtest::kEnglish;
using lexsearchtest::lexicon;

class LexSearch : public ::testing::Test {
 protected:
  void attach(const std::vector<uint8_t>& file) { ASSERT_EQ(lexsearchtest::attach(f, file), 0); }
  WordBuffer* word(const std::vector<std::string>& positions) { return lexsearchtest::word(f, positions); }
  std::set<std::u16string> found(WordBuffer* b) { return lexsearchtest::found(f, b); }

  int32_t lookup(WordBuffer* b, int32_t flags = 0x6008) {
    lex_reset_candidates(f.ctx());
    return lex_lookup_all(f.ctx(), nullptr, b, 0, flags, 0, 0);
  }

  wctest::WordFixture f;
  void SetUp() override { ASSERT_EQ(lex_candidates_create(f.ctx()), 0); }
  ~LexSearch() override {
    if (f.ctx() && f.state()) lex_candidates_free(f.ctx());
  }
};

TEST_F(LexSearch, ReadingsDesignateSignsAndCapVariants) {
  attach(lexicon(2, {"haus", "tuer"}, lexfmt::kOptUmlauts));
  DecisionContext* ctx = f.ctx();
  uint8_t* e = f.entry(f.element("a:10 5:20"));
  ElementChoices* ch = el_choices(ctx, e);
  lex_element_choices(ctx, e, ch);
  EXPECT_EQ(ch->reading_count, 2);
  EXPECT_EQ(ch->designated_flag, 1);
  EXPECT_EQ(ch->designated, 1) << "'5' is the first plain-sign reading";

  struct Case {
    const char* text;
    int32_t variants;
    int32_t k;
    const char16_t* spelled;
  } cases[] = {
      {"u", 2, 1, u"\u00FC"}, {"ue", 10, 9, u"\u00FC\u00EB"}, {"o", 3, 2, u"\u00F8"},
      {"x", 1, 0, u"x"},      {"eeee", 32, 31, nullptr},      {"U", 2, 1, u"\u00FC"},
  };
  for (const Case& c : cases) {
    ElementChoices rec{};
    const std::u16string t = codes(c.text);
    std::vector<UCOD> s(t.begin(), t.end());
    s.push_back(0);
    lex_fill_reading(ctx, s.data(), &rec, 0);
    EXPECT_EQ(rec.readings[0].variant_count, c.variants) << c.text;
    if (!c.spelled) continue;
    UCOD v[20];
    lex_decode(ctx, v, &rec.readings[0], c.k);
    EXPECT_EQ(wctest::str(v), c.spelled) << c.text;
  }
  ElementChoices rec{};
  const UCOD one[2] = {'u', 0};
  lex_fill_reading(ctx, one, &rec, 0);
  UCOD out[4] = {7, 7, 7, 7};
  EXPECT_EQ(lex_decode_candidate(ctx, out, &rec.readings[0], 0), 0);
  EXPECT_EQ(out[0], 7) << "mode 0 writes nothing";
}

TEST_F(LexSearch, EnglishMemberFindsWordsJointsAndEnds) {
  attach(lexicon(1, kEnglish));
  struct Case {
    std::vector<std::string> positions;
    std::set<std::u16string> words;
  } cases[] = {
      {{"c", "a", "t"}, {u"cat"}},
      {{"c:10 r:20", "a:10 o:20 u:30", "t:10 d:20 x:30"}, {u"cat", u"cot", u"cut", u"rod"}},
      {{"(", "c", "a", "t"}, {u"(cat"}},
      {{"c", "a", "t", ".", ")"}, {u"cat.)"}},
      {{"d", "o", "g", "'", "s"}, {u"dog's"}},
      {{"d", "o", "g", "'", "t"}, {}},
      {{"w", "e", "l", "l", "-", "k", "n", "o", "w", "n"}, {u"well-known"}},
      {{"c", "a", "t", "-", "-", "d", "o", "g"}, {u"cat--dog"}},  // a dash typed as two hyphens
      {{"c", "a", "t", "-", "-", "-", "d", "o", "g"}, {}},
      {{"c", "a"}, {}},
      {{"P", "a", "r", "i", "s"}, {u"paris"}},  // spelled as the trie holds it
      {{"p", "a", "r", "i", "s"}, {}},
  };
  for (const Case& c : cases) {
    WordBuffer* b = word(c.positions);
    const int32_t r = lookup(b);
    std::string name;
    for (const auto& p : c.positions) name += p.substr(0, 1);
    EXPECT_EQ(found(b), c.words) << name;
    EXPECT_EQ(r > 0, !c.words.empty()) << name;
    EXPECT_EQ((b->lookup_flags & 0x20) != 0, !c.words.empty()) << name;
  }
}

TEST_F(LexSearch, ModesAndMembers) {
  attach(lexicon(1, kEnglish));
  DecisionContext* ctx = f.ctx();
  // The pattern search has no leading skip.
  WordBuffer* b = word({"(", "c", "a", "t"});
  ASSERT_EQ(lex_prepare_lookup(ctx, b, 0, 0), 1);
  lex_reset_candidates(ctx);
  EXPECT_EQ(lex_search_pattern(ctx, b, 0), 0);
  EXPECT_EQ(lex_search_exact(ctx, b, 0, 0), 1);
  // A one-letter word and a period is not looked up; neither is a position without reading.
  EXPECT_EQ(lookup(word({"c", "."})), 0);
  b = word({"c", "a", "t"});
  b->cells[1].element = static_cast<uint16_t>(f.element("kind=2"));
  EXPECT_EQ(lex_prepare_lookup(ctx, b, 0, 0), 0);
  EXPECT_EQ(b->length, 0);
}

TEST_F(LexSearch, DefaultMemberFinalHyphenOnce) {
  attach(lexicon(9, {"well", "known", "cat"}));  // Norwegian: the default member
  DecisionContext* ctx = f.ctx();
  // The lookup clears the joint flags of a last position (its hyphen is the line-end
  // join's), so the family search is asked directly.
  auto family = [&](WordBuffer* b) {
    lex_reset_candidates(ctx);
    EXPECT_EQ(lex_prepare_lookup(ctx, b, 0, 0), 1);
    return lex_search_family(ctx, b, 0);
  };
  WordBuffer* b = word({"w", "e", "l", "l", "-"});
  EXPECT_EQ(family(b), 1);
  EXPECT_EQ(found(b), std::set<std::u16string>{u"well-"});
  EXPECT_EQ(family(word({"w", "e", "l", "l", "-", "-"})), 0) << "a second final hyphen";
  EXPECT_EQ(family(word({"c", "-", "a", "t"})), 0) << "a hyphen after a node that is no word end";
  EXPECT_EQ(family(word({"w", "e", "l", "l", "-", "c", "a", "t"})), 1) << "a hyphen joint to a new word";
}

TEST_F(LexSearch, FrenchElision) {
  attach(lexicon(3, {"l'", "homme", "arbre", "le"}));
  WordBuffer* b = word({"l'homme"});
  EXPECT_GT(lookup(b), 0) << "an elided form and a word inside one reading";
  b = word({"l", "'", "a", "r", "b", "r", "e"});
  EXPECT_GT(lookup(b), 0) << "the apostrophe position starts a new word";
}

TEST_F(LexSearch, LinkingLetters) {
  attach(lexicon(2, {"arbeit", "haus", "amt"}));
  DecisionContext* ctx = f.ctx();
  LexiconTrie* a = f.state()->lexicons.slots[0].tries['a'];
  LexiconTrie* h = f.state()->lexicons.slots[0].tries['h'];
  ASSERT_NE(a, nullptr);
  ASSERT_NE(h, nullptr);
  const UCOD arbeits[] = {'r', 'b', 'e', 'i', 't', 's', 0}, hauss[] = {'a', 'u', 's', 's', 0}, s[] = {'s', 0};
  const int32_t n = lex_walk_linking(ctx, a, 0, arbeits);
  ASSERT_EQ(n, a->spare_index);
  EXPECT_EQ(a->nodes[n], 0x8000 | 's') << "word plus linking s is a complete first part";
  EXPECT_EQ(lex_walk_linking(ctx, a, n, s), -1) << "no linking letter at the spare node";
  EXPECT_EQ(lex_walk_linking(ctx, h, 0, hauss), -1) << "no linking s after a final s";
  struct Case {
    int32_t type;
    UCOD x, c;
    int32_t links;
  } cases[] = {{2, 't', 's', 1}, {2, 's', 's', 0}, {10, 's', 's', 1}, {10, 'x', 's', 1}, {7, 'x', 's', 0},
               {8, 't', 'e', 1}, {29, 't', 'n', 1}, {1, 't', 's', 0}};
  for (const Case& c : cases) EXPECT_EQ(lex_is_linking_letter(ctx, c.type, c.x, c.c), c.links) << c.type;
}

TEST(LexChecked, ModNinetySevenKeys) {
  auto key_of = [](const std::string& digits) {
    uint64_t n = 0;
    for (char c : digits) n = n * 10 + static_cast<uint64_t>(c - '0');
    return 97 - static_cast<int32_t>(n % 97);
  };
  auto text = [](const std::string& s) {
    std::vector<UCOD> t(s.begin(), s.end());
    t.push_back(0);
    return t;
  };
  const std::string n13 = "1234567890123";
  const int32_t k = key_of(n13);
  char key[3];
  std::snprintf(key, sizeof key, "%02d", k);
  char wrong[8];
  std::snprintf(wrong, sizeof wrong, "%02d", k % 97 + 1);
  EXPECT_EQ(lex_checked_number_ok(text(n13 + key).data()), 1);
  EXPECT_EQ(lex_checked_number_ok(text(n13 + wrong).data()), 0);
  EXPECT_EQ(lex_checked_number_ok(text(n13 + key + "0").data()), 0) << "16 characters";
  EXPECT_EQ(lex_checked_number_ok(text(n13.substr(1) + key).data()), 0) << "14 characters";
  // A key written 07 is read as 7; a multiple of 97 has the key 97.
  std::string seven;
  for (uint64_t v = 1000000000000ull;; ++v) {
    if (97 - static_cast<int32_t>(v % 97) == 7) {
      seven = std::to_string(v);
      break;
    }
  }
  EXPECT_EQ(lex_checked_number_ok(text(seven + "07").data()), 1);
  const std::string multiple = std::to_string(1000000000000ull + (97 - 1000000000000ull % 97));
  EXPECT_EQ(lex_checked_number_ok(text(multiple + "97").data()), 1);
}

TEST_F(LexSearch, LongestMatchCountsAndCompounds) {
  attach(lexicon(1, kEnglish));
  DecisionContext* ctx = f.ctx();
  struct Case {
    const char* s;
    int32_t count;
  } english[] = {{"cat", 3}, {"cat.)", 5}, {"boo", 2}, {"well-known", 10}, {"cat-dog", 7},
                 {"dog's.", 6}, {"cax", 1}, {"xyz", -1}, {"cat/dog", 7}};
  for (const Case& c : english) {
    const std::u16string t = codes(c.s);
    std::vector<UCOD> s(t.begin(), t.end());
    s.push_back(0);
    EXPECT_EQ(lex_prefix_count(ctx, s.data(), 1), c.count) << c.s;
  }
  uint8_t w = 0;
  const UCOD cat[] = {'c', 'a', 't', 0};
  f.state()->param_block_a[17] = 5;
  f.state()->param_block_a[19] = 0;
  f.state()->param_block_a[25] = 0;
  f.state()->match_weight_high = 255;
  f.state()->match_weight_low = 0;
  EXPECT_EQ(lex_longest_match(ctx, cat, &w), 3);
  EXPECT_EQ(w, 255 - (2 + 255) * 3 / 5);
}

TEST_F(LexSearch, CompoundSplitNeedsPartsOfThree) {
  attach(lexicon(2, {"haus", "garten", "tor", "er"}, 0, 1));
  DecisionContext* ctx = f.ctx();
  struct Case {
    const char* s;
    int32_t count;
  } cases[] = {{"hausgarten", 10}, {"haustor", 7}, {"hauser", 3}, {"gartenhaustor", 13}, {"hausgar", 3}};
  for (const Case& c : cases) {
    const std::u16string t = codes(c.s);
    std::vector<UCOD> s(t.begin(), t.end());
    s.push_back(0);
    EXPECT_EQ(lex_prefix_count(ctx, s.data(), 3), c.count) << c.s;
  }
  std::vector<UCOD> huge(1500, 'a');
  huge.push_back(0);
  EXPECT_EQ(lex_prefix_count(ctx, huge.data(), 3), -1) << "a long string gets the plain match";
}

TEST_F(LexSearch, SignWordsAndVotes) {
  attach(lexicon(1, kEnglish));
  WordBuffer* b = word({"1", "2", ".", "5", "%"});
  EXPECT_GT(lookup(b), 0);
  EXPECT_EQ(b->lookup_flags & 0x10, 0x10) << "accepted as a number-and-sign word";
  // Lexicon votes go to the alternative that spells the word.
  b = word({"c", "o:10 a:20", "t"});
  b->votes_wanted = 1;
  lex_reset_candidates(f.ctx());
  EXPECT_GT(lex_lookup_all(f.ctx(), nullptr, b, 0, 0x6008, 1, 0), 0);
  uint8_t* e = f.entry(static_cast<int16_t>(b->cells[1].element));
  EXPECT_EQ(el_alt_obs_count(e, 0), 1) << "cot";
  EXPECT_EQ(el_alt_obs_count(e, 1), 1) << "cat";
  // A last letter merged with the period behind it: the lexicon holds no period, so the
  // reading with it shares the vote of the bare letter; another letter's reading does not.
  b = word({"c", "a", "t.:10 t:20 k.:30"});
  b->votes_wanted = 1;
  lex_reset_candidates(f.ctx());
  EXPECT_GT(lex_lookup_all(f.ctx(), nullptr, b, 0, 0x6008, 1, 0), 0);
  e = f.entry(static_cast<int16_t>(b->cells[2].element));
  EXPECT_EQ(el_alt_obs_count(e, 1), 1) << "t";
  EXPECT_EQ(el_alt_obs_count(e, 0), 1) << "t.";
  EXPECT_EQ(el_alt_obs_count(e, 2), 0) << "k.";
}

TEST_F(LexSearch, CasePairsFollowTheirNeighbours) {
  WordBuffer* b = word({"i:10 I:20", "L"});
  EXPECT_EQ(lex_fix_case_pairs(f.ctx(), b), 1);
  EXPECT_EQ(b->cells[0].text[0], 'I');
  b = word({"I", "l:10 L:20"});
  EXPECT_EQ(lex_fix_case_pairs(f.ctx(), b), 1);
  EXPECT_EQ(b->cells[1].text[0], 'L');
  b = word({"a", "l:10 L:20"});
  EXPECT_EQ(lex_fix_case_pairs(f.ctx(), b), 0);
}

}  // namespace

namespace {

// Stored forms: the word "cot" of a page, its o also read a, looked up with the forms kept.
class LexForms : public ::testing::Test {
 protected:
  explicit LexForms(const wctest::DecisionData& data = wctest::DecisionData::latin()) : f(1, data) {}
  void SetUp() override {
    ASSERT_EQ(lex_candidates_create(f.ctx()), 0);
    ASSERT_EQ(lexsearchtest::attach(f, lexicon(1, kEnglish)), 0);
  }
  ~LexForms() override {
    for (PageWordRecord& r : f.records()) lex_free_forms(f.ctx(), &r);
    if (f.ctx() && f.state()) lex_candidates_free(f.ctx());
  }
  // Replaces the record's stored forms by one form from a lexicon search: its length, a
  // lexicon-search byte and the reading index of each cell.
  void one_form(PageWordRecord& r, const std::vector<uint8_t>& form) {
    lex_free_forms(f.ctx(), &r);
    const DecisionIo* io = dec_io(f.ctx());
    const int32_t n = static_cast<int32_t>(form.size());
    ASSERT_EQ(io->cell_alloc(&r.stored_forms, n + 4), n + 4);
    auto* p = static_cast<uint8_t*>(io->cell_lock(&r.stored_forms));
    const uint16_t used = static_cast<uint16_t>(n + 2);
    std::memcpy(p, &used, 2);
    p[2] = static_cast<uint8_t>(n);
    p[3] = 0x80;
    std::memcpy(p + 4, form.data(), form.size());
    io->cell_unlock(&r.stored_forms);
    r.stored_form_count = 1;
  }
  // Lays out one word, fills its elements' readings and stores its lexicon forms.
  PageWordRecord& stored(const std::string& text, WordBuffer** out) {
    PageWordRecord& r = f.page(text)[0];
    WordBuffer* b = f.buffer();
    wa_word_unpack(f.ctx(), &r, b);
    for (int32_t p = 0; p < b->length; ++p) {
      uint8_t* e = f.entry(static_cast<int16_t>(b->cells[p].element));
      lex_element_choices(f.ctx(), e, el_choices(f.ctx(), e));
    }
    lex_reset_candidates(f.ctx());
    lex_lookup_all(f.ctx(), &r, b, 0, 0x6008 | 0x2000, 0, 0);
    lex_load_readings(f.ctx(), b);
    *out = b;
    return r;
  }
  wctest::WordFixture f;
};

TEST_F(LexForms, OnlyFormsOfCurrentOrShortlistedReadingsAreCollected) {
  f.define("o", "o:10 a:20");
  WordBuffer* b = nullptr;
  PageWordRecord& r = stored("cot", &b);
  EXPECT_EQ(r.stored_form_count, 2) << "cot and cat";
  int32_t other = 0;
  EXPECT_EQ(lex_collect_forms(f.ctx(), &r, b, &other, 1), 1) << "a is neither current nor shortlisted";
  EXPECT_EQ(lex_pick_form(f.ctx(), &r, b), 1);
  EXPECT_EQ(wctest::str(b->cells[1].text), u"o");
  EXPECT_EQ(r.flags_a & 0x500, 0x100u) << "a form from a lexicon search";
}

TEST_F(LexForms, TheSmallestReadingSumWins) {
  f.define("o", "o:10 a:20 short=0,1");
  WordBuffer* b = nullptr;
  PageWordRecord& r = stored("cot", &b);
  EXPECT_EQ(lex_collect_forms(f.ctx(), &r, b, nullptr, 1), 2);
  EXPECT_EQ(lex_pick_form(f.ctx(), &r, b), 1);
  EXPECT_EQ(wctest::str(b->cells[1].text), u"o");
  EXPECT_EQ(f.state()->form_count, 2);
}

TEST_F(LexForms, CorrectionLeavesOutOneCodeAndDigitWords) {
  WordBuffer* b = nullptr;
  PageWordRecord& one = stored("a", &b);
  EXPECT_EQ(lex_correct_with_forms(f.ctx(), &one, b, 1), 0);
  PageWordRecord& digits = stored("c4t", &b);
  EXPECT_EQ(lex_correct_with_forms(f.ctx(), &digits, b, 1), 0);
  // Words of nine codes have no word score; the century ordinals keep their capitals.
  b = lexsearchtest::word(f, {"h", "o", "u", "s", "e", "h", "o", "l", "d"});
  EXPECT_EQ(lex_word_score(f.ctx(), b, 0x80), 0);
  const UCOD xvie[] = {'X', 'V', 'I', 'e', 0}, xviiie[] = {'X', 'V', 'I', 'I', 'I', 'e', 'x', 0};
  EXPECT_EQ(lex_text_is_roman_ordinal(xvie), 1);
  EXPECT_EQ(lex_text_is_roman_ordinal(xviiie), 0);
}

// A correction keeps at least one of the word's best letter readings: a form that replaces
// every letter is refused however many signs around them it keeps ("-h-," read "-b-,").
TEST_F(LexForms, CorrectionKeepsALetterOfTheWord) {
  const struct {
    const char* word;
    std::vector<uint8_t> form;  // reading index per cell
    const char16_t* result;
  } cases[] = {
      {"-x-,", {0, 1, 0, 0}, nullptr},
      {"-xt-,", {0, 1, 0, 0, 0}, u"-at-,"},
      {"-xt-,", {0, 1, 1, 0, 0}, nullptr},
  };
  for (const auto& c : cases) {
    f.define("x", "x:10 a:27");
    f.define("t", "t:10 i:27");
    WordBuffer* b = nullptr;
    PageWordRecord& r = stored(c.word, &b);
    ASSERT_EQ(b->length, static_cast<int32_t>(c.form.size())) << c.word;
    one_form(r, c.form);
    const int32_t got = lex_correct_with_forms(f.ctx(), &r, b, 1);
    if (!c.result) {
      EXPECT_EQ(got, 0) << c.word;
      continue;
    }
    EXPECT_EQ(got, 1) << c.word;
    std::u16string text;
    for (int32_t i = 0; i < b->length; ++i) text += wctest::str(b->cells[i].text);
    EXPECT_EQ(text, c.result) << c.word;
  }
}

// A correction does not replace a letter its element reads with certainty (score 0 or 1)
// by a reading far from the glyph ("apt-get" read as the compound "api-gel"); a letter read
// less surely, or a reading within the lexicon's bound, may still be replaced.
TEST_F(LexForms, CorrectionKeepsASureLetter) {
  const int32_t bound = 3 * dec_param_a(f.ctx(), 20);
  const std::string near = std::to_string(bound);
  const struct {
    std::string x;              // the readings of the word's x
    const char16_t* result;     // after the form "cat", or null when it is refused
  } cases[] = {
      {"x:0 a:27", nullptr},
      {"x:1 a:" + std::to_string(bound + 1), nullptr},
      {"x:2 a:27", u"cat"},
      {"x:0 a:" + near, u"cat"},
  };
  for (const auto& c : cases) {
    f.define("x", c.x);
    WordBuffer* b = nullptr;
    PageWordRecord& r = stored("cxt", &b);
    ASSERT_EQ(b->length, 3) << c.x;
    one_form(r, {0, 1, 0});
    const int32_t got = lex_correct_with_forms(f.ctx(), &r, b, 1);
    std::u16string text;
    for (int32_t i = 0; i < b->length; ++i) text += wctest::str(b->cells[i].text);
    if (!c.result) {
      EXPECT_EQ(got, 0) << c.x;
      EXPECT_EQ(text, u"cxt") << c.x;
    } else {
      EXPECT_EQ(got, 1) << c.x;
      EXPECT_EQ(text, c.result) << c.x;
    }
  }
}

// A correction does not read a stroke as the capital I after a small letter where the
// language has no dotless i: matched without case, the I spells a dotted i the glyph lacks
// ("apt-get" corrected to "apI-gel" for the lexicon's "api"). Where the dotless i is a
// letter, the capital I is its twin and the form is taken.
TEST_F(LexForms, CorrectionTakesNoCapitalIAfterASmallLetter) {
  constexpr UCOD kDotlessI = 0x131;
  const struct {
    std::string x;          // the readings of the word's x
    bool dotless;           // the dotless i allowed
    const char16_t* result;
  } cases[] = {
      {"x:2 I:2", false, u"cxt"},
      {"x:2 i:2", false, u"cit"},
      {"x:2 I:2", true, u"cIt"},
  };
  for (const auto& c : cases) {
    f.allow(kDotlessI, c.dotless);
    f.define("x", c.x);
    WordBuffer* b = nullptr;
    PageWordRecord& r = stored("cxt", &b);
    ASSERT_EQ(b->length, 3) << c.x;
    one_form(r, {0, 1, 0});
    lex_correct_with_forms(f.ctx(), &r, b, 1);
    std::u16string text;
    for (int32_t i = 0; i < b->length; ++i) text += wctest::str(b->cells[i].text);
    EXPECT_EQ(text, c.result) << c.x << " " << c.dotless;
    lex_free_forms(f.ctx(), &r);
  }
}

// A stored form may take a touching pair's other pair outside the shortlist when it differs
// in one letter and scores close ("after" for the joined "ft" read "ff", not "offer").
TEST_F(LexForms, StoredFormTakesACloseOtherLetterPair) {
  const struct {
    const char* pair;  // the element of Q
    int32_t collected;
  } cases[] = {
      {"ff:54 ft:64", 1},
      {"ff:54 ft:70", 1},
      {"ff:54 ft:71", 0},  // too far behind
      {"ff:54 tt:60", 0},  // two letters differ
      {"ff:54 f.:60", 0},  // not a letter pair
      {"f:54 t:60", 0},    // one letter: the shortlist decides
  };
  for (const auto& c : cases) {
    f.define("Q", c.pair);
    WordBuffer* b = nullptr;
    PageWordRecord& r = stored("aQer", &b);
    ASSERT_EQ(b->length, 4) << c.pair;
    one_form(r, {0, 1, 0, 0});
    EXPECT_EQ(lex_collect_forms(f.ctx(), &r, b, nullptr, 1), c.collected) << c.pair;
    lex_free_forms(f.ctx(), &r);
  }
}

// A capitalised word keeps its letters against the forms (a name stays as printed), but for
// a touching pair read as one glyph, which may take another pair its element offers ("ff"
// read for the joined "ft" of "Software").
TEST_F(LexForms, CapitalisedWordCorrectsOnlyATouchingPair) {
  f.define("Q", "ff:10 ft:30");
  f.define("x", "x:10 a:27");
  f.define("O", "O:10 o:12");
  f.define("P", "P:10 p:12");
  const struct {
    const char* word;
    std::vector<uint8_t> form;
    const char16_t* result;  // null: refused
  } cases[] = {
      {"SoQware", {0, 0, 1, 0, 0, 0, 0}, u"Software"},
      {"soQware", {0, 0, 1, 0, 0, 0, 0}, u"software"},
      {"Cxt", {0, 1, 0}, nullptr},
      {"cxt", {0, 1, 0}, u"cat"},
      {"CxQ", {0, 1, 1}, nullptr},  // a single letter changes beside the pair
      // Case changes are taken, but the capital that makes the word capitalised stays.
      {"SOQware", {0, 1, 1, 0, 0, 0, 0}, u"Software"},
      {"Plik", {1, 0, 0, 0}, nullptr},
  };
  for (const auto& c : cases) {
    WordBuffer* b = nullptr;
    PageWordRecord& r = stored(c.word, &b);
    ASSERT_EQ(b->length, static_cast<int32_t>(c.form.size())) << c.word;
    one_form(r, c.form);
    const int32_t got = lex_correct_with_forms(f.ctx(), &r, b, 1);
    std::u16string text;
    for (int32_t i = 0; i < b->length; ++i) text += wctest::str(b->cells[i].text);
    if (!c.result) {
      EXPECT_EQ(got, 0) << c.word;
    } else {
      EXPECT_EQ(got, 1) << c.word;
      EXPECT_EQ(text, c.result) << c.word;
    }
  }
}

// The Latin subset with the capitals Û and Ô and their small letters.
wctest::DecisionData with_marked_capitals() {
  wctest::DecisionData d = wctest::DecisionData::latin();
  const UCOD marked[][3] = {{0xDB, 0xFB, 'U'}, {0xD4, 0xF4, 'O'}};
  for (const auto& pair : marked) {
    const UCOD capital = pair[0], small = pair[1], base = pair[2];
    d.code(capital) = {reading_class::kMarkAbove | reading_class::kAccented, kCcUpper | kCcVowel, small, capital, 0,
                       base, 1, 4, 0};
    d.code(small) = {reading_class::kAscender | reading_class::kAccented, kCcLower | kCcVowel, small, capital, 0,
                     static_cast<UCOD>(base + 32), 3, 4, 0};
  }
  return d;
}

class LexFormsMarked : public LexForms {
 protected:
  LexFormsMarked() : LexForms(with_marked_capitals()) {}
};

// A capitalised word's marked capital gives way to the plain capital of a form where the
// glyph's own scores prefer it ("Ûn" read for "On"), not where they rank it lower.
TEST_F(LexFormsMarked, MarkedCapitalGivesWayToAPlainOneTheGlyphPrefers) {
  f.define("Û", "Û:10 O:4");
  f.define("Ô", "Ô:4 O:10");
  const struct {
    const char* word;
    const char16_t* result;  // null: refused
  } cases[] = {
      {"Ûn", u"On"},
      {"Ôn", nullptr},
  };
  for (const auto& c : cases) {
    WordBuffer* b = nullptr;
    PageWordRecord& r = stored(c.word, &b);
    ASSERT_EQ(b->length, 2) << c.word;
    one_form(r, {1, 0});
    const int32_t got = lex_correct_with_forms(f.ctx(), &r, b, 1);
    std::u16string text;
    for (int32_t i = 0; i < b->length; ++i) text += wctest::str(b->cells[i].text);
    EXPECT_EQ(got, c.result ? 1 : 0) << c.word;
    if (c.result) {
      EXPECT_EQ(text, c.result) << c.word;
    }
  }
}

// A stored form's dotless ı in a word of capitals is its capital I where the element offers
// it ("açıklama" put to "AÇIKLAMA"); a word with a small letter keeps the ı.
TEST_F(LexForms, DotlessIOfAFormInACapitalsWordIsCapital) {
  f.define("I", "\\305;:10 I:20");
  const struct {
    const char* word;
    const char16_t* result;
  } cases[] = {
      {"AIK", u"AIK"},
      {"aIk", u"a\u0131k"},
  };
  for (const auto& c : cases) {
    WordBuffer* b = nullptr;
    PageWordRecord& r = stored(c.word, &b);
    one_form(r, {0, 0, 0});
    lex_apply_form_text(f.ctx(), &r, b, 2);
    std::u16string text;
    for (int32_t i = 0; i < b->length; ++i) text += wctest::str(b->cells[i].text);
    EXPECT_EQ(text, c.result) << c.word;
  }
}

// A correction does not put a tall reading in place of a decided 't' that scores as well
// when the glyph stands clearly below the ascenders of its line ("apt-cache" corrected to
// "apI-cache"); a glyph as tall as the ascenders may still take it.
TEST_F(LexForms, CorrectionKeepsTheTOfAShortGlyph) {
  const struct {
    int16_t height;  // of the 't' (ascenders 30, small letters 20)
    const char16_t* result;
  } cases[] = {{24, u"sat"}, {30, u"sal"}};
  for (const auto& c : cases) {
    f.define("t", "t:0 l:0");
    auto& recs = f.page("sat bad dun hun");
    const std::string letters = "satbaddunhun";
    size_t k = 0;
    for (const auto& w : f.word_chars())
      for (int16_t ch : w) f.set_text(ch, std::string(1, letters[k++]), 0);
    const int16_t t = f.word_chars()[0][2];
    f.set_height(t, c.height);
    f.state()->words.ptr = recs.data();
    f.state()->word_count = static_cast<uint16_t>(recs.size());
    WordBuffer* b = f.buffer();
    wa_word_unpack(f.ctx(), &recs[0], b);
    for (int32_t p = 0; p < b->length; ++p) {
      uint8_t* e = f.entry(static_cast<int16_t>(b->cells[p].element));
      ElementChoices* choices = el_choices(f.ctx(), e);
      lex_element_choices(f.ctx(), e, choices);
      for (int32_t i = 0; i < choices->reading_count && i < kElAlts; ++i)
        for (uint32_t& w : choices->readings[i].class_words) w = wctest::class_word(f.ctx(), choices->readings[i].text);
    }
    lex_load_readings(f.ctx(), b);
    one_form(recs[0], {0, 0, 1});
    lex_correct_with_forms(f.ctx(), &recs[0], b, 1);
    std::u16string text;
    for (int32_t i = 0; i < b->length; ++i) text += wctest::str(b->cells[i].text);
    EXPECT_EQ(text, c.result) << c.height;
    lex_free_forms(f.ctx(), &recs[0]);
  }
}

// A form whose one letter replaces the digit the page reads for its element is not taken
// ("1." read as the abbreviation "l."); with the letter current, or beside another letter,
// it is.
TEST_F(LexForms, ALoneLetterDoesNotReplaceADigitOfThePage) {
  const struct {
    const char* word;
    const char* stroke;  // the element of the word's "1"
    std::vector<uint8_t> form;
    int32_t collected;
  } cases[] = {
      {"1.", "l:0 1:0 cur=1 short=1,0", {0, 0}, 0},
      {"1.", "l:0 1:0 short=0,1", {0, 0}, 1},
      {"a1.", "l:0 1:0 cur=1 short=1,0", {0, 0, 0}, 1},
  };
  for (const auto& c : cases) {
    f.define("1", c.stroke);
    WordBuffer* b = nullptr;
    PageWordRecord& r = stored(c.word, &b);
    ASSERT_EQ(b->length, static_cast<int32_t>(c.form.size())) << c.word;
    one_form(r, c.form);
    EXPECT_EQ(lex_collect_forms(f.ctx(), &r, b, nullptr, 1), c.collected) << c.word << " " << c.stroke;
  }
}

}  // namespace

namespace {

TEST_F(LexForms, ALineEndHyphenJoinsTheNextWord) {
  std::vector<PageWordRecord>& recs = f.page("xx hou-/se yy");  // a word hyphenated at a line end
  ASSERT_EQ(recs.size(), 4u);
  DecisionState* s = f.state();
  s->words.ptr = recs.data();  // the page's word records, as the page run holds them
  s->word_count = static_cast<uint16_t>(recs.size());
  for (PageWordRecord& r : recs) {
    WordBuffer* all = f.buffer();
    wa_word_unpack(f.ctx(), &r, all);
    for (int32_t p = 0; p < all->length; ++p) {
      uint8_t* e = f.entry(static_cast<int16_t>(all->cells[p].element));
      lex_element_choices(f.ctx(), e, el_choices(f.ctx(), e));
    }
  }
  WordBuffer* b = f.buffer();
  wa_word_unpack(f.ctx(), &recs[1], b);
  lex_reset_candidates(f.ctx());
  EXPECT_GT(lex_lookup_all(f.ctx(), &recs[1], b, 0, 0x6008 | 0x2000, 0, 0), 0);
  EXPECT_EQ(b->lookup_flags & 0x08, 0x08) << "found across the line end";
  EXPECT_EQ(recs[1].flags_b & 0x120000, 0x120000u);
  EXPECT_EQ(recs[2].flags_b & 0x40000, 0x40000u);
  ASSERT_GE(recs[1].stored_form_count, 1);
  // The form is longer than the word: its rest goes to the next record.
  b = f.buffer();
  wa_word_unpack(f.ctx(), &recs[1], b);
  recs[1].flags_b |= 0x100000;
  int32_t other = 0;
  EXPECT_EQ(lex_collect_forms(f.ctx(), &recs[1], b, &other, 1), 1);
  EXPECT_EQ(other, 1);
  EXPECT_EQ(lex_apply_longer_form(f.ctx(), &recs[1], b), 1);
  EXPECT_EQ(recs[2].stored_form_count, 1);
  s->words.ptr = nullptr;
  s->word_count = 0;
}

TEST_F(LexForms, LetterPairsConfirmTheNamedElement) {
  WordBuffer* b = lexsearchtest::word(f, {"1", "2", "3"});
  b->confirm_element = b->cells[1].element + 1;
  uint8_t* e = f.entry(static_cast<int16_t>(b->cells[1].element));
  const int32_t before = el_cur_pair_votes(f.ctx(), e);
  ng_confirm_word(f.ctx(), b);
  EXPECT_EQ(el_cur_pair_votes(f.ctx(), e) - before, 3) << "two digit pairs and a digit triple";
}

}  // namespace

namespace {

// One 20-word list read by each language-group member.
TEST_F(LexSearch, MembersDifferInJointsAndRefusedWords) {
  const std::vector<std::string> words = {"l'",   "uomo", "dell'", "arte", "casa", "Paris", "dog",  "cat",  "well",  "known",
                                          "and",  "or",   "it",    "is",   "in",   "on",    "the",  "sole", "mare",  "via"};
  struct Case {
    uint16_t type;
    std::vector<std::string> positions;
    int32_t found;       // the lookup's result
    size_t candidates;   // entries of the list
  } cases[] = {
      {3, {"l'uomo"}, 1, 1},                       // French: an elision inside the first reading
      {5, {"l'uomo"}, 0, 0},                       // Italian elides only between positions
      {5, {"d", "e", "l", "l", "'", "a", "r", "t", "e"}, 1, 1},
      {2, {"p", "a", "r", "i", "s"}, 1, 0},        // refused (capital-only), still reported as found
      {4, {"p", "a", "r", "i", "s"}, 1, 0},
      {11, {"p", "a", "r", "i", "s"}, 0, 0},       // not in the Portuguese member
      {1, {"p", "a", "r", "i", "s"}, 0, 0},
      {1, {"d", "o", "g", "'", "s"}, 1, 1},        // English: apostrophe joint, then the possessive
      {2, {"d", "o", "g", "'", "s"}, 0, 0},        // the German group has no apostrophe joint
      {3, {"w", "e", "l", "l", "/", "c", "a", "t"}, 1, 1},
  };
  for (const Case& c : cases) {
    attach(lexicon(c.type, words));
    WordBuffer* b = word(c.positions);
    lex_reset_candidates(f.ctx());
    ASSERT_EQ(lex_prepare_lookup(f.ctx(), b, 0, 0), 1);
    const int32_t r = lex_search_family(f.ctx(), b, 0);
    EXPECT_EQ(r > 0 ? 1 : 0, c.found) << c.type << " " << c.positions[0];
    EXPECT_EQ(static_cast<size_t>(f.state()->candidate_count), c.candidates) << c.type << " " << c.positions[0];
  }
}

}  // namespace

namespace {

TEST_F(LexSearch, CompoundWordsSplitIntoLexiconWords) {
  attach(lexicon(2, {"haus", "garten", "tor", "arbeit", "amt"}, 0, 1));
  struct Case {
    const char* word;
    int32_t compound;  // found as a compound
  } cases[] = {{"hausgarten", 1}, {"arbeitsamt", 1}, {"gartenhaus", 1}, {"hausxgarten", 0}, {"hauser", 0}};
  for (const Case& c : cases) {
    std::vector<std::string> positions;
    for (const char* p = c.word; *p; ++p) positions.push_back(std::string(1, *p));
    WordBuffer* b = word(positions);
    lex_reset_candidates(f.ctx());
    const int32_t r = lex_lookup_all(f.ctx(), nullptr, b, 0, 0x6008 | 0x0080, 0, 0);
    EXPECT_EQ(r > 0 ? 1 : 0, c.compound) << c.word;
    EXPECT_EQ((b->lookup_flags & 0x02) != 0 ? 1 : 0, c.compound) << c.word;
  }
}

}  // namespace

namespace {

TEST_F(LexSearch, LookupOfAMissingSlotAndDigitMatches) {
  attach(lexicon(1, kEnglish));
  DecisionContext* ctx = f.ctx();
  WordBuffer* b = word({"c", "a", "t"});
  f.state()->current_lexicon = 3;
  EXPECT_EQ(lex_lookup_current(ctx, nullptr, b, 0, 0x6008, 0, 0), -1);
  EXPECT_EQ(f.state()->current_lexicon, 0);
  EXPECT_FALSE(f.errors.reports().empty()) << "reported as a lookup of a slot that is not attached";
  // A string that starts with a digit counts only when matched whole.
  uint8_t w = 0;
  const UCOD cat[] = {'c', 'a', 't', 0}, digit_cat[] = {'1', 'c', 'a', 't', 0};
  EXPECT_EQ(lex_longest_match(ctx, cat, &w), 3);
  EXPECT_EQ(lex_longest_match(ctx, digit_cat, &w), 0);
  EXPECT_EQ(w, 255);
}

// A word the lexicon found through the German umlaut variant of 'a' is spelled with the
// umlaut ("bär" out of the page's "bar"), unless the plain spelling is a word too.
TEST(LexFormSpelling, TakesTheUmlautTheLexiconFoundUnlessThePlainWordIsKnown) {
  wctest::DecisionData d = wctest::DecisionData::latin();
  wctest::CodeRow small = d.code('a'), capital = d.code('A');
  small.lower = 228, small.upper = 196, small.base = 'a', small.twin = 0;
  capital.lower = 228, capital.upper = 196, capital.base = 'a', capital.twin = 0;
  d.code(228) = small;
  d.code(196) = capital;
  const struct {
    std::vector<std::string> words;
    std::vector<std::string> positions;
    const char16_t* spelled;
  } cases[] = {
      {{"b\\228;r", "rot"}, {"b", "a", "r"}, u"b\u00E4r"},
      {{"b\\228;r", "bar"}, {"b", "a", "r"}, u"bar"},
      {{"\\228;rger"}, {"A", "r", "g", "e", "r"}, u"\u00C4rger"},
  };
  for (const auto& c : cases) {
    wctest::WordFixture f(1, d);
    ASSERT_EQ(lex_candidates_create(f.ctx()), 0);
    ASSERT_EQ(lexsearchtest::attach(f, lexicon(2, c.words, lexfmt::kOptUmlauts)), 0);
    WordBuffer* b = lexsearchtest::word(f, c.positions);
    lex_reset_candidates(f.ctx());
    ASSERT_GT(lex_lookup_all(f.ctx(), nullptr, b, 0, 0x6008, 0, 0), 0);
    // The candidate with a variant on the 'a': the cells take its readings and variants.
    const uint8_t* p = static_cast<const uint8_t*>(f.state()->candidates.ptr);
    int32_t at = 0, with_variant = -1;
    for (; at < f.state()->candidate_length; at += p[at] + 2)
      for (int32_t k = 0; k < p[at]; ++k)
        if (p[at + 2 + k] >> 3) with_variant = at;
    ASSERT_GE(with_variant, 0);
    for (int32_t k = 0; k < p[with_variant]; ++k) {
      b->cells[k].reading_index = static_cast<int16_t>(p[with_variant + 2 + k] & 7);
      b->cells[k].variant_number = static_cast<int16_t>(p[with_variant + 2 + k] >> 3);
    }
    lex_load_variant_texts(f.ctx(), b);
    std::u16string text;
    for (int32_t k = 0; k < b->length; ++k) text += wctest::str(b->cells[k].text);
    EXPECT_EQ(text, c.spelled);
    lex_candidates_free(f.ctx());
  }
}

// The fills of a gap make whole lexicon words; where none does, a lexicon of compounds gives
// those that end a first part before a lexicon word, or before a linking s and one.
TEST_F(LexSearch, GapFillsEndACompoundsFirstPart) {
  const struct {
    uint8_t compound;
    const char *prefix, *suffix;
    std::set<std::u16string> fills;
  } cases[] = {
      {1, "ar", "eit", {u"b"}},           // a whole word
      {1, "ar", "eitsamt", {u"b"}},       // arbeit -s- amt
      {1, "hau", "garten", {u"s"}},       // haus garten
      {1, "ga", "tenhaus", {u"r"}},       // garten haus
      {1, "ga", "tenxhaus", {}},          // x links nothing
      {0, "ar", "eitsamt", {}},           // no compounds
  };
  for (const auto& c : cases) {
    attach(lexicon(2, {"arbeit", "amt", "haus", "garten"}, 0, c.compound));
    std::vector<UCOD> prefix(c.prefix, c.prefix + std::strlen(c.prefix));
    std::vector<UCOD> suffix(c.suffix, c.suffix + std::strlen(c.suffix));
    prefix.push_back(0), suffix.push_back(0);
    std::set<std::u16string> got;
    for (const auto& fill : lex_gap_fills(f.ctx(), prefix.data(), suffix.data(), 3, 64))
      got.emplace(fill.begin(), fill.end());
    EXPECT_EQ(got, c.fills) << c.prefix << "_" << c.suffix << " " << int(c.compound);
  }
}

}  // namespace
