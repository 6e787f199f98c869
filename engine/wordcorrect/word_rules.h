// Word correction rules: the ordered sequence of rules that settle one confusion each
// between look-alike shapes (strokes, round shapes, S/5, B/8, g/9, quotes, brackets,
// slashes) from the word's language, the place in the word, the neighbouring codes and the
// alternatives the elements offer (see word_rules.cpp). wfix_apply_word_rules is declared
// with the other word steps; this header gives the cell-rewriting helpers and the sign and
// slash passes.
#pragma once
#include <cstdint>

#include "engine/decision/dec_state.h"
#include "engine/wordcorrect/word_ops.h"

// Writes the first n codes of s into the cells' codes in order (cells without element
// skipped; codes of type-11 cells consumed but kept); stops at the end of s.
void wfix_write_back_codes(WordCell* cells, int32_t count, const UCOD* s, int32_t n);
// Replaces the first occurrence of the two- or three-code pattern in the concatenated
// cell texts by the replacement of the same places (0 removes the code; a cell left empty
// becomes type 9). Nothing when the texts exceed 249 codes. The number of places changed.
int32_t wfix_replace_in_cells(WordBuffer* buf, int32_t count, const UCOD* pattern, const UCOD* replacement);
// As wfix_replace_in_cells, but a place changes only when its check code is non-zero and
// its cell's element offers an alternative holding it; nothing while a code lexicon is
// loaded.
int32_t wfix_replace_in_cells_checked(DecisionContext* ctx, WordBuffer* buf, int32_t count, const UCOD* pattern,
                                      const UCOD* replacement, const UCOD* check);
// Keeps only the allowed codes of s, in place.
void wfix_keep_allowed_codes(DecisionContext* ctx, UCOD* s);
// A capital letter glued between two small letters whose element offers the same reading
// with '/' in its place, scoring less than entry 20 of parameter block B worse, is the
// slash: a '/' touching the letter before it takes that letter's foot into its box and
// reads 'Z' ("apt/preferences" read "aptZpreferences"). The cell is kept; 1 when one changed.
int32_t wfix_capital_slash(DecisionContext* ctx, WordBuffer* buf);
// A guillemet cut into its two halves and shown as two letters ("KK" for «): two cells of
// one letter each, with no letter beside them, whose glyphs' best-scored readings are
// opening (or closing) brackets or angles, ahead of the letter by entry 20 of parameter
// block B or more, become the guillemet when the character set allows it. 1 when one changed.
int32_t wfix_split_guillemet(DecisionContext* ctx, WordBuffer* buf);
// The oval of a digit zero stands a third taller than wide or more; a letter o or O, even
// of a condensed face, is about as wide as tall.
inline bool wfix_narrow_round(int32_t width, int32_t height) { return width > 0 && width * 4 < height * 3; }
// A round letter read in a word without letters beside it ("(O" for "(0"), whose box is the
// narrow oval of a zero, is the digit. The cell is kept; 1 when one changed.
int32_t wfix_zero_among_signs(DecisionContext* ctx, WordBuffer* buf);
// A stroke read where the classifier saw a slash or a t: a cell reading l, I or 1 whose
// element's first alternative is '/' or 't', scored better than the stroke, with no
// observation of the stroke on the page, and whose box is a quarter as wide as tall or more
// (a leaning slash, a t's crossbar; a stroke's box is narrow), takes that first reading
// ("GNU/Linux" read "GNUlLinux" where a lexicon's votes turned the page's slash element
// into l; "apt-cache" in a bold title read "apI-cache"). The cell is kept; 1 when one changed.
int32_t wfix_wide_stroke(DecisionContext* ctx, WordBuffer* buf);
// A hyphen between two letters or digits is the underscore when it lies on or under the base
// line: its middle no higher than an eighth of the taller neighbour's height above the higher
// of the two neighbours' bottoms. A hyphen stands about the x-height's middle; the two are
// one shape to the classifier, which may not offer the underscore at all ("bitis_tarihi"
// was read "bitis-tarihi"). The cell is kept; 1 when one changed.
int32_t wfix_low_hyphen(DecisionContext* ctx, WordBuffer* buf);
// A word of one underscore between two words of its line is a dash when it stands above
// their base line by more than the low hyphen's margin (a thick dash of heavy print reads
// as an underscore: "passwd - change" was read "passwd _ change"). 1 when it changed.
int32_t wfix_lone_dash(DecisionContext* ctx, WordBuffer* buf, const PageWordRecord* rec);
// A cell's '°' followed by a round shape offered as '/' gives the next cell '/'.
void wfix_degree_slash(DecisionContext* ctx, WordBuffer* buf);
// Unmatched brackets at the word's ends: a brace may become the missing parenthesis (1),
// else the record's bracket flags are set. 0 without a swap.
int32_t wfix_bracket_balance(DecisionContext* ctx, WordBuffer* buf, PageWordRecord* rec);
// A bar whose element offers a bracket as well as the bar is that bracket when the word
// pairs it: '[' with a ']' read or offered after it, ']' after an open '[' ("|tg|roff" on
// degraded print, where the brackets' serif feet were lost). 1 when a cell changed.
int32_t wfix_bar_brackets(DecisionContext* ctx, WordBuffer* buf);
// A ']' inside a word, with no '[' before it and a letter or digit after it, closes
// nothing: the cell takes back its element's first reading when that is one letter or
// digit (a "1" between a period and a letter measured a little closer to a bracket's
// height). 1 when a cell changed.
int32_t wfix_inner_close_bracket(DecisionContext* ctx, WordBuffer* buf);
// A '[' before a small letter that nothing after it in the word closes, whose element
// offers l scored no worse, is that l: between small letters always ("manipu[e",
// "seu[ement"), starting a word when the l makes a lexicon word of the letters after it
// ("[es" for "les"; "[option" opens a bracket a later word closes), else the capital I when
// the element is a bare bar, offering the closing bracket and I as well ("[nc" for "Inc").
// 1 when a cell changed.
int32_t wfix_inner_open_bracket(DecisionContext* ctx, WordBuffer* buf);
// Strokes read between two non-slash neighbours of low delta become '/'.
void wfix_slash_pass(DecisionContext* ctx, WordBuffer* buf, PageWordRecord* rec);
// '1' cells whose elements offer '/' with a high delta become '/'; cells handled.
int32_t wfix_slash_by_height(DecisionContext* ctx, WordBuffer* buf);
// Splits a double quote, '%' and guillemets read into one cell across the empty next cells.
void wfix_split_signs(DecisionContext* ctx, WordBuffer* buf);

// Word and stroke rules: 1 when the code-lexicon semicolon rule fired, else 0.
int32_t wfix_apply_word_rules(DecisionContext* ctx, WordBuffer* buf, PageWordRecord* rec);
// Only the sign pairs of the rules that join two marks into one (two apostrophes or commas
// a double quote, two angle brackets or brackets a guillemet, '?.' a question mark), for a
// word whose letters are settled; 0.
int32_t wfix_pair_marks(DecisionContext* ctx, WordBuffer* buf, PageWordRecord* rec);
