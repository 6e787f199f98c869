// Glyph bank files: a little-endian block container (header, directory of (offset, size)
// pairs, blocks) holding one bank: its parameters, entry table, entries and index.
// Loading validates every value it reads and leaves the bank either fully loaded or
// empty with its own parameters.
#pragma once
#include <cstdint>

#include "engine/banks/bank_slots.h"

constexpr uint32_t kBankFileSignature = 0x93578642;
constexpr int32_t kBankFileHeaderBytes = 12;
constexpr int32_t kBankFileKindShapes = 1;  // file type 1: the shape-file channel
constexpr int32_t kBankFileRead = 1;
constexpr int32_t kBankFileWrite = 2;
// Directory entries a bank file can need: entries of a full bank plus the fixed blocks.
constexpr int32_t kBankFileMaxBlocks = 32767 + 12;

struct BankFile;

// Read: opens, checks the header and reads the directory, giving its size in *blocks.
// Write: writes the header with *blocks directory entries and a placeholder directory.
BankFile* bank_file_open(int32_t kind, int32_t mode, const char* name, int32_t* blocks);
int32_t bank_file_read_block(BankFile* f, void* address, int32_t size);
int32_t bank_file_write_block(BankFile* f, const void* address, int32_t size);
// Size of the next block from the directory; -1 when the directory has no more.
int32_t bank_file_next_size(BankFile* f);
// Write mode: rewrites header and directory. Closes the file and frees the context.
int32_t bank_file_close(BankFile* f);

int32_t bank_slot_read(BankFile* f, BankSlotTable* t, int32_t slot);
int32_t bank_slot_write(BankFile* f, BankSlotTable* t, int32_t slot, uint32_t size);

// Loads a file into empty bank i: 0, 1 when the bank is not empty (nothing read), -1.
int32_t bank_load(BankCell* banks, int32_t i, const char* name);
// Writes bank i to the named file: 0 or -1.
int32_t bank_save(BankCell* banks, int32_t i, const char* name);
// Empties bank i's entries and index: 0 or -1.
int32_t bank_clear(BankCell* banks, int32_t i);
