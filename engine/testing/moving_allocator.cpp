/*
 * Hands out memory through handles that index a process-wide block list, and moves blocks to
 * expose stale addresses. A caller allocates into a cell, locks it to get an address and unlocks
 * it when done; the unlock that leaves no locks relocates the block. Cells stay valid across moves
 * because only the stored address changes.
 */
#include "engine/testing/moving_allocator.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace zeltest {
namespace {

struct Block {
  uint8_t* addr = nullptr;
  int32_t size = 0;
  int32_t locks = 0;
  bool live = false;
};

std::vector<Block>& blocks() {
  static std::vector<Block> b(1);  // handle 0 is the empty cell
  return b;
}
int32_t g_live = 0;
int32_t g_allocs = 0;
int32_t g_fail_at = -1;
bool g_moving = true;

bool should_fail() {
  ++g_allocs;
  if (g_fail_at < 0) return false;
  if (g_fail_at == 0) {
    g_fail_at = -1;
    return true;
  }
  --g_fail_at;
  return false;
}

// Freed entries stay in the list as dead, and m_alloc only appends, so an old copy of a handle
// finds nothing until reset shortens the list.
Block* find(const MemCell* cell) {
  if (!cell || *cell == kEmptyCell || *cell >= blocks().size()) return nullptr;
  Block& b = blocks()[*cell];
  return b.live ? &b : nullptr;
}

uint8_t* fresh(int32_t n) {
  auto* p = static_cast<uint8_t*>(std::malloc(n > 0 ? static_cast<size_t>(n) : 1));
  return p;
}

// Calls fresh directly, so moves neither count as allocations nor use up fail_at; if no memory is
// left, the block simply stays where it is.
void move_block(Block& b) {
  if (!g_moving) return;
  uint8_t* n = fresh(b.size);
  if (!n) return;
  std::memcpy(n, b.addr, static_cast<size_t>(b.size));
  std::memset(b.addr, 0xDD, static_cast<size_t>(b.size));
  std::free(b.addr);
  b.addr = n;
}

int32_t ZEL_CALL m_alloc(MemCell* cell, int32_t n) {
  if (!cell || n < 0 || should_fail()) return 0;
  uint8_t* p = fresh(n);
  if (!p) return 0;
  std::memset(p, 0xCD, static_cast<size_t>(n > 0 ? n : 1));
  blocks().push_back(Block{p, n, 0, true});
  *cell = static_cast<MemCell>(blocks().size() - 1);
  ++g_live;
  return n;
}

int32_t ZEL_CALL m_free(MemCell* cell) {
  Block* b = find(cell);
  if (!b) return -1;
  std::memset(b->addr, 0xDD, static_cast<size_t>(b->size));
  std::free(b->addr);
  *b = Block{};
  *cell = kEmptyCell;
  --g_live;
  return 0;
}

// Moves the block even when it is locked or moving is off. Growing from 4 to 10 bytes keeps the
// first 4 and leaves 6 bytes of 0xCD, which is why the fill precedes the copy.
int32_t ZEL_CALL m_realloc(MemCell* cell, int32_t n) {
  Block* b = find(cell);
  if (!b || n < 0 || should_fail()) return 0;
  uint8_t* p = fresh(n);
  if (!p) return 0;
  std::memset(p, 0xCD, static_cast<size_t>(n > 0 ? n : 1));
  std::memcpy(p, b->addr, static_cast<size_t>(n < b->size ? n : b->size));
  std::memset(b->addr, 0xDD, static_cast<size_t>(b->size));
  std::free(b->addr);
  b->addr = p;
  b->size = n;
  return n;
}

void* ZEL_CALL m_lock(MemCell* cell) {
  Block* b = find(cell);
  if (!b) return nullptr;
  ++b->locks;
  return b->addr;
}

int32_t ZEL_CALL m_unlock(MemCell* cell) {
  Block* b = find(cell);
  if (!b) return 0;
  if (b->locks > 0) --b->locks;
  if (b->locks == 0) move_block(*b);
  return 0;
}

const AllocatorTable kTable = {m_alloc, m_free, m_realloc, m_lock, m_unlock};

}  // namespace

const AllocatorTable* MovingAllocator::table() { return &kTable; }

void MovingAllocator::reset() {
  for (Block& b : blocks()) {
    if (b.live) std::free(b.addr);
  }
  // Keeps one dead entry at index 0, so the next m_alloc gives handle 1 and never the empty cell's
  // value.
  blocks().assign(1, Block{});
  g_live = 0;
  g_allocs = 0;
  g_fail_at = -1;
  g_moving = true;
}

int32_t MovingAllocator::live_blocks() { return g_live; }
int32_t MovingAllocator::allocations() { return g_allocs; }
void MovingAllocator::fail_at(int32_t n) { g_fail_at = n; }
void MovingAllocator::set_moving(bool on) { g_moving = on; }

}  // namespace zeltest
