// The word buffer of word context correction: one word of the page unpacked into cells,
// one cell per character, each holding the character's record number, its element, its
// current reading, its box and normalised heights, its classification and a copy of the
// element's reading choices. Every word-level step of the decision stage works on it.
//
// This header is the shared ground of the word passes: the two records, the named bits of
// the cell words, of the buffer's flag word and of the page word records' flag words A, B
// and C (one registry, because the same bits mean different things in different passes),
// and the buffer's own services (clear, neighbours, word text, accessors) that the lexicon
// lookups use too. The operations of word correction on a buffer are in
// engine/wordcorrect/word_ops.h.
//
// A buffer is about 250 KB: never put one on the stack. It lives in a MemCell of the
// decision state and is reached through the state's locked pointer; cells refer to their
// neighbours by position, never by address, so a buffer may move between two locks.
#pragma once
#include <cstdint>

#include "engine/base/engine_types.h"
#include "engine/decision/el_access.h"
#include "engine/decision/page_words.h"

// Sizes.
constexpr int32_t kWordCells = 128;      // positions 0-127; the page loop may use one more
constexpr int32_t kCellTextSize = 64;    // codes of a cell's reading, terminator included
constexpr int32_t kShownTextSize = 32;
constexpr int32_t kWordTextSize = 256;   // codes of the word text, terminator included
constexpr int32_t kWordTextMax = 255;
constexpr uint16_t kNoElement = 0xFFFF;
constexpr int16_t kNoCell = -1;          // a neighbour link that points nowhere
constexpr uint8_t kNoRef = 255;          // a nearest-reference byte that points nowhere

// Cell types: bits 0-3 of a cell's class word.
namespace cell_type {
constexpr uint32_t kMask = 0x0F;
constexpr uint32_t kUndecided1 = 1;  // reading with variants, first outcome of the twin class
constexpr uint32_t kUndecided2 = 2;  // second outcome
constexpr uint32_t kDecided = 3;
constexpr uint32_t kKept = 4;
constexpr uint32_t kRetyped = 6;     // element kind 32 before it is typed again
constexpr uint32_t kAnew1 = 7;       // as 1 and 2 for elements whose reading is chosen anew
constexpr uint32_t kAnew2 = 8;
constexpr uint32_t kRemoved = 9;
constexpr uint32_t kFixed = 11;      // the rules must not change the reading
constexpr uint32_t kRemoved2 = 12;   // counted as removed by the writers
}  // namespace cell_type

// Other fields of the class word.
namespace class_word {
constexpr uint32_t kLearnMarks = 0x70;          // bits 4-6
constexpr uint32_t kVariantDigit = 0x380;       // bits 7-9: variant digit of the reading
constexpr int32_t kVariantDigitShift = 7;
constexpr uint32_t kTopClass = 0x3FC000;        // bits 14-21: expected top class
constexpr int32_t kTopClassShift = 14;
constexpr uint32_t kBottomClass = 0x3FC00000;   // bits 22-29: expected bottom class
constexpr int32_t kBottomClassShift = 22;
constexpr uint32_t kCaseAmbiguous = 0x40000000; // a code of the reading has a twin that counts
constexpr uint32_t kCaseEvident = 0x80000000;   // the reading itself tells the case
}  // namespace class_word

// cell_flags.
namespace cell_flag {
constexpr uint32_t kCaseFixed = 0x02;      // the reading must not be switched
constexpr uint32_t kInitialCapital = 0x04; // settled by the initial-capital rule
constexpr uint32_t kAccent = 0x08;         // the last code has an accent
constexpr uint32_t kMixedTwins = 0x10;     // the reading's twin codes are of mixed case
constexpr uint32_t kAskInLearning = 0x40;
constexpr uint32_t kStrokeMark = 0x300;    // stroke mark of the variant step
constexpr uint32_t kStrokeMark1 = 0x100;
constexpr uint32_t kStrokeMark2 = 0x200;
constexpr uint32_t kToggleStart = 0x400;   // first cell: the word starts with a toggle tag
}  // namespace cell_flag

