// Letters for glyph classes the classifier could not read: a class of a face the classifier
// knows badly (a bold italic a read "tI" in one word, "I1" or "0" in the next) gets no letter
// reading at all, so no lexicon form can mend it. The page holds the answer: every word the
// class stands in is read with each small letter of the run's character set put in its
// place, and a letter that turns several of those words into lexicon words, where the
// class's own reading makes none, becomes the class's only reading (as a user's text would).
// A class read as joined letters ("tt") that the classifier never saw in that join (an
// "ff") is read the same way with joined letters in its place.
// A glyph the classifier rejected outright gets its letters at the page's end, word by word,
// from the lexicon words its neighbours admit and its box, and a word whose strokes were read
// as the wrong one of I and l is spelt by the lexicon there too (below); last, a word its
// page spells otherwise far more often, or that no lexicon knows, takes the spelling of one
// letter its glyph's class offers that the page or a lexicon knows.
#include "engine/pagerun/el_page_letter.h"
#include "engine/pagerun/el_page_words.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <map>
#include <vector>

#include "engine/records/result_records.h"
#include "engine/decision/dec_strings.h"
#include "engine/decision/dec_state.h"
#include "engine/lexicon/lex_longest.h"
#include "engine/lexicon/lex_readings.h"
#include "engine/wordcorrect/category_sequence.h"
#include "engine/wordcorrect/word_ops.h"
#include "engine/decision/dec_tables.h"
#include "engine/decision/el_access.h"
#include "engine/lexicon/lex_search.h"

namespace {

constexpr int32_t kMaxWordCells = kPageWordCells, kMaxTokenCodes = kPageTokenCodes;

bool is_letter(const DecisionContext* ctx, UCOD c) { return (dec_char_class(ctx, c) & (kCcLower | kCcUpper)) != 0; }

// A class in doubt: a one-letter reading scored far off; a digit; a reading of several
// codes scored far off, or one mixing letters or digits with other signs ("I1", "fJ,").
// Readings of signs only (",", "<<") are left to the sign rules.
bool in_doubt(DecisionContext* ctx, const uint8_t* e) {
  if (el_alt_count(e) == 0) return false;
  const UCOD* t = el_alt_text(ctx, e, el_cur_alt(e));
  if (!t || !t[0]) return false;
  int32_t letters = 0, digits = 0, n = 0;
  for (; t[n]; ++n) {
    if (is_letter(ctx, t[n])) ++letters;
    else if (dec_char_class(ctx, t[n]) & kCcDigit) ++digits;
  }
  if (letters + digits == 0) return false;
  if (el_cur_score(e) >= kPageLetterDoubtScore) return true;
  return n == 1 ? digits == 1 : letters < n;
}

// The class's reading is a letter fused with a sign, no digit ("I'" for an r).
bool mixed_reading(DecisionContext* ctx, const uint8_t* e) {
  const UCOD* t = el_alt_text(ctx, e, el_cur_alt(e));
  if (!t || !t[0] || !t[1]) return false;
  bool letter = false, sign = false;
  for (; *t; ++t) {
    if (dec_char_class(ctx, *t) & kCcDigit) return false;
    (is_letter(ctx, *t) ? letter : sign) = true;
  }
  return letter && sign;
}

// True when one of the class's readings is the letter (either case): the lexicon choices
// already weigh it.
bool offered(DecisionContext* ctx, const uint8_t* e, UCOD x) {
  for (int32_t a = 0; a < el_alt_count(e); ++a) {
    const UCOD* t = el_alt_text(ctx, e, a);
    if (t && t[0] && !t[1] && dec_lower(ctx, t[0]) == x) return true;
  }
  return false;
}

// Letters whose tops touch in print (the joins a ligature is made for: "ff", "fi", "ft", "tt"):
// two or three of them joined are one shape to the classifier, which may know it only as
// other joined letters ("tt" or "II" for an "ff" it never saw). Strokes joined at the top
// without an f or t ("ll", "tl") are more often a broken h or n.
constexpr const char* kJoins[] = {"ff", "fi", "fl", "ft", "tt", "ffi", "ffl"};

bool joining_letters(const UCOD* t) {
  for (const char* j : kJoins) {
    int32_t k = 0;
    while (j[k] && t && t[k] == static_cast<UCOD>(j[k])) ++k;
    if (!j[k] && t && !t[k]) return true;
  }
  return false;
}

// A class the classifier read as joined letters: one of its readings near its best is two or
// three of them (a "rt" whose far-off readings include "fi" is no such class).
constexpr int32_t kJoinedNear = 32;  // classifier score units behind the best reading

bool joined_class(DecisionContext* ctx, const uint8_t* e) {
  int32_t best = 255;
  for (int32_t a = 0; a < el_alt_count(e); ++a) best = std::min(best, el_alt_score(e, a));
  for (int32_t a = 0; a < el_alt_count(e); ++a)
    if (el_alt_score(e, a) <= best + kJoinedNear && joining_letters(el_alt_text(ctx, e, a))) return true;
  return false;
}

// A class read as joined letters takes the joined letters it was not offered that alone make
// every one of its words (two or more) a lexicon word, where none of its own readings does:
// "ff" read "tt" makes "otter" of "offer", but not "effect".
void settle_joined_letters(DecisionContext* ctx, const std::vector<PageWord>& words,
                           const std::vector<int32_t>& where, int16_t id) {
  uint8_t* e = el_get(id);
  if (!e || where.size() < 2) return;
  int32_t own = 0;
  for (int32_t a = 0; a < el_alt_count(e); ++a)
    own = std::max(own, el_words_made(ctx, words, where, id, el_alt_text(ctx, e, a)));
  int32_t h = 0, h2 = 0;
  std::array<UCOD, 4> best{};
  for (const char* j : kJoins) {
    std::array<UCOD, 4> t{};
    for (int32_t k = 0; j[k]; ++k) t[k] = static_cast<UCOD>(j[k]);
    if (!dec_allowed(ctx, t[0]) || !dec_allowed(ctx, t[1]) || (t[2] && !dec_allowed(ctx, t[2]))) continue;
    bool offered_here = false;
    for (int32_t a = 0; a < el_alt_count(e) && !offered_here; ++a)
      offered_here = !ustr_differ(el_alt_text(ctx, e, a), t.data());
    if (offered_here) continue;
    const int32_t made = el_words_made(ctx, words, where, id, t.data());
    if (made > h) h2 = h, h = made, best = t;
    else h2 = std::max(h2, made);
  }
  if (!best[0] || h < 2 || h < static_cast<int32_t>(where.size()) || own >= h || h2 >= h) return;
  el_settle_class(ctx, e, best.data());
}

}  // namespace

std::vector<PageWord> el_page_words(DecisionContext* ctx, const uint16_t* p, const uint16_t* end, int32_t top_id,
                                    std::vector<std::vector<int32_t>>* where) {
  EngineInstance* ins = dec_engine(ctx);
  std::vector<PageWord> words(1);
  where->assign(top_id + 1, {});
  while (p < end) {
    int32_t length = 1;
    const uint16_t w = dec_stream_item(&p, 0, 1, &length);
    p += std::min<std::ptrdiff_t>(length, end - p);
    if (w & 0x8000) {
      if (!words.back().ids.empty()) words.emplace_back();
      continue;
    }
    const int32_t id = res_char_element(ins, static_cast<int16_t>(w));
    if (id < 0 || id > top_id || words.back().ids.size() >= kMaxWordCells) continue;
    const int32_t here = static_cast<int32_t>(words.size()) - 1;
    std::vector<int32_t>& at = (*where)[id];
    if (at.empty() || at.back() != here) at.push_back(here);
    words.back().ids.push_back(static_cast<int16_t>(id));
  }
  return words;
}

