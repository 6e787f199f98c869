// The plain-text and clipboard writers of the legacy route: formatted text (see wp_layout.h)
// through a code table (selector 0: pseudo code to ANSI) into 8-bit text, appended to the
// output file or to the clipboard text block. Lines outside paragraphs stay lines; the lines of
// a bracketed paragraph are joined into one (a line end becomes a space, a soft line end joins
// the hyphenated word), and closing the paragraph ends its line.
#pragma once
#include <cstdint>
#include <cstdio>

#include "app/output/table_adapters.h"
#include "app/output/wp_layout.h"

// The file writer (output codes 14, 18 and 19). stream: the output file, opened for update in
// text mode for codes 14 and 18 (each line feed written reaches the file as CR LF on Windows) or
// in binary mode for 19. A file that already holds text gets a page break (0C 0A) first.
// staging: its capacity is the room of the staging buffer (text is written out as it fills).
void wp_body_text(const CountedText& formatted, CountedText& staging, FILE* stream, uint8_t replacement,
                  const uint8_t* table, int32_t language, ClipboardBlock* page_data);

// The clipboard writer (output codes 15 and 17): lines end CR LF, the text is appended to the
// clipboard block, which always ends with a zero byte. A block that cannot grow keeps the text
// appended so far and gives the job the sticky error kWpJobErrorMemory.
void wp_body_memory(const CountedText& formatted, CountedText& staging, FILE* stream, uint8_t replacement,
                    const uint8_t* table, int32_t language, ClipboardBlock* block);

constexpr int32_t kWpJobErrorMemory = 35;  // out of memory or system resources
// Reports (group 0x1400, severity 0xC0).
constexpr int32_t kWpErrTextWrite = 0x3011;     // a short write while writing out
constexpr int32_t kWpErrTextWriteEnd = 0x3012;  // a short write at the end
constexpr int32_t kWpErrTextEscape = 0x3020;    // an escape or bracket cut off: nothing written
// The staged text is written out when it comes this close to the staging capacity.
constexpr uint32_t kWpStagingSlack = 250;