// Mark word of a cell.
namespace mark_word {
constexpr uint32_t kEvidence = 0xC0000;    // bits 18-19: evidence (height) mark
constexpr uint32_t kEvidenceHigh = 0x40000;
constexpr uint32_t kEvidenceLow = 0x80000;
constexpr int32_t kEvidenceShift = 18;
constexpr uint32_t kSlashClass = 0x300000; // bits 20-21: slash class; boundary marks while splitting
constexpr int32_t kSlashClassShift = 20;
constexpr uint32_t kStrokeCode = 1u << 25; // the reading holds the stroke code 1
constexpr uint32_t kElementRun = 1u << 26; // in a run of seven or more cells of one element
constexpr uint32_t kStrokeVote = 1u << 27; // stroke vote of the case votes; out of the height statistics
constexpr uint32_t kFirstCellVote = 1u << 28;
constexpr uint32_t kSingleAlt = 1u << 29;  // the element has a single alternative
}  // namespace mark_word

// Kind bits of a cell.
namespace kind_bit {
constexpr uint32_t kCaseStep = 0x04;
constexpr uint32_t kCompoundMark = 0x08;
constexpr uint32_t kFixedKind = 0x10;      // element of kind 5, 6 or 33
}  // namespace kind_bit

// Case-values word of a cell.
namespace case_values {
constexpr uint32_t kWordEndAfter = 0x01;   // a lexicon word can end after this cell
constexpr uint32_t kChoiceClass = 0x04;
constexpr uint32_t kBoundaryMark = 0x08;
constexpr uint32_t kHasT = 0x10;           // the reading contains 't'
}  // namespace case_values

// Reading class bits (the shape classes of code_flags, plus the word-level bits).
namespace reading_class {
constexpr uint16_t kMarkAbove = 0x0001;
constexpr uint16_t kTallSign = 0x0002;
constexpr uint16_t kMiddleSign = 0x0004;
constexpr uint16_t kFullHeight = 0x0008;
constexpr uint16_t kXHeight = 0x0010;
constexpr uint16_t kTwinShape = 0x0020;
constexpr uint16_t kAscender = 0x0040;
constexpr uint16_t kUpperDescender = 0x0080;
constexpr uint16_t kDescender = 0x0100;
constexpr uint16_t kBelowLine = 0x0200;
constexpr uint16_t kQuote = 0x0400;
constexpr uint16_t kPeriod = 0x0800;
constexpr uint16_t kAccented = 0x1000;
constexpr uint16_t kKeep = 0x2000;         // a handler settled the reading: keep it
constexpr uint16_t kHasT = 0x4000;
}  // namespace reading_class

// The buffer's flag word.
namespace buffer_flag {
constexpr uint32_t kContextBack = 0x01;    // context test direction bits (0-1)
constexpr uint32_t kContextForward = 0x02;
constexpr uint32_t kPageLoop = 0x04;
constexpr uint32_t kCaseAmbiguous = 0x10;  // some cell is case ambiguous
constexpr uint32_t kCaseEvident = 0x20;    // some cell is case evident
constexpr uint32_t kVoteWeight = 0x1C0;    // bits 6-8
constexpr int32_t kVoteWeightShift = 6;
constexpr uint32_t kUnsettledKind = 0x200; // a cell's element is of kind 11, 64, 129, 130 or 131
constexpr uint32_t kStrokeCode = 0x400;    // a cell's reading holds the stroke code 1
constexpr uint32_t kAllLetters = 0x1000;   // a cell of type 3 or 4 reads all letters
constexpr uint32_t kAllDigits = 0x2000;    // ... all digits
constexpr uint32_t kStatFlag = 0x4000;     // an element of kind 10 or 11 has statistics flag 1
constexpr uint32_t kAlphabetTest = 0x8000; // result of the alphabet test
constexpr uint32_t kJoinWindow = 0x7F0000; // window bits 0x10000-0x400000 of the join step
constexpr uint32_t kFixNoAnchor = 0x1000000;
constexpr uint32_t kInternet = 0x2000000;  // the join window's internet-word bit
constexpr uint32_t kAtSign = 0x4000000;    // a reading holds an at sign (bit 26)
constexpr uint32_t kJoinDone = 0x8000000;
}  // namespace buffer_flag

