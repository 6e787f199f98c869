// Letter-pair and triple statistics: the fixed rules first, then a binary search of the
// folded codes in the pair table or in one bucket of the current lexicon's triple tables
// (reached through ng_table_score, which the lexicon files provide).
#include "engine/lexicon/ng_stats.h"

#include <initializer_list>

#include "engine/decision/dec_state.h"
#include "engine/decision/lex_attach.h"
#include "engine/decision/dec_strings.h"
#include "engine/decision/dec_tables.h"
#include "engine/decision/word_buffer.h"

namespace {

bool letter(const DecisionContext* ctx, UCOD c) { return (dec_char_class(ctx, c) & kCcLetter) != 0; }
bool digit(const DecisionContext* ctx, UCOD c) { return (dec_char_class(ctx, c) & kCcDigit) != 0; }
// The sign test takes a text, so the single code is wrapped with a terminator.
bool money(UCOD c) {
  const UCOD s[2] = {c, 0};
  return cc_is_money_sign(s) != 0;
}
bool one_of(UCOD c, std::initializer_list<UCOD> codes) {
  for (UCOD k : codes)
    if (c == k) return true;
  return false;
}
// English-like languages, where 's after an apostrophe is a word's own ending.
bool possessive_language(const DecisionContext* ctx) {
  return ctx->state->language_number == 1 || ctx->state->language_number == 6;
}
const NgTripleSource kSourceDefaults = {ng_triple_count, ng_table_score};
// Shared by the whole process: a change made through `ng_triple_source()` affects all later triple
// lookups until the reset copies the defaults back.
NgTripleSource g_source = kSourceDefaults;

// The option is tested first, so the source's count routine is not called when n-grams are off.
bool has_triples(DecisionContext* ctx) {
  return (ctx->state->options & kDecOptNgrams) && g_source.count(ctx, ctx->state->current_lexicon) > 0;
}

}  // namespace

NgTripleSource& ng_triple_source() { return g_source; }
void ng_triple_source_reset() { g_source = kSourceDefaults; }

int32_t ng_is_opening(UCOD c) { return one_of(c, {34, 39, 40, 45, 91, 123, 161, 191}) ? 1 : 0; }

// c1 and c3 are only added, so "abc" and "cba" share a bucket and the key search inside it must
// tell them apart. For "abc" h = 98 * 256 + 99 + 97 = 25284, h * h / 2048 = 312148, and the low
// ten bits give bucket 852.
int32_t ng_bucket(UCOD c1, UCOD c2, UCOD c3) {
  const uint32_t h = (uint32_t(c2) * 256 + c3 + c1) & 0xFFFF;
  // The division must stay signed and round toward zero. A right shift or an unsigned division
  // would give other buckets for products of 2^31 and above.
  const int32_t q = static_cast<int32_t>(h * h) / 2048;  // the product wraps to a negative value
  return q & 1023;
}

// Works on the unfolded codes, and the order decides: a slash wins over everything, then an
// opening mark before a letter. A 0 only means that no rule applied, so ng_pair_lookup goes on to
// the table.
int32_t ng_pair_exception(DecisionContext* ctx, UCOD c1, UCOD c2) {
  if (c1 == '/' || c2 == '/') return 255;
  // An apostrophe before a letter is settled by its own rule below (only 's in English).
  if (c1 != 39 && ng_is_opening(c1) && letter(ctx, c2)) return 255;
  if (digit(ctx, c1) && money(c2)) return 255;
  switch (c1) {
    case 39:
      if (c2 == 39) return 255;
      return possessive_language(ctx) && dec_fold(ctx, c2) == 's' ? 255 : 0;
    // 40, 91, 161 and 191 before a letter have already returned 255 above; 60 and 171 are not
    // opening marks and are settled here.
    case 40: case 60: case 91: case 161: case 171: case 191:
      return letter(ctx, c2) ? 255 : 0;
    case 44:
      return c2 == 44 ? 255 : 0;
    case 46:
      return c2 == 46 ? 128 : 0;
    default:
      return letter(ctx, c1) && one_of(c2, {34, 39, 41, 44, 45, 46, 47, 62, 93, 125, 187}) ? 255 : 0;
  }
}

// Without a table the result is 0 and no miss is counted. Only a search that fails adds to
// `*miss`, so a score from a fixed rule never does.
int32_t ng_pair_lookup(DecisionContext* ctx, UCOD c1, UCOD c2, int32_t* miss) {
  const DecisionState* s = ctx->state;
  if (!(s->options & kDecOptPairTable) || !s->pairs) return 0;
  if (const int32_t e = ng_pair_exception(ctx, c1, c2)) return e;
  // The table must be sorted by this key, or the search misses entries. 'a', 'b' gives 0x61006200,
  // the low byte of each code first.
  const uint32_t want = ng_pair_key(dec_fold(ctx, c1), dec_fold(ctx, c2));
  int32_t lo = 0, hi = s->pair_count - 1;
  while (lo <= hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    const LexiconPair& p = s->pairs[mid];
    const uint32_t k = ng_pair_key(p.first, p.second);
    if (k == want) {
      const int32_t score = p.score1 + p.score2;
      // A stored sum of 0 is raised to 1, because callers read 0 as not found.
      return score ? score : 1;
    }
    if (k < want) lo = mid + 1;
    else hi = mid - 1;
  }
  if (miss) ++*miss;
  return 0;
}

