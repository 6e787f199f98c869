// The decision stage as the engine frame reaches it: the store of loaded languages, made
// once with the engine instance, and the table of host services handed to it. Errors are
// reported by the decision stage itself (module 0x1000).
#pragma once
#include <cstdint>

#include "engine/base/engine_types.h"

struct DecisionStore;
struct DecisionContext;

typedef int32_t(ZEL_CALL* DecCellFn)(MemCell* cell);
typedef int32_t(ZEL_CALL* DecCellSizeFn)(MemCell* cell, int32_t n);
typedef void*(ZEL_CALL* DecCellLockFn)(MemCell* cell);

// Host services of the engine instance, filled by eng_fill_io_table; slots in this order.
struct DecisionIo {
  int32_t(ZEL_CALL* open)(int32_t channel, int32_t mode, const char* name);
  int32_t(ZEL_CALL* close)(int32_t h);
  DecCellSizeFn cell_alloc;
  DecCellLockFn cell_lock;
  DecCellFn cell_unlock;
  DecCellFn cell_free;
  DecCellSizeFn cell_realloc;
  DecCellSizeFn cell_realloc2;
  DecCellLockFn cell_lock2;
  DecCellFn cell_unlock2;
  DecCellFn cell_free2;
  DecCellSizeFn cell_realloc3;
  int32_t(ZEL_CALL* read_decision_ctl)(void* buf, int32_t offset, int32_t length, int32_t flag);
  void* unused[3];
  int32_t(ZEL_CALL* read)(int32_t h, void* buf, int32_t n);
  int32_t(ZEL_CALL* seek)(int32_t h, int32_t offset, int32_t whence);
  DecisionStore* store;  // filled by each caller from the instance
};

// Creates the store with the given services; null on failure (reported here).
DecisionStore* dec_store_new(const DecisionIo* io);
// Frees io->store and every language still loaded in it; 0.
int32_t dec_store_free(const DecisionIo* io);

// Loads the decision data of one language (0 for the cheque fonts) into a free slot of
// io->store; its context, or null.
DecisionContext* dec_load(const DecisionIo* io, int32_t language);
// The same for a lexicon file of the data folder given by name (channel 25); the language
// is the one the file names.
DecisionContext* dec_load_named(const DecisionIo* io, const char* lexicon_file);
// Releases one language's data (null: nothing).
void dec_close(DecisionContext* ctx);
// The language number of a loaded context; -1 for null or a language not known.
int32_t dec_language(const DecisionContext* ctx);

// Element accessors the glyph banks call (el_access.h has them all). An element is a
// locked glyph bank entry.
// 1 when the element is fixed (kind 5 or 6, or its fixed byte set), else 0.
int32_t el_is_fixed(const uint8_t* element);
// Index (0-7) of the element's alternative whose text matches `text` loosely (the stroke
// look-alikes I l 1, 0 O o, quote pairs, case); the current alternative when none does;
// -1 for a null element or text.
int32_t el_find_alt_loose(DecisionContext* ctx, const uint8_t* element, const UCOD* text);
