/*
 * Tests the record pools and prefixed blocks against special allocators. Two adapter structs give
 * the 16-bit and 32-bit pools the same static names, and the typed fixture runs its tests on both.
 * List behaviour is laid out as a table of steps with expected answers, after which a walk over
 * the links checks order, back links, tail and count. The moving allocator can fail a chosen
 * allocation and counts live blocks, so failure paths are checked for leaks too. A second, tiny
 * allocator covers sizes too large to really allocate.
 */
#include "engine/base/record_pool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/testing/moving_allocator.h"

using zeltest::MovingAllocator;

namespace {

// Both pool kinds behind one face, so every case runs on each.
struct Pool16 {
  using Index = int16_t;
  static constexpr int32_t kMax = 32767;
  // Arguments are narrowed to 16 bits here, so a test shared by both kinds has to keep its numbers
  // within that range.
  static RecordPool* create(int32_t step, int32_t size) {
    return pool_create(MovingAllocator::table(), static_cast<int16_t>(step), static_cast<int16_t>(size));
  }
  static int32_t destroy(RecordPool* p) { return pool_destroy(p); }
  static int32_t insert(RecordPool* p, int32_t pos) { return pool_insert(p, static_cast<int16_t>(pos)); }
  static int32_t remove(RecordPool* p, int32_t n) { return pool_remove(p, static_cast<int16_t>(n)); }
  static void* item(RecordPool* p, int32_t n) { return pool_item(p, static_cast<int16_t>(n)); }
  static int32_t first(RecordPool* p) { return pool_first(p); }
  static int32_t last(RecordPool* p) { return pool_last(p); }
  static int32_t next(RecordPool* p, int32_t n) { return pool_next(p, static_cast<int16_t>(n)); }
  static int32_t prev(RecordPool* p, int32_t n) { return pool_prev(p, static_cast<int16_t>(n)); }
  static int32_t count(RecordPool* p) { return pool_count(p); }
  static int32_t high_water(RecordPool* p) { return pool_high_water(p); }
  static int32_t reset(RecordPool* p) { return pool_reset(p); }
  static int32_t unlink_all(RecordPool* p) { return pool_unlink_all(p); }
  static int32_t append_index(RecordPool* p, int32_t n) { return pool_append_index(p, static_cast<int16_t>(n)); }
  static int32_t claim(RecordPool* p, int32_t n) { return pool_claim_index(p, static_cast<int16_t>(n)); }
  static int32_t detach(RecordPool* p, MemCell* c) { return pool_detach(p, c); }
  static RecordPool* attach(MemCell c) { return pool_attach(MovingAllocator::table(), c); }
};

struct Pool32 {
  using Index = int32_t;
  static constexpr int32_t kMax = 2147483647;
  static RecordPool32* create(int32_t step, int32_t size) { return pool32_create(MovingAllocator::table(), step, size); }
  static int32_t destroy(RecordPool32* p) { return pool32_destroy(p); }
  static int32_t insert(RecordPool32* p, int32_t pos) { return pool32_insert(p, pos); }
  static int32_t remove(RecordPool32* p, int32_t n) { return pool32_remove(p, n); }
  static void* item(RecordPool32* p, int32_t n) { return pool32_item(p, n); }
  static int32_t first(RecordPool32* p) { return pool32_first(p); }
  static int32_t last(RecordPool32* p) { return pool32_last(p); }
  static int32_t next(RecordPool32* p, int32_t n) { return pool32_next(p, n); }
  static int32_t prev(RecordPool32* p, int32_t n) { return pool32_prev(p, n); }
  static int32_t count(RecordPool32* p) { return pool32_count(p); }
  static int32_t high_water(RecordPool32* p) { return pool32_high_water(p); }
  static int32_t reset(RecordPool32* p) { return pool32_reset(p); }
  static int32_t unlink_all(RecordPool32* p) { return pool32_unlink_all(p); }
  static int32_t append_index(RecordPool32* p, int32_t n) { return pool32_append_index(p, n); }
  static int32_t claim(RecordPool32* p, int32_t n) { return pool32_claim_index(p, n); }
  static int32_t detach(RecordPool32* p, MemCell* c) { return pool32_detach(p, c); }
  static RecordPool32* attach(MemCell c) { return pool32_attach(MovingAllocator::table(), c); }
};

// A step of a case: an operation, its argument and the answer it must give.
enum Op { kInsert, kRemove, kClaim, kReset, kUnlinkAll, kAppendIndex };
// For kInsert arg is the position (-2 tail, -1 head) and want the new index or -1; kClaim answers
// 1, 0 or -1, and the rest 0 or -1. kReset and kUnlinkAll ignore arg.
struct Step {
  Op op;
  int32_t arg;
  int32_t want;
};
struct Case {
  const char* name;
  std::vector<Step> steps;
  std::vector<int32_t> order;  // the used list after the steps, head to tail
  // Can exceed the length of order, since slots dropped by a reset still lie below the mark: there
  // the order is {2} and the mark 3.
  int32_t high_water;
};

// The table counts on pools made with a step of 4: append index 3 fits while 4 is refused, because
// append_index does not grow the array.
const std::vector<Case>& cases() {
  // In the case that claims a free slot, removing 1 and then 2 makes the free list 2, 1. Claiming
  // 1 cuts it from the end and links it at the tail, giving 0, 3, 1. The next insert takes 2 from
  // the free list, and the one after finds that list empty and takes 4 at the mark, which needs a
  // growth from 4 to 8.
  static const std::vector<Case> c = {
      {"append keeps order", {{kInsert, -2, 0}, {kInsert, -2, 1}, {kInsert, -2, 2}}, {0, 1, 2}, 3},
      {"prepend into empty is head and tail", {{kInsert, -1, 0}}, {0}, 1},
      {"prepend reverses", {{kInsert, -1, 0}, {kInsert, -1, 1}, {kInsert, -1, 2}}, {2, 1, 0}, 3},
      {"insert before head updates first", {{kInsert, -2, 0}, {kInsert, -2, 1}, {kInsert, 0, 2}}, {2, 0, 1}, 3},
      {"insert before middle", {{kInsert, -2, 0}, {kInsert, -2, 1}, {kInsert, 1, 2}}, {0, 2, 1}, 3},
      {"removed slots come back in reverse order",
       {{kInsert, -2, 0}, {kInsert, -2, 1}, {kInsert, -2, 2}, {kRemove, 0, 0}, {kRemove, 2, 0},
        {kInsert, -2, 2}, {kInsert, -2, 0}},
       {1, 2, 0}, 3},
      {"removing the only record resets the mark", {{kInsert, -2, 0}, {kRemove, 0, 0}, {kInsert, -2, 0}}, {0}, 1},
      {"removing all resets the mark",
       {{kInsert, -2, 0}, {kInsert, -2, 1}, {kRemove, 1, 0}, {kRemove, 0, 0}, {kInsert, -2, 0}}, {0}, 1},
      {"claim of a used slot changes nothing", {{kInsert, -2, 0}, {kInsert, -2, 1}, {kClaim, 0, 0}}, {0, 1}, 2},
      {"claim at the mark raises it", {{kInsert, -2, 0}, {kClaim, 1, 1}}, {0, 1}, 2},
      {"claim above the mark fails", {{kInsert, -2, 0}, {kClaim, 2, -1}}, {0}, 1},
      {"claim of a free slot cuts it from the free list",
       {{kInsert, -2, 0}, {kInsert, -2, 1}, {kInsert, -2, 2}, {kInsert, -2, 3}, {kRemove, 1, 0}, {kRemove, 2, 0},
        {kClaim, 1, 1}, {kInsert, -2, 2}, {kInsert, -2, 4}},
       {0, 3, 1, 2, 4}, 5},
      {"reset drops slots but keeps the mark", {{kInsert, -2, 0}, {kInsert, -2, 1}, {kReset, 0, 0}, {kInsert, -2, 2}},
       {2}, 3},
      {"unlink all then relink in a new order",
       {{kInsert, -2, 0}, {kInsert, -2, 1}, {kInsert, -2, 2}, {kUnlinkAll, 0, 0}, {kAppendIndex, 2, 0},
        {kAppendIndex, 0, 0}, {kAppendIndex, 1, 0}},
       {2, 0, 1}, 3},
      {"append index above the mark raises it", {{kAppendIndex, 3, 0}, {kAppendIndex, 4, -1}}, {3}, 4},
      {"insert before a never-used slot fails", {{kInsert, -2, 0}, {kInsert, 3, -1}}, {0}, 1},
      {"remove of a never-used slot fails", {{kInsert, -2, 0}, {kRemove, 4, -1}}, {0}, 1},
  };
  return c;
}

template <typename T>
class RecordPoolTest : public ::testing::Test {
 protected:
  void SetUp() override { MovingAllocator::reset(); }
  void TearDown() override {
    EXPECT_EQ(MovingAllocator::live_blocks(), 0) << "blocks leaked";
    MovingAllocator::reset();
  }
  template <typename P>
  std::vector<int32_t> walk(P* p) {
    std::vector<int32_t> out;
    // Tracks the record before i, which each prev link must name. It ends as the last record
    // visited, or stays -1 for an empty pool, and either way last must equal it.
    int32_t prev = -1;
    for (int32_t i = T::first(p); i != -1; i = T::next(p, i)) {
      EXPECT_EQ(T::prev(p, i), prev);
      prev = i;
      out.push_back(i);
      // Ends the walk if broken links form a loop, so that the test reports a failure rather than
      // hangs.
      if (out.size() > 100000) break;
    }
    EXPECT_EQ(T::last(p), prev);
    EXPECT_EQ(static_cast<int32_t>(out.size()), T::count(p));
    return out;
  }
};

using PoolKinds = ::testing::Types<Pool16, Pool32>;
TYPED_TEST_SUITE(RecordPoolTest, PoolKinds);

TYPED_TEST(RecordPoolTest, TableOfCases) {
  using T = TypeParam;
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh pool, so indices start at 0 and the expected slot numbers hold.
    auto* p = T::create(4, 16);
    ASSERT_NE(p, nullptr);
    for (const Step& s : c.steps) {
      int32_t got = 0;
      switch (s.op) {
        case kInsert: got = T::insert(p, s.arg); break;
        case kRemove: got = T::remove(p, s.arg); break;
        case kClaim: got = T::claim(p, s.arg); break;
        case kReset: got = T::reset(p); break;
        case kUnlinkAll: got = T::unlink_all(p); break;
        case kAppendIndex: got = T::append_index(p, s.arg); break;
      }
      EXPECT_EQ(got, s.want) << "op " << s.op << " arg " << s.arg;
    }
    // The this-> is needed because walk sits in a base class that depends on the type parameter.
    EXPECT_EQ(this->walk(p), c.order);
    EXPECT_EQ(T::high_water(p), c.high_water);
    EXPECT_EQ(T::destroy(p), 0);
  }
}

