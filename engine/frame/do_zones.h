// The export do_zones (automatic zoning through an engine instance, engine/frame/do_zones.cpp);
// the zoning pass it runs is page analysis' (engine/pageanalysis/autozone.h).
#pragma once
#include <cstdint>

#include "engine/base/engine_types.h"

struct EngineInstance;

extern "C" {
int32_t ZEL_CALL do_zones(EngineInstance* ins);
}
