// Loading binary lexicons: builder-to-reader round trip, the fallbacks, damaged tries and
// sections, truncated files, and a failed load that must leave earlier slots alone.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "data/lexicon/lex_writer.h"
#include "engine/lexformat/lex_load.h"
#include "engine/lexformat/lex_testing.h"
#include "engine/lexformat/ng_tables.h"
#include "engine/testing/error_capture.h"
#include "engine/testing/moving_allocator.h"

namespace {

// Checks the loader end to end: files are built in memory by the lexicon writer, served under a
// file name, loaded into a slot and then searched or inspected. Damaged input is made by handing
// raw node words to with_tries or by cutting and patching the bytes of a good file. Searches run
// between the lock and unlock walks, because the slot's pointers are null otherwise. The shared
// fixture checks after each test that no memory block or file handle is left over.
std::vector<UCOD> u(const std::string& s) { return std::vector<UCOD>(s.begin(), s.end()); }

// The initials cover well over the ten letters the loader asks for, so checking stays on. "Paris"
// exists with a capital alone, while "Bill" and "bill" meet in one folded entry.
const char* const kWords[] = {"the", "cat", "sat", "on", "mat", "dog", "eats", "fish", "go", "home", "in",
                              "jam", "kite", "lamp", "nose", "pen", "quiet", "run", "tree", "up", "very",
                              "wet", "yes", "zoo", "Paris", "Bill", "bill", "don't", "well-known", "a", "I"};

std::vector<uint8_t> english(bool triples = true, std::vector<lexwriter::WordScore> scores = {}) {
  std::vector<std::vector<UCOD>> words;
  for (const char* w : kWords) words.push_back(u(w));
  lexwriter::Options opt;
  opt.language = opt.lexicon_type = 1;
  opt.triples = triples;
  return lexwriter::build(words, opt, scores, nullptr);
}

void put16(std::vector<uint8_t>& f, uint32_t v) {
  f.push_back(static_cast<uint8_t>(v >> 8));
  f.push_back(static_cast<uint8_t>(v));
}

// A file whose tries are given as plain node words (enciphered here).
std::vector<uint8_t> with_tries(const std::map<int, std::vector<uint16_t>>& tries) {
  lexwriter::Options opt;
  opt.lexicon_type = 1;
  std::vector<uint8_t> f = lexwriter::build_empty(opt);
  // An empty lexicon ends with its bitmap, so the last 160 bytes are the bitmap and tries can be
  // appended directly.
  const size_t bitmap = f.size() - lexfmt::kBitmapSize;
  // The map iterates in ascending character order, the order in which the reader walks the bitmap;
  // tries in another order would be taken for the wrong characters.
  for (const auto& t : tries) {
    f[bitmap + static_cast<size_t>(t.first >> 3)] |= static_cast<uint8_t>(1 << (t.first & 7));
    put16(f, static_cast<uint32_t>(t.second.size()));
    put16(f, static_cast<uint32_t>(t.second.size() + 2));
    std::vector<uint8_t> b;
    for (uint16_t w : t.second) put16(b, w);
    LexCipher c{};
    lex_cipher_start(&c);
    lex_encipher(&c, b.data(), static_cast<int32_t>(t.second.size()));
    f.insert(f.end(), b.begin(), b.end());
  }
  return f;
}

class LexLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    zeltest::MovingAllocator::reset();
    lextest::clear_files();
  }
  void TearDown() override {
    // Frees the slots below lexicon_count, so a test that loads without counting must end with
    // that slot already empty, or the block check fails.
    lex_free_all(fx.env());
    EXPECT_EQ(0, zeltest::MovingAllocator::live_blocks());
    EXPECT_EQ(0, lextest::open_count());
  }
  // Loads into the next slot and counts it, as the attach does.
  int32_t attach(int32_t language, const char* name = nullptr) {
    const int32_t r = lex_load_file(fx.env(), language, name);
    // Counted even after a failure: the slot number is used up and the next load goes into the
    // slot behind it.
    ++fx.lexicon_count;
    return r;
  }
  int32_t find(int slot, const std::string& w, uint16_t* ends) {
    return lextest::find_word(fx.lex->slots[slot], u(w), ends);
  }
  lextest::Fixture fx;
  zeltest::ErrorCapture errors;
};

