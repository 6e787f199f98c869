// The decision store and its control operations: an engine instance's store of up to eight
// loaded languages (slots), loading a language's decision data and lexicon into a slot,
// releasing it, and the numbered control operations through which the engine activates a
// language and hands it the run's character set, callbacks, classifier data and streams
// (every one but the page run, which engine/pagerun/dec_control.cpp adds). Operation 7
// filters the look-alike tables by the run's allowed set; operation 6 derives per-group
// size classes from the classifier data.
//
// The store and its slot table are locked for the store's life (the engine keeps the
// contexts as addresses); each DecisionState is a movable block locked per operation.
#include <cstring>
#include <initializer_list>

#include "engine/classifier/extent.h"
#include "engine/decision/dec_state.h"
#include "engine/decision/lex_attach.h"
#include "engine/decision/dec_page.h"
#include "engine/decision/dec_tables.h"

namespace {

constexpr int32_t kLexiconChannel = 25;
constexpr int32_t kNameRoom = 16;          // "abc.ytr" and the terminator
constexpr int32_t kPairHeadBytes = 24;     // language, header, type, two bytes, count
constexpr int32_t kPairRecordBytes = 6;
constexpr int32_t kSizeGroupLimited = 4;   // the group whose Latin extension follows code 279
constexpr int32_t kStoredValue11 = 319;

// Both bytes are read high byte first: 0x02, 0x58 gives 600.
int32_t be16(const uint8_t* p) { return (p[0] << 8) | p[1]; }

// The lexicon file name of a language: its three-letter code and ".ytr"; false when the
// table holds no plain code there.
bool lexicon_name(const DecisionState* s, int32_t language, char* out) {
  // The code is one to three lower-case letters. A shorter one must end in a zero right after its
  // last letter, so "ab" gives "ab.ytr" while "a1" and an empty entry are refused. The five bytes
  // copied include the terminator, so the longest name takes 8 of the kNameRoom bytes.
  if (language < 0 || language >= kDecLanguages) return false;
  const char* code = s->language_codes[language];
  int32_t n = 0;
  for (; n < 3 && code[n] >= 'a' && code[n] <= 'z'; ++n) out[n] = code[n];
  if (n == 0 || (n < 3 && code[n] != 0)) return false;
  std::memcpy(out + n, ".ytr", 5);
  return true;
}

// Opens a lexicon file of the data folder; 0 when it cannot be opened.
int32_t open_lexicon(const DecisionIo* io, const char* name) {
  if (!io->open || !name) return 0;
  return io->open(kLexiconChannel, 0, name);
}

// A short read counts as a failure, as does a missing read callback, so a caller never works on a
// partly filled buffer.
bool read_exact(const DecisionIo* io, int32_t h, void* buf, int32_t n) {
  return io->read && io->read(h, buf, n) == n;
}

// The language number a lexicon file names in its first two bytes; -1 when unreadable.
int32_t named_language(const DecisionIo* io, const char* name) {
  const int32_t h = open_lexicon(io, name);
  if (!h) return -1;
  uint8_t b[2];
  const bool ok = read_exact(io, h, b, 2);
  // The file is closed again at once; read_pair_table and the lexicon loader open it by name for
  // themselves.
  io->close(h);
  return ok ? be16(b) : -1;
}

// Reads the letter-pair records that head the language's lexicon file. 0 or -1.
int32_t read_pair_table(DecisionContext* ctx, const char* name) {
  // Needs the state and its tables locked, as the file name is built from language_codes. A
  // failure can leave pair_cell allocated or pair_count unset, and load() clears both.
  DecisionState* s = ctx->state;
  const DecisionIo* io = dec_io(ctx);
  char built[kNameRoom];
  if (!name) {
    if (!lexicon_name(s, s->language_index, built)) return -1;
    name = built;
  }
  const int32_t h = open_lexicon(io, name);
  if (!h) return -1;
  uint8_t head[kPairHeadBytes];
  int32_t n = 0;
  // The record count is the last two bytes of the head. A head that cannot be read leaves n at 0,
  // which ends in the same -1 as a file with no pairs.
  if (read_exact(io, h, head, kPairHeadBytes)) n = be16(head + 22);
  int32_t r = -1;
  DecBlock raw = {kEmptyCell, nullptr};
  if (n > 0 && dec_block_alloc(ctx, &raw, n * kPairRecordBytes) == 0) {
    const auto bytes = static_cast<int32_t>(sizeof(LexiconPair)) * n;
    // The pair cell is allocated only once all the records have been read, so a truncated file
    // leaves pair_cell as it was.
    if (read_exact(io, h, raw.ptr, n * kPairRecordBytes) && io->cell_alloc(&s->pair_cell, bytes) == bytes) {
      auto* pairs = static_cast<LexiconPair*>(io->cell_lock(&s->pair_cell));
      const auto* p = static_cast<const uint8_t*>(raw.ptr);
      // A record is two 16-bit codes and two score bytes. The bytes 0, 'e', 3, 0xA9, 255, 1 become
      // the pair 'e' and 0x3A9 with scores 255 and 1.
      for (int32_t i = 0; i < n; ++i, p += kPairRecordBytes)
        pairs[i] = {static_cast<UCOD>(be16(p)), static_cast<UCOD>(be16(p + 2)), p[4], p[5]};
      io->cell_unlock(&s->pair_cell);
      s->pair_count = n;
      r = 0;
    }
    // The raw copy is temporary and goes on success and failure alike; the file is closed after it
    // on each path that opened it.
    dec_block_free(ctx, &raw);
  }
  io->close(h);
  return r;
}

// Attaches the language's lexicon (or the named file) in the next lexicon slot.
void attach_lexicon(DecisionContext* ctx, int32_t language, const char* name) {
  DecisionState* s = ctx->state;
  if (s->lexicon_count >= kDecMaxLexicons) return;
  // A named file's own header decides the language, whatever number was passed in.
  if (name) {
    language = named_language(dec_io(ctx), name);
    if (language < 0) {
      dec_err(0xAA0F);
      return;
    }
  }
  // The script flags follow from the language number and are set before the file is tried, so they
  // hold even when no lexicon can be loaded. Language 33 or 36 sets the Cyrillic flag and the word
  // rules, 37 sets neither.
  if (language == 17) s->greek_lexicon = 1;
  if (language == 24 || (language >= 32 && language <= 36)) {
    s->cyrillic_lexicon = 1;
    s->options |= kDecOptWordRules;
  }
  const int32_t slot = s->lexicon_count;
  // A missing lexicon does not fail the load: the language then runs on element texts, with the
  // lexicon option off. The count below goes up in both cases, so a language without a file still
  // ends with lexicon_count 1.
  if (lex_load_file(ctx, language, name) < 0) {
    s->options = static_cast<uint16_t>((s->options & ~kDecOptLexicon) | kDecOptElementTexts);
  } else {
    s->options |= kDecOptLexicon | kDecOptWordRules;
    int32_t cyrillic = 0, greek = 0;
    lex_slot_scripts(ctx, slot, &cyrillic, &greek);
    // The scripts found in the file are or-ed in, so they add to the flags set by language number
    // and do not replace them.
    s->cyrillic_lexicon |= cyrillic;
    s->greek_lexicon |= greek;
  }
  s->lexicon_count += 1;
}

// A null store is what marks a slot as free, both to the search in load() and to the entry checks
// of the public functions. The state cell must be freed before this call, because its handle is
// overwritten here.
void clear_slot(DecisionContext* ctx) {
  ctx->store = nullptr;
  ctx->state = nullptr;
  ctx->state_cell = kEmptyCell;
  ctx->lock_depth = 0;
}

// Shared by dec_load and dec_load_named. It finds a free slot, settles the language, allocates the
// state, loads the tables, then the pair table and the lexicon. Only the steps up to the tables
// can fail the load; a missing pair table or lexicon just changes the options.
DecisionContext* load(const DecisionIo* io, int32_t language, const char* name) {
  if (!io || !io->store) {
    dec_err(0x7000);
    return nullptr;
  }
  DecisionStore* store = io->store;
  DecisionSlotTable* t = store->slot_table;
  int32_t slot = 0;
  while (slot < kDecSlots && t->slots[slot].store) ++slot;
  // Keeps the index the search stopped at, which is kDecSlots when the store is full.
  t->search = slot;
  if (slot == kDecSlots) {
    dec_err(0x7010);
    return nullptr;
  }
  DecisionContext* ctx = &t->slots[slot];
  // The language is settled before the slot is claimed, so these early returns have nothing to
  // undo.
  if (name) {
    language = named_language(&store->io, name);
    if (language < 0) {
      dec_err(0xAA0F);
      return nullptr;
    }
  }
  // The language indexes the 512-entry tables of the decision data.
  if (language < 0 || language >= kDecLanguages) {
    dec_err(0x7011);
    return nullptr;
  }
  // Claims the slot. From here a failure has to go through clear_slot, or the slot would stay
  // taken with no language in it.
  ctx->store = store;
  const auto bytes = static_cast<int32_t>(sizeof(DecisionState));
  if (store->io.cell_alloc(&ctx->state_cell, bytes) != bytes) {
    clear_slot(ctx);
    return nullptr;
  }
  DecisionState* s = dec_state_lock(ctx);
  // The block comes back with unknown contents. Clearing it makes the language start inactive, and
  // the fields set below are those whose start value is not zero.
  std::memset(s, 0, sizeof *s);
  s->slot_number = slot;
  // Each pair starts as the full byte range, 0 to 255, so no limit cuts anything until it is
  // changed.
  for (auto& l : s->candidate_limits) {
    l[0] = 0;
    l[1] = 255;
  }
  s->match_weight_high = 255;
  s->match_weight_low = 0;
  s->options = kDecOptionsAtLoad;
  s->language_index = static_cast<int16_t>(language);
  s->stored_value_11 = kStoredValue11;
  if (dec_load_tables(ctx) != 0) {
    // Reported after the codes of the table loader itself, so this is the last code a caller sees
    // for damaged data. The undo runs in order: unlock, free the cell, then clear the slot that
    // holds its handle.
    dec_err(0x7011);
    dec_state_unlock(ctx);
    store->io.cell_free(&ctx->state_cell);
    clear_slot(ctx);
    return nullptr;
  }
  // The index chooses the row in the tables; the number stored there is a different value. Index
  // 29 has number 16 in the test data.
  s->language_number = static_cast<int16_t>(s->language_numbers[language]);
  if (s->options & kDecOptPairTable) {
    if (read_pair_table(ctx, name) != 0) {
      // Without pairs the option bit must go, since it is what tells that a pair table exists. The
      // cell may already be allocated when the read fails, so it is freed here and the handle
      // reset.
      s->options &= static_cast<uint16_t>(~kDecOptPairTable);
      if (s->pair_cell != kEmptyCell) store->io.cell_free(&s->pair_cell);
      s->pair_cell = kEmptyCell;
      s->pair_count = 0;
    } else {
      // The pair cell did not exist when the tables were loaded, so it is locked here to join them
      // until dec_tables_unlock below.
      s->pairs = static_cast<LexiconPair*>(store->io.cell_lock(&s->pair_cell));
    }
  }
  s->lexicon_count = 0;
  s->current_lexicon = 0;
  attach_lexicon(ctx, language, name);
  dec_tables_unlock(ctx);
  dec_state_unlock(ctx);
  return ctx;
}

// ---- control operation 7: the allowed set over the look-alike tables ----

bool list_allowed(const DecisionContext* ctx, const UCOD* list) {
  // An empty list counts as not allowed. Without this check the loop would find nothing to reject
  // and return true.
  if (list[0] == 0) return false;
  for (int32_t i = 0; i < kDecAltListCodes && list[i] != 0; ++i)
    if (!dec_allowed(ctx, list[i])) return false;
  return true;
}

// A row becomes active when its first list and at least one of the other two consist wholly of
// allowed codes. Each run starts from the low four bits of the head and cleared list flags, so the
// operation can be repeated with another set.
void filter_alt_sets(DecisionContext* ctx) {
  AltSetTable* a = ctx->state->alt_sets;
  int32_t active = 0;
  for (int32_t r = 0; r < a->row_count; ++r) {
    a->heads[r] &= 0x000F;
    for (auto& f : a->list_flags) f[r] = 0;
    if (!list_allowed(ctx, a->lists[0][r])) continue;
    a->list_flags[0][r] = 1;
    bool other = false;
    for (int32_t l = 1; l < 3; ++l)
      if (list_allowed(ctx, a->lists[l][r])) {
        a->list_flags[l][r] = 1;
        other = true;
      }
    if (other) {
      a->heads[r] |= 0x8000;
      ++active;
    }
  }
  a->active_count = static_cast<uint16_t>(active);
}

// Rewrites the slots of both variant tables in place. A slot holds the position of a code inside
// its own entry, not the code, so a reader looks up e[e[2 + i]]. The codes themselves are not
// changed, which lets a later run with a wider set bring variants back.
void filter_variants(DecisionContext* ctx) {
  DecisionState* s = ctx->state;
  for (int32_t c = 0; c < kDecCodes; ++c) {
    uint16_t* e = dec_variant_entry(ctx, c);
    if (!e) continue;
    // The low four bits are the entry's kind and 0x8000 marks it active. An entry of kind 0 stays
    // active whatever is allowed.
    e[0] = static_cast<uint16_t>((e[0] & 0x000F) | 0x8000);
    if ((e[0] & 0x000F) == 0) continue;
    // Codes 1 and 2 need not be allowed themselves; stroke_codes uses their entries, and their
    // variants alone decide.
    if (c != 1 && c != 2 && !dec_allowed(ctx, c)) {
      e[0] &= 0x7FFF;
      continue;
    }
    const int32_t n = e[1];
    uint16_t kept[kDecVariantSlots] = {};
    int32_t k = 0, self_only = 0;
    for (int32_t j = 0; j < n; ++j) {
      // The slots are first put back in entry order, undoing an earlier filter. With four codes of
      // which the third is not allowed, they end as first, first + 1, first + 3 and zeros, where
      // first is kDecVariantFirstCode.
      e[2 + j] = static_cast<uint16_t>(kDecVariantFirstCode + j);
      if (dec_allowed(ctx, e[kDecVariantFirstCode + j])) {
        kept[k++] = static_cast<uint16_t>(kDecVariantFirstCode + j);
        // Overwritten by each kept variant, which is enough: it is read only when exactly one was
        // kept.
        self_only = e[kDecVariantFirstCode + j] == c;
      }
    }
    for (int32_t j = n; j < kDecVariantSlots; ++j) e[2 + j] = 0;
    // An entry whose single allowed variant is the code itself offers no alternative, so it is
    // made inactive like one with none.
    if (k > 0 && !(k == 1 && self_only)) {
      for (int32_t j = 0; j < kDecVariantSlots; ++j) e[2 + j] = kept[j];
    } else {
      e[0] &= 0x7FFF;
    }
  }
  for (int32_t c = 0; c < kDecCodes; ++c) {
    // Here 0x8000 means the opposite of the first table: no variant of this code is allowed. It is
    // cleared first so that the flag of an earlier run does not last.
    s->variant_index2[c] &= 0x7FFF;
    uint16_t* e = dec_variant2_entry(ctx, c);
    if (!e) continue;
    // The low byte counts the codes: slots are at 1 to n and codes start at n + 2. With n = 3 and
    // the middle code not allowed, the slots become 5, 7, 0. Since k never passes j, the slots
    // cannot run into the codes.
    const int32_t n = e[0] & 0xFF;
    int32_t k = 0;
    for (int32_t j = 0; j < n; ++j)
      if (dec_allowed(ctx, e[n + 2 + j])) e[1 + k++] = static_cast<uint16_t>(n + 2 + j);
    for (int32_t j = k; j < n; ++j) e[1 + j] = 0;
    if (k == 0) s->variant_index2[c] |= 0x8000;
  }
}

// A slot of a variant entry names a non-zero variant code.
bool slot_usable(const uint16_t* e, int32_t i) { return e[2 + i] != 0 && e[e[2 + i]] != 0; }

// Gives the second slot the first slot's variant when the entry has fewer than two variants or its
// second slot is empty, so slots a, 0 become a, a. An entry without a usable first slot is left
// alone.
void repair_second_slot(uint16_t* e) {
  if (e[1] == 0) return;
  if ((e[1] < 2 || !slot_usable(e, 1)) && slot_usable(e, 0)) e[3] = e[2];
}

// Must follow filter_variants, whose active bits it reads. The codes are packed from the front:
// when the entry of code 1 does not qualify, code 2 takes position 0. Code 1 needs kind 1 exactly,
// code 2 accepts any kind but 0.
void stroke_codes(DecisionContext* ctx) {
  DecisionState* s = ctx->state;
  s->stroke_variant_codes[0] = s->stroke_variant_codes[1] = 0;
  int32_t next = 0;
  uint16_t* e = dec_variant_entry(ctx, 1);
  if (e && (e[0] & 0x8000) && (e[0] & 0x000F) == 1) {
    s->stroke_variant_codes[next++] = 1;
    repair_second_slot(e);
  }
  e = dec_variant_entry(ctx, 2);
  if (e && (e[0] & 0x8000) && (e[0] & 0x000F) != 0) {
    s->stroke_variant_codes[next] = 2;
    repair_second_slot(e);
  }
}

void apply_allowed(DecisionContext* ctx, const uint8_t* filter) {
  DecisionState* s = ctx->state;
  // A null filter means that no character is allowed, not that all are. Otherwise kDecCodes bytes
  // are copied, and the filters below read that copy.
  if (filter) {
    std::memcpy(s->allowed, filter, kDecCodes);
  } else {
    std::memset(s->allowed, 0, kDecCodes);
  }
  filter_alt_sets(ctx);
  filter_variants(ctx);
  stroke_codes(ctx);
}

// ---- control operation 6: size tables from the classifier's language groups ----

void free_size_tables(DecisionContext* ctx) {
  DecisionState* s = ctx->state;
  const DecisionIo* io = dec_io(ctx);
  // Resetting each handle makes a second call harmless, and the zero count tells
  // dec_lock_size_tables that there is nothing to lock.
  for (auto& t : s->size_tables) {
    if (t.cell != kEmptyCell) io->cell_free(&t.cell);
    t = {kEmptyCell, nullptr};
  }
  s->size_group_count = 0;
}

// The code whose extents stand for j: the base letter of a plain accented letter.
int32_t size_code(const DecisionContext* ctx, int32_t j) {
  const UCOD base = dec_base_letter(ctx, j);
  if (base != 0 && dec_code_flags(ctx, j) == 0x1020 && (j <= 383 || (j >= 1025 && j <= 1119))) return base;
  return j;
}

// Distance from the largest extent in sixteenths of sum, rounded to the nearest. With max 20, v 15
// and sum 28 it is (80 + 14) / 28 = 3. For v from 0 to max the class lies between 0 and 16, which
// leaves 255 free to mark a blank code.
uint8_t size_class(int32_t max, int32_t v, int32_t sum) {
  return static_cast<uint8_t>(((max - v) * 16 + sum / 2) / sum);
}

void build_group(DecisionContext* ctx, const int8_t* rows, int32_t g, uint8_t* t1, uint8_t* t2) {
  const int8_t* h = rows;
  const int8_t* w = rows + kDecSizeRow;
  const int8_t* p = rows + 2 * kDecSizeRow;
  int32_t hmax = 0, wmax = 0;
  for (int32_t j = 0; j < kDecCodes; ++j) {
    const int32_t sj = size_code(ctx, j);
    if (h[sj] > hmax) hmax = h[sj];
    if (w[sj] > wmax) wmax = w[sj];
  }
  // A group without heights or widths keeps the zeros written by build_size_tables; going on could
  // also divide by zero.
  if (hmax == 0 || wmax == 0) return;
  const int32_t sum = hmax + wmax;
  // Reads the allowed set as it stands when operation 6 runs. Operation 7 does not rebuild the
  // size tables, so a set given later has no effect on them.
  const bool latin_ext = dec_allowed(ctx, 279) != 0;
  for (int32_t j = 0; j < kDecCodes; ++j) {
    uint8_t* r1 = t1 + g * kDecSizeGroup;
    uint8_t* r2 = t2 + g * kDecSizeGroup;
    const bool blank = p[j] == 0 || (g == kSizeGroupLimited && ((latin_ext && j >= 256 && j <= 383) ||
                                                               (j >= 912 && j <= 975)));
    if (blank) {
      r1[j] = r1[kDecSizeRow + j] = r2[j] = r2[kDecSizeRow + j] = 255;
      continue;
    }
    const int32_t sj = size_code(ctx, j);
    r2[j] = size_class(hmax, h[j], sum);
    r2[kDecSizeRow + j] = size_class(wmax, w[j], sum);
    r1[j] = size_class(hmax, h[sj], sum);
    r1[kDecSizeRow + j] = size_class(wmax, w[sj], sum);
  }
}

void build_size_tables(DecisionContext* ctx) {
  DecisionState* s = ctx->state;
  // The old tables go before anything is checked, so null data or a failed allocation leaves no
  // size tables at all, not stale ones.
  free_size_tables(ctx);
  const auto* data = reinterpret_cast<const ClassifierData*>(s->classifier_data);
  int32_t n = 0;
  if (!data || cd_language_count(data, &n) != 0 || n <= 0) return;
  const DecisionIo* io = dec_io(ctx);
  for (auto& t : s->size_tables) {
    if (io->cell_alloc(&t.cell, n * kDecSizeGroup) != n * kDecSizeGroup) {
      free_size_tables(ctx);
      return;
    }
  }
  auto* t1 = static_cast<uint8_t*>(io->cell_lock(&s->size_tables[0].cell));
  auto* t2 = static_cast<uint8_t*>(io->cell_lock(&s->size_tables[1].cell));
  std::memset(t1, 0, static_cast<size_t>(n) * kDecSizeGroup);
  std::memset(t2, 0, static_cast<size_t>(n) * kDecSizeGroup);
  for (int32_t g = 0; g < n; ++g) {
    const int8_t* rows = cd_language_tables(data, g);
    if (rows) build_group(ctx, rows, g, t1, t2);
  }
  for (uint8_t* t : {t1, t2})
    for (int32_t g = 0; g < n; ++g) {
      uint8_t* r = t + g * kDecSizeGroup;
      // When small de (1076) falls in the same height class as its capital (1044), it is marked
      // 255 like a blank code. The rule also reaches a group left at zero, as 0 equals 0.
      if (r[1076] == r[1044]) r[1076] = 255;
    }
  io->cell_unlock(&s->size_tables[0].cell);
  io->cell_unlock(&s->size_tables[1].cell);
  // Set last, so the count is non-zero only when both tables exist and are filled.
  s->size_group_count = n;
}

// Leaves the tables and lexicons locked until operation 2, while the state itself is unlocked
// again. Activating twice takes no second set of locks; it just makes this slot the active one.
// When the tables cannot be locked, the language stays inactive.
int32_t activate(DecisionContext* ctx) {
  DecisionState* s = dec_state_lock(ctx);
  if (!s->active) {
    if (dec_tables_lock(ctx) != 0) {
      dec_state_unlock(ctx);
      return -1;
    }
    lex_lock_all(ctx);
    s->active = 1;
  }
  ctx->store->slot_table->active_slot = s->slot_number;
  dec_state_unlock(ctx);
  return 0;
}

// Releases in the reverse order of activate. The active flag keeps the locks paired: deactivating
// an inactive language is an error and unlocks nothing.
int32_t deactivate(DecisionContext* ctx) {
  DecisionState* s = dec_state_lock(ctx);
  if (!s->active) {
    dec_state_unlock(ctx);
    return dec_fail(0x7B00);
  }
  lex_unlock_all(ctx);
  dec_tables_unlock(ctx);
  s->active = 0;
  dec_state_unlock(ctx);
  return 0;
}

// The upper bits are dropped and the rest is read as signed, so 0xFFFF becomes -1.
int16_t low16(intptr_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v & 0xFFFF)); }

}  // namespace

