// Readings and variants: each alternative of an element becomes a ChoiceReading (text and
// its lower, folded and script forms, per-code variant counts, test flags, a reading
// class); the element's kind and scores decide which readings the search tries. Variant k
// of a code comes from the decision data's variant entry, or from the rules of the lexicon
// type (umlauts, Swedish s, ...); a reading's variant number is decoded digit by digit,
// least significant first, over the per-code counts.
#include "engine/lexicon/lex_readings.h"

#include <algorithm>
#include <cstring>

#include "engine/classifier/repertoire.h"
#include "engine/decision/dec_strings.h"
#include "engine/decision/dec_tables.h"

namespace {

// Code 31 is a wildcard: its variants are the codes of the allowed list, taken in order, as long
// as that list is not empty.
constexpr UCOD kStrokeCode = 1, kAnyCode = 31, kDegree = 176;
// One less than the array size, so a reading of full length still has room for its terminating
// zero.
constexpr int32_t kReadingMax = kElReadingCodes - 1;
constexpr int32_t kSignVariants = 6;  // variants of a code the plain-sign test looks at
// Indexed by a converted code minus 3, so the codes 3 to 10 that cs_to_script can leave for script
// 3 become Unicode letters: 3 gives 1074 and 10 gives 1107.
constexpr UCOD kCyrillicInternal[8] = {1074, 1075, 1076, 1080, 1081, 1087, 1090, 1107};
constexpr UCOD kPeCapital = 1055, kPeSmall = 1087;

// Listed variant codes of a code's entry (non-zero, in slot order); *last gets the last
// code examined (0 when the entry lists nothing). -1 when the code has no usable entry.
int32_t entry_variants(const DecisionContext* ctx, UCOD c, UCOD* out, UCOD* last) {
  const uint16_t* e = dec_variant_entry(ctx, c);
  // An entry counts only with the top bit set and a non-zero low nibble in its first word. The -1
  // differs from 0, which means a valid entry that lists nothing usable; callers then fall back in
  // different ways.
  if (!e || !(e[0] & 0x8000) || (e[0] & 0x0F) == 0) return -1;
  const int32_t n = std::min<int32_t>(e[1], kDecVariantSlots);
  int32_t k = 0;
  UCOD seen = 0;
  for (int32_t s = 0; s < kDecVariantSlots; ++s) {
    // A slot holds an index into the entry itself, not a code. Indices outside the n code words
    // that start at kDecVariantFirstCode are skipped, as are zero codes, so variant k is the k-th
    // usable slot rather than slot k.
    const int32_t at = e[2 + s];
    if (at < kDecVariantFirstCode || at >= kDecVariantFirstCode + n) continue;
    seen = e[at];
    if (e[at]) out[k++] = e[at];
  }
  if (last) *last = seen;
  return k;
}

// Count 0 goes with a missing buffer, so callers test the count before they touch the returned
// pointer. The count is also capped at the room of the buffer.
const uint16_t* allowed_list(const DecisionContext* ctx, int32_t* count) {
  const DecisionState* s = ctx->state;
  *count = s->allowed_list_buffer.ptr ? std::min(s->allowed_list_count, kDecAllowedListRoom) : 0;
  return static_cast<const uint16_t*>(s->allowed_list_buffer.ptr);
}

bool is_letter(const DecisionContext* ctx, UCOD c) { return (dec_char_class(ctx, c) & kCcLetter) != 0; }
bool is_digit(const DecisionContext* ctx, UCOD c) { return (dec_char_class(ctx, c) & kCcDigit) != 0; }

// Compares with plain ASCII characters only; the set ends at its zero byte.
bool one_of(UCOD c, const char* set) {
  for (; *set; ++set)
    if (c == static_cast<UCOD>(*set)) return true;
  return false;
}

// Rules of a lexicon or language type: variant count (0 when the type has no rule).
int32_t type_count(int32_t type, bool umlauts, UCOD c) {
  if (type == 2 && umlauts) {
    if (one_of(c, "AUau")) return 2;
    if (one_of(c, "Ee")) return 5;
    if (one_of(c, "Oo")) return 3;
  }
  if ((type == 7 || type == 50) && one_of(c, "Ss")) return 2;
  if (type == 18 && one_of(c, "Nn")) return 3;
  if (type == 19 && one_of(c, "KMSkms")) return 2;
  if (type == 20 && one_of(c, "Pp")) return 2;
  return 0;
}

// Variant k by the rules of a type; 0 when the type has no rule for the code.
UCOD type_code(int32_t type, bool umlauts, UCOD c, int32_t k) {
  if (type == 2 && umlauts) {
    if (one_of(c, "Aa")) return k == 1 ? 228 : c;
    if (one_of(c, "Ee")) return k >= 1 && k <= 4 ? static_cast<UCOD>(231 + k) : c;
    if (one_of(c, "Oo")) return k == 1 ? 246 : k == 2 ? 248 : c;
    if (one_of(c, "Uu")) return k == 1 ? 252 : c;
  }
  if (type == 18 && one_of(c, "Nn")) return k == 1 ? 'N' : k == 2 ? 'A' : c;
  if (type == 19) {
    if (one_of(c, "Kk")) return k == 1 ? 'K' : c;
    if (one_of(c, "Mm")) return k == 1 ? 'M' : c;
    if (one_of(c, "Ss")) return k == 1 ? 'S' : c;
  }
  if (type == 20 && one_of(c, "Pp")) return k == 1 ? 'P' : c;
  if ((type == 20 || type == 7 || type == 50) && one_of(c, "Ss")) return k == 1 ? 'S' : c;
  return 0;
}

bool cyrillic_slot(DecisionContext* ctx) {
  const LexiconSlot* s = lex_current_slot(ctx);
  return s && s->cyrillic;
}

// Variant k of c with the type rules of `type`.
UCOD variant_for_type(DecisionContext* ctx, UCOD c, int32_t k, int32_t type) {
  int32_t n = 0;
  const uint16_t* list = allowed_list(ctx, &n);
  // Only the upper end is clamped, so k must not be negative for the wildcard code. The decoders
  // meet this because their digits are remainders of a non-negative number.
  if (c == kAnyCode && n > 0) return list[std::min(k, n - 1)];
  UCOD v[kDecVariantSlots], last = 0;
  const int32_t have = entry_variants(ctx, c, v, &last);
  // Listed variants come before the type rule, while lex_variant_count asks the type rule first.
  // With type 2, umlauts on and an entry listing two variants for 'e', the count is 5: k = 0 and 1
  // come from the entry, k = 2 to 4 give 233 to 235. A listed 'P' keeps its case, unlike the other
  // listed codes.
  if (have > k && k >= 0) return v[k] == 'P' ? v[k] : dec_lower(ctx, v[k]);
  const UCOD t = type_code(type, ctx->state->lexicons.umlaut_variants != 0, c, k);
  if (t) return t;
  if (cyrillic_slot(ctx) && (c == kPeCapital || c == kPeSmall)) return k == 1 ? kPeCapital : c;
  // With no variant k and no rule, the last code the entry listed stands in, or the code itself
  // when there is none.
  return dec_lower(ctx, have < 0 || !last ? c : last);
}

// The single code c converted to script 2 or 3 when it converts; else 0.
UCOD convert_code(int32_t script, UCOD c) {
  const UCOD src[2] = {c, 0};
  UCOD dst[2] = {0, 0};
  return cs_to_script(script, src, dst) == 1 ? dst[0] : 0;
}

UCOD cyrillic_variant(DecisionContext* ctx, UCOD c, int32_t k) {
  UCOD v[kDecVariantSlots], last = 0;
  const int32_t have = entry_variants(ctx, c, v, &last);
  const UCOD base = have > k ? v[k] : have >= 0 && last ? last : c;
  const UCOD conv = convert_code(3, base);
  if (!conv) return dec_lower(ctx, base);
  // A listed variant that converts to capital Pe keeps its case, because lowering it would make it
  // the same as small Pe, 1087. Other converted codes are lowered.
  if (have > k && conv == kPeCapital) return kPeCapital;
  return dec_lower(ctx, conv);
}

UCOD greek_variant(DecisionContext* ctx, UCOD c, int32_t k) {
  UCOD v[kDecVariantSlots], last = 0;
  const int32_t have = entry_variants(ctx, c, v, &last);
  // Only a listed variant is converted to script 2 here; the fall-back below is lowered without
  // conversion.
  if (have > k) {
    const UCOD conv = convert_code(2, v[k]);
    return dec_lower(ctx, conv ? conv : v[k]);
  }
  return dec_lower(ctx, have >= 0 && last ? last : c);
}

// The digits of a variant number over the reading's per-code counts.
template <class Spell>
void decode_digits(const ChoiceReading* r, int32_t v, UCOD* out, Spell spell) {
  int32_t i = 0;
  for (; i < r->code_count && i < kReadingMax; ++i) {
    const int32_t n = r->code_variants[i];
    if (n > 0) {
      out[i] = spell(i, v % n);
      v /= n;
    } else {
      out[i] = spell(i, -1);
    }
  }
  out[i] = 0;
}

bool plain_sign_code(DecisionContext* ctx, UCOD c) {
  // The range 34 to 62 takes in the digits as well as most ASCII punctuation, but neither '!' (33)
  // nor '?' (63).
  if (c == kStrokeCode || (c >= 34 && c <= 62) || c == 91 || c == 92 || c == 93 || c == 123 || c == 125 ||
      c == 163 || c == kDegree)
    return true;
  // A letter O passes as a possible zero, but only where '0' is an allowed character.
  return (c == 'O' || c == 'o') && dec_allowed(ctx, '0');
}

// Letter-pair plausibility: no code flagged, and every neighbour pair's height classes fit.
bool pairs_plausible(DecisionContext* ctx, const UCOD* t) {
  for (int32_t i = 0; t[i]; ++i) {
    if (dec_pair_test_flag(ctx, t[i])) return false;
    if (!t[i + 1]) break;
    const int32_t ax = dec_pair_class_a(ctx, t[i]), bx = dec_pair_class_b(ctx, t[i]);
    const int32_t ay = dec_pair_class_a(ctx, t[i + 1]), by = dec_pair_class_b(ctx, t[i + 1]);
    // Each class of one neighbour is added to the opposite class of the other, and both sums may
    // reach 14: 8 + 6 passes, 8 + 7 fails the whole reading. A single code has no pair and is
    // judged by its flag alone.
    if (ay + bx > 14 || by + ax > 14) return false;
  }
  return true;
}

// 0x2000: punctuation after a non-punctuation code at the end.
bool ends_in_punct(DecisionContext* ctx, const UCOD* t, int32_t n) {
  // Walks back from the end and counts punctuation until another code stops it. A digit met on the
  // way gives false, and so does a reading made of punctuation alone, since the loop then runs
  // out. A mark with a letter or digit among its variants is not counted as punctuation.
  int32_t passed = 0;
  for (int32_t i = n - 1; i >= 0; --i) {
    const UCOD c = t[i];
    if (is_digit(ctx, c)) return false;
    UCOD v[kDecVariantSlots];
    const int32_t k = entry_variants(ctx, c, v, nullptr);
    bool alnum_variant = false;
    for (int32_t j = 0; j < k; ++j) alnum_variant = alnum_variant || is_letter(ctx, v[j]) || is_digit(ctx, v[j]);
    if (alnum_variant || !(wfix_is_leading_punct(ctx, c) || wfix_is_trailing_punct(ctx, c))) return passed > 0;
    ++passed;
  }
  return false;
}

// One non-letter gives 0x10 at once and discards the bits gathered so far. Otherwise 0x01 and 0x02
// can both be set, as in a word that mixes low and full-height letters. An empty text gives 0.
uint8_t reading_class_of(DecisionContext* ctx, const UCOD* t) {
  uint8_t cls = 0;
  for (; *t; ++t) {
    if (!is_letter(ctx, *t)) return 0x10;
    uint16_t w = static_cast<uint16_t>(dec_code_flags(ctx, *t) & ~kShapeHasBase);
    // Outside codes up to 383 and 1025 to 1119 the cap-like bit is dropped, so that it cannot
    // spoil the exact comparisons below.
    if (!((*t <= 383) || (*t >= 1025 && *t <= 1119))) w = static_cast<uint16_t>(w & ~kShapeCapLike);
    const bool upper = (dec_char_class(ctx, *t) & kCcUpper) != 0;
    if (w == kShapeXHeight || (w == kShapeAscender && !upper)) cls |= 0x01;
    if (w == kShapeFullHeight) cls |= 0x02;
  }
  return cls;
}

uint32_t reading_flags(DecisionContext* ctx, const UCOD* t, int32_t n) {
  uint32_t f = 0;
  // Both start true only for a non-empty text and stay true while every code passes, so the flags
  // describe the whole reading, not just its ends.
  bool opening = n > 0, closing = n > 0;
  int32_t apostrophes = 0, slashes = 0, hyphens = 0;
  for (int32_t i = 0; i < n; ++i) {
    opening = opening && wfix_is_leading_punct(ctx, t[i]);
    closing = closing && wfix_is_trailing_punct(ctx, t[i]);
    apostrophes += t[i] == 39;
    slashes += t[i] == '/';
    hyphens += t[i] == '-';
    if (t[i] == kStrokeCode) f |= rflag::kStroke;
    if (t[i] == '@') f |= rflag::kAtSign;
  }
  if (opening) f |= rflag::kOpening;
  if (closing) f |= rflag::kClosing;
  uint32_t joints = (apostrophes == 1 ? rflag::kApostrophe : 0) | (slashes == 1 ? rflag::kSlash : 0) |
                    (hyphens == 1 ? rflag::kHyphen : 0);
  // The test finds more than one set bit. "a-b" keeps the hyphen flag and "a-b/c" gets no joint
  // flag; "a-b-c" gets none either, because the hyphen count must be exactly 1.
  if (joints && (joints & (joints - 1))) joints = 0;  // more than one: none
  f |= joints;
  // A lone "-" does not count as a line-end hyphen, though it still gets kEndsHyphen further down.
  if (n >= 2 && t[n - 1] == '-') f |= rflag::kLineHyphen;
  if (lex_plain_sign(ctx, t, 1)) f |= rflag::kPlainSign;
  if (cc_signs_no_letters(ctx, t)) f |= rflag::kSignsOnly;
  if (wfix_is_roman_numeral(t)) f |= rflag::kRoman;
  if (n > 0 && t[n - 1] == '-') f |= rflag::kEndsHyphen;
  if (ends_in_punct(ctx, t, n)) f |= rflag::kEndsPunct;
  if (pairs_plausible(ctx, t)) f |= rflag::kPairsPlausible;
  if (cc_has_stroke(t)) f |= rflag::kHasStroke;
  return f;
}

void script_text(DecisionContext* ctx, ChoiceReading* r) {
  const DecisionState* s = ctx->state;
  UCOD conv[kElReadingCodes] = {};
  r->script[0] = 0;
  // Cyrillic is tried before Greek, and a text that converts to neither is flagged kNoScript. The
  // script decoders test that flag and use the plain decoder instead of the empty script text.
  if (s->cyrillic_lexicon && cs_to_script(3, r->text, conv) == 1) {
    int32_t i = 0;
    for (; conv[i] && i < kReadingMax; ++i)
      r->script[i] = conv[i] >= 3 && conv[i] <= 10 ? kCyrillicInternal[conv[i] - 3] : dec_lower(ctx, conv[i]);
    r->script[i] = 0;
    return;
  }
  if (s->greek_lexicon && cs_to_script(2, r->text, conv) == 1) {
    int32_t i = 0;
    for (; conv[i] && i < kReadingMax; ++i) r->script[i] = dec_lower(ctx, conv[i]);
    r->script[i] = 0;
    return;
  }
  r->flags |= rflag::kNoScript;
}

// Text, kind and try list of the record's readings as every kind but the ordinary ones
// offers them: the current alternative alone.
void offer_current(DecisionContext* ctx, const uint8_t* e, ElementChoices* rec) {
  const int32_t cur = el_cur_alt(e);
  rec->try_list[0] = static_cast<uint8_t>(cur);
  rec->try_count = 1;
  if (cur < rec->reading_count && lex_plain_sign(ctx, rec->readings[cur].text, 1)) {
    rec->designated = static_cast<uint8_t>(cur);
    rec->designated_flag = 1;
  }
}

void offer_shortlist(DecisionContext* ctx, const uint8_t* e, ElementChoices* rec) {
  const int32_t n = el_shortlist_len(e);
  rec->try_count = 0;
  int32_t best = -1;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t a = el_shortlist_item(e, i);
    if (a < 0 || a >= rec->reading_count) continue;
    rec->try_list[rec->try_count++] = static_cast<uint8_t>(a);
    // The designated reading is the plain sign with the lowest alternative number, not the first
    // in the shortlist: with signs at 4 and then 1, it is 1. The try list itself keeps the
    // shortlist order.
    if (lex_plain_sign(ctx, rec->readings[a].text, 0) && (best < 0 || a < best)) best = a;
  }
  if (best >= 0) {
    rec->designated = static_cast<uint8_t>(best);
    rec->designated_flag = 1;
  }
}