TEST_F(LexLoad, EveryWordOfTheListIsFoundAndNoOther) {
  lextest::put_file("eng.ytr", english());
  ASSERT_EQ(0, attach(1));
  EXPECT_EQ(0, fx.options & (kOptNoOwnLexicon | kOptElementTextsOnly));
  const LexiconSlot& s = fx.lex->slots[0];
  EXPECT_EQ(1, s.lexicon_type);
  EXPECT_EQ(kDecodePlain, s.decoder);
  EXPECT_EQ(0, fx.lex->nop_lexicon);
  EXPECT_TRUE(fx.lex->ngrams[0].triple_count > 0);
  lex_lock_all(fx.env());
  uint16_t ends = 0;
  for (const char* w : kWords) {
    std::string k = w;
    // Trie codes are folded to lower case and capitals survive in the end bits, so the search key
    // is folded too.
    for (char& ch : k) ch = static_cast<char>(lexwriter::fold_lower(static_cast<UCOD>(ch)));
    EXPECT_EQ(1, find(0, k, &ends)) << w;
  }
  // Capital-only words end with bit 14; a word with a lower-case form with bit 15.
  find(0, "paris", &ends);
  EXPECT_EQ(lexfmt::kEndCapital, ends);
  find(0, "bill", &ends);
  EXPECT_EQ(lexfmt::kEnd, ends);
  find(0, "i", &ends);
  EXPECT_EQ(lexfmt::kEndCapital, ends);
  // Covers prefixes of words, words with a letter too many, and initials that have a trie but are
  // no word themselves.
  for (const char* w : {"th", "cats", "dogs", "zo", "parisx", "b", "q"}) EXPECT_EQ(0, find(0, w, &ends)) << w;
  lex_unlock_all(fx.env());
  EXPECT_EQ(nullptr, fx.lex->slots[0].tries['t']);
  // Locking again finds the moved blocks.
  lex_lock_all(fx.env());
  EXPECT_EQ(1, find(0, "tree", &ends));
  lex_unlock_all(fx.env());
}

TEST_F(LexLoad, FallsBackToTheNopLexiconOrToElementTextsOnly) {
  lexwriter::Options opt;
  lextest::put_file("nop.ytr", lexwriter::build_empty(opt));
  lextest::put_file("grm.ytr", {0, 2, 0});  // fewer than 4 bytes: as if missing
  // Language 2 leads to the three-byte "grm.ytr", which the four-byte probe rejects, so the loader
  // goes on to "nop.ytr".
  EXPECT_EQ(0, attach(2));
  EXPECT_EQ(kOptNoOwnLexicon, fx.options & kOptNoOwnLexicon);
  EXPECT_EQ(1, fx.lex->nop_lexicon);

  lextest::clear_files();
  fx.options = 0;
  EXPECT_EQ(-1, attach(1));
  EXPECT_EQ(kOptElementTextsOnly, fx.options & kOptElementTextsOnly);
  EXPECT_EQ(0, fx.lex->nop_lexicon);
  EXPECT_TRUE(errors.has_code(kWarnNoLexicon));
}

TEST_F(LexLoad, FewLetterInitialsSwitchCheckingOff) {
  // '1' is code 49 and does not count as a letter, which leaves 'a' and 'b': 2 initials against
  // the 10 required.
  std::vector<std::vector<UCOD>> words = {u("123"), u("abc"), u("bcd")};
  lexwriter::Options opt;
  lextest::put_file("eng.ytr", lexwriter::build(words, opt, {}, nullptr));
  EXPECT_EQ(0, attach(1));
  EXPECT_EQ(kOptNoOwnLexicon, fx.options & kOptNoOwnLexicon);
}

