// Columns of a zone rebuilt as tab stops: which gaps of a line are tab gaps, how tab gaps of
// several lines group into left- or right-aligned columns, and the stop of each kept gap.
//
// Method: per line a gap limit from its blank and letter gaps and mean widths marks the wide
// blank gaps as tabs. One TabGap record per marked gap then carries the text run that follows
// the gap; runs whose left ends (or right ends) lie within one tolerance across the block form
// groups. Groups that too few gaps of a line share are pruned, lone gaps stay only when wide,
// and the largest groups win in turn, giving left stops at the run starts or right stops at
// the run ends. Lines far from the zone's edge beside tabbed lines get a tab at their start.
#pragma once
#include <cstdint>

#include "app/output/layout_rebuild.h"

struct TabGap {
  uint16_t run_right;
  uint16_t run_left;
  uint16_t line;
  uint16_t gap;
  uint16_t tolerance;
  uint16_t left_group;   // 0 none
  uint16_t right_group;  // 0 none
  uint16_t own_number;   // the record's index
  int16_t reserved[2];
  uint32_t done;         // bit 0: the gap was unmarked
};
static_assert(sizeof(TabGap) == 24, "one TabGap record is 24 bytes");

// The gap limit of one line (its mean_char_width and mean_advance set): wider blank gaps are tabs.
int32_t tab_gap_limit(const LayoutLine& line);
// Tab gaps of the block's first `lines` lines, their stops across the block, and the
// neighbour tabs. Without memory for the records the lines keep their tab gaps without stops.
void tab_find_stops(const LayoutWriter* w, LayoutBlock* b, int32_t lines);
