// Fuzz target of the lexicon reader: any bytes served as a lexicon (binary or text) load
// or are refused; a loaded lexicon locks, every trie is walked from its root along the
// first child at each node, and everything is freed without leaks or open files.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "data/lexicon/lex_writer.h"
#include "engine/base/err.h"
#include "engine/lexformat/lex_load.h"
#include "engine/lexformat/lex_testing.h"
#include "engine/lexformat/ng_tables.h"
#include "engine/testing/moving_allocator.h"
#include "testing/fuzz_seeds.h"

namespace {
int32_t ZEL_CALL quiet(int32_t, int32_t, int32_t) { return 0; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  err_set_handler(quiet);
  zeltest::MovingAllocator::reset();
  lextest::clear_files();
  lextest::put_file("eng.ytr", std::vector<uint8_t>(data, data + size));
  {
    lextest::Fixture fx;
    LexEnv env = fx.env();
    const int32_t r = lex_load_file(env, 1, nullptr);
    fx.lexicon_count = 1;
    if (r == 0) {
      lex_lock_all(env);
      ng_lock(env);
      uint32_t sum = 0;
      for (const LexiconTrie* t : fx.lex->slots[0].tries) {
        if (!t) continue;
        int32_t at = 0;
        for (int32_t depth = 0; depth < 64; ++depth) {  // the first child, down to a leaf
          sum += t->nodes[at];
          if (at + 1 > t->node_count || t->nodes[at + 1] == 0) break;
          at = t->nodes[at + 1];
        }
      }
      const NgramTables& g = fx.lex->ngrams[0];
      for (int32_t b = 0; b < g.bucket_count && g.triples; ++b)
        for (int32_t k = 0; k < g.bucket_sizes[b]; ++k) sum += g.triples[g.bucket_starts[b] + k].score;
      if (sum == 0xFFFFFFFFu) std::abort();  // keeps the walk from being optimised away
      ng_unlock(env);
      lex_unlock_all(env);
    }
    lex_free_all(env);
  }
  if (zeltest::MovingAllocator::live_blocks() != 0 || lextest::open_count() != 0) std::abort();
  return 0;
}

extern "C" void glyph_fuzz_seeds(std::vector<std::vector<uint8_t>>* out) {
  std::vector<std::vector<UCOD>> words;
  for (const char* w : {"the", "then", "than", "cat", "Paris", "x-ray", "don't"})
    words.emplace_back(w, w + std::string(w).size());
  lexwriter::Options opt;
  opt.lexicon_type = 1;
  out->push_back(lexwriter::build(words, opt, {{words[0], 7}}, nullptr));
  const std::string text = "%%00\nc[ab]y\ncax\n[a-c]x\n";
  out->emplace_back(text.begin(), text.end());
}