// Shortens the list only when the first reading is a clear, all-capital text: score at most 1, no
// tie with the second, not a lone 'L', no 'I' or stroke code, and no rival made of digits or
// signs. In every other case all n readings stay.
int32_t reading_limit(DecisionContext* ctx, const uint8_t* e, int32_t n) {
  const DecisionState* s = ctx->state;
  if (n <= 1 || (s->options & kDecOptNoOwnLexicon) || s->search_options != 0) return n;
  const int32_t s0 = el_alt_score(e, 0);
  if (s0 > 1 || s0 == el_alt_score(e, 1)) return n;
  const UCOD* a0 = el_alt_text_clamped(ctx, e, 0);
  if (!a0 || (a0[0] == 'L' && a0[1] == 0)) return n;
  for (const UCOD* p = a0; *p; ++p)
    if (*p == 'I' || *p == kStrokeCode) return n;
  if (!cc_all_upper(ctx, a0)) return n;
  for (int32_t i = 1; i < n; ++i) {
    const UCOD* t = el_alt_text_clamped(ctx, e, i);
    if (cc_all_digits(ctx, t) || cc_signs_no_letters(ctx, t)) return n;
  }
  // Cuts at the first score above the bound, whatever follows. If the parameter were 4, the bound
  // would be 12 and scores 1, 5, 13, 9 would keep two readings, dropping the 9 as well.
  const int32_t bound = 3 * dec_param_a(ctx, 20);
  for (int32_t j = 1; j < n; ++j)
    if (el_alt_score(e, j) > bound) return j;
  return n;
}

