/*
 * Gives the glyphs of a page 16-bit class ids and turns an id back into the bank entry behind it.
 * An id is the position of a (bank, entry) record in one growable table; accessors look the record
 * up, lock the entry and read or change it in place. A page runs from bank_open_page, which frees
 * the last page's banks and restarts the ids, to bank_close_page, which unlocks the banks but
 * keeps them, so ids can still be used until the next open. Failures come back as -1 or null.
 */
#include "engine/banks/bank_set.h"

#include <cstring>

#include "engine/base/record_pool.h"
#include "engine/banks/bank_bytes.h"
#include "engine/banks/bank_entry_layout.h"
#include "engine/banks/bank_file.h"
#include "engine/banks/bank_host.h"
#include "engine/banks/bank_report.h"

GlyphBankSet* g_current_bank_set = nullptr;

namespace {

// The class table, locked for one operation.
class ClassTable {
 public:
  // A null set gives a null slot table, which locks nothing, so data() is null. Callers have to
  // test data() before get, put or record, which add offsets to it unchecked.
  explicit ClassTable(GlyphBankSet* set) : slot_(set ? set->classes.table : nullptr, 0) {}
  uint8_t* data() const { return slot_.data(); }
  int16_t get(int32_t off) const { return bank_get_i16(slot_.data() + off); }
  void put(int32_t off, int32_t v) { bank_put_i16(slot_.data() + off, static_cast<int16_t>(v)); }
  uint8_t* record(int32_t id) const { return slot_.data() + kClassHeaderBytes + 4 * id; }
  int32_t release() { return slot_.release(); }

 private:
  BankSlotAccess slot_;
};

// An entry of a bank, locked for one operation (and unlocked only when locked here).
class EntryAccess {
 public:
  EntryAccess(BankCell* banks, int32_t bank, int32_t entry)
      : table_(banks, bank), slot_(table_.table(), kSlotFirstEntry + entry) {}
  uint8_t* data() const { return slot_.data(); }

 private:
  // The order of these members matters: slot_ is built from the table that table_ holds, and is
  // destroyed first, while that table can still be reached to unlock the slot.
  BankTableAccess table_;
  BankSlotAccess slot_;
};

// Bank and entry of a class of the set; 685 when the class is not in the table.
int32_t class_place(GlyphBankSet* set, int16_t class_id, int16_t* bank, int16_t* entry) {
  if (bank_classes_lookup(set, class_id, bank, entry) != 0) return bank_fail(685);
  return 0;
}

// Start, in code units, of alternative n of an entry's text; -1 when the text ends first.
int32_t alt_start(const uint8_t* e, int32_t n) {
  // The alternatives lie one after another, each closed by a zero unit. For "rn" and "m" the units
  // are r, n, 0, m, 0: with n = 1 the scan stops at unit 2, steps over the zero and returns 3.
  int32_t u = 0;
  for (int32_t a = 0; a < n; ++a) {
    while (u < kEntryTextUnits && bank_get_u16(e + kEntryText + 2 * u) != 0) ++u;
    if (++u >= kEntryTextUnits) return -1;
  }
  return u;
}

// Copies the text at unit u of an entry: at most `room` - 1 codes, within the text area,
// and a terminator.
void copy_text(const uint8_t* e, int32_t u, UCOD* out, int32_t room) {
  if (room <= 0) return;
  int32_t j = 0;
  for (; j < room - 1 && u + j < kEntryTextUnits; ++j) {
    UCOD c = bank_get_u16(e + kEntryText + 2 * (u + j));
    if (c == 0) break;
    out[j] = c;
  }
  out[j] = 0;
}

}  // namespace

// ---- class table ----

int32_t bank_classes_create(GlyphBankSet* set) {
  // A failure part way leaves the cell and its lock in place; bank_set_create then calls
  // bank_classes_free, which copes with either stage. Otherwise the slot table stays locked until
  // the set is destroyed.
  if (bank_slots_create(&set->classes.cell, 1) != 0) return bank_fail(597);
  set->classes.table = bank_slots_lock_table(&set->classes.cell);
  if (!set->classes.table) return bank_fail(605);
  if (bank_slot_alloc(set->classes.table, 0, kClassHeaderBytes + 4 * kClassInitialCapacity) != 0)
    return bank_fail(601);
  ClassTable ct(set);
  if (!ct.data()) return bank_fail(605);
  ct.put(kClassCapacity, kClassInitialCapacity);
  ct.put(kClassBankCount, 1);
  ct.put(kClassCount, 0);
  return 0;
}

