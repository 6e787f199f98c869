// Lexicon lookups per second on the generated English and German lexicons: a word whose
// second and fourth positions each hold three alternatives (9 spellings, and in German
// every vowel with its umlaut and accent variants), looked up through lex_lookup_all as the
// line pass does it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/decision/dec_state.h"
#include "engine/lexicon/lex_lookup.h"
#include "engine/decision/word_buffer.h"
#include "engine/wordcorrect/testing/lex_search_testing.h"
#include "engine/lexicon/lex_verify.h"

namespace {

void lookups(benchmark::State& state, const char* file, const std::vector<std::string>& positions) {
  wctest::WordFixture f;
  const std::vector<uint8_t> bytes = lexsearchtest::read_file(std::string(GLYPHORA_LEXICON_DIR) + "/" + file);
  if (bytes.empty() || lexsearchtest::attach(f, bytes) != 0 || lex_candidates_create(f.ctx()) != 0) {
    state.SkipWithError("lexicon not loaded");
    return;
  }
  WordBuffer* b = lexsearchtest::word(f, positions);
  const int32_t length = b->length;
  int64_t found = 0;
  for (auto _ : state) {
    b->length = length;
    lex_reset_candidates(f.ctx());
    found += lex_lookup_all(f.ctx(), nullptr, b, 0, 0x6008, 0, 0);
  }
  state.counters["lookups/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["found"] = static_cast<double>(found) / static_cast<double>(state.iterations());
  lex_candidates_free(f.ctx());
}

void English(benchmark::State& state) {
  lookups(state, "eng.ytr", {"h", "o:10 a:20 e:30", "u", "s:10 e:20 a:30", "e"});
}
void German(benchmark::State& state) {
  lookups(state, "grm.ytr", {"a", "r:10 n:20 m:30", "b", "e:10 c:20 o:30", "i", "t"});
}
BENCHMARK(English);
BENCHMARK(German);

}  // namespace

BENCHMARK_MAIN();
