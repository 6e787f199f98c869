// The lexicon writer: case folding, shared suffixes, capital-only words, and pruning of
// a first character whose words do not fit one trie (read back by the engine's loader).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/lexicon/lex_writer.h"
#include "engine/lexformat/lex_load.h"
#include "engine/lexformat/lex_testing.h"
#include "engine/testing/moving_allocator.h"

namespace {

std::vector<UCOD> u(const std::string& s) { return std::vector<UCOD>(s.begin(), s.end()); }

TEST(LexWriter, FoldsLatinGreekAndCyrillicCase) {
  const std::pair<UCOD, UCOD> cases[] = {{'A', 'a'}, {'z', 'z'}, {192, 224}, {215, 215}, {223, 223}, {304, 'i'},
                                         {321, 322}, {376, 255}, {536, 537}, {913, 945}, {931, 963}, {902, 940},
                                         {1025, 1105}, {1040, 1072}, {1168, 1169}, {'\'', '\''}};
  for (const auto& c : cases) EXPECT_EQ(lexwriter::fold_lower(c.first), c.second) << c.first;
}

TEST(LexWriter, SharesSuffixesAndMarksCapitalOnlyWords) {
  // walking, talking, ... share their "alking" tail; the plain tree would not.
  std::vector<std::pair<std::vector<UCOD>, uint16_t>> keys;
  for (const char* w : {"bake", "baked", "baker", "bakes", "bike", "biked", "biker", "bikes"})
    keys.push_back({u(w), lexfmt::kEnd});
  const std::vector<uint16_t> words = lexwriter::trie_words(keys);
  EXPECT_EQ(0, lex_check_trie(words.data(), static_cast<int32_t>(words.size())));
  // b -> {a, i} -> k (shared) -> e (shared) -> {d, r, s} (shared): 7 distinct nodes.
  EXPECT_LT(words.size(), 24u);
}

TEST(LexWriter, PrunesTheLeastPreferredWordsOfAnOverfullInitial) {
  // Random 8-letter words after 'q' share little: far more than one trie holds.
  std::vector<std::vector<UCOD>> words;
  uint32_t seed = 12345;
  for (int i = 0; i < 9000; ++i) {
    std::string w = "q";
    for (int k = 0; k < 7; ++k) {
      seed = seed * 1103515245u + 12345u;
      w += static_cast<char>('a' + (seed >> 16) % 26);
    }
    words.push_back(u(w));
  }
  words.push_back(u("zebra"));
  lexwriter::Options opt;
  opt.language = opt.lexicon_type = 1;
  lexwriter::Report rep;
  const std::vector<uint8_t> file = lexwriter::build(words, opt, {}, &rep);
  EXPECT_GT(rep.words_pruned, 0);
  EXPECT_EQ(rep.words_kept + rep.words_pruned, rep.words_in);
  EXPECT_LE(rep.largest_trie, lexfmt::kMaxNodeWords);

  zeltest::MovingAllocator::reset();
  lextest::clear_files();
  lextest::put_file("eng.ytr", file);
  {
    lextest::Fixture fx;
    LexEnv env = fx.env();
    ASSERT_EQ(0, lex_load_file(env, 1, nullptr));
    fx.lexicon_count = 1;
    lex_lock_all(env);
    uint16_t ends = 0;
    // The words kept are the most preferred ones: the first of the list.
    for (int i = 0; i < rep.words_kept - 1; ++i) EXPECT_EQ(1, lextest::find_word(fx.lex->slots[0], words[i], &ends)) << i;
    EXPECT_EQ(0, lextest::find_word(fx.lex->slots[0], words[8999], &ends));
    EXPECT_EQ(1, lextest::find_word(fx.lex->slots[0], u("zebra"), &ends));
    lex_unlock_all(env);
    lex_free_all(env);
  }
  EXPECT_EQ(0, zeltest::MovingAllocator::live_blocks());
}

TEST(FormBudget, KeepsTheShortestFormsPerInitialThenTheFirstThatCome) {
  // Budget 4 for 'a': the three forms of two letters and the first of three letters to
  // come; 'b' (counted from "Bo" and "bob") stays within it.
  const std::vector<std::string> stream = {"abcd", "abd", "Bo", "abc", "ab", "ax", "bob", "ay"};
  lexwriter::FormBudget budget(4);
  for (const auto& f : stream) budget.count(static_cast<UCOD>(f[0]), f.size());
  budget.settle();
  EXPECT_EQ(8u, budget.counted());
  std::vector<std::string> kept;
  for (const auto& f : stream)
    if (budget.keep(u(f))) kept.push_back(f);
  EXPECT_EQ((std::vector<std::string>{"abd", "Bo", "ab", "ax", "bob", "ay"}), kept);
  EXPECT_FALSE(budget.admits(u("abc")));  // the one form of three letters is taken
  EXPECT_TRUE(budget.admits(u("az")));
}

}  // namespace