// Only the counts go back; a capacity gained on an earlier page is kept. Old records stay in
// memory but lie beyond the count, where bank_classes_lookup does not reach them.
int32_t bank_classes_reset(GlyphBankSet* set) {
  ClassTable ct(set);
  if (!ct.data()) return bank_fail(605);
  ct.put(kClassBankCount, 1);
  ct.put(kClassCount, 0);
  return 0;
}

int32_t bank_classes_free(GlyphBankSet* set) {
  if (set->classes.cell == kEmptyCell) return 0;
  if (set->classes.table) bank_slots_unlock_table(&set->classes.cell);
  set->classes.table = nullptr;
  if (bank_slots_free(&set->classes.cell) != 0) return bank_fail(617);
  return 0;
}

int32_t bank_count_get(GlyphBankSet* set) {
  ClassTable ct(set);
  if (!ct.data()) return bank_fail(605);
  return ct.get(kClassBankCount);
}

int32_t bank_count_increment(GlyphBankSet* set) {
  ClassTable ct(set);
  if (!ct.data()) return bank_fail(605);
  ct.put(kClassBankCount, ct.get(kClassBankCount) + 1);
  return 0;
}

int32_t bank_classes_count(GlyphBankSet* set) {
  ClassTable ct(set);
  if (!ct.data()) return bank_fail(605);
  return ct.get(kClassCount);
}

// Makes room for more classes when the table is full. bank_classes_add does not grow it, so a
// caller that may be at the limit calls this first.
int32_t bank_classes_grow(GlyphBankSet* set) {
  int32_t capacity;
  {
    // Scoped so that the slot is unlocked again before the realloc below, which refuses a locked
    // slot.
    ClassTable ct(set);
    if (!ct.data()) return bank_fail(605);
    capacity = ct.get(kClassCapacity);
    if (ct.get(kClassCount) < capacity) return 0;
  }
  // Class ids are 16-bit: the table never grows past 32767 records.
  int32_t grown = capacity + kClassGrowStep;
  // Going from 1600 in steps of 400, the last capacity that passes is 32400; 32800 is refused. The
  // new capacity is written only after the resize, so a failure leaves the old number in force.
  if (grown > 32767 ||
      bank_slot_realloc(set->classes.table, 0, static_cast<uint32_t>(kClassHeaderBytes + 4 * grown)) != 0)
    return bank_fail(601);
  ClassTable ct(set);
  if (!ct.data()) return bank_fail(605);
  ct.put(kClassCapacity, grown);
  return 0;
}

// A pair already in the table keeps its id, even when the table is full. A new pair is written at
// index count, which becomes its id. The result is -1 without a report when there is no room or
// the bank is out of range.
int32_t bank_classes_add(GlyphBankSet* set, int16_t bank, int16_t entry) {
  ClassTable ct(set);
  if (!ct.data()) return bank_fail(605);
  int32_t count = ct.get(kClassCount);
  for (int32_t id = 0; id < count; ++id) {
    const uint8_t* r = ct.record(id);
    if (bank_get_i16(r) == bank && bank_get_i16(r + 2) == entry) return id;
  }
  if (count >= ct.get(kClassCapacity) || bank < 0 || bank >= kBankMax) return -1;
  bank_put_i16(ct.record(count), bank);
  bank_put_i16(ct.record(count) + 2, entry);
  ct.put(kClassCount, count + 1);
  // The count is one past the highest bank used, so the loops over banks also visit those in
  // between; each of them has to exist when such a loop runs.
  if (bank >= ct.get(kClassBankCount)) ct.put(kClassBankCount, bank + 1);
  return count;
}

int32_t bank_classes_lookup(GlyphBankSet* set, int16_t class_id, int16_t* bank, int16_t* entry) {
  ClassTable ct(set);
  if (!ct.data()) return bank_fail(605);
  if (class_id < 0 || class_id >= ct.get(kClassCount)) return -1;
  const uint8_t* r = ct.record(class_id);
  int16_t b = bank_get_i16(r);
  if (b < 0 || b >= ct.get(kClassBankCount)) return -1;
  *bank = b;
  *entry = bank_get_i16(r + 2);
  return 0;
}

// ---- set lifecycle ----

