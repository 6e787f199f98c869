// Reader of the lexicon files: the fields of a binary lexicon at their offsets, the tries
// deciphered run by run and checked before use, the optional word-score and triple
// sections; text lexicons are handed to the compiler. See lex_load.h.
#include "engine/lexformat/lex_load.h"

#include <cstring>
#include <vector>

#include "engine/base/err.h"
#include "engine/lexformat/lex_compile.h"
#include "engine/lexformat/ng_tables.h"

namespace {

// Turns a lexicon file into one slot's memory blocks and controls when those blocks may be used.
// Loading reads the fields in file order, with helpers that share the file position and write to
// the slot numbered by the current lexicon_count, which must not change until the load returns.
// Blocks are kept as host cells that can move while unlocked, so a load stores handles and leaves
// the slot's pointers null; the lock walk fills the pointers and the unlock walk clears them. A
// failed load releases its own slot again.
constexpr int32_t kNameSize = 64;
constexpr int32_t kProbeBytes = 4;
constexpr int32_t kMinLetterTries = 10;  // fewer first characters above code 64: checking off

bool read_exact(const LexEnv& env, int32_t file, void* buf, int32_t n) {
  return env.host->read(file, buf, n) == n;
}

// File numbers are big-endian: bytes 01 02 give 0x0102 on any host. On failure *v is left alone.
bool read_u16(const LexEnv& env, int32_t file, uint16_t* v) {
  uint8_t b[2];
  if (!read_exact(env, file, b, 2)) return false;
  *v = static_cast<uint16_t>(b[0] << 8 | b[1]);
  return true;
}

bool read_u8(const LexEnv& env, int32_t file, uint8_t* v) { return read_exact(env, file, v, 1); }

// Frees one trie's cells and clears the slot's handle and pointer.
void free_trie(const LexEnv& env, LexiconSlot& s, int32_t c) {
  if (!s.trie_cells[c]) return;
  // The handle of the node block lives inside the trie cell, so the cell is locked to reach it and
  // the node block goes first; freeing the cell first would lose that handle.
  auto* t = static_cast<LexiconTrie*>(env.host->lock(&s.trie_cells[c]));
  if (t && t->node_cell) env.host->free(&t->node_cell);
  env.host->free(&s.trie_cells[c]);
  s.trie_cells[c] = kEmptyCell;
  s.tries[c] = nullptr;
}

void free_word_scores(const LexEnv& env, LexiconSlot& s) {
  if (s.word_score_cell) env.host->free(&s.word_score_cell);
  s.word_score_cell = kEmptyCell;
  s.word_scores = nullptr;
  s.word_score_count = 0;
}

// The load of the slot failed: only this slot (and its triples) is released.
int32_t fail_slot(const LexEnv& env, int32_t slot) {
  lex_free_slot(env, slot);
  ng_free_slot(env, slot);
  return -1;
}

}  // namespace

void lex_err(int32_t code) { err_report(kModDecision, kSevError, code); }
void lex_warn(int32_t code) { err_report(kModDecision, 0, code); }

// Depth-first walk with an explicit stack, so a deep trie cannot overflow the call stack. Meeting
// a node in state 1 again means a path back to itself; nodes in state 2 are shared subtrees and
// are not walked twice. For the words {a with count 1, 2, b with an end bit, 0} the root yields
// child 2, node 2 finds its zero at index 3, then the root's next position 2 exceeds 0 + 1 and
// both are done.
int32_t lex_check_trie(const uint16_t* nodes, int32_t n) {
  if (n < 1 || n > lexfmt::kMaxNodeWords) return -1;
  // 0 unseen, 1 on the path of the walk, 2 done.
  std::vector<uint8_t> state(static_cast<size_t>(n), 0);
  struct Frame {
    int32_t node, next;  // index of the node, index of its next reference
  };
  std::vector<Frame> stack;
  stack.push_back({0, 1});
  state[0] = 1;
  while (!stack.empty()) {
    Frame& f = stack.back();
    const int32_t count = (nodes[f.node] & lexfmt::kCountMask) >> lexfmt::kCountShift;
    const int32_t at = f.next;
    int32_t child = -1;
    if (count > 0) {
      if (at <= f.node + count) {
        if (at >= n) return -1;
        child = nodes[at];
        if (child == 0) return -1;  // a counted reference never names the root
      }
    } else {
      if (at >= n) return -1;  // the list must end inside the array
      if (nodes[at] != 0) child = nodes[at];
    }
    if (child < 0) {
      state[static_cast<size_t>(f.node)] = 2;
      stack.pop_back();
      continue;
    }
    // f is advanced before the push below, which may reallocate the stack and invalidate the
    // reference.
    ++f.next;
    if (child >= n) return -1;
    if (state[static_cast<size_t>(child)] == 1) return -1;  // a cycle
    if (state[static_cast<size_t>(child)] == 0) {
      state[static_cast<size_t>(child)] = 1;
      stack.push_back({child, child + 1});
    }
  }
  return 0;
}

