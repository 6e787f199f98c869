// Element accessors over the 572-byte glyph bank entry header (little-endian fields at
// fixed byte offsets) and the element's per-page rows in the DecisionState. The header
// comes from saved bank files, so every count and index read from it is clamped to its
// array (alternatives 8, shortlist 4, texts 64 codes) before it is used; text walks never
// leave the 64-code text area, whose last code is forced to 0 when it is walked.
#include <cstring>
#include <initializer_list>

#include "engine/classifier/repertoire.h"
#include "engine/decision/dec_state.h"
#include "engine/decision/element_variants.h"
#include "engine/decision/word_buffer.h"
#include "engine/decision/dec_strings.h"
#include "engine/decision/dec_tables.h"
#include "engine/decision/el_access.h"
#include "engine/banks/bank_set.h"

namespace {

// Reads and updates a glyph bank entry in place, together with the counter rows the DecisionState
// keeps for it. Alternative indexes pass through helpers such as cur, clamp_alt and in8, and field
// changes go through update16, which ignores operations the accessor does not list. Row accessors
// take the row number from the header, resolve it in row_at, and give 0 or do nothing without a
// row. Text functions walk zero-separated strings inside the entry, but el_cur_text may rebuild
// its reading in one shared buffer that a later call overwrites.
constexpr int32_t kMaxShift = 8;           // size shifts beyond this are damaged data
constexpr int32_t kSharedTextCodes = 192;  // the rebuilt reading of el_cur_text
constexpr uint16_t kSaturation = 0xFFFF;

// Built byte by byte, so the offset needs no alignment; the result is 0 to 65535 and cannot be
// negative.
int32_t get16(const uint8_t* e, int32_t off) { return e[off] | (e[off + 1] << 8); }
void put16(uint8_t* e, int32_t off, int32_t v) {
  e[off] = static_cast<uint8_t>(v & 0xFF);
  e[off + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}

int32_t alt_count(const uint8_t* e) { return e[kElAltCount] < kElAlts ? e[kElAltCount] : kElAlts; }
// An alternative index clamped to the element's alternatives (0 without any).
int32_t clamp_alt(const uint8_t* e, int32_t i) {
  const int32_t n = alt_count(e);
  // Without alternatives the result is still 0, so callers can index the arrays with it. With
  // three alternatives, 7 becomes 2 and -1 becomes 0.
  if (n == 0 || i < 0) return 0;
  return i < n ? i : n - 1;
}
int32_t cur(const uint8_t* e) { return clamp_alt(e, e[kElCurAlt]); }
int32_t shift(const uint8_t* e) { return e[kElSizeShift] < kMaxShift ? e[kElSizeShift] : kMaxShift; }
// Tests against the array size and not the element's alternative count, so accessors using it also
// reach slots beyond the count.
bool in8(int32_t i) { return i >= 0 && i < kElAlts; }

// The text area as codes; its last code is forced to 0 so every string ends inside it.
const UCOD* texts(const uint8_t* e) {
  // The const is cast away because the terminator is written into the entry itself; the memory
  // must be writable even for callers that just read a text.
  auto* m = const_cast<uint8_t*>(e);
  put16(m, kElTexts + 2 * (kElTextUnits - 1), 0);
  return reinterpret_cast<const UCOD*>(e + kElTexts);
}

// Start (in codes) of the i-th string of the text area.
int32_t text_start(const uint8_t* e, int32_t i) {
  const UCOD* t = texts(e);
  int32_t u = 0;
  // Each round skips one string and its terminator. For the codes a b 0 c 0, string 1 starts at 3
  // and string 2 at 5. When the strings run out, the walk stops on the forced last 0, which reads
  // as an empty text.
  for (int32_t k = 0; k < i && u < kElTextUnits - 1; ++k) {
    while (u < kElTextUnits - 1 && t[u] != 0) ++u;
    if (u < kElTextUnits - 1) ++u;
  }
  return u;
}
const UCOD* text_of(const uint8_t* e, int32_t i) { return texts(e) + text_start(e, i); }

// A 16-bit field update with the operations an accessor lists (bit op of `ops`).
constexpr uint32_t bit(int32_t op) { return 1u << op; }
void update16(uint16_t* f, int32_t op, int32_t v, uint32_t ops, bool saturate) {
  // An operation outside the accessor's list leaves the field as it was, without any report.
  if (!(ops & bit(op))) return;
  const int32_t old = *f;
  switch (op) {
    case kElXor: *f = static_cast<uint16_t>(old ^ v); break;
    case kElOr: *f = static_cast<uint16_t>(old | v); break;
    case kElAnd: *f = static_cast<uint16_t>(old & v); break;
    case kElAdd:
      // A saturating add that would reach 65535 is dropped whole, not cut to the limit: 65530 plus
      // 4 gives 65534, while 65530 plus 5 stays 65530. Without saturation the sum wraps at 16
      // bits.
      if (saturate && old + v >= kSaturation) return;
      *f = static_cast<uint16_t>(old + v);
      break;
    case kElSub:
      // Taking away more than the field holds changes nothing, so 3 minus 5 stays 3 instead of
      // wrapping to a huge count.
      if (old < v) return;
      *f = static_cast<uint16_t>(old - v);
      break;
    case kElSet: *f = static_cast<uint16_t>(v); break;
    case kElClear: *f = 0; break;
    default: break;
  }
}
// The same on a header field.
void update_field(uint8_t* e, int32_t off, int32_t op, int32_t v, uint32_t ops, bool saturate) {
  auto f = static_cast<uint16_t>(get16(e, off));
  update16(&f, op, v, ops, saturate);
  put16(e, off, f);
}
void update_byte(uint8_t* e, int32_t off, int32_t op, int32_t v, uint32_t ops) {
  uint16_t f = e[off];
  // The work is done in 16 bits and the low byte is kept, so setting 300 stores 44.
  update16(&f, op, v, ops, false);
  e[off] = static_cast<uint8_t>(f);
}

template <typename Row>
Row* row_at(const DecBlock& table, const DecisionContext* ctx, int32_t handle) {
  // One limit, element_rows, covers every row table. A null result is the normal answer for a
  // missing state, table or row, and callers must test for it.
  if (!ctx || !ctx->state || !table.ptr || handle < 0 || handle >= ctx->state->element_rows) return nullptr;
  return static_cast<Row*>(table.ptr) + handle;
}

// Loose comparison of one string code c with the alternative's codes at a[*j]; advances
// *j past the codes that matched. `all` selects the rules of the pass over every
// alternative.
bool loose_code(const DecisionContext* ctx, UCOD c, const UCOD* a, int32_t* j, bool all) {
  const UCOD k = a[*j];
  auto in = [](UCOD x, std::initializer_list<UCOD> set) {
    for (UCOD y : set)
      if (x == y) return true;
    return false;
  };
  bool m = false;
  // In the pass over every alternative I, l and 1 stand for one another. In the shortlist pass
  // each has its own narrower rule below, where l accepts a 1 but 1 does not accept an l.
  if (all && in(c, {'I', 'l', '1'})) {
    m = in(k, {1, 'l', '1', 'I'});
  } else if (c == '"' && in(k, {',', 39, 1})) {
    // One double quote may have been stored as two single marks, so this match uses up two codes
    // of the alternative. Looking one code ahead stays inside the string because k is not its
    // terminator.
    if (in(a[*j + 1], {',', 39, 1})) {
      *j += 2;
      return true;
    }
    // In the shortlist pass a single mark that ends the alternative is also enough for a double
    // quote.
    if (!all && a[*j + 1] == 0) m = true;
    else m = false;
    if (!m) {
      const UCOD lc = ctx ? dec_lower(ctx, c) : c;
      const UCOD lk = ctx ? dec_lower(ctx, k) : k;
      m = lc == lk;
    }
  } else if (c == 'I') {
    m = in(k, {'I', 1});
  } else if (c == 'l') {
    m = in(k, {'1', 'l', 1});
  } else if (c == '0' || c == 176) {
    m = in(k, {'o', '0', 'O'});
  } else if (c == '1') {
    m = in(k, {'1', 1});
  } else if (c == 39 || c == ',') {
    m = in(k, {39, 1});
  } else if (in(c, {305, 'i', '/', '\\'})) {
    m = k == 1;
  } else {
    auto fold = [&](UCOD x) -> UCOD {
      // dec_lower is used when the state has its tables. Otherwise just A to Z are folded by
      // adding 32, so 'B' (66) compares as 'b' (98).
      if (ctx && ctx->state && ctx->state->tables) return dec_lower(ctx, x);
      return x >= 'A' && x <= 'Z' ? static_cast<UCOD>(x + 32) : x;
    };
    m = k != 0 && fold(c) == fold(k);
  }
  if (m) ++*j;
  return m;
}

bool loose_text(const DecisionContext* ctx, const UCOD* s, const UCOD* a, bool all) {
  int32_t i = 0, j = 0;
  // The two indexes move separately because a double quote can take two codes. A lone double quote
  // against two apostrophes ends with i at 1 and j at 2, both on a terminator, which is a match;
  // leftover codes on either side are not.
  for (; s[i] != 0 && a[j] != 0; ++i)
    if (!loose_code(ctx, s[i], a, &j, all)) return false;
  return s[i] == 0 && a[j] == 0;
}

int32_t single_code_alt(const uint8_t* e, int32_t i) {
  const UCOD* t = text_of(e, i);
  // The -1 for an empty or longer text cannot be mistaken for a code, since codes are unsigned.
  return t[0] != 0 && t[1] == 0 ? t[0] : -1;
}

}  // namespace

// ---- access and page set-up ----

uint8_t* el_get(int32_t handle) {
  int32_t status = 0;
  return bank_lock_class(static_cast<int16_t>(handle), &status);
}

void el_release(uint8_t*) {}

ElementStats* el_stats(DecisionContext* ctx, const uint8_t* e) { return el_stats_at(ctx, el_row(e)); }
ElementCounts* el_counts(DecisionContext* ctx, const uint8_t* e) { return el_counts_at(ctx, el_row(e)); }
ElementChoices* el_choices(DecisionContext* ctx, const uint8_t* e) { return el_choices_at(ctx, el_row(e)); }
ElementStats* el_stats_at(DecisionContext* ctx, int32_t h) {
  // The state is tested here as well as in row_at, because the table argument already reads
  // through ctx->state before row_at runs.
  return ctx && ctx->state ? row_at<ElementStats>(ctx->state->element_stats, ctx, h) : nullptr;
}
ElementCounts* el_counts_at(DecisionContext* ctx, int32_t h) {
  return ctx && ctx->state ? row_at<ElementCounts>(ctx->state->element_counts, ctx, h) : nullptr;
}
ElementChoices* el_choices_at(DecisionContext* ctx, int32_t h) {
  return ctx && ctx->state ? row_at<ElementChoices>(ctx->state->element_choices, ctx, h) : nullptr;
}

int32_t el_class_ids(std::vector<int16_t>* ids) {
  uint16_t classes = 0;
  bank_class_count(&classes);
  // Prefilled with -1 so that an id the bank does not deliver cannot raise the maximum. The return
  // value is the highest id found, or -1 when there is none.
  ids->assign(classes, -1);
  int32_t top = -1;
  for (int32_t i = 0; i < classes; ++i) {
    bank_class_id_at(i, &(*ids)[i]);
    if ((*ids)[i] > top) top = (*ids)[i];
  }
  return top;
}

void el_save_cur_alt(DecisionContext* ctx, uint8_t* e) {
  if (ElementStats* r = el_stats(ctx, e)) r->saved_cur_alt = static_cast<uint8_t>(cur(e));
}

void el_index_texts(DecisionContext* ctx, uint8_t* e) {
  ElementStats* r = el_stats(ctx, e);
  // Called for its side effect: the last code is forced to 0 even when the element has no row.
  texts(e);
  if (!r) return;
  // A start is at most 63 because the area has 64 codes, so it fits in a byte.
  for (int32_t i = 0; i < alt_count(e); ++i) r->text_starts[i] = static_cast<uint8_t>(text_start(e, i));
}

void el_fill_empty(uint8_t* e) {
  if (e[kElAltCount] != 0) return;
  // The alternative count stays 0. checked_text returns the start of the text area for such an
  // element, so this substitute is what its callers see.
  put16(e, kElTexts, kElSubstitute);
  put16(e, kElTexts + 2, 0);
}

void el_init_bracket_mark(DecisionContext* ctx, uint8_t* e) {
  ElementCounts* r = el_counts(ctx, e);
  const int32_t c = single_code_alt(e, 0);
  // If the first alternative is not exactly one code, the mark keeps its earlier value instead of
  // being cleared.
  if (!r || c < 0) return;
  r->bracket_mark = (c == 39 || c == '(' || c == ')' || c == '<' || c == '>') ? 1 : 0;
}

int32_t el_folded_kind(const uint8_t* e) {
  const int32_t k = e[kElKind];
  const bool listed = el_shortlist_len(e) > 0;
  switch (k) {
    case 5: case 33: return 3;
    case 6: case 129: return 4;
    case 64: case 30: case 31: case 34: return 2;
    // These two kinds depend on the shortlist: with entries they fold to 10, without any to 2.
    case 130: case 131: return listed ? 10 : 2;
    default: return k;
  }
}

// ---- header ----

int32_t el_kind(const uint8_t* e) { return e[kElKind]; }

void el_upd_kind(DecisionContext* ctx, uint8_t* e, int32_t op, int32_t value) {
  // Must run before the byte is updated, because it tests the old kind. It keeps the shortlist
  // length the element had when it left kind 11 for one of these four kinds.
  if (op == kElSet && e[kElKind] == 11 && (value == 4 || value == 6 || value == 12 || value == 131))
    if (ElementCounts* r = el_counts(ctx, e)) r->saved_shortlist_len = static_cast<uint8_t>(el_shortlist_len(e));
  update_byte(e, kElKind, op, value, bit(kElXor) | bit(kElOr) | bit(kElAnd) | bit(kElSet));
}

int32_t el_alt_count(const uint8_t* e) { return alt_count(e); }
int32_t el_cur_alt(const uint8_t* e) { return cur(e); }
// The value is stored unclamped; cur() clamps it at each read, so a later change of the
// alternative count takes effect by itself.
void el_upd_cur_alt(uint8_t* e, int32_t op, int32_t value) { update_byte(e, kElCurAlt, op, value, bit(kElSet)); }
int32_t el_flags(const uint8_t* e) { return e[kElFlags]; }
int32_t el_fixed(const uint8_t* e) { return e[kElFixed]; }
void el_upd_fixed(uint8_t* e, int32_t op, int32_t value) {
  update_byte(e, kElFixed, op, value, bit(kElXor) | bit(kElOr) | bit(kElAnd) | bit(kElSet));
}
int32_t el_is_fixed(const uint8_t* e) {
  if (!e) return 0;
  return e[kElKind] == 5 || e[kElKind] == 6 || e[kElFixed] != 0 ? 1 : 0;
}

int32_t el_cur_score(const uint8_t* e) { return e[kElScores + cur(e)]; }
// A slot out of range gives 255, the largest byte, because 0 is the score el_is_perfect_alt_text
// looks for.
int32_t el_alt_score(const uint8_t* e, int32_t i) { return in8(i) ? e[kElScores + i] : 255; }
void el_set_alt_score(uint8_t* e, int32_t value, int32_t i) {
  if (in8(i)) e[kElScores + i] = static_cast<uint8_t>(value);
}
int32_t el_cur_delta(const uint8_t* e) { return e[kElDeltas + cur(e)]; }
int32_t el_alt_delta(const uint8_t* e, int32_t i) { return in8(i) ? e[kElDeltas + i] : 0; }
// Extents are stored scaled down and the shift restores them: a stored 50 with shift 2 reads as
// 200.
int32_t el_cur_extent(const uint8_t* e) { return e[kElExtents + cur(e)] << shift(e); }
int32_t el_alt_extent(const uint8_t* e, int32_t i) { return in8(i) ? e[kElExtents + i] << shift(e) : 0; }
// Takes the stored, scaled-down value and applies no shift. Passing 200 to an element with shift 2
// would read back as 800.
void el_set_alt_extent(uint8_t* e, int32_t value, int32_t i) {
  if (in8(i)) e[kElExtents + i] = static_cast<uint8_t>(value);
}
int32_t el_size_shift(const uint8_t* e) { return shift(e); }
int32_t el_width(const uint8_t* e) { return get16(e, kElWidth) << shift(e); }
int32_t el_height(const uint8_t* e) { return get16(e, kElHeight) << shift(e); }
int32_t el_image_attr(const uint8_t* e) { return e[kElImageAttr]; }

int32_t el_use_count(const uint8_t* e) { return get16(e, kElUseCount); }
void el_upd_use_count(uint8_t* e, int32_t op, int32_t value) {
  if (op == kElSub) {
    // Subtraction wraps here instead of being refused as in update16: 3 minus 5 leaves 65534.
    put16(e, kElUseCount, (get16(e, kElUseCount) - value) & 0xFFFF);
    return;
  }
  update_field(e, kElUseCount, op, value, bit(kElAdd) | bit(kElSet), false);
}

int32_t el_alt_obs_count(const uint8_t* e, int32_t i) { return in8(i) ? get16(e, kElObsCounts + 2 * i) : 0; }
void el_upd_alt_obs_count(uint8_t* e, int32_t op, int32_t value, int32_t i) {
  if (in8(i)) update_field(e, kElObsCounts + 2 * i, op, value, bit(kElAdd) | bit(kElSub), false);
}
int32_t el_alt_obs_sum(const uint8_t* e, int32_t i) { return in8(i) ? get16(e, kElObsSums + 2 * i) : 0; }
void el_upd_alt_obs_sum(uint8_t* e, int32_t op, int32_t value, int32_t i) {
  if (!in8(i)) return;
  update_field(e, kElObsSums + 2 * i, op, value, bit(kElAdd) | bit(kElSub), true);
  // The flag is set for every add on a valid slot, even when saturation left the sum unchanged.
  if (op == kElAdd) e[kElFlags] |= kElFlagObs;
}
int32_t el_alt_obs_mean(const uint8_t* e, int32_t i) {
  const int32_t n = el_alt_obs_count(e, i);
  // Rounds to the nearest whole number: sum 10 over 4 observations gives (10 + 2) / 4 = 3. Count
  // and sum are updated by separate calls, so the mean holds only if callers change both.
  return n == 0 ? 0 : (el_alt_obs_sum(e, i) + n / 2) / n;
}

int32_t el_cur_tag(const uint8_t* e) { return e[kElTags + cur(e)]; }
void el_upd_cur_tag(uint8_t* e, int32_t op, int32_t value) { update_byte(e, kElTags + cur(e), op, value, bit(kElSet)); }

int32_t el_cur_confirm_a(const uint8_t* e) { return el_alt_confirm_a(e, cur(e)); }
int32_t el_alt_confirm_a(const uint8_t* e, int32_t i) { return in8(i) ? get16(e, kElConfirmA + 2 * i) : 0; }
void el_upd_alt_confirm_a(uint8_t* e, int32_t op, int32_t value, int32_t i) {
  if (in8(i)) update_field(e, kElConfirmA + 2 * i, op, value, bit(kElAdd) | bit(kElSub) | bit(kElSet), false);
}
int32_t el_cur_confirm_b(const uint8_t* e) { return el_alt_confirm_b(e, cur(e)); }
int32_t el_alt_confirm_b(const uint8_t* e, int32_t i) { return in8(i) ? get16(e, kElConfirmB + 2 * i) : 0; }
void el_upd_alt_confirm_b(uint8_t* e, int32_t op, int32_t value, int32_t i) {
  if (!in8(i)) return;
  // Unlike tally A of the same family, this one accepts no subtraction.
  update_field(e, kElConfirmB + 2 * i, op, value, bit(kElAdd) | bit(kElSet), false);
  if (op == kElAdd) e[kElFlags] |= kElFlagObs;
}
int32_t el_cur_confirm_c(const uint8_t* e) { return el_alt_confirm_c(e, cur(e)); }
int32_t el_alt_confirm_c(const uint8_t* e, int32_t i) { return in8(i) ? get16(e, kElConfirmC + 2 * i) : 0; }

int32_t el_cur_adjust(const uint8_t* e) { return el_alt_adjust(e, cur(e)); }
int32_t el_alt_adjust(const uint8_t* e, int32_t i) { return in8(i) ? get16(e, kElAdjust + 2 * i) : 0; }
void el_upd_alt_adjust(uint8_t* e, int32_t op, int32_t value, int32_t i) {
  // Clearing wipes all eight slots whatever i is, and leaves kElFlagAdjust as it was.
  if (op == kElClear) {
    for (int32_t k = 0; k < kElAlts; ++k) put16(e, kElAdjust + 2 * k, 0);
    return;
  }
  // Other operations must leave before the flag is set below, or an ignored call would mark the
  // element as adjusted.
  if (!in8(i) || (op != kElAdd && op != kElSet)) return;
  update_field(e, kElAdjust + 2 * i, op, value, bit(kElAdd) | bit(kElSet), false);
  e[kElFlags] |= kElFlagAdjust;
}

int32_t el_shortlist_len(const uint8_t* e) {
  return e[kElShortlistLen] < kElShortlistMax ? e[kElShortlistLen] : kElShortlistMax;
}
void el_upd_shortlist_len(uint8_t* e, int32_t op, int32_t value) {
  if (op == kElSet) e[kElShortlistLen] = static_cast<uint8_t>(value < kElShortlistMax ? value : kElShortlistMax);
}
int32_t el_shortlist_item(const uint8_t* e, int32_t i) {
  if (i < 0 || i >= kElShortlistMax) return 0;
  // A stored index beyond the alternatives becomes the last one: with three alternatives, a 9
  // reads as 2. The shortlist length is not checked here, so callers loop up to el_shortlist_len.
  return clamp_alt(e, e[kElShortlist + i]);
}
void el_set_shortlist(uint8_t* e, int32_t n, const uint8_t* alts) {
  if (n > kElShortlistMax) n = kElShortlistMax;
  // A null list empties the shortlist. Slots past n keep their old bytes, and just the length says
  // they no longer count.
  if (n < 0 || !alts) n = 0;
  e[kElShortlistLen] = static_cast<uint8_t>(n);
  for (int32_t i = 0; i < n; ++i) e[kElShortlist + i] = alts[i];
}
void el_set_shortlist_fixed(uint8_t* e, int32_t n, const uint16_t* list) {
  if (n > kElShortlistMax) n = kElShortlistMax;
  if (n < 0 || !list) n = 0;
  e[kElShortlistLen] = static_cast<uint8_t>(n);
  for (int32_t i = 0; i < n; ++i) e[kElShortlist + i] = static_cast<uint8_t>(list[i] & 0xFF);
  // Set even when the list came out empty, so el_is_fixed reports 1 after any call.
  e[kElFixed] = 1;
}
int32_t el_alt_in_shortlist(const uint8_t* e, int32_t a) {
  // The current alternative counts as listed even if the shortlist does not name it.
  if (a == cur(e)) return 1;
  for (int32_t i = 0; i < el_shortlist_len(e); ++i)
    if (el_shortlist_item(e, i) == a) return 1;
  return 0;
}
int32_t el_work_alt(const uint8_t* e) { return e[kElWorkAlt]; }
void el_upd_work_alt(uint8_t* e, int32_t op, int32_t value) { update_byte(e, kElWorkAlt, op, value, bit(kElSet)); }
int32_t el_out_alt(const uint8_t* e) { return e[kElOutAlt]; }
void el_upd_out_alt(uint8_t* e, int32_t op, int32_t value) { update_byte(e, kElOutAlt, op, value, bit(kElSet)); }
int32_t el_row(const uint8_t* e) { return get16(e, kElRow); }

// ---- rows ----

#define EL_STATS(ctx, e) ElementStats* r = el_stats(ctx, e)
#define EL_COUNTS(ctx, e) ElementCounts* r = el_counts(ctx, e)

int32_t el_cur_pair_votes(DecisionContext* ctx, const uint8_t* e) {
  EL_STATS(ctx, e);
  return r ? r->pair_votes[cur(e)] : 0;
}
void el_upd_cur_pair_votes(DecisionContext* ctx, uint8_t* e, int32_t op, int32_t value) {
  EL_STATS(ctx, e);
  if (!r) return;
  update16(&r->pair_votes[cur(e)], op, value, bit(kElAdd) | bit(kElSet), false);
  // Reached only with a row, so the flag is not raised for votes that had nowhere to go.
  if (op == kElAdd) e[kElFlags] |= kElFlagPairVotes;
}
int32_t el_cur_weight(DecisionContext* ctx, const uint8_t* e) { return el_alt_weight(ctx, e, cur(e)); }
int32_t el_alt_weight(DecisionContext* ctx, const uint8_t* e, int32_t i) {
  EL_STATS(ctx, e);
  return r && in8(i) ? r->weights[i] : 0;
}
int32_t el_cur_mark(DecisionContext* ctx, const uint8_t* e) {
  EL_STATS(ctx, e);
  return r ? r->marks[cur(e)] : 0;
}
void el_upd_cur_mark(DecisionContext* ctx, uint8_t* e, int32_t op, int32_t value) {
  EL_STATS(ctx, e);
  if (r && op == kElSet) r->marks[cur(e)] = static_cast<uint8_t>(value);
}
namespace {
// Tally A (lower-case votes) or B (upper-case votes) of an alternative.
uint16_t* tally(DecisionContext* ctx, const uint8_t* e, int32_t i, bool upper) {
  ElementStats* r = el_stats(ctx, e);
  // Null covers both a missing row and a bad slot; tally_of turns it into 0 and tally_add into no
  // action.
  if (!r || !in8(i)) return nullptr;
  return upper ? &r->tally_b[i] : &r->tally_a[i];
}
int32_t tally_of(DecisionContext* ctx, const uint8_t* e, int32_t i, bool upper) {
  const uint16_t* t = tally(ctx, e, i, upper);
  return t ? *t : 0;
}
void tally_add(DecisionContext* ctx, const uint8_t* e, int32_t n, int32_t i, bool upper) {
  if (uint16_t* t = tally(ctx, e, i, upper)) update16(t, kElAdd, n, bit(kElAdd), true);
}
}  // namespace

int32_t el_cur_vote_a(DecisionContext* ctx, const uint8_t* e) { return tally_of(ctx, e, cur(e), false); }
int32_t el_alt_vote_a(DecisionContext* ctx, const uint8_t* e, int32_t i) { return tally_of(ctx, e, i, false); }
void el_add_cur_vote_a(DecisionContext* ctx, uint8_t* e, int32_t n) { tally_add(ctx, e, n, cur(e), false); }
void el_add_alt_vote_a(DecisionContext* ctx, uint8_t* e, int32_t n, int32_t i) { tally_add(ctx, e, n, i, false); }
int32_t el_cur_vote_b(DecisionContext* ctx, const uint8_t* e) { return tally_of(ctx, e, cur(e), true); }
int32_t el_alt_vote_b(DecisionContext* ctx, const uint8_t* e, int32_t i) { return tally_of(ctx, e, i, true); }
void el_add_cur_vote_b(DecisionContext* ctx, uint8_t* e, int32_t n) { tally_add(ctx, e, n, cur(e), true); }
void el_add_alt_vote_b(DecisionContext* ctx, uint8_t* e, int32_t n, int32_t i) { tally_add(ctx, e, n, i, true); }
int32_t el_alt_vote_c(DecisionContext* ctx, const uint8_t* e, int32_t i) {
  EL_STATS(ctx, e);
  return r && in8(i) ? r->tally_c[i] : 0;
}
int32_t el_stat_flag(DecisionContext* ctx, const uint8_t* e, int32_t selector) {
  EL_STATS(ctx, e);
  // Selector 10 is the one that reaches the field. Others read as 0, and the update function
  // ignores them.
  return r && selector == 10 ? r->stat_flag : 0;
}
void el_upd_stat_flag(DecisionContext* ctx, uint8_t* e, int32_t op, int32_t selector, int32_t value) {
  EL_STATS(ctx, e);
  if (r && selector == 10 && op == kElSet) r->stat_flag = static_cast<uint8_t>(value);
}
int32_t el_stat_mean(DecisionContext* ctx, const uint8_t* e) {
  EL_STATS(ctx, e);
  // Rounds to the nearest and avoids a division by zero: sum 7 over 2 gives (7 + 1) / 2 = 4.
  return r && r->count ? (r->sum + r->count / 2) / r->count : 0;
}
void el_set_flagged_mark(DecisionContext* ctx, uint8_t* e, int32_t value) {
  EL_STATS(ctx, e);
  if (r) r->lexicon_mark = static_cast<uint8_t>(value);
}
int32_t el_flagged_mark(DecisionContext* ctx, const uint8_t* e) {
  EL_STATS(ctx, e);
  return r ? r->lexicon_mark : 0;
}
void el_add_flagged_hits(DecisionContext* ctx, uint8_t* e, int32_t n) {
  EL_STATS(ctx, e);
  if (r) update16(&r->flagged_hits, kElAdd, n, bit(kElAdd), true);
}
int32_t el_flagged_hits(DecisionContext* ctx, const uint8_t* e) {
  EL_STATS(ctx, e);
  return r ? r->flagged_hits : 0;
}

namespace {
uint16_t* sign_counter(ElementStats* s, ElementCounts* c, UCOD code, bool reader) {
  switch (code) {
    case 34: return &c->quote_count;
    case 39: return &s->apostrophe_count;
    case 44: return &s->comma_count;
    case 47: return &c->slash_count;
    case 171: return &c->guillemet_count;
    case 176: return &s->degree_count;
    // A reader with an unlisted code gets slash_count, so el_sign_count can dereference the result
    // without a test. The adder gets null and counts nothing.
    default: return reader ? &c->slash_count : nullptr;
  }
}
}  // namespace

void el_add_sign_count(DecisionContext* ctx, uint8_t* e, int32_t op, UCOD code, int32_t n) {
  ElementStats* s = el_stats(ctx, e);
  ElementCounts* c = el_counts(ctx, e);
  // The counters are spread over two tables, so both rows must exist even though a code uses just
  // one of them.
  if (!s || !c) return;
  if (uint16_t* f = sign_counter(s, c, code, false)) update16(f, op, n, bit(kElAdd), true);
}
int32_t el_sign_count(DecisionContext* ctx, const uint8_t* e, UCOD code) {
  ElementStats* s = el_stats(ctx, e);
  ElementCounts* c = el_counts(ctx, e);
  return s && c ? *sign_counter(s, c, code, true) : 0;
}

int32_t el_cur_conf_votes(DecisionContext* ctx, const uint8_t* e) {
  EL_COUNTS(ctx, e);
  return r ? r->conf_votes[cur(e)] : 0;
}
void el_add_alt_conf_votes(DecisionContext* ctx, uint8_t* e, int32_t n, int32_t i) {
  EL_COUNTS(ctx, e);
  if (r && in8(i)) update16(&r->conf_votes[i], kElAdd, n, bit(kElAdd), true);
}
int32_t el_alt_type_votes(DecisionContext* ctx, const uint8_t* e, int32_t i) {
  EL_COUNTS(ctx, e);
  return r && in8(i) ? r->type_votes[i] : 0;
}
void el_add_alt_type_votes(DecisionContext* ctx, uint8_t* e, int32_t n, int32_t i) {
  EL_COUNTS(ctx, e);
  if (r && in8(i)) update16(&r->type_votes[i], kElAdd, n, bit(kElAdd), true);
}
int32_t el_alt_recheck_votes(DecisionContext* ctx, const uint8_t* e, int32_t i) {
  EL_COUNTS(ctx, e);
  return r && in8(i) ? r->recheck_votes[i] : 0;
}
void el_upd_alt_recheck_votes(DecisionContext* ctx, uint8_t* e, int32_t op, int32_t value, int32_t i) {
  EL_COUNTS(ctx, e);
  // Setting is allowed besides adding, so a caller can restart the count; the limit in update16
  // applies to the add alone.
  if (r && in8(i)) update16(&r->recheck_votes[i], op, value, bit(kElAdd) | bit(kElSet), true);
}
int32_t el_alt_ctx_votes(DecisionContext* ctx, const uint8_t* e, int32_t i) {
  EL_COUNTS(ctx, e);
  return r && in8(i) ? r->ctx_votes[i] : 0;
}
int32_t el_ctx_votes_at(DecisionContext* ctx, int32_t handle, int32_t i) {
  ElementCounts* r = el_counts_at(ctx, handle);
  return r && in8(i) ? r->ctx_votes[i] : 0;
}
void el_add_ctx_votes_at(DecisionContext* ctx, int32_t handle, int32_t op, int32_t n, int32_t i) {
  ElementCounts* r = el_counts_at(ctx, handle);
  if (r && in8(i)) update16(&r->ctx_votes[i], op, n, bit(kElAdd), true);
}
int32_t el_alt_spare_votes(DecisionContext* ctx, const uint8_t* e, int32_t i) {
  EL_COUNTS(ctx, e);
  return r && in8(i) ? r->spare_votes[i] : 0;
}
int32_t el_alt_lex_votes(DecisionContext* ctx, const uint8_t* e, int32_t i) {
  EL_COUNTS(ctx, e);
  return r && in8(i) ? r->lex_votes[i] : 0;
}
void el_add_alt_lex_votes(DecisionContext* ctx, uint8_t* e, int32_t n, int32_t i) {
  EL_COUNTS(ctx, e);
  if (r && in8(i)) r->lex_votes[i] = static_cast<uint16_t>(r->lex_votes[i] + n);
}
int32_t el_bracket_mark(DecisionContext* ctx, const uint8_t* e) {
  EL_COUNTS(ctx, e);
  return r ? r->bracket_mark : 0;
}
int32_t el_bracket_mark_at(DecisionContext* ctx, int32_t handle) {
  ElementCounts* r = el_counts_at(ctx, handle);
  return r ? r->bracket_mark : 0;
}
void el_add_bracket_mark_at(DecisionContext* ctx, int32_t handle, int32_t op, int32_t n) {
  ElementCounts* r = el_counts_at(ctx, handle);
  // Adds on top of the 0 or 1 that el_init_bracket_mark stored, so the start mark and later
  // additions share one field.
  if (r) update16(&r->bracket_mark, op, n, bit(kElAdd), false);
}
int32_t el_closing_votes(DecisionContext* ctx, const uint8_t* e, int32_t which) {
  EL_COUNTS(ctx, e);
  return r && (which == 0 || which == 1) ? r->closing_votes[which] : 0;
}
void el_add_closing_vote(DecisionContext* ctx, uint8_t* e, int32_t which) {
  EL_COUNTS(ctx, e);
  if (r && (which == 0 || which == 1)) update16(&r->closing_votes[which], kElAdd, 1, bit(kElAdd), true);
}
bool el_word_twins(DecisionContext* ctx, const UCOD* a, const UCOD* b) {
  if (!a || !b || !a[0] || !b[0] || a[1] || b[1]) return false;
  const auto digit = [&](UCOD c) { return (dec_char_class(ctx, c) & kCcDigit) != 0; };
  // Two single codes are twins when they differ at most in case, as a and A do, or when both are
  // digits, whichever they are: 3 and 8 qualify.
  return dec_lower(ctx, a[0]) == dec_lower(ctx, b[0]) || (digit(a[0]) && digit(b[0]));
}
int32_t el_page_sure_alt(DecisionContext* ctx, const uint8_t* e) {
  EL_COUNTS(ctx, e);
  // The field holds the alternative plus one, so a zeroed row means none. Alternative 0 is stored
  // as 1 and read back as 0, while a stored 0 reads as -1.
  return r && r->page_sure > 0 && in8(r->page_sure - 1) ? r->page_sure - 1 : -1;
}
void el_set_page_sure_alt(DecisionContext* ctx, uint8_t* e, int32_t alt) {
  EL_COUNTS(ctx, e);
  if (r) r->page_sure = static_cast<uint8_t>(in8(alt) ? alt + 1 : 0);
}
int32_t el_solo_votes(DecisionContext* ctx, const uint8_t* e, int32_t which) {
  EL_COUNTS(ctx, e);
  return r && which >= 0 && which < 3 ? r->solo_votes[which] : 0;
}
void el_upd_solo_votes(DecisionContext* ctx, uint8_t* e, int32_t which, int32_t op, int32_t value) {
  EL_COUNTS(ctx, e);
  if (r && which >= 0 && which < 3) update16(&r->solo_votes[which], op, value, bit(kElAdd) | bit(kElSet), false);
}
void el_upd_ignored(uint8_t*, int32_t, int32_t, int32_t) {}

#undef EL_STATS
#undef EL_COUNTS

// ---- texts ----

namespace {
const UCOD* checked_text(const uint8_t* e, int32_t i, int32_t code) {
  // With no alternatives there is no index to check, so the start of the area is returned and no
  // error is reported.
  if (alt_count(e) == 0) return texts(e);
  if (i < 0 || i > alt_count(e) - 1) {
    // A nonzero code is reported, but the call still goes on with the nearest valid alternative.
    // Passing 0 makes the clamping silent.
    if (code) dec_err(code);
    i = clamp_alt(e, i);
  }
  return text_of(e, i);
}
}  // namespace

const UCOD* el_alt_text(DecisionContext*, const uint8_t* e, int32_t i) { return checked_text(e, i, 0x768); }
const UCOD* el_cur_alt_text(DecisionContext*, const uint8_t* e) { return checked_text(e, e[kElCurAlt], 0x769); }
const UCOD* el_cur_alt_text_b(DecisionContext*, const uint8_t* e) { return checked_text(e, e[kElCurAlt], 0x767); }
const UCOD* el_alt_text_clamped(DecisionContext*, const uint8_t* e, int32_t i) { return checked_text(e, i, 0); }
// Bounded by the array size and not by the count, so a string behind the last counted alternative
// can be reached. text_start still ends inside the area.
const UCOD* el_stored_alt_text(const uint8_t* e, int32_t i) { return text_of(e, i < 0 ? 0 : (i < kElAlts ? i : kElAlts)); }
const UCOD* el_stored_alt_text_clamped(const uint8_t* e, int32_t i) { return text_of(e, clamp_alt(e, i)); }

const UCOD* el_cur_text(DecisionContext* ctx, uint8_t* e) {
  // One buffer serves all elements. A rebuilt reading lasts until the next rebuild, so a caller
  // that needs two readings at once must copy the first; concurrent calls would overwrite each
  // other.
  static UCOD shared[kSharedTextCodes];
  const int32_t a = e[kElCurAlt];
  // Both fields start from the raw current index, so they are valid for the early returns below,
  // where no reading is rebuilt.
  e[kElWorkAlt] = e[kElOutAlt] = static_cast<uint8_t>(a);
  if (alt_count(e) == 0) return texts(e);
  int32_t tag = el_cur_tag(e);
  if (tag == 76) tag = 0;
  // Without variants the result points into the entry itself, not into the shared buffer.
  if (!el_has_variants(ctx, e)) return checked_text(e, a, 0x766);
  VariantRequest req = {shared, 0, kElSubstitute, tag, -1, 0};
  std::memset(shared, 0, sizeof shared);
  if (ctx->state->all_letters_switch && el_has_variants_32(ctx, e)) {
    req.filter = 28;
    alt_variant_reading(ctx, e, &req);
    // A negative alt_used means no alternative was named, and the output alternative then stays at
    // the current one.
    if (req.alt_used >= 0) e[kElOutAlt] = static_cast<uint8_t>(req.alt_used);
    e[kElWorkAlt] = static_cast<uint8_t>(a);
  } else {
    // 255 marks both fields as unset for the call below. If the working alternative is still 255
    // afterwards, both return to the current one; otherwise the output alternative copies what was
    // set.
    e[kElWorkAlt] = e[kElOutAlt] = 255;
    req.n = el_cur_mark(ctx, e);
    alt_variant_reading(ctx, e, &req);
    e[kElOutAlt] = e[kElWorkAlt];
    if (e[kElWorkAlt] == 255) e[kElWorkAlt] = e[kElOutAlt] = static_cast<uint8_t>(a);
  }
  shared[kSharedTextCodes - 1] = 0;
  return shared;
}

const UCOD* el_text_as_alt(DecisionContext* ctx, uint8_t* e, int32_t i) {
  // Swaps the current alternative for the length of the call so that el_cur_text does the work.
  // The index is put back, but the working and output alternatives keep what the call for i left
  // there.
  const uint8_t saved = e[kElCurAlt];
  e[kElCurAlt] = static_cast<uint8_t>(clamp_alt(e, i));
  const UCOD* t = el_cur_text(ctx, e);
  e[kElCurAlt] = saved;
  return t;
}

const UCOD* el_shortlist_pick_text(DecisionContext*, uint8_t* e, int32_t* out_index) {
  if (e[kElKind] != 10 && e[kElKind] != 11) return nullptr;
  int32_t first = -1, second = -1;
  // Looks for the first two shortlisted alternatives that have observations; a third cannot change
  // the outcome, so the loop stops at the second.
  for (int32_t i = 0; i < el_shortlist_len(e) && second < 0; ++i) {
    const int32_t a = el_shortlist_item(e, i);
    if (el_alt_obs_count(e, a) == 0) continue;
    if (first < 0) first = a;
    else second = a;
  }
  if (first < 0) return nullptr;
  // A second observed alternative is accepted only if its score equals the first one's; otherwise
  // no pick is made.
  if (second >= 0 && el_alt_score(e, second) != el_alt_score(e, first)) return nullptr;
  // Written before the last tests, so it may hold an index although the function returns null.
  // Callers must check the returned text first.
  if (out_index) *out_index = first;
  for (int32_t i = 0; i < el_shortlist_len(e); ++i) {
    const int32_t a = el_shortlist_item(e, i);
    // If the shortlist names alternative 0 and its text has a stroke, the pick is refused
    // whichever alternative was chosen.
    if (a == 0 && cc_has_stroke(text_of(e, a))) return nullptr;
  }
  const UCOD* t = text_of(e, first);
  return cc_has_stroke(t) ? nullptr : t;
}

// ---- text tests ----

int32_t el_find_alt_text(DecisionContext*, const uint8_t* e, const UCOD* s) {
  // Searches from the end, so of two equal texts the higher index wins, while
  // el_find_stored_alt_text gives the lower. The result is the index plus one, leaving 0 for no
  // match.
  for (int32_t i = alt_count(e) - 1; i >= 0; --i)
    if (!ustr_differ(text_of(e, i), s)) return i + 1;
  return 0;
}
int32_t el_find_alt_text_index(DecisionContext* ctx, const uint8_t* e, const UCOD* s) {
  const int32_t i = el_find_alt_text(ctx, e, s);
  // No match and a match at index 0 both give 0; callers that must tell them apart need
  // el_find_alt_text.
  return i > 0 ? i - 1 : 0;
}
int32_t el_find_stored_alt_text(const uint8_t* e, const UCOD* s) {
  for (int32_t i = 0; i < alt_count(e); ++i)
    if (!ustr_differ(text_of(e, i), s)) return i + 1;
  return 0;
}
int32_t el_find_voted_alt_text(DecisionContext* ctx, const uint8_t* e, const UCOD* s) {
  for (int32_t i = alt_count(e) - 1; i >= 0; --i)
    if (!ustr_differ(text_of(e, i), s)) return el_alt_ctx_votes(ctx, e, i) ? i + 1 : 0;
  return 0;
}
int32_t el_has_alt_texts_both(DecisionContext* ctx, const uint8_t* e, const UCOD* s, const UCOD* t) {
  bool hs = false, ht = false;
  for (int32_t i = 0; i < alt_count(e); ++i) {
    // Each text is looked for on its own, so one alternative can satisfy both when they are equal
    // under folding.
    hs = hs || !ustr_differ_folded(ctx, s, text_of(e, i));
    ht = ht || !ustr_differ_folded(ctx, t, text_of(e, i));
  }
  return hs && ht ? 1 : 0;
}
int32_t el_is_perfect_alt_text(DecisionContext*, const uint8_t* e, const UCOD* s) {
  // Stops at the first nonzero score. With scores 0, 0, 12, 0 just the first two alternatives are
  // compared.
  for (int32_t i = 0; i < alt_count(e) && e[kElScores + i] == 0; ++i)
    if (!ustr_differ(text_of(e, i), s)) return 1;
  return 0;
}
int32_t el_find_alt_by_last_code(DecisionContext*, const uint8_t* e, UCOD c) {
  for (int32_t i = 0; i < alt_count(e); ++i) {
    const UCOD* t = text_of(e, i);
    const int32_t n = ustr_len(t);
    if (n > 0 && t[n - 1] == c) return i + 1;
  }
  return 0;
}
int32_t el_find_alt_with_code(DecisionContext*, const uint8_t* e, UCOD c) {
  for (int32_t i = alt_count(e) - 1; i >= 0; --i)
    if (ustr_find_code(const_cast<UCOD*>(text_of(e, i)), c)) return i + 1;
  return 0;
}
int32_t el_alts_o_and_a(DecisionContext*, const uint8_t* e) {
  int32_t n = 0;
  for (int32_t i = 0; i < alt_count(e); ++i) {
    const int32_t c = single_code_alt(e, i);
    if (c == 'o' || c == 'a') ++n;
  }
  return n == 2 ? 2 : 0;
}
int32_t el_cur_text_class(DecisionContext* ctx, uint8_t* e) {
  // Not a pure query: el_cur_text rewrites the working and output alternatives of the element.
  const UCOD* t = el_cur_text(ctx, e);
  if (cc_all_letters(ctx, t)) return 28;
  if (cc_all_digits(ctx, t)) return 32;
  return 0;
}
int32_t el_cur_text_all_letters(DecisionContext* ctx, uint8_t* e) { return cc_all_letters(ctx, el_cur_text(ctx, e)); }
int32_t el_cur_text_mixed_case(DecisionContext* ctx, const uint8_t* e) {
  // Uses the stored text instead of el_cur_text, so the element's working and output fields stay
  // untouched.
  const UCOD* t = text_of(e, cur(e));
  if (ustr_len(t) < 2 || !cc_all_letters(ctx, t)) return 0;
  if (cc_has_inner_case_change(ctx, t)) return 1;
  // In field mode a capital followed by lower case also counts as mixed; outside it just an inner
  // case change does.
  return ctx->state->field_mode != 0 && cc_capital_then_lower(ctx, t) ? 1 : 0;
}
int32_t el_alt_text_mixed_case(DecisionContext* ctx, const uint8_t* e, int32_t i) {
  const UCOD* t = text_of(e, clamp_alt(e, i));
  if (ustr_len(t) < 2 || !cc_all_letters(ctx, t)) return 0;
  return cc_has_inner_case_change(ctx, t);
}

namespace {
// The dotted and stroke matches: from the last alternative, the first whose whole text
// matches the start of s.
int32_t match_alt_prefix(const uint8_t* e, const UCOD* s, bool dotted) {
  if (!s) return 0;
  int32_t dotted_hits = 0;
  for (int32_t i = alt_count(e) - 1; i >= 0; --i) {
    const UCOD* a = text_of(e, i);
    const int32_t n = ustr_len(a);
    if (n == 0) continue;
    int32_t k = 0;
    for (; k < n; ++k) {
      const UCOD c = s[k];
      // s ended before the alternative did, so k stays below n and this alternative fails.
      if (c == 0) break;
      if (c == 'I' && (dotted ? a[k] == 'i' : a[k] == 1)) {
        dotted_hits += dotted ? 1 : 0;
      } else if (c == 'l' && (a[k] == 'l' || a[k] == 1)) {
      } else if (c != a[k]) {
        break;
      }
    }
    // The return value is the number of codes matched. A full match without a dotted hit ends the
    // dotted search with 0, and lower alternatives are not tried.
    if (k == n) return !dotted || dotted_hits > 0 ? n : 0;
  }
  return 0;
}
}  // namespace

int32_t el_alt_match_dotted(DecisionContext*, const uint8_t* e, const UCOD* s) { return match_alt_prefix(e, s, true); }
int32_t el_alt_match_stroke(DecisionContext*, const uint8_t* e, const UCOD* s) { return match_alt_prefix(e, s, false); }

void el_to_variant_codes(UCOD* s) {
  static const UCOD kMap[][2] = {{942, 1017}, {946, 976},  {951, 1016}, {966, 981}, {967, 1018},
                                 {1074, 3},   {1075, 4},   {1076, 5},   {1080, 6},  {1081, 7},
                                 {1087, 8},   {1090, 9},   {1107, 10},  {8364, 12}};
  // Changes s in place, so it needs a writable copy; el_find_alt_loose makes one before calling.
  ustr_map_pairs(s, kMap, static_cast<int32_t>(sizeof kMap / sizeof kMap[0]));
}

int32_t el_find_alt_loose(DecisionContext* ctx, const uint8_t* e, const UCOD* text) {
  if (!e || !text) return -1;
  DecStateScope scope(ctx);
  // Without a state the comparisons get a null context, which makes loose_code fall back to
  // folding plain A to Z.
  DecisionContext* fold = scope.state() ? ctx : nullptr;
  // One code longer than the text area, so that 64 copied codes still leave room for the
  // terminator.
  UCOD s[kElTextUnits + 1];
  int32_t n = 0;
  for (; n < kElTextUnits && text[n]; ++n) s[n] = text[n];
  s[n] = 0;
  el_to_variant_codes(s);
  const int32_t c = cur(e);
  if (n >= 2) {
    // Texts of two or more codes are first tried for an exact match. Single codes skip this and go
    // through the shortlist, which takes precedence for them.
    const int32_t k = el_find_stored_alt_text(e, s);
    if (k > 0) return k - 1;
  }
  const int32_t listed = el_shortlist_len(e);
  // With no shortlist, equal length is enough: the current alternative is returned without
  // comparing any codes.
  if (listed == 0 && alt_count(e) > 0 && ustr_len(text_of(e, c)) == n) return c;
  for (int32_t i = 0; i < listed; ++i) {
    const int32_t a = el_shortlist_item(e, i);
    // Shortlisted alternatives are tried first under the narrower rules. The wider look-alike
    // rules apply only in the second loop, so they cannot displace a shortlisted match.
    if (loose_text(fold, s, text_of(e, a), false)) return a;
  }
  for (int32_t a = 0; a < alt_count(e); ++a)
    if (loose_text(fold, s, text_of(e, a), true)) return a;
  return c;
}

int32_t el_has_variants(DecisionContext* ctx, uint8_t* e) {
  int32_t count = 1, has = 0;
  alt_variant_count(ctx, e, &count, &has, 0, 0);
  return has ? 1 : 0;
}

int32_t el_has_variants_32(DecisionContext* ctx, uint8_t* e) {
  int32_t count = 1, has = 0;
  // Differs from el_has_variants just in the last argument, 32 instead of 0. The count is required
  // by the call and then dropped.
  alt_variant_count(ctx, e, &count, &has, 0, 32);
  return has ? 1 : 0;
}

void el_set_user_text(DecisionContext* ctx, uint8_t* e, int32_t op, const UCOD* s) {
  if (!s) return;
  UCOD latin[kElTextUnits];
  UCOD src[kElTextUnits];
  int32_t n = 0;
  // Copied before the text area is wiped below, so s may point into this element's own texts.
  // Input is cut at 63 codes to leave the last one for the terminator.
  for (; n < kElTextUnits - 1 && s[n]; ++n) src[n] = s[n];
  src[n] = 0;
  const UCOD* use = src;
  const DecisionState* st = ctx ? ctx->state : nullptr;
  // If both lexicon fields are set, Cyrillic wins. Without a state no conversion is tried.
  const int32_t script = st && st->cyrillic_lexicon ? kScriptCyrillic : (st && st->greek_lexicon ? kScriptGreek : 0);
  // The converted text is used only when the call returns 1; otherwise the codes go in as given.
  if (script && cs_to_latin(script, src, latin) == 1) use = latin;
  e[kElCurAlt] = 0;
  // With any other operation the stored first text stays, but the element is still reduced to that
  // one alternative and fixed.
  if (op == kElSet) {
    // The whole area is cleared first, so no remains of the old strings follow the new text.
    for (int32_t i = 0; i < kElTextUnits; ++i) put16(e, kElTexts + 2 * i, 0);
    for (int32_t i = 0; i < kElTextUnits - 1 && use[i]; ++i) put16(e, kElTexts + 2 * i, use[i]);
  }
  e[kElFixed] = 1;
  e[kElScores] = 0;
  e[kElOutAlt] = 0;
  // Just the first slot was set up, with score 0, so the count has to drop to 1 to hide the old
  // alternatives.
  e[kElAltCount] = 1;
}
