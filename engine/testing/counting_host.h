// A HostCallbackTable for tests: C-heap memory that counts live blocks and can fail the
// n-th allocation, and the default shim's file channels.
#pragma once
#include <cstdint>

#include "engine/base/engine_types.h"

namespace zeltest {

class CountingHost {
 public:
  static const HostCallbackTable* table();
  // Forgets the counters and failure settings (does not free live blocks).
  static void reset();
  // Blocks allocated and not yet freed.
  static int32_t live_blocks();
  // Allocation calls (alloc and realloc) so far.
  static int32_t allocations();
  // Makes the n-th allocation call from now fail (0 = the very next); -1 switches off.
  static void fail_at(int32_t n);
};

}  // namespace zeltest
