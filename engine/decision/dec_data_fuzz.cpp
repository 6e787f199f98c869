// Fuzz target of the decision data loader: any data set either loads, survives the
// allowed-set filtering (every variant index, count and slot used there was checked at
// load) and is released, or is refused; nothing leaks either way.
#include <cstdlib>
#include <vector>

#include "engine/base/err.h"
#include "engine/decision/dec_tables.h"
#include "engine/decision/dec_testing.h"
#include "engine/testing/moving_allocator.h"
#include "testing/fuzz_seeds.h"

namespace {

int32_t ZEL_CALL quiet(int32_t, int32_t, int32_t) { return 0; }

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" void glyph_fuzz_seeds(std::vector<std::vector<uint8_t>>* out) {
  out->push_back(dectest::generated_data());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  err_set_handler(quiet);
  {
    dectest::Store st(std::vector<uint8_t>(data, data + size));
    check(st.io.store != nullptr);
    DecisionContext* ctx = st.load(1);
    if (ctx) {
      std::vector<uint8_t> all(kDecCodes, 1);
      check(dec_store_control(ctx, kDecActivate, 0) == 0);
      check(dec_store_control(ctx, kDecAllowedChars, reinterpret_cast<intptr_t>(all.data())) == 0);
      check(dec_store_control(ctx, kDecAllowedChars, 0) == 0);
      check(dec_store_control(ctx, kDecDeactivate, 0) == 0);
      dec_close(ctx);
    }
  }
  check(zeltest::MovingAllocator::live_blocks() == 0);
  return 0;
}
