/*
 * Exercises the slot tables, bank creation, entry table and index locking against a counting
 * allocator whose allocations can be made to fail. Each test starts from a fresh host with the
 * engine override list, creates banks in the fixture's array and reads their slots back as byte
 * copies. Tests that need other parameters replace the override list before calling bank_create.
 * Teardown frees the banks and then checks that no block is left, so a leak on any path a test
 * takes fails that test.
 */
#include <gtest/gtest.h>

#include "engine/testing/error_capture.h"
#include "engine/testing/moving_allocator.h"
#include "engine/banks/bank_bytes.h"
#include "engine/banks/bank_params.h"
#include "engine/banks/bank_slots.h"
#include "engine/banks/bank_testing.h"

using zeltest::MovingAllocator;

namespace {

// Holds the 16 bank cells and the captured error reports that the tests share. Each test gets a
// new instance, so no bank carries over.
class BankSlots : public ::testing::Test {
 protected:
  void SetUp() override {
    MovingAllocator::reset();
    banktest::start(MovingAllocator::table());
  }
  void TearDown() override {
    // Frees all 16 banks, including those a test never created, and ignores the results. The live
    // block count is taken after this, and the host is removed last so that it is still installed
    // during the frees.
    for (int32_t b = 0; b < kBankMax; ++b) bank_free(banks, b);
    EXPECT_EQ(MovingAllocator::live_blocks(), 0);
    bank_host_install(nullptr);
  }
  zeltest::ErrorCapture errors;
  BankCell banks[kBankMax] = {};
};

// Walks slots through free, allocated and locked, and checks that a call made in the wrong state
// returns -1 or null and leaves the slot usable for the next step.
TEST_F(BankSlots, SlotStatesRefuseMismatches) {
  MemCell cell = kEmptyCell;
  ASSERT_EQ(bank_slots_create(&cell, 3), 0);
  BankSlotTable* t = bank_slots_lock_table(&cell);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->count, 3u);
  EXPECT_EQ(bank_slot_lock(t, 0), nullptr);  // free
  EXPECT_EQ(bank_slot_unlock(t, 0), -1);
  EXPECT_EQ(bank_slot_free(t, 0), -1);
  EXPECT_EQ(bank_slot_alloc(t, 3, 8), -1);  // beyond the table
  ASSERT_EQ(bank_slot_alloc(t, 0, 8), 0);
  EXPECT_EQ(bank_slot_alloc(t, 0, 8), -1);  // already allocated
  uint8_t* p = bank_slot_lock(t, 0);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(bank_slot_lock(t, 0), p);  // a second lock costs nothing
  EXPECT_EQ(bank_slot_realloc(t, 0, 16), -1);  // locked
  EXPECT_EQ(bank_slot_free(t, 0), -1);         // a locked slot is not freed
  EXPECT_EQ(bank_slot_unlock(t, 0), 0);
  EXPECT_EQ(bank_slot_unlock(t, 0), -1);  // twice
  EXPECT_EQ(bank_slot_realloc(t, 0, 16), 0);
  EXPECT_EQ(bank_slot_size(t, 0), 16u);
  ASSERT_EQ(bank_slot_alloc(t, 2, 4), 0);
  ASSERT_NE(bank_slot_lock(t, 2), nullptr);
  EXPECT_EQ(bank_slot_free(t, 0), 0);
  EXPECT_EQ(bank_slot_state(t, 0), kSlotFree);
  bank_slots_unlock_table(&cell);
  EXPECT_EQ(bank_slots_free(&cell), 0);  // frees the locked slot too
  EXPECT_EQ(cell, kEmptyCell);
}

// The sizes follow from 600 entries and 6000 nodes: 12 fixed slots + 600 = 612 slots, and an entry
// table of 16 + 4 * 600 = 2416 bytes. The eight node tables are three of one byte and five of two
// bytes a node, 78000 bytes together.
TEST_F(BankSlots, ShippedParametersGiveTheDocumentedSizes) {
  ASSERT_EQ(bank_create(banks, 0), 0);
  BankTableAccess ta(banks, 0);
  BankSlotTable* t = ta.table();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->count, 612u);
  uint32_t index_bytes = 0;
  for (int32_t s = kSlotNodeKinds; s <= kSlotNodeRefCounts; ++s) index_bytes += bank_slot_size(t, s);
  EXPECT_EQ(index_bytes, 3u * 6000 + 5u * 12000);
  EXPECT_EQ(bank_slot_size(t, kSlotIndexHeader), 12u);
  EXPECT_EQ(bank_slot_size(t, kSlotEntryTable), 2416u);
  EXPECT_EQ(bank_slot_size(t, kSlotParams), 44u);
  EXPECT_EQ(bank_slot_state(t, 1), kSlotFree);
  // slot_bytes opens its own access to the table, so the one held here is given back first. t must
  // not be used after this.
  ta.release();
  std::vector<uint8_t> p = banktest::slot_bytes(banks, 0, kSlotParams);
  EXPECT_EQ(bank_param_get(p.data(), kParamSplitPositions), 9);
  EXPECT_EQ(bank_param_get(p.data(), kParamSplitSwitch), 2);
  EXPECT_EQ(bank_param_get(p.data(), 8), 70);
  std::vector<uint8_t> h = banktest::slot_bytes(banks, 0, kSlotIndexHeader);
  // Node numbers start at 1, so an empty index already has high water 1. build_index writes the
  // same value for a bank without entries.
  EXPECT_EQ(bank_get_u16(h.data() + kIndexHighWater), 1);
  EXPECT_EQ(bank_get_u16(h.data() + kIndexStamp), 1);
  EXPECT_EQ(bank_get_u16(h.data() + kIndexCapacity), 6000);
  EXPECT_TRUE(errors.reports().empty());
}

