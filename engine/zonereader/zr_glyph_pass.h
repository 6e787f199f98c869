// The glyph pass of a word segment: walks the path the lattice chose, crops each chosen
// candidate, halves it until it fits the glyph banks (at most 120 rows and 256 words with
// its margins), looks it up in the banks or adds it there (which gives it a class id), and
// reports it through the line's glyph callback. A reading with "rn" also offers "m" before
// the glyph is learnt, since the two are often cut apart wrongly.
#pragma once
#include <cstdint>

#include "engine/zonereader/bank_entries.h"
#include "engine/zonereader/zr_cut.h"
#include "engine/zonereader/zr_types.h"

struct GlyphBankSet;

constexpr int32_t kZrErrBankAdd = 781;
constexpr int32_t kZrErrCallback = 1558;
constexpr int32_t kZrErrCropSpan = 1616;

// 0; -1 after a report (373, 777, 781, 1558, 1616), or without one when the chosen path
// names a boundary without a candidate for it. `banks` may be null (class ids -1).
int32_t zr_emit_segment_glyphs(const AllocatorTable* at, ZrGlyphCallback callback, void* context,
                               GlyphBankSet* banks, const uint32_t* image, int32_t rows, int32_t words,
                               RecordPool* boundaries, RecordPool* candidates);
// Adds, for each reading holding `p`, the reading with its first `p` replaced by `q` (score
// + 1). 0.
int32_t zr_add_rn_as_m(GlyphCandidates* cands, const UCOD* p, const UCOD* q);
