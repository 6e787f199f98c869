#include "engine/banks/bank_file.h"

#include <cstring>
#include <initializer_list>

#include "engine/base/record_pool.h"
#include "engine/banks/bank_bytes.h"
#include "engine/banks/bank_entry_layout.h"
#include "engine/banks/bank_host.h"
#include "engine/banks/bank_params.h"
#include "engine/banks/bank_report.h"

struct BankFile {
  const BankFileChannel* ch;
  int32_t handle;
  int32_t mode;
  int32_t blocks;  // directory entries
  int32_t next;    // next block
  uint8_t* dir;    // blocks x (offset, size), little-endian
};

namespace {

BankFile* context_alloc(const BankFileChannel* ch, int32_t handle, int32_t mode) {
  auto* f = static_cast<BankFile*>(bank_aligned_alloc(bank_cells(), sizeof(BankFile)));
  if (!f) return nullptr;
  *f = BankFile{ch, handle, mode, 0, 0, nullptr};
  return f;
}

void context_free(BankFile* f) {
  if (f->dir) eng_block_free(bank_cells(), f->dir);
  bank_aligned_free(bank_cells(), f);
}

// Closes the file without rewriting anything and frees the context.
void abandon(BankFile* f) {
  f->ch->close(f->handle);
  context_free(f);
}

bool read_exact(BankFile* f, void* p, int32_t n) { return n == 0 || f->ch->read(f->handle, p, n) == n; }
bool write_exact(BankFile* f, const void* p, int32_t n) {
  return n == 0 || f->ch->write(f->handle, p, n) == n;
}

void encode_header(uint8_t* h, int32_t blocks) {
  bank_put_u32(h, kBankFileSignature);
  bank_put_u32(h + 4, 0);
  bank_put_u32(h + 8, static_cast<uint32_t>(blocks));
}

}  // namespace

BankFile* bank_file_open(int32_t kind, int32_t mode, const char* name, int32_t* blocks) {
  const BankFileChannel* ch = bank_files();
  if (!ch || !blocks || (mode != kBankFileRead && mode != kBankFileWrite)) return nullptr;
  if (mode == kBankFileWrite && (*blocks < 0 || *blocks > kBankFileMaxBlocks)) return nullptr;
  int32_t h = ch->open(kind, mode, name);
  if (h == 0) return nullptr;
  BankFile* f = context_alloc(ch, h, mode);
  if (!f) {
    ch->close(h);
    bank_fail(373);
    return nullptr;
  }
  uint8_t head[kBankFileHeaderBytes];
  if (mode == kBankFileRead) {
    if (!read_exact(f, head, sizeof head)) {
      abandon(f);
      bank_fail(397);
      return nullptr;
    }
    uint32_t n = bank_get_u32(head + 8);
    if (bank_get_u32(head) != kBankFileSignature || n > static_cast<uint32_t>(kBankFileMaxBlocks)) {
      abandon(f);
      return nullptr;
    }
    f->blocks = static_cast<int32_t>(n);
  } else {
    f->blocks = *blocks;
  }
  f->dir = static_cast<uint8_t*>(eng_block_alloc(bank_cells(), f->blocks * 8 + 1));
  if (!f->dir) {
    abandon(f);
    bank_fail(373);
    return nullptr;
  }
  std::memset(f->dir, 0, static_cast<size_t>(f->blocks) * 8);
  if (mode == kBankFileRead) {
    if (!read_exact(f, f->dir, f->blocks * 8)) {
      abandon(f);
      bank_fail(397);
      return nullptr;
    }
  } else {
    encode_header(head, f->blocks);
    if (!write_exact(f, head, sizeof head) || !write_exact(f, f->dir, f->blocks * 8)) {
      abandon(f);
      bank_fail(401);
      return nullptr;
    }
  }
  *blocks = f->blocks;
  return f;
}

