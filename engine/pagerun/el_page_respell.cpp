// Glyph classes respelt by the page's words. In small, tightly set print neighbouring
// letters touch ("ve", "Th", "rv"), and the classifier reads such a pair as one glyph, often
// with one of its letters wrong: the v of a "ve" read "x" ("haxe", "respectixe"), a T whose
// arm runs into the h read "1" ("1he"). The glyph banks give every such pair of the page one
// class, so the page holds the same mistake in every word the pair stands in, and the word
// passes, which judge one word at a time against the classifier's scores, keep it. The page's
// words settle it: a class read as two or three codes, at least one a letter, whose reading
// makes none of its words (two or more) lexicon words, is tried with each of its other
// readings of as many letters, and then with each of its letters and digits changed in turn
// to each small letter of the run's character set (a letter keeps its case; a digit becomes a
// capital among capitals, else a small letter; signs stay, "Sep-" is no "Sept"). A reading the
// classifier offered wins when it makes most of the class's words lexicon words and none of
// its other readings makes more than half as many; else a one-code change wins when it makes
// most of them, two different words at least (a name repeated is no evidence: "printf" is no
// misread "prints"), and no other change makes more than half as many. The class then takes
// that reading as its only one, as a user's text would. A class of one code is left to the
// page letters (el_page_letter.cpp): there a letter read well is trusted, while a pair read as
// one glyph is the classifier's weak spot. The work is bounded by the class's words times the
// letters of the set times its codes.
// A class read well as one letter can still lose its words to a reading it was offered as
// well: an h whose stroke the blur joins read "b" at the score of "h" ("tbe", "whicb"). The
// second pass marks such a class sure of the offered letter (el_page_sure.cpp marks classes
// sure of their own reading) when that letter makes most of its words lexicon words, two
// different ones at least, and more than twice as many as its own reading or any other letter
// but its other case; the candidate decision then ranks it first.
#include "engine/pagerun/el_page_respell.h"

#include <algorithm>
#include <array>
#include <vector>

#include "engine/decision/dec_tables.h"
#include "engine/decision/el_access.h"
#include "engine/lexicon/lex_search.h"
#include "engine/pagerun/el_page_letter.h"
#include "engine/pagerun/el_page_words.h"
#include "engine/decision/dec_strings.h"

namespace {

constexpr int32_t kMinCodes = 2, kMaxCodes = 3;  // codes of a joined reading
constexpr int32_t kMinWords = 2;                 // words a respelling must make
// Letters of other classes a word needs to count for a reading the classifier offered (one:
// a joined pair in a word of three, "Th" in "The"); a letter changed by the page pass needs
// the two the page letters ask.
constexpr int32_t kOfferedOthers = 1;
// Classifier score units an offered one-letter reading may trail the class's own by.
constexpr int32_t kNearReading = 16;

using Text = std::array<UCOD, kMaxCodes + 1>;

bool is_letter(const DecisionContext* ctx, UCOD c) { return (dec_char_class(ctx, c) & (kCcLower | kCcUpper)) != 0; }

// The class's reading when it is two or three codes holding a letter; its length, else 0.
int32_t joined_reading(DecisionContext* ctx, const uint8_t* e, Text* out) {
  if (!e || el_alt_count(e) == 0) return 0;
  const UCOD* t = el_alt_text(ctx, e, el_cur_alt(e));
  int32_t n = 0, letters = 0;
  for (; t && t[n]; ++n) {
    if (n >= kMaxCodes) return 0;
    (*out)[n] = t[n];
    if (is_letter(ctx, t[n])) ++letters;
  }
  (*out)[n] = 0;
  return n >= kMinCodes && letters > 0 ? n : 0;
}

bool same_letters(const DecisionContext* ctx, const UCOD* a, const UCOD* b) {
  for (; *a && *b; ++a, ++b)
    if (dec_lower(ctx, *a) != dec_lower(ctx, *b)) return false;
  return *a == *b;
}

// The best of the counted readings and the count of the best other one.
struct Race {
  Text best{};
  int32_t made = 0, runner_up = 0;
  void enter(const DecisionContext* ctx, const Text& t, int32_t n) {
    if (n > made) {
      if (!best[0] || !same_letters(ctx, best.data(), t.data())) runner_up = made;
      made = n, best = t;
    } else if (!same_letters(ctx, best.data(), t.data())) {
      runner_up = std::max(runner_up, n);
    }
  }
};

// How many different lexicon words the class's words (`where`) make with its cells read `x`.
int32_t different_words_made(DecisionContext* ctx, const std::vector<PageWord>& words,
                             const std::vector<int32_t>& where, int16_t id, const UCOD* x) {
  std::vector<std::vector<UCOD>> seen;
  UCOD token[kPageTokenCodes + 1];
  for (int32_t wi : where) {
    const PageWord& w = words[static_cast<size_t>(wi)];
    int32_t at = 0;
    while (w.ids[static_cast<size_t>(at)] != id) ++at;
    if (!el_token_with(ctx, w, at, id, x, token) || !lex_known_word(ctx, token)) continue;
    std::vector<UCOD> t(token, token + ustr_len(token));
    if (std::find(seen.begin(), seen.end(), t) == seen.end()) seen.push_back(std::move(t));
  }
  return static_cast<int32_t>(seen.size());
}

}  // namespace

