// Letter-pair and triple statistics over the generated decision data: the fixed rules,
// the table searches in memory byte order, the bucket hash and the word mean.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/decision/dec_testing.h"
#include "engine/lexicon/ng_stats.h"
#include "engine/testing/error_capture.h"
#include "engine/decision/word_buffer.h"
#include "engine/decision/dec_state.h"

namespace {

std::vector<UCOD> u(const std::u16string& s) { return dectest::ucod(s); }

// A triple table in buckets, sorted as the lexicon files keep it.
struct Triples {
  struct E {
    UCOD c[3];
    uint8_t score;
  };
  std::vector<E> entries;
  std::vector<uint16_t> starts = std::vector<uint16_t>(1024), sizes = std::vector<uint16_t>(1024);
  // Sorts by bucket and then by key, so every bucket occupies one unbroken run that a start and a
  // size can describe. Call it once per object: the sizes are only counted up here, never cleared.
  void build(std::vector<E> in) {
    std::sort(in.begin(), in.end(), [](const E& a, const E& b) {
      const int32_t ba = ng_bucket(a.c[0], a.c[1], a.c[2]), bb = ng_bucket(b.c[0], b.c[1], b.c[2]);
      return ba != bb ? ba < bb : ng_triple_key(a.c) < ng_triple_key(b.c);
    });
    entries = in;
    for (size_t i = 0; i < entries.size(); ++i) {
      const int32_t b = ng_bucket(entries[i].c[0], entries[i].c[1], entries[i].c[2]);
      // A size still at zero marks the first entry of a bucket; later entries of the same bucket
      // only raise the count.
      if (!sizes[b]) starts[b] = static_cast<uint16_t>(i);
      ++sizes[b];
    }
  }
  // Returns the stored score as it is, so a stored 0 stays distinct from -1, which means the
  // triple is absent.
  int32_t find(const UCOD* key) const {
    const int32_t i = ng_bucket_find(starts.data(), sizes.data(), 1024, static_cast<int32_t>(entries.size()), key,
                                     [this](int32_t k) { return entries[k].c; });
    return i < 0 ? -1 : entries[i].score;
  }
};
// The score hook set in SetUp captures nothing, so it reaches the running fixture's table through
// this pointer, which each SetUp sets again.
Triples* g_triples = nullptr;

class NgStats : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx = dectest::open_run(st, 3);
    ASSERT_NE(ctx, nullptr);
    s = ctx->state;
    saved_pairs = s->pairs;
    saved_count = s->pair_count;
    saved_options = s->options;
    saved_language = s->language_number;
    // Sorted by the memory bytes of the codes: 'h','e' before 'a','b' would be wrong
    // numerically for codes above 255, so one such code is included.
    pairs = {{'a', 'b', 3, 4}, {'t', 'h', 0, 0}, {'q', 'u', 100, 200}, {0x3B1, 'a', 1, 1}};
    // The lookup searches by this same key, so the table must be ordered by it and not by
    // comparing the codes directly.
    std::sort(pairs.begin(), pairs.end(), [](const LexiconPair& a, const LexiconPair& b) {
      return ng_pair_key(a.first, a.second) < ng_pair_key(b.first, b.second);
    });
    s->pairs = pairs.data();
    s->pair_count = static_cast<int32_t>(pairs.size());
    s->options |= kDecOptPairTable | kDecOptNgrams;
    // The set covers a stored 0 ("and") and a triple whose third code is the terminator ("is"),
    // besides two overlapping triples of "then".
    triples.build({{{'t', 'h', 'e'}, 10}, {{'h', 'e', 'n'}, 20}, {{'a', 'n', 'd'}, 0}, {{'i', 's', 0}, 7}});
    g_triples = &triples;
    ng_triple_source().count = [](DecisionContext*, int32_t) { return 4; };
    ng_triple_source().score = [](DecisionContext*, const UCOD* key) { return g_triples->find(key); };
  }
  // This runs even when the assertion in SetUp has failed, hence the null check; the triple hooks
  // are put back first in either case.
  void TearDown() override {
    ng_triple_source_reset();
    if (!ctx) return;
    // The state still points into the fixture's own vector, so the saved table goes back before
    // the run is closed and the vector dies.
    s->pairs = saved_pairs;
    s->pair_count = saved_count;
    s->options = saved_options;
    s->language_number = saved_language;
    dectest::close_run(ctx);
  }
  zeltest::ErrorCapture errors;
  dectest::Store st{dectest::generated_data()};
  DecisionContext* ctx = nullptr;
  DecisionState* s = nullptr;
  std::vector<LexiconPair> pairs;
  Triples triples;
  LexiconPair* saved_pairs = nullptr;
  int32_t saved_count = 0;
  uint16_t saved_options = 0;
  int16_t saved_language = 0;
};