// The caller must hold the state locked. The table pointers are good only between the two calls;
// unlocking sets them to null because the cells may move.
void dec_lock_size_tables(DecisionContext* ctx, bool lock) {
  DecisionState* s = ctx->state;
  if (s->size_group_count == 0) return;
  for (auto& t : s->size_tables) {
    if (lock) {
      t.ptr = dec_io(ctx)->cell_lock(&t.cell);
    } else {
      dec_io(ctx)->cell_unlock(&t.cell);
      t.ptr = nullptr;
    }
  }
}

// ---- store ----

DecisionStore* dec_store_new(const DecisionIo* io) {
  // Only the four memory callbacks are required here. Open and read may be missing, in which case
  // the helpers that use them report failure.
  if (!io || !io->cell_alloc || !io->cell_lock || !io->cell_unlock || !io->cell_free) {
    dec_err(0x7000);
    return nullptr;
  }
  MemCell cell = kEmptyCell;
  const auto bytes = static_cast<int32_t>(sizeof(DecisionStore));
  if (io->cell_alloc(&cell, bytes) != bytes) {
    dec_err(0x7001);
    return nullptr;
  }
  auto* s = static_cast<DecisionStore*>(io->cell_lock(&cell));
  std::memset(s, 0, sizeof *s);
  // The handle is kept in a local until the block has been cleared, then stored inside the block
  // it names, where dec_store_free finds it.
  s->cell = cell;
  s->io = *io;
  // The store's copy of the callbacks points back to the store. The caller's own table is not
  // written, so the caller has to put the returned address in its store field before loading a
  // language.
  s->io.store = s;
  const auto table_bytes = static_cast<int32_t>(sizeof(DecisionSlotTable));
  if (io->cell_alloc(&s->slot_cell, table_bytes) != table_bytes) {
    dec_err(0x7002);
    io->cell_unlock(&cell);
    io->cell_free(&cell);
    return nullptr;
  }
  s->slot_table = static_cast<DecisionSlotTable*>(io->cell_lock(&s->slot_cell));
  std::memset(s->slot_table, 0, sizeof *s->slot_table);
  s->slot_table->active_slot = -1;
  return s;
}

