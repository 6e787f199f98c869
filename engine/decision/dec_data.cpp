// Loader of the decision data: Part A (30,932 bytes at 0: parameter blocks, language
// tables, shape classes and the character tables), Part B (5,540 bytes: the two variant
// indexes and the alternative-set table) and Part C (the N words of variant entries)
// are read through the host's decision-data reader into work blocks, checked (magics,
// sizes, and every index against the block it points into) and converted field by field
// from big-endian into the state's tables. A failure reports its code and leaves no table
// allocated; the tables of a successful load stay locked once for the caller.
#include <cstring>

#include "engine/decision/dec_tables.h"

namespace {

constexpr int32_t kMaxVariants = 6;

int32_t be16(const uint8_t* p) { return (p[0] << 8) | p[1]; }

void be16_table(const uint8_t* src, uint16_t* dst, int32_t n) {
  for (int32_t i = 0; i < n; ++i) dst[i] = static_cast<uint16_t>(be16(src + 2 * i));
}

bool magic(const uint8_t* p, const uint8_t* m) { return std::memcmp(p, m, 4) == 0; }

// The table cells of a state, in loading order, with the size of each and where its
// locked pointer goes.
struct TableRef {
  MemCell* cell;
  void** ptr;
  int32_t bytes;
};

int32_t table_refs(DecisionState* s, TableRef* out) {
  int32_t n = 0;
  out[n++] = {&s->allowed_cell, reinterpret_cast<void**>(&s->allowed), kDecCodes};
  out[n++] = {&s->tables_cell, reinterpret_cast<void**>(&s->tables), static_cast<int32_t>(sizeof(CharTables))};
  out[n++] = {&s->code_flags_cell, reinterpret_cast<void**>(&s->code_flags), 2 * kDecCodes};
  out[n++] = {&s->alt_sets_cell, reinterpret_cast<void**>(&s->alt_sets), static_cast<int32_t>(sizeof(AltSetTable))};
  out[n++] = {&s->variant_index2_cell, reinterpret_cast<void**>(&s->variant_index2), 2 * kDecCodes};
  out[n++] = {&s->variant_index_cell, reinterpret_cast<void**>(&s->variant_index), 2 * kDecCodes};
  out[n++] = {&s->variant_items_cell, reinterpret_cast<void**>(&s->variant_items), 0};
  out[n++] = {&s->pair_cell, reinterpret_cast<void**>(&s->pairs), 0};
  return n;
}
constexpr int32_t kTableRefs = 8;

// A work block of the given size through the store's allocator, freed on scope exit.
class WorkBlock {
 public:
  WorkBlock(DecisionContext* ctx, int32_t bytes) : ctx_(ctx) { ok_ = dec_block_alloc(ctx, &b_, bytes) == 0; }
  ~WorkBlock() { dec_block_free(ctx_, &b_); }
  WorkBlock(const WorkBlock&) = delete;
  WorkBlock& operator=(const WorkBlock&) = delete;
  bool ok() const { return ok_; }
  uint8_t* bytes() const { return static_cast<uint8_t*>(b_.ptr); }