int32_t lex_open_file(const LexEnv& env, int32_t language, const char* name, char* opened) {
  char built[kNameSize];
  const char* use = name;
  if (!use) {
    if (!env.language_codes || language < 0 || language >= 512) return 0;
    const char* code = env.language_codes[language];
    const size_t len = strnlen(code, 4);
    if (len == 0 || len > 3) return 0;
    std::memcpy(built, code, len);
    std::memcpy(built + len, ".ytr", 5);
    use = built;
  }
  if (std::strlen(use) >= static_cast<size_t>(kNameSize)) return 0;
  std::memcpy(opened, use, std::strlen(use) + 1);
  // Any name beginning with "nop" sets the flag, before it is known whether the file opens;
  // lex_load_file clears it when nothing can be opened.
  if (std::strncmp(use, "nop", 3) == 0) env.lex->nop_lexicon = 1;
  const int32_t h = env.host->open(kLexiconChannel, 0, use);
  if (!h) return 0;
  uint8_t probe[kProbeBytes];
  if (!read_exact(env, h, probe, kProbeBytes)) {
    env.host->close(h);
    return 0;
  }
  // The probe moved the position; the caller expects to read from the first byte.
  env.host->seek(h, 0, 0);
  return h;
}

int32_t lex_is_text_file(const LexEnv& env, int32_t file) {
  uint8_t b[2];
  if (read_exact(env, file, b, 2) && b[0] == '%' && b[1] == '%') return 1;
  env.host->seek(file, 0, 0);
  return 0;
}

// The cell is returned locked, and the caller has to unlock it. Zeroing makes node_cell empty, so
// free_trie can tell that no node block was made yet.
LexiconTrie* lex_new_trie(const LexEnv& env, LexiconSlot& slot, int32_t c) {
  const auto size = static_cast<int32_t>(sizeof(LexiconTrie));
  if (env.host->alloc(&slot.trie_cells[c], size) != size) {
    slot.trie_cells[c] = kEmptyCell;
    return nullptr;
  }
  auto* t = static_cast<LexiconTrie*>(env.host->lock(&slot.trie_cells[c]));
  std::memset(t, 0, sizeof *t);
  return t;
}

// Gives -1 when the file or the memory runs out and -2 when the words were read in full but fail
// the check. The difference matters to lex_read_tries: after -2 the file stands at the next trie
// and reading can go on, after -1 it cannot.
int32_t lex_read_trie(const LexEnv& env, int32_t file, LexiconTrie* trie, uint16_t lexicon_type) {
  uint16_t n = 0, stored = 0;
  if (!read_u16(env, file, &n) || !read_u16(env, file, &stored)) return -1;
  trie->lexicon_type = static_cast<int16_t>(lexicon_type);
  trie->node_count = n;
  trie->spare_index = n;
  trie->reserved = 0;
  trie->stored_size = stored;
  const int32_t bytes = 2 * static_cast<int32_t>(n) + 4;
  if (env.host->alloc(&trie->node_cell, bytes) != bytes) return -1;
  auto* words = static_cast<uint16_t*>(env.host->lock(&trie->node_cell));
  auto* raw = reinterpret_cast<uint8_t*>(words);
  int32_t result = 0;
  if (!read_exact(env, file, raw, 2 * n)) result = -1;
  lex_decipher(&env.lex->cipher, raw, n);
  // The swap to host order works in place, as raw and words are the same memory: both bytes are
  // fetched before words[i] overwrites them.
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t hi = raw[2 * i], lo = raw[2 * i + 1];
    words[i] = static_cast<uint16_t>(hi << 8 | lo);
  }
  words[n] = 0;
  words[n + 1] = 0;
  if (result == 0 && lex_check_trie(words, n) != 0) result = -2;
  env.host->unlock(&trie->node_cell);
  return result;
}

