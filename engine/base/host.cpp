/*
 * Forwards the engine's memory, cell and file requests to one process-wide copy of the host's
 * callbacks and reports failed allocations and file operations. Cell requests also pass through a
 * slot table that turns handles into block addresses; it is created with the first cell and given
 * back with the last. The shape-file functions pick a channel and mode and then use the general
 * file adapters. The callbacks must be set first, since allocating or opening a file without them
 * fails.
 */
#include "engine/base/host.h"

#include <cstring>

#include "engine/base/err.h"
#include "engine/base/globals.h"

// Constant-initialised, so it is ready before the library's entry point stores the module.
EngineGlobals g_eng = {nullptr, 0, kNoLanguage, nullptr, nullptr, 0, 0, 126, 128, {}, {}, nullptr, nullptr, nullptr, 0};

namespace {

// A copy, so the caller's table need not outlive eng_set_host_callbacks.
HostCallbackTable g_host{};
bool g_have_host = false;

int32_t report(int32_t code) { return err_report(kModFrame, kSevError, code); }

// The cell handle table. A handle is (generation << 24) | (index + 1): never 0, and a
// handle kept after its block was freed no longer matches once the slot is reused.
struct CellSlot {
  void* addr;
  int32_t next_free;  // index of the next free slot, -1 for none
  // Raised at each release and compared with the top 8 bits of a handle; it wraps from 255 to 0.
  uint8_t generation;
  uint8_t live;
};
// The low 24 bits hold index + 1 and the high 8 the generation: index 5 in generation 2 gives
// 0x02000006.
constexpr uint32_t kIndexBits = 24;
constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;
constexpr int32_t kMaxCells = static_cast<int32_t>(kIndexMask);

struct CellTable {
  CellSlot* slots = nullptr;
  int32_t capacity = 0;
  int32_t used = 0;  // slots ever handed out
  int32_t free_head = -1;
  int32_t live = 0;
  // The host functions the table block was made with: it is released through them.
  void*(ZEL_CALL* realloc_fn)(void*, uint32_t) = nullptr;
  int32_t(ZEL_CALL* free_fn)(void*) = nullptr;
};
CellTable g_cells;

// Gives null for an empty cell, an index never handed out, a freed slot or another generation. The
// pointer is good only until the table grows or is given back.
CellSlot* find_slot(MemCell cell) {
  if (cell == kEmptyCell) return nullptr;
  int32_t index = static_cast<int32_t>(cell & kIndexMask) - 1;
  if (index < 0 || index >= g_cells.used) return nullptr;
  CellSlot& s = g_cells.slots[index];
  if (!s.live || s.generation != static_cast<uint8_t>(cell >> kIndexBits)) return nullptr;
  return &s;
}

// A fresh handle for addr, or kEmptyCell when the table cannot grow.
MemCell new_cell(void* addr) {
  int32_t index;
  if (g_cells.free_head >= 0) {
    // A reused slot keeps the generation release_cell left in it; only a slot used for the first
    // time starts at 0.
    index = g_cells.free_head;
    g_cells.free_head = g_cells.slots[index].next_free;
  } else {
    if (g_cells.used == g_cells.capacity) {
      if (!g_have_host || !g_host.realloc || !g_host.alloc) return kEmptyCell;
      // Capacity goes 256, 512, 1024 and so on, capped at 16777215 so that index + 1 still fits in
      // 24 bits.
      int32_t cap = g_cells.capacity ? g_cells.capacity * 2 : 256;
      if (cap > kMaxCells) cap = kMaxCells;
      if (cap <= g_cells.capacity) return kEmptyCell;
      uint32_t bytes = static_cast<uint32_t>(cap) * sizeof(CellSlot);
      // An existing table grows through the function stored with it, even if other host callbacks
      // have been set since.
      void* p = g_cells.slots ? g_cells.realloc_fn(g_cells.slots, bytes) : g_host.alloc(bytes);
      // Nothing in g_cells has been changed yet, so a failed growth leaves its fields as they
      // were.
      if (!p) return kEmptyCell;
      if (!g_cells.slots) {
        g_cells.realloc_fn = g_host.realloc;
        g_cells.free_fn = g_host.free;
      }
      g_cells.slots = static_cast<CellSlot*>(p);
      g_cells.capacity = cap;
    }
    index = g_cells.used++;
    g_cells.slots[index].generation = 0;
  }
  CellSlot& s = g_cells.slots[index];
  s.addr = addr;
  s.next_free = -1;
  s.live = 1;
  g_cells.live++;
  return (static_cast<uint32_t>(s.generation) << kIndexBits) | static_cast<uint32_t>(index + 1);
}

void release_cell(CellSlot* s) {
  s->addr = nullptr;
  s->live = 0;
  s->generation++;
  // Taken while the table still exists, as it may be freed below. The slot goes to the head of the
  // free list and is the next one reused.
  int32_t index = static_cast<int32_t>(s - g_cells.slots);
  s->next_free = g_cells.free_head;
  g_cells.free_head = index;
  if (--g_cells.live == 0) {
    // No cell left: give the table back, so nothing of the engine outlives its blocks.
    g_cells.free_fn(g_cells.slots);
    // Also clears the stored host functions, so the next cell builds a new table with the host set
    // at that time.
    g_cells = CellTable{};
  }
}

}  // namespace

