// Longest lexicon match of one code string, for the zone reader's scoring of cut paths:
// the string is walked in the current lexicon trying every variant of every code, and a
// count grows by one per code walked inside a trie and by one at a word end, so the count
// equals the string's length when the whole string is a lexicon word. A hyphen or slash
// may join two lexicon words, English allows a possessive ending, the Romance languages an
// elision, and compounding languages a split into two or three lexicon words.
//
// The compound retry works on fixed buffers of 1024 codes; longer strings get the plain
// match. Nothing is allocated.
#include "engine/lexicon/lex_longest.h"

#include <cstring>
#include <initializer_list>

#include "engine/decision/dec_state.h"
#include "engine/decision/lex_attach.h"
#include "engine/decision/dec_strings.h"
#include "engine/decision/dec_tables.h"
#include "engine/lexicon/lex_readings.h"
#include "engine/lexicon/lex_votes.h"

namespace {

// Walks a string code by code through the lexicon tries and reports how far it got as a count.
// prefix does the work by recursion, and new_word restarts it without a trie where a hyphen, slash
// or elision joins two words. lex_longest_match is the entry for a whole string: it skips leading
// signs, picks the routine from the lexicon's type, retries as a compound when the match falls
// short of the end, and turns the length into a weight. The compound path runs marked first, since
// split reads the word-end marks that the walk leaves behind.
constexpr UCOD kApostrophe = 39, kHyphen = '-', kSlash = '/';
constexpr int32_t kBuffer = 1024;
constexpr uint16_t kMarkEnd = 1, kMarkJoint = 2;

enum class Group { kPlain, kEng, kFrn };

bool ends(const LexiconTrie* t, int32_t n) { return t->nodes[n] > 0x3FFF; }
UCOD node_code(const LexiconTrie* t, int32_t n) { return static_cast<UCOD>(t->nodes[n] & lexfmt::kCodeMask); }

bool closing(DecisionContext* ctx, UCOD c) { return wfix_is_trailing_punct(ctx, c) != 0; }

// Marks of lex_longest_marked: bit 0 at position i + 1 when the node reached by code i
// ends a word (positions counted from `base` in `marks`).
struct Marks {
  uint16_t* marks;
  int32_t base;
};

int32_t prefix(DecisionContext* ctx, const UCOD* s, LexiconTrie* t, int32_t* node, int32_t* count, Group g,
               const Marks* mk);

// The rest as a new word from no trie, counted from 0.
int32_t new_word(DecisionContext* ctx, const UCOD* s, Group g, const Marks* mk, int32_t offset) {
  int32_t node = 0, count = 0;
  const Marks sub = mk ? Marks{mk->marks, mk->base + offset} : Marks{};
  const int32_t r = prefix(ctx, s, nullptr, &node, &count, g, mk ? &sub : nullptr);
  return r < 0 ? r : count;
}

// The first code adds nothing and the word end adds one, so for "cat" the walk holds 0, 1, 2 and
// then 3. On -1 *count keeps its value, which is how a caller still sees the codes walked before a
// dead end.
int32_t prefix(DecisionContext* ctx, const UCOD* s, LexiconTrie* t, int32_t* node, int32_t* count, Group g,
               const Marks* mk) {
  if (t) {
    if (!s[0]) {
      if (ends(t, *node)) *count += 1;
      return *count;
    }
    const int32_t rest = lex_nonalnum_length(ctx, s);
    if (rest > 0 && ends(t, *node)) {
      *count += rest + 1;
      return *count;
    }
  }
  const int32_t N = *node, C = *count;
  int32_t best = -1;
  const UCOD s0 = s[0];
  const int32_t variants = lex_variant_count(ctx, s0, nullptr);
  // An elided form such as "l'" is a word that ends at the apostrophe node, so the child step is
  // skipped and the rest is tried as a new word.
  const bool frn_elided = g == Group::kFrn && t && ends(t, N) && node_code(t, N) == kApostrophe;
  for (int32_t v = 0; v < variants; ++v) {
    const UCOD code = lex_variant_code_by_language(ctx, s0, v);
    // The first code chooses a trie (node 0); later codes walk to a child and count.
    LexiconTrie* into = t;
    int32_t n = -1, c = C + 1;
    if (!t) {
      LexiconSlot* slot = lex_current_slot(ctx);
      into = slot && code < lexfmt::kFirstCodes ? slot->tries[code] : nullptr;
      if (!into || !into->nodes) continue;
      // Node 0 of the chosen trie already stands for the first code, so the count does not grow
      // here.
      n = 0;
      c = C;
    } else if (!frn_elided) {
      n = lex_trie_child(t, N, code);
    }
    if (n >= 0) {
      if (mk && ends(into, n)) mk->marks[mk->base + 1] |= kMarkEnd;
      const Marks sub = mk ? Marks{mk->marks, mk->base + 1} : Marks{};
      // The return value is ignored: c already includes this code and keeps it when the rest leads
      // nowhere.
      prefix(ctx, s + 1, into, &n, &c, g, mk ? &sub : nullptr);
      if (c > best) best = c;  // the count reached, also where the path stops
      continue;
    }
    // From here on t is set: without a trie the variant has either taken the n = 0 path or been
    // skipped.
    if (g == Group::kEng && ends(t, N)) {
      const int32_t m = lex_possessive_length(ctx, s);
      if (m > 0) {
        // For "cat's" C is 2 at the t, the ending is 2 long and the word end adds one: 5. A count
        // reached through an earlier variant takes precedence.
        if (best < 0) best = C + m + 1;
        break;
      }
    }
    if (g == Group::kFrn && node_code(t, N) == kApostrophe) {
      if (ends(t, N)) {
        // For "l'eau" C is 1 at the apostrophe and L is 2, so the count is 1 + 2 + 2 = 5. A
        // partial match of the rest earns nothing.
        const int32_t L = ustr_len(s) - 1;
        if (new_word(ctx, s, g, mk, 0) == L + 1) {
          *count = C + L + 2;
          return *count;
        }
      }
      continue;
    }
    const int32_t L = ustr_len(s + 1);
    if (s0 == kHyphen) {
      // First the hyphen is dropped and the same trie walked on. For "co-op" with "coop" in the
      // lexicon, C is 1, "op" gives two codes and a word end, c = 3, and the count is 5.
      int32_t n = N, c = 0;
      prefix(ctx, s + 1, t, &n, &c, g, nullptr);
      if (c == L + 1) {
        *count = C + c + 1;
        return *count;
      }
      // Else both sides must be words: C + L, plus one for the left word's end and one for the
      // hyphen.
      if (ends(t, N) && new_word(ctx, s + 1, g, mk, 1) == L) {
        *count = C + L + 2;
        return *count;
      }
    } else if (s0 == kSlash && ends(t, N)) {
      if (new_word(ctx, s + 1, g, mk, 1) == L) {
        *count = C + L + 2;
        return *count;
      }
    }
  }
  if (best >= 0) *count = best;
  return best;
}

Group group_of(int32_t type) {
  if (type == 1 || type == 6) return Group::kEng;
  if (type == 3 || type == 5 || type == 43 || type == 44 || type == 48) return Group::kFrn;
  return Group::kPlain;
}

int32_t marked(DecisionContext* ctx, const UCOD* s, uint16_t* marks, int32_t base) {
  int32_t node = 0, count = 0;
  const Marks m{marks, base};
  const int32_t r = prefix(ctx, s, nullptr, &node, &count, Group::kPlain, &m);
  return r < 0 ? r : count;
}

// Cuts at word ends from the right, so the longest left part comes first. The marks already show
// that the left part is a word; the rest is matched by a fresh walk, which also writes the marks
// that the recursive call reads. Returns the end position reached, or 0 when no cut works.
int32_t split(DecisionContext* ctx, const UCOD* s, int32_t n, uint16_t* marks, int32_t b, int32_t depth) {
  if (depth > 2) return 0;
  for (int32_t i = n - 1; i >= b; --i) {
    if (!(marks[i] & kMarkEnd)) continue;
    const int32_t j = n - i;
    marks[i] &= static_cast<uint16_t>(~kMarkEnd);
    // A rest of one or two codes is skipped, as smaller i make it longer, but a left part under
    // three codes ends the search, as it can only shrink. With b = 0 and n = 8, i = 6 is skipped
    // and i = 2 stops.
    if (j <= 2) continue;
    if (i - b < 3) return 0;
    const int32_t count = marked(ctx, s + i, marks, i);
    if (count >= j) {
      marks[i] |= kMarkJoint;
      return i + count;
    }
    const int32_t r = split(ctx, s, n, marks, i, depth + 1);
    if (r > 0) {
      marks[i] |= kMarkJoint;
      return r;
    }
  }
  return 0;
}

// Stroke-like codes that a short match must not be made of.
bool stroke_like(UCOD c) { return c == 1 || c == 'I' || c == 'i'; }

bool compounding_type(int32_t t) {
  for (int32_t v : {2, 7, 8, 10, 15, 19, 20, 29, 30, 32, 33, 34, 36, 38, 41, 68})
    if (t == v) return true;
  return false;
}

bool alnum(const DecisionContext* ctx, UCOD c) { return (dec_char_class(ctx, c) & (kCcLetter | kCcDigit)) != 0; }
bool digit(const DecisionContext* ctx, UCOD c) { return (dec_char_class(ctx, c) & kCcDigit) != 0; }

}  // namespace

