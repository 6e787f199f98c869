// Code words of the one-dimensional modified Huffman code (ITU-T T.4, tables 2 and 3).
#include "engine/bits/t4_codes.h"

const T4Code* t4_terminating(int32_t colour, int32_t run) {
  if (run < 0 || run >= kT4TermCount) return nullptr;
  return colour ? &kT4BlackTerm[run] : &kT4WhiteTerm[run];
}

const T4Code* t4_makeup(int32_t colour, int32_t run) {
  if (run < 64 || run > kT4MaxMakeup || (run & 63) != 0) return nullptr;
  int32_t k = run / 64 - 1;
  if (k >= kT4MakeupCount) return &kT4ExtMakeup[k - kT4MakeupCount];
  return colour ? &kT4BlackMakeup[k] : &kT4WhiteMakeup[k];
}
