// Fuzz target of the bank file loader: any input either loads into bank 0 as a bank that
// saves and loads again, or leaves bank 0 empty with its own parameters; nothing leaks.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/base/err.h"
#include "engine/banks/bank_bytes.h"
#include "engine/banks/bank_set.h"
#include "engine/banks/bank_testing.h"
#include "testing/fuzz_seeds.h"

using banktest::MemFiles;

namespace {

// Bad input makes the loader report errors all the time; swallowing them keeps a run fast and
// silent.
int32_t ZEL_CALL quiet(int32_t, int32_t, int32_t) { return 0; }

void setup() {
  // Both entry points call this, in either order, so the handler and host are installed once per
  // process.
  static bool done = false;
  if (done) return;
  done = true;
  err_set_handler(quiet);
  banktest::engine_overrides();
  banktest::install(banktest::heap_cells());
}

void check(bool ok) {
  // Aborting makes a broken rule show up as a crash, also in builds where assert is compiled out.
  if (!ok) std::abort();
}

}  // namespace

extern "C" void glyph_fuzz_seeds(std::vector<std::vector<uint8_t>>* out) {
  setup();
  MemFiles::reset();
  GlyphBankSet* s = bank_set_create(banktest::heap_cells());
  check(s != nullptr);
  check(bank_set_save(s, "empty") == 0);
  // The entries cover two alternatives, one and none, so mutations start from files with a real
  // index.
  banktest::add_entry(s->banks, 0, 6, 3, {u"i", u"l"}, 1);
  banktest::add_entry(s->banks, 0, 7, 5, {u"o"}, 2);
  banktest::add_entry(s->banks, 0, 5, 2, {}, 3);
  check(banktest::build_index(s->banks, 0) == 0);
  check(bank_set_save(s, "three") == 0);
  bank_set_destroy(banktest::heap_cells(), s);
  out->push_back(MemFiles::files()["empty"]);
  out->push_back(MemFiles::files()["three"]);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setup();
  MemFiles::reset();
  MemFiles::files()["in"] = std::vector<uint8_t>(data, data + size);
  GlyphBankSet* s = bank_set_create(banktest::heap_cells());
  check(s != nullptr);
  std::vector<uint8_t> own = banktest::slot_bytes(s->banks, 0, kSlotParams);
  int32_t rc = bank_set_load(s, "in");
  // 1 would mean an occupied bank, which a set created just above cannot have.
  check(rc == 0 || rc == -1);
  if (rc == 0) {
    // What loaded saves, and loads again into a fresh bank.
    check(bank_set_save(s, "out") == 0);
    GlyphBankSet* t = bank_set_create(banktest::heap_cells());
    check(t != nullptr);
    // Whatever the loader accepts must be something the saver can write and the loader takes
    // again, so a bank accepted with hidden damage tends to fail here.
    check(bank_set_load(t, "out") == 0);
    check(bank_entries_high_water(t->banks, 0) == bank_entries_high_water(s->banks, 0));
    bank_set_destroy(banktest::heap_cells(), t);
  } else {
    check(banktest::slot_bytes(s->banks, 0, kSlotParams) == own);
    check(bank_entries_high_water(s->banks, 0) == 0);
    std::vector<uint8_t> h = banktest::slot_bytes(s->banks, 0, kSlotIndexHeader);
    check(bank_get_u16(h.data() + kIndexHighWater) == 1 && bank_get_u16(h.data() + kIndexRoot) == 0);
  }
  bank_set_destroy(banktest::heap_cells(), s);
  // Counted after both sets are gone, so a block left over from this one input is caught in the
  // same run.
  check(banktest::heap_live_blocks() == 0);
  check(MemFiles::open_handles() == 0);
  return 0;
}
