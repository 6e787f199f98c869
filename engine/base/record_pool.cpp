/*
 * Keeps fixed-size records in one growable array, with a used list and a free list threaded
 * through them by index, and also wraps single allocations that remember their cell. The exported
 * pool functions forward to one template or read a header field. A new slot comes from the free
 * list first, then from the high-water mark, and just the second way can grow and move the array.
 * Header and data stay locked from create or attach until detach or destroy, which keeps the raw
 * pointers usable in between.
 */
#include "engine/base/record_pool.h"

#include <cstring>

namespace {

// One implementation serves both pool kinds: Pool is the header type, Index the width of
// its indices and links.
template <typename Pool, typename Index>
struct PoolOps {
  static constexpr Index kNone = -1;
  static constexpr Index kMax = static_cast<Index>((sizeof(Index) == 2) ? 32767 : 2147483647);

  struct Links {
    Index prev;
    Index next;
  };

  static Links* links(Pool* p, Index n) {
    return reinterpret_cast<Links*>(p->data + static_cast<size_t>(n) * static_cast<size_t>(p->record_size));
  }

  // Bytes for n records, or -1 when that does not fit the allocator's 32-bit sizes.
  static int32_t bytes_for(Index n, Index record_size) {
    // Multiplied in 64 bits so that the product cannot wrap: two records of 2^30 bytes give
    // 2147483648, one more than fits, and so -1.
    int64_t b = static_cast<int64_t>(n) * static_cast<int64_t>(record_size);
    return b > 2147483647 ? -1 : static_cast<int32_t>(b);
  }

  static Pool* create(const AllocatorTable* at, Index grow_step, Index record_size) {
    // A record must at least hold its two links, which take 4 bytes with 16-bit indices and 8 with
    // 32-bit ones.
    if (!at || grow_step <= 0 || record_size < static_cast<Index>(sizeof(Links))) return nullptr;
    int32_t bytes = bytes_for(grow_step, record_size);
    if (bytes < 0) return nullptr;
    MemCell head_cell = kEmptyCell;
    if (at->alloc(&head_cell, static_cast<int32_t>(sizeof(Pool))) != static_cast<int32_t>(sizeof(Pool)))
      return nullptr;
    Pool* p = static_cast<Pool*>(at->lock(&head_cell));
    if (!p) {
      at->free(&head_cell);
      return nullptr;
    }
    std::memset(p, 0, sizeof(Pool));
    p->own_cell = head_cell;
    // The table is copied into the header, so later calls need no allocator argument and the
    // caller's table may go away.
    p->alloc = *at;
    MemCell data_cell = kEmptyCell;
    uint8_t* data = nullptr;
    if (at->alloc(&data_cell, bytes) == bytes) {
      data = static_cast<uint8_t*>(at->lock(&data_cell));
      if (!data) at->free(&data_cell);
    }
    // Without a data block the header is given back too, so this null leaves nothing allocated.
    if (!data) {
      at->unlock(&head_cell);
      at->free(&head_cell);
      return nullptr;
    }
    p->data_cell = data_cell;
    p->data = data;
    p->record_size = record_size;
    p->count = 0;
    p->high_water = 0;
    p->grow_step = grow_step;
    p->capacity = grow_step;
    p->first = p->last = p->free_head = kNone;
    return p;
  }

  static int32_t destroy(Pool* p) {
    if (!p || !p->data) return -1;
    AllocatorTable at = p->alloc;
    MemCell data_cell = p->data_cell;
    MemCell own = p->own_cell;  // the header goes away with its cell: work on copies
    at.unlock(&data_cell);
    at.free(&data_cell);
    at.unlock(&own);
    at.free(&own);
    return 0;
  }

  // Grows the record array by one step. The block is reallocated while locked, so a
  // failure leaves the pool exactly as it was.
  static bool grow(Pool* p) {
    // Compares by subtraction, as the sum could overflow Index. With 16-bit indices, a step of
    // 4096 and a capacity of 28672, the limit is 32767 - 4096 = 28671, so the new capacity is
    // capped at 32767.
    Index cap = p->capacity > kMax - p->grow_step ? kMax : static_cast<Index>(p->capacity + p->grow_step);
    if (cap <= p->capacity) return false;
    int32_t bytes = bytes_for(cap, p->record_size);
    if (bytes < 0) return false;
    if (p->alloc.realloc(&p->data_cell, bytes) != bytes) return false;
    // The realloc may have moved the array, so its address is fetched again; record addresses
    // taken before this are stale.
    uint8_t* data = static_cast<uint8_t*>(p->alloc.lock(&p->data_cell));
    p->alloc.unlock(&p->data_cell);  // balance the lock just taken; the original lock remains
    p->data = data;
    p->capacity = cap;
    return data != nullptr;
  }