int32_t lex_possessive_length(DecisionContext* ctx, const UCOD* s) {
  if (!s || s[0] != kApostrophe || (s[1] != 's' && s[1] != 'S')) return 0;
  int32_t n = 2;
  for (; s[n]; ++n)
    if (!closing(ctx, s[n])) return 0;
  return n;
}

int32_t lex_trim_trailing_signs(DecisionContext* ctx, UCOD* s, int32_t length) {
  while (length > 0 && !(dec_char_class(ctx, s[length - 1]) & (kCcLetter | kCcDigit))) s[--length] = 0;
  return length;
}

int32_t lex_count_joints(const uint16_t* marks, int32_t length) {
  int32_t n = 0;
  for (int32_t i = 0; i <= length; ++i) n += (marks[i] & kMarkJoint) != 0;
  return n;
}

int32_t lex_longest_prefix(DecisionContext* ctx, const UCOD* s, LexiconTrie* t, int32_t* node, int32_t* count) {
  return prefix(ctx, s, t, node, count, Group::kPlain, nullptr);
}
int32_t lex_longest_prefix_eng(DecisionContext* ctx, const UCOD* s, LexiconTrie* t, int32_t* node, int32_t* count) {
  return prefix(ctx, s, t, node, count, Group::kEng, nullptr);
}
int32_t lex_longest_prefix_frn(DecisionContext* ctx, const UCOD* s, LexiconTrie* t, int32_t* node, int32_t* count) {
  return prefix(ctx, s, t, node, count, Group::kFrn, nullptr);
}

