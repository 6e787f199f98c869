// Variant readings of elements. The decision data gives many codes a list of
// variants, the codes one shape may stand for (the stroke code 1 for 'I', 'l' and '1',
// the g/9 code 2, 'O' for '0' ...); an element's text therefore has several readings, one
// per combination of its codes' variants (mixed radix, first code least significant), or,
// for an element with a shortlist, the shortlisted alternatives and their variants. This
// file counts and builds those readings under a class filter (0 any, 28 letters, 32
// digits); the word-level readings are in engine/wordcorrect/variant_readings.h.
//
// A variant entry (decision data) is read as: flag word (bit 15 active after the run's
// character set was applied, low four bits the entry's kind, 1 for the stroke code),
// variant count n, six order slots (offsets from the flag word, 0 unused), n codes. A code
// has variants when its entry is active with a non-zero kind and a used slot; its
// variants are the codes its used slots point at, in slot order. The entry of kind 1 (the
// stroke code) is the "single-variant" entry the shortlist and stroke rules single out.
#pragma once
#include <cstdint>

#include "engine/decision/dec_state.h"
#include "engine/decision/word_buffer.h"

// Variant readings of an element's current text.
struct VariantRequest {
  UCOD* out;        // 192 codes
  int32_t n;        // reading number
  UCOD substitute;  // 31: none
  int32_t filter;   // class filter: 0 any, 28 letters, 32 digits
  int32_t alt_used;  // out: the alternative used
  int32_t obs_count; // out: its observation count
};

constexpr int32_t kVariantMax = 6;         // order slots of an entry
constexpr int32_t kWordVariantLimit = 10000;
constexpr int32_t kFilterLetters = 28;
constexpr int32_t kFilterDigits = 32;

// The usable variants of code c (at most six), in slot order; their number. The reading
// family treats Cyrillic pe as having none while a Cyrillic lexicon is attached.
int32_t alt_code_variants(DecisionContext* ctx, UCOD c, UCOD* out, bool reading_family);
// 1 when the code's entry is active with kind 1 (the stroke code's entry).
int32_t alt_single_variant_entry(DecisionContext* ctx, UCOD c);
// Class of a text: 28 letters without digit, 32 with a digit, else 0.
int32_t alt_text_class(DecisionContext* ctx, const UCOD* text);

int32_t alt_shortlist_variant_count(DecisionContext* ctx, uint8_t* e, int32_t* total, int32_t* has, int32_t spare,
                                    int32_t filter);
int32_t alt_shortlist_reading(DecisionContext* ctx, uint8_t* e, VariantRequest* req);
int32_t alt_stroke_or_round(DecisionContext* ctx, uint8_t* e);
int32_t alt_several_observed(DecisionContext* ctx, uint8_t* e, int32_t* sum);
int32_t alt_match_dotted_i(DecisionContext* ctx, uint8_t* e, UCOD* text);

// One reading of a shortlist with its dotted-I match length.
struct ShortlistReading {
  UCOD text[kCellTextSize];
  int32_t dotted_match;
};
constexpr int32_t kShortlistReadingsMax = 32;
// Readings of the shortlist into out (room for kShortlistReadingsMax); their number.
int32_t alt_shortlist_readings(DecisionContext* ctx, uint8_t* e, ShortlistReading* out);

int32_t alt_variant_count(DecisionContext* ctx, uint8_t* element, int32_t* count, int32_t* has, int32_t spare,
                          int32_t filter);
int32_t alt_variant_reading(DecisionContext* ctx, uint8_t* element, VariantRequest* request);
// Twin class of an element's current reading: 8, 16, 28, 32 or 0.
int32_t alt_twin_class(DecisionContext* ctx, uint8_t* element);
