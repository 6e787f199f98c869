// Glyph classes respelt by the page's words (see el_page_respell.cpp).
#pragma once
#include <cstdint>

#include "engine/decision/dec_page.h"

// Over the page's stream [p, end), after the page letters: a class read as two or three joined
// codes holding a letter ("xe", "1h"), whose reading makes none of its words (two or more)
// lexicon words, takes the reading that makes most of them lexicon words: one of its other
// readings when one does and no other of them comes near, else its reading with one code
// changed to a letter when that change alone does.
void el_respell_joined_classes(DecisionContext* ctx, const uint16_t* p, const uint16_t* end);

// Over the page's stream [p, end), after the page-sure classes: a class read well as one letter
// and not sure of a reading, another of whose one-letter readings, offered nearly as well,
// makes most of its words lexicon words, two different ones at least, and more than twice as
// many as its own reading or any other does ("b" read for an "h": "tbe", "whicb"), is marked
// sure of that reading (el_set_page_sure_alt).
void el_prefer_page_letters(DecisionContext* ctx, const uint16_t* p, const uint16_t* end);
