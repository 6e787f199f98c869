// The process-wide state behind the exports: the current instance, language and data,
// the code table, the data folder and the module the resources come from. It sits in the
// base so that the host services and the shim reach the data folder and the module without
// the instance's lifecycle; the lifecycle (engine/frame/instance.h) fills it.
#pragma once
#include "engine/base/engine_types.h"

struct EngineInstance;
struct ClassifierData;
struct DecisionContext;

constexpr uint16_t kDataFolderSize = 260;  // bytes, the terminating zero included
constexpr int32_t kNoLanguage = -2;

// Process-wide state behind the exports.
struct EngineGlobals {
  EngineInstance* instance;      // null before the first init and after shutdown
  int32_t instance_count;        // 0 or 1
  int32_t current_language;      // kNoLanguage when none
  ClassifierData* current_ocr;   // zel_load_ocr handle of the current language
  DecisionContext* current_decision;
  int32_t asian_bound;           // 1 while the Asian recognizer is loaded
  int32_t asian_with_latin;      // set_external_func 70
  uint8_t subst_char;            // 126
  uint8_t euro_byte;             // 128
  uint8_t code_table[1792];      // the current CvtTable
  char data_folder[kDataFolderSize];  // empty, or ending in a backslash
  StringCallback string_callback;
  void* owner_window;
  void* module_handle;           // the library's own module: where resources are found
  int32_t pump_switch;           // set_external_func 6
};

extern EngineGlobals g_eng;
