// Letter-triple tables of the lexicon slots: the n-gram section of a lexicon file read
// into per-slot cells (triple entries; bucket starts and sizes), locked for a page run.
// The section is checked at load: 11-byte records, at least 1024 buckets, and every
// bucket inside the triple array; anything else fails the section.
#pragma once
#include <cstdint>

#include "engine/lexformat/lex_slots.h"

// Reads the section body (after the byte 'p') into the tables of slot lexicon_count.
// 0 or -1 (nothing kept).
int32_t ng_load(const LexEnv& env, int32_t file);
// Frees the triple cells of one slot / of every slot; triple count := 0.
void ng_free_slot(const LexEnv& env, int32_t slot);
void ng_free(const LexEnv& env);
// Locks the cells of every slot with triples and sets option bit 0x0004 (cleared first).
void ng_lock(const LexEnv& env);
// Unlocks them, clears the pointers and option bit 0x0004.
void ng_unlock(const LexEnv& env);