// Flag words of a page word record.
namespace word_a {
constexpr uint32_t kStrokeWordRule = 0x01;
constexpr uint32_t kSeveralAlts = 0x02;    // a cell's element has more than one alternative
constexpr uint32_t kNoAlts = 0x04;         // a cell's element has no alternatives
constexpr uint32_t kPrepared = 0x08;       // checks or lookup prepared
constexpr uint32_t kNoneAnew = 0x10;       // no element of the word is chosen anew
constexpr uint32_t kSettled = 0x20;        // the word's reading is settled
constexpr uint32_t kTwinLetters = 0x40;    // variant typing: twin class 8
constexpr uint32_t kTwinDigits = 0x80;     // variant typing: twin class 16
constexpr uint32_t kFormSearch = 0x100;    // a stored form from a lexicon search was applied
constexpr uint32_t kLearnt = 0x200;
constexpr uint32_t kFormOther = 0x400;     // a stored form of another kind was applied
constexpr uint32_t kFormOtherBefore = 0x800;
constexpr uint32_t kFormTextMask = 0x500;
constexpr uint32_t kSignRule = 0x1000;
constexpr uint32_t kConfidence = 0x6000;   // two-bit confidence value of the word
constexpr uint32_t kConfidentAbove = 0x2000;
constexpr uint32_t kConfidentBelow = 0x4000;
constexpr uint32_t kClassMark = 0x8000;    // word-class mark of the page passes
constexpr uint32_t kClassMarkOff = 0x10000;
constexpr uint32_t kAttribute20 = 0x18000;  // the characters' flag 0x20 when this field is 0x8000
constexpr uint32_t kBuilt = 0x20000;
constexpr uint32_t kCaseByHeights = 0x40000;
constexpr uint32_t kAllAmbiguous = 0x80000;
constexpr uint32_t kAllCaps = 0x100000;
constexpr uint32_t kBuilt2 = 0x400000;
constexpr uint32_t kLearnUnsettled = 0x800000;
constexpr uint32_t kLineEnd = 0x1000000;
constexpr uint32_t kLineStart = 0x2000000;
constexpr uint32_t kZoneFirst = 0x4000000;
constexpr uint32_t kZoneLast = 0x8000000;
constexpr uint32_t kNoLeft = 0x6000000;    // starts a line or is first in its zone
constexpr uint32_t kNoRight = 0x9000000;   // ends a line or is last in its zone
}  // namespace word_a

namespace word_b {
constexpr uint32_t kEndsPeriod = 0x20;
constexpr uint32_t kHighMark = 0x40;
constexpr uint32_t kLowMark = 0x80;
constexpr uint32_t kSingleI = 0x200;
constexpr uint32_t kCleared400 = 0x400;
constexpr uint32_t kElementRun = 0x8000;   // a run of seven or more cells of one element
constexpr uint32_t kHyphenFirst = 0x20000;
constexpr uint32_t kHyphenSecond = 0x40000;
constexpr uint32_t kHyphenEnd = 0x80000;   // the last element may end with '-'
constexpr uint32_t kContinues = 0x100000;
constexpr uint32_t kScript = 0x1C00000;    // bits 22-24: 0x400000 Latin, 0x800000 Greek, 0x1000000 Cyrillic
constexpr int32_t kScriptShift = 22;
constexpr uint32_t kOneScript = 0x2000000;
constexpr uint32_t kTextValuePath = 0x4000000;
constexpr uint32_t kKeptPart = 0x8000000;
constexpr uint32_t kReread = 0x10000000;
constexpr uint32_t kRereadRequest = 0x40000000;
constexpr uint32_t kInternet = 0x80000000;
constexpr uint32_t kStructure = 0x1C060000;
}  // namespace word_b

namespace word_c {
constexpr uint32_t kAtSign = 0x01;
constexpr uint32_t kAttribute1 = 0x02;     // odd number of 0x8001 tags before the word's end
constexpr uint32_t kAttribute9 = 0x04;     // odd number of 0x8009 tags
constexpr uint32_t kFirstForm = 0x08;
constexpr uint32_t kBullet = 0x10;
constexpr uint32_t kOpenUnmatched = 0x20;
constexpr uint32_t kCloseUnmatched = 0x40;
constexpr uint32_t kParenthesis = 0x80;
constexpr uint32_t kBracket100 = 0x100;
constexpr uint32_t kOOrA = 0x200;          // an element with statistics flag or alternatives o and a
constexpr uint32_t kAmbiguousCell = 0x400;
}  // namespace word_c

