// The classifier's per-glyph request and answer records.
#pragma once
#include <cstdint>
#include <cstring>

#include "engine/base/engine_types.h"

// Option flags of a request.
constexpr uint8_t kReqCrossPlane = 0x02;  // grey matcher compares on the cross plane
constexpr uint8_t kReqAccentSplit = 0x10;
constexpr uint8_t kReqDeslant = 0x20;

// The per-line request the zone reader builds and hands with every glyph.
struct GlyphClassRequest {
  uint8_t options;
  uint16_t table_flags;  // written before each font table is matched
  int16_t kind;          // font-table kind: 0 main, 4 marks, 8 wide, 16, 32
  int16_t variant;       // written with the table's variant
  int16_t tree_budget;   // class-tree budget (the grey matcher scales it by 128)
  int16_t grey_mode;     // nonzero for grey documents
  int16_t resolution;
  int16_t spacing_mode;
  int16_t pitch;
  int16_t field_mode;
  int16_t extra;         // written with the table's extra value
  int16_t size_hint;
};

constexpr int32_t kResultAlts = 8;
constexpr int32_t kResultCodes = 64;

// The classifier's answer for one glyph: up to 8 alternatives, texts one after another.
struct GlyphResult {
  int32_t count;
  UCOD text[kResultCodes];
  int32_t offset[kResultAlts];
  int32_t score[kResultAlts];  // 0 best .. 255 rejected; score[0] is 255 when count is 0
  int32_t style_a[kResultAlts];
  int32_t style_b[kResultAlts];
  int32_t extent[kResultAlts];
};

inline void cls_result_clear(GlyphResult* r) {
  r->count = 0;
  r->text[0] = 0;
  r->score[0] = 255;
}

// The request for one isolated glyph of a 300 dpi page, with the accent split: what the data
// generator's probes, the classifier benchmark and the cross-build test all ask with.
inline GlyphClassRequest cls_isolated_glyph_request() {
  GlyphClassRequest q;
  std::memset(&q, 0, sizeof(q));
  q.options = kReqAccentSplit;
  q.tree_budget = 2;
  q.size_hint = 30;
  q.resolution = 300;
  return q;
}
