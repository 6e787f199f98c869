// Code conversion of the outside Asian recognizer: its candidates are double-byte codes of the
// language's code page (lead byte in the high byte, 0 for single-byte codes); the engine reads
// them as 16-bit Unicode values through a lead-byte index and blocks of 256 values per code page.
#pragma once
#include <cstdint>

#include "engine/base/engine_types.h"

// The recognizer's language types 1 Simplified Chinese, 2 Traditional Chinese, 3 Japanese,
// 4 Korean; their code pages.
constexpr int32_t kAfeLangFirst = 1;
constexpr int32_t kAfeLangLast = 4;

// The code page of a language type 1..4 (936, 950, 932, 949); 0 for any other type.
int32_t afe_lang_codepage(int32_t lang_type);

// The Unicode value of code in code page 932, 936, 949 or 950; 0 for another code page or an
// unmapped code.
UCOD afe_code_to_ucod(int32_t codepage, uint16_t code);
