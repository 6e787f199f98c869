// The text lexicon compiler: patterns, classes, shared nodes, blocks and the refused
// cases, each compiled through the loader as the attach does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/lexformat/lex_compile.h"
#include "engine/lexformat/lex_load.h"
#include "engine/lexformat/lex_testing.h"
#include "engine/testing/error_capture.h"
#include "engine/testing/moving_allocator.h"

namespace {

std::vector<UCOD> u(const std::string& s) { return std::vector<UCOD>(s.begin(), s.end()); }

class LexCompile : public ::testing::Test {
 protected:
  // The files and the allocator are shared between tests, so both are cleared before each one.
  void SetUp() override {
    zeltest::MovingAllocator::reset();
    lextest::clear_files();
  }
  // Locks are released before the cells are freed. The two counts then show that every path,
  // refused texts included, gave back its memory and closed its file.
  void TearDown() override {
    lex_unlock_all(fx.env());
    lex_free_all(fx.env());
    EXPECT_EQ(0, zeltest::MovingAllocator::live_blocks());
    EXPECT_EQ(0, lextest::open_count());
  }
  // The count goes up only after the load, because the compiler writes into slot lexicon_count and
  // the checks read slot 0. store_trie leaves its cells unlocked, so they are locked here before
  // has() and trie() read them.
  int32_t compile(const std::string& text) {
    lextest::put_file("words.txt", std::vector<uint8_t>(text.begin(), text.end()));
    const int32_t r = lex_load_file(fx.env(), 1, "words.txt");
    fx.lexicon_count = 1;
    lex_lock_all(fx.env());
    return r;
  }
  bool has(const std::string& w) {
    uint16_t ends = 0;
    return lextest::find_word(fx.lex->slots[0], u(w), &ends) == 1;
  }
  const LexiconTrie* trie(char c) { return fx.lex->slots[0].tries[static_cast<uint8_t>(c)]; }
  lextest::Fixture fx;
  zeltest::ErrorCapture errors;
};

TEST_F(LexCompile, PatternsAcceptExactlyTheirWords) {
  // "[a-cx]y" refuses "xy" because a class ends with its first range, and "[^ab]" accepts a and b
  // because a leading ^ is skipped, not taken as negation. In "\r\n" the LF finds no pending bytes
  // and adds no line.
  const struct {
    const char* text;
    std::vector<std::string> in, out;
  } cases[] = {
      {"cat", {"cat"}, {"ca", "cats", "c"}},
      {"[ab]c", {"ac", "bc"}, {"cc", "a", "abc"}},
      {"[a-cx]y", {"ay", "by", "cy"}, {"xy", "dy"}},
      {"[^ab]", {"a", "b"}, {"^"}},
      {"ab\nabc", {"ab", "abc"}, {"a", "abcd"}},
      {"c[ab]y\ncax", {"cay", "cby", "cax"}, {"cbx", "cxy"}},
      {"a\\[b\r\nq\\\\", {"a[b", "q\\"}, {"ab"}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.text);
    lex_unlock_all(fx.env());
    lex_free_all(fx.env());
    ASSERT_EQ(0, compile(std::string("%%00\n") + k.text));
    for (const auto& w : k.in) EXPECT_TRUE(has(w)) << w;
    for (const auto& w : k.out) EXPECT_FALSE(has(w)) << w;
  }
}

TEST_F(LexCompile, OneWordGivesThreeNodesAndSharedTailsAreOneNode) {
  ASSERT_EQ(0, compile("%%00\ncat"));
  const LexiconTrie* t = trie('c');
  ASSERT_NE(nullptr, t);
  // c(1 child) a(1 child) t(end, no child): 2 + 2 + 2 words.
  EXPECT_EQ(6, t->node_count);
  // The stored size counts the two zero words written after the nodes: 6 + 2 = 8, at indexes 6 and
  // 7.
  EXPECT_EQ(8, t->stored_size);
  EXPECT_EQ(lexfmt::kEnd, t->nodes[4] & lexfmt::kEnd);
  EXPECT_EQ('t', t->nodes[4] & lexfmt::kCodeMask);
  EXPECT_EQ(0, t->nodes[6] | t->nodes[7]);
  EXPECT_EQ(1, fx.lex->slots[0].lexicon_type);

  lex_unlock_all(fx.env());
  lex_free_all(fx.env());
  // Code a merges the rows of [ab] and a, so y and x follow it; code b has only the row of [ab].
  // Both reach y with the same merged row, so the second expansion is answered from the memo.
  ASSERT_EQ(0, compile("%%00\nc[ab]y\ncax"));
  const uint16_t* n = trie('c')->nodes;
  // c -> {a, b}; the y under a and the y under b are one node.
  const int32_t a = n[1], b = n[2];
  // A node's first word holds its child count and the words after it hold the children's indexes.
  // The result is -1 without a y, hence the separate check that a has one, since two misses would
  // compare equal.
  auto child_y = [&](int32_t at) {
    const int32_t count = (n[at] & lexfmt::kCountMask) >> lexfmt::kCountShift;
    for (int32_t k = at + 1; k <= at + count; ++k)
      if ((n[n[k]] & lexfmt::kCodeMask) == 'y') return static_cast<int32_t>(n[k]);
    return -1;
  };
  EXPECT_NE(-1, child_y(a));
  EXPECT_EQ(child_y(a), child_y(b));
}

TEST_F(LexCompile, HeaderOptionsAndEmptyText) {
  // The bit set beforehand must survive, as options are only added. '1' is odd and sets one
  // option; '7' gives 7 = 1 + 2 + 4 and sets the other three.
  fx.search_options = 0x40;
  ASSERT_EQ(0, compile("%%17\n"));
  EXPECT_EQ(0x40 | 0x08 | 0x01 | 0x02 | 0x04, fx.search_options);
  EXPECT_TRUE(errors.has_code(kWarnTextEmpty));
}

TEST_F(LexCompile, BlocksEndAtZeroBytesAndTheFileEnd) {
  // Exactly 1024 bytes after the header, the last line without a line end.
  std::string text;
  while (text.size() + 3 <= 1020) text += "xy\n";
  text.resize(1020, '\n');
  text += "zulu";
  ASSERT_EQ(1024u, text.size());
  // The single block is full, so reading goes on until a read returns nothing, and only then is
  // the pending "zulu" completed.
  ASSERT_EQ(0, compile("%%00\n" + text));
  EXPECT_TRUE(has("zulu"));
  lex_unlock_all(fx.env());
  lex_free_all(fx.env());
  // A zero byte ends its block: the rest of that block is skipped.
  std::string z = "dog";
  z += '\0';
  z += "skipped\n";
  // The padding puts "\nemu" at the start of the second block; any earlier it would be skipped
  // with the rest of the first.
  z.resize(1024, 'k');
  z += "\nemu";
  ASSERT_EQ(0, compile("%%00\n" + z));
  EXPECT_TRUE(has("dog"));
  EXPECT_TRUE(has("emu"));
  EXPECT_FALSE(has("skipped"));
}

TEST_F(LexCompile, RefusedTexts) {
  std::string children = "%%00\n";
  // All 47 lines fit in one block, which is also the last, so the refusal is reported as
  // kErrTextLineLast and not kErrTextLineFull.
  for (int i = 0; i < 47; ++i) children += std::string("a") + static_cast<char>(0x80 + i) + "\n";
  std::string blocks = "%%00\n";
  // Each round fills one block: 2 + 1 + 1021 = 1024 bytes. With the file end the count is 49, and
  // 48 is already refused.
  for (int i = 0; i < 48; ++i) blocks += std::string("w\n") + '\0' + std::string(1021, 'x');
  const struct {
    std::string text;
    int32_t code;
  } cases[] = {
      {"%%00\nab[cd", kErrTextFirstPass},           // a class without ']'
      {"%%00\n" + std::string(128, 'a'), kErrTextFirstPass},  // a line of 128 bytes
      {children, kErrTextLineLast},                // a 47th child after "a"
      {blocks, kErrTextZeroBlocks},
  };
  for (const auto& k : cases) {
    // Cleared so that a code left by the previous case cannot satisfy this one.
    errors.clear();
    lex_unlock_all(fx.env());
    lex_free_all(fx.env());
    EXPECT_EQ(-1, compile(k.text)) << k.code;
    EXPECT_TRUE(errors.has_code(k.code)) << k.code;
    EXPECT_TRUE(errors.has_code(kWarnTextLexicon)) << k.code;
  }
}

}  // namespace