// Refills the readings in place and only adds record flags, so flags already in the record
// survive. The case-twin flag is set when some later alternative equals the first once case is
// folded.
void fill_all(DecisionContext* ctx, const uint8_t* e, ElementChoices* rec) {
  const int32_t n = el_alt_count(e);
  for (int32_t i = 0; i < n; ++i) lex_fill_reading(ctx, el_alt_text_clamped(ctx, e, i), rec, i);
  rec->reading_count = static_cast<uint16_t>(n);
  rec->kind = static_cast<uint16_t>(el_kind(e));
  for (int32_t i = 1; i < n; ++i)
    if (!ustr_differ_folded(ctx, rec->readings[i].text, rec->readings[0].text)) rec->record_flags |= kChoicesCaseTwin;
}

}  // namespace

// Null when no lexicon is selected or the index lies past the attached ones. The callers here then
// act as if there were no lexicon type, no Cyrillic slot and the plain decoder.
LexiconSlot* lex_current_slot(DecisionContext* ctx) {
  DecisionState* s = ctx->state;
  if (s->current_lexicon < 0 || s->current_lexicon >= kMaxLexicons || s->current_lexicon >= s->lexicon_count)
    return nullptr;
  return &s->lexicons.slots[s->current_lexicon];
}

int32_t lex_current_type(DecisionContext* ctx) {
  const LexiconSlot* s = lex_current_slot(ctx);
  return s ? s->lexicon_type : -1;
}

