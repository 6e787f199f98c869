// The field reader's types: the nine field types with their character and gap sets and
// the way each is prepared and read, the allowed-code table of a set (one flag per code,
// the form of a character filter), and the FieldItem record that carries one character
// position with up to eight alternatives between the steps of a reading. The small item
// operations the format rules are written in (take an alternative, keep only the choice,
// search an alternative of a kind) live here too.
#pragma once
#include <cstdint>

#include "engine/base/engine_types.h"

constexpr int32_t kFldTypeFirst = 1;
constexpr int32_t kFldTypeLast = 9;
constexpr int32_t kFldMaxAlts = 8;
constexpr UCOD kFldBlank = 32;
constexpr UCOD kFldStroke = 1;  // a plain vertical stroke: '1', 'I' or 'l'
constexpr int16_t kFldNoScore = 255;

// The Latin-1 codes the sets use beyond ASCII.
constexpr UCOD kFldAUml = 0xC4, kFldOUml = 0xD6, kFldUUml = 0xDC;
constexpr UCOD kFldAUmlSmall = 0xE4, kFldOUmlSmall = 0xF6, kFldUUmlSmall = 0xFC, kFldSharpS = 0xDF;

// How the field image of a type is prepared before matching.
enum FieldPrep : uint8_t {
  kFldPrepBinarise = 0,      // binarise only
  kFldPrepTextBand = 1,      // binarise, then mask to the text band
  kFldPrepGreyFilters = 2,   // grey filters, binarise, background mask
};

// One field type: its sets (zero-terminated UCOD strings) and how it is read.
struct FieldTypeInfo {
  const UCOD* chars;      // the codes that may be recognised
  const UCOD* gaps;       // the codes re-read in blank cells
  FieldPrep prep;
  bool straighten;        // line straightening before matching
  bool pieces;            // pieces read from components
  bool half_width_first;  // first pass on the image at half width
  bool q_in_pieces;       // 'Q' allowed while pieces are read
  bool reread_third_group;  // one character of the third digit group is re-read
  int16_t band_margin;    // rows the text band keeps from the top and bottom edges (0: none)
};

// The type's description, or null for a type outside 1..9.
const FieldTypeInfo* fld_type_info(int32_t type);

// Sets kUcodRange flags, 1 for each code of the zero-terminated set, 0 elsewhere. Codes
// at or above the range are ignored.
void fld_allowed_table(const UCOD* set, uint8_t* table);

// One character position of a field. x1 and y1 are exclusive; an empty box has y0 > y1.
// Alternative 0 holds the chosen code, score, mask distance and box.
struct FieldItem {
  int16_t x0, x1, y0, y1;
  UCOD code;              // 32 for a cell in which nothing was found
  int16_t score;          // 0 best .. 255 nothing (not reported)
  int16_t mask_distance;
  int16_t count;          // alternatives, 0..8
  UCOD alt_code[kFldMaxAlts];
  int16_t alt_score[kFldMaxAlts];
  int16_t alt_mask[kFldMaxAlts];
  int16_t alt_x0[kFldMaxAlts];
  int16_t alt_x1[kFldMaxAlts];
  int16_t alt_y0[kFldMaxAlts];
  int16_t alt_y1[kFldMaxAlts];
};

// Code classes of the rules.
inline bool fld_is_capital(UCOD c) { return c >= 'A' && c <= 'Z'; }
inline bool fld_is_small(UCOD c) { return c >= 'a' && c <= 'z'; }
inline bool fld_is_letter(UCOD c) { return fld_is_capital(c) || fld_is_small(c) || c >= 192; }
inline bool fld_is_digit(UCOD c) { return c >= '0' && c <= '9'; }
inline bool fld_is_nonzero_digit(UCOD c) { return c >= '1' && c <= '9'; }

// Copies alternative k of `from` (code, score, mask distance, box) to alternative j of `to`.
void fld_copy_alt(FieldItem* to, int32_t j, const FieldItem& from, int32_t k);
// Alternative k becomes alternative 0; the item's code, score, mask distance, y0 and y1
// follow it (x0 and x1 stay).
void fld_take_alt(FieldItem* item, int32_t k);
// The item keeps only its choice: one alternative holding its code, score, mask distance,
// y0 and y1; alternative 1 blank with score 255.
void fld_keep_choice(FieldItem* item);
// The first alternative from 1 up whose code satisfies `kind`, or -1.
int32_t fld_find_alt(const FieldItem* item, bool (*kind)(UCOD));
// Replaces code `from` by `to` in the item's code and in its alternatives.
void fld_replace_code(FieldItem* item, UCOD from, UCOD to);
// Removes alternative k, moving the later ones forward (every parallel array).
void fld_remove_alt(FieldItem* item, int32_t k);
