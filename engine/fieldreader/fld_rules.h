// Format rules of the field types: after a field's characters have been found, the rules
// of its type correct the chosen codes among the alternatives (letter and digit positions,
// a table of 779 letter prefixes, 300 three-character maker codes, digit groups, a check
// character), trim alternatives, turn blank cells into separators, and give the field
// check result: 0 passed, 1 failed, 2 no check. The rules work on the item array from its
// first non-blank item and cannot fail.
#pragma once
#include <cstdint>

#include "engine/fieldreader/fld_types.h"

constexpr int32_t kFldCheckPassed = 0, kFldCheckFailed = 1, kFldNoCheck = 2;

// The common steps and the rule of `type` on `count` items; writes the check result
// (2 for a type outside 1..9, whose items are left as they are).
void fld_apply_rules(int32_t type, FieldItem* items, int32_t count, int32_t* check);

// The type rules; each returns the check result.
int32_t fld_rules_prefix(FieldItem* items, int32_t count);        // type 1
int32_t fld_rules_letters(FieldItem* items, int32_t count);       // types 2 and 6
int32_t fld_rules_alnum(FieldItem* items, int32_t count);         // type 3
int32_t fld_rules_digit_groups(FieldItem* items, int32_t count);  // type 4
int32_t fld_rules_checked_id(FieldItem* items, int32_t count);    // type 5
int32_t fld_rules_code_and_name(FieldItem* items, int32_t count); // types 7 and 8
int32_t fld_rules_dotted(FieldItem* items, int32_t count);        // type 9

// Shared steps: capitals win over small letters unless the small letters are more;
// 'U', 'O', 'u', 'o' get their umlaut as alternative 1.
void fld_fix_case(FieldItem* items, int32_t count);
void fld_add_umlaut_alts(FieldItem* items, int32_t count);

// Prefix table of type 1: letter values 'A'..'Z' 1..26, 'Ä' 27, 'Ö' 28, 'Ü' 29, else 0;
// a prefix of up to three letters has the value first + 30 second + 900 third.
constexpr int32_t kFldPrefixValues = 27000;
constexpr int32_t kFldPrefixBytes = kFldPrefixValues / 8;
int32_t fld_prefix_letter_value(UCOD code);
const uint8_t* fld_prefix_table();  // 3375 bytes, value v at byte v / 8, mask 128 >> (v % 8)
bool fld_is_prefix(int32_t value);

// Type 5 helpers.
bool fld_is_maker_code(const char* s);  // exactly three characters in the table of 300
int32_t fld_maker_code_count();
const char* fld_maker_code(int32_t i);  // the i-th code of the sorted table
// The check character ('0'..'9' or 'X') of a string of at most 17 characters, else 0.
char fld_check_char(const char* s);
// Corrects the first three items towards a maker code within `slack` of their scores.
void fld_fix_maker_code(FieldItem* items, int32_t slack);
// Hides the check character of a well-formed field and trims every item to its choice.
void fld_finish_checked_id(FieldItem* items, int32_t count);