int32_t el_word_text(DecisionContext* ctx, const PageWord& w, int32_t at, int16_t id, const UCOD* x, UCOD* text,
                     int32_t* from, int32_t* to) {
  int32_t n = 0;
  *from = *to = -1;
  for (int32_t i = 0; i < static_cast<int32_t>(w.ids.size()); ++i) {
    const int32_t start = n;
    if (w.ids[i] == id && x) {
      for (int32_t k = 0; x[k] && k < 4; ++k) text[n++] = x[k];
    } else {
      const uint8_t* e = el_get(w.ids[i]);
      const UCOD* t = e ? el_alt_text(ctx, e, el_cur_alt(e)) : nullptr;
      for (int32_t k = 0; t && t[k] && k < 4; ++k) text[n++] = t[k];
    }
    if (i == at) *from = start, *to = n;
  }
  return n;
}

bool el_token_with(DecisionContext* ctx, const PageWord& w, int32_t at, int16_t id, const UCOD* x, UCOD* out,
                   int32_t others) {
  UCOD text[kPageWordText];
  int32_t from = -1, to = -1;
  const int32_t n = el_word_text(ctx, w, at, id, x, text, &from, &to);
  if (from < 0 || to <= from) return false;
  for (int32_t k = from; k < to; ++k)
    if (!is_letter(ctx, text[k])) return false;
  while (from > 0 && is_letter(ctx, text[from - 1])) --from;
  while (to < n && is_letter(ctx, text[to])) ++to;
  if (to - from < 3 || to - from > kMaxTokenCodes) return false;
  // Enough letters of the run come from other classes.
  int32_t own_codes = 0;
  for (int32_t i = 0; x && i < static_cast<int32_t>(w.ids.size()); ++i) own_codes += w.ids[i] == id ? ustr_len(x) : 0;
  if (x && to - from - own_codes < others) return false;
  for (int32_t k = from; k < to; ++k) out[k - from] = dec_lower(ctx, text[k]);
  out[to - from] = 0;
  return true;
}

bool el_number_with(DecisionContext* ctx, const PageWord& w, int32_t at, int16_t id, const UCOD* x) {
  UCOD text[kPageWordText];
  int32_t from = -1, to = -1;
  const int32_t n = el_word_text(ctx, w, at, id, x, text, &from, &to);
  const auto digit = [&](UCOD c) { return (dec_char_class(ctx, c) & kCcDigit) != 0; };
  if (from < 0 || to <= from) return false;
  for (int32_t k = from; k < to; ++k)
    if (!digit(text[k])) return false;
  const int32_t own = to - from;
  while (from > 0 && digit(text[from - 1])) --from;
  while (to < n && digit(text[to])) ++to;
  if ((from > 0 && is_letter(ctx, text[from - 1])) || (to < n && is_letter(ctx, text[to]))) return false;
  // Digits of other cells beside it, or a word without letters.
  return to - from > own || std::none_of(text, text + n, [&](UCOD c) { return is_letter(ctx, c); });
}

int32_t el_words_made(DecisionContext* ctx, const std::vector<PageWord>& words, const std::vector<int32_t>& where,
                      int16_t id, const UCOD* x, bool numbers, int32_t others) {
  UCOD token[kMaxTokenCodes + 1];
  int32_t made = 0;
  for (int32_t wi : where) {
    const PageWord& w = words[wi];
    int32_t at = 0;
    while (w.ids[at] != id) ++at;
    if ((el_token_with(ctx, w, at, id, x, token, others) && lex_known_word(ctx, token)) ||
        (numbers && el_number_with(ctx, w, at, id, x)))
      ++made;
  }
  return made;
}

void el_settle_class(DecisionContext* ctx, uint8_t* e, const UCOD* text) {
  el_upd_kind(ctx, e, kElSet, 5);
  el_set_user_text(ctx, e, kElSet, text);
  el_index_texts(ctx, e);
  if (ElementChoices* r = el_choices(ctx, e)) {
    lex_element_choices(ctx, e, r);
    alt_classify_candidates(ctx, e, r);
  }
}

void el_settle_page_letters(DecisionContext* ctx, const uint16_t* p, const uint16_t* end) {
  if (!ctx->state->lexicon_count) return;
  std::vector<int16_t> ids;
  const int32_t top_id = el_class_ids(&ids);
  if (top_id < 0) return;
  std::vector<char> doubt(top_id + 1, 0), joined(top_id + 1, 0);
  bool any = false;
  for (int16_t id : ids) {
    const uint8_t* e = id >= 0 ? el_get(id) : nullptr;
    if (e && in_doubt(ctx, e)) doubt[id] = 1, any = true;
    else if (e && joined_class(ctx, e)) joined[id] = 1, any = true;
  }
  if (!any) return;
  std::vector<std::vector<int32_t>> where;  // words holding each class
  const std::vector<PageWord> words = el_page_words(ctx, p, end, top_id, &where);
  const CharTables* tables = dec_tables(ctx);
  std::vector<UCOD> letters;
  for (int32_t c = 0; c < kDecCodes; ++c)
    if ((tables->cls[c] & kCcLower) && dec_allowed(ctx, c) && dec_lower(ctx, c) == c) letters.push_back(static_cast<UCOD>(c));
  UCOD token[kMaxTokenCodes + 1];
  for (int32_t id = 0; id <= top_id; ++id) {
    if (joined[id]) settle_joined_letters(ctx, words, where[id], static_cast<int16_t>(id));
    if (!doubt[id] || where[id].size() < 2) continue;
    std::vector<int32_t> hits(letters.size(), 0);
    int32_t own = 0, placed = 0, capital_words = 0;
    for (int32_t wi : where[id]) {
      const PageWord& w = words[wi];
      int32_t at = 0;
      while (w.ids[at] != id) ++at;
      if (el_token_with(ctx, w, at, static_cast<int16_t>(id), nullptr, token) && lex_known_word(ctx, token)) ++own;
      bool placed_here = false;
      for (size_t li = 0; li < letters.size(); ++li) {
        const UCOD x[2] = {letters[li], 0};
        if (!el_token_with(ctx, w, at, static_cast<int16_t>(id), x, token)) continue;
        placed_here = true;
        if (lex_known_word(ctx, token)) ++hits[li];
      }
      if (!placed_here) continue;
      ++placed;
      // The case: capital in a word of capitals, else small.
      bool small_seen = false, capital_seen = false;
      for (int32_t i = 0; i < static_cast<int32_t>(w.ids.size()); ++i) {
        if (w.ids[i] == id) continue;
        const uint8_t* e = el_get(w.ids[i]);
        const UCOD* t = e ? el_alt_text(ctx, e, el_cur_alt(e)) : nullptr;
        const uint16_t cls = t && t[0] ? dec_char_class(ctx, t[0]) : 0;
        if (cls & kCcLower) small_seen = true;
        if ((cls & kCcUpper) && i > 0) capital_seen = true;
      }
      if (capital_seen && !small_seen) ++capital_words;
    }
    if (letters.empty()) continue;
    const size_t best = static_cast<size_t>(std::max_element(hits.begin(), hits.end()) - hits.begin());
    int32_t h2 = 0;
    for (size_t li = 0; li < letters.size(); ++li)
      if (li != best) h2 = std::max(h2, hits[li]);
    const int32_t h = hits[best];
    // Most of the class's words made lexicon words, none by its own reading, and no other
    // letter near.
    uint8_t* e = el_get(id);
    // A letter fused with a sign inside words is no reading of them at all: the letter that
    // makes clearly the most of its words lexicon words takes it, even where its words' other
    // misreadings keep it from most of them, and though the class offered it.
    const bool mixed = e && mixed_reading(ctx, e);
    if (h < 2 || own > 0 || (!mixed && 2 * h < static_cast<int32_t>(where[id].size())) || h < 2 * h2 + 1) continue;
    if (!e || (offered(ctx, e, letters[best]) && !mixed)) continue;
    UCOD text[2] = {letters[best], 0};
    if (capital_words * 2 > placed) text[0] = dec_upper(ctx, text[0]);
    el_settle_class(ctx, e, text);
  }
}

