// The page decision run (control operation 3) and the line driver: the run reads the
// engine's ResultStream into page records, runs the line driver with every word pass and
// writes the corrected stream; the line driver's page passes are listed with it.
#pragma once
#include <cstdint>

#include "engine/decision/dec_page.h"

// The page run (control operation 3; state and size tables locked by the caller).
int32_t dec_run_page(DecisionContext* ctx);
// The re-recognition of full-width Latin runs on Asian pages that the page run hands an Asian
// page to (engine/frame/dec_rerecognize.h): it clones the engine, so the run installs it;
// until then an Asian page fails. 0, or -1 after a report.
typedef int32_t (*DecRerecognize)(EngineInstance* engine, DecisionContext* ctx, const uint16_t* words,
                                  int32_t asian_type);
void dec_install_rerecognize(DecRerecognize rerecognize);
// The line driver and its passes.
int32_t dec_line_driver(DecisionContext* ctx);
int32_t dec_brace_pass(DecisionContext* ctx, int32_t count);
int32_t dec_spaced_join_pass(DecisionContext* ctx, int32_t count);
// A sentence starts with a capital, so a period followed in its zone by a word of small
// letters the lexicon knows is a comma read as a period (a thinned comma loses its tail),
// unless the word before it is an abbreviation or the period ends a paragraph. The
// period's element must offer the comma; in English and French the glyph must also stand
// taller than wide (the stub of the tail; a period is round), and a one-letter word may
// follow it. In German, English and French, a comma whose
// element scores the period better than the comma is a period where a sentence starts
// after it: before a capital, at a paragraph's end or the zone's (a round period read as
// an apostrophe and made a comma by its low place). The pass runs over each zone's words;
// one zone's `count` words: the number of marks changed, or -1.
int32_t dec_sentence_comma_pass(DecisionContext* ctx, int32_t count);
int32_t dec_sentence_commas(DecisionContext* ctx, PageWordRecord* words, int32_t count);
// A word of small letters the lexicon does not know, with one doubtful character (its
// reading scores badly: a speck or a broken stroke on the glyph; or it is unreadable:
// "di tributing"), takes the one letter
// there that makes it a lexicon word ("commapde" -> "commande"); where several letters do,
// the one whose width on the page the glyph fits clearly best ("werdeQ": werden, not
// werder); else it stays. Without a doubtful character, a glyph no other on the page looks like
// may be its look-alike (i for l under a speck, fi for fl): "vaieur" -> "valeur"; and such
// a glyph read as a capital with a size twin between small letters takes the small twin
// when that makes a lexicon word ("analySera": a speck made the s tall). A word none of it
// doubtful whose characters of one glyph class were read other than the class's best
// reading takes the best one when that alone makes a lexicon word or compound
// ("Pakelslalus" -> "Paketstatus"). An unreadable or badly read glyph of a list mark first
// on its line ("?)") takes its place in the sequence of the marks on the lines around it
// ("?)" before "b)" is "a)"). The pass
// runs over the page's first `count` words (0 or -1); over `count` words: the number
// mended, or -1.
int32_t dec_doubtful_char_pass(DecisionContext* ctx, int32_t count);
int32_t dec_doubtful_chars(DecisionContext* ctx, PageWordRecord* words, int32_t count);