int32_t lex_read_tries(const LexEnv& env, int32_t file, const uint8_t* bitmap) {
  LexiconSet& lx = *env.lex;
  LexiconSlot& s = lx.slots[*env.lexicon_count];
  int32_t letters = 0;
  for (int32_t c = 0; c < lexfmt::kFirstCodes; ++c) {
    if (!(bitmap[c >> 3] & (1 << (c & 7)))) continue;
    LexiconTrie* t = lex_new_trie(env, s, c);
    if (!t) return -1;
    // The cipher starts afresh for every trie, so one trie's length or damage does not affect the
    // next.
    lex_cipher_start(&lx.cipher);
    const int32_t r = lex_read_trie(env, file, t, s.lexicon_type);
    env.host->unlock(&s.trie_cells[c]);
    if (r == -2) {  // read whole, but unsound: dropped, the rest of the file still read
      lex_warn(kWarnBadTrie);
      free_trie(env, s, c);
      continue;
    }
    if (r < 0) return -1;
    // Dropped tries are not counted, so damage can also push a file below the limit. Digits and
    // punctuation up to 64 do not count either: '9' is 57, 'a' is 97.
    if (c > 64) ++letters;
  }
  if (letters < kMinLetterTries) *env.options |= kOptNoOwnLexicon;
  s.saved_decoder = kDecodeNone;
  s.alternate_decoder = kDecodeNone;
  if (s.cyrillic) {
    s.decoder = kDecodeCyrillic;
    s.alternate_decoder = kDecodePlain;
  } else if (s.greek) {
    s.decoder = kDecodeGreek;
  } else {
    s.decoder = kDecodePlain;
  }
  return 0;
}

// A file that ends within the tag and size fields, or a unit count of zero, gives 0 and leaves the
// slot without scores. A wrong tag, a failed allocation or short data gives -1, which fails the
// whole load.
int32_t lex_read_word_scores(const LexEnv& env, int32_t file) {
  LexiconSet& lx = *env.lex;
  LexiconSlot& s = lx.slots[*env.lexicon_count];
  uint8_t tag = 0;
  if (!read_u8(env, file, &tag)) return 0;
  if (tag != lexfmt::kWordScoreTag) return -1;
  uint16_t units = 0, reserved = 0;
  if (!read_u16(env, file, &units) || units == 0) return 0;
  if (!read_u16(env, file, &reserved)) return 0;
  const int32_t bytes = 2 * static_cast<int32_t>(units);
  if (env.host->alloc(&s.word_score_cell, bytes) != bytes) {
    s.word_score_cell = kEmptyCell;
    return -1;
  }
  auto* raw = static_cast<uint8_t*>(env.host->lock(&s.word_score_cell));
  lex_cipher_start(&lx.cipher);
  if (!read_exact(env, file, raw, bytes)) {
    env.host->unlock(&s.word_score_cell);
    free_word_scores(env, s);
    return -1;
  }
  lex_decipher(&lx.cipher, raw, units);
  auto* words = reinterpret_cast<uint16_t*>(raw);
  for (int32_t i = 0; i < units; ++i) {
    const uint16_t v = static_cast<uint16_t>(raw[2 * i] << 8 | raw[2 * i + 1]);
    words[i] = v;
  }
  env.host->unlock(&s.word_score_cell);
  // The block may move once unlocked, so no pointer is kept; lex_lock_all sets it.
  s.word_scores = nullptr;
  // Whole records only: 25 units give 2 records, and the last 5 units are not counted.
  s.word_score_count = units / lexfmt::kWordScoreUnits;
  if (s.word_score_count > 0) ++lx.word_score_lexicons;
  return 0;
}

int32_t lex_read_ngram_section(const LexEnv& env, int32_t file) {
  uint8_t tag = 0;
  if (!read_u8(env, file, &tag)) return 0;
  if (tag != lexfmt::kNgramTag) return -1;
  if (ng_load(env, file) != 0) return -1;
  // The end tag confirms that the section was read to its exact length; without it the triples
  // just loaded are given back and the triple option is cleared.
  if (!read_u8(env, file, &tag) || tag != lexfmt::kNgramEnd) {
    ng_free_slot(env, *env.lexicon_count);
    *env.options &= static_cast<uint16_t>(~kOptTriples);
    return -1;
  }
  return 0;
}

