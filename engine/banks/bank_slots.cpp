/*
 * Stores each bank as a table of slots, where a slot is a handle to allocator memory whose address
 * holds only while it is locked. Locks have two levels, the table and the single slot; the scoped
 * access classes take what is not yet locked and undo only that. bank_create fills a bank in the
 * order parameters, index, entry table, and entries are then added one slot each. bank_lock_bank
 * holds the table, parameters and index for longer work and publishes the index addresses in
 * g_bank_index; bank_release_bank undoes this.
 */
#include "engine/banks/bank_slots.h"

#include <cstring>

#include "engine/banks/bank_bytes.h"
#include "engine/banks/bank_entry_layout.h"
#include "engine/banks/bank_host.h"
#include "engine/banks/bank_params.h"
#include "engine/banks/bank_report.h"

// Raw addresses into the locked index slots of one bank at a time. Publishing another bank
// overwrites them, and releasing the bank they belong to clears them.
BankIndexBlocks g_bank_index = {};

namespace {

BankSlot* slot_at(BankSlotTable* t, int32_t slot) {
  if (!t || slot < 0 || static_cast<uint32_t>(slot) >= t->count) return nullptr;
  return &t->slots()[slot];
}

bool bank_ok(const BankCell* banks, int32_t i) { return banks && i >= 0 && i < kBankMax; }

// Index slots in the order they are published and released.
constexpr int32_t kPublishOrder[9] = {2, 3, 4, 5, 6, 7, 9, 8, 10};

}  // namespace

// ---- slot tables ----

int32_t bank_slots_create(MemCell* cell, uint32_t count) {
  const AllocatorTable* at = bank_cells();
  // Computed in 64 bits so that a large count cannot wrap before it is compared with the
  // allocator's signed 32-bit limit.
  uint64_t bytes = sizeof(BankSlotTable) + static_cast<uint64_t>(count) * sizeof(BankSlot);
  if (!at || !cell || bytes > 0x7FFFFFFF) return bank_fail(373);
  MemCell c = kEmptyCell;
  // Anything but the full size counts as failure, and a cell handed out all the same is given
  // back.
  if (at->alloc(&c, static_cast<int32_t>(bytes)) != static_cast<int32_t>(bytes)) {
    if (c != kEmptyCell) at->free(&c);
    return bank_fail(373);
  }
  auto* t = static_cast<BankSlotTable*>(at->lock(&c));
  if (!t) {
    at->free(&c);
    return bank_fail(377);
  }
  // bank_slot_alloc accepts only slots in state kSlotFree, so zeroed slots have to read as free.
  std::memset(t, 0, static_cast<size_t>(bytes));
  t->count = count;
  // The caller's cell is written only after this point, so a failed creation leaves it as it was.
  at->unlock(&c);
  *cell = c;
  return 0;
}

BankSlotTable* bank_slots_lock_table(MemCell* cell) {
  const AllocatorTable* at = bank_cells();
  if (!at || !cell || *cell == kEmptyCell) return nullptr;
  return static_cast<BankSlotTable*>(at->lock(cell));
}

int32_t bank_slots_unlock_table(MemCell* cell) {
  const AllocatorTable* at = bank_cells();
  if (!at || !cell || *cell == kEmptyCell) return -1;
  return at->unlock(cell) == 0 ? 0 : -1;
}

// Every slot is freed, a locked one after unlocking it, so nothing is left behind.
int32_t bank_slots_free(MemCell* cell) {
  const AllocatorTable* at = bank_cells();
  if (!at || !cell || *cell == kEmptyCell) return -1;
  BankSlotTable* t = bank_slots_lock_table(cell);
  int32_t rc = 0;
  if (t) {
    for (uint32_t s = 0; s < t->count; ++s) {
      BankSlot& sl = t->slots()[s];
      // A locked slot is turned into an allocated one here and so falls into the free below in the
      // same pass.
      if (sl.state == kSlotLocked) {
        at->unlock(&sl.cell);
        sl.state = kSlotAllocated;
      }
      if (sl.state == kSlotAllocated && at->free(&sl.cell) != 0) rc = -1;
      sl = BankSlot{};
    }
    at->unlock(cell);
  } else {
    rc = -1;
  }
  if (at->free(cell) != 0) rc = -1;
  *cell = kEmptyCell;
  return rc;
}

