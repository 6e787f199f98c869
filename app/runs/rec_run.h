// One page through the recognition engine: the engine's switches in their order (no Asian
// mode, the engine language, the substitution character, the Learn dialog's message pump,
// pitch, font type, interactive learning), the zone table handed over (new zones with their
// outline as horizontal edge rows, known zones with their order renewed), the resolution
// check, the glyph banks before and after the page, the character set and do_ocr_separ.
// Everything outside (the engine, boxes, the status log, files) is reached through RecHost
// hooks, so the program binds them to zelcore.dll and its windows and the native tests to a
// double that logs each call.
#pragma once
#include <cstdint>
#include <string>

struct RecHost {
  bool (*engine_ready)();
  int32_t (*external)(int32_t code, int32_t value);      // set_external_func
  int32_t (*language)(int32_t engine_language);          // set_zel_language
  int32_t (*param)(int32_t id, int32_t value);           // set_param with one value (40, 42)
  int32_t (*param_switch)(int32_t id);                   // set_param without a value (41)
  int32_t (*new_zone)(int32_t type, int32_t order, int16_t* id);  // set_param 100
  int32_t (*zone_edge)(int32_t id, int32_t y, int32_t x0, int32_t x1);  // set_param 102
  int32_t (*zone_order)(int32_t id, int32_t order);      // set_param 101
  int32_t (*charset)(int32_t language);                  // rec_set_charset
  int32_t (*new_shapes)();
  int32_t (*load_shapes)(const char* path);
  int32_t (*save_shapes)(const char* path);
  int32_t (*ocr)();                                      // do_ocr_separ into the page's result
  // The program's side.
  void (*no_engine)();                    // "ZEL not correctly initialized"
  void (*no_windows)();                   // "No windows defined"
  bool (*resolution_ok)(int32_t dpi);     // the rule, dialog 192 where a user answers
  void (*status_zones)(int32_t count, int32_t page);
  void (*progress_close)();
  void (*mark_recognized)();
  void (*set_error)(int32_t code);        // the job's sticky error
  bool (*file_exists)(const char* path);
  // Puts a file in the place of another in one step (null: rec_replace_file).
  bool (*replace_file)(const char* from, const char* to);
};

struct RecRun {
  int32_t language = 1;        // the recognition language (settings)
  int32_t pitch = 0;           // 5536 fixed, 5537 proportional, else automatic
  bool interactive = false;    // learning asked for by the user
  bool unattended = false;     // a job, a DDE command or a hidden program: nobody to ask
  bool warn_no_windows = true; // DDE may switch the warning off
  int32_t bank_mode = 5571;
  std::string bank_path;       // the banks' file (a job's lives in its private folder)
  int32_t page = 0;            // index of the current page
  int32_t resolution = 300;
};

constexpr int32_t kRecErrorResolution = 7;  // a job's page outside the resolution rule
constexpr int32_t kRecErrorNoText = 28;     // the engine failed or read nothing

// Hands the zone table to the engine: the zones handed over, -1 without a table.
int32_t rec_zones_to_engine(const RecHost& h, const RecRun& r);
// Recognises the current page: 0, or -1 when the resolution was refused (the run stops) or
// the engine failed.
int32_t rec_run_page_with(const RecHost& h, const RecRun& r);