int32_t dec_store_free(const DecisionIo* io) {
  if (!io) {
    dec_err(0x7000);
    return 0;
  }
  DecisionStore* s = io->store;
  if (!s) return 0;
  for (DecisionContext& c : s->slot_table->slots) dec_close(&c);
  // The callbacks and both handles are copied out first, because they live in the block that is
  // freed last.
  const DecisionIo own = s->io;
  MemCell slot_cell = s->slot_cell;
  MemCell cell = s->cell;
  own.cell_unlock(&slot_cell);
  own.cell_free(&slot_cell);
  own.cell_unlock(&cell);
  own.cell_free(&cell);
  return 0;
}

DecisionContext* dec_load(const DecisionIo* io, int32_t language) { return load(io, language, nullptr); }

DecisionContext* dec_load_named(const DecisionIo* io, const char* lexicon_file) {
  if (!lexicon_file) {
    dec_err(0xAA0F);
    return nullptr;
  }
  // The 0 is a placeholder; load() replaces it with the language read from the file.
  return load(io, 0, lexicon_file);
}

void dec_close(DecisionContext* ctx) {
  if (!ctx || !ctx->store) return;
  DecisionStore* store = ctx->store;
  DecisionState* s = dec_state_lock(ctx);
  ng_free(ctx);
  lex_free_all(ctx);
  if (s->active) {
    lex_unlock_all(ctx);
    s->active = 0;
  }
  free_size_tables(ctx);
  dec_free_tables(ctx);
  if (store->slot_table->active_slot == s->slot_number) store->slot_table->active_slot = -1;
  // Setting the depth to 1 makes the single unlock below the last one, however many locks were
  // still held, so the cell can be freed. The slot is cleared last, as it holds the cell's handle.
  ctx->lock_depth = 1;
  dec_state_unlock(ctx);
  store->io.cell_free(&ctx->state_cell);
  clear_slot(ctx);
}