// Takes only a free slot, so memory already held is never overwritten. The slot's fields are set
// after the allocation has succeeded; until then it stays free.
int32_t bank_slot_alloc(BankSlotTable* t, int32_t slot, uint32_t size) {
  BankSlot* s = slot_at(t, slot);
  if (!s || s->state != kSlotFree || size > 0x7FFFFFFF) return -1;
  const AllocatorTable* at = bank_cells();
  MemCell c = kEmptyCell;
  if (!at || at->alloc(&c, static_cast<int32_t>(size)) != static_cast<int32_t>(size)) {
    if (at && c != kEmptyCell) at->free(&c);
    return bank_fail(373);
  }
  s->cell = c;
  s->address = nullptr;
  s->size = size;
  s->state = kSlotAllocated;
  return 0;
}

// The slot must be unlocked, since the allocator may move the block and an address handed out
// earlier would no longer hold. The size is updated only on success.
int32_t bank_slot_realloc(BankSlotTable* t, int32_t slot, uint32_t size) {
  BankSlot* s = slot_at(t, slot);
  if (!s || s->state != kSlotAllocated || size > 0x7FFFFFFF) return -1;
  const AllocatorTable* at = bank_cells();
  if (!at || at->realloc(&s->cell, static_cast<int32_t>(size)) != static_cast<int32_t>(size))
    return bank_fail(373);
  s->size = size;
  return 0;
}

// A slot that is already locked returns its stored address without asking the allocator again.
// There is no count, so one bank_slot_unlock ends the lock for all holders, and the next one
// returns -1.
uint8_t* bank_slot_lock(BankSlotTable* t, int32_t slot) {
  BankSlot* s = slot_at(t, slot);
  if (!s || s->state == kSlotFree) return nullptr;
  if (s->state == kSlotLocked) return s->address;
  const AllocatorTable* at = bank_cells();
  auto* p = at ? static_cast<uint8_t*>(at->lock(&s->cell)) : nullptr;
  if (!p) return nullptr;
  s->address = p;
  s->state = kSlotLocked;
  return p;
}

int32_t bank_slot_unlock(BankSlotTable* t, int32_t slot) {
  BankSlot* s = slot_at(t, slot);
  if (!s || s->state != kSlotLocked) return -1;
  const AllocatorTable* at = bank_cells();
  if (!at || at->unlock(&s->cell) != 0) return -1;
  s->address = nullptr;
  s->state = kSlotAllocated;
  return 0;
}

int32_t bank_slot_free(BankSlotTable* t, int32_t slot) {
  BankSlot* s = slot_at(t, slot);
  if (!s || s->state != kSlotAllocated) return -1;
  const AllocatorTable* at = bank_cells();
  if (!at || at->free(&s->cell) != 0) return -1;
  *s = BankSlot{};
  return 0;
}

uint32_t bank_slot_size(BankSlotTable* t, int32_t slot) {
  BankSlot* s = slot_at(t, slot);
  return s && s->state != kSlotFree ? s->size : 0;
}

uint16_t bank_slot_state(BankSlotTable* t, int32_t slot) {
  BankSlot* s = slot_at(t, slot);
  return s ? s->state : kSlotFree;
}

// ---- scoped access ----

BankTableAccess::BankTableAccess(BankCell* banks, int32_t i) : cell_(nullptr), table_(nullptr), own_(false) {
  if (!bank_ok(banks, i)) return;
  cell_ = &banks[i];
  // A table the bank already holds is borrowed and left locked at the end; only a lock taken here
  // is undone by release().
  if (cell_->table) {
    table_ = cell_->table;
  } else {
    table_ = bank_slots_lock_table(&cell_->cell);
    own_ = table_ != nullptr;
  }
}

BankTableAccess::~BankTableAccess() { release(); }

int32_t BankTableAccess::release() {
  int32_t rc = 0;
  if (own_) rc = bank_slots_unlock_table(&cell_->cell);
  own_ = false;
  table_ = nullptr;
  return rc;
}

BankSlotAccess::BankSlotAccess(BankSlotTable* t, int32_t slot)
    : table_(t), slot_(slot), data_(nullptr), own_(false) {
  // The state is read before locking, because afterwards it says locked in either case and would
  // not tell whose lock it is.
  own_ = bank_slot_state(t, slot) == kSlotAllocated;
  data_ = bank_slot_lock(t, slot);
  if (!data_) own_ = false;
}