int32_t lex_umlaut_variants(DecisionContext* ctx) {
  DecisionState* s = dec_state_lock(ctx);
  // The state is read only under the lock; a failed lock counts as no umlaut variants, and there
  // is then nothing to unlock.
  if (!s) return 0;
  const int32_t r = s->lexicons.umlaut_variants != 0 && s->lexicon_count > 0 ? 1 : 0;
  dec_state_unlock(ctx);
  return r;
}

// The first source that has an answer wins: type rule, the two Pe codes of a Cyrillic slot, the
// allowed list for the wildcard, then the variant entry. The result is at least 1, so a product of
// counts never becomes 0. The optional counter goes up only for a code with a real choice.
int32_t lex_variant_count(DecisionContext* ctx, UCOD c, int32_t* counter) {
  int32_t n = type_count(lex_current_type(ctx), ctx->state->lexicons.umlaut_variants != 0, c);
  if (!n && cyrillic_slot(ctx) && (c == kPeCapital || c == kPeSmall)) n = 2;
  int32_t listed = 0;
  allowed_list(ctx, &listed);
  if (!n && c == kAnyCode && listed > 0) n = listed;
  if (!n) {
    UCOD v[kDecVariantSlots];
    const int32_t k = entry_variants(ctx, c, v, nullptr);
    if (k >= 1) n = k;
  }
  if (n <= 1) return 1;
  if (counter) ++*counter;
  return std::min(n, kLexMaxVariants);
}

