// Element records: an element is one glyph class of the current glyph bank set, its
// 572-byte GlyphBankEntry header read and written only through these accessors, field by
// field at fixed little-endian byte offsets (the header is stored verbatim in saved bank
// files, so it is outside input: counts and indexes read from it are clamped to the
// 8-entry arrays before use). Beside the entry the decision stage keeps three per-page
// records per element in the DecisionState (ElementStats, ElementCounts, ElementChoices),
// found through the entry's row field. Update accessors take an ElementUpdateOp and ignore
// operations they do not list; "saturating" adds are skipped when the result would reach
// 0xFFFF.
#pragma once
#include <cstdint>
#include <vector>

#include "engine/decision/dec_state.h"

constexpr int32_t kElAlts = 8;
constexpr int32_t kElTextUnits = 64;
constexpr int32_t kElShortlistMax = 4;
constexpr int32_t kElReadingCodes = 16;   // text arrays of a reading (15 codes and 0)
constexpr UCOD kElSubstitute = 31;        // an unreadable character

// ---- entry header offsets ----
constexpr int32_t kElKind = 0, kElAltCount = 1, kElCurAlt = 2, kElFlags = 3, kElTexts = 4, kElScores = 388,
                  kElDeltas = 396, kElExtents = 412, kElSizeShift = 420, kElHeight = 422, kElWidth = 424,
                  kElImageAttr = 428, kElUseCount = 430, kElObsCounts = 432, kElObsSums = 448, kElTags = 464,
                  kElRow = 472, kElConfirmA = 474, kElConfirmB = 498, kElConfirmC = 522, kElAdjust = 546,
                  kElFixed = 562, kElShortlistLen = 564, kElShortlist = 565, kElWorkAlt = 569, kElOutAlt = 570;
// Flags byte.
constexpr uint8_t kElFlagPairVotes = 0x02, kElFlagObs = 0x08, kElFlagAdjust = 0x10;

enum ElementUpdateOp : int32_t { kElXor = 1, kElOr = 2, kElAnd = 3, kElAdd = 4, kElSub = 5, kElSet = 6, kElClear = 7 };

struct ElementStats {
  uint16_t pair_votes[kElAlts];
  uint16_t weights[kElAlts];
  uint16_t spare_counters[4];
  uint8_t marks[kElAlts];
  uint16_t tally_a[kElAlts];
  uint16_t tally_b[kElAlts];
  uint16_t tally_c[kElAlts];
  uint16_t degree_count;
  uint8_t spare_bytes[2];
  uint8_t stat_flag;
  uint16_t count;
  uint16_t sum;
  uint8_t saved_cur_alt;
  uint8_t text_starts[kElAlts];
  uint16_t spare_word;
  uint16_t apostrophe_count;
  uint16_t comma_count;
  uint8_t lexicon_mark;
  uint16_t flagged_hits;
};

struct ElementCounts {
  uint16_t conf_votes[kElAlts];
  uint16_t type_votes[kElAlts];
  uint16_t recheck_votes[kElAlts];
  uint8_t saved_shortlist_len;
  uint16_t ctx_votes[kElAlts];
  uint16_t guillemet_count;
  uint16_t slash_count;
  uint16_t quote_count;
  uint8_t spare_byte;
  uint16_t spare_votes[kElAlts];
  uint16_t lex_votes[kElAlts];
  uint16_t bracket_mark;
  uint16_t solo_votes[3];  // single-character size votes 0, 1, 2
  uint16_t closing_votes[2];  // a stroke closing a run of letters the lexicon kept: as the digit, as l
  uint8_t page_sure;          // 1 + the reading the page's lexicon words confirm; 0 none
};

struct ChoiceReading {
  uint8_t code_count;
  uint16_t variant_count;
  uint16_t variant_counter;
  uint16_t split_masks[2];
  UCOD text[kElReadingCodes];
  UCOD lower[kElReadingCodes];
  UCOD script[kElReadingCodes];
  UCOD folded[kElReadingCodes];
  uint8_t code_variants[kElReadingCodes];
  uint8_t spare;
  uint8_t first_letter;  // 255 none
  uint32_t class_words[8];
  uint32_t flags;
  uint8_t reading_class;
};

struct ElementChoices {
  uint16_t try_index;
  uint16_t reading_count;
  uint8_t try_list[kElAlts];
  uint8_t try_count;
  uint8_t designated;
  uint8_t spare[7];
  uint8_t designated_flag;
  ChoiceReading readings[kElAlts];
  uint32_t record_flags;  // 0x01 a reading ends with '-'; 0x02 a later reading equals 0 up to case; 0x04 cut
  uint16_t kind;
};

