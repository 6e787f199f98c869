// Binding of the outside Asian recognizer: the process-wide library state, the wrappers that
// decline with 1 while nothing is loaded, the line-by-line run and the result accessors. The
// counts the recognizer writes are clamped to the records and slots the engine supplied.
#include "engine/asian/afe_binding.h"

#include <algorithm>

#include "engine/asian/afe_codepage.h"
#include "engine/base/record_pool.h"

namespace {

constexpr int32_t kNotLoaded = 1;
constexpr int32_t kNoLines = 5;
constexpr int32_t kVerticalMode = 2;
constexpr int32_t kPostValue = 3;
constexpr int32_t kConfidenceUnit = 4096;

struct Binding {
  void* library = nullptr;
  AfeInitializeFn initialize = nullptr;
  AfeLineSegmentFn linesegment = nullptr;
  AfeIntFn one_line = nullptr;
  AfeIntFn post = nullptr;
  AfeIntFn post_last = nullptr;
  AfeGetResultFn get_result = nullptr;
  AfeVoidFn exit = nullptr;
  AfeVoidFn lang_type = nullptr;
};

Binding g_afe;
const AfeLibraryOps* g_ops = nullptr;

const AfeLibraryOps* ops() { return g_ops ? g_ops : afe_platform_library_ops(); }

template <typename Fn>
bool look_up(void* library, const char* name, Fn* out) {
  *out = reinterpret_cast<Fn>(ops()->symbol(library, name));
  return *out != nullptr;
}

void forget() { g_afe = Binding{}; }

}  // namespace

const AfeLibraryOps* afe_set_library_ops(const AfeLibraryOps* next) {
  const AfeLibraryOps* previous = ops();
  g_ops = next;
  return previous;
}

int32_t afe_load(const char* s1, const char* s2, const char* s3, const char* s4) {
  if (!g_afe.library) g_afe.library = ops()->open();
  if (!g_afe.library) return -1;
  void* lib = g_afe.library;
  // Every entry point is looked up, also after a missing one.
  int32_t found = 0;
  found += look_up(lib, "ov_fe_ocr_initialize", &g_afe.initialize) ? 1 : 0;
  found += look_up(lib, "ov_fe_ocr_linesegment", &g_afe.linesegment) ? 1 : 0;
  found += look_up(lib, "ov_fe_ocr_1line", &g_afe.one_line) ? 1 : 0;
  found += look_up(lib, "ov_fe_ocr_post", &g_afe.post) ? 1 : 0;
  found += look_up(lib, "ov_fe_ocr_post_last", &g_afe.post_last) ? 1 : 0;
  found += look_up(lib, "ov_fe_ocr_get_result", &g_afe.get_result) ? 1 : 0;
  found += look_up(lib, "ov_fe_ocr_exit", &g_afe.exit) ? 1 : 0;
  found += look_up(lib, "ov_fe_get_lang_type", &g_afe.lang_type) ? 1 : 0;
  const bool all = found == 8;
  if (!all) {
    ops()->close(lib);
    forget();
    return -2;
  }
  return g_afe.initialize(s1, s2, s3, s4);
}

int32_t afe_unload() {
  if (!g_afe.library) return kNotLoaded;
  const int32_t r = g_afe.exit ? g_afe.exit() : kNotLoaded;
  ops()->close(g_afe.library);
  forget();
  return r;
}

int32_t afe_release() { return afe_unload() == 0 ? 0 : -1; }

bool afe_loaded() { return g_afe.library != nullptr; }

int32_t afe_linesegment(int32_t* mode, const uint8_t* bits, int32_t width, int32_t height, int32_t left, int32_t top,
                        int32_t right, int32_t bottom, int32_t dpi, int32_t* line_count) {
  if (!g_afe.linesegment) return kNotLoaded;
  return g_afe.linesegment(mode, bits, width, height, left, top, right, bottom, dpi, line_count);
}
int32_t afe_one_line(int32_t line) { return g_afe.one_line ? g_afe.one_line(line) : kNotLoaded; }
int32_t afe_post(int32_t value) { return g_afe.post ? g_afe.post(value) : kNotLoaded; }
int32_t afe_post_last(int32_t value) { return g_afe.post_last ? g_afe.post_last(value) : kNotLoaded; }
int32_t afe_get_result(int32_t capacity, int32_t* count, AsianResult* results) {
  return g_afe.get_result ? g_afe.get_result(capacity, count, results) : kNotLoaded;
}
int32_t afe_get_lang_type() { return g_afe.lang_type ? g_afe.lang_type() : kNotLoaded; }