int32_t lex_longest_compound(DecisionContext* ctx, const UCOD* s) {
  const int32_t n = ustr_len(s);
  if (n >= kBuffer) {
    int32_t node = 0, count = 0;
    const int32_t r = lex_longest_prefix(ctx, s, nullptr, &node, &count);
    return r < 0 ? r : count;
  }
  // The trim writes zeros into its string, so it gets a copy; n stays the full length for the
  // result.
  UCOD copy[kBuffer + 1];
  uint16_t marks[kBuffer + 2];
  std::memcpy(copy, s, sizeof(UCOD) * static_cast<size_t>(n + 1));
  std::memset(marks, 0, sizeof(uint16_t) * static_cast<size_t>(n + 2));
  const int32_t m = lex_trim_trailing_signs(ctx, copy, n);
  const int32_t r = marked(ctx, copy, marks, 0);
  // Two parts of three codes need at least six.
  if (n < 6 || r == n || r < 2) return r;
  const int32_t got = split(ctx, copy, m, marks, 0, 0);
  const int32_t joints = lex_count_joints(marks, m);
  // Returning n rather than m counts the trimmed signs as matched.
  return got == m && (joints == 1 || joints == 2) ? n : r;
}

int32_t lex_prefix_count(DecisionContext* ctx, const UCOD* s, int32_t routine) {
  if (!ctx || !ctx->state || !s || !lex_current_slot(ctx)) return -1;
  if (routine == 3) return lex_longest_compound(ctx, s);
  int32_t node = 0, count = 0;
  const int32_t r = prefix(ctx, s, nullptr, &node, &count, routine == 1 ? Group::kEng : routine == 2 ? Group::kFrn
                                                                                                : Group::kPlain,
                           nullptr);
  return r < 0 ? r : count;
}

