// Locks of the decision state and the page blocks made through the store's allocator:
// kept apart from the store so the element accessors the glyph banks call need nothing of
// the page run.
#include <cstring>

#include "engine/decision/dec_state.h"

DecisionState* dec_state_lock(DecisionContext* ctx) {
  if (!ctx || !ctx->store) return nullptr;
  if (ctx->lock_depth++ == 0) ctx->state = static_cast<DecisionState*>(ctx->store->io.cell_lock(&ctx->state_cell));
  return ctx->state;
}

void dec_state_unlock(DecisionContext* ctx) {
  if (!ctx || !ctx->store || ctx->lock_depth == 0) return;
  if (--ctx->lock_depth == 0) {
    ctx->store->io.cell_unlock(&ctx->state_cell);
    ctx->state = nullptr;
  }
}

int32_t dec_block_alloc(const DecisionContext* ctx, DecBlock* b, int32_t bytes) {
  const DecisionIo* io = dec_io(ctx);
  b->cell = kEmptyCell;
  b->ptr = nullptr;
  if (bytes <= 0 || io->cell_alloc(&b->cell, bytes) != bytes) {
    if (b->cell != kEmptyCell) io->cell_free(&b->cell);
    b->cell = kEmptyCell;
    return -1;
  }
  b->ptr = io->cell_lock(&b->cell);
  std::memset(b->ptr, 0, static_cast<size_t>(bytes));
  return 0;
}

void dec_block_free(const DecisionContext* ctx, DecBlock* b) {
  if (b->cell == kEmptyCell) return;
  const DecisionIo* io = dec_io(ctx);
  if (b->ptr) io->cell_unlock(&b->cell);
  io->cell_free(&b->cell);
  b->cell = kEmptyCell;
  b->ptr = nullptr;
}
