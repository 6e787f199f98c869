// The string pool of the lattice search.
#include "engine/zonereader/zr_string_pool.h"

// Keeps the header and the element array in two separate blocks, both locked while the pool lives.
// Creation undoes its earlier steps on failure. Append hands out indexes and may move the array,
// so callers turn an index into an address afresh through pool_str_at.
StringPool* pool_str_create(const AllocatorTable* at, int32_t capacity, int32_t element_size) {
  if (!at || capacity <= 0 || element_size <= 0 || capacity > (1 << 30) / element_size) return nullptr;
  MemCell hc = kEmptyCell, dc = kEmptyCell;
  if (at->alloc(&hc, int32_t(sizeof(StringPool))) <= 0) return nullptr;
  if (at->alloc(&dc, capacity * element_size) <= 0) {
    at->free(&hc);
    return nullptr;
  }
  StringPool* p = static_cast<StringPool*>(at->lock(&hc));
  uint8_t* data = p ? static_cast<uint8_t*>(at->lock(&dc)) : nullptr;
  if (!p || !data) {
    if (p) at->unlock(&hc);
    at->free(&dc);
    at->free(&hc);
    return nullptr;
  }
  p->header_cell = hc;
  p->data_cell = dc;
  p->data = data;
  p->element_size = element_size;
  p->used = 0;
  p->step = capacity;
  p->capacity = capacity;
  p->alloc = *at;
  return p;
}

int32_t pool_str_free(StringPool* pool) {
  if (!pool || !pool->data) return -1;
  // The header holds the allocator table and both cells, so they are copied out before its block
  // is freed.
  AllocatorTable at = pool->alloc;
  MemCell hc = pool->header_cell, dc = pool->data_cell;
  at.unlock(&dc);
  at.free(&dc);
  at.unlock(&hc);
  at.free(&hc);
  return 0;
}

int32_t pool_str_append(StringPool* pool, int32_t n) {
  if (!pool || !pool->data || n < 0) return -1;
  // Reaching the capacity exactly also grows: a pool created with 10 elements, 8 used, asked for
  // 2, becomes 20 and returns index 8.
  if (pool->used + n >= pool->capacity) {
    const int32_t grow = n > pool->step ? n : pool->step;
    if (pool->capacity + grow > (1 << 30) / pool->element_size) return -1;
    pool->alloc.unlock(&pool->data_cell);
    pool->data = nullptr;
    const int32_t bytes = (pool->capacity + grow) * pool->element_size;
    const bool grown = pool->alloc.realloc(&pool->data_cell, bytes) == bytes;
    // Locked again even when the realloc failed, as data was cleared above; the capacity then
    // stays unchanged.
    pool->data = static_cast<uint8_t*>(pool->alloc.lock(&pool->data_cell));
    if (!grown || !pool->data) return -1;
    pool->capacity += grow;
  }
  const int32_t index = pool->used;
  pool->used += n;
  return index;
}

void* pool_str_at(StringPool* pool, int32_t index) {
  return pool && pool->data ? pool->data + index * pool->element_size : nullptr;
}
