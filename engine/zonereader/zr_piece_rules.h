// Piece rules: neighbouring pieces of a cut segment that together form one character the
// cutter broke apart. Each rule looks at the first candidates of the pieces after a
// boundary (their readings and row ranges) and at the span they cover: a percent sign from
// o, / and o; i and ï from a stroke and dots; colon and semicolon; the Cyrillic ы from ь and
// a stroke; Greek capitals with tonos from an apostrophe and a capital; double quotes and
// guillemets from two apostrophes or angle brackets; ď, ť and ľ from a letter and an
// apostrophe. A rule only tests readings whose characters the run's filter allows (with
// look-alikes). Spans whose image with margins would pass 256 words are never joined.
#pragma once
#include <cstdint>

#include "engine/base/record_pool.h"
#include "engine/zonereader/bank_entries.h"

constexpr UCOD kStrokeCode = 1;  // a vertical stroke not yet read as I, l or 1

// 1 and the index of the first reading that is exactly `code` (or exactly `a`, `b`); else 0.
int32_t zr_cand_find_code(const GlyphCandidates* c, UCOD code, int32_t* index);
int32_t zr_cand_find_pair(const GlyphCandidates* c, UCOD a, UCOD b, int32_t* index);

// Rules over the pieces after boundary b (piece k: the first candidate of the k-th
// boundary from b). -1 when too few pieces follow b.
// 1 when pieces 0, 1 and 2 form one character (% or ï), else 0.
int32_t zr_triple_rule(RecordPool* boundaries, int16_t b, RecordPool* candidates);
// 1 when pieces 0 and 1 form one character (%, i, ï, ы, :, ;), else 0.
int32_t zr_pair_rule_char(RecordPool* boundaries, int16_t b, RecordPool* candidates);
// 1 when pieces 0 and 1 should be read joined (broken capitals and digits, badly read
// pieces), else 0.
int32_t zr_pair_rule_join(RecordPool* boundaries, int16_t b, RecordPool* candidates);
// Adds (or refreshes) the candidate spanning pieces 0 and 1 read as ы or a tonos capital:
// 1 when made, 0 when no rule applies, -1 also when the record could not be inserted.
int32_t zr_pair_rule_span(RecordPool* boundaries, int16_t b, RecordPool* candidates);
// Adds to the merged candidate of pieces 0 and 1 the reading of a double quote, a guillemet
// or a caron letter: 1 when added, 0 when no rule applies. `line_height` (0 unknown) tells
// a guillemet's chevrons, read as brackets, from real brackets.
int32_t zr_pair_rule_quotes(RecordPool* boundaries, int16_t b, RecordPool* candidates, int16_t merged,
                            int32_t line_height);