TYPED_TEST(RecordPoolTest, GrowsByOneStepAndKeepsRecords) {
  using T = TypeParam;
  auto* p = T::create(256, 12);
  ASSERT_NE(p, nullptr);
  // Read after create, so that just growth is counted; the realloc for the 257th record must add
  // exactly one.
  const int32_t allocs = MovingAllocator::allocations();
  for (int32_t i = 0; i < 256; ++i) {
    ASSERT_EQ(T::insert(p, -2), i);
    // The payload goes right after the two links, at offset 4 for the 16-bit pool and 8 for the
    // 32-bit one, so its two bytes fit the 12-byte record in both.
    std::memcpy(static_cast<uint8_t*>(T::item(p, i)) + 2 * sizeof(typename T::Index), &i, 2);
  }
  EXPECT_EQ(MovingAllocator::allocations(), allocs) << "256 records fit the first step";
  EXPECT_EQ(T::insert(p, -2), 256);
  EXPECT_EQ(MovingAllocator::allocations(), allocs + 1);
  EXPECT_EQ(p->capacity, 512);
  for (int32_t i = 0; i < 256; ++i) {
    int32_t v = 0;
    std::memcpy(&v, static_cast<uint8_t*>(T::item(p, i)) + 2 * sizeof(typename T::Index), 2);
    ASSERT_EQ(v, i);
  }
  T::destroy(p);
}

