/*
 * Checks class ids, page lifecycle, entry accessors and teardown of a bank set against an
 * allocator that can be told to fail and that counts its live blocks. Each test works on a set
 * built by the fixture, fills banks with ready-made entries and opens a page where it needs one.
 * The captured error reports show which failures are reported and that ordinary use is silent.
 */
#include <gtest/gtest.h>

#include "engine/testing/error_capture.h"
#include "engine/testing/moving_allocator.h"
#include "engine/banks/bank_bytes.h"
#include "engine/banks/bank_entry_layout.h"
#include "engine/banks/bank_set.h"
#include "engine/banks/bank_testing.h"

using zeltest::MovingAllocator;

namespace {

// Makes its set the current one, so the accessors without a set argument work on it. TearDown
// doubles as a test: destroying the set must clear the current pointer and leave no block
// allocated. A test that destroys the set itself sets the member to null.
class BankSet : public ::testing::Test {
 protected:
  void SetUp() override {
    MovingAllocator::reset();
    banktest::start(MovingAllocator::table());
    set = bank_set_create(MovingAllocator::table());
    ASSERT_NE(set, nullptr);
    bank_set_current(set);
  }
  void TearDown() override {
    if (set) {
      EXPECT_EQ(bank_set_destroy(MovingAllocator::table(), set), 0);
    }
    EXPECT_EQ(g_current_bank_set, nullptr);
    EXPECT_EQ(MovingAllocator::live_blocks(), 0);
    bank_host_install(nullptr);
  }
  int16_t entry_link(int32_t bank, int32_t k) {
    uint8_t* e = bank_entry_lock(set->banks, bank, k);
    int16_t v = bank_get_i16(e + kEntryClassLink);
    bank_entry_unlock(set->banks, bank, k);
    return v;
  }
  void set_entry_link(int32_t bank, int32_t k, int16_t v) {
    uint8_t* e = bank_entry_lock(set->banks, bank, k);
    bank_put_i16(e + kEntryClassLink, v);
    bank_entry_unlock(set->banks, bank, k);
  }
  zeltest::ErrorCapture errors;
  GlyphBankSet* set = nullptr;
};

TEST_F(BankSet, CreationFailuresLeaveNothing) {
  // Fails the first allocation, then the second and so on, until n lies past the last one and
  // creation succeeds. The fixture's own set is alive throughout, hence the comparison with live
  // rather than with zero.
  for (int32_t n = 0;; ++n) {
    int32_t live = MovingAllocator::live_blocks();
    MovingAllocator::fail_at(n);
    GlyphBankSet* s = bank_set_create(MovingAllocator::table());
    MovingAllocator::fail_at(-1);
    if (s) {
      EXPECT_EQ(bank_set_destroy(MovingAllocator::table(), s), 0);
      break;
    }
    EXPECT_EQ(MovingAllocator::live_blocks(), live) << "failure at allocation " << n;
  }
  EXPECT_TRUE(errors.has_code(1));
  EXPECT_TRUE(errors.has_code(677));
}

TEST_F(BankSet, ClassTableHandsOutIdsAndGrows) {
  uint16_t count = 99;
  ASSERT_EQ(bank_class_count(&count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(bank_classes_add(set, 0, 5), 0);
  EXPECT_EQ(bank_classes_add(set, 0, 7), 1);
  EXPECT_EQ(bank_classes_add(set, 0, 5), 0);  // the same pair, the same id
  EXPECT_EQ(bank_count_get(set), 1);
  EXPECT_EQ(bank_classes_add(set, 3, 0), 2);  // raises the bank count
  EXPECT_EQ(bank_count_get(set), 4);
  int16_t b = -1, e = -1;
  ASSERT_EQ(bank_classes_lookup(set, 1, &b, &e), 0);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(e, 7);
  EXPECT_EQ(bank_classes_lookup(set, 3, &b, &e), -1);
  EXPECT_EQ(bank_classes_lookup(set, -1, &b, &e), -1);
  int16_t id = 0;
  bank_class_id_at(2, &id);
  EXPECT_EQ(id, 2);

  ASSERT_EQ(bank_classes_reset(set), 0);
  // Fills the table exactly to kClassInitialCapacity, so the next new pair finds no room until
  // bank_classes_grow adds 400 records.
  for (int32_t i = 0; i < 1600; ++i) ASSERT_EQ(bank_classes_add(set, 0, static_cast<int16_t>(i)), i);
  EXPECT_EQ(bank_classes_add(set, 0, 1600), -1);  // full: no report
  EXPECT_TRUE(errors.reports().empty());
  ASSERT_EQ(bank_classes_grow(set), 0);
  EXPECT_EQ(bank_classes_add(set, 0, 1600), 1600);
  ASSERT_EQ(bank_classes_lookup(set, 17, &b, &e), 0);  // records kept through the resize
  EXPECT_EQ(e, 17);
  uint8_t* ct = bank_slot_lock(set->classes.table, 0);
  EXPECT_EQ(bank_get_i16(ct + kClassCapacity), 2000);
  bank_slot_unlock(set->classes.table, 0);
  ASSERT_EQ(bank_classes_grow(set), 0);  // not full: nothing
  ct = bank_slot_lock(set->classes.table, 0);
  EXPECT_EQ(bank_get_i16(ct + kClassCapacity), 2000);
  bank_slot_unlock(set->classes.table, 0);
}

TEST_F(BankSet, PageLifecycleKeepsBankZeroAndDropsPageBanks) {
  ASSERT_EQ(banktest::add_entry(set->banks, 0, 14, 9, {u"a"}, 1), 0);
  ASSERT_EQ(banktest::add_entry(set->banks, 0, 14, 9, {u"b"}, 2), 1);
  ASSERT_EQ(bank_open_page(set), 0);
  ASSERT_NE(set->banks[0].table, nullptr);
  EXPECT_EQ(g_bank_index.header != nullptr, true);
  EXPECT_EQ(bank_classes_add(set, 0, 1), 0);  // the first glyph of the page gets class 0
  // Gives the entry a link that the second bank_open_page has to set back to -1.
  set_entry_link(0, 1, 0);
  ASSERT_EQ(bank_add_second_bank(set), 0);
  EXPECT_EQ(bank_count_get(set), 2);
  ASSERT_EQ(bank_lock_bank(set->banks, 1), 0);  // as the find-or-add does with a new bank
  ASSERT_EQ(banktest::add_entry(set->banks, 1, 10, 5, {u"c"}, 3), 0);
  EXPECT_EQ(bank_classes_add(set, 1, 0), 1);
  ASSERT_EQ(bank_close_page(set), 0);
  EXPECT_EQ(set->banks[0].table, nullptr);
  EXPECT_EQ(set->banks[1].table, nullptr);
  ASSERT_EQ(bank_lock_banks(set), 0);
  EXPECT_NE(set->banks[1].table, nullptr);
  ASSERT_EQ(bank_unlock_banks(set), 0);
  EXPECT_EQ(set->banks[1].table, nullptr);

  // Page banks stay reachable after the page for the result readers.
  int32_t n = -1;
  // Locks bank 1 for the read and releases it again, so its table is null afterwards.
  ASSERT_EQ(bank_class_alt_count(set, 1, &n), 0);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(set->banks[1].table, nullptr);

  ASSERT_EQ(bank_open_page(set), 0);
  uint16_t count = 9;
  bank_class_count(&count);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(bank_count_get(set), 1);
  EXPECT_EQ(set->banks[1].cell, kEmptyCell);  // the page bank is gone
  EXPECT_EQ(bank_entries_high_water(set->banks, 0), 2);  // bank 0 keeps what it learnt
  EXPECT_EQ(entry_link(0, 1), -1);
  ASSERT_EQ(bank_close_page(set), 0);
  EXPECT_TRUE(errors.reports().empty());
}

TEST_F(BankSet, ClassAccessorsReadTheEntries) {
  ASSERT_EQ(banktest::add_entry(set->banks, 0, 14, 40, {u"rn", u"m"}, 1), 0);
  ASSERT_EQ(bank_open_page(set), 0);
  ASSERT_EQ(bank_classes_add(set, 0, 0), 0);
  ASSERT_EQ(bank_close_page(set), 0);

  UCOD text[64];
  uint8_t score = 0;
  ASSERT_EQ(bank_class_alt(set, 0, 1, text, &score), 0);
  EXPECT_EQ(text[0], u'm');
  EXPECT_EQ(text[1], 0);
  EXPECT_EQ(score, 20);
  ASSERT_EQ(bank_class_alt(set, 0, 0, text, &score), 0);
  EXPECT_EQ(text[1], u'n');
  EXPECT_EQ(bank_class_alt(set, 0, 2, text, &score), -1);  // n = count
  EXPECT_EQ(set->banks[0].table, nullptr);                  // released on that path too
  int32_t s = -1;
  ASSERT_EQ(bank_class_score(set, 0, &s), 0);
  EXPECT_EQ(s, 10);

  int32_t status = 1;
  ASSERT_EQ(bank_lock_all_classes(), 0);
  uint8_t* e = bank_lock_class(0, &status);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(status, 0);
  uint16_t h = 0, w = 0;
  uint8_t* rows = bank_class_bitmap(0, &h, &w, &status);
  EXPECT_EQ(h, 10);
  EXPECT_EQ(w, 40);
  EXPECT_EQ(rows, e + kEntryHeaderSize + 2 * 2 * 4);
  // Class 0 was locked three times above, yet one unlock is enough, because slot locks are not
  // counted.
  ASSERT_EQ(bank_unlock_all_classes(), 0);

  // Class ids outside the table: 685 from every accessor.
  for (int16_t bad : {int16_t{-1}, int16_t{1}, int16_t{500}}) {
    // -1 is below the range, 1 is the first id past the single class, and 500 is within the
    // table's capacity but beyond its count.
    errors.clear();
    EXPECT_EQ(bank_lock_class(bad, &status), nullptr);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(bank_class_alt_count(set, bad, &s), -1);
    EXPECT_EQ(bank_class_score(set, bad, &s), -1);
    EXPECT_EQ(bank_class_bitmap(bad, &h, &w, &status), nullptr);
    EXPECT_TRUE(errors.has_code(685));
    EXPECT_TRUE(errors.has_code(265));
  }

  // Level: c = 40; w halves while 20 + w > 80: 200 to 100 to 50.
  ASSERT_EQ(bank_class_set_level(set, 0, 200), 0);
  e = bank_lock_set_class(set, 0);
  EXPECT_EQ(e[kEntryLevel], 2);
  bank_unlock_set_class(set, 0);
  // 20 + 60 is exactly 80, which does not exceed twice the width, so nothing is halved.
  ASSERT_EQ(bank_class_set_level(set, 0, 60), 0);
  e = bank_lock_set_class(set, 0);
  EXPECT_EQ(e[kEntryLevel], 0);
  bank_unlock_set_class(set, 0);
}

TEST_F(BankSet, SureTextDropsDoubtfulAlternatives) {
  // The cases sit on both sides of each limit. A highest score of 10 keeps a first score of 10 and
  // 9 drops it; a margin of 10 keeps the difference of 10 and 11 drops it.
  struct Case {
    int32_t highest, margin;
    bool dropped;
  };
  // Scores of the entry: 10 and 20.
  const Case cases[] = {
      {255, 0, false}, {9, 0, true}, {10, 0, false}, {255, 10, false}, {255, 11, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.highest << " " << c.margin);
    // A dropped entry stays dropped in bank 0, so each case starts from an emptied bank, where the
    // new entry gets index 0 again.
    ASSERT_EQ(bank_set_clear(set), 0);
    ASSERT_EQ(banktest::add_entry(set->banks, 0, 14, 9, {u"cl", u"d"}, 1), 0);
    ASSERT_EQ(bank_open_page(set), 0);
    ASSERT_EQ(bank_classes_add(set, 0, 0), 0);
    UCOD text[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    ASSERT_EQ(bank_class_sure_text(set, 0, c.highest, c.margin, text, 2), 0);
    EXPECT_EQ(text[0], u'c');
    EXPECT_EQ(text[1], 0);  // size - 1 codes and a terminator
    int32_t n = -1;
    // The page is closed first because bank_class_alt_count locks and releases the bank on its
    // own.
    ASSERT_EQ(bank_close_page(set), 0);
    ASSERT_EQ(bank_class_alt_count(set, 0, &n), 0);
    EXPECT_EQ(n, c.dropped ? 0 : 2);
    int32_t s = -1;
    bank_class_score(set, 0, &s);
    EXPECT_EQ(s, c.dropped ? 255 : 10);
  }
}

TEST_F(BankSet, LockedSetLifecycle) {
  GlyphBankSet* locked = bank_set_create_locked(MovingAllocator::table());
  ASSERT_NE(locked, nullptr);
  EXPECT_NE(locked->banks[0].table, nullptr);
  EXPECT_EQ(bank_set_destroy_locked(MovingAllocator::table(), locked), 0);
  // A page bank opened but never given a class is still freed.
  ASSERT_EQ(bank_create(set->banks, 5), 0);
  // The class table still counts one bank here, so bank 5 is found only because the open scans the
  // cells.
  ASSERT_EQ(bank_open_page(set), 0);
  EXPECT_EQ(set->banks[5].cell, kEmptyCell);
  ASSERT_EQ(bank_create(set->banks, 6), 0);
  // Bank 0 is still locked from bank_open_page; destroying the set has to unlock it on the way.
  EXPECT_EQ(bank_set_destroy(MovingAllocator::table(), set), 0);
  set = nullptr;
  bank_set_current(nullptr);
}

}  // namespace