// ---- glyphs the classifier rejected ----
//
// A rejected glyph inside a word is most often letters the classifier does not know joined
// into one shape (an italic "nfi", a narrow "ffi"). At the page's end, with every other
// reading settled, the lexicon words that the word's letters around it admit name what it may
// be: fills of one to three small letters. The glyph's box rules out the fills that do not
// fit: their letters' widths on this page must add up near its width, a letter reaching over
// the x-height (an ascender, a dot, a mark) must find ink there, and ink there must be such a
// letter's, a descender must find ink under the base line; a glyph short of the x-height is no
// letters at all. Of the fills left, one much nearer the glyph's width than the rest is taken,
// or none.

namespace {

constexpr int32_t kMaxFill = 3;     // letters one rejected glyph may stand for
constexpr int32_t kMinAround = 4;   // letters of the word around it
constexpr size_t kMaxFills = 256;   // lexicon fills looked at; more leave the glyph as it is
// The fill's width (the sum of its letters' mean widths on the page) over the glyph's: joined
// letters overlap (an italic fi loses a third of its width), so the band reaches above 1.
constexpr double kWidthLow = 0.7, kWidthHigh = 1.7;
constexpr double kJoinedWidth = 1.3;  // the ratio joined letters leave (0.9 to 1.55 seen)
constexpr double kWidthMargin = 0.15;  // log-scale lead over the next fitting fill

struct Glyph {
  int16_t ch;
  UCOD text[kCharTextSize];
  int16_t value;
  int16_t box[4];  // x0, y0, x1, y1
  int32_t at;      // its offset in the page's stream
};

bool rejected(const Glyph& g) { return g.text[0] == kElSubstitute && !g.text[1]; }

bool all_letters(DecisionContext* ctx, const UCOD* t) {
  if (!t[0]) return false;
  for (; *t; ++t)
    if (!is_letter(ctx, *t)) return false;
  return true;
}

// Small letters reaching over the x-height (ascenders, dots, marks above) and under the base line.
bool reaches_above(DecisionContext* ctx, UCOD c) {
  if (c < 128) return std::strchr("bdfhijklt", c) != nullptr;
  return dec_base_letter(ctx, c) != 0 && !(dec_code_flags(ctx, c) & kShapeBelow);
}
bool reaches_below(DecisionContext* ctx, UCOD c) {
  if (c < 128) return std::strchr("gjpqy", c) != nullptr;
  return (dec_code_flags(ctx, c) & kShapeBelow) != 0;
}

// Letters of x-height alone: their boxes give a word's x-height line and base line.
bool x_height_letter(const Glyph& g) {
  return g.text[0] && g.text[0] < 128 && !g.text[1] && std::strchr("acemnorsuvwxz", g.text[0]);
}

int32_t median(std::vector<int32_t> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The page's words as glyphs between tags (a joined word's removed separators stay inside).
std::vector<std::vector<Glyph>> page_glyphs(DecisionContext* ctx, const uint16_t* p, const uint16_t* end) {
  EngineInstance* ins = dec_engine(ctx);
  std::vector<std::vector<Glyph>> words(1);
  const uint16_t* start = p;
  while (p < end) {
    const auto at = static_cast<int32_t>(p - start);
    int32_t length = 1;
    const uint16_t w = dec_stream_item(&p, 0, 1, &length);
    p += std::min<std::ptrdiff_t>(length, end - p);
    if (w & 0x8000) {
      if (w != 0x8010 && !words.back().empty()) words.emplace_back();
      continue;
    }
    Glyph g{};
    g.ch = static_cast<int16_t>(w);
    g.at = at;
    if (res_char_text_value(ins, g.ch, g.text, &g.value) < 0 || (g.value & kCharRemoved)) continue;
    if (res_char_box(ins, g.ch, g.box) < 0 || words.back().size() >= kMaxWordCells) continue;
    words.back().push_back(g);
  }
  return words;
}

// The one fill of the rejected glyph w[at] the lexicon and the glyph's box admit; empty when
// none or several.
std::vector<UCOD> fill_for(DecisionContext* ctx, const std::vector<Glyph>& w, int32_t at,
                           const std::vector<double>& widths) {
  std::vector<UCOD> prefix, suffix;
  std::vector<int32_t> tops, bottoms;
  const auto take = [&](const Glyph& g, std::vector<UCOD>* out, bool front) {
    std::vector<UCOD> lower;
    for (const UCOD* t = g.text; *t; ++t) lower.push_back(dec_lower(ctx, *t));
    out->insert(front ? out->begin() : out->end(), lower.begin(), lower.end());
    if (x_height_letter(g)) tops.push_back(g.box[1]), bottoms.push_back(g.box[3]);
  };
  for (int32_t i = at - 1; i >= 0 && all_letters(ctx, w[i].text); --i) take(w[i], &prefix, true);
  for (size_t i = at + 1; i < w.size() && all_letters(ctx, w[i].text); ++i) take(w[i], &suffix, false);
  if (prefix.empty() || static_cast<int32_t>(prefix.size() + suffix.size()) < kMinAround || tops.empty()) return {};
  const Glyph& r = w[at];
  const int32_t xtop = median(tops), base = median(bottoms), quarter = (base - xtop) / 4;
  // Every letter reaches the x-height: a glyph lower down (an underscore, a speck) is none.
  if (r.box[1] > xtop + quarter) return {};
  const bool above = r.box[1] < xtop - quarter, below = r.box[3] > base + quarter;
  const double width = r.box[2] - r.box[0];
  prefix.push_back(0), suffix.push_back(0);
  const auto fills = lex_gap_fills(ctx, prefix.data(), suffix.data(), kMaxFill, kMaxFills);
  if (fills.size() >= kMaxFills || width <= 0) return {};
  // Of several fills that fit, one nearer the glyph's width than the others by a clear margin
  // is taken (the distance on a log scale from the width one letter, or joined letters, leave);
  // else the one fill of letters print joins ("ffi"), the shape a classifier most often lacks.
  const std::vector<UCOD>* pick = nullptr;
  const std::vector<UCOD>* join = nullptr;
  int32_t joins = 0;
  double best = 1e9, second = 1e9;
  for (const auto& f : fills) {
    double x = 0;
    bool up = false, down = false;
    for (UCOD c : f) {
      x += widths[c < widths.size() ? c : 0];
      up = up || reaches_above(ctx, c);
      down = down || reaches_below(ctx, c);
    }
    if (up != above || (down && !below) || x < kWidthLow * width || x > kWidthHigh * width) continue;
    const double off = std::fabs(std::log(x / (width * (f.size() > 1 ? kJoinedWidth : 1.0))));
    if (off < best) second = best, best = off, pick = &f;
    else second = std::min(second, off);
    std::vector<UCOD> text(f);
    text.push_back(0);
    if (joining_letters(text.data())) join = &f, ++joins;
  }
  if (pick && second - best >= kWidthMargin) return *pick;
  return joins == 1 ? *join : std::vector<UCOD>{};
}

}  // namespace