  // A never-used slot at the high-water mark, growing when full; -1 when none.
  static Index fresh_slot(Pool* p) {
    if (p->high_water >= kMax) return kNone;
    if (p->high_water >= p->capacity && !grow(p)) return kNone;
    // The mark is the next never-used index. It moves after growth has succeeded, so a failed try
    // uses up no index.
    return p->high_water++;
  }

  // Overwrites both links and leaves count to the caller, so the slot must be off the free list
  // before this call.
  static void link_tail(Pool* p, Index s) {
    Links* l = links(p, s);
    l->prev = p->last;
    l->next = kNone;
    if (p->last != kNone)
      links(p, p->last)->next = s;
    else
      p->first = s;
    p->last = s;
  }

  // Returns the new record's index, or -1. A position of 0 or more means "before that record",
  // which must be in the used list; the checks here exclude just the slots at or above the mark.
  static Index insert(Pool* p, Index position) {
    if (!p || !p->data) return kNone;
    if (position >= 0 && position >= p->high_water) return kNone;  // no such record
    if (position < -2) return kNone;
    Index s;
    if (p->free_head != kNone) {
      s = p->free_head;
      p->free_head = links(p, s)->next;
    } else {
      s = fresh_slot(p);
      if (s == kNone) return kNone;
    }
    p->count++;
    // Taken after the slot is secured, because fresh_slot may move the array.
    Links* l = links(p, s);
    if (position == -2) {
      link_tail(p, s);
    } else if (position == -1) {
      l->prev = kNone;
      l->next = p->first;
      if (p->first != kNone)
        links(p, p->first)->prev = s;
      else
        p->last = s;
      p->first = s;
    } else {
      Links* at = links(p, position);
      // The old predecessor has to be read before at->prev is overwritten. With the list 0, 1 and
      // slot 2 going before 0, prev is -1, so first becomes 2 and the list reads 2, 0, 1.
      l->prev = at->prev;
      l->next = position;
      at->prev = s;
      if (l->prev != kNone)
        links(p, l->prev)->next = s;
      else
        p->first = s;
    }
    return s;
  }

  // n must be in the used list, as its links are followed as they stand. The freed slot goes to
  // the head of the free list, so the last one removed is the first reused.
  static int32_t remove(Pool* p, Index n) {
    if (!p || !p->data || n < 0 || n >= p->high_water) return -1;
    Links* l = links(p, n);
    if (l->prev != kNone)
      links(p, l->prev)->next = l->next;
    else
      p->first = l->next;
    if (l->next != kNone)
      links(p, l->next)->prev = l->prev;
    else
      p->last = l->prev;
    l->prev = kNone;
    l->next = p->free_head;
    p->free_head = n;
    p->count--;
    // An emptied pool forgets its free slots and hands out indices from 0 again; the capacity
    // stays.
    if (p->count == 0) {
      p->free_head = kNone;
      p->high_water = 0;
    }
    return 0;
  }

  static Index prev(const Pool* p, Index n) { return links(const_cast<Pool*>(p), n)->prev; }
  static Index next(const Pool* p, Index n) { return links(const_cast<Pool*>(p), n)->next; }

  // Drops both lists but keeps the mark, so the old slots are passed over until remove brings the
  // count to 0. After two inserts and a reset, the next insert gives 2.
  static int32_t reset(Pool* p) {
    p->count = 0;
    p->first = p->last = p->free_head = kNone;
    return 0;
  }

  // Unlike reset, this keeps the free list. The records stay in place and can be relinked in
  // another order with append_index.
  static int32_t unlink_all(Pool* p) {
    p->count = 0;
    p->first = p->last = kNone;
    return 0;
  }

