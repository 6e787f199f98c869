// Word-space threshold of a line from its own gap histogram.
//
// Where no pitch is known, the gaps between neighbouring marks of a line are binned (bin
// width about 1/64 of the mark size), empty stretches of the histogram earn a bonus that
// grows with their length, the bins near half the size and near the valley of a coarse
// histogram get a bump, and, on lines of more than five cells, each bin is weighted by how
// plausible the mean word length it implies is. The best bin gives the threshold: a gap
// greater than it separates words. The same routine serves the components of a line
// image (before segmentation) and the recognised items of a text line (after it).
#pragma once
#include <cstdint>

#include "engine/base/record_pool.h"

// Threshold of a line of `count` marks: cells[i] characters per mark, gaps[i] the gap to
// mark i - 1 (gaps[0] unused; may be negative), size s in pixels, bin divisor q (64 for
// components, 48 for items). A mark of 0 cells adds its gap only.
int32_t zr_space_threshold(const int32_t* cells, const int32_t* gaps, int32_t count, int32_t size, int32_t q);

// A threshold t of a line moved up to the centre between its letter and word gaps: the
// median of the `count` gaps not above t and the median of those above it. Never below t,
// never above 2t, and t itself when either side is empty. The histogram's bin lies close
// above the letter gaps, where a loose gap beside a dot or bracket passes it. A few gaps
// above t but within twice the letter gap, below word spaces of three letter gaps or more
// with none between, are letter gaps: t first rises to twice the letter gap.
int32_t zr_space_threshold_centred(const int32_t* gaps, int32_t count, int32_t t);

// Threshold of a line of small print from the valley above its letter gaps: the most frequent
// of the `count` gaps (negative ones as 0) is the letter gap, and from it the counts are
// followed up while they fall; the first gap that is missing or no more frequent than the
// next one is the threshold (a gap greater than it separates words). -1 for fewer than 4 gaps.
int32_t zr_space_threshold_valley(const int32_t* gaps, int32_t count);

// The line's letter gap: the median of the `count` gaps not above t; 0 when there is none.
int32_t zr_space_letter_gap(const int32_t* gaps, int32_t count, int32_t t);

// The threshold over the LineComponents of a line (size: the typical height); each
// component counts (width + size - 1) / size cells. 12 for an empty list; -1 when the
// working arrays cannot be allocated (reported as 373).
int32_t zr_space_threshold_components(const AllocatorTable* at, RecordPool* components, int32_t size);
