// SEAM: a stand-in decision store until the decision stage is built. It holds blocks made
// through the given services, so instance creation and destruction can be tested for
// leaks and failures. A language "loads" when the decision control data can be read (and,
// for a named lexicon, when its file opens); its context carries no data yet.
#include <cstring>

#include "engine/lexicon/decision_store.h"

namespace {
constexpr int32_t kSlots = 8;
constexpr int32_t kLexiconChannel = 25;
constexpr int32_t kProbeBytes = 16;
}  // namespace

struct DecisionStore {
  MemCell cell;
  DecisionIo io;  // services of the instance that made the store
  DecisionContext* slots[kSlots];
};

struct DecisionContext {
  MemCell cell;
  DecisionStore* store;
  int32_t slot;
  int32_t language;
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
  std::memset(s, 0, sizeof *s);
  s->cell = cell;
  s->io = *io;
  s->io.store = s;
  return s;
}

int32_t dec_store_free(const DecisionIo* io) {
  if (!io || !io->store) return 0;
  DecisionStore* s = io->store;
  for (DecisionContext* c : s->slots) dec_close(c);
  MemCell cell = s->cell;
  io->cell_unlock(&cell);
  io->cell_free(&cell);
  return 0;
}

namespace {

DecisionContext* load(const DecisionIo* io, int32_t language) {
  if (!io || !io->store || !io->read_decision_ctl) return nullptr;
  DecisionStore* s = io->store;
  int32_t slot = 0;
  while (slot < kSlots && s->slots[slot]) ++slot;
  if (slot == kSlots) return nullptr;
  uint8_t probe[kProbeBytes];
  if (io->read_decision_ctl(probe, 0, kProbeBytes, 0) != kProbeBytes) return nullptr;
  MemCell cell = kEmptyCell;
  const auto size = static_cast<int32_t>(sizeof(DecisionContext));
  if (io->cell_alloc(&cell, size) != size) return nullptr;
  auto* c = static_cast<DecisionContext*>(io->cell_lock(&cell));
  if (!c) {
    io->cell_free(&cell);
    return nullptr;
  }
  c->cell = cell;
  c->store = s;
  c->slot = slot;
  c->language = language;
  s->slots[slot] = c;
  return c;
}

}  // namespace

DecisionContext* dec_load(const DecisionIo* io, int32_t language) { return load(io, language); }

DecisionContext* dec_load_named(const DecisionIo* io, const char* lexicon_file) {
  if (!io || !io->open || !io->close || !lexicon_file) return nullptr;
  const int32_t h = io->open(kLexiconChannel, 0, lexicon_file);
  if (!h) return nullptr;
  io->close(h);
  return load(io, -1);
}

void dec_close(DecisionContext* ctx) {
  if (!ctx) return;
  DecisionStore* s = ctx->store;
  s->slots[ctx->slot] = nullptr;
  MemCell cell = ctx->cell;
  s->io.cell_unlock(&cell);
  s->io.cell_free(&cell);
}

int32_t dec_language(const DecisionContext* ctx) { return ctx ? ctx->language : -1; }

// ---- SEAM: element accessors, until the decision stage is built ----

namespace {

constexpr int32_t kElementKind = 0;
constexpr int32_t kElementCount = 1;
constexpr int32_t kElementText = 4;
constexpr int32_t kElementTextUnits = 64;

UCOD loose(UCOD c) {
  if (c >= 'A' && c <= 'Z') c = static_cast<UCOD>(c - 'A' + 'a');
  switch (c) {
    case 'i': case 'l': case '1': case '|': return 'l';
    case '0': case 'o': return 'o';
    case 0x2018: case 0x2019: case '`': case 0xB4: return '\'';
    case 0x201C: case 0x201D: case 0xAB: case 0xBB: return '"';
    default: return c;
  }
}

UCOD element_code(const uint8_t* e, int32_t u) {
  return static_cast<UCOD>(e[kElementText + 2 * u] | (e[kElementText + 2 * u + 1] << 8));
}

}  // namespace

int32_t el_is_fixed(const uint8_t* element) {
  if (!element) return 0;
  return element[kElementKind] == 5 || element[kElementKind] == 6 ? 1 : 0;
}

int32_t el_find_alt_loose(DecisionContext*, const uint8_t* element, const UCOD* text) {
  if (!element || !text) return -1;
  int32_t count = element[kElementCount];
  int32_t u = 0;
  for (int32_t a = 0; a < count && a < 8 && u < kElementTextUnits; ++a) {
    int32_t j = 0;
    bool same = true;
    for (;; ++j) {
      if (u + j >= kElementTextUnits) return -1;
      UCOD c = element_code(element, u + j);
      if (c == 0 || text[j] == 0) {
        same = same && c == 0 && text[j] == 0;
        break;
      }
      if (loose(c) != loose(text[j])) same = false;
    }
    if (same) return a;
    while (u < kElementTextUnits && element_code(element, u) != 0) ++u;
    ++u;
  }
  return -1;
}