// The first rule that fits wins. "..." and ",,," must come before the rule for triples without
// letters, which would score them 1, and so must the digit rule: "123" gets 255 but "1.5" gets 1.
int32_t ng_triple_exception(DecisionContext* ctx, UCOD c1, UCOD c2, UCOD c3) {
  if (c1 == 'I' && c2 == 39 && c3 == 'm' && possessive_language(ctx)) return 64;
  if (c1 == '.' && c2 == '.' && c3 == '.') return 255;
  if (c1 == ',' && c2 == ',' && c3 == ',') return 128;
  if (c1 == '/' || c2 == '/' || c3 == '/') return 1;
  if (digit(ctx, c1) && digit(ctx, c2) && (digit(ctx, c3) || money(c3))) return 255;
  // "(ab" is scored as the pair "ab". No miss is passed on: when the pair is not found, the 0
  // sends ng_triple_lookup on to the triple tables, where a miss is counted once.
  if (!letter(ctx, c1) && !digit(ctx, c1) && ng_is_opening(c1) && letter(ctx, c2) && letter(ctx, c3))
    return ng_pair_lookup(ctx, c2, c3, nullptr);
  if (!letter(ctx, c1) && !letter(ctx, c2) && !letter(ctx, c3)) return 1;
  if (c2 == 39 && letter(ctx, c1) && possessive_language(ctx) && dec_fold(ctx, c3) == 's') return 64;
  return 0;
}

// The scan stops at the terminator or after five codes. "ab." tests its third code, while a run of
// fewer than three codes gives 0.
int32_t ng_tail_is_closing(DecisionContext* ctx, const UCOD* codes) {
  int32_t n = 0;
  while (n < 5 && codes[n]) ++n;
  const UCOD c = n >= 5 ? codes[4] : n == 4 ? codes[3] : n == 3 ? codes[2] : 0;
  return c && wfix_is_trailing_punct(ctx, c) ? 1 : 0;
}

// Tries the closing tail, the fixed rules and a closing mark in third place before it searches the
// folded triple. With no triples to search it returns 0 and leaves `*miss` alone.
int32_t ng_triple_lookup(DecisionContext* ctx, const UCOD* t, int32_t* miss, int32_t last) {
  if (!has_triples(ctx)) return 0;
  // Once a code is 0 the following ones are taken as 0 and not read, so a short run is never read
  // past its terminator.
  const UCOD c1 = t[0], c2 = c1 ? t[1] : 0, c3 = c2 ? t[2] : 0;
  // At a word's end the closing mark is left out: "ab." is scored as the pair "ab".
  if (c1 && c2 && last && ng_tail_is_closing(ctx, t)) return ng_pair_lookup(ctx, c1, c2, miss);
  if (const int32_t e = ng_triple_exception(ctx, c1, c2, c3)) return e;
  if (letter(ctx, c1) && letter(ctx, c2) && last && one_of(c3, {39, 41, 44, 45, 46, 93, 125}))
    return ng_pair_lookup(ctx, c1, c2, miss);
  const UCOD key[3] = {dec_fold(ctx, c1), dec_fold(ctx, c2), dec_fold(ctx, c3)};
  const int32_t score = g_source.score(ctx, key);
  // A negative result means not found; a stored 0 becomes 1 to stay distinct from it.
  if (score >= 0) return score ? score : 1;
  bool has_digit = false, has_letter = false;
  for (UCOD c : {c1, c2, c3}) {
    has_digit |= digit(ctx, c);
    has_letter |= letter(ctx, c);
  }
  if (miss) {
    // Callers must check for -1 after each lookup, since a later plain miss would raise it back to
    // 0.
    if (has_digit && has_letter) *miss = -1;
    else ++*miss;
  }
  return 0;
}

int32_t ng_text_mean(DecisionContext* ctx, const UCOD* text) {
  if (!has_triples(ctx) || !text) return 0;
  const int32_t n = ustr_len(text);
  // An empty text scores 0 and a single code scores 1, without any lookup.
  if (n <= 1) return n;
  // k is the start of the last triple: 2 for five codes, 0 for two or three. Two codes still get
  // one lookup, with 0 as the third code.
  const int32_t k = n > 2 ? n - 3 : 0;
  int32_t miss = 0, sum = 0;
  for (int32_t i = 0; i <= k; ++i) {
    if (wfix_is_close_mark(ctx, text[i]) && letter(ctx, text[i + 1])) return 0;
    sum += ng_triple_lookup(ctx, text + i, &miss, i == k);
    // One missing triple that mixes digits and letters rejects the whole text, whatever was summed
    // before it.
    if (miss < 0) return 0;
  }
  return k > 0 ? sum / k : sum;
}

