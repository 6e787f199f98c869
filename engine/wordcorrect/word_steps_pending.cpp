// The word-pass entry points whose passes are not built yet: each changes nothing and
// reports "nothing decided", so the word build and the writers run end to end. A pass
// that is built removes its entries from this file.
#include "engine/wordcorrect/candidates.h"
#include "engine/wordcorrect/word_steps.h"

int32_t wa_element_ambiguous(DecisionContext*, uint8_t*) { return 0; }







int32_t wfix_apply_word_rules(DecisionContext*, WordBuffer*, PageWordRecord*) { return 0; }

