// The page decision run (control operation 3).
#include "engine/lexicon/dec_page.h"

int32_t dec_run_page(DecisionContext*) { return -1; }
