// Seeds a fuzz target can build in code, used by both fuzz drivers.
#pragma once
#include <cstdint>
#include <vector>

// A fuzz target may define this to hand well-formed inputs to the mutation driver.
extern "C" void glyph_fuzz_seeds(std::vector<std::vector<uint8_t>>* out) __attribute__((weak));
