// Variant readings of one element: counting and building readings in mixed radix over its
// codes' variants or its shortlist, the twin class, stroke or round letters, observed
// alternatives and the dotted-I match. Only element accessors and the decision data are
// read here (the element accessors call these while they derive an element's text).
#include "engine/decision/element_variants.h"

#include <algorithm>
#include <cstring>

#include "engine/decision/dec_strings.h"
#include "engine/decision/dec_tables.h"
#include "engine/decision/candidate_table.h"
#include "engine/decision/dec_state.h"

namespace {

// A substitute of 31 means "none"; any other value is written in place of the variant a position
// would have received.
constexpr UCOD kStroke = 1, kSubstituteNone = 31;
constexpr UCOD kPeSmall = 1087, kPeCapital = 1055;

int32_t len(const UCOD* t) { return ustr_len(t); }

bool one_code(const UCOD* t, UCOD c) { return t && t[0] == c && t[1] == 0; }

// The filter test of one code, with the stroke code's exception in the enumeration family.
bool passes(DecisionContext* ctx, UCOD variant, int32_t filter, bool stroke_exception) {
  // With no filter every variant passes, so the class lookup and the stroke exception matter only
  // for filters 28 and 32.
  if (filter == 0) return true;
  const UCOD s[2] = {variant, 0};
  if (alt_text_class(ctx, s) == filter) return true;
  if (!stroke_exception) return false;
  // When '1' is not allowed, no digit reading of the stroke code can be used, so its other
  // variants pass the digit filter too and the position keeps its readings. The letter filter
  // mirrors this: '1' passes only when both 'l' and 'I' are disallowed.
  if (filter == kFilterDigits) return !dec_allowed(ctx, '1');
  if (filter == kFilterLetters) return !dec_allowed(ctx, 'l') && !dec_allowed(ctx, 'I');
  return false;
}

// Variants of c passing the filter; has is set when any passes.
int32_t passing_variants(DecisionContext* ctx, UCOD c, int32_t filter, bool reading_family, UCOD* out,
                         bool* has) {
  UCOD all[kVariantMax];
  const int32_t n = alt_code_variants(ctx, c, all, reading_family);
  int32_t k = 0;
  for (int32_t i = 0; i < n; ++i)
    if (passes(ctx, all[i], filter, !reading_family && c == kStroke)) out[k++] = all[i];
  // The flag is raised but never cleared here, so a caller can pass one flag through all codes of
  // a text and learn whether any of them had a passing variant.
  if (k > 0 && has) *has = true;
  return k;
}

// Readings of one position of the current text (the reading family).
int32_t position_count(DecisionContext* ctx, uint8_t* e, UCOD c, int32_t filter, bool* has) {
  // With a shortlist the count comes from the shortlisted alternatives and c is not looked at, so
  // each position of the text gets the same count. Without one it comes from the variants of c.
  // The result is at least 1; has tells a real reading from that floor.
  const int32_t short_len = el_shortlist_len(e);
  if (short_len > 0) {
    int32_t count = 0;
    for (int32_t i = 0; i < short_len; ++i) {
      const UCOD* s = el_alt_text(ctx, e, el_shortlist_item(e, i));
      UCOD v[kVariantMax];
      const bool single = len(s) == 1 && alt_single_variant_entry(ctx, s[0]);
      const bool digits_entry = filter == kFilterDigits && len(s) == 1 && alt_code_variants(ctx, s[0], v, true) > 0;
      if (single || digits_entry) {
        bool code_has = false;
        // This assigns the count instead of adding to it: a one-code alternative with passing
        // variants replaces whatever earlier alternatives contributed, and the break ends the
        // scan. An alternative that does not take this path adds one reading as a whole text.
        count = passing_variants(ctx, s[0], filter, true, v, &code_has);
        if (code_has) {
          *has = true;
          break;
        }
        continue;
      }
      if (filter == 0 || alt_text_class(ctx, s) == filter) {
        ++count;
        *has = true;
      }
    }
    // The floor of 1 keeps a position without readings from turning the caller's product into
    // zero, and makes n % v and n / v valid in alt_variant_reading.
    return std::max(count, 1);
  }
  // Returning without touching has makes the reading keep the pe itself. alt_code_variants
  // excludes the same two codes for the reading family, so the two tests must stay in step.
  if (ctx->state->cyrillic_lexicon && (c == kPeSmall || c == kPeCapital)) return 1;
  UCOD v[kVariantMax];
  return std::max(passing_variants(ctx, c, filter, true, v, has), 1);
}

// Readings of one text as the product of its codes' variant counts (the enumeration family).
int32_t text_count(DecisionContext* ctx, const UCOD* t, int32_t filter, bool* has) {
  // A null or empty text counts as one reading. A code with three passing variants followed by one
  // with none gives 3 * 1 = 3.
  int32_t count = 1;
  for (; t && *t; ++t) {
    UCOD v[kVariantMax];
    count *= std::max(passing_variants(ctx, *t, filter, false, v, has), 1);
  }
  return count;
}

// Reading n of text t, code by code, into out (the enumeration family, no shortlist).
void build_text_reading(DecisionContext* ctx, const UCOD* t, int32_t n, UCOD substitute, int32_t filter, UCOD* out,
                        int32_t room) {
  int32_t k = 0;
  const int32_t length = len(t);
  // A one-code text is replaced outright, even if its code has no variants. In a longer text only
  // the positions with passing variants take the substitute.
  if (length == 1 && substitute != kSubstituteNone) {
    out[0] = substitute;
    out[1] = 0;
    return;
  }
  for (int32_t i = 0; i < length && k < room - 1; ++i) {
    UCOD v[kVariantMax];
    bool has = false;
    const int32_t count = passing_variants(ctx, t[i], filter, false, v, &has);
    if (count > 0) {
      // The digit for this position is taken off n, first code first, with the same counts that
      // text_count multiplies. For counts 3 and 2 and n = 4 the first code gets 4 % 3 = 1, n
      // becomes 1, and the second gets 1 % 2 = 1. A code without variants uses up no digit.
      const int32_t d = n % count;
      n /= count;
      out[k++] = substitute != kSubstituteNone ? substitute : v[d];
    } else {
      out[k++] = t[i];
    }
  }
  out[k] = 0;
}

}  // namespace

