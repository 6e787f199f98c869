// Reading order of the zones of a page: columns from a projection of the zones onto the
// horizontal axis, each zone placed in a column or marked as spanning several, zones
// side by side linked, and the columns walked left to right and top to bottom.
//
// Method: every zone's outline is scan-converted into bands (its inside intervals between
// consecutive edge rows). The area profile (ink-free columns of the zone cover) gives
// column boundaries at its valleys, first with a strict and then with a loose valley test;
// when neither finds a boundary, a gutter profile (the white space between zones standing
// side by side) decides. Zones that fit one column are read down their column; a zone that
// spans columns is read after the zones above it in every column it covers; zones side by
// side in one column are read left before right through left and right links.
//
// The unit of distance is u = 10 R / 30 pixels (100 at 300 dpi).
#pragma once
#include <cstdint>

#include "engine/base/record_pool.h"

// Writes the order number (reading position from 0) of every zone of `zones`, a list
// sorted by (top, left) in a frame `height` x `width` at `resolution` dpi. 0 (also for an
// empty list), or -1 when the working memory cannot be had (nothing written).
int32_t col_reading_order(const AllocatorTable* at, RecordPool* zones, RecordPool* edges, int32_t height,
                          int32_t width, int32_t resolution);
