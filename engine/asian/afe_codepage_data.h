// The generated double-byte code-page tables of the Asian recognizer's binding (the source is
// written at build time by data/asiancp/gen_asian_cp.py). Per code page a 256-byte lead-byte
// index (0 no block, b selects block b counted from 1) and the blocks of 256 Unicode values,
// block 1 holding the single-byte codes; 0 is an unmapped code.
#pragma once
#include <cstdint>

namespace afe_cp {
extern const uint8_t kIndex932[256];
extern const uint16_t kBlocks932[];
extern const int32_t kBlockCount932;
extern const uint8_t kIndex936[256];
extern const uint16_t kBlocks936[];
extern const int32_t kBlockCount936;
extern const uint8_t kIndex949[256];
extern const uint16_t kBlocks949[];
extern const int32_t kBlockCount949;
extern const uint8_t kIndex950[256];
extern const uint16_t kBlocks950[];
extern const int32_t kBlockCount950;
}  // namespace afe_cp
