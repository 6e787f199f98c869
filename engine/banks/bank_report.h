// Reporting a failure of the glyph banks: once, where it is detected.
#pragma once
#include <cstdint>

#include "engine/base/err.h"

inline int32_t bank_fail(int32_t code) {
  err_report(kModBanks, kSevError, code);
  return -1;
}
