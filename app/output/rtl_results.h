// The result blocks of the two outside right-to-left recognizers as the export reads them.
//
// Arabic: i32 zone count n, n zone records of 32 bytes in processing order, one spare zero
// record, then the zone texts. Each text is the program's own copy of what the recognizer
// returned (the recognizer's memory is gone after its page closes), so the block owns its
// texts and freeing the block frees them; a record names its text by byte offset in the block.
// Hebrew: 16-bit words, word 0 the number of characters, word 1 the capacity, then one 8-bit
// code-page character per word.
//
// Both are little-endian byte blocks read and written field by field.
#pragma once
#include <cstdint>
#include <vector>

constexpr uint32_t kArabicHeadBytes = 4;
constexpr uint32_t kArabicRecordBytes = 32;
constexpr int32_t kArabicKindText = 0, kArabicKindOther = 1;

struct ArabicZone {
  int32_t zone = 0;  // index in the zone table
  int32_t kind = kArabicKindOther;
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  uint32_t text = 0;    // byte offset of the text in the block, 0 for none
  int32_t length = 0;   // bytes of text
};

// A block for n zones: the count, n zero records and the spare.
std::vector<uint8_t> arb_make(int32_t zones);
int32_t arb_count(const uint8_t* block, uint32_t bytes);  // 0 for a block too short
// Record `slot`; an empty other-zone record when the slot lies outside the block.
ArabicZone arb_read(const uint8_t* block, uint32_t bytes, int32_t slot);
// Writes record `slot` (fields as given; `text` is set by arb_add_text).
void arb_write(std::vector<uint8_t>& block, int32_t slot, const ArabicZone& z);
// Appends a copy of text to the block and points record `slot` at it.
void arb_add_text(std::vector<uint8_t>& block, int32_t slot, const uint8_t* text, int32_t length);

// The zone texts of an Arabic block as a 16-bit text (word 0 the count, word 1 the capacity,
// then one byte per word): the text zones in processing order, carriage returns dropped, a
// line feed after each zone.
std::vector<uint16_t> arb_text_words(const uint8_t* block, uint32_t bytes);
