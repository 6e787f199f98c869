// Interactive learning of single words. While the host has learning switched on, the page
// word loop hands each word that holds a doubtful cell to the user through the host's learn
// callback: the word image is shown with one cell highlighted, the host waits for the user's
// decision (accept a reading, correct it, delete the character, keep it, finish the word,
// undo the last learnt step, or abandon learning) and stores it in the cell through
// learn_set_cell_text before the callback returns. Each answer is written into the cell's
// element (the glyph-bank class), so the correction holds for every later occurrence of the
// same glyph, on this page and on later pages that use the same banks. A running text of
// the page is kept in the host's log; the decision stage remembers the log range of the
// current word so that it can remove and rewrite it, and an undo ring of the last 32 learnt
// steps (each with the word record, the word's log range, the element and the position).
//
// The host reads the word through the accessors below, with the context it received as the
// callback's first argument; they lock the context's state themselves.
#pragma once
#include <cstdint>

#include "engine/base/engine_types.h"
#include "engine/decision/dec_state.h"
#include "engine/wordcorrect/word_ops.h"

constexpr int32_t kLearnTextMax = 15;  // codes of a corrected reading

// The decision stage's view of the word being learnt (word handle first).
struct LearnAccess {
  int32_t (*word_len)(void* word);
  int32_t (*cur_position)(void* word);
  const int16_t* (*word_box)(void* word);           // top, left, bottom, right; word at 0, 0
  const int16_t* (*cell)(void* word, int32_t pos);  // top, left, bottom, right
  // 1-bit rows of 32-bit words (most significant bit leftmost, 1 black), width, height.
  const uint32_t* (*cell_bitmap)(void* word, int32_t* width, int32_t* height, int32_t pos);
  const UCOD* (*cell_text)(void* word, int32_t pos);
  int32_t (*set_cell_text)(void* word, int32_t pos, const UCOD* text, int32_t zero, int32_t answer);
  int32_t (*undo_depth)(void* word);
};
// The decision stage's accessors as that table (the run installs it as the Learn dialog's).
const LearnAccess& learn_decision_access();

// Commands of the learn callback.
enum LearnCommand : int32_t {
  kLearnOpen = 1,
  kLearnPageEnd = 2,
  kLearnRedraw = 3,
  kLearnShowWord = 4,
  kLearnMoveHighlight = 5,
  kLearnWait = 6,
  kLearnLogDelete = 7,       // argument: two 16-bit log positions
  kLearnLogSelection = 8,    // argument: two 16-bit positions the host fills
  kLearnLogSelect = 9,       // argument: two 16-bit log positions
  kLearnLogAppend = 10,      // argument: the address of a pointer to a UCOD text
};

// Decisions the host stores with learn_set_cell_text (the dialog's buttons give 2 to 7).
enum LearnDecision : int32_t {
  kAnswerTake = 1,      // the shown text as a plain replacement
  kAnswerDelete = 2,
  kAnswerKeep = 3,      // "continue"
  kAnswerFinish = 4,
  kAnswerAccept = 5,
  kAnswerUndo = 6,
  kAnswerAbandon = 7,
};

constexpr int32_t kLearnUndoSteps = 32;
constexpr int32_t kLearnWorkBytes = 6676;  // work area held while learning is open

// One learnt step: the word record, the word's log range, the element, the position.
struct LearnUndoEntry {
  uint16_t record;
  uint16_t log_start;
  uint16_t log_end;
  uint16_t element;
  uint16_t position;
};

// The learning record of one page word loop: the undo ring. Writing into a full ring drops
// the oldest entry; the ring is empty when both indexes meet.
struct LearnRecord {
  LearnUndoEntry ring[kLearnUndoSteps];
  uint16_t write;
  uint16_t oldest;
};

// ---- the page word loop's side ----

// Opens learning for a page loop (nothing while learning is off): the host's dialog opens
// (a refusal switches learning off for the run), the record is cleared, the work area is
// taken and the host selects the stored log range. 0, or -1 (reported: 0xDEAD no callback,
// 0xDEAE no work area, 0xDEAF the selection refused).
int32_t learn_open(DecisionContext* ctx, LearnRecord* record);
// Releases the work area.
void learn_close(DecisionContext* ctx);
// 1 when no cell of the word needs a question, 0 when one does, -1 on error. The ambiguous
// cells are marked first (not for a word a lexicon search's stored form corrected).
int32_t learn_word_ok(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf);
// 1 when the cell at buf->position needs no question; -1 when its element is missing.
int32_t learn_cell_ok(DecisionContext* ctx, WordBuffer* buf);
// Appends the word's text and a space to the host's log. 0, or -1 when the host refuses.
int32_t learn_show_word(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf);
// Appends the word's text to the log and keeps the log range it takes as the word's range.
// 0, or -1 .. -4 for the first to fourth refused command.
int32_t learn_sync_text(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf);
// Removes the word's old text (its log range) from the log before it is rewritten. 0 or -1.
int32_t learn_send_insert(DecisionContext* ctx);
// Asks the user about the word's doubtful cells and learns the answers. `records` is the
// array the loop runs over and `index` the word's place in it. Returns the index the loop
// continues from (an undo moves it back), -2 on error, -7 when learning was abandoned.
// *finished := 1 when the user finished questioning; *undone := 1 after an undo; a learnt
// word's cells are written to their character records and *word_result := 0.
int32_t learn_run_word(DecisionContext* ctx, int32_t* finished, int32_t* undone, WordBuffer* buf,
                       PageWordRecord* records, LearnRecord* record, int32_t* word_result, int32_t index);
// Undoes the last learnt step; the index the loop continues from, or -2 when the host
// refuses a log command.
int32_t learn_undo(DecisionContext* ctx, LearnRecord* record, PageWordRecord* records, int32_t index);
// Writes every cell's text and status into its character record. 0 or -1.
int32_t learn_store_results(DecisionContext* ctx, WordBuffer* buf);

// ---- the host's accessors (errors reported with the codes given) ----

int32_t learn_undo_depth(DecisionContext* ctx);     // 0xAD88
int32_t learn_cur_position(DecisionContext* ctx);   // 0xAD89
int32_t learn_word_len(DecisionContext* ctx);       // 0xAD8A
// top, left, bottom, right; the word's top-left corner at 0, 0. Null without a word.
const int16_t* learn_word_box(DecisionContext* ctx);
const int16_t* learn_cell(DecisionContext* ctx, int32_t i);      // 0xAD8D, 0xAD8E
const UCOD* learn_cell_text(DecisionContext* ctx, int32_t i);    // 0xAD8F, 0xAD90
// The glyph image of cell i's element: 1-bit rows of 32-bit words, most significant bit
// leftmost.
const uint32_t* learn_cell_bitmap(DecisionContext* ctx, int32_t* width, int32_t* height, int32_t i);  // 0xAD8B, 0xAD8C
// Stores the user's text (at most 15 codes) and decision in cell i; flags bit 0: the user's
// mark, bit 1: the learnt mark. The number of codes, or -1 (0xAD8F, 0xAD90, 0xAD91 for a
// longer text, which changes nothing).
int32_t learn_set_cell_text(DecisionContext* ctx, int32_t i, const UCOD* text, int32_t flags, int32_t decision);