void el_fill_unreadable(DecisionContext* ctx, const uint16_t* p, const uint16_t* end) {
  if (!ctx->state->lexicon_count) return;
  std::vector<std::vector<Glyph>> words = page_glyphs(ctx, p, end);
  if (std::none_of(words.begin(), words.end(),
                   [](const std::vector<Glyph>& w) { return std::any_of(w.begin(), w.end(), rejected); }))
    return;
  // Mean widths of the page's small letters read alone (entry 0: of them all, for the
  // letters the page does not show).
  std::vector<double> sum(kDecCodes, 0.0), widths(kDecCodes, 0.0);
  std::vector<int32_t> count(kDecCodes, 0);
  for (const auto& w : words)
    for (const Glyph& g : w)
      if (g.text[0] && !g.text[1] && g.text[0] < kDecCodes && (dec_char_class(ctx, g.text[0]) & kCcLower)) {
        sum[g.text[0]] += g.box[2] - g.box[0], ++count[g.text[0]];
        sum[0] += g.box[2] - g.box[0], ++count[0];
      }
  if (!count[0]) return;
  for (int32_t c = 0; c < kDecCodes; ++c) widths[c] = sum[count[c] ? c : 0] / count[count[c] ? c : 0];
  for (const auto& w : words) {
    int32_t at = -1, rejects = 0;
    for (size_t i = 0; i < w.size(); ++i)
      if (rejected(w[i])) ++rejects, at = static_cast<int32_t>(i);
    if (rejects != 1) continue;
    const std::vector<UCOD> fill = fill_for(ctx, w, at, widths);
    if (fill.empty()) continue;
    UCOD text[kMaxFill + 1] = {};
    std::copy(fill.begin(), fill.end(), text);
    res_char_set_text_value(dec_engine(ctx), w[at].ch, text, w[at].value);
  }
}

// ---- strokes and joined letters read as the wrong ones ----
//
// A capital I and a small l are one stroke in many faces, and a bar or a one differs little
// from them: the page's choices and the word rules settle each stroke by its neighbours, and
// now and then settle it wrongly ("AIgorithmus", "Ilame", "chaîne-de-Ia-version"). Joined
// letters are as close to each other ("fi" and "ft" in an italic "Eigenschaften"). At the
// page's end a run of letters that is no lexicon word, whose strokes read another of the two
// letters (or whose joined letters read other joined letters) nearly as well, takes the one
// spelling that makes it a lexicon word.

