// The engine instance: the one record every engine routine works on, with its memory and
// file services and its seven lists (zones, edges, cells, lines, words, characters,
// components), and the attach/detach protocol of those lists. Its lifecycle (create,
// clone, destroy) is the run's (engine/frame/instance.h).
#pragma once
#include <cstddef>

#include "engine/base/engine_types.h"
#include "engine/base/globals.h"
#include "engine/base/record_pool.h"

struct DecisionStore;
struct DecisionContext;
struct GlyphBankSet;
struct ClassifierData;

// Reads one row of a grey or colour source image; restart 0 on the first call; 0, or -1
// at the end.
typedef int32_t(ZEL_CALL* RowReader)(void* source, int32_t restart, void* row);

// Plain pointer memory and the file services of an instance.
typedef void*(ZEL_CALL* EngMemAllocFn)(uint32_t n);
typedef void*(ZEL_CALL* EngMemReallocFn)(void* p, uint32_t n);
typedef int32_t(ZEL_CALL* EngMemFreeFn)(void* p);
typedef int32_t(ZEL_CALL* EngFileOpenFn)(int32_t channel, int32_t mode, const char* name);
typedef int32_t(ZEL_CALL* EngFileCloseFn)(int32_t h);
typedef int32_t(ZEL_CALL* EngFileReadFn)(int32_t h, void* buf, int32_t n);
typedef int32_t(ZEL_CALL* EngFileWriteFn)(int32_t h, const void* buf, int32_t n);
typedef int32_t(ZEL_CALL* EngFileSeekFn)(int32_t h, int32_t offset, int32_t whence);
typedef int32_t(ZEL_CALL* EngFileTellFn)(int32_t h);
// Reads length bytes at offset of the decision control data; length, or -1.
typedef int32_t(ZEL_CALL* EngReadCtlFn)(void* buf, int32_t offset, int32_t length, int32_t flag);

constexpr int32_t kCharFilterSize = 1280;

// The seven lists of an instance, in the order of its list fields.
enum EngList : int32_t {
  kListZones = 0,
  kListEdges = 1,
  kListCells = 2,
  kListLines = 3,
  kListWords = 4,
  kListChars = 5,
  kListComponents = 6,
  kListCount = 7
};

// List states.
constexpr int16_t kListNone = 0;      // the list does not exist
constexpr int16_t kListAttached = 1;  // the pool pointer is valid
constexpr int16_t kListDetached = 2;  // only the cell is valid

struct EngineInstance {
  MemCell own_cell;
  AllocatorTable alloc;  // eng_mem_cell_*
  // pointer memory
  EngMemAllocFn mem_alloc;
  EngMemReallocFn mem_realloc;
  EngMemFreeFn mem_free;
  // file services
  EngFileOpenFn file_open;
  EngFileCloseFn file_close;
  EngFileReadFn file_read;
  EngFileWriteFn file_write;
  EngFileSeekFn file_seek;
  EngFileTellFn file_tell;
  EngReadCtlFn read_decision_ctl;

  RowReader row_reader;
  void* source;
  uint16_t source_kind;      // 1 grey, 2 and 3 colour
  uint8_t bin_mode;          // 0 or 1
  uint8_t bin_level;         // 128
  uint8_t smoothing;         // 1: threshold 256 - smoothing_margin
  uint8_t smoothing_margin;  // 4 or 8
  uint8_t scale;             // prepared-image pixels per page pixel: 1 or 4
  uint8_t bin_flag;
  int16_t image_owned;       // 1: the engine made the prepared image and frees it
  uint8_t* prepared_image;
  uint8_t* despeckle_buffer;
  uint16_t rows;
  uint16_t columns;
  uint16_t bytes_per_row;    // of the prepared image, a multiple of 4
  uint16_t resolution;       // 300
  uint8_t* buffer;           // host image buffer (id 5)
  int32_t reserved_value;    // always 0
  int16_t buffer_stride;
  int16_t reserved_word;     // always 0
  DecisionStore* decision_store;
  int16_t layout_values[3];  // 0, 256, 324
  GlyphBankSet* bank_set;
  ClassifierData* classifier_data;
  uint8_t* filter;           // the run's CharFilter: char_filter below
  int16_t run_mode;          // 0 alphabetic, 1 Asian recognizer, 2 no split pass
  int16_t option82;
  uint16_t pitch_factor;     // 2400 / characters per inch for fixed pitch, else 0
  int16_t spacing_type;      // 0 fixed, 1 proportional, 2 automatic
  int16_t document_kind;     // RecognitionMode
  int16_t field_mode;
  int16_t score_limit;       // 255
  int16_t score_margin;      // 0
  int16_t layout_option;
  ProgressCallback progress;
  DecisionContext* decision_data;
  int16_t decision_switch;
  int16_t decision_value;
  int16_t asian_language_type;
  LearnCallback learn;
  MemCell output_cell;       // the final result stream of the last run
  void** result_location;    // receives the locked final stream's address
  int16_t orientation_switch;
  int16_t orientation_found;
  int16_t zoning_result2;
  MemCell list_cells[kListCount];
  RecordPool* lists[kListCount];
  int16_t list_states[kListCount];

  uint8_t char_filter[kCharFilterSize];  // the instance's own CharFilter
};

// Bytes of the settings part: everything before the character filter (what a clone copies).
constexpr size_t kInstanceSettingsSize = offsetof(EngineInstance, char_filter);

// Lists of an instance.
int32_t eng_create_zone_lists(EngineInstance* ins);
int32_t eng_lock_zone_lists(EngineInstance* ins);
int32_t eng_unlock_zone_lists(EngineInstance* ins);
int32_t eng_free_zone_lists(EngineInstance* ins);
int32_t eng_attach_run_lists(EngineInstance* ins);
int32_t eng_detach_run_lists(EngineInstance* ins);
int32_t eng_detach_lists(EngineInstance* ins);
EngineInstance* eng_attach_result_lists(EngineInstance* ins);
int32_t eng_detach_result_lists(EngineInstance* ins);
int32_t eng_free_run_lists(EngineInstance* ins);
// One list: attach a detached list (0, -1 on failure; 0 when already attached), detach an
// attached one (0), destroy whatever exists (0, -1 when it cannot be attached).
int32_t eng_list_attach(EngineInstance* ins, int32_t list);
int32_t eng_list_detach(EngineInstance* ins, int32_t list);
int32_t eng_list_destroy(EngineInstance* ins, int32_t list);
