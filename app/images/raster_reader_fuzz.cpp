// Fuzz target: any bytes as a raster file, opened, read row by row, positioned at
// random rows, and asked for row changes and pages.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/images/raster_test_util.h"
#include "testing/fuzz_seeds.h"

namespace {
const std::string& fuzz_path() {
  // Built on the first call and then reused, so seeds and fuzz inputs all overwrite one file.
  static const std::string p = rtest::temp_path("fuzz.bin");
  return p;
}
}  // namespace

extern "C" void glyph_fuzz_seeds(std::vector<std::vector<uint8_t>>* out) {
  using namespace rtest;
  const Page p = make_page(77, 23, 1);
  const int32_t kinds[][2] = {{kRasTiff, kRasNone}, {kRasTiff, kRasPackBits}, {kRasTiff, kRasG4},
                              {kRasPcx, kRasPcxRle}, {kRasSun, kRasNone},      {kRasSun, kRasG4}};
  for (const auto& k : kinds) {
    write_page(fuzz_path(), p, k[0], k[1]);
    out->push_back(read_file(fuzz_path()));
  }
  std::remove(fuzz_path().c_str());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rtest::write_file(fuzz_path(), rtest::Bytes(data, data + size));
  ImageSource* src = ras_open_reader(fuzz_path().c_str(), nullptr, 4097);
  if (!src) return 0;
  // Must precede the open, since a selection applies to the next one. The result is ignored
  // because -1 is normal for input that is not a TIFF.
  const int32_t pages = ras_reader_select_page(src, nullptr, size > 3 ? data[3] % 3 : 0);
  (void)pages;
  if (src->ops->open(src, nullptr) == 0) {
    const int32_t rows = src->params.rows;
    std::vector<uint8_t> row(size_t(src->params.bytes_per_row) + 8);
    // Sized by width, as a change list has one 16-bit entry per position and ends with a value not
    // below the width.
    std::vector<uint16_t> changes(size_t(src->params.width) + 8);
    // The 400-row cap bounds the time a header with a huge row count can cost.
    for (int32_t r = 0; r < rows && r < 400; ++r)
      if (src->ops->read_rows(src, row.data(), 1, 0) != 1) break;
    for (size_t i = 0; i < 4 && i < size; ++i) {
      // Modulo rows + 1 also allows the position just past the last row: with 23 rows, byte 200
      // gives 26200 % 24 = 16.
      src->ops->seek_row(src, rows ? int32_t(data[i] * 131u % uint32_t(rows + 1)) : 0);
      src->ops->read_rows(src, row.data(), 1, 0);
    }
    // Rewinds so the change lists start from the first row.
    src->ops->seek_row(src, 0);
    for (int i = 0; i < 3; ++i) ras_reader_next_changes(src, changes.data());
    src->ops->close(src);
  }
  ras_close_reader(src);
  std::remove(fuzz_path().c_str());
  return 0;
}
