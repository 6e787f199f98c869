// The multi-character split pass of do_ocr_separ: every recognised item whose glyph class
// stands for several characters becomes one character record per code, and the final
// stream lists the parts where the item stood.
#pragma once
#include "engine/frame/seams.h"

int32_t eng_separ_pass(EngineInstance* ins);
int32_t zr_split_multichar_items(const AllocatorTable* at, GlyphBankSet* set, DecisionContext* ctx,
                                 RecordPool* chars, MemCell* stream);