int32_t bank_file_next_size(BankFile* f) {
  if (!f || f->next >= f->blocks) return -1;
  uint32_t size = bank_get_u32(f->dir + 8 * f->next + 4);
  return size > 0x7FFFFFFF ? -1 : static_cast<int32_t>(size);
}

int32_t bank_file_read_block(BankFile* f, void* address, int32_t size) {
  if (!f || size < 0 || !read_exact(f, address, size)) return bank_fail(397);
  ++f->next;
  return 0;
}

int32_t bank_file_write_block(BankFile* f, const void* address, int32_t size) {
  if (!f || size < 0 || f->next >= f->blocks) return bank_fail(401);
  int32_t pos = f->ch->tell(f->handle);
  if (pos < 0) return bank_fail(401);
  bank_put_u32(f->dir + 8 * f->next, static_cast<uint32_t>(pos));
  bank_put_u32(f->dir + 8 * f->next + 4, static_cast<uint32_t>(size));
  if (!write_exact(f, address, size)) return bank_fail(401);
  ++f->next;
  return 0;
}

int32_t bank_file_close(BankFile* f) {
  if (!f) return -1;
  int32_t rc = 0;
  if (f->mode == kBankFileWrite) {
    uint8_t head[kBankFileHeaderBytes];
    encode_header(head, f->blocks);
    if (f->ch->rewind(f->handle) != 0 || !write_exact(f, head, sizeof head) ||
        !write_exact(f, f->dir, f->blocks * 8))
      rc = bank_fail(401);
    if (f->ch->close(f->handle) != 0 && rc == 0) rc = bank_fail(401);
  } else {
    f->ch->close(f->handle);
  }
  context_free(f);
  return rc;
}

int32_t bank_slot_read(BankFile* f, BankSlotTable* t, int32_t slot) {
  int32_t size = bank_file_next_size(f);
  if (size < 0 || static_cast<uint32_t>(size) > bank_slot_size(t, slot)) return -1;
  BankSlotAccess s(t, slot);
  if (!s.data() || bank_file_read_block(f, s.data(), size) != 0) return bank_fail(581);
  return 0;
}

int32_t bank_slot_write(BankFile* f, BankSlotTable* t, int32_t slot, uint32_t size) {
  if (size > bank_slot_size(t, slot)) return bank_fail(585);
  BankSlotAccess s(t, slot);
  if (!s.data() || bank_file_write_block(f, s.data(), static_cast<int32_t>(size)) != 0) return bank_fail(585);
  return 0;
}

