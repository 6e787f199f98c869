// The adapters through which the export dispatcher writes a page with the program's own
// formatted writers: RTF (output codes 25, 26 and 37-39) and Unicode text (UTF-16 or UTF-8)
// appended to the job's output file, and the Unicode text of a page in memory, the first
// step of the 8-bit and double-byte text exports.
//
// Each adapter sets the writer's options from its arguments, converts the page and closes the
// writer. It answers what the writer counted, or -1 when the writer cannot be created or the
// page fails; a failure has been reported and has set the job's sticky output error.
#pragma once
#include <cstdint>

// The page image the RTF writer takes its pictures from (bitmap null: no pictures).
struct RtfPageImage {
  int32_t resolution = 0;       // dpi; 0 is taken as 300
  const uint8_t* bitmap = nullptr;  // top row, 1 bits black
  int32_t bytes_per_row = 0;
  uint32_t rows = 0;
};

// The page as RTF appended to g_export_path: plain text for codes 26 and 39, without frames
// for 25, 26, 38 and 39, Unicode without fallback bytes and exact frames for 37-39; pictures
// when graphics is set. The export code tables must be loaded.
int32_t exp_write_rtf(const uint16_t* block, uint32_t block_words, uint8_t substitution, bool merge_lines,
                      int32_t code, bool graphics, const RtfPageImage& image);
// The page as Unicode text appended to g_export_path (UTF-8 when utf8 is set). Arabic and
// Hebrew results are the recognizer's 8-bit text, decoded through the language's code page.
int32_t exp_write_unicode(const uint16_t* block, uint32_t block_words, uint8_t substitution, bool merge_lines,
                          int32_t language, bool utf8);
// The page as UTF-16 text in a new block of the output host's memory, ended by a 16-bit zero:
// *out gets the block (the caller frees it with mem_free) and the answer is the number of
// 16-bit units, the terminator included. 0 with *out null when the conversion fails.
int32_t exp_uni_to_memory(const uint16_t* block, uint32_t block_words, uint8_t substitution, bool merge_lines,
                          int32_t language, uint8_t** out);
