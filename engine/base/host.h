// The engine's side of the host services: the host callback table of the process, the
// adapters every instance installs (memory, cells, files), the cell handle table behind
// MemCell, the shape-file channel of the glyph banks and the data folder.
//
// A MemCell made by these adapters is a handle into a table of block addresses, never an
// address itself, so the same code runs with 32- and 64-bit pointers. Errors are reported
// with module 0x1800, severity 0xC0.
#pragma once
#include "engine/base/engine_types.h"

// Adapter error codes (module 0x1800).
constexpr int32_t kErrMemAlloc = 256;
constexpr int32_t kErrCellEmptyRealloc = 258;
constexpr int32_t kErrMemRealloc = 259;
constexpr int32_t kErrCellEmptyFree = 262;
constexpr int32_t kErrFileOpen = 288;
constexpr int32_t kErrFileClose = 289;
constexpr int32_t kErrFileRead = 290;
constexpr int32_t kErrFileWrite = 291;
constexpr int32_t kErrFileSeek = 292;
constexpr int32_t kErrFileTell = 293;
constexpr int32_t kErrShapeType = 336;
constexpr int32_t kErrShapeKind = 337;
constexpr int32_t kErrShapeRead = 338;
constexpr int32_t kErrShapeWrite = 339;

// Stores the host table for the rest of the process (null clears it).
void eng_set_host_callbacks(const HostCallbackTable* host);
const HostCallbackTable* eng_host();

// Pointer memory.
void* ZEL_CALL eng_mem_alloc(uint32_t n);
void* ZEL_CALL eng_mem_realloc(void* p, uint32_t n);
int32_t ZEL_CALL eng_mem_free(void* p);

// Cell memory: the AllocatorTable of every instance.
int32_t ZEL_CALL eng_mem_cell_alloc(MemCell* cell, int32_t n);
int32_t ZEL_CALL eng_mem_cell_free(MemCell* cell);
int32_t ZEL_CALL eng_mem_cell_realloc(MemCell* cell, int32_t n);
void* ZEL_CALL eng_mem_cell_lock(MemCell* cell);
int32_t ZEL_CALL eng_mem_cell_unlock(MemCell* cell);
// The five as one table.
const AllocatorTable* eng_cell_table();
// The same five as plain functions (classifier data, glyph banks).
int32_t eng_cell_alloc(MemCell* cell, int32_t n);
int32_t eng_cell_free(MemCell* cell);
int32_t eng_cell_realloc(MemCell* cell, int32_t n);
void* eng_cell_lock(MemCell* cell);
int32_t eng_cell_unlock(MemCell* cell);
// Cells currently holding a block (for leak checks).
int32_t eng_cell_live_count();

// Files through the host's channels.
int32_t ZEL_CALL eng_file_open(int32_t channel, int32_t mode, const char* name);
int32_t ZEL_CALL eng_file_close(int32_t h);
int32_t ZEL_CALL eng_file_read(int32_t h, void* buf, int32_t n);
int32_t ZEL_CALL eng_file_write(int32_t h, const void* buf, int32_t n);
int32_t ZEL_CALL eng_file_seek(int32_t h, int32_t offset, int32_t whence);
int32_t ZEL_CALL eng_file_tell(int32_t h);
// Argument orders of the lexicon and decision loaders.
int32_t eng_fread(void* buffer, int32_t size, int32_t h);
int32_t eng_fseek_set(int32_t offset, int32_t h);

// The shape-file channel of glyph-bank files: type 1 (channel 19) or 2 (channel 20);
// kind 1 read, 2 create or truncate for writing. Handles are non-zero; 0 means none.
int32_t eng_shape_file_open(int32_t type, int32_t kind, const char* name);
int32_t eng_shape_file_read(int32_t h, void* buf, int32_t n);
int32_t eng_shape_file_write(int32_t h, const void* buf, int32_t n);
int32_t eng_shape_file_tell(int32_t h);
int32_t eng_shape_file_rewind(int32_t h);
int32_t eng_shape_file_close(int32_t h);

// The parameter overrides of a new glyph bank as (key, value) pairs ending with (0, 0);
// the same for every bank. 0.
int32_t eng_bank_default_params(int32_t bank, uint16_t* list);

// The data folder: empty, or a folder name ending in a backslash (or a slash, as given). A folder that does not
// fit (with the backslash added) is refused with -1 and the old folder kept.
int32_t eng_set_data_folder(const char* folder);
const char* eng_data_folder();
