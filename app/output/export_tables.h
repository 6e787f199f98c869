// The export code tables of the current page: the language's CvtTable (UCOD to the 8-bit code
// page of the language, resource type "cvt" named after the language) and the legacy table
// "pseudo" (an 8-bit code to the byte the legacy writers use), loaded from the program's
// resources at the start of every page export.
//
// A table that cannot be loaded fails the page: the fault is reported, the job gets its
// sticky output error, and the tables stay marked unloaded, so that no writer exports the
// page with the previous language's tables or with empty ones.
#pragma once
#include <cstdint>

#include "engine/base/cvt_table.h"

constexpr int kPseudoTableBytes = 512;

struct ExportTables {
  uint8_t cvt[kCvtTableBytes];
  uint8_t pseudo[kPseudoTableBytes];
  int32_t language;
  bool loaded;
  uint8_t euro_byte;  // the euro sign in the language's code page
};

// Loads both tables for the language. 0; -5 when a table is missing or short (reported as
// (0x1500, 200, 115), sticky error 36, tables unloaded).
int32_t exp_load_ucod_table(int32_t language);
// The tables of the last load.
const ExportTables& exp_tables();
// Marks the tables unloaded (a new job).
void exp_unload_tables();
// One byte of the legacy byte stream for a UCOD code: 31 -> 0xFF; the euro sign -> the euro
// byte of the code page; any other code -> its byte in the language's code page (found in the
// CvtTable's back half for codes of 1280 and above) mapped through the second half of
// "pseudo"; a code the code page lacks -> 0xFF.
uint8_t exp_char_to_byte(UCOD c);
// The byte of the euro sign in a CvtTable's code page (found in its back half), 0 when the
// page has none.
uint8_t exp_euro_byte_of(const uint8_t* cvt);

constexpr int32_t kExpMissingTable = -5;
constexpr int32_t kOutErrTableCode = 200;
constexpr int32_t kOutErrTableDetail = 115;
