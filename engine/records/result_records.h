// The word and character records a run leaves in the instance's lists, the tags of the
// result stream written from them, and the accessors of its characters that the decision
// stage and word correction read and write.
#pragma once
#include "engine/base/ucod.h"
#include "engine/records/engine_instance.h"
#include "engine/records/zones.h"

struct WordRecord {
  int16_t prev, next;
  int16_t x0, x1, y0, y1;
  int16_t line;
  int16_t first_char;
  int16_t next_word;
  int16_t char_count;
};

constexpr int32_t kCharTextSize = 16;  // 15 codes and the terminating 0

struct CharRecord {
  int16_t prev, next;
  int16_t x0, x1, y0, y1;  // prepared-image pixels
  int16_t gap;             // x0 minus x1 of the previous character group of the line
  int16_t element;         // glyph-bank class
  int16_t value;           // for the decision stage
  uint8_t style;           // bit 0: tag 0x800D, bit 1: underlined (0x8001), bit 2 inverted
  uint8_t brk;             // non-zero: 0x800B before the character
  int16_t word;            // line index while reading, then word index
  int16_t split_head;      // first part made by the split pass, -1 none
  int16_t next_char;       // next character of the word (next part for a part)
  UCOD text[kCharTextSize];
  uint8_t mark;
  uint8_t score;
  int16_t work[8];         // zone reader working fields
};

// Stream tags.
enum StreamTag : uint16_t {
  kTagZone = 0x9600,
  kTagZoneType = 0x9B00,
  kTagBox = 0xA204,
  kTagEdges = 0xA300,
  kTagSlope = 0xA402,
  kTagSlopeEnd = 0x8200,
  kTagVertical = 0x8102,
  kTagColumns = 0xA500,
  kTagRows = 0xA600,
  kTagCell = 0xA705,
  kTagLine2 = 0x8009,
  kTagLine1 = 0x800A,
  kTagPitch = 0x800C,
  kTagUnderline = 0x8001,
  kTagStyle0 = 0x800D,
  kTagBreak = 0x800B,
  kTagSeparator = 0x9501,
  kTagLineEnd = 0x8100,
  kTagCellLineEnd = 0x8101,
};

// Largest values the tags can carry: the low byte of 0x9600|order, of 0xA300|3k and of
// 0xA500|(c+1), 0xA600|(r+1).
constexpr int32_t kStreamMaxOrder = 255;
constexpr int32_t kStreamMaxEdges = 85;
constexpr int32_t kStreamMaxColumns = 254;

// Character accessors of the instance's attached character list. -1 for a missing list or
// record; otherwise the record's element unless noted.
int32_t res_char_add(EngineInstance* ins, int16_t* out_index);  // 0 or -1
int32_t res_char_element(EngineInstance* ins, int16_t n);
int32_t res_char_text(EngineInstance* ins, int16_t n, UCOD* text);  // -1 also for an empty text
int32_t res_char_box(EngineInstance* ins, int16_t n, int16_t* box);  // x0, y0, x1, y1
int32_t res_char_set_box(EngineInstance* ins, int16_t n, const int16_t* box);
int32_t res_char_text_value(EngineInstance* ins, int16_t n, UCOD* text, int16_t* value);
int32_t res_char_set_text_value(EngineInstance* ins, int16_t n, const UCOD* text, int16_t value);
int32_t res_char_attr(EngineInstance* ins, int16_t n, int16_t* gap);
int32_t res_char_line_attr(EngineInstance* ins, int16_t n, int16_t* word_gap);
// The record of character n of the attached character list, or null.
CharRecord* res_char_record(EngineInstance* ins, int16_t n);
