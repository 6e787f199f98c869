// Entry points of the lexicon files (engine/lexicon/lex_*) and of word correction
// (engine/wordcorrect) that the decision stage's store, page run and line driver call.
// Until a subsystem provides one, dec_hooks_stub.cpp holds a stand-in that changes
// nothing (0, no reading, no lexicon); a subsystem that implements an entry point deletes
// its stand-in there in the same change.
#pragma once
#include <cstdint>

#include "engine/lexicon/dec_state.h"
#include "engine/lexicon/lex_verify.h"

struct WordBuffer;
struct PageWordRecord;
struct PageZoneRecord;
struct ElementChoices;

// ---- lexicon files, slots and letter statistics ----
// Loads one lexicon (by language number, or the named file) into slot lexicon_count; 0 or
// -1. Sets option bits 0x0001 / 0x2000 and search_options as it finds the files.
int32_t lex_load_file(DecisionContext* ctx, int32_t language, const char* name);
void lex_free_all(DecisionContext* ctx);
void lex_lock_all(DecisionContext* ctx);
void lex_unlock_all(DecisionContext* ctx);
// Lexicon type of a slot (-1 when the slot holds none); its two script bytes.
int32_t lex_slot_type(DecisionContext* ctx, int32_t slot);
void lex_slot_scripts(DecisionContext* ctx, int32_t slot, int32_t* cyrillic, int32_t* greek);
void ng_free(DecisionContext* ctx);
// Triples of a slot's letter-triple tables (0: none); the stored score of a folded triple
// in the current lexicon's tables, -1 when absent (tables locked by ng_lock).
int32_t ng_triple_count(DecisionContext* ctx, int32_t slot);
int32_t ng_table_score(DecisionContext* ctx, const UCOD* folded);
void ng_lock(DecisionContext* ctx);
void ng_unlock(DecisionContext* ctx);
// Whether a slot allows compounds (0 when it holds none).
int32_t lex_slot_compound(DecisionContext* ctx, int32_t slot);
// Codes of `s` that follow the current lexicon from its root, by one of the routines of
// the longest match: 0 plain, 1 with an English possessive ending, 2 with a Romance
// elision, 3 split into compound parts. -1 when no variant of the first code leads
// anywhere.
int32_t lex_prefix_count(DecisionContext* ctx, const UCOD* s, int32_t routine);
// Candidate-word lists of the lexicon search (line driver set-up; lex_verify.h).
int32_t lex_candidates_setup(DecisionContext* ctx);
int32_t lex_lookup_all(DecisionContext* ctx, PageWordRecord* record, WordBuffer* buffer, int32_t start,
                       int32_t flags, int32_t votes, int32_t extra);
int32_t lex_load_readings(DecisionContext* ctx, WordBuffer* buffer);
// Fills the element's ElementChoices record at page start.
void lex_element_choices(DecisionContext* ctx, uint8_t* element, ElementChoices* record);

// ---- word buffers and word passes ----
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
int32_t wa_word_unpack(DecisionContext* ctx, PageWordRecord* record, WordBuffer* buffer);
int32_t page_count_flagged_elements(DecisionContext* ctx, PageWordRecord* record, WordBuffer* buffer);
int32_t wa_word_refresh_geometry(DecisionContext* ctx, WordBuffer* buffer);
int32_t wa_word_text(DecisionContext* ctx, WordBuffer* buffer);
int32_t wfix_choose_alphabet(DecisionContext* ctx, PageWordRecord* record, WordBuffer* buffer, int32_t force);
int32_t wfix_word_recheck(DecisionContext* ctx, PageWordRecord* record, WordBuffer* buffer);
int32_t wfix_word_mean_char_score(DecisionContext* ctx, WordBuffer* buffer);
int32_t wfix_word_value_mean(DecisionContext* ctx, PageZoneRecord* region);
int32_t wfix_word_confidence_stats(DecisionContext* ctx, PageWordRecord* record, WordBuffer* buffer);
int32_t page_unpack_all_words(DecisionContext* ctx, int32_t count);
int32_t alt_page_pass(DecisionContext* ctx, int32_t mode);
int32_t page_word_value_histogram(DecisionContext* ctx);
int32_t page_second_word_loop(DecisionContext* ctx, int32_t count);
int32_t page_word_loop(DecisionContext* ctx, int32_t count);
// Frees the page's sub-word lists (with their part records and measures) and the word
// buffers of the split checks.
void wrs_free_page(DecisionContext* ctx);
int32_t page_flag_single_code_words(DecisionContext* ctx);
int32_t page_keep_flag_in_groups(DecisionContext* ctx);
int32_t page_mark_flagged_word_codes(DecisionContext* ctx, int32_t count);
int32_t alt_classify_candidates(DecisionContext* ctx, uint8_t* element, ElementChoices* record);

// Variant readings of an element's current text.
struct VariantRequest {
  UCOD* out;        // 192 codes
  int32_t n;        // reading number
  UCOD substitute;  // 31: none
  int32_t filter;   // class filter: 0 any, 28 letters, 32 digits
  int32_t alt_used;  // out: the alternative used
  int32_t obs_count; // out: its observation count
};
int32_t alt_variant_count(DecisionContext* ctx, uint8_t* element, int32_t* count, int32_t* has, int32_t spare,
                          int32_t filter);
int32_t alt_variant_reading(DecisionContext* ctx, uint8_t* element, VariantRequest* request);
