// The slice reader of the zone reader's group reader: one slice of a line image read by the
// outside Asian recognizer, a character record per result.
#include <cstring>

#include "engine/asian/afe_chars.h"
#include "engine/base/err.h"
#include "engine/zonereader/zr_zones.h"

namespace {

constexpr int32_t kSliceResolution = 300;  // dpi the slice reader tells the recognizer

}  // namespace

int32_t zr_asian_slice_chars(const AllocatorTable* at, RecordPool* chars, const uint8_t* image, int32_t rows,
                             int32_t words, int32_t slice_x, int32_t slice_width) {
  int32_t vertical = 0, lines = 0, count = 0;
  AsianResult* results = nullptr;
  if (afe_recognize_lines(at, nullptr, 0, 0, image, words * 32, rows, slice_x, 0, slice_x + slice_width - 1,
                          rows - 1, kSliceResolution, 0, &vertical, &lines, kAfeCapacityRecords, &count,
                          &results) < 0) {
    err_report(kZoneErrModule, kSevError, kZoneErrAsianRecognizer);
    return -1;
  }
  AsianResult* r = afe_result_first(results);
  int16_t prev = -1;
  for (int32_t i = 0; i < count; ++i, r = afe_result_next(r)) {
    const int16_t n = pool_insert(chars, kPoolAppend);
    if (n < 0) {
      afe_results_free(at, results);
      err_report(kZoneErrModule, kSevError, kZoneErrRecordAdd);
      return -1;
    }
    CharRecord* c = static_cast<CharRecord*>(pool_item(chars, n));
    afe_fill_char(c, n, r, 0, 0);
    if (prev >= 0) {
      const int32_t gap = c->x0 - static_cast<const CharRecord*>(pool_item(chars, prev))->x1;
      c->gap = static_cast<int16_t>(gap > 0 ? gap : 0);
    }
    prev = n;
  }
  afe_results_free(at, results);
  return 0;
}
