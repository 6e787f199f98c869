// Loading and unloading the language data of a run: classifier data per script, decision
// data per language, and the reader of the decision control data that the decision stage
// reaches through its service table. The load exports (zel_load_ocr, zel_load_decision,
// zel_load_decision_s) and their unload partners are declared in engine/zelcore.h.
#pragma once
#include "engine/frame/instance.h"

// Error codes (module 0x1800).
constexpr int32_t kErrCtlNullBuffer = 372;
constexpr int32_t kErrCtlFlag = 373;
constexpr int32_t kErrCtlOpen = 374;
constexpr int32_t kErrCtlSeek = 375;
constexpr int32_t kErrCtlRead = 376;
constexpr int32_t kErrDataName = 377;  // a data or lexicon name that would leave the data folder
constexpr int32_t kErrDecisionLoad = 1793;

// The decision stage's loaders with the instance's services and store.
DecisionContext* eng_load_decision_lang(EngineInstance* ins, int32_t language);
DecisionContext* eng_load_decision_block(EngineInstance* ins, const char* lexicon_file);
int32_t eng_unload_decision_data(DecisionContext* ctx);
