// Binding of the outside Asian recognizer ("ov_fe.dll"): loading and unloading, one wrapper per
// entry point, the line-by-line run over one image region, and the accessors of the 52-byte
// result records the recognizer writes. One process-wide state: the library handle and the
// eight entry points, all null while nothing is loaded. The library itself is opened through
// a small table of operations (the platform's by default; tests put their own).
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/base/engine_types.h"

// One recognised character as the recognizer writes it; records follow every 52 bytes.
struct AsianResult {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
  uint8_t unused16;
  uint8_t attr;       // bit 0 underlined, bit 1 the line ends here, bit 2 a break follows
  int8_t alt_count;   // candidates, trusted only up to 5
  uint8_t unused19;
  uint16_t codes[6];  // code-page codes, best first
  int32_t confidence[5];
};
static_assert(sizeof(AsianResult) == 52, "the recognizer's record is 52 bytes");
static_assert(offsetof(AsianResult, attr) == 17 && offsetof(AsianResult, alt_count) == 18 &&
                  offsetof(AsianResult, codes) == 20 && offsetof(AsianResult, confidence) == 32,
              "the recognizer's field offsets");

constexpr int32_t kAfeMaxAlternatives = 5;
constexpr int32_t kAfeCapacityRecords = 2048;  // result records the engine collects per call

// The entry points of the outside library.
typedef int32_t (*AfeInitializeFn)(const char*, const char*, const char*, const char*);
typedef int32_t (*AfeLineSegmentFn)(int32_t* mode, const uint8_t* bits, int32_t width, int32_t height, int32_t left,
                                    int32_t top, int32_t right, int32_t bottom, int32_t dpi, int32_t* line_count);
typedef int32_t (*AfeIntFn)(int32_t);
typedef int32_t (*AfeGetResultFn)(int32_t capacity, int32_t* count, AsianResult* results);
typedef int32_t (*AfeVoidFn)();

// How the library is opened: open answers a handle or null, symbol an address or null.
typedef void (*AfeProc)();
struct AfeLibraryOps {
  void* (*open)();
  AfeProc (*symbol)(void* library, const char* name);
  void (*close)(void* library);
};
// The platform's operations (on Windows "ov_fe.dll" from the engine's own folder; elsewhere
// there is no library).
const AfeLibraryOps* afe_platform_library_ops();
// Puts ops (null: the platform's) in place; answers the previous ones.
const AfeLibraryOps* afe_set_library_ops(const AfeLibraryOps* ops);

// Loads once, looks up the entry points, answers initialize's result; -1 no library, -2 an
// entry point missing (the library is then released).
int32_t afe_load(const char* s1, const char* s2, const char* s3, const char* s4);
// 1 when not loaded, else the exit entry point's result after releasing the library.
int32_t afe_unload();
// 0 when afe_unload answered 0, else -1.
int32_t afe_release();
bool afe_loaded();

// The entry points; 1 when nothing is loaded.
int32_t afe_linesegment(int32_t* mode, const uint8_t* bits, int32_t width, int32_t height, int32_t left, int32_t top,
                        int32_t right, int32_t bottom, int32_t dpi, int32_t* line_count);
int32_t afe_one_line(int32_t line);
int32_t afe_post(int32_t value);
int32_t afe_post_last(int32_t value);
int32_t afe_get_result(int32_t capacity, int32_t* count, AsianResult* results);
int32_t afe_get_lang_type();
// The language type 1..4, -1 for another answer; while nothing is loaded the declining
// wrapper's 1 stands (Simplified Chinese).
int32_t afe_lang_type();

// Segments the region (inclusive) into lines, reads them one by one with progress from
// progress_start in steps of the region's height / lines, and collects at most capacity
// results into a block of the allocator (*results; null unless 0 is answered with lines).
// 0 done, 1 stopped by the progress callback, -1 failure. The result count is clamped to
// 0..capacity.
int32_t afe_recognize_lines(const AllocatorTable* at, ProgressCallback progress, int32_t progress_start,
                            int32_t progress_total, const uint8_t* bits, int32_t width, int32_t height, int32_t left,
                            int32_t top, int32_t right, int32_t bottom, int32_t dpi, int32_t line_mode,
                            int32_t* vertical, int32_t* line_count, int32_t capacity, int32_t* result_count,
                            AsianResult** results);
int32_t afe_results_free(const AllocatorTable* at, AsianResult* results);

AsianResult* afe_result_first(AsianResult* results);
AsianResult* afe_result_next(AsianResult* record);
// The candidate count clamped to 0..5.
int32_t afe_result_alt_count(const AsianResult* record, int32_t* count);
// Candidate k converted with the current language's code page, its confidence / 4096 capped at
// 255; -1 when k is outside the candidates or the language type is not 1..4.
int32_t afe_result_alternative(const AsianResult* record, int32_t k, UCOD* code, int32_t* confidence);
int32_t afe_result_code(const AsianResult* record, UCOD* code);
int32_t afe_result_box(const AsianResult* record, int16_t* x0, int16_t* x1, int16_t* y0, int16_t* y1);
int32_t afe_result_attr_bit0(const AsianResult* record);
int32_t afe_result_attr_bit1(const AsianResult* record);
int32_t afe_result_attr_bit2(const AsianResult* record);
