// Fuzz target: any bytes as a text layout file, loaded into a table with the default types.
// The table must keep its invariants and hold only simple canonical outlines, and a text
// layout saved from it must load back to the same zones.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "app/zones/poly.h"
#include "app/zones/zone_file.h"
#include "app/zones/zone_table.h"
#include "testing/fuzz_seeds.h"

namespace {

// Drives the layout reader and writer through temporary files, since both work on paths. Each
// input resets the shared g_zone_table, is loaded, checked, saved as text, and loaded again after
// a second reset. Any broken expectation ends in abort, which the fuzzer reports as a crash.
std::string temp(const char* leaf) {
  // Drawn once per process, so names stay stable between calls and parallel runs rarely collide.
  static const std::string prefix = "zf_fuzz_" + std::to_string(std::random_device{}() % 1000000) + "_";
  return prefix + leaf;
}

void put(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  // An empty input may come with a null pointer; the file is still created.
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

std::vector<uint8_t> get(const std::string& path) {
  std::vector<uint8_t> out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  int ch;
  while ((ch = std::fgetc(f)) != EOF) out.push_back(uint8_t(ch));
  std::fclose(f);
  return out;
}

void check_table() {
  // Must come first: ze_outline copies as many values as the entry claims, and this check bounds
  // that count to the buffer.
  if (!zt_invariant_fault(g_zone_table).empty()) std::abort();
  int16_t c[kZoneVertexPool];
  for (int32_t i = 0; i < zt_count(g_zone_table); ++i) {
    const int32_t n = ze_outline(g_zone_table, i, c);
    if (n < 4 || poly_self_intersects(c, n) != 0 || poly_orient(c, n) != 0) std::abort();
  }
}

}  // namespace

extern "C" void glyph_fuzz_seeds(std::vector<std::vector<uint8_t>>* out) {
  ztype_reset();
  const int16_t shapes[][8] = {{10, 10, 200, 100}, {150, 50, 300, 120, 250, 200}, {400, 400, 500, 450, 450, 500}};
  const int32_t counts[] = {4, 6, 6};
  for (int32_t k = 0; k < 3; ++k) zt_add_zone(nullptr, shapes[k], counts[k], k, k + 1, -1, 0);
  // Repeats the second outline under type 0. Order 0 is not negative, so the numbers 1 to 3 given
  // above survive.
  zt_add_zone(nullptr, shapes[1], 6, 0, 0, -1, 0);
  const std::string path = temp("seed.wdw");
  zf_save_text(path.c_str());
  out->push_back(get(path));
  const std::string text = "wdw ascii 2\n TQ 2 1 name \n 0,0\n 9,9\n TABLE 3\n 1 1\n 5 5\n 0 0\n";
  out->push_back(std::vector<uint8_t>(text.begin(), text.end()));
  std::remove(path.c_str());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string in = temp("in.wdw"), again = temp("again.wdw");
  put(in, data, size);
  if (ztype_reset() != 0) std::abort();
  const int32_t code = zf_load(in.c_str());
  // A rejected file is a valid result, but the table it leaves must still pass check_table.
  if (code != 0 && code != -1) std::abort();
  check_table();
  // A copy by value, because the reset and reload below overwrite the same block.
  const ZoneTable first = *g_zone_table;
  if (zf_save_text(again.c_str()) != 0) std::abort();
  ztype_reset();
  if (zf_load(again.c_str()) != 0) std::abort();
  check_table();
  if (zt_count(g_zone_table) != zt_count(&first) || zt_vertex_used(g_zone_table) != zt_vertex_used(&first)) std::abort();
  std::remove(in.c_str());
  std::remove(again.c_str());
  return 0;
}