namespace {

using Codes = std::vector<UCOD>;

constexpr int32_t kMaxStrokes = 3;    // glyphs of one run tried together
constexpr int32_t kStrokeNear = 32;   // classifier score units behind the glyph's own reading

bool stroke_code(UCOD c) { return c == 'I' || c == 'l' || c == '1' || c == '|'; }

Codes codes_of(const UCOD* t) {
  Codes c;
  for (; t && *t; ++t) c.push_back(*t);
  return c;
}

bool stroke_text(const Codes& t) { return t.size() == 1 && stroke_code(t[0]); }

bool letter_text(DecisionContext* ctx, const Codes& t) {
  for (UCOD c : t)
    if (!(dec_char_class(ctx, c) & (kCcLower | kCcUpper))) return false;
  return !t.empty();
}

// Whether t, lowered, is a word of the lexicons.
bool known_word(DecisionContext* ctx, const Codes& t) {
  Codes low;
  for (UCOD c : t) low.push_back(dec_lower(ctx, c));
  low.push_back(0);
  return lex_known_word(ctx, low.data());
}

// The readings the glyph may take, its text first: for a stroke the stroke letters (I, l),
// for joined letters other joined letters, that its class reads nearly as well as its text.
std::vector<Codes> near_readings(DecisionContext* ctx, const Glyph& g) {
  const Codes text = codes_of(g.text);
  std::vector<Codes> out{text};
  const bool stroke = stroke_text(text), joined = joining_letters(g.text);
  const int32_t id = res_char_element(dec_engine(ctx), g.ch);
  const uint8_t* e = id >= 0 ? el_get(id) : nullptr;
  if (!e || (!stroke && !joined)) return out;
  // The score of its text among the class's readings (of its best reading, when a rule
  // wrote a text the class does not offer).
  int32_t own = 255, best = 255;
  for (int32_t a = 0; a < el_alt_count(e); ++a) {
    best = std::min(best, el_alt_score(e, a));
    if (codes_of(el_alt_text(ctx, e, a)) == text) own = std::min(own, el_alt_score(e, a));
  }
  if (own == 255) own = best;
  for (int32_t a = 0; a < el_alt_count(e); ++a) {
    const UCOD* t = el_alt_text(ctx, e, a);
    const Codes c = codes_of(t);
    if (el_alt_score(e, a) > own + kStrokeNear || std::find(out.begin(), out.end(), c) != out.end()) continue;
    bool usable = true;
    for (UCOD x : c) usable = usable && dec_allowed(ctx, x);
    if (!usable) continue;
    if ((stroke && c.size() == 1 && (c[0] == 'I' || c[0] == 'l')) || (joined && joining_letters(t))) out.push_back(c);
  }
  return out;
}

// The one choice of readings that makes the run a lexicon word (a capital I inside it only
// among capitals), one index per glyph; empty when none or several.
std::vector<size_t> run_spelling(DecisionContext* ctx, const std::vector<std::vector<Codes>>& options) {
  std::vector<size_t> at;
  for (size_t k = 0; k < options.size(); ++k)
    if (options[k].size() > 1) at.push_back(k);
  if (at.empty() || at.size() > kMaxStrokes) return {};
  std::vector<size_t> pick(options.size(), 0), found;
  bool several = false;
  for (;;) {
    Codes word;
    for (size_t k = 0; k < options.size(); ++k) {
      const Codes& c = options[k][pick[k]];
      word.insert(word.end(), c.begin(), c.end());
    }
    bool small = false, inner_i = false;
    for (size_t k = 0; k < word.size(); ++k) {
      small = small || (dec_char_class(ctx, word[k]) & kCcLower);
      inner_i = inner_i || (k > 0 && word[k] == 'I');
    }
    if (!(inner_i && small) && known_word(ctx, word)) {
      several = several || !found.empty();
      found = pick;
    }
    size_t i = 0;
    while (i < at.size() && ++pick[at[i]] == options[at[i]].size()) pick[at[i++]] = 0;
    if (i == at.size()) break;
  }
  return several ? std::vector<size_t>{} : found;
}

// The glyph's text becomes the one code c, on the page and in the glyph.
void set_text(DecisionContext* ctx, Glyph& g, UCOD c) {
  g.text[0] = c, g.text[1] = 0;
  res_char_set_text_value(dec_engine(ctx), g.ch, g.text, g.value);
}

bool single(const Glyph& g, UCOD c) { return g.text[0] == c && !g.text[1]; }

// A bar reaches from over the x-height well down below the base line, as no stroke letter
// does (an l or I stands on the line, a 1 too): a stroke read as a letter that reaches this
// far both ways is the bar ("yes|no" read "yeslno"). Measured on the word's letters of
// x-height: bars reach 0.35-0.65 of it below and 0.89-1.09 in all; strokes at most 0.36
// below and 0.64 in all (a speck under an italic l included). A square bracket read between
// two letters, where the word's brackets do not pair, is the bar too when it is as narrow as
// one (bars 0.20-0.32 of the x-height wide, brackets 0.30-0.57).
constexpr double kBarBelow = 0.3, kBarReach = 0.8, kBarWidth = 0.35;

void settle_bars(DecisionContext* ctx, std::vector<Glyph>& w) {
  if (!dec_allowed(ctx, '|')) return;
  std::vector<int32_t> tops, bottoms;
  int32_t opened = 0;
  for (const Glyph& g : w) {
    if (x_height_letter(g)) tops.push_back(g.box[1]), bottoms.push_back(g.box[3]);
    opened += single(g, '[') ? 1 : single(g, ']') ? -1 : 0;
  }
  if (tops.size() < 2) return;
  const int32_t top = median(tops), base = median(bottoms);
  const double x = base - top;
  if (x <= 0) return;
  const auto letter_at = [&](size_t k) { return k < w.size() && all_letters(ctx, w[k].text); };
  for (size_t k = 0; k < w.size(); ++k) {
    Glyph& g = w[k];
    const bool stroke = single(g, 'l') || single(g, 'I') || single(g, '1');
    const bool bracket = (single(g, '[') || single(g, ']')) && opened != 0 && k > 0 && letter_at(k - 1) &&
                         letter_at(k + 1) && g.box[2] - g.box[0] <= kBarWidth * x;
    if (!stroke && !bracket) continue;
    const double above = (top - g.box[1]) / x, below = (g.box[3] - base) / x;
    if (below >= kBarBelow && above >= kBarBelow && above + below >= kBarReach) set_text(ctx, g, '|');
  }
}

// A stroke read l between two capitals, or opening two capitals, in a run of letters with
// no small letter but it, is the capital I ("GlD", "lAD").
void settle_capital_strokes(DecisionContext* ctx, std::vector<Glyph>& w) {
  if (!dec_allowed(ctx, 'I')) return;
  const auto capital = [&](size_t k) {
    return w[k].text[0] && !w[k].text[1] && (dec_char_class(ctx, w[k].text[0]) & kCcUpper);
  };
  for (size_t from = 0; from < w.size();) {
    size_t to = from;
    bool small = false;
    while (to < w.size() && letter_text(ctx, codes_of(w[to].text))) {
      if (!single(w[to], 'l'))
        for (const UCOD* t = w[to].text; *t; ++t) small = small || (dec_char_class(ctx, *t) & kCcLower);
      ++to;
    }
    for (size_t k = from + 1; !small && k + 1 < to; ++k)
      if (single(w[k], 'l') && capital(k - 1) && capital(k + 1)) set_text(ctx, w[k], 'I');
    if (!small && from + 2 < to && single(w[from], 'l') && capital(from + 1) && capital(from + 2))
      set_text(ctx, w[from], 'I');
    from = std::max(to, from + 1);
  }
}

// The one letter or digit of a word of one stroke and brackets or marks around it: "(l)",
// "l.", a lone "l"; -1 when the word is none.
int32_t lone_stroke(DecisionContext* ctx, const std::vector<Glyph>& w) {
  int32_t at = -1;
  for (size_t k = 0; k < w.size(); ++k) {
    const UCOD c = w[k].text[0];
    if (!c || w[k].text[1]) return -1;
    if (dec_char_class(ctx, c) & (kCcLower | kCcUpper | kCcDigit)) {
      if (at >= 0) return -1;
      at = static_cast<int32_t>(k);
    } else if (c >= 128 || !std::strchr(at < 0 ? "([" : ")].,:;", c)) {
      return -1;  // an option's hyphen ("-l"), a slash, a quote
    }
  }
  return at;
}

bool vowel_or_h(DecisionContext* ctx, UCOD c) {
  const UCOD base = dec_base_letter(ctx, c);
  const UCOD f = dec_fold(ctx, base ? base : c);
  return f < 128 && f && std::strchr("aeiouhy", f) != nullptr;
}

int32_t letters_and_digits(DecisionContext* ctx, const std::vector<Glyph>& w) {
  int32_t n = 0;
  for (const Glyph& g : w)
    for (const UCOD* t = g.text; *t; ++t) n += (dec_char_class(ctx, *t) & (kCcLower | kCcUpper | kCcDigit)) ? 1 : 0;
  return n;
}

// A small l alone is no word: a lone stroke the page read l ("Section l", "(l)", "l. You may")
// is the digit one, as is a square bracket alone between parentheses. The l is left alone
// where it stands in a list of single letters and digits (a neighbouring word of one of
// them: "1 n l 8"), and where it may be an elided l' that lost its apostrophe before a vowel.
void settle_lone_strokes(DecisionContext* ctx, std::vector<std::vector<Glyph>>& words) {
  if (!dec_allowed(ctx, '1')) return;
  const bool elides = cc_elision_pair(ctx, 'l', 39) != 0;
  for (size_t i = 0; i < words.size(); ++i) {
    std::vector<Glyph>& w = words[i];
    // A square bracket alone between parentheses, "(])", is a stroke read as one.
    if (w.size() == 3 && single(w[0], '(') && single(w[2], ')') && (single(w[1], ']') || single(w[1], '[')))
      set_text(ctx, w[1], '1');
    const int32_t at = lone_stroke(ctx, words[i]);
    if (at < 0 || !single(words[i][at], 'l')) continue;
    const std::vector<Glyph>* before = i > 0 ? &words[i - 1] : nullptr;
    const std::vector<Glyph>* after = i + 1 < words.size() ? &words[i + 1] : nullptr;
    if ((before && letters_and_digits(ctx, *before) == 1) || (after && letters_and_digits(ctx, *after) == 1)) continue;
    if (elides && at + 1 == static_cast<int32_t>(words[i].size()) && after && !after->empty() &&
        vowel_or_h(ctx, after->front().text[0]))
      continue;
    set_text(ctx, words[i][at], '1');
  }
}

// A capital I opening a word of small letters inside a sentence (the word before it ends in
// no period, colon, question or exclamation mark) is a small l where that spelling is a
// lexicon word and the glyph's class reads l too ("con Io" -> "con lo").
void settle_sentence_strokes(DecisionContext* ctx, std::vector<std::vector<Glyph>>& words) {
  for (size_t i = 1; i < words.size(); ++i) {
    std::vector<Glyph>& w = words[i];
    const std::vector<Glyph>& before = words[i - 1];
    if (w.size() < 2 || !single(w[0], 'I') || before.empty()) continue;
    const UCOD* last = before.back().text;
    const UCOD end = last[0] ? last[ustr_len(last) - 1] : 0;
    if (!end || end == '.' || end == ':' || end == '?' || end == '!') continue;
    Codes word{'l'};
    bool smalls = true;
    for (size_t k = 1; k < w.size() && all_letters(ctx, w[k].text); ++k)
      for (const UCOD* t = w[k].text; *t; ++t) {
        smalls = smalls && (dec_char_class(ctx, *t) & kCcLower);
        word.push_back(*t);
      }
    word.push_back(0);
    const int32_t id = res_char_element(dec_engine(ctx), w[0].ch);
    const uint8_t* e = id >= 0 ? el_get(id) : nullptr;
    if (smalls && word.size() > 2 && e && offered(ctx, e, 'l') && lex_known_word(ctx, word.data())) set_text(ctx, w[0], 'l');
  }
}

// French elision at the page's end: an elided word (l', d', qu'...) whose apostrophe the page
// lost or misread. The word after the elided letters must be a lexicon word opening with a
// vowel or h, and the word as read no lexicon word:
// - the apostrophe lost: the letters stand alone before that word on its line ("d un",
//   "l arborescence", a one read for the l when its class reads l too, "1 arborescence", or
//   before a quotation mark opening it, "d « oublier »"): they take the apostrophe and the
//   space between the two goes;
// - the apostrophe read as a sign or a short stroke reaching over the x-height ("d]erreur");
// - the elided letter read as a bracket or bar its class reads as that letter too ("['état");
// - the rest read with strokes or an exclamation mark for its letters ("qu'!1");
// - a capital L and its apostrophe printed as one glyph, read U or as letters ending in L
//   ("Ualgorithme", "ILalgorithme"), opening a word.
constexpr UCOD kApostrophe = 39;
constexpr uint16_t kTagFiller = 0x8010;  // a separator dropped from the output
constexpr double kApostropheReach = 0.3;  // over the x-height line, of the x-height

bool elided_letters(DecisionContext* ctx, const Codes& t) {
  Codes low;
  for (UCOD c : t) low.push_back(dec_lower(ctx, c));
  if (low.size() == 1) return cc_elision_pair(ctx, low[0], kApostrophe) != 0;
  static const char* const kQu[] = {"qu", "jusqu", "lorsqu", "puisqu"};
  for (const char* q : kQu)
    if (low.size() == std::strlen(q) && std::equal(low.begin(), low.end(), q)) return true;
  return false;
}

Codes text_of(const std::vector<Glyph>& w, size_t from, size_t to) {
  Codes t;
  for (size_t k = from; k < to; ++k)
    for (const UCOD* c = w[k].text; *c; ++c) t.push_back(*c);
  return t;
}

// The letters of w from `from` on (trailing closing signs left out) when they make a lexicon
// word of at least `least` letters opening with a vowel or h; empty otherwise.
Codes elision_rest(DecisionContext* ctx, const std::vector<Glyph>& w, size_t from, size_t least) {
  size_t to = w.size();
  while (to > from && w[to - 1].text[0] < 128 && w[to - 1].text[0] && std::strchr(".,;:!?)]", w[to - 1].text[0]) &&
         !w[to - 1].text[1])
    --to;
  Codes t = text_of(w, from, to);
  if (t.size() < least || !letter_text(ctx, t) || !vowel_or_h(ctx, t[0])) return {};
  return known_word(ctx, t) ? t : Codes{};
}

void set_codes(DecisionContext* ctx, Glyph& g, const Codes& t) {
  size_t n = 0;
  for (; n < t.size() && n + 1 < static_cast<size_t>(kCharTextSize); ++n) g.text[n] = t[n];
  g.text[n] = 0;
  res_char_set_text_value(dec_engine(ctx), g.ch, g.text, g.value);
}

// The score the glyph's class gives the text x (255: not offered) and its own text's.
int32_t class_score(DecisionContext* ctx, const Glyph& g, const Codes& x, int32_t* own) {
  const int32_t id = res_char_element(dec_engine(ctx), g.ch);
  const uint8_t* e = id >= 0 ? el_get(id) : nullptr;
  int32_t score = 255, mine = 255;
  for (int32_t a = 0; e && a < el_alt_count(e); ++a) {
    const Codes t = codes_of(el_alt_text(ctx, e, a));
    if (t == x) score = std::min(score, el_alt_score(e, a));
    if (t == codes_of(g.text)) mine = std::min(mine, el_alt_score(e, a));
  }
  if (own) *own = mine;
  return score;
}
int32_t class_score(DecisionContext* ctx, const Glyph& g, UCOD c, int32_t* own) {
  return class_score(ctx, g, Codes{c}, own);
}

// The word's x-height line and height from its x-height letters from `from` on; false with
// fewer than two of them.
bool x_line(const std::vector<Glyph>& w, size_t from, int32_t* top, double* x) {
  std::vector<int32_t> tops, bottoms;
  for (size_t k = from; k < w.size(); ++k)
    if (x_height_letter(w[k])) tops.push_back(w[k].box[1]), bottoms.push_back(w[k].box[3]);
  if (tops.size() < 2) return false;
  *top = median(tops);
  *x = median(bottoms) - *top;
  return *x > 0;
}

// True when only word separators of one line lie between stream offsets a and b.
bool separators_only(const uint16_t* p, int32_t a, int32_t b) {
  if (b <= a + 1) return false;
  for (const uint16_t* q = p + a + 1; q < p + b;) {
    int32_t length = 1;
    const uint16_t w = dec_stream_item(&q, 0, 1, &length);
    if ((w & 0xFF00) != (kTagSeparator & 0xFF00)) return false;
    q += length;
  }
  return true;
}

// The rest of an elided word read with strokes or an exclamation mark for its letters
// ("qu'!1"): the one spelling with the stroke letters and the i their classes read nearly as
// well that makes it a lexicon word.
void spell_elided_rest(DecisionContext* ctx, std::vector<Glyph>& w, size_t from) {
  if (w.size() - from < 2 || w.size() - from > 4) return;
  std::vector<std::vector<Codes>> options;
  for (size_t k = from; k < w.size(); ++k) {
    const Codes t = codes_of(w[k].text);
    if (t.size() != 1) return;
    options.push_back(near_readings(ctx, w[k]));
    if (t[0] == '!') options.back().push_back({'i'});  // a stem with a dot, upside down
    else if (!letter_text(ctx, t) && !stroke_text(t)) return;
  }
  const std::vector<size_t> pick = run_spelling(ctx, options);
  for (size_t k = 0; k < pick.size(); ++k)
    if (pick[k]) set_codes(ctx, w[from + k], options[k][pick[k]]);
}

void settle_elisions(DecisionContext* ctx, std::vector<std::vector<Glyph>>& words, const uint16_t* p) {
  if (!cc_elision_pair(ctx, 'l', kApostrophe) || !dec_allowed(ctx, kApostrophe)) return;
  uint16_t* stream = ctx->state->stream_words;
  const bool in_stream = stream && p == stream + 2;
  for (size_t i = 0; i < words.size(); ++i) {
    std::vector<Glyph>& w = words[i];
    if (w.empty()) continue;
    // The apostrophe lost: the elided letters alone before the word on its line.
    if (in_stream && i + 1 < words.size() && !words[i + 1].empty()) {
      Codes t = text_of(w, 0, w.size()), last = codes_of(w.back().text);
      size_t least = 2;
      if (t.size() == 1 && t[0] == '1') {
        int32_t own = 255;
        if (class_score(ctx, w[0], 'l', &own) <= own) t = last = {'l'}, least = 3;
      }
      // Only the small l, d and qu: a lone letter is as often a name ("et M est le"), and these
      // are the elisions most often met.
      const bool often = t == Codes{'l'} || t == Codes{'d'} || t.size() > 1;
      const std::vector<Glyph>& next = words[i + 1];
      // The word may open with a quotation mark standing apart ("d « oublier »").
      const bool quoted = next.size() == 1 && (single(next[0], 0xAB) || single(next[0], '"')) && i + 2 < words.size() &&
                          !elision_rest(ctx, words[i + 2], 0, least).empty();
      if (often && letter_text(ctx, t) && elided_letters(ctx, t) &&
          (quoted || !elision_rest(ctx, next, 0, least).empty()) &&
          separators_only(p, w.back().at, next.front().at)) {
        last.push_back(kApostrophe);
        set_codes(ctx, w.back(), last);
        for (int32_t k = w.back().at + 1; k < next.front().at; ++k) stream[2 + k] = kTagFiller;
        continue;
      }
    }
    if (known_word(ctx, text_of(w, 0, w.size()))) continue;
    // The apostrophe, or the elided letter before it, misread inside the word.
    for (size_t n = 1; n + 2 < w.size() && n <= 5; ++n) {
      if ((!w[n].text[0] || rejected(w[n])) && letter_text(ctx, text_of(w, 0, n)) &&
          elided_letters(ctx, text_of(w, 0, n))) {
        // Unread: the apostrophe and the vowel after it as one glyph, the one vowel that
        // makes a lexicon word of the rest ("d?xécuter").
        Codes fill;
        int32_t fills = 0;
        for (UCOD v : std::initializer_list<UCOD>{'a', 'e', 'i', 'o', 'u', 'h', 'y', 0xE0, 0xE9, 0xE8, 0xEA, 0xE2, 0xEE, 0xF4}) {
          if (!dec_allowed(ctx, v)) continue;
          Codes word{v};
          const Codes rest = text_of(w, n + 1, w.size());
          word.insert(word.end(), rest.begin(), rest.end());
          if (!letter_text(ctx, word)) break;
          if (known_word(ctx, word)) ++fills, fill = {kApostrophe, v};
        }
        if (fills == 1) set_codes(ctx, w[n], fill);
        break;
      }
      const Codes rest = elision_rest(ctx, w, n + 1, 2);
      if (rest.empty() && single(w[n], kApostrophe) && elided_letters(ctx, text_of(w, 0, n))) {
        spell_elided_rest(ctx, w, n + 1);
        break;
      }
      if (rest.empty()) continue;
      Glyph& mark = w[n];
      const Codes before = text_of(w, 0, n);
      if (single(mark, kApostrophe)) {
        // "['état": one glyph before the apostrophe, read as no letter, its class reads one.
        if (n != 1 || letter_text(ctx, before)) break;
        UCOD pick = 0;
        int32_t best = 255, own = 255;
        for (UCOD c : {'l', 'd', 'c', 'j', 'm', 'n', 's', 't'}) {
          const int32_t score = class_score(ctx, w[0], c, &own);
          if (score < best) best = score, pick = c;
        }
        if (pick && best <= own + kStrokeNear) set_text(ctx, w[0], pick);
        break;
      }
      if (!letter_text(ctx, before) || !elided_letters(ctx, before)) continue;
      int32_t top = 0;
      double x = 0;
      if (!x_line(w, n + 1, &top, &x)) break;
      const UCOD c = mark.text[1] ? 0 : mark.text[0];
      const bool sign = c && c < 128 && std::strchr("][|:;!,`'", c);
      const bool stroke = c == 'l' || c == 'I' || c == '1' || c == 'i';
      const bool reaches = top - mark.box[1] >= kApostropheReach * x;
      const bool short_stroke = mark.box[3] <= top + 0.5 * x;
      if (reaches && (sign || (stroke && short_stroke))) set_text(ctx, mark, kApostrophe);
      break;
    }
    // A capital L and its apostrophe as one glyph opening the word.
    if (w.size() >= 4 && !elision_rest(ctx, w, 1, 3).empty()) {
      const Codes first = codes_of(w[0].text);
      bool strokes_then_l = first.size() >= 2 && first.back() == 'L';
      for (size_t k = 0; k + 1 < first.size(); ++k) strokes_then_l = strokes_then_l && stroke_code(first[k]);
      if ((first.size() == 1 && first[0] == 'U') || strokes_then_l) set_codes(ctx, w[0], {'L', kApostrophe});
    }
  }
}


// Slashes of a path read as strokes: in a word holding a glyph read '/', a stroke letter of the
// same class as such a glyph is the slash too ("(lvar/" -> "(/var/"), and a glyph read as a
// letter and a stroke whose class reads that letter and the slash nearly as well is that
// letter and the slash ("aptIlists" -> "apt/lists": a t and a slash printed touching); a capital
// I touching a slash after a small letter is the t or l its class reads with it ("apI/").
void settle_path_slashes(DecisionContext* ctx, std::vector<Glyph>& w) {
  std::vector<int32_t> slash;
  for (const Glyph& g : w)
    if (single(g, '/')) slash.push_back(res_char_element(dec_engine(ctx), g.ch));
  if (slash.empty()) return;
  for (Glyph& g : w) {
    const Codes t = codes_of(g.text);
    if (stroke_text(t) && t[0] != '/' &&
        std::find(slash.begin(), slash.end(), res_char_element(dec_engine(ctx), g.ch)) != slash.end()) {
      set_text(ctx, g, '/');
      continue;
    }
    if (t.size() != 2 || !stroke_code(t[1]) || !letter_text(ctx, {t[0]})) continue;
    int32_t own = 255;
    const Codes x{t[0], '/'};
    if (class_score(ctx, g, x, &own) <= own + kStrokeNear) set_codes(ctx, g, x);
  }
  // A capital I after a small letter, touching a slash ("apI/"): the small letter its class
  // reads with the slash nearly as well (t or l).
  for (size_t k = 1; k < w.size(); ++k) {
    Glyph& g = w[k];
    const UCOD before = w[k - 1].text[0] ? w[k - 1].text[ustr_len(w[k - 1].text) - 1] : 0;
    if (codes_of(g.text) != Codes{'I', '/'} || !(dec_char_class(ctx, before) & kCcLower)) continue;
    int32_t own = 255, best = 255;
    Codes pick;
    for (UCOD c : {'t', 'l'}) {
      const int32_t score = class_score(ctx, g, Codes{c, '/'}, &own);
      if (score < best) best = score, pick = {c, '/'};
    }
    if (!pick.empty() && best <= own + kStrokeNear) set_codes(ctx, g, pick);
  }
}

// The codes of s after its first the lexicons follow from their roots (the most of any; the
// first code only chooses a trie).
int32_t prefix_known(DecisionContext* ctx, const Codes& s) {
  Codes z = s;
  z.push_back(0);
  DecisionState* st = ctx->state;
  const int32_t saved = st->current_lexicon;
  int32_t most = 0;
  for (st->current_lexicon = 0; st->current_lexicon < st->lexicon_count; ++st->current_lexicon)
    most = std::max(most, lex_prefix_count(ctx, z.data(), 0));
  st->current_lexicon = saved;
  return most;
}

// A capital I read as l opening a word ("lnstalled"): no lexicon word opens with the l and the
// letter after it, words open with i and the two letters after it, and the glyph's class reads I
// nearly as well.
void settle_initial_stroke(DecisionContext* ctx, std::vector<Glyph>& w, size_t from, size_t to) {
  if (from != 0 || to < 4 || !single(w[0], 'l') || !dec_allowed(ctx, 'I')) return;
  Codes low;
  for (size_t k = 1; k < 3; ++k) {
    if (w[k].text[1] || !(dec_char_class(ctx, w[k].text[0]) & kCcLower)) return;
    low.push_back(w[k].text[0]);
  }
  int32_t own = 255;
  if (class_score(ctx, w[0], 'I', &own) > own + kStrokeNear) return;
  if (prefix_known(ctx, {'l', low[0]}) < 1 && prefix_known(ctx, {'i', low[0], low[1]}) >= 2) set_text(ctx, w[0], 'I');
}

}  // namespace