TEST_F(NgStats, PairExceptionsAndLookups) {
  s->language_number = 2;
  struct Case {
    UCOD a, b;
    int32_t score;
  } cases[] = {{'/', '/', 255},  {39, 39, 255}, {'.', '.', 128}, {',', ',', 255}, {',', 'a', 0},
               {'(', 'x', 255},  {'7', '$', 255}, {'x', ')', 255}, {'.', 'x', 0},  {39, 's', 0}};
  for (const Case& c : cases) EXPECT_EQ(ng_pair_exception(ctx, c.a, c.b), c.score) << c.a << " " << c.b;
  s->language_number = 1;
  EXPECT_EQ(ng_pair_exception(ctx, 39, 's'), 255) << "'s is an ending in English";
  EXPECT_EQ(ng_pair_exception(ctx, 39, 'S'), 255);
  EXPECT_EQ(ng_pair_exception(ctx, 39, 't'), 0);

  // Found pairs must leave the miss flag alone, so one variable runs through all four hits before
  // the first real miss sets it to 1.
  int32_t miss = 0;
  // The entry a, b holds 3 and 4, giving 7; t, h holds 0 and 0 and is raised to 1, which keeps it
  // apart from a miss; q, u gives 100 + 200 = 300, more than a byte can hold.
  EXPECT_EQ(ng_pair_lookup(ctx, 'A', 'B', &miss), 7) << "folded, both scores added";
  EXPECT_EQ(ng_pair_lookup(ctx, 't', 'h', &miss), 1) << "a found pair scores at least 1";
  EXPECT_EQ(ng_pair_lookup(ctx, 'q', 'u', &miss), 300);
  EXPECT_EQ(ng_pair_lookup(ctx, 0x3B1, 'a', &miss), 2) << "memory byte order, not numeric";
  EXPECT_EQ(miss, 0);
  EXPECT_EQ(ng_pair_lookup(ctx, 'z', 'z', &miss), 0);
  EXPECT_EQ(miss, 1);
  // The same pair scored 255 as an exception above, so the 0 expected here shows that the option
  // outranks the fixed rules.
  s->options &= static_cast<uint16_t>(~kDecOptPairTable);
  EXPECT_EQ(ng_pair_lookup(ctx, '/', '/', &miss), 0) << "no pair table: nothing scores";
}

TEST_F(NgStats, TripleRulesAndTable) {
  int32_t miss = 0;
  // The temporary vector lives until the full return expression ends, so its data pointer stays
  // valid throughout the call.
  auto score = [&](const std::u16string& t, int32_t last) { return ng_triple_lookup(ctx, u(t).data(), &miss, last); };
  s->language_number = 1;
  EXPECT_EQ(score(u"I'm", 0), 64);
  s->language_number = 2;
  EXPECT_EQ(score(u"I'm", 0), 0) << "looked up in the table elsewhere";
  EXPECT_EQ(miss, 1);
  EXPECT_EQ(score(u"...", 0), 255);
  EXPECT_EQ(score(u",,,", 0), 128);
  EXPECT_EQ(score(u"a/b", 0), 1);
  EXPECT_EQ(score(u"12$", 0), 255);
  EXPECT_EQ(score(u"(ab", 0), 7) << "an opening sign before letters scores their pair";
  EXPECT_EQ(score(u"-;:", 0), 1);
  EXPECT_EQ(score(u"THE", 0), 10) << "folded before the search";
  EXPECT_EQ(score(u"and", 0), 1) << "a stored 0 is found as 1";
  EXPECT_EQ(score(u"ab,", 1), 7) << "a word end after two letters scores their pair";
  EXPECT_EQ(score(u"is", 1), 7) << "two codes and the terminator form the triple";
  miss = 0;
  EXPECT_EQ(score(u"xyz", 0), 0);
  EXPECT_EQ(miss, 1);
  EXPECT_EQ(score(u"x9z", 0), 0);
  EXPECT_EQ(miss, -1) << "a missing triple mixing digits and letters";
  // "..." scored 255 by rule earlier, so an expected 0 shows that the triple count is consulted
  // before the fixed rules.
  ng_triple_source().count = [](DecisionContext*, int32_t) { return 0; };
  EXPECT_EQ(score(u"...", 0), 0) << "a lexicon without triples scores nothing";
}

TEST_F(NgStats, WordMean) {
  struct Case {
    const char16_t* text;
    // "then" contains the stored triples "the" (10) and "hen" (20), and 30 is expected. A digit or
    // a bracket inside the text brings the result to 0, even in "x)the", where "the" itself is
    // stored.
    int32_t mean;
  } cases[] = {{u"then", 30}, {u"the", 10}, {u"is", 7}, {u"a", 1}, {u"", 0}, {u"th9n", 0}, {u"x)the", 0}};
  for (const Case& c : cases) EXPECT_EQ(ng_text_mean(ctx, u(c.text).data()), c.mean) << "text " << c.mean;
  auto buf = std::make_unique<WordBuffer>();
  const std::vector<UCOD> then = u(u"then");
  std::copy(then.begin(), then.end(), buf->word_text);
  EXPECT_EQ(ng_word_mean(ctx, buf.get()), 30) << "the buffer's word text";
}

TEST(NgBucket, WrapsLikeThe32BitProduct) {
  // h = 65535: h * h wraps to -131071, / 2048 truncates to -63, low 10 bits 961.
  EXPECT_EQ(ng_bucket(0xFF, 0xFF, 0), 961);
  EXPECT_EQ(ng_bucket(0, 0, 0), 0);
  // Here h is 98 * 256 + 99 + 97 = 25284; its square, 639280656, still fits in 32 bits, and
  // dividing by 2048 gives 312148, whose low 10 bits are 852.
  EXPECT_EQ(ng_bucket('a', 'b', 'c'), ((('b' * 256 + 'c' + 'a') * ('b' * 256 + 'c' + 'a')) / 2048) & 1023);
  const uint16_t starts[1024] = {}, sizes[1024] = {};
  const UCOD key[3] = {'a', 'b', 'c'};
  // With all sizes zero the bucket is empty, so the search must answer -1 without using the null
  // key this accessor would return.
  EXPECT_EQ(ng_bucket_find(starts, sizes, 1024, 0, key, [](int32_t) -> const UCOD* { return nullptr; }), -1);
}

}  // namespace
