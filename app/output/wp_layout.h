// The layout converters of the older output formats and of the plain-text and clipboard
// writers. They read a page as a byte stream in the pseudo code (one byte per character, with
// line ends, spaces and escapes of their own) and write the formatted text that every legacy
// body writer reads: wp_layout_text rebuilds lines, margins and paragraphs from the recognised
// lines by measuring each line's columns, density and last character; wp_layout_table lays the
// page's zones out as the columns of a table, one recognised line per cell.
//
// Both buffers are counted texts with 32-bit lengths. A target grows as far as the text needs:
// nothing is cut; the one limit left (lines per page) fails the page with its report.
#pragma once
#include <cstdint>
#include <vector>

// A counted text: the bytes (their number is the count) and, for a target or a staging
// buffer, the room the caller grants. A target below kWpMinTarget bytes is refused.
struct CountedText {
  std::vector<uint8_t> bytes;
  uint32_t capacity = 0;
};

// Pseudo code: control bytes. Characters are 1-240 (and 255, the character without a code).
constexpr uint8_t kPcLineEnd = 0;
constexpr uint8_t kPcCell = 248;     // cell separator (table layout)
constexpr uint8_t kPcSoftEnd = 250;  // line ended by a hyphen that joins its word to the next line
constexpr uint8_t kPcEnd = 252;
constexpr uint8_t kPcEscape = 253;
constexpr uint8_t kPcSpace = 254;
constexpr uint8_t kPcUnknown = 255;
constexpr uint8_t kPcHyphen = 74;

// Escape codes (byte 253, the code, and for 31-62 one argument byte).
constexpr uint8_t kEscJustified = 7;  // paragraph bracket, opens and closes
constexpr uint8_t kEscRagged = 8;
constexpr uint8_t kEscIndent = 32;  // left indent from here on (column)
constexpr uint8_t kEscRight = 33;   // right margin from here on (column)
constexpr uint8_t kEscFixed = 36;   // 255 clears, any other value sets the fixed-margin mark
constexpr uint8_t kEscZone = 38;    // start of a zone (table column)
constexpr uint8_t kEscWidth = 40;   // page width in columns: the first three bytes of a text layout
constexpr uint8_t kMaxMarginArg = 250;  // the largest column an escape argument carries

bool pc_is_alnum(uint8_t b);
bool pc_is_punct(uint8_t b);
bool pc_has_argument(uint8_t code);  // codes 31-62
bool pc_is_bracket(uint8_t code);    // codes 63-78: everything up to 253 and the same code again
// The length of the escape at b[p] (a 253) within the first end bytes, its bracketed section
// included; 0 when the escape is cut off by the end of the text or its bracket is not closed.
// A code byte 252 is the end mark, never a code.
uint32_t pc_escape_length(const uint8_t* b, uint32_t p, uint32_t end);

// Settings of wp_layout_text.
constexpr int32_t kWpMerge = 1;      // merge: only this value merges lines into paragraphs
constexpr int32_t kWpSpacingKeep = 1;   // plain layout: spaces and blank lines kept
constexpr int32_t kWpSpacingShrink = 7; // runs of spaces and of blank lines shrink to one

constexpr uint32_t kWpMinTarget = 20;
constexpr int32_t kWpMaxTextLines = 798;    // the text layout's line table
constexpr int32_t kWpMaxTableLines = 2047;  // the table layout's line table
constexpr int32_t kWpTableColumns = 48;
constexpr int32_t kWpMinWidth = 60;          // the smallest page width of the header

// Reports (group kWpErrGroup, severity kWpErrSeverity, detail).
constexpr int32_t kWpErrGroup = 0x1400;
constexpr int32_t kWpErrSeverity = 0xC0;
constexpr int32_t kWpErrTarget = 0x2020;   // target below 20 bytes, or no memory
constexpr int32_t kWpErrMeasure = 0x2081;  // cut-off escape, unclosed bracket, too many lines or zones
constexpr int32_t kWpErrIndent = 0x2082;   // a bracketed column below the common indent
constexpr int32_t kWpErrCompact = 0x2086;  // cut-off escape while compacting

// Text layout. source: the byte stream (changed in place); target: the formatted text (its
// capacity at least 20). merge: 1 merges lines into paragraphs; spacing: 1 or 7. 0; -1 target
// below 20 bytes or no memory, -2 measure failed, -3 indent removal failed, -6 compaction failed.
int32_t wp_layout_text(CountedText& source, CountedText& target, int32_t merge, int32_t spacing);

// Table layout: the zones ("&" escapes) of the page become the columns, their lines the cells;
// cells separated by 248, rows ended by 0, the text ended by 252. The decimal separator has no
// effect. 0; -1 target below 20 bytes or no memory, -2 a cut-off escape, an unclosed bracket,
// a zone number of 48 or more, or a 2048th line.
int32_t wp_layout_table(CountedText& source, CountedText& target, uint8_t decimal_separator);