GlyphBankSet* bank_set_create(const AllocatorTable* at) {
  auto* set = static_cast<GlyphBankSet*>(bank_aligned_alloc(at, sizeof(GlyphBankSet)));
  if (!set) {
    bank_fail(373);
    return nullptr;
  }
  // The free paths tell by an empty cell or a null table what was never made, so the fill has to
  // come before bank_create.
  std::memset(set, 0, sizeof *set);
  if (bank_create(set->banks, 0) != 0) {
    bank_fail(1);
    bank_aligned_free(at, set);
    return nullptr;
  }
  if (bank_classes_create(set) != 0) {
    bank_fail(677);
    bank_classes_free(set);
    bank_free(set->banks, 0);
    bank_aligned_free(at, set);
    return nullptr;
  }
  return set;
}

// Every bank that exists is freed, also one opened after the last class was added.
int32_t bank_set_destroy(const AllocatorTable* at, GlyphBankSet* set) {
  if (!set) return -1;
  int32_t rc = 0;
  for (int32_t b = 0; b < kBankMax; ++b) {
    if (set->banks[b].cell == kEmptyCell) continue;
    if (bank_free(set->banks, b) != 0) {
      rc = bank_fail(713);
      break;
    }
  }
  if (bank_classes_free(set) != 0) rc = bank_fail(689);
  if (g_current_bank_set == set) g_current_bank_set = nullptr;
  bank_aligned_free(at, set);
  return rc;
}

GlyphBankSet* bank_set_create_locked(const AllocatorTable* at) {
  GlyphBankSet* set = bank_set_create(at);
  if (set && bank_lock_bank(set->banks, 0) != 0) {
    bank_set_destroy(at, set);
    return nullptr;
  }
  return set;
}

int32_t bank_set_destroy_locked(const AllocatorTable* at, GlyphBankSet* set) {
  if (!set) return -1;
  int32_t rc = bank_unlock_banks(set);
  if (bank_set_destroy(at, set) != 0) rc = -1;
  return rc;
}

int32_t bank_set_load(GlyphBankSet* set, const char* name) {
  if (!set) return -1;
  int32_t rc = bank_load(set->banks, 0, name);
  if (rc < 0) return bank_fail(705);
  return rc;
}

int32_t bank_set_save(GlyphBankSet* set, const char* name) {
  const BankFileChannel* ch = bank_files();
  if (!set || !name || !ch || !ch->replace || !ch->remove) return bank_fail(709);
  static const char kSuffix[] = ".tmp";
  char temp[1024];
  size_t len = std::strlen(name);
  // sizeof kSuffix counts the terminator, 5 bytes in all, so names of up to 1019 characters fit
  // and the second copy also ends the string.
  if (len == 0 || len + sizeof kSuffix > sizeof temp) return bank_fail(709);
  std::memcpy(temp, name, len);
  std::memcpy(temp + len, kSuffix, sizeof kSuffix);
  if (bank_save(set->banks, 0, temp) != 0) {
    ch->remove(temp);
    return bank_fail(709);
  }
  if (ch->replace(temp, name) != 0) {
    ch->remove(temp);
    return bank_fail(709);
  }
  return 0;
}

int32_t bank_set_clear(GlyphBankSet* set) {
  if (!set) return -1;
  if (bank_clear(set->banks, 0) != 0) return bank_fail(701);
  return 0;
}

// ---- page lifecycle ----

int32_t bank_open_page(GlyphBankSet* set) {
  if (!set) return -1;
  // Looks at every page bank cell rather than the counted ones, because a bank can be created
  // without a class ever raising the count.
  for (int32_t b = 1; b < kBankMax; ++b) {
    if (set->banks[b].cell != kEmptyCell && bank_free(set->banks, b) != 0) return bank_fail(713);
  }
  if (bank_lock_bank(set->banks, 0) != 0) return -1;
  // Links hold class ids of the last page. They are cleared together with the table, since the new
  // page gives the same numbers out afresh.
  if (bank_reset_page_links(set) != 0) return -1;
  if (bank_classes_reset(set) != 0) return bank_fail(677);
  return 0;
}

int32_t bank_close_page(GlyphBankSet* set) {
  int32_t count = set ? bank_count_get(set) : -1;
  if (count < 0) return -1;
  // Every bank below the count must be locked at this point: bank_release_bank fails on one that
  // is not, and the loop stops there.
  for (int32_t b = 0; b < count && b < kBankMax; ++b)
    if (bank_release_bank(set->banks, b) != 0) return -1;
  return 0;
}