TYPED_TEST(RecordPoolTest, FailedGrowthLeavesPoolAsItWas) {
  using T = TypeParam;
  // A record of 8 bytes is the smallest the 32-bit pool accepts: two 4-byte links and no payload.
  auto* p = T::create(2, 8);
  ASSERT_NE(p, nullptr);
  T::insert(p, -2);
  T::insert(p, -2);
  auto* data = p->data;
  // The third insert has to grow the array from 2 to 4 records, and that realloc is made to fail.
  MovingAllocator::fail_at(0);
  EXPECT_EQ(T::insert(p, -2), -1);
  EXPECT_EQ(p->data, data);
  EXPECT_EQ(p->capacity, 2);
  EXPECT_EQ(this->walk(p), (std::vector<int32_t>{0, 1}));
  // Index 2 shows that the failed try did not move the mark.
  EXPECT_EQ(T::insert(p, -2), 2);
  T::destroy(p);
}

TYPED_TEST(RecordPoolTest, FailedCreationFreesWhatItTook) {
  using T = TypeParam;
  // Create allocates the header and then the records, and n picks which of the two fails. With n =
  // 1 the header already exists and has to be given back.
  for (int32_t n = 0; n < 2; ++n) {
    MovingAllocator::fail_at(n);
    EXPECT_EQ(T::create(4, 8), nullptr);
    EXPECT_EQ(MovingAllocator::live_blocks(), 0) << "failing allocation " << n;
  }
  EXPECT_EQ(T::create(0, 8), nullptr);
  EXPECT_EQ(T::create(4, 2), nullptr) << "record too small for its links";
}