UCOD lex_variant_code(DecisionContext* ctx, UCOD c, int32_t k) {
  return variant_for_type(ctx, c, k, lex_current_type(ctx));
}

UCOD lex_variant_code_by_language(DecisionContext* ctx, UCOD c, int32_t k) {
  const int32_t lang = ctx->state->language_index;
  // Only languages 7, 18 and 20 pass as types; with -1 no type rule applies and the variant comes
  // from the other sources.
  return variant_for_type(ctx, c, k, lang == 7 || lang == 18 || lang == 20 ? lang : -1);
}

// Returns listed codes in their own case, unlike lex_variant_code. Past the end it repeats the
// last code examined, which can be 0; a code without a usable entry comes back unchanged.
UCOD lex_nth_variant(DecisionContext* ctx, UCOD c, int32_t k) {
  int32_t n = 0;
  const uint16_t* list = allowed_list(ctx, &n);
  if (c == kAnyCode && n > 0) return list[std::min(std::max(k, 0), n - 1)];
  UCOD v[kDecVariantSlots], last = 0;
  const int32_t have = entry_variants(ctx, c, v, &last);
  if (have < 0) return c;
  if (k >= 0 && k < have) return v[k];
  return last;
}

UCOD lex_form_variant(DecisionContext* ctx, UCOD c, int32_t k) {
  const int32_t type = lex_current_type(ctx);
  const bool umlauts = ctx->state->lexicons.umlaut_variants != 0;
  if (k > 0 && type_count(type, umlauts, c) > 0) {
    const UCOD t = type_code(type, umlauts, c, k);
    const UCOD lower = dec_lower(ctx, c);
    // Accepts a rule's code only if it is a marked form of the same letter. A capital marker such
    // as 'S' for 's' fails because it lowers to the letter itself, and 'A' for 'N' because its
    // base differs; both go to the listed variants. For 'U' with k = 1 under type 2, code 252 is
    // raised to upper case to match.
    if (t && dec_lower(ctx, t) != lower && dec_base_letter(ctx, t) == lower) return lower == c ? t : dec_upper(ctx, t);
  }
  return lex_nth_variant(ctx, c, k);
}

