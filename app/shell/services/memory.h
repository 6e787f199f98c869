// The program's memory layer: zero-filled plain blocks and long-lived movable data behind a
// handle. A handle is the block's own address (lock returns it, unlock does nothing), yet
// every caller brackets its accesses with lock and unlock so the representation may change.
// A failed allocation answers null and records 35 (out of memory) as the job's sticky error.
#pragma once
#include <cstddef>
#include <cstdint>

typedef void* MemHandle;

constexpr int32_t kErrOutOfMemory = 35;  // Error_FOLIAN_OutOfMemoryOrSystemResource

void* mem_alloc(uint32_t size);                     // size 0 gives a 1-byte block
void mem_free(void* block);                         // null frees nothing and beeps
void* mem_realloc(void* block, uint32_t new_size);  // added bytes are not cleared; null on failure, old block kept
MemHandle mem_handle_alloc(uint32_t size);
void* mem_lock(MemHandle handle);
void mem_unlock(MemHandle handle);
void mem_handle_free(MemHandle handle);  // null is accepted

// The heap under the layer: the C library's calloc and realloc unless a test sets others
// (to make allocations fail); null restores them.
struct MemHeap {
  void* (*calloc_fn)(size_t count, size_t size);
  void* (*realloc_fn)(void* block, size_t size);
};
void mem_set_heap(const MemHeap* heap);

// The allocation pair handed to the page-image readers.
void* mem_reader_alloc(uint32_t size);
int32_t mem_reader_free(void* block);