void el_settle_stroke_words(DecisionContext* ctx, const uint16_t* p, const uint16_t* end) {
  if (!ctx->state->lexicon_count) return;
  std::vector<std::vector<Glyph>> words = page_glyphs(ctx, p, end);
  settle_lone_strokes(ctx, words);
  settle_elisions(ctx, words, p);
  settle_sentence_strokes(ctx, words);
  for (auto& w : words) {
    settle_path_slashes(ctx, w);
    settle_capital_strokes(ctx, w);
    // Runs of glyphs read as letters, and strokes between or beside them.
    const auto in_run = [&](size_t k) {
      const Codes t = codes_of(w[k].text);
      return stroke_text(t) || letter_text(ctx, t);
    };
    for (size_t from = 0; from < w.size();) {
      size_t to = from;
      while (to < w.size() && in_run(to)) ++to;
      if (to == from) {
        ++from;
        continue;
      }
      Codes low;
      // Glyphs that are no stroke, the capitals among them, and strokes read other than I.
      int32_t others = 0, capitals = 0, other_strokes = 0;
      for (size_t k = from; k < to; ++k) {
        for (const UCOD* t = w[k].text; *t; ++t) low.push_back(dec_lower(ctx, *t));
        const bool stroke = stroke_text(codes_of(w[k].text));
        others += stroke ? 0 : 1;
        capitals += !stroke && !w[k].text[1] && (dec_char_class(ctx, w[k].text[0]) & kCcUpper);
        other_strokes += stroke && !single(w[k], 'I');
      }
      // A word of capitals whose strokes read I has no small l: a lexicon word spelt with one
      // ("lAD" as "lad") is no spelling of it.
      if (others >= 2 && capitals == others && other_strokes == 0) {
        from = to;
        continue;
      }
      low.push_back(0);
      // The run is a whole word: no letter of a glyph read as letters and signs touches it.
      const auto letters_in = [&](size_t k) {
        for (const UCOD* t = w[k].text; *t; ++t)
          if (dec_char_class(ctx, *t) & (kCcLower | kCcUpper)) return true;
        return false;
      };
      const bool whole = (from == 0 || !letters_in(from - 1)) && (to == w.size() || !letters_in(to));
      if (whole && low.size() >= 3 && others >= 1 && !lex_known_word(ctx, low.data())) {
        std::vector<std::vector<Codes>> options;
        for (size_t k = from; k < to; ++k) options.push_back(near_readings(ctx, w[k]));
        const std::vector<size_t> pick = run_spelling(ctx, options);
        for (size_t k = 0; k < pick.size(); ++k) {
          if (pick[k] == 0) continue;
          Codes text = options[k][pick[k]];
          text.push_back(0);
          res_char_set_text_value(dec_engine(ctx), w[from + k].ch, text.data(), w[from + k].value);
        }
        if (pick.empty()) settle_initial_stroke(ctx, w, from, to);
      }
      from = to;
    }
    settle_bars(ctx, w);
  }
}

