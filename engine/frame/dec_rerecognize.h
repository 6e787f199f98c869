// Re-recognition of regions on Asian pages. The outside Asian recognizer reads Latin letters,
// digits and signs as full-width characters; runs of them are read again by the alphabetic
// engine. The page's result stream is cut into its zones; in each zone not read in vertical
// lines, every run of at least two full-width characters (word separators may come between) is
// boxed; a clone of the engine instance recognises one zone per run, and the output stream is
// the input with each run replaced by the clone's reading of its zone (new character records of
// the engine, texts turned back into full-width forms). Pages without runs are copied.
//
// The clone's run goes through this same decision context (a nested page run), so the outer
// run's stream places, engine instance and progress are kept aside and put back afterwards.
// Errors go to err_report(0x1000, 0xC0, code).
#pragma once
#include <cstdint>

#include "engine/base/engine_types.h"
#include "engine/decision/dec_state.h"

struct EngineInstance;

// Whether c is one of the full-width codes of a run (letters, digits, signs).
bool dec_is_fullwidth_code(UCOD c);
// The full-width form of c for the Asian language types 1 to 4 (other codes stay).
UCOD dec_to_fullwidth(UCOD c);

// Re-reads the runs of full-width characters of the locked input stream `words` and writes the
// output stream of the context. 0, or -1 after a report.
int32_t dec_rerecognize(EngineInstance* engine, DecisionContext* ctx, const uint16_t* words, int32_t asian_type);
