// The operations of word correction on the word buffer (engine/decision/word_buffer.h):
// the word build and its cell set-up, the word geometry, unpacking and refreshing a page
// word record's word, and the cell loaders and writers. The entry points of the later word
// passes that the build calls are declared with the passes that define them.
#pragma once
#include <cstdint>

#include "engine/decision/word_buffer.h"

// ---- Word build (wa_) ----

struct EngineInstance;
// The engine instance of the run (its character records).
EngineInstance* wa_engine(const DecisionContext* ctx);

// Builds the word of a page word record into the buffer (mode 17 from the page loop).
// The length of the word text (0, 1 or more), or -1 on failure (reported).
int32_t wa_word_build(DecisionContext* ctx, WordBuffer* buf, PageWordRecord* rec, int32_t mode);
// Sets up the cell at buf->position (its char_record set): element, type, reading, classes
// and element geometry. 0, or -1 when the element cannot be had (reported). An element of
// kind 0, 1 or an unknown kind makes the cell unreadable (code 31) with a warning.
int32_t wa_cell_setup(DecisionContext* ctx, WordBuffer* buf, PageWordRecord* rec);
// Variant typing of a cell: type a or b by the twin class of the element's reading (4
// without variants).
void wa_type_by_variants(DecisionContext* ctx, WordCell& cell, PageWordRecord* rec, uint8_t* element, uint32_t a,
                         uint32_t b);
// Element width, shift, height and extent of the cell (its height from the box outside
// field mode); true when the extent is known (not 0) and below the element height.
bool wa_element_sizes(DecisionContext* ctx, WordCell& cell, uint8_t* element);
// The cell's top and height moved to its extent (a reading whose ink is shorter).
void wa_height_to_extent(WordCell& cell);
// Element width, height and extent of the cell; a reading whose ink is shorter than its
// element takes the extent as its height.
void wa_element_geometry(DecisionContext* ctx, WordCell& cell, PageWordRecord* rec, uint8_t* element);
// Class bits of a reading.
uint16_t wa_reading_class(DecisionContext* ctx, const UCOD* text);
// The cell class of the current cell; counts the height statistics.
uint16_t wa_cell_class(DecisionContext* ctx, WordBuffer* buf, uint8_t* element, int32_t count);
// Copies the buffer into (save) or out of (restore) the state's spare buffer of that index
// (0 or 1; made on first use). 0, or -1 (reported 0xA201) when it cannot be made or was
// never saved.
constexpr int32_t kSpareBuffers = 2;
int32_t wa_buffer_save(DecisionContext* ctx, const WordBuffer* buf, int32_t spare);
int32_t wa_buffer_restore(DecisionContext* ctx, WordBuffer* buf, int32_t spare);
// Frees the spare buffers (end of a page run).
void wa_spares_free(DecisionContext* ctx);
// Closing steps of a word: word rules, dotted i, word text, writing the results. 0 or -1.
int32_t wa_word_finish(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf, int32_t argument);
// Appends the element's current text to text (operation 4: empties it first). 0.
int32_t wa_append_cur_text(DecisionContext* ctx, UCOD* text, int32_t size, uint8_t* element, int32_t op);
// Writes text and value into a character record (operation 2 or, 3 and, 4 xor). 0 or -1.
int32_t wa_set_char_text(DecisionContext* ctx, int32_t char_record, const UCOD* text, int16_t value, int32_t op);
void wa_i_to_dotted(DecisionContext* ctx, WordBuffer* buf);
// The word's x-height: the lower median box height of its plain small letters (a, c, e, m,
// n, o ...), or 0 when fewer than two are read.
int32_t wa_word_x_height(DecisionContext* ctx, const WordBuffer* buf);
// A stroke read I, l, 1 or | between small letters that stands no taller than the word's
// plain small letters is an i whose dot was lost (cut off as a speck, thinned away): it
// reads i ("installIert", "trIggers").
void wa_short_stroke_to_i(DecisionContext* ctx, WordBuffer* buf);
// A stroke (or an f) with a small mark at its top, touching its right edge, read as a grave
// or an apostrophe, is an f whose hook broke off on worn print ("prél`érée", "af'fichée"):
// the stroke reads f (its element must offer it) and the mark is removed. An apostrophe set
// after an l stands apart from it and reaches lower ("l'argument").
void wa_broken_f_hooks(DecisionContext* ctx, WordBuffer* buf);
// A word no lexicon knows whose touching one-letter cells are the pieces of a small letter
// broken apart ("nieans", "contribittes", "ancl") reads that letter where the mended word,
// and only one such word, is a lexicon word: the pair's first cell takes the letter and the
// second is removed. Up to three letters a word.
void wa_join_split_letters(DecisionContext* ctx, WordBuffer* buf);
// 1 when the element's current reading counts as a stroke.
int32_t wa_cell_stroke_like(DecisionContext* ctx, uint8_t* element, int32_t count);
// Slash class 0-3 of the element.
int32_t wa_slash_class(DecisionContext* ctx, uint8_t* element);
// 1 when the element has an alternative whose text ends with '-' and its kind is 2 or its
// current reading ends with '-'.
int32_t wa_hyphen_end(DecisionContext* ctx, uint8_t* element);
// Sets mark word bit 29 of the current cell when the element has exactly one alternative.
void wa_mark_single_alt(DecisionContext* ctx, WordBuffer* buf, uint8_t* element);
// Reading step of the cell set-up.
void wa_cell_reading(DecisionContext* ctx, WordBuffer* buf, uint8_t* element);
// A one-code reading whose tally B beats tally A becomes upper case.
void wa_cell_upper_by_votes(DecisionContext* ctx, WordBuffer* buf, uint8_t* element);

// ---- Word geometry (wa_) ----

// From run_start: run_end := the first later cell without element (or length); 1 when
// run_start is below length.
int32_t wa_next_run(WordBuffer* buf);
void wa_word_geometry(WordBuffer* buf);
void wa_left_positions(WordBuffer* buf);
void wa_top_offsets(WordBuffer* buf);
void wa_height_stats(DecisionContext* ctx, WordBuffer* buf);
void wa_normalise_heights(WordBuffer* buf);

// ---- Unpacking and refreshing (wa_, wfix_) ----

// Fills the cells' record numbers and elements from the record's codes. 0 or -1.
int32_t wa_word_unpack(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf);
// Box, top, height and element height of every cell with an element. 0 or -1.
int32_t wa_word_refresh_geometry(DecisionContext* ctx, WordBuffer* buf);
void wfix_run_geometry(WordBuffer* buf);

// ---- Cell loaders and writers ----

int32_t wa_word_load_texts(DecisionContext* ctx, WordBuffer* buf);
int32_t wa_word_write_results(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf);
int32_t wa_word_write_values(DecisionContext* ctx, PageWordRecord* rec, WordBuffer* buf, int32_t spare, int32_t tag);
int32_t wa_mark_record_chars(DecisionContext* ctx, PageWordRecord* rec);
// The status value of a cell type.
int16_t wa_type_status(uint32_t type);

// Each code becomes its upper-case (lower-case) partner where that partner is allowed.
void case_string_to_upper(DecisionContext* ctx, UCOD* text);
void case_string_to_lower(DecisionContext* ctx, UCOD* text);
