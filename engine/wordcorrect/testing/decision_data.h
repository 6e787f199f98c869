// Test decision data: a builder of the 37,520-byte decision data file from per-code rows,
// so a test loads exactly the classes, case maps, twins, height classes and variant
// entries it needs through the real loader. latin() gives a Latin subset (letters, digits,
// common signs, the stroke codes 1 and 2, the degree sign, dotless i) with the shape
// classes, height classes and twins of the shipped data's description.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/base/engine_types.h"

namespace wctest {

struct CodeRow {
  uint16_t shape = 0;      // code_flags
  uint16_t cls = 0;        // class flags
  UCOD lower = 0;          // 0: the code itself
  UCOD upper = 0;
  UCOD twin = 0;
  UCOD base = 0;
  uint8_t pair_a = 0;      // top class (low nibble) and flag nibble
  uint8_t pair_b = 0;      // bottom class
  uint8_t pair_test = 0;
};

struct VariantEntry {
  uint16_t kind;
  std::vector<UCOD> codes;
};

class DecisionData {
 public:
  DecisionData();  // magics, the shipped parameter blocks and language tables, no codes
  static DecisionData latin();

  CodeRow& code(UCOD c) { return rows_[c]; }
  void variants(UCOD c, uint16_t kind, std::vector<UCOD> codes) { variants_[c] = {kind, std::move(codes)}; }
  // A second variant entry (relation byte, then the codes), read by the candidate relation.
  void variants2(UCOD c, uint8_t relation, std::vector<UCOD> codes) { variants2_[c] = {relation, std::move(codes)}; }
  void param_a(int32_t i, uint16_t v) { param_a_[i] = v; }
  void param_b(int32_t i, uint16_t v) { param_b_[i] = v; }
  void language(int32_t index, const char* code, uint16_t number);
  // One alternative-set row (kind, then the three lists).
  void alt_row(int32_t row, uint16_t kind, std::u16string a, std::u16string b, std::u16string c = u"");

  std::vector<uint8_t> bytes() const;

 private:
  uint16_t param_a_[32];
  uint16_t param_b_[32];
  uint16_t language_numbers_[512] = {};
  char language_codes_[512][4] = {};
  std::map<UCOD, CodeRow> rows_;
  std::map<UCOD, VariantEntry> variants_;
  std::map<UCOD, VariantEntry> variants2_;
  struct AltRow {
    uint16_t kind;
    std::u16string lists[3];
  };
  std::map<int32_t, AltRow> alt_rows_;
};

}  // namespace wctest
