// Record pools: the engine's one list type. A growable array of fixed-size records in
// one movable block, threaded into a doubly linked used list and a singly linked free
// list by indices (-1 for none). Records are addressed by index; an address from
// pool_item is valid only until the next insert or claim, or until the pool is detached.
//
// Prefixed blocks: plain blocks through an AllocatorTable that carry their own MemCell
// in a 4-byte prefix, so they can be freed from the address alone.
#pragma once
#include "engine/base/engine_types.h"

// Every record of a RecordPool begins with these two links.
struct PoolLinks {
  int16_t prev;
  int16_t next;
};

struct RecordPool {
  MemCell own_cell;  // first field: a header pointer is also a pointer to its own cell
  MemCell data_cell;
  uint8_t* data;     // locked record array, null while the pool has no data
  int16_t record_size;
  int16_t count;
  int16_t high_water;
  int16_t grow_step;
  int16_t capacity;
  int16_t first;
  int16_t last;
  int16_t free_head;
  AllocatorTable alloc;
};

constexpr int16_t kPoolMaxRecords = 32767;
constexpr int16_t kPoolAppend = -2;   // pool_insert position: at the tail
constexpr int16_t kPoolPrepend = -1;  // pool_insert position: at the head

RecordPool* pool_create(const AllocatorTable* at, int16_t grow_step, int16_t record_size);
int32_t pool_destroy(RecordPool* p);
int16_t pool_insert(RecordPool* p, int16_t position);
int32_t pool_remove(RecordPool* p, int16_t n);
void* pool_item(RecordPool* p, int16_t n);
int16_t pool_first(const RecordPool* p);
int16_t pool_last(const RecordPool* p);
int16_t pool_prev(const RecordPool* p, int16_t n);
int16_t pool_next(const RecordPool* p, int16_t n);
int16_t pool_high_water(const RecordPool* p);
int16_t pool_count(const RecordPool* p);
int32_t pool_reset(RecordPool* p);
int32_t pool_unlink_all(RecordPool* p);
int32_t pool_append_index(RecordPool* p, int16_t n);
int32_t pool_claim_index(RecordPool* p, int16_t n);  // 1 taken, 0 not free, -1 error
int32_t pool_detach(RecordPool* p, MemCell* out);
RecordPool* pool_attach(const AllocatorTable* at, MemCell cell);

// The same list with 32-bit indices and links.
struct PoolLinks32 {
  int32_t prev;
  int32_t next;
};

struct RecordPool32 {
  MemCell own_cell;
  MemCell data_cell;
  uint8_t* data;
  int32_t record_size;
  int32_t count;
  int32_t high_water;
  int32_t grow_step;
  int32_t capacity;
  int32_t first;
  int32_t last;
  int32_t free_head;
  AllocatorTable alloc;
};

constexpr int32_t kPool32MaxRecords = 2147483647;

RecordPool32* pool32_create(const AllocatorTable* at, int32_t grow_step, int32_t record_size);
int32_t pool32_destroy(RecordPool32* p);
int32_t pool32_insert(RecordPool32* p, int32_t position);
int32_t pool32_remove(RecordPool32* p, int32_t n);
void* pool32_item(RecordPool32* p, int32_t n);
int32_t pool32_first(const RecordPool32* p);
int32_t pool32_last(const RecordPool32* p);
int32_t pool32_prev(const RecordPool32* p, int32_t n);
int32_t pool32_next(const RecordPool32* p, int32_t n);
int32_t pool32_high_water(const RecordPool32* p);
int32_t pool32_count(const RecordPool32* p);
int32_t pool32_reset(RecordPool32* p);
int32_t pool32_unlink_all(RecordPool32* p);
int32_t pool32_append_index(RecordPool32* p, int32_t n);
int32_t pool32_claim_index(RecordPool32* p, int32_t n);
int32_t pool32_detach(RecordPool32* p, MemCell* out);
RecordPool32* pool32_attach(const AllocatorTable* at, MemCell cell);

// Prefixed blocks.
void* eng_block_alloc(const AllocatorTable* at, int32_t n);
void* eng_block_realloc(const AllocatorTable* at, void* p, int32_t n);
int32_t eng_block_free(const AllocatorTable* at, void* p);
int32_t eng_block_detach(const AllocatorTable* at, void* p, MemCell* out);
void* eng_block_attach(const AllocatorTable* at, MemCell cell);
