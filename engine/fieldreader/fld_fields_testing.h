// Field texts of each type that its format rules leave as they are, for the synthetic
// fields of the field reader's tests and measurements, with the reading each should give
// (blank cells of types 7, 8 and 9 read as '+' and '.', the check character of type 5 not
// reported).
#pragma once
#include <cstdint>
#include <string>

#include "engine/fieldreader/fld_types.h"

namespace fldtest {

struct FieldText {
  std::u16string printed;
  std::u16string read;
};

// The n-th text of a type (1..9).
FieldText field_text(int32_t type, uint32_t n);

// The reported codes of an item array (score below 255) as a string.
std::u16string reported(const FieldItem* items, int32_t count);

}  // namespace fldtest
