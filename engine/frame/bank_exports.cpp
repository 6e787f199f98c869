// Exports of the glyph banks: lock and release of one bank (ordinals 5 and 6), and the
// shapes of the instance's glyph bank set (new, load, save).
#include "engine/frame/instance.h"
#include "engine/zelcore.h"
#include "engine/banks/bank_set.h"

extern "C" {

int32_t ZEL_CALL allblock(BankCell* banks, int32_t i) { return bank_lock_bank(banks, i); }

int32_t ZEL_CALL allbunlo(BankCell* banks, int32_t i) { return bank_release_bank(banks, i); }

int32_t ZEL_CALL zel_new_shapes(EngineInstance* ins) {
  if (!ins) return -1;
  return bank_set_clear(ins->bank_set);
}

int32_t ZEL_CALL zel_load_shapes(EngineInstance* ins, const char* file) {
  if (!ins) return -1;
  return bank_set_load(ins->bank_set, file);
}

int32_t ZEL_CALL zel_save_shapes(EngineInstance* ins, const char* file) {
  if (!ins) return -1;
  return bank_set_save(ins->bank_set, file);
}

}  // extern "C"