int32_t afe_lang_type() {
  const int32_t t = afe_get_lang_type();  // 1 while nothing is loaded
  return t >= kAfeLangFirst && t <= kAfeLangLast ? t : -1;
}

int32_t afe_recognize_lines(const AllocatorTable* at, ProgressCallback progress, int32_t progress_start,
                            int32_t progress_total, const uint8_t* bits, int32_t width, int32_t height, int32_t left,
                            int32_t top, int32_t right, int32_t bottom, int32_t dpi, int32_t line_mode,
                            int32_t* vertical, int32_t* line_count, int32_t capacity, int32_t* result_count,
                            AsianResult** results) {
  *vertical = 0;
  *results = nullptr;
  *line_count = *result_count = 0;
  int32_t mode = line_mode;
  int32_t lines = 0;
  const int32_t seg = afe_linesegment(&mode, bits, width, height, left, top, right, bottom, dpi, &lines);
  if (seg == kNoLines || (seg == 0 && lines <= 0)) return 0;
  if (seg != 0) return -1;
  *line_count = lines;
  if (mode == kVerticalMode) *vertical = 1;
  const int32_t step = (bottom - top + 1) / lines;
  for (int32_t i = 0; i < lines; ++i) {
    if (afe_one_line(i) != 0 || afe_post(kPostValue) != 0) return -1;
    progress_start += step;
    if (progress && progress(1, progress_start, progress_total) < 0) return 1;
  }
  if (afe_post_last(kPostValue) != 0 || capacity <= 0) return -1;
  auto* block = static_cast<AsianResult*>(eng_block_alloc(at, capacity * static_cast<int32_t>(sizeof(AsianResult))));
  if (!block) return -1;
  int32_t count = 0;
  if (afe_get_result(capacity, &count, block) != 0) {
    eng_block_free(at, block);
    return -1;
  }
  *result_count = std::clamp(count, 0, capacity);
  *results = block;
  return 0;
}

int32_t afe_results_free(const AllocatorTable* at, AsianResult* results) {
  if (results) eng_block_free(at, results);
  return 0;
}

AsianResult* afe_result_first(AsianResult* results) { return results; }
AsianResult* afe_result_next(AsianResult* record) { return record + 1; }

int32_t afe_result_alt_count(const AsianResult* record, int32_t* count) {
  *count = std::clamp<int32_t>(record->alt_count, 0, kAfeMaxAlternatives);
  return 0;
}

int32_t afe_result_alternative(const AsianResult* record, int32_t k, UCOD* code, int32_t* confidence) {
  int32_t count = 0;
  afe_result_alt_count(record, &count);
  const int32_t page = afe_lang_codepage(afe_lang_type());
  if (k < 0 || k >= count || page == 0) return -1;
  *code = afe_code_to_ucod(page, record->codes[k]);
  *confidence = std::clamp(record->confidence[k] / kConfidenceUnit, 0, 255);
  return 0;
}

int32_t afe_result_code(const AsianResult* record, UCOD* code) {
  const int32_t page = afe_lang_codepage(afe_lang_type());
  if (page == 0) return -1;
  *code = afe_code_to_ucod(page, record->codes[0]);
  return 0;
}

int32_t afe_result_box(const AsianResult* record, int16_t* x0, int16_t* x1, int16_t* y0, int16_t* y1) {
  *x0 = static_cast<int16_t>(record->left);
  *x1 = static_cast<int16_t>(record->right);
  *y0 = static_cast<int16_t>(record->top);
  *y1 = static_cast<int16_t>(record->bottom);
  return 0;
}

int32_t afe_result_attr_bit0(const AsianResult* record) { return record->attr & 1; }
int32_t afe_result_attr_bit1(const AsianResult* record) { return (record->attr >> 1) & 1; }
int32_t afe_result_attr_bit2(const AsianResult* record) { return (record->attr >> 2) & 1; }