void lex_fill_reading(DecisionContext* ctx, const UCOD* t, ElementChoices* rec, int32_t index) {
  if (!rec || index < 0 || index >= kElAlts) return;
  ChoiceReading* r = &rec->readings[index];
  // The tested flags are cleared and the rest carried over, so the reading's flags must hold a
  // defined value before the call.
  const uint32_t kept = r->flags & ~(rflag::kOpening | rflag::kClosing | rflag::kJoints | rflag::kPlainSign |
                                     rflag::kSignsOnly | rflag::kRoman | rflag::kEndsHyphen | rflag::kEndsPunct |
                                     rflag::kStroke | rflag::kPairsPlausible | rflag::kHasStroke | rflag::kNoScript |
                                     rflag::kAtSign | rflag::kVoteMarks);
  int32_t n = 0;
  while (t && t[n] && n < kReadingMax) ++n;
  r->code_count = static_cast<uint8_t>(n);
  r->variant_counter = 0;
  int32_t product = 1, counter = 0;
  bool any = false;
  for (int32_t i = 0; i < n; ++i) {
    const UCOD c = t[i];
    r->text[i] = c;
    const UCOD low = dec_lower(ctx, c);
    // A code without a lower-case form becomes '+', which keeps a zero from ending the text early.
    // In the folded text every digit becomes '!', so readings that differ only in their digits
    // fold alike.
    r->lower[i] = low ? low : static_cast<UCOD>('+');
    r->folded[i] = is_digit(ctx, c) ? static_cast<UCOD>('!') : dec_lower(ctx, c);
    const int32_t k = lex_variant_count(ctx, c, &counter);
    r->code_variants[i] = static_cast<uint8_t>(k);
    any = any || k > 1;
    // Capped at every step, so a long reading cannot overflow the product. Once the cap applies,
    // numbers below variant_count no longer reach every combination.
    product = std::min(product * k, kLexMaxVariants);
  }
  r->text[n] = r->lower[n] = r->folded[n] = 0;
  // With no choice anywhere the counts become 0, which makes the decoders copy the stored
  // spelling. If one code has a choice, the others keep count 1 and are looked up as variant 0.
  if (!any) std::memset(r->code_variants, 0, sizeof r->code_variants);
  for (int32_t i = n; i < kElReadingCodes; ++i) r->code_variants[i] = 0;
  r->variant_count = static_cast<uint16_t>(product);
  // Must come before script_text, which may add kNoScript to these flags.
  r->flags = kept;
  script_text(ctx, r);
  r->reading_class = reading_class_of(ctx, r->text);
  // 255 means that the reading has no letter.
  r->first_letter = 255;
  for (int32_t i = 0; i < n; ++i)
    if (dec_char_class(ctx, r->text[i]) & kCcLetter) {
      r->first_letter = static_cast<uint8_t>(i);
      break;
    }
  r->flags |= reading_flags(ctx, r->text, n);
  if (n > 0 && r->text[n - 1] == '-') rec->record_flags |= kChoicesEndHyphen;
}