BankSlotAccess::~BankSlotAccess() { release(); }

// Can be called early to learn whether the unlock worked; the destructor then finds own_ false and
// does nothing. Without that call a failed unlock goes unnoticed.
int32_t BankSlotAccess::release() {
  int32_t rc = 0;
  if (own_) rc = bank_slot_unlock(table_, slot_);
  own_ = false;
  data_ = nullptr;
  return rc;
}

// ---- banks ----

int32_t bank_create(BankCell* banks, int32_t i) {
  if (!bank_ok(banks, i)) return -1;
  BankParams p;
  if (bank_params_init(i, &p) != 0) return bank_fail(17);
  int32_t entries = p.value[kParamMaxEntries];
  int32_t nodes = p.value[kParamNodes];
  // Entry indices are signed 16-bit and an index needs a node table to exist.
  if (entries > 32767 || nodes < 1) return bank_fail(17);
  BankCell& bc = banks[i];
  bc.table = nullptr;
  if (bank_slots_create(&bc.cell, static_cast<uint32_t>(entries) + kSlotFirstEntry) != 0)
    return bank_fail(597);
  int32_t code = 0;
  BankSlotTable* t = bank_slots_lock_table(&bc.cell);
  if (!t) {
    code = 605;
  } else {
    bc.table = t;  // the steps below work through the locked table
    if (bank_params_store(banks, i, &p) != 0)
      code = 629;
    else if (bank_index_create(banks, i, nodes) != 0)
      code = 665;
    else if (bank_entries_create(banks, i) != 0)
      code = 645;
    bc.table = nullptr;
    if (bank_slots_unlock_table(&bc.cell) != 0 && code == 0) code = 609;
  }
  // The steps above do not undo their own allocations. bank_slots_free gives back whatever slots
  // were filled and empties the cell, so the bank counts as absent.
  if (code != 0) {
    bank_slots_free(&bc.cell);
    return bank_fail(code);
  }
  return 0;
}

int32_t bank_free(BankCell* banks, int32_t i) {
  if (!bank_ok(banks, i)) return -1;
  BankCell& bc = banks[i];
  if (bc.cell == kEmptyCell) return 0;
  if (bc.table) {
    bank_slots_unlock_table(&bc.cell);
    bc.table = nullptr;
  }
  if (bank_slots_free(&bc.cell) != 0) return bank_fail(617);
  return 0;
}

uint8_t* bank_param_lock(BankCell* banks, int32_t i) {
  // The table may be unlocked again on return, but the slot stays locked: its state is kept in the
  // table, and the address returned points into the slot's own memory. Each such lock needs
  // bank_param_unlock.
  BankTableAccess ta(banks, i);
  return bank_slot_lock(ta.table(), kSlotParams);
}

int32_t bank_param_unlock(BankCell* banks, int32_t i) {
  BankTableAccess ta(banks, i);
  return bank_slot_unlock(ta.table(), kSlotParams);
}

uint8_t* bank_index_slot_lock(BankCell* banks, int32_t i, int32_t a) {
  if (a < 0 || a > 8) return nullptr;
  BankTableAccess ta(banks, i);
  return bank_slot_lock(ta.table(), kSlotIndexHeader + a);
}

int32_t bank_index_slot_unlock(BankCell* banks, int32_t i, int32_t a) {
  if (a < 0 || a > 8) return -1;
  BankTableAccess ta(banks, i);
  return bank_slot_unlock(ta.table(), kSlotIndexHeader + a);
}

int32_t bank_index_publish(BankCell* banks, int32_t i) {
  BankTableAccess ta(banks, i);
  // Indexed by slot number, so elements 0 and 1 stay unused. g_bank_index is assigned only when
  // all nine slots are locked; after a failure the previous index stays current, and slots locked
  // so far wait for bank_index_release.
  uint8_t* p[11] = {};
  for (int32_t s : kPublishOrder) {
    p[s] = bank_slot_lock(ta.table(), s);
    if (!p[s]) return -1;
  }
  g_bank_index = BankIndexBlocks{p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10]};
  return 0;
}