namespace {

// ---- validation of what a file holds ----

// Text area of an entry: `count` alternatives, each terminated inside the 64 code units,
// and a terminator in any case (an entry without alternatives holds an empty text).
bool entry_text_valid(const uint8_t* e, int32_t count) {
  int32_t u = 0;
  for (int32_t a = 0; a < (count > 0 ? count : 1); ++a) {
    while (u < kEntryTextUnits && bank_get_u16(e + kEntryText + 2 * u) != 0) ++u;
    if (u >= kEntryTextUnits) return false;
    ++u;
  }
  return true;
}

bool entry_valid(const uint8_t* e, uint32_t size) {
  int32_t data = bank_get_u16(e + kEntryDataLength);
  int32_t height = bank_get_i16(e + kEntryHeight);
  int32_t width = bank_get_u16(e + kEntryWidth);
  int32_t count = e[kEntryCount];
  if (static_cast<uint32_t>(data) + kEntryHeaderSize != size || height < 0) return false;
  if (static_cast<int64_t>(height + 4) * ((width + 31) / 32) * 8 != data) return false;
  return count <= kEntryMaxAlternatives && entry_text_valid(e, count);
}

// The entry table as read: high-water within the capacity, every record either free
// (size 0, on the free list) or a whole entry, a free list that names exactly the free
// records and ends, and a total that matches the sizes.
bool entry_table_valid(const uint8_t* et, int32_t capacity, int32_t block_size) {
  int32_t used = bank_get_i16(et + kEntryTableUsed);
  int32_t hw = bank_get_i16(et + kEntryTableHighWater);
  int32_t head = bank_get_i16(et + kEntryTableFreeHead);
  if (hw < 0 || hw > capacity || block_size != bank_entry_table_bytes(hw)) return false;
  if (used < 0 || used > hw) return false;
  uint64_t total = 0;
  int32_t empty = 0;
  for (int32_t k = 0; k < hw; ++k) {
    uint32_t size = bank_get_u16(et + kEntryTableRecords + 4 * k);
    if (size == 0)
      ++empty;
    else if (size < static_cast<uint32_t>(kEntryHeaderSize) || size > static_cast<uint32_t>(kEntryHeaderSize + kEntryMaxData))
      return false;
    total += size;
  }
  if (empty != hw - used || total != bank_get_u32(et + kEntryTableTotal)) return false;
  // Walking exactly `empty` links over free records must end the list: a cycle cannot.
  int32_t k = head;
  for (int32_t steps = 0; steps < empty; ++steps) {
    if (k < 0 || k >= hw || bank_get_u16(et + kEntryTableRecords + 4 * k) != 0) return false;
    k = bank_get_i16(et + kEntryTableRecords + 4 * k + 2);
  }
  return k == -1;
}

struct IndexView {
  const uint8_t* header;
  const uint8_t* kinds;
  const uint8_t* first;
  const uint8_t* second;
  const uint8_t* leaves;
  const uint8_t* refs;
};

constexpr uint8_t kNodeFree = 0;
constexpr uint8_t kNodeLeaf = 4;
constexpr uint8_t kNodeMaxKind = 5;

uint16_t child(const uint8_t* table, int32_t n) { return bank_get_u16(table + 2 * n); }

// The index as read: header values in range; every node a known kind; test nodes whose
// children are used nodes below the high-water mark; leaves naming present entries; a
// free list of free nodes that ends; no cycle below the root; and no leaf with fewer
// references than parents, so a leaf is never given back while a parent still names it.
bool index_valid(const IndexView& v, int32_t capacity, const uint8_t* et) {
  int32_t m = bank_get_u16(v.header + kIndexHighWater);
  int32_t root = bank_get_u16(v.header + kIndexRoot);
  int32_t free_head = bank_get_u16(v.header + kIndexFreeHead);
  int32_t stamp = bank_get_u16(v.header + kIndexStamp);
  int32_t in_use = bank_get_u16(v.header + kIndexInUse);
  if (m < 1 || m > capacity || root >= m || free_head >= m || in_use >= m) return false;
  if (stamp < 1 || stamp >= 65000) return false;
  int32_t entries = bank_get_i16(et + kEntryTableHighWater);
  for (int32_t n = 1; n < m; ++n) {
    uint8_t kind = v.kinds[n];
    if (kind > kNodeMaxKind) return false;
    if (kind == kNodeLeaf) {
      int32_t e = bank_get_i16(v.leaves + 2 * n);
      if (e < 0 || e >= entries || bank_get_u16(et + kEntryTableRecords + 4 * e) == 0) return false;
    } else if (kind != kNodeFree) {
      for (int32_t c : {child(v.first, n), child(v.second, n)})
        if (c < 1 || c >= m || v.kinds[c] == kNodeFree) return false;
    }
  }
  if (root != 0 && v.kinds[root] == kNodeFree) return false;
  int32_t k = free_head;
  for (int32_t steps = 0; k != 0; ++steps) {
    if (steps >= m || v.kinds[k] != kNodeFree) return false;
    k = child(v.first, k);
    if (k >= m) return false;
  }
  // Depth-first walk from the root with colours (1 on the path, 2 done) and the count of
  // parents of every node; scratch of m colours, m path entries and m counts.
  auto* scratch = static_cast<uint8_t*>(eng_block_alloc(bank_cells(), m * 7 + 1));
  if (!scratch) return false;
  uint8_t* colour = scratch;
  auto* path = reinterpret_cast<uint16_t*>(scratch + m + (m & 1));
  uint8_t* parents = scratch + m + (m & 1) + 2 * m;  // 32-bit counts
  std::memset(scratch, 0, static_cast<size_t>(m) * 7 + 1);
  bool ok = true;
  for (int32_t n = 1; n < m && ok; ++n) {
    uint8_t kind = v.kinds[n];
    if (kind == kNodeFree || kind == kNodeLeaf) continue;
    for (int32_t c : {child(v.first, n), child(v.second, n)})
      bank_put_u32(parents + 4 * c, bank_get_u32(parents + 4 * c) + 1);
  }
  for (int32_t n = 1; n < m && ok; ++n)
    if (v.kinds[n] == kNodeLeaf && bank_get_u16(v.refs + 2 * n) < bank_get_u32(parents + 4 * n)) ok = false;
  if (ok && root != 0) {
    int32_t depth = 0;
    path[depth++] = static_cast<uint16_t>(root);
    colour[root] = 1;
    while (depth > 0 && ok) {
      int32_t n = path[depth - 1];
      int32_t next = 0;
      if (v.kinds[n] != kNodeLeaf) {
        for (int32_t c : {child(v.first, n), child(v.second, n)}) {
          if (colour[c] == 1) ok = false;  // a cycle
          if (colour[c] == 0) {
            next = c;
            break;
          }
        }
      }
      if (next != 0) {
        colour[next] = 1;
        path[depth++] = static_cast<uint16_t>(next);
      } else {
        colour[n] = 2;
        --depth;
      }
    }
  }
  eng_block_free(bank_cells(), scratch);
  return ok;
}

// ---- the load steps ----

// Block of exactly `size` bytes into a slot.
int32_t read_exact_block(BankFile* f, BankSlotTable* t, int32_t slot, int32_t size) {
  if (bank_file_next_size(f) != size) return -1;
  return bank_slot_read(f, t, slot);
}

struct OwnParams {
  uint8_t block[kBankParamsBytes];
  int32_t entries, entry_bytes, nodes;
};

int32_t load_params(BankFile* f, BankSlotTable* t, const OwnParams& own) {
  if (read_exact_block(f, t, kSlotParams, kBankParamsBytes) != 0) return bank_fail(633);
  BankSlotAccess p(t, kSlotParams);
  if (!p.data() || !bank_params_block_valid(p.data())) return bank_fail(633);
  if (bank_param_get(p.data(), kParamCompatKey) != bank_param_get(own.block, kParamCompatKey) ||
      bank_param_get(p.data(), kParamMaxEntries) > own.entries ||
      bank_param_get(p.data(), kParamEntryBytes) > own.entry_bytes ||
      bank_param_get(p.data(), kParamNodes) > own.nodes) {
    bank_fail(341);
    return bank_fail(633);
  }
  return 0;
}

int32_t load_entries(BankFile* f, BankSlotTable* t, const OwnParams& own) {
  int32_t size = bank_file_next_size(f);
  if (size < bank_entry_table_bytes(0) || size > bank_entry_table_bytes(own.entries) ||
      bank_slot_read(f, t, kSlotEntryTable) != 0)
    return bank_fail(649);
  BankSlotAccess et(t, kSlotEntryTable);
  if (!et.data()) return bank_fail(649);
  bank_put_i16(et.data() + kEntryTableCapacity, static_cast<int16_t>(own.entries));
  bank_put_u32(et.data() + kEntryTableEntryBytes, static_cast<uint32_t>(own.entry_bytes));
  if (!entry_table_valid(et.data(), own.entries, size)) return bank_fail(649);
  int32_t hw = bank_get_i16(et.data() + kEntryTableHighWater);
  for (int32_t k = 0; k < hw; ++k) {
    uint32_t esize = bank_get_u16(et.data() + kEntryTableRecords + 4 * k);
    if (esize == 0) continue;
    if (bank_slot_alloc(t, kSlotFirstEntry + k, esize) != 0) {
      bank_fail(601);
      return bank_fail(649);
    }
    if (read_exact_block(f, t, kSlotFirstEntry + k, static_cast<int32_t>(esize)) != 0) return bank_fail(649);
    BankSlotAccess e(t, kSlotFirstEntry + k);
    if (!e.data() || !entry_valid(e.data(), esize)) return bank_fail(649);
  }
  return 0;
}

int32_t load_index(BankFile* f, BankSlotTable* t, const OwnParams& own) {
  if (read_exact_block(f, t, kSlotIndexHeader, kIndexHeaderBytes) != 0) return bank_fail(477);
  BankSlotAccess h(t, kSlotIndexHeader);
  if (!h.data()) return bank_fail(477);
  bank_put_u16(h.data() + kIndexCapacity, static_cast<uint16_t>(own.nodes));
  int32_t m = bank_get_u16(h.data() + kIndexHighWater);
  if (m < 1 || m > own.nodes) return bank_fail(477);
  const int32_t byte_tables[3] = {kSlotNodeKinds, kSlotNodeFirstParams, kSlotNodeSecondParams};
  for (int32_t s : byte_tables)
    if (read_exact_block(f, t, s, m) != 0) return bank_fail(477);
  const int32_t word_tables[4] = {kSlotNodeFirstChildren, kSlotNodeSecondChildren, kSlotNodeLeafEntries,
                                  kSlotNodeRefCounts};
  for (int32_t s : word_tables)
    if (read_exact_block(f, t, s, 2 * m) != 0) return bank_fail(477);
  BankSlotAccess stamps(t, kSlotNodeStamps), kinds(t, kSlotNodeKinds), first(t, kSlotNodeFirstChildren),
      second(t, kSlotNodeSecondChildren), leaves(t, kSlotNodeLeafEntries), refs(t, kSlotNodeRefCounts),
      et(t, kSlotEntryTable);
  if (!stamps.data() || !kinds.data() || !first.data() || !second.data() || !leaves.data() || !refs.data() ||
      !et.data())
    return bank_fail(477);
  std::memset(stamps.data(), 0, bank_slot_size(t, kSlotNodeStamps));
  IndexView v{h.data(), kinds.data(), first.data(), second.data(), leaves.data(), refs.data()};
  if (!index_valid(v, own.nodes, et.data())) return bank_fail(477);
  return 0;
}

// After a failed load: the bank empty again, with its own parameters and capacities.
void restore_empty(BankCell* banks, int32_t i, BankSlotTable* t, const OwnParams& own) {
  {
    BankSlotAccess p(t, kSlotParams);
    if (p.data()) std::memcpy(p.data(), own.block, kBankParamsBytes);
  }
  {
    BankSlotAccess et(t, kSlotEntryTable);
    if (et.data()) {
      std::memset(et.data(), 0, bank_entry_table_bytes(own.entries));
      bank_put_i16(et.data() + kEntryTableCapacity, static_cast<int16_t>(own.entries));
      bank_put_u32(et.data() + kEntryTableEntryBytes, static_cast<uint32_t>(own.entry_bytes));
      bank_put_i16(et.data() + kEntryTableHighWater, static_cast<int16_t>(own.entries));
    }
  }
  // Clearing walks every record up to the high-water mark set above.
  bank_entries_clear(banks, i);
  {
    BankSlotAccess h(t, kSlotIndexHeader);
    if (h.data()) bank_put_u16(h.data() + kIndexCapacity, static_cast<uint16_t>(own.nodes));
  }
  bank_index_reset(banks, i);
}

}  // namespace

