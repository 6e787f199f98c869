// Hand-made layout records for the zone-reading tests: lines and components with only the
// fields the line reading looks at.
#pragma once
#include <cstdint>
#include <cstring>

#include "engine/pageanalysis/layout_records.h"
#include "engine/zonereader/zr_zones.h"

namespace zrtest {

// A new empty line after `prev` (-1 for the first) of typical height h.
inline int16_t add_line(RecordPool* lines, int16_t prev, int32_t h) {
  const int16_t l = pool_insert(lines, kPoolAppend);
  LineRecord* rec = static_cast<LineRecord*>(pool_item(lines, l));
  std::memset(reinterpret_cast<uint8_t*>(rec) + sizeof(PoolLinks), 0, sizeof(LineRecord) - sizeof(PoolLinks));
  rec->x0 = rec->y0 = 32767;
  rec->first = rec->last = rec->next_line = rec->owner = -1;
  rec->prev_line = prev;
  rec->typical_height = int16_t(h);
  if (prev >= 0) static_cast<LineRecord*>(pool_item(lines, prev))->next_line = l;
  return l;
}

// A component of box x0..x1, y0..y1 and two-line byte `mark`, added to line l.
inline int16_t add_component(RecordPool* lines, int16_t l, RecordPool* comps, int32_t x0, int32_t x1, int32_t y0,
                             int32_t y1, uint8_t mark = 0) {
  const int16_t c = pool_insert(comps, kPoolAppend);
  ComponentBox* b = static_cast<ComponentBox*>(pool_item(comps, c));
  std::memset(reinterpret_cast<uint8_t*>(b) + sizeof(PoolLinks), 0, sizeof(ComponentBox) - sizeof(PoolLinks));
  b->x0 = int16_t(x0), b->x1 = int16_t(x1), b->y0 = int16_t(y0), b->y1 = int16_t(y1);
  b->mark = mark;
  b->first_run = -1;
  b->link = b->owner = b->next_member = -1;
  return zr_line_add_shifted(0, lines, l, comps, c) == 0 ? c : int16_t(-1);
}

}  // namespace zrtest