int32_t alt_code_variants(DecisionContext* ctx, UCOD c, UCOD* out, bool reading_family) {
  if (reading_family && ctx->state->cyrillic_lexicon && (c == kPeSmall || c == kPeCapital)) return 0;
  const uint16_t* entry = dec_variant_entry(ctx, c);
  if (!entry || !(entry[0] & 0x8000) || (entry[0] & 0x0F) == 0) return 0;
  // The stored count is capped so that the range check on the slots below never accepts more codes
  // than there are slots.
  const int32_t n = std::min<int32_t>(entry[1], kVariantMax);
  int32_t k = 0;
  for (int32_t s = 0; s < kVariantMax; ++s) {
    const int32_t at = entry[2 + s];
    // A slot is used only if it points into the entry's own n codes and the code there is not
    // zero. Rejected slots leave no gap in out: if only the first and third slots are usable,
    // their codes land in out[0] and out[1].
    if (at < kDecVariantFirstCode || at >= kDecVariantFirstCode + n || entry[at] == 0) continue;
    out[k++] = entry[at];
  }
  return k;
}

int32_t alt_single_variant_entry(DecisionContext* ctx, UCOD c) {
  const uint16_t* entry = dec_variant_entry(ctx, c);
  return entry && (entry[0] & 0x8000) && (entry[0] & 0x0F) == 1 ? 1 : 0;
}

int32_t alt_text_class(DecisionContext* ctx, const UCOD* text) {
  bool letter = false, digit = false;
  for (; text && *text; ++text) {
    const uint16_t f = dec_char_class(ctx, *text);
    letter = letter || (f & kCcLetter);
    digit = digit || (f & kCcDigit);
  }
  // One digit outweighs any number of letters, and a text with neither, a null text included, has
  // class 0, which equals neither the letter nor the digit filter.
  return digit ? kFilterDigits : letter ? kFilterLetters : 0;
}

// Multiplies position_count over the current text. With a shortlist each code contributes the same
// count, so the product can be larger than the number of different texts: "rn" with the shortlist
// "rn", "m" and no stroke entry counts 2 * 2 = 4. The unnamed parameter is not used.
int32_t alt_variant_count(DecisionContext* ctx, uint8_t* e, int32_t* count, int32_t* has, int32_t, int32_t filter) {
  const UCOD* t = el_cur_alt_text(ctx, e);
  bool any = false;
  int32_t product = 1;
  for (const UCOD* p = t; p && *p; ++p) product *= position_count(ctx, e, *p, filter, &any);
  if (count) *count = product;
  if (has) *has = any ? 1 : 0;
  return any ? 1 : 0;
}

