// The nine field types as a table, the allowed-code table of a set, and the item
// operations of the format rules.
#include "engine/fieldreader/fld_types.h"

#include <cstring>

namespace {

// Sets as zero-terminated UCOD strings (Latin-1 codes beyond ASCII).
constexpr UCOD kDigitsAndCapitals[] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C', 'D',
                                       'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'P', 'Q', 'R', 'S',
                                       'T', 'U', 'V', 'W', 'X', 'Y', 'Z', kFldAUml, kFldOUml, kFldUUml,
                                       kFldOUmlSmall, kFldUUmlSmall, 0};
// The capital 'O' is left out, while both sets built from this list contain '0'. The lists are
// macros so that they can be spliced into several initialisers; they carry no trailing comma.
#define FLD_CAPITALS 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'P', 'Q', 'R', 'S', \
                     'T', 'U', 'V', 'W', 'X', 'Y', 'Z'
// Unlike the capitals, the small letters are complete, 'o' included.
#define FLD_SMALLS 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p', 'q', 'r', \
                   's', 't', 'u', 'v', 'w', 'x', 'y', 'z'
#define FLD_UMLAUTS kFldAUml, kFldOUml, kFldUUml, kFldAUmlSmall, kFldOUmlSmall, kFldUUmlSmall, kFldSharpS
// '0' is the only digit here, so a filter built from this set still passes a zero but no capital
// 'O'.
constexpr UCOD kLetters[] = {'0', FLD_CAPITALS, FLD_SMALLS, FLD_UMLAUTS, 0};
constexpr UCOD kAlnum[] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', FLD_CAPITALS, FLD_SMALLS, FLD_UMLAUTS, 0};
#undef FLD_CAPITALS
#undef FLD_SMALLS
#undef FLD_UMLAUTS
constexpr UCOD kDigits[] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 0};
// 'I', 'O' and 'Q' are missing. The table row that uses this set also sets q_in_pieces, the one
// row to do so.
constexpr UCOD kCheckedId[] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C', 'D', 'E', 'F', 'G',
                               'H', 'J', 'K', 'L', 'M', 'N', 'P', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z', 0};

constexpr UCOD kGapDash[] = {'-', 0};
constexpr UCOD kGapMarks[] = {kFldStroke, '-', '.', '/', 0};
constexpr UCOD kGapStroke[] = {kFldStroke, 0};
constexpr UCOD kGapDot[] = {'.', 0};

//                          chars              gaps        prep                 straight pieces half   Q      reread margin
constexpr FieldTypeInfo kTypes[9] = {
    {kDigitsAndCapitals, kGapDash, kFldPrepBinarise, true, false, true, false, false, 0},
    {kLetters, kGapMarks, kFldPrepTextBand, false, true, false, false, false, 0},
    {kAlnum, kGapMarks, kFldPrepTextBand, false, true, false, false, false, 0},
    {kDigits, kGapStroke, kFldPrepGreyFilters, true, true, false, false, true, 0},
    {kCheckedId, kGapStroke, kFldPrepGreyFilters, true, true, false, true, false, 0},
    {kLetters, kGapMarks, kFldPrepTextBand, false, true, false, false, false, 0},
    {kAlnum, kGapMarks, kFldPrepTextBand, false, true, false, false, false, 0},
    {kAlnum, kGapMarks, kFldPrepTextBand, false, true, false, false, false, 0},
    {kDigits, kGapDot, kFldPrepGreyFilters, true, true, false, false, false, 24},
};

}  // namespace

const FieldTypeInfo* fld_type_info(int32_t type) {
  if (type < kFldTypeFirst || type > kFldTypeLast) return nullptr;
  // Rows are found by position, so their order in kTypes must follow the type numbers: type 4 is
  // kTypes[3], the digits. The entry is static and must not be freed.
  return &kTypes[type - kFldTypeFirst];
}

void fld_allowed_table(const UCOD* set, uint8_t* table) {
  // Clearing first lets a table be reused for another set; an empty set leaves every code
  // forbidden.
  std::memset(table, 0, kUcodRange);
  for (; *set != 0; ++set)
    if (*set < kUcodRange) table[*set] = 1;
}

// Both items may be the same one, as in fld_take_alt and fld_remove_alt. Indexes are not checked
// and must lie in 0..7. The item's own code, score and box are not touched.
void fld_copy_alt(FieldItem* to, int32_t j, const FieldItem& from, int32_t k) {
  to->alt_code[j] = from.alt_code[k];
  to->alt_score[j] = from.alt_score[k];
  to->alt_mask[j] = from.alt_mask[k];
  to->alt_x0[j] = from.alt_x0[k];
  to->alt_x1[j] = from.alt_x1[k];
  to->alt_y0[j] = from.alt_y0[k];
  to->alt_y1[j] = from.alt_y1[k];
}

void fld_take_alt(FieldItem* item, int32_t k) {
  // The former choice in slot 0 is overwritten, not swapped, and slot k keeps its copy, so the
  // taken code then stands twice and `count` is unchanged. With k = 0 the item's fields are merely
  // refreshed from slot 0.
  if (k != 0) fld_copy_alt(item, 0, *item, k);
  item->code = item->alt_code[0];
  item->score = item->alt_score[0];
  item->mask_distance = item->alt_mask[0];
  item->y0 = item->alt_y0[0];
  item->y1 = item->alt_y1[0];
}

void fld_keep_choice(FieldItem* item) {
  item->count = 1;
  // The copy runs the other way from fld_take_alt, from the item's fields into slot 0, so a code
  // changed directly on the item survives.
  item->alt_code[0] = item->code;
  item->alt_score[0] = item->score;
  item->alt_mask[0] = item->mask_distance;
  item->alt_y0[0] = item->y0;
  item->alt_y1[0] = item->y1;
  // Slot 1 lies beyond the new count but is blanked all the same; slots from 2 up keep their old
  // contents.
  item->alt_code[1] = kFldBlank;
  item->alt_score[1] = kFldNoScore;
}

int32_t fld_find_alt(const FieldItem* item, bool (*kind)(UCOD)) {
  // Slot 0 is skipped because it is the current choice. A result other than -1 can be passed
  // straight to fld_take_alt.
  for (int32_t k = 1; k < item->count && k < kFldMaxAlts; ++k)
    if (kind(item->alt_code[k])) return k;
  return -1;
}

void fld_replace_code(FieldItem* item, UCOD from, UCOD to) {
  // The item's code is a separate copy of slot 0's, so both have to be replaced. Scores and boxes
  // stay, and the same code may then appear in two slots.
  if (item->code == from) item->code = to;
  for (int32_t k = 0; k < item->count && k < kFldMaxAlts; ++k)
    if (item->alt_code[k] == from) item->alt_code[k] = to;
}

void fld_remove_alt(FieldItem* item, int32_t k) {
  // With count 8 and k = 2, slots 3..7 move to 2..6 and the count becomes 7. A k at or past the
  // count changes nothing. Removing slot 0 leaves the item's own code as it was until
  // fld_take_alt(item, 0) is called.
  const int32_t n = item->count < kFldMaxAlts ? item->count : kFldMaxAlts;
  for (int32_t j = k; j + 1 < n; ++j) fld_copy_alt(item, j, *item, j + 1);
  if (n > k) item->count = static_cast<int16_t>(n - 1);
}
