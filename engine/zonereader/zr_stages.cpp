// The table of per-segment stages the line reader drives: the boundary chain, the cutting
// pipeline and the glyph pass.
#include "engine/base/err.h"
#include "engine/zonereader/zr_cut.h"
#include "engine/zonereader/zr_glyph_pass.h"
#include "engine/zonereader/zr_types.h"

ZrSegmentStages& zr_segment_stages() {
  static ZrSegmentStages stages = zr_segment_stages_defaults();
  return stages;
}
const ZrSegmentStages& zr_segment_stages_defaults() {
  static const ZrSegmentStages defaults = {zr_build_boundary_chain, zr_cut_segment, zr_emit_segment_glyphs};
  return defaults;
}
void zr_segment_stages_reset() { zr_segment_stages() = zr_segment_stages_defaults(); }

int32_t zr_report(int32_t code) {
  err_report(kZrErrModule, kZrErrSeverity, code);
  return -1;
}