int32_t alt_variant_reading(DecisionContext* ctx, uint8_t* e, VariantRequest* req) {
  const UCOD* t = el_cur_alt_text(ctx, e);
  const int32_t length = len(t);
  UCOD* out = req->out;
  constexpr int32_t kRoom = 192;
  int32_t n = req->n, k = 0;
  // The current alternative is the default; the shortlist branch below replaces it when it takes a
  // text or variant from another one.
  req->alt_used = el_cur_alt(e);
  if (length == 1 && req->substitute != kSubstituteNone) {
    out[0] = req->substitute;
    out[1] = 0;
    req->obs_count = el_alt_obs_count(e, req->alt_used);
    return 0;
  }
  const int32_t short_len = el_shortlist_len(e);
  for (int32_t i = 0; i < length && k < kRoom - 1; ++i) {
    bool has = false;
    // Uses the same position_count as alt_variant_count, so a number below that count splits into
    // valid digits. The two must change together, or numbers and readings no longer match.
    const int32_t v = position_count(ctx, e, t[i], req->filter, &has);
    // Without a passing reading the count is 1, so skipping the division loses nothing, and the
    // code is copied even when a substitute was asked for.
    if (!has) {
      out[k++] = t[i];
      continue;
    }
    int32_t d = n % v;
    n /= v;
    if (req->substitute != kSubstituteNone) {
      out[k++] = req->substitute;
      continue;
    }
    if (short_len == 0) {
      UCOD vars[kVariantMax];
      const int32_t m = passing_variants(ctx, t[i], req->filter, true, vars, nullptr);
      out[k++] = m > 0 ? vars[d % m] : t[i];
      continue;
    }
    // The d-th shortlisted alternative passing the filter gives the reading its text; a
    // shortlisted stroke code gives the position its d-th variant instead. The whole text
    // stands once for the whole reading: a second position with readings ("rn" of the
    // shortlist "rn", "m") must not repeat it ("rnrn").
    bool placed = false, whole = false;
    for (int32_t s = 0; s < short_len && !placed; ++s) {
      const int32_t a = el_shortlist_item(e, s);
      const UCOD* at = el_alt_text(ctx, e, a);
      if (len(at) == 1 && alt_single_variant_entry(ctx, at[0])) {
        UCOD vars[kVariantMax];
        const int32_t m = passing_variants(ctx, at[0], req->filter, true, vars, nullptr);
        if (m > 0) {
          out[k++] = vars[d % m];
          req->alt_used = a;
          // The chosen alternative is also handed to el_upd_work_alt, so this call does more than
          // fill the request; alt_shortlist_reading reports its choice only through alt_used.
          el_upd_work_alt(e, kElSet, a);
          placed = true;
        }
        continue;
      }
      if (req->filter != 0 && alt_text_class(ctx, at) != req->filter) continue;
      // Counts down over the alternatives that pass the filter. With the shortlist "rn", "m" and d
      // = 1, "rn" is skipped and d drops to 0, then "m" is taken.
      if (d-- > 0) continue;
      // The alternative stands for the whole element, so codes already written for earlier
      // positions are dropped.
      k = 0;
      for (const UCOD* p = at; *p && k < kRoom - 1; ++p) out[k++] = *p;
      req->alt_used = a;
      el_upd_work_alt(e, kElSet, a);
      placed = whole = true;
    }
    if (whole) break;
    // No shortlisted alternative supplied this position, so its own code stays.
    if (!placed) out[k++] = t[i];
  }
  out[k] = 0;
  // Read only now because the loop may have changed alt_used.
  req->obs_count = el_alt_obs_count(e, req->alt_used);
  return 0;
}

// Adds up the readings of the alternatives, where alt_variant_count multiplies over positions. An
// alternative with one reading and another with three give a total of 4. Without a shortlist the
// current text alone is counted.
int32_t alt_shortlist_variant_count(DecisionContext* ctx, uint8_t* e, int32_t* total, int32_t* has, int32_t,
                                    int32_t filter) {
  bool any = false;
  int32_t sum = 0;
  const int32_t short_len = el_shortlist_len(e);
  if (short_len == 0) {
    sum = text_count(ctx, el_cur_alt_text(ctx, e), filter, &any);
  } else {
    for (int32_t s = 0; s < short_len; ++s) {
      const UCOD* t = el_alt_text(ctx, e, el_shortlist_item(e, s));
      bool alt_has = false;
      const int32_t c = text_count(ctx, t, filter, &alt_has);
      // Under a filter, an alternative with no passing variant still counts once if its own text
      // has the wanted class; otherwise it is left out. alt_shortlist_reading repeats this test,
      // and both must skip the same alternatives.
      if (filter != 0 && !alt_has && alt_text_class(ctx, t) != filter) continue;
      sum += c;
      // Only variants raise the flag: two plain alternatives give a total of 2 with has 0, so a
      // caller that wants to know whether there is a choice must look at the total.
      any = any || alt_has;
    }
  }
  if (total) *total = sum;
  if (has) *has = any ? 1 : 0;
  return any ? 1 : 0;
}

