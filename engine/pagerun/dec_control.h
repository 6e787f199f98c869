// The decision stage's control entry as the engine calls it: the page run (operation 3)
// here, every other operation through the store (dec_store_control).
#pragma once
#include <cstdint>

#include "engine/decision/dec_state.h"

// Control operations (DecControlOp); `zero` is always 0.
int32_t dec_control(DecisionContext* ctx, int32_t op, intptr_t value, int32_t zero);
