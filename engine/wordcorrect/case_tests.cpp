// Geometric case tests that other passes use without the whole case step: whether every
// code of a reading can be turned into its twin of the other case or form.
#include "engine/lexicon/dec_tables.h"
#include "engine/wordcorrect/word_steps.h"

namespace {

bool latin_cyrillic(UCOD c) { return c <= 383 || (c >= 1025 && c <= 1119); }

// The code's class word with the accent bit cleared, and the twin-shape bit too outside the
// Latin and Cyrillic ranges.
uint16_t masked_class(DecisionContext* ctx, UCOD c) {
  uint16_t f = static_cast<uint16_t>(dec_code_flags(ctx, c) & ~reading_class::kAccented);
  if (!latin_cyrillic(c)) f = static_cast<uint16_t>(f & ~reading_class::kTwinShape);
  return f;
}

}  // namespace

int32_t case_all_twin_convertible(DecisionContext* ctx, const UCOD* reading) {
  if (!reading) return 1;
  int32_t n = 0;
  while (reading[n]) ++n;
  for (int32_t i = n - 1; i >= 0; --i) {
    const UCOD c = reading[i];
    const uint16_t f = masked_class(ctx, c);
    if (f == reading_class::kTwinShape) continue;
    const bool twin_class = f == 0 || f == reading_class::kBelowLine || f == reading_class::kUpperDescender ||
                            f == reading_class::kDescender;
    const UCOD twin = dec_twin(ctx, c);
    if (!twin_class || twin == 0 || !dec_allowed(ctx, twin)) return 0;
  }
  return 1;
}

int32_t wjoin_starts_with_toggle(DecisionContext* ctx, const PageWordRecord* rec) {
  int32_t index = 0;
  bool toggle = false;
  wa_record_items(ctx, rec, [&](uint16_t w) {
    if (index++ == 1) toggle = w == kTagAttrToggle;
  });
  return toggle ? 1 : 0;
}
