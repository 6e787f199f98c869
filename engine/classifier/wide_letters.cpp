/*
 * Gives a wide glyph a second reading against only the main-table classes named Œ, œ, Æ or æ. A
 * glyph qualifies by its shape together with a poor, empty or already wide-letter first reading.
 * The letters that pass the character filter are looked up by name in the tables, and the
 * resulting class list restricts the matcher; its answers are then merged with the first ones. The
 * class list sits in a static cache shared by successive calls, which is checked against the
 * tables before each reuse.
 */
#include "engine/classifier/wide_letters.h"

#include <cstring>

#include "engine/classifier/classify.h"
#include "engine/classifier/font_select.h"
#include "engine/classifier/grey_matcher.h"
#include "engine/classifier/mark_ties.h"
#include "engine/classifier/repertoire.h"
#include "engine/base/ucod.h"

namespace {

constexpr UCOD kWideLetters[] = {0x152, 0x153, 0xC6, 0xE6};  // Œ œ Æ æ
// Must equal the length of kWideLetters, since it sizes the arrays that are filled by looping over
// those letters.
constexpr int32_t kWideCount = 4;

// The classes of the wide letters `names` in the main tables, kept from the last look: a
// look asks for them again while the same stores are locked (the same tables, pools and
// name lists), and every kept class is checked to still bear one of the names.
struct WideClasses {
  ClsSeenClasses classes;
  const ClassifierData* data = nullptr;
  int32_t tables = 0;
  // Slot 0 holds the pool, slot 1 the name list and slot 2 the store.
  const void* held[kCdMaxTables][3] = {};  // each table's store, pool and name list
  int32_t sizes[kCdMaxTables][2] = {};     // their class and name counts
  UCOD names[kWideCount] = {};
};

// Reads the pool without a null check, so still_held calls it only after the tables are found
// unchanged; kept classes come only from stores that had a pool.
bool named(const ClassStore* store, int32_t cls, const UCOD* const* names, int32_t count) {
  const ClassPool* pool = store->pool;
  if (cls < 0 || cls >= pool->count) return false;
  const int32_t name = reinterpret_cast<const ClassRecord*>(pool->records + cls * pool->record_size)->name_index;
  if (name < 0 || name >= store->name_count || name >= kStoreNameCapacity) return false;
  for (int32_t i = 0; i < count; ++i)
    if (ucod_cmp(store->names[name], names[i]) == 0) return true;
  return false;
}

bool still_held(const WideClasses& w, const ClassifierData* data, const UCOD* const* names, int32_t count) {
  if (w.data != data || w.tables != data->table_count) return false;
  // Slots past `count` are stored as 0, so a change in which letters pass the filter also forces a
  // rebuild.
  for (int32_t i = 0; i < kWideCount; ++i)
    if (w.names[i] != (i < count ? names[i][0] : 0)) return false;
  for (int32_t t = 0; t < data->table_count && t < kCdMaxTables; ++t) {
    const ClassStore* store = data->tables[t].store;
    const void* pool = store ? store->pool : nullptr;
    const void* list = store ? store->names : nullptr;
    if (w.held[t][0] != pool || w.held[t][1] != list || w.held[t][2] != store) return false;
    // Equal pointers do not rule out a store that grew or shrank in place, hence the counts.
    if (store && pool && (w.sizes[t][0] != store->pool->count || w.sizes[t][1] != store->name_count)) return false;
  }
  for (int32_t k = 0; k < w.classes.count; ++k)
    if (!named(w.classes.store[k], w.classes.cls[k], names, count)) return false;
  return true;
}

const ClsSeenClasses& wide_classes(const ClassifierData* data, const UCOD* const* names, int32_t count) {
  static WideClasses w;
  if (still_held(w, data, names, count)) return w.classes;
  ClsSeenClasses& out = w.classes;
  out.count = 0;
  out.full = false;
  w.data = data;
  w.tables = data->table_count;
  for (int32_t i = 0; i < kWideCount; ++i) w.names[i] = i < count ? names[i][0] : 0;
  for (int32_t t = 0; t < data->table_count && t < kCdMaxTables; ++t) {
    const FontTable& ft = data->tables[t];
    const ClassStore* store = ft.store;
    w.held[t][0] = store ? store->pool : nullptr;
    w.held[t][1] = store ? store->names : nullptr;
    w.held[t][2] = store;
    if (!store || !store->pool || !store->names) continue;
    w.sizes[t][0] = store->pool->count;
    w.sizes[t][1] = store->name_count;
    // The two low bits of the kind are ignored when picking main tables.
    if ((ft.kind & ~3u) != kFontKindMain) continue;
    // Names are resolved to indices first, so the scan over the classes compares integers instead
    // of strings.
    int32_t index[kWideCount], found = 0;
    for (int32_t n = 0; n < store->name_count && n < kStoreNameCapacity; ++n)
      for (int32_t i = 0; i < count && found < kWideCount; ++i)
        if (store->names[n][0] == names[i][0] && ucod_cmp(store->names[n], names[i]) == 0) index[found++] = n;
    if (found == 0) continue;
    const ClassPool* pool = store->pool;
    for (int32_t c = 0; c < pool->count; ++c) {
      const int32_t name = reinterpret_cast<const ClassRecord*>(pool->records + c * pool->record_size)->name_index;
      bool wide = false;
      for (int32_t i = 0; i < found; ++i) wide = wide || index[i] == name;
      if (!wide) continue;
      // A full list ends the search at once, leaving later classes and tables out; `full` records
      // that.
      if (out.count == ClsSeenClasses::kMax) {
        out.full = true;
        return out;
      }
      out.store[out.count] = store;
      out.cls[out.count++] = static_cast<int16_t>(c);
    }
  }
  return out;
}

}  // namespace