int32_t bank_index_release(BankCell* banks, int32_t i) {
  BankTableAccess ta(banks, i);
  BankSlotTable* t = ta.table();
  if (!t) return -1;
  // Releasing the bank whose index is current leaves no index current.
  if (bank_slot_state(t, kSlotIndexHeader) == kSlotLocked &&
      t->slots()[kSlotIndexHeader].address == g_bank_index.header)
    g_bank_index = BankIndexBlocks{};
  // The comparison above has to come before the unlocks, which clear the stored address. One slot
  // failing does not stop the rest, so a partly locked index is released as well.
  int32_t rc = 0;
  for (int32_t s : kPublishOrder)
    if (bank_slot_unlock(t, s) != 0) rc = -1;
  return rc;
}

int32_t bank_index_create(BankCell* banks, int32_t i, int32_t nodes) {
  if (nodes < 1 || nodes > 65535) return -1;
  BankTableAccess ta(banks, i);
  BankSlotTable* t = ta.table();
  if (!t) return bank_fail(605);
  const uint32_t n = static_cast<uint32_t>(nodes);
  // The header, three tables of one byte per node and five of two bytes, 13 bytes a node: 1000
  // nodes take 13000 bytes besides the header.
  const uint32_t sizes[9] = {kIndexHeaderBytes, n, n, n, 2 * n, 2 * n, 2 * n, 2 * n, 2 * n};
  for (int32_t a = 0; a < 9; ++a)
    if (bank_slot_alloc(t, kSlotIndexHeader + a, sizes[a]) != 0) return bank_fail(601);
  {
    BankSlotAccess h(t, kSlotIndexHeader);
    if (!h.data()) return bank_fail(605);
    // The capacity is stored here once; bank_index_reset sets the other counters and leaves it
    // alone, so clearing a bank keeps its size.
    std::memset(h.data(), 0, kIndexHeaderBytes);
    bank_put_u16(h.data() + kIndexCapacity, static_cast<uint16_t>(nodes));
    if (h.release() != 0) return bank_fail(609);
  }
  return bank_index_reset(banks, i);
}

// Empties the index; the node tables are cleared too so an emptied bank holds no trace
// of what it held.
int32_t bank_index_reset(BankCell* banks, int32_t i) {
  BankTableAccess ta(banks, i);
  BankSlotTable* t = ta.table();
  if (!t) return bank_fail(605);
  for (int32_t a = 0; a < 9; ++a) {
    int32_t s = kSlotIndexHeader + a;
    BankSlotAccess b(t, s);
    if (!b.data()) return bank_fail(605);
    if (s == kSlotIndexHeader) {
      bank_put_u16(b.data() + kIndexInUse, 0);
      bank_put_u16(b.data() + kIndexRoot, 0);
      bank_put_u16(b.data() + kIndexHighWater, 1);
      bank_put_u16(b.data() + kIndexFreeHead, 0);
      bank_put_u16(b.data() + kIndexStamp, 1);
    } else {
      std::memset(b.data(), 0, bank_slot_size(t, s));
    }
    if (b.release() != 0) return bank_fail(609);
  }
  return 0;
}

// ---- entry table ----

namespace {

// Slot 11 of bank i, locked for one entry-table operation.
class EntryTable {
 public:
  EntryTable(BankCell* banks, int32_t i) : ta_(banks, i), slot_(ta_.table(), kSlotEntryTable) {}
  uint8_t* data() const { return slot_.data(); }
  BankSlotTable* table() const { return ta_.table(); }
  int16_t get(int32_t off) const { return bank_get_i16(slot_.data() + off); }
  void put(int32_t off, int16_t v) { bank_put_i16(slot_.data() + off, v); }
  // A record is 4 bytes, the entry's size and then its free-list link: for entry 3 they lie 12 and
  // 14 bytes after kEntryTableRecords.
  uint16_t size(int32_t k) const { return bank_get_u16(slot_.data() + kEntryTableRecords + 4 * k); }
  int16_t next_free(int32_t k) const { return bank_get_i16(slot_.data() + kEntryTableRecords + 4 * k + 2); }
  // Unlocks slot 11; 609 reported when that fails.
  int32_t finish() {
    if (slot_.release() != 0) return bank_fail(609);
    return 0;
  }

 private:
  BankTableAccess ta_;
  BankSlotAccess slot_;
};

}  // namespace

