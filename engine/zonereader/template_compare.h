// Template comparison: the count of significant differences between a probe glyph and a
// bank entry at one relative alignment. Outline noise, specks and one-pixel shifts do not
// count; which differences do is chosen by the template measure of the comparison
// settings (1 thick differences, 2 differences where both glyphs are stable, 3 crossings
// of strokes with gaps, or for rows of several words mask-supported differences).
#pragma once
#include <cstdint>

#include "engine/zonereader/glyph_shape.h"

// horizontal: 1 none, 0 the probe moved one pixel right, 2 the entry moved right.
// vertical: 1 none, 0 the probe moved one row up, 2 the entry moved one row up.
// The count is exact up to `limit`; a larger value only says the limit was passed. In
// split mode 1 (piece members) any significant difference gives limit + 1. `scratch`
// holds at least (larger rows) x (larger words) words. 0, or -1 after a report.
int32_t gm_template_diff(int32_t limit, int32_t horizontal, int32_t vertical, const uint32_t* probe,
                         const uint32_t* probe_mask, const GlyphShape* ps, const uint32_t* entry,
                         const uint32_t* entry_mask, const GlyphShape* es, uint32_t* scratch, int32_t* count);