void el_respell_joined_classes(DecisionContext* ctx, const uint16_t* p, const uint16_t* end) {
  if (!ctx->state->lexicon_count) return;
  std::vector<int16_t> ids;
  const int32_t top_id = el_class_ids(&ids);
  if (top_id < 0) return;
  std::vector<int16_t> joined;
  for (int16_t id : ids) {
    Text t{};
    if (id >= 0 && id <= top_id && joined_reading(ctx, el_get(id), &t)) joined.push_back(id);
  }
  if (joined.empty()) return;
  std::vector<std::vector<int32_t>> where;
  const std::vector<PageWord> words = el_page_words(ctx, p, end, top_id, &where);
  const CharTables* tables = dec_tables(ctx);
  std::vector<UCOD> letters;
  for (int32_t c = 0; c < kDecCodes; ++c)
    if ((tables->cls[c] & kCcLower) && dec_allowed(ctx, c) && dec_lower(ctx, c) == c) letters.push_back(static_cast<UCOD>(c));
  for (int16_t id : joined) {
    const int32_t n_words = static_cast<int32_t>(where[id].size());
    if (n_words < kMinWords) continue;
    uint8_t* e = el_get(id);
    Text own{};
    const int32_t n = joined_reading(ctx, e, &own);
    if (el_words_made(ctx, words, where[id], id, nullptr) > 0) continue;
    // Most of the class's words made, and none by a rival reading near it.
    const auto wins = [&](const Race& r) {
      return r.made >= kMinWords && 2 * r.made >= n_words && r.made > r.runner_up && r.made >= 2 * r.runner_up;
    };
    // The classifier's other readings of as many letters (a reading of another length is
    // another cut of the pair: "v'" read "Y").
    Race offered;
    for (int32_t a = 0; a < el_alt_count(e); ++a) {
      const UCOD* t = el_alt_text(ctx, e, a);
      Text x{};
      int32_t k = 0;
      for (; t && t[k] && k < kMaxCodes && is_letter(ctx, t[k]); ++k) x[k] = t[k];
      if (k != n || (t && t[k]) || same_letters(ctx, x.data(), own.data())) continue;
      offered.enter(ctx, x, el_words_made(ctx, words, where[id], id, x.data(), false, kOfferedOthers));
    }
    if (wins(offered)) {
      el_settle_class(ctx, e, offered.best.data());
      continue;
    }
    // One code changed to a letter.
    bool capitals = false, smalls = false;
    for (int32_t k = 0; k < n; ++k) {
      capitals |= (dec_char_class(ctx, own[k]) & kCcUpper) != 0;
      smalls |= (dec_char_class(ctx, own[k]) & kCcLower) != 0;
    }
    Race changed;
    for (int32_t k = 0; k < n; ++k) {
      if (!(dec_char_class(ctx, own[k]) & (kCcLower | kCcUpper | kCcDigit))) continue;
      const bool upper = is_letter(ctx, own[k]) ? (dec_char_class(ctx, own[k]) & kCcUpper) != 0 : capitals && !smalls;
      for (UCOD l : letters) {
        Text x = own;
        x[k] = upper ? dec_upper(ctx, l) : l;
        if (same_letters(ctx, x.data(), own.data()) || !dec_allowed(ctx, x[k])) continue;
        changed.enter(ctx, x, el_words_made(ctx, words, where[id], id, x.data()));
      }
    }
    if (wins(changed) && different_words_made(ctx, words, where[id], id, changed.best.data()) >= kMinWords)
      el_settle_class(ctx, e, changed.best.data());
  }
}