int32_t bank_entries_create(BankCell* banks, int32_t i) {
  if (!bank_ok(banks, i)) return -1;
  BankTableAccess ta(banks, i);
  BankSlotTable* t = ta.table();
  if (!t) return bank_fail(601);
  int32_t entries, entry_bytes;
  {
    // The table's size comes from the stored parameter block, so bank_params_store must have run
    // before.
    BankSlotAccess p(t, kSlotParams);
    if (!p.data()) return bank_fail(601);
    entries = bank_param_get(p.data(), kParamMaxEntries);
    entry_bytes = bank_param_get(p.data(), kParamEntryBytes);
  }
  if (entries > 32767 || bank_slot_alloc(t, kSlotEntryTable, bank_entry_table_bytes(entries)) != 0)
    return bank_fail(601);
  EntryTable et(banks, i);
  if (!et.data()) return bank_fail(601);
  std::memset(et.data(), 0, bank_entry_table_bytes(entries));
  et.put(kEntryTableCapacity, static_cast<int16_t>(entries));
  // Zero is a valid entry index, so -1 stands for the end of the free list, in the records' links
  // too.
  et.put(kEntryTableFreeHead, -1);
  bank_put_u32(et.data() + kEntryTableEntryBytes, static_cast<uint32_t>(entry_bytes));
  for (int32_t k = 0; k < entries; ++k) bank_put_i16(et.data() + kEntryTableRecords + 4 * k + 2, -1);
  return et.finish();
}

int32_t bank_entry_alloc(BankCell* banks, int32_t i, uint32_t size) {
  // Sizes are kept in 16 bits and 0 marks an unused record, which sets both limits.
  if (!bank_ok(banks, i) || size == 0 || size > 65535) return -1;
  EntryTable et(banks, i);
  if (!et.data()) return -1;
  int16_t cap = et.get(kEntryTableCapacity), used = et.get(kEntryTableUsed);
  int16_t hw = et.get(kEntryTableHighWater), head = et.get(kEntryTableFreeHead);
  int32_t k;
  // As many used entries as the high water means there are no gaps, so the next new index is
  // taken; otherwise one comes from the free list. With high water 5, 5 used gives entry 5, while
  // 4 used and free head 2 gives entry 2.
  if (used == hw) {
    if (hw >= cap) {
      et.finish();
      return -1;
    }
    k = hw;
  } else {
    if (head < 0 || head >= hw) {
      et.finish();
      return -1;
    }
    k = head;
  }
  // The memory is obtained before the table is changed, so a failure leaves the counts and the
  // free list as they were.
  if (bank_slot_alloc(et.table(), kSlotFirstEntry + k, size) != 0) {
    et.finish();
    return bank_fail(601);
  }
  if (k == hw)
    et.put(kEntryTableHighWater, static_cast<int16_t>(hw + 1));
  else
    et.put(kEntryTableFreeHead, et.next_free(k));
  // The record's old link has just become the free head, so it may be overwritten only now.
  uint8_t* rec = et.data() + kEntryTableRecords + 4 * k;
  bank_put_u16(rec, static_cast<uint16_t>(size));
  bank_put_i16(rec + 2, -1);
  et.put(kEntryTableUsed, static_cast<int16_t>(used + 1));
  bank_put_u32(et.data() + kEntryTableTotal, bank_get_u32(et.data() + kEntryTableTotal) + size);
  if (et.finish() != 0) return -1;
  return k;
}

int32_t bank_entries_used(BankCell* banks, int32_t i) {
  if (!bank_ok(banks, i)) return -1;
  EntryTable et(banks, i);
  if (!et.data()) return -1;
  int32_t v = et.get(kEntryTableUsed);
  return et.finish() == 0 ? v : -1;
}

int32_t bank_entries_high_water(BankCell* banks, int32_t i) {
  if (!bank_ok(banks, i)) return -1;
  EntryTable et(banks, i);
  if (!et.data()) return -1;
  int32_t v = et.get(kEntryTableHighWater);
  return et.finish() == 0 ? v : -1;
}

// Tells which index bank_entry_alloc would use next without taking it; -1 when the table is full
// or cannot be locked.
int32_t bank_entries_next_index(BankCell* banks, int32_t i) {
  if (!bank_ok(banks, i)) return -1;
  EntryTable et(banks, i);
  if (!et.data()) return -1;
  int32_t used = et.get(kEntryTableUsed), hw = et.get(kEntryTableHighWater);
  int32_t v = used >= et.get(kEntryTableCapacity) ? -1 : used == hw ? hw : et.get(kEntryTableFreeHead);
  return et.finish() == 0 ? v : -1;
}

