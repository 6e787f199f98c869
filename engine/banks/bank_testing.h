// Test support for the glyph banks: an in-memory shape-file channel with failure
// injection, a plain heap cell allocator, the engine's parameter override list, and
// banks populated through the entry layout with an index that names every entry.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/banks/bank_host.h"
#include "engine/banks/bank_slots.h"

struct GlyphBankSet;

namespace banktest {

class MemFiles {
 public:
  static const BankFileChannel* channel();
  static void reset();
  static std::map<std::string, std::vector<uint8_t>>& files();
  static bool exists(const std::string& name);
  // The n-th written byte from now fails the write it falls in (-1: never).
  static void fail_write_at(int64_t n);
  static void fail_replace(bool on);
  static int32_t open_handles();
};

// A cell allocator on the C heap with a handle table; counts live blocks.
const AllocatorTable* heap_cells();
int32_t heap_live_blocks();

// Override list given to new banks: the engine's unless set.
void set_overrides(const std::vector<std::pair<uint16_t, uint16_t>>& list);
void engine_overrides();

// Installs the in-memory channel, the override list and the given cell allocator.
void install(const AllocatorTable* cells);
// A clean start: no files, the engine's override list, and install(cells).
void start(const AllocatorTable* cells);
// start(cells), then a bank set made current with its page opened; null on failure.
GlyphBankSet* open_page_set(const AllocatorTable* cells);
// Closes the page, destroys the set and removes the bank host; false when a step failed.
bool close_page_set(const AllocatorTable* cells, GlyphBankSet* set);

// Adds an entry for a glyph of rows x width (margins included) through the entry layout:
// kind 2 with the given alternatives (scores 10, 20, ...), image rows filled from `seed`.
// Returns the entry index or -1.
int32_t add_entry(BankCell* banks, int32_t bank, int32_t rows, int32_t width,
                  const std::vector<std::u16string>& alternatives, uint32_t seed);
// Rebuilds the index as a chain of width tests whose leaves name every present entry.
int32_t build_index(BankCell* banks, int32_t bank);

// The bytes of one slot of a bank (empty when it is free).
std::vector<uint8_t> slot_bytes(BankCell* banks, int32_t bank, int32_t slot);

}  // namespace banktest
