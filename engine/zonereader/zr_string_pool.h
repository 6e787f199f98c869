// A growable pool of fixed-size elements (UCOD texts of lattice paths): one locked block
// of the caller's allocator that grows by at least its step and never shrinks; elements are
// addressed by index, so addresses hold only until the next append.
#pragma once
#include <cstdint>

#include "engine/base/engine_types.h"

struct StringPool {
  MemCell header_cell;
  MemCell data_cell;
  uint8_t* data;
  int32_t element_size;
  int32_t used;
  int32_t step;
  int32_t capacity;
  AllocatorTable alloc;
};

// A pool of `capacity` elements (also the growth step); null on failure (nothing kept).
StringPool* pool_str_create(const AllocatorTable* at, int32_t capacity, int32_t element_size);
// Frees the elements and the header; -1 when the pool has no element array.
int32_t pool_str_free(StringPool* pool);
// Index of n new elements, growing by max(step, n) when used + n reaches the capacity; -1
// when the pool has no element array or cannot grow.
int32_t pool_str_append(StringPool* pool, int32_t n);
void* pool_str_at(StringPool* pool, int32_t index);
inline UCOD* pool_str_text(StringPool* pool, int32_t index) { return static_cast<UCOD*>(pool_str_at(pool, index)); }
