/*
 * Drives the bank lock calls and the shape exports on an instance whose only filled member is its
 * bank set. Each test starts with a new set on the moving allocator, and saved shapes go to memory
 * files, so a write can be made to fail at a chosen point. The error capture collects the reported
 * codes that the failure checks look up.
 */
#include <gtest/gtest.h>

#include "engine/frame/instance.h"
#include "engine/testing/error_capture.h"
#include "engine/testing/moving_allocator.h"
#include "engine/zelcore.h"
#include "engine/banks/bank_set.h"
#include "engine/banks/bank_testing.h"

using banktest::MemFiles;
using zeltest::MovingAllocator;

namespace {

class BankExports : public ::testing::Test {
 protected:
  void SetUp() override {
    MovingAllocator::reset();
    banktest::start(MovingAllocator::table());
    ins.bank_set = bank_set_create(MovingAllocator::table());
    ASSERT_NE(ins.bank_set, nullptr);
  }
  void TearDown() override {
    // The set is destroyed before the count, which would otherwise still include its blocks.
    bank_set_destroy(MovingAllocator::table(), ins.bank_set);
    EXPECT_EQ(MovingAllocator::live_blocks(), 0);
    bank_host_install(nullptr);
  }
  zeltest::ErrorCapture errors;
  EngineInstance ins{};
};

TEST_F(BankExports, LockAndReleaseABank) {
  BankCell* banks = ins.bank_set->banks;
  ASSERT_EQ(allblock(banks, 0), 0);
  EXPECT_NE(banks[0].table, nullptr);
  EXPECT_NE(g_bank_index.header, nullptr);
  ASSERT_EQ(allbunlo(banks, 0), 0);
  EXPECT_EQ(banks[0].table, nullptr);
  EXPECT_EQ(allblock(banks, 1), -1);  // no bank 1
  EXPECT_TRUE(errors.has_code(605));
  EXPECT_EQ(allblock(banks, 16), -1);
}

TEST_F(BankExports, ShapesOfTheInstance) {
  EXPECT_EQ(zel_new_shapes(nullptr), -1);
  EXPECT_EQ(zel_load_shapes(nullptr, "x"), -1);
  EXPECT_EQ(zel_save_shapes(nullptr, "x"), -1);
  ASSERT_EQ(banktest::add_entry(ins.bank_set->banks, 0, 12, 8, {u"e"}, 4), 0);
  ASSERT_EQ(banktest::build_index(ins.bank_set->banks, 0), 0);
  ASSERT_EQ(zel_save_shapes(&ins, "doc.shp"), 0);
  EXPECT_EQ(zel_load_shapes(&ins, "doc.shp"), 1);  // bank 0 is not empty
  // Takes the bank's high water from 1 back to 0, which the next load needs to succeed.
  ASSERT_EQ(zel_new_shapes(&ins), 0);
  EXPECT_EQ(bank_entries_high_water(ins.bank_set->banks, 0), 0);
  ASSERT_EQ(zel_load_shapes(&ins, "doc.shp"), 0);
  EXPECT_EQ(bank_entries_high_water(ins.bank_set->banks, 0), 1);
  MemFiles::fail_write_at(10);
  EXPECT_EQ(zel_save_shapes(&ins, "doc.shp"), -1);  // a failed save is reported as such
  EXPECT_TRUE(errors.has_code(709));
  // Emptied first, so the -1 below comes from the missing file and not from a filled bank.
  ASSERT_EQ(zel_new_shapes(&ins), 0);
  EXPECT_EQ(zel_load_shapes(&ins, "missing.shp"), -1);
  EXPECT_TRUE(errors.has_code(705));
}

}  // namespace