int32_t lex_load_file(const LexEnv& env, int32_t language, const char* name) {
  LexiconSet& lx = *env.lex;
  const int32_t slot = *env.lexicon_count;
  if (slot < 0 || slot >= kMaxLexicons) return -1;
  LexiconSlot& s = lx.slots[slot];
  // These describe the newest load, so the values of an earlier lexicon are dropped here.
  lx.word_score_lexicons = 0;
  lx.nop_lexicon = 0;

  char opened[kNameSize];
  int32_t h = lex_open_file(env, language, name, opened);
  if (!h) {
    h = lex_open_file(env, 0, "nop.ytr", opened);
    if (!h) {
      *env.options |= kOptElementTextsOnly;
      lx.nop_lexicon = 0;
      lex_warn(kWarnNoLexicon);
      return -1;
    }
    *env.options |= kOptNoOwnLexicon;
  }
  if (lex_is_text_file(env, h)) {
    env.host->close(h);
    // The file that was opened is compiled (also when it was reached by language).
    if (lex_compile_text(env, language, opened) == 0) return 0;
    lex_warn(kWarnTextLexicon);
    return fail_slot(env, slot);
  }

  auto fail = [&](int32_t code) {
    if (code) lex_warn(code);
    env.host->close(h);
    return fail_slot(env, slot);
  };
  uint16_t skip = 0;
  if (!read_u16(env, h, &skip)) return fail(kWarnLanguage);
  uint8_t header[lexfmt::kHeaderSize];
  if (!read_exact(env, h, header, lexfmt::kHeaderSize)) return fail(kWarnHeader);
  *env.search_options = header[lexfmt::kSearchOptionByte];
  s.compound = header[lexfmt::kCompoundByte];
  lx.umlaut_variants = header[lexfmt::kSearchOptionByte] & lexfmt::kOptUmlauts;
  if (!read_u16(env, h, &s.lexicon_type)) return fail(kWarnType);
  uint8_t script = 0;
  if (!read_u8(env, h, &script)) return fail(kWarnCyrillic);
  s.cyrillic = script;
  if (!read_u8(env, h, &script)) return fail(kWarnGreek);
  s.greek = script;
  uint16_t pairs = 0;
  if (!read_u16(env, h, &pairs)) return fail(kWarnPairCount);
  // Jumps over the letter pairs: 3 pairs end at 24 + 6 * 3 = 42, where the code table starts.
  if (pairs > 0 && env.host->seek(h, lexfmt::kPairsOffset + lexfmt::kPairRecordSize * pairs, 0) < 0)
    return fail(kWarnPairSeek);
  if (!read_exact(env, h, s.code_table, lexfmt::kCodeTableSize)) return fail(kWarnCodeTable);
  uint8_t bitmap[lexfmt::kBitmapSize];
  if (!read_exact(env, h, bitmap, lexfmt::kBitmapSize)) return fail(kWarnBitmap);
  if (lex_read_tries(env, h, bitmap) != 0) return fail(0);

  int32_t result = 0;
  uint8_t sections = 0;
  // A file that ends right after its tries is complete: no section byte means no optional
  // sections.
  if (read_u8(env, h, &sections)) {
    if (sections & lexfmt::kHasWordScores) {
      if (lex_read_word_scores(env, h) < 0) result = -1;
    }
    if (sections & lexfmt::kHasNgrams) {
      if (lex_read_ngram_section(env, h) < 0) {
        lex_warn(kWarnNgrams);
        result = -1;
      }
    }
  }
  env.host->close(h);
  if (result < 0) return fail_slot(env, slot);
  return 0;
}

void lex_free_slot(const LexEnv& env, int32_t slot) {
  LexiconSlot& s = env.lex->slots[slot];
  free_word_scores(env, s);
  for (int32_t c = 0; c < lexfmt::kFirstCodes; ++c) free_trie(env, s, c);
}

void lex_free_all(const LexEnv& env) {
  for (*env.current_lexicon = 0; *env.current_lexicon < *env.lexicon_count; ++*env.current_lexicon)
    lex_free_slot(env, *env.current_lexicon);
  ng_free(env);
  *env.current_lexicon = 0;
  *env.lexicon_count = 0;
}

void lex_lock_all(const LexEnv& env) {
  LexiconSet& lx = *env.lex;
  for (*env.current_lexicon = 0; *env.current_lexicon < *env.lexicon_count; ++*env.current_lexicon) {
    LexiconSlot& s = lx.slots[*env.current_lexicon];
    if (s.word_score_cell) s.word_scores = static_cast<uint16_t*>(env.host->lock(&s.word_score_cell));
    for (int32_t c = 0; c < lexfmt::kFirstCodes; ++c) {
      if (!s.trie_cells[c]) continue;
      auto* t = static_cast<LexiconTrie*>(env.host->lock(&s.trie_cells[c]));
      // node_cell can be read only through the locked trie cell, hence this order.
      t->nodes = static_cast<uint16_t*>(env.host->lock(&t->node_cell));
      s.tries[c] = t;
    }
  }
  *env.current_lexicon = 0;
}

void lex_unlock_all(const LexEnv& env) {
  LexiconSet& lx = *env.lex;
  for (*env.current_lexicon = 0; *env.current_lexicon < *env.lexicon_count; ++*env.current_lexicon) {
    LexiconSlot& s = lx.slots[*env.current_lexicon];
    if (s.word_score_cell && s.word_scores) env.host->unlock(&s.word_score_cell);
    s.word_scores = nullptr;
    for (int32_t c = 0; c < lexfmt::kFirstCodes; ++c) {
      // A set tries[c] marks a cell locked by lex_lock_all, so a second unlock walk finds nothing
      // to release.
      LexiconTrie* t = s.tries[c];
      if (!t) continue;
      t->nodes = nullptr;
      // Inner block first: once the trie cell is unlocked, t may no longer be valid and node_cell
      // could not be reached through it.
      env.host->unlock(&t->node_cell);
      env.host->unlock(&s.trie_cells[c]);
      s.tries[c] = nullptr;
    }
  }
  *env.current_lexicon = 0;
}
