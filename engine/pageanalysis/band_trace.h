// Band path tracing for the line band separator (band_separate.h): once the text line is
// chosen, with white region b above it and b + 1 below it, one path is traced through
// each region from one end of the band to the other, and the path's row at every byte
// column becomes the upper or lower limit of the band.
//
// Method: per sample column the middle of the tallest run of white rows in the region
// gives an anchor segment; a start segment is chosen among the anchors at the band's
// ends; from it the trace follows gap segments that a white channel connects (anchors
// first, then neighbours in segment order), jumps to a near segment where none connects,
// and where nothing is near walks through the lightest bytes to the edge.
//
// Also the types that the separator and the tracer share.
#pragma once
#include <cstdint>

#include "engine/pageanalysis/band_separate.h"

// One wide white gap of a row. Positions count byte columns from the row's right end.
struct BandSegment {
  int16_t position;  // first byte column of the gap
  int16_t length;    // byte columns
  int16_t row;
  int16_t piece;     // its white piece, -1 none
};

constexpr int32_t kBandMaxSegments = 512;
constexpr int32_t kBandMaxPieces = 512;
constexpr int32_t kBandMaxSamples = 9;
constexpr int32_t kBandRegionRows = 10;

// What the tracer needs of the separator's analysis.
struct BandWork {
  BandContext* ctx;
  const BandSegment* seg;  // in the order found: by row, then by position
  int32_t segments;
  int32_t samples;                    // S
  int32_t w[kBandMaxSamples];         // sample positions
  int32_t E[kBandRegionRows][kBandMaxSamples];  // top row of white region r at sample k, -1 none
  int32_t F[kBandRegionRows][kBandMaxSamples];  // bottom row
  int32_t mean_regions;               // O
  const int32_t* region_count;        // regions counted at each position
};

constexpr int32_t kBandTowardZero = -1;   // towards position 0 (the row's right end)
constexpr int32_t kBandTowardLarger = 1;  // towards larger positions

// Traces both limits around the line between white regions b and b + 1 (the lower one
// only when b + 1 < n, the number of region rows).
void band_trace_limits(const BandWork& work, int32_t b, int32_t n);

// Traces one path from segment `start` in `direction`, raising the upper limits (upper)
// or lowering the lower ones.
void band_trace(const BandWork& work, const int32_t* anchors, int32_t start, int32_t direction, bool upper);

// The column where a white channel of ceil(row distance / 8) byte columns joins the rows
// of segments a and c, scanning in `direction` from `bound` (clipped to the segments);
// -1 when none. Segments in one row never connect.
int32_t band_connect(const BandWork& work, const BandSegment& a, const BandSegment& c, int32_t direction,
                     int32_t bound);
