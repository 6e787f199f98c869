// The second look at dense graphic zones: a block of white text on a black background is
// mostly black, so the first zoning pass takes it for a picture. Every graphic zone larger
// than the size limit in both directions whose black pixels fill more than two thirds of
// its ink span is laid out again as white on black; when the text found covers more than a
// third of the ink span, the graphic zone is replaced by the text and table zones found,
// whose cells, lines and components are copied into the page's lists (lines marked as
// white on black).
//
// Errors go to err_report with module 0x1AA0: 33, 34 lists and records, 339 sorting,
// 358 an outline copy, 359 children, 360 components, 370 the layout, 373 turning,
// 582 the zone area, 583 the zone ink.
#pragma once
#include <cstdint>

#include "engine/base/record_pool.h"
#include "engine/bits/bitimage.h"
#include "engine/bits/layout_settings.h"

int32_t az_split_text_zones(const LayoutContext* ctx, int32_t orientation, const BitImage* page, RecordPool* zones,
                            RecordPool* edges, RecordPool* cells, RecordPool* lines, RecordPool* components);
