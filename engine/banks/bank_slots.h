// Bank slot tables: a glyph bank is a table of movable blocks (slots), each allocated,
// locked and unlocked on its own, so it can be written and read block by block and its
// blocks are addressable only while locked. Also the fixed slot assignment of a bank, its
// entry table, bank creation and release, and the module's current index.
#pragma once
#include <cstdint>

#include "engine/base/engine_types.h"

// Slot states.
constexpr uint16_t kSlotFree = 0;
constexpr uint16_t kSlotAllocated = 1;
constexpr uint16_t kSlotLocked = 2;

struct BankSlot {
  MemCell cell;
  uint8_t* address;  // while locked
  uint32_t size;
  uint16_t state;
};

// Held in one MemCell; the slots follow the header.
struct BankSlotTable {
  uint32_t count;
  uint32_t reserved;
  BankSlot* slots() { return reinterpret_cast<BankSlot*>(this + 1); }
};

// One bank of a set: its slot table's cell and, while locked (allblock), its address.
struct BankCell {
  MemCell cell;
  BankSlotTable* table;
};

constexpr int32_t kBankMax = 16;

// Slot assignment of a bank.
constexpr int32_t kSlotParams = 0;
constexpr int32_t kSlotIndexHeader = 2;
constexpr int32_t kSlotNodeKinds = 3;
constexpr int32_t kSlotNodeFirstParams = 4;
constexpr int32_t kSlotNodeSecondParams = 5;
constexpr int32_t kSlotNodeFirstChildren = 6;
constexpr int32_t kSlotNodeSecondChildren = 7;
constexpr int32_t kSlotNodeLeafEntries = 8;
constexpr int32_t kSlotNodeStamps = 9;
constexpr int32_t kSlotNodeRefCounts = 10;
constexpr int32_t kSlotEntryTable = 11;
constexpr int32_t kSlotFirstEntry = 12;

// Entry table (slot 11), little-endian.
constexpr int32_t kEntryTableCapacity = 0;     // int16
constexpr int32_t kEntryTableUsed = 2;         // int16
constexpr int32_t kEntryTableHighWater = 4;    // int16
constexpr int32_t kEntryTableFreeHead = 6;     // int16
constexpr int32_t kEntryTableEntryBytes = 8;   // uint32
constexpr int32_t kEntryTableTotal = 12;       // uint32
constexpr int32_t kEntryTableRecords = 16;     // per entry: uint16 size, int16 next free
inline int32_t bank_entry_table_bytes(int32_t entries) { return 16 + 4 * entries; }

// Index header (slot 2), little-endian uint16 fields.
constexpr int32_t kIndexInUse = 0;
constexpr int32_t kIndexRoot = 2;
constexpr int32_t kIndexHighWater = 4;
constexpr int32_t kIndexFreeHead = 6;
constexpr int32_t kIndexStamp = 8;
constexpr int32_t kIndexCapacity = 10;
constexpr int32_t kIndexHeaderBytes = 12;

// Slot tables. Failures of allocation report 373 (no memory) and 377 (not lockable);
// state mismatches are refused with -1 and change nothing.
int32_t bank_slots_create(MemCell* cell, uint32_t count);
BankSlotTable* bank_slots_lock_table(MemCell* cell);
int32_t bank_slots_unlock_table(MemCell* cell);
int32_t bank_slots_free(MemCell* cell);
int32_t bank_slot_alloc(BankSlotTable* t, int32_t slot, uint32_t size);
int32_t bank_slot_realloc(BankSlotTable* t, int32_t slot, uint32_t size);
uint8_t* bank_slot_lock(BankSlotTable* t, int32_t slot);
int32_t bank_slot_unlock(BankSlotTable* t, int32_t slot);
int32_t bank_slot_free(BankSlotTable* t, int32_t slot);
uint32_t bank_slot_size(BankSlotTable* t, int32_t slot);      // 0 for a free or missing slot
uint16_t bank_slot_state(BankSlotTable* t, int32_t slot);     // kSlotFree for a missing slot

// The slot table of bank i for the length of one operation: the locked table of an
// allblocked bank, else the table locked here and unlocked again by release.
class BankTableAccess {
 public:
  BankTableAccess(BankCell* banks, int32_t i);
  ~BankTableAccess();
  BankTableAccess(const BankTableAccess&) = delete;
  BankTableAccess& operator=(const BankTableAccess&) = delete;
  BankSlotTable* table() const { return table_; }
  // Unlocks a table locked here; -1 when that fails. Called by the destructor otherwise.
  int32_t release();

 private:
  BankCell* cell_;
  BankSlotTable* table_;
  bool own_;
};

// A slot's block for the length of one operation, locked here when it was not locked.
class BankSlotAccess {
 public:
  BankSlotAccess(BankSlotTable* t, int32_t slot);
  ~BankSlotAccess();
  BankSlotAccess(const BankSlotAccess&) = delete;
  BankSlotAccess& operator=(const BankSlotAccess&) = delete;
  uint8_t* data() const { return data_; }
  int32_t release();

 private:
  BankSlotTable* table_;
  int32_t slot_;
  uint8_t* data_;
  bool own_;
};

// Banks (banks = the set's 16 bank cells; errors reported with module 0x1A00).
int32_t bank_create(BankCell* banks, int32_t i);
int32_t bank_free(BankCell* banks, int32_t i);
uint8_t* bank_param_lock(BankCell* banks, int32_t i);
int32_t bank_param_unlock(BankCell* banks, int32_t i);
uint8_t* bank_index_slot_lock(BankCell* banks, int32_t i, int32_t a);  // a = 0-8: slot 2 + a
int32_t bank_index_slot_unlock(BankCell* banks, int32_t i, int32_t a);

// The current index: the nine index blocks of one bank, published by allblock and by
// every bank search. Node tables hold one byte or one little-endian 16-bit word a node.
struct BankIndexBlocks {
  uint8_t* header;
  uint8_t* kinds;
  uint8_t* first_params;
  uint8_t* second_params;
  uint8_t* first_children;
  uint8_t* second_children;
  uint8_t* leaf_entries;
  uint8_t* stamps;
  uint8_t* ref_counts;
};
extern BankIndexBlocks g_bank_index;
int32_t bank_index_publish(BankCell* banks, int32_t i);
int32_t bank_index_release(BankCell* banks, int32_t i);

// Index blocks of N nodes (slots 2-10), emptied; and emptying them again.
int32_t bank_index_create(BankCell* banks, int32_t i, int32_t nodes);
int32_t bank_index_reset(BankCell* banks, int32_t i);

// Entry table (slot 11) and entries (slot 12 + k). Bank indices above 15 are refused.
int32_t bank_entries_create(BankCell* banks, int32_t i);
int32_t bank_entry_alloc(BankCell* banks, int32_t i, uint32_t size);
int32_t bank_entries_used(BankCell* banks, int32_t i);
int32_t bank_entries_high_water(BankCell* banks, int32_t i);
int32_t bank_entries_next_index(BankCell* banks, int32_t i);
int32_t bank_entries_clear(BankCell* banks, int32_t i);
int32_t bank_entry_size(BankCell* banks, int32_t i, int32_t k);  // 0 for none
uint8_t* bank_entry_lock(BankCell* banks, int32_t i, int32_t k);
int32_t bank_entry_unlock(BankCell* banks, int32_t i, int32_t k);

// The work of the exports allblock and allbunlo: lock bank i's slot table and parameter
// block and make its index current; and release them again, clearing the cell's address.
int32_t bank_lock_bank(BankCell* banks, int32_t i);
int32_t bank_release_bank(BankCell* banks, int32_t i);
