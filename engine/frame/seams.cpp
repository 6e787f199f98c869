#include "engine/frame/seams.h"

namespace {

int32_t no_read_zones(LayoutContext*, SourceImage*, PageImage*, PageImage*, const uint8_t*, RecordPool*,
                      RecordPool*, RecordPool*, RecordPool*, RecordPool*, RecordPool** words, RecordPool** chars,
                      int32_t*) {
  if (words) *words = nullptr;
  if (chars) *chars = nullptr;
  return -1;
}
int32_t no_line_breaks(RecordPool*, int16_t) { return -1; }
int32_t no_asian(EngineInstance*) { return -1; }
int32_t no_asian_count(EngineInstance*, int16_t) { return -1; }
int32_t no_asian_alt(EngineInstance*, int16_t, int32_t, UCOD*, uint8_t*) { return -1; }
int32_t no_dec_control(DecisionContext*, int32_t, intptr_t, int32_t) { return -1; }
int32_t no_bitmap(int32_t, int32_t, int32_t, int32_t, int32_t, EngMemAllocFn, EngMemFreeFn, RowReader, void*,
                  int32_t, int32_t, int32_t, uint8_t** out, int32_t*) {
  if (out) *out = nullptr;
  return -1;
}
int32_t no_despeckle(const uint8_t*, int32_t, int32_t, int32_t, uint8_t*) { return -1; }
int32_t no_filter(ClassifierData*, uint8_t*) { return -1; }
int32_t no_data(ClassifierData*) { return -1; }
int32_t no_set(GlyphBankSet*) { return -1; }
int32_t no_alt_count(GlyphBankSet*, int16_t, int32_t*) { return -1; }
int32_t no_alt(GlyphBankSet*, int16_t, int32_t, UCOD*, uint8_t*) { return -1; }
int32_t no_split(GlyphBankSet*, DecisionContext*, const UCOD*, int16_t, int16_t*, int32_t*, int32_t*, int32_t*,
                 int32_t*) {
  return -1;
}

const RunSeams kDefaults = {
    no_read_zones, no_line_breaks, no_asian, no_asian_count, no_asian_alt, no_dec_control, no_bitmap,
    no_despeckle,  no_filter,      no_data,  no_data,        no_set,       no_set,         no_set,
    no_alt_count,  no_alt,         no_set,   no_set,         no_set,       no_split,
};

RunSeams g_seams = kDefaults;

}  // namespace

RunSeams& run_seams() { return g_seams; }
const RunSeams& run_seams_defaults() { return kDefaults; }
void run_seams_reset() { g_seams = kDefaults; }
