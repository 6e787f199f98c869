// Classifier data of one script: the reference glyphs grouped into font tables (one per
// section and grid size) with their class trees, the optional field font, and the
// trailer of language tables. Loaded from channel 5 by cd_load into a ClassifierData
// handle, locked around each run, prepared for a run's character filter, freed by cd_free.
#pragma once
#include <cstdint>

#include "engine/classifier/class_store.h"
#include "engine/base/engine_types.h"

constexpr int32_t kCdMaxTables = 32;
constexpr int32_t kCdMaxGlyphWidth = 32;
constexpr int32_t kCdMaxGlyphHeight = 80;
constexpr int32_t kCdMaxCodedBytes = 1004;    // coded bitmap of one glyph
constexpr int32_t kCdMaxBitmapBytes = 1004;   // decoded bitmap of one glyph
constexpr int32_t kFieldFontStride = 204;     // bytes of one field-font bitmap
constexpr int32_t kCdTrailerTableBytes = 1280;
constexpr int32_t kCdGeneralTables = 6;
constexpr int32_t kCdReaderBuffer = 32000;
constexpr int32_t kCdChannel = 5;

// Section kind flags (byte 10 of a section record).
constexpr uint16_t kFontKindMain = 0;
constexpr uint16_t kFontKindCross = 1;   // bit 0: derived plane by the cross operator
constexpr uint16_t kFontKindMarks = 4;
constexpr uint16_t kFontKindWide = 8;
constexpr uint16_t kFontKindSet16 = 16;
constexpr uint16_t kFontKindSet32 = 32;

struct FontTable {
  uint16_t kind;
  int16_t height;
  int16_t width;
  int16_t variant;
  uint16_t extra;
  ClassStore* store;  // while locked
  MemCell store_cell;  // while unlocked
};

struct FieldFont {
  uint16_t count;
  uint16_t stride;  // kFieldFontStride
  UCOD* codes;
  uint8_t* bitmaps;  // count x stride bytes: H rows of ceil(W/8) bytes, MSB leftmost
  uint16_t* heights;
  uint16_t* widths;
};

struct ClassifierData {
  int32_t table_count;
  FontTable* tables;          // the 32 records at the end of this one
  int32_t group_count;        // language groups of the trailer, (T - 6) / 3
  int8_t* language_tables;    // first table of the first group, while locked
  int8_t* trailer;            // T x 1280 bytes, while locked
  MemCell trailer_cell;       // while unlocked
  int32_t trailer_flag;       // 0, or 1 for the cheque fonts (units of 1/300 inch)
  FieldFont* field_font;      // null when the file has none
  FontTable table[kCdMaxTables];
  int32_t lock_count;         // nested cd_lock calls; blocks are attached while above 0
};

// Host file callbacks as cd_load takes them.
typedef int32_t(ZEL_CALL* CdOpenFn)(int32_t channel, int32_t mode, const char* name);
typedef int32_t(ZEL_CALL* CdCloseFn)(int32_t handle);

ClassifierData* cd_load(const char* name, CdOpenFn open, CdCloseFn close, CdReadFn read);
// cd_load through the engine's file adapters (channel 5 of the host).
ClassifierData* cd_load_channel(const char* name);
int32_t cd_lock(ClassifierData* d);
int32_t cd_unlock(ClassifierData* d);
int32_t cd_free(ClassifierData* d);
int32_t cd_apply_char_filter(ClassifierData* d, uint8_t* filter);

int32_t cd_field_font(const ClassifierData* d, FieldFont** out);
int32_t cd_field_font_count(const FieldFont* f, int32_t* out);
int32_t cd_field_font_glyph(const FieldFont* f, int32_t index, UCOD* code, const uint8_t** bitmap,
                            int32_t* height, int32_t* width);

// The cell services the blocks below use; null restores the engine's own.
void cd_set_cells(const AllocatorTable* cells);
const AllocatorTable* cd_cells();

// Self-describing blocks through the engine's cell services: the block's MemCell sits
// in the 4 bytes before the address handed out.
void* cd_block_alloc(int32_t size);
void* cd_block_realloc(void* p, int32_t size);
int32_t cd_block_free(void* p);
int32_t cd_block_detach(void* p, MemCell* out);
void* cd_block_attach(MemCell cell);

// Buffered channel reader.
struct CdReader {
  int32_t handle;
  int32_t pos;    // read position in the buffer
  int32_t count;  // bytes in the buffer
  uint8_t buffer[kCdReaderBuffer];
};
CdReader* cd_reader_open(const char* name, CdOpenFn open);
int32_t cd_reader_read(CdReader* r, void* dst, int32_t n, CdReadFn read);
int32_t cd_reader_read_direct(CdReader* r, void* dst, int32_t n, CdReadFn read);
int32_t cd_reader_close(CdReader* r, CdCloseFn close);

// Operators of the derived plane of a reference glyph (H rows, width W, into out): the
// cross plane for sections whose kind has bit 0 set, else the core plane. By default the
// engine's glyph-plane operators; tests may install others (null restores the default).
typedef int32_t (*CdPlaneFn)(const uint32_t* rows, int32_t h, int32_t w, uint32_t* out);
void cd_set_plane_operators(CdPlaneFn cross, CdPlaneFn core);
