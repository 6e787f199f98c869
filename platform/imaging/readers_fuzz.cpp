// Fuzz target: any bytes through the imaging kit's file information and loader (every
// format it tells by content), at a page and depth the first bytes choose, then a quarter
// turn and a 1-bit copy of what was loaded. Seeds: small files of every kind made by netpbm
// and tiffcp (readers_fuzz_seeds), and plain PNM here.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/imaging/imaging.h"
#include "testing/fuzz_seeds.h"

extern "C" void glyph_fuzz_seeds(std::vector<std::vector<uint8_t>>* out) {
  const char* pnm[] = {"P1 3 2 1 0 1 0 1 0", "P2 2 2 15 0 5 10 15", "P3 1 2 255 1 2 3 4 5 6"};
  for (const char* s : pnm) out->emplace_back(s, s + std::strlen(s));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > size_t(1) << 20) return 0;
  KitFileInfo info;
  kit_file_info_mem(data, uint32_t(size), &info);
  const int32_t page = size > 5 ? 1 + data[size - 1] % 3 : 1;
  const int32_t depths[] = {0, 1, 8, 24};
  KitBitmap bm;
  if (kit_load_mem(data, uint32_t(size), &bm, depths[size % 4], kKitRgb, page) == kKitOk) {
    if (int64_t(bm.width) * bm.height <= 1 << 20) {
      kit_rotate(&bm, 9000, 0, 0xFFFFFF, nullptr, nullptr);
      KitBitmap one;
      if (kit_copy_1bit(&one, &bm) == kKitOk) kit_free(&one);
    }
    kit_free(&bm);
  }
  return 0;
}
