// Basic types shared by every part of the engine and by its hosts.
#pragma once
#include <cstddef>
#include <cstdint>

// Calling convention of every exported function and every host callback:
// cdecl throughout (set_param is variadic, so one rule for all).
#if defined(_WIN32)
#define ZEL_CALL __cdecl
#else
#define ZEL_CALL
#endif

// The engine's 16-bit character code: Unicode below 1280, plus the euro sign.
typedef uint16_t UCOD;
constexpr UCOD kUcodEuro = 8364;
constexpr int kUcodRange = 1280;

// A 32-bit cell holding one movable block between calls. It is a handle, never an
// address: lock it to get the address, unlock when done, and keep no address across
// an unlock.
typedef uint32_t MemCell;
constexpr MemCell kEmptyCell = 0;

// The five memory operations every allocating engine routine receives.
struct AllocatorTable {
  int32_t(ZEL_CALL* alloc)(MemCell* cell, int32_t n);    // n when the cell now holds n bytes, else 0
  int32_t(ZEL_CALL* free)(MemCell* cell);                // 0, the cell emptied; -1 for an empty cell
  int32_t(ZEL_CALL* realloc)(MemCell* cell, int32_t n);  // n, the cell holding the new block; else 0
  void*(ZEL_CALL* lock)(MemCell* cell);                  // the block's address
  int32_t(ZEL_CALL* unlock)(MemCell* cell);              // 0
};

// The host's memory and file services, in the order eng_create takes them.
struct HostCallbackTable {
  void*(ZEL_CALL* alloc)(uint32_t size);
  int32_t(ZEL_CALL* free)(void* p);
  void*(ZEL_CALL* realloc)(void* p, uint32_t size);
  // mode 0 read, 1 create or truncate for writing, 2 open for update (create when missing)
  int32_t(ZEL_CALL* open)(int32_t channel, int32_t mode, const char* name, uint32_t user);
  int32_t(ZEL_CALL* close)(int32_t h);
  int32_t(ZEL_CALL* read)(int32_t h, void* buf, int32_t n);
  int32_t(ZEL_CALL* write)(int32_t h, const void* buf, int32_t n);
  int32_t(ZEL_CALL* seek)(int32_t h, int32_t offset, int32_t whence);  // whence 0 start, 1 current, 2 end
  int32_t(ZEL_CALL* tell)(int32_t h);
  uint32_t user;
};

// Host callbacks handed to zel7_init and set_param.
typedef int32_t(ZEL_CALL* ErrorCallback)(int32_t module, int32_t severity, int32_t code);
typedef int32_t(ZEL_CALL* ProgressCallback)(int32_t kind, int32_t done, int32_t total);
typedef int32_t(ZEL_CALL* StringCallback)(int32_t id, char* out, int32_t size);
// The Learn callback handed to the decision stage: (word handle, command 1-10, argument). The
// argument is as wide as an address (32 bits in the shipped interface): commands 4 to 10 pass
// the address of their data in it.
typedef int32_t(ZEL_CALL* LearnCallback)(void* word, int32_t command, intptr_t argument);
