// The services the glyph banks take from the engine frame: the cell allocator for their
// movable blocks, the override list of new banks' parameters and the shape-file channel.
// By default they are the engine's own (eng_cell_*, eng_bank_default_params,
// eng_shape_file_*); a test may install others.
#pragma once
#include <cstdint>

#include "engine/base/engine_types.h"

// Writes the parameter override list of bank `bank` as (key, value) pairs ending with
// key 0, at most kBankOverridePairs pairs; 0, or -1 when there is none.
typedef int32_t (*BankParamSource)(int32_t bank, uint16_t* list);
constexpr int32_t kBankOverridePairs = 21;

// The shape-file channel. Handles are non-zero; 0 means no file.
struct BankFileChannel {
  int32_t (*open)(int32_t type, int32_t kind, const char* name);  // kind 1 read, 2 write
  int32_t (*read)(int32_t h, void* buf, int32_t n);               // bytes read
  int32_t (*write)(int32_t h, const void* buf, int32_t n);        // bytes written
  int32_t (*tell)(int32_t h);                                     // position, negative on failure
  int32_t (*rewind)(int32_t h);                                   // 0
  int32_t (*close)(int32_t h);                                    // 0
  // Replaces file `to` with file `from` in one step (0), and removes a file (0).
  int32_t (*replace)(const char* from, const char* to);
  int32_t (*remove)(const char* name);
};

struct BankHost {
  const AllocatorTable* cells;
  BankParamSource params;
  const BankFileChannel* files;
};

// Installs services for the banks; null members (or a null host) take the engine's own.
void bank_host_install(const BankHost* host);
const AllocatorTable* bank_cells();
int32_t bank_param_overrides(int32_t bank, uint16_t* list);
const BankFileChannel* bank_files();

// Replacing and removing files by name on the platform (the default channel's).
int32_t bank_platform_replace(const char* from, const char* to);
int32_t bank_platform_remove(const char* name);

// Prefixed blocks (eng_block_alloc) aligned for records that hold pointers: the record
// starts at the next 8-byte boundary and the byte before it holds the distance back.
void* bank_aligned_alloc(const AllocatorTable* at, uint32_t n);
void bank_aligned_free(const AllocatorTable* at, void* p);
