// The result stream of a run, written from the word and character records
// (engine/records/result_records.h), the characters' alternatives and the result-reading
// exports.
//
// A stream is a block of 2C + 6 bytes in a MemCell: word 0 the words in use n, word 1 the
// capacity C, then the words. A word below 0x8000 is the index of a CharRecord; a word with
// bit 15 set is a tag or a data word; tags 0xA0nn..0xAFnn are followed by nn data words.
#pragma once
#include "engine/frame/instance.h"
#include "engine/records/result_records.h"
#include "engine/records/zones.h"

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

// The alternatives of a character (the glyph banks', or the Asian recognizer's in run mode
// 1): their count, and alternative k; -1 for a missing list or record, else the element.
int32_t res_char_alt_count(EngineInstance* ins, int16_t n);
int32_t res_char_alternative(EngineInstance* ins, int16_t n, int32_t k, UCOD* text, uint8_t* score);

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