// Blocks held by live cells are later resized and freed through whichever host is set then, so
// swapping hosts while cells are live requires both to share a heap.
void eng_set_host_callbacks(const HostCallbackTable* host) {
  if (host) {
    g_host = *host;
    g_have_host = true;
  } else {
    g_host = HostCallbackTable{};
    g_have_host = false;
  }
}

const HostCallbackTable* eng_host() { return g_have_host ? &g_host : nullptr; }

void* ZEL_CALL eng_mem_alloc(uint32_t n) {
  void* p = g_have_host && g_host.alloc ? g_host.alloc(n) : nullptr;
  if (!p) report(kErrMemAlloc);
  return p;
}

void* ZEL_CALL eng_mem_realloc(void* p, uint32_t n) {
  void* q = g_have_host && g_host.realloc ? g_host.realloc(p, n) : nullptr;
  if (!q) report(kErrMemRealloc);
  return q;
}

int32_t ZEL_CALL eng_mem_free(void* p) {
  if (g_have_host && g_host.free) g_host.free(p);
  return 0;
}

int32_t ZEL_CALL eng_mem_cell_alloc(MemCell* cell, int32_t n) {
  if (!cell || n < 0) {
    report(kErrMemAlloc);
    return 0;
  }
  void* p = g_have_host && g_host.alloc ? g_host.alloc(static_cast<uint32_t>(n)) : nullptr;
  if (!p) {
    report(kErrMemAlloc);
    return 0;
  }
  MemCell c = new_cell(p);
  // Without a handle the block could never be reached again, so it goes back to the host and the
  // caller's cell stays untouched.
  if (c == kEmptyCell) {
    g_host.free(p);
    report(kErrMemAlloc);
    return 0;
  }
  *cell = c;
  return n;
}

int32_t ZEL_CALL eng_mem_cell_free(MemCell* cell) {
  CellSlot* s = cell ? find_slot(*cell) : nullptr;
  if (!s) {
    report(kErrCellEmptyFree);
    return -1;
  }
  // The block must go first: release_cell clears the address and may free the whole table.
  if (g_have_host && g_host.free) g_host.free(s->addr);
  release_cell(s);
  *cell = kEmptyCell;
  return 0;
}

int32_t ZEL_CALL eng_mem_cell_realloc(MemCell* cell, int32_t n) {
  CellSlot* s = cell ? find_slot(*cell) : nullptr;
  if (!s) {
    report(kErrCellEmptyRealloc);
    return 0;
  }
  void* q = n >= 0 && g_have_host && g_host.realloc ? g_host.realloc(s->addr, static_cast<uint32_t>(n)) : nullptr;
  // On failure the slot keeps its old address and the cell its handle.
  if (!q) {
    report(kErrMemRealloc);
    return 0;
  }
  // Only the address in the slot changes; the handle stays the same even when the block has moved.
  s->addr = q;
  return n;
}

// Keeps no lock count and reports nothing: a cell that is empty or no longer matches simply gives
// null. That is why unlock has nothing to undo.
void* ZEL_CALL eng_mem_cell_lock(MemCell* cell) {
  CellSlot* s = cell ? find_slot(*cell) : nullptr;
  return s ? s->addr : nullptr;
}

int32_t ZEL_CALL eng_mem_cell_unlock(MemCell*) { return 0; }

const AllocatorTable* eng_cell_table() {
  static const AllocatorTable t = {eng_mem_cell_alloc, eng_mem_cell_free, eng_mem_cell_realloc, eng_mem_cell_lock,
                                   eng_mem_cell_unlock};
  return &t;
}

int32_t eng_cell_alloc(MemCell* cell, int32_t n) { return eng_mem_cell_alloc(cell, n); }
int32_t eng_cell_free(MemCell* cell) { return eng_mem_cell_free(cell); }
int32_t eng_cell_realloc(MemCell* cell, int32_t n) { return eng_mem_cell_realloc(cell, n); }
void* eng_cell_lock(MemCell* cell) { return eng_mem_cell_lock(cell); }
int32_t eng_cell_unlock(MemCell* cell) { return eng_mem_cell_unlock(cell); }
int32_t eng_cell_live_count() { return g_cells.live; }

