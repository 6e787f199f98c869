// The lexicon entry points of the decision stage (engine/decision/lex_attach.cpp): each locks
// the context's DecisionState, describes its lexicon members and the store's host services
// as a LexEnv and runs the lexicon routine of lex_load.h or ng_tables.h.
#pragma once
#include <cstdint>

#include "engine/decision/dec_state.h"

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