int32_t dec_language(const DecisionContext* ctx) {
  if (!ctx || !ctx->store) return -1;
  // Locking changes the context, so the const is cast away; the unlock below restores the balance.
  auto* c = const_cast<DecisionContext*>(ctx);
  const DecisionState* s = dec_state_lock(c);
  const int32_t language = s->language_index;
  dec_state_unlock(c);
  return language;
}

int32_t dec_language_number(DecisionContext* ctx) {
  if (!ctx || !ctx->store) return -1;
  const DecisionState* s = dec_state_lock(ctx);
  const int32_t n = s->language_number;
  dec_state_unlock(ctx);
  return n;
}

const char* dec_language_code(const DecisionContext* ctx, int32_t language_index) {
  if (language_index < 0 || language_index >= kDecLanguages) return "";
  // Takes no lock of its own, so the caller must hold the state locked. A code without a zero in
  // its fourth byte is returned as an empty string.
  const char* code = ctx->state->language_codes[language_index];
  return code[3] == 0 ? code : "";
}

// ---- control ----

int32_t dec_store_control(DecisionContext* ctx, int32_t op, intptr_t value) {
  // A null context or a free slot fails without reporting a code, unlike a bad operation number,
  // which reports 0x7BAD.
  if (!ctx || !ctx->store) return -1;
  if (op < kDecActivate || op > kDecControlLast || op == kDecRunPage) return dec_fail(0x7BAD);
  // These four run before the state is locked: activate and deactivate lock it themselves, and the
  // callbacks belong to the store, so they are shared by all its languages.
  switch (op) {
    case kDecActivate:
      return activate(ctx);
    case kDecDeactivate:
      return deactivate(ctx);
    case kDecLearnCallback:
      ctx->store->learn = reinterpret_cast<LearnCallback>(value);
      return 0;
    case kDecProgress:
      ctx->store->progress = reinterpret_cast<ProgressCallback>(value);
      return 0;
    default:
      break;
  }
  DecisionState* s = dec_state_lock(ctx);
  switch (op) {
    case kDecInputStream: s->input_stream = value; break;
    case kDecOutputStream: s->output_stream = value; break;
    case kDecClassifierData:
      s->classifier_data = value;
      if (dec_tables_lock(ctx) == 0) {
        build_size_tables(ctx);
        dec_tables_unlock(ctx);
      }
      break;
    case kDecAllowedChars:
      if (dec_tables_lock(ctx) == 0) {
        // The filter is copied, so the caller may release it after the call. The classifier data
        // of operation 6 is kept as an address instead.
        apply_allowed(ctx, reinterpret_cast<const uint8_t*>(value));
        dec_tables_unlock(ctx);
      }
      break;
    case kDecEngine: case kDecEngineAgain: s->engine_instance = value; break;
    case kDecDecisionValue: s->stored_value_9 = low16(value); break;
    case kDecLearning: s->learning = low16(value); break;
    case kDecValue11: s->stored_value_11 = low16(value); break;
    case kDecRestrictOptions: s->restrict_options = low16(value); break;
    case kDecFieldMode: s->field_mode = low16(value); break;
    case kDecOutputDetail: s->output_detail = low16(value); break;
    case kDecOutputGeometry: s->output_geometry = low16(value); break;
    case kDecEngineFieldMode:
      // The engine's operation sets both fields, while kDecFieldMode changes field_mode alone and
      // leaves the engine's value to be read.
      s->field_mode_by_engine = low16(value);
      s->field_mode = low16(value);
      break;
    case kDecAsianType: s->asian_language_type = static_cast<int32_t>(value); break;
    default: break;
  }
  dec_state_unlock(ctx);
  return 0;
}

