// Loads decision data for tests that run the real decision stage: the generated file (its path
// given by the build) is served as the resource the engine reads, for one load.
#pragma once
#include <cstdint>

struct EngineInstance;
struct DecisionContext;

namespace zeltest {

// The context of `language` loaded from the decision data file at path; null when the file
// cannot be read or the load fails.
DecisionContext* load_decision_file(EngineInstance* ins, int32_t language, const char* path);

}  // namespace zeltest
