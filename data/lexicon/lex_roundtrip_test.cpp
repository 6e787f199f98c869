// Builder to reader round trip on Debian's word lists: every word of the list whose first
// character's trie was not pruned is found by the engine's loader with the right end
// bits, and altered words that are not in the list are not. Skipped when a list is not
// installed.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "data/lexicon/lex_writer.h"
#include "engine/lexformat/lex_load.h"
#include "engine/lexformat/lex_testing.h"
#include "engine/testing/moving_allocator.h"
#include "testing/missing.h"

namespace {

// UTF-8 lines as code strings (codes past 0xFFFF dropped with their word).
std::vector<std::vector<UCOD>> read_list(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::vector<std::vector<UCOD>> out;
  std::string line;
  while (std::getline(f, line)) {
    std::vector<UCOD> w;
    bool ok = true;
    for (size_t i = 0; i < line.size();) {
      const auto b = static_cast<unsigned char>(line[i]);
      uint32_t c = b;
      size_t n = 1;
      if (b >= 0xF0) ok = false, n = 4;
      else if (b >= 0xE0) c = b & 0x0F, n = 3;
      else if (b >= 0xC0) c = b & 0x1F, n = 2;
      for (size_t k = 1; k < n && i + k < line.size(); ++k) c = c << 6 | (static_cast<unsigned char>(line[i + k]) & 0x3F);
      i += n;
      if (c != '\r') w.push_back(static_cast<UCOD>(c));
    }
    if (ok && !w.empty()) out.push_back(w);
  }
  return out;
}

void round_trip(const std::string& path, uint16_t language) {
  const std::vector<std::vector<UCOD>> words = read_list(path);
  if (words.empty()) GLYPH_MISSING() << path << " is not installed";
  lexwriter::Options opt;
  opt.language = opt.lexicon_type = language;
  lexwriter::Report rep;
  const std::vector<uint8_t> file = lexwriter::build(words, opt, {}, &rep);
  zeltest::MovingAllocator::reset();
  zeltest::MovingAllocator::set_moving(false);  // a lookup test of the data, not of the locks
  lextest::clear_files();
  lextest::put_file("words.ytr", file);
  lextest::Fixture fx;
  LexEnv env = fx.env();
  ASSERT_EQ(0, lex_load_file(env, language, "words.ytr"));
  fx.lexicon_count = 1;
  lex_lock_all(env);
  const std::set<UCOD> pruned(rep.pruned_initials.begin(), rep.pruned_initials.end());
  std::set<std::vector<UCOD>> keys;
  int32_t checked = 0, missing = 0;
  for (const auto& w : words) {
    std::vector<UCOD> k(w.size());
    for (size_t i = 0; i < w.size(); ++i) k[i] = lexwriter::fold_lower(w[i] == 8217 ? 39 : w[i]);
    keys.insert(k);
    if (pruned.count(k[0]) || k[0] >= kUcodRange) continue;
    uint16_t ends = 0;
    ++checked;
    if (lextest::find_word(fx.lex->slots[0], k, &ends) != 1) ++missing;
  }
  EXPECT_EQ(0, missing) << "of " << checked;
  EXPECT_GT(checked, rep.words_kept / 2);
  int32_t false_hits = 0, tried = 0;
  for (size_t i = 0; i < words.size(); i += 7) {
    std::vector<UCOD> k(words[i].size());
    for (size_t j = 0; j < k.size(); ++j) k[j] = lexwriter::fold_lower(words[i][j]);
    k.push_back('q');
    if (k.size() > 3) std::swap(k[1], k[2]);
    if (keys.count(k)) continue;
    uint16_t ends = 0;
    ++tried;
    false_hits += lextest::find_word(fx.lex->slots[0], k, &ends);
  }
  EXPECT_EQ(0, false_hits) << "of " << tried;
  lex_unlock_all(env);
  lex_free_all(env);
  EXPECT_EQ(0, zeltest::MovingAllocator::live_blocks());
  zeltest::MovingAllocator::set_moving(true);
}

TEST(LexRoundTrip, AmericanEnglish) { round_trip("/usr/share/dict/american-english", 1); }
TEST(LexRoundTrip, GermanPrunedInitialsAside) { round_trip("/usr/share/dict/ngerman", 2); }
TEST(LexRoundTrip, Bulgarian) { round_trip("/usr/share/dict/bulgarian", 36); }

}  // namespace