int32_t bank_load(BankCell* banks, int32_t i, const char* name) {
  BankTableAccess ta(banks, i);
  BankSlotTable* t = ta.table();
  if (!t) return bank_fail(605);
  int32_t hw = bank_entries_high_water(banks, i);
  if (hw != 0) return hw > 0 ? 1 : -1;
  OwnParams own;
  {
    BankSlotAccess p(t, kSlotParams);
    if (!p.data()) return bank_fail(605);
    std::memcpy(own.block, p.data(), kBankParamsBytes);
  }
  {
    BankSlotAccess et(t, kSlotEntryTable);
    if (!et.data()) return bank_fail(605);
    own.entries = bank_get_i16(et.data() + kEntryTableCapacity);
    own.entry_bytes = static_cast<int32_t>(bank_get_u32(et.data() + kEntryTableEntryBytes));
  }
  {
    BankSlotAccess h(t, kSlotIndexHeader);
    if (!h.data()) return bank_fail(605);
    own.nodes = bank_get_u16(h.data() + kIndexCapacity);
  }
  int32_t blocks = 0;
  BankFile* f = bank_file_open(kBankFileKindShapes, kBankFileRead, name, &blocks);
  if (!f) return bank_fail(577);
  if (load_params(f, t, own) != 0 || load_entries(f, t, own) != 0 || load_index(f, t, own) != 0) {
    bank_file_close(f);
    restore_empty(banks, i, t, own);
    return -1;
  }
  bank_file_close(f);
  if (ta.release() != 0) return bank_fail(609);
  return 0;
}

