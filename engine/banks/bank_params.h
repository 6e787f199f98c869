// Bank parameters: the 44-byte block that opens every bank (slot 0) and every bank file.
// Keys 1-20 are 16-bit values at fixed offsets (key 3 has none); offset 0 holds the
// creation time.
#pragma once
#include <cstdint>

#include "engine/banks/bank_slots.h"

constexpr int32_t kBankParamsBytes = 44;
constexpr int32_t kBankParamKeys = 21;  // keys 1..20

// Keys the banks themselves read.
constexpr int32_t kParamMaxEntries = 4;   // E
constexpr int32_t kParamEntryBytes = 6;
constexpr int32_t kParamNodes = 7;        // N
constexpr int32_t kParamMaskMode = 9;
constexpr int32_t kParamCompatKey = 10;
constexpr int32_t kParamFirstPass = 11;
constexpr int32_t kParamTemplate = 12;
constexpr int32_t kParamSearchMode = 13;
constexpr int32_t kParamSearchSize = 14;
constexpr int32_t kParamSearchPositions = 15;
constexpr int32_t kParamSplitTemplate = 16;
constexpr int32_t kParamSplitMode = 17;
constexpr int32_t kParamSplitSize = 18;
constexpr int32_t kParamSplitPositions = 19;
constexpr int32_t kParamSplitSwitch = 20;

struct BankParams {
  uint32_t created;
  uint16_t value[kBankParamKeys];  // by key; value[0] and value[3] unused
};

// Offset of a key's value in the block; -1 for key 3 and keys outside 1-20.
int32_t bank_param_offset(int32_t key);
uint16_t bank_param_get(const uint8_t* block, int32_t key);
void bank_param_put(uint8_t* block, int32_t key, uint16_t value);

// Whether value is among the accepted values of key.
bool bank_param_accepted(int32_t key, uint16_t value);

void bank_params_defaults(BankParams* p);
// Defaults, then the override list of the bank (565 when there is none; -1 without a
// report when a value is not accepted).
int32_t bank_params_init(int32_t bank, BankParams* p);
void bank_params_encode(const BankParams* p, uint8_t* block);
void bank_params_decode(const uint8_t* block, BankParams* p);
// Whether every value of a block read from outside is one a bank can run with.
bool bank_params_block_valid(const uint8_t* block);

// Slot 0 of bank i: allocated (44 bytes) and filled; 601 / 605 / 609.
int32_t bank_params_store(BankCell* banks, int32_t i, const BankParams* p);