// ---- page start ----

void dec_page_options(DecisionContext* ctx) {
  DecisionState* s = ctx->state;
  // A non-zero restriction switches case off. For language 0 it also drops element texts, but only
  // when a lexicon is loaded. The bits are cleared in the state's options and not set again here,
  // so they stay off for later pages too.
  if (s->restrict_options != 0) {
    s->options &= static_cast<uint16_t>(~kDecOptCase);
    if (s->language_index == 0 && (s->options & kDecOptLexicon))
      s->options &= static_cast<uint16_t>(~kDecOptElementTexts);
  }
}

int32_t dec_build_allowed_list(DecisionContext* ctx) {
  DecisionState* s = ctx->state;
  s->allowed_list_count = 0;
  auto* list = static_cast<UCOD*>(s->allowed_list_buffer.ptr);
  if (!list || !(s->search_options & 0x01)) return 0;
  for (int32_t c = 0; c < kDecCodes; ++c) {
    if (!dec_allowed(ctx, c)) continue;
    list[s->allowed_list_count++] = static_cast<UCOD>(c);
    // The codes are taken in ascending order, so at the limit the lowest ones are in the list.
    // Reaching the limit gives the warning, and the list never grows past kDecAllowedListMax.
    if (s->allowed_list_count == kDecAllowedListMax) {
      dec_warn(32);
      break;
    }
  }
  return s->allowed_list_count;
}
