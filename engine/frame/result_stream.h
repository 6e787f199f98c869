// The result stream of a run, the word and character records it is written from, the
// character accessors and the result-reading exports.
//
// A stream is a block of 2C + 6 bytes in a MemCell: word 0 the words in use n, word 1 the
// capacity C, then the words. A word below 0x8000 is the index of a CharRecord; a word with
// bit 15 set is a tag or a data word; tags 0xA0nn..0xAFnn are followed by nn data words.
#pragma once
#include "engine/frame/instance.h"
#include "engine/frame/zones.h"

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

// Writes the first stream of a run into *out (a new block). 0; -1 when the block cannot be
// made or grown (the cell is then empty), when the lists are inconsistent or hold values
// the tags cannot carry (the cell may then hold a partial stream for the caller to free).
int32_t res_stream_write(const AllocatorTable* at, int32_t scale, int32_t first_zone, RecordPool* zones,
                         RecordPool* edges, RecordPool* cells, RecordPool* lines, RecordPool* words,
                         RecordPool* chars, MemCell* out);
// Resizes the stream in cell to capacity c (2c + 6 bytes); the locked words, or null (the
// cell then unlocked and unchanged).
uint16_t* res_stream_grow(const AllocatorTable* at, MemCell* cell, int32_t c);
// Replaces the index of every split character by the indices of its parts; e is the number
// of words this adds. 0 or -1.
int32_t res_stream_expand_splits(const AllocatorTable* at, int32_t e, RecordPool* chars, MemCell* cell);

// Character accessors of the instance's attached character list. -1 for a missing list or
// record; otherwise the record's element unless noted.
int32_t res_char_add(EngineInstance* ins, int16_t* out_index);  // 0 or -1
int32_t res_char_element(EngineInstance* ins, int16_t n);
int32_t res_char_text(EngineInstance* ins, int16_t n, UCOD* text);  // -1 also for an empty text
int32_t res_char_box(EngineInstance* ins, int16_t n, int16_t* box);  // x0, y0, x1, y1
int32_t res_char_set_box(EngineInstance* ins, int16_t n, const int16_t* box);
int32_t res_char_alt_count(EngineInstance* ins, int16_t n);
int32_t res_char_alternative(EngineInstance* ins, int16_t n, int32_t k, UCOD* text, uint8_t* score);
int32_t res_char_text_value(EngineInstance* ins, int16_t n, UCOD* text, int16_t* value);
int32_t res_char_set_text_value(EngineInstance* ins, int16_t n, const UCOD* text, int16_t value);
int32_t res_char_attr(EngineInstance* ins, int16_t n, int16_t* gap);
int32_t res_char_line_attr(EngineInstance* ins, int16_t n, int16_t* word_gap);

// Result-reading exports: they work on the process-wide instance between prep and free.
extern "C" {
int32_t ZEL_CALL zel7_prep_coords();
int32_t ZEL_CALL zel7_free_coords();
int32_t ZEL_CALL zel7_read_one(int32_t item, UCOD* text);
int32_t ZEL_CALL zel7_read_coordinates(int32_t item, int16_t* box);
int32_t ZEL_CALL zel7_read_nbr_alternatives(int32_t item);
int32_t ZEL_CALL zel7_read_alternative(int32_t item, int32_t k, UCOD* text, uint8_t* score);
int32_t ZEL_CALL zel6_prep_coords();
int32_t ZEL_CALL zel6_free_coords();
int32_t ZEL_CALL zel6_read_one(int32_t item, UCOD* text);
int32_t ZEL_CALL zel6_read_coordinates(int32_t item, int16_t* box);
}
