// Letters for glyph classes the classifier could not read, taken from the lexicon words the
// page's other letters make around them (see el_page_letter.cpp).
#pragma once
#include <cstdint>

#include "engine/decision/dec_page.h"

// A one-letter reading scored this far off (or worse) leaves its class in doubt.
constexpr int32_t kPageLetterDoubtScore = 100;

// Over the page's stream [p, end): a class in doubt that stands in two or more words and
// whose own reading makes none of them a lexicon word takes the one small letter (capital
// among capitals) that makes most of them lexicon words, when no other letter comes near; a
// class read as a letter fused with a sign ("I'") takes it though it offered that letter and
// though the letter makes fewer than most of its words lexicon words.
// A class with joined letters (ff, fi, fl, ft, tt, ffi, ffl) among its readings near its best
// takes the joined letters it was not offered that alone make all its words (two or more)
// lexicon words, where none of its readings does.
void el_settle_page_letters(DecisionContext* ctx, const uint16_t* p, const uint16_t* end);

// At the page's end, over the stream [p, end): a glyph the classifier rejected, standing
// between letters of a word, takes the fill of one to three small letters that makes the word
// a lexicon word and fits the glyph's width and its reach above and below the letters (of
// several, one much nearer its width; else the one of letters print joins, "ffi"; else none).
void el_fill_unreadable(DecisionContext* ctx, const uint16_t* p, const uint16_t* end);

// At the page's end, over the stream [p, end): a run of letters and strokes that is no lexicon
// word, whose strokes (I, l, 1, |) read another of I and l nearly as well, or whose joined
// letters read other joined letters nearly as well, takes the one spelling of them that makes
// it a lexicon word ("AIgorithmus" -> "Algorithmus", "Eigenschafien" -> "Eigenschaften").
// Strokes read as letters are also settled by their place: one reaching well over the x-height
// and well under the base line is the bar ("yes|no"), an l between capitals or opening them in a
// word of capitals the capital I ("GID", "IAD"), a lone l ("(l)", "l.", "Section l") the digit
// one, a capital I opening a word inside a sentence the small l where that makes a lexicon word
// ("con lo").
// In French an elided word gets back the apostrophe the page lost ("d un" -> "d'un") or misread
// ("d]erreur", "['état", "Ualgorithme" -> "d'erreur", "l'état", "L'algorithme").
void el_settle_stroke_words(DecisionContext* ctx, const uint16_t* p, const uint16_t* end);

// At the page's end, over the stream [p, end): a word of letters the page spells otherwise in
// one letter (beyond its case), three times or more and twice as often as this spelling, takes
// that spelling when the glyph's class offers the letter nearly as well as its own reading and
// no other such spelling is at hand: a shape a face prints a little unlike the glyphs the
// classifier knows ("Pbarma" among "Pharma", "Fiefd" among "Field") is read by its page. A
// word no lexicon knows (not the rest of a word hyphenated at the line's end) that one letter
// its glyph's class offers as nearly, in the case of the letter before it, makes a lexicon
// word takes that letter when no other letter does ("Worklng" read where a class of i and l
// glyphs was made sure of l).
void el_settle_page_spellings(DecisionContext* ctx, const uint16_t* p, const uint16_t* end);