int32_t ng_word_mean(DecisionContext* ctx, WordBuffer* buf) { return buf ? ng_text_mean(ctx, buf->word_text) : 0; }

namespace {

UCOD last_code(const UCOD* t) {
  const int32_t n = ustr_len(t);
  return n ? t[n - 1] : 0;
}

// Tests the joint between two cells: the last code of `a` against the first code of `b`. Two
// letters are decided by the pair table alone, so without that table they fail.
bool pair_test(DecisionContext* ctx, WordBuffer* w, int32_t a, int32_t b) {
  const UCOD x = last_code(w->cells[a].text), y = w->cells[b].text[0];
  if (ng_pair_exception(ctx, x, y)) return true;
  if (letter(ctx, x) && letter(ctx, y)) return ng_pair_lookup(ctx, x, y, nullptr) != 0;
  if (digit(ctx, x) && (digit(ctx, y) || money(y))) return true;
  const uint16_t px = dec_char_class(ctx, x), py = dec_char_class(ctx, y);
  if ((px & kCcPunct) && (py & kCcPunct)) return true;
  // What remains can pass only as a run of three cells of signs or digits, so a first cell, with
  // no neighbour before it, fails.
  const int32_t q = w->cells[a].prev_cell;
  if (q < 0) return false;
  constexpr uint16_t kSigns = kCcOther | kCcPunct | kCcDigit;
  return (dec_char_class(ctx, last_code(w->cells[q].text)) & kSigns) && (px & kSigns) && (py & kSigns);
}

// The middle cell may hold several codes, so its first code `b` and last code `y` are both
// checked; for a one-code cell they are the same.
bool triple_test(DecisionContext* ctx, WordBuffer* w, int32_t p, int32_t c, int32_t n) {
  const UCOD x = last_code(w->cells[p].text), b = w->cells[c].text[0], y = last_code(w->cells[c].text);
  const UCOD z = w->cells[n].text[0];
  if (letter(ctx, x) && letter(ctx, b) && letter(ctx, y) && letter(ctx, z) && (ctx->state->options & kDecOptNgrams)) {
    const bool one = ustr_len(w->cells[c].text) == 1;
    // Cells "a", "b", "c" look up "abc". With a longer middle, "a", "bd", "c", the triple is "abd"
    // and the next cell's code is left out.
    const UCOD t[4] = {x, b, one ? z : y, 0};
    int32_t miss = 0;
    return ng_triple_lookup(ctx, t, &miss, 0) != 0 && miss == 0;
  }
  auto sign_or_digit = [&](UCOD k) { return (dec_char_class(ctx, k) & (kCcDigit | kCcOther)) != 0; };
  // Without letters throughout, only digits on both sides of a sign or digit pass, as in "1", "2",
  // "3".
  return digit(ctx, x) && digit(ctx, z) && sign_or_digit(b) && sign_or_digit(y);
}

}  // namespace

int32_t ng_confirm_word(DecisionContext* ctx, WordBuffer* w) {
  if (!ctx || !w || w->confirm_element <= 0) return 0;
  // `confirm_element` holds the element number plus one, so 0 can stand for none.
  const int32_t named = w->confirm_element - 1;
  // The loop moves `position` to each cell before asking for its neighbours, so the caller's value
  // is saved here and put back afterwards.
  const int16_t position = w->position;
  for (int32_t p = 0; p <= w->length - 2; ++p) {
    if (!wa_has_element(w->cells[p])) continue;
    w->position = static_cast<int16_t>(p);
    wa_cell_neighbours(w);
  }
  w->position = position;
  // Voting needs a second pass because pair_test also reads the previous cell's own `prev_cell`.
  // Like the first loop it stops at length - 2, so a word of fewer than two cells gets no votes.
  for (int32_t p = 0; p <= w->length - 2; ++p) {
    const WordCell& c = w->cells[p];
    if (!wa_has_element(c) || c.element != named) continue;
    uint8_t* e = el_get(c.element);
    if (!e) continue;
    const int32_t prev = c.prev_cell, next = c.next_cell;
    // Each test that passes adds one, up to three for a cell with both neighbours. An element
    // named in several cells is updated for each of them, and a count of 0 leaves it untouched.
    int32_t votes = 0;
    if (prev >= 0) votes += pair_test(ctx, w, prev, p);
    if (next >= 0) votes += pair_test(ctx, w, p, next);
    if (prev >= 0 && next >= 0) votes += triple_test(ctx, w, prev, p, next);
    if (votes) el_upd_cur_pair_votes(ctx, e, kElAdd, votes);
  }
  return 0;
}
