// The table of per-segment stages the line reader drives (boundary chain, cutting, glyph
// pass). Each slot starts at the real routine where one is built and otherwise at a
// stand-in that fails cleanly, so a line with ink fails with its stage's report instead of
// reading nothing.
#include "engine/zonereader/zr_types.h"

namespace {

RecordPool* no_boundary_chain(const AllocatorTable*, const uint8_t*, const uint32_t*, int32_t, int32_t,
                              const WordSegment*, RecordPool*) {
  return nullptr;
}

int32_t no_cut_segment(const AllocatorTable*, GlyphBankSet*, ClassifierData*, DecisionContext*,
                       GlyphClassRequest*, const uint8_t*, const uint32_t*, int32_t, int32_t, const WordSegment*,
                       RecordPool*, RecordPool** out_candidates, int32_t*) {
  if (out_candidates) *out_candidates = nullptr;
  return -1;
}

int32_t no_glyph_pass(const AllocatorTable*, ZrGlyphCallback, void*, GlyphBankSet*, const uint32_t*, int32_t,
                      int32_t, RecordPool*, RecordPool*) {
  return -1;
}

const ZrSegmentStages kDefaults = {no_boundary_chain, no_cut_segment, no_glyph_pass};
ZrSegmentStages g_stages = kDefaults;

}  // namespace

ZrSegmentStages& zr_segment_stages() { return g_stages; }
const ZrSegmentStages& zr_segment_stages_defaults() { return kDefaults; }
void zr_segment_stages_reset() { g_stages = kDefaults; }
