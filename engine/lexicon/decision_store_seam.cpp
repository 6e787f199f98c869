// SEAM: a stand-in decision store until the decision stage is built. It only holds a
// block made through the given services, so instance creation and destruction can be
// tested for leaks and failures; it loads no language.
#include "engine/lexicon/decision_store.h"

struct DecisionStore {
  MemCell cell;
};

DecisionStore* dec_store_new(const DecisionIo* io) {
  if (!io || !io->cell_alloc) return nullptr;
  MemCell cell = kEmptyCell;
  if (io->cell_alloc(&cell, static_cast<int32_t>(sizeof(DecisionStore))) != static_cast<int32_t>(sizeof(DecisionStore)))
    return nullptr;
  auto* s = static_cast<DecisionStore*>(io->cell_lock(&cell));
  if (!s) {
    io->cell_free(&cell);
    return nullptr;
  }
  s->cell = cell;
  return s;
}

int32_t dec_store_free(const DecisionIo* io) {
  if (!io || !io->store) return 0;
  MemCell cell = io->store->cell;
  io->cell_unlock(&cell);
  io->cell_free(&cell);
  return 0;
}
