/*
 * Picks the source of each service the banks use: a member of the installed host if it is set,
 * otherwise the engine's own.
 */
#include "engine/banks/bank_host.h"

#include <cstddef>

#include "engine/base/record_pool.h"

namespace {

BankHost g_host = {};

}  // namespace

// The engine's own services, filled in where the frame provides them.
const AllocatorTable* bank_engine_cells();
int32_t bank_engine_param_overrides(int32_t bank, uint16_t* list);
const BankFileChannel* bank_engine_files();

// The struct is copied, but the tables it points to are not and must outlive their use.
void bank_host_install(const BankHost* host) { g_host = host ? *host : BankHost{}; }

const AllocatorTable* bank_cells() { return g_host.cells ? g_host.cells : bank_engine_cells(); }

int32_t bank_param_overrides(int32_t bank, uint16_t* list) {
  return g_host.params ? g_host.params(bank, list) : bank_engine_param_overrides(bank, list);
}

const BankFileChannel* bank_files() { return g_host.files ? g_host.files : bank_engine_files(); }

void* bank_aligned_alloc(const AllocatorTable* at, uint32_t n) {
  if (n > 0x7FFFFFF0) return nullptr;
  auto* raw = static_cast<uint8_t*>(eng_block_alloc(at, static_cast<int32_t>(n + 8)));
  if (!raw) return nullptr;
  uintptr_t addr = reinterpret_cast<uintptr_t>(raw);
  // Moves 1 to 8 bytes forward, so a byte for the distance always exists before the record: 0x1004
  // gives 0x1008 with 4 stored, 0x1000 gives 0x1008 with 8. The 8 extra bytes cover the largest
  // move.
  uintptr_t aligned = (addr + 8) & ~static_cast<uintptr_t>(7);
  auto* p = reinterpret_cast<uint8_t*>(aligned);
  p[-1] = static_cast<uint8_t>(aligned - addr);
  return p;
}

void bank_aligned_free(const AllocatorTable* at, void* p) {
  if (!p) return;
  auto* q = static_cast<uint8_t*>(p);
  eng_block_free(at, q - q[-1]);
}