// Status values written into a character record's value field.
namespace char_status {
constexpr int16_t kUndecided = 2;
constexpr int16_t kDecided = 4;
constexpr int16_t kKept = 1;
constexpr int16_t kRemoved = 64;
constexpr int16_t kOther = 8;
constexpr int16_t kBreakAfter = 0x100;     // a 0x81FE tag follows the character
constexpr int16_t kAttribute10 = 0x10;
constexpr int16_t kAttribute20 = 0x20;
}  // namespace char_status

struct WordCell {
  uint16_t char_record;
  uint16_t element;          // kNoElement: none
  int16_t learn_box[4];
  int32_t decision;
  uint8_t user_mark;
  uint32_t class_word;
  uint32_t cell_flags;
  UCOD stroke_choice;        // 0 none
  UCOD text[kCellTextSize];
  UCOD shown_text[kShownTextSize];
  int16_t bottom_gap;        // 128 - top - height, not below 0
  int16_t top;               // 1/128 of the run extent after normalisation
  int16_t run_extent;        // pixels
  int16_t height;
  int16_t extent;
  uint16_t reading_class;
  uint16_t class_bits;
  uint8_t nearest_refs[3];   // x-height, tall, other; kNoRef none
  uint16_t accepted_masks[2];
  uint32_t mark_word;
  uint32_t kind_bits;
  uint32_t case_values_word;
  int16_t case_values[6];
  int16_t case_mark;
  int16_t element_width;
  int16_t element_height;
  int16_t size_shift;
  int16_t left;
  int16_t case_word;
  // Case decision fields.
  uint8_t case_absent;
  uint8_t case_top_flag;
  uint8_t case_bottom_flag;
  int16_t case_diffs[4];     // expected top, measured top, expected bottom, measured bottom
  int16_t box[4];            // left, top, right, bottom
  int32_t prev_right;        // -1 after a line end
  int32_t gap;
  int32_t lexicon_word;
  int16_t prev_cell, next_cell;  // positions, kNoCell none
  int16_t reading_index;
  int16_t variant_number;
  int16_t alt_number;        // chosen alternative + 1, 0 none
  int32_t top_offset;
  int16_t record_value;
  int16_t score;
  // Fields of the candidate choice, rules and joins.
  UCOD sign_code;
  uint8_t sign_kind;
  uint8_t case_state;
  uint8_t decided_mark;
  uint8_t script_byte;
  uint8_t delta;
  int16_t height_diff_prev;
  int16_t height_diff_next;
  UCOD proposed_code;
  int16_t next_alt_index;
  UCOD backup_text[kCellTextSize];
  int16_t backup_geometry[4];
  int32_t rule_words[4];
  ElementChoices choices;
  uint16_t split_mask_first, split_mask_second;
  // Word re-check: the alternative under trial, the left-pair state (-1 undecided, 0 kept,
  // 1 dropped) and the number of pairs whose twin variant changed the cell's case.
  int16_t recheck_alt;
  int8_t recheck_drop;
  int16_t recheck_changes;
};

// The number of cells of a word buffer. It reads and assigns as an int32_t and keeps the
// highest number it was given since the buffer was last cleared: cells are written only
// below the word's length and at the one just past it, so the cells above that mark are
// still clear and wa_word_clear need not clear them. Copying a whole buffer copies the
// mark with the cells; assign a length between buffers as a number.
struct WordLength {
  int32_t value;
  int32_t high;
  operator int32_t() const { return value; }
  WordLength& operator=(int32_t n) {
    value = n;
    if (n > high) high = n;
    return *this;
  }
  WordLength& operator+=(int32_t n) { return *this = value + n; }
  WordLength& operator-=(int32_t n) { return *this = value - n; }
  WordLength& operator++() { return *this = value + 1; }
  WordLength& operator--() { return *this = value - 1; }
  int32_t operator++(int) {
    const int32_t old = value;
    *this = value + 1;
    return old;
  }
  int32_t operator--(int) {
    const int32_t old = value;
    *this = value - 1;
    return old;
  }
};

