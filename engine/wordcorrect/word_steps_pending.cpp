// The word-pass entry points whose passes are not built yet: each changes nothing and
// reports "nothing decided", so the word build and the writers run end to end. A pass
// that is built removes its entries from this file.
#include "engine/wordcorrect/candidates.h"
#include "engine/wordcorrect/word_steps.h"