  // Links slot n without growing, so n must lie within the capacity, and it must be on neither
  // list. With a mark of 0 and n = 3 the mark becomes 4, and slots 0 to 2 end up on no list.
  static int32_t append_index(Pool* p, Index n) {
    if (!p || !p->data || n < 0 || n >= p->capacity) return -1;
    link_tail(p, n);
    p->count++;
    if (n >= p->high_water) p->high_water = static_cast<Index>(n + 1);
    return 0;
  }

  static int32_t claim_index(Pool* p, Index n) {
    if (!p || !p->data || n < 0 || n > p->high_water) return -1;
    if (n == p->high_water) {
      if (fresh_slot(p) == kNone) return -1;
    } else {
      // The free list has single links, so the walk keeps the predecessor to cut n out. With the
      // free list 2, 1, claiming 1 finds prev_free = 2 and sets its next to -1.
      Index prev_free = kNone;
      Index f = p->free_head;
      while (f != kNone && f != n) {
        prev_free = f;
        f = links(p, f)->next;
      }
      if (f == kNone) return 0;
      if (prev_free == kNone)
        p->free_head = links(p, n)->next;
      else
        links(p, prev_free)->next = links(p, n)->next;
    }
    // Must follow the cut above, since it overwrites the next link that the cut reads.
    link_tail(p, n);
    p->count++;
    return 1;
  }

  static int32_t detach(Pool* p, MemCell* out) {
    if (!p || !p->data || !out) return -1;
    AllocatorTable at = p->alloc;
    at.unlock(&p->data_cell);
    // The header is still locked here. Its fields are changed and read before the last unlock,
    // after which p must not be used.
    p->data = nullptr;
    *out = p->own_cell;
    at.unlock(out);
    return 0;
  }

  // The locks here go through at, but later growth and destroy use the table stored in the header,
  // so both must manage the same cells.
  static Pool* attach(const AllocatorTable* at, MemCell cell) {
    if (!at || cell == kEmptyCell) return nullptr;
    MemCell c = cell;
    Pool* p = static_cast<Pool*>(at->lock(&c));
    if (!p) return nullptr;
    uint8_t* data = static_cast<uint8_t*>(at->lock(&p->data_cell));
    if (!data) {
      at->unlock(&c);
      return nullptr;
    }
    p->data = data;
    return p;
  }
};

using Ops16 = PoolOps<RecordPool, int16_t>;
using Ops32 = PoolOps<RecordPool32, int32_t>;

}  // namespace

RecordPool* pool_create(const AllocatorTable* at, int16_t grow_step, int16_t record_size) {
  return Ops16::create(at, grow_step, record_size);
}
int32_t pool_destroy(RecordPool* p) { return Ops16::destroy(p); }
int16_t pool_insert(RecordPool* p, int16_t position) { return Ops16::insert(p, position); }
int32_t pool_remove(RecordPool* p, int16_t n) { return Ops16::remove(p, n); }
void* pool_item(RecordPool* p, int16_t n) { return p->data + static_cast<size_t>(n) * static_cast<size_t>(p->record_size); }
int16_t pool_first(const RecordPool* p) { return p->first; }
int16_t pool_last(const RecordPool* p) { return p->last; }
int16_t pool_prev(const RecordPool* p, int16_t n) { return Ops16::prev(p, n); }
int16_t pool_next(const RecordPool* p, int16_t n) { return Ops16::next(p, n); }
int16_t pool_high_water(const RecordPool* p) { return p->high_water; }
int16_t pool_count(const RecordPool* p) { return p->count; }
int32_t pool_reset(RecordPool* p) { return Ops16::reset(p); }
int32_t pool_unlink_all(RecordPool* p) { return Ops16::unlink_all(p); }
int32_t pool_append_index(RecordPool* p, int16_t n) { return Ops16::append_index(p, n); }
int32_t pool_claim_index(RecordPool* p, int16_t n) { return Ops16::claim_index(p, n); }
int32_t pool_detach(RecordPool* p, MemCell* out) { return Ops16::detach(p, out); }
RecordPool* pool_attach(const AllocatorTable* at, MemCell cell) { return Ops16::attach(at, cell); }