int32_t alt_shortlist_reading(DecisionContext* ctx, uint8_t* e, VariantRequest* req) {
  constexpr int32_t kRoom = 192;
  const int32_t short_len = el_shortlist_len(e);
  int32_t n = req->n;
  int32_t a = el_cur_alt(e);
  if (short_len > 0) {
    for (int32_t s = 0; s < short_len; ++s) {
      const int32_t alt = el_shortlist_item(e, s);
      const UCOD* t = el_alt_text(ctx, e, alt);
      bool has = false;
      const int32_t c = text_count(ctx, t, req->filter, &has);
      if (req->filter != 0 && !has && alt_text_class(ctx, t) != req->filter) continue;
      // Set before the range test, so a number past the total ends on the last accepted
      // alternative. If none is accepted, the current alternative is used.
      a = alt;
      if (n < c) break;
      // Takes off the readings of the alternatives passed over. With counts 1 and 3, n = 2 becomes
      // 1 and selects reading 1 of the second alternative.
      n -= c;
    }
  }
  build_text_reading(ctx, el_alt_text(ctx, e, a), n, req->substitute, req->filter, req->out, kRoom);
  req->alt_used = a;
  req->obs_count = el_alt_obs_count(e, a);
  return short_len > 0 ? 1 : 0;
}

int32_t alt_twin_class(DecisionContext* ctx, uint8_t* e) {
  const int32_t short_len = el_shortlist_len(e);
  if (short_len > 0) {
    UCOD all[kCellTextSize * 4] = {};
    int32_t k = 0;
    for (int32_t s = 0; s < short_len; ++s)
      for (const UCOD* p = el_alt_text(ctx, e, el_shortlist_item(e, s)); *p && k < kCellTextSize * 4 - 1; ++p)
        all[k++] = *p;
    // The shortlisted texts are classified as one string, so a single digit in any of them makes
    // the class 32. Only a shortlist without letters and digits falls through to the variants.
    const int32_t cls = alt_text_class(ctx, all);
    if (cls != 0) return cls;
  }
  const UCOD* t = el_cur_alt_text(ctx, e);
  if (len(t) == 0) return 0;
  UCOD v[kVariantMax];
  const int32_t n = alt_code_variants(ctx, t[0], v, true);
  if (len(t) >= 2 && n == 0) return 0;
  // Only the first two variants of the first code decide, so slot order matters. Two letters give
  // 8; a letter or digit followed by any other such pair gives 16. A missing variant counts as
  // class 0 and leads to the result 0.
  const uint16_t a = n > 0 ? dec_char_class(ctx, v[0]) : 0, b = n > 1 ? dec_char_class(ctx, v[1]) : 0;
  if ((a & kCcLetter) && (b & kCcLetter)) return 8;
  if (!(a & (kCcLetter | kCcDigit))) return 0;
  if (b & (kCcLetter | kCcDigit)) return 16;
  return 0;
}

int32_t alt_stroke_or_round(DecisionContext* ctx, uint8_t* e) {
  const AltSetTable* sets = ctx->state->alt_sets;
  const int32_t alts = el_alt_count(e);
  if (sets) {
    const UCOD* first = el_alt_text(ctx, e, 0);
    for (int32_t r = 0; r < sets->row_count && r < kDecAltRows; ++r) {
      if (!sets->list_flags[1][r]) continue;
      const UCOD* a = sets->lists[0][r];
      const UCOD* b = sets->lists[1][r];
      int32_t la = 0;
      while (la < kDecAltListCodes && a[la]) ++la;
      // A row applies when its first list is a prefix of the first alternative and its second list
      // equals some alternative in full. An empty first list is skipped because it would be a
      // prefix of everything.
      if (la == 0 || len(first) < la || ustr_compare_n(first, a, la) != 0) continue;
      // A list that fills all its codes has no terminator, so the copy has one extra zeroed
      // element to end the string.
      UCOD second[kDecAltListCodes + 1] = {};
      for (int32_t i = 0; i < kDecAltListCodes && b[i]; ++i) second[i] = b[i];
      for (int32_t i = 0; i < alts; ++i)
        if (ustr_differ(el_alt_text(ctx, e, i), second) == 0) return 1;
    }
  }
  const bool rounds_count = !(ctx->state->options & kDecOptNoOwnLexicon);
  int32_t strokes = 0, rounds = 0;
  for (int32_t i = 0; i < alts; ++i) {
    const UCOD* t = el_alt_text(ctx, e, i);
    if (len(t) != 1) continue;
    if (t[0] == '1' || t[0] == 'I' || t[0] == 'l') ++strokes;
    if (rounds_count && (t[0] == 'a' || t[0] == 'o')) ++rounds;
  }
  // Two one-code alternatives among '1', 'I' and 'l' are enough, shortlisted or not. For 'a' and
  // 'o' two alternatives are not enough; two must also be on the shortlist.
  if (strokes >= 2) return 1;
  if (rounds < 2) return 0;
  int32_t shortlisted = 0;
  for (int32_t s = 0; s < el_shortlist_len(e); ++s) {
    const UCOD* t = el_alt_text(ctx, e, el_shortlist_item(e, s));
    if (one_code(t, 'a') || one_code(t, 'o')) ++shortlisted;
  }
  // The flag gets 1 or 0 only when the rounds test is reached; the earlier returns leave it as it
  // was.
  el_upd_stat_flag(ctx, e, kElSet, 10, shortlisted >= 2 ? 1 : 0);
  return shortlisted >= 2 ? 1 : 0;
}

