// A second look at a wide glyph for the letters two letters wide (Œ œ Æ æ).
//
// The class tree charges a glyph's cost map cell by cell along each reference's road, and a
// joined pair of letters drawn in a face unlike the references' leaves every such road
// overrun: no class of those names is offered at all, while their detailed comparison reads
// the glyph well. The look compares the glyph with those names' references alone, without
// their tree costs, and merges what it reads into the answers.
#pragma once
#include <cstdint>

#include "engine/classifier/classdata.h"
#include "engine/classifier/glyph_request.h"

// True when `code` is one of the wide letters the look offers.
bool cls_is_wide_letter(UCOD code);

// Whether a reading of a glyph H x W asks for the look: the glyph is wide (its width at
// least `kWideAspect` tenths of its height) and its reading is empty, poor (first score
// above kClsGoodScore) or holds a wide letter among its first three answers (the pairs read
// one another: æ œ).
constexpr int32_t kWideAspect = 13;
bool cls_wants_wide_look(const GlyphResult* r, int32_t h, int32_t w);

// The look on the packed glyph at the grid GH x GW of the main tables: the wide letters the
// character filter allows, matched without tree costs, merged into `result` by score. Off
// when the mark settling is off (the generator's probes). 0, or -1 when a table match fails.
int32_t cls_look_for_wide_letters(ClassifierData* data, GlyphClassRequest* req, int32_t gh, int32_t gw,
                                  const uint32_t* bits, int32_t h, int32_t w, GlyphResult* result);
