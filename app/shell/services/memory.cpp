// The memory layer on the C heap: calloc for zeroed blocks, realloc to resize. A failure is
// recorded through pipe_set_error, so the first failure of a job stays the reported one.
#include "app/shell/services/memory.h"

#include <windows.h>

#include <cstdlib>

#include "app/shell/services/error_reporter.h"

namespace {
const MemHeap kLibraryHeap = {std::calloc, std::realloc};
MemHeap g_heap = kLibraryHeap;
}  // namespace

void mem_set_heap(const MemHeap* heap) { g_heap = heap ? *heap : kLibraryHeap; }

void* mem_alloc(uint32_t size) {
  void* p = g_heap.calloc_fn(size ? size : 1, 1);
  if (!p) pipe_set_error(kErrOutOfMemory);
  return p;
}

void mem_free(void* block) {
  if (!block) {
    MessageBeep(0xFFFFFFFF);
    return;
  }
  std::free(block);
}

void* mem_realloc(void* block, uint32_t new_size) {
  void* p = g_heap.realloc_fn(block, new_size ? new_size : 1);
  if (!p) pipe_set_error(kErrOutOfMemory);
  return p;
}

MemHandle mem_handle_alloc(uint32_t size) { return mem_alloc(size); }
void* mem_lock(MemHandle handle) { return handle; }
void mem_unlock(MemHandle) {}
void mem_handle_free(MemHandle handle) {
  if (handle) std::free(handle);
}

void* mem_reader_alloc(uint32_t size) { return mem_alloc(size); }
int32_t mem_reader_free(void* block) {
  mem_free(block);
  return 0;
}