RecordPool32* pool32_create(const AllocatorTable* at, int32_t grow_step, int32_t record_size) {
  return Ops32::create(at, grow_step, record_size);
}
int32_t pool32_destroy(RecordPool32* p) { return Ops32::destroy(p); }
int32_t pool32_insert(RecordPool32* p, int32_t position) { return Ops32::insert(p, position); }
int32_t pool32_remove(RecordPool32* p, int32_t n) { return Ops32::remove(p, n); }
void* pool32_item(RecordPool32* p, int32_t n) { return p->data + static_cast<size_t>(n) * static_cast<size_t>(p->record_size); }
int32_t pool32_first(const RecordPool32* p) { return p->first; }
int32_t pool32_last(const RecordPool32* p) { return p->last; }
int32_t pool32_prev(const RecordPool32* p, int32_t n) { return Ops32::prev(p, n); }
int32_t pool32_next(const RecordPool32* p, int32_t n) { return Ops32::next(p, n); }
int32_t pool32_high_water(const RecordPool32* p) { return p->high_water; }
int32_t pool32_count(const RecordPool32* p) { return p->count; }
int32_t pool32_reset(RecordPool32* p) { return Ops32::reset(p); }
int32_t pool32_unlink_all(RecordPool32* p) { return Ops32::unlink_all(p); }
int32_t pool32_append_index(RecordPool32* p, int32_t n) { return Ops32::append_index(p, n); }
int32_t pool32_claim_index(RecordPool32* p, int32_t n) { return Ops32::claim_index(p, n); }
int32_t pool32_detach(RecordPool32* p, MemCell* out) { return Ops32::detach(p, out); }
RecordPool32* pool32_attach(const AllocatorTable* at, MemCell cell) { return Ops32::attach(at, cell); }

// Prefixed blocks: n + 4 bytes, the cell in the first 4.

namespace {
// The caller's address lies this far into the block, so a base aligned to 8 yields an address
// aligned to 4.
constexpr int32_t kPrefix = 4;

uint8_t* block_base(void* p) { return static_cast<uint8_t*>(p) - kPrefix; }

MemCell block_cell(void* p) {
  MemCell c;
  std::memcpy(&c, block_base(p), sizeof c);
  return c;
}

void* block_publish(uint8_t* base, MemCell cell) {
  std::memcpy(base, &cell, sizeof cell);
  return base + kPrefix;
}
}  // namespace

void* eng_block_alloc(const AllocatorTable* at, int32_t n) {
  if (!at || n < 0 || n > 2147483647 - kPrefix) return nullptr;
  MemCell cell = kEmptyCell;
  if (at->alloc(&cell, n + kPrefix) != n + kPrefix) {
    if (cell != kEmptyCell) at->free(&cell);
    return nullptr;
  }
  // This lock is held for the life of the block, because the caller has just the raw address; free
  // and detach release it.
  uint8_t* base = static_cast<uint8_t*>(at->lock(&cell));
  if (!base) {
    at->free(&cell);
    return nullptr;
  }
  return block_publish(base, cell);
}

// Reallocated while locked, so a failure leaves the block where it was and the caller's
// address stays good.
void* eng_block_realloc(const AllocatorTable* at, void* p, int32_t n) {
  if (!at || !p || n < 0 || n > 2147483647 - kPrefix) return nullptr;
  MemCell cell = block_cell(p);
  if (at->realloc(&cell, n + kPrefix) != n + kPrefix) return nullptr;
  uint8_t* base = static_cast<uint8_t*>(at->lock(&cell));
  // Balances the lock taken to learn the new address; the one from alloc or attach still holds the
  // block.
  at->unlock(&cell);
  if (!base) return nullptr;
  return block_publish(base, cell);
}

int32_t eng_block_free(const AllocatorTable* at, void* p) {
  if (!at || !p) return -1;
  // Copied out first, as the prefix goes away with the block.
  MemCell cell = block_cell(p);
  at->unlock(&cell);
  return at->free(&cell);
}

int32_t eng_block_detach(const AllocatorTable* at, void* p, MemCell* out) {
  if (!at || !p || !out) return -1;
  *out = block_cell(p);
  at->unlock(out);
  return 0;
}

void* eng_block_attach(const AllocatorTable* at, MemCell cell) {
  if (!at || cell == kEmptyCell) return nullptr;
  uint8_t* base = static_cast<uint8_t*>(at->lock(&cell));
  if (!base) return nullptr;
  return block_publish(base, cell);
}
