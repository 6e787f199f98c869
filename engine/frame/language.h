// Language switching: the language table of set_zel_language (classifier data, code table,
// document kind, decision language and euro byte of each language number), the switches
// of set_external_func, and the conversions between 8-bit text and UCOD on the current
// code table. The exports are declared in engine/zelcore.h.
#pragma once
#include "engine/base/cvt_table.h"
#include "engine/frame/instance.h"

// Results of set_zel_language.
constexpr int32_t kLangParamFailed = -1;
constexpr int32_t kLangNoClassifier = -6;
constexpr int32_t kLangNoDecision = -7;
constexpr int32_t kLangNoCodeTable = -8;

// One row of the language table.
struct LanguageRow {
  const char* classifier;  // script name of the classifier data
  const char* code_table;  // name of the "cvt" resource
  int16_t document_kind;
  int32_t decision_language;  // 0 for the cheque fonts
  uint8_t euro_byte;
};

// The row of a language number (any number not listed takes the Latin row).
LanguageRow lang_row(int32_t language);

// File prefix of the Asian recognizer's data for languages 37, 55, 56, 57; null otherwise.
const char* lang_asian_prefix(int32_t language);

// The outside Asian recognizer as language switching reaches it: its load (by default the
// export zel_load_asianocr) and its release (afe_release). Tests install their own; null
// restores the defaults.
struct LangAsianBinding {
  int32_t(ZEL_CALL* load)(const char* lang_dic, const char* class_dic, const char* pp_dic, const char* text);
  int32_t (*release)();
};
void lang_set_asian_binding(const LangAsianBinding* binding);

// Copies the code table resource of that name into the module state; 0, or -1 when it is
// missing or not a code table (the caller reports).
int32_t lang_load_code_table(const char* name);

// The conversion settings of the module state: current table, euro byte, substitution
// character.
CvtContext lang_cvt_context();

// 8-bit text to UCOD and back on the current code table; the switch turns the substitution
// character into 31 and back. out holds one code (byte) per input byte (code) and the end.
int32_t shim_ansi_to_ucod(const char* text, UCOD* out, int32_t substitute_switch);
int32_t shim_ucod_to_ansi(const UCOD* codes, char* out, int32_t substitute_switch);