struct WordBuffer {
  WordLength length;
  uint8_t cleared;           // set by wa_word_clear; 0 in a zeroed buffer, whose cells are not clear
  int16_t word_box[4];       // top, left, bottom, right
  int32_t script_mismatch;
  int32_t triple_mean;
  int32_t stroke_count;
  int16_t stroke_count_copy;
  int16_t kept_tall;         // kept across wa_word_clear
  int16_t kept_x;            // kept across wa_word_clear
  int16_t tall_height;       // kept across wa_word_clear
  int16_t x_height;          // kept across wa_word_clear
  int16_t run_start, run_end;
  int32_t mean_height;
  int32_t tall_count, tall_mean;   // height statistics: the sum until the mean is taken
  int32_t x_count, x_mean;
  UCOD scratch_a[64];
  UCOD scratch_b[64];
  int16_t position;
  int16_t anchor_position;
  int16_t end_marker;
  uint32_t flags;
  int16_t height_scale;
  UCOD word_text[kWordTextSize];
  int16_t vote_a[kWordCells];      // per-position copies of the elements' tallies
  int16_t vote_b[kWordCells];
  int16_t prev_cell, next_cell;    // links of the current cell
  WordCell cells[kWordCells + 1];  // one spare past the end for a dummy reading
  int32_t confirm_element;         // element handle + 1, 0 none
  int32_t case_repair;
  int32_t height_count;
  int32_t record_number;
  int32_t current_element;         // the element being set up at page start
  // Lexicon search and word-loop fields.
  uint8_t compact_codes[kWordCells + 1];
  uint16_t lookup_flags;
  int16_t lookup_start;
  int16_t votes_wanted;
  int16_t case_check;
  int16_t word_changed;
  int16_t range_start, range_end;
  int16_t suggested_code, suggested_copy, decide_back, decide_forward;
  int16_t inner_positions[2];
  uint8_t deltas[kWordCells];
  uint8_t categories[kWordCells + 1];  // cell categories of the category sequence
  UCOD rule_text[kWordTextSize];      // working copy of the word text for the word rules
  UCOD saved_text[kWordTextSize];
  int32_t spare_words[8];
  int32_t case_result;
  // Stroke and g/9 decisions: the class under decision, its letter and digit codes, and
  // whether a code was suggested for the current cell.
  int16_t stroke_class;
  UCOD letter_code, digit_code;
  int16_t suggestion_flag;
  // Re-segmentation: pixel gaps before and after the word (never below 0).
  int32_t left_gap, right_gap;
};

// ---- Small helpers ----

inline uint32_t wa_cell_type(const WordCell& c) { return c.class_word & cell_type::kMask; }
inline void wa_set_cell_type(WordCell& c, uint32_t t) { c.class_word = (c.class_word & ~cell_type::kMask) | t; }
inline bool wa_has_element(const WordCell& c) { return c.element != kNoElement; }
// The last code of the Latin ranges (Latin Extended-A ends at 383).
constexpr UCOD kLastLatinCode = 383;
// 1 when the code is within the Latin (0-383) or Cyrillic (1025-1119) ranges.
inline bool case_is_latin_or_cyrillic(UCOD c) { return c <= kLastLatinCode || (c >= 1025 && c <= 1119); }
inline WordCell& wa_cur(WordBuffer* buf) { return buf->cells[buf->position]; }

// ---- Buffer services (wa_) ----
// Bytes of one WordBuffer (the page run allocates them zero-filled).
int32_t wa_word_buffer_bytes();
// Clears a buffer for a new word of the given record (flag 0x04 set, record number kept).
void wa_buffer_begin(WordBuffer* buffer, int32_t record, int32_t line_pass);
// The buffer's flag word; its element at page set-up.
uint32_t wa_buffer_flags(const WordBuffer* buffer);
void wa_buffer_set_element(WordBuffer* buffer, int32_t handle);
// Cells of the unpacked word: count and the character number of cell i (-1 none).
int32_t wa_buffer_cell_count(const WordBuffer* buffer);
int32_t wa_buffer_cell_char(const WordBuffer* buffer, int32_t i);
// Rebuilds word_text from the cells; its length (at most 255).
int32_t wa_word_text(WordBuffer* buf);
int32_t wa_word_text(DecisionContext* ctx, WordBuffer* buf);
// Sets prev_cell and next_cell of the current cell and of the buffer; 1 when either exists.
int32_t wa_cell_neighbours(WordBuffer* buf);
// Clears the buffer except the kept values, x_height and tall_height.
void wa_word_clear(WordBuffer* buf);
// 1 when the code is no letter or digit (stroke codes resolved, 31 excluded).
int32_t wfix_not_alnum(DecisionContext* ctx, UCOD code);
// 1 when one of the element's first n alternatives is a single letter other than l.
int32_t alt_has_letter_candidate(DecisionContext* ctx, int32_t element, int32_t n);