int32_t ZEL_CALL eng_file_open(int32_t channel, int32_t mode, const char* name) {
  int32_t h = g_have_host && g_host.open ? g_host.open(channel, mode, name, g_host.user) : 0;
  if (h == 0) report(kErrFileOpen);
  return h;
}

int32_t ZEL_CALL eng_file_close(int32_t h) {
  if (!g_have_host || !g_host.close || g_host.close(h) != 0) {
    report(kErrFileClose);
    return -1;
  }
  return 0;
}

int32_t ZEL_CALL eng_file_read(int32_t h, void* buf, int32_t n) {
  // A short read is not an error here; the caller gets the count and must compare it itself.
  int32_t got = g_have_host && g_host.read ? g_host.read(h, buf, n) : -1;
  if (got < 0) report(kErrFileRead);
  return got;
}

int32_t ZEL_CALL eng_file_write(int32_t h, const void* buf, int32_t n) {
  int32_t put = g_have_host && g_host.write ? g_host.write(h, buf, n) : -1;
  // A partial write counts as a failure, so the result is either n or -1.
  if (put != n) {
    report(kErrFileWrite);
    return -1;
  }
  return n;
}

int32_t ZEL_CALL eng_file_seek(int32_t h, int32_t offset, int32_t whence) {
  if (!g_have_host || !g_host.seek || g_host.seek(h, offset, whence) != 0) {
    report(kErrFileSeek);
    return -1;
  }
  return 0;
}

int32_t ZEL_CALL eng_file_tell(int32_t h) {
  int32_t pos = g_have_host && g_host.tell ? g_host.tell(h) : -1;
  if (pos < 0) {
    report(kErrFileTell);
    return -1;
  }
  return pos;
}

int32_t eng_fread(void* buffer, int32_t size, int32_t h) { return eng_file_read(h, buffer, size); }
int32_t eng_fseek_set(int32_t offset, int32_t h) { return eng_file_seek(h, offset, 0); }

int32_t eng_shape_file_open(int32_t type, int32_t kind, const char* name) {
  int32_t channel;
  if (type == 1) {
    channel = 19;
  } else if (type == 2) {
    channel = 20;
  } else {
    report(kErrShapeType);
    return 0;
  }
  // Each kind is one above the host mode it selects; mode 2, open for update, cannot be requested
  // here.
  int32_t mode;
  if (kind == 1) {
    mode = 0;
  } else if (kind == 2) {
    mode = 1;
  } else {
    report(kErrShapeKind);
    return 0;
  }
  return eng_file_open(channel, mode, name);
}

int32_t eng_shape_file_read(int32_t h, void* buf, int32_t n) {
  int32_t got = eng_file_read(h, buf, n);
  // A short read reports 338 alone, while a failed one reports 290 in eng_file_read and then 338.
  // The count is returned either way.
  if (got != n) report(kErrShapeRead);
  return got;
}

int32_t eng_shape_file_write(int32_t h, const void* buf, int32_t n) {
  int32_t put = eng_file_write(h, buf, n);
  // A failed write is reported twice, as 291 by eng_file_write and as 339 here.
  if (put != n) report(kErrShapeWrite);
  return put;
}

int32_t eng_shape_file_tell(int32_t h) { return eng_file_tell(h); }
int32_t eng_shape_file_rewind(int32_t h) { return eng_file_seek(h, 0, 0); }
int32_t eng_shape_file_close(int32_t h) { return eng_file_close(h); }

// The list must have room for 16 values: seven pairs and the closing (0, 0).
int32_t eng_bank_default_params(int32_t, uint16_t* list) {
  static const uint16_t kPairs[] = {4, 600, 7, 6000, 6, 2000, 5, 500, 17, 1, 19, 9, 20, 2, 0, 0};
  std::memcpy(list, kPairs, sizeof kPairs);
  return 0;
}

int32_t eng_set_data_folder(const char* folder) {
  // Null is treated like an empty name and clears the folder.
  size_t n = folder ? std::strlen(folder) : 0;
  bool add_backslash = n > 0 && folder[n - 1] != '\\' && folder[n - 1] != '/';
  // Checked before anything is written, so a refusal keeps the old folder. A 258-character name
  // without a separator grows to 259 and fills the buffer with its zero; one of 259 is refused.
  if (n + (add_backslash ? 1 : 0) >= kDataFolderSize) return -1;
  if (n) std::memcpy(g_eng.data_folder, folder, n);
  if (add_backslash) g_eng.data_folder[n++] = '\\';
  g_eng.data_folder[n] = 0;
  return 0;
}

const char* eng_data_folder() { return g_eng.data_folder; }
