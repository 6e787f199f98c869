// A test AllocatorTable whose blocks move: every realloc, and every unlock that ends
// the last lock, copies the block to fresh memory and frees the old copy, so an address
// kept across an unlock fails at once (under ASan it is a use after free). It counts
// live blocks for leak checks and can fail the n-th allocation.
#pragma once
#include <cstdint>

#include "engine/base/engine_types.h"

namespace zeltest {

class MovingAllocator {
 public:
  // The table; blocks are global to the process, like the engine's own allocator.
  static const AllocatorTable* table();
  // Forgets every block (frees them) and clears counters and failure settings.
  static void reset();
  // Number of blocks allocated and not yet freed.
  static int32_t live_blocks();
  // Allocation calls (alloc and realloc) so far.
  static int32_t allocations();
  // Makes the n-th allocation call from now fail (0 = the very next); -1 switches off.
  static void fail_at(int32_t n);
  // Switches moving on or off (on by default).
  static void set_moving(bool on);
};

}  // namespace zeltest
