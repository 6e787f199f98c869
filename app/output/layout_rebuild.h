// The page layout the formatted writers print from: zones, lines and words of a result stream
// rebuilt into blocks of lines with paragraph ends, pitch classes, dot leaders and tab stops.
//
// Method: two passes over the stream words. Pass 1 makes one LayoutBlock per zone start with
// its outline, line count, widest line and pitch sums. Pass 2, per block, fills one LayoutLine
// per line (characters, width, the seven gap arrays, leader runs, end-of-line facts, mean
// advance), classes the block's pitch, finds the tab gaps and stops (tab_stops.h), then decides
// paragraph ends, whether the zone is justified and the alignment of its leaders. A page-wide
// rule then gives small fixed-pitch blocks among proportional text back to proportional.
// Every list comes from the ConverterIo alloc slot; when it fails the page keeps what was
// analysed so far and layout_free releases exactly what was given. Divisions are integer
// divisions; "rounded" means half up (layout_round_div).
#pragma once
#include <cstdint>

#include "app/output/converter_io.h"

// Line flags.
constexpr uint32_t kLineCapital = 0x1;       // starts with a capital
constexpr uint32_t kLineSentenceEnd = 0x2;   // ends a sentence
constexpr uint32_t kLineTabs = 0x4;          // has tab gaps
constexpr uint32_t kLineHanging = 0x8;       // its last tab stop is where the next lines of its paragraph start
constexpr uint32_t kLineParagraphEnd = 0x20;
constexpr uint32_t kLinePitchMask = 0x600;   // bits 9-10: 1 fixed pitch, 0 proportional
constexpr uint32_t kLineFixed = 0x200;
constexpr uint32_t kLineFarLeft = 0x2000;        // first element > 100 px right of the zone, no blank before
constexpr uint32_t kLineFarLeftBlank = 0x4000;   // the same after a blank word

constexpr int32_t kLeaderRuns = 4;
constexpr int32_t kOutlinePoints = 64;
constexpr uint32_t kNoElement = 0xFFFFFFFFu;

struct LayoutLine {
  // Stream indices: 32 bits, so that pages of more than 32,767 words do not wrap.
  int32_t first_word;  // -1 before one is seen
  int32_t last_word;
  uint32_t flags;
  uint16_t chars;
  int16_t width;
  int16_t spaces;
  uint16_t left_indent;
  uint16_t right_gap;
  // The gap arrays, max_elements + 1 entries each; index 0 is the gap before the first element.
  int16_t* gap_plus_width;
  int16_t* gap;
  uint8_t* is_tab;
  uint8_t* after_blank;
  uint16_t* element;
  uint8_t* tab_kind;  // 0 left, 1 right
  uint16_t* tab_x;    // stop position in pixels
  uint16_t written;   // elements the writer has written on this line
  uint16_t gap_count;
  int16_t tab_count;
  uint16_t mean_char_width;
  uint16_t mean_advance;
  int32_t leader_start[kLeaderRuns];  // stream index of each run's first dot element
  int16_t leader_dots[kLeaderRuns];
  uint16_t leader_element[kLeaderRuns];  // 0xFFFF once the writer has written the run
  uint16_t leader_x[kLeaderRuns];
  uint16_t leader_count;
  uint16_t leaders_written;
  uint16_t tallest;
  int16_t font_size;  // half points of a line whose letters stand above its zone's, else 0
};

struct LayoutBlock {
  LayoutBlock* next;
  int32_t line_count;
  int32_t spaces_of_widest;
  int16_t font_size;
  int32_t widest_count;
  int32_t widest_width;
  uint16_t xs[kOutlinePoints];
  uint16_t ys[kOutlinePoints];
  uint32_t first_of_widest;
  uint32_t last_of_widest;
  int32_t word_gaps_of_widest;
  uint32_t greek;
  uint32_t cyrillic;
  uint32_t central_european;
  uint32_t current_font;
  int32_t min_x;
  int32_t max_x;
  int32_t first_word;
  int32_t end_word;
  int16_t zone_type;
  int16_t zone_flag;
  LayoutLine* lines;  // line_count + 1 records, null when not analysed
  int32_t current_line;
  uint16_t max_chars;
  uint16_t max_elements;
  int32_t pitch_total;
  int32_t pitch_count;
  int16_t justified;
  uint16_t fixed_chars;
  uint16_t proportional_chars;
};

// What the layout takes of the writer it works for.
struct LayoutWriter {
  ConverterIo io;
  int32_t user = 1;            // handed to the readers
  bool rtf = false;            // count scripts and font sizes (the RTF writers)
  bool no_indents = false;
  bool no_tab_stops = false;   // gaps stay blanks: no tab gaps are looked for
  bool plain_text = false;     // the gap query never answers a tab
  // Pass state of one page.
  bool fixed_state = false;    // the 0x800C toggle, carried from block to block
  bool stopped = false;        // an allocation failed: no further block is analysed
};

// Pass 1: the blocks of the page, null when there is no zone start (or no memory for one).
LayoutBlock* layout_collect(LayoutWriter* w, const uint16_t* words, int32_t n);
// Pass 2 for one block.
void layout_analyse(LayoutWriter* w, const uint16_t* words, LayoutBlock* block);
// The page-wide pitch rule, after pass 2 of every block.
void layout_page_pitch(LayoutBlock* first);
// Both passes over every block and the page-wide rule (the fixed-pitch state restarts).
LayoutBlock* layout_page(LayoutWriter* w, const uint16_t* words, int32_t n);
// Releases every array, line list and block through the free slot.
void layout_free(const LayoutWriter* w, LayoutBlock* first);

// Lines of a block that hold something: line_count, and the trailing line when elements
// follow the last line end. 0 for a block that was not analysed.
int32_t layout_lines(const LayoutBlock* b);

// Whether a blank met while writing is a tab: not plain text, the word before the blank is
// not itself a blank word, the line has tab gaps and the gap before its next element is one.
bool layout_gap_is_tab(const LayoutWriter* w, const LayoutLine* line, uint16_t word_before);

// The codes of element `element` at stream index pos as a writer writes them (at most 15,
// zero-terminated): its text through the reader slot, without a final "-" that the hyphen
// look-ahead finds before a line end when the line is not the zone's last (*hyphen is then
// set). The number of codes left.
int32_t layout_element_codes(const LayoutWriter* w, const uint16_t* words, int32_t n, int32_t pos, int32_t element,
                             bool last_line, UCOD* codes, bool* hyphen);

// Division rounded half up (den > 0).
int32_t layout_round_div(int32_t num, int32_t den);
// Blank words for the gaps: 0x81F9, 0x81FE, 0x9300, 0x95nn.
bool layout_blank_word(uint16_t word);
