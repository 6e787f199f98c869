// Candidate word list and stored forms: a locked byte buffer grown in 1024-byte steps, and
// per word record a MemCell block [u16 L][L bytes of entries] grown on each store.
#include "engine/lexicon/lex_verify.h"

#include <cstring>

#include "engine/decision/dec_state.h"
#include "engine/decision/word_buffer.h"

namespace {

// Keeps lexicon results in two stages: a lookup appends entries to one scratch list in the
// decision state, and a store copies that list behind the entries a word record already holds. The
// scratch block stays locked from call to call, while a record's block is locked just for the time
// a function works on it. lex_candidates_create has to run before the first add, and
// lex_reset_candidates between lookups, because storing does not empty the list. Stores also raise
// the page's largest form count, which later sizes the collected-forms list.
constexpr int32_t kFormRecordBytes = 10;

// Copied bytewise, so p needs no alignment; the byte order is the machine's own and matches what
// put16 writes.
uint16_t get16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
void put16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

// Resizes a locked block to `bytes` (unlocked around the resize); 0 or -1 (block kept).
int32_t grow(const DecisionContext* ctx, DecBlock* b, int32_t bytes) {
  // The resize may move the block, so pointers taken from b->ptr before the call are stale
  // afterwards. It is locked again after a failure too, and unlocking it stays the caller's task.
  const DecisionIo* io = dec_io(ctx);
  io->cell_unlock(&b->cell);
  const bool ok = io->cell_realloc(&b->cell, bytes) == bytes;
  b->ptr = io->cell_lock(&b->cell);
  return ok ? 0 : -1;
}

}  // namespace

int32_t lex_candidates_create(DecisionContext* ctx) {
  DecisionState* s = ctx->state;
  s->largest_form_count = 0;
  s->candidate_length = s->candidate_count = 0;
  s->candidate_overflow = s->candidate_unlimited = 0;
  if (dec_block_alloc(ctx, &s->candidates, kCandidateListStep) != 0) return -1;
  s->candidate_capacity = kCandidateListStep;
  return 0;
}

void lex_candidates_free(DecisionContext* ctx) {
  DecisionState* s = ctx->state;
  lex_forms_list_free(ctx);
  dec_block_free(ctx, &s->candidates);
  s->candidate_capacity = s->candidate_length = s->candidate_count = 0;
}

// The block keeps its grown capacity for the next lookup, and the overflow flag stands until the
// next add.
void lex_reset_candidates(DecisionContext* ctx) { ctx->state->candidate_length = ctx->state->candidate_count = 0; }

int32_t lex_add_candidate(DecisionContext* ctx, const uint8_t* codes, int32_t n, int32_t lexicon_byte) {
  DecisionState* s = ctx->state;
  s->candidate_overflow = 0;
  // Tested before the append: counts 0 to 128 pass, so the 129th entry is the last one taken under
  // the limit.
  if (!s->candidate_unlimited && s->candidate_count > kCandidateLimit) {
    s->candidate_overflow = 1;
    return -2;
  }
  if (n < 0 || n > 255 || !s->candidates.ptr) return -1;
  // Example: 900 bytes used and n = 255 need 1157, so 1024 becomes 2048. The state takes the new
  // capacity after the resize has succeeded; a failed one leaves the old list and its size in
  // agreement.
  int32_t capacity = s->candidate_capacity;
  while (s->candidate_length + n + 2 >= capacity) capacity += kCandidateListStep;
  if (capacity != s->candidate_capacity) {
    if (grow(ctx, &s->candidates, capacity) != 0) return -1;
    s->candidate_capacity = capacity;
  }
  uint8_t* p = static_cast<uint8_t*>(s->candidates.ptr) + s->candidate_length;
  p[0] = static_cast<uint8_t>(n);
  p[1] = static_cast<uint8_t>(lexicon_byte);
  if (n) std::memcpy(p + 2, codes, static_cast<size_t>(n));
  s->candidate_length += n + 2;
  ++s->candidate_count;
  return 0;
}

int32_t lex_store_candidates(DecisionContext* ctx, PageWordRecord* record) {
  DecisionState* s = ctx->state;
  if (!s->candidate_count) return 0;
  const DecisionIo* io = dec_io(ctx);
  // The helpers work on this copy of the cell, so each exit after a lock or allocation writes it
  // back to the record.
  DecBlock block = {record->stored_forms, nullptr};
  int32_t old = 0;
  if (block.cell != kEmptyCell) {
    block.ptr = io->cell_lock(&block.cell);
    old = get16(static_cast<uint8_t*>(block.ptr));
    if (old + s->candidate_length > 0xFFFF) {  // the length word would wrap
      io->cell_unlock(&block.cell);
      record->stored_forms = block.cell;
      return 0;
    }
    // A failed resize still leaves the old block, which goes back to the record so that it can be
    // freed later.
    if (grow(ctx, &block, old + s->candidate_length + 2) != 0) {
      io->cell_unlock(&block.cell);
      record->stored_forms = block.cell;
      record->stored_form_count = 0;
      return -1;
    }
  } else {
    if (s->candidate_length > 0xFFFF || dec_block_alloc(ctx, &block, s->candidate_length + 2) != 0) {
      record->stored_form_count = 0;
      return -1;
    }
  }
  uint8_t* p = static_cast<uint8_t*>(block.ptr);
  // Example: with 8 old bytes and 3 new ones, the copy starts at byte 10 and the length word
  // becomes 11; that word does not count its own two bytes.
  std::memcpy(p + 2 + old, s->candidates.ptr, static_cast<size_t>(s->candidate_length));
  put16(p, static_cast<uint16_t>(old + s->candidate_length));
  io->cell_unlock(&block.cell);
  record->stored_forms = block.cell;
  record->stored_form_count = static_cast<int16_t>(record->stored_form_count + s->candidate_count);
  if (static_cast<uint16_t>(record->stored_form_count) > s->largest_form_count)
    s->largest_form_count = static_cast<uint16_t>(record->stored_form_count);
  return s->candidate_count;
}