int32_t bank_entries_clear(BankCell* banks, int32_t i) {
  if (!bank_ok(banks, i)) return -1;
  EntryTable et(banks, i);
  if (!et.data()) return bank_fail(613);
  int32_t hw = et.get(kEntryTableHighWater);
  int32_t rc = 0;
  // Every entry slot is freed, whatever the table says, so nothing can be left behind.
  for (uint32_t s = kSlotFirstEntry; s < et.table()->count; ++s) {
    // The state is read once, before the unlock, so a slot found locked is still freed by the next
    // line.
    uint16_t st = bank_slot_state(et.table(), static_cast<int32_t>(s));
    if (st == kSlotLocked) bank_slot_unlock(et.table(), static_cast<int32_t>(s));
    if (st != kSlotFree && bank_slot_free(et.table(), static_cast<int32_t>(s)) != 0) rc = -1;
  }
  for (int32_t k = 0; k < hw && k < et.get(kEntryTableCapacity); ++k) {
    uint8_t* rec = et.data() + kEntryTableRecords + 4 * k;
    bank_put_u16(rec, 0);
    bank_put_i16(rec + 2, -1);
  }
  et.put(kEntryTableUsed, 0);
  et.put(kEntryTableHighWater, 0);
  et.put(kEntryTableFreeHead, -1);
  bank_put_u32(et.data() + kEntryTableTotal, 0);
  if (et.finish() != 0) return -1;
  return rc == 0 ? 0 : bank_fail(613);
}

// Returns 0 for whatever is not an entry: a bad bank, an index at or past the high water, or a
// table that cannot be locked. Loops over entries use this to skip records.
int32_t bank_entry_size(BankCell* banks, int32_t i, int32_t k) {
  if (!bank_ok(banks, i) || k < 0) return 0;
  EntryTable et(banks, i);
  if (!et.data() || k >= et.get(kEntryTableHighWater)) return 0;
  int32_t v = et.size(k);
  et.finish();
  return v;
}

uint8_t* bank_entry_lock(BankCell* banks, int32_t i, int32_t k) {
  if (!bank_ok(banks, i) || k < 0 || k > 32767) return nullptr;
  BankTableAccess ta(banks, i);
  return bank_slot_lock(ta.table(), kSlotFirstEntry + k);
}

int32_t bank_entry_unlock(BankCell* banks, int32_t i, int32_t k) {
  if (!bank_ok(banks, i) || k < 0 || k > 32767) return -1;
  BankTableAccess ta(banks, i);
  return bank_slot_unlock(ta.table(), kSlotFirstEntry + k);
}

// ---- lock and release of a whole bank ----

int32_t bank_lock_bank(BankCell* banks, int32_t i) {
  if (!bank_ok(banks, i)) return -1;
  BankSlotTable* t = bank_slots_lock_table(&banks[i].cell);
  if (!t) return bank_fail(605);
  // Set before the next steps so that they borrow this lock instead of taking their own. After a
  // failure the parts already locked stay so; bank_release_bank undoes them.
  banks[i].table = t;
  if (!bank_param_lock(banks, i)) return bank_fail(501);
  if (bank_index_publish(banks, i) != 0) return -1;
  return 0;
}

int32_t bank_release_bank(BankCell* banks, int32_t i) {
  if (!bank_ok(banks, i)) return -1;
  BankCell& bc = banks[i];
  // Without a held table the steps below still work, each locking the table for itself, but only a
  // held one is unlocked at the end.
  bool held = bc.table != nullptr;
  // The result is dropped because index slots may be unlocked already after a failed
  // bank_lock_bank; a parameter slot that is not locked does count as an error.
  bank_index_release(banks, i);
  int32_t rc = 0;
  if (bank_param_unlock(banks, i) != 0) rc = bank_fail(505);
  if (held) {
    // Cleared only after the slots are unlocked, since until then they are reached through this
    // pointer.
    bc.table = nullptr;
    if (bank_slots_unlock_table(&bc.cell) != 0) rc = bank_fail(609);
  }
  return rc;
}
