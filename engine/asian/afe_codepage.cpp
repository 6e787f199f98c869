// Code conversion of the outside Asian recognizer: the lead byte selects a block of the code
// page's generated table (none: unmapped), the trail byte the value in it.
#include "engine/asian/afe_codepage.h"

#include "engine/asian/afe_codepage_data.h"

namespace {

struct CodePageTable {
  int32_t codepage;
  const uint8_t* index;
  const uint16_t* blocks;
  const int32_t* block_count;
};

const CodePageTable kTables[] = {
    {932, afe_cp::kIndex932, afe_cp::kBlocks932, &afe_cp::kBlockCount932},
    {936, afe_cp::kIndex936, afe_cp::kBlocks936, &afe_cp::kBlockCount936},
    {949, afe_cp::kIndex949, afe_cp::kBlocks949, &afe_cp::kBlockCount949},
    {950, afe_cp::kIndex950, afe_cp::kBlocks950, &afe_cp::kBlockCount950},
};

}  // namespace

int32_t afe_lang_codepage(int32_t lang_type) {
  static const int32_t kPages[] = {936, 950, 932, 949};
  if (lang_type < kAfeLangFirst || lang_type > kAfeLangLast) return 0;
  return kPages[lang_type - kAfeLangFirst];
}

UCOD afe_code_to_ucod(int32_t codepage, uint16_t code) {
  for (const CodePageTable& t : kTables) {
    if (t.codepage != codepage) continue;
    const int32_t block = t.index[code >> 8];
    if (block == 0 || block > *t.block_count) return 0;
    return t.blocks[(block - 1) * 256 + (code & 0xFF)];
  }
  return 0;
}