// ---- access and page set-up ----
uint8_t* el_get(int32_t handle);  // locked entry of the class, null when missing
void el_release(uint8_t* e);
// The ids of the current bank set's classes, in bank order; the highest id (-1 without any).
int32_t el_class_ids(std::vector<int16_t>* ids);
void el_save_cur_alt(DecisionContext* ctx, uint8_t* e);
void el_index_texts(DecisionContext* ctx, uint8_t* e);
void el_fill_empty(uint8_t* e);
void el_init_bracket_mark(DecisionContext* ctx, uint8_t* e);
// The element's rows (null outside a page run or for a row beyond the tables).
ElementStats* el_stats(DecisionContext* ctx, const uint8_t* e);
ElementCounts* el_counts(DecisionContext* ctx, const uint8_t* e);
ElementChoices* el_choices(DecisionContext* ctx, const uint8_t* e);
ElementStats* el_stats_at(DecisionContext* ctx, int32_t handle);
ElementCounts* el_counts_at(DecisionContext* ctx, int32_t handle);
ElementChoices* el_choices_at(DecisionContext* ctx, int32_t handle);
// The page-end fold of the kinds (3 stays 3, 5 -> 3, 6 -> 4, 64 -> 2 ...).
int32_t el_folded_kind(const uint8_t* e);

// ---- header readers and writers (counts and indexes clamped to the arrays) ----
int32_t el_kind(const uint8_t* e);
void el_upd_kind(DecisionContext* ctx, uint8_t* e, int32_t op, int32_t value);
int32_t el_alt_count(const uint8_t* e);  // 0-8
int32_t el_cur_alt(const uint8_t* e);    // 0 .. alt_count - 1 (0 without alternatives)
void el_upd_cur_alt(uint8_t* e, int32_t op, int32_t value);
int32_t el_flags(const uint8_t* e);
int32_t el_fixed(const uint8_t* e);
void el_upd_fixed(uint8_t* e, int32_t op, int32_t value);
int32_t el_is_fixed(const uint8_t* e);
int32_t el_cur_score(const uint8_t* e);
int32_t el_alt_score(const uint8_t* e, int32_t i);
void el_set_alt_score(uint8_t* e, int32_t value, int32_t i);
int32_t el_cur_delta(const uint8_t* e);
int32_t el_alt_delta(const uint8_t* e, int32_t i);
int32_t el_cur_extent(const uint8_t* e);
int32_t el_alt_extent(const uint8_t* e, int32_t i);
void el_set_alt_extent(uint8_t* e, int32_t value, int32_t i);
int32_t el_size_shift(const uint8_t* e);
int32_t el_width(const uint8_t* e);
int32_t el_height(const uint8_t* e);
int32_t el_image_attr(const uint8_t* e);
int32_t el_use_count(const uint8_t* e);
void el_upd_use_count(uint8_t* e, int32_t op, int32_t value);
int32_t el_alt_obs_count(const uint8_t* e, int32_t i);
void el_upd_alt_obs_count(uint8_t* e, int32_t op, int32_t value, int32_t i);
int32_t el_alt_obs_sum(const uint8_t* e, int32_t i);
void el_upd_alt_obs_sum(uint8_t* e, int32_t op, int32_t value, int32_t i);
int32_t el_alt_obs_mean(const uint8_t* e, int32_t i);
int32_t el_cur_tag(const uint8_t* e);
void el_upd_cur_tag(uint8_t* e, int32_t op, int32_t value);
int32_t el_cur_confirm_a(const uint8_t* e);
int32_t el_alt_confirm_a(const uint8_t* e, int32_t i);
void el_upd_alt_confirm_a(uint8_t* e, int32_t op, int32_t value, int32_t i);
int32_t el_cur_confirm_b(const uint8_t* e);
int32_t el_alt_confirm_b(const uint8_t* e, int32_t i);
void el_upd_alt_confirm_b(uint8_t* e, int32_t op, int32_t value, int32_t i);
int32_t el_cur_confirm_c(const uint8_t* e);
int32_t el_alt_confirm_c(const uint8_t* e, int32_t i);
int32_t el_cur_adjust(const uint8_t* e);
int32_t el_alt_adjust(const uint8_t* e, int32_t i);
void el_upd_alt_adjust(uint8_t* e, int32_t op, int32_t value, int32_t i);
int32_t el_shortlist_len(const uint8_t* e);  // 0-4
void el_upd_shortlist_len(uint8_t* e, int32_t op, int32_t value);
int32_t el_shortlist_item(const uint8_t* e, int32_t i);
// length := min(n, 4); entry i := alts[i] (the caller maps its candidate positions).
void el_set_shortlist(uint8_t* e, int32_t n, const uint8_t* alts);
void el_set_shortlist_fixed(uint8_t* e, int32_t n, const uint16_t* list);
int32_t el_alt_in_shortlist(const uint8_t* e, int32_t a);
int32_t el_work_alt(const uint8_t* e);
void el_upd_work_alt(uint8_t* e, int32_t op, int32_t value);
int32_t el_out_alt(const uint8_t* e);
void el_upd_out_alt(uint8_t* e, int32_t op, int32_t value);
int32_t el_row(const uint8_t* e);

