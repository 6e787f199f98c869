// Glyph bank entries and the operations the engine calls with a glyph image: is this
// glyph already known (lookup), find it in the newest bank or add it there (find-or-add,
// exchanging alternatives with entries that look almost the same), the field reader's
// entry with plain codes, and the split of a multi-character class into one class per
// character. Also the per-glyph candidate record shared with the classifier and the zone
// reader.
#pragma once
#include <cstdint>

#include "engine/base/engine_types.h"
#include "engine/banks/bank_set.h"
#include "engine/zonereader/glyph_shape.h"

struct DecisionContext;

constexpr int32_t kCandAlts = 8;
constexpr int32_t kCandUnits = 64;

struct GlyphCandidates {
  int32_t count;
  UCOD text[kCandUnits];          // alternatives, zero-terminated, one after another
  int8_t x_offset[kCandUnits];    // per code unit: offset from the previous code's part
  uint8_t part_width[kCandUnits];
  uint8_t part_top[kCandUnits];
  uint8_t part_bottom[kCandUnits];  // row after the part's last row
  int32_t start[kCandAlts];
  int32_t score[kCandAlts];       // 0 best .. 255 rejected
  int32_t value[kCandAlts];       // style measure A (an entry keeps -128..127)
  int32_t extra[kCandAlts];       // style measure B (not kept by an entry)
  int32_t extent[kCandAlts];
  int32_t reference_size;
};

void glyph_candidates_clear(GlyphCandidates* c);
// Merge of two records: equal texts keep the better reading, all sorted by score (first
// before second on ties), at most 8, trailing readings of score 255 dropped. `out` must
// not be `first`; its reference size stays.
int32_t zr_merge_candidates(const GlyphCandidates* first, const GlyphCandidates* second, GlyphCandidates* out);

// Lookup in every bank of the set. `data` has room for the stable mask behind the image;
// rows include the four margin rows. 0 with a class id or -1; -1 on failure.
int32_t bank_find_glyph(GlyphBankSet* set, uint32_t* data, int32_t rows, int32_t width, int32_t level,
                        GlyphCandidates* candidates, int16_t* class_id);
int32_t bank_find_glyph_plain(GlyphBankSet* set, uint32_t* data, int32_t rows, int32_t width, int32_t level,
                              int16_t* class_id);
// Find in the newest bank or add (image and mask as they stand: look the buffer up with
// bank_find_glyph first). 0 with a class id (-1 when the glyph is too large); 1 with -1
// when 16 banks are full; -1 on failure.
int32_t bank_find_or_add_glyph(GlyphBankSet* set, uint32_t* data, int32_t rows, int32_t width, int32_t level,
                               GlyphCandidates* candidates, int16_t* class_id);
int32_t bank_add_glyph_codes(GlyphBankSet* set, uint32_t* data, int32_t rows, int32_t width, int32_t level,
                             int32_t n, const UCOD* codes, const uint8_t* scores, int16_t* class_id);
// 0 split done, 1 the class is fixed, -1 failure or split impossible.
int32_t bank_split_class_chars(GlyphBankSet* set, DecisionContext* ctx, const UCOD* text, int16_t class_id,
                               int16_t* out_class, int32_t* left, int32_t* right, int32_t* top, int32_t* bottom);

// Entry operations.
int32_t bank_entry_create(BankCell* banks, int32_t bank, const uint32_t* data, const GlyphShape* shape,
                          int32_t* entry);
const uint32_t* bank_entry_bitmap(BankCell* banks, int32_t bank, int32_t entry, GlyphShape* shape);
int32_t bank_entry_release(BankCell* banks, int32_t bank, int32_t entry);
int32_t bank_entry_store_candidates(BankCell* banks, int32_t bank, int32_t entry, const GlyphCandidates* c);
int32_t bank_read_class(BankCell* banks, int32_t bank, int32_t entry, GlyphCandidates* c);
int32_t bank_entry_candidates(const uint8_t* entry, GlyphCandidates* c);
int32_t bank_entry_copy_bitmap(const uint8_t* entry, uint32_t* image, int32_t* rows, int32_t* width,
                               int32_t* level);
int32_t bank_entry_set_class(BankCell* banks, int32_t bank, int32_t entry, int16_t class_id);

// Installs the lookup as the classifier's bank pre-check (against the current set).
void bank_precheck_install();