 private:
  DecisionContext* ctx_;
  DecBlock b_ = {kEmptyCell, nullptr};
  bool ok_;
};

bool read_block(DecisionContext* ctx, uint8_t* buf, int32_t offset, int32_t length) {
  const DecisionIo* io = dec_io(ctx);
  return io->read_decision_ctl && io->read_decision_ctl(buf, offset, length, 0) == length;
}

int32_t read_part_a(DecisionContext* ctx) {
  DecisionState* s = ctx->state;
  WorkBlock w(ctx, kDecPartASize);
  if (!w.ok()) return -1;
  const uint8_t* a = w.bytes();
  if (!read_block(ctx, w.bytes(), 0, kDecPartASize)) {
    dec_err(0xAA02);
    return -1;
  }
  if (!magic(a, kDecMagicA)) {
    dec_err(0xAA03);
    return -1;
  }
  if (!magic(a + kDecAMagic2, kDecMagicA)) {
    dec_err(0xAA04);
    return -1;
  }
  be16_table(a + kDecAParamA, s->param_block_a, kDecParams);
  be16_table(a + kDecAParamB, s->param_block_b, kDecParams);
  // The coarse and the measure unit divide height differences: zero would divide by zero.
  if (s->param_block_a[kDecParamCoarseUnit] == 0 || s->param_block_a[kDecParamMeasureUnit] == 0) {
    dec_err(0xAA05);
    return -1;
  }
  be16_table(a + kDecALangNumbers, s->language_numbers, kDecLanguages);
  std::memcpy(s->language_codes, a + kDecALangCodes, sizeof s->language_codes);
  be16_table(a + kDecACodeFlags, s->code_flags, kDecCodes);
  CharTables* t = s->tables;
  be16_table(a + kDecALower, t->lower, kDecCodes);
  be16_table(a + kDecAUpper, t->upper, kDecCodes);
  be16_table(a + kDecAClass, t->cls, kDecCodes);
  std::memcpy(t->byte_code, a + kDecAByteCode, kDecCodes);
  std::memcpy(t->pair_a, a + kDecAPairA, kDecCodes);
  std::memcpy(t->pair_b, a + kDecAPairB, kDecCodes);
  be16_table(a + kDecATwin, t->twin, kDecCodes);
  be16_table(a + kDecABase, t->base, kDecCodes);
  be16_table(a + kDecAFromByte, t->from_byte, 256);
  std::memcpy(t->pair_test, a + kDecAPairTest, kDecCodes);
  // Codes above the table (the unused half of the u16 maps) map to themselves.
  for (int32_t c = kDecCodes; c < 2 * kDecCodes; ++c) t->lower[c] = t->upper[c] = static_cast<UCOD>(c);
  return 0;
}

// Marks words [w, w + len) of Part C as taken; false when one already is.
bool claim_words(uint8_t* taken, int32_t w, int32_t len) {
  for (int32_t i = w; i < w + len; ++i) {
    if (taken[i >> 3] & (1 << (i & 7))) return false;
    taken[i >> 3] = static_cast<uint8_t>(taken[i >> 3] | (1 << (i & 7)));
  }
  return true;
}

// Every variant entry must lie inside Part C, with its counts and slots naming words of
// the entry itself, and no two entries may share a word: filtering rewrites the flag and
// slot words of each entry in place, so an entry overlapping another would change that
// one's counts after they were checked.
bool variants_valid(const uint16_t* index, const uint16_t* index2, const uint16_t* items, int32_t n_words) {
  // Entries start below word 65536 (16-bit indices) and span at most 512 words.
  uint8_t taken[(65536 + 512) / 8] = {};
  for (int32_t c = 0; c < kDecCodes; ++c) {
    const int32_t w = index[c];
    if (w != 0) {
      if (w + kDecVariantFirstCode > n_words) return false;
      const int32_t n = items[w + 1];
      if (n > kMaxVariants || w + kDecVariantFirstCode + n > n_words) return false;
      if (!claim_words(taken, w, kDecVariantFirstCode + n)) return false;
      for (int32_t j = 0; j < kDecVariantSlots; ++j) {
        const int32_t slot = items[w + 2 + j];
        if (slot != 0 && (slot < kDecVariantFirstCode || slot >= kDecVariantFirstCode + n)) return false;
      }
    }
    const int32_t w2 = index2[c] & 0x7FFF;
    if (w2 != 0) {
      if (w2 >= n_words) return false;
      const int32_t n = items[w2] & 0xFF;
      if (w2 + 2 * n + 2 > n_words) return false;
      if (!claim_words(taken, w2, 2 * n + 2)) return false;
      for (int32_t j = 0; j < n; ++j) {
        const int32_t slot = items[w2 + 1 + j];
        if (slot != 0 && (slot < n + 2 || slot >= 2 * n + 2)) return false;
      }
    }
  }
  return true;
}

void convert_alt_sets(const uint8_t* p, AltSetTable* t) {
  std::memset(t, 0, sizeof *t);
  t->row_count = static_cast<uint16_t>(be16(p));
  t->active_count = t->row_count;
  for (int32_t r = 0; r < kDecAltRows; ++r) t->heads[r] = static_cast<uint16_t>(be16(p + 4 + 2 * r));
  for (int32_t l = 0; l < 3; ++l)
    for (int32_t r = 0; r < kDecAltRows; ++r)
      for (int32_t k = 0; k < kDecAltListCodes; ++k)
        t->lists[l][r][k] = static_cast<UCOD>(be16(p + 24 + 120 * l + 12 * r + 2 * k));
  std::memcpy(t->list_flags, p + 384, sizeof t->list_flags);
}

int32_t read_parts_bc(DecisionContext* ctx) {
  DecisionState* s = ctx->state;
  WorkBlock wb(ctx, kDecPartBSize);
  if (!wb.ok()) return -1;
  const uint8_t* b = wb.bytes();
  if (!read_block(ctx, wb.bytes(), kDecPartBOffset, kDecPartBSize)) {
    dec_err(0xAA30);
    return -1;
  }
  if (!magic(b, kDecMagicB)) {
    dec_err(0xAA33);
    return -1;
  }
  const int32_t n = be16(b + kDecBCount);
  WorkBlock wc(ctx, 2 * n + 4);
  if (!wc.ok()) return -1;
  if (!read_block(ctx, wc.bytes(), kDecPartCOffset, 2 * n + 4)) {
    dec_err(0xAA30);
    return -1;
  }
  if (!magic(wc.bytes() + 2 * n, kDecMagicB)) {
    dec_err(0xAA34);
    return -1;
  }
  be16_table(b + kDecBVariant2, s->variant_index2, kDecCodes);
  be16_table(b + kDecBVariant, s->variant_index, kDecCodes);
  convert_alt_sets(b + kDecBAltSets, s->alt_sets);
  // An empty Part C still gets a block, so every table cell holds one.
  const DecisionIo* io = dec_io(ctx);
  const int32_t bytes = 2 * (n > 0 ? n : 1);
  if (io->cell_alloc(&s->variant_items_cell, bytes) != bytes) return -1;
  s->variant_items = static_cast<uint16_t*>(io->cell_lock(&s->variant_items_cell));
  s->variant_items[0] = 0;
  be16_table(wc.bytes(), s->variant_items, n);
  s->variant_item_count = n;
  if (s->alt_sets->row_count > kDecAltRows ||
      !variants_valid(s->variant_index, s->variant_index2, s->variant_items, n)) {
    dec_err(0xAA35);
    return -1;
  }
  return 0;
}

}  // namespace

