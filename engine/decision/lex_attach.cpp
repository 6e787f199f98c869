// The lexicon entry points of the decision stage (declared in lex_attach.h): each locks
// the context's DecisionState, describes the state's lexicon members and the store's host
// services as a LexEnv, and runs the lexicon routine of lex_load.h / ng_tables.h.
#include "engine/decision/lex_attach.h"

#include <cstring>

#include "engine/decision/dec_state.h"
#include "engine/lexformat/lex_load.h"
#include "engine/lexformat/ng_tables.h"

namespace {

// The store's services as the lexicon code takes them, and the state's members.
struct Env {
  // Takes the state lock for the lifetime of the object, which the destructor releases. If the
  // lock fails, both tables stay empty and ok() is false, so callers must test ok() before using
  // env() or state().
  explicit Env(DecisionContext* ctx) : ctx_(ctx), s_(dec_state_lock(ctx)) {
    if (!s_) return;
    const DecisionIo& io = ctx->store->io;
    host_ = LexHost{io.open, io.close, io.read, io.seek, io.cell_alloc, io.cell_lock, io.cell_unlock, io.cell_free,
                    io.cell_realloc};
    // The environment holds pointers into the locked state, so the lexicon routines change the
    // state's own members. These pointers and the one to host_ may be used only while this object
    // lives.
    env_ = LexEnv{&host_, &s_->lexicons, &s_->options, &s_->lexicon_count, &s_->current_lexicon,
                  &s_->search_options, s_->language_codes};
  }
  ~Env() {
    if (s_) dec_state_unlock(ctx_);
  }
  // A copy would unlock the state a second time, and its env_ would still point at the host_ of
  // the original.
  Env(const Env&) = delete;
  Env& operator=(const Env&) = delete;
  bool ok() const { return s_ != nullptr; }
  const LexEnv& env() const { return env_; }
  DecisionState* state() const { return s_; }

 private:
  DecisionContext* ctx_;
  DecisionState* s_;
  LexHost host_{};
  LexEnv env_{};
};

}  // namespace

int32_t lex_load_file(DecisionContext* ctx, int32_t language, const char* name) {
  Env e(ctx);
  if (!e.ok()) return -1;
  // The LexEnv argument selects the overload of the lexicon code, so this is not a recursion. The
  // result is computed before e is destroyed, so the state stays locked throughout the load.
  return lex_load_file(e.env(), language, name);
}

void lex_free_all(DecisionContext* ctx) {
  Env e(ctx);
  if (e.ok()) lex_free_all(e.env());
}

void lex_lock_all(DecisionContext* ctx) {
  Env e(ctx);
  if (e.ok()) lex_lock_all(e.env());
}

void lex_unlock_all(DecisionContext* ctx) {
  Env e(ctx);
  if (e.ok()) lex_unlock_all(e.env());
}

int32_t lex_slot_type(DecisionContext* ctx, int32_t slot) {
  Env e(ctx);
  if (!e.ok() || slot < 0 || slot >= kMaxLexicons || slot >= e.state()->lexicon_count) return -1;
  return e.state()->lexicons.slots[slot].lexicon_type;
}

void lex_slot_scripts(DecisionContext* ctx, int32_t slot, int32_t* cyrillic, int32_t* greek) {
  Env e(ctx);
  const bool known = e.ok() && slot >= 0 && slot < kMaxLexicons;
  // Both outputs are optional and are written even for an unknown slot, as 0, so the caller need
  // not preset them. Nonzero script bytes are reduced to 1.
  if (cyrillic) *cyrillic = known ? (e.state()->lexicons.slots[slot].cyrillic != 0) : 0;
  if (greek) *greek = known ? (e.state()->lexicons.slots[slot].greek != 0) : 0;
}

void ng_free(DecisionContext* ctx) {
  Env e(ctx);
  if (e.ok()) ng_free(e.env());
}

void ng_lock(DecisionContext* ctx) {
  Env e(ctx);
  if (e.ok()) ng_lock(e.env());
}

void ng_unlock(DecisionContext* ctx) {
  Env e(ctx);
  if (e.ok()) ng_unlock(e.env());
}

int32_t ng_triple_count(DecisionContext* ctx, int32_t slot) {
  Env e(ctx);
  // A failed lock or a slot out of range reads the same as a slot without tables.
  if (!e.ok() || slot < 0 || slot >= kMaxLexicons) return 0;
  return e.state()->lexicons.ngrams[slot].triple_count;
}

int32_t ng_table_score(DecisionContext* ctx, const UCOD* folded) {
  Env e(ctx);
  if (!e.ok() || !folded) return -1;
  const int32_t slot = e.state()->current_lexicon;
  if (slot < 0 || slot >= kMaxLexicons) return -1;
  const NgramTables& t = e.state()->lexicons.ngrams[slot];
  // The triples pointer is tested as well as the count, because a table can be known while its
  // data is not locked; that case gives -1, like an absent triple.
  if (!t.triple_count || !t.triples) return -1;
  // Three codes are read from folded without looking for a terminator, so the caller must supply
  // all three.
  const int32_t b = lexfmt::triple_bucket(folded[0], folded[1], folded[2]);
  // Entries of a bucket are ordered by the bytes of their three codes as they lie in
  // memory (low byte first).
  auto key = [](const uint16_t* c, uint8_t* out) {
    // Byte order differs from numeric order: 0x0100 becomes 00 01 and sorts before 0x0002, which
    // becomes 02 00. Comparing the codes as numbers would send the search the wrong way.
    for (int32_t i = 0; i < 3; ++i) {
      out[2 * i] = static_cast<uint8_t>(c[i] & 0xFF);
      out[2 * i + 1] = static_cast<uint8_t>(c[i] >> 8);
    }
  };
  uint8_t want[6];
  key(folded, want);
  // An empty bucket gives hi = lo - 1, so the loop does not run and the result is -1.
  int32_t lo = t.bucket_starts[b], hi = lo + t.bucket_sizes[b] - 1;
  while (lo <= hi) {
    const int32_t mid = (lo + hi) / 2;
    uint8_t have[6];
    key(t.triples[mid].code, have);
    const int32_t cmp = std::memcmp(have, want, sizeof want);
    if (cmp == 0) return t.triples[mid].score;
    if (cmp < 0) lo = mid + 1;
    else hi = mid - 1;
  }
  return -1;
}

int32_t lex_slot_compound(DecisionContext* ctx, int32_t slot) {
  Env e(ctx);
  if (!e.ok() || slot < 0 || slot >= kMaxLexicons || slot >= e.state()->lexicon_count) return 0;
  return e.state()->lexicons.slots[slot].compound != 0;
}
