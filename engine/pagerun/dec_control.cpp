// The decision stage's control entry: operation 3 runs the page with the state, its
// tables and the size tables locked and the page's counters reset; every other operation
// goes to the store.
#include "engine/pagerun/dec_control.h"

#include "engine/pagerun/page_run.h"

namespace {

int32_t run_page(DecisionContext* ctx) {
  DecisionState* s = dec_state_lock(ctx);
  // The page needs the tables even when the engine did not activate the language.
  if (dec_tables_lock(ctx) != 0) {
    dec_state_unlock(ctx);
    return -1;
  }
  dec_lock_size_tables(ctx, true);
  s->progress_step = 0;
  s->undo_depth = 0;
  s->cand_pass_counter = -1;
  s->cand_pass_value = -1;
  const int32_t r = dec_run_page(ctx);
  dec_lock_size_tables(ctx, false);
  dec_tables_unlock(ctx);
  dec_state_unlock(ctx);
  return r;
}

}  // namespace

int32_t dec_control(DecisionContext* ctx, int32_t op, intptr_t value, int32_t) {
  if (op != kDecRunPage) return dec_store_control(ctx, op, value);
  if (!ctx || !ctx->store) return -1;
  return run_page(ctx);
}