int32_t lex_longest_group_routine(int32_t lexicon_type) {
  const Group g = group_of(lexicon_type);
  return g == Group::kEng ? 1 : g == Group::kFrn ? 2 : 0;
}

// Neither division can be by zero: the middle branch needs b < length < a, the last one 0 < length
// <= b. The two slopes meet at length b: with b = 4 and c = 3 the last gives high - (2 + 24) / 4 =
// high - 6, which is the high - 2 * c that the middle one starts from.
int32_t lex_length_weight(DecisionContext* ctx, int32_t length) {
  const DecisionState* s = ctx->state;
  const int32_t a = dec_param_a(ctx, 17), b = dec_param_a(ctx, 19), c = dec_param_a(ctx, 25);
  const int32_t high = s->match_weight_high, low = s->match_weight_low;
  int32_t w;
  if (length <= 0) w = high;
  else if (length >= a) w = low;
  else if (length > b) w = high - (((a - b) / 2) - 2 * c + high) * (length - b) / (a - b) - 2 * c;
  else w = high - ((b / 2) + 2 * c * length) / b;
  return w & 0xFF;
}

// The result counts from the start of s, skipped leading signs included. *weight stays 255 unless
// a match gets as far as the last step.
int32_t lex_longest_match(DecisionContext* ctx, const UCOD* s, uint8_t* weight) {
  if (weight) *weight = 255;
  if (!ctx || !ctx->store) return -1;
  DecStateScope scope(ctx);
  DecisionState* st = scope.state();
  if (!st) return -1;
  if ((st->options & kDecOptNoOwnLexicon) || !s) return 0;
  const int32_t n = ustr_len(s);
  int32_t i = 0, e = 0;
  while (i < n && !alnum(ctx, s[i])) ++i;
  for (int32_t k = 0; k < n; ++k)
    if (alnum(ctx, s[k])) e = k + 1;
  if (i == n) return i;
  const int32_t type = lex_slot_type(ctx, st->current_lexicon);
  const int32_t routine = lex_longest_group_routine(type);
  const int32_t count = lex_prefix_count(ctx, s + i, routine);
  int32_t m = count < 0 ? -1 : i + count;
  if (m < n && compounding_type(type) && lex_slot_compound(ctx, st->current_lexicon)) {
    // s[i + count] is the code after the match, in range because m < n. A match of one or two
    // strokes followed by another, such as "II" in "III", gets no compound retry.
    const bool strokes = count >= 1 && count <= 2 && stroke_like(s[i]) && stroke_like(s[i + count]) &&
                         (count == 1 || stroke_like(s[i + 1]));
    if (!strokes) {
      const int32_t whole = lex_prefix_count(ctx, s + i, 3);
      if (whole >= 0 && i + whole > m) m = i + whole;
    }
  }
  if (m < 0 || (m != n && digit(ctx, s[0]))) return 0;
  // Closing signs do not add to the weighed length: with i = 1, e = 5 and m = 7 the weight is that
  // of 4 codes.
  if (weight) *weight = static_cast<uint8_t>(lex_length_weight(ctx, e > 0 && e < m ? e - i : m - i));
  return m;
}

int32_t lex_match_weight(DecisionContext* ctx, int32_t weight) {
  if (!ctx || !ctx->store) return 0;
  DecisionState* s = dec_state_lock(ctx);
  if (!s) return 0;
  const int32_t r = (s->options & kDecOptNoOwnLexicon) ? weight : 1;
  dec_state_unlock(ctx);
  return r;
}