bool cls_is_wide_letter(UCOD code) {
  for (const UCOD c : kWideLetters)
    if (c == code) return true;
  return false;
}

bool cls_wants_wide_look(const GlyphResult* r, int32_t h, int32_t w) {
  // kWideAspect is width over height in tenths: a value of 10 would admit a square glyph and
  // anything wider.
  if (10 * w < kWideAspect * h) return false;
  // Lower scores are better, so a first score above the limit is a poor reading.
  if (r->count == 0 || r->score[0] > kClsGoodScore) return true;
  for (int32_t i = 0; i < r->count && i < 3; ++i) {
    const UCOD c = cls_single_code(r, i);
    if (c && cls_is_wide_letter(c)) return true;
  }
  return false;
}

// Returns 0 with `result` untouched when there is nothing to add, -1 when the matcher fails, and
// otherwise what the merge returns. Once the matcher is reached, `req->kind` stays set to the main
// kind.
int32_t cls_look_for_wide_letters(ClassifierData* data, GlyphClassRequest* req, int32_t gh, int32_t gw,
                                  const uint32_t* bits, int32_t h, int32_t w, GlyphResult* result) {
  if (!cls_mark_ties_on() || !cls_wants_wide_look(result, h, w)) return 0;
  static UCOD texts[kWideCount][2];
  const UCOD* names[kWideCount];
  int32_t count = 0;
  for (const UCOD c : kWideLetters) {
    // `count` advances only for an accepted letter, so a rejected one has its slot overwritten: if
    // Œ is dropped, œ takes slot 0.
    UCOD* t = texts[count];
    t[0] = c;
    t[1] = 0;
    if (cs_map_to_char_filter(t) == 1 && t[0] == c) names[count++] = t;
  }
  if (count == 0) return 0;
  const ClsSeenClasses& classes = wide_classes(data, names, count);
  if (classes.count == 0) return 0;
  ClsNamedReading only{&classes, names, count};
  only.charged = false;
  req->kind = kFontKindMain;
  GlyphResult wide;
  if (cls_classify_tables_named(data, req, gh, gw, bits, h, w, &only, &wide) != 0) return -1;
  if (wide.count == 0) return 0;
  // The merge writes into `result`, so the first reading is copied to serve as its input.
  GlyphResult first = *result;
  return cls_merge_results(&first, &wide, result);
}
