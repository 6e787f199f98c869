// The character repertoire: the run's character filter and its extended copy, and the
// fixed shape relations between codes (look-alikes, completion pairs, base letters,
// script look-alikes, size twins) with the routines over them.
#pragma once
#include <cstdint>

#include "engine/base/engine_types.h"

// A table of (first, second) code pairs sorted by the first code.
struct CodePair {
  UCOD first;
  UCOD second;
};

constexpr int32_t kScriptLatin = 1, kScriptGreek = 2, kScriptCyrillic = 3;

// Fixed tables, exposed for their users and tests.
extern const CodePair kCompletionPairs[16];
extern const CodePair kLookAlikes[139];  // (substitute, key), in key order
const CodePair* cs_base_letter_table(int32_t* count);  // 173 pairs sorted by first code
const int16_t* cs_size_twins();    // 1280 entries: -capital for a small, +small for a capital
const uint8_t* cs_size_classes();  // 1280 entries: 0, 1 or 2

int32_t cs_set_char_filter(uint8_t* filter);
int32_t cs_release_extended_filter();
const uint8_t* cs_active_filter();
const uint8_t* cs_extended_filter();

int32_t cs_text_in_filter(const UCOD* s);
int32_t cs_text_allowed(const UCOD* s);
int32_t cs_map_to_char_filter(UCOD* s);
UCOD cs_base_letter(UCOD code);
UCOD cs_cyrillic_small_for_capital(UCOD code);
UCOD cs_greek_small_for_capital(UCOD code);
int32_t cs_in_script(int32_t script, UCOD code);
int32_t cs_word_script(const UCOD* s);
int32_t cs_to_script(int32_t script, const UCOD* src, UCOD* dst);
int32_t cs_to_latin(int32_t script, const UCOD* src, UCOD* dst);
int32_t cs_force_single_script(UCOD* s);
UCOD cs_latin_to_script(int32_t script, UCOD code);
UCOD cs_script_to_latin(int32_t script, UCOD code);
int32_t cs_pair_lookup(UCOD code, const CodePair* table, int32_t count, UCOD* out);
int32_t cs_capital_twin(const UCOD* src, UCOD* dst);
int32_t cs_small_twin(const UCOD* src, UCOD* dst);

// Among answers of equal score, shapes that only the size tells apart (o O 0, c C, s S,
// the size twins) would otherwise come in the order of the references in the data: the
// small letter goes first, then the capital, then the digit, the likeliest reading of
// running text when no language stage settles them. True when the answer (score_b,
// text_b), found after (score_a, text_a), should take its place: equal scores, one-code
// texts of one size-twin group, and text_b the smaller of the two.
bool cs_twin_goes_first(int32_t score_a, const UCOD* text_a, int32_t score_b, const UCOD* text_b);
// Orders `n` answers already sorted by score: each run of equal scores keeps its slots,
// and every size-twin group among them takes its own slots smallest first; other answers
// keep their places.
template <typename Item, typename ScoreOf, typename TextOf>
void cs_order_twin_ties(Item* items, int32_t n, ScoreOf score_of, TextOf text_of) {
  for (int32_t i = 0; i < n; ++i)
    for (int32_t j = i + 1; j < n && score_of(items[j]) == score_of(items[i]); ++j)
      if (cs_twin_goes_first(score_of(items[i]), text_of(items[i]), score_of(items[j]), text_of(items[j]))) {
        const Item t = items[i];
        items[i] = items[j];
        items[j] = t;
      }
}