TEST_F(LexLoad, WordScoresOfTheLastLexiconAreCounted) {
  lextest::put_file("eng.ytr", english(true, {{u("the"), 900}, {u("cat"), 40}}));
  lextest::put_file("plain.ytr", english(false));
  ASSERT_EQ(0, attach(1));
  EXPECT_EQ(1, fx.lex->word_score_lexicons);
  EXPECT_EQ(2, fx.lex->slots[0].word_score_count);
  lex_lock_all(fx.env());
  const uint16_t* r = fx.lex->slots[0].word_scores;
  EXPECT_EQ(u("cat"), std::vector<UCOD>(r, r + 3));  // sorted: "cat" before "the"
  // A record is 9 codes and a score, so the scores stand at units 9 and 19.
  EXPECT_EQ(40, r[9]);
  EXPECT_EQ(900, r[19]);
  lex_unlock_all(fx.env());
  ASSERT_EQ(0, attach(1, "plain.ytr"));  // ends right after its tries
  // The counter was reset by the second load, although slot 0 still holds its two scores.
  EXPECT_EQ(0, fx.lex->word_score_lexicons);
  EXPECT_EQ(0, fx.lex->ngrams[1].triple_count);
}

TEST_F(LexLoad, DamagedTriesAreDroppedWithAWarning) {
  const uint16_t a = 'a', b = 'b', c1 = 1 << 11, c2 = 2 << 11, end = lexfmt::kEnd;
  // The first word of a trie is the initial itself. 'b' refers to 9 in a 4-word array; in 'c' node
  // 2 names itself; in 'e' the leaf at 2 looks for its zero at 3, which is outside the 3 words.
  lextest::put_file("eng.ytr", with_tries({
      {'a', {static_cast<uint16_t>(a | c1), 2, static_cast<uint16_t>(b | end), 0}},  // sound: "ab"
      {'b', {static_cast<uint16_t>(b | c1), 9, static_cast<uint16_t>(a | end), 0}},  // reference past N
      {'c', {static_cast<uint16_t>('c' | c1), 2, static_cast<uint16_t>(a | c1), 2}},  // cycle
      {'d', {static_cast<uint16_t>('d' | c2), 3}},                                   // count runs past N
      {'e', {'e', 2, static_cast<uint16_t>(a | end)}},                                // child list runs off the end
      {'f', {}},                                                                      // no root
  }));
  ASSERT_EQ(0, attach(1));
  const LexiconSlot& s = fx.lex->slots[0];
  EXPECT_NE(kEmptyCell, s.trie_cells['a']);
  for (int ch : {'b', 'c', 'd', 'e', 'f'}) EXPECT_EQ(kEmptyCell, s.trie_cells[ch]) << static_cast<char>(ch);
  int warned = 0;
  for (const auto& r : errors.reports()) warned += r.code == kWarnBadTrie && r.severity == 0;
  // Five warnings show that reading went on after each dropped trie.
  EXPECT_EQ(5, warned);
  lex_lock_all(fx.env());
  uint16_t ends = 0;
  EXPECT_EQ(1, find(0, "ab", &ends));
  lex_unlock_all(fx.env());
}

