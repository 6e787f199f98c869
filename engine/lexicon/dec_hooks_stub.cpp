// Stand-ins for the lexicon and word-correction entry points the decision stage calls,
// until their subsystems provide them: each changes nothing. No word is unpacked, looked up or
// corrected, and an element has no variant readings. Delete a stand-in here when its
// real routine lands.
#include "engine/lexicon/dec_hooks.h"

// ---- lexicon files, slots and letter statistics ----

// ---- word buffers and word passes ----