void el_prefer_page_letters(DecisionContext* ctx, const uint16_t* p, const uint16_t* end) {
  if (!ctx->state->lexicon_count) return;
  std::vector<int16_t> ids;
  const int32_t top_id = el_class_ids(&ids);
  if (top_id < 0) return;
  // Classes read well as one letter, not yet sure of a reading.
  std::vector<int16_t> single;
  for (int16_t id : ids) {
    const uint8_t* e = id >= 0 && id <= top_id ? el_get(id) : nullptr;
    if (!e || el_alt_count(e) < 2 || el_cur_score(e) >= kPageLetterDoubtScore || el_page_sure_alt(ctx, e) >= 0)
      continue;
    const UCOD* t = el_alt_text(ctx, e, el_cur_alt(e));
    if (t && t[0] && !t[1] && is_letter(ctx, t[0])) single.push_back(id);
  }
  if (single.empty()) return;
  std::vector<std::vector<int32_t>> where;
  const std::vector<PageWord> words = el_page_words(ctx, p, end, top_id, &where);
  for (int16_t id : single) {
    const int32_t n_words = static_cast<int32_t>(where[id].size());
    if (n_words < kMinWords) continue;
    uint8_t* e = el_get(id);
    const int32_t cur = el_cur_alt(e), score = el_cur_score(e);
    const UCOD* own = el_alt_text(ctx, e, cur);
    // The words each other letter offered near makes; the best against its own reading and
    // every other letter but its other case.
    std::vector<int32_t> made_by(static_cast<size_t>(el_alt_count(e)), 0);
    int32_t best = -1;
    for (int32_t a = 0; a < el_alt_count(e); ++a) {
      const UCOD* t = el_alt_text(ctx, e, a);
      if (a == cur || !t || !t[0] || t[1] || !is_letter(ctx, t[0]) || el_word_twins(ctx, own, t)) continue;
      made_by[static_cast<size_t>(a)] = el_words_made(ctx, words, where[id], id, t);
      if (el_alt_score(e, a) <= score + kNearReading && (best < 0 || made_by[static_cast<size_t>(a)] > made_by[static_cast<size_t>(best)]))
        best = a;
    }
    if (best < 0) continue;
    const int32_t made = made_by[static_cast<size_t>(best)];
    int32_t rival = el_words_made(ctx, words, where[id], id, nullptr);
    for (int32_t a = 0; a < el_alt_count(e); ++a)
      if (a != best && !el_word_twins(ctx, el_alt_text(ctx, e, best), el_alt_text(ctx, e, a)))
        rival = std::max(rival, made_by[static_cast<size_t>(a)]);
    if (made < kMinWords || 2 * made < n_words || made < 2 * rival + 1 ||
        different_words_made(ctx, words, where[id], id, el_alt_text(ctx, e, best)) < kMinWords)
      continue;
    el_set_page_sure_alt(ctx, e, best);
  }
}
