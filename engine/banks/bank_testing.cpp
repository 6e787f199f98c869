/*
 * Supplies the host that bank tests run on: a file channel kept in memory, an allocator over
 * malloc and a replaceable list of parameter overrides. start resets the files and the list and
 * then installs all three, and open_page_set goes on to create a set with an open page. On top of
 * that, add_entry and build_index fill a bank with predictable entries and a matching index, and
 * slot_bytes copies a block out for checking. The state is global to the process, so a test has to
 * call start before relying on it.
 */
#include "engine/banks/bank_testing.h"

#include <cstdlib>
#include <cstring>

#include "engine/banks/bank_bytes.h"
#include "engine/banks/bank_entry_layout.h"
#include "engine/banks/bank_set.h"

namespace banktest {
namespace {

// An open handle keeps the file's name and looks the bytes up in g_files on each call, so two
// handles on one name see the same content but have their own positions.
struct OpenFile {
  std::string name;
  bool write = false;
  size_t pos = 0;
  bool open = false;
};

std::map<std::string, std::vector<uint8_t>> g_files;
std::vector<OpenFile> g_open(1);  // handle 0 is no file
// Bytes that writes may still take before they come up short; -1 means no limit.
int64_t g_fail_write_at = -1;
bool g_fail_replace = false;

// Null for handle 0, for a number out of range and for a closed handle. The pointer goes into
// g_open, so it must not be kept across m_open, which may move the elements.
OpenFile* handle(int32_t h) {
  if (h <= 0 || static_cast<size_t>(h) >= g_open.size() || !g_open[h].open) return nullptr;
  return &g_open[h];
}

// Kind 1 reads and needs an existing file; kind 2 writes and creates the file or empties it at
// once. Refusals return 0. Each open takes a new number, so a closed handle stays invalid until
// reset.
int32_t m_open(int32_t type, int32_t kind, const char* name) {
  if (type != 1 || !name || (kind != 1 && kind != 2)) return 0;
  if (kind == 1 && !g_files.count(name)) return 0;
  if (kind == 2) g_files[name].clear();
  g_open.push_back(OpenFile{name, kind == 2, 0, true});
  return static_cast<int32_t>(g_open.size() - 1);
}

// Returns the bytes actually copied: fewer than n near the end of the file and 0 at the end, with
// -1 kept for a bad handle or a negative count.
int32_t m_read(int32_t h, void* buf, int32_t n) {
  OpenFile* f = handle(h);
  if (!f || n < 0) return -1;
  const std::vector<uint8_t>& d = g_files[f->name];
  size_t take = f->pos >= d.size() ? 0 : std::min(d.size() - f->pos, static_cast<size_t>(n));
  if (take) std::memcpy(buf, d.data() + f->pos, take);
  f->pos += take;
  return static_cast<int32_t>(take);
}

int32_t m_write(int32_t h, const void* buf, int32_t n) {
  OpenFile* f = handle(h);
  if (!f || !f->write || n < 0) return -1;
  int32_t take = n;
  // The limit runs across calls and handles. With 10 set, a write of 6 passes whole and leaves 4,
  // the next write of 6 stores 4 and returns 4, and later writes store nothing. A short write
  // returns its count, not -1.
  if (g_fail_write_at >= 0) {
    if (g_fail_write_at < n) {
      take = static_cast<int32_t>(g_fail_write_at);
      g_fail_write_at = 0;
    } else {
      g_fail_write_at -= n;
    }
  }
  std::vector<uint8_t>& d = g_files[f->name];
  if (d.size() < f->pos + take) d.resize(f->pos + take);
  if (take) std::memcpy(d.data() + f->pos, buf, static_cast<size_t>(take));
  f->pos += static_cast<size_t>(take);
  return take;
}

int32_t m_tell(int32_t h) {
  OpenFile* f = handle(h);
  return f ? static_cast<int32_t>(f->pos) : -1;
}

int32_t m_rewind(int32_t h) {
  OpenFile* f = handle(h);
  if (!f) return -1;
  f->pos = 0;
  return 0;
}

int32_t m_close(int32_t h) {
  OpenFile* f = handle(h);
  if (!f) return -1;
  f->open = false;
  return 0;
}

// An existing target is overwritten. On refusal both files stay as they were.
int32_t m_replace(const char* from, const char* to) {
  if (g_fail_replace || !g_files.count(from)) return -1;
  g_files[to] = g_files[from];
  g_files.erase(from);
  return 0;
}

int32_t m_remove(const char* name) { return g_files.erase(name) ? 0 : -1; }

// Filled by position, so the order must match the fields of BankFileChannel.
const BankFileChannel kChannel = {m_open, m_read, m_write, m_tell, m_rewind, m_close, m_replace, m_remove};

// ---- heap cells ----

std::vector<void*> g_blocks(1);
int32_t g_live = 0;

int32_t ZEL_CALL h_alloc(MemCell* cell, int32_t n) {
  void* p = std::malloc(n > 0 ? static_cast<size_t>(n) : 1);
  if (!p) return 0;
  // Reuses the lowest freed place before growing the table. The search starts at 1, so the value 0
  // is not handed out as a cell.
  for (size_t i = 1; i < g_blocks.size(); ++i)
    if (!g_blocks[i]) {
      g_blocks[i] = p;
      *cell = static_cast<MemCell>(i);
      ++g_live;
      return n;
    }
  g_blocks.push_back(p);
  *cell = static_cast<MemCell>(g_blocks.size() - 1);
  ++g_live;
  return n;
}

// Turns a cell into its place in g_blocks, or null for a null, empty, out of range or already
// freed cell. The free, realloc and lock functions all rely on it to refuse such cells.
void** h_find(MemCell* cell) {
  if (!cell || *cell == kEmptyCell || *cell >= g_blocks.size() || !g_blocks[*cell]) return nullptr;
  return &g_blocks[*cell];
}

int32_t ZEL_CALL h_free(MemCell* cell) {
  void** b = h_find(cell);
  if (!b) return -1;
  std::free(*b);
  *b = nullptr;
  *cell = kEmptyCell;
  --g_live;
  return 0;
}

// The cell keeps its value while the block may move, so an address obtained from h_lock earlier
// must be fetched again. When realloc fails, the old block and its contents remain.
int32_t ZEL_CALL h_realloc(MemCell* cell, int32_t n) {
  void** b = h_find(cell);
  if (!b) return 0;
  void* p = std::realloc(*b, n > 0 ? static_cast<size_t>(n) : 1);
  if (!p) return 0;
  *b = p;
  return n;
}

void* ZEL_CALL h_lock(MemCell* cell) {
  void** b = h_find(cell);
  return b ? *b : nullptr;
}

// Blocks here move only in h_realloc and locks are not counted, so there is nothing to undo.
int32_t ZEL_CALL h_unlock(MemCell*) { return 0; }

const AllocatorTable kHeap = {h_alloc, h_free, h_realloc, h_lock, h_unlock};

// ---- override list ----

const std::vector<std::pair<uint16_t, uint16_t>> kEngineList = {{4, 600}, {7, 6000}, {6, 2000}, {5, 500},
                                                                 {17, 1}, {19, 9},    {20, 2}};
std::vector<std::pair<uint16_t, uint16_t>> g_list = kEngineList;

// Writes key and value pairs closed by a pair of zeros. A list that is too long is cut to
// kBankOverridePairs - 1 pairs, which leaves room for the closing one; an empty list gives only
// the zeros.
int32_t list_source(int32_t, uint16_t* out) {
  size_t n = 0;
  for (; n < g_list.size() && n + 1 < static_cast<size_t>(kBankOverridePairs); ++n) {
    out[2 * n] = g_list[n].first;
    out[2 * n + 1] = g_list[n].second;
  }
  out[2 * n] = 0;
  out[2 * n + 1] = 0;
  return 0;
}

}  // namespace

const BankFileChannel* MemFiles::channel() { return &kChannel; }
// Drops the open handles as well as the files, keeping entry 0 so that the first new handle is 1
// again.
void MemFiles::reset() {
  g_files.clear();
  g_open.assign(1, OpenFile{});
  g_fail_write_at = -1;
  g_fail_replace = false;
}
std::map<std::string, std::vector<uint8_t>>& MemFiles::files() { return g_files; }
bool MemFiles::exists(const std::string& name) { return g_files.count(name) != 0; }
void MemFiles::fail_write_at(int64_t n) { g_fail_write_at = n; }
void MemFiles::fail_replace(bool on) { g_fail_replace = on; }
int32_t MemFiles::open_handles() {
  int32_t n = 0;
  for (const OpenFile& f : g_open) n += f.open ? 1 : 0;
  return n;
}

const AllocatorTable* heap_cells() { return &kHeap; }
int32_t heap_live_blocks() { return g_live; }

// Replaces the whole list instead of merging into it, so engine settings that are not repeated are
// gone until engine_overrides or start.
void set_overrides(const std::vector<std::pair<uint16_t, uint16_t>>& list) { g_list = list; }
void engine_overrides() { g_list = kEngineList; }

// Unlike start, this leaves files and overrides alone, so the allocator can be changed in the
// middle of a test.
void install(const AllocatorTable* cells) {
  BankHost host{cells, list_source, &kChannel};
  bank_host_install(&host);
}

void start(const AllocatorTable* cells) {
  MemFiles::reset();
  engine_overrides();
  install(cells);
}

// The host has to be installed before the set is created, and the set is made current before its
// page is opened. If opening fails, the set is destroyed and null is returned, but the host stays
// installed.
GlyphBankSet* open_page_set(const AllocatorTable* cells) {
  start(cells);
  GlyphBankSet* set = bank_set_create(cells);
  if (set == nullptr) return nullptr;
  bank_set_current(set);
  if (bank_open_page(set) != 0) {
    bank_set_destroy(cells, set);
    return nullptr;
  }
  return set;
}

// Both results are taken before they are combined, so the set is destroyed even when closing its
// page fails. The host is removed only after both steps.
bool close_page_set(const AllocatorTable* cells, GlyphBankSet* set) {
  const bool closed = bank_close_page(set) == 0;
  const bool destroyed = bank_set_destroy(cells, set) == 0;
  bank_host_install(nullptr);
  return closed && destroyed;
}

// Allocates an entry with the given alternatives and pseudo-random data, and returns its index or
// -1. The same seed and sizes give the same data bytes, so a test can rebuild what it expects.
int32_t add_entry(BankCell* banks, int32_t bank, int32_t rows, int32_t width,
                  const std::vector<std::u16string>& alternatives, uint32_t seed) {
  int32_t data = bank_entry_data_bytes(rows, width);
  int32_t k = bank_entry_alloc(banks, bank, static_cast<uint32_t>(kEntryHeaderSize + data));
  if (k < 0) return -1;
  uint8_t* e = bank_entry_lock(banks, bank, k);
  if (!e) return -1;
  std::memset(e, 0, kEntryHeaderSize);
  e[kEntryKind] = 2;
  e[kEntryCount] = static_cast<uint8_t>(alternatives.size());
  // u runs on across the alternatives, packing them one after another with a zero word after each:
  // "ab" and "c" become a, b, 0, c, 0. Their scores rise by tens, 10 and then 20.
  int32_t u = 0;
  for (size_t a = 0; a < alternatives.size(); ++a) {
    for (char16_t c : alternatives[a]) bank_put_u16(e + kEntryText + 2 * u++, c);
    bank_put_u16(e + kEntryText + 2 * u++, 0);
    e[kEntryScore + a] = static_cast<uint8_t>(10 * (a + 1));
    e[kEntryValue + a] = 128;
    e[kEntryExtent + a] = static_cast<uint8_t>(rows - 4);
  }
  if (alternatives.empty()) e[kEntryScore] = 255;
  bank_put_i16(e + kEntryHeight, static_cast<int16_t>(rows - 4));
  bank_put_u16(e + kEntryWidth, static_cast<uint16_t>(width));
  bank_put_u16(e + kEntryDataLength, static_cast<uint16_t>(data));
  bank_put_i16(e + kEntryClassLink, -1);
  e[kEntryBoldness] = 3;
  // A xorshift generator, which would stay at zero if it started there; the + 1 makes seed 0 start
  // from 1. Only the low byte of each step is stored.
  uint32_t x = seed * 2654435761u + 1;
  for (int32_t i = 0; i < data; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    e[kEntryHeaderSize + i] = static_cast<uint8_t>(x);
  }
  bank_entry_unlock(banks, bank, k);
  return k;
}

// Builds a chain that reaches every present entry: each inner node has one leaf as its first child
// and the rest of the chain as its second. For n entries, inner nodes are 1 to n - 1 and leaves n
// to 2n - 1. With n = 3, node 1 leads to leaf 3 and node 2, and node 2 leads to leaves 4 and 5.
int32_t build_index(BankCell* banks, int32_t bank) {
  std::vector<int32_t> present;
  int32_t hw = bank_entries_high_water(banks, bank);
  // Entries below the high water mark may be free; those have size 0 and get no leaf.
  for (int32_t k = 0; k < hw; ++k)
    if (bank_entry_size(banks, bank, k) != 0) present.push_back(k);
  if (bank_index_publish(banks, bank) != 0) return -1;
  BankIndexBlocks ix = g_bank_index;
  int32_t n = static_cast<int32_t>(present.size());
  // One past the last node number, as node 0 is not used: 6 for three entries, 2 for a single one
  // and 1 for none.
  int32_t m = n == 0 ? 1 : 2 * n;
  if (m > bank_get_u16(ix.header + kIndexCapacity)) return -1;
  // A leaf at node 1 is the root and has no parent, so its reference count is 0; any other leaf
  // has exactly one.
  auto leaf = [&](int32_t node, int32_t entry) {
    ix.kinds[node] = 4;
    bank_put_i16(ix.leaf_entries + 2 * node, static_cast<int16_t>(entry));
    bank_put_u16(ix.ref_counts + 2 * node, node == 1 ? 0 : 1);
  };
  if (n == 1) leaf(1, present[0]);
  for (int32_t j = 0; j + 1 < n; ++j) {
    int32_t t = j + 1;
    ix.kinds[t] = 3;
    ix.first_params[t] = static_cast<uint8_t>(j);
    bank_put_u16(ix.first_children + 2 * t, static_cast<uint16_t>(n + j));
    // The last inner node has no successor in the chain, so its second child is the final leaf, 2n
    // - 1, which is written after the loop.
    bank_put_u16(ix.second_children + 2 * t, static_cast<uint16_t>(j + 2 < n ? t + 1 : 2 * n - 1));
    leaf(n + j, present[j]);
  }
  if (n > 1) leaf(2 * n - 1, present[n - 1]);
  bank_put_u16(ix.header + kIndexInUse, static_cast<uint16_t>(m - 1));
  bank_put_u16(ix.header + kIndexRoot, n == 0 ? 0 : 1);
  bank_put_u16(ix.header + kIndexHighWater, static_cast<uint16_t>(m));
  return bank_index_release(banks, bank);
}

// Returns a copy, which stays valid after the locks are gone, or an empty vector when the block
// can't be locked, as for a free slot. s is declared after ta and so destroyed first, which
// unlocks the block while its table is still locked.
std::vector<uint8_t> slot_bytes(BankCell* banks, int32_t bank, int32_t slot) {
  BankTableAccess ta(banks, bank);
  uint32_t size = bank_slot_size(ta.table(), slot);
  BankSlotAccess s(ta.table(), slot);
  if (!s.data()) return {};
  return std::vector<uint8_t>(s.data(), s.data() + size);
}

}  // namespace banktest