// ---- row accessors (the element's ElementStats / ElementCounts row) ----
int32_t el_cur_pair_votes(DecisionContext* ctx, const uint8_t* e);
void el_upd_cur_pair_votes(DecisionContext* ctx, uint8_t* e, int32_t op, int32_t value);
int32_t el_cur_weight(DecisionContext* ctx, const uint8_t* e);
int32_t el_alt_weight(DecisionContext* ctx, const uint8_t* e, int32_t i);
int32_t el_cur_mark(DecisionContext* ctx, const uint8_t* e);
void el_upd_cur_mark(DecisionContext* ctx, uint8_t* e, int32_t op, int32_t value);
int32_t el_cur_vote_a(DecisionContext* ctx, const uint8_t* e);
int32_t el_alt_vote_a(DecisionContext* ctx, const uint8_t* e, int32_t i);
void el_add_cur_vote_a(DecisionContext* ctx, uint8_t* e, int32_t n);
void el_add_alt_vote_a(DecisionContext* ctx, uint8_t* e, int32_t n, int32_t i);
int32_t el_cur_vote_b(DecisionContext* ctx, const uint8_t* e);
int32_t el_alt_vote_b(DecisionContext* ctx, const uint8_t* e, int32_t i);
void el_add_cur_vote_b(DecisionContext* ctx, uint8_t* e, int32_t n);
void el_add_alt_vote_b(DecisionContext* ctx, uint8_t* e, int32_t n, int32_t i);
int32_t el_alt_vote_c(DecisionContext* ctx, const uint8_t* e, int32_t i);
int32_t el_stat_flag(DecisionContext* ctx, const uint8_t* e, int32_t selector);
void el_upd_stat_flag(DecisionContext* ctx, uint8_t* e, int32_t op, int32_t selector, int32_t value);
int32_t el_stat_mean(DecisionContext* ctx, const uint8_t* e);
void el_set_flagged_mark(DecisionContext* ctx, uint8_t* e, int32_t value);
int32_t el_flagged_mark(DecisionContext* ctx, const uint8_t* e);
void el_add_flagged_hits(DecisionContext* ctx, uint8_t* e, int32_t n);
int32_t el_flagged_hits(DecisionContext* ctx, const uint8_t* e);
void el_add_sign_count(DecisionContext* ctx, uint8_t* e, int32_t op, UCOD code, int32_t n);
int32_t el_sign_count(DecisionContext* ctx, const uint8_t* e, UCOD code);
int32_t el_cur_conf_votes(DecisionContext* ctx, const uint8_t* e);
void el_add_alt_conf_votes(DecisionContext* ctx, uint8_t* e, int32_t n, int32_t i);
int32_t el_alt_type_votes(DecisionContext* ctx, const uint8_t* e, int32_t i);
void el_add_alt_type_votes(DecisionContext* ctx, uint8_t* e, int32_t n, int32_t i);
int32_t el_alt_recheck_votes(DecisionContext* ctx, const uint8_t* e, int32_t i);
void el_upd_alt_recheck_votes(DecisionContext* ctx, uint8_t* e, int32_t op, int32_t value, int32_t i);
int32_t el_alt_ctx_votes(DecisionContext* ctx, const uint8_t* e, int32_t i);
int32_t el_ctx_votes_at(DecisionContext* ctx, int32_t handle, int32_t i);
void el_add_ctx_votes_at(DecisionContext* ctx, int32_t handle, int32_t op, int32_t n, int32_t i);
int32_t el_alt_spare_votes(DecisionContext* ctx, const uint8_t* e, int32_t i);
int32_t el_alt_lex_votes(DecisionContext* ctx, const uint8_t* e, int32_t i);
void el_add_alt_lex_votes(DecisionContext* ctx, uint8_t* e, int32_t n, int32_t i);
int32_t el_bracket_mark(DecisionContext* ctx, const uint8_t* e);
int32_t el_bracket_mark_at(DecisionContext* ctx, int32_t handle);
void el_add_bracket_mark_at(DecisionContext* ctx, int32_t handle, int32_t op, int32_t n);
// Page votes of the element's shape closing a run of letters: which 0 the lexicon kept it
// as the digit 1 ("option1"), 1 as the letter l.
int32_t el_closing_votes(DecisionContext* ctx, const uint8_t* e, int32_t which);
void el_add_closing_vote(DecisionContext* ctx, uint8_t* e, int32_t which);
// Two readings the page's words cannot tell apart: one letter in either case, or two digits.
bool el_word_twins(DecisionContext* ctx, const UCOD* a, const UCOD* b);
// The reading the page's own words confirm (the page bank pass): -1 none.
int32_t el_page_sure_alt(DecisionContext* ctx, const uint8_t* e);
void el_set_page_sure_alt(DecisionContext* ctx, uint8_t* e, int32_t alt);
int32_t el_solo_votes(DecisionContext* ctx, const uint8_t* e, int32_t which);  // which 0, 1, 2
void el_upd_solo_votes(DecisionContext* ctx, uint8_t* e, int32_t which, int32_t op, int32_t value);
void el_upd_ignored(uint8_t* e, int32_t op, int32_t value, int32_t i);

