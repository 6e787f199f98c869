// The language tables all output code shares: for each recognition language number its
// Windows code page, its LANGID and the name of its code table (the "cvt" resource that maps
// UCOD to that code page). One table of rows; a language without a row takes the default
// row ("ucod2lat", code page 1252, LANGID 0).
#pragma once
#include <cstdint>

struct LanguageRow {
  int16_t language;
  const char* code_table;
  uint16_t code_page;
  uint16_t langid;
};

// The row of a language (the default row for any language without one).
const LanguageRow& exp_language_row(int32_t language);
const char* exp_code_table_name(int32_t language);
int32_t exp_codepage_of_language(int32_t language);
int32_t exp_langid_of_language(int32_t language);
// The LANGID of the current recognition language.
int32_t exp_current_langid();

// Languages the writers treat apart.
constexpr int32_t kLanguageArabic = 58;
constexpr int32_t kLanguageHebrew = 79;