void lex_element_choices(DecisionContext* ctx, uint8_t* e, ElementChoices* rec) {
  if (!ctx || !e || !rec) return;
  DecisionState* s = ctx->state;
  const int32_t n = el_alt_count(e);
  // An element without alternatives still gets a position under the wildcard option: one reading
  // of code 31 whose variants run over the allowed list.
  if (n == 0 && (s->search_options & lexfmt::kOptWildcard)) {
    std::memset(rec, 0, sizeof *rec);
    const UCOD any[2] = {kAnyCode, 0};
    lex_fill_reading(ctx, any, rec, 0);
    ChoiceReading& r = rec->readings[0];
    r.lower[0] = kAnyCode;
    int32_t listed = 0;
    allowed_list(ctx, &listed);
    r.variant_count = static_cast<uint16_t>(std::min(std::max(listed, 1), kLexMaxVariants));
    r.code_variants[0] = static_cast<uint8_t>(r.variant_count);
    // Sends the Greek and Cyrillic decoders to the plain one, which can take codes from the
    // allowed list.
    r.flags |= rflag::kNoScript;
    rec->reading_count = 1;
    rec->try_count = 1;
    rec->kind = static_cast<uint16_t>(el_kind(e));
    return;
  }
  fill_all(ctx, e, rec);
  // The offer functions only ever set this flag, so it is cleared first; otherwise a designation
  // from an earlier element would remain.
  rec->designated_flag = 0;
  const int32_t kind = el_kind(e);
  if ((kind >= 3 && kind <= 6) || kind == 33 || kind == 129) {
    offer_current(ctx, e, rec);
  } else if (kind == 10 || kind == 130 || kind == 131) {
    offer_shortlist(ctx, e, rec);
  } else {
    // For the remaining kinds the readings are tried in their own order up to the limit, and the
    // first plain sign within that range is designated. Readings past the limit stay filled but
    // are not tried.
    const int32_t limit = reading_limit(ctx, e, n);
    rec->try_count = static_cast<uint8_t>(limit);
    for (int32_t i = 0; i < limit; ++i) rec->try_list[i] = static_cast<uint8_t>(i);
    if (limit < n) rec->record_flags |= kChoicesCut;
    for (int32_t i = 0; i < limit; ++i)
      if (lex_plain_sign(ctx, rec->readings[i].text, 1)) {
        rec->designated = static_cast<uint8_t>(i);
        rec->designated_flag = 1;
        break;
      }
  }
  rec->try_index = 0;
}

// Unlike lex_element_choices, this offers just the current alternative unless kind 10 or 130 has a
// shortlist, and it may change the element's flagged mark. If the lock fails, the record is left
// untouched.
void lex_position_from_element(DecisionContext* ctx, uint8_t* e, ElementChoices* rec) {
  if (!ctx || !e || !rec) return;
  DecisionState* s = dec_state_lock(ctx);
  if (!s) return;
  fill_all(ctx, e, rec);
  rec->designated_flag = 0;
  const int32_t kind = el_kind(e);
  if ((kind == 10 || kind == 130) && el_shortlist_len(e) > 0) {
    offer_shortlist(ctx, e, rec);
  } else {
    if (kind == 5) fill_all(ctx, e, rec);
    offer_current(ctx, e, rec);
    const bool degree_kinds = !(kind == 5 || kind == 6 || kind == 33 || kind == 129 || kind == 10 || kind == 130);
    const int32_t cur = el_cur_alt(e);
    ChoiceReading& r = rec->readings[cur];
    int32_t counter = 0;
    const int32_t degree_variants = lex_variant_count(ctx, kDegree, &counter);
    // A lone 'o' or '0' is turned into a degree sign when that sign is allowed, has variants and
    // accounts for more than about half the element's uses: with 5 uses, 5 / 2 = 2, so at least 3
    // are needed. The plain-sign test comes afterwards and therefore designates the changed
    // reading.
    if (degree_kinds && cur < rec->reading_count && r.code_count == 1 && (r.text[0] == 'o' || r.text[0] == '0') &&
        dec_allowed(ctx, kDegree) && counter > 0 && el_use_count(e) / 2 < el_sign_count(ctx, e, kDegree)) {
      r.text[0] = r.lower[0] = kDegree;
      r.code_variants[0] = static_cast<uint8_t>(degree_variants);
      r.variant_count = static_cast<uint16_t>(degree_variants);
      r.variant_counter = 0;
      el_set_flagged_mark(ctx, e, 1);
    }
    if (cur < rec->reading_count && lex_plain_sign(ctx, r.text, 1)) {
      rec->designated = static_cast<uint8_t>(cur);
      rec->designated_flag = 1;
    }
  }
  rec->try_index = 0;
  dec_state_unlock(ctx);
}

void lex_decode_plain(DecisionContext* ctx, UCOD* out, const ChoiceReading* r, int32_t v) {
  // A negative number means the reading's own current variant. The script decoders hand it on
  // unresolved when they fall back to this one.
  if (v < 0) v = r->variant_counter;
  decode_digits(r, v, out, [&](int32_t i, int32_t k) { return k < 0 ? r->lower[i] : lex_variant_code(ctx, r->text[i], k); });
}

void lex_decode_greek(DecisionContext* ctx, UCOD* out, const ChoiceReading* r, int32_t v) {
  if (r->flags & rflag::kNoScript) return lex_decode_plain(ctx, out, r, v);
  if (v < 0) v = r->variant_counter;
  decode_digits(r, v, out, [&](int32_t i, int32_t k) { return k < 0 ? r->script[i] : greek_variant(ctx, r->text[i], k); });
}