TEST_F(BankSlots, EntryTableHandsOutIndicesUntilFull) {
  banktest::set_overrides({{4, 5}, {7, 40}});
  ASSERT_EQ(bank_create(banks, 0), 0);
  EXPECT_EQ(bank_entries_next_index(banks, 0), 0);
  for (int32_t k = 0; k < 5; ++k) {
    // Asking for the next index takes nothing: it names the entry that the following allocation
    // returns.
    EXPECT_EQ(bank_entries_next_index(banks, 0), k);
    EXPECT_EQ(bank_entry_alloc(banks, 0, 600), k);
  }
  EXPECT_EQ(bank_entries_used(banks, 0), 5);
  EXPECT_EQ(bank_entries_next_index(banks, 0), -1);
  EXPECT_EQ(bank_entry_alloc(banks, 0, 600), -1);
  std::vector<uint8_t> et = banktest::slot_bytes(banks, 0, kSlotEntryTable);
  // Five entries of 600 bytes make the total 3000. The list above sets only keys 4 and 7, so the
  // 2000 comes from a value bank_create supplies itself.
  EXPECT_EQ(bank_get_u32(et.data() + kEntryTableTotal), 3000u);
  EXPECT_EQ(bank_get_u32(et.data() + kEntryTableEntryBytes), 2000u);
  EXPECT_EQ(bank_entries_clear(banks, 0), 0);
  EXPECT_EQ(bank_entries_next_index(banks, 0), 0);
  EXPECT_EQ(bank_entries_high_water(banks, 0), 0);
  EXPECT_EQ(bank_entry_lock(banks, 0, 0), nullptr);
  EXPECT_EQ(bank_entries_used(banks, 16), -1);
}

TEST_F(BankSlots, LockAndReleasePublishTheIndex) {
  ASSERT_EQ(bank_create(banks, 0), 0);
  ASSERT_EQ(bank_lock_bank(banks, 0), 0);
  ASSERT_NE(banks[0].table, nullptr);
  ASSERT_NE(g_bank_index.header, nullptr);
  EXPECT_EQ(bank_get_u16(g_bank_index.header + kIndexCapacity), 6000);
  // Node 5999 is the last of 6000, so these two writes touch the final byte of a byte table and
  // the final word of a word table, at offset 11998.
  g_bank_index.kinds[5999] = 4;  // the published blocks stay addressable while locked
  bank_put_u16(g_bank_index.ref_counts + 2 * 5999, 7);
  EXPECT_EQ(bank_release_bank(banks, 0), 0);
  EXPECT_EQ(banks[0].table, nullptr);
  EXPECT_EQ(g_bank_index.header, nullptr);
  EXPECT_EQ(banktest::slot_bytes(banks, 0, kSlotNodeKinds)[5999], 4);
  EXPECT_EQ(bank_release_bank(banks, 0), -1);  // not locked
  EXPECT_TRUE(errors.has_code(505));
}

TEST_F(BankSlots, RefusedParametersAndFailedAllocationsLeaveNothing) {
  banktest::set_overrides({{8, 101}});
  EXPECT_EQ(bank_create(banks, 0), -1);
  EXPECT_TRUE(errors.has_code(17));
  // 100 is accepted for key 8 where 101 was refused, and 5 is accepted for key 15 where 4 is
  // refused below.
  banktest::set_overrides({{8, 100}, {3, 9999}, {42, 1}, {15, 5}});  // key 3 and keys above 20 skipped
  ASSERT_EQ(bank_create(banks, 1), 0);
  EXPECT_EQ(bank_param_get(banktest::slot_bytes(banks, 1, kSlotParams).data(), 15), 5);
  banktest::set_overrides({{15, 4}});
  EXPECT_EQ(bank_create(banks, 2), -1);
  // With the refused value for key 15 still in the list, bank_create would fail on its parameters
  // and the loop would not test allocations.
  banktest::engine_overrides();
  // Fails one allocation later on each pass until bank_create succeeds, which means n lies past
  // its last allocation. Bank 1 is still alive, so each pass compares with the count taken just
  // before it, not with zero.
  for (int32_t n = 0; n < 16; ++n) {
    int32_t live = MovingAllocator::live_blocks();
    MovingAllocator::fail_at(n);
    int32_t rc = bank_create(banks, 3);
    MovingAllocator::fail_at(-1);
    if (rc == 0) {
      bank_free(banks, 3);
      break;
    }
    EXPECT_EQ(MovingAllocator::live_blocks(), live) << "failure at allocation " << n;
    EXPECT_EQ(banks[3].cell, kEmptyCell);
  }
}

}  // namespace