TYPED_TEST(RecordPoolTest, DetachAttachSurvivesMoves) {
  using T = TypeParam;
  auto* p = T::create(4, 12);
  ASSERT_NE(p, nullptr);
  // Six records exceed the first step of 4, so the array has already grown once when it is
  // detached.
  for (int32_t i = 0; i < 6; ++i) T::insert(p, -1);
  MemCell cell = kEmptyCell;
  ASSERT_EQ(T::detach(p, &cell), 0);
  ASSERT_NE(cell, kEmptyCell);
  auto* q = T::attach(cell);  // the moving allocator relocated both blocks on detach
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(this->walk(q), (std::vector<int32_t>{5, 4, 3, 2, 1, 0}));
  // Getting index 6 shows that the mark came back with the header.
  EXPECT_EQ(T::insert(q, -2), 6);
  EXPECT_EQ(T::destroy(q), 0);
  EXPECT_EQ(T::attach(kEmptyCell), nullptr);
}

TYPED_TEST(RecordPoolTest, DestroyAndDetachWithoutData) {
  using T = TypeParam;
  MemCell cell;
  EXPECT_EQ(T::destroy(nullptr), -1);
  EXPECT_EQ(T::detach(nullptr, &cell), -1);
  auto* p = T::create(2, 8);
  auto* data = p->data;
  // Imitates a pool without data by clearing the field by hand. The pointer is put back
  // afterwards, because destroy would otherwise refuse and both blocks would leak.
  p->data = nullptr;
  EXPECT_EQ(T::destroy(p), -1);
  EXPECT_EQ(T::detach(p, &cell), -1);
  EXPECT_EQ(T::insert(p, -2), -1);
  p->data = data;
  T::destroy(p);
}

TEST(RecordPool16, FullPoolRefusesThenReusesTheRemovedIndex) {
  MovingAllocator::reset();
  MovingAllocator::set_moving(false);  // 32767 inserts: keep it quick
  // Seven steps of 4096 reach 28672; an eighth would give 32768, one past the limit, so the last
  // growth is cut to 32767.
  RecordPool* p = pool_create(MovingAllocator::table(), 4096, 4);
  ASSERT_NE(p, nullptr);
  for (int32_t i = 0; i < 32767; ++i) ASSERT_EQ(pool_insert(p, kPoolAppend), i);
  EXPECT_EQ(p->capacity, 32767) << "capacity capped at the record limit";
  EXPECT_EQ(pool_insert(p, kPoolAppend), -1);
  // 32767 equals the mark here, which claim would otherwise take as a new slot; the record limit
  // stops it.
  EXPECT_EQ(pool_claim_index(p, 32767), -1);
  EXPECT_EQ(pool_remove(p, 1234), 0);
  // Insert looks at the free list before the mark, so a full pool can still reuse a removed slot.
  EXPECT_EQ(pool_insert(p, kPoolAppend), 1234);
  EXPECT_EQ(pool_count(p), 32767);
  pool_destroy(p);
  EXPECT_EQ(MovingAllocator::live_blocks(), 0);
  MovingAllocator::reset();
}