void lex_free_forms(DecisionContext* ctx, PageWordRecord* record) {
  if (record->stored_forms != kEmptyCell) dec_io(ctx)->cell_free(&record->stored_forms);
  record->stored_forms = kEmptyCell;
  record->stored_form_count = 0;
}

int32_t lex_copy_form_tail(DecisionContext* ctx, PageWordRecord* record, int32_t skip, int32_t offset) {
  DecisionState* s = ctx->state;
  PageWordRecord* words = dec_words(ctx);
  const ptrdiff_t index = record - words;
  if (!words || index < 0 || index + 1 >= s->word_count || record->stored_forms == kEmptyCell || skip < 0) return 0;
  PageWordRecord* next = record + 1;
  const DecisionIo* io = dec_io(ctx);
  const uint8_t* block = static_cast<const uint8_t*>(io->cell_lock(&record->stored_forms));
  const int32_t used = get16(block) + 2;
  uint8_t tail[257];
  int32_t rest = 0;
  // The offset counts from the block's start, so the first form stands at 2. The entry's two
  // header bytes must lie inside the block before its length is read, and then its codes must too.
  if (offset >= 2 && offset + 2 <= used && offset + 2 + block[offset] <= used && skip < block[offset]) {
    rest = block[offset] - skip;
    tail[0] = static_cast<uint8_t>(rest);
    tail[1] = block[offset + 1];
    std::memcpy(tail + 2, block + offset + 2 + skip, static_cast<size_t>(rest));
  }
  // The rest now lies in tail, so the source can be unlocked before the next record's block is
  // allocated.
  io->cell_unlock(&record->stored_forms);
  if (rest == 0 || rest > next->code_count) return 0;
  lex_free_forms(ctx, next);
  DecBlock b;
  if (dec_block_alloc(ctx, &b, rest + 4) != 0) return -1;
  uint8_t* p = static_cast<uint8_t*>(b.ptr);
  put16(p, static_cast<uint16_t>(rest + 2));
  std::memcpy(p + 2, tail, static_cast<size_t>(rest + 2));
  io->cell_unlock(&b.cell);
  next->stored_forms = b.cell;
  next->stored_form_count = 1;
  // The next record's own two bits are cleared first: 0x401 with 0x100 from this record gives
  // 0x101.
  next->flags_a = (next->flags_a & ~0x500u) | (record->flags_a & 0x500u);
  return 1;
}

void lex_free_result_tree(DecisionContext* ctx, PageWordRecord* records, int32_t n) {
  for (int32_t i = 0; records && i < n; ++i)
    if (records[i].code_count) lex_free_forms(ctx, &records[i]);
}

int32_t lex_forms_list_alloc(DecisionContext* ctx) {
  DecisionState* s = ctx->state;
  s->form_count = 0;
  // Without forms on the page, or with a list already held, ensure decides: it gives room for at
  // least one record and does not shrink a list.
  if (!s->largest_form_count || s->form_list.cell != kEmptyCell) return lex_forms_list_ensure(ctx);
  if (dec_block_alloc(ctx, &s->form_list, kFormRecordBytes * s->largest_form_count) != 0) return -1;
  s->form_capacity = s->largest_form_count;
  return 0;
}

int32_t lex_forms_list_ensure(DecisionContext* ctx) {
  DecisionState* s = ctx->state;
  const int32_t want = s->largest_form_count > 0 ? s->largest_form_count : 1;
  if (s->form_list.cell != kEmptyCell && s->form_capacity >= want) return 0;
  if (s->form_list.cell == kEmptyCell) {
    if (dec_block_alloc(ctx, &s->form_list, kFormRecordBytes * want) != 0) return -1;
  } else if (grow(ctx, &s->form_list, kFormRecordBytes * want) != 0) {
    return -1;
  }
  s->form_capacity = want;
  return 0;
}

void lex_forms_list_free(DecisionContext* ctx) {
  DecisionState* s = ctx->state;
  dec_block_free(ctx, &s->form_list);
  s->form_capacity = s->form_count = 0;
}
