// Letters with a digit twin kept as letters by their place among letters (see
// el_letter_twins.cpp).
#pragma once
#include <cstdint>

#include "engine/decision/dec_page.h"

// Over the page's stream [p, end), after the page-sure classes: a class read well as one letter
// that the classifier also offers, as well or nearly, as a digit (B and 8), and that stands
// beside letters and never beside digits in most of its words (two different ones or more),
// gets those digit readings scored as read badly (kPageLetterDoubtScore), so the candidate
// decision ranks them behind its letters; its other letters stay free.
void el_keep_letter_twins(DecisionContext* ctx, const uint16_t* p, const uint16_t* end);
