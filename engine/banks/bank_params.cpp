/*
 * Keeps a bank's parameters in two forms: an array indexed by key for setting them up, and a
 * little-endian block as stored in the bank and its files. A new bank's values start from the
 * defaults, take checked overrides, and are encoded into the parameter slot. The offset function
 * is the one place that knows the block's layout, and the accepted table the one place that knows
 * the ranges.
 */
#include "engine/banks/bank_params.h"

#include <cstring>
#include <ctime>

#include "engine/banks/bank_bytes.h"
#include "engine/banks/bank_host.h"
#include "engine/banks/bank_report.h"

namespace {

// Accepted values by key: a range, or a set of positions (1, 3, 5, 9).
struct Accepted {
  uint16_t lo, hi;
  // When set, lo and hi are ignored and only 1, 3, 5 or 9 pass.
  bool positions;
};
constexpr Accepted kAccepted[kBankParamKeys] = {
    {0, 0, false},      // (no key 0)
    {0, 65535, false},  // 1
    {0, 2, false},      // 2
    {0, 65535, false},  // 3: ignored
    {0, 65535, false},  // 4 E
    {0, 65535, false},  // 5
    {0, 65535, false},  // 6 entry bytes
    {0, 65535, false},  // 7 N
    {0, 100, false},    // 8
    {1, 3, false},      // 9 mask mode
    {0, 1, false},      // 10 compatibility key
    {0, 1, false},      // 11 first-pass switch
    {1, 3, false},      // 12 template measure
    {0, 4, false},      // 13 search mode
    {0, 65535, false},  // 14 search size threshold
    {0, 0, true},       // 15 search positions
    {1, 3, false},      // 16 split template measure
    {0, 3, false},      // 17 split mode
    {0, 65535, false},  // 18 split size threshold
    {0, 0, true},       // 19 split positions
    {1, 2, false},      // 20
};

constexpr uint16_t kDefaults[kBankParamKeys] = {0, 26102, 1, 0, 600, 500, 2000, 6000, 70, 1, 0,
                                                1, 1,     1, 21, 9, 1,  1,   21,   3,    1};

}  // namespace

int32_t bank_param_offset(int32_t key) {
  if (key < 1 || key > 20 || key == 3) return -1;
  // The creation stamp fills bytes 0 to 3. Keys 1 and 2 go to 4 and 6; key 3 has no place, so key
  // 4 follows at 8 and key 20 ends at 41.
  return key < 3 ? 2 + 2 * key : 2 * key;
}

uint16_t bank_param_get(const uint8_t* block, int32_t key) {
  int32_t off = bank_param_offset(key);
  return off < 0 ? 0 : bank_get_u16(block + off);
}

void bank_param_put(uint8_t* block, int32_t key, uint16_t value) {
  int32_t off = bank_param_offset(key);
  if (off >= 0) bank_put_u16(block + off, value);
}

bool bank_param_accepted(int32_t key, uint16_t value) {
  if (key < 1 || key > 20) return false;
  const Accepted& a = kAccepted[key];
  if (a.positions) return value == 1 || value == 3 || value == 5 || value == 9;
  return value >= a.lo && value <= a.hi;
}

void bank_params_defaults(BankParams* p) {
  p->created = static_cast<uint32_t>(std::time(nullptr));
  std::memcpy(p->value, kDefaults, sizeof kDefaults);
}

int32_t bank_params_init(int32_t bank, BankParams* p) {
  bank_params_defaults(p);
  // One pair more than the allowed 21, so a full list still has room for its closing key 0.
  uint16_t list[2 * kBankOverridePairs + 2];
  std::memset(list, 0, sizeof list);
  if (bank_param_overrides(bank, list) != 0) return bank_fail(565);
  for (int32_t n = 0; n < kBankOverridePairs; ++n) {
    uint16_t key = list[2 * n], value = list[2 * n + 1];
    if (key == 0) break;
    if (key > 20 || key == 3) continue;
    // On failure p keeps the defaults and the overrides applied so far, so the caller must not use
    // it. A key given twice takes the last value.
    if (!bank_param_accepted(key, value)) return -1;
    p->value[key] = value;
  }
  return 0;
}

void bank_params_encode(const BankParams* p, uint8_t* block) {
  // Clears the bytes no key writes, so equal parameters give equal blocks.
  std::memset(block, 0, kBankParamsBytes);
  bank_put_u32(block, p->created);
  for (int32_t key = 1; key <= 20; ++key) bank_param_put(block, key, p->value[key]);
}

void bank_params_decode(const uint8_t* block, BankParams* p) {
  std::memset(p, 0, sizeof *p);
  p->created = bank_get_u32(block);
  // Nothing is checked here, and key 3 comes back as 0 whatever was encoded.
  for (int32_t key = 1; key <= 20; ++key) p->value[key] = bank_param_get(block, key);
}

// A stored block may carry 0 for key 20: the split configuration takes it as 1.
bool bank_params_block_valid(const uint8_t* block) {
  for (int32_t key = 1; key <= 20; ++key) {
    if (key == 3) continue;
    uint16_t v = bank_param_get(block, key);
    if (key == kParamSplitSwitch && v == 0) continue;
    if (!bank_param_accepted(key, v)) return false;
  }
  return true;
}

int32_t bank_params_store(BankCell* banks, int32_t i, const BankParams* p) {
  BankTableAccess ta(banks, i);
  // The slot access below works through this table, so ta must stay declared before s and be
  // destroyed after it.
  BankSlotTable* t = ta.table();
  if (!t || bank_slot_alloc(t, kSlotParams, kBankParamsBytes) != 0) return bank_fail(601);
  BankSlotAccess s(t, kSlotParams);
  if (!s.data()) return bank_fail(605);
  bank_params_encode(p, s.data());
  // Released by hand because a destructor could not return the failure.
  if (s.release() != 0) return bank_fail(609);
  return 0;
}
