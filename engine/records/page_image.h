// The page records the run hands to page analysis and the zone reader: the parameters of
// one zone-reading run, the 1-bit page and the grey or colour host buffer it came from.
#pragma once
#include "engine/base/engine_types.h"

struct ClassifierData;
struct DecisionContext;
struct GlyphBankSet;

// The parameter record of one zone-reading run.
struct RecognitionParams {
  ProgressCallback progress;
  ClassifierData* classifier_data;
  uint8_t* filter;
  int16_t resolution;
  int32_t spacing_mode;      // 0 fixed, 1 proportional, 2 automatic
  int32_t pitch;             // pixels, 0 when not given
  int32_t recognition_mode;  // document kind 0..255
  int32_t field_mode;
  int16_t instance_value;
  int16_t inverted_group;
  int16_t score_limit;
  int16_t score_margin;
  DecisionContext* decision;
  GlyphBankSet* banks;
};

// The page-analysis settings of a run and the context that carries them (LayoutParams,
// LayoutContext) are page analysis' own records.

// A 1-bit page: rows top first, bit 7 of a byte the leftmost pixel, 1 black.
struct PageImage {
  uint8_t* bits;
  int32_t rows;
  int32_t columns;
  int32_t bytes_per_row;
  int32_t resolution;
};

// A grey or colour host buffer (set_param 5) as the memory row reader reads it; all zero
// for the other sources.
struct SourceImage {
  const uint8_t* buffer;
  uint16_t rows;
  uint16_t columns;
  int16_t stride;
  uint16_t resolution;
  uint16_t kind;            // 1 grey, 2 BGR (swapped to RGB), 3 RGB
  uint16_t bytes_per_pixel;
  uint16_t counter;         // next row
};