int32_t bank_reset_page_links(GlyphBankSet* set) {
  int32_t hw = bank_entries_high_water(set->banks, 0);
  if (hw < 0) return -1;
  for (int32_t k = 0; k < hw; ++k) {
    if (bank_entry_size(set->banks, 0, k) == 0) continue;
    EntryAccess e(set->banks, 0, k);
    if (!e.data()) return bank_fail(453);
    bank_put_i16(e.data() + kEntryClassLink, -1);
  }
  return 0;
}

// ---- class accessors ----

int32_t bank_set_current(GlyphBankSet* set) {
  g_current_bank_set = set;
  return 0;
}

int32_t bank_class_count(uint16_t* out) {
  int32_t n = g_current_bank_set ? bank_classes_count(g_current_bank_set) : -1;
  if (n < 0) return -1;
  *out = static_cast<uint16_t>(n);
  return 0;
}

int32_t bank_class_id_at(int32_t i, int16_t* out) {
  *out = static_cast<int16_t>(i);
  return 0;
}

// The entry stays locked after the return, until bank_unlock_set_class. Locks are not counted: a
// second lock returns the same address, and one unlock ends both.
uint8_t* bank_lock_set_class(GlyphBankSet* set, int16_t class_id) {
  int16_t bank, entry;
  if (!set || class_place(set, class_id, &bank, &entry) != 0) return nullptr;
  uint8_t* e = bank_entry_lock(set->banks, bank, entry);
  if (!e) bank_fail(453);
  return e;
}

int32_t bank_unlock_set_class(GlyphBankSet* set, int16_t class_id) {
  int16_t bank, entry;
  if (!set || class_place(set, class_id, &bank, &entry) != 0) return -1;
  if (bank_entry_unlock(set->banks, bank, entry) != 0) return bank_fail(457);
  return 0;
}

uint8_t* bank_lock_class(int16_t class_id, int32_t* status) {
  uint8_t* e = bank_lock_set_class(g_current_bank_set, class_id);
  *status = e ? 0 : -1;
  return e;
}

int32_t bank_lock_all_classes() {
  int32_t n = g_current_bank_set ? bank_classes_count(g_current_bank_set) : -1;
  if (n < 0) return -1;
  for (int32_t id = 0; id < n; ++id)
    if (!bank_lock_set_class(g_current_bank_set, static_cast<int16_t>(id))) return -1;
  return 0;
}

int32_t bank_unlock_all_classes() {
  int32_t n = g_current_bank_set ? bank_classes_count(g_current_bank_set) : -1;
  if (n < 0) return -1;
  // Each entry is unlocked once because bank_classes_add never gives one pair two ids; a second
  // unlock of the same entry would fail.
  for (int32_t id = 0; id < n; ++id)
    if (bank_unlock_set_class(g_current_bank_set, static_cast<int16_t>(id)) != 0) return -1;
  return 0;
}

uint8_t* bank_class_bitmap(int16_t class_id, uint16_t* height, uint16_t* width, int32_t* status) {
  uint8_t* e = bank_lock_class(class_id, status);
  if (!e) {
    bank_fail(265);
    return nullptr;
  }
  *height = static_cast<uint16_t>(bank_get_i16(e + kEntryHeight));
  *width = bank_get_u16(e + kEntryWidth);
  // Rounded up to whole 32-bit words: a width of 70 gives 3, and the returned pointer then skips 2
  // * 3 * 4 = 24 bytes after the header.
  int32_t words = (*width + 31) / 32;
  return e + kEntryHeaderSize + 2 * words * 4;
}

int32_t bank_class_score(GlyphBankSet* set, int16_t class_id, int32_t* out) {
  int16_t bank, entry;
  if (!set || class_place(set, class_id, &bank, &entry) != 0) return -1;
  EntryAccess e(set->banks, bank, entry);
  if (!e.data()) return bank_fail(453);
  *out = e.data()[kEntryScore];
  return 0;
}

