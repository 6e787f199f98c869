// The 8-bit and double-byte text exports of a page: the page is first converted to UTF-16 in
// memory by the Unicode writer (so its lines and blanks are those of the Unicode text), then
// each unit is mapped to the language's code page and the bytes are appended to the output
// file. The 8-bit mapping goes through the language's code table (front half for codes below
// 1280, back half for the others such as curly quotes and dashes); the double-byte mapping
// through the generated tables of code pages 932, 936, 949 and 950.
#pragma once
#include <cstdint>

// UCOD codes up to their 0 into 8-bit bytes through a code table (kCvtTableBytes): with the
// tilde switch 31 becomes '~'; CR and LF stay; the euro sign becomes 136 (euro_alt, the
// Cyrillic tables) or 128; a code the code page has goes through the table, any other is left
// out. The output (at least as long as the input, plus 1) is ended by a zero; answers its length.
int32_t rec_unicode_to_8bit(const uint8_t* table, const uint16_t* codes, uint8_t* out, bool tilde, bool euro_alt);

// The page as 8-bit text of the current language, appended to path ("ab"): the units of the
// memory conversion (terminator included), 0 when the conversion gives nothing, negative when
// the file cannot be written (reported, sticky error 36).
int32_t exp_write_ansi_text(const uint16_t* block, uint32_t block_words, uint8_t substitution, const char* path);
// The page as double-byte text (code pages 932, 936, 949, 950) followed by CR LF, appended to
// path: a mapped value of 256 or more as two bytes, high byte first; a unit the code page
// lacks as the substitution character. The units mapped; -1 for a language without such a
// code page (reported as (0x1500, 192, 0x3004)).
int32_t exp_write_dbcs_text(const uint16_t* block, uint32_t block_words, uint8_t substitution, const char* path);

constexpr int32_t kOutErrNoWideTable = 0x3004;
