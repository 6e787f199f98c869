// Fixes inside a word (engine/wordcorrect/word_fixes.cpp): the word's confidence from the
// delta values of its elements, its mean character score, and the mean and spread of the
// word records' class values over a zone or the whole page.
#pragma once
#include <cstdint>

#include "engine/decision/dec_state.h"

struct WordBuffer;
struct PageWordRecord;
struct PageZoneRecord;

int32_t wfix_word_mean_char_score(DecisionContext* ctx, WordBuffer* buffer);
int32_t wfix_word_value_mean(DecisionContext* ctx, PageZoneRecord* region);
int32_t wfix_word_confidence_stats(DecisionContext* ctx, PageWordRecord* record, WordBuffer* buffer);