namespace {

// Reads a class's entry with its bank locked (allblock) and released again on every path.
template <typename Read>
int32_t read_class_locked(GlyphBankSet* set, int16_t class_id, Read read) {
  // The release at the end drops the bank's locks whoever took them, so reads through here belong
  // outside an open page.
  int16_t bank, entry;
  if (!set || class_place(set, class_id, &bank, &entry) != 0) return -1;
  if (bank_lock_bank(set->banks, bank) != 0) {
    bank_release_bank(set->banks, bank);
    return -1;
  }
  int32_t rc;
  {
    // The inner block unlocks the entry before the bank is released, because that unlock goes
    // through the table pointer which the release gives up.
    EntryAccess e(set->banks, bank, entry);
    rc = e.data() ? read(e.data()) : bank_fail(453);
  }
  if (bank_release_bank(set->banks, bank) != 0) rc = -1;
  return rc;
}

}  // namespace

int32_t bank_class_alt_count(GlyphBankSet* set, int16_t class_id, int32_t* out) {
  return read_class_locked(set, class_id, [&](const uint8_t* e) {
    *out = e[kEntryCount];
    return 0;
  });
}

int32_t bank_class_alt(GlyphBankSet* set, int16_t class_id, int32_t n, UCOD* text, uint8_t* score) {
  return read_class_locked(set, class_id, [&](const uint8_t* e) {
    if (n < 0 || n >= e[kEntryCount] || n >= kEntryMaxAlternatives) return -1;
    int32_t u = alt_start(e, n);
    if (u < 0) return -1;
    copy_text(e, u, text, kEntryTextUnits);
    *score = e[kEntryScore + n];
    return 0;
  });
}

// Copies the first alternative's text and, when the result is doubtful, marks the entry as having
// no alternatives. Lower scores are better: with scores 30 and 34 and a lowest margin of 5, the
// difference of 4 drops both. The text itself is not erased, so it is still returned, and the mark
// stays in the bank.
int32_t bank_class_sure_text(GlyphBankSet* set, int16_t class_id, int32_t highest_score, int32_t lowest_margin,
                             UCOD* text, int32_t size) {
  int16_t bank, entry;
  if (!set || class_place(set, class_id, &bank, &entry) != 0) return -1;
  EntryAccess ea(set->banks, bank, entry);
  uint8_t* e = ea.data();
  if (!e) return bank_fail(453);
  int32_t count = e[kEntryCount];
  int32_t first = e[kEntryScore], second = e[kEntryScore + 1];
  if (count > 0 && (first > highest_score || (count >= 2 && second - first < lowest_margin))) {
    e[kEntryCount] = 0;
    e[kEntryScore] = 255;
  }
  copy_text(e, 0, text, size);
  return 0;
}

// Stores how often width must be halved before half the entry's width plus it fits in twice the
// entry's width. For an entry 20 wide and width 150: 160, 85 and 47 exceed 40, 28 does not, so the
// level is 3.
int32_t bank_class_set_level(GlyphBankSet* set, int16_t class_id, int32_t width) {
  int16_t bank, entry;
  if (!set || class_place(set, class_id, &bank, &entry) != 0) return -1;
  EntryAccess ea(set->banks, bank, entry);
  uint8_t* e = ea.data();
  if (!e) return bank_fail(453);
  int32_t c = bank_get_u16(e + kEntryWidth);
  int32_t level = 0;
  while (c / 2 + width > 2 * c) {
    ++level;
    width /= 2;
  }
  e[kEntryLevel] = static_cast<uint8_t>(level);
  return 0;
}

// ---- split helpers ----

int32_t bank_add_second_bank(GlyphBankSet* set) {
  // Does nothing once the set counts more than one bank. The new bank is left unlocked, so it
  // needs bank_lock_bank before bank_close_page.
  int32_t count = bank_count_get(set);
  if (count < 0) return -1;
  if (count != 1) return 0;
  if (bank_create(set->banks, 1) != 0) return -1;
  return bank_count_increment(set);
}

int32_t bank_lock_banks(GlyphBankSet* set) {
  int32_t count = bank_count_get(set);
  if (count < 0) return -1;
  // Each lock publishes that bank's index over the one before, so the last bank's index is current
  // afterwards.
  for (int32_t b = 0; b < count && b < kBankMax; ++b)
    if (bank_lock_bank(set->banks, b) != 0) return -1;
  return 0;
}

int32_t bank_unlock_banks(GlyphBankSet* set) {
  int32_t count = bank_count_get(set);
  if (count < 0) return -1;
  for (int32_t b = 0; b < count && b < kBankMax; ++b)
    if (bank_release_bank(set->banks, b) != 0) return -1;
  return 0;
}
