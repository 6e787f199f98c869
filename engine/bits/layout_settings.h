// The settings of page analysis (LayoutParams) and the handle that carries them to the
// layout routines with the allocator and the recognition parameters (LayoutContext).
// Both are built by their caller for the length of one call and only read below it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/base/engine_types.h"

struct RecognitionParams;

// Twenty-one signed 16-bit settings, in this order.
struct LayoutParams {
  int16_t asian_layout;        // 1: vertical writing and the Asian paths are possible
  int16_t reduction;           // factor of the coarse layout image (4)
  int16_t size_limit;          // larger components are not characters (256)
  int16_t spare4;              // not read
  int16_t min_pixels;          // starting minimum pixel count of a labelled component
  int16_t component_limit;     // count threshold of the component filter (32)
  int16_t spare7;              // not read (8)
  int16_t max_line_height;     // taller lines and blocks are not text (324)
  int16_t asian_direction;     // set_param 51 (zone reader only)
  int16_t auto_orientation;    // run the page orientation test
  int16_t grey_document;       // document kind 8 or 9: grey variant of the line stage
  int16_t min_zone_side;       // smaller text zones are dropped
  int16_t smear_length;        // least ink of a text block kept by text/graphics separation
  int16_t picture_threshold;   // width threshold, least ruling length, flat split length
  int16_t table_detection;     // detect tables outside Asian layout
  int16_t preset_orientation;  // orientation assumed when the test is not run
  int16_t right_to_left;       // zones ordered as mirror images
  int16_t picture_method;      // 0 and 1: the gap-fill picture mask
  int16_t zone_reader_option;  // set_param 82 (zone reader only)
  int16_t smoothing_value;     // grey-row smoothing, 0 for none
  int16_t zone_layout_option;  // the zone reader's other layout road (zone reader only)
};
static_assert(sizeof(LayoutParams) == 42, "LayoutParams is 21 signed 16-bit fields");
static_assert(offsetof(LayoutParams, zone_layout_option) == 40, "last field at 40");

// The allocator, the run's recognition parameters and the settings, followed by two
// progress counters that the zone drivers own (page analysis does not use them).
struct LayoutContext {
  const AllocatorTable* alloc;
  const RecognitionParams* recognition;
  const LayoutParams* params;
  int16_t rows_done;
  int16_t rows_total;
};

// What the builders take from the engine instance.
struct LayoutInstanceValues {
  int32_t run_mode;            // set_param 56: 0 normal, 1 Asian, 2 right-to-left
  int32_t size_limit;          // instance value, default 256
  int32_t max_line_height;     // instance value, default 324
  int32_t zone_layout_option;  // instance value, default 0
  int32_t asian_direction;     // set_param 51 (0..2)
  int32_t auto_orientation;    // set_param 49 (0 or 1)
  int32_t document_kind;       // set_param 48
  int32_t fixed_level;         // set_param 39 (0 or 1)
  int32_t level_step;          // 4, or 8 once set_param 81 was given a non-zero value
  int32_t zone_reader_option;  // set_param 82 (0 or 1)
};

// The instance's defaults for the values without a set_param id, everything else 0.
LayoutInstanceValues lay_default_instance_values();

// The settings of automatic zoning and of a recognition run.
void lay_params_for_zoning(const LayoutInstanceValues* v, LayoutParams* out);
void lay_params_for_recognition(const LayoutInstanceValues* v, LayoutParams* out);
