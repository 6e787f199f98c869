// Fuzz target of the classifier data loader: any bytes on channel 5 load or are refused,
// and a loaded file locks, takes a filter, searches its trees and frees without leaks.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/classifier/classdata.h"
#include "engine/classifier/classdata_testing.h"
#include "engine/classifier/repertoire.h"
#include "engine/base/err.h"
#include "engine/testing/moving_allocator.h"
#include "testing/fuzz_seeds.h"

namespace {
// Refused inputs are expected to report errors, so the handler swallows each report and returns 0.
int32_t ZEL_CALL quiet(int32_t, int32_t, int32_t) { return 0; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  err_set_handler(quiet);
  // The counters start afresh for each input, so the check at the end concerns this input's blocks
  // alone.
  zeltest::MovingAllocator::reset();
  cd_set_cells(zeltest::MovingAllocator::table());
  ClassifierData* d = cdtest::MemoryHost::load(std::vector<uint8_t>(data, data + size));
  if (d) {
    static uint8_t filter[kUcodRange];
    // Codes 0, 3 and 6 are off while 1, 2, 4 and 5 are on, so trees get a mix of allowed and
    // disallowed classes.
    for (int32_t c = 0; c < kUcodRange; ++c) filter[c] = (c % 3) != 0;
    cd_apply_char_filter(d, filter);
    if (cd_lock(d) == 0) {
      for (int32_t t = 0; t < d->table_count; ++t) {
        ClassTree* tree = cd_store_tree(d->table[t].store);
        int32_t classes = 0;
        cd_store_class_count(d->table[t].store, &classes);
        // The cost map covers two planes of height x width: 24 cells for a 3 x 4 table.
        const int32_t cells = 2 * d->table[t].height * d->table[t].width;
        std::vector<int32_t> cost(static_cast<size_t>(cells), 1);
        // Room for the count and one (class, cost) pair per class, enough even when the search
        // gives them all.
        std::vector<int32_t> out(1 + 2 * static_cast<size_t>(classes), 0);
        cd_tree_search(tree, cost.data(), cells, 3, out.data());
      }
      cd_unlock(d);
    }
    cd_free(d);
  }
  // The filter is dropped first, so the count below must find no block at all.
  cs_set_char_filter(nullptr);
  if (zeltest::MovingAllocator::live_blocks() != 0 || cdtest::MemoryHost::open_count() != 0) std::abort();
  cd_set_cells(nullptr);
  return 0;
}

extern "C" void glyph_fuzz_seeds(std::vector<std::vector<uint8_t>>* out) {
  using cdtest::glyph;
  classdata::File f;
  classdata::Section s;
  s.glyphs = {glyph("a", {".##.", "#..#", ".###"}), glyph("1", {"..#.", ".##.", "..#."}),
              glyph("/al", {"#.", ".#"}), glyph("`II", {"##", "#."})};
  s.trees = {classdata::balanced_tree(2), classdata::balanced_tree(2)};
  // Node 2 is the root above two leaves. On the 3 x 4 grid cell 13 is pixel 1 of the second plane,
  // since 12 + 1 = 13.
  s.trees[0].nodes[2].cells = {1, 5, 13};
  classdata::Section p;
  p.pairs = true;
  p.glyphs = {glyph("7", {"##", ".#"}), glyph("7", {"##", "##"})};
  classdata::Section field;
  field.kind = classdata::SectionKind::kFieldFont;
  field.glyphs = {glyph("\\A", {"#.#", "###"})};
  f.sections = {s, p, field};
  f.trailer = cdtest::trailer(1, 0, 2);
  out->push_back(cdtest::bytes_of(f));
  f.sections = {s};
  f.trailer = cdtest::trailer(1, 1, 1);
  out->push_back(cdtest::bytes_of(f));
}