namespace {

constexpr int32_t kSpellingNear = 16;   // score units a class's other reading may trail its own
constexpr int32_t kSpellingWords = 3;   // times a page spells a word to vote for it, at least

// The word's letters, each glyph one letter (digits, signs or joined letters: none), at
// least four.
Codes letter_spelling(DecisionContext* ctx, const std::vector<Glyph>& w) {
  Codes t;
  for (const Glyph& g : w) {
    if (!g.text[0] || g.text[1] || !is_letter(ctx, g.text[0])) return {};
    t.push_back(g.text[0]);
  }
  return t.size() >= 4 ? t : Codes{};
}

}  // namespace

void el_settle_page_spellings(DecisionContext* ctx, const uint16_t* p, const uint16_t* end) {
  std::vector<std::vector<Glyph>> words = page_glyphs(ctx, p, end);
  std::map<Codes, int32_t> count;
  std::vector<Codes> spelt(words.size());
  for (size_t i = 0; i < words.size(); ++i) {
    spelt[i] = letter_spelling(ctx, words[i]);
    if (!spelt[i].empty()) ++count[spelt[i]];
  }
  for (size_t i = 0; i < words.size(); ++i) {
    const Codes& t = spelt[i];
    if (t.empty()) continue;
    const int32_t own_count = count[t];
    // The one spelling the page has far more often that differs from this word's in one
    // letter (beyond its case), which the glyph's class offers nearly as well as its own.
    int32_t at = -1, found = 0;
    UCOD letter = 0;
    for (const auto& [v, n] : count) {
      if (n < kSpellingWords || n < 2 * own_count || v.size() != t.size()) continue;
      int32_t diff = 0, k = -1;
      for (size_t j = 0; j < v.size() && diff < 2; ++j)
        if (v[j] != t[j]) ++diff, k = static_cast<int32_t>(j);
      if (diff != 1 || dec_lower(ctx, v[k]) == dec_lower(ctx, t[k])) continue;
      const int32_t id = res_char_element(dec_engine(ctx), words[i][k].ch);
      const uint8_t* e = id >= 0 ? el_get(id) : nullptr;
      int32_t own = -1, other = -1;
      for (int32_t a = 0; e && a < el_alt_count(e); ++a) {
        const UCOD* x = el_alt_text(ctx, e, a);
        if (!x || !x[0] || x[1]) continue;
        if (x[0] == t[k] && own < 0) own = el_alt_score(e, a);
        if (x[0] == v[k] && other < 0) other = el_alt_score(e, a);
      }
      if (own < 0 || other < 0 || other > own + kSpellingNear || !dec_allowed(ctx, v[k])) continue;
      ++found, at = k, letter = v[k];
    }
    if (found == 1) {
      set_text(ctx, words[i][at], letter);
      continue;
    }
    // The rest of a word hyphenated at the line's end is no word of its own.
    const bool continued = i > 0 && !words[i - 1].empty() && single(words[i - 1].back(), '-');
    if (continued || known_word(ctx, t)) continue;
    // A word no lexicon knows that one letter its glyph's class offers nearly as well as its
    // own reading makes a lexicon word, and no other such letter does, takes that letter.
    int32_t lex_at = -1, lex_found = 0;
    UCOD lex_letter = 0;
    for (size_t k = 0; k < t.size() && lex_found < 2; ++k) {
      const int32_t id = res_char_element(dec_engine(ctx), words[i][k].ch);
      const uint8_t* e = id >= 0 ? el_get(id) : nullptr;
      int32_t own = -1;
      for (int32_t a = 0; e && a < el_alt_count(e); ++a) {
        const UCOD* x = el_alt_text(ctx, e, a);
        if (x && x[0] == t[k] && !x[1]) { own = el_alt_score(e, a); break; }
      }
      if (own < 0) continue;
      for (int32_t a = 0; a < el_alt_count(e); ++a) {
        const UCOD* x = el_alt_text(ctx, e, a);
        if (!x || !x[0] || x[1] || !is_letter(ctx, x[0]) || dec_lower(ctx, x[0]) == dec_lower(ctx, t[k]) ||
            el_alt_score(e, a) > own + kSpellingNear || !dec_allowed(ctx, x[0]))
          continue;
        // The letter takes the case of the letter before it (after it, opening the word,
        // where a capital may open small letters).
        const bool small = (dec_char_class(ctx, x[0]) & kCcLower) != 0;
        const bool small_side = (dec_char_class(ctx, k > 0 ? t[k - 1] : t[k + 1]) & kCcLower) != 0;
        if (small != small_side && (k > 0 || small)) continue;
        Codes v = t;
        v[k] = x[0];
        if (!known_word(ctx, v)) continue;
        if (lex_found == 0 || lex_at != static_cast<int32_t>(k) || lex_letter != x[0]) ++lex_found;
        lex_at = static_cast<int32_t>(k), lex_letter = x[0];
      }
    }
    if (lex_found == 1) set_text(ctx, words[i][lex_at], lex_letter);
  }
}
