// Character records made from the outside Asian recognizer's results, shared by the Asian zone
// reader and the slice reader the zone reader's group reader calls: the record's fields from one
// result, and the candidate slots (confidence bytes in the score byte and the four bytes after
// it, codes in five 16-bit words of the zone reader's working area).
#pragma once
#include <cstdint>

#include "engine/asian/afe_binding.h"
#include "engine/frame/result_stream.h"

// Zone-reader codes (module 0x1AA0) of the Asian readers.
constexpr int32_t kZoneErrAsianZone = 177;
constexpr int32_t kZoneErrAsianLines = 178;
constexpr int32_t kZoneErrZoneCut = 774;
constexpr int32_t kZoneErrAsianRecognizer = 1025;

// Fills record `self` of a character list from result r, its box moved by (dx, dy); gap, word
// and next character are left to the caller (gap 0, word and next -1).
void afe_fill_char(CharRecord* c, int16_t self, const AsianResult* r, int32_t dx, int32_t dy);
// Candidate slots of a record.
uint8_t afe_char_confidence(const CharRecord* c, int32_t k);
UCOD afe_char_code(const CharRecord* c, int32_t k);

// Reads one slice of a line image (rows of `words` 32-bit words) with the recognizer and appends
// a character per result (box in image pixels, word -1, gap to the previous character of the
// slice, next character unset). 0, or -1 after a report (1025 the recognizer failed, 34 the list
// is full).
int32_t zr_asian_slice_chars(const AllocatorTable* at, RecordPool* chars, const uint8_t* image, int32_t rows,
                             int32_t words, int32_t slice_x, int32_t slice_width);
