// The decision data (one read-only 37,520-byte set shared by all languages: character
// tables, shape classes, language tables, parameter blocks, look-alike variant tables and
// alternative sets) as a DecisionState holds it, and the accessors every decision routine
// reads it through. The file is read in three blocks at fixed offsets through the host's
// decision-data reader, big-endian numbers converted field by field; every index the data
// gives is checked against the block it points into before the tables are accepted.
//
// Accessors take the context whose state is locked with its tables (inside a page run, or
// between control operations 1 and 2); codes outside 0-1279 read as having no class, no
// partner (themselves) and no entry.
#pragma once
#include <cstdint>

#include "engine/decision/dec_state.h"

// ---- file layout ----
constexpr int32_t kDecDataSize = 37520;
constexpr int32_t kDecPartASize = 30932;
constexpr int32_t kDecPartBOffset = 30932;
constexpr int32_t kDecPartBSize = 5540;
constexpr int32_t kDecPartCOffset = 36472;
constexpr uint8_t kDecMagicA[4] = {0x5A, 0x7D, 0xE0, 0x3F};
constexpr uint8_t kDecMagicB[4] = {0x5A, 0x7D, 0xE0, 0x4F};
// Part A offsets
constexpr int32_t kDecAParamA = 4, kDecAParamB = 68, kDecALangNumbers = 132, kDecALangCodes = 1156,
                  kDecACodeFlags = 3204, kDecALower = 5764, kDecAUpper = 8324, kDecAClass = 10884,
                  kDecAByteCode = 13444, kDecAMagic2 = 14724, kDecAPairA = 14728, kDecAPairB = 16008,
                  kDecATwin = 17288, kDecABase = 19848, kDecAFromByte = 22408, kDecARecords = 22920,
                  kDecAMagic3 = 29648, kDecAPairTest = 29652;
// Entries of parameter block A that divide (the case decisions' coarse and measure units).
constexpr int32_t kDecParamCoarseUnit = 1, kDecParamMeasureUnit = 8;
// Part B offsets (from its start)
constexpr int32_t kDecBVariant2 = 4, kDecBVariant = 2564, kDecBAltSets = 5124, kDecBCount = 5538;
constexpr int32_t kDecAltSetBytes = 414;
// A variant_index entry: flag word, count n (at most 6), six order slots, n codes.
constexpr int32_t kDecVariantSlots = 6;
constexpr int32_t kDecVariantFirstCode = 8;

// Loads the decision data into the state's tables (allocating them); 0 or -1 (reported;
// nothing stays allocated). The tables are left locked (one dec_tables_lock).
int32_t dec_load_tables(DecisionContext* ctx);
// Frees every table of the state (only cells that hold a block).
void dec_free_tables(DecisionContext* ctx);

// ---- accessors ----
inline bool dec_code_ok(int32_t c) { return c >= 0 && c < kDecCodes; }
inline const CharTables* dec_tables(const DecisionContext* ctx) { return ctx->state->tables; }
inline UCOD dec_lower(const DecisionContext* ctx, int32_t c) {
  return dec_code_ok(c) ? ctx->state->tables->lower[c] : static_cast<UCOD>(c);
}
inline UCOD dec_upper(const DecisionContext* ctx, int32_t c) {
  return dec_code_ok(c) ? ctx->state->tables->upper[c] : static_cast<UCOD>(c);
}
inline uint16_t dec_char_class(const DecisionContext* ctx, int32_t c) {
  return dec_code_ok(c) ? ctx->state->tables->cls[c] : 0;
}
inline uint16_t dec_code_flags(const DecisionContext* ctx, int32_t c) {
  return dec_code_ok(c) ? ctx->state->code_flags[c] : 0;
}
inline UCOD dec_twin(const DecisionContext* ctx, int32_t c) { return dec_code_ok(c) ? ctx->state->tables->twin[c] : 0; }
inline UCOD dec_base_letter(const DecisionContext* ctx, int32_t c) {
  return dec_code_ok(c) ? ctx->state->tables->base[c] : 0;
}
inline int32_t dec_pair_class_a(const DecisionContext* ctx, int32_t c) {
  return dec_code_ok(c) ? ctx->state->tables->pair_a[c] & 0x0F : 0;
}
inline int32_t dec_pair_class_b(const DecisionContext* ctx, int32_t c) {
  return dec_code_ok(c) ? ctx->state->tables->pair_b[c] & 0x0F : 0;
}
inline int32_t dec_pair_test_flag(const DecisionContext* ctx, int32_t c) {
  return dec_code_ok(c) ? ctx->state->tables->pair_test[c] & 0x01 : 0;
}
// 1 when the run's character set allows the code.
inline int32_t dec_allowed(const DecisionContext* ctx, int32_t c) {
  return dec_code_ok(c) && ctx->state->allowed && ctx->state->allowed[c] != 0 ? 1 : 0;
}
// The lower-case partner of a code when the run's character set allows it, else the code.
inline UCOD dec_fold(const DecisionContext* ctx, int32_t c) {
  const UCOD f = dec_lower(ctx, c);
  return dec_allowed(ctx, f) ? f : static_cast<UCOD>(c);
}
inline int32_t dec_param_a(const DecisionContext* ctx, int32_t i) {
  return i >= 0 && i < kDecParams ? ctx->state->param_block_a[i] : 0;
}
inline int32_t dec_param_b(const DecisionContext* ctx, int32_t i) {
  return i >= 0 && i < kDecParams ? ctx->state->param_block_b[i] : 0;
}
// The code's variant_index entry (flag word, count, six slots, codes) in variant_items, or
// null when it has none. Entries were checked against N at load.
inline uint16_t* dec_variant_entry(const DecisionContext* ctx, int32_t c) {
  if (!dec_code_ok(c) || !ctx->state->variant_index) return nullptr;
  const uint16_t w = ctx->state->variant_index[c];
  return w ? ctx->state->variant_items + w : nullptr;
}
// The code's variant_index2 entry (low byte n, high byte kind; n slots; 0; n codes), or null.
inline uint16_t* dec_variant2_entry(const DecisionContext* ctx, int32_t c) {
  if (!dec_code_ok(c) || !ctx->state->variant_index2) return nullptr;
  const uint16_t w = ctx->state->variant_index2[c] & 0x7FFF;
  return w ? ctx->state->variant_items + w : nullptr;
}
// The language's three-letter code ("eng") of a language index; "" outside the table.
const char* dec_language_code(const DecisionContext* ctx, int32_t language_index);