// ---- text readers (zero-terminated strings inside the entry, or the shared buffer) ----
const UCOD* el_alt_text(DecisionContext* ctx, const uint8_t* e, int32_t i);       // 0x768
const UCOD* el_cur_alt_text(DecisionContext* ctx, const uint8_t* e);              // 0x769
const UCOD* el_cur_alt_text_b(DecisionContext* ctx, const uint8_t* e);            // 0x767
const UCOD* el_alt_text_clamped(DecisionContext* ctx, const uint8_t* e, int32_t i);
const UCOD* el_stored_alt_text(const uint8_t* e, int32_t i);
const UCOD* el_stored_alt_text_clamped(const uint8_t* e, int32_t i);
const UCOD* el_cur_text(DecisionContext* ctx, uint8_t* e);
const UCOD* el_text_as_alt(DecisionContext* ctx, uint8_t* e, int32_t i);
const UCOD* el_shortlist_pick_text(DecisionContext* ctx, uint8_t* e, int32_t* out_index);

// ---- text tests ----
int32_t el_find_alt_text(DecisionContext* ctx, const uint8_t* e, const UCOD* s);
int32_t el_find_alt_text_index(DecisionContext* ctx, const uint8_t* e, const UCOD* s);
int32_t el_find_stored_alt_text(const uint8_t* e, const UCOD* s);
int32_t el_find_voted_alt_text(DecisionContext* ctx, const uint8_t* e, const UCOD* s);
int32_t el_has_alt_texts_both(DecisionContext* ctx, const uint8_t* e, const UCOD* s, const UCOD* t);
int32_t el_is_perfect_alt_text(DecisionContext* ctx, const uint8_t* e, const UCOD* s);
int32_t el_find_alt_by_last_code(DecisionContext* ctx, const uint8_t* e, UCOD c);
int32_t el_find_alt_with_code(DecisionContext* ctx, const uint8_t* e, UCOD c);
int32_t el_alts_o_and_a(DecisionContext* ctx, const uint8_t* e);
int32_t el_cur_text_class(DecisionContext* ctx, uint8_t* e);
int32_t el_cur_text_all_letters(DecisionContext* ctx, uint8_t* e);
int32_t el_cur_text_mixed_case(DecisionContext* ctx, const uint8_t* e);
int32_t el_alt_text_mixed_case(DecisionContext* ctx, const uint8_t* e, int32_t i);
int32_t el_alt_match_dotted(DecisionContext* ctx, const uint8_t* e, const UCOD* s);
int32_t el_alt_match_stroke(DecisionContext* ctx, const uint8_t* e, const UCOD* s);
// Index of the alternative matching s loosely (look-alike strokes, 0/O/o, quote pairs,
// case); the current alternative when none matches; -1 for a null element or text.
// Locks the context's state itself (a null context folds case by ASCII only).
int32_t el_find_alt_loose(DecisionContext* ctx, const uint8_t* e, const UCOD* s);
int32_t el_has_variants(DecisionContext* ctx, uint8_t* e);
int32_t el_has_variants_32(DecisionContext* ctx, uint8_t* e);
void el_set_user_text(DecisionContext* ctx, uint8_t* e, int32_t op, const UCOD* s);
// Maps look-alike codes to the internal variant codes (942 -> 1017 ... 8364 -> 12), in place.
void el_to_variant_codes(UCOD* s);
