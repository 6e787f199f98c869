// Stroke words and category sequences: every cell of a word gets a category (letter,
// digit, sign, or one of four ambiguous shapes: 'l'/'1', '0', a round O/o that may be a
// zero, a plain vertical stroke), and the ambiguous cells are then decided from the
// categories around them (see category_sequence.cpp). The page run also classifies every
// reading of every element once (alt_classify_candidates): reading flags and one class
// word per script class table.
#pragma once
#include <cstdint>

#include "engine/decision/dec_state.h"
#include "engine/wordcorrect/word_ops.h"

// Cell categories (WordBuffer::categories).
namespace cell_category {
constexpr uint8_t kNone = 0;        // the cell has no element
constexpr uint8_t kLOrOne = 4;      // the two leading shortlist readings are both 'l' or '1'
constexpr uint8_t kZero = 5;
constexpr uint8_t kRound = 6;       // O or o that may be a zero
constexpr uint8_t kStroke = 7;      // the stroke code or 'I'
constexpr uint8_t kLetter = 8;
constexpr uint8_t kSign = 9;        // several codes, or a sign
constexpr uint8_t kDigit = 10;
constexpr uint8_t kUpper = 12;      // refinements of kLetter made by the stroke sequence
constexpr uint8_t kLower = 13;
constexpr uint8_t kApostrophe = 39;
constexpr uint8_t kComma = 44;
constexpr uint8_t kPeriod = 46;
}  // namespace cell_category

// Class word of a reading for one script class table (ChoiceReading::class_words).
namespace reading_class_word {
constexpr uint32_t kMixedTwins = 0x01;      // cell flag 0x10
constexpr uint32_t kDigitMark = 0x02;       // the reading is all digits
constexpr uint32_t kCaseFixed = 0x04;       // cell flag 0x02
constexpr uint32_t kCaseEvident = 0x08;
constexpr uint32_t kCaseAmbiguous = 0x10;
constexpr uint32_t kInitialCapital = 0x20;  // cell flag 0x04
constexpr uint32_t kAccent = 0x40;          // cell flag 0x08
constexpr uint32_t kExcluded = 0x100;       // a class is unset (255) or the digit mark is set
constexpr int32_t kTopShift = 9;            // bits 9-16: expected top class
constexpr int32_t kBottomShift = 17;        // bits 17-24: expected bottom class
constexpr uint32_t kAbsentCode = 0x2000000; // some code of the reading is absent from the table
constexpr uint32_t kHasT = 0x4000000;       // the reading holds 't'
}  // namespace reading_class_word

// Reading flags set by the classification (ChoiceReading::flags).
namespace reading_flag {
constexpr uint32_t kPeriodNotApostrophe = 0x01;  // the element offers '.' and no apostrophe
constexpr uint32_t kHasJ = 0x02;                 // the reading holds 'j' or 'J'
constexpr uint32_t kAccentedShape = 0x400000;
constexpr uint32_t kTallShape = 0x800000;        // one code of shape class 8 or 64
constexpr uint32_t kXShape = 0x1000000;          // one code of shape class 16
}  // namespace reading_flag

// The first of the three codes that is allowed; dflt when none is.
UCOD wfix_first_allowed(DecisionContext* ctx, UCOD a, UCOD b, UCOD c, UCOD dflt);
// Fills buf->categories for every cell.
void wfix_cell_categories(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf);
// Decides the cells of categories 4-7 from their context; rebuilds the word text.
void wfix_category_sequence(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf, int32_t flag);
// Decides the cells of category 7 (plain strokes) from the categories around them. With the
// word's record, a leading stroke before a small consonant is read by its height against the
// capitals and ascenders around the word where those tell the two apart.
void wfix_stroke_sequence(DecisionContext* ctx, uint8_t* categories, WordCell* cells, int32_t count, int32_t flag,
                          const PageWordRecord* rec = nullptr);
// Reading flags and per-table class words of every reading of the element, the class words
// computed on the first cell of the work buffer (none without one); the element's current
// alternative is kept. 0.
int32_t alt_classify_candidates(DecisionContext* ctx, uint8_t* element, ElementChoices* record, WordBuffer* work);
// The same with the context's first word buffer as the work buffer (the page run's call).
int32_t alt_classify_candidates(DecisionContext* ctx, uint8_t* element, ElementChoices* record);

// Cell categories and the category sequence of the word and, for internet words (record
// flags B bit 31), the word rules.
void wa_rule_step(DecisionContext* ctx, WordBuffer* buf, PageWordRecord* rec);
