// Joining close lines.
#include "engine/pageanalysis/layout_textlines.h"

#include "engine/pageanalysis/layout_blocks.h"
#include "engine/pageanalysis/layout_lines.h"

namespace {

constexpr int32_t kReachBelow = 16;  // rows below a line's bottom that are still visited
constexpr int32_t kTopSlack = 16;    // a line over another starts within this many rows of its top
constexpr int32_t kBelowSlack = 8;   // ... and this many rows below its bottom

}  // namespace

int32_t blk_merge_close_lines(const LayoutContext* ctx, int32_t e, RecordPool* lines, RecordPool* components) {
  if (!ctx || !ctx->params || !lines || !components) return 0;
  const int32_t tallest = ctx->params->max_line_height;
  for (int16_t r = pool_first(lines); r >= 0; r = pool_next(lines, r)) {
    bool joined = true;
    while (joined) {
      joined = false;
      for (int16_t s = pool_next(lines, r); s >= 0; s = pool_next(lines, s)) {
        const LineRecord* rl = lay_line(lines, r);
        const LineRecord* sl = lay_line(lines, s);
        if (sl->y0 - rl->y1 > kReachBelow) break;
        const int32_t gap = blk_gap(rl->x0, rl->x1, sl->x0, sl->x1);
        const bool over = gap == 0 && sl->y0 - rl->y0 < kTopSlack && sl->y0 - rl->y1 < kBelowSlack;
        const bool beside = 2 * gap < e && sl->y0 < rl->y1 && sl->y1 - rl->y1 < kReachBelow;
        if (sl->y1 - rl->y0 >= tallest || !(over || beside)) continue;
        for (int16_t c = sl->first; c >= 0;) {
          const int16_t next = lay_comp(components, c)->next_member;
          lay_line_add_component(lines, r, components, c);
          c = next;
        }
        pool_remove(lines, s);
        blk_line_height(lay_line(lines, r), components);
        joined = true;
        break;
      }
    }
  }
  return 0;
}