// An allocator that grants any size but backs each block with 128 bytes: enough for a
// pool header and slot 0 of a pool of huge records, so size arithmetic is tested
// without the memory.
alignas(8) uint8_t g_small[2][128];
// Just two cells exist, one for the header and one for the records. A test has to set this back to
// 0 itself, as big_free does not.
int32_t g_next_cell = 0;
int32_t g_reallocs = 0;
int32_t ZEL_CALL big_alloc(MemCell* c, int32_t n) {
  if (g_next_cell >= 2) return 0;
  *c = static_cast<MemCell>(++g_next_cell);
  return n;
}
int32_t ZEL_CALL big_free(MemCell* c) { *c = 0; return 0; }
// Counts the call and moves nothing, so a test can tell whether growth stopped before it reached
// the allocator.
int32_t ZEL_CALL big_realloc(MemCell*, int32_t n) { ++g_reallocs; return n; }
void* ZEL_CALL big_lock(MemCell* c) { return *c >= 1 && *c <= 2 ? g_small[*c - 1] : nullptr; }
int32_t ZEL_CALL big_unlock(MemCell*) { return 0; }
const AllocatorTable kBig = {big_alloc, big_free, big_realloc, big_lock, big_unlock};

TEST(RecordPool32, GrowthWhoseSizeOverflowsFails) {
  g_next_cell = 0;
  g_reallocs = 0;
  // One record of 2^30 bytes still fits a signed 32-bit size, so creation passes. The second would
  // need 2^31, so its insert must fail.
  RecordPool32* p = pool32_create(&kBig, 1, 0x40000000);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(pool32_insert(p, kPoolAppend), 0);
  EXPECT_EQ(pool32_insert(p, kPoolAppend), -1) << "2 x 2^30 bytes do not fit 32 bits";
  EXPECT_EQ(g_reallocs, 0) << "no allocation with a wrapped size";
  EXPECT_EQ(p->capacity, 1);
  EXPECT_EQ(pool32_count(p), 1);
  EXPECT_EQ(pool32_destroy(p), 0);
  // Makes both cells available again, so that the null below comes from the size check and not
  // from a lack of cells. 65536 x 65536 is 2^32, which would be 0 if cut to 32 bits.
  g_next_cell = 0;
  EXPECT_EQ(pool32_create(&kBig, 0x10000, 0x10000), nullptr) << "2^32 bytes for the first step";
}

TEST(PrefixedBlock, AllocReallocFreeCarryTheirCell) {
  MovingAllocator::reset();
  const AllocatorTable* at = MovingAllocator::table();
  auto* b = static_cast<uint8_t*>(eng_block_alloc(at, 10));
  ASSERT_NE(b, nullptr);
  MemCell c0;
  // Reads the prefix directly: the cell sits in the 4 bytes before the caller's address.
  std::memcpy(&c0, b - 4, 4);
  EXPECT_NE(c0, kEmptyCell);
  std::memcpy(b, "abcdefghij", 10);
  auto* r = static_cast<uint8_t*>(eng_block_realloc(at, b, 100));
  ASSERT_NE(r, nullptr);
  MemCell c1;
  std::memcpy(&c1, r - 4, 4);
  // The realloc must write the same cell in front of the new address, or a later free would not
  // find the block.
  EXPECT_EQ(c1, c0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(r), 10), "abcdefghij");
  MovingAllocator::fail_at(0);
  EXPECT_EQ(eng_block_realloc(at, r, 1000), nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(r), 10), "abcdefghij") << "a failed realloc keeps the block";
  MemCell cell;
  ASSERT_EQ(eng_block_detach(at, r, &cell), 0);
  // Detach released the lock, so r may be stale by now; the block is reached through cell, and its
  // bytes must be intact.
  auto* a = static_cast<uint8_t*>(eng_block_attach(at, cell));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(a), 10), "abcdefghij");
  EXPECT_EQ(eng_block_free(at, a), 0);
  EXPECT_EQ(MovingAllocator::live_blocks(), 0);
  EXPECT_EQ(eng_block_attach(at, kEmptyCell), nullptr);
  EXPECT_EQ(eng_block_detach(at, nullptr, &cell), -1);
  MovingAllocator::fail_at(0);
  EXPECT_EQ(eng_block_alloc(at, 8), nullptr);
  EXPECT_EQ(MovingAllocator::live_blocks(), 0);
  MovingAllocator::reset();
}

}  // namespace
