// Loader of the letter-triple section of a lexicon file: a 5-byte head (T, S, P), T
// records of S = 11 bytes, P bucket sizes and P bucket starts, all big-endian, converted
// into native entries. See ng_tables.h.
#include <vector>

#include "engine/lexformat/ng_tables.h"

namespace {

uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

}  // namespace

void ng_free_slot(const LexEnv& env, int32_t slot) {
  NgramTables& t = env.lex->ngrams[slot];
  if (t.triple_cell) env.host->free(&t.triple_cell);
  if (t.bucket_cell) env.host->free(&t.bucket_cell);
  t.triple_cell = t.bucket_cell = kEmptyCell;
  t.triples = nullptr;
  t.bucket_starts = t.bucket_sizes = nullptr;
  t.triple_count = 0;
  t.bucket_count = 0;
}

void ng_free(const LexEnv& env) {
  for (int32_t s = 0; s < kMaxLexicons; ++s)
    if (env.lex->ngrams[s].triple_count || env.lex->ngrams[s].triple_cell) ng_free_slot(env, s);
}

int32_t ng_load(const LexEnv& env, int32_t file) {
  const int32_t slot = *env.lexicon_count;
  NgramTables& t = env.lex->ngrams[slot];
  uint8_t head[5];
  if (env.host->read(file, head, 5) != 5) return -1;
  const int32_t count = be16(head);
  const int32_t size = head[2];
  const int32_t buckets = be16(head + 3);
  // A record size other than 11 or fewer than 1024 buckets would make the lookups read
  // past the tables: such a section is refused.
  if (count == 0 || size != lexfmt::kTripleRecordSize || buckets < lexfmt::kMinBuckets) return -1;
  const int32_t bytes = size * count + 4 * buckets;
  std::vector<uint8_t> raw(static_cast<size_t>(bytes));
  if (env.host->read(file, raw.data(), bytes) != bytes) return -1;

  const auto entry_bytes = static_cast<int32_t>(sizeof(TripleEntry)) * count;
  if (env.host->alloc(&t.triple_cell, entry_bytes) != entry_bytes) {
    t.triple_cell = kEmptyCell;
    return -1;
  }
  if (env.host->alloc(&t.bucket_cell, 4 * buckets) != 4 * buckets) {
    t.bucket_cell = kEmptyCell;
    ng_free_slot(env, slot);
    return -1;
  }
  auto* e = static_cast<TripleEntry*>(env.host->lock(&t.triple_cell));
  const uint8_t* p = raw.data();
  for (int32_t i = 0; i < count; ++i, p += size) {
    e[i].code[0] = be16(p);
    e[i].code[1] = be16(p + 2);
    e[i].code[2] = be16(p + 4);
    e[i].score = p[6];
    e[i].mask = static_cast<uint32_t>(p[7]) << 24 | static_cast<uint32_t>(p[8]) << 16 |
                static_cast<uint32_t>(p[9]) << 8 | p[10];
  }
  auto* starts = static_cast<uint16_t*>(env.host->lock(&t.bucket_cell));
  uint16_t* sizes = starts + buckets;
  bool sound = true;
  for (int32_t b = 0; b < buckets; ++b) {
    sizes[b] = be16(p + 2 * b);
    starts[b] = be16(p + 2 * (buckets + b));
    if (static_cast<int32_t>(starts[b]) + sizes[b] > count) sound = false;
  }
  env.host->unlock(&t.triple_cell);
  env.host->unlock(&t.bucket_cell);
  t.triples = nullptr;
  t.bucket_starts = t.bucket_sizes = nullptr;
  t.bucket_count = static_cast<uint16_t>(buckets);
  t.triple_count = static_cast<uint16_t>(count);
  if (!sound) {
    ng_free_slot(env, slot);
    return -1;
  }
  return 0;
}

void ng_lock(const LexEnv& env) {
  *env.options &= static_cast<uint16_t>(~kOptTriples);
  bool any = false;
  for (int32_t s = 0; s < kMaxLexicons; ++s) {
    NgramTables& t = env.lex->ngrams[s];
    if (!t.triple_count) continue;
    t.triples = static_cast<TripleEntry*>(env.host->lock(&t.triple_cell));
    t.bucket_starts = static_cast<uint16_t*>(env.host->lock(&t.bucket_cell));
    t.bucket_sizes = t.bucket_starts + t.bucket_count;
    any = true;
  }
  if (any) *env.options |= kOptTriples;
}

void ng_unlock(const LexEnv& env) {
  for (int32_t s = 0; s < kMaxLexicons; ++s) {
    NgramTables& t = env.lex->ngrams[s];
    if (t.triple_count && t.triples) {
      env.host->unlock(&t.triple_cell);
      env.host->unlock(&t.bucket_cell);
    }
    t.triples = nullptr;
    t.bucket_starts = t.bucket_sizes = nullptr;
  }
  *env.options &= static_cast<uint16_t>(~kOptTriples);
}