int32_t dec_tables_lock(DecisionContext* ctx) {
  DecisionState* s = ctx->state;
  if (!s) return -1;
  if (s->tables_locked++ > 0) return 0;
  TableRef refs[kTableRefs];
  const int32_t n = table_refs(s, refs);
  for (int32_t i = 0; i < n; ++i)
    if (*refs[i].cell != kEmptyCell) *refs[i].ptr = dec_io(ctx)->cell_lock(refs[i].cell);
  return 0;
}

void dec_tables_unlock(DecisionContext* ctx) {
  DecisionState* s = ctx->state;
  if (!s || s->tables_locked == 0) return;
  if (--s->tables_locked > 0) return;
  TableRef refs[kTableRefs];
  const int32_t n = table_refs(s, refs);
  for (int32_t i = 0; i < n; ++i) {
    if (*refs[i].cell != kEmptyCell && *refs[i].ptr) dec_io(ctx)->cell_unlock(refs[i].cell);
    *refs[i].ptr = nullptr;
  }
}

void dec_free_tables(DecisionContext* ctx) {
  DecisionState* s = ctx->state;
  TableRef refs[kTableRefs];
  const int32_t n = table_refs(s, refs);
  for (int32_t i = 0; i < n; ++i) {
    if (*refs[i].cell == kEmptyCell) continue;
    if (*refs[i].ptr) dec_io(ctx)->cell_unlock(refs[i].cell);
    dec_io(ctx)->cell_free(refs[i].cell);
    *refs[i].cell = kEmptyCell;
    *refs[i].ptr = nullptr;
  }
  s->tables_locked = 0;
  s->pair_count = 0;
  s->variant_item_count = 0;
}

int32_t dec_load_tables(DecisionContext* ctx) {
  DecisionState* s = ctx->state;
  TableRef refs[kTableRefs];
  table_refs(s, refs);
  // allowed, CharTables, code_flags, alt_sets, then the two variant indexes.
  constexpr int32_t kAllocated = 6;
  for (int32_t i = 0; i < kAllocated; ++i) {
    DecBlock b;
    if (dec_block_alloc(ctx, &b, refs[i].bytes) != 0) {
      dec_free_tables(ctx);
      return -1;
    }
    *refs[i].cell = b.cell;
    *refs[i].ptr = b.ptr;
  }
  s->tables_locked = 1;
  if (read_part_a(ctx) != 0) {
    dec_err(0xAA00);
    dec_free_tables(ctx);
    return -1;
  }
  if (read_parts_bc(ctx) != 0) {
    dec_err(0xAA2F);
    dec_free_tables(ctx);
    return -1;
  }
  return 0;
}
