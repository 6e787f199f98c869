// Large pages for page-sized blocks. A fresh block of a few MB (a decoded page, its grey, an
// enlarged page) is touched first in 4 KB pages, one page fault each; on a virtual machine
// those faults cost a tenth and more of a page run's CPU. Linux backs a block with 2 MB
// pages when asked (transparent huge pages in "madvise" mode), one fault per 2 MB. Only the
// whole 2 MB pages inside the block are asked for, so nothing beyond the block is committed.
// Elsewhere, and for smaller blocks, nothing is done.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#if defined(__linux__)
#include <sys/mman.h>
#endif

// Blocks from this size on are worth the advice (a 2 MB page wholly inside them).
constexpr size_t kLpLargeBlock = size_t(4) << 20;

// Asks for large pages for the untouched block [block, block + bytes).
inline void lp_advise(void* block, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (!block || bytes < kLpLargeBlock) return;
  constexpr uintptr_t kHuge = uintptr_t(2) << 20;
  const uintptr_t from = (reinterpret_cast<uintptr_t>(block) + kHuge - 1) & ~(kHuge - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(block) + bytes) & ~(kHuge - 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
  (void)block;
  (void)bytes;
#endif
}

// std::malloc and std::calloc with the advice given before the block is touched (a large
// block from calloc is fresh zeroed memory, not cleared by hand).
inline void* lp_malloc(size_t bytes) {
  void* p = std::malloc(bytes);
  lp_advise(p, bytes);
  return p;
}
inline void* lp_calloc(size_t count, size_t size) {
  void* p = std::calloc(count, size);
  if (p && count > 0) lp_advise(p, count * size);
  return p;
}