int32_t alt_several_observed(DecisionContext* ctx, uint8_t* e, int32_t* sum) {
  int32_t n = 0, total = 0;
  for (int32_t i = 0; i < el_alt_count(e); ++i) {
    const int32_t obs = el_alt_obs_count(e, i);
    total += obs;
    if (obs > 0 || el_alt_lex_votes(ctx, e, i) > 0) ++n;
  }
  // Added to the caller's value, not stored, so the caller must initialise it and can total
  // several elements. Lexicon votes make an alternative count towards n but add nothing here.
  if (sum) *sum += total;
  return n > 1 ? 1 : 0;
}

int32_t alt_match_dotted_i(DecisionContext* ctx, uint8_t* e, UCOD* text) {
  UCOD copy[kCellTextSize];
  int32_t k = 0;
  for (; text[k] && k < kCellTextSize - 1; ++k) copy[k] = text[k] == 'I' ? 'i' : text[k];
  copy[k] = 0;
  // If the case mix stays bad even with each 'I' read as 'i', there is no match and text is left
  // alone.
  if (cc_has_bad_case_mix(ctx, copy)) return 0;
  const int32_t m = el_alt_match_dotted(ctx, e, text);
  // The match runs on the original text; the dotted copy replaces it only on success, so text
  // changes only when the result is positive.
  if (m > 0) ustr_copy(text, copy);
  return m;
}

int32_t alt_shortlist_readings(DecisionContext* ctx, uint8_t* e, ShortlistReading* out) {
  if ((ctx->state->options & kDecOptLexicon) && el_shortlist_len(e) >= 2 &&
      alt_relation(ctx, e, el_shortlist_item(e, 0), el_shortlist_item(e, 1)) != 0)
    return 0;
  int32_t k = 0, has = 0;
  alt_shortlist_variant_count(ctx, e, &k, &has, 0, 0);
  // A single reading offers no choice, so nothing is written and the result is 0.
  if (k <= 1) return 0;
  int32_t numbers[kShortlistReadingsMax];
  int32_t made = 0;
  // Keeps the output within the caller's array: 31 readings are all listed, while 40 give just the
  // first and last, numbers 0 and 39.
  if (k >= kShortlistReadingsMax) {
    numbers[made++] = 0;
    numbers[made++] = k - 1;
  } else {
    for (int32_t i = 0; i < k; ++i) numbers[made++] = i;
  }
  for (int32_t r = 0; r < made; ++r) {
    UCOD reading[192] = {};
    VariantRequest req = {reading, numbers[r], kSubstituteNone, 0, -1, 0};
    alt_shortlist_reading(ctx, e, &req);
    ShortlistReading& o = out[r];
    int32_t i = 0;
    for (; reading[i] && i < kCellTextSize - 1; ++i) o.text[i] = reading[i];
    o.text[i] = 0;
    if (cc_has_bad_case_mix(ctx, o.text)) {
      UCOD dotted[kCellTextSize];
      for (i = 0; o.text[i]; ++i) dotted[i] = o.text[i] == 'I' ? 'i' : o.text[i];
      dotted[i] = 0;
      // The dotted copy only decides whether matching is worthwhile; the match and the stored text
      // keep the 'I', unlike alt_match_dotted_i.
      o.dotted_match = cc_has_bad_case_mix(ctx, dotted) ? 0 : el_alt_match_dotted(ctx, e, o.text);
    } else {
      o.dotted_match = el_alt_match_dotted(ctx, e, o.text);
    }
  }
  return made;
}
