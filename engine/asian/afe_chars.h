// Character records made from the outside Asian recognizer's results, shared by the Asian zone
// reader and the slice reader of the zone reader's group reader (zr_asian_slice_chars): the
// record's fields from one result, and the candidate slots (confidence bytes in the score
// byte and the four bytes after it, codes in five 16-bit words of the zone reader's working
// area).
#pragma once
#include <cstdint>

#include "engine/asian/afe_binding.h"
#include "engine/records/result_records.h"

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
