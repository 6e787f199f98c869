/*
 * Serves host memory callbacks from the C heap and counts them in process-wide counters, which
 * carry over between tests until reset.
 */
#include "engine/testing/counting_host.h"

#include <cstdlib>

#include "engine/base/shim.h"

namespace zeltest {
namespace {

int32_t g_live = 0;
int32_t g_allocs = 0;
int32_t g_fail_at = -1;

// With g_fail_at at 2, two calls pass as it drops to 0; the third fails and leaves -1, so later
// calls succeed again.
bool should_fail() {
  ++g_allocs;
  if (g_fail_at < 0) return false;
  if (g_fail_at-- == 0) return true;
  return false;
}

void* ZEL_CALL c_alloc(uint32_t size) {
  if (should_fail()) return nullptr;
  void* p = std::malloc(size ? size : 1);
  if (p) ++g_live;
  return p;
}

int32_t ZEL_CALL c_free(void* p) {
  if (!p) return -1;
  std::free(p);
  --g_live;
  return 0;
}

// A null block returns before should_fail and so isn't counted; g_live stays put because a failed
// realloc keeps the old block.
void* ZEL_CALL c_realloc(void* p, uint32_t size) {
  if (!p || should_fail()) return nullptr;
  return std::realloc(p, size ? size : 1);
}

const HostCallbackTable kTable = {c_alloc,    c_free,     c_realloc, shim_open, shim_close,
                                  shim_read,  shim_write, shim_seek, shim_tell, 0};

}  // namespace

const HostCallbackTable* CountingHost::table() { return &kTable; }
void CountingHost::reset() {
  g_live = 0;
  g_allocs = 0;
  g_fail_at = -1;
}
int32_t CountingHost::live_blocks() { return g_live; }
int32_t CountingHost::allocations() { return g_allocs; }
void CountingHost::fail_at(int32_t n) { g_fail_at = n; }

}  // namespace zeltest
