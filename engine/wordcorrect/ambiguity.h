// Ambiguity classes: after a word is analysed, every cell whose reading belongs to a
// shape-ambiguity class is decided again from the word's geometry. A dispatcher visits the
// cells from the last to the first and hands each to the handler of its class: a short
// stroke may be a comma or an apostrophe, a raised small o a degree sign, J/Y/j/y upper
// or lower case, a mark one member of its pair (apostrophe and comma, hyphen and
// underscore, P/p, Ç/ç, Ø/ø, Ş/ş), a letter of one shape in both cases one case, and a
// stroke or g/9 placeholder a letter or a digit from its context. Handlers compare a
// cell's top offset T, bottom gap G and height H (1/128 of the word run's height) with
// the word's reference cells and neighbours, in steps of the coarse unit c (entry 1 of
// parameter block A), add case votes to the element, and set the reading, the sign code
// and the case state; height steps then carry a decided case to undecided neighbours.
#pragma once
#include <cstdint>

#include "engine/wordcorrect/word_ops.h"

// Reference kinds of amb_ref_cell.
constexpr int32_t kAmbRefTall = 1, kAmbRefX = 2, kAmbRefOther = 3;
// Case states of a cell.
constexpr uint8_t kCaseUpper = 1, kCaseLower = 2, kCaseBoth = 3;
// Cell flag set when a handler decided the cell's case.
constexpr uint32_t kCellCaseDecided = 0x01;
// Reading class values a handler stores with the keep bit.
constexpr uint16_t kAmbLowerMark = 0x2100, kAmbUpperMark = 0x2080;
// The middle line of a word run (0-128 scale).
constexpr int32_t kAmbMiddleLine = 64;
// The degree sign.
constexpr UCOD kDegree = 176;

// ---- shared geometry and updates ----
// Index of the cell's reference of that kind when set and at most `distance` positions
// away (distance < 0: any), else -1.
int32_t amb_ref_cell(const WordBuffer* buf, int32_t kind, int32_t distance);
// The coarse unit (the height tolerance).
int32_t amb_unit(DecisionContext* ctx);
// A case vote of weight w on the current cell's alternative (tally B upper, A lower); only
// while the alphabet test of the word holds (buffer flag 0x8000).
void amb_vote(DecisionContext* ctx, WordBuffer* buf, bool upper, int32_t weight);
// Moves a cell to its settled type (1, 2 -> 3; 7, 8 -> 4).
void amb_settle(WordCell& cell);
// Same place: bottoms, tops and heights within c.
bool amb_same_place(const WordCell& a, const WordCell& b, int32_t c);
// The reading in upper or lower case (allowed partners only).
void amb_to_case(DecisionContext* ctx, UCOD* text, bool upper);
// 1 when the cell's reading is exactly the code.
bool amb_is(const WordCell& cell, UCOD c);
bool amb_holds(const UCOD* text, UCOD c);

// ---- the dispatcher and the handlers of the ambiguity pass ----
int32_t amb_word_pass(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf, int32_t* stats, int32_t full);
int32_t amb_sign_step(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf, uint8_t* element);
// Sets the current cell's sign code k with its kind (needs the element to offer the
// reading with k in place of the marked codes, unless k is the degree sign); 1 when set.
int32_t amb_set_sign(DecisionContext* ctx, WordBuffer* buf, uint8_t* element, UCOD k, int32_t kind);
int32_t amb_stroke_mark(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf, uint8_t* element);
// Degree sign for a cell of class 8 (also asked by the twin handler); *keep := 1 when the
// raised-mark test asked to keep the reading. 1 when the cell was settled.
int32_t amb_degree_class(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf, int32_t* keep);
int32_t amb_raised_mark(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf, UCOD k, int32_t* keep);
int32_t amb_descender(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf, uint8_t* element);
int32_t amb_mixed(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf, uint8_t* element);
void amb_height_steps(DecisionContext* ctx, WordBuffer* buf);

// ---- marks and letter pairs ----
int32_t amb_marks(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf);
int32_t amb_quote(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf, UCOD apostrophe, UCOD comma);
int32_t amb_quote_lone(PageWordRecord* rec, DecisionContext* ctx, WordBuffer* buf, UCOD apostrophe, UCOD comma);
int32_t amb_hyphen(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf, UCOD hyphen, UCOD underscore);
int32_t amb_pair_decision(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf, UCOD lower, UCOD upper);
int32_t amb_accent_pair(DecisionContext* ctx, WordBuffer* buf, UCOD lower, UCOD upper);
// 0 lower, 1 upper, 4 unknown; mode 0 compares bottoms (and may level the neighbours,
// the shift given out), mode 1 tops.
int32_t amb_neighbour_case(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf, int32_t mode, int32_t* shift);
// Moves the neighbours' tops and gaps by the shift (the inverse of mode 0's levelling).
void amb_shift_neighbours(WordBuffer* buf, int32_t shift);

// ---- twin letters by size ----
int32_t amb_twin_letter(DecisionContext* ctx, WordBuffer* buf, int32_t* stats, PageWordRecord* rec);
// 16 lower decided, 8 upper decided, 0 undecided, 1 settled by the degree-sign handler.
int32_t amb_twin_size(DecisionContext* ctx, WordCell* cell, WordBuffer* buf, PageWordRecord* rec);

// ---- stroke and g/9 decisions ----
int32_t wstk_decide_char(DecisionContext* ctx, uint8_t* element, WordBuffer* buf, int32_t* cls);
// 1 digit suggested, 8 letter set, 128 undecided.
int32_t wstk_context_decide(DecisionContext* ctx, WordBuffer* buf, int32_t right_first);
// 16 'l', 32 'I', 64 undecided.
int32_t wstk_alphabet_state(const UCOD* text, int32_t backwards);
