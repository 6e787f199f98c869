// Plain 8-bit text of one page's result stream, with table cells separated by a separator
// character and quoted as comma- and semicolon-separated files expect: the text of the
// semicolon file, the tab-separated file and the spreadsheet clipboard text.
//
// Each element's codes go through the language's CvtTable; a recognised double quote is
// written twice. A table cell tag (0xA7nn, whose first data word holds the cell's column in
// its low 12 bits) appends separators until the cell's column is reached; a line end ends the
// row. A finished table cell whose text holds the separator or a double quote is enclosed in
// double quotes, so that every cell reads back whole.
#pragma once
#include <cstdint>

#include "engine/base/engine_types.h"

// The character reader: fills out (16 codes) with an element's zero-terminated text.
typedef void (*TlCharReader)(int32_t mode, int32_t element, UCOD* out);

// The text of a result block of block_words words (word 0 the count, word 1 ignored, then the
// words), zero-terminated, in a block of the output host's memory that the caller frees with
// mem_free. Null when the mode is 0, the reader, the block or the table is missing, the count
// is 0, or memory runs out. A code the code page lacks becomes the substitution character.
char* tl_tokens_to_text(int32_t mode, TlCharReader reader, const uint16_t* block, uint32_t block_words,
                        const uint8_t* table, uint8_t substitution, uint8_t separator, uint8_t euro_byte);

// Growth of the text buffer.
constexpr uint32_t kTlGrowth = 256;
