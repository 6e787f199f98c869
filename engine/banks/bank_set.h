// The glyph bank set: up to 16 banks (bank 0 persistent, 1-15 page banks) and the class
// table that gives every glyph class met on the current page a 16-bit class id.
#pragma once
#include <cstdint>

#include "engine/base/engine_types.h"
#include "engine/banks/bank_slots.h"

struct GlyphBankSet {
  BankCell classes;           // slot table of one slot, slot 0 the class table; locked for life
  BankCell banks[kBankMax];   // the address of banks[0] is what allblock and allbunlo take
};

// Class table (slot 0 of the class cell): header, then (bank, entry) records by class id.
constexpr int32_t kClassCapacity = 0;   // int16
constexpr int32_t kClassBankCount = 2;  // int16
constexpr int32_t kClassCount = 4;      // int16
constexpr int32_t kClassHeaderBytes = 6;
constexpr int32_t kClassInitialCapacity = 1600;
constexpr int32_t kClassGrowStep = 400;

// The set the class accessors without a set argument use.
extern GlyphBankSet* g_current_bank_set;

// Set lifecycle.
GlyphBankSet* bank_set_create(const AllocatorTable* at);
int32_t bank_set_destroy(const AllocatorTable* at, GlyphBankSet* set);
GlyphBankSet* bank_set_create_locked(const AllocatorTable* at);
int32_t bank_set_destroy_locked(const AllocatorTable* at, GlyphBankSet* set);
// Back ends of the shapes exports. Load: 0 loaded, 1 bank 0 not empty (nothing read), -1.
// Save writes a temporary file beside the named one and puts it in its place only when it
// is whole: 0, or -1 with the previous file untouched.
int32_t bank_set_load(GlyphBankSet* set, const char* name);
int32_t bank_set_save(GlyphBankSet* set, const char* name);
int32_t bank_set_clear(GlyphBankSet* set);

// Page lifecycle. The recognition driver locks its classifier data after a successful
// bank_open_page and unlocks it after a successful bank_close_page.
int32_t bank_open_page(GlyphBankSet* set);
int32_t bank_close_page(GlyphBankSet* set);
int32_t bank_reset_page_links(GlyphBankSet* set);

// Class accessors.
int32_t bank_set_current(GlyphBankSet* set);
int32_t bank_class_count(uint16_t* out);
int32_t bank_class_id_at(int32_t i, int16_t* out);
uint8_t* bank_lock_class(int16_t class_id, int32_t* status);
int32_t bank_lock_all_classes();
int32_t bank_unlock_all_classes();
uint8_t* bank_lock_set_class(GlyphBankSet* set, int16_t class_id);
int32_t bank_unlock_set_class(GlyphBankSet* set, int16_t class_id);
uint8_t* bank_class_bitmap(int16_t class_id, uint16_t* height, uint16_t* width, int32_t* status);
int32_t bank_class_score(GlyphBankSet* set, int16_t class_id, int32_t* out);
int32_t bank_class_alt_count(GlyphBankSet* set, int16_t class_id, int32_t* out);
// text receives at most 64 code units, terminator included.
int32_t bank_class_alt(GlyphBankSet* set, int16_t class_id, int32_t n, UCOD* text, uint8_t* score);
int32_t bank_class_sure_text(GlyphBankSet* set, int16_t class_id, int32_t highest_score, int32_t lowest_margin,
                             UCOD* text, int32_t size);
int32_t bank_class_set_level(GlyphBankSet* set, int16_t class_id, int32_t width);

// Helpers of the multi-character split.
int32_t bank_add_second_bank(GlyphBankSet* set);
int32_t bank_lock_banks(GlyphBankSet* set);
int32_t bank_unlock_banks(GlyphBankSet* set);

// Class table.
int32_t bank_classes_create(GlyphBankSet* set);
int32_t bank_classes_reset(GlyphBankSet* set);
int32_t bank_classes_free(GlyphBankSet* set);
int32_t bank_count_get(GlyphBankSet* set);
int32_t bank_count_increment(GlyphBankSet* set);
int32_t bank_classes_count(GlyphBankSet* set);
int32_t bank_classes_grow(GlyphBankSet* set);
int32_t bank_classes_add(GlyphBankSet* set, int16_t bank, int16_t entry);  // class id, or -1
int32_t bank_classes_lookup(GlyphBankSet* set, int16_t class_id, int16_t* bank, int16_t* entry);