void lex_decode_cyrillic(DecisionContext* ctx, UCOD* out, const ChoiceReading* r, int32_t v) {
  if (r->flags & rflag::kNoScript) return lex_decode_plain(ctx, out, r, v);
  if (v < 0) v = r->variant_counter;
  decode_digits(r, v, out,
                [&](int32_t i, int32_t k) { return k < 0 ? r->script[i] : cyrillic_variant(ctx, r->text[i], k); });
}

void lex_decode(DecisionContext* ctx, UCOD* out, const ChoiceReading* r, int32_t v) {
  const LexiconSlot* s = lex_current_slot(ctx);
  const LexDecoder d = s ? s->decoder : kDecodePlain;
  if (d == kDecodeGreek) lex_decode_greek(ctx, out, r, v);
  else if (d == kDecodeCyrillic) lex_decode_cyrillic(ctx, out, r, v);
  else lex_decode_plain(ctx, out, r, v);
}

// Spells the candidate in its original case. Mode 1 keeps the codes as listed; any other mode with
// one of the two low bits set converts each code to script 3 where it can. Otherwise the result is
// 0 and out is not written.
int32_t lex_decode_candidate(DecisionContext* ctx, UCOD* out, const ChoiceReading* r, int32_t mode) {
  const int32_t v = r->variant_counter;
  if (mode == 1) {
    decode_digits(r, v, out, [&](int32_t i, int32_t k) { return k < 0 ? r->text[i] : lex_nth_variant(ctx, r->text[i], k); });
    return 1;
  }
  if (!(mode & 3)) return 0;
  decode_digits(r, v, out, [&](int32_t i, int32_t k) {
    const UCOD c = k < 0 ? r->text[i] : lex_nth_variant(ctx, r->text[i], k);
    const UCOD conv = convert_code(3, c);
    return conv ? conv : c;
  });
  return 1;
}

int32_t lex_trie_child(const LexiconTrie* t, int32_t node, UCOD code) {
  if (!t || !t->nodes || node < 0 || node > t->spare_index) return -1;
  if (code == 0) return node;
  const uint16_t* n = t->nodes;
  const int32_t count = (n[node] & lexfmt::kCountMask) >> lexfmt::kCountShift;
  const int32_t limit = t->spare_index + 2;
  // The words after a node are the indices of its children, and each child's own word carries its
  // code. A node at 10 with count 3 has its list in words 11 to 13; with count 0 the list runs to
  // a zero word. The limit bounds both list and child indices.
  for (int32_t k = node + 1; k < limit && (count ? k <= node + count : n[k] != 0); ++k) {
    const int32_t child = n[k];
    if (child < limit && (n[child] & lexfmt::kCodeMask) == code) return child;
  }
  return -1;
}

int32_t lex_first_letter_index(DecisionContext* ctx, const UCOD* s) {
  // A result of 0 is ambiguous: it stands for a letter at the start, for no letter, and for a
  // digit before the first letter. "(a" gives 1, "(1a" gives 0.
  if (!s || !s[0] || !s[1]) return 0;
  for (int32_t i = 0; s[i]; ++i) {
    const uint16_t c = dec_char_class(ctx, s[i]);
    if (c & kCcLetter) return i;
    if (c & kCcDigit) return 0;
  }
  return 0;
}

// All or nothing: "--" gives 2, but a single letter or digit anywhere gives 0, as does a null or
// empty text.
int32_t lex_nonalnum_length(DecisionContext* ctx, const UCOD* s) {
  int32_t n = 0;
  for (; s && s[n]; ++n)
    if (dec_char_class(ctx, s[n]) & (kCcLetter | kCcDigit)) return 0;
  return n;
}

int32_t lex_plain_sign(DecisionContext* ctx, const UCOD* s, int32_t with_variants) {
  if (!s || !s[0]) return 0;
  for (; *s; ++s) {
    if (plain_sign_code(ctx, *s)) continue;
    if (!with_variants) return 0;
    UCOD v[kDecVariantSlots];
    // With variants allowed, a code that is no plain sign passes if one of its first kSignVariants
    // listed variants is. A code without a usable entry gives -1 here, so the loop does not run
    // and the text fails.
    const int32_t k = entry_variants(ctx, *s, v, nullptr);
    bool ok = false;
    for (int32_t j = 0; j < k && j < kSignVariants && !ok; ++j) ok = plain_sign_code(ctx, v[j]);
    if (!ok) return 0;
  }
  return 1;
}
