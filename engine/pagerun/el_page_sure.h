// Glyph classes whose reading the page's own words confirm (see el_page_sure.cpp).
#pragma once
#include <cstdint>

#include "engine/decision/dec_page.h"

// Lexicon words of its page that make a class sure of its reading, at least.
constexpr int32_t kPageSureWords = 2;

// Over the page's stream [p, end), before the line driver: a class whose reading is one letter
// or digit read well, that makes most of its words (and kPageSureWords or more) lexicon words
// or numbers, where each other reading among its readings makes at most half as many, is marked
// sure of that reading (el_set_page_sure_alt); the candidate decision then ranks no other
// reading before it but the ones the words cannot tell from it (el_word_twins).
void el_mark_page_sure(DecisionContext* ctx, const uint16_t* p, const uint16_t* end);