TEST_F(LexLoad, TruncatedFilesFailWithTheFieldsWarning) {
  const std::vector<uint8_t> full = english();
  const int32_t pairs = full[22] << 8 | full[23];
  const int32_t table = 24 + 6 * pairs;
  // The lengths cut inside or just before the field named by the warning: the header runs from 2
  // to 17, so 18 bytes end where the type begins. table + 1800 is 8 bytes into the bitmap, after
  // 1792 bytes of code table. The last case leaves 3 of the 4 size bytes of the first trie, and a
  // failed trie read has no warning of its own.
  const struct {
    size_t keep;
    int32_t warning;
  } cases[] = {{5, kWarnHeader}, {18, kWarnType}, {20, kWarnCyrillic}, {21, kWarnGreek}, {22, kWarnPairCount},
               {static_cast<size_t>(table + 100), kWarnCodeTable}, {static_cast<size_t>(table + 1800), kWarnBitmap},
               {static_cast<size_t>(table + 1792 + 160 + 3), 0}};
  for (const auto& k : cases) {
    errors.clear();
    lextest::put_file("eng.ytr", std::vector<uint8_t>(full.begin(), full.begin() + static_cast<long>(k.keep)));
    // Called without attach, so each round reuses slot 0 and TearDown has nothing to free.
    EXPECT_EQ(-1, lex_load_file(fx.env(), 1, nullptr)) << k.keep;
    if (k.warning) {
      EXPECT_TRUE(errors.has_code(k.warning)) << k.keep;
    }
    EXPECT_EQ(kEmptyCell, fx.lex->slots[0].trie_cells['t']);
    EXPECT_EQ(0, zeltest::MovingAllocator::live_blocks()) << k.keep;
  }
}

TEST_F(LexLoad, AFailedLoadFreesOnlyItsOwnSlot) {
  lextest::put_file("eng.ytr", english());
  std::vector<uint8_t> bad = english();
  bad.resize(bad.size() - 1);  // the triple section loses its closing 'i'
  lextest::put_file("bad.ytr", bad);
  ASSERT_EQ(0, attach(1));
  EXPECT_EQ(-1, attach(1, "bad.ytr"));
  EXPECT_TRUE(errors.has_code(kWarnNgrams));
  EXPECT_EQ(kEmptyCell, fx.lex->slots[1].trie_cells['t']);
  EXPECT_EQ(0, fx.lex->ngrams[1].triple_count);
  EXPECT_GT(fx.lex->ngrams[0].triple_count, 0);
  lex_lock_all(fx.env());
  uint16_t ends = 0;
  EXPECT_EQ(1, find(0, "cat", &ends));
  lex_unlock_all(fx.env());
}

TEST_F(LexLoad, UnsoundTripleSectionsAreRefused) {
  const std::vector<uint8_t> full = english();
  // Find the section: 'p', T, S, P right after the section byte.
  size_t p = full.size();
  while (p > 0 && !(full[p - 1] == lexfmt::kHasNgrams && full[p] == lexfmt::kNgramTag)) --p;
  ASSERT_GT(p, 0u);
  const size_t head = p + 1;  // T at head, S at head + 2, P at head + 3
  const int32_t t = full[head] << 8 | full[head + 1];
  // Skips T, S and P (2 + 1 + 2 bytes), the 11-byte triples and a table of 1024 two-byte entries.
  // The high byte 0xFF written there makes the number at least 65280.
  const size_t starts = head + 5 + 11 * static_cast<size_t>(t) + 2 * 1024;
  const std::function<void(std::vector<uint8_t>&)> patches[] = {
      [&](std::vector<uint8_t>& f) { f[head + 2] = 12; },                      // record size 12
      [&](std::vector<uint8_t>& f) { f[head + 3] = 0x03; f[head + 4] = 0xFF; },  // 1023 buckets
      [&](std::vector<uint8_t>& f) { f[head] = 0; f[head + 1] = 0; },           // no triples
      [&](std::vector<uint8_t>& f) { f[starts] = 0xFF; },                       // a bucket past T
  };
  for (const auto& patch : patches) {
    std::vector<uint8_t> f = full;
    patch(f);
    lextest::put_file("eng.ytr", f);
    errors.clear();
    EXPECT_EQ(-1, lex_load_file(fx.env(), 1, nullptr));
    EXPECT_TRUE(errors.has_code(kWarnNgrams));
    EXPECT_EQ(0, fx.lex->ngrams[0].triple_count);
    EXPECT_EQ(0, zeltest::MovingAllocator::live_blocks());
  }
}

}  // namespace