int32_t bank_save(BankCell* banks, int32_t i, const char* name) {
  BankTableAccess ta(banks, i);
  BankSlotTable* t = ta.table();
  if (!t) return bank_fail(605);
  int32_t hw = bank_entries_high_water(banks, i);
  int32_t m;
  {
    BankSlotAccess h(t, kSlotIndexHeader);
    if (hw < 0 || !h.data()) return bank_fail(605);
    m = bank_get_u16(h.data() + kIndexHighWater);
  }
  int32_t blocks = hw + 12;
  BankFile* f = bank_file_open(kBankFileKindShapes, kBankFileWrite, name, &blocks);
  if (!f) return bank_fail(577);
  int32_t code = 0;
  if (bank_slot_write(f, t, kSlotParams, kBankParamsBytes) != 0) code = 637;
  if (code == 0) {
    if (bank_slot_write(f, t, kSlotEntryTable, bank_entry_table_bytes(hw)) != 0) code = 653;
    for (int32_t k = 0; k < hw && code == 0; ++k) {
      uint32_t size = static_cast<uint32_t>(bank_entry_size(banks, i, k));
      if (size != 0 && bank_slot_write(f, t, kSlotFirstEntry + k, size) != 0) code = 653;
    }
  }
  if (code == 0) {
    const int32_t slots[8] = {kSlotIndexHeader,       kSlotNodeKinds,          kSlotNodeFirstParams,
                              kSlotNodeSecondParams,  kSlotNodeFirstChildren,  kSlotNodeSecondChildren,
                              kSlotNodeLeafEntries,   kSlotNodeRefCounts};
    const uint32_t sizes[8] = {kIndexHeaderBytes, static_cast<uint32_t>(m), static_cast<uint32_t>(m),
                               static_cast<uint32_t>(m), 2u * m, 2u * m, 2u * m, 2u * m};
    for (int32_t b = 0; b < 8 && code == 0; ++b)
      if (bank_slot_write(f, t, slots[b], sizes[b]) != 0) code = 481;
  }
  if (code != 0) {
    abandon(f);
    return bank_fail(code);
  }
  if (ta.release() != 0) {
    abandon(f);
    return bank_fail(609);
  }
  return bank_file_close(f);
}

int32_t bank_clear(BankCell* banks, int32_t i) {
  BankTableAccess ta(banks, i);
  if (!ta.table()) return bank_fail(605);
  if (bank_entries_clear(banks, i) != 0) return bank_fail(657);
  if (bank_index_reset(banks, i) != 0) return bank_fail(673);
  if (ta.release() != 0) return bank_fail(609);
  return 0;
}
