// Page orientation test: is the page upright, upside down or turned a quarter?
//
// Method: the page's components are grouped into character-sized samples, spread over the
// page; each sample is cut out of the page rows and recognised four times, as it stands,
// turned half a turn and turned a quarter either way, with the zone reader and one
// adaptive glyph bank set per orientation. Each reading scores 0 (best) to 255 (nothing
// recognised); the orientation whose total leads the second best by more than 4096 wins
// as soon as it does. Asian pages are scored through the outside Asian recognizer; its
// binding is a stand-in that declines, so on Asian pages the test says so (a warning
// with code 1025) and takes the page as upright.
//
// Orientation numbers: 0 upright; 1 the page reads after a quarter turn counter-
// clockwise, 2 after half a turn, 3 after a quarter turn clockwise.
//
// Errors go to err_report with module 0x1AA0 and severity 0xC0: 19 grouping, 33 and 34
// the sample list, 311 a sample image, 312 a reading, 610 and 611 a turn, 1025 a bank set
// or the Asian recognizer, 1026 the classifier lock, 49 the zone reader, 145 memory.
#pragma once
#include <cstdint>

#include "engine/bits/bitimage.h"
#include "engine/pageanalysis/layout_records.h"
#include "engine/bits/layout_settings.h"

struct RecognitionParams;

// One sample: a group of components of character size (pool grow step 32).
struct OrientSample {
  int16_t prev, next;
  int16_t x0, x1, y0, y1;
  int16_t first;  // first member component, the rest through next_member
};

// The orientation 0..3 of a page (full-resolution rows, bytes per row) from its labelled
// components; 0 at once without components. -1 after a report. The components' owner and
// next-member links are -1 on return.
int32_t lay_orientation_test(const LayoutContext* ctx, const uint8_t* rows, int32_t width, int32_t bytes_per_row,
                             RecordPool* components);

// The image of a sample: the page words over its columns, its rows, halved at scale 2;
// every member's box ORed in from the page. 0, -1 for a scale other than 1 or 2, or -1
// after 145 (no image).
int32_t lay_render_sample(const AllocatorTable* at, int32_t scale, const uint8_t* rows, int32_t bytes_per_row,
                          const OrientSample* sample, RecordPool* components, BitImage** out);

// Adds to *total the mean bank score of the glyphs the zone reader finds in the image
// (255 without glyphs). 0, or -1 after 33 or 49.
int32_t lay_score_sample(const LayoutContext* ctx, const RecognitionParams* params, BitImage* image,
                         int32_t* total);

// Adds to *total the confidence sum of the outside Asian recognizer's first candidates
// (255 without a result). 0; 1 when the recognizer is not there (nothing added); -1 after
// 1025.
int32_t lay_score_sample_asian(const AllocatorTable* at, const BitImage* image, int32_t* total);
